/*
 * Tests the framework's loader for ARM ELF programs. It checks a relocatable fixture against an
 * independent Python reading, the Thumb mark and version numbers read from section header zero,
 * the refusal of damaged objects, executables in the framework's own relocation format built by
 * ExecWriter, and that loaded ARM code is never called. ProgramTest holds one MD_PROGRAM per test:
 * each load unloads and zeroes it first, and TearDown unloads whatever the last load left.
 */
#include "drive_fixture.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcdll.h"

#include <QString>
#include <QStringList>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

const std::string kPrograms = std::string(ZAV_TEST_DATA_DIR) + "/programs/";

// Reads the whole file as bytes; a missing file gives an empty vector, which the tests catch with
// ASSERT_FALSE(image.empty()).
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Grows the vector when the word lands past its end, so ExecWriter can append words by writing
    // at size().
    if (b.size() < at + 4)
        b.resize(at + 4);
    // Little-endian: the lowest byte goes first, matching the ELF32 little-endian images used
    // here.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* p)
{
    // The top byte is widened to uint32_t before the shift, because shifting a promoted int left
    // by 24 can overflow when the byte is 0x80 or higher.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string hex(const void* data, size_t n)
{
    // Two lowercase digits per byte, in memory order, so the text can be compared directly with
    // the first word printed by relocate.py.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<const uint8_t*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class ProgramTest : public DriveTest {
protected:
    MD_PROGRAM program{};
    void TearDown() override
    {
        mfcProgram_unload(&program);
        DriveTest::TearDown();
    }
    // Code and data are linked at the given bases (0x1000 and 0x2000 by default), and only a
    // return of 1 counts as a successful load.
    bool load(const std::vector<uint8_t>& image, uint32_t code = 0x1000, uint32_t data = 0x2000)
    {
        // Unloads the previous program before zeroing the struct, so a test that loads several
        // images in a row releases each one before the next load.
        mfcProgram_unload(&program);
        program = MD_PROGRAM{};
        return mfcProgram_loadImage(image.data(), static_cast<uint32_t>(image.size()), code, data, &program) == 1;
    }
};

// The assembler-made fixture relocated by the loader and, independently, by
// pyelftools (relocate.py) give the same code block.
TEST_F(ProgramTest, RelocatableFixtureMatchesTheIndependentReading)
{
    const std::vector<uint8_t> image = fileBytes(kPrograms + "relocs.o");
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(load(image));
    bool ok = false;
    const std::vector<uint8_t> script = fileBytes(kPrograms + "relocate.py");
    // The script gets the object path and the same two bases as load() and prints the relocated
    // code in hex, a space, then the data size in decimal.
    const QString expected = zav::test::runPython(QString::fromUtf8(reinterpret_cast<const char*>(script.data()),
                                                                    static_cast<int>(script.size())),
                                                  {QString::fromStdString(kPrograms + "relocs.o"), "0x1000", "0x2000"},
                                                  &ok)
                                 .trimmed();
    ASSERT_TRUE(ok) << expected.toStdString();
    const QStringList parts = expected.split(' ');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(hex(program.pCode, program.nCodeSize), parts[0].toStdString());
    EXPECT_EQ(program.nDataSize, parts[1].toUInt());

    // Each word lands in the section its symbol is defined in, and keeps its addend.
    const auto* code = static_cast<const uint8_t*>(program.pCode);
    struct Word {
        const char* what;
        int at;
        uint32_t value;
    };
    const Word kWords[] = {
        {"branch: -2 became -4, the condition kept", 16, 0xEBFFFFFCu},
        {"helper", 20, 0x1008u},
        {"counter", 24, 0x2004u},
        {"buf6 behind the 12 data and 12 zero-part bytes", 28, 0x2018u},
        {"buf4 8 bytes later", 32, 0x2020u},
        {"counter + 4", 36, 0x2008u},
        {"local_data, the data section + 8", 40, 0x2008u},
        {"zeroed, the zero part + 4", 44, 0x2010u},
        {"back, the code section + 12", 48, 0x100Cu},
    };
    for (const Word& w : kWords)
        EXPECT_EQ(get32(code + w.at), w.value) << w.what;
    // 12 initialised data bytes, 12 zero-part bytes, and 12 more that hold buf6 at data offset 24
    // and buf4 at 32, as the words above show.
    EXPECT_EQ(program.nDataSize, 12u + 12u + 12u);
    const auto* data = static_cast<const uint8_t*>(program.pData);
    EXPECT_EQ(get32(data + 4), 0x22222222u);
    EXPECT_EQ(get32(data + 8), 0x33333333u);
    EXPECT_EQ(get32(data + 16), 0u);  // zeroed
    // With header zero left as it is, the init address is the code base itself, without the Thumb
    // bit.
    EXPECT_EQ(program.nInitAddress, 0x1000u);
    EXPECT_EQ(program.pfnInit, nullptr);  // ARM code is never called here
}

TEST_F(ProgramTest, ThumbMarkAndVersionsComeFromSectionHeaderZero)
{
    std::vector<uint8_t> image = fileBytes(kPrograms + "relocs.o");
    // Byte 32 of an ELF32 header is e_shoff, so shoff is where section header zero starts.
    const uint32_t shoff = get32(image.data() + 32);
    // Section header zero has sh_addralign at +32 and sh_entsize at +36; this loader reads them as
    // the Thumb mark and as the version pair, with the required version in the high half and the
    // program's version in the low half.
    put32(image, shoff + 32, 2);
    put32(image, shoff + 36, 0x07D00003);  // needs 2000, is version 3
    ASSERT_TRUE(load(image));
    // The Thumb mark sets bit 0 of the init address: 0x1000 becomes 0x1001.
    EXPECT_EQ(program.nInitAddress, 0x1001u);
    EXPECT_EQ(program.nVersion, 3);
    EXPECT_EQ(program.nRequiredVersion, 2000);
}

TEST_F(ProgramTest, UnknownRelocationTypesAreRefused)
{
    hooks().logLines.clear();
    EXPECT_FALSE(load(fileBytes(kPrograms + "compiled.o")));  // R_ARM_V4BX, R_ARM_CALL
    EXPECT_NE(lastLog().find("Program relocation table has an undefined type."), std::string::npos);
}

TEST_F(ProgramTest, HostileObjectsAreRefused)
{
    const std::vector<uint8_t> good = fileBytes(kPrograms + "relocs.o");
    const uint32_t shoff = get32(good.data() + 32);
    // Section headers: 1 .text, 2 .rel.text, 3 .data, 6 .symtab.
    auto section = [&](int i, int field) { return shoff + 40 * i + field; };
    const uint32_t relAt = get32(good.data() + section(2, 16));
    const uint32_t codeSize = get32(good.data() + section(1, 20));
    // Symbol 13 is counter (global object of .data); its info, other and
    // section index words start at +12.
    const uint32_t counterInfoAt = get32(good.data() + section(6, 16)) + 16 * 13 + 12;
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    const Case kCases[] = {
        {"section table past the end", 32, 0x7FFFFFF0},
        {"code past the end", section(1, 16), static_cast<uint32_t>(good.size()) - 4},
        {"code size huge", section(1, 20), 0xFFFFFFF0},
        {"symbols past the end", section(6, 20), 0x10000},
        {"relocations past the end", section(2, 20), 0x7FFFFFF8},
        {"relocation outside the code", relAt, codeSize - 2},
        {"a symbol of a section that is not loaded", counterInfoAt, 0x00050011},
        {"an undefined symbol", counterInfoAt, 0x00000011},
        {"symbol index past the table", relAt + 4, (200u << 8) | 2},
        {"big-endian", 5, 0x00010102},
        {"another machine", 18, 0x00010003},
        {"shared object", 16, 0x00280003},
    };
    for (const Case& c : kCases) {
        // Each case patches a fresh copy of the good image, so exactly one field is wrong at a
        // time.
        std::vector<uint8_t> image = good;
        put32(image, c.at, c.value);
        EXPECT_FALSE(load(image)) << c.name;
    }
    // Every cut of the file is refused, and none is read past its end.
    for (size_t n = 0; n < good.size(); n += 7)
        EXPECT_FALSE(load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)))) << n;
}

