#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test in parallel.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=${ZAV_BUILD_DIR:-build}
jobs=$(nproc)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_WERROR=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" | grep -vE '^\[[0-9]+/[0-9]+\]' || true
# The build's own status decides, not grep's.
cmake --build "$build" -j "$jobs" >/dev/null

# Everything but the widgets once more under ASan+UBSan, and the threaded
# parts under ThreadSanitizer (ZAV_SKIP_SANITIZERS=1 skips both).
if [ "${ZAV_SKIP_SANITIZERS:-0}" != 1 ]; then
  ./scripts/asan.sh
  ./scripts/tsan.sh
fi

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 300
