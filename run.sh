#!/usr/bin/env bash
# Installs what Quarlix needs, builds it and starts it on the drive of the current directory.
# Arguments are Quarlix's own: none, or one date (YY-MM-DD or YYYY-MM-DD).
# With no display it runs the headless machine and writes the screens as PNG snapshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/scripts/deps.sh"
quarlix_require_packages "${QUARLIX_BUILD_PACKAGES[@]}"

build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLIX_TESTS=OFF >/dev/null
cmake --build "$build" --target quarlix

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${QUARLIX_VIDEO:-window}" != window ]; then
  exec "$build/src/quarlix" "$@"
fi

snapshots="${QUARLIX_SNAPSHOTS:-$PWD/quarlix-snapshots}"
mkdir -p "$snapshots"
echo "No display found: running headless, snapshots go to $snapshots"
status=0
QUARLIX_VIDEO=headless QUARLIX_SNAPSHOTS="$snapshots" "$build/src/quarlix" "$@" || status=$?
echo "Snapshots of each screen are in $snapshots"
exit "$status"
