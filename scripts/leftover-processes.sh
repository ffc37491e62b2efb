#!/usr/bin/env bash
# Lists the processes a ctest run of build tree TREE left behind, one a line,
# "<pid> <command line>": every process whose environment names the tree.
# ctest gives every test program ZAV_TEST_TREE=<the tree>
# (cmake/ZavTesting.cmake), and each process a test starts inherits it. Exits
# 1 when it listed any, else 0 without a word. Run it when no ctest run of
# that tree is going on; --end also kills what it lists.
#   scripts/leftover-processes.sh TREE [--end]
set -euo pipefail

usage='usage: leftover-processes.sh TREE [--end]'
tree=${1:?$usage}
end=0
case "${2-}" in
  '') ;;
  --end) end=1 ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
[ -d "$tree" ] || {
  echo "leftover-processes: $tree is no folder" >&2
  exit 2
}
# The tree as cmake named it: its path as given (made absolute), or with its
# links resolved.
logical=$(cd "$tree" && pwd -L)
physical=$(cd "$tree" && pwd -P)

# Whether the process of /proc folder DIR was started with the tree's name
# in its environment (whose entries end in NUL); false when it ended
# meanwhile.
named_the_tree() {  # DIR
  local entry
  while IFS= read -r -d '' entry; do
    [ "$entry" = "ZAV_TEST_TREE=$logical" ] || [ "$entry" = "ZAV_TEST_TREE=$physical" ] && return 0
  done <"$1/environ"
  return 1
}

# Neither this script nor what it starts counts, whatever started it.
unset ZAV_TEST_TREE
found=0
for dir in /proc/[0-9]*; do
  [ "${dir#/proc/}" = "$$" ] && continue
  named_the_tree "$dir" 2>/dev/null || continue
  command=''
  while IFS= read -r -d '' word; do
    command+="$word "
  done <"$dir/cmdline" 2>/dev/null || true
  echo "${dir#/proc/} ${command% }"
  found=1
  if [ "$end" = 1 ]; then
    kill -KILL "${dir#/proc/}" 2>/dev/null || true
  fi
done
exit "$found"
