#!/usr/bin/env bash
# Installs what is missing, builds the product and starts it.
# Everything the product writes stays below ZAV_ROOT (default: ./.zav-root).
set -euo pipefail
# A relative ZAV_ROOT names a folder below the one run.sh was started in.
if [ -n "${ZAV_ROOT:-}" ]; then
  ZAV_ROOT=$(realpath -m -- "$ZAV_ROOT")
fi
cd "$(dirname "$0")"
. scripts/build-env.sh

./scripts/install-deps.sh

# The plain preset's tree: `cmake --preset plain` and `cmake --build --preset
# plain` build the same tree with the same settings, and the compiler cache
# serves both. A tree the preset did not configure (made by hand, or by an
# older run.sh) is configured again with it, once.
build=${ZAV_BUILD_DIR:-build}
if ! grep -qx 'ZAV_CONFIGURE_PRESET:STRING=plain' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "Configuring the build in $build/ (the plain preset) ..."
  zav_configure plain "$build"
fi
# Ninja's own status line ([done/total] step) shows the progress.
echo "Building zav with $zav_jobs jobs (ZAV_JOBS changes that) ..."
cmake --build "$build" -j "$zav_jobs" --target zav

export ZAV_ROOT=${ZAV_ROOT:-$PWD/.zav-root}
./scripts/prepare-root.sh "$ZAV_ROOT" "$build"

# A window on the display, or (no display, or one that cannot be reached,
# which is told) the headless route.
screen=$(zav_screen)
echo "Device root: $ZAV_ROOT (settings and policy in home/orva, car logs in home/orva/data)."
zav_print_start_command "$ZAV_ROOT" "$build/zav/status_viewer/zav" "$screen"
if [ "$screen" = window ]; then
  exec "$build/zav/status_viewer/zav" "$@"
fi
# No display that answers: a virtual screen served on 127.0.0.1 over VNC and
# as a web page.
exec ./scripts/headless.sh "$build/zav/status_viewer/zav" "$@"
