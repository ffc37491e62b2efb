#!/usr/bin/env bash
# What CI runs (.ci/run). Installs what is missing, checks the formatting,
# then builds three trees, all with warnings as errors:
#   build/       the product and the benchmarks (the plain preset, GCC), no
#                tests;
#   build-asan/  the product and every test with AddressSanitizer + UBSan
#                (clang), where every test runs once (scripts/asan.sh);
#   build-tsan/  the threaded test programs under ThreadSanitizer
#                (scripts/tsan.sh).
# Every stage prints its time. The sanitizer tree goes first; the other two
# build beside it at a lower priority on what it leaves of the machine.
# ZAV_JOBS=N runs the stages one after another, each with at most N jobs.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/build-env.sh

./scripts/install-deps.sh
started=$SECONDS
zav_timed "Format check" ./scripts/check-format.sh

build=${ZAV_BUILD_DIR:-build}
product() {
  zav_configure plain "$build"
  zav_timed "Product and benchmarks (warnings are errors)" zav_build "$build" "Product" zav_product
}

if [ -n "${ZAV_JOBS:-}" ]; then
  product
  ./scripts/asan.sh
  ./scripts/tsan.sh
else
  # Each side job writes into a log of its own, shown when it ends.
  logs=$(mktemp -d)
  trap 'rm -rf "$logs"' EXIT
  (renice -n 10 -p "$BASHPID" >/dev/null && product) >"$logs/product" 2>&1 &
  product_pid=$!
  (renice -n 10 -p "$BASHPID" >/dev/null && ./scripts/tsan.sh) >"$logs/tsan" 2>&1 &
  tsan_pid=$!
  failed=0
  ./scripts/asan.sh || failed=1
  wait "$product_pid" || failed=1
  cat "$logs/product"
  wait "$tsan_pid" || failed=1
  cat "$logs/tsan"
  [ "$failed" = 0 ] || exit 1
fi
echo "All checks passed in $((SECONDS - started)) s."
