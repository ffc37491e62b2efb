/*
 * Tests DataInfo, which takes a raw value out of a packet by start byte, data type, byte order and
 * bit mask. It converts that value with the ConversionMethod picked by its conversion index and
 * stores the result in a MeasureDecodeStore under a key. FakeStore implements that store in
 * memory: it records stored values and counts table lookups. The cases cover defaults, byte
 * layouts, bounds checks, each conversion type, and the formula evaluator in text (postfix) and
 * compiled form. Python, plain and with canmatrix, serves as an independent oracle through
 * runPython. A J1979 callback test ends the file.
 */
#include "parser/visualization/datainfo.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The data hub's store as the decoder sees it.
class FakeStore : public MeasureDecodeStore {
public:
    // QMap's non-const operator[] inserts and returns a default ConversionMethod for an index that
    // is missing.
    const ConversionMethod& getConversionMethod(int index) override { return methods[index]; }
    // Looks up the table of the method mapped to this key, by exact raw key only; a raw value that
    // is not a key gives 0. A key with no mapping uses method 0. Each call is counted for
    // ExtractConvertsAndStores.
    double getMethodINTPValue(int key, double raw) override
    {
        ++tableLookups;
        return methods[tableMethodOfKey.value(key)].getConversionTable().numericTable.value(raw, 0);
    }
    // Inserting again under the same key overwrites, so the map holds only the last value stored
    // per key.
    void setValue(int key, double value) override { values.insert(key, value); }

    QMap<int, ConversionMethod> methods;
    QMap<int, int> tableMethodOfKey;
    QMap<int, double> values;
    int tableLookups = 0;
};

// Builds a method from a type, its coefficients and a formula. Tests pass only what the type
// needs.
ConversionMethod method(int type, QList<double> coeffs = {}, QString formula = QString())
{
    ConversionMethod m;
    m.setConversionType(type);
    m.setCoeffs(coeffs);
    m.setFormula(formula);
    return m;
}

TEST(MeasurementDecoder, Defaults)
{
    const DataInfo info;
    EXPECT_EQ(info.getStartByte(), -1);
    EXPECT_EQ(info.getDataType(), 7);
    EXPECT_EQ(info.getConversion(), -1);
    EXPECT_EQ(info.getByteOrder(), -1);
    EXPECT_EQ(info.getBitMask(), -1);
    EXPECT_TRUE(info.getUnit().isEmpty());
    const ConversionMethod m;
    EXPECT_EQ(m.getConversionType(), E_NO_CONVERSION);
    EXPECT_EQ(m.getOptionalParamKind(), E_PARAM_NONE);
    EXPECT_EQ(m.getConversionTable().pairCount, 0);
}

