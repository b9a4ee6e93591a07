#!/usr/bin/env bash
# Builds the FAT image reader's fuzz target with clang's libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time, from seeds cut from the fixture
# images. Exits 77 (skipped) when clang, its fuzzer runtime or the fixture tools are missing.
#   run_fuzz.sh REPOSITORY WORK_FOLDER [SECONDS]
set -euo pipefail
repo=$1
work=$2
seconds=${3:-60}
export PATH="$PATH:/usr/sbin:/sbin"

if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: fuzzing skipped"
  exit 77
fi
for tool in mkfs.fat mmd mcopy mattrib mdel; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed: fuzzing skipped"
    exit 77
  fi
done
mkdir -p "$work/seeds" "$work/corpus" "$work/images"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
  >"$work/probe.cpp"
if ! clang++ "${flags[@]}" "$work/probe.cpp" -o "$work/probe" 2>/dev/null; then
  echo "clang++ cannot build a libFuzzer target (its runtime is missing): fuzzing skipped"
  exit 77
fi
clang++ "${flags[@]}" -Wall -Wextra -Werror -I "$repo/platform" -I "$repo/tests/platform/dos/fat" \
  "$repo"/platform/dos/fat/*.cpp "$repo/platform/dos/listing.cpp" "$repo/tests/platform/dos/fat/fuzz_fat.cpp" \
  "$repo/tests/platform/dos/fat/walk.cpp" \
  -o "$work/fuzz_fat"

# Seeds: the fixture images, cut a little past their last used cluster so that mutations land
# on the boot sector, the FATs and the directories rather than on empty data.
declare -A keep=([fat12]=24K [fat16]=80K [fat32]=600K [mbr]=96K)
for format in "${!keep[@]}"; do
  bash "$repo/tests/platform/dos/fat/make_fixture.sh" "$format" "$work/images/$format.img"
  head -c "${keep[$format]}" "$work/images/$format.img" >"$work/seeds/$format"
done
rm -rf "$work/images"

"$work/fuzz_fat" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  "$work/corpus" "$work/seeds"
