#!/usr/bin/env bash
# FAT images at scale: Quarlix headless on one 34 MB FAT32 image (mkfs.fat, 512-byte clusters)
# holding a chain of LEVELS nested directories, against the same image holding LEVELS directories
# side by side in its root, and on a root of REPEATS names that share their first six bytes and
# their extension, each present twice. Prints the median wall time and the peak memory of each run. A directory's place
# should cost the same however deep it lies, so the chain should take a few times the flat tree's
# time and memory at most; numbering the repeats should take time in proportion to the entries.
# Never run as a test.
#
#   bench/fat.sh [LEVELS [REPEATS]]     LEVELS: 60000 by default, REPEATS 32000
#
# Environment: QUARLIX_BENCH_DIR (default /tmp/quarlix-bench), RUNS (default 3), QUARLIX_BIN (a
# quarlix to measure in place of the one built here).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
runs=${RUNS:-3}
levels=${1:-60000}
repeats=${2:-32000}
mkdir -p "$work"
export PATH="$PATH:/usr/sbin:/sbin"
command -v mkfs.fat >/dev/null || { apt-get update -qq && apt-get install -y -qq dosfstools >/dev/null; }
[ -x /usr/bin/time ] || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }

quarlix=${QUARLIX_BIN:-}
if [ -z "$quarlix" ]; then
  cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
  cmake --build "$work/build" --target quarlix >/dev/null
  quarlix="$work/build/src/quarlix"
fi

# make_image IMAGE SHAPE COUNT: an empty FAT32 volume from mkfs.fat, its directories written in.
make_image() {
  [ -f "$1" ] && return
  rm -f "$1.part"
  mkfs.fat -C --invariant -F 32 -S 512 -s 1 "$1.part" 34000 >/dev/null
  python3 - "$1.part" "$2" "$3" <<'PY'
import struct, sys
path, shape, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
image = bytearray(open(path, "rb").read())
reserved, fats = struct.unpack_from("<H", image, 14)[0], image[16]
fat_bytes = struct.unpack_from("<I", image, 36)[0] * 512
fat, data = reserved * 512, reserved * 512 + fats * fat_bytes
next_free = [3]

def set_fat(cluster, value):
    for copy in range(fats):
        struct.pack_into("<I", image, fat + copy * fat_bytes + 4 * cluster, value)

def take():
    cluster = next_free[0]
    next_free[0] += 1
    set_fat(cluster, 0x0FFFFFFF)
    return cluster

def entry(name, attrib, cluster, size=0):  # name: the eleven bytes as stored
    raw = bytearray(32)
    raw[0:11] = name.encode("latin-1")
    raw[11] = attrib
    struct.pack_into("<H", raw, 20, cluster >> 16)
    struct.pack_into("<HI", raw, 26, cluster & 0xFFFF, size)
    return raw

def write_directory(first, entries):
    cluster = first
    for i, raw in enumerate(entries):
        if i and i % 16 == 0:
            following = take()
            set_fat(cluster, following)
            cluster = following
        at = data + (cluster - 2) * 512 + i % 16 * 32
        image[at:at + 32] = raw

if shape == "chain":  # D in the root, D in each D, a file at the bottom
    parent, here = 0, take()
    write_directory(2, [entry("D          ", 0x10, here)])
    for level in range(1, count + 1):
        below = take() if level < count else 0
        last = entry("D          ", 0x10, below) if below else entry("F       TXT", 0x20, 0, 4096)
        write_directory(here, [entry(".          ", 0x10, here), entry("..         ", 0x10, parent), last])
        parent, here = here, below
elif shape == "flat":  # D00000 .. in the root, each holding a file
    root = []
    for i in range(count):
        cluster = take()
        root.append(entry("D%05d     " % i, 0x10, cluster))
        write_directory(cluster, [entry(".          ", 0x10, cluster), entry("..         ", 0x10, 0),
                                  entry("F       TXT", 0x20, 0, 4096)])
    write_directory(2, root)
else:  # repeats: COUNT names ABCDEFxy.TXT, then each again; x and y any of 180 bytes a name may hold
    chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&'()-@^_`{}~" + "".join(map(chr, range(0x80, 0x100)))
    names = ["ABCDEF" + chars[i // len(chars)] + chars[i % len(chars)] + "TXT" for i in range(count)]
    write_directory(2, [entry(name, 0x20, 0, 1) for name in names + names])
open(path, "wb").write(image)
PY
  mv "$1.part" "$1"
}

chain=$work/fat-chain-$levels.img
flat=$work/fat-flat-$levels.img
repeated=$work/fat-repeats-$repeats.img
make_image "$chain" chain "$levels"
make_image "$flat" flat "$levels"
make_image "$repeated" repeats "$repeats"

# measure LABEL IMAGE: the median wall time and the largest peak memory of RUNS runs.
measure() {
  local times=() peak=0 out
  for _ in $(seq "$runs"); do
    env QUARLIX_VIDEO=headless QUARLIX_DRIVE="$2" /usr/bin/time -o "$work/fat-time" -f '%e %M' \
      "$quarlix" >/dev/null 2>&1 || true
    out=$(tail -1 "$work/fat-time")
    times+=("${out% *}")
    ((${out#* } > peak)) && peak=${out#* }
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  printf '%-34s %8s s %8d MiB\n' "$1" "$median" $((peak / 1024))
}
measure "chain of $levels levels" "$chain"
measure "$levels directories side by side" "$flat"
measure "$repeats names, each twice" "$repeated"
