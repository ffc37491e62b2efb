#!/usr/bin/env bash
# Runs a test program with a temporary folder whose path is longer than a
# Unix socket's path may be (107 bytes): TMPDIR names a folder made for the
# run, removed after it. A test whose sockets lie in the temporary folder
# fails here, so no verdict depends on how long the temporary folder's path
# is where the suite runs.
#   in_a_long_temporary_folder.sh PROGRAM [ARGUMENTS...]
set -uo pipefail
program=${1:?usage: in_a_long_temporary_folder.sh PROGRAM [ARGUMENTS...]}
shift

own=$(mktemp -d "${TMPDIR:-/tmp}/zav-long-tmp.XXXXXX") || exit 1
trap 'rm -rf "$own"' EXIT
long=$own/a-temporary-folder-whose-path-is-longer-than-the-path-of-a-unix-socket-may-be
while [ "${#long}" -le 120 ]; do
  long=$long/and-longer
done
mkdir -p "$long" || exit 1
TMPDIR=$long "$program" "$@"
