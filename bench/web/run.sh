#!/usr/bin/env bash
# The page benchmark: the big synthetic tree's ncdu export opened in the page in headless Chromium
# against the native program on the same file, plain and gzip (bench/web/open_bench.mjs). Never
# run as a test.
#
#   bench/web/run.sh [RUNS]
#
# Environment: QUARLIX_BENCH_DIR (builds; default /tmp/quarlix-bench), QUARLIX_EXPORT (the export;
# default the export benchmark's /tmp/quarlix-export-bench/big-ncdu.json, made from the big tree
# with ncdu when missing), QUARLIX_SHARED (the shared bench tools, for the tree).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$(dirname "$here")")
shared=${QUARLIX_SHARED:-$(dirname "$repo")/shared}
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
export_file=${QUARLIX_EXPORT:-/tmp/quarlix-export-bench/big-ncdu.json}
mkdir -p "$work"

if [ ! -f "$export_file" ]; then
  [ -d "$work/big" ] || bash "$shared/bench/mktree.sh" --seed 2 --dirs 100000 --files 1000000 --depth 12 \
    --fanout 32 --bigdir 50000 "$work/big" >/dev/null
  mkdir -p "$(dirname "$export_file")"
  ncdu -x -0 -o "$export_file" "$work/big"
fi

# -O2: GCC 12 at -O3 warns falsely (-Wrestrict) in the disk-image reader, and warnings are errors.
cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$work/build" --target quarlix >/dev/null
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
[ -d "$repo/node_modules/playwright-core" ] || (cd "$repo" && npm ci --no-audit --no-fund >/dev/null)
emcmake cmake -S "$repo" -B "$work/web" -G Ninja >/dev/null
cmake --build "$work/web" >/dev/null
node "$here/open_bench.mjs" "$work/web" "$work/build/src/quarlix" "$export_file" "$work" "${1:-3}"
