/*
 * Checks the shared status block. openSharedMemory hands back the same block on every call and
 * resets it to its preset bytes each time, and getSharedMemory returns that same block. Fields
 * written through the packed struct are read back as raw little-endian bytes at fixed offsets, and
 * the struct's total size is pinned. appStateName must map each code from 0 to kAppStateCount - 1
 * to its name and return null outside that range.
 */
#include "common/app_state.h"
#include "common/status_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies sizeof(T) bytes from a byte offset into the block, so a field at an unaligned offset of
// the packed layout is read without an unaligned load; readAt<uint32_t>(block, 501) takes bytes
// 501 to 504.
template <typename T>
T readAt(const SHARED_STATUS_s* block, size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(block) + offset, sizeof value);
    return value;
}

// Returns the bytes in memory order, so a little-endian value shows its lowest byte first.
std::vector<unsigned char> bytesAt(const SHARED_STATUS_s* block, size_t offset, size_t count)
{
    const auto* base = reinterpret_cast<const unsigned char*>(block) + offset;
    return {base, base + count};
}

}  // namespace

TEST(StatusBlock, OpenAllocatesOnceAndResetsToInitialValues)
{
    SHARED_STATUS_s* block = openSharedMemory();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(getSharedMemory(), block);

    block->savedBytes = 12345;
    block->eventFlags[7] = 1;
    std::memset(block->diagMessage, 'x', sizeof block->diagMessage);

    // A second open keeps the memory and resets it.
    EXPECT_EQ(openSharedMemory(), block);
    // Every byte must be zero except 250, 251, 305 and 306, which are 0xFF; 305 and 306 hold
    // pcEcuFileId, as the next test shows, so its -1 is those two 0xFF bytes.
    const auto* raw = reinterpret_cast<const unsigned char*>(block);
    for (size_t offset = 0; offset < kStatusBlockBytes; ++offset) {
        const bool preset = offset == 250 || offset == 251 || offset == 305 || offset == 306;
        ASSERT_EQ(raw[offset], preset ? 0xFF : 0x00) << "offset " << offset;
    }
    // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a packed member,
    // hence the copies through int{}.
    EXPECT_EQ(int{block->powerInputs}, 0xFFFF);  // packed fields: read by value
    EXPECT_EQ(int{block->pcEcuFileId}, -1);
}

// Fields written through the struct land at the documented byte offsets,
// little-endian, so the engine and the viewer agree on every byte.
TEST(StatusBlock, FieldsLandAtTheirByteOffsetsLittleEndian)
{
    SHARED_STATUS_s* block = openSharedMemory();
    ASSERT_NE(block, nullptr);

    block->channelBytes[18] = 0x0102030405060708ull;
    block->busLoad[3] = 0xA1B2;
    block->otaUpdateRequest = 0xDEADBEEF;
    block->pcEcuFileId = 0x1234;
    block->versionDate = 0x00000421;
    block->extModules[3].picVersion = 0x5566;
    block->ecuReprogram.state = APP_STATE_COMPLETE;
    block->loadValues[2][99].consumedAh = 1.5;
    block->pwrSignalDefs[3].valid = 1;
    block->loadConfig[20].cycle = 4;
    block->pwrMenuEnabled = 0x5A;

    EXPECT_EQ(bytesAt(block, 8 * 18, 8), (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(bytesAt(block, 152 + 2 * 3, 2), (std::vector<unsigned char>{0xB2, 0xA1}));
    EXPECT_EQ(bytesAt(block, 301, 4), (std::vector<unsigned char>{0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(bytesAt(block, 305, 2), (std::vector<unsigned char>{0x34, 0x12}));
    EXPECT_EQ(readAt<uint32_t>(block, 501), 0x421u);
    // extModules starts at 505 with entries 87 bytes apart and picVersion 85 bytes into each: 505
    // + 261 + 85 = 851.
    EXPECT_EQ(readAt<uint16_t>(block, 505 + 3 * 87 + 85), 0x5566);
    // The state reads back as 9, the index of "Complete" in the name list checked below.
    EXPECT_EQ(readAt<uint32_t>(block, 890 + 8), 9u);
    // Rows are 1600 bytes and entries 16, with consumedAh 8 bytes into an entry: 1519 + 3200 +
    // 1584 + 8 = 6311.
    EXPECT_EQ(readAt<double>(block, 1519 + 1600 * 2 + 16 * 99 + 8), 1.5);
    EXPECT_EQ(readAt<uint8_t>(block, 6319 + 38 * 3 + 37), 1);
    EXPECT_EQ(readAt<uint8_t>(block, 6475 + 3 * 20 + 2), 4);
    EXPECT_EQ(readAt<uint8_t>(block, 6539), 0x5A);
    // pwrMenuEnabled at 6539 is the last byte, so the size is 6540 with no trailing padding.
    EXPECT_EQ(sizeof(SHARED_STATUS_s), 6540u);
}

TEST(AppState, NamesInCodeOrder)
{
    const char* const expected[] = {"None",  "Downloading", "Setting",   "Acquisition", "Error",   "Triggering",
                                    "Start", "Stop",        "Operating", "Complete",    "Erasing", "Response"};
    for (int code = 0; code < kAppStateCount; ++code)
        EXPECT_STREQ(appStateName(code), expected[code]);
    // The twelve names sit at codes 0 to 11, so -1 and 12 both fall outside and give null.
    EXPECT_EQ(appStateName(-1), nullptr);
    EXPECT_EQ(appStateName(12), nullptr);
}
