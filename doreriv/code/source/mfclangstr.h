#pragma once

// Language strings, UTF-8 conversion and fixed-point trigonometry.
//
// A language string is either a plain 16-bit string or an 8-byte descriptor:
//   +0  u32     magic 0x01680616
//   +4  pointer array of 16-bit string pointers, indexed by language number
// (pointer-wide here, so the record is 16 bytes on a 64-bit platform). A
// reference counts as a descriptor only when it is 4-byte aligned and begins
// with the magic.

#include "doreriv/code/source/mfctypes.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kLangStrMagic = 0x01680616;

struct MD_LANG_STRING {
    uint32_t nMagic;
    const MD_WCHAR* const* ppStrings;
    int32_t nCount;  // strings in ppStrings; languages beyond it use string 0
};

void mfcLangStr_init();
void mfcLangStr_term();
int32_t mfcLangStr_setLanguage(int32_t n);
int32_t mfcLangStr_getLanguage();
// The text of the current language for a descriptor; anything else itself.
const MD_WCHAR* mfcLangStr_resolve(const void* pString);
// 0 for null, the descriptor's size for a descriptor, else (length + 1) * 2.
int32_t mfcLangStr_getSize(const void* pString);
// Copies a descriptor as its record, a plain string with the 16-bit copy;
// 0 for a null string.
int mfcLangStr_copy(void* pDst, const void* pString);

// UTF-8 (Basic Multilingual Plane).
// Encodes units as 1-3 bytes and a terminator; the N form writes at most
// nBytes bytes (terminator included) and never splits a character.
char* mfcUtf8_encode(char* pDst, const MD_WCHAR* pcszSrc);
char* mfcUtf8_encodeN(char* pDst, size_t nBytes, const MD_WCHAR* pcszSrc);
// Decodes 1-3 byte sequences; a sequence cut short by the terminator ends the
// text; a four-byte sequence (outside the 16-bit range) becomes U+FFFD.
MD_WCHAR* mfcUtf8_decode(MD_WCHAR* pDst, const char* pcszSrc);
MD_WCHAR* mfcUtf8_decodeN(MD_WCHAR* pDst, size_t nUnits, const char* pcszSrc);
int32_t mfcUtf8_getEncodedSize(const MD_WCHAR* pcszSrc);
int32_t mfcUtf8_getCharCount(const char* pcszSrc);

// Sine and cosine of whole degrees, 1.0 = 1024. The cosine table follows the
// sine table directly (720 entries).
const int32_t* mfcTrig_getSinTable();
const int32_t* mfcTrig_getCosTable();
int32_t mfcTrig_sin(int32_t nDegrees);
int32_t mfcTrig_cos(int32_t nDegrees);