TEST(MeasurementDecoder, ByteExtraction)
{
    struct Case {
        const char* name;
        int dataType;
        int byteOrder;
        int bitMask;
        std::vector<uchar> packet;
        int startByte;
        double expected;
    };
    // Byte order 0 reads the least significant byte first; 1, 2 and -1 read the most significant
    // byte first. For example, 0x34 0x12 gives 0x1234 = 4660 with order 0 and 0x3412 = 13330
    // otherwise. The mask applies after the bytes are joined: 0x12 0x34 read most significant
    // first is 0x1234, and 0x1234 & 0x0FF0 = 0x0230. Masks 0 and -1 leave the value whole. Both
    // unusable types still return true and store 0.
    const Case cases[] = {
        {"UWORD lsb first", E_UWORD, 0, -1, {0x00, 0x34, 0x12}, 1, 4660},
        {"UWORD order 1", E_UWORD, 1, -1, {0x00, 0x34, 0x12}, 1, 13330},
        {"UWORD order 2", E_UWORD, 2, -1, {0x34, 0x12}, 0, 13330},
        {"UWORD order -1", E_UWORD, -1, -1, {0x34, 0x12}, 0, 13330},
        {"SWORD -1", E_SWORD, 0, -1, {0xFF, 0xFF}, 0, -1},
        {"SWORD msb first", E_SWORD, 1, -1, {0x80, 0x00}, 0, -32768},
        {"ULONG max", E_ULONG, 0, -1, {0xFF, 0xFF, 0xFF, 0xFF}, 0, 4294967295.0},
        {"SLONG -1", E_SLONG, 0, -1, {0xFF, 0xFF, 0xFF, 0xFF}, 0, -1},
        {"SLONG msb first", E_SLONG, 1, -1, {0x12, 0x34, 0x56, 0x78}, 0, 0x12345678},
        {"SBYTE", E_SBYTE, 1, -1, {0x80}, 0, -128},
        {"UBYTE mask 15", E_UBYTE, 0, 15, {0xAB}, 0, 11},
        {"UBYTE mask 0", E_UBYTE, 0, 0, {0xAB}, 0, 171},
        {"UBYTE mask -1", E_UBYTE, 0, -1, {0xAB}, 0, 171},
        {"UWORD mask after reversal", E_UWORD, 1, 0x0FF0, {0x12, 0x34}, 0, 0x0230},
        {"ULONG mask 0x00FF00FF", E_ULONG, 0, 0x00FF00FF, {0x11, 0x22, 0x33, 0x44}, 0, 0x00330011},
        {"float", E_FLOAT, 0, -1, {0x00, 0x00, 0xC0, 0x3F}, 0, 1.5},
        {"float msb first", E_FLOAT, 1, -1, {0x3F, 0xC0, 0x00, 0x00}, 0, 1.5},
        {"last bytes of the packet", E_UWORD, 0, -1, {1, 2, 3, 4, 5, 6, 0x01, 0x02}, 6, 0x0201},
        {"no data type", E_NO_DATA, 0, -1, {0x55}, -1, 0},
        {"type out of range", 42, 0, -1, {0x55}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        store.methods[3] = method(E_IDENTICAL);
        DataInfo info;
        info.setDataType(c.dataType);
        info.setByteOrder(c.byteOrder);
        info.setBitMask(c.bitMask);
        info.setStartByte(c.startByte);
        info.setConversion(3);
        // Every case uses the identical conversion at index 3, so the stored value at key 9 is the
        // raw value read.
        ASSERT_TRUE(info.ExtractMeasureData(c.packet.data(), static_cast<int>(c.packet.size()), 9, &store));
        ASSERT_TRUE(store.values.contains(9));
        EXPECT_DOUBLE_EQ(store.values.value(9), c.expected);
    }
}

TEST(MeasurementDecoder, NeverReadsPastThePacket)
{
    struct Case {
        const char* name;
        int dataType;
        int startByte;
        int length;
    };
    // Each case needs a byte at or past the packet's end, or has an unusable start or length.
    // ULONG at 5 of 8 needs bytes 5..8, and the huge start would overflow if the value size were
    // added to it.
    const Case cases[] = {
        {"start -1", E_UBYTE, -1, 8},        {"ULONG at 5 of 8", E_ULONG, 5, 8}, {"UWORD at 7 of 8", E_UWORD, 7, 8},
        {"UBYTE at 8 of 8", E_UBYTE, 8, 8},  {"empty packet", E_UBYTE, 0, 0},    {"huge start", E_UBYTE, 2147483647, 8},
        {"negative length", E_UBYTE, 0, -4},
    };
    // The packet sits at the very end of a heap block, so a read past it is
    // caught by AddressSanitizer as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uchar> block(8, 0x11);
        // The packet's last byte is the block's last byte. A negative length points at the block's
        // end.
        const uchar* packet = block.data() + 8 - std::max(c.length, 0);
        FakeStore store;
        store.methods[1] = method(E_IDENTICAL);
        DataInfo info;
        info.setDataType(c.dataType);
        info.setStartByte(c.startByte);
        info.setConversion(1);
        // Every case must return false and store nothing.
        EXPECT_FALSE(info.ExtractMeasureData(packet, c.length, 4, &store));
        EXPECT_TRUE(store.values.isEmpty());
    }
}

