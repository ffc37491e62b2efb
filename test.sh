#!/usr/bin/env bash
# What CI runs (.ci/run). Installs what is missing, checks the formatting,
# then builds two trees, both with warnings as errors, and runs every test:
#   build-asan/  the product, every test and the benchmarks with
#                AddressSanitizer + UBSan, compiled by clang; every test runs
#                there once, and the benchmarks build beside the last tests
#                (scripts/asan.sh);
#   build-tsan/  the engine, the viewer's services and the threaded test
#                programs under ThreadSanitizer, compiled by GCC
#                (scripts/tsan.sh).
# Every stage prints its time. The ASan tree takes the machine; the TSan tree
# builds beside it at the lowest priority, on every core the ASan build
# leaves idle, and its tests run at the normal one (starved of the CPU, the
# engine's threads would fall seconds behind). ZAV_JOBS=N runs the two one
# after the other, each with at most N jobs.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/build-env.sh

./scripts/install-deps.sh
started=$SECONDS
zav_timed "Format check" ./scripts/check-format.sh

if [ -n "${ZAV_JOBS:-}" ]; then
  ./scripts/asan.sh
  ./scripts/tsan.sh
else
  # The side job writes into a log of its own, shown when it ends.
  logs=$(mktemp -d)
  trap 'rm -rf "$logs"' EXIT
  ZAV_BUILD_NICE=19 ./scripts/tsan.sh >"$logs/tsan" 2>&1 &
  tsan_pid=$!
  failed=0
  ./scripts/asan.sh || failed=1
  wait "$tsan_pid" || failed=1
  cat "$logs/tsan"
  [ "$failed" = 0 ] || exit 1
fi
echo "All checks passed in $((SECONDS - started)) s."
