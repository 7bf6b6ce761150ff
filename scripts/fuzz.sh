#!/usr/bin/env bash
# Fuzzes every input boundary of Quillmere with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
#
#     scripts/fuzz.sh [target|all] [runs]
#
# Installs what is missing (clang included), builds the fuzz targets with clang in build-fuzz/ and runs
# each target for `runs` inputs (default 1000000), stopping earlier when QUILLMERE_FUZZ_SECONDS (default
# 600) have passed. Each starts from its checked-in corpus tests/fuzz/corpus/<target>/, which is only
# read: the inputs that libFuzzer finds worth keeping go to build-fuzz/corpus/<target>/. An input that
# breaks an oracle or trips a sanitizer is saved in build-fuzz/findings/<target>/; replay it with
#     build-fuzz/tests/fuzz/quillmere_fuzz_<target> <file>
# and, once it shows a fault worth keeping, copy it into the checked-in corpus so that every test run
# replays it. Exits non-zero when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(lookup_list catalog_list time_stamps upload_block edit_value reply_decoding value_round_trip
  stored_rows store_take_over)
chosen=${1:-all}
runs=${2:-1000000}
seconds=${QUILLMERE_FUZZ_SECONDS:-600}
build=${QUILLMERE_FUZZ_BUILD_DIR:-build-fuzz}

if [ "$chosen" != all ]; then
  if [[ ! " ${targets[*]} " == *" $chosen "* ]]; then
    echo "usage: $0 [target|all] [runs]; targets: ${targets[*]}" >&2
    exit 2
  fi
  targets=("$chosen")
fi
if ! [[ "$runs" =~ ^[0-9]+$ && "$seconds" =~ ^[0-9]+$ ]]; then
  echo "error: runs and QUILLMERE_FUZZ_SECONDS must be whole numbers" >&2
  exit 2
fi

scripts/setup-deps.sh --fuzz

# The project's own code is instrumented for coverage as well, not only the targets.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMERE_SANITIZE=address,undefined -DQUILLMERE_FUZZ_ENGINE=ON -DQUILLMERE_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/quillmere_fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
summary=()
for target in "${targets[@]}"; do
  scratch="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/findings/$target.log"
  mkdir -p "$scratch" "$findings"
  echo "== $target: up to $runs inputs or $seconds s"
  status=0
  "$build/tests/fuzz/quillmere_fuzz_$target" -runs="$runs" -max_total_time="$seconds" -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$scratch" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    summary+=("$target: ${executed:-?} inputs, nothing found")
  else
    failed+=("$target")
    summary+=("$target: FOUND A FAULT after ${executed:-?} inputs (exit $status); input in $findings/, log in $log")
    grep -E '^fuzz target|ERROR: |runtime error|^SUMMARY' "$log" | head -n 5 || true
  fi
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  exit 1
fi
