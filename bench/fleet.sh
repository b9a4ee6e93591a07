#!/usr/bin/env bash
# The fleet benchmark: eight exports of the big synthetic tree opened as one drive by a pattern,
# against the same export opened alone. Each is a whole headless run without a script (the charts
# follow the load at once, so this is the time to the first chart), warm cache, in one hyperfine
# run, for zstd exports (the recipe's) and for plain ones (whose parts are read on threads).
# Checks the targets: the fleet in at most 1.3 x the export alone x exports / cores used (the
# exports read at once: the cores, at most the exports), and at most 16 MiB over the eight alone
# runs' peak memory added up. Never run as a test.
#
#   bench/fleet.sh
#
# Environment: QUARLIX_BENCH_DIR (default /tmp/quarlix-bench, whose big tree bench/run.sh makes;
# this waits for it), RUNS (hyperfine runs per command, default 5), CORES (default all: the
# benchmark runs under taskset on the first CORES cores).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
runs=${RUNS:-5}
cores=${CORES:-$(nproc)}
exports=8
fleet="$work/fleet"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || ! need ncdu || ! need zstd || [ ! -x /usr/bin/time ]; then
  apt-get update -qq && apt-get install -y -qq hyperfine ncdu zstd time bc >/dev/null
fi

until [ -f "$work/trees.done" ]; do sleep 5; done
cmake -S "$repo" -B "$work/build-fleet" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$work/build-fleet" --target quarlix >/dev/null
quarlix="$work/build-fleet/src/quarlix"

# Eight machines' exports of the same tree, one file each, so that each is the largest.
mkdir -p "$fleet/zst" "$fleet/plain"
[ -f "$fleet/big.json" ] || ncdu -q -e -o "$fleet/big.json" "$work/big" 2>/dev/null
for i in $(seq 1 "$exports"); do
  [ -f "$fleet/plain/m$i.json" ] || cp "$fleet/big.json" "$fleet/plain/m$i.json"
  [ -f "$fleet/zst/m$i.json.zst" ] || zstd -q -c "$fleet/big.json" >"$fleet/zst/m$i.json.zst"
done

pinned=(taskset -c "0-$((cores - 1))")
peak_mib() {  # command...
  /usr/bin/time -o "$work/fleet-peak.txt" -f '%M' "$@" >/dev/null 2>&1 || true
  echo "$(tail -1 "$work/fleet-peak.txt") / 1024" | bc -l
}
median() {  # json, index
  python3 -c "import json; print('%.3f' % json.load(open('$1'))['results'][$2]['median'])"
}
cpu() {  # json, index: mean user + system seconds
  python3 -c "import json; r = json.load(open('$1'))['results'][$2]; print('%.3f' % (r['user'] + r['system']))"
}

used=$(( cores < exports ? cores : exports ))
failed=0
printf '%-8s %-22s %10s %10s %10s\n' kind run median_s cpu_s peak_MiB
for kind in zst plain; do
  one=$(ls "$fleet/$kind"/m1.*)
  pattern="$fleet/$kind/m*"
  json="$work/fleet-$kind.json"
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
    "${pinned[*]} env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$one $quarlix" \
    "${pinned[*]} env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$pattern $quarlix" >/dev/null 2>&1
  alone=$(median "$json" 0)
  together=$(median "$json" 1)
  alone_peak=$(peak_mib "${pinned[@]}" env QUARLIX_VIDEO=headless QUARLIX_DRIVE="$one" "$quarlix")
  together_peak=$(peak_mib "${pinned[@]}" env QUARLIX_VIDEO=headless QUARLIX_DRIVE="$pattern" "$quarlix")
  printf '%-8s %-22s %10s %10s %10.1f\n' "$kind" "one export" "$alone" "$(cpu "$json" 0)" "$alone_peak"
  printf '%-8s %-22s %10s %10s %10.1f\n' "$kind" "$exports exports" "$together" "$(cpu "$json" 1)" "$together_peak"
  ratio=$(echo "$together / ($alone * $exports / $used)" | bc -l)
  over=$(echo "$together_peak - $exports * $alone_peak" | bc -l)
  printf 'target %-5s time: %.2f x alone x %d / %d (at most 1.3); memory: %+.1f MiB over %d alone (at most 16)\n' \
    "$kind" "$ratio" "$exports" "$used" "$over" "$exports"
  if (( $(echo "$ratio > 1.3 || $over > 16" | bc -l) )); then failed=1; fi
done
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores, $cores used"
exit $failed
