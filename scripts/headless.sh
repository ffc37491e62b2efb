#!/usr/bin/env bash
# Runs the product on a machine without a display and serves its screen:
#   headless.sh ZAV_BINARY [ARGUMENTS...]
# - a virtual X server of its own (Xvfb, 1024x600, no TCP listener, access
#   by a fresh cookie) on which the product runs as an ordinary X client;
# - a VNC server in its own process (x11vnc) on 127.0.0.1:ZAV_VNC_PORT (5900);
# - the same screen as a web page (noVNC through websockify) on
#   127.0.0.1:ZAV_WEB_PORT (6080).
# Nothing listens on another address: from another machine, go through an
# SSH tunnel. A client that misbehaves can only take x11vnc down, which is
# started again; the product keeps running.
# Ctrl+C or SIGTERM stops the product first (it writes what it buffered),
# then the servers. The exit code is the product's.
set -uo pipefail
# shellcheck source=deadline.sh
. "$(dirname "${BASH_SOURCE[0]}")/deadline.sh"

binary=${1:?usage: headless.sh ZAV_BINARY [ARGUMENTS...]}
shift
vnc_port=${ZAV_VNC_PORT:-5900}
web_port=${ZAV_WEB_PORT:-6080}
novnc_dir=${ZAV_NOVNC_DIR:-/usr/share/novnc}
chosen_display=${ZAV_DISPLAY:-}
chosen_display=${chosen_display#:}
readonly width=1024 height=600

fail() {
  echo "headless: $*" >&2
  exit 1
}

for tool in Xvfb x11vnc websockify xauth ss; do
  command -v "$tool" >/dev/null || fail "$tool is missing; scripts/install-deps.sh installs it."
done
[ -f "$novnc_dir/vnc.html" ] || fail "noVNC is missing ($novnc_dir); scripts/install-deps.sh installs it."
[ -x "$binary" ] || fail "$binary is not an executable."

check_port() {  # NAME VALUE
  local name=$1 port=$2
  [[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] \
    || fail "$name=$port is not a port number (1-65535)."
  if [ -n "$(ss -Hltn "sport = :$port")" ]; then
    fail "port $port ($name) is already in use; choose another one, for example $name=$((port + 1)) ./run.sh"
  fi
}
check_port ZAV_VNC_PORT "$vnc_port"
check_port ZAV_WEB_PORT "$web_port"
[ "$vnc_port" != "$web_port" ] || fail "ZAV_VNC_PORT and ZAV_WEB_PORT are both $vnc_port."
[ -z "$chosen_display" ] || [[ $chosen_display =~ ^[0-9]+$ ]] \
  || fail "ZAV_DISPLAY=$chosen_display is not an X display number (for example 95 or :95)."

state=$(mktemp -d "${TMPDIR:-/tmp}/zav-headless.XXXXXX") || fail "cannot create a temporary folder."
chmod 700 "$state"
auth=$state/Xauthority
xvfb_pid='' zav_pid='' vnc_pid='' web_pid=''

# How long a server may take to end after SIGTERM before it is killed: its
# clean-up is quick, and one that hangs in it (x11vnc has been seen to, its
# display gone under it) must not outlive the script holding its port.
readonly server_end_limit_s=5

# Waits until the server PID (named WHAT) has ended after its SIGTERM, at
# most server_end_limit_s by the clock, then kills it and waits for that.
await_server_end() {  # WHAT PID
  local what=$1 pid=$2 deadline
  [ -n "$pid" ] || return 0
  deadline_in "$server_end_limit_s" deadline
  while running "$pid" && before "$deadline"; do
    sleep 0.1
  done
  if running "$pid"; then
    echo "headless: $what did not end within $server_end_limit_s s of SIGTERM; killed." >&2
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

# The stop, in the order the processes depend on each other: the product
# (it writes what it buffered), then the two servers that serve its screen,
# then the X server they and the product draw on, once they have ended.
stop_servers() {
  if [ -n "$zav_pid" ] && kill -0 "$zav_pid" 2>/dev/null; then
    kill -TERM "$zav_pid" 2>/dev/null
    wait "$zav_pid" 2>/dev/null
  fi
  [ -n "$web_pid" ] && kill -TERM "$web_pid" 2>/dev/null
  [ -n "$vnc_pid" ] && kill -TERM "$vnc_pid" 2>/dev/null
  await_server_end websockify "$web_pid"
  await_server_end x11vnc "$vnc_pid"
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    await_server_end Xvfb "$xvfb_pid"
  fi
  rm -rf "$state"
}
trap stop_servers EXIT

# True while PID runs (a process that ended but was not waited for yet is
# not running). Its state is read from /proc, the field after the name in
# parentheses (which may hold blanks and parentheses itself).
running() {  # PID
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  [[ ${stat##*) } != Z* ]]
}

# How long a server may take to listen after its start.
readonly listen_limit_s=10

# Waits up to listen_limit_s until PID itself listens on 127.0.0.1:PORT
# (another program that took the port meanwhile does not count); otherwise
# shows LOG's end, says why and returns 1.
await_listener() {  # WHAT PID PORT LOG
  local what=$1 pid=$2 port=$3 log=$4 deadline
  deadline_in "$listen_limit_s" deadline
  while :; do
    if ! running "$pid"; then
      tail -n 5 "$log" >&2
      echo "headless: $what could not listen on 127.0.0.1:$port." >&2
      return 1
    fi
    ss -Hltnp "sport = :$port" | grep -q "pid=$pid," && return 0
    before "$deadline" || break
    sleep 0.1
  done
  echo "headless: $what did not listen on 127.0.0.1:$port within $listen_limit_s s." >&2
  return 1
}

# The virtual screen: display ZAV_DISPLAY when it is set, else the first free
# display number from 90 on. The server writes the number to its -displayfd
# when it accepts clients; one that has not within listen_limit_s gives way
# to the next number.
start_xvfb() {
  local cookie display displays deadline
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  if [ -n "$chosen_display" ]; then
    if [ -e "/tmp/.X11-unix/X$chosen_display" ] || [ -e "/tmp/.X$chosen_display-lock" ]; then
      fail "display :$chosen_display (ZAV_DISPLAY) is already in use; choose another one, for example ZAV_DISPLAY=$((chosen_display + 1)) ./run.sh"
    fi
    displays=("$chosen_display")
  else
    mapfile -t displays < <(seq 90 189)
  fi
  for display in "${displays[@]}"; do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
    : >"$auth"
    xauth -q -f "$auth" add ":$display" MIT-MAGIC-COOKIE-1 "$cookie" || fail "xauth could not write $auth."
    : >"$state/displayfd"
    setsid Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp -auth "$auth" \
      -displayfd 3 3>"$state/displayfd" >"$state/xvfb.log" 2>&1 &
    xvfb_pid=$!
    deadline_in "$listen_limit_s" deadline
    while :; do
      if [ -s "$state/displayfd" ]; then
        DISPLAY=:$display
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null && before "$deadline" || break
      sleep 0.1
    done
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=''
  done
  tail -n 5 "$state/xvfb.log" >&2
  fail "the virtual X server (Xvfb) did not start."
}

start_vnc() {
  setsid x11vnc -display "$DISPLAY" -auth "$auth" -rfbport "$vnc_port" -localhost -noipv6 \
    -forever -shared -nopw -noxdamage -quiet -desktop zav >>"$state/x11vnc.log" 2>&1 &
  vnc_pid=$!
  await_listener x11vnc "$vnc_pid" "$vnc_port" "$state/x11vnc.log"
}

start_xvfb
export DISPLAY XAUTHORITY=$auth
unset WAYLAND_DISPLAY
start_vnc || exit 1
setsid websockify --web "$novnc_dir" "127.0.0.1:$web_port" "127.0.0.1:$vnc_port" >"$state/websockify.log" 2>&1 &
web_pid=$!
await_listener websockify "$web_pid" "$web_port" "$state/websockify.log" || exit 1

# The product in a session of its own: a Ctrl+C on the terminal reaches this
# script only, which stops the product before the X server goes away.
QT_QPA_PLATFORM=xcb setsid "$binary" "$@" &
zav_pid=$!

cat <<EOF
The screen (${width}x${height}) is served on this machine only (127.0.0.1):
  in a browser:    http://localhost:$web_port/vnc.html?autoconnect=true&resize=scale
  with VNC:        vncviewer localhost::$vnc_port
  from elsewhere:  ssh -L $web_port:127.0.0.1:$web_port -L $vnc_port:127.0.0.1:$vnc_port USER@THIS-MACHINE
                   then open the same address on that machine.
Processes: zav $zav_pid, Xvfb $xvfb_pid ($DISPLAY), x11vnc $vnc_pid, websockify $web_pid.
Ctrl+C stops zav (it writes its buffers first) and the servers.
EOF

stopping=0
trap 'stopping=1' INT TERM
# x11vnc is started again when it ends; while it cannot listen (another
# program holds its port) the tries are spaced out, 1 s doubling up to 30 s,
# and zav keeps running.
vnc_retry=1
while :; do
  if [ "$stopping" = 1 ]; then
    kill -TERM "$zav_pid" 2>/dev/null
    wait "$zav_pid" 2>/dev/null
    status=$?
    break
  fi
  ended=''
  wait -n -p ended "$zav_pid" "$vnc_pid" 2>/dev/null
  status=$?
  [ "$stopping" = 1 ] && continue
  if [ "$ended" = "$zav_pid" ]; then
    break
  fi
  if [ "$ended" = "$vnc_pid" ]; then
    vnc_pid=''  # waited for: a stop meanwhile has no x11vnc to end
    echo "headless: x11vnc ended (status $status); starting it again in $vnc_retry s." >&2
    # A pause that Ctrl+C or SIGTERM cuts short.
    sleep "$vnc_retry" &
    wait $! 2>/dev/null
    kill $! 2>/dev/null
    [ "$stopping" = 1 ] && continue
    if start_vnc; then
      vnc_retry=1
    else
      kill -TERM "$vnc_pid" 2>/dev/null  # not listening: it ends, and is tried again later
      vnc_retry=$((vnc_retry * 2 > 30 ? 30 : vnc_retry * 2))
    fi
  fi
done
exit "$status"
