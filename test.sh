#!/usr/bin/env bash
# Builds Quarlix and runs all its tests, with compiler warnings as errors in every build:
#   - the normal build and one with AddressSanitizer and UndefinedBehaviorSanitizer (GCC,
#     RelWithDebInfo), every test in each;
#   - the tests of the directory search's read-ahead threads and of the export reader's
#     decompression thread under ThreadSanitizer;
#   - GCC Release and clang Debug, every test, so that no configuration that fails to build lands;
#   - the web page, built with Emscripten, in headless Chromium against the normal build's
#     headless host;
#   - each fuzz target for a bounded time on a fresh copy of its seed corpus (scripts/fuzz.sh;
#     QUARLIX_FUZZ_SECONDS per target, default 60);
#   - the Debian package, made from the Release build; run as root, it is installed, its quarlix
#     run, its files checked and the package removed again (scripts/package_check.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/scripts/deps.sh"
quarlix_require_packages "${QUARLIX_BUILD_PACKAGES[@]}" "${QUARLIX_TEST_PACKAGES[@]}"

jobs=$(nproc)

# build_and_test NAME CMAKE_ARGUMENTS...: configures build/test-NAME, builds everything, runs ctest.
build_and_test() {
  local name=$1
  shift
  local build="$here/build/test-$name"
  echo "== $name build"
  cmake -S "$here" -B "$build" -G Ninja -DQUARLIX_WERROR=ON -DQUARLIX_TESTS=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

build_and_test normal -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLIX_SANITIZE=OFF
build_and_test sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLIX_SANITIZE=ON

echo "== thread sanitizer build (read-ahead, export decompression, the baseline's reading)"
build="$here/build/test-tsan"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLIX_TSAN=ON \
  -DQUARLIX_WERROR=ON -DQUARLIX_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target dos_tests treelist_tests export_tests e2e_growth_tests e2e_export_write_tests quarlix
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L threads

build_and_test release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
build_and_test clang-debug -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

echo "== web build and browser tests"
web="$here/build/web"
(cd "$here" && npm ci --no-audit --no-fund >/dev/null)
emcmake cmake -S "$here" -B "$web" -G Ninja -DQUARLIX_WERROR=ON >/dev/null
cmake --build "$web" -j "$jobs"
QUARLIX_WEB="$web/site" QUARLIX_BINARY="$here/build/test-normal/src/quarlix" node --test "$here/tests/e2e/page/"

echo "== fuzzing"
"$here/scripts/fuzz.sh" "$here/build/test-fuzz" "${QUARLIX_FUZZ_SECONDS:-60}"

echo "== Debian package"
"$here/scripts/package_check.sh" "$here/build/test-release"
