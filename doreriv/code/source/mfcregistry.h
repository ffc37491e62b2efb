#pragma once

// Registry blocks: small fixed-size settings blocks in a memory image that the
// port layer loads and saves (Registry.bin is the image byte for byte).
//
// Image layout, per block at its offset (block 0 at 0; each next block at
// previous offset + 4 + previous size, rounded up to a multiple of 4):
//   +0  u32 LE header: bits 16-31 checksum, bit 0 valid, bits 1-15 zero
//   +4  data size bytes of block data
//   then 0-3 bytes of padding up to the next block
// Checksum: the sum of the data bytes as unsigned 8-bit values, in 16 bits.

#include <cstdint>

constexpr int32_t kMaxRegistryBlocks = 64;

int mfcReg_init();
void mfcReg_term();
int mfcReg_read(int32_t nRegID, void* pBuf, int32_t nDataSize);
int mfcReg_write(int32_t nRegID, const void* pData, int32_t nDataSize);
int mfcReg_readDefault(int32_t nRegID, void* pBuf, int32_t nDataSize);
int mfcReg_save();
// Image offset of a block, -1 for an unknown block.
int32_t mfcReg_getOffset(int32_t nRegID);
