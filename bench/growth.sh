#!/usr/bin/env bash
# The baseline benchmark: the whole headless run of Quarlix on the big synthetic tree with a
# baseline export of that same tree (QUARLIX_BASELINE, written by `ncdu -o`), side by side with the
# run without a baseline and with the baseline's load alone (the same baseline against an empty
# folder), warm cache, in one hyperfine run. Prints median wall times and peak memory, and checks
# the targets: with the baseline at most 1.2 times the longer of the other two, and its peak
# memory at most 64 MiB above the run without. Never run as a test.
#
#   bench/growth.sh
#
# Environment as for bench/run.sh: QUARLIX_BENCH_DIR (default /tmp/quarlix-bench, which shares
# the big tree with run.sh), RUNS (hyperfine runs per command, default 10);
# QUARLIX_BENCH_BUILD, the build folder (default QUARLIX_BENCH_DIR/build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
source "$here/tools/trees.sh"
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
build=${QUARLIX_BENCH_BUILD:-$work/build}
runs=${RUNS:-10}
mkdir -p "$work/growth/empty"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || ! need ncdu || [ ! -x /usr/bin/time ]; then
  apt-get update -qq && apt-get install -y -qq hyperfine ncdu time >/dev/null
fi

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$build" --target quarlix >/dev/null
quarlix="$build/src/quarlix"

tree="$work/big"
bench_tree big "$tree"
baseline="$work/growth/big-ncdu.json"
[ -f "$baseline" ] || ncdu -q -o "$baseline" "$tree" 2>/dev/null

peak_mib() {  # command...
  /usr/bin/time -o "$work/peak.txt" -f '%M' "$@" >/dev/null 2>&1 || true
  echo "$(tail -1 "$work/peak.txt") / 1024" | bc -l
}
median() {  # json, index
  python3 -c "import json; print('%.3f' % json.load(open('$1'))['results'][$2]['median'])"
}

names=("without a baseline" "the baseline's load alone" "with the baseline")
cmds=("env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree $quarlix"
      "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$work/growth/empty QUARLIX_BASELINE=$baseline $quarlix"
      "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree QUARLIX_BASELINE=$baseline $quarlix")
json="$work/growth/growth.json"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" "${cmds[@]}" >/dev/null 2>&1
printf '%-28s %10s %10s\n' run median_s peak_MiB
declare -a med peak
for i in "${!cmds[@]}"; do
  med[$i]=$(median "$json" "$i")
  # shellcheck disable=SC2086
  peak[$i]=$(peak_mib ${cmds[$i]})
  printf '%-28s %10s %10.1f\n' "${names[$i]}" "${med[$i]}" "${peak[$i]}"
done
longer=$(echo "if (${med[0]} > ${med[1]}) ${med[0]} else ${med[1]}" | bc -l)
ratio=$(echo "${med[2]} / $longer" | bc -l)
above=$(echo "${peak[2]} - ${peak[0]}" | bc -l)
printf 'target: %.2f x the longer of the other two (at most 1.2); peak %.1f MiB above the run without (at most 64)\n' \
  "$ratio" "$above"
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
(( $(echo "$ratio <= 1.2 && $above <= 64" | bc -l) ))
