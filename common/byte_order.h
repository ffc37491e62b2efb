#pragma once

// Unaligned integer reads in a stated byte order, for the wire and file
// formats of both halves (the monitor link's commands are little-endian, its
// server settings big-endian; CCP addresses are big-endian, XCP's
// little-endian; OBD-II supported-PID bitmaps are big-endian).

#include <cstdint>

inline std::uint32_t byteOrder_le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint32_t byteOrder_be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
