/*
 * Compares the framework's printf-style formatter with reference output and with its own rules. A
 * fixture file supplies lines of format, argument kind, argument and expected text, split on tabs;
 * the kind decides which C type the argument is passed as, since a variadic formatter reads each
 * argument by type. The other tests cover rules that differ from the standard, cutting the output
 * to the buffer, refusals that return -1, and the 16-bit form, where %s and %S swap roles.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfcstring.h"
#include "fixture_reader.h"

#include <cstring>

namespace {

using PrintfTest = KelpTest;

// Splits on every tab and keeps empty fields, so two tabs in a row give an empty field between
// them and a trailing tab gives an empty last field.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

TEST_F(PrintfTest, StandardSubsetMatchesGlibc)
{
    auto lines = readFixtureLines("printf_glibc.txt");
    // Guards against a missing or truncated reference file, which would otherwise pass with no
    // cases at all.
    ASSERT_GT(lines.size(), 1000u);
    char buf[256];
    for (const std::string& line : lines) {
        auto f = split(line);
        ASSERT_EQ(f.size(), 4u) << line;
        const char* format = f[0].c_str();
        const std::string& kind = f[1];
        // The argument must be passed as the type the line names because the formatter reads
        // variadic arguments by type; %c takes an int, as %i does.
        if (kind == "i" || kind == "c")
            mfcStr_sprintf(buf, sizeof buf, format, static_cast<int>(std::stol(f[2])));
        else if (kind == "u")
            mfcStr_sprintf(buf, sizeof buf, format, static_cast<unsigned>(std::stoul(f[2])));
        else if (kind == "f")
            mfcStr_sprintf(buf, sizeof buf, format, std::stod(f[2]));
        else
            mfcStr_sprintf(buf, sizeof buf, format, f[2].c_str());
        ASSERT_EQ(std::string(buf), f[3]) << "format " << f[0] << " value " << f[2];
    }
}

struct Case {
    const char* name;
    std::string expected;
    int result;
};

std::string fmt(const char* format, ...)
{
    char buf[128];
    va_list args;
    va_start(args, format);
    mfcStr_vsprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

TEST_F(PrintfTest, FrameworkRules)
{
    EXPECT_EQ(fmt("%5d", -42), "  -42");
    EXPECT_EQ(fmt("%-5d|", -42), "-42  |");
    EXPECT_EQ(fmt("%05d", -42), "-0042");
    EXPECT_EQ(fmt("%.3d", 7), "007");
    EXPECT_EQ(fmt("%08.3d", 5), "000005");  // zeros: the larger of precision and padding
    EXPECT_EQ(fmt("%x", -1), "ffffffff");
    EXPECT_EQ(fmt("%.0f", 2.5), "3");  // half up
    EXPECT_EQ(fmt("%5.0f", 3.0), "    3");
    EXPECT_EQ(fmt("%.12f", 0.5), "0.500000000000");
    EXPECT_EQ(fmt("%.1s", "abc"), "a");
    EXPECT_EQ(fmt("%5s", "abc"), "  abc");
    EXPECT_EQ(fmt("a%eb%d", 5), "ab5");  // unknown conversion takes no argument
    EXPECT_EQ(fmt("%.0d", 0), "0");
    // * takes the width from the argument before the value: 4 pads 1 to four columns, and 3
    // left-aligns 2 in three.
    EXPECT_EQ(fmt("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
    EXPECT_EQ(fmt("%*d", -4, 1), "1");  // negative width gives no padding
    // The # flag adds no prefix here.
    EXPECT_EQ(fmt("%#x", 255), "ff");
    // Narrow output drops the wide unit and keeps A and B.
    EXPECT_EQ(fmt("%S",
                  u"A\xAC00"
                  u"B"),
              "AB");
    // %C with the same unit prints nothing.
    EXPECT_EQ(fmt("%C", 0xAC00), "");
    EXPECT_EQ(fmt("%5S|",
                  u"\xAC00"
                  u"ab"),
              "  ab|");  // dropped units still count
    // A lone % at the end is dropped.
    EXPECT_EQ(fmt("abc%"), "abc");
    EXPECT_EQ(fmt("%-08.2f|", -1.5), "-0001.50|");  // "0" wins over "-" for reals
    EXPECT_EQ(fmt("%5c|", 'A'), "A|");              // width ignored on %c
    int count = 0;
    short shortCount = 0;
    // %n and %hn each store the count so far, 3, into an int and into a short, and print nothing
    // themselves.
    EXPECT_EQ(fmt("abc%n%hnde", &count, &shortCount), "abcde");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(shortCount, 3);
}

TEST_F(PrintfTest, PointersPrintWhole)
{
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFF12345678ull));
    // %p prints all 64 bits in lowercase hex, with no prefix and no leading zeros.
    EXPECT_EQ(fmt("%p", p), "ffffffff12345678");
    EXPECT_EQ(fmt("%p", reinterpret_cast<void*>(static_cast<uintptr_t>(0x80000000u))), "80000000");
}

TEST_F(PrintfTest, OutputIsCutToTheBuffer)
{
    char buf[6];
    std::memset(buf, 'Z', sizeof buf);
    // With size 4, only three characters and the terminator are written and 3 is returned; buf[4]
    // stays untouched.
    EXPECT_EQ(mfcStr_sprintf(buf, 4, "%s", "abcdef"), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'Z');
    // Size 1 leaves room only for the terminator.
    EXPECT_EQ(mfcStr_sprintf(buf, 1, "%d", 12345), 0);
    EXPECT_STREQ(buf, "");
    // A null buffer, a null format or a size of 0 is refused with -1.
    EXPECT_EQ(mfcStr_sprintf(nullptr, 4, "x"), -1);
    EXPECT_EQ(mfcStr_sprintf(buf, sizeof buf, nullptr), -1);
    EXPECT_EQ(mfcStr_sprintf(buf, 0, "x"), -1);
    // Outside text is data, never a format.
    const char* outside = "%s%s%n";
    char wide[16];
    EXPECT_EQ(mfcStr_sprintf(wide, sizeof wide, "%s", outside), 6);
    EXPECT_STREQ(wide, "%s%s%n");
}

TEST_F(PrintfTest, SixteenBitForm)
{
    MD_WCHAR buf[32];
    // In this form %s takes a UTF-16 string and %S a narrow one; the output is 1+1+1+2+1+2 = 8
    // units.
    EXPECT_EQ(mfcWStr_sprintf(buf, 32, "%c%s-%S=%d", 0xB0, u"\xAC00", "ab", 12), 8);
    EXPECT_EQ(mfcWStr_cmp(buf, u"\x00B0\xAC00-ab=12"), 0);
    MD_WCHAR small[4];
    // Four units hold three characters and the terminator.
    EXPECT_EQ(mfcWStr_sprintf(small, 4, "%s", u"abcdef"), 3);
    EXPECT_EQ(mfcWStr_cmp(small, u"abc"), 0);
}

}  // namespace
