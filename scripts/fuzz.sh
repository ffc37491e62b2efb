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

target=${1:?usage: fuzz.sh TARGET SECONDS}
seconds=${2:?usage: fuzz.sh TARGET SECONDS}
if [ ! -f "fuzz/${target}_fuzz.cpp" ]; then
  echo "unknown target: $target (one of: $(cd fuzz && ls ./*_fuzz.cpp | sed 's|./||; s|_fuzz.cpp||' | tr '\n' ' '))" >&2
  exit 2
fi

./scripts/install-deps.sh --fuzz
clang=""
for candidate in clang++ clang++-16 clang++-15 clang++-14; do
  if command -v "$candidate" >/dev/null 2>&1; then clang=$candidate; break; fi
done
[ -n "$clang" ] || { echo "clang is not installed" >&2; exit 2; }

out=${ZAV_FUZZ_DIR:-build-fuzz}
mkdir -p "$out/corpus/$target" "fuzz/crashes/$target"
cp -n fuzz/corpus/"$target"/* "$out/corpus/$target/" 2>/dev/null || true

if [ ! -f "$out/cmake/CMakeCache.txt" ]; then
  cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${clang/++/}" -DCMAKE_CXX_COMPILER="$clang" \
    -DZAV_ASAN=ON -DZAV_LIBFUZZER=ON -DZAV_BUILD_GUI=OFF -DZAV_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$out/cmake" --target "fuzz_$target" >/dev/null
exec nice "$out/cmake/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="fuzz/crashes/$target/" -print_final_stats=1 "$out/corpus/$target"
