#!/usr/bin/env bash
# Builds Quarlix and runs all its tests: once in a normal build, once built with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the tests of the directory search's
# read-ahead threads once more under ThreadSanitizer.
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