TEST(MeasurementDecoder, UnknownConversionStoresNothing)
{
    FakeStore store;
    // No conversion index is set and the store has no methods. Extraction must fail, log "unknown
    // type" and store nothing.
    DataInfo info;
    info.setDataType(E_UBYTE);
    info.setStartByte(0);
    const uchar packet[] = {5};
    zav::test::MessageCapture capture;
    EXPECT_FALSE(info.ExtractMeasureData(packet, 1, 4, &store));
    EXPECT_TRUE(capture.contains(QStringLiteral("unknown type")));
    EXPECT_TRUE(store.values.isEmpty());
}

TEST(MeasurementDecoder, ConversionTypes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ConversionMethod method;
        double x;
        double expected;  // NaN: expect NaN
    };
    ConversionMethod table = method(E_TAB_INTP);
    ConversionTable values;
    values.numericTable = {{10, 99.5}, {11, 100}};
    table.setConversionTable(values);
    ConversionMethod noInterpolation = table;
    noInterpolation.setConversionType(E_TAB_NOINTP);
    // Linear {2, 3} at 10 gives 2*10 + 3 = 23, and one coefficient gives NaN. RAT_FUNC
    // {0,4,8,0,0,1} at 20 solves 20 = 4p + 8, so p = 3. {1,0,0,0,0,1} at 16 solves p² = 16 and
    // takes the larger root, 4. {1,0,1,0,0,1} at 0 needs p² = -1, which has no real root, so NaN.
    // The table case at 10.5, between keys 10 and 11, expects 0, which matches the fake's
    // exact-key lookup.
    const Case cases[] = {
        {"identical", method(E_IDENTICAL), -7.25, -7.25},
        {"verbal table keeps raw", method(E_TAB_VERB), 3, 3},
        {"linear", method(E_LINEAR, {2, 3}), 10, 23},
        {"linear short of coefficients", method(E_LINEAR, {2}), 10, nan},
        {"rat func linear", method(E_RAT_FUNC, {0, 1, 0, 0, 0, 2}), 10, 20},
        {"rat func offset", method(E_RAT_FUNC, {0, 4, 8, 0, 0, 1}), 20, 3},
        {"rat func zero denominator", method(E_RAT_FUNC, {0, 1, 0, 0, 1, 1}), 1,
         std::numeric_limits<double>::infinity()},
        {"rat func short of coefficients", method(E_RAT_FUNC, {0, 1, 0, 0, 0}), 10, nan},
        {"rat func quadratic", method(E_RAT_FUNC, {1, 0, 0, 0, 0, 1}), 16, 4},
        {"rat func no real root", method(E_RAT_FUNC, {1, 0, 1, 0, 0, 1}), 0, nan},
        {"table exact key", table, 10, 99.5},
        {"table missing key", table, 10.5, 0},
        {"table without interpolation", noInterpolation, 11, 100},
        {"form", method(E_FORM, {}, QStringLiteral("X1*0.1+5")), 100, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        store.methods[2] = c.method;
        // Key 6 maps to index 2, where the case's method is placed, so table conversions find
        // their table.
        store.tableMethodOfKey.insert(6, 2);
        const double value = DataInfo::convertValue(c.method, c.x, 6, &store);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << value;
        else
            EXPECT_DOUBLE_EQ(value, c.expected);
    }
}

