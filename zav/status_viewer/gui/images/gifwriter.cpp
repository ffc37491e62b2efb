/*
 * Encodes a list of palette-index frames as a looping animated GIF89a and writes it to a file.
 * writeAnimatedGif builds the whole file in memory: the header, the screen descriptor with a
 * 256-entry global palette, and the looping extension. Then, for each frame, it adds a graphic
 * control block, an image descriptor and the frame's LZW data from appendLzw. appendLzw looks its
 * strings up in one LzwTable, which all frames share and which is reset at each frame's start. It
 * hands the codes to a CodeWriter that packs their bits into the format's length-prefixed
 * sub-blocks.
 */
#include "gifwriter.h"

#include <QFile>

#include <vector>

namespace {

// Packs variable-width codes LSB-first into 255-byte data sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray& out) : m_out(out) {}

    // Code bits above bits are not masked off, so code must fit in bits. Fewer than 8 bits stay
    // pending after each call, so a 12-bit code shifted by up to 7 still fits in 32 bits. Example:
    // write(256, 9) on an empty writer emits byte 0x00 and keeps one bit pending.
    void write(int code, int bits)
    {
        m_accumulator |= static_cast<quint32>(code) << m_bitCount;
        m_bitCount += bits;
        while (m_bitCount >= 8) {
            pushByte(static_cast<char>(m_accumulator & 0xFF));
            m_accumulator >>= 8;
            m_bitCount -= 8;
        }
    }

    // Pads the last partial byte with zero bits, writes any partly filled sub-block and ends the
    // data with a zero-length sub-block.
    void finish()
    {
        if (m_bitCount > 0)
            pushByte(static_cast<char>(m_accumulator & 0xFF));
        flushBlock();
        m_out.append('\0');  // block terminator
    }

private:
    void pushByte(char b)
    {
        m_block.append(b);
        if (m_block.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out.append(static_cast<char>(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }

    QByteArray& m_out;
    QByteArray m_block;
    quint32 m_accumulator = 0;
    int m_bitCount = 0;
};

// The LZW string table: the code of each (prefix code, byte) pair, -1 where
// there is none. It is made once per file; a clear resets only the entries
// added since the last one (at most 4096), not all of its million.
class LzwTable {
public:
    // key is prefix * 256 + byte; prefixes stay below 4096, so every key falls inside the 4096 *
    // 256 entries.
    int find(std::size_t key) const { return m_codes[key]; }
    void add(std::size_t key, int code)
    {
        m_codes[key] = code;
        m_added.push_back(key);
    }
    void clear()
    {
        for (std::size_t key : m_added)
            m_codes[key] = -1;
        m_added.clear();
    }

private:
    std::vector<int> m_codes = std::vector<int>(static_cast<std::size_t>(4096) * 256, -1);
    std::vector<std::size_t> m_added;
};

void appendLzw(QByteArray& out, const QByteArray& pixels, LzwTable& table)
{
    constexpr int kMinCodeSize = 8;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    constexpr int kMaxCode = 4095;

    out.append(static_cast<char>(kMinCodeSize));
    CodeWriter writer(out);
    int nextCode = kEnd + 1;
    int codeSize = kMinCodeSize + 1;
    auto reset = [&] {
        table.clear();
        nextCode = kEnd + 1;
        codeSize = kMinCodeSize + 1;
    };

    // Each frame starts with a clear code, and the reset also drops the entries left over from the
    // previous frame.
    reset();
    writer.write(kClear, codeSize);
    if (pixels.isEmpty()) {
        writer.write(kEnd, codeSize);
        writer.finish();
        return;
    }
    int prefix = static_cast<quint8>(pixels.at(0));
    for (int i = 1; i < pixels.size(); ++i) {
        const int k = static_cast<quint8>(pixels.at(i));
        const std::size_t key = static_cast<std::size_t>(prefix) * 256 + static_cast<std::size_t>(k);
        if (table.find(key) >= 0) {
            prefix = table.find(key);
            continue;
        }
        writer.write(prefix, codeSize);
        // Codes 258 to 4094 get added. Once 4094 is used, nextCode is 4095, and the next miss
        // writes a clear code at 12 bits and resets the table and width. The pair that missed is
        // not added, and k starts a fresh string.
        if (nextCode < kMaxCode) {
            table.add(key, nextCode++);
            // Adding code 512 makes nextCode 513, which passes 1 << 9, so every code after it is
            // written with 10 bits; the width never passes 12.
            if (nextCode > (1 << codeSize) && codeSize < 12)
                ++codeSize;
        } else {
            writer.write(kClear, codeSize);
            reset();
        }
        prefix = k;
    }
    writer.write(prefix, codeSize);
    writer.write(kEnd, codeSize);
    writer.finish();
}

// Little-endian, as the format stores all its numbers: 300 becomes 0x2C then 0x01.
void appendU16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

bool writeAnimatedGif(const QString& path, int width, int height, const QVector<QRgb>& palette,
                      const QVector<QByteArray>& frames, int delayCentiseconds, int transparentIndex)
{
    QByteArray out("GIF89a");
    appendU16(out, width);
    appendU16(out, height);
    out.append(static_cast<char>(0xF7));  // global table, 8-bit colour, 256 entries
    out.append('\0');                     // background index
    out.append('\0');                     // aspect ratio
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < palette.size() ? palette.at(i) : qRgb(0, 0, 0);
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    appendU16(out, 0);
    out.append('\0');

    LzwTable table;
    for (const QByteArray& frame : frames) {
        // A frame of the wrong size ends the call before the file is opened, so nothing is written
        // to disk.
        if (frame.size() != width * height)
            return false;
        // Graphic control: restore to background after each frame, transparency.
        out.append("\x21\xF9\x04", 3);
        // Disposal method 2 sits in bits 2 to 4; bit 0, the transparency flag, is set only when an
        // index is given.
        out.append(static_cast<char>((2 << 2) | (transparentIndex >= 0 ? 1 : 0)));
        appendU16(out, delayCentiseconds);
        out.append(static_cast<char>(transparentIndex >= 0 ? transparentIndex : 0));
        out.append('\0');
        out.append('\x2C');
        appendU16(out, 0);
        appendU16(out, 0);
        appendU16(out, width);
        appendU16(out, height);
        out.append('\0');
        appendLzw(out, frame, table);
    }
    out.append('\x3B');

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // True only when the file opened and every byte of the buffer was written.
    return file.write(out) == out.size();
}
