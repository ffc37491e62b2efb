#pragma once

// The framework's formatting engine: one parser that writes an 8-bit or a
// 16-bit buffer. The format is always 8-bit. Conversions: d i u o x X p f c C
// s S n %, with flags "-+ 0#", width and precision (digits or "*"), and the
// length letters h and l (only %n looks at them: "h" stores a 16-bit count).
//
// Every form takes the buffer's capacity (bytes or units, terminator
// included): output that does not fit is cut and the buffer stays
// terminated. The result is the number of characters stored.

#include "doreriv/code/source/mfctypes.h"

#include <cstdarg>
#include <cstddef>

int mfcFormat_v8(char* pBuf, size_t nSize, const char* pcszFormat, va_list args);
int mfcFormat_v16(MD_WCHAR* pBuf, size_t nUnits, const char* pcszFormat, va_list args);
