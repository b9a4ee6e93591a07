#!/usr/bin/env bash
# Deep paths: Quarlix headless on a chain of 10,000 directories with 255-byte names and on one with
# 1-byte names (a file at the bottom of each), median wall times side by side. Resolving a
# directory's path should cost its new name, not its whole path, so the long names' chain takes a
# few times the short one's, not the quadratic time a byte-by-byte comparison of whole paths takes.
# Never run as a test.
#
#   bench/deep.sh [LEVELS]     LEVELS: 10000 by default
#
# Environment: QUARLIX_BENCH_DIR (default /tmp/quarlix-bench), RUNS (default 5).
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
