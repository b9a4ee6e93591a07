#!/usr/bin/env bash
# Makes the Debian package in BUILD (a built Release folder) and checks it. Run as root, it then
# installs the package with apt-get, runs the installed quarlix headless on a small folder (status
# 0, a snapshot of each of its three screens), checks that man finds the manual page, that
# desktop-file-validate accepts the desktop entry and that every icon has the size its folder
# names, and removes the package again. Not as root, it only makes the package and says so.
#   scripts/package_check.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)

rm -f "$build"/quarlix_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log") || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/quarlix_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "cpack made no quarlix_*.deb in $build" >&2; exit 1; }
echo "$(basename "$deb"): Depends: $(dpkg-deb --field "$deb" Depends)"
if [ -z "$(dpkg-deb --field "$deb" Depends)" ]; then
  echo "the package depends on nothing: its Depends were not worked out" >&2
  exit 1
fi
for loaded in libsdl2-2.0-0 libx11-6; do  # loaded when the window opens, so named by hand
  if ! dpkg-deb --field "$deb" Depends | grep -qw "$loaded"; then
    echo "the package does not depend on $loaded, which the window loads" >&2
    exit 1
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is made but not installed, so the install round trip is skipped"
  exit 0
fi
# Work trees on one machine take turns: one's removal must not pull the package from under another.
mkdir -p /run/lock
exec 9>/run/lock/quarlix-package-check.lock
flock 9
if dpkg-query -W -f='${Status}' quarlix 2>/dev/null | grep -q 'install ok installed'; then
  echo "quarlix is installed on this machine already; the round trip would replace it: skipped"
  echo "(remove it with apt-get remove quarlix to run the round trip)"
  exit 0
fi
work=$(mktemp -d)
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quarlix >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$deb" >/dev/null
[ "$(command -v quarlix)" = /usr/bin/quarlix ] || { echo "quarlix is not installed as /usr/bin/quarlix" >&2; exit 1; }

# The installed program alone, away from the source tree, with nothing in its environment but
# the settings of a headless run.
mkdir -p "$work/drive/docs" "$work/run"
printf 'a file\n' >"$work/drive/notes.txt"
printf 'another file\n' >"$work/drive/docs/readme.txt"
status=0
(cd "$work/run" && env -i PATH=/usr/bin:/bin QUARLIX_VIDEO=headless QUARLIX_DRIVE="$work/drive" \
  QUARLIX_SNAPSHOTS="$work/shots" quarlix) || status=$?
[ "$status" -eq 0 ] || { echo "the installed quarlix ended with status $status" >&2; exit 1; }
for shot in 001 002 003; do
  [ -s "$work/shots/$shot.png" ] || { echo "the installed quarlix wrote no $shot.png" >&2; exit 1; }
done
echo "installed quarlix ran headless: status 0, snapshots $(cd "$work/shots" && echo *.png)"

if grep -rqs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
  echo "this system's dpkg leaves manual pages out (/etc/dpkg/dpkg.cfg.d): man -w skipped"
else
  page=$(man -w quarlix)
  echo "man -w quarlix: $page"
fi
desktop-file-validate /usr/share/applications/quarlix.desktop
icons=0
while read -r icon; do
  want=$(basename "$(dirname "$(dirname "$icon")")")
  got=$(identify -format '%wx%h' "$icon")
  [ "$got" = "$want" ] || { echo "$icon is $got, not $want" >&2; exit 1; }
  icons=$((icons + 1))
done < <(dpkg-query -L quarlix | grep '^/usr/share/icons/hicolor/.*/apps/quarlix\.png$')
[ "$icons" -gt 0 ] || { echo "the package holds no icons" >&2; exit 1; }
echo "desktop entry valid, $icons icons of the sizes their folders name"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 quarlix >/dev/null
[ ! -e /usr/bin/quarlix ] || { echo "/usr/bin/quarlix is still there after the removal" >&2; exit 1; }
echo "package removed again"
