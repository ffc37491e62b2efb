#!/usr/bin/env bash
# Desktop stand-in of the SD card (see zav/status_viewer/services/sdcard.h,
# whose sdcard::standIn::insert and eject take the same steps: the two are
# one behaviour and change together).
#   scripts/sdcard.sh insert [ROOT]   the card moves to the mount point, marked mounted
#   scripts/sdcard.sh eject  [ROOT]   it moves back to the card's place
# ROOT defaults to $ZAV_ROOT or ./.zav-root. While ejected the card's files
# wait in ROOT/dev/mmcblk1p1; only the marker file at the mount point makes
# the card "mounted". As a mount table does, each step makes the card appear
# or vanish at once: one rename of the card's folder with the marker inside
# it (the card keeps the marker from its first insert on), so that the
# running product never sees the card's files without the marker.
set -euo pipefail
action=${1:?usage: sdcard.sh insert|eject [ROOT]}
root=${2:-${ZAV_ROOT:-$PWD/.zav-root}}
card="$root/dev/mmcblk1p1"
mount="$root/media/mmc-mmcblk1p1"
name=.zav-sdcard-mounted
marker="$mount/$name"
case "$action" in
  insert)
    [ -f "$marker" ] && exit 0
    mkdir -p "$root/dev" "$root/media"
    # Files at the mount point without the marker may still be the card (its
    # marker removed by hand): they go back to the card's place first, as
    # the product does (an empty folder there gives way).
    if [ -d "$mount" ] && [ ! -L "$mount" ] && [ -n "$(ls -A "$mount")" ]; then
      if ! mv -T "$mount" "$card" 2>/dev/null && [ -e "$mount" ]; then
        echo "sdcard.sh: $mount holds files without the marker and $card holds files: left as they are" >&2
        exit 1
      fi
    fi
    mkdir -p "$card"
    written=
    if [ ! -f "$card/$name" ]; then : > "$card/$name"; written=1; fi
    # One rename: an empty mount-point folder gives way, one with files does not.
    if ! mv -T "$card" "$mount"; then
      [ -z "$written" ] || rm -f "$card/$name"
      exit 1
    fi ;;
  eject)
    [ -f "$marker" ] || exit 0
    mkdir -p "$root/dev"
    # One rename: the card leaves with its marker; an empty folder in the
    # card's place gives way, one with files does not (the card stays in).
    if ! error=$(mv -T "$mount" "$card" 2>&1); then
      [ -f "$marker" ] || exit 0   # it left meanwhile: the product unmounted it
      echo "$error" >&2
      exit 1
    fi ;;
  *) echo "usage: sdcard.sh insert|eject [ROOT]" >&2; exit 2 ;;
esac
