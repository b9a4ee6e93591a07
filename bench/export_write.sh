#!/usr/bin/env bash
# The export writer's benchmark: Quarlix headless with no script (the scan and all its screens) on
# the big synthetic tree, side by side in one hyperfine run: without an export, and writing one
# (QUARLIX_EXPORT) plain, zstd and gzip; warm cache, all cores. Prints median wall times, their
# ratios to the run without, and peak memory, and checks the targets: plain at most 1.25 times the
# run without, zstd at most 1.35 times, each at most 32 MiB above the run without's peak (gzip is
# recorded only). Never run as a test.
#
#   bench/export_write.sh
#
# Environment: QUARLIX_BENCH_DIR (the trees; default /tmp/quarlix-bench, shared with run.sh and
# only read here), RUNS (hyperfine runs per command, default 10). The program is
# built in build/bench-release of this repository and the exports go to a scratch folder of their
# own, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
source "$here/tools/trees.sh"
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
runs=${RUNS:-10}

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || [ ! -x /usr/bin/time ]; then
  apt-get update -qq && apt-get install -y -qq hyperfine time >/dev/null
fi

build="$repo/build/bench-release"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$build" --target quarlix >/dev/null
quarlix="$build/src/quarlix"

tree="$work/big"
bench_tree big "$tree"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

names=("without" "plain" "zstd" "gzip")
cmds=("env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree $quarlix"
      "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree QUARLIX_EXPORT=$out/scan.json $quarlix"
      "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree QUARLIX_EXPORT=$out/scan.json.zst $quarlix"
      "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$tree QUARLIX_EXPORT=$out/scan.json.gz $quarlix")
json="$out/hyperfine.json"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" "${cmds[@]}" >/dev/null

peak_mib() {  # command...
  /usr/bin/time -o "$out/peak.txt" -f '%M' "$@" >/dev/null 2>&1
  echo "$(tail -1 "$out/peak.txt") / 1024" | bc -l
}
median() {  # index
  python3 -c "import json; print('%.3f' % json.load(open('$json'))['results'][$1]['median'])"
}

printf '%-8s %10s %8s %10s %10s\n' export median_s ratio peak_MiB size_MB
failed=0
base=$(median 0)
# shellcheck disable=SC2086
base_peak=$(peak_mib ${cmds[0]})
for i in "${!cmds[@]}"; do
  m=$(median "$i")
  ratio=$(echo "$m / $base" | bc -l)
  # shellcheck disable=SC2086
  peak=$(peak_mib ${cmds[$i]})
  size=0
  case ${names[$i]} in
    plain) size=$(stat -c %s "$out/scan.json") ;;
    zstd) size=$(stat -c %s "$out/scan.json.zst") ;;
    gzip) size=$(stat -c %s "$out/scan.json.gz") ;;
  esac
  printf '%-8s %10s %8.2f %10.1f %10.1f\n' "${names[$i]}" "$m" "$ratio" "$peak" "$(echo "$size / 1000000" | bc -l)"
  case ${names[$i]} in
    plain) limit=1.25 ;;
    zstd) limit=1.35 ;;
    *) limit= ;;
  esac
  if [ -n "$limit" ]; then
    if (( $(echo "$ratio > $limit" | bc -l) )); then failed=1; echo "  ${names[$i]}: $ratio x the run without (at most $limit)"; fi
    if (( $(echo "$peak > $base_peak + 32" | bc -l) )); then failed=1; echo "  ${names[$i]}: peak $peak MiB, more than 32 MiB above $base_peak"; fi
  fi
done
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
exit $failed
