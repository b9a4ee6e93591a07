#!/usr/bin/env bash
# The export benchmark: the big synthetic tree exported by ncdu (-e) and by gdu, plain and gzipped;
# the whole headless run of Quarlix on each export side by side with ncdu's and gdu's own import
# of the same file and with `gzip -dc` of the gzipped one, warm cache, in one hyperfine run each.
# Prints median wall times and peak memory, and checks the targets: the plain export in at most
# 0.75 times ncdu's import, a gzipped one in at most gzip -dc's time plus 0.3 s, at most 200 MiB.
# Never run as a test.
#
#   bench/export.sh
#
# Environment as for bench/run.sh: QUARLIX_BENCH_DIR (default /tmp/quarlix-bench, which shares
# the big tree with run.sh), RUNS (hyperfine runs per command, default 10).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
source "$here/tools/trees.sh"
work=${QUARLIX_BENCH_DIR:-/tmp/quarlix-bench}
runs=${RUNS:-10}
mkdir -p "$work"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || ! need ncdu || ! need gdu || [ ! -x /usr/bin/time ]; then
  apt-get update -qq && apt-get install -y -qq hyperfine ncdu gdu time gzip >/dev/null
fi

cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$work/build" --target quarlix >/dev/null
quarlix="$work/build/src/quarlix"

tree="$work/big"
bench_tree big "$tree"
[ -f "$work/big-ncdu.json" ] || ncdu -q -e -o "$work/big-ncdu.json" "$tree" 2>/dev/null
[ -f "$work/big-gdu.json" ] || gdu -o "$work/big-gdu.json" "$tree" >/dev/null
for f in "$work/big-ncdu.json" "$work/big-gdu.json"; do
  [ -f "$f.gz" ] || gzip -c "$f" >"$f.gz"
done

peak_mib() {  # command...
  /usr/bin/time -o "$work/peak.txt" -f '%M' "$@" >/dev/null 2>&1 || true
  echo "$(tail -1 "$work/peak.txt") / 1024" | bc -l
}
median() {  # json, index
  python3 -c "import json; print('%.3f' % json.load(open('$1'))['results'][$2]['median'])"
}

printf '%-16s %-24s %10s %10s\n' export command median_s peak_MiB
failed=0
for writer in ncdu gdu; do
  plain="$work/big-$writer.json"
  names=("quarlix" "quarlix (gzipped)" "ncdu -f" "gdu -f" "gzip -dc")
  cmds=("env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$plain $quarlix"
        "env QUARLIX_VIDEO=headless QUARLIX_DRIVE=$plain.gz $quarlix"
        "ncdu -f $plain -o /dev/null"
        "gdu -f $plain -n -p"
        "gzip -dc $plain.gz")
  json="$work/export-$writer.json"
  hyperfine -N -i --warmup 2 --runs "$runs" --export-json "$json" "${cmds[@]}" >/dev/null 2>&1
  declare -A med=()
  for i in "${!cmds[@]}"; do
    med[$i]=$(median "$json" "$i")
    # shellcheck disable=SC2086
    printf '%-16s %-24s %10s %10.1f\n' "$(basename "$plain")" "${names[$i]}" "${med[$i]}" "$(peak_mib ${cmds[$i]})"
  done
  ratio=$(echo "${med[0]} / ${med[2]}" | bc -l)
  slack=$(echo "${med[1]} - ${med[4]}" | bc -l)
  printf 'target %-9s plain: %.2f x ncdu -f (at most 0.75); gzipped: gzip -dc + %.3f s (at most 0.3)\n' \
    "$writer" "$ratio" "$slack"
  if (( $(echo "$ratio > 0.75 || $slack > 0.3" | bc -l) )); then failed=1; fi
  for i in 0 1; do
    # shellcheck disable=SC2086
    peak=$(peak_mib ${cmds[$i]})
    if (( $(echo "$peak > 200" | bc -l) )); then failed=1; echo "peak memory ${names[$i]}: $peak MiB (at most 200)"; fi
  done
  unset med
done
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
exit $failed
