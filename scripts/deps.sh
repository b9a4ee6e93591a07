#!/usr/bin/env bash
# What Quarlix needs from Debian, and a helper that installs what is missing.
# Sourced by run.sh, test.sh and .ci/run.

QUARLIX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev libzstd-dev libx11-dev)
QUARLIX_TEST_PACKAGES=(libgtest-dev xvfb xauth xdotool imagemagick dosfstools mtools fdisk
                       clang libclang-rt-14-dev util-linux ncdu gdu gzip zstd emscripten node-acorn chromium nodejs man-db
                       desktop-file-utils dpkg-dev file lintian appstream shared-mime-info libglib2.0-bin
                       libxml2-utils)
QUARLIX_BENCH_PACKAGES=(hyperfine ncdu gdu time)

# Installs the packages given that are not installed yet: with apt-get when run as root, otherwise
# prints the one apt-get line to run and fails.
quarlix_require_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Quarlix needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}
