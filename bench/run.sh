#!/usr/bin/env bash
# The scan benchmark: Quarlix headless with no script (the scan and all its screens) side by side
# with the syscall floor and the usual disk-usage tools, warm cache, on the small and big synthetic
# trees and on /usr; then all of it again on two cores (taskset -c 0,1). Prints median wall times,
# peak memory and the ratios to the floor, and checks the total under "DONE!" against an
# independent count (count.py). Never run as a test.
#
#   bench/run.sh [--quick]      --quick: small tree and /usr only (no big tree)
#
# Environment: QUARLIX_BENCH_DIR (trees, floor and results; default /tmp/quarlix-bench),
# QUARLIX_SHARED (the shared folder with bench/mktree.sh and bench/floor.cpp; default ../shared
# beside the repository), RUNS (hyperfine runs per command, default 10).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
shared=${QUARLIX_SHARED:-$(dirname "$repo")/shared}
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
runs=${RUNS:-10}
quick=${1:-}
mkdir -p "$work"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || ! need ncdu || ! need gdu; then
  apt-get update -qq && apt-get install -y -qq hyperfine ncdu gdu time >/dev/null
fi

# The program, optimised, in a build of its own.
cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$work/build" --target quarlix >/dev/null
quarlix="$work/build/src/quarlix"
g++ -O2 -std=c++17 -pthread -o "$work/floor" "$shared/bench/floor.cpp"

[ -d "$work/small" ] || bash "$shared/bench/mktree.sh" --seed 1 --dirs 2000 --files 20000 --depth 8 --fanout 24 "$work/small" >/dev/null
trees=("$work/small")
if [ "$quick" != --quick ]; then
  [ -d "$work/big" ] || bash "$shared/bench/mktree.sh" --seed 2 --dirs 100000 --files 1000000 --depth 12 --fanout 32 --bigdir 50000 "$work/big" >/dev/null
  trees+=("$work/big")
fi
trees+=(/usr)

cores=$(nproc)
printf '%-7s %-6s %-26s %10s %10s %8s\n' tree cores command median_s peak_MiB x_floor

bench_tree() {  # tree, label, prefix (taskset or nothing), floor threads
  local tree=$1 label=$2 floor_j=$4
  local -a pre=()
  [ -n "$3" ] && read -r -a pre <<<"$3"
  local name; name=$(basename "$tree")
  local -a names=(quarlix "floor -j $floor_j")
  local -a cmds=(
    "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree $quarlix"
    "$work/floor -j $floor_j $tree")
  if [ "$floor_j" != 2 ]; then names+=("floor -j 2"); cmds+=("$work/floor -j 2 $tree"); fi
  names+=("du -sx" "ncdu" "gdu")
  cmds+=("du -sx $tree" "ncdu -x -0 -o /dev/null $tree" "gdu -n -p -x -s $tree")
  local json="$work/$name-$label.json"
  local -a hargs=()
  for c in "${cmds[@]}"; do hargs+=("${pre[*]:+${pre[*]} }$c"); done
  hyperfine -N -i --warmup 2 --runs "$runs" --export-json "$json" "${hargs[@]}" >/dev/null 2>&1
  local i=0 floor_median
  floor_median=$(python3 -c "import json,sys; print(json.load(open('$json'))['results'][1]['median'])")
  for c in "${hargs[@]}"; do
    local median peak
    median=$(python3 -c "import json; print('%.3f' % json.load(open('$json'))['results'][$i]['median'])")
    # shellcheck disable=SC2086
    /usr/bin/time -o "$work/peak.txt" -f '%M' $c >/dev/null 2>&1 || true
    peak=$(tail -1 "$work/peak.txt")
    printf '%-7s %-6s %-26s %10s %10.1f %8.2f\n' "$name" "$label" "${names[$i]}" "$median" \
      "$(echo "$peak / 1024" | bc -l)" "$(echo "$median / $floor_median" | bc -l)"
    i=$((i + 1))
  done
}

check_total() {  # tree
  local tree=$1 trace="$work/trace.txt" shown counted
  QUARLIX_VIDEO=headless QUARLIX_DRIVE="$tree" QUARLIX_TRACE="$trace" "$quarlix"
  shown=$(grep -A1 '"DONE!"' "$trace" | tail -1 | sed 's/.*"\(.*\)"$/\1/')
  counted=$(python3 "$here/count.py" "$tree")
  if [ "$shown" = "$counted" ]; then
    echo "total   $(basename "$tree"): DONE! shows $shown KiB, the independent count agrees"
  else
    echo "total   $(basename "$tree"): DONE! shows $shown KiB, the independent count is $counted KiB: MISMATCH"
  fi
}

for t in "${trees[@]}"; do bench_tree "$t" "all$cores" "" "$cores"; done
for t in "${trees[@]}"; do bench_tree "$t" "two" "taskset -c 0,1" 2; done
for t in "${trees[@]}"; do check_total "$t"; done
