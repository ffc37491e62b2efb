// The readers of ccp.dat and diag.dat against images written by the demo's
// generator (a Python script written from the file layout alone), and the
// bounds they enforce.

#include "dat_builder.h"
#include "engine/measure/measure_files.h"
#include "support/demo_measure_files.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

using namespace zav::test;

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which the
// size assertions below then report.
std::vector<uint8_t> load(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    // The braced `{}` is the default-constructed end-of-stream iterator, so the vector takes every
    // byte up to end of file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(MeasureFiles, ReadsTheDemoFilesOfTheGenerator)
{
    QTemporaryDir dir;
    // The assertion expects an empty result, so any text the generator returns shows up in the
    // failure message before any file is read.
    ASSERT_EQ(writeDemoMeasureFiles(dir.path()), QString());

    const std::vector<uint8_t> ccp = load(dir.path() + "/ccp.dat");
    // Each image must have exactly the size the reader expects before it is parsed, so a generator
    // that drifts from the layout fails here rather than in some field further down.
    ASSERT_EQ(ccp.size(), kCcpFileBytes);
    auto file = std::make_unique<CcpFile>();
    ASSERT_EQ(ccpFile_parse(ccp.data(), ccp.size(), file.get()), MEASURE_FILE_OK);
    EXPECT_EQ(file->channels[0].enable, 1);
    EXPECT_EQ(file->channels[0].protocolFlags, kCcpFlagCcp | kCcpFlagXcp);
    EXPECT_EQ(file->channels[0].txCount, 2);
    EXPECT_EQ(file->channels[0].txIds[1], 0x710);
    EXPECT_EQ(file->channels[0].rxIds[0], 0x701);
    EXPECT_EQ(file->daq[0][DAQ_A3][0], 0x700);
    EXPECT_EQ(file->daq[0][DAQ_A6][0], 0x711);
    EXPECT_EQ(file->settings[CCP_CH1_CCP].count, 9);
    EXPECT_EQ(file->settings[CCP_CH1_CCP].items[0].id, 0x700);
    EXPECT_EQ(file->settings[CCP_CH1_CCP].items[2].data[0], 0x14);
    EXPECT_EQ(file->settings[CCP_CH1_XCP].count, 11);
    EXPECT_EQ(file->settings[CCP_CH1_XCP].items[10].data[0], 0xDD);
    EXPECT_STREQ(file->objectName, "DEMO ENGINE");

    const std::vector<uint8_t> diag = load(dir.path() + "/diag.dat");
    ASSERT_EQ(diag.size(), kDiagFileBytes);
    auto parsed = std::make_unique<DiagFile>();
    ASSERT_EQ(diagFile_parse(diag.data(), diag.size(), parsed.get()), MEASURE_FILE_OK);
    // At least three rows, not exactly three: the check does not tie the test to the generator's
    // row count.
    EXPECT_GE(parsed->count, 3);
    EXPECT_EQ(parsed->rows[0].id, 0x7E0);
    EXPECT_EQ(parsed->rows[0].data[1], 0x22);
    EXPECT_STREQ(parsed->ecuName, "DEMO ECU");

    const std::vector<uint8_t> j1979 = load(dir.path() + "/j1979.dat");
    ASSERT_EQ(j1979.size(), kJ1979FileBytes);
    // Only the result is checked for this file: its parser is called without an output structure.
    EXPECT_EQ(j1979File_parse(j1979.data(), j1979.size()), MEASURE_FILE_OK);
}

TEST(MeasureFiles, CountsBeyondTheTablesAreRefused)
{
    // A little-endian 16-bit count written at an offset into a full-size image. For example, low
    // 0x09 and high 0x07 give 0x0709 = 1801, and a low byte of 6 with high 0 gives 6.
    struct Case {
        const char* name;
        size_t offset;
        uint8_t low;
        uint8_t high;
        const char* what;
    };
    const Case cases[] = {
        {"Ch1 transmit count 6", 7, 6, 0, "transmit identifier count"},
        {"Ch2 receive count 51", 128 + 18, 51, 0, "receive identifier count"},
        {"Ch2 XCP items 1801", 71872, 0x09, 0x07, "setting item count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(kCcpFileBytes);
        bytes.u8(c.offset, c.low);
        bytes.u8(c.offset + 1, c.high);
        auto file = std::make_unique<CcpFile>();
        // Starts as null, so EXPECT_STREQ fails plainly if an overflow is returned without naming
        // the field.
        const char* what = nullptr;
        EXPECT_EQ(ccpFile_parse(bytes.data.data(), bytes.data.size(), file.get(), &what), MEASURE_FILE_OVERFLOW);
        EXPECT_STREQ(what, c.what);
    }
    auto diag = std::make_unique<DiagFile>();
    // An image built with 201 as its last argument must be refused as overflow. The refused parse
    // must leave the row count at zero, so nothing from the rejected file is used.
    const std::string over = buildDiagDat({}, "X", 0, 0, 0xF1, 201);
    EXPECT_EQ(diagFile_parse(reinterpret_cast<const uint8_t*>(over.data()), over.size(), diag.get()),
              MEASURE_FILE_OVERFLOW);
    EXPECT_EQ(diag->count, 0);
}

TEST(MeasureFiles, ShortFilesReadAsZeroFilled)
{
    const std::string full = buildDiagDat({{0x7E0, {0x03, 0x22, 0xF1, 0x90}}}, "NAME");
    // Each size cuts the same image short. Every byte past the given size must read as zero
    // instead of failing the parse.
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{8}, size_t{2604}}) {
        SCOPED_TRACE(size);
        auto diag = std::make_unique<DiagFile>();
        const MeasureFileResult result = diagFile_parse(reinterpret_cast<const uint8_t*>(full.data()), size,
                                                        diag.get());
        // Only an empty buffer is refused, as the wrong kind. One byte is already accepted.
        EXPECT_EQ(result, size == 0 ? MEASURE_FILE_WRONG_KIND : MEASURE_FILE_OK);
        if (size >= 2) {
            // From two bytes on, the count reads 1, so the count lies within the first two bytes.
            EXPECT_EQ(diag->count, 1);
        }
        if (size == 8) {
            EXPECT_EQ(diag->rows[0].data[3], 0x00);  // past the end: zero
        }
        if (size == 2604) {
            // With 2604 bytes only "N" survives of "NAME", so the name's first character is byte
            // 2603 and the rest reads as zero, ending the string.
            EXPECT_STREQ(diag->ecuName, "N");
        }
    }
    auto ccp = std::make_unique<CcpFile>();
    // Unlike the diag reader, the CCP reader accepts a null buffer of size zero as OK and leaves
    // every field zero, so channel 1 reads as disabled.
    EXPECT_EQ(ccpFile_parse(nullptr, 0, ccp.get()), MEASURE_FILE_OK);
    EXPECT_EQ(ccp->channels[0].enable, 0);
}

}  // namespace
