/*
 * Turns the byte images of ccp.dat and diag.dat into the fixed-size records of measure_files.h,
 * and checks the kind byte of j1979.dat. Every read goes through FileView, whose accessors all
 * come down to u8. An offset past the bytes given reads as zero, and so does any offset when the
 * pointer is null, so a short file parses as if zero-filled. ccpFile_parse checks all its counts
 * before it writes to out, so a refused file leaves out as it was. diagFile_parse clears out
 * first, so a refused file leaves an empty table.
 */
#include "engine/measure/measure_files.h"

#include "common/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Byte offsets of the Ch1 and Ch2 headers. The field offsets below are relative to them, so Ch2's
// transmit count is at 128 + 7 = 135.
constexpr size_t kCcpHeaderOffsets[2] = {0, 128};
constexpr size_t kCcpHeaderEnable = 0;
constexpr size_t kCcpHeaderBitRate = 1;
constexpr size_t kCcpHeaderTxCount = 7;
constexpr size_t kCcpHeaderTxIds = 8;
constexpr size_t kCcpHeaderRxCount = 18;
constexpr size_t kCcpHeaderRxIds = 19;
constexpr size_t kCcpHeaderFlags = 119;
constexpr size_t kCcpSettingItems = 128;
constexpr size_t kCcpItemBytes = 12;
// Each channel's 50-byte DAQ table. The parser skips its first 2 unused bytes.
constexpr size_t kCcpDaqOffsets[2] = {93600, 93650};
constexpr size_t kCcpObjectNameOffset = 93892;

constexpr size_t kDiagCountOffset = 1;
constexpr size_t kDiagRowsOffset = 3;
constexpr size_t kDiagRowBytes = 10;
constexpr size_t kDiagNameOffset = 2603;
constexpr size_t kDiagProtocolOffset = 2731;
constexpr size_t kDiagRateOffset = 2733;

// A view of a file of a fixed size: bytes past the end of what was read
// read as zero.
class FileView {
public:
    // A null pointer gets size 0, so every read through it yields zero.
    FileView(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(bytes ? size : 0) {}
    uint8_t u8(size_t offset) const { return offset < m_size ? m_bytes[offset] : 0; }
    // Multi-byte values are built from u8 reads, so a value that crosses the end gets zeros for
    // its missing bytes: with size 3, le16(2) is byte 2 with a zero high byte.
    uint16_t le16(size_t offset) const { return byteOrder_le16(bytes<2>(offset).data()); }
    uint16_t be16(size_t offset) const { return byteOrder_be16(bytes<2>(offset).data()); }
    uint32_t le32(size_t offset) const { return byteOrder_le32(bytes<4>(offset).data()); }
    void copy(size_t offset, uint8_t* out, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = u8(offset + i);
    }
    // A text field of n bytes: up to its first zero byte, always terminated.
    void text(size_t offset, char* out, size_t n) const
    {
        size_t i = 0;
        for (; i < n; ++i) {
            const uint8_t c = u8(offset + i);
            if (!c)
                break;
            out[i] = static_cast<char>(c);
        }
        out[i] = '\0';
    }

private:
    template <size_t N>
    std::array<uint8_t, N> bytes(size_t offset) const
    {
        std::array<uint8_t, N> out;
        copy(offset, out.data(), N);
        return out;
    }

    const uint8_t* m_bytes;
    size_t m_size;
};

}  // namespace

size_t ccpFile_settingOffset(CcpCombination combination)
{
    switch (combination) {
    case CCP_CH1_CCP:
        return 512;
    case CCP_CH2_CCP:
        return 22240;
    case CCP_CH1_XCP:
        return 50144;
    case CCP_CH2_XCP:
        return 71872;
    default:
        return 0;
    }
}

