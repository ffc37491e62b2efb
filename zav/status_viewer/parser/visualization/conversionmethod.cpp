/*
 * Maps the event file's conversion tokens to E_CONVERSION_TYPE values and keeps a FORM formula's
 * compiled steps next to its text.
 */
#include "parser/visualization/conversionmethod.h"

#include "parser/visualization/datainfo.h"

int ConversionMethod::conversionTypeFromToken(const QString& token)
{
    // A token's index is its enum value, so "LINEAR" gives 2. Matching is exact and
    // case-sensitive.
    static const char* const kTokens[] = {"IDENTICAL", "FORM",       "LINEAR",  "RAT_FUNC",
                                          "TAB_INTP",  "TAB_NOINTP", "TAB_VERB"};
    for (int i = 0; i < static_cast<int>(sizeof(kTokens) / sizeof(kTokens[0])); ++i) {
        if (token == QLatin1String(kTokens[i]))
            return i;
    }
    return E_NO_CONVERSION;
}

void ConversionMethod::setFormula(QString text)
{
    formula = text;
    // Compiling here means a conversion never parses the text, unless the compiled program is not
    // usable.
    program = DataInfo::compileFormula(formula);
}
