#pragma once

// Code pages of this platform: eight character callbacks per page.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

struct MD_CODE_PAGE {
    // Bytes of the character that starts at s (8-bit stepping forward).
    int32_t (*pfnCharSize)(const char* s);
    // Bytes of the character that ends just before pos; 0 at the start.
    int32_t (*pfnPrevCharSize)(const char* start, const char* pos);
    // Units of the 16-bit character at s; null means 1.
    int32_t (*pfnWCharSize)(const MD_WCHAR* s);
    // Units of the 16-bit character ending before pos; null means 1.
    int32_t (*pfnPrevWCharSize)(const MD_WCHAR* start, const MD_WCHAR* pos);
    // Case mapping of one byte.
    uint8_t (*pfnToLower)(uint8_t c);
    uint8_t (*pfnToUpper)(uint8_t c);
    // 16-bit unit to the page's code (one byte, or lead * 256 + trail); 63
    // when the page has no such character.
    uint32_t (*pfnFromUnicode)(MD_WCHAR w);
    // Page code to 16-bit unit; 63 when unmapped.
    MD_WCHAR (*pfnToUnicode)(uint32_t code);
};

// Code page ids.
enum : int32_t {
    kCodePage1252 = 1,
    kCodePageIso8859_2 = 2,
    kCodePageIso8859_3 = 3,
    kCodePageIso8859_4 = 4,
    kCodePageIso8859_5 = 5,
    kCodePageIso8859_6 = 6,
    kCodePageIso8859_7 = 7,   // 1987 edition
    kCodePageSingleByte = 8,  // no table
    kCodePageIso8859_9 = 9,
    kCodePageIso8859_15 = 15,
    kCodePageKsx1001 = 101,  // EUC-KR
    kCodePageDoubleByte102 = 102,
    kCodePageDoubleByte103 = 103,
    kCodePageDoubleByte104 = 104,  // Shift_JIS lead-byte layout
    kCodePageDevanagari = 201,
};

// The record of a page, or null (logging "mpCodePage_set") for an unknown id.
const MD_CODE_PAGE* mpCodePage_set(int32_t nId);
// True for the double-byte pages (ids 100-199).
inline bool mpCodePage_isDoubleByte(int32_t nId)
{
    return nId >= 100 && nId <= 199;
}
