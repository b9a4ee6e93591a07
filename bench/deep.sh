#!/usr/bin/env bash
# Deep paths: Quarlix headless on a chain of 10,000 directories with 255-byte names and on one with
# 1-byte names (a file at the bottom of each), median wall times side by side. Resolving a
# directory's path should cost its new name, not its whole path, so the long names' chain takes a
# few times the short one's, not the quadratic time a byte-by-byte comparison of whole paths takes.
#
# Then deep trees against flat ones: a chain of CHAIN_LEVELS directories (100,000 by default) and
# a flat tree of as many directories side by side, each as a folder and as an ncdu-style export.
# A file's size is charged up its chain once per directory, so the chain should take a few times
# the flat tree's time at most, not the square of its depth. The chains are also written as an
# export, once each, with their peak of memory beside a run without.
# Never run as a test.
#
#   bench/deep.sh [LEVELS]     LEVELS: 10000 by default
#
# Last, an export nested far past the 200,000-level limit (NEST_LEVELS, 3,000,000 by default, a
# 45 MB text), plain and gzipped: it is refused at the limit, with a peak of memory in proportion
# to the limit whether it is read in parts side by side (plain) or front to back (gzip).
#
# Environment: QUARLIX_BENCH_DIR (default /tmp/quarlix-bench), RUNS (default 5), CHAIN_LEVELS
# (default 100000; 0 leaves that part out), NEST_LEVELS (default 3000000; 0 leaves it out).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
runs=${RUNS:-5}
levels=${1:-10000}
mkdir -p "$work"
command -v hyperfine >/dev/null || { apt-get update -qq && apt-get install -y -qq hyperfine >/dev/null; }

cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$work/build" --target quarlix >/dev/null
quarlix="$work/build/src/quarlix"

# A chain of `levels` directories named by `width` repeated digits, built through descriptors
# (the whole path is far longer than PATH_MAX).
make_chain() {  # folder, levels, width
  [ -d "$1" ] && return
  python3 - "$@" <<'PY'
import os, sys
root, levels, width = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(root)
fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
for i in range(levels):
    name = str(i % 10) * width
    os.mkdir(name, dir_fd=fd)
    sub = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = sub
with open(os.open("bottom", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as f:
    f.write("x" * 4096)
PY
}

long=$work/deep-$levels-255
short=$work/deep-$levels-1
make_chain "$long" "$levels" 255
make_chain "$short" "$levels" 1
json=$work/deep-$levels.json
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$json" \
  "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$short $quarlix" \
  "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$long $quarlix" >/dev/null 2>&1
python3 - "$json" "$levels" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
short, long = r[0]["median"], r[1]["median"]
print(f"{sys.argv[2]} levels: 1-byte names {short:.3f} s, 255-byte names {long:.3f} s, ratio {long / short:.2f}")
PY

chain_levels=${CHAIN_LEVELS:-100000}
nest_levels=${NEST_LEVELS:-3000000}

# A flat folder of `count` directories side by side, and a file of 4096 bytes in the last.
make_flat() {  # folder, count
  [ -d "$1" ] && return
  python3 - "$@" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
for i in range(count):
    os.mkdir(os.path.join(root, str(i)))
with open(os.path.join(root, str(count - 1), "bottom"), "w") as f:
    f.write("x" * 4096)
PY
}

# The same shapes as exports: `levels` nested directories, or as many side by side.
make_export() {  # file, levels, shape (chain or flat)
  [ -f "$1" ] && return
  python3 - "$@" <<'PY'
import sys
path, levels, shape = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w") as f:
    f.write('[1,0,{"progname":"bench","progver":"1","timestamp":0},[{"name":"top"}')
    if shape == "chain":
        for i in range(levels):
            f.write(',[{"name":"%d"}' % (i % 10))
        f.write(',{"name":"bottom","dsize":4096}' + "]" * levels)
    else:
        for i in range(levels):
            f.write(',[{"name":"%d"}]' % i)
        f.write(',{"name":"bottom","dsize":4096}')
    f.write("]]\n")
PY
}

if [ "$chain_levels" -gt 0 ]; then
chain=$work/deep-$chain_levels-chain
flat=$work/deep-$chain_levels-flat
make_chain "$chain" "$chain_levels" 1
make_flat "$flat" "$chain_levels"
make_export "$chain.json" "$chain_levels" chain
make_export "$flat.json" "$chain_levels" flat
json=$work/deep-$chain_levels-shapes.json
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$json" \
  "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$flat $quarlix" \
  "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$chain $quarlix" \
  "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$flat.json $quarlix" \
  "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$chain.json $quarlix" >/dev/null 2>&1
python3 - "$json" "$chain_levels" <<'PY'
import json, sys
r = [x["median"] for x in json.load(open(sys.argv[1]))["results"]]
n = sys.argv[2]
print(f"{n} directories as a folder: flat {r[0]:.3f} s, chain {r[1]:.3f} s, ratio {r[1] / r[0]:.2f}")
print(f"{n} directories as an export: flat {r[2]:.3f} s, chain {r[3]:.3f} s, ratio {r[3] / r[2]:.2f}")
PY
# The chains again, written as an export: the writer holds the directories on the walk's path,
# which should cost memory in proportion to the depth, not to its square.
for drive in "$chain" "$chain.json"; do
  for export in "" /dev/null; do
    /usr/bin/time -f "%e %M" -o "$work/deep-peak" \
      env QUARLIX_VIDEO=headless QUARLIX_DRIVE="$drive" QUARLIX_EXPORT="$export" "$quarlix" >/dev/null 2>&1
    read -r seconds peak < <(tail -1 "$work/deep-peak")
    echo "$(basename "$drive"), export ${export:-none}: $seconds s, peak $((peak / 1024)) MiB"
  done
done
fi

if [ "$nest_levels" -gt 0 ]; then
  nest=$work/nest-$nest_levels.json
  [ -f "$nest" ] || python3 - "$nest" "$nest_levels" <<'PY'
import sys
path, levels = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write('[1,0,{},[{"name":"/"}' + ',[{"name":"d"}' * levels + "]" * levels + "]]")
PY
  [ -f "$nest.gz" ] || gzip -k "$nest"
  for file in "$nest" "$nest.gz"; do
    # The run is refused (status 1): only the peak that time(1) reports is kept.
    /usr/bin/time -f %M -o "$work/nest-peak" env QUARLIX_VIDEO=headless QUARLIX_DRIVE="$file" "$quarlix" >/dev/null 2>&1 || true
    peak=$(tail -1 "$work/nest-peak")
    echo "$nest_levels levels nested, $(basename "$file"): refused with a peak of $((peak / 1024)) MiB"
  done
fi
