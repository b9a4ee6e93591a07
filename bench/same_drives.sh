#!/usr/bin/env bash
# Runs two builds of quarlix headless on one drive of each kind and compares what they show, byte
# for byte (bench/draw/same_runs.sh: the trace, the output and every snapshot, with no input and
# with a script): a folder, a FAT16 image, the small exports of the test corpus (plain, gzip,
# zstd) and a large made-up export that is read in parts. For a change that must not change what
# the program shows. Never run as a test.
#
#   bench/same_drives.sh OLD_QUARLIX NEW_QUARLIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
old=$(realpath "$1") new=$(realpath "$2")
work=$(mktemp -d)
folder=$work/folder
mkdir "$folder"
trap 'umount "$folder" 2>/dev/null; rm -rf "$work"' EXIT
export TZ=UTC

# A folder: nested directories, files of several sizes and dates, a hidden and a read-only one. Its
# drive's free space is its file system's, so it gets a small file system of its own where it can
# (as root), which nothing else writes to between the two runs.
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=4m tmpfs "$folder" 2>/dev/null; then
  :
else
  echo "(not root: the folder's free space may differ between the runs if its file system is busy)"
fi
mkdir -p "$folder/docs/letters" "$folder/src/lib" "$folder/.cache" "$folder/empty"
for i in $(seq 1 40); do
  head -c $((i * 997)) /dev/zero >"$folder/src/lib/part$i.o"
  touch -d "1991-0$((i % 9 + 1))-1$((i % 9)) 10:00:00" "$folder/src/lib/part$i.o"
done
head -c 300000 /dev/zero >"$folder/docs/manual.txt"
head -c 12 /dev/zero >"$folder/docs/letters/note"
head -c 70000 /dev/zero >"$folder/.cache/blob"
head -c 5000 /dev/zero >"$folder/readonly" && chmod a-w "$folder/readonly"
touch -d '1989-12-31 23:59:58' "$folder/docs/manual.txt" "$folder/readonly"

# FAT16: the tests' image.
"$repo/tests/platform/dos/fat/make_fixture.sh" fat16 "$work/fat16.img"

# A large export (over 8 MiB, so read in parts): ncdu's format, hard links and extended fields.
python3 - "$work/large.json" <<'PY'
import sys
out = open(sys.argv[1], "w")
out.write('[1,2,{"progname":"ncdu","progver":"1.18","timestamp":1798165020},\n')
out.write('[{"name":"/data","asize":4096,"dsize":4096,"dev":65024}')
for d in range(400):
    out.write(',\n[{"name":"dir%03d","asize":4096,"dsize":4096,"mtime":%d}' % (d, 700000000 + d * 86400))
    for f in range(250):
        size = (d * 7919 + f * 104729) % 3000000
        entry = '{"name":"file %d.dat","asize":%d,"dsize":%d,"mtime":%d' % (
            f, size, (size + 4095) // 4096 * 4096, 600000000 + f * 3600 + d)
        if f % 50 == 0:
            entry += ',"ino":%d,"hlnkc":true,"nlink":2' % (1000 + f)
        if f % 17 == 0:
            entry += ',"mode":33060'
        out.write(',\n' + entry + '}')
    out.write(']')
out.write(']]\n')
PY

corpus=$repo/tests/platform/dos/export/corpus
exec "$here/draw/same_runs.sh" "$old" "$new" "$folder" "$work/fat16.img" "$corpus/ncdu.json" \
  "$corpus/ncdu-extended.json.gz" "$corpus/gdu.json.zst" "$work/large.json"
