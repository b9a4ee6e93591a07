#!/usr/bin/env bash
# Makes the Debian package in BUILD (a built Release folder) and checks it: lintian with no error
# or warning, its Depends, and the files it holds: the copyright file, the desktop entry
# (desktop-file-validate), the AppStream metadata (appstreamcli validate) and its screenshot, every
# icon of the size its folder names and the scalable one. Run as root, it then installs the
# package with apt-get, runs the installed quarlix headless on a small folder (status 0, a snapshot
# of each of its three screens), also through the launcher file managers start, checks that man
# finds the manual page, that an ncdu export and a FAT image are known by their content and that
# the desktop entry handles them and folders, and removes the package again. Not as root, the
# install round trip is skipped, and it says so.
#   scripts/package_check.sh BUILD
set -euo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/package_check.sh BUILD    (BUILD: a built Release folder, such as build/test-release)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
fail() {
  echo "$*" >&2
  exit 1
}

rm -f "$build"/quarlix_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/quarlix_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "cpack made no quarlix_*.deb in $build"
echo "$(basename "$deb"): Depends: $(dpkg-deb --field "$deb" Depends)"
[ -n "$(dpkg-deb --field "$deb" Depends)" ] || fail "the package depends on nothing: its Depends were not worked out"
for loaded in libsdl2-2.0-0 libx11-6; do  # loaded when the window opens, so named by hand
  dpkg-deb --field "$deb" Depends | grep -qw "$loaded" || fail "the package does not depend on $loaded, which the window loads"
done

# lintian complains about being run as root on its stderr; that line is not about the package.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
  fail "lintian found errors or warnings in $(basename "$deb") (above)"
echo "lintian: no error or warning"

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
files=$work/package
dpkg-deb -x "$deb" "$files"

copyright=$files/usr/share/doc/quarlix/copyright
[ -f "$copyright" ] || fail "the package has no /usr/share/doc/quarlix/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -q 'Copyright (c) 2026 the Quarlix authors' "$(dirname "$0")/../LICENSE" || fail "LICENSE names other authors"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file gives no licence text for Expat (MIT)"

desktop-file-validate "$files/usr/share/applications/quarlix.desktop"
metainfo=("$files"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" >"$work/appstream.log" || { cat "$work/appstream.log" >&2; fail "appstreamcli validate failed"; }
screenshot=$build/data/screenshots/directory-chart.png
[ -f "$screenshot" ] || fail "the build made no AppStream screenshot ($screenshot)"
size=$(identify -format '%w %h' "$screenshot")
grep -q "width=\"${size% *}\" height=\"${size#* }\"" "${metainfo[@]}" ||
  fail "the screenshot is ${size/ /x}, not the size the AppStream metadata gives"
echo "desktop entry and AppStream metadata valid; screenshot ${size/ /x}"

icons=0
for icon in "$files"/usr/share/icons/hicolor/*/apps/quarlix.png; do
  want=$(basename "$(dirname "$(dirname "$icon")")")
  got=$(identify -format '%wx%h' "$icon")
  [ "$got" = "$want" ] || fail "${icon#"$files"} is $got, not $want"
  icons=$((icons + 1))
done
for want in 16x16 24x24 32x32 48x48; do
  [ -f "$files/usr/share/icons/hicolor/$want/apps/quarlix.png" ] || fail "there is no $want icon"
done
svg=$files/usr/share/icons/hicolor/scalable/apps/quarlix.svg
xmllint --noout "$svg" && grep -q '<svg' "$svg" || fail "the scalable icon is not an SVG"
echo "$icons icons of the sizes their folders name, and a scalable one"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is made and checked but not installed, so the install round trip is skipped"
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
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quarlix >/dev/null 2>&1 || true; cleanup' EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$deb" >/dev/null
[ "$(command -v quarlix)" = /usr/bin/quarlix ] || fail "quarlix is not installed as /usr/bin/quarlix"

# The installed program alone, away from the source tree, with nothing in its environment but
# the settings of a headless run: once as itself, once through the launcher on a folder whose name
# a shell would split.
drive="$work/my \"drive\" it's"
mkdir -p "$drive/docs" "$work/run"
printf 'a file\n' >"$drive/notes.txt"
printf 'another file\n' >"$drive/docs/readme.txt"
run_headless() {
  local shots=$1 status=0
  shift
  (cd "$work/run" && env -i PATH=/usr/bin:/bin HOME="$work" QUARLIX_VIDEO=headless QUARLIX_SNAPSHOTS="$shots" "$@") || status=$?
  [ "$status" -eq 0 ] || fail "the installed $* ended with status $status"
  for shot in 001 002 003; do
    [ -s "$shots/$shot.png" ] || fail "the installed $* wrote no $shot.png"
  done
}
run_headless "$work/shots" QUARLIX_DRIVE="$drive" quarlix
run_headless "$work/shots-opened" /usr/libexec/quarlix/quarlix-open "$drive"
cmp -s "$work/shots/003.png" "$work/shots-opened/003.png" || fail "the launcher did not chart the folder it was given"
echo "installed quarlix ran headless, also through its launcher: status 0, snapshots $(cd "$work/shots" && echo *.png)"

if grep -rqs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
  echo "this system's dpkg leaves manual pages out (/etc/dpkg/dpkg.cfg.d): man -w skipped"
else
  echo "man -w quarlix: $(man -w quarlix)"
fi

# Exports and FAT images are known by their content whatever their names, and the desktop entry
# handles their types and folders.
ncdu -o "$work/scan-without-suffix" "$drive" >/dev/null 2>&1
head -c 1474560 /dev/zero >"$work/floppy.bin"
/usr/sbin/mkfs.fat -F 12 "$work/floppy.bin" >/dev/null
for known in "scan-without-suffix application/x-ncdu-export" "floppy.bin application/x-fat-disk-image"; do
  file=$work/${known% *} want=${known#* }
  type=$(gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')
  [ "$type" = "$want" ] || fail "${known% *} is of type '$type', not $want"
done
for type in application/x-ncdu-export application/x-fat-disk-image application/x-raw-disk-image inode/directory; do
  grep -q "^$type=.*quarlix.desktop" /usr/share/applications/mimeinfo.cache ||
    fail "quarlix.desktop is not listed as a handler of $type"
done
echo "an ncdu export and a FAT image are known by their content; quarlix opens them and folders"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 quarlix >/dev/null
[ ! -e /usr/bin/quarlix ] || fail "/usr/bin/quarlix is still there after the removal"
[ ! -e /usr/share/mime/application/x-ncdu-export.xml ] || fail "the export's MIME type is still known after the removal"
echo "package removed again"