MeasureFileResult ccpFile_parse(const uint8_t* bytes, size_t size, CcpFile* out, const char** overflowWhat)
{
    const FileView file(bytes, size);
    // The kind byte is the Ch1 enable byte: 0xF0 or 0xF1 there marks an OBD-II or diagnostic file,
    // which is refused before any count is looked at.
    const uint8_t kind = file.u8(kCcpHeaderOffsets[0] + kCcpHeaderEnable);
    if (kind == kJ1979FileKind || kind == kDiagFileKind)
        return MEASURE_FILE_WRONG_KIND;
    auto overflow = [overflowWhat](const char* what) {
        if (overflowWhat)
            *overflowWhat = what;
        return MEASURE_FILE_OVERFLOW;
    };
    // All counts are checked before out is written, because the loops below use them to index
    // fixed arrays (5 transmit ids, 50 receive ids, 1,800 items).
    for (int ch = 0; ch < 2; ++ch) {
        const size_t base = kCcpHeaderOffsets[ch];
        if (file.u8(base + kCcpHeaderTxCount) > kCcpMaxTxIds)
            return overflow("transmit identifier count");
        if (file.u8(base + kCcpHeaderRxCount) > kCcpMaxRxIds)
            return overflow("receive identifier count");
    }
    for (int c = 0; c < CCP_COMBINATIONS; ++c)
        if (file.le16(ccpFile_settingOffset(static_cast<CcpCombination>(c))) > kCcpMaxItems)
            return overflow("setting item count");

    for (int ch = 0; ch < 2; ++ch) {
        const size_t base = kCcpHeaderOffsets[ch];
        CcpChannelHeader& header = out->channels[ch];
        header = CcpChannelHeader{};
        header.enable = file.u8(base + kCcpHeaderEnable);
        header.bitRate = file.le32(base + kCcpHeaderBitRate);
        header.txCount = file.u8(base + kCcpHeaderTxCount);
        for (int i = 0; i < header.txCount; ++i)
            header.txIds[i] = file.le16(base + kCcpHeaderTxIds + 2 * static_cast<size_t>(i));
        header.rxCount = file.u8(base + kCcpHeaderRxCount);
        for (int i = 0; i < header.rxCount; ++i)
            header.rxIds[i] = file.le16(base + kCcpHeaderRxIds + 2 * static_cast<size_t>(i));
        header.protocolFlags = file.u8(base + kCcpHeaderFlags);
        // Array a starts 8 bytes after the one before it, past the 2 unused bytes: Ch2's A3 entry
        // 1 is at 93,650 + 2 + 16 + 2 = 93,670.
        for (int a = 0; a < DAQ_ARRAYS; ++a)
            for (int r = 0; r < kCcpDaqEntries; ++r)
                out->daq[ch][a][r] = file.le16(kCcpDaqOffsets[ch] + 2 + 8 * static_cast<size_t>(a) + 2 * r);
    }
    for (int c = 0; c < CCP_COMBINATIONS; ++c) {
        const size_t base = ccpFile_settingOffset(static_cast<CcpCombination>(c));
        CcpSetting& setting = out->settings[c];
        setting.count = file.le16(base);
        for (int i = 0; i < kCcpMaxItems; ++i) {
            CcpItem& item = setting.items[i];
            // Items past the count are zeroed, so nothing of an earlier parse stays in out.
            if (i >= setting.count) {
                item = CcpItem{};
                continue;
            }
            // Item i is at base + 128 + 12 * i, with its identifier big-endian 2 bytes in and its
            // data 4 bytes in: Ch1 CCP item 1 has its identifier at 512 + 128 + 12 + 2 = 654.
            const size_t at = base + kCcpSettingItems + kCcpItemBytes * static_cast<size_t>(i);
            item.id = file.be16(at + 2);
            file.copy(at + 4, item.data, sizeof item.data);
        }
    }
    file.text(kCcpObjectNameOffset, out->objectName, kCcpNameBytes);
    return MEASURE_FILE_OK;
}

MeasureFileResult diagFile_parse(const uint8_t* bytes, size_t size, DiagFile* out)
{
    // Cleared before the checks, so a refused file leaves count 0 and empty rows.
    const FileView file(bytes, size);
    *out = DiagFile{};
    const uint8_t kind = file.u8(0);
    if (kind != kDiagFileKind)
        return MEASURE_FILE_WRONG_KIND;
    const int count = file.u8(kDiagCountOffset);
    if (count > kDiagMaxRequests)
        return MEASURE_FILE_OVERFLOW;
    out->kind = kind;
    out->count = count;
    for (int i = 0; i < count; ++i) {
        // Row i is at 3 + 10 * i. The last of 200 rows ends at 2,003, before the name at 2,603.
        const size_t at = kDiagRowsOffset + kDiagRowBytes * static_cast<size_t>(i);
        out->rows[i].id = file.be16(at);
        file.copy(at + 2, out->rows[i].data, sizeof out->rows[i].data);
    }
    file.text(kDiagNameOffset, out->ecuName, kDiagNameBytes);
    out->protocolId = file.le16(kDiagProtocolOffset);
    out->dataRate = file.le16(kDiagRateOffset);
    return MEASURE_FILE_OK;
}

MeasureFileResult j1979File_parse(const uint8_t* bytes, size_t size)
{
    const FileView file(bytes, size);
    // The kind byte alone decides the result.
    return file.u8(0) == kJ1979FileKind ? MEASURE_FILE_OK : MEASURE_FILE_WRONG_KIND;
}
