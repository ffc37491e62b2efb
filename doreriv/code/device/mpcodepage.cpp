/*
 * Builds one constant MD_CODE_PAGE record per supported code page from small free functions and
 * hands out a pointer to it by id through mpCodePage_set. Single-byte pages step one byte and
 * convert through the ISO 8859 and Windows-1252 tables, KS X 1001 converts through its symbol and
 * Hangul tables, the other double-byte pages convert only ASCII, and the Devanagari page steps by
 * whole syllable clusters with a small state machine, forward over bytes or 16-bit units and
 * backward with a trimming rule. Every conversion gives 63 for a character the page cannot
 * express. The records are static constants, so callers may keep the returned pointer.
 */
#include "doreriv/code/device/mpcodepage.h"

#include "doreriv/code/device/mpcodepage_tables.h"
#include "platform/util_io.h"

namespace {

constexpr MD_WCHAR kUnmapped = 63;  // '?'

// Serves as the case mapping of every page without its own case table and as the low half of the
// tabled pages; bytes 0x80 and up come back unchanged.
uint8_t asciiLower(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

uint8_t asciiUpper(uint8_t c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// ---- Single-byte stepping ----------------------------------------------------

int32_t singleSize(const char*)
{
    // Every byte, the terminator included, counts as one character on the single-byte pages.
    return 1;
}

int32_t singlePrev(const char* start, const char* pos)
{
    // The 0 result tells the caller it is already at the start of the string.
    return pos > start ? 1 : 0;
}

// ---- Single-byte pages with tables ---------------------------------------------

// Case tables: index 0 is page 1, 1 + i is kIsoPageIds[i]. A 0 entry means
// the character has no partner on the page and stays as it is.
template <int kTable>
uint8_t tableLower(uint8_t c)
{
    if (c < 0x80)
        return asciiLower(c);
    uint8_t mapped = kLowerHigh[kTable][c - 0x80];
    return mapped ? mapped : c;
}

template <int kTable>
uint8_t tableUpper(uint8_t c)
{
    if (c < 0x80)
        return asciiUpper(c);
    uint8_t mapped = kUpperHigh[kTable][c - 0x80];
    return mapped ? mapped : c;
}

// Windows-1252: 0x80-0x9F by table; from Unicode only units up to 0xFF.
MD_WCHAR cp1252ToUnicode(uint32_t code)
{
    if (code > 0xFF)
        return kUnmapped;
    // Only the page bytes 0x80-0x9F go through the table, e.g. 0x85 reads kCp1252High[5]; bytes
    // 0xA0-0xFF equal their Unicode units.
    if (code >= 0x80 && code <= 0x9F)
        return kCp1252High[code - 0x80];
    return static_cast<MD_WCHAR>(code);
}

uint32_t cp1252FromUnicode(MD_WCHAR w)
{
    return w <= 0xFF ? w : kUnmapped;
}

// ISO 8859 pages: 0x80-0x9F and unassigned positions give '?'.
template <int kIso>
MD_WCHAR isoToUnicode(uint32_t code)
{
    if (code < 0x80)
        return static_cast<MD_WCHAR>(code);
    if (code < 0xA0 || code > 0xFF)
        return kUnmapped;
    // Example: byte 0xA5 reads kIsoHigh[kIso][5], and a 0 cell means the standard leaves that
    // position empty.
    uint16_t u = kIsoHigh[kIso][code - 0xA0];
    return u ? u : kUnmapped;
}

template <int kIso>
uint32_t isoFromUnicode(MD_WCHAR w)
{
    if (w < 0x80)
        return w;
    // Linear scan of the 96 high cells where the first cell holding w wins; zero cells cannot
    // match because w is at least 0x80 here. Example: a match at i = 0x13 gives byte 0xB3.
    for (int i = 0; i < 96; ++i)
        if (kIsoHigh[kIso][i] == w)
            return 0xA0u + static_cast<uint32_t>(i);
    return kUnmapped;
}

// Pages without a table.
MD_WCHAR noneToUnicode(uint32_t)
{
    // On the page without a table every code, ASCII included, converts to '?'.
    return kUnmapped;
}
uint32_t noneFromUnicode(MD_WCHAR)
{
    return kUnmapped;
}
// The double-byte pages 102-104 and the Devanagari page use this pair, so their non-ASCII text
// converts to '?'.
MD_WCHAR asciiToUnicode(uint32_t code)
{
    return code <= 0x7F ? static_cast<MD_WCHAR>(code) : kUnmapped;
}
uint32_t asciiFromUnicode(MD_WCHAR w)
{
    return w <= 0x7F ? w : kUnmapped;
}

// ---- KS X 1001 (EUC-KR) ------------------------------------------------------------

// A lead byte followed by the terminator is one character: never step over
// the end of the string.
int32_t ksSize(const char* s)
{
    auto c = static_cast<uint8_t>(s[0]);
    return (c >= 0x80 && s[1] != 0) ? 2 : 1;
}

int32_t ksPrev(const char* start, const char* pos)
{
    if (pos <= start)
        return 0;
    // A byte of 0x80 or more just before pos is taken as the trail of a two-byte character when
    // there is room for its lead: bytes B0 A1 before pos give 2, a lone 41 gives 1.
    if (pos - start >= 2 && static_cast<uint8_t>(pos[-1]) >= 0x80)
        return 2;
    return 1;
}

MD_WCHAR ksToUnicode(uint32_t code)
{
    if (code < 0x80)
        return static_cast<MD_WCHAR>(code);
    // The code is lead * 256 + trail. Both halves must lie in 0xA1-0xFE; rows 0xA1-0xAC index the
    // symbol table, rows 0xB0-0xC8 the Hangul table, and the rows between give '?'.
    uint32_t lead = code >> 8, trail = code & 0xFF;
    if (code < 0xA1A1 || code > 0xFFFF || trail < 0xA1 || trail > 0xFE)
        return kUnmapped;
    if (code <= 0xACFE) {
        // Example: 0xA2A3 is row 1, cell 2, so index 1 * 94 + 2 = 96.
        uint16_t u = kKsSymbols[(lead - 0xA1) * 94 + (trail - 0xA1)];
        return u ? u : kUnmapped;
    }
    if (code < 0xB0A1 || code > 0xC8FE)
        return kUnmapped;
    // The 25 rows of 94 cells from 0xB0A1 to 0xC8FE give indexes 0-2349, exactly kKsHangulCount
    // entries.
    return kKsHangul[(lead - 0xB0) * 94 + (trail - 0xA1)];
}

uint32_t ksFromUnicode(MD_WCHAR w)
{
    if (w < 0x80)
        return w;
    // The binary search relies on kKsHangul being in ascending Unicode order; the found index
    // turns back into row and cell, e.g. index 95 gives 0xB1A2.
    if (w >= 0xAC00 && w <= 0xD7A3) {
        int low = 0, high = kKsHangulCount - 1;
        while (low <= high) {
            int middle = (low + high) / 2;
            if (kKsHangul[middle] == w)
                return (0xB0u + static_cast<uint32_t>(middle) / 94) << 8 | (0xA1u + static_cast<uint32_t>(middle) % 94);
            if (kKsHangul[middle] < w)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return kUnmapped;
    }
    // Any other unit is searched linearly in the symbol rows with the same index-to-code rule from
    // row 0xA1; unassigned 0 cells cannot match.
    for (int i = 0; i < kKsSymbolCount; ++i)
        if (kKsSymbols[i] == w)
            return (0xA1u + static_cast<uint32_t>(i) / 94) << 8 | (0xA1u + static_cast<uint32_t>(i) % 94);
    return kUnmapped;
}

// ---- Double-byte pages without tables (102-104) -------------------------------------

int32_t sjisSize(const char* s)
{
    // Lead bytes are 0x80-0x9F and 0xE0-0xFF; as on KS X 1001, a lead before the terminator counts
    // as one byte.
    auto c = static_cast<uint8_t>(s[0]);
    bool lead = (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
    return (lead && s[1] != 0) ? 2 : 1;
}

// Back-scan: step back over bytes above 0x3F (which may be lead or trail
// bytes), then walk forward with the page's size rule up to the position.
template <int32_t (*kSize)(const char*)>
int32_t backScanPrev(const char* start, const char* pos)
{
    if (pos <= start)
        return 0;
    const char* p = pos;
    // Example with the Shift_JIS rule and bytes 31 82 A0 82 A2 before pos: the scan stops after
    // 31, backs onto it, steps forward 1, 2, 2 and returns the last step, 2. When the scan reaches
    // start, the walk begins at start.
    while (p > start && static_cast<uint8_t>(p[-1]) > 0x3F)
        --p;
    if (p > start)
        --p;  // the byte of 0x3F or less is a character of its own
    const char* last = p;
    while (p < pos) {
        last = p;
        p += kSize(p);
    }
    return static_cast<int32_t>(pos - last);
}

// ---- Devanagari clusters (201) ---------------------------------------------------------

enum Class { kVowel, kConsonant, kNuktaConsonant, kSign, kNukta, kVirama, kVowelSign, kEnd };

// Bytes outside 0x96-0xEA and unlisted bytes are kEnd, which no state accepts, so each of them
// forms a one-byte cluster of its own in both directions.
int byteClass(uint8_t c)
{
    if (c < 0x96 || c > 0xEA)
        return kEnd;
    if ((c >= 0xA4 && c <= 0xB2) || c == 0xEA)
        return kVowel;
    if ((c >= 0xB3 && c <= 0xC6) || (c >= 0xC8 && c <= 0xCD) || c == 0xCF || c == 0xD1 || c == 0xD2 ||
        (c >= 0xD4 && c <= 0xD8))
        return kConsonant;
    if (c <= 0x9F || c == 0xD0)
        return kNuktaConsonant;
    if (c >= 0xA1 && c <= 0xA3)
        return kSign;
    if (c == 0xE9)
        return kNukta;
    if (c == 0xE8)
        return kVirama;
    if (c >= 0xDA && c <= 0xE7)
        return kVowelSign;
    return kEnd;
}

// The same classes for 16-bit units of the U+0900 block, so the byte walk and the unit walk share
// one state machine.
int unitClass(MD_WCHAR u)
{
    if (u < 0x0901 || u > 0x0970)
        return kEnd;
    if (u >= 0x0904 && u <= 0x0913)
        return kVowel;
    if ((u >= 0x0914 && u <= 0x0928) || (u >= 0x092A && u <= 0x0930) || u == 0x0932 || u == 0x0933 ||
        (u >= 0x0935 && u <= 0x0939))
        return kConsonant;
    if (u == 0x0929 || u == 0x0931 || u == 0x0934 || (u >= 0x0958 && u <= 0x095F))
        return kNuktaConsonant;
    if (u <= 0x0903)
        return kSign;
    if (u == 0x093C)
        return kNukta;
    if (u == 0x094D)
        return kVirama;
    if ((u >= 0x093D && u <= 0x0944) || (u >= 0x0948 && u <= 0x094C))
        return kVowelSign;
    return kEnd;
}

// Next state of the forward walk, -1 when there is no transition.
int forwardStep(int state, int cls)
{
    // States: 0 start, 1 after a vowel, 2 after a consonant, 3 after a nukta consonant, 4 after a
    // sign (final), 5 after a nukta, 6 after a virama, 7 after a vowel sign. A virama returns to 2
    // or 3 on the next consonant, so conjuncts chain: consonant, virama, consonant, vowel sign
    // runs 0, 2, 6, 2, 7.
    switch (state) {
    case 0:
        return cls == kVowel ? 1 : cls == kConsonant ? 2 : cls == kNuktaConsonant ? 3 : -1;
    case 1:
    case 7:
        return cls == kSign ? 4 : -1;
    case 2:
        return cls == kSign ? 4 : cls == kNukta ? 5 : cls == kVirama ? 6 : cls == kVowelSign ? 7 : -1;
    case 3:
    case 5:
        return cls == kSign ? 4 : cls == kVirama ? 6 : cls == kVowelSign ? 7 : -1;
    case 6:
        return cls == kConsonant ? 2 : cls == kNuktaConsonant ? 3 : -1;
    default:
        return -1;
    }
}

// Mirror of forwardStep read from the end: state 0 takes the last unit's class plus one, a vowel
// (state 1) accepts nothing before it, and a consonant (state 2 or 3) continues only through a
// virama before it.
int backwardStep(int state, int cls)
{
    switch (state) {
    case 0:
        return cls == kEnd ? -1 : 1 + cls;  // vowel 1, consonant 2, ... vowel sign 7
    case 2:
    case 3:
        return cls == kVirama ? 6 : -1;
    case 4:
        return cls == kVowel            ? 1
               : cls == kConsonant      ? 2
               : cls == kNuktaConsonant ? 3
               : cls == kNukta          ? 5
               : cls == kVowelSign      ? 7
                                        : -1;
    case 5:
    case 6:
        return cls == kConsonant ? 2 : -1;
    case 7:
        return cls == kConsonant ? 2 : cls == kNuktaConsonant ? 3 : cls == kNukta ? 5 : -1;
    default:
        return -1;
    }
}

// Stops at the terminator or the first unit without a transition; a unit that cannot begin a
// cluster still counts as one, so the caller always advances. Example: bytes B3 E8 B3 DA classify
// as consonant, virama, consonant, vowel sign and give 4.
template <typename Char, int (*kClass)(Char)>
int32_t clusterSize(const Char* s)
{
    int state = 0;
    int32_t count = 0;
    while (s[count]) {
        int next = forwardStep(state, kClass(s[count]));
        if (next < 0)
            break;
        state = next;
        ++count;
    }
    return count ? count : 1;
}

// Walks back from the character before pos (as every other page does).
template <typename Char, int (*kClass)(Char)>
int32_t clusterPrev(const Char* start, const Char* pos)
{
    if (pos <= start)
        return 0;
    int state = 0;
    int32_t count = 0;
    // sinceConsonant counts units walked past the earliest consonant seen so far; when the walk
    // stops, those units, such as a virama left without its consonant, are dropped. Example: a
    // vowel then E8 B3 DA before pos walks DA, B3, E8, stops at the vowel and returns 3 - 1 = 2.
    int32_t sinceConsonant = 0;
    bool sawConsonant = false;
    const Char* p = pos;
    while (p > start) {
        int cls = kClass(p[-1]);
        int next = backwardStep(state, cls);
        if (next < 0) {
            int32_t size = count - (sawConsonant ? sinceConsonant : 0);
            return size > 0 ? size : 1;
        }
        state = next;
        ++count;
        --p;
        if (cls == kConsonant || cls == kNuktaConsonant) {
            sawConsonant = true;
            sinceConsonant = 0;
        } else {
            ++sinceConsonant;
        }
    }
    // Reaching start returns everything walked, with no trimming.
    return count ? count : 1;
}

// Adapts a plain char to the unsigned classifier so the templates can walk char strings.
int byteClassOfChar(char c)
{
    return byteClass(static_cast<uint8_t>(c));
}
int unitClassOf(MD_WCHAR u)
{
    return unitClass(u);
}

// ---- The page records -----------------------------------------------------------------

template <int kIso>
constexpr MD_CODE_PAGE isoPage()
{
    // Fields follow MD_CODE_PAGE order; the null 16-bit stepping entries mean one unit per
    // character. The case table sits one slot after the ISO index because slot 0 belongs to page
    // 1.
    return {singleSize,           singlePrev,           nullptr,           nullptr, tableLower<kIso + 1>,
            tableUpper<kIso + 1>, isoFromUnicode<kIso>, isoToUnicode<kIso>};
}

const MD_CODE_PAGE kPage1252 = {singleSize,    singlePrev,    nullptr,           nullptr,
                                tableLower<0>, tableUpper<0>, cp1252FromUnicode, cp1252ToUnicode};
// The order must match kIsoPageIds, since mpCodePage_set returns the record at the index where the
// id is found.
const MD_CODE_PAGE kIsoPages[kIsoPageCount] = {isoPage<0>(), isoPage<1>(), isoPage<2>(), isoPage<3>(),
                                               isoPage<4>(), isoPage<5>(), isoPage<6>(), isoPage<7>()};
// Page 8 changes case only for ASCII and converts nothing.
const MD_CODE_PAGE kPage8 = {singleSize, singlePrev, nullptr,         nullptr,
                             asciiLower, asciiUpper, noneFromUnicode, noneToUnicode};
const MD_CODE_PAGE kPage101 = {ksSize, ksPrev, nullptr, nullptr, asciiLower, asciiUpper, ksFromUnicode, ksToUnicode};
// Steps forward with the KS X 1001 lead rule but backward with the back-scan, and converts only
// ASCII.
const MD_CODE_PAGE kPage102 = {ksSize,     backScanPrev<ksSize>, nullptr,          nullptr,
                               asciiLower, asciiUpper,           asciiFromUnicode, asciiToUnicode};
const MD_CODE_PAGE kPage104 = {sjisSize,   backScanPrev<sjisSize>, nullptr,       nullptr, asciiLower,
                               asciiUpper, asciiFromUnicode,       asciiToUnicode};
// The only record with 16-bit stepping, by clusters in both directions.
const MD_CODE_PAGE kPage201 = {clusterSize<char, byteClassOfChar>,
                               clusterPrev<char, byteClassOfChar>,
                               clusterSize<MD_WCHAR, unitClassOf>,
                               clusterPrev<MD_WCHAR, unitClassOf>,
                               asciiLower,
                               asciiUpper,
                               asciiFromUnicode,
                               asciiToUnicode};
}  // namespace

const MD_CODE_PAGE* mpCodePage_set(int32_t nId)
{
    // Ids 102 and 103 share one record.
    switch (nId) {
    case kCodePage1252:
        return &kPage1252;
    case kCodePageSingleByte:
        return &kPage8;
    case kCodePageKsx1001:
        return &kPage101;
    case kCodePageDoubleByte102:
    case kCodePageDoubleByte103:
        return &kPage102;
    case kCodePageDoubleByte104:
        return &kPage104;
    case kCodePageDevanagari:
        return &kPage201;
    default:
        for (int i = 0; i < kIsoPageCount; ++i)
            if (kIsoPageIds[i] == nId)
                return &kIsoPages[i];
        util_print("%s", "mpCodePage_set");
        return nullptr;
    }
}
