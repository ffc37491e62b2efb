#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test in parallel.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
./scripts/check-format.sh

build=${ZAV_BUILD_DIR:-build}
jobs=$(nproc)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAV_WERROR=ON >/dev/null
fi
# One build; its own status decides (pipefail), not the filter's.
cmake --build "$build" -j "$jobs" | { grep -vE '^\[[0-9]+/[0-9]+\]' || true; }

# Everything but the widgets once more under ASan+UBSan, and the threaded
# parts under ThreadSanitizer. They double the build, so a machine with fewer
# than 4 cores skips them unless ZAV_SANITIZERS=1; ZAV_SANITIZERS=0 always
# skips them.
sanitizers=${ZAV_SANITIZERS:-auto}
if [ "$sanitizers" = auto ]; then
  sanitizers=$([ "$jobs" -ge 4 ] && echo 1 || echo 0)
fi
if [ "$sanitizers" = 1 ]; then
  ./scripts/asan.sh
  ./scripts/tsan.sh
else
  echo "Sanitizer runs skipped ($jobs cores; ZAV_SANITIZERS=1 runs them)"
fi

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 300
