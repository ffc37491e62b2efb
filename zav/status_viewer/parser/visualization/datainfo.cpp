/*
 * Decodes a measurement from a raw message and converts it to a physical value. ExtractMeasureData
 * cuts the value's bytes at startByte, puts them in little-endian order and masks them.
 * CalculMeasureData reads those bytes as the data type and passes the number through the method's
 * conversion, storing the result in the storer under key. FORM formulas become postfix through a
 * character-level operator-stack pass: compileFormula turns that postfix into steps once and
 * evaluateFormula runs them, while formulas that cannot be compiled are formatted and evaluated as
 * text for each value. Conversions that cannot be done give NaN.
 */
#include "parser/visualization/datainfo.h"

#include <QDebug>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The operator characters of FORM formulas.
const QString& operatorSet()
{
    // The space counts as an operator, so spaces in a formula only separate tokens.
    static const QString set = QStringLiteral("(+-*/) ");
    return set;
}

}  // namespace

QVariant DataInfo::decodeJ1979(const uchar* data, int length) const
{
    // With no decoder set, the result is an invalid QVariant.
    if (j1979Decoder == nullptr)
        return QVariant();
    return j1979Decoder(data, length);
}

int DataInfo::dataTypeSize(int type)
{
    switch (type) {
    case E_UBYTE:
    case E_SBYTE:
        return 1;
    case E_UWORD:
    case E_SWORD:
        return 2;
    case E_ULONG:
    case E_SLONG:
    case E_FLOAT:
        return 4;
    default:
        // Any other type reads no bytes.
        return 0;
    }
}

bool DataInfo::ExtractMeasureData(const uchar* data, int length, int key, MeasureDecodeStore* storer) const
{
    const int size = dataTypeSize(dataType);
    uchar buffer[4] = {0, 0, 0, 0};
    if (size > 0) {
        // The whole value must lie inside data. A UWORD at startByte 3 of a 4-byte message fails,
        // since 3 > 4 - 2.
        if (data == nullptr || startByte < 0 || length < size || startByte > length - size)
            return false;
        const uchar* source = data + startByte;
        // A nonzero byteOrder reverses the bytes, so buffer is always little-endian, as
        // getRawValue reads it.
        if (byteOrder != 0 && size > 1) {
            for (int i = 0; i < size; ++i)
                buffer[i] = source[size - 1 - i];
        } else {
            memcpy(buffer, source, static_cast<size_t>(size));
        }
        // The mask is applied in the same little-endian order: bitMask 0x0FF0 on a UWORD keeps
        // 0xF0 of buffer[0] and 0x0F of buffer[1].
        if (bitMask > 0) {
            const quint32 mask = static_cast<quint32>(bitMask);
            for (int i = 0; i < size; ++i)
                buffer[i] &= static_cast<uchar>(mask >> (8 * i));
        }
    }
    // For a type of size 0 the zero buffer is still converted, and getRawValue gives 0.
    return CalculMeasureData(buffer, key, storer);
}

double DataInfo::getRawValue(const uchar* raw) const
{
    // buffer[0] is the low byte; bytes 0 and 1 are combined once and reused by the word and long
    // cases.
    const quint32 u16 = static_cast<quint32>(raw[0]) | (static_cast<quint32>(raw[1]) << 8);
    switch (dataType) {
    case E_UBYTE:
        return raw[0];
    case E_SBYTE:
        return static_cast<qint8>(raw[0]);
    case E_UWORD:
        return static_cast<quint16>(u16);
    case E_SWORD:
        return static_cast<qint16>(u16);
    case E_ULONG:
    case E_SLONG:
    case E_FLOAT: {
        const quint32 u32 = u16 | (static_cast<quint32>(raw[2]) << 16) | (static_cast<quint32>(raw[3]) << 24);
        if (dataType == E_ULONG)
            return u32;
        if (dataType == E_SLONG)
            return static_cast<qint32>(u32);
        // FLOAT reinterprets the four little-endian bytes as an IEEE single; memcpy copies the
        // bits without converting the integer.
        float f;
        memcpy(&f, &u32, sizeof f);
        return f;
    }
    default:
        return 0;
    }
}

bool DataInfo::CalculMeasureData(const uchar* raw, int key, MeasureDecodeStore* storer) const
{
    if (storer == nullptr)
        return false;
    const ConversionMethod& method = storer->getConversionMethod(conversion);
    const int type = method.getConversionType();
    // E_NO_CONVERSION and any unknown type are refused before anything is stored.
    if (type < E_IDENTICAL || type > E_TAB_VERB) {
        qDebug() << "DataInfo::CalculMeasureData"
                 << "unknown type";
        return false;
    }
    storer->setValue(key, convertValue(method, getRawValue(raw), key, storer));
    return true;
}

