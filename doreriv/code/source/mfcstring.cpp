/*
 * Provides two C-string libraries, one over 8-bit text in the current code page and one over
 * 16-bit units with built-in Unicode case rules, plus conversions between them. The 8-bit side
 * asks the page's function table for character sizes and case mapping. g_doubleByte tells the
 * converters, counters and case mappers when a high byte starts a two-byte character. The 16-bit
 * side asks the page captured at init, which mfcStr_setCodePage does not replace, for unit sizes.
 * Null arguments are checked at each entry point: comparisons order null first, and other calls
 * return null, -1 or 0.
 */
#include "doreriv/code/source/mfcstring.h"

#include "doreriv/code/source/mfcprintf.h"

#include <cstring>

namespace {

// Current-page state (framework main task only).
int32_t g_pageId = kCodePage1252;
const MD_CODE_PAGE* g_page8;   // the 8-bit library's page
const MD_CODE_PAGE* g_page16;  // the 16-bit library's page (stays on page 1)
// Set from the page by mfcStr_setCodePage; while true, a byte of 0x80 or above followed by a
// non-zero byte is read as one two-byte character.
bool g_doubleByte;

// Falls back to the default page when nothing has set one, so calls made before mfcStr_init still
// get a table.
const MD_CODE_PAGE* page8()
{
    if (!g_page8)
        g_page8 = mpCodePage_set(kCodePage1252);
    return g_page8;
}

// Same lazy default for the 16-bit side; mfcStr_setCodePage never touches this pointer.
const MD_CODE_PAGE* page16()
{
    if (!g_page16)
        g_page16 = mpCodePage_set(kCodePage1252);
    return g_page16;
}

uint8_t lower8(uint8_t c)
{
    return page8()->pfnToLower(c);
}

uint8_t upper8(uint8_t c)
{
    return page8()->pfnToUpper(c);
}

// Reduces strcmp-style results to -1, 0 or 1.
int32_t sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Null orders before any string; two nulls are equal.
bool nullOrder(const void* a, const void* b, int32_t* result)
{
    if (a && b)
        return false;
    *result = (!a && !b) ? 0 : (!a ? -1 : 1);
    return true;
}

// ---- Unicode case mapping of the 16-bit library --------------------------------

struct CasePair {
    MD_WCHAR upper;
    MD_WCHAR lower;
};

// Simple case pairs of Latin Extended-B U+0180-U+01BF.
const CasePair kLatinExtB[] = {
    {0x0181, 0x0253},
    {0x0182, 0x0183},
    {0x0184, 0x0185},
    {0x0186, 0x0254},
    {0x0187, 0x0188},
    {0x0189, 0x0256},
    {0x018A, 0x0257},
    {0x018B, 0x018C},
    {0x018E, 0x01DD},
    {0x018F, 0x0259},
    {0x0190, 0x025B},
    {0x0191, 0x0192},
    {0x0193, 0x0260},
    {0x0194, 0x0263},
    {0x0196, 0x0269},
    {0x0197, 0x0268},
    {0x0198, 0x0199},
    {0x019C, 0x026F},
    {0x019D, 0x0272},
    {0x019F, 0x0275},
    {0x01A0, 0x01A1},
    {0x01A2, 0x01A3},
    {0x01A4, 0x01A5},
    {0x01A6, 0x0280},
    {0x01A7, 0x01A8},
    {0x01A9, 0x0283},
    {0x01AC, 0x01AD},
    {0x01AE, 0x0288},
    {0x01AF, 0x01B0},
    {0x01B1, 0x028A},
    {0x01B2, 0x028B},
    {0x01B3, 0x01B4},
    {0x01B5, 0x01B6},
    {0x01B7, 0x0292},
    {0x01B8, 0x01B9},
    {0x01BC, 0x01BD},
    // Further pairs of the same rules.
    {0x01F1, 0x01F3},
    {0x01F4, 0x01F5},
    {0x01F6, 0x0195},
    {0x01F7, 0x01BF},
    // Greek with tonos.
    {0x0386, 0x03AC},
    {0x0388, 0x03AD},
    {0x0389, 0x03AE},
    {0x038A, 0x03AF},
    {0x038C, 0x03CC},
    {0x038E, 0x03CD},
    {0x038F, 0x03CE},
    {0x03F7, 0x03F8},
    {0x03F9, 0x03F2},
    {0x03FA, 0x03FB},
};

bool inRange(MD_WCHAR u, unsigned lo, unsigned hi)
{
    return u >= lo && u <= hi;
}

// Tries the range rules first and the pair table last; any other code is returned as it is. The
// rules come in three shapes: a fixed offset (0x0410 + 0x20 = 0x0430), an even upper with the next
// odd as lower (0x0100 to 0x0101), and an odd upper with the next even as lower (0x0139 to
// 0x013A).
MD_WCHAR unicodeLower(MD_WCHAR u)
{
    if (inRange(u, 0x41, 0x5A))
        return static_cast<MD_WCHAR>(u + 0x20);
    // Below 0xC0 only the range just tested changes, so everything else returns early.
    if (u < 0xC0)
        return u;
    if (inRange(u, 0xC0, 0xD6) || inRange(u, 0xD8, 0xDE))
        return static_cast<MD_WCHAR>(u + 0x20);
    if (inRange(u, 0x0100, 0x0137) || inRange(u, 0x014A, 0x0177))
        return (u % 2 == 0) ? static_cast<MD_WCHAR>(u + 1) : u;
    if (inRange(u, 0x0139, 0x0148) || inRange(u, 0x0179, 0x017E))
        return (u % 2 == 1) ? static_cast<MD_WCHAR>(u + 1) : u;
    if (u == 0x0178)
        return 0x00FF;
    if (u == 0x01C4 || u == 0x01C7 || u == 0x01CA)
        return static_cast<MD_WCHAR>(u + 2);
    if (inRange(u, 0x01CD, 0x01DC))
        return (u % 2 == 1) ? static_cast<MD_WCHAR>(u + 1) : u;
    if (inRange(u, 0x01DE, 0x01EF) || inRange(u, 0x01F8, 0x021F) || inRange(u, 0x0222, 0x0233))
        return (u % 2 == 0) ? static_cast<MD_WCHAR>(u + 1) : u;
    if (u == 0x0220)
        return 0x019E;
    if (inRange(u, 0x0391, 0x03A1) || inRange(u, 0x03A3, 0x03AB))
        return static_cast<MD_WCHAR>(u + 0x20);
    if (inRange(u, 0x03D8, 0x03EF))
        return (u % 2 == 0) ? static_cast<MD_WCHAR>(u + 1) : u;
    // This block needs +0x50 and the next one +0x20, so the two adjacent ranges are tested
    // separately.
    if (inRange(u, 0x0400, 0x040F))
        return static_cast<MD_WCHAR>(u + 0x50);
    if (inRange(u, 0x0410, 0x042F))
        return static_cast<MD_WCHAR>(u + 0x20);
    if (inRange(u, 0x0460, 0x0481) || inRange(u, 0x048A, 0x04BF) || inRange(u, 0x04D0, 0x04F9) ||
        inRange(u, 0x0500, 0x050F))
        return (u % 2 == 0) ? static_cast<MD_WCHAR>(u + 1) : u;
    if (inRange(u, 0x04C1, 0x04CE))
        return (u % 2 == 1) ? static_cast<MD_WCHAR>(u + 1) : u;
    if (inRange(u, 0x0531, 0x0556))
        return static_cast<MD_WCHAR>(u + 0x30);
    for (const CasePair& p : kLatinExtB)
        if (p.upper == u)
            return p.lower;
    return u;
}

// Mirrors unicodeLower by testing the lower side of each rule and searching the pair table by its
// lower member.
MD_WCHAR unicodeUpper(MD_WCHAR u)
{
    if (inRange(u, 0x61, 0x7A))
        return static_cast<MD_WCHAR>(u - 0x20);
    if (u < 0xE0)
        return u;
    if (inRange(u, 0xE0, 0xF6) || inRange(u, 0xF8, 0xFE))
        return static_cast<MD_WCHAR>(u - 0x20);
    if (u == 0xFF)
        return 0x0178;
    if (inRange(u, 0x0100, 0x0137) || inRange(u, 0x014A, 0x0177))
        return (u % 2 == 1) ? static_cast<MD_WCHAR>(u - 1) : u;
    if (inRange(u, 0x0139, 0x0148) || inRange(u, 0x0179, 0x017E))
        return (u % 2 == 0 && u != 0x0178) ? static_cast<MD_WCHAR>(u - 1) : u;
    if (u == 0x01C6 || u == 0x01C9 || u == 0x01CC)
        return static_cast<MD_WCHAR>(u - 2);
    if (inRange(u, 0x01CD, 0x01DC))
        return (u % 2 == 0) ? static_cast<MD_WCHAR>(u - 1) : u;
    if (u == 0x01DD)
        return 0x018E;
    if (inRange(u, 0x01DE, 0x01EF) || inRange(u, 0x01F8, 0x021F) || inRange(u, 0x0222, 0x0233))
        return (u % 2 == 1) ? static_cast<MD_WCHAR>(u - 1) : u;
    if (inRange(u, 0x03B1, 0x03C1) || inRange(u, 0x03C3, 0x03CB))
        return static_cast<MD_WCHAR>(u - 0x20);
    if (inRange(u, 0x03D8, 0x03EF))
        return (u % 2 == 1) ? static_cast<MD_WCHAR>(u - 1) : u;
    if (inRange(u, 0x0450, 0x045F))
        return static_cast<MD_WCHAR>(u - 0x50);
    if (inRange(u, 0x0430, 0x044F))
        return static_cast<MD_WCHAR>(u - 0x20);
    if (inRange(u, 0x0460, 0x0481) || inRange(u, 0x048A, 0x04BF) || inRange(u, 0x04D0, 0x04F9) ||
        inRange(u, 0x0500, 0x050F))
        return (u % 2 == 1) ? static_cast<MD_WCHAR>(u - 1) : u;
    if (inRange(u, 0x04C1, 0x04CE))
        return (u % 2 == 0) ? static_cast<MD_WCHAR>(u - 1) : u;
    if (inRange(u, 0x0561, 0x0586))
        return static_cast<MD_WCHAR>(u - 0x30);
    for (const CasePair& p : kLatinExtB)
        if (p.lower == u)
            return p.upper;
    return u;
}

// ---- Number parsing, shared by both string kinds --------------------------------

// Digits accumulate in unsigned arithmetic, so a long number wraps instead of
// overflowing a signed value.
template <typename Char>
int32_t parseSigned(const Char* s, bool allowSign)
{
    if (!s)
        return 0;
    // Skips everything up to the first digit, or up to a minus sign when signs are allowed. For
    // example, "abc-12" gives -12 through atoi and 12 through atou.
    while (*s && !(*s >= '0' && *s <= '9') && !(allowSign && *s == '-'))
        ++s;
    bool negative = false;
    if (allowSign && *s == '-') {
        negative = true;
        ++s;
    }
    uint32_t value = 0;
    for (; *s; ++s) {
        // Commas among the digits are skipped, so "1,234" gives 1234.
        if (*s == ',')
            continue;
        if (*s < '0' || *s > '9')
            break;
        value = value * 10u + static_cast<uint32_t>(*s - '0');
    }
    // Negation in unsigned arithmetic: 0u - 5 is 0xFFFFFFFB, which converts to -5.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

// Returns 0 to 15 for a hex digit in either case, and -1 for anything else.
template <typename Char>
int hexDigit(Char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Skips non-hex characters, then reads hex digits; there is no sign and no prefix handling, so
// "0x1F" stops at the x and gives 0, while "ff" gives 255.
template <typename Char>
int32_t parseHex(const Char* s)
{
    if (!s)
        return 0;
    while (*s && hexDigit(*s) < 0)
        ++s;
    uint32_t value = 0;
    for (int d; *s && (d = hexDigit(*s)) >= 0; ++s)
        value = value * 16u + static_cast<uint32_t>(d);
    return static_cast<int32_t>(value);
}

// ---- 8-bit helpers --------------------------------------------------------------

int32_t size8(const char* s)
{
    // A reported size of zero or less counts as one byte, so scanning loops always advance.
    int32_t n = page8()->pfnCharSize(s);
    return n > 0 ? n : 1;
}

int32_t prevSize8(const char* start, const char* s)
{
    return page8()->pfnPrevCharSize(start, s);
}

// Without a page hook, each 16-bit unit is one character.
int32_t size16(const MD_WCHAR* s)
{
    const MD_CODE_PAGE* page = page16();
    int32_t n = page->pfnWCharSize ? page->pfnWCharSize(s) : 1;
    return n > 0 ? n : 1;
}

// At or before the start there is no previous character, so 0 is returned.
int32_t prevSize16(const MD_WCHAR* start, const MD_WCHAR* s)
{
    if (s <= start)
        return 0;
    const MD_CODE_PAGE* page = page16();
    return page->pfnPrevWCharSize ? page->pfnPrevWCharSize(start, s) : 1;
}

// Bytes compare as unsigned, and case is mapped only when they differ, so the order is that of the
// lowered bytes. With limited false, n is ignored and the scan runs to the terminator.
int32_t icmp8(const char* a, const char* b, size_t n, bool limited)
{
    int32_t order;
    if (nullOrder(a, b, &order))
        return order;
    for (size_t i = 0; !limited || i < n; ++i) {
        auto ca = static_cast<uint8_t>(a[i]);
        auto cb = static_cast<uint8_t>(b[i]);
        if (ca != cb) {
            uint8_t la = lower8(ca), lb = lower8(cb);
            if (la != lb)
                return la < lb ? -1 : 1;
        }
        // Bytes are equal here, so a zero means both strings ended together.
        if (ca == 0)
            return 0;
    }
    return 0;
}

// The first-byte test is a quick reject for the case-sensitive path only, since a case-insensitive
// match may differ in its first byte. Callers keep at least n bytes left at p.
bool matchAt8(const char* p, const char* t, size_t n, bool ignoreCase)
{
    if (static_cast<uint8_t>(p[0]) != static_cast<uint8_t>(t[0]) && !ignoreCase)
        return false;
    return ignoreCase ? icmp8(p, t, n, true) == 0 : std::memcmp(p, t, n) == 0;
}

// Steps by whole characters of the current page, so a match never starts on a trail byte;
// remaining counts the bytes left from p, and the scan stops once fewer than n remain.
char* find8(const char* s, const char* t, bool ignoreCase)
{
    if (!s || !t)
        return nullptr;
    size_t n = std::strlen(t);
    size_t remaining = std::strlen(s);
    const char* p = s;
    while (remaining >= n) {
        if (matchAt8(p, t, n, ignoreCase))
            return const_cast<char*>(p);
        if (!*p)
            break;
        // A character size larger than the bytes left would step past the terminator, so the scan
        // stops instead.
        int32_t step = size8(p);
        if (static_cast<size_t>(step) > remaining)
            break;
        p += step;
        remaining -= static_cast<size_t>(step);
    }
    return nullptr;
}

// Starts at the terminator and walks back by previous-character sizes, so the match found is the
// last one that begins on a character boundary.
char* rfind8(const char* s, const char* t, bool ignoreCase)
{
    if (!s || !t)
        return nullptr;
    size_t n = std::strlen(t);
    const char* end = s + std::strlen(s);
    const char* p = end;
    for (;;) {
        if (static_cast<size_t>(end - p) >= n && matchAt8(p, t, n, ignoreCase))
            return const_cast<char*>(p);
        // A page answer of zero or less, or a step that would pass s, ends the search with no
        // match.
        int32_t step = prevSize8(s, p);
        if (step <= 0 || p - step < s)
            return nullptr;
        p -= step;
    }
}

// Reports the character that starts at nIndex (forward) or ends at nIndex (backward): its size,
// its start position and its code.
template <typename Char>
int32_t charAtImpl(const Char* s, int32_t nIndex, MD_CHAR_INFO* pOut, int32_t bForward, int32_t (*sizeAt)(const Char*),
                   int32_t (*sizeBefore)(const Char*, const Char*), bool wide)
{
    if (!s || !pOut || nIndex < 0)
        return -1;
    int32_t size;
    int32_t position;
    if (bForward) {
        size = sizeAt(s + nIndex);
        position = nIndex;
    } else {
        // Nothing lies before index 0.
        if (nIndex == 0)
            return -1;
        size = sizeBefore(s, s + nIndex);
        // A previous character longer than nIndex would start before s, so it is refused.
        if (nIndex < size)
            return -1;
        position = nIndex - size;
    }
    if (size <= 0)
        return -1;
    pOut->nSize = size;
    pOut->nPosition = position;
    // In 16-bit text only a single-unit character has a code; longer sequences report -1 but keep
    // size and position.
    if (wide) {
        pOut->nCode = size == 1 ? static_cast<int32_t>(s[position]) : -1;
        return pOut->nCode;
    }
    // At most 4 bytes fit the 32-bit code.
    if (size > 4) {
        pOut->nCode = -1;
        return -1;
    }
    // Bytes are packed high first: the bytes 0x82 and 0xA0 give the code 0x82A0.
    uint32_t code = 0;
    for (int32_t i = 0; i < size; ++i)
        code = code << 8 | static_cast<uint8_t>(s[position + i]);
    pOut->nCode = static_cast<int32_t>(code);
    return pOut->nCode;
}

// ---- 16-bit helpers --------------------------------------------------------------

size_t wlen(const MD_WCHAR* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Unlike icmp8, this lowers every unit when ignoring case, so the order follows the lowered
// values.
int32_t wcmpImpl(const MD_WCHAR* a, const MD_WCHAR* b, size_t n, bool limited, bool ignoreCase)
{
    int32_t order;
    if (nullOrder(a, b, &order))
        return order;
    for (size_t i = 0; !limited || i < n; ++i) {
        MD_WCHAR ca = a[i], cb = b[i];
        if (ignoreCase) {
            ca = unicodeLower(ca);
            cb = unicodeLower(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The terminator is tested on the original unit; zero maps to zero, so the lowered units
        // agree with it.
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

// The 16-bit form of find8: it steps by size16 and compares exactly n units at each position
// through wcmpImpl.
MD_WCHAR* wfind(const MD_WCHAR* s, const MD_WCHAR* t, bool ignoreCase)
{
    if (!s || !t)
        return nullptr;
    size_t n = wlen(t);
    size_t remaining = wlen(s);
    const MD_WCHAR* p = s;
    while (remaining >= n) {
        if (wcmpImpl(p, t, n, true, ignoreCase) == 0)
            return const_cast<MD_WCHAR*>(p);
        if (!*p)
            break;
        auto step = static_cast<size_t>(size16(p));
        if (step > remaining)
            break;
        p += step;
        remaining -= step;
    }
    return nullptr;
}

MD_WCHAR* wrfind(const MD_WCHAR* s, const MD_WCHAR* t, bool ignoreCase)
{
    if (!s || !t)
        return nullptr;
    size_t n = wlen(t);
    const MD_WCHAR* end = s + wlen(s);
    const MD_WCHAR* p = end;
    for (;;) {
        if (static_cast<size_t>(end - p) >= n && wcmpImpl(p, t, n, true, ignoreCase) == 0)
            return const_cast<MD_WCHAR*>(p);
        int32_t step = prevSize16(s, p);
        if (step <= 0 || p - step < s)
            return nullptr;
        p -= step;
    }
}

// Converts one 8-bit string into 16-bit units, writing at most capacity units
// (terminator included).
MD_WCHAR* fromStrImpl(MD_WCHAR* pDst, size_t capacity, const char* s)
{
    if (!pDst || !s || capacity == 0)
        return nullptr;
    const MD_CODE_PAGE* page = page8();
    size_t out = 0;
    for (size_t i = 0;;) {
        auto lead = static_cast<uint8_t>(s[i++]);
        uint32_t code = lead;
        // A lead byte right before the terminator is a character of its own.
        if (g_doubleByte && lead >= 0x80 && s[i] != 0)
            code = static_cast<uint32_t>(lead) << 8 | static_cast<uint8_t>(s[i++]);
        // Stops at the source terminator or when only the terminator's slot is left. With capacity
        // 3, two characters are written and then the zero.
        if (code == 0 || out + 1 >= capacity) {
            pDst[out] = 0;
            return pDst;
        }
        // Each 8-bit character, single or double byte, becomes one 16-bit unit through the page.
        pDst[out++] = page->pfnToUnicode(code);
    }
}

// Codes above 0xFF are written as two bytes, high byte first; each unit is mapped through the
// 8-bit page.
char* toStrImpl(char* pDst, size_t capacity, const MD_WCHAR* w)
{
    if (!pDst || !w || capacity == 0)
        return nullptr;
    const MD_CODE_PAGE* page = page8();
    size_t out = 0;
    for (size_t i = 0; w[i]; ++i) {
        uint32_t code = page->pfnFromUnicode(w[i]);
        size_t need = code > 0xFF ? 2 : 1;
        // A character that would not fit with the terminator ends the copy, so a two-byte
        // character is never split: with capacity 4 and 2 bytes written, a two-byte code stops
        // here.
        if (out + need >= capacity)
            break;
        if (code > 0xFF)
            pDst[out++] = static_cast<char>(code >> 8);
        pDst[out++] = static_cast<char>(code & 0xFF);
    }
    pDst[out] = 0;
    return pDst;
}
}  // namespace

// ---- Code pages -----------------------------------------------------------------------

void mfcStr_init()
{
    // Both pages start on the default, and only g_page8 follows later page changes.
    g_pageId = kCodePage1252;
    g_page8 = mpCodePage_set(kCodePage1252);
    g_page16 = g_page8;
    g_doubleByte = false;
}

void mfcStr_term() {}

const MD_CODE_PAGE* mfcStr_setCodePage(int32_t nId)
{
    const MD_CODE_PAGE* page = mpCodePage_set(nId);
    // An unknown id returns null and leaves the page, id and double-byte flag as they were.
    if (!page)
        return nullptr;
    g_pageId = nId;
    g_page8 = page;
    g_doubleByte = mpCodePage_isDoubleByte(nId);
    return page;
}

int32_t mfcStr_getCodePage()
{
    return g_pageId;
}

// Both conversions use the 8-bit page, the one mfcStr_setCodePage changes.
uint32_t mfcStr_fromUnicode(MD_WCHAR w)
{
    return page8()->pfnFromUnicode(w);
}

MD_WCHAR mfcStr_toUnicode(uint32_t nCode)
{
    return page8()->pfnToUnicode(nCode);
}

// ---- 8-bit library ---------------------------------------------------------------------

int32_t mfcStr_charSize(const char* s)
{
    return s ? page8()->pfnCharSize(s) : 0;
}

int32_t mfcStr_prevCharSize(const char* pcszStart, const char* s)
{
    return (pcszStart && s) ? prevSize8(pcszStart, s) : 0;
}

int32_t mfcStr_charAt(const char* s, int32_t nIndex, MD_CHAR_INFO* pOut, int32_t bForward)
{
    // The page's raw size hooks are passed in, so a size of zero or less from the page makes the
    // result -1.
    return charAtImpl<char>(s, nIndex, pOut, bForward, page8()->pfnCharSize, page8()->pfnPrevCharSize, false);
}

int32_t mfcStr_len(const char* s)
{
    return s ? static_cast<int32_t>(std::strlen(s)) : -1;
}

// memmove tolerates overlapping buffers; the terminator is copied too.
char* mfcStr_cpy(char* pDst, const char* pcszSrc)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    std::memmove(pDst, pcszSrc, std::strlen(pcszSrc) + 1);
    return pDst;
}

// Like strncpy, this zero-fills up to n and adds no terminator when the source has n or more
// bytes.
char* mfcStr_ncpy(char* pDst, const char* pcszSrc, size_t n)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    size_t i = 0;
    for (; i < n && pcszSrc[i]; ++i)
        pDst[i] = pcszSrc[i];
    // Pads the rest of the n bytes with zeros.
    for (; i < n; ++i)
        pDst[i] = 0;
    return pDst;
}

char* mfcStr_cat(char* pDst, const char* pcszSrc)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    std::memmove(pDst + std::strlen(pDst), pcszSrc, std::strlen(pcszSrc) + 1);
    return pDst;
}

// Copies at most n bytes and always writes a terminator, so pDst needs room for n + 1 more bytes.
char* mfcStr_ncat(char* pDst, const char* pcszSrc, size_t n)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    char* end = pDst + std::strlen(pDst);
    size_t i = 0;
    for (; i < n && pcszSrc[i]; ++i)
        end[i] = pcszSrc[i];
    end[i] = 0;
    return pDst;
}

void* mfcStr_fill(void* pBuf, int nByte, size_t n)
{
    if (!pBuf)
        return nullptr;
    return std::memset(pBuf, nByte, n);
}

// A null string orders before any string; otherwise the strcmp result is reduced to its sign.
int32_t mfcStr_cmp(const char* a, const char* b)
{
    int32_t order;
    if (nullOrder(a, b, &order))
        return order;
    return sign(std::strcmp(a, b));
}

int32_t mfcStr_ncmp(const char* a, const char* b, size_t n)
{
    int32_t order;
    if (nullOrder(a, b, &order))
        return order;
    return sign(std::strncmp(a, b, n));
}

// Runs to the terminator of either string.
int32_t mfcStr_icmp(const char* a, const char* b)
{
    return icmp8(a, b, 0, false);
}

int32_t mfcStr_nicmp(const char* a, const char* b, size_t n)
{
    return icmp8(a, b, n, true);
}

namespace {
// On a double-byte page only single-byte characters are mapped, so a trail
// byte that happens to be an ASCII letter is never changed.
char* mapCase(char* s, uint8_t (*map)(uint8_t))
{
    if (!s)
        return nullptr;
    for (char* p = s; *p;) {
        // On a single-byte page every byte is mapped.
        int32_t size = g_doubleByte ? size8(p) : 1;
        if (size == 1)
            *p = static_cast<char>(map(static_cast<uint8_t>(*p)));
        p += size;
    }
    return s;
}
}  // namespace

char* mfcStr_lwr(char* s)
{
    return mapCase(s, page8()->pfnToLower);
}

char* mfcStr_upr(char* s)
{
    return mapCase(s, page8()->pfnToUpper);
}

// Only the low byte of c is used, so values above 255 map like their low byte.
int32_t mfcStr_chrLower(int32_t c)
{
    return lower8(static_cast<uint8_t>(c));
}

int32_t mfcStr_chrUpper(int32_t c)
{
    return upper8(static_cast<uint8_t>(c));
}

// As with strchr, searching for 0 returns the terminator.
char* mfcStr_chr(const char* s, int32_t c)
{
    return s ? const_cast<char*>(std::strchr(s, static_cast<char>(c))) : nullptr;
}

char* mfcStr_rchr(const char* s, int32_t c)
{
    return s ? const_cast<char*>(std::strrchr(s, static_cast<char>(c))) : nullptr;
}

char* mfcStr_str(const char* s, const char* t)
{
    return find8(s, t, false);
}

char* mfcStr_rstr(const char* s, const char* t)
{
    return rfind8(s, t, false);
}

// Matches either case of c byte by byte, not character by character. The compare comes before the
// end test, so a c of 0 finds the terminator.
char* mfcStr_ichr(const char* s, int32_t c)
{
    if (!s)
        return nullptr;
    auto lo = static_cast<char>(lower8(static_cast<uint8_t>(c)));
    auto up = static_cast<char>(upper8(static_cast<uint8_t>(c)));
    // The terminator is compared before the loop ends, which is what lets a c of 0 find it.
    for (const char* p = s;; ++p) {
        if (*p == lo || *p == up)
            return const_cast<char*>(p);
        if (!*p)
            return nullptr;
    }
}

char* mfcStr_irchr(const char* s, int32_t c)
{
    if (!s)
        return nullptr;
    auto lo = static_cast<char>(lower8(static_cast<uint8_t>(c)));
    auto up = static_cast<char>(upper8(static_cast<uint8_t>(c)));
    // Starts on the terminator and walks back to s inclusive.
    for (const char* p = s + std::strlen(s);; --p) {
        if (*p == lo || *p == up)
            return const_cast<char*>(p);
        if (p == s)
            return nullptr;
    }
}

char* mfcStr_istr(const char* s, const char* t)
{
    return find8(s, t, true);
}

char* mfcStr_irstr(const char* s, const char* t)
{
    return rfind8(s, t, true);
}

// Wraps mfcStr_vsprintf with the variadic arguments.
int32_t mfcStr_sprintf(char* pBuf, size_t nSize, const char* pcszFormat, ...)
{
    va_list args;
    va_start(args, pcszFormat);
    int32_t n = mfcStr_vsprintf(pBuf, nSize, pcszFormat, args);
    va_end(args);
    return n;
}

int32_t mfcStr_vsprintf(char* pBuf, size_t nSize, const char* pcszFormat, va_list args)
{
    // A null buffer or format, or a zero size, returns -1 before any formatting.
    if (!pBuf || !pcszFormat || nSize == 0)
        return -1;
    return mfcFormat_v8(pBuf, nSize, pcszFormat, args);
}

int32_t mfcStr_atoi(const char* s)
{
    return parseSigned(s, true);
}

// The same parser with signs off; the result is still an int32_t, so values above 0x7FFFFFFF come
// back negative.
int32_t mfcStr_atou(const char* s)
{
    return parseSigned(s, false);
}

// Values above 0x7FFFFFFF convert to negative int32_t results.
int32_t mfcStr_atox(const char* s)
{
    return parseHex(s);
}

// ---- 16-bit library ----------------------------------------------------------------------

int32_t mfcWStr_charSize(const MD_WCHAR* s)
{
    return s ? size16(s) : 0;
}

int32_t mfcWStr_prevCharSize(const MD_WCHAR* pcszStart, const MD_WCHAR* s)
{
    return (pcszStart && s) ? prevSize16(pcszStart, s) : 0;
}

int32_t mfcWStr_charAt(const MD_WCHAR* s, int32_t nIndex, MD_CHAR_INFO* pOut, int32_t bForward)
{
    // Uses the 16-bit size helpers, which already map a zero or negative page answer to 1.
    return charAtImpl<MD_WCHAR>(s, nIndex, pOut, bForward, size16, prevSize16, true);
}

int32_t mfcWStr_len(const MD_WCHAR* s)
{
    return s ? static_cast<int32_t>(wlen(s)) : -1;
}

MD_WCHAR* mfcWStr_cpy(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    // A copy onto itself is skipped.
    if (pDst != pcszSrc)
        std::memmove(pDst, pcszSrc, (wlen(pcszSrc) + 1) * sizeof(MD_WCHAR));
    return pDst;
}

MD_WCHAR* mfcWStr_ncpy(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc, size_t n)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    // Copies at most n units and zero-fills the rest; no terminator is added when the source is n
    // units or longer.
    if (pDst == pcszSrc)
        return pDst;
    size_t copy = wlen(pcszSrc);
    if (copy > n)
        copy = n;
    std::memmove(pDst, pcszSrc, copy * sizeof(MD_WCHAR));
    for (size_t i = copy; i < n; ++i)
        pDst[i] = 0;
    return pDst;
}

MD_WCHAR* mfcWStr_cat(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    std::memmove(pDst + wlen(pDst), pcszSrc, (wlen(pcszSrc) + 1) * sizeof(MD_WCHAR));
    return pDst;
}

// Appends at most n units and always terminates, so pDst needs room for n + 1 more units.
MD_WCHAR* mfcWStr_ncat(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc, size_t n)
{
    if (!pDst || !pcszSrc)
        return nullptr;
    size_t copy = wlen(pcszSrc);
    if (copy > n)
        copy = n;
    MD_WCHAR* end = pDst + wlen(pDst);
    std::memmove(end, pcszSrc, copy * sizeof(MD_WCHAR));
    end[copy] = 0;
    return pDst;
}

MD_WCHAR* mfcWStr_fill(MD_WCHAR* pBuf, MD_WCHAR w, size_t n)
{
    if (!pBuf)
        return nullptr;
    for (size_t i = 0; i < n; ++i)
        pBuf[i] = w;
    return pBuf;
}

int32_t mfcWStr_cmp(const MD_WCHAR* a, const MD_WCHAR* b)
{
    return wcmpImpl(a, b, 0, false, false);
}

int32_t mfcWStr_ncmp(const MD_WCHAR* a, const MD_WCHAR* b, size_t n)
{
    return wcmpImpl(a, b, n, true, false);
}

int32_t mfcWStr_icmp(const MD_WCHAR* a, const MD_WCHAR* b)
{
    return wcmpImpl(a, b, 0, false, true);
}

int32_t mfcWStr_nicmp(const MD_WCHAR* a, const MD_WCHAR* b, size_t n)
{
    return wcmpImpl(a, b, n, true, true);
}

MD_WCHAR* mfcWStr_lwr(MD_WCHAR* s)
{
    if (!s)
        return nullptr;
    for (MD_WCHAR* p = s; *p; ++p)
        *p = unicodeLower(*p);
    return s;
}

MD_WCHAR* mfcWStr_upr(MD_WCHAR* s)
{
    if (!s)
        return nullptr;
    for (MD_WCHAR* p = s; *p; ++p)
        *p = unicodeUpper(*p);
    return s;
}

MD_WCHAR mfcWStr_chrLower(MD_WCHAR w)
{
    return unicodeLower(w);
}

MD_WCHAR mfcWStr_chrUpper(MD_WCHAR w)
{
    return unicodeUpper(w);
}

// SIZE_MAX means no bound, so pDst must hold one unit per character plus the terminator;
// mfcWStr_strCharCount gives that count.
MD_WCHAR* mfcWStr_fromStr(MD_WCHAR* pDst, const char* s)
{
    return fromStrImpl(pDst, SIZE_MAX, s);
}

// nUnits includes the terminator, and a zero capacity returns null.
MD_WCHAR* mfcWStr_fromStrN(MD_WCHAR* pDst, size_t nUnits, const char* s)
{
    return fromStrImpl(pDst, nUnits, s);
}

// The converted text is written over pDst's terminator.
MD_WCHAR* mfcWStr_catStr(MD_WCHAR* pDst, const char* s)
{
    if (!pDst || !s)
        return nullptr;
    fromStrImpl(pDst + wlen(pDst), SIZE_MAX, s);
    return pDst;
}

// No bound is applied: pDst must hold the full converted bytes plus the terminator.
char* mfcWStr_toStr(char* pDst, const MD_WCHAR* w)
{
    return toStrImpl(pDst, SIZE_MAX, w);
}

char* mfcWStr_toStrN(char* pDst, size_t nBytes, const MD_WCHAR* w)
{
    return toStrImpl(pDst, nBytes, w);
}

// Splits characters as fromStrImpl does, so the count equals the units mfcWStr_fromStr writes, not
// counting the terminator.
int32_t mfcWStr_strCharCount(const char* s)
{
    if (!s)
        return -1;
    int32_t count = 0;
    for (const char* p = s; *p; ++count)
        p += (g_doubleByte && static_cast<uint8_t>(*p) >= 0x80 && p[1]) ? 2 : 1;
    return count;
}

// Counts by unit value, not through the page's mapping: units up to 0xFF count one byte, others
// two.
int32_t mfcWStr_strSize(const MD_WCHAR* w)
{
    if (!w)
        return -1;
    int32_t bytes = 0;
    for (const MD_WCHAR* p = w; *p; ++p)
        bytes += *p <= 0xFF ? 1 : 2;
    return bytes;
}

MD_WCHAR* mfcWStr_chr(const MD_WCHAR* s, MD_WCHAR w)
{
    if (!s)
        return nullptr;
    for (const MD_WCHAR* p = s;; ++p) {
        if (*p == w)
            return const_cast<MD_WCHAR*>(p);
        if (!*p)
            return nullptr;
    }
}

MD_WCHAR* mfcWStr_rchr(const MD_WCHAR* s, MD_WCHAR w)
{
    if (!s)
        return nullptr;
    // Starts on the terminator, so searching for 0 finds it, and walks back to s inclusive.
    for (const MD_WCHAR* p = s + wlen(s);; --p) {
        if (*p == w)
            return const_cast<MD_WCHAR*>(p);
        if (p == s)
            return nullptr;
    }
}

MD_WCHAR* mfcWStr_str(const MD_WCHAR* s, const MD_WCHAR* t)
{
    return wfind(s, t, false);
}

MD_WCHAR* mfcWStr_rstr(const MD_WCHAR* s, const MD_WCHAR* t)
{
    return wrfind(s, t, false);
}

MD_WCHAR* mfcWStr_ichr(const MD_WCHAR* s, MD_WCHAR w)
{
    if (!s)
        return nullptr;
    // Both case forms are matched, so a character with no case mapping is matched only as itself.
    MD_WCHAR lo = unicodeLower(w), up = unicodeUpper(w);
    for (const MD_WCHAR* p = s;; ++p) {
        if (*p == lo || *p == up)
            return const_cast<MD_WCHAR*>(p);
        if (!*p)
            return nullptr;
    }
}

MD_WCHAR* mfcWStr_irchr(const MD_WCHAR* s, MD_WCHAR w)
{
    if (!s)
        return nullptr;
    MD_WCHAR lo = unicodeLower(w), up = unicodeUpper(w);
    for (const MD_WCHAR* p = s + wlen(s);; --p) {
        if (*p == lo || *p == up)
            return const_cast<MD_WCHAR*>(p);
        if (p == s)
            return nullptr;
    }
}

MD_WCHAR* mfcWStr_istr(const MD_WCHAR* s, const MD_WCHAR* t)
{
    return wfind(s, t, true);
}

MD_WCHAR* mfcWStr_irstr(const MD_WCHAR* s, const MD_WCHAR* t)
{
    return wrfind(s, t, true);
}

// The format string is 8-bit while the output is written in 16-bit units; nUnits counts units, not
// bytes.
int32_t mfcWStr_sprintf(MD_WCHAR* pBuf, size_t nUnits, const char* pcszFormat, ...)
{
    va_list args;
    va_start(args, pcszFormat);
    int32_t n = mfcWStr_vsprintf(pBuf, nUnits, pcszFormat, args);
    va_end(args);
    return n;
}

int32_t mfcWStr_vsprintf(MD_WCHAR* pBuf, size_t nUnits, const char* pcszFormat, va_list args)
{
    if (!pBuf || !pcszFormat || nUnits == 0)
        return -1;
    return mfcFormat_v16(pBuf, nUnits, pcszFormat, args);
}

// The same parsers as the 8-bit library, comparing each unit against ASCII digit values.
int32_t mfcWStr_atoi(const MD_WCHAR* s)
{
    return parseSigned(s, true);
}

int32_t mfcWStr_atou(const MD_WCHAR* s)
{
    return parseSigned(s, false);
}

int32_t mfcWStr_atox(const MD_WCHAR* s)
{
    return parseHex(s);
}
