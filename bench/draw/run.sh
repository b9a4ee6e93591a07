#!/usr/bin/env bash
# Times the scan's progress box on the headless machine (draw_bench.cpp), in an optimised build of
# its own. Never run as a test.
#
#   bench/draw/run.sh [ROUNDS]      (default 7; the median is printed)
#
# Environment: QUARLIX_BENCH_DIR (default /tmp/quarlix-bench) holds the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$(dirname "$here")")
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
build="$work/draw-build"
mkdir -p "$work"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF \
  -DQUARLIX_BENCH=ON >/dev/null
cmake --build "$build" --target draw_bench >/dev/null
"$build/bench/draw/draw_bench" "${1:-7}"
