#!/usr/bin/env bash
# Installs what is missing, builds the product and starts it.
# Everything the product writes stays below ZAV_ROOT (default: ./.zav-root).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/build-env.sh

./scripts/install-deps.sh

build=${ZAV_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "Configuring the build in $build/ ..."
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Ninja's own status line ([done/total] step) shows the progress.
echo "Building zav with $zav_jobs jobs (ZAV_JOBS changes that) ..."
cmake --build "$build" -j "$zav_jobs" --target zav

export ZAV_ROOT=${ZAV_ROOT:-$PWD/.zav-root}
./scripts/prepare-root.sh "$ZAV_ROOT" "$build"

echo "Device root: $ZAV_ROOT (settings and policy in home/orva, car logs in home/orva/data)."
echo "The program: $build/zav/status_viewer/zav (-h help, -v version)."
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/zav/status_viewer/zav" "$@"
fi
# No display: a virtual screen served on 127.0.0.1 over VNC and as a web page.
exec ./scripts/headless.sh "$build/zav/status_viewer/zav" "$@"
