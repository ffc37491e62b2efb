#pragma once

// Strings and code pages.
//
// 8-bit strings are in the current code page (single- or double-byte,
// zero-terminated); 16-bit strings hold one Unicode unit per character of the
// Basic Multilingual Plane. The 8-bit library's page is switched with
// mfcStr_setCodePage; the 16-bit library stays on page 1.
//
// Null handling: functions returning a string or pointer return null for a
// null argument; lengths return -1; comparisons order null before any string
// and two nulls as equal; number parsers return 0.

#include "doreriv/code/device/mpcodepage.h"
#include "doreriv/code/source/mfctypes.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Result of the character-at-a-position calls.
struct MD_CHAR_INFO {
    int32_t nCode;      // the character's bytes read as one big-endian number
    int32_t nSize;      // bytes (or units)
    int32_t nPosition;  // index where the character starts
};

void mfcStr_init();
void mfcStr_term();
const MD_CODE_PAGE* mfcStr_setCodePage(int32_t nId);
int32_t mfcStr_getCodePage();
// Slot 6 and 7 of the current 8-bit page for one character.
uint32_t mfcStr_fromUnicode(MD_WCHAR w);
MD_WCHAR mfcStr_toUnicode(uint32_t nCode);

// ---- 8-bit library ----------------------------------------------------------------
int32_t mfcStr_charSize(const char* s);
int32_t mfcStr_prevCharSize(const char* pcszStart, const char* s);
int32_t mfcStr_charAt(const char* s, int32_t nIndex, MD_CHAR_INFO* pOut, int32_t bForward);
int32_t mfcStr_len(const char* s);
char* mfcStr_cpy(char* pDst, const char* pcszSrc);
char* mfcStr_ncpy(char* pDst, const char* pcszSrc, size_t n);
char* mfcStr_cat(char* pDst, const char* pcszSrc);
char* mfcStr_ncat(char* pDst, const char* pcszSrc, size_t n);
void* mfcStr_fill(void* pBuf, int nByte, size_t n);
int32_t mfcStr_cmp(const char* a, const char* b);
int32_t mfcStr_ncmp(const char* a, const char* b, size_t n);
int32_t mfcStr_icmp(const char* a, const char* b);
int32_t mfcStr_nicmp(const char* a, const char* b, size_t n);
char* mfcStr_lwr(char* s);
char* mfcStr_upr(char* s);
int32_t mfcStr_chrLower(int32_t c);
int32_t mfcStr_chrUpper(int32_t c);
char* mfcStr_chr(const char* s, int32_t c);
char* mfcStr_rchr(const char* s, int32_t c);
char* mfcStr_str(const char* s, const char* t);
char* mfcStr_rstr(const char* s, const char* t);
char* mfcStr_ichr(const char* s, int32_t c);
char* mfcStr_irchr(const char* s, int32_t c);
char* mfcStr_istr(const char* s, const char* t);
char* mfcStr_irstr(const char* s, const char* t);
// Formatted print (the framework's own format language) into a buffer of
// nSize bytes, always terminated and cut to fit; characters stored, -1 for a
// null buffer or format or a zero size.
int32_t mfcStr_sprintf(char* pBuf, size_t nSize, const char* pcszFormat, ...);
int32_t mfcStr_vsprintf(char* pBuf, size_t nSize, const char* pcszFormat, va_list args);
int32_t mfcStr_atoi(const char* s);
int32_t mfcStr_atou(const char* s);
int32_t mfcStr_atox(const char* s);

// ---- 16-bit library ------------------------------------------------------------------
int32_t mfcWStr_charSize(const MD_WCHAR* s);
int32_t mfcWStr_prevCharSize(const MD_WCHAR* pcszStart, const MD_WCHAR* s);
int32_t mfcWStr_charAt(const MD_WCHAR* s, int32_t nIndex, MD_CHAR_INFO* pOut, int32_t bForward);
int32_t mfcWStr_len(const MD_WCHAR* s);
MD_WCHAR* mfcWStr_cpy(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc);
MD_WCHAR* mfcWStr_ncpy(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc, size_t n);
MD_WCHAR* mfcWStr_cat(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc);
MD_WCHAR* mfcWStr_ncat(MD_WCHAR* pDst, const MD_WCHAR* pcszSrc, size_t n);
MD_WCHAR* mfcWStr_fill(MD_WCHAR* pBuf, MD_WCHAR w, size_t n);
int32_t mfcWStr_cmp(const MD_WCHAR* a, const MD_WCHAR* b);
int32_t mfcWStr_ncmp(const MD_WCHAR* a, const MD_WCHAR* b, size_t n);
int32_t mfcWStr_icmp(const MD_WCHAR* a, const MD_WCHAR* b);
int32_t mfcWStr_nicmp(const MD_WCHAR* a, const MD_WCHAR* b, size_t n);
MD_WCHAR* mfcWStr_lwr(MD_WCHAR* s);
MD_WCHAR* mfcWStr_upr(MD_WCHAR* s);
MD_WCHAR mfcWStr_chrLower(MD_WCHAR w);
MD_WCHAR mfcWStr_chrUpper(MD_WCHAR w);
// 8-bit (current page) to 16-bit; the N form writes at most nUnits units
// including the terminator.
MD_WCHAR* mfcWStr_fromStr(MD_WCHAR* pDst, const char* s);
MD_WCHAR* mfcWStr_fromStrN(MD_WCHAR* pDst, size_t nUnits, const char* s);
MD_WCHAR* mfcWStr_catStr(MD_WCHAR* pDst, const char* s);
// 16-bit to 8-bit (current page); the N form writes at most nBytes bytes
// including the terminator and never splits a two-byte code.
char* mfcWStr_toStr(char* pDst, const MD_WCHAR* w);
char* mfcWStr_toStrN(char* pDst, size_t nBytes, const MD_WCHAR* w);
int32_t mfcWStr_strCharCount(const char* s);
int32_t mfcWStr_strSize(const MD_WCHAR* w);
MD_WCHAR* mfcWStr_chr(const MD_WCHAR* s, MD_WCHAR w);
MD_WCHAR* mfcWStr_rchr(const MD_WCHAR* s, MD_WCHAR w);
MD_WCHAR* mfcWStr_str(const MD_WCHAR* s, const MD_WCHAR* t);
MD_WCHAR* mfcWStr_rstr(const MD_WCHAR* s, const MD_WCHAR* t);
MD_WCHAR* mfcWStr_ichr(const MD_WCHAR* s, MD_WCHAR w);
MD_WCHAR* mfcWStr_irchr(const MD_WCHAR* s, MD_WCHAR w);
MD_WCHAR* mfcWStr_istr(const MD_WCHAR* s, const MD_WCHAR* t);
MD_WCHAR* mfcWStr_irstr(const MD_WCHAR* s, const MD_WCHAR* t);
// Formatted print into nUnits 16-bit units (8-bit format), cut to fit.
int32_t mfcWStr_sprintf(MD_WCHAR* pBuf, size_t nUnits, const char* pcszFormat, ...);
int32_t mfcWStr_vsprintf(MD_WCHAR* pBuf, size_t nUnits, const char* pcszFormat, va_list args);
int32_t mfcWStr_atoi(const MD_WCHAR* s);
int32_t mfcWStr_atou(const MD_WCHAR* s);
int32_t mfcWStr_atox(const MD_WCHAR* s);
