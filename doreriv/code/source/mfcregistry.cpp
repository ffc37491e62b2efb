/*
 * Keeps a table of fixed-size registry blocks laid out in the port layer's image, and reads and
 * writes each block behind a checksummed header. mfcReg_init builds every block's offset from the
 * platform's block sizes before asking the port layer to load the image, so every other call
 * depends on it having run. mfcReg_term empties the table, after which every block id is out of
 * range. Reads check the header and fall back to the platform default, writing it back into the
 * image. Writes only change the image until mfcReg_save hands it to the port layer.
 */
#include "doreriv/code/source/mfcregistry.h"

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfckernel.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcregistry";

struct Block {
    uint32_t nOffset;
    int32_t nSize;
};

Block g_blocks[kMaxRegistryBlocks];
int32_t g_blockCount;

// Adds the bytes modulo 65536. For example, the data bytes 0xFF and 0x02 give 0x0101.
uint16_t checksum(const uint8_t* data, int32_t size)
{
    uint16_t sum = 0;
    for (int32_t i = 0; i < size; ++i)
        sum = static_cast<uint16_t>(sum + data[i]);
    return sum;
}

bool checkArgs(int32_t nRegID, int32_t nDataSize)
{
    if (nRegID < 0 || nRegID >= g_blockCount) {
        MFC_REPORT("nRegID is out of range", MD_ERR_OUT_OF_RANGE);
        return false;
    }
    // The size must equal the block's configured size exactly; a shorter or longer buffer is
    // refused rather than truncated.
    if (nDataSize != g_blocks[nRegID].nSize) {
        MFC_REPORT("nDataSize is not correct", MD_ERR_MISMATCH_INFO);
        return false;
    }
    return true;
}

void writeBlock(int32_t nRegID, const void* pData, int32_t nDataSize)
{
    // The checksum goes in the high 16 bits and the valid flag in bit 0. For example, checksum
    // 0x0101 gives header 0x01010001, stored little-endian as the bytes 01 00 01 01.
    uint32_t header = static_cast<uint32_t>(checksum(static_cast<const uint8_t*>(pData), nDataSize)) << 16 | 1u;
    uint8_t bytes[4] = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                        static_cast<uint8_t>(header >> 16), static_cast<uint8_t>(header >> 24)};
    mpSys_writeRegistryImage(g_blocks[nRegID].nOffset, bytes, 4);
    mpSys_writeRegistryImage(g_blocks[nRegID].nOffset + 4, pData, static_cast<uint32_t>(nDataSize));
}
}  // namespace

int mfcReg_init()
{
    g_blockCount = 0;
    int32_t count = mpSys_getRegistryBlockCount();
    const int32_t* sizes = mpSys_getRegistryBlockSizes();
    if (count <= 0 || !sizes)
        return 0;
    // Platform blocks past the 64th get no offset and can never be addressed.
    if (count > kMaxRegistryBlocks)
        count = kMaxRegistryBlocks;
    uint32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Each block starts after the previous header and data, rounded up to 4 bytes. For
        // example, block 0 at 0 with size 10 puts block 1 at (0 + 4 + 10 + 3) & ~3 = 16.
        if (i > 0)
            offset = (g_blocks[i - 1].nOffset + 4 + static_cast<uint32_t>(g_blocks[i - 1].nSize) + 3) & ~3u;
        g_blocks[i].nOffset = offset;
        // A negative configured size becomes an empty block, so the offset arithmetic never goes
        // backwards.
        g_blocks[i].nSize = sizes[i] < 0 ? 0 : sizes[i];
    }
    // The count is published only after every offset in it is filled.
    g_blockCount = count;
    return mpSys_loadRegistry();
}

void mfcReg_term()
{
    g_blockCount = 0;
}

int mfcReg_read(int32_t nRegID, void* pBuf, int32_t nDataSize)
{
    if (!checkArgs(nRegID, nDataSize))
        return 0;
    if (!pBuf) {
        MFC_REPORT("pBuf is NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    uint8_t header[4] = {};
    bool read = mpSys_readRegistryImage(g_blocks[nRegID].nOffset, header, 4) &&
                mpSys_readRegistryImage(g_blocks[nRegID].nOffset + 4, pBuf, static_cast<uint32_t>(nDataSize));
    if (read) {
        uint32_t word = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
        // The block is accepted only when both reads succeed, the valid bit is set and the stored
        // checksum matches the data just read into pBuf.
        if ((word & 1u) && (word >> 16) == checksum(static_cast<const uint8_t*>(pBuf), nDataSize))
            return 1;
    }
    // Missing, damaged or never written: take the default and repair the block.
    if (!mpSys_getRegistryDefault(nRegID, pBuf, nDataSize)) {
        MFC_REPORT("Could not read the default registry data", MD_ERR_ERROR);
        return 0;
    }
    // Writes the default back with a fresh header, so the next read of this block passes the check
    // without the fallback.
    writeBlock(nRegID, pBuf, nDataSize);
    return 1;
}

int mfcReg_write(int32_t nRegID, const void* pData, int32_t nDataSize)
{
    if (!checkArgs(nRegID, nDataSize))
        return 0;
    if (!pData) {
        MFC_REPORT("pData is NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    writeBlock(nRegID, pData, nDataSize);
    return 1;
}

int mfcReg_readDefault(int32_t nRegID, void* pBuf, int32_t nDataSize)
{
    if (!checkArgs(nRegID, nDataSize))
        return 0;
    if (!pBuf || !mpSys_getRegistryDefault(nRegID, pBuf, nDataSize)) {
        MFC_REPORT("Could not read the default registry data", MD_ERR_ERROR);
        return 0;
    }
    return 1;
}

int mfcReg_save()
{
    return mpSys_saveRegistryImage();
}

int32_t mfcReg_getOffset(int32_t nRegID)
{
    if (nRegID < 0 || nRegID >= g_blockCount)
        return -1;
    return static_cast<int32_t>(g_blocks[nRegID].nOffset);
}
