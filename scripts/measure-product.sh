#!/usr/bin/env bash
# Measures the running product as a user runs it: the real zav on a demo
# root, under a virtual X server, in a network namespace of its own (nothing
# it opens is seen outside, and its ports clash with nobody's). Prints, for
# the menu page and then a live chart page of the demo vehicle's four
# signals, the whole process's CPU (per cent of one core), its context
# switches per second (voluntary and involuntary, summed over all threads)
# and its resident memory, each beside the machine's load average.
#
#   measure-product.sh SECONDS [--no-traffic] [--threads] [--build DIR]
#
# SECONDS       length of each measurement window
# --no-traffic  the demo's simulated CAN traffic stays off (the measurement
#               applications and their scripted ECUs still run)
# --threads     below each page's row, one row per thread that ran: its CPU
#               and its voluntary and involuntary context switches per second
#               (the engine's tasks carry their names, Qt's threads their
#               class names)
# --build DIR   the build folder (default build-release, else build)
# Environment: ZAV_MEASURE_DISPLAY (X display number, default 40),
# ZAV_MEASURE_WARMUP (seconds after start before the first window, 12),
# ZAV_MEASURE_SHOT (a PNG file: a screenshot of the chart page is saved there).
# Needs Xvfb and xdotool (scripts/install-deps.sh), and root or unprivileged
# user namespaces for the network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=deadline.sh
. scripts/deadline.sh

usage() {
  echo "usage: $0 SECONDS [--no-traffic] [--threads] [--build DIR]" >&2
  exit 2
}
seconds=${1:-}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 1 ] || usage
shift
traffic=1
threads=0
build=''
while [ $# -gt 0 ]; do
  case $1 in
    --no-traffic) traffic=0 ;;
    --threads) threads=1 ;;
    --build) build=${2:?--build needs a folder}; shift ;;
    *) usage ;;
  esac
  shift
done
if [ -z "$build" ]; then
  build=build-release
  [ -x "$build/zav/status_viewer/zav" ] || build=build
fi
binary=$build/zav/status_viewer/zav
[ -x "$binary" ] || { echo "measure: $binary is missing; build the zav target first." >&2; exit 1; }
for tool in Xvfb xdotool unshare ip; do
  command -v "$tool" >/dev/null || { echo "measure: $tool is missing; scripts/install-deps.sh installs it." >&2; exit 1; }
done
# The screenshot's tools (xwd, ImageMagick's convert) only when one is asked for.
if [ -n "${ZAV_MEASURE_SHOT:-}" ] && [ "${ZAV_MEASURE_IN_NAMESPACE:-}" != 1 ]; then
  ./scripts/install-deps.sh x11-apps imagemagick
fi

# Into a network namespace of our own (only loopback, brought up here).
if [ "${ZAV_MEASURE_IN_NAMESPACE:-}" != 1 ]; then
  args=("$seconds" --build "$build")
  [ "$traffic" = 1 ] || args+=(--no-traffic)
  [ "$threads" = 0 ] || args+=(--threads)
  if [ "$(id -u)" -eq 0 ]; then
    exec env ZAV_MEASURE_IN_NAMESPACE=1 unshare --net -- "$0" "${args[@]}"
  fi
  exec env ZAV_MEASURE_IN_NAMESPACE=1 unshare --user --map-root-user --net -- "$0" "${args[@]}"
fi
ip link set lo up

