#!/usr/bin/env bash
# Builds the thread-heavy test programs with ThreadSanitizer and runs them:
# the data hub (reader thread, GUI thread and chart thread on one hub), the
# engine's data path (tasks, queues, CAN hub under changing filters), the
# trigger automaton, the policy snapshot and the status block between engine
# tasks and display ticks. They run without suppressions: every hand-over
# between threads is ours, under a standard lock. Then it checks that no
# suppression file of the tests hides a race of ours: a race between our
# code and a Qt container (tests/scripts/tsan_qt_container_race.cpp) must
# still be reported with all of them in force. Prints only a summary line
# unless something fails.
#
# scripts/tsan.sh --product also builds the widgets in this tree and walks
# the product itself through its pages under ThreadSanitizer
# (viewer_product_walk_tests hands zav the Qt-only suppressions of
# tests/zav/status_viewer/gui/shell/product_tsan.supp), with the power chart
# drawing for a minute beside the running normal chart
# (ZAV_WALK_POWER_CHART_MS). CI leaves that out: the widgets would double
# the tree's build.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-env.sh

build=${ZAV_TSAN_BUILD_DIR:-build-tsan}
targets=(viewer_datahub_tests engine_core_tests viewer_alarm_trigger_fsm_tests engine_policy_info_tests
  viewer_zavcontroller_tests tsan_qt_container_race)
product=0
[ "${1:-}" = "--product" ] && product=1
if [ "$product" = 1 ]; then
  zav_configure tsan "$build" -DZAV_BUILD_GUI=ON
  targets+=(viewer_product_walk_tests)
else
  zav_configure tsan "$build"
fi
zav_timed "ThreadSanitizer build" zav_build "$build" "ThreadSanitizer" "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"

# The data hub's socket, flood and connection-bound tests run QThread and queued signals, whose
# synchronisation lives in the uninstrumented Qt library: they are left out.
runs=(
  "tests/zav/status_viewer/datahub/viewer_datahub_tests --gtest_filter=-ReaderOverLoopback*:HubOverLoopback*:RawFlood*:LiveDataBounds*"
  "tests/engine/engine_core_tests"
  "tests/zav/status_viewer/alarmTriggerLib/viewer_alarm_trigger_fsm_tests"
  "tests/engine/policy/engine_policy_info_tests"
  "tests/zav/status_viewer/zavControl/viewer_zavcontroller_tests"
)
if [ "$product" = 1 ]; then
  runs+=("tests/zav/status_viewer/gui/shell/viewer_product_walk_tests")
  export ZAV_WALK_POWER_CHART_MS=${ZAV_WALK_POWER_CHART_MS:-60000}
fi
# The engine's tasks under ThreadSanitizer take by far the longest: their
# cases are dealt out to shards (GoogleTest's sharding) that run side by
# side, so that the program ends with the others rather than alone.
declare -A shards=([tests/engine/engine_core_tests]=4)
# The programs (and shards) run side by side, each into a log of its own.
started=$SECONDS
pids=()
names=()
logs=()
for i in "${!runs[@]}"; do
  count=${shards[${runs[$i]%% *}]:-1}
  for ((shard = 0; shard < count; shard++)); do
    logs+=("$build/tsan-run-$i.$shard.log")
    if [ "$count" = 1 ]; then
      names+=("${runs[$i]}")
      # shellcheck disable=SC2086
      (cd "$build" && exec ./${runs[$i]}) >"${logs[-1]}" 2>&1 &
    else
      names+=("${runs[$i]} (shard $((shard + 1)) of $count)")
      # shellcheck disable=SC2086
      (cd "$build" && GTEST_TOTAL_SHARDS=$count GTEST_SHARD_INDEX=$shard exec ./${runs[$i]}) >"${logs[-1]}" 2>&1 &
    fi
    pids+=($!)
  done
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "ThreadSanitizer run failed: ${names[$i]}"
    cat "${logs[$i]}"
    failed=1
  fi
done
# A suppression drops a report when either side matches it, so a line that
# names a Qt internal can hide a race whose other side is ours.
mapfile -t suppression_files < <(find tests -name '*.supp' | sort)
if ! ./tests/scripts/tsan_reports_our_races.sh "$build/tests/scripts/tsan_qt_container_race" \
  "${suppression_files[@]}" >"$build/tsan-race-check.log" 2>&1; then
  cat "$build/tsan-race-check.log"
  failed=1
fi
# They name their sources relative to the checkout, as zav does in a tree
# without a sanitizer (ctest's zav_holds_no_checkout_path there): GCC's
# ThreadSanitizer keeps no path of its own. (The product walk names the
# program it starts by its path in the tree.)
programs=("$build/tests/scripts/tsan_qt_container_race")
for run in "${runs[@]}"; do
  [[ $run == */viewer_product_walk_tests ]] || programs+=("$build/${run%% *}")
done
./tests/scripts/holds_no_checkout_path.sh "$PWD/" "${programs[@]}" || failed=1
[ "$failed" = 0 ] && echo "ThreadSanitizer: ${#runs[@]} programs clean, no suppression hides a race of ours," \
  "$((SECONDS - started)) s"
exit "$failed"
