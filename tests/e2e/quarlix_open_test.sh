#!/usr/bin/env bash
# The launcher that file managers start hands the program the drive it was given through
# QUARLIX_DRIVE, and nothing on the command line: paths with blanks and quotes as they are, file:
# URIs decoded, names that would mean standard input or a drive letter made plain paths, and
# what is not a local file refused with status 2 before the program starts.
#   quarlix_open_test.sh LAUNCHER STUB    STUB is the program the launcher was configured to run
set -euo pipefail
launcher=$1
stub=$2
cat >"$stub" <<'STUB'
#!/bin/sh
printf '%s|%s\n' "$#" "$QUARLIX_DRIVE"
STUB
chmod +x "$stub"

failures=0
# expect WANT ARGUMENT...: the program sees no argument and QUARLIX_DRIVE=WANT.
expect() {
  local want=$1 got
  shift
  got=$(HOME=/home/ann "$launcher" "$@") || { echo "FAIL: $* ended with status $?"; failures=$((failures + 1)); return; }
  if [ "$got" != "0|$want" ]; then
    echo "FAIL: $*: the program got '$got', not '0|$want'"
    failures=$((failures + 1))
  fi
}
# refused ARGUMENT...: status 2, a message, and the program not started.
refused() {
  local status=0 out
  out=$(HOME=/home/ann "$launcher" "$@" 2>/dev/null) || status=$?
  if [ "$status" -ne 2 ] || [ -n "$out" ]; then
    echo "FAIL: $*: status $status and '$out', not a refusal"
    failures=$((failures + 1))
  fi
}

expect /home/ann
expect "/srv/my disk/it's \"quoted\" \$HOME.img" "/srv/my disk/it's \"quoted\" \$HOME.img"
expect $'/srv/new\nline' $'/srv/new\nline'
expect ./- -
expect ./C:data C:data
expect "./scans/a b.json" "scans/a b.json"
expect "/srv/my disk/été" "file:///srv/my%20disk/%C3%A9t%C3%A9"
expect "/srv/100%/a\\b" 'file:///srv/100%25/a%5Cb'
expect '/srv/a\b' 'file:///srv/a\b'
expect /srv/x "file://localhost/srv/x"
expect /srv/x "file:/srv/x"
expect "/srv/a#b" "file:///srv/a%23b#fragment"
refused "file://elsewhere.example/srv/x"
refused "sftp://elsewhere.example/srv/x"
refused "file:///srv/%00x"
refused /srv/a /srv/b

[ "$failures" -eq 0 ] || exit 1
echo "launcher: all cases pass"
