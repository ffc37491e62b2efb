#!/usr/bin/env bash
# Installs the Debian packages the product and its tests need. Quiet and quick
# when everything is present; needs root (or sudo) only when something is missing.
# What run.sh, test.sh and fuzz.sh need (clang builds the AddressSanitizer
# tree and the fuzz targets). Further package names on the command line are
# installed too (a script's optional tools: install-deps.sh x11-apps).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev qttools5-dev qttools5-dev-tools
  zlib1g-dev libdeflate-dev libarchive-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-nanum fonts-dejavu-core
  python3 python3-canmatrix python3-nmea2 python3-pyelftools libxml2-utils gzip
  libhangul-dev
  dosfstools
  libssl-dev openssl
  xvfb xauth x11vnc novnc websockify iproute2 chromium xdotool
  x11-utils  # xdpyinfo: whether the display run.sh is given answers
  clang-format ccache lld clang libclang-rt-dev llvm
  wpasupplicant
  busybox
  iputils-ping
  "$@"
)

# One question to dpkg for all of them: a package it knows prints its status
# line, an unknown one only an error (left out here, so it counts as missing).
mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }')
declare -A have=()
for package in "${installed[@]}"; do
  have[$package]=1
done
missing=()
for package in "${packages[@]}"; do
  [ -n "${have[$package]:-}" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    # The command that installs every missing package, each word quoted for
    # the shell where it needs it; su takes it as one argument, in quotes.
    install=$(printf '%q ' apt-get install --no-install-recommends "${missing[@]}")
    install=${install% }
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "Installing them needs root, and this user is not root and has no sudo. Run as root:" >&2
    in_quotes=${install//\'/\'\\\'\'}  # ' as '\''
    echo "  su -c '$in_quotes'" >&2
    echo "or install sudo and let this user use it, or have an administrator run:" >&2
    echo "  $install" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing (a few minutes the first time): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
