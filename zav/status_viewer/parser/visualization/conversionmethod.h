#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

// Conversion of a measurement's raw value to its physical value: the
// Compu_Method entries of the CCP/XCP event file (ASAP2 conversion types).

enum E_CONVERSION_TYPE : int {
    E_IDENTICAL = 0,      // "IDENTICAL"  phys = raw
    E_FORM = 1,           // "FORM"       infix formula over X1
    E_LINEAR = 2,         // "LINEAR"     phys = a*raw + b
    E_RAT_FUNC = 3,       // "RAT_FUNC"   raw = (a p^2 + b p + c) / (d p^2 + e p + f)
    E_TAB_INTP = 4,       // "TAB_INTP"   numeric table (exact keys)
    E_TAB_NOINTP = 5,     // "TAB_NOINTP" numeric table (exact keys)
    E_TAB_VERB = 6,       // "TAB_VERB"   verbal table, the value stays raw
    E_NO_CONVERSION = 7,  // not set
};

// What the event file's OptionalValue of a method holds.
enum E_OPTIONAL_PARAM_KIND : int {
    E_PARAM_COEFFS = 0,
    E_PARAM_COEFFS_LINEAR = 1,
    E_PARAM_COMPU_TAB_REF = 2,
    E_PARAM_FORMULA = 3,
    E_PARAM_REF_UNIT = 4,
    E_PARAM_NONE = 5,
};

// The value tables of a method.
class ConversionTable {
public:
    int pairCount = 0;                                // NumberValuePairs of the last Compu_tab / Compu_vtab
    int tripleCount = 0;                              // compared with NumberValueTriples; never set otherwise
    QMap<double, QString> verbalTable;                // raw -> text
    QMap<double, QMap<QString, QString>> rangeTable;  // first -> {second -> third}
    QMap<double, double> numericTable;                // raw -> physical
};

// A record that the event file may describe for a method; kept and copied,
// not used for conversion.
struct ConversionExtra {
    QString text;
    int number = 0;
    double first = 0;
    double second = 0;
    QList<double> values;
};

// A FORM formula read once into postfix steps; evaluating it needs no text.
// usable is false for formulas whose text form has no step list (the
// variable glued to other characters): they are evaluated as text.
struct FormulaStep {
    enum Kind : quint8 { Number, Variable, Add, Subtract, Multiply, Divide, Invalid } kind = Number;
    double number = 0;
};
struct FormulaProgram {
    bool usable = false;
    QVector<FormulaStep> steps;
};

class ConversionMethod {
public:
    ConversionMethod() = default;

    void setConversionType(int type) { conversionType = type; }
    int getConversionType() const { return conversionType; }
    void setFormat(QString text) { format = text; }
    QString getFormat() const { return format; }
    void setOptionalParamKind(int kind) { optionalParamKind = kind; }
    int getOptionalParamKind() const { return optionalParamKind; }
    // Also compiles the formula (once, here).
    void setFormula(QString text);
    QString getFormula() const { return formula; }
    const FormulaProgram& formulaProgram() const { return program; }
    void setCoeffs(QList<double> values) { coeffs = values; }
    QList<double>& getCoeffs() { return coeffs; }
    const QList<double>& getCoeffs() const { return coeffs; }
    void setConversionTable(ConversionTable value) { table = value; }
    ConversionTable getConversionTable() const { return table; }
    const ConversionTable& conversionTable() const { return table; }
    void setExtra(ConversionExtra value) { extra = value; }
    ConversionExtra getExtra() const { return extra; }

    // The token of the event file for a conversion type; E_NO_CONVERSION
    // for any other text.
    static int conversionTypeFromToken(const QString& token);

private:
    int conversionType = E_NO_CONVERSION;
    QString format;
    int optionalParamKind = E_PARAM_NONE;
    QString formula;
    FormulaProgram program;
    QList<double> coeffs;
    ConversionTable table;
    ConversionExtra extra;
};
