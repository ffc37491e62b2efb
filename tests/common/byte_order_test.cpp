// Unaligned reads and writes in both byte orders, at odd addresses.

#include "common/byte_order.h"

#include <gtest/gtest.h>

TEST(ByteOrder, ReadsBothOrdersAtAnyAddress)
{
    // The bytes mix plain values with 0xFF and 0x80, so reads at the odd offsets 1 and 5 also meet
    // bytes with the top bit set.
    const std::uint8_t bytes[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0xFF, 0x80, 0x00, 0x01};
    struct Case {
        int offset;
        std::uint32_t little;
        std::uint32_t big;
        std::uint16_t little16;
        std::uint16_t big16;
    };
    const Case cases[] = {
        {1, 0x78563412u, 0x12345678u, 0x3412, 0x1234},
        {4, 0x0080FF78u, 0x78FF8000u, 0xFF78, 0x78FF},
        {5, 0x010080FFu, 0xFF800001u, 0x80FF, 0xFF80},  // high bit set: no sign extension
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byteOrder_le32(bytes + c.offset), c.little) << c.offset;
        EXPECT_EQ(byteOrder_be32(bytes + c.offset), c.big) << c.offset;
        EXPECT_EQ(byteOrder_le16(bytes + c.offset), c.little16) << c.offset;
        EXPECT_EQ(byteOrder_be16(bytes + c.offset), c.big16) << c.offset;
    }
}

TEST(ByteOrder, WritesReadBackAndLeaveTheNeighboursAlone)
{
    // Zero, one, the top bit alone and all ones test both ends of the range.
    for (const std::uint32_t value : {0u, 1u, 0x80000000u, 0x12345678u, 0xFFFFFFFFu}) {
        // The 0xAA filler exposes writes that spill: putBe32 at offset 1 covers bytes 1 to 4 so
        // bytes 0 and 5 must keep 0xAA, and putLe32 at offset 2 covers 2 to 5 so byte 6 must.
        std::uint8_t bytes[7] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        byteOrder_putBe32(bytes + 1, value);
        EXPECT_EQ(byteOrder_be32(bytes + 1), value);
        EXPECT_EQ(bytes[0], 0xAA);
        EXPECT_EQ(bytes[5], 0xAA);
        byteOrder_putLe32(bytes + 2, value);
        EXPECT_EQ(byteOrder_le32(bytes + 2), value);
        EXPECT_EQ(bytes[6], 0xAA);
        // The 16-bit writes store only the low half of value, so each read is compared with the
        // same truncated value.
        byteOrder_putLe16(bytes + 3, static_cast<std::uint16_t>(value));
        EXPECT_EQ(byteOrder_le16(bytes + 3), static_cast<std::uint16_t>(value));
        byteOrder_putBe16(bytes + 3, static_cast<std::uint16_t>(value));
        EXPECT_EQ(byteOrder_be16(bytes + 3), static_cast<std::uint16_t>(value));
    }
    std::uint8_t big[4];
    // Checks the byte layout itself and not only the round trip: big-endian puts the most
    // significant byte first.
    byteOrder_putBe32(big, 0x01020304u);
    EXPECT_EQ(big[0], 0x01);
    EXPECT_EQ(big[3], 0x04);
}
