/*
 * Resolves language strings, converts between 16-bit text and UTF-8, and serves fixed-point sine
 * and cosine from tables. A pointer passed to the language-string calls is taken as a descriptor
 * only after descriptorOf checks its alignment and leading magic; any other pointer is used as
 * plain 16-bit text. The current language lives in one module-wide number that mfcLangStr_resolve
 * reads on every call. The trigonometry tables are built once, at mfcLangStr_init or on the first
 * call that needs them, and every later lookup shares them.
 */
#include "doreriv/code/source/mfclangstr.h"

#include "doreriv/code/source/mfcstring.h"

#include <cmath>
#include <cstring>

namespace {
// Current language number; any value is stored, and resolve falls back to string 0 for one outside
// a descriptor's range.
int32_t g_language;

const MD_LANG_STRING* descriptorOf(const void* p)
{
    // The alignment test comes before the four-byte read, so an unaligned pointer is never read as
    // a descriptor and is treated as plain text.
    if (!p || (reinterpret_cast<uintptr_t>(p) & 3) != 0)
        return nullptr;
    uint32_t magic;
    // memcpy reads the magic without assuming the pointed-to type.
    std::memcpy(&magic, p, sizeof magic);
    return magic == kLangStrMagic ? static_cast<const MD_LANG_STRING*>(p) : nullptr;
}

// Length of the sequence a lead byte starts: 1, 2 (110xxxxx), 4 (11110xxx),
// else 3 for any other byte of 0x80 or above.
int sequenceLength(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 3;
}

// 360 sines followed by 360 cosines, each scaled by 1024 and rounded: entry 30 is 512, and entry
// 360 + 60 is also 512.
struct TrigTables {
    int32_t values[720];
    TrigTables()
    {
        const double kPi = 3.14159265358979323846;
        for (int d = 0; d < 360; ++d) {
            values[d] = static_cast<int32_t>(std::lround(1024.0 * std::sin(d * kPi / 180.0)));
            values[360 + d] = static_cast<int32_t>(std::lround(1024.0 * std::cos(d * kPi / 180.0)));
        }
    }
};

const TrigTables& trig()
{
    // Built on the first call only; later calls return the same tables.
    static const TrigTables tables;
    return tables;
}

int32_t angleIndex(int32_t degrees)
{
    // The C++ remainder keeps the sign of the dividend, so a negative angle is moved up by 360:
    // -90 stays -90, then becomes 270.
    int32_t index = degrees % 360;
    return index < 0 ? index + 360 : index;
}
}  // namespace

void mfcLangStr_init()
{
    g_language = 0;
    // Builds the tables now rather than on the first lookup.
    trig();
}

void mfcLangStr_term() {}

int32_t mfcLangStr_setLanguage(int32_t n)
{
    g_language = n;
    return n;
}

int32_t mfcLangStr_getLanguage()
{
    return g_language;
}

const MD_WCHAR* mfcLangStr_resolve(const void* pString)
{
    const MD_LANG_STRING* d = descriptorOf(pString);
    if (!d)
        return static_cast<const MD_WCHAR*>(pString);
    // A descriptor without a string array resolves to null, not to the descriptor itself.
    if (!d->ppStrings)
        return nullptr;
    // A language beyond the descriptor's strings falls back to language 0.
    int32_t index = (g_language >= 0 && g_language < d->nCount) ? g_language : 0;
    return d->ppStrings[index];
}

int32_t mfcLangStr_getSize(const void* pString)
{
    if (!pString)
        return 0;
    // A descriptor's size is its record alone; the strings it points at are not counted.
    if (descriptorOf(pString))
        return static_cast<int32_t>(sizeof(MD_LANG_STRING));
    return (mfcWStr_len(static_cast<const MD_WCHAR*>(pString)) + 1) * 2;
}

int mfcLangStr_copy(void* pDst, const void* pString)
{
    if (!pString || !pDst)
        return 0;
    // Only the record is copied, so the copy points at the same string array.
    if (descriptorOf(pString))
        std::memcpy(pDst, pString, sizeof(MD_LANG_STRING));
    else
        mfcWStr_cpy(static_cast<MD_WCHAR*>(pDst), static_cast<const MD_WCHAR*>(pString));
    return 1;
}

