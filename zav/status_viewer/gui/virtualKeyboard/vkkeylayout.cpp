/*
 * Holds the on-screen keyboard's key table as constant data and answers lookups on it. A table of
 * rows gives each key's rectangle, and four text tables, one per layout, give what each key types.
 * layoutFor picks a table from the Korean and shift states, folder names the table's image folder,
 * and keyText reads one cell after a range check. Nothing here is mutable, so every call is a
 * plain lookup.
 */
#include "vkkeylayout.h"

#include <array>

namespace vkLayout {
namespace {

// One keyboard row: keys firstKey to firstKey + count - 1, laid out left to right from x, all
// sharing y and height.
struct Row {
    int firstKey;  // index of the row's first key
    int count;
    int x;  // x of the first key
    int y;
    int height;
};

constexpr int kKeyPitch = 78;  // keys of one row follow each other every 78 px
// The rows cover indices 0..55 without gaps: 0 + 13, 13 + 13, 26 + 11, 37 + 11, 48 + 8. For
// example, index 15 lies in row 2 with n = 2, so its x is 5 + 2 * 78 = 161.
constexpr std::array<Row, 5> kRows = {{
    {0, 13, 5, 9, 48},
    {13, 13, 5, 57, 56},
    {26, 11, 46, 113, 56},
    {37, 11, 83, 169, 56},
    {48, 8, 5, 225, 56},
}};

// Row 5 keys are of different widths: x and width of keys 49..56.
constexpr std::array<std::array<int, 2>, 8> kBottomRow = {{
    {5, 115},
    {120, 78},
    {198, 78},
    {276, 312},
    {588, 78},
    {666, 78},
    {744, 78},
    {822, 197},
}};

using Table = std::array<const char16_t*, kKeyCount>;

// clang-format off
constexpr Table kEnglishNormal = {
    u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0", u"-", u"=", u"close",
    u"q", u"w", u"e", u"r", u"t", u"y", u"u", u"i", u"o", u"p", u"[", u"]", u"\\",
    u"a", u"s", u"d", u"f", u"g", u"h", u"j", u"k", u"l", u";", u"backspace",
    u"z", u"x", u"c", u"v", u"b", u"n", u"m", u",", u".", u"/", u"del",
    u"shift", u"`", u"'", u" ", u"K/E", u"left_arrow", u"right_arrow", u"\n",
};
// Same cell order as kEnglishNormal; each cell holds what that key types with shift.
constexpr Table kEnglishShifted = {
    u"!", u"@", u"#", u"$", u"%", u"^", u"&", u"*", u"(", u")", u"_", u"+", u"close",
    u"Q", u"W", u"E", u"R", u"T", u"Y", u"U", u"I", u"O", u"P", u"{", u"}", u"|",
    u"A", u"S", u"D", u"F", u"G", u"H", u"J", u"K", u"L", u":", u"backspace",
    u"Z", u"X", u"C", u"V", u"B", u"N", u"M", u"<", u">", u"?", u"del",
    u"shift", u"~", u"\"", u" ", u"K/E", u"left_arrow", u"right_arrow", u"\n",
};
// The Korean tables keep the digits, punctuation and function keys of the English ones in the same
// cells; only the letter cells differ.
constexpr Table kKoreanNormal = {
    u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0", u"-", u"=", u"close",
    u"\u3142", u"\u3148", u"\u3137", u"\u3131", u"\u3145", u"\u315B", u"\u3155", u"\u3151", u"\u3150", u"\u3154", u"[", u"]", u"\\",
    u"\u3141", u"\u3134", u"\u3147", u"\u3139", u"\u314E", u"\u3157", u"\u3153", u"\u314F", u"\u3163", u";", u"backspace",
    u"\u314B", u"\u314C", u"\u314A", u"\u314D", u"\u3160", u"\u315C", u"\u3161", u",", u".", u"/", u"del",
    u"shift", u"`", u"'", u" ", u"K/E", u"left_arrow", u"right_arrow", u"\n",
};
// Against kKoreanNormal, only seven letter cells of the second row change with shift; every other
// Korean letter cell repeats the unshifted table.
constexpr Table kKoreanShifted = {
    u"!", u"@", u"#", u"$", u"%", u"^", u"&", u"*", u"(", u")", u"_", u"+", u"close",
    u"\u3143", u"\u3149", u"\u3138", u"\u3132", u"\u3146", u"\u315B", u"\u3155", u"\u3151", u"\u3152", u"\u3156", u"{", u"}", u"|",
    u"\u3141", u"\u3134", u"\u3147", u"\u3139", u"\u314E", u"\u3157", u"\u3153", u"\u314F", u"\u3163", u":", u"backspace",
    u"\u314B", u"\u314C", u"\u314A", u"\u314D", u"\u3160", u"\u315C", u"\u3161", u"<", u">", u"?", u"del",
    u"shift", u"~", u"\"", u" ", u"K/E", u"left_arrow", u"right_arrow", u"\n",
};
// clang-format on

constexpr std::array<const Table*, kLayoutCount> kTables = {&kEnglishNormal, &kEnglishShifted, &kKoreanNormal,
                                                            &kKoreanShifted};

}  // namespace

// For example, korean true and shift false give KoreanNormal (2), which is also the index into
// kTables.
Layout layoutFor(bool korean, bool shift)
{
    if (korean)
        return shift ? KoreanShifted : KoreanNormal;
    return shift ? EnglishShifted : EnglishNormal;
}

QString folder(Layout layout)
{
    // Every enumerator has a case, so the empty string after the switch is reached only for a
    // value cast from outside the enum.
    switch (layout) {
    case EnglishNormal:
        return QStringLiteral("eng");
    case EnglishShifted:
        return QStringLiteral("eng_s");
    case KoreanNormal:
        return QStringLiteral("kor");
    case KoreanShifted:
        return QStringLiteral("kor_s");
    }
    return QString();
}

// Finds the row holding index by a linear search; an index outside 0..55 matches no row and gives
// an empty QRect. Example: index 40 falls in row 4 (37..47) with n = 3, giving x 83 + 3 * 78 =
// 317, y 169, and a size of 78 x 56.
QRect keyGeometry(int index)
{
    for (const Row& row : kRows) {
        if (index < row.firstKey || index >= row.firstKey + row.count)
            continue;
        const int n = index - row.firstKey;
        // The bottom row takes its x and width from kBottomRow, where n runs 0..7.
        if (row.firstKey == 48)
            return QRect(kBottomRow[n][0], row.y, kBottomRow[n][1], row.height);
        // Index 36 is n = 10 of row 3, so the pitch rule would also give x 46 + 780 = 826; only
        // the 160 px width differs.
        if (index == 36)  // backspace, the wide key closing row 3
            return QRect(826, row.y, 160, row.height);
        return QRect(row.x + kKeyPitch * n, row.y, kKeyPitch, row.height);
    }
    return QRect();
}

QString keyText(Layout layout, int index)
{
    // The layout is range-checked as well, because kTables is indexed by its integer value; either
    // check failing returns an empty string instead of reading past an array.
    if (index < 0 || index >= kKeyCount || static_cast<int>(layout) < 0 || static_cast<int>(layout) >= kLayoutCount)
        return QString();
    return QString::fromUtf16((*kTables[layout])[static_cast<std::size_t>(index)]);
}

}  // namespace vkLayout
