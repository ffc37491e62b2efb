# Sourced by the scripts that build (run.sh, test.sh, asan.sh, tsan.sh,
# fuzz.sh) from the top of the checkout.

zav_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ZAV_JOBS limits every build's parallel jobs, and the tests run side by
# side (default: every core).
zav_jobs=${ZAV_JOBS:-$(nproc)}

# The top CMakeLists.txt compiles through ccache when it is installed (its
# settings are there).

# The compilers and linkers grow their heaps in transparent huge pages where
# the kernel offers them on request: a compile then takes a quarter of the
# page faults, and on a busy virtual machine a quarter less CPU time.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1

# Configures build tree DIR from configure preset PRESET of
# CMakePresets.json, also when DIR exists (so its settings are the preset's
# whatever configured it first), plus any further cmake arguments.
zav_configure() {
  local preset=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  if ! cmake --preset "$preset" -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    echo "Configuring $dir ($preset) failed:"
    cat "$dir/configure.log"
    return 1
  fi
}

# Builds targets of DIR (all without any), quietly: the build log stays in
# DIR/build.log, and a failure prints its errors. ZAV_BUILD_NICE lowers the
# build's priority by that much (a build beside another one).
zav_build() {
  local dir=$1 label=$2
  shift 2
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  if ! nice -n "${ZAV_BUILD_NICE:-0}" cmake --build "$dir" -j "$zav_jobs" "${targets[@]}" >"$dir/build.log" 2>&1; then
    echo "$label build failed ($dir/build.log):"
    grep -E -B2 -A12 'error|FAILED' "$dir/build.log" | head -80
    return 1
  fi
}

# Runs a command and prints "LABEL: N s" after it (or that it failed).
zav_timed() {
  local label=$1 started=$SECONDS rc=0
  shift
  "$@" || rc=$?
  if [ "$rc" = 0 ]; then
    echo "$label: $((SECONDS - started)) s"
  else
    echo "$label failed after $((SECONDS - started)) s"
  fi
  return "$rc"
}

# Whether the X display DISPLAY answers this user: an X server listens there
# and lets this user in. Taken as yes where xdpyinfo (x11-utils) is missing.
zav_display_answers() {
  command -v xdpyinfo >/dev/null || return 0
  timeout 10 xdpyinfo >/dev/null 2>&1
}

# How the product shows its screen here, printed as one word: "window" when
# DISPLAY names an X display that answers (or, without DISPLAY, a Wayland
# display is set), else "headless": no display, or one that cannot be
# reached, where scripts/headless.sh serves a virtual screen instead. A
# display that cannot be reached is told on standard error, with what to do.
zav_screen() {
  if [ -n "${DISPLAY:-}" ]; then
    if zav_display_answers; then
      echo window
      return
    fi
    cat >&2 <<EOF
The display $DISPLAY (DISPLAY) cannot be reached: no X server answers there, or it does not let this user in.
The screen is served on this machine instead, as below. For a window on that display, start its X server or
give this user access to it (XAUTHORITY naming its cookie file; over SSH, log in again with ssh -X).
EOF
  elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo window
    return
  fi
  echo headless
}

# Prints the command that starts the program BINARY on the device root ROOT
# again, as it works from any folder, for SCREEN (see zav_screen): the
# program itself in a window, else the program on a virtual screen of its
# own (scripts/headless.sh).
zav_start_command() {  # ROOT BINARY SCREEN
  local root binary
  root=$(realpath -ms -- "$1")
  binary=$(realpath -ms -- "$2")
  if [ "$3" = window ]; then
    printf 'ZAV_ROOT=%q %q\n' "$root" "$binary"
  else
    printf 'ZAV_ROOT=%q %q %q\n' "$root" "$zav_checkout/scripts/headless.sh" "$binary"
  fi
}

# Prints how to start the program again by hand (arguments as
# zav_start_command): a line that says so, then the command on a line of its
# own, so that the whole line can be copied and run.
zav_print_start_command() {  # ROOT BINARY SCREEN
  echo "To start it again on this root by hand, from any folder (options at the end: -h help, -v version):"
  zav_start_command "$@"
}
