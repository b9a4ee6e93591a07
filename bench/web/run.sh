#!/usr/bin/env bash
# The page benchmark: the big synthetic tree's ncdu export opened in the page in headless Chromium
# against the native program on the same file, plain and gzip, on the headless host and in its
# window on an Xvfb of its own (bench/web/open_bench.mjs; the window needs Xvfb and xdotool, or
# QUARLIX_BENCH_WINDOW=0). Never run as a test.
#
#   bench/web/run.sh [RUNS]
#
# The page and the native program are built in build/web-bench. Environment: QUARLIX_BENCH_DIR (the
# big tree and its export; default /tmp/quarlix-bench, where bench/run.sh keeps the big tree),
# QUARLIX_EXPORT (the export; default big-ncdu.json there, made from the big tree with ncdu -e as
# bench/export.sh makes it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$(dirname "$here")")
source "$repo/bench/tools/trees.sh"
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
export_file=${QUARLIX_EXPORT:-$work/big-ncdu.json}
mkdir -p "$work"

if [ ! -f "$export_file" ]; then
  bench_tree big "$work/big"
  mkdir -p "$(dirname "$export_file")"
  ncdu -x -0 -e -o "$export_file" "$work/big"
fi

builds=$repo/build/web-bench
cmake -S "$repo" -B "$builds/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$builds/native" --target quarlix >/dev/null
[ -d "$repo/node_modules/playwright-core" ] || (cd "$repo" && npm ci --no-audit --no-fund >/dev/null)
emcmake cmake -S "$repo" -B "$builds/web" -G Ninja >/dev/null
cmake --build "$builds/web" >/dev/null
node "$here/open_bench.mjs" "$builds/web/site" "$builds/native/src/quarlix" "$export_file" "$builds" "${1:-3}"
