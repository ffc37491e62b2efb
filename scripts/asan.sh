#!/usr/bin/env bash
# Builds everything but the widgets with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs those tests: every parser, codec,
# service and engine path meets the sanitizers. Prints only a summary line
# unless something fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZAV_ASAN_BUILD_DIR:-build-asan}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_ASAN=ON \
    -DZAV_BUILD_GUI=OFF -DZAV_BUILD_BENCH=OFF >/dev/null
fi
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
  echo "AddressSanitizer/UBSan build failed:"
  grep -E -B2 -A12 'error|FAILED' "$build/build.log" | head -80
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
log=$(mktemp)
if ! (cd "$build" && ctest -j "$(nproc)" --timeout 300 --output-on-failure) >"$log" 2>&1; then
  echo "AddressSanitizer/UBSan run failed:"
  grep -E -A40 '\*\*\*Failed|ERROR: AddressSanitizer|runtime error' "$log" | head -200
  rm -f "$log"
  exit 1
fi
echo "AddressSanitizer/UBSan: $(grep -E 'tests passed' "$log")"
rm -f "$log"
