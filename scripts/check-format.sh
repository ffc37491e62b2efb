#!/usr/bin/env bash
# Fails when a C++ file of the checkout differs from what clang-format (the
# repository's .clang-format) makes of it; lists those files. The files are
# those git tracks and those it would add (new files not added yet; what
# .gitignore leaves out, such as the build trees, is not checked), so a new
# file is checked here before a commit as CI checks it after one.
#   scripts/check-format.sh        check
#   scripts/check-format.sh --fix  format them in place
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
while IFS= read -r -d '' file; do
  if [ -f "$file" ]; then  # not a tracked file deleted here
    files+=("$file")
  fi
done < <(git ls-files -z --cached --others --exclude-standard --deduplicate -- '*.cpp' '*.h' '*.c')
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -P "$(nproc)" -n 20 clang-format -i
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! printf '%s\0' "${files[@]}" | xargs -0 -r -P "$(nproc)" -n 20 clang-format --dry-run -Werror 2>"$log"; then
  echo "Not formatted with clang-format (run scripts/check-format.sh --fix):"
  grep -oE '^[^: ]+:[0-9]+:[0-9]+: error' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /'
  exit 1
fi
