#!/usr/bin/env bash
# How soon the program ends after its window is closed (a window manager's close request) or its
# X client is killed (`xdotool windowkill`), at several moments of the scan of a tree of 100,000
# directories, on an X server of its own (Xvfb). Prints each run and the median and the largest
# time from the request to the end of the process. Never run as a test.
#
#   bench/exits/run.sh          RUNS=N (default 5) runs per moment
#
# Environment: QUARLIX_BENCH_DIR (build, tree and tool; default /tmp/quarlix-bench). The tree is
# made on that folder's file system: on a busy disk making it takes a minute.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$(dirname "$here")")
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
runs=${RUNS:-5}
mkdir -p "$work"

build="$work/exits-build"  # a build of its own: the scan benchmark's may be of another checkout
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$build" --target quarlix >/dev/null
g++ -O2 -std=c++20 -o "$work/end_latency" "$here/end_latency.cpp" -lX11

tree="$work/hundred-thousand-dirs"
if [ ! -d "$tree" ]; then
  python3 -c 'import os, sys
for i in range(100):
    for j in range(1000):
        os.makedirs(f"{sys.argv[1]}/d{i:03}/e{j:04}")' "$tree.part"
  mv "$tree.part" "$tree"
fi

display=:$((200 + RANDOM % 200))
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb"' EXIT
sleep 1

for how in close kill; do
  for after in 100 300 600 1000; do
    times=()
    for _ in $(seq "$runs"); do
      line=$(DISPLAY=$display QUARLIX_DRIVE="$tree" SDL_AUDIODRIVER=dummy \
        "$work/end_latency" "$how" "$after" "$build/src/quarlix" 2>/dev/null)
      echo "$line"
      times+=("$(echo "$line" | sed -n 's/.*ended \([0-9.]*\) ms.*/\1/p')")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v how="$how" -v after="$after" \
      '{ t[NR] = $1 } END { printf "== %s after %d ms: median %.1f ms, largest %.1f ms\n", how, after, t[int((NR + 1) / 2)], t[NR] }'
  done
done
