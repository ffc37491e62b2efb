#!/usr/bin/env bash
# Builds the product and every test once with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors; the asan preset of
# CMakePresets.json) and runs every test there, the widgets' offscreen.
# Prints only summary lines unless something fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-env.sh

build=${ZAV_ASAN_BUILD_DIR:-build-asan}
zav_configure asan "$build"

# The programs that start the whole product (labels product and slow) wait
# on it for most of their minute or so: they build first and run while the
# rest of the tree builds; then every other test runs.
early_targets=(viewer_product_walk_tests viewer_screen_text_tests viewer_running_product_tests
  viewer_running_product_slow_tests headless_tests)
early_labels='product|slow'
early_jobs=$(((zav_jobs + 1) / 2))
zav_timed "AddressSanitizer/UBSan build (product runs)" \
  zav_build "$build" "AddressSanitizer/UBSan" "${early_targets[@]}"

# Every test carries its sanitizer options (cmake/ZavTesting.cmake). With
# ZAV_JOBS set, nothing runs beside the build (at most that many jobs).
started=$SECONDS
failed=0
early_tests() {
  (cd "$build" && ctest -j "$early_jobs" -L "$early_labels" --output-on-failure) \
    >"$build/test-product.log" 2>&1
}
# The other tests start while the product runs still go on: they take three
# quarters of the jobs. Under ASan, test processes stop gaining from more
# jobs at about six on eight cores (a process start is mostly page faults,
# and side by side each costs more): alone, 8 jobs take the same time as 6
# for a third more CPU, and 12 take longer.
early_pid=
rest_jobs=$zav_jobs
if [ -n "${ZAV_JOBS:-}" ]; then
  early_tests || failed=1
else
  early_tests &
  early_pid=$!
  rest_jobs=$(((zav_jobs * 3 + 3) / 4))
fi
# Then what the other tests run (tests/ and fuzz/), beside the product runs
# at a lower priority (nice 15): they wait on the product's own timers, and
# a build that takes their CPU makes each of them longer by more than it
# gains. The ThreadSanitizer tree builds beside both at the lowest one
# (./test.sh) and so takes a fair part of the cores as well. The benchmarks,
# which no test runs, build beside the other tests at the lowest priority:
# on the cores the tests leave idle, and on all of them once the tests are
# done.
rest_nice=${ZAV_BUILD_NICE:-0}
[ -n "$early_pid" ] && [ "$rest_nice" -lt 15 ] && rest_nice=15
ZAV_BUILD_NICE=$rest_nice zav_timed "AddressSanitizer/UBSan build (the rest)" \
  zav_build "$build" "AddressSanitizer/UBSan" tests/all fuzz/all || failed=1
rest_tests() {
  (cd "$build" && ctest -j "$rest_jobs" -LE "$early_labels" --output-on-failure) \
    >"$build/test.log" 2>&1
}
if [ -n "${ZAV_JOBS:-}" ]; then
  rest_tests || failed=1
  zav_timed "AddressSanitizer/UBSan build (the benchmarks)" zav_build "$build" "AddressSanitizer/UBSan" || failed=1
else
  rest_tests &
  rest_pid=$!
  ZAV_BUILD_NICE=19 zav_timed "AddressSanitizer/UBSan build (the benchmarks, beside the tests)" \
    zav_build "$build" "AddressSanitizer/UBSan" || failed=1
  wait "$rest_pid" || failed=1
fi
if [ -n "$early_pid" ]; then
  wait "$early_pid" || failed=1
fi

# Each program's keeper ends what its cases started (tests/support/
# case_keeper.h): a process of the run still there now escaped it. It is
# named and ended, and the run fails.
if ! leftovers=$(scripts/leftover-processes.sh "$build" --end); then
  echo "AddressSanitizer/UBSan tests left processes behind (ended now):"
  echo "$leftovers"
  failed=1
fi

# Every program with such tests is among the early targets: one that is not
# would be built too late for the product runs and left out by the others.
listed=$(cd "$build" && ctest -N -L "$early_labels" | grep -cE '^ *Test +#' || true)
ran=$(grep -E 'tests passed' "$build/test-product.log" | grep -oE 'out of [0-9]+' | grep -oE '[0-9]+' || echo 0)
if [ "$listed" != "$ran" ]; then
  echo "AddressSanitizer/UBSan product runs: $ran ran, but $listed tests carry the labels $early_labels;" \
    "a program of them is missing from early_targets in scripts/asan.sh"
  failed=1
fi

for log in "$build/test-product.log" "$build/test.log"; do
  if ! grep -q '100% tests passed' "$log"; then
    echo "AddressSanitizer/UBSan run failed ($log):"
    grep -E -A40 '\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout|ERROR: (Address|Leak)Sanitizer|runtime error' "$log" | head -200
    grep -E -A30 'tests passed' "$log"
  fi
done
[ "$failed" = 0 ] || exit 1
count() { grep -E 'tests passed' "$1" | grep -oE 'out of [0-9]+' | grep -oE '[0-9]+'; }
echo "AddressSanitizer/UBSan tests: all $(($(count "$build/test-product.log") + $(count "$build/test.log"))) passed" \
  "(the $(count "$build/test-product.log") product runs first), $((SECONDS - started)) s"
