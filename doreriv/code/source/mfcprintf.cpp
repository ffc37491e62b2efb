/*
 * Formats printf-style text into an 8-bit or a 16-bit buffer with one template parser. format
 * walks the format string and collects flags, width, precision and a length letter into a Field.
 * It then passes each conversion to putInteger, putString or putReal. All three emit through an
 * Output that quietly drops characters once the buffer is one short of full. The terminator is
 * written at the end even when output was cut, and the result counts only the characters stored.
 */
#include "doreriv/code/source/mfcprintf.h"

#include <cmath>
#include <cstdint>

namespace {

// One output target: a buffer of cap characters; the last one is kept for
// the terminator, so everything beyond cap - 1 characters is dropped.
template <typename Char>
struct Output {
    Char* buf;
    size_t cap;
    size_t index;

    // Example: cap 4 stores at most three characters, leaving the last slot for finish.
    void put(uint8_t byte)
    {
        if (index + 1 < cap)
            buf[index++] = static_cast<Char>(byte);
    }
    // 16-bit units: the 8-bit form keeps only units up to 0xFF.
    void putWide(MD_WCHAR unit)
    {
        // Units above 0xFF have no 8-bit form and are skipped, not replaced.
        if (sizeof(Char) == 1 && unit > 0xFF)
            return;
        if (index + 1 < cap)
            buf[index++] = static_cast<Char>(unit);
    }
    void repeat(uint8_t byte, int n)
    {
        for (int i = 0; i < n; ++i)
            put(byte);
    }
    // put never lets index reach cap, so this writes just after the last stored character.
    void finish() { buf[index < cap ? index : cap - 1] = 0; }
};

// Holds the settings parsed from one % sequence; the defaults mean no flags, no width and unset
// precision.
struct Field {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // unset
    char length = 0;
};

int maxInt(int a, int b)
{
    return a > b ? a : b;
}

// Digits are collected lowest first, then emitted in reverse after the sign and zeros. Example:
// -42 with width 6 and precision 3 gives count 2, zeros 1 and padding 2, so "  -042"; with the
// zero flag the padding turns into zeros, giving "-00042".
template <typename Char>
void putInteger(Output<Char>& out, const Field& field, uint64_t magnitude, char sign, unsigned base, bool upper)
{
    const char* digitsSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    int count = 0;
    do {
        digits[count++] = digitsSet[magnitude % base];
        magnitude /= base;
    } while (magnitude && count < 24);
    int precision = field.precision < 0 ? 0 : field.precision;
    int zeros = maxInt(precision - count, 0);
    // The sign takes one column of the width.
    int padding = maxInt(field.width - maxInt(count, precision) - (sign ? 1 : 0), 0);
    if (field.zero) {
        zeros = maxInt(zeros, padding);
        padding = 0;
    }
    if (!field.left)
        out.repeat(' ', padding);
    if (sign)
        out.put(static_cast<uint8_t>(sign));
    out.repeat('0', zeros);
    while (count > 0)
        out.put(static_cast<uint8_t>(digits[--count]));
    if (field.left)
        out.repeat(' ', padding);
}

// A null string prints as empty. Precision caps how many characters are taken from text, and width
// pads with spaces on the side not chosen by the '-' flag.
template <typename Char, typename SrcChar>
void putString(Output<Char>& out, const Field& field, const SrcChar* text)
{
    static const SrcChar kEmpty[1] = {0};
    if (!text)
        text = kEmpty;
    int length = 0;
    while (text[length] && (field.precision < 0 || length < field.precision))
        ++length;
    int padding = maxInt(field.width - length, 0);
    if (!field.left)
        out.repeat(' ', padding);
    for (int i = 0; i < length; ++i) {
        // Narrow source characters are written as bytes; wide ones go through putWide, which skips
        // units above 0xFF in 8-bit output.
        if (sizeof(SrcChar) == 1)
            out.put(static_cast<uint8_t>(text[i]));
        else
            out.putWide(static_cast<MD_WCHAR>(text[i]));
    }
    if (field.left)
        out.repeat(' ', padding);
}

// Fixed-point decimal: sign, integer digits, then the precision's fraction
// digits rounded half up (at most nine computed, zeros after that).
template <typename Char>
void putReal(Output<Char>& out, const Field& field, double value)
{
    char sign = 0;
    double magnitude = value;
    if (value < 0) {
        sign = '-';
        magnitude = -value;
    } else if (field.plus) {
        sign = '+';
    } else if (field.space) {
        sign = ' ';
    }
    // Precision defaults to 6. The fraction is held as a 32-bit integer scaled by at most 10^9, so
    // digits beyond the ninth print as zeros.
    int precision = field.precision < 0 ? 6 : field.precision;
    int computed = precision > 9 ? 9 : precision;

    char intDigits[100];
    int intCount = 0;
    uint32_t fraction = 0;
    // NaN and infinity print as words padded to the width; the zero flag and precision do not
    // apply to them.
    if (std::isnan(magnitude) || std::isinf(magnitude)) {
        const char* word = std::isnan(magnitude) ? "nan" : "inf";
        int padding = maxInt(field.width - 3 - (sign ? 1 : 0), 0);
        if (!field.left)
            out.repeat(' ', padding);
        if (sign)
            out.put(static_cast<uint8_t>(sign));
        for (const char* p = word; *p; ++p)
            out.put(static_cast<uint8_t>(*p));
        if (field.left)
            out.repeat(' ', padding);
        return;
    }
    double integerPart = 0;
    double fractionPart = 0;
    if (magnitude < 1e100) {
        integerPart = std::floor(magnitude);
        fractionPart = magnitude - integerPart;
    }
    uint32_t scale = 1;
    for (int i = 0; i < computed; ++i)
        scale *= 10;
    // Rounding can carry into the integer part. Example: 9.96 with precision 1 scales 0.96 to 10,
    // which equals scale, so the integer part becomes 10 and the fraction 0, printing "10.0".
    double scaled = std::floor(fractionPart * scale + 0.5);
    if (scaled >= scale) {
        integerPart += 1;
        scaled -= scale;
    }
    fraction = static_cast<uint32_t>(scaled);

    // The 2^64 bound keeps the cast to uint64_t in range.
    if (integerPart < 18446744073709551616.0) {
        // Exact below 2^64.
        auto whole = static_cast<uint64_t>(integerPart);
        do {
            intDigits[intCount++] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        } while (whole && intCount < 99);
    } else {
        // Beyond 2^64, digits are peeled from the low end by scaling by 0.1 and flooring, with
        // each digit capped at 9, up to 99 digits.
        double v = integerPart;
        do {
            v *= 0.1;
            double ip = std::floor(v);
            int digit = static_cast<int>((v - ip + 0.05) * 10);
            intDigits[intCount++] = static_cast<char>('0' + (digit > 9 ? 9 : digit));
            v = ip;
        } while (v >= 1 && intCount < 99);
    }

    // Padding is the width minus the sign, the integer digits, the fraction digits and the point.
    // Example: -3.5 with width 8, precision 2 and the zero flag gives padding 3, printing
    // "-0003.50".
    int padding = maxInt(field.width - (sign ? 1 : 0) - intCount - precision - (precision > 0 ? 1 : 0), 0);
    // With the zero flag the padding goes between the sign and the digits, and the '-' flag has no
    // effect.
    if (field.zero) {
        if (sign)
            out.put(static_cast<uint8_t>(sign));
        out.repeat('0', padding);
    } else {
        if (!field.left)
            out.repeat(' ', padding);
        if (sign)
            out.put(static_cast<uint8_t>(sign));
    }
    while (intCount > 0)
        out.put(static_cast<uint8_t>(intDigits[--intCount]));
    if (precision > 0) {
        out.put('.');
        int written = 0;
        // A zero fraction skips the digit loop; the repeat below then writes precision zeros, so
        // the output is the same.
        if (fraction != 0) {
            char frac[10];
            uint32_t f = fraction;
            // Digits are filled from the right so the fraction's leading zeros are kept; for
            // example, fraction 5 with 3 computed digits gives "005".
            for (int i = computed - 1; i >= 0; --i) {
                frac[i] = static_cast<char>('0' + f % 10);
                f /= 10;
            }
            for (int i = 0; i < computed; ++i)
                out.put(static_cast<uint8_t>(frac[i]));
            written = computed;
        }
        out.repeat('0', precision - written);
    }
    if (field.left && !field.zero)
        out.repeat(' ', padding);
}

template <typename Char>
int format(Char* buf, size_t cap, const char* fmt, va_list args)
{
    // Returns -1 without writing when there is no buffer, no format, or no room even for the
    // terminator.
    if (!buf || !fmt || cap == 0)
        return -1;
    Output<Char> out{buf, cap, 0};
    va_list ap;
    // Arguments are read from a copy, which is ended before returning.
    va_copy(ap, args);
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            out.put(static_cast<uint8_t>(*p++));
            continue;
        }
        ++p;
        Field field;
        // '#' is accepted and ignored; flags may repeat and come in any order.
        for (;; ++p) {
            if (*p == '-')
                field.left = true;
            else if (*p == '+')
                field.plus = true;
            else if (*p == ' ')
                field.space = true;
            else if (*p == '0')
                field.zero = true;
            else if (*p != '#')
                break;
        }
        if (*p == '*') {
            field.width = va_arg(ap, int);
            ++p;
        } else {
            // Digits stop adding to the width once it reaches 100000 and the rest are skipped; for
            // example, "%1234567d" gives width 123456.
            while (*p >= '0' && *p <= '9' && field.width < 100000)
                field.width = field.width * 10 + (*p++ - '0');
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // A dot followed by neither digits nor '*' leaves the precision unset.
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                field.precision = va_arg(ap, int);
                ++p;
            } else if (*p >= '0' && *p <= '9') {
                field.precision = 0;
                while (*p >= '0' && *p <= '9' && field.precision < 100000)
                    field.precision = field.precision * 10 + (*p++ - '0');
                while (*p >= '0' && *p <= '9')
                    ++p;
            }
        }
        // Only one length letter is consumed, and only %n looks at it.
        if (*p == 'h' || *p == 'l')
            field.length = *p++;
        char conversion = *p;
        if (!conversion)
            break;  // a conversion cut off by the end prints nothing
        ++p;
        switch (conversion) {
        case 'd':
        case 'i': {
            int v = va_arg(ap, int);
            char sign = v < 0 ? '-' : field.plus ? '+' : field.space ? ' ' : 0;
            // Negating in unsigned arithmetic covers the most negative int: -2147483648 gives
            // magnitude 2147483648.
            uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            putInteger(out, field, magnitude, sign, 10, false);
            break;
        }
        case 'u':
            putInteger(out, field, va_arg(ap, unsigned int), 0, 10, false);
            break;
        case 'o':
            putInteger(out, field, va_arg(ap, unsigned int), 0, 8, false);
            break;
        case 'x':
            putInteger(out, field, va_arg(ap, unsigned int), 0, 16, false);
            break;
        case 'X':
            putInteger(out, field, va_arg(ap, unsigned int), 0, 16, true);
            break;
        case 'p':
            // The whole address, however wide pointers are.
            putInteger(out, field, reinterpret_cast<uintptr_t>(va_arg(ap, void*)), 0, 16, false);
            break;
        case 'f':
            putReal(out, field, va_arg(ap, double));
            break;
        case 'c':
            out.put(static_cast<uint8_t>(va_arg(ap, int)));
            break;
        case 'C':
            out.putWide(static_cast<MD_WCHAR>(va_arg(ap, int) & 0xFFFF));
            break;
        // In each form, %s reads a string of the output's own width and %S reads one of the other
        // width.
        case 's':
            if (sizeof(Char) == 1)
                putString(out, field, va_arg(ap, const char*));
            else
                putString(out, field, va_arg(ap, const MD_WCHAR*));
            break;
        case 'S':
            if (sizeof(Char) == 1)
                putString(out, field, va_arg(ap, const MD_WCHAR*));
            else
                putString(out, field, va_arg(ap, const char*));
            break;
        // Stores the number of characters stored so far, which excludes anything cut off; a null
        // target is skipped.
        case 'n':
            if (field.length == 'h') {
                if (short* target = va_arg(ap, short*))
                    *target = static_cast<short>(out.index);
            } else if (int* target = va_arg(ap, int*)) {
                *target = static_cast<int>(out.index);
            }
            break;
        case '%':
            out.put('%');
            break;
        default:
            break;  // unknown conversion: nothing printed, no argument taken
        }
    }
    va_end(ap);
    out.finish();
    return static_cast<int>(out.index);
}
}  // namespace

int mfcFormat_v8(char* pBuf, size_t nSize, const char* pcszFormat, va_list args)
{
    return format<char>(pBuf, nSize, pcszFormat, args);
}

int mfcFormat_v16(MD_WCHAR* pBuf, size_t nUnits, const char* pcszFormat, va_list args)
{
    return format<MD_WCHAR>(pBuf, nUnits, pcszFormat, args);
}
