/*
 * Builds binary test images of ccp.dat, diag.dat and j1979.dat in a zero-filled buffer of fixed
 * size, puts each field at a fixed offset and returns the raw bytes as a std::string. Every writer
 * in Bytes goes through u8, so the image never grows. The spec structs carry the values. The count
 * overrides let a test write a header count that differs from the entries actually written.
 */
#pragma once

// Builds ccp.dat, diag.dat and j1979.dat images byte by byte from their
// documented layout (offsets written out here, not taken from the reader).

#include <cstdint>
#include <string>
#include <vector>

namespace zav::test {

struct Bytes {
    std::vector<uint8_t> data;
    explicit Bytes(size_t size) : data(size, 0) {}
    // vector::at checks bounds, so an offset at or past the image size throws std::out_of_range
    // instead of extending the image.
    void u8(size_t at, uint8_t v) { data.at(at) = v; }
    // Low byte first: 0x1234 written at offset 10 gives byte 10 = 0x34 and byte 11 = 0x12.
    void le16(size_t at, uint16_t v)
    {
        u8(at, static_cast<uint8_t>(v));
        u8(at + 1, static_cast<uint8_t>(v >> 8));
    }
    // High byte first: 0x07E0 written at offset 10 gives byte 10 = 0x07 and byte 11 = 0xE0.
    void be16(size_t at, uint16_t v)
    {
        u8(at, static_cast<uint8_t>(v >> 8));
        u8(at + 1, static_cast<uint8_t>(v));
    }
    // Writes two le16 halves, low half first: 500000 = 0x0007A120 becomes the bytes 20 A1 07 00.
    void le32(size_t at, uint32_t v)
    {
        le16(at, static_cast<uint16_t>(v));
        le16(at + 2, static_cast<uint16_t>(v >> 16));
    }
    void bytes(size_t at, const std::vector<uint8_t>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            u8(at + i, v[i]);
    }
    void text(size_t at, const std::string& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            u8(at + i, static_cast<uint8_t>(s[i]));
    }
    // Copies every byte, zeros included, so the string's size is the full image size rather than
    // ending at the first zero.
    std::string str() const { return std::string(data.begin(), data.end()); }
};

struct CcpItemSpec {
    uint16_t id;
    std::vector<uint8_t> data;
};

struct CcpChannelSpec {
    uint8_t enable = 1;
    uint32_t bitRate = 500000;
    std::vector<uint16_t> tx;
    std::vector<uint16_t> rx;
    uint8_t flags = 0x01;
    // Six rows of four 16-bit values, written little-endian into each channel's own DAQ area;
    // entries left unset stay zero.
    uint16_t daq[6][4] = {};  // A1..A6
};

// Setting blocks: 0 Ch1 CCP, 1 Ch1 XCP, 2 Ch2 CCP, 3 Ch2 XCP.
inline std::string buildCcpDat(const CcpChannelSpec& ch1, const CcpChannelSpec& ch2,
                               const std::vector<CcpItemSpec> settings[4], const std::string& objectName,
                               int txCountOverride = -1, int itemCountOverride = -1)
{
    // Every offset written below must lie inside this fixed size, or Bytes::u8 throws.
    Bytes file(94607);
    const size_t headers[2] = {0, 128};
    const CcpChannelSpec* channels[2] = {&ch1, &ch2};
    for (int c = 0; c < 2; ++c) {
        const CcpChannelSpec& ch = *channels[c];
        const size_t h = headers[c];
        file.u8(h + 0, ch.enable);
        file.le32(h + 1, ch.bitRate);
        // The override changes only channel 1's count byte; all of ch.tx is still written, so the
        // header count can disagree with the stored ids. The cast keeps only the count's low byte.
        file.u8(h + 7, static_cast<uint8_t>(txCountOverride >= 0 && c == 0 ? txCountOverride : ch.tx.size()));
        for (size_t i = 0; i < ch.tx.size(); ++i)
            file.le16(h + 8 + 2 * i, ch.tx[i]);
        file.u8(h + 18, static_cast<uint8_t>(ch.rx.size()));
        for (size_t i = 0; i < ch.rx.size(); ++i)
            file.le16(h + 19 + 2 * i, ch.rx[i]);
        file.u8(h + 119, ch.flags);
        // Channel 1's area starts at 93600 and channel 2's at 93650. Row a, value r lies at daq +
        // 2 + 8a + 2r, so row 1, value 3 of channel 2 lands at 93650 + 2 + 8 + 6 = 93666.
        const size_t daq = c == 0 ? 93600 : 93650;
        for (int a = 0; a < 6; ++a)
            for (int r = 0; r < 4; ++r)
                file.le16(daq + 2 + 8 * a + 2 * r, ch.daq[a][r]);
    }
    // Block starts are listed in the setting-block order named above the function, not in
    // ascending file order.
    const size_t blocks[4] = {512, 50144, 22240, 71872};
    for (int s = 0; s < 4; ++s) {
        const size_t b = blocks[s];
        // The 16-bit little-endian item count sits at the block start; the override applies only
        // to block 0.
        file.le16(b, static_cast<uint16_t>(itemCountOverride >= 0 && s == 0 ? itemCountOverride : settings[s].size()));
        for (size_t i = 0; i < settings[s].size(); ++i) {
            // Items start 128 bytes into the block, 12 bytes apart. The id goes big-endian at +2
            // and the data from +4, leaving +0 and +1 zero. For example, item 2 of block 1 starts
            // at 50144 + 128 + 24 = 50296.
            const size_t at = b + 128 + 12 * i;
            file.be16(at + 2, settings[s][i].id);
            file.bytes(at + 4, settings[s][i].data);
        }
    }
    // The name is written as raw bytes with no terminator of its own; the zero fill after it ends
    // the text.
    file.text(93892, objectName);
    return file.str();
}

struct DiagRowSpec {
    uint16_t id;
    std::vector<uint8_t> data;
};

inline std::string buildDiagDat(const std::vector<DiagRowSpec>& rows, const std::string& ecuName,
                                uint16_t protocolId = 0x20, uint16_t dataRate = 1, uint8_t kind = 0xF1,
                                int countOverride = -1)
{
    Bytes file(48693);
    file.u8(0, kind);
    // A countOverride of 0 or more replaces the count byte, for example 201, while only the rows
    // actually given are written.
    file.u8(1, static_cast<uint8_t>(countOverride >= 0 ? countOverride : rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows start at offset 3 and are 10 bytes apart, each a big-endian id followed by its
        // data. Row 1's id is at 13 and its data at 15.
        file.be16(3 + 10 * i, rows[i].id);
        file.bytes(3 + 10 * i + 2, rows[i].data);
    }
    file.text(2603, ecuName);
    file.le16(2731, protocolId);
    file.le16(2733, dataRate);
    return file.str();
}

// Only the kind byte at offset 0 is set; the rest of the image stays zero.
inline std::string buildJ1979Dat(uint8_t kind = 0xF0)
{
    Bytes file(48693);
    file.u8(0, kind);
    return file.str();
}

}  // namespace zav::test
