#!/bin/sh
# tsan_reports_our_races.sh PROGRAM SUPPRESSION-FILE...
#
# Runs PROGRAM (tsan_qt_container_race, built with ThreadSanitizer) with
# every ThreadSanitizer suppression of the given files in force at once, and
# fails unless ThreadSanitizer still reports the program's race between its
# own code and a Qt container. A suppression drops a report when any frame of
# either side matches it, so a line that names a Qt container internal hides
# every race of ours whose other side grows or frees that container.
# The program runs without ignore_noninstrumented_modules, which alone hides
# such a race (the container's side runs inside the uninstrumented Qt).
# LeakSanitizer's lines (leak:) in the same files are left out.
set -eu
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every line of a ThreadSanitizer suppression type, from every file.
grep -h -E '^[[:space:]]*(race|race_top|thread|mutex|signal|deadlock|called_from_lib):' "$@" >"$work/all.supp" || true
status=0
TSAN_OPTIONS="suppressions=$work/all.supp halt_on_error=1 exitcode=66" "$program" >"$work/out" 2>&1 || status=$?
if [ "$status" = 66 ] && grep -q 'WARNING: ThreadSanitizer: data race' "$work/out" &&
  grep -q 'tsan_qt_container_race.cpp' "$work/out"; then
  exit 0
fi
echo "ThreadSanitizer did not report the race between our code and a QList (exit status $status)"
echo "with these suppressions in force ($*):"
cat "$work/all.supp"
echo "--- the program's output:"
cat "$work/out"
exit 1
