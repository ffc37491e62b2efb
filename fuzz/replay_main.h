// The fuzz targets a replay program holds (see fuzz/CMakeLists.txt, which
// generates each program's table).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav::fuzz {

struct ReplayTarget {
    const char* name;                                       // the target, as in fuzz/<name>_fuzz.cpp
    int (*testOneInput)(const std::uint8_t*, std::size_t);  // its entry point
};

// Ends with an entry whose name is null.
extern const ReplayTarget kReplayTargets[];

}  // namespace zav::fuzz