double DataInfo::convertValue(const ConversionMethod& method, double x, int key, MeasureDecodeStore* storer)
{
    const QList<double>& c = method.getCoeffs();
    switch (method.getConversionType()) {
    case E_IDENTICAL:
    case E_TAB_VERB:
        return x;
    case E_FORM:
        if (method.formulaProgram().usable)
            return evaluateFormula(method.formulaProgram(), x);
        return Calculate_Postfix(convertToPostfix(method.getFormula(), x));
    case E_LINEAR:
        // With coeffs {0.5, -40} and raw 100, the result is 0.5 * 100 - 40 = 10; fewer than two
        // coefficients give NaN.
        return c.size() >= 2 ? c[0] * x + c[1] : kNaN;
    case E_RAT_FUNC:
        return solveRatFunc(c, x);
    case E_TAB_INTP:
    case E_TAB_NOINTP:
        // Table lookups are left to the storer, which holds the tables by key; with no storer the
        // result is NaN.
        return storer != nullptr ? storer->getMethodINTPValue(key, x) : kNaN;
    default:
        return kNaN;
    }
}

double DataInfo::solveRatFunc(const QList<double>& coeffs, double x)
{
    if (coeffs.size() < 6)
        return kNaN;
    const double a = coeffs[0], b = coeffs[1], c = coeffs[2];
    const double d = coeffs[3], e = coeffs[4], f = coeffs[5];
    // Linear case: raw = 2p (b=2, f=1, rest 0) and raw 10 give (10 - 0) / (2 - 0) = 5.
    if (a == 0 && d == 0)
        return (f * x - c) / (b - e * x);  // IEEE result for a zero denominator

    // (d x - a) p^2 + (e x - b) p + (f x - c) = 0
    const double qa = d * x - a;
    const double qb = e * x - b;
    const double qc = f * x - c;
    // A zero p^2 term that is not the case above leaves a linear equation; if qb is also zero
    // there is no single solution.
    if (qa == 0)
        return qb != 0 ? -qc / qb : kNaN;
    const double discriminant = qb * qb - 4 * qa * qc;
    if (discriminant < 0 || std::isnan(discriminant))
        return kNaN;
    // Both roots without cancellation; the larger one is taken (for the
    // usual quadratic characteristics the physical value is the positive
    // branch).
    const double root = std::sqrt(discriminant);
    // Example raw = p^2 (a=1, f=1) with raw 9: qa=-1, qb=0, qc=9, root 6, q=-3, p1=3, p2=-3, so
    // the result is 3.
    const double q = -0.5 * (qb + std::copysign(root, qb));
    const double p1 = q / qa;
    // q is 0 only when qb and the discriminant are both 0, which forces qc to 0; both roots are
    // then 0 and p1 is used.
    const double p2 = q != 0 ? qc / q : p1;
    return std::max(p1, p2);
}

QString DataInfo::convertToPostfix(QString formula, double x)
{
    // The value is formatted with three decimals: 2.34567 becomes "2.346" and -2.5 becomes
    // "-2.500". It is appended without being parsed, so its minus sign never counts as an
    // operator.
    return postfixText(formula, QStringLiteral("%1").arg(x, 5, 'f', 3, QLatin1Char(' ')));
}

QString DataInfo::postfixText(const QString& formula, const QString& variable)
{
    const QString& ops = operatorSet();
    QString out;
    QVarLengthArray<QChar, 16> stack;
    const int n = formula.size();
    // "X1*2+3" with variable V gives the tokens V 2 * 3 +, that is (V*2)+3.
    for (int i = 0; i < n; ++i) {
        const QChar ch = formula.at(i);
        if (ops.contains(ch)) {
            out += QLatin1Char(' ');
            const char op = ch.toLatin1();
            if (op == '(') {
                stack.append(ch);
            } else if (op == ')') {
                while (!stack.isEmpty() && stack.last() != QLatin1Char('(')) {
                    out += stack.last();
                    out += QLatin1Char(' ');
                    stack.removeLast();
                }
                if (!stack.isEmpty())
                    stack.removeLast();  // the matching "("
            } else if (op == '*' || op == '/') {
                // * and / pop only each other, so they bind tighter than + and -, which are pushed
                // on top of them.
                while (!stack.isEmpty() && (stack.last() == QLatin1Char('*') || stack.last() == QLatin1Char('/'))) {
                    out += stack.last();
                    out += QLatin1Char(' ');
                    stack.removeLast();
                }
                stack.append(ch);
            } else if (op == '+' || op == '-') {
                // + and - pop every operator down to the nearest "(", which gives left-to-right
                // order for equal precedence.
                while (!stack.isEmpty() && stack.last() != QLatin1Char('(')) {
                    out += stack.last();
                    out += QLatin1Char(' ');
                    stack.removeLast();
                }
                stack.append(ch);
            }
            out += QLatin1Char(' ');
        } else if (ch == QLatin1Char('X') || ch == QLatin1Char('x')) {
            // Either case of X is the variable; the character after it is skipped unread.
            ++i;  // the variable is written X1
            out += variable;
        } else {
            // Other characters are appended directly, so a number such as "12.5" stays one token
            // between the spaces.
            out += ch;
        }
    }
    // A "(" left open is written out here too, and evaluation then gives NaN.
    while (!stack.isEmpty()) {
        out += QLatin1Char(' ');
        out += stack.last();
        stack.removeLast();
    }
    return out;
}