display=${ZAV_MEASURE_DISPLAY:-40}
warmup=${ZAV_MEASURE_WARMUP:-12}
state=$(mktemp -d "${TMPDIR:-/tmp}/zav-measure.XXXXXX")
root=$state/root
xvfb_pid='' zav_pid=''
finish() {
  if [ -n "$zav_pid" ] && kill -0 "$zav_pid" 2>/dev/null; then
    kill -TERM "$zav_pid"
    wait "$zav_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap finish EXIT

# A display already served (by another X server) would take our taps and
# our window: refuse it.
if [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; then
  echo "measure: display :$display is in use; choose another with ZAV_MEASURE_DISPLAY." >&2
  exit 1
fi
Xvfb ":$display" -screen 0 1024x600x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline_in 10 xvfb_deadline
while [ ! -e "/tmp/.X11-unix/X$display" ] && before "$xvfb_deadline"; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$state/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
kill -0 "$xvfb_pid" 2>/dev/null || { cat "$state/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display

./scripts/prepare-root.sh "$root" "$build" >/dev/null
ZAV_ROOT=$root ZAV_LIVE_DATA_PORT=0 ZAV_COMMAND_PORT=0 ZAV_DEMO_TRAFFIC=$traffic QT_QPA_PLATFORM=xcb \
  "$binary" >"$state/zav.log" 2>&1 &
zav_pid=$!

# ---- figures of the whole process from /proc ----------------------------------------
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() {  # user + system time of every thread, dead ones included
  local stat
  stat=$(<"/proc/$zav_pid/stat")
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}
switches() {  # voluntary + involuntary context switches of the live threads
  cat /proc/"$zav_pid"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { sum += $2 } END { print sum + 0 }'
}
thread_figures() {  # one line per live thread: tid name cpu-ticks voluntary involuntary
  local task stat name
  for task in /proc/"$zav_pid"/task/*; do
    stat=$(<"$task/stat") 2>/dev/null || continue
    name=$(<"$task/comm")
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    awk -v tid="${task##*/}" -v name="${name// /_}" -v ticks=$((${12} + ${13})) '
      /^voluntary_ctxt_switches:/ { v = $2 } /^nonvoluntary_ctxt_switches:/ { n = $2 }
      END { print tid, name, ticks, v, n }' "$task/status"
  done
}
rss_mib() {
  awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$zav_pid/status"
}
now() { date +%s.%N; }

# Measures one window and prints one row of the table.
measure() {  # NAME
  local t0 c0 s0 t1 c1 s1 load
  t0=$(now) c0=$(cpu_ticks) s0=$(switches)
  [ "$threads" = 0 ] || thread_figures >"$state/threads-before"
  sleep "$seconds"
  t1=$(now) c1=$(cpu_ticks) s1=$(switches)
  [ "$threads" = 0 ] || thread_figures >"$state/threads-after"
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  awk -v name="$1" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v s0="$s0" -v s1="$s1" \
      -v hz="$ticks_per_second" -v rss="$(rss_mib)" -v load="$load" -v traffic="$traffic" 'BEGIN {
    wall = t1 - t0
    printf "%-12s %-8s %8.2f %12.0f %10s   %s\n", name, traffic ? "on" : "off",
           100 * (c1 - c0) / hz / wall, (s1 - s0) / wall, rss, load
  }'
  [ "$threads" = 1 ] || return 0
  awk -v wall="$(awk -v t0="$t0" -v t1="$t1" 'BEGIN { print t1 - t0 }')" -v hz="$ticks_per_second" '
    NR == FNR { ticks[$1] = $3; voluntary[$1] = $4; involuntary[$1] = $5; next }
    $1 in ticks {
      dt = $3 - ticks[$1]; dv = $4 - voluntary[$1]; dn = $5 - involuntary[$1]
      if (dt > 0 || dv + dn > 0)
        printf "  %-16s %7d %8.2f %8.1f vol %6.1f invol\n", $2, $1, 100 * dt / hz / wall, dv / wall, dn / wall
    }' "$state/threads-before" "$state/threads-after"
}

alive() {
  kill -0 "$zav_pid" 2>/dev/null || { echo "measure: zav ended early:" >&2; tail -n 20 "$state/zav.log" >&2; exit 1; }
}

# Taps the screen (1024 x 600) at x, y.
tap() {
  xdotool mousemove "$1" "$2" click 1
  sleep 1.5
}

sleep "$warmup"
alive
printf "%-12s %-8s %8s %12s %10s   %s\n" page traffic "cpu_%" "switches/s" "rss_MiB" "load (1, 5, 15 min)"
measure menu
alive

# The chart page: Visualization on the menu, a new preset on the preset
# page, the demo vehicle's four channel-0 signals chosen in the signal tree
# (channel 0, DemoEngine: CoolantTemp, EngineSpeed; DemoStatus:
# StatusCounter, StatusFlag), the preset chosen and run.
for point in "525 213" "255 558" "120 155" "600 155" "660 185" "700 214" "700 244" "660 274" "710 304" \
             "690 334" "120 155" "90 558"; do
  # shellcheck disable=SC2086
  tap $point
done
sleep 3
alive
if [ -n "${ZAV_MEASURE_SHOT:-}" ]; then
  xwd -root -display "$DISPLAY" | convert xwd:- "$ZAV_MEASURE_SHOT"
fi
measure chart
