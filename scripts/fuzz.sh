#!/usr/bin/env bash
# Fuzzes every fuzz target for a bounded time. Builds them with clang's libFuzzer (with
# AddressSanitizer and UndefinedBehaviorSanitizer) into BUILD, then runs each one on a fresh copy
# of its committed seed corpus, so that the corpus in the repository never changes and every run
# starts from the same inputs. A crash, a sanitizer report, a leak or a hang fails the run; the input
# that caused it is kept in BUILD/fuzz-runs/NAME/.
#   scripts/fuzz.sh BUILD [SECONDS]    SECONDS per target (default 60)
# Without clang++ it says so and does nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=${2:-60}

if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: fuzzing skipped"
  exit 0
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUARLIX_FUZZ=ON -DQUARLIX_WERROR=ON \
  -DQUARLIX_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz

shopt -s nullglob
targets=("$build"/fuzz/*.target)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets found in $build/fuzz" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target" .target)
  { read -r binary; read -r corpus; } <"$target"
  run="$build/fuzz-runs/$name"
  rm -rf "$run"
  mkdir -p "$run"
  cp -R "$corpus" "$run/corpus"
  echo "== fuzzing $name for ${seconds}s from $(ls "$corpus" | wc -l) seeds"
  if ! "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$run/" "$run/corpus" >"$run/log" 2>&1; then
    tail -n 60 "$run/log" >&2
    echo "fuzzing $name failed; the input is kept in $run/" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$run/log" || true
done
