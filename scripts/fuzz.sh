#!/usr/bin/env bash
# Builds one fuzz target with clang + libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds.
#   scripts/fuzz.sh xml_parser 600
#   scripts/fuzz.sh monitor_frame 600
#   scripts/fuzz.sh monitor_parser 600
#   scripts/fuzz.sh visual_signal_list 600
#   scripts/fuzz.sh dbc_parser 600
#   scripts/fuzz.sh evt_parser 600
#   scripts/fuzz.sh visual_frame 600     (the frame reader with the data hub;
#                                         built through CMake with clang)
# New interesting inputs collect in build-fuzz/corpus/TARGET (seeded from
# fuzz/corpus/TARGET); a crash is saved in fuzz/crashes/TARGET/, where the
# regular build's replay test picks it up. Copy inputs worth keeping into
# fuzz/corpus/TARGET by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: fuzz.sh TARGET SECONDS}
seconds=${2:?usage: fuzz.sh TARGET SECONDS}

viewer_parsers=zav/status_viewer/parser/visualization
uses_qt=0
moc_headers=()  # Q_OBJECT headers of a Qt target
case "$target" in
  xml_parser) sources=(engine/xml/xml_parser.cpp) ;;
  monitor_frame) sources=(zav/common/monitor_frame.cpp) ;;
  monitor_parser) sources=(engine/monitor/monitor_parser.cpp engine/apps/ecu_menu.cpp platform/device_paths.cpp
                           zav/common/monitor_frame.cpp engine/core/engine_log.cpp platform/util_io.cpp) ;;
  visual_signal_list) sources=(engine/visual/visual_decoder.cpp zav/common/monitor_frame.cpp
                               engine/core/engine_log.cpp platform/util_io.cpp) ;;
  dbc_parser) sources=("$viewer_parsers/dbcparser.cpp"); uses_qt=1; moc_headers=("$viewer_parsers/dbcparser.h") ;;
  evt_parser)
    sources=("$viewer_parsers/evtparser.cpp" "$viewer_parsers/datarecord.cpp"
             "$viewer_parsers/datainfo.cpp" "$viewer_parsers/conversionmethod.cpp")
    uses_qt=1 ;;
  visual_frame) ;;
  *) echo "unknown target: $target (xml_parser, monitor_frame, monitor_parser, visual_signal_list, dbc_parser, evt_parser, visual_frame)" >&2; exit 2 ;;
esac

clang=""
for candidate in clang++ clang++-16 clang++-15 clang++-14; do
  if command -v "$candidate" >/dev/null 2>&1; then clang=$candidate; break; fi
done
[ -n "$clang" ] || { echo "clang is not installed" >&2; exit 2; }

out=${ZAV_FUZZ_DIR:-build-fuzz}
mkdir -p "$out/corpus/$target" "fuzz/crashes/$target"
cp -n fuzz/corpus/"$target"/* "$out/corpus/$target/" 2>/dev/null || true

# Targets that need whole libraries are built by CMake in a clang tree.
if [ "$target" = visual_frame ]; then
  cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${clang/++/}" -DCMAKE_CXX_COMPILER="$clang" \
    -DZAV_ASAN=ON -DZAV_LIBFUZZER=ON -DZAV_BUILD_GUI=OFF -DZAV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out/cmake" --target "fuzz_$target" >/dev/null
  exec nice "$out/cmake/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="fuzz/crashes/$target/" -print_final_stats=1 "$out/corpus/$target"
fi

# Targets over the viewer's parsers build against Qt.
qt_flags=()
qt_libs=()
if [ "$uses_qt" = 1 ]; then
  qt_flags=(-fPIC -Izav/status_viewer $(pkg-config --cflags Qt5Core Qt5Xml))
  qt_libs=($(pkg-config --libs Qt5Core Qt5Xml))
  for header in "${moc_headers[@]}"; do
    moc_out="$out/moc_$(basename "$header" .h).cpp"
    moc "$header" -o "$moc_out"
    sources+=("$moc_out")
  done
fi

"$clang" -std=c++17 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. "${qt_flags[@]}" "fuzz/${target}_fuzz.cpp" "${sources[@]}" "${qt_libs[@]}" -o "$out/fuzz_$target"

exec nice "$out/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="fuzz/crashes/$target/" -print_final_stats=1 "$out/corpus/$target"
