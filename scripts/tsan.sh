#!/usr/bin/env bash
# Builds the thread-heavy test programs with ThreadSanitizer and runs them:
# the data hub (reader thread, GUI thread and chart thread on one hub), the
# engine's data path (tasks, queues, CAN hub under changing filters), the
# trigger automaton, the policy snapshot, the status block between engine
# tasks and display ticks, and the product itself walked through its pages
# (viewer_product_walk_tests hands zav the Qt-only suppressions of
# tests/zav/status_viewer/gui/shell/product_tsan.supp). Prints only a
# summary line unless something fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZAV_TSAN_BUILD_DIR:-build-tsan}
# The widgets are built too: the product runs under TSan.
if [ ! -f "$build/CMakeCache.txt" ] || grep -q '^ZAV_BUILD_GUI:BOOL=OFF' "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_TSAN=ON \
    -DZAV_BUILD_GUI=ON -DZAV_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target viewer_datahub_tests engine_core_tests \
  viewer_alarm_trigger_fsm_tests engine_policy_info_tests viewer_zavcontroller_tests \
  viewer_product_walk_tests >"$build/build.log" 2>&1 || {
  echo "ThreadSanitizer build failed:"
  grep -E -B2 -A12 'error|FAILED' "$build/build.log" | head -80
  exit 1
}

export QT_QPA_PLATFORM=offscreen
suppressions=$PWD/tests/zav/status_viewer/datahub/tsan.supp
export TSAN_OPTIONS="suppressions=$suppressions halt_on_error=1 second_deadlock_stack=1"

# The data hub's socket, flood and connection-bound tests run QThread and queued signals, whose
# synchronisation lives in the uninstrumented Qt library: they are left out.
runs=(
  "tests/zav/status_viewer/datahub/viewer_datahub_tests --gtest_filter=-ReaderOverLoopback*:RawFlood*:LiveDataBounds*"
  "tests/engine/engine_core_tests"
  "tests/zav/status_viewer/alarmTriggerLib/viewer_alarm_trigger_fsm_tests"
  "tests/engine/policy/engine_policy_info_tests"
  "tests/zav/status_viewer/zavControl/viewer_zavcontroller_tests"
  "tests/zav/status_viewer/gui/shell/viewer_product_walk_tests"
)
failed=0
for run in "${runs[@]}"; do
  log=$(mktemp)
  # shellcheck disable=SC2086
  if ! (cd "$build" && ./$run) >"$log" 2>&1; then
    echo "ThreadSanitizer run failed: $run"
    cat "$log"
    failed=1
  fi
  rm -f "$log"
done
[ "$failed" = 0 ] && echo "ThreadSanitizer: ${#runs[@]} programs clean"
exit "$failed"
