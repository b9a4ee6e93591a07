#!/usr/bin/env bash
# Builds Quarlix and runs all its tests: once in a normal build, once built with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the tests of the directory search's
# read-ahead threads once more under ThreadSanitizer; then the web page, built with Emscripten,
# in headless Chromium against the normal build's headless host.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/scripts/deps.sh"
quarlix_require_packages "${QUARLIX_BUILD_PACKAGES[@]}" "${QUARLIX_TEST_PACKAGES[@]}"

jobs=$(nproc)
for variant in normal sanitize; do
  build="$here/build/test-$variant"
  sanitize=OFF
  [ "$variant" = sanitize ] && sanitize=ON
  echo "== $variant build"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARLIX_SANITIZE=$sanitize -DQUARLIX_TESTS=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
done

echo "== thread sanitizer build (read-ahead)"
build="$here/build/test-tsan"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLIX_TSAN=ON \
  -DQUARLIX_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target dos_tests treelist_tests
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L threads

echo "== web build and browser tests"
# Emscripten's JavaScript optimiser finds its modules through NODE_PATH where node is not Debian's.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
web="$here/build/web"
(cd "$here" && npm ci --no-audit --no-fund >/dev/null)
emcmake cmake -S "$here" -B "$web" -G Ninja >/dev/null
cmake --build "$web" -j "$jobs"
QUARLIX_WEB="$web" QUARLIX_BINARY="$here/build/test-normal/src/quarlix" node --test "$here/tests/e2e/web/"