TEST(MeasurementDecoder, FormulaCases)
{
    struct Case {
        const char* formula;
        double x;
        double expected;  // NaN: expect NaN
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"X1*0.1+5", 100, 15},
        {"2+X1*3", 4, 14},
        {"(X1+1)*2", 4, 10},
        {"X1-2", 5, 3},
        {"X1/2", 3, 1.5},
        {"X1*2", -3, -6},
        {"X1*X1", 3, 9},
        {"x1*x1-1", 3, 8},
        {"X1-2-3", 10, 5},
        {"X1/2/5", 100, 10},
        {"X1 * 2", 3, 6},
        {"((X1))", 4.5, 4.5},
        {"X1/0", 1, std::numeric_limits<double>::infinity()},
        {"X1+1)", 3, 4},    // a ")" without "(" is passed over
        {"(X1+1", 3, nan},  // the "(" reaches the evaluator
        {"-X1", 3, nan},    // an operator short of operands
        {"", 3, nan},       // no result
        {"X1 5", 3, nan},   // an operand left over
        {"X1*X", 3, 9},     // X as the last character
        {"X", 3, 3},
        {"abc", 3, 0},      // no number reads 0
        {"X1", 0.0004, 0},  // the raw value enters with three decimals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        zav::test::MessageCapture capture;
        // The variable is replaced by the raw value written with three decimals, and the postfix
        // text is then evaluated.
        const double value = DataInfo::Calculate_Postfix(
            DataInfo::convertToPostfix(QString::fromLatin1(c.formula), c.x));
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << value;
        else
            EXPECT_DOUBLE_EQ(value, c.expected);
        // The formula read once gives the same value as the text form.
        const FormulaProgram program = DataInfo::compileFormula(QString::fromLatin1(c.formula));
        // Every formula in the table compiles as usable, even the ones that evaluate to NaN. Only
        // "2X1" below is refused.
        ASSERT_TRUE(program.usable);
        const double compiled = DataInfo::evaluateFormula(program, c.x);
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(compiled)) << compiled;
        else
            EXPECT_EQ(compiled, value);
    }
    // Over many raw values (whole, fractional, negative) the two forms agree
    // to the bit; a variable glued to a number stays in the text form.
    for (const char* formula : {"X1*0.1+5", "(X1+1)*2/3", "X1/7-0.25", "X1*X1", "100/X1"}) {
        const FormulaProgram program = DataInfo::compileFormula(QString::fromLatin1(formula));
        ASSERT_TRUE(program.usable) << formula;
        // Steps of 3.3337 give about 600 values between -1000.5 and 1000. Each is also tried
        // floored, so whole and negative raw values are covered.
        for (double x = -1000.5; x < 1000; x += 3.3337) {
            for (double raw : {x, std::floor(x)}) {
                const double text = DataInfo::Calculate_Postfix(DataInfo::convertToPostfix(formula, raw));
                const double compiled = DataInfo::evaluateFormula(program, raw);
                if (std::isnan(text))
                    EXPECT_TRUE(std::isnan(compiled)) << formula << " " << raw;
                else
                    EXPECT_EQ(compiled, text) << formula << " " << raw;
            }
        }
    }
    EXPECT_FALSE(DataInfo::compileFormula(QStringLiteral("2X1")).usable);
    // The variable appears as "100.000" and constants appear as written, with operators after
    // their operands: 100*0.1 + 5 becomes "100.000 0.1 * 5 +", with the doubled spaces shown.
    EXPECT_EQ(DataInfo::convertToPostfix(QStringLiteral("X1*0.1+5"), 100), QStringLiteral("100.000  0.1 *  5 +"));
    // 1234.5678 rounds to 1234.568 and -3 becomes "-3.000".
    EXPECT_EQ(DataInfo::convertToPostfix(QStringLiteral("X1"), 1234.5678), QStringLiteral("1234.568"));
    EXPECT_EQ(DataInfo::convertToPostfix(QStringLiteral("X1"), -3), QStringLiteral("-3.000"));
    zav::test::MessageCapture capture;
    // A "(" left in the postfix text makes the evaluator return NaN and log "Postfix error."
    EXPECT_TRUE(std::isnan(DataInfo::Calculate_Postfix(QStringLiteral("1 2 ("))));
    EXPECT_TRUE(capture.contains(QStringLiteral("Postfix error.")));
}

