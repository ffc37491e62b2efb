#!/usr/bin/env bash
# Builds the product and every test once with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors; the asan preset of
# CMakePresets.json) and runs every test there, the widgets' offscreen.
# Prints only a summary line unless something fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-env.sh

build=${ZAV_ASAN_BUILD_DIR:-build-asan}
zav_configure asan "$build"
zav_timed "AddressSanitizer/UBSan build" zav_build "$build" "AddressSanitizer/UBSan"

# Every test carries its sanitizer options (cmake/ZavTesting.cmake).
log="$build/test.log"
started=$SECONDS
if ! (cd "$build" && ctest -j "$zav_jobs" --timeout 300 --output-on-failure) >"$log" 2>&1; then
  echo "AddressSanitizer/UBSan run failed ($log):"
  grep -E -A40 '\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout|ERROR: (Address|Leak)Sanitizer|runtime error' "$log" | head -200
  grep -E -A30 'tests passed' "$log"
  exit 1
fi
echo "AddressSanitizer/UBSan tests: $(grep -E 'tests passed' "$log"), $((SECONDS - started)) s"
