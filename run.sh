#!/usr/bin/env bash
# Installs what is missing, builds the product and starts it.
# Everything the product writes stays below ZAV_ROOT (default: ./.zav-root).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=${ZAV_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target zav >/dev/null

export ZAV_ROOT=${ZAV_ROOT:-$PWD/.zav-root}
./scripts/prepare-root.sh "$ZAV_ROOT" "$build"

echo "Device root: $ZAV_ROOT (settings and policy in home/orva, car logs in home/orva/data)."
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/zav/status_viewer/zav" "$@"
fi
port=${ZAV_VNC_PORT:-5900}
echo "No display: the screen is served over VNC on port $port (1024x600)."
echo "Connect with a VNC viewer to localhost:$port."
export QT_QPA_PLATFORM="vnc:size=1024x600:port=$port"
exec "$build/zav/status_viewer/zav" "$@"
