/*
 * Checks calendar day numbers against a committed table, then rectangle-list set operations, UTF-8
 * conversion, the trigonometric tables and language-string resolution. Helper functions turn a
 * rectangle list into plain coordinate vectors, so results can be compared whole, summed into
 * areas or tested for overlap. Rectangles use inclusive coordinates, so 0 to 9 spans 10 cells. The
 * UTF-8 and trigonometry tests use plain TEST because they need no running kernel.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfclangstr.h"
#include "doreriv/code/source/mfcrectlist.h"
#include "doreriv/code/source/mfcstring.h"
#include "fixture_reader.h"

#include <cmath>

namespace {

// ---- Day numbers against Python's datetime ------------------------------------------

using CalendarTest = KelpTest;

TEST_F(CalendarTest, DayNumbersAndWeekdaysMatchDatetime)
{
    auto lines = readFixtureLines("daynumbers.txt");
    // The floor on the line count makes a missing fixture fail, because readFixtureLines returns
    // an empty list when the file cannot be opened.
    ASSERT_GT(lines.size(), 400u);
    // Each line holds year, month, day, day number and weekday, and the day number must convert
    // back to the same date.
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int y, m, d, number, weekday;
        in >> y >> m >> d >> number >> weekday;
        ASSERT_EQ(mfcKernel_getDayNumber(y, m, d), number) << line;
        ASSERT_EQ(mfcKernel_getDayOfWeek(y, m, d), weekday) << line;
        MD_DATETIME date{};
        int32_t month = 0, day = 0;
        ASSERT_EQ(mfcKernel_dayNumberToDate(number, &date, &month, &day), 1);
        ASSERT_EQ(date.nYear, y) << line;
        ASSERT_EQ(month, m) << line;
        ASSERT_EQ(day, d) << line;
    }
}

// ---- Rectangle lists -----------------------------------------------------------------------

using RectTest = KelpTest;

// Collects entries by index until getAt returns null at the end of the list.
std::vector<std::vector<int>> rects(MD_HRECTLIST list)
{
    std::vector<std::vector<int>> out;
    for (int i = 0; const MD_RECT* r = mfcRectList_getAt(list, i); ++i)
        out.push_back({r->nLeft, r->nTop, r->nRight, r->nBottom});
    return out;
}

long area(MD_HRECTLIST list)
{
    long total = 0;
    // Coordinates are inclusive, so each side is right - left + 1 cells long.
    for (auto& r : rects(list))
        total += static_cast<long>(r[2] - r[0] + 1) * (r[3] - r[1] + 1);
    return total;
}

bool disjoint(MD_HRECTLIST list)
{
    auto all = rects(list);
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            auto& a = all[i];
            auto& b = all[j];
            // Two rectangles are apart only if, on some axis, one ends strictly before the other
            // begins; sharing an edge cell counts as overlap.
            if (!(a[2] < b[0] || a[3] < b[1] || b[2] < a[0] || b[3] < a[1]))
                return false;
        }
    return true;
}

TEST_F(RectTest, SubtractLeavesFourPiecesInOrder)
{
    // Removing the 2x2 hole from the 6x6 square leaves four pieces in this order: rows 4-5 across
    // the full width, then the right strip and the left strip of rows 2-3, then rows 0-1.
    MD_RECT outer{0, 0, 5, 5};
    MD_RECT hole{2, 2, 3, 3};
    MD_HRECTLIST list = mfcRectList_create(&outer);
    ASSERT_EQ(mfcRectList_subtractRect(list, &hole), 1);
    EXPECT_EQ(rects(list), (std::vector<std::vector<int>>{{0, 4, 5, 5}, {4, 2, 5, 3}, {0, 2, 1, 3}, {0, 0, 5, 1}}));
    mfcRectList_destroy(list);
}

TEST_F(RectTest, IncludeKeepsTheUnionFreeOfOverlap)
{
    // The squares overlap in 5..9 on both axes, which is 25 cells, so the union covers 175 cells
    // and no two pieces overlap.
    MD_RECT a{0, 0, 9, 9};
    MD_RECT b{5, 5, 14, 14};
    MD_HRECTLIST list = mfcRectList_create(&a);
    mfcRectList_includeRect(list, &b);
    EXPECT_TRUE(disjoint(list));
    EXPECT_EQ(area(list), 100 + 100 - 25);
    MD_RECT c{-3, 2, 20, 3};
    mfcRectList_includeRect(list, &c);
    EXPECT_TRUE(disjoint(list));
    mfcRectList_destroy(list);
}

TEST_F(RectTest, IntersectClipCopyAndIndex)
{
    MD_RECT a{0, 0, 9, 9};
    MD_RECT b{5, 5, 20, 20};
    MD_HRECTLIST one = mfcRectList_create(&a);
    MD_HRECTLIST two = mfcRectList_create(&b);
    // intersect keeps in one only what two also covers, and getAt(1) returning null shows that the
    // result is a single rectangle. Clipping it to 7..30 by 0..8 then trims it to 7..9 by 5..8.
    ASSERT_EQ(mfcRectList_intersect(one, two), 1);
    EXPECT_EQ(rects(one), (std::vector<std::vector<int>>{{5, 5, 9, 9}}));
    EXPECT_EQ(mfcRectList_getAt(one, 1), nullptr);
    MD_RECT clip{7, 0, 30, 8};
    mfcRectList_clipRect(one, &clip);
    EXPECT_EQ(rects(one), (std::vector<std::vector<int>>{{7, 5, 9, 8}}));
    MD_RECT extra{100, 100, 101, 101};
    mfcRectList_addRect(two, &extra);
    // copy replaces the contents of one with those of two, so subtracting two afterwards leaves
    // nothing.
    mfcRectList_copy(one, two);
    EXPECT_EQ(rects(one), (std::vector<std::vector<int>>{{5, 5, 20, 20}, {100, 100, 101, 101}}));
    mfcRectList_subtract(one, two);
    EXPECT_TRUE(rects(one).empty());
    // A null rectangle and a null list handle each fail and log.
    EXPECT_EQ(mfcRectList_addRect(one, nullptr), 0);
    EXPECT_NE(lastLog().find("pRect is NULL"), std::string::npos);
    EXPECT_EQ(mfcRectList_unite(one, nullptr), 0);
    EXPECT_NE(lastLog().find("hUniRL is not valid handle"), std::string::npos);
    mfcRectList_destroy(one);
    mfcRectList_destroy(two);
}

TEST_F(RectTest, ManyNodesSpillToTheHeap)
{
    MD_HRECTLIST list = mfcRectList_create(nullptr);
    // 200 one-cell rectangles at even x never touch, so none of them merge; a single cut over row
    // 0 from 0 to 1000 then removes them all.
    for (int i = 0; i < 200; ++i) {
        MD_RECT r{i * 2, 0, i * 2, 0};
        ASSERT_EQ(mfcRectList_addRect(list, &r), 1);
    }
    MD_RECT cut{0, 0, 1000, 0};
    mfcRectList_subtractRect(list, &cut);
    EXPECT_TRUE(rects(list).empty());
    mfcRectList_destroy(list);
}

// ---- UTF-8 -------------------------------------------------------------------------------

TEST(Utf8Test, EncodeAndDecode)
{
    char out[16];
    // U+00E9 takes two bytes, U+AC00 three, and U+07FF is the last two-byte value, so the mixed
    // string needs 1+2+3 = 6 bytes. Null input gives -1 or null.
    EXPECT_STREQ(mfcUtf8_encode(out, u"\x00E9"), "\xC3\xA9");
    EXPECT_STREQ(mfcUtf8_encode(out, u"\xAC00"), "\xEA\xB0\x80");
    EXPECT_STREQ(mfcUtf8_encode(out, u"a\x07FF"), "a\xDF\xBF");
    MD_WCHAR w[8];
    mfcUtf8_decode(w, "\xC3\xA9");
    EXPECT_EQ(w[0], 0x00E9);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(mfcUtf8_getEncodedSize(u"a\x00E9\xAC00"), 6);
    EXPECT_EQ(mfcUtf8_getCharCount("a\xC3\xA9\xEA\xB0\x80"), 3);
    EXPECT_EQ(mfcUtf8_getEncodedSize(nullptr), -1);
    EXPECT_EQ(mfcUtf8_encode(nullptr, u"x"), nullptr);
}

TEST(Utf8Test, CutSequencesAndFourByteLeads)
{
    MD_WCHAR w[8];
    // A three-byte lead cut off by the terminator is dropped. A four-byte sequence becomes a
    // single U+FFFD, after which decoding continues with z. Counting "a\xEA" still counts the cut
    // lead as a character.
    mfcUtf8_decode(w, "ab\xEA\xB0");  // cut short by the terminator
    EXPECT_EQ(mfcWStr_cmp(w, u"ab"), 0);
    mfcUtf8_decode(w, "\xF0\x9F\x98\x80z");
    EXPECT_EQ(mfcWStr_cmp(w, u"\xFFFDz"), 0);
    EXPECT_EQ(mfcUtf8_getCharCount("a\xEA"), 2);
    char small[4];
    // With 4 bytes, "a" plus a three-byte character plus the terminator would need 5, so the
    // character is left out whole.
    mfcUtf8_encodeN(small, sizeof small, u"a\xAC00");
    EXPECT_STREQ(small, "a");  // a character is never split
}

// ---- Trigonometry and language strings ----------------------------------------------------

TEST(TrigTest, TableValues)
{
    // Values are scaled by 1024 and angles taken modulo 360: -4000 + 12*360 = 320. The cosine
    // table pointer is 360 entries past the sine table pointer.
    EXPECT_EQ(mfcTrig_sin(-90), -1024);
    EXPECT_EQ(mfcTrig_cos(360), 1024);
    EXPECT_EQ(mfcTrig_sin(30), 512);
    EXPECT_EQ(mfcTrig_cos(-4000), mfcTrig_cos(320));
    EXPECT_EQ(mfcTrig_getCosTable(), mfcTrig_getSinTable() + 360);
    for (int d = 0; d < 360; ++d) {
        ASSERT_EQ(mfcTrig_getSinTable()[d], std::lround(1024 * std::sin(d * M_PI / 180))) << d;
        ASSERT_EQ(mfcTrig_getCosTable()[d], std::lround(1024 * std::cos(d * M_PI / 180))) << d;
    }
}

TEST_F(KelpTest, LanguageStrings)
{
    // The descriptor holds kLangStrMagic, two texts and a count of 2. Language 5 is past that
    // count and resolves to text 0, while a plain string resolves to itself.
    static const MD_WCHAR* const kTexts[] = {u"Start", u"시작"};
    static const MD_LANG_STRING kDescriptor = {kLangStrMagic, kTexts, 2};
    EXPECT_EQ(mfcLangStr_getLanguage(), 0);
    EXPECT_EQ(mfcLangStr_resolve(&kDescriptor), kTexts[0]);
    mfcLangStr_setLanguage(1);
    EXPECT_EQ(mfcLangStr_resolve(&kDescriptor), kTexts[1]);
    mfcLangStr_setLanguage(5);  // beyond the descriptor: language 0
    EXPECT_EQ(mfcLangStr_resolve(&kDescriptor), kTexts[0]);
    const MD_WCHAR* plain = u"plain";
    EXPECT_EQ(mfcLangStr_resolve(plain), plain);
    EXPECT_EQ(mfcLangStr_resolve(nullptr), nullptr);
    // A plain string's size is its bytes including the terminator, 5*2 + 2 = 12; a descriptor's
    // size is the descriptor's own size.
    EXPECT_EQ(mfcLangStr_getSize(plain), 12);
    EXPECT_EQ(mfcLangStr_getSize(nullptr), 0);
    EXPECT_EQ(mfcLangStr_getSize(&kDescriptor), static_cast<int32_t>(sizeof(MD_LANG_STRING)));
    MD_WCHAR copy[8];
    EXPECT_EQ(mfcLangStr_copy(copy, plain), 1);
    EXPECT_EQ(mfcWStr_cmp(copy, plain), 0);
    EXPECT_EQ(mfcLangStr_copy(copy, nullptr), 0);
}

}  // namespace