FormulaProgram DataInfo::compileFormula(const QString& formula)
{
    FormulaProgram program;
    const QString marker(QChar(0x1));  // stands for the variable's text
    // The postfix text is built with the single character 0x1 where the variable goes, so each
    // token can be classified without parsing a number.
    const QString postfix = postfixText(formula, marker);
    const QString& ops = operatorSet();
    for (const QStringRef& part : postfix.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        FormulaStep step;
        if (part == marker) {
            step.kind = FormulaStep::Variable;
        } else if (part.contains(marker)) {
            // A formula such as "2X1" puts a digit directly before the variable; the program is
            // returned with usable false.
            return program;  // the variable glued to other text: evaluated as text
        } else if (ops.contains(part)) {
            switch (part.at(0).toLatin1()) {
            case '+':
                step.kind = FormulaStep::Add;
                break;
            case '-':
                step.kind = FormulaStep::Subtract;
                break;
            case '*':
                step.kind = FormulaStep::Multiply;
                break;
            case '/':
                step.kind = FormulaStep::Divide;
                break;
            default:
                step.kind = FormulaStep::Invalid;
                break;
            }
        } else {
            step.kind = FormulaStep::Number;
            step.number = part.toDouble();  // 0 for text that is no number
        }
        program.steps.append(step);
    }
    program.usable = true;
    return program;
}

double DataInfo::evaluateFormula(const FormulaProgram& program, double x)
{
    // The text form rounds the variable to three decimals; whole numbers
    // (every integer raw value) need no rounding.
    const double variable = x == std::trunc(x) && std::fabs(x) < 9.0e15 ? x : QString::number(x, 'f', 3).toDouble();
    QVarLengthArray<double, 16> stack;
    for (const FormulaStep& step : program.steps) {
        if (step.kind == FormulaStep::Number || step.kind == FormulaStep::Variable) {
            stack.append(step.kind == FormulaStep::Number ? step.number : variable);
            continue;
        }
        // A leading minus, as in "-X1", leaves one operand for its operator and gives NaN.
        if (stack.size() < 2)
            return kNaN;
        const double right = stack.last();
        stack.removeLast();
        const double left = stack.last();
        stack.removeLast();
        switch (step.kind) {
        case FormulaStep::Add:
            stack.append(left + right);
            break;
        case FormulaStep::Subtract:
            stack.append(left - right);
            break;
        case FormulaStep::Multiply:
            stack.append(left * right);
            break;
        case FormulaStep::Divide:
            stack.append(left / right);
            break;
        default:
            return kNaN;  // a bracket left over from an unbalanced formula
        }
    }
    // An empty program or an operand with no operator leaves other than one value and gives NaN.
    return stack.size() == 1 ? stack.last() : kNaN;
}

double DataInfo::Calculate_Postfix(QString postfix)
{
    const QString& ops = operatorSet();
    QVarLengthArray<double, 16> stack;
    // Runs of spaces give empty parts, which are skipped below.
    const QVector<QStringRef> parts = postfix.splitRef(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (const QStringRef& part : parts) {
        if (part.isEmpty())
            continue;
        if (!ops.contains(part)) {
            stack.append(part.toDouble());  // 0 for text that is no number
            continue;
        }
        if (stack.size() < 2)
            return kNaN;  // an operator short of operands, such as a leading minus
        const double right = stack.last();
        stack.removeLast();
        const double left = stack.last();
        stack.removeLast();
        switch (part.at(0).toLatin1()) {
        case '*':
            stack.append(left * right);
            break;
        case '+':
            stack.append(left + right);
            break;
        case '-':
            stack.append(left - right);
            break;
        case '/':
            stack.append(left / right);
            break;
        default:
            qDebug() << "Postfix error.";
            return kNaN;  // a bracket left over from an unbalanced formula
        }
    }
    // Exactly one value must remain: none (empty formula) or several (an
    // operand without operator) give no result.
    return stack.size() == 1 ? stack.last() : kNaN;
}
