#!/usr/bin/env bash
# Lays out a desktop device root: the folders the product expects to find on
# the device. Idempotent.
set -euo pipefail
root=${1:?usage: prepare-root.sh ROOT}
mkdir -p "$root/home/orva" "$root/media" "$root/usr/local/quarn/bin" \
         "$root/var/run/wpa_supplicant" "$root/etc/wpa_supplicant" "$root/dev"