// Python as the oracle: the same formulas with the raw value rounded to
// three decimals, evaluated by Python's own arithmetic.
TEST(MeasurementDecoder, FormulasAgreeWithPython)
{
    const QStringList formulas = {"X1*0.1+5",
                                  "2+X1*3",
                                  "(X1+1)*2",
                                  "X1-2-3+4",
                                  "X1/4*3",
                                  "X1*X1-X1/2",
                                  "(X1-32)*5/9",
                                  "100-(X1+7)*(X1-2)/3",
                                  "((X1*0.25)-40)",
                                  "X1/3/7*2-1.5",
                                  "0.01*X1*X1+0.5*X1-12"};
    // -0.0004 rounds to a zero raw value, and 1234.5678 rounds to 1234.568, matching the decoder's
    // three decimals.
    const std::vector<double> xs = {0, 1, -3.5, 100, 1234.5678, -0.0004, 65535, -40.125};
    QJsonArray jobs;
    for (const QString& f : formulas)
        for (double x : xs)
            jobs.append(QJsonArray{f, x});
    // The script rounds x with '%.3f' and substitutes it in parentheses, so a negative value stays
    // grouped under * and /.
    const QString script = QStringLiteral(
        "import json, sys\n"
        "out = []\n"
        "for f, x in json.loads(sys.argv[1]):\n"
        "    v = float('%.3f' % x)\n"
        "    out.append(eval(f.replace('X1', '(' + repr(v) + ')')))\n"
        "print(json.dumps(out))\n");
    bool ok = false;
    const QString output = zav::test::runPython(
        script, {QString::fromUtf8(QJsonDocument(jobs).toJson(QJsonDocument::Compact))}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(output.toUtf8()).array();
    ASSERT_EQ(expected.size(), jobs.size());
    for (int i = 0; i < jobs.size(); ++i) {
        const QString f = jobs[i].toArray()[0].toString();
        const double x = jobs[i].toArray()[1].toDouble();
        const double value = DataInfo::Calculate_Postfix(DataInfo::convertToPostfix(f, x));
        // The tolerance is relative, 1e-9 of the expected value, with a floor of 1e-9 for values
        // near zero.
        EXPECT_NEAR(value, expected[i].toDouble(), 1e-9 * std::max(1.0, std::fabs(expected[i].toDouble())))
            << f.toStdString() << " x=" << x;
    }
}

// RAT_FUNC inverts raw = (a p^2 + b p + c) / (d p^2 + e p + f); Python finds
// the real roots independently, and the decoder's value must be the larger.
TEST(MeasurementDecoder, RationalFunctionAgreesWithPython)
{
    // For example, {2,3,-5,0,0,1} at x = 0 solves 2p² + 3p - 5 = 0, whose roots are 1 and -2.5, so
    // the expected value is 1.
    const QList<QList<double>> coefficientSets = {{0, 1, 0, 0, 0, 2},      {0, 4, 8, 0, 0, 1}, {1, 0, 0, 0, 0, 1},
                                                  {2, 3, -5, 0, 0, 1},     {0, 1, 0, 1, 0, 4}, {0.5, -2, 1, 0.1, 1, 3},
                                                  {0, 10, -400, 0, 0.5, 1}};
    const std::vector<double> xs = {0, 1, 2.5, 16, 100, -3};
    QJsonArray jobs;
    for (const QList<double>& c : coefficientSets)
        for (double x : xs)
            jobs.append(QJsonArray{QJsonArray::fromVariantList({c[0], c[1], c[2], c[3], c[4], c[5]}), x});
    // The script moves x across: (d x - a) p² + (e x - b) p + (f x - c) = 0. A zero leading term
    // falls back to the linear root, and a negative discriminant gives None.
    const QString script = QStringLiteral(
        "import json, sys, cmath\n"
        "out = []\n"
        "for (a, b, c, d, e, f), x in json.loads(sys.argv[1]):\n"
        "    A, B, C = d*x - a, e*x - b, f*x - c\n"
        "    if A == 0:\n"
        "        out.append(None if B == 0 else -C / B)\n"
        "        continue\n"
        "    disc = B*B - 4*A*C\n"
        "    if disc < 0:\n"
        "        out.append(None)\n"
        "        continue\n"
        "    r = [((-B + s * disc ** 0.5) / (2*A)) for s in (1, -1)]\n"
        "    out.append(max(r))\n"
        "print(json.dumps(out))\n");
    bool ok = false;
    const QString output = zav::test::runPython(
        script, {QString::fromUtf8(QJsonDocument(jobs).toJson(QJsonDocument::Compact))}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(output.toUtf8()).array();
    ASSERT_EQ(expected.size(), jobs.size());
    int checked = 0;
    for (int i = 0; i < jobs.size(); ++i) {
        QList<double> c;
        for (const QJsonValue v : jobs[i].toArray()[0].toArray())
            c.append(v.toDouble());
        const double x = jobs[i].toArray()[1].toDouble();
        const double value = DataInfo::solveRatFunc(c, x);
        SCOPED_TRACE(i);
        if (expected[i].isNull()) {
            // Where Python finds no root, the decoder may give either NaN or infinity.
            EXPECT_TRUE(std::isnan(value) || std::isinf(value)) << value;
            continue;
        }
        const double p = expected[i].toDouble();
        EXPECT_NEAR(value, p, 1e-9 * std::max(1.0, std::fabs(p)));
        // The value reproduces the raw value through the forward function.
        const double denominator = c[3] * value * value + c[4] * value + c[5];
        // The forward check is skipped where the denominator is near zero. At least 21 of the 42
        // jobs must pass it.
        if (std::fabs(denominator) > 1e-9) {
            EXPECT_NEAR((c[0] * value * value + c[1] * value + c[2]) / denominator, x,
                        1e-6 * std::max(1.0, std::fabs(x)));
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// canmatrix as the oracle for byte extraction: the signals of
// data/byte_layouts.dbc lie on whole bytes (Intel = least significant byte
// first, Motorola = most significant first), so each is also a measurement of
// the decoder. canmatrix decodes random frames; the decoder must read the same
// raw values.
TEST(MeasurementDecoder, ByteLayoutsAgreeWithCanmatrix)
{
    // The fixed seed makes the random frames the same on every run. Raw values travel as repr
    // strings, so each double arrives exactly.
    const QString script = QStringLiteral(
        "import sys, json, random\n"
        "import canmatrix.formats\n"
        "db = canmatrix.formats.loadp_flat(sys.argv[1])\n"
        "random.seed(4)\n"
        "out = []\n"
        "for f in db.frames:\n"
        "    for _ in range(40):\n"
        "        data = bytes(random.randrange(256) for _ in range(8))\n"
        "        values = {k: repr(float(v.raw_value)) for k, v in f.decode(data).items()}\n"
        "        out.append({'data': data.hex(), 'values': values})\n"
        "print(json.dumps(out))\n");
    bool ok = false;
    const QString output = zav::test::runPython(script, {QStringLiteral(ZAV_TEST_DATA_DIR "/byte_layouts.dbc")}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    const QJsonArray frames = QJsonDocument::fromJson(output.toUtf8()).array();
    // The file is expected to hold 4 frames, each decoded 40 times.
    ASSERT_EQ(frames.size(), 4 * 40);

    struct Layout {
        int dataType;
        int byteOrder;
        int startByte;
        int bitMask;
    };
    // Maps each signal name in the .dbc file to the decoder's settings. low4 is the low four bits
    // of byte 2, taken with mask 0x0F.
    const QMap<QString, Layout> layouts{
        {"u8", {E_UBYTE, 0, 0, -1}},     {"s8", {E_SBYTE, 1, 1, -1}},    {"u16le", {E_UWORD, 0, 2, -1}},
        {"s16le", {E_SWORD, 0, 4, -1}},  {"u16be", {E_UWORD, 1, 6, -1}}, {"u32le", {E_ULONG, 0, 0, -1}},
        {"s32be", {E_SLONG, 1, 4, -1}},  {"f32le", {E_FLOAT, 0, 0, -1}}, {"f32be", {E_FLOAT, 1, 4, -1}},
        {"low4", {E_UBYTE, 0, 2, 0x0F}},
    };
    FakeStore store;
    store.methods[1] = method(E_IDENTICAL);
    int compared = 0;
    for (const QJsonValue frame : frames) {
        const QByteArray data = QByteArray::fromHex(frame[QStringLiteral("data")].toString().toLatin1());
        const QJsonObject values = frame[QStringLiteral("values")].toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString() + " " + data.toHex().toStdString());
            ASSERT_TRUE(layouts.contains(it.key()));
            const Layout layout = layouts.value(it.key());
            DataInfo info;
            info.setDataType(layout.dataType);
            info.setByteOrder(layout.byteOrder);
            info.setStartByte(layout.startByte);
            info.setBitMask(layout.bitMask);
            info.setConversion(1);
            ASSERT_TRUE(
                info.ExtractMeasureData(reinterpret_cast<const uchar*>(data.constData()), data.size(), 1, &store));
            // Values are compared exactly; NaN from random float bytes is checked with isnan.
            const double expected = it.value().toString().toDouble();
            const double got = store.values.value(1);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(got, expected);
            ++compared;
        }
    }
    // Each of the ten layouts is compared once for each of the 40 random data sets, giving 400
    // comparisons.
    EXPECT_EQ(compared, 40 * (5 + 2 + 2 + 1));
}

TEST(MeasurementDecoder, ExtractConvertsAndStores)
{
    FakeStore store;
    store.methods[4] = method(E_LINEAR, {0.5, -40});
    DataInfo info;
    info.setDataType(E_UWORD);
    info.setByteOrder(1);
    info.setStartByte(2);
    info.setConversion(4);
    const uchar packet[] = {0, 0, 0x01, 0x00, 0};
    // Byte order 1 at start 2 reads 0x01 0x00 as 256, so the linear conversion gives 0.5*256 - 40
    // = 88.
    ASSERT_TRUE(info.ExtractMeasureData(packet, 5, 17, &store));
    EXPECT_DOUBLE_EQ(store.values.value(17), 0.5 * 256 - 40);

    store.methods[5] = method(E_TAB_NOINTP);
    ConversionTable t;
    t.numericTable.insert(256, 7.5);
    store.methods[5].setConversionTable(t);
    store.tableMethodOfKey.insert(18, 5);
    info.setConversion(5);
    // Method 5 is a table without interpolation. It goes through the store exactly once and maps
    // 256 to 7.5.
    ASSERT_TRUE(info.ExtractMeasureData(packet, 5, 18, &store));
    EXPECT_EQ(store.tableLookups, 1);
    EXPECT_DOUBLE_EQ(store.values.value(18), 7.5);

    // A float raw value enters a formula with three decimals.
    store.methods[6] = method(E_FORM, {}, QStringLiteral("X1*1000"));
    info.setConversion(6);
    info.setDataType(E_FLOAT);
    info.setByteOrder(0);
    info.setStartByte(0);
    const float raw = 0.0004f;
    uchar floatPacket[4];
    memcpy(floatPacket, &raw, 4);
    // 0.0004 is written as "0.000" before the formula runs, so the result is 0, not 0.4.
    ASSERT_TRUE(info.ExtractMeasureData(floatPacket, 4, 19, &store));
    EXPECT_DOUBLE_EQ(store.values.value(19), 0);
}

TEST(MeasurementDecoder, J1979DecoderIsCalledWithTheBytes)
{
    DataInfo info;
    // With no decoder set, the result is an invalid QVariant.
    EXPECT_FALSE(info.decodeJ1979(nullptr, 0).isValid());
    info.setJ1979Decoder([](const uchar* data, int length) -> QVariant {
        return length >= 2 ? QVariant((data[0] * 256 + data[1]) / 4.0) : QVariant();
    });
    const uchar rpm[] = {0x1A, 0xF8};
    // The bytes reach the callback unchanged: (0x1A*256 + 0xF8)/4 = (6656 + 248)/4 = 1726.
    EXPECT_DOUBLE_EQ(info.decodeJ1979(rpm, 2).toDouble(), 1726.0);
}

}  // namespace
