#!/usr/bin/env bash
# Runs a test program twice at once in one temporary folder that already
# holds what another run could have left there: each LEFTOVER name stands in
# it as a folder of another run's, which no test can open, replace or remove
# as its own file. Both runs pass, and neither leaves anything behind there:
# a test's files live in a folder of its own.
#   beside_another_run.sh PROGRAM LEFTOVER...
set -uo pipefail
program=${1:?usage: beside_another_run.sh PROGRAM LEFTOVER...}
shift

shared=$(mktemp -d "${TMPDIR:-/tmp}/zav-shared-tmp.XXXXXX") || exit 1
logs=$(mktemp -d "${TMPDIR:-/tmp}/zav-beside-logs.XXXXXX") || exit 1
trap 'rm -rf "$shared" "$logs"' EXIT
for name in "$@"; do
  mkdir -p "$shared/$name/another-run" || exit 1
done
before=$(cd "$shared" && ls -A | sort)

TMPDIR=$shared "$program" >"$logs/first" 2>&1 &
first=$!
TMPDIR=$shared "$program" >"$logs/second" 2>&1 &
second=$!
failed=0
for run in first second; do
  if ! wait "${!run}"; then
    echo "the $run run failed beside the other:"
    cat "$logs/$run"
    failed=1
  fi
done

after=$(cd "$shared" && ls -A | sort)
if [ "$after" != "$before" ]; then
  echo "left in the shared temporary folder:"
  comm -13 <(echo "$before") <(echo "$after")
  failed=1
fi
[ "$failed" = 0 ] && echo "both runs passed beside each other and left nothing behind"
exit "$failed"
