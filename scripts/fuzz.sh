#!/usr/bin/env bash
# Builds one fuzz target with clang + libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) through CMake and runs it for the given number
# of seconds. The targets are the ones fuzz/CMakeLists.txt declares:
#   scripts/fuzz.sh xml_parser 600
# New interesting inputs collect in build-fuzz/corpus/TARGET (seeded from
# fuzz/corpus/TARGET); a crash is saved in fuzz/crashes/TARGET/, where the
# regular build's replay test picks it up. Copy inputs worth keeping into
# fuzz/corpus/TARGET by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-env.sh

target=${1:?usage: fuzz.sh TARGET SECONDS}
seconds=${2:?usage: fuzz.sh TARGET SECONDS}
if [ ! -f "fuzz/${target}_fuzz.cpp" ]; then
  echo "unknown target: $target (one of: $(cd fuzz && ls ./*_fuzz.cpp | sed 's|./||; s|_fuzz.cpp||' | tr '\n' ' '))" >&2
  exit 2
fi

./scripts/install-deps.sh

out=${ZAV_FUZZ_DIR:-build-fuzz}
mkdir -p "$out/corpus/$target" "fuzz/crashes/$target"
cp -n fuzz/corpus/"$target"/* "$out/corpus/$target/" 2>/dev/null || true

# The fuzz preset of CMakePresets.json (clang, libFuzzer, ASan + UBSan).
zav_configure fuzz "$out/cmake"
zav_build "$out/cmake" "Fuzz target" "fuzz_$target"
# Targets that unpack or write files do so below TMPDIR: on a memory file
# system, when there is one, so that their fsync calls cost nothing and a
# run tries thousands of inputs a second rather than dozens.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/zav-fuzz-XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
nice "$out/cmake/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="fuzz/crashes/$target/" -print_final_stats=1 "$out/corpus/$target"
