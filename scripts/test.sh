#!/usr/bin/env bash
# Sets up, builds the dev preset (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every
# test, including the replay of each fuzz target's corpus; then builds the tests labelled
# "concurrency" under ThreadSanitizer and runs them again there. The last line sums both runs.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1
jobs=$(nproc)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
# Third-party leaks LeakSanitizer leaves out (the test preset sets the same file).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

passed=0
failed=0
status=0

# Runs ctest for a preset and adds its counts to the totals.
run_ctest() {
  local preset=$1 log
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n "$line" ]]; then
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  elif [[ $rc -ne 0 ]]; then
    failed=$((failed + 1))
  fi
  [[ $rc -eq 0 ]] || status=1
  rm -f "$log"
}

echo "== dev: build"
if cmake --preset dev >/dev/null && cmake --build --preset dev -j "$jobs"; then
  echo "== dev: tests and fuzz-corpus replays"
  run_ctest dev
else
  echo "dev build failed"
  status=1
  failed=$((failed + 1))
fi

echo "== tsan: concurrency tests under ThreadSanitizer"
if cmake --preset tsan >/dev/null && cmake --build --preset tsan -j "$jobs" --target qv_concurrency_tests; then
  run_ctest tsan
else
  echo "tsan build failed"
  status=1
  failed=$((failed + 1))
fi

echo "dev + tsan: $passed passed, $failed failed"
exit $status
