#!/bin/sh
# holds_no_checkout_path.sh CHECKOUT/ FILE...
#
# Fails, showing the first strings found, when a FILE (a program or library)
# holds a path of the checkout CHECKOUT/ (given with its final slash), or
# names a header through an autogen folder of moc ("…_autogen/<hash>/../"):
# that form climbs out of the build tree and back into the checkout, and from
# a tree outside the checkout it holds the checkout's path (a tree inside it
# shows the form without the path).
set -eu
checkout=$1
shift
failed=0
for file in "$@"; do
  if [ ! -f "$file" ]; then
    echo "$file is missing"
    failed=1
    continue
  fi
  found=$(strings -a "$file" | awk -v path="$checkout" 'index($0, path) > 0 || /_autogen\/[^\/]+\/\.\.\//' | head -n 3)
  if [ -n "$found" ]; then
    echo "$file names files by paths of the checkout $checkout or through moc's autogen folders, such as:"
    echo "$found"
    failed=1
  fi
done
exit "$failed"
