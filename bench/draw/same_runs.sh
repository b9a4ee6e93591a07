#!/usr/bin/env bash
# Runs two builds of quarlix headless on the same drives and compares what they show: the trace
# and every snapshot, byte for byte (cmp). For a change to the drawing that must not change the
# picture. Each drive is run without input (every screen in turn) and with an input script that
# moves and clicks over the chart and presses keys. Never run as a test.
#
#   bench/draw/same_runs.sh OLD_QUARLIX NEW_QUARLIX FOLDER...
set -euo pipefail
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/script" <<'SCRIPT'
move 320 175
wait 200
click left
wait 200
move 200 120
wait 200
click left
move 450 250
click right
wait 500
key x
move 600 330
click left
key
wait 1000
quit
SCRIPT
status=0
for drive in "$@"; do
  for input in none script; do
    for build in old new; do
      out="$work/$build"
      rm -rf "$out" && mkdir -p "$out/snaps"
      binary=$old
      [ "$build" = new ] && binary=$new
      script=
      [ "$input" = script ] && script="$work/script"
      set +e
      QUARLIX_VIDEO=headless QUARLIX_DRIVE="$drive" QUARLIX_SCRIPT="$script" \
        QUARLIX_TRACE="$out/trace" QUARLIX_SNAPSHOTS="$out/snaps" "$binary" >"$out/stdout" 2>"$out/stderr"
      echo "exit $?" >>"$out/stdout"
      set -e
    done
    same=yes
    cmp -s "$work/old/trace" "$work/new/trace" || same="no (trace)"
    cmp -s "$work/old/stdout" "$work/new/stdout" || same="no (output or status)"
    (cd "$work/old/snaps" && ls) >"$work/old.list"
    (cd "$work/new/snaps" && ls) >"$work/new.list"
    cmp -s "$work/old.list" "$work/new.list" || same="no (snapshot names)"
    for snap in $(cat "$work/old.list"); do
      cmp -s "$work/old/snaps/$snap" "$work/new/snaps/$snap" || same="no ($snap)"
    done
    echo "$drive, input $input: $(wc -l <"$work/old/trace") trace lines, $(wc -l <"$work/old.list") snapshots, same: $same"
    [ "$same" = yes ] || status=1
  done
done
exit $status