// An executable program in the framework's own relocation format, written by
// hand: code at 0 and data linked at 0x20000000.
struct ExecWriter {
    // Both segments start as 32 zero bytes, so a 4-byte word at offset 30 crosses the end of the
    // code.
    std::vector<uint8_t> code = std::vector<uint8_t>(32, 0);
    std::vector<uint8_t> data = std::vector<uint8_t>(32, 0);
    // ELF dynamic tags: 17 is DT_REL, 18 DT_RELSZ and 19 DT_RELENT; build() appends the zero end
    // tag itself.
    std::vector<std::pair<int32_t, uint32_t>> dynamic;  // without the end tag
    std::vector<uint8_t> relocations;                   // 8-byte entries
    bool withDynamic = true;

    // Each entry is 8 bytes: the linked address of the word to patch, then the type byte and the
    // selector byte, with the last two bytes left zero.
    void entry(uint32_t offset, uint8_t type, uint8_t selector)
    {
        size_t at = relocations.size();
        relocations.resize(at + 8);
        put32(relocations, at, offset);
        relocations[at + 4] = type;
        relocations[at + 5] = selector;
    }

    std::vector<uint8_t> build() const
    {
        // Layout: the 52-byte ELF header, phnum 32-byte program headers, the code, the data, the
        // dynamic segment, then one empty section header. With the dynamic segment, the code
        // starts at 52 + 3 * 32 = 148 and the data at 180.
        const uint32_t phoff = 52, phnum = withDynamic ? 3 : 2;
        const uint32_t codeAt = phoff + 32 * phnum;
        const uint32_t dataAt = codeAt + static_cast<uint32_t>(code.size());
        const uint32_t dynAt = dataAt + static_cast<uint32_t>(data.size());
        std::vector<uint8_t> dyn;
        const uint32_t dynEntries = static_cast<uint32_t>(dynamic.size()) + 1;
        for (const auto& [tag, value] : dynamic) {
            put32(dyn, dyn.size(), static_cast<uint32_t>(tag));
            // DT_REL is rewritten to the table's offset inside the dynamic segment, just after the
            // tags and the end tag. With three tags that is 4 * 8 = 32.
            put32(dyn, dyn.size(), tag == 17 ? dynEntries * 8 : value);
        }
        put32(dyn, dyn.size(), 0);
        put32(dyn, dyn.size(), 0);
        // The relocation table sits inside the dynamic segment, so "table past the segment" can be
        // tested with DT_RELSZ alone.
        dyn.insert(dyn.end(), relocations.begin(), relocations.end());
        const uint32_t shoff = dynAt + static_cast<uint32_t>(dyn.size());

        std::vector<uint8_t> f(52, 0);
        // ELF identification: the magic, 32-bit class, little-endian, version 1. Then type 2
        // (executable), machine 40 (ARM), the header sizes, phnum, and one section header.
        f[0] = 0x7F;
        f[1] = 'E';
        f[2] = 'L';
        f[3] = 'F';
        f[4] = 1;
        f[5] = 1;
        f[6] = 1;
        f[16] = 2;
        f[18] = 40;
        put32(f, 20, 1);
        put32(f, 28, phoff);
        put32(f, 32, shoff);
        f[40] = 52;
        f[42] = 32;
        f[44] = static_cast<uint8_t>(phnum);
        f[46] = 40;
        f[48] = 1;
        auto header = [&](uint32_t type, uint32_t offset, uint32_t vaddr, uint32_t size, uint32_t flags) {
            size_t at = f.size();
            f.resize(at + 32);
            put32(f, at, type);
            put32(f, at + 4, offset);
            put32(f, at + 8, vaddr);
            put32(f, at + 12, vaddr);
            put32(f, at + 16, size);
            put32(f, at + 20, size);
            put32(f, at + 24, flags);
        };
        // PT_LOAD code at address 0, readable and executable, and PT_LOAD data at 0x20000000,
        // readable and writable. The optional PT_DYNAMIC has type 2.
        header(1, codeAt, 0, static_cast<uint32_t>(code.size()), 5);
        header(1, dataAt, 0x20000000, static_cast<uint32_t>(data.size()), 6);
        if (withDynamic)
            header(2, dynAt, 0, static_cast<uint32_t>(dyn.size()), 6);
        f.insert(f.end(), code.begin(), code.end());
        f.insert(f.end(), data.begin(), data.end());
        f.insert(f.end(), dyn.begin(), dyn.end());
        // Section header zero, all zero, at the shoff written into the header.
        f.resize(f.size() + 40, 0);  // section header 0
        return f;
    }
};

