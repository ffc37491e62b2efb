#!/usr/bin/env bash
# Desktop stand-in of the SD card (see zav/status_viewer/services/sdcard.h).
#   scripts/sdcard.sh insert [ROOT]   card files move to the mount point, marked mounted
#   scripts/sdcard.sh eject  [ROOT]   the marker goes, the files move back to the card
# ROOT defaults to $ZAV_ROOT or ./.zav-root. While ejected the card's files
# wait in ROOT/dev/mmcblk1p1; only the marker file makes the card "mounted".
set -euo pipefail
action=${1:?usage: sdcard.sh insert|eject [ROOT]}
root=${2:-${ZAV_ROOT:-$PWD/.zav-root}}
card="$root/dev/mmcblk1p1"
mount="$root/media/mmc-mmcblk1p1"
marker="$mount/.zav-sdcard-mounted"
case "$action" in
  insert)
    [ -f "$marker" ] && exit 0
    mkdir -p "$card" "$root/media"
    if [ -e "$mount" ]; then rmdir "$mount"; fi   # an empty mount point only
    mv "$card" "$mount"
    : > "$marker" ;;
  eject)
    [ -f "$marker" ] || exit 0
    rm -f "$marker"
    mkdir -p "$root/dev"
    if [ -e "$card" ]; then rmdir "$card"; fi
    mv "$mount" "$card" ;;
  *) echo "usage: sdcard.sh insert|eject [ROOT]" >&2; exit 2 ;;
esac
