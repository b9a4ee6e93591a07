#!/usr/bin/env bash
# The scan benchmark: Quarlix headless with no script (the scan and all its screens) side by side
# with the syscall floor and the usual disk-usage tools, warm cache, on the small and big synthetic
# trees and on /usr; then all of it again on two cores (taskset -c 0,1). Prints median wall times,
# peak memory and the ratios to the floor, the most read-ahead threads Quarlix ran at once, and
# checks the total under "DONE!" against an independent count (count.py). Never run as a test.
#
#   bench/run.sh [--quick] [--cold]
#     --quick: small tree and /usr only (no big tree)
#     --cold:  the page, dentry and inode caches are dropped before every run (root only), on all
#              cores: Quarlix, the floor with N and 4N threads (N the cores), gdu and ncdu, on the
#              big tree (the small one with --quick). RUNS defaults to 5 there.
#
# The trees are made by bench/tools/mktree.py (bench/tools/trees.sh has their seeds and sizes) and
# the floor is built from bench/tools/floor.cpp, so the benchmark needs nothing beside the
# repository. Environment: QUARLIX_BENCH_DIR (trees, floor and results; default
# /tmp/quarlix-bench), RUNS (hyperfine runs per command, default 10), ROUNDS (the runs are
# made in this many rounds, each command in turn in every round; default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
source "$here/tools/trees.sh"
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
quick=
cold=
for arg in "$@"; do
  case $arg in
    --quick) quick=--quick ;;
    --cold) cold=--cold ;;
    *) echo "usage: bench/run.sh [--quick] [--cold]" >&2; exit 2 ;;
  esac