// ---- UTF-8 ---------------------------------------------------------------------

char* mfcUtf8_encodeN(char* pDst, size_t nBytes, const MD_WCHAR* pcszSrc)
{
    if (!pDst || !pcszSrc || nBytes == 0)
        return nullptr;
    size_t out = 0;
    for (const MD_WCHAR* p = pcszSrc; *p; ++p) {
        unsigned u = *p;
        // Each 16-bit unit is encoded on its own as 1, 2 or 3 bytes; U+00E9 gives the 2 bytes C3
        // A9.
        size_t need = u <= 0x7F ? 1 : u <= 0x7FF ? 2 : 3;
        // The >= keeps one byte for the terminator and stops before a character that would not
        // fit: with nBytes 4, "é" takes 2 bytes, the next three-byte character stops the loop, and
        // the terminator goes at offset 2.
        if (out + need >= nBytes)
            break;
        if (need == 1) {
            pDst[out++] = static_cast<char>(u);
        } else if (need == 2) {
            pDst[out++] = static_cast<char>(0xC0 | u >> 6);
            pDst[out++] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            pDst[out++] = static_cast<char>(0xE0 | u >> 12);
            pDst[out++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            pDst[out++] = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    pDst[out] = 0;
    return pDst;
}

char* mfcUtf8_encode(char* pDst, const MD_WCHAR* pcszSrc)
{
    // SIZE_MAX serves as no limit on the output.
    return mfcUtf8_encodeN(pDst, SIZE_MAX, pcszSrc);
}

MD_WCHAR* mfcUtf8_decodeN(MD_WCHAR* pDst, size_t nUnits, const char* pcszSrc)
{
    if (!pDst || !pcszSrc || nUnits == 0)
        return nullptr;
    size_t out = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(pcszSrc);
    // out + 1 < nUnits keeps one unit for the terminator; with nUnits 1 only the terminator is
    // written.
    while (*p && out + 1 < nUnits) {
        // A stray continuation byte counts as a three-byte lead, following sequenceLength.
        int length = sequenceLength(*p);
        // A sequence cut short by the terminator ends the text.
        bool complete = true;
        for (int i = 1; i < length; ++i)
            if (!p[i]) {
                complete = false;
                break;
            }
        if (!complete)
            break;
        unsigned unit;
        if (length == 1)
            unit = p[0];
        else if (length == 2)
            unit = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        else if (length == 3)
            unit = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        else
            unit = 0xFFFD;
        pDst[out++] = static_cast<MD_WCHAR>(unit);
        // A four-byte sequence is consumed whole, though only U+FFFD is written for it.
        p += length;
    }
    pDst[out] = 0;
    return pDst;
}

MD_WCHAR* mfcUtf8_decode(MD_WCHAR* pDst, const char* pcszSrc)
{
    return mfcUtf8_decodeN(pDst, SIZE_MAX, pcszSrc);
}

int32_t mfcUtf8_getEncodedSize(const MD_WCHAR* pcszSrc)
{
    if (!pcszSrc)
        return -1;
    int32_t size = 0;
    for (const MD_WCHAR* p = pcszSrc; *p; ++p)
        size += *p <= 0x7F ? 1 : *p <= 0x7FF ? 2 : 3;
    return size;
}

int32_t mfcUtf8_getCharCount(const char* pcszSrc)
{
    if (!pcszSrc)
        return -1;
    int32_t count = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(pcszSrc);
    while (*p) {
        int length = sequenceLength(*p);
        int step = 1;
        // A sequence cut short by the terminator still counts as one character here, while decodeN
        // stops before it.
        while (step < length && p[step])
            ++step;
        p += step;
        ++count;
    }
    return count;
}

// ---- Trigonometry ------------------------------------------------------------------

const int32_t* mfcTrig_getSinTable()
{
    // The cosine table starts 360 entries after this pointer.
    return trig().values;
}

const int32_t* mfcTrig_getCosTable()
{
    return trig().values + 360;
}

int32_t mfcTrig_sin(int32_t nDegrees)
{
    // sin(-90) reads entry 270, giving -1024.
    return trig().values[angleIndex(nDegrees)];
}

int32_t mfcTrig_cos(int32_t nDegrees)
{
    return trig().values[360 + angleIndex(nDegrees)];
}
