#!/usr/bin/env python3
"""Independent count of the total Quarlix shows under "DONE!", by the scan's rules.

Every directory below the root counts one cluster; every regular file counts its size rounded up
to whole clusters, at least one, its size being its length or its allocated space (st_blocks * 512),
whichever is smaller; a file with several hard links counts once; symbolic links, fifos, sockets
and devices hold no data and count nothing; a directory on another file system counts its cluster
but is not entered. The cluster is the file system's fragment size. Prints whole kilobytes.
"""
import os
import sys
import stat


def main():
    root = os.fsencode(sys.argv[1])
    cluster = os.statvfs(root).f_frsize
    device = os.stat(root).st_dev
    seen = set()
    total = 0
    pending = [root]
    while pending:
        d = pending.pop()
        try:
            it = os.scandir(d)
        except OSError:
            continue  # an unreadable directory counts nothing inside
        with it:
            for e in it:
                try:
                    st = e.stat(follow_symlinks=False)
                except OSError:
                    continue  # vanished
                if stat.S_ISDIR(st.st_mode):
                    total += cluster
                    if st.st_dev == device:
                        pending.append(e.path)
                    continue
                if not stat.S_ISREG(st.st_mode):
                    continue
                if st.st_nlink > 1:
                    key = (st.st_dev, st.st_ino)
                    if key in seen:
                        continue
                    seen.add(key)
                size = max(min(st.st_size, st.st_blocks * 512), 1)
                total += (size + cluster - 1) // cluster * cluster
    print(total // 1024)


main()