TEST_F(ProgramTest, ExecutableRelocationEntries)
{
    ExecWriter w;
    put32(w.data, 0x10, 0x20000008);  // a pointer into the data, as linked
    put32(w.code, 4, 0x00000010);     // a pointer into the code, as linked
    // DT_RELSZ 24 with DT_RELENT 8 covers the three entries added below.
    w.dynamic = {{17, 0}, {18, 24}, {19, 8}};
    w.entry(4, 0xFD, 1);
    w.entry(0, 0xFF, 2);
    w.entry(0x20000010, 0xFD, 2);
    // Code is moved from 0 to 0x1000 and data from 0x20000000 to 0x8000. So the code word 0x10
    // becomes 0x1010, and the data word at linked address 0x20000010 (data offset 0x10) turns
    // 0x20000008 into 0x8008.
    ASSERT_TRUE(load(w.build(), 0x1000, 0x8000));
    EXPECT_EQ(get32(static_cast<const uint8_t*>(program.pCode) + 4), 0x1010u);
    EXPECT_EQ(get32(static_cast<const uint8_t*>(program.pData) + 0x10), 0x8008u);

    ExecWriter plain;
    plain.withDynamic = false;
    // An executable with no dynamic segment has no relocations and still loads.
    EXPECT_TRUE(load(plain.build()));

    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint32_t>> dynamic;
        uint8_t type;
        uint8_t selector;
        uint32_t offset;
        const char* message;
    };
    const Case kRefused[] = {
        {"entry size 12", {{17, 0}, {18, 8}, {19, 12}}, 0xFD, 1, 0, nullptr},
        {"no table", {{18, 8}}, 0xFD, 1, 0, nullptr},
        {"table past the segment", {{17, 0}, {18, 800}}, 0xFD, 1, 0, nullptr},
        {"unknown type", {{17, 0}, {18, 8}}, 0x42, 1, 0, "Program relocation table has an undefined type."},
        {"unknown selector", {{17, 0}, {18, 8}}, 0xFD, 3, 0, "Program relocation table has an undefined symbol."},
        {"word past the code", {{17, 0}, {18, 8}}, 0xFD, 1, 30, nullptr},
    };
    for (const Case& c : kRefused) {
        ExecWriter bad;
        bad.dynamic = c.dynamic;
        bad.entry(c.offset, c.type, c.selector);
        // Clearing the log first makes lastLog() show only this load's messages.
        hooks().logLines.clear();
        EXPECT_FALSE(load(bad.build())) << c.name;
        if (c.message) {
            EXPECT_NE(lastLog().find(c.message), std::string::npos) << c.name;
        }
    }
}

TEST_F(ProgramTest, AnApplicationFromAnArmFileIsNeverRun)
{
    const std::vector<uint8_t> object = fileBytes(kPrograms + "relocs.o");
    writeHost("demo.elf", std::string(object.begin(), object.end()));
    MD_PROGRAM loaded{};
    // writeHost puts the file where the C: path reads it, and loading alone succeeds without
    // setting an init function.
    ASSERT_EQ(mfcProgram_load(u"C:/demo.elf", &loaded), 1);
    EXPECT_EQ(loaded.pfnInit, nullptr);
    EXPECT_EQ(loaded.nCodeAddress, kStandInCodeAddress);
    mfcProgram_unload(&loaded);
    // Creating an application from the same file returns 0, and the log must show both the refusal
    // to run the code and the failed load.
    EXPECT_EQ(mfcApp_createFromFile(u"C:/demo.elf", 0, 0, 0), 0u);
    bool refusedToRun = false;
    for (const std::string& line : hooks().logLines)
        refusedToRun = refusedToRun || line.find("Program code cannot run on this machine") != std::string::npos;
    EXPECT_TRUE(refusedToRun);
    EXPECT_NE(lastLog().find("Could not load applcation"), std::string::npos);
}

}  // namespace
