#pragma once

// Car logs built for the storage tests: files as the logger writes them, and
// the names it gives them.

#include "engine_test_support.h"

#include "engine/storage/car_log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zav::test {

// A car log of `records` 13-byte records (times first, first + 1, ...) whose
// header says `count`.
inline std::string carLogFile(int type, uint32_t count, int records, uint32_t startTime = 0, int first = 0)
{
    std::string bytes(static_cast<size_t>(FS_headerBytes(type)), '\0');
    CarLogHeader header{};
    header.vehicleKey = 1;
    header.recordCount = count;
    header.startTime = startTime;
    header.dataType = static_cast<uint8_t>(type);
    FS_encodeHeader(reinterpret_cast<uint8_t*>(bytes.data()), header);
    for (int i = first; i < first + records; ++i) {
        S_CANDATA_BASE* record = makeRecord(type, 1, i * 16, 0, static_cast<uint32_t>(i + 1), {1, 2});
        std::vector<uint8_t> encoded(static_cast<size_t>(FS_encodedSize(2)));
        FS_encodeRecord(encoded.data(), record);
        bytes.append(encoded.begin(), encoded.end());
        FS_freeRecord(record);
    }
    return bytes;
}

inline uint32_t countOf(const std::string& file)
{
    return byteOrder_be32(reinterpret_cast<const uint8_t*>(file.data()) + 6);
}

// A name as the logger gives its car logs (counter tells files apart).
inline std::string carLogName(int counter, const char* tag)
{
    char name[64];
    std::snprintf(name, sizeof name, "00042_20261212_133000_0007_%08d_%s.bin", counter, tag);
    return name;
}

}  // namespace zav::test