done
runs=${RUNS:-10}
[ -n "$cold" ] && runs=${RUNS:-5}
ROUNDS=${ROUNDS:-5}
if [ -n "$cold" ] && ! { [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; }; then
  echo "--cold drops the kernel's caches, which needs root: skipped"
  exit 0
fi
mkdir -p "$work"
drop_caches=$work/drop_caches.sh
printf '#!/bin/sh\nsync\necho 3 > /proc/sys/vm/drop_caches\n' >"$drop_caches"
chmod +x "$drop_caches"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || ! need ncdu || ! need gdu; then
  apt-get update -qq && apt-get install -y -qq hyperfine ncdu gdu time >/dev/null
fi

# The program, optimised, in a build of its own.
cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$work/build" --target quarlix >/dev/null
quarlix="$work/build/src/quarlix"
bench_floor "$work/floor"

bench_tree small "$work/small"
trees=("$work/small")
if [ "$quick" != --quick ]; then
  bench_tree big "$work/big"
  trees+=("$work/big")
fi
trees+=(/usr)

cores=$(nproc)
printf '%-7s %-6s %-26s %10s %10s %8s\n' tree cores command median_s peak_MiB x_floor

# The most read-ahead threads that `command...` ran at once, polled every few milliseconds.
peak_workers() {
  "$@" >/dev/null 2>&1 &
  local pid=$! peak=0 n
  while kill -0 "$pid" 2>/dev/null; do
    n=$(grep -l '^read-ahead' /proc/"$pid"/task/*/comm 2>/dev/null | wc -l)
    [ "$n" -gt "$peak" ] && peak=$n
    sleep 0.002
  done
  wait "$pid" || true
  echo "$peak"
}

# Runs the commands with hyperfine in ROUNDS rounds of runs / ROUNDS runs each, one command after
# the other in every round, and writes to `json` hyperfine's result for each command with the
# times of all the rounds and their median. A machine whose speed drifts (other load, a virtual
# machine's neighbours) then slows every command alike, where runs of one command after all those
# of the one before would each see a different part of the drift. Every other round takes the
# commands in the reverse order, so that none always comes just after the same other one: a run
# just after gdu (which uses much memory) was measured a tenth slower, and in one order the first
# command would always follow the last. json, warmup, prepare (a program run before every run,
# or nothing), then the commands.
interleaved_hyperfine() {
  local json=$1 warmup=$2 prepare=$3
  shift 3
  local -a forward=("$@") backward=() parts=() prep=()
  for ((i = ${#forward[@]} - 1; i >= 0; i--)); do backward+=("${forward[$i]}"); done
  [ -n "$prepare" ] && prep=(--prepare "$prepare")
  local round per_round=$(((runs + ROUNDS - 1) / ROUNDS))
  for ((round = 1; round <= ROUNDS; round++)); do
    local -a order=("${forward[@]}")
    [ $((round % 2)) = 0 ] && order=("${backward[@]}")
    # Warm-up runs in the first round only: the later ones find the caches as the round before
    # left them.
    hyperfine -N -i --warmup "$([ "$round" = 1 ] && echo "$warmup" || echo 0)" "${prep[@]}" \
      --runs "$per_round" --export-json "$json.$round" "${order[@]}" >/dev/null 2>&1
    parts+=("$json.$round")
  done
  python3 - "$json" "${parts[@]}" -- "${forward[@]}" <<'PY'
import json, statistics, sys
args = sys.argv[1:]
cut = args.index("--")
out, parts, commands = args[0], [json.load(open(p)) for p in args[1:cut]], args[cut + 1:]
results = []
for command in commands:
    runs = [r for p in parts for r in p["results"] if r["command"] == command]
    merged = dict(runs[0])
    merged["times"] = [t for r in runs for t in r["times"]]
    merged["median"] = statistics.median(merged["times"])
    merged["mean"] = statistics.fmean(merged["times"])
    results.append(merged)
json.dump({"results": results}, open(out, "w"))
PY
  rm -f "${parts[@]}"
}

# Runs `names` / `cmds` (set by the caller) with hyperfine and prints one line each; the second
# command is the floor the ratios are taken to. tree, label, prefix (taskset or nothing),
# prepare (a program run before every run, or nothing).
run_set() {
  local tree=$1 label=$2 prepare=$4
  local -a pre=()
  [ -n "$3" ] && read -r -a pre <<<"$3"
  local name; name=$(basename "$tree")
  local json="$work/$name-$label.json"
  local -a hargs=()
  for c in "${cmds[@]}"; do hargs+=("${pre[*]:+${pre[*]} }$c"); done
  interleaved_hyperfine "$json" "$([ -n "$prepare" ] && echo 0 || echo 2)" "$prepare" "${hargs[@]}"
  local i=0 floor_median
  floor_median=$(python3 -c "import json,sys; print(json.load(open('$json'))['results'][1]['median'])")
  for c in "${hargs[@]}"; do
    local median peak
    median=$(python3 -c "import json; print(json.load(open('$json'))['results'][$i]['median'])")
    [ -n "$prepare" ] && "$prepare"
    # shellcheck disable=SC2086
    /usr/bin/time -o "$work/peak.txt" -f '%M' $c >/dev/null 2>&1 || true
    peak=$(tail -1 "$work/peak.txt")
    # The ratio of the medians as measured, not as rounded for the table.
    printf '%-7s %-6s %-26s %10.3f %10.1f %8.2f\n' "$name" "$label" "${names[$i]}" "$median" \
      "$(echo "$peak / 1024" | bc -l)" "$(echo "$median / $floor_median" | bc -l)"
    i=$((i + 1))
  done
  [ -n "$prepare" ] && "$prepare"
  echo "pool    $name $label: at most $(peak_workers "${pre[@]}" env QUARLIX_VIDEO=headless QUARLIX_DRIVE="$tree" "$quarlix") read-ahead threads at once"
}

bench_tree() {  # tree, label, prefix (taskset or nothing), floor threads
  local tree=$1 floor_j=$4
  names=(quarlix "floor -j $floor_j")
  cmds=("env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree $quarlix" "$work/floor -j $floor_j $tree")
  if [ "$floor_j" != 2 ]; then names+=("floor -j 2"); cmds+=("$work/floor -j 2 $tree"); fi
  names+=("du -sx" "ncdu" "gdu")
  cmds+=("du -sx $tree" "ncdu -x -0 -o /dev/null $tree" "gdu -n -p -x -s $tree")
  run_set "$tree" "$2" "$3" ""
}

bench_cold() {  # tree
  local tree=$1
  names=(quarlix "floor -j $cores" "floor -j $((4 * cores))" ncdu gdu)
  cmds=("env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree $quarlix" "$work/floor -j $cores $tree"
        "$work/floor -j $((4 * cores)) $tree" "ncdu -x -0 -o /dev/null $tree" "gdu -n -p -x -s $tree")
  run_set "$tree" "cold" "" "$drop_caches"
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

if [ -n "$cold" ]; then
  echo "(cold: caches dropped before every run; ratios to the floor with $cores threads)"
  tree=$work/big
  [ "$quick" = --quick ] && tree=$work/small
  bench_cold "$tree"
  check_total "$tree"
  exit 0
fi
for t in "${trees[@]}"; do bench_tree "$t" "all$cores" "" "$cores"; done
for t in "${trees[@]}"; do bench_tree "$t" "two" "taskset -c 0,1" 2; done
for t in "${trees[@]}"; do check_total "$t"; done
