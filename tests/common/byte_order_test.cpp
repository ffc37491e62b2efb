// Unaligned reads in both byte orders, at an odd address.

#include "common/byte_order.h"

#include <gtest/gtest.h>

TEST(ByteOrder, ReadsBothOrdersAtAnyAddress)
{
    const std::uint8_t bytes[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0xFF, 0x80, 0x00, 0x01};
    struct Case {
        int offset;
        std::uint32_t little;
        std::uint32_t big;
    };
    const Case cases[] = {
        {1, 0x78563412u, 0x12345678u},
        {4, 0x0080FF78u, 0x78FF8000u},
        {5, 0x010080FFu, 0xFF800001u},  // high bit set: no sign extension
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byteOrder_le32(bytes + c.offset), c.little) << c.offset;
        EXPECT_EQ(byteOrder_be32(bytes + c.offset), c.big) << c.offset;
    }
}
