/*
 * Checks the code pages and the 8- and 16-bit string libraries built on them. A fixture of (page,
 * code, Unicode) lines from glibc iconv is the oracle for every page's conversions, with
 * expectedUnicode applying this framework's deliberate differences. The other cases pick a page
 * with mpCodePage_set or mfcStr_setCodePage and probe multi-byte layout, case tables, number
 * parsing and bounded conversions. mfcStr_* calls follow the page last chosen with
 * mfcStr_setCodePage, so each case chooses one first.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfcstring.h"
#include "fixture_reader.h"

#include <map>
#include <set>

namespace {

using StringTest = KelpTest;

struct OracleEntry {
    int page;
    uint32_t code;
    int unicode;  // -1: the oracle has no mapping
};

// Reads a decimal page, then hexadecimal code and Unicode fields, '-' meaning no mapping: '7 A4 -'
// gives page 7, code 0xA4, unicode -1.
std::vector<OracleEntry> iconvTable()
{
    std::vector<OracleEntry> entries;
    for (const std::string& line : readFixtureLines("codepages_iconv.txt")) {
        std::istringstream in(line);
        OracleEntry e{};
        std::string code, unicode;
        in >> e.page >> code >> unicode;
        e.code = static_cast<uint32_t>(std::stoul(code, nullptr, 16));
        e.unicode = unicode == "-" ? -1 : static_cast<int>(std::stoul(unicode, nullptr, 16));
        entries.push_back(e);
    }
    return entries;
}

// What this framework defines where it knowingly differs from glibc iconv:
// - the ISO 8859 pages give '?' for 0x80-0x9F (no C1 controls);
// - its ISO 8859-7 is the 1987 edition (0xA1 U+02BD, 0xA2 U+02BC, nothing at
//   0xA4, 0xA5, 0xAA);
// - KS X 1001 at the 1992 level: 0xA2E6, 0xA2E7 (1998) and 0xA2E8 (2002) are
//   unassigned;
// - every position without a character converts to '?' (63).
int expectedUnicode(const OracleEntry& e)
{
    // Runs before the page-7 switch, so page 7 codes below 0xA0 also give 63; page 1 lies outside
    // 2-15 and keeps the oracle's values there.
    if (e.page >= 2 && e.page <= 15 && e.code < 0xA0)
        return 63;
    if (e.page == 7) {
        switch (e.code) {
        case 0xA1:
            return 0x02BD;
        case 0xA2:
            return 0x02BC;
        case 0xA4:
        case 0xA5:
        case 0xAA:
            return 63;
        default:
            break;
        }
    }
    if (e.page == 101 && (e.code == 0xA2E6 || e.code == 0xA2E7 || e.code == 0xA2E8))
        return 63;
    return e.unicode < 0 ? 63 : e.unicode;
}

TEST_F(StringTest, EveryCodePageMatchesTheIconvOracle)
{
    auto entries = iconvTable();
    ASSERT_GT(entries.size(), 4000u);
    // Several codes can share one character, so only the first met in fixture order is kept as the
    // reverse target; 63 is skipped because every unassigned position shares it.
    std::map<int, std::map<int, uint32_t>> firstCodeOf;  // page -> unicode -> first code
    int checked = 0;
    for (const OracleEntry& e : entries) {
        const MD_CODE_PAGE* page = mpCodePage_set(e.page);
        ASSERT_NE(page, nullptr) << e.page;
        int expected = expectedUnicode(e);
        ASSERT_EQ(page->pfnToUnicode(e.code), expected) << "page " << e.page << " code " << std::hex << e.code;
        if (expected != 63 && !firstCodeOf[e.page].count(expected))
            firstCodeOf[e.page][expected] = e.code;
        ++checked;
    }
    // Round trip: every character comes back to its (first) code. Page 1
    // converts back only units up to 0xFF.
    for (const auto& [pageId, codes] : firstCodeOf) {
        const MD_CODE_PAGE* page = mpCodePage_set(pageId);
        for (const auto& [unicode, code] : codes) {
            // Page 1 converts back only units up to 0xFF; higher ones expect 63 instead of their
            // code.
            uint32_t expected = (pageId == 1 && unicode > 0xFF) ? 63u : code;
            ASSERT_EQ(page->pfnFromUnicode(static_cast<MD_WCHAR>(unicode)), expected)
                << "page " << pageId << " U+" << std::hex << unicode;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(entries.size()));
}

TEST_F(StringTest, AsciiIsUnchangedOnEveryPage)
{
    // Page 8 is left out: it converts 'A' to 63 both ways, though its case mapping still raises
    // 'a' to 'A'.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 9, 15, 101, 102, 103, 104, 201}) {
        const MD_CODE_PAGE* page = mpCodePage_set(id);
        for (uint32_t c = 0; c < 0x80; ++c) {
            ASSERT_EQ(page->pfnToUnicode(c), c) << id;
            ASSERT_EQ(page->pfnFromUnicode(static_cast<MD_WCHAR>(c)), c) << id;
        }
    }
    const MD_CODE_PAGE* page8 = mpCodePage_set(8);
    EXPECT_EQ(page8->pfnToUnicode('A'), 63);
    EXPECT_EQ(page8->pfnFromUnicode(u'A'), 63u);
    EXPECT_EQ(page8->pfnToUpper('a'), 'A');
}

// Hangul outside page 101's set, Hanja and unused positions all come out as 63 in either
// direction.
TEST_F(StringTest, KsX1001EdgeCases)
{
    const MD_CODE_PAGE* ks = mpCodePage_set(101);
    EXPECT_EQ(ks->pfnToUnicode(0xB0A1), 0xAC00);
    EXPECT_EQ(ks->pfnFromUnicode(0xAC00), 0xB0A1u);
    EXPECT_EQ(ks->pfnFromUnicode(0xD7A3), 63u);  // not among the 2,350
    EXPECT_EQ(ks->pfnFromUnicode(0x00B7), 0xA1A4u);
    EXPECT_EQ(ks->pfnFromUnicode(0x4E00), 63u);
    EXPECT_EQ(ks->pfnToUnicode(0xB0FF), 63);
    EXPECT_EQ(ks->pfnToUnicode(0xADA1), 63);
    EXPECT_EQ(ks->pfnToUnicode(0xCAA1), 63);  // Hanja rows are not converted
}

// The text is 'A', the two bytes 0xB0 0xA1, then 'B': four bytes, three characters, three wide
// units; strSize of the wide form is 4, its byte length back on this page. With final argument 1,
// charAt reads the character at byte 1 (size 2); with 0, offset 3 yields that same character
// starting at 1, and offset 0 gives -1.
TEST_F(StringTest, EightBitStringsOnTheKoreanPage)
{
    ASSERT_NE(mfcStr_setCodePage(101), nullptr);
    EXPECT_EQ(mfcStr_getCodePage(), 101);
    const char text[] =
        "A\xB0\xA1"
        "B";
    MD_WCHAR wide[8];
    mfcWStr_fromStr(wide, text);
    EXPECT_EQ(mfcWStr_cmp(wide,
                          u"A\xAC00"
                          u"B"),
              0);
    char back[8];
    mfcWStr_toStr(back, wide);
    EXPECT_STREQ(back, text);
    EXPECT_EQ(mfcWStr_strCharCount(text), 3);
    EXPECT_EQ(mfcWStr_strSize(wide), 4);

    MD_CHAR_INFO info{};
    EXPECT_EQ(mfcStr_charAt(text, 1, &info, 1), 0xB0A1);
    EXPECT_EQ(info.nSize, 2);
    EXPECT_EQ(mfcStr_charAt(text, 3, &info, 0), 0xB0A1);
    EXPECT_EQ(info.nPosition, 1);
    EXPECT_EQ(mfcStr_charAt(text, 0, &info, 0), -1);

    // A lone lead byte before the terminator is one character.
    const char lone[] = "ab\xB0";
    // A lead byte right before the terminator counts as one byte and converts to '?' without
    // consuming the terminator.
    EXPECT_EQ(mfcStr_charSize(lone + 2), 1);
    EXPECT_EQ(mfcWStr_strCharCount(lone), 3);
    MD_WCHAR loneWide[8];
    mfcWStr_fromStr(loneWide, lone);
    EXPECT_EQ(mfcWStr_cmp(loneWide, u"ab?"), 0);

    // Setting an unknown page changes nothing.
    testing::internal::CaptureStderr();
    // An unknown page returns nullptr, reports on stderr and leaves page 101 current.
    EXPECT_EQ(mfcStr_setCodePage(300), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mpCodePage_set"), std::string::npos);
    EXPECT_EQ(mfcStr_getCodePage(), 101);
}

// On page 104, 0x81 'A' is one character, so mfcStr_str and mfcStr_rstr skip that 'A' while
// mfcStr_chr is expected to return it at text + 2; prevCharSize gives 2 before 'y' and 1 before
// 0x81.
TEST_F(StringTest, ShiftJisLayoutFindsOnlyAtCharacterStarts)
{
    mfcStr_setCodePage(104);
    EXPECT_EQ(mfcStr_charSize("\xB1"), 1);
    EXPECT_EQ(mfcStr_charSize("\x81\x40"), 2);
    const char text[] =
        "x\x81"
        "Ay";  // 0x81 0x41 is one character
    EXPECT_EQ(mfcStr_str(text, "A"), nullptr);
    EXPECT_EQ(mfcStr_chr(text, 'A'), text + 2);
    EXPECT_EQ(mfcStr_rstr(text, "A"), nullptr);
    EXPECT_EQ(mfcStr_str(text, "y"), text + 3);
    EXPECT_EQ(mfcStr_prevCharSize(text, text + 3), 2);
    EXPECT_EQ(mfcStr_prevCharSize(text, text + 1), 1);
    // Case mapping leaves the trail byte alone.
    char word[] =
        "a\x81"
        "ab";
    // The 'a' after 0x81 is a trail byte and stays lower case.
    mfcStr_upr(word);
    EXPECT_STREQ(word,
                 "A\x81"
                 "aB");
}

// Rows are page, code, expected lower and upper; codes with no partner on their page map to
// themselves both ways.
TEST_F(StringTest, SingleByteCaseTables)
{
    struct Case {
        int page;
        uint8_t code;
        uint8_t lower;
        uint8_t upper;
    };
    const Case kCases[] = {
        {2, 0xA1, 0xB1, 0xA1},                          // A with ogonek
        {2, 0xB1, 0xB1, 0xA1},  {9, 0xDD, 'i', 0xDD},   // dotted capital I lowers to ASCII i
        {9, 0xFF, 0xFF, 0xFF},                          // y diaeresis has no capital on page 9
        {1, 0xFF, 0xFF, 0xFF},  {1, 0xB5, 0xB5, 0xB5},  // micro sign
        {1, 0xC9, 0xE9, 0xC9},  {1, 0xDF, 0xDF, 0xDF},  // sharp s
        {5, 0xB0, 0xD0, 0xB0},                          // Cyrillic A
        {7, 0xC1, 0xE1, 0xC1},                          // Greek alpha
        {15, 0xBC, 0xBD, 0xBC},                         // OE ligature
        {1, 'Q', 'q', 'Q'},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.page);
        SCOPED_TRACE(c.code);
        const MD_CODE_PAGE* page = mpCodePage_set(c.page);
        EXPECT_EQ(page->pfnToLower(c.code), c.lower);
        EXPECT_EQ(page->pfnToUpper(c.code), c.upper);
    }
    // The i-functions fold through page 2's tables, so 0xA1 and 0xB1 match; mfcStr_icmp returns
    // exactly -1 for the smaller string and mfcStr_irstr returns the last match.
    mfcStr_setCodePage(2);
    EXPECT_EQ(mfcStr_icmp("\xA1"
                          "bc",
                          "\xB1"
                          "BC"),
              0);
    EXPECT_EQ(mfcStr_icmp("abc", "abd"), -1);
    EXPECT_EQ(mfcStr_nicmp("abcX", "ABCy", 3), 0);
    EXPECT_STREQ(mfcStr_istr("xx\xB1Yz", "\xA1y"), "\xB1Yz");
    EXPECT_STREQ(mfcStr_ichr("abCd", 'c'), "Cd");
    EXPECT_STREQ(mfcStr_irstr("abAB", "ab"), "AB");
}

// One page-201 character can span several bytes. In the five-byte text, the character ending at
// the end is 0xB3 0xE8 0xB3 (3 bytes) and the one ending at byte 2 is 0xA4 0xA1.
TEST_F(StringTest, DevanagariClusters)
{
    mfcStr_setCodePage(201);
    EXPECT_EQ(mfcStr_charSize("\xB3\xE8\xB3\xDA"), 4);  // KA VIRAMA KA vowel sign
    EXPECT_EQ(mfcStr_charSize("\xA4\xA1\xB3"), 2);      // vowel + sign
    EXPECT_EQ(mfcStr_charSize("\xA0"), 1);
    const char text[] = "\xA4\xA1\xB3\xE8\xB3";
    EXPECT_EQ(mfcStr_prevCharSize(text, text + 5), 3);
    EXPECT_EQ(mfcStr_prevCharSize(text, text + 2), 2);
    const char16_t wide[] = u"\x0915\x094D\x0937";
    EXPECT_EQ(mfcWStr_charSize(wide), 1);  // the 16-bit library stays on page 1
}

// Parsers skip leading non-number characters, take a '-', skip commas among the digits and stop at
// anything else; mfcStr_atou drops the sign. mfcStr_atox stops at the 'x' of '0x1A', giving 0, but
// skips 'zz' to read 1aF.
TEST_F(StringTest, NumberParsing)
{
    EXPECT_EQ(mfcStr_atoi("abc-1,234d"), -1234);
    EXPECT_EQ(mfcStr_atou("abc-1,234d"), 1234);
    EXPECT_EQ(mfcStr_atox("0x1A"), 0);
    EXPECT_EQ(mfcStr_atox("zz1aF!"), 0x1AF);
    EXPECT_EQ(mfcStr_atoi(nullptr), 0);
    EXPECT_EQ(mfcStr_atoi("none"), 0);
    // Long numbers wrap in unsigned arithmetic instead of overflowing.
    EXPECT_EQ(mfcStr_atoi("4294967297"), 1);
    EXPECT_EQ(mfcStr_atoi("-2147483648"), INT32_MIN);
    EXPECT_EQ(mfcStr_atox("123456789ABCDEF"), static_cast<int32_t>(0x89ABCDEF));
    EXPECT_EQ(mfcWStr_atoi(u"x-12,5"), -125);
    EXPECT_EQ(mfcWStr_atox(u"ff"), 255);
}

TEST_F(StringTest, SixteenBitLibrary)
{
    MD_WCHAR buf[32] = u"Straße";
    EXPECT_EQ(mfcWStr_len(buf), 6);
    EXPECT_EQ(mfcWStr_len(nullptr), -1);
    // U+00DF has no single-unit capital, so mfcWStr_upr leaves it.
    mfcWStr_upr(buf);
    EXPECT_EQ(mfcWStr_cmp(buf, u"STRAßE"), 0);
    // These pairs are not one fixed offset apart: U+00FF with U+0178, U+01C4 lowering past U+01C5
    // to U+01C6, and U+0139/U+013A where the capital is odd.
    EXPECT_EQ(mfcWStr_chrUpper(0x00FF), 0x0178);
    EXPECT_EQ(mfcWStr_chrLower(0x0178), 0x00FF);
    EXPECT_EQ(mfcWStr_chrLower(0x0410), 0x0430);
    EXPECT_EQ(mfcWStr_chrLower(0x0401), 0x0451);
    EXPECT_EQ(mfcWStr_chrUpper(0x03C2), 0x03C2);  // final sigma stays
    EXPECT_EQ(mfcWStr_chrUpper(0x03AC), 0x0386);
    EXPECT_EQ(mfcWStr_chrLower(0x01C4), 0x01C6);
    EXPECT_EQ(mfcWStr_chrUpper(0x01DD), 0x018E);
    EXPECT_EQ(mfcWStr_chrLower(0x0531), 0x0561);
    EXPECT_EQ(mfcWStr_chrLower(0x0139), 0x013A);
    EXPECT_EQ(mfcWStr_chrUpper(0x013A), 0x0139);
    EXPECT_EQ(mfcWStr_icmp(u"ÄBC", u"äbc"), 0);
    EXPECT_EQ(mfcWStr_cmp(nullptr, u"a"), -1);
    EXPECT_EQ(mfcWStr_cmp(nullptr, nullptr), 0);

    // Overlapping copies are allowed.
    MD_WCHAR overlap[16] = u"abcdef";
    // Overlapping copies behave like memmove: 'abcdef' written at index 2 gives 'ababcdef'.
    mfcWStr_cpy(overlap + 2, overlap);
    EXPECT_EQ(mfcWStr_cmp(overlap, u"ababcdef"), 0);
    MD_WCHAR n[8];
    mfcWStr_fill(n, u'x', 8);
    // mfcWStr_ncpy pads with zeros up to the count, so indices 2-4 are zeroed and index 5 keeps
    // its 'x'.
    mfcWStr_ncpy(n, u"ab", 5);
    EXPECT_EQ(n[2], 0);
    EXPECT_EQ(n[4], 0);
    EXPECT_EQ(n[5], u'x');
    MD_WCHAR cat[16] = u"ab";
    mfcWStr_ncat(cat, u"cdef", 2);
    EXPECT_EQ(mfcWStr_cmp(cat, u"abcd"), 0);
    const MD_WCHAR* hello = u"hello";
    EXPECT_EQ(mfcWStr_str(hello, u"ll"), hello + 2);
    const MD_WCHAR* abab = u"abAB";
    // rstr finds the last exact match, here at the start; irstr ignores case and finds index 2.
    EXPECT_EQ(mfcWStr_rstr(abab, u"ab"), abab);
    EXPECT_EQ(mfcWStr_irstr(abab, u"ab"), abab + 2);
    EXPECT_EQ(mfcWStr_istr(abab, u"AB"), abab);
}

// Sizes include the terminator and characters are never split: 4 bytes hold 'A', 0xB0 0xA1 and the
// terminator, so the second syllable is dropped whole; 3 wide units hold 'ab' plus terminator.
TEST_F(StringTest, BoundedConversions)
{
    mfcStr_setCodePage(101);
    char small[4];
    mfcWStr_toStrN(small, sizeof small, u"A\xAC00\xAC00");
    EXPECT_STREQ(small, "A\xB0\xA1");  // the second syllable does not fit whole
    MD_WCHAR wide[3];
    mfcWStr_fromStrN(wide, 3, "abcdef");
    EXPECT_EQ(mfcWStr_cmp(wide, u"ab"), 0);
}

}  // namespace
