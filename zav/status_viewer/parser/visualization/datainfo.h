#pragma once

#include "parser/visualization/conversionmethod.h"

#include <QString>
#include <QVariant>

// What the measurement decoder needs of the data hub's calculated-data
// store. The store implements it; the decoder runs on the hub's engine-link
// thread under the hub's calculation lock.
class MeasureDecodeStore {
public:
    virtual ~MeasureDecodeStore() = default;
    // The method of that conversion index (a method of type E_NO_CONVERSION
    // when the store has none).
    virtual const ConversionMethod& getConversionMethod(int index) = 0;
    // The numeric-table value for the signal of that chart key.
    virtual double getMethodINTPValue(int key, double raw) = 0;
    // Stores the physical value under the chart key (the hub's value map).
    virtual void setValue(int key, double value) = 0;
};

// Raw data types of a measurement (the event file's Datatype tokens).
enum E_MEASURE_DATA_TYPE : int {
    E_UBYTE = 0,    // "UBYTE" 1 byte unsigned
    E_SBYTE = 1,    // "SBYTE" 1 byte signed
    E_UWORD = 2,    // "UWORD" 2 bytes unsigned
    E_SWORD = 3,    // "SWORD" 2 bytes signed
    E_ULONG = 4,    // "ULONG" 4 bytes unsigned
    E_SLONG = 5,    // "SLONG" 4 bytes signed
    E_FLOAT = 6,    // any other token: IEEE 754 single precision
    E_NO_DATA = 7,  // no Datatype: no bytes, raw value 0
};

// Decodes an OBD-II response (data bytes, count) into a value (a double).
using J1979Decoder = QVariant (*)(const uchar* data, int length);

// The description of one measured signal of a CCP/XCP data packet (or of an
// OBD-II value): where its bytes lie, how they are read and how the raw
// number becomes a physical value.
//
// Byte layout inside the packet data that follows the PID byte:
//   data[startByte .. startByte + size - 1], size by dataType (1, 2 or 4).
//   byteOrder 0: least significant byte first; any other value: a 2- or
//   4-byte value is stored most significant byte first.
//   bitMask > 0 is ANDed onto the value (low 8/16/32 bits by size).
class DataInfo {
public:
    DataInfo() = default;

    void setStartByte(int value) { startByte = value; }
    int getStartByte() const { return startByte; }
    void setDataType(int value) { dataType = value; }
    int getDataType() const { return dataType; }
    void setConversion(int value) { conversion = value; }
    int getConversion() const { return conversion; }
    void setByteOrder(int value) { byteOrder = value; }
    int getByteOrder() const { return byteOrder; }
    void setBitMask(int value) { bitMask = value; }
    int getBitMask() const { return bitMask; }
    void setUnit(QString value) { unit = value; }
    QString getUnit() const { return unit; }
    void setUpperLimit(double value) { upperLimit = value; }
    double getUpperLimit() const { return upperLimit; }
    void setLowerLimit(double value) { lowerLimit = value; }
    double getLowerLimit() const { return lowerLimit; }
    void setJ1979Decoder(J1979Decoder decoder) { j1979Decoder = decoder; }
    void setFirstPid(int value) { firstPid = value; }
    int getFirstPid() const { return firstPid; }

    QVariant decodeJ1979(const uchar* data, int length) const;

    // Decodes this signal from the length bytes at data and stores the
    // physical value under key. Nothing is stored (false) when the value's
    // bytes do not lie inside the data or the conversion is unknown.
    bool ExtractMeasureData(const uchar* data, int length, int key, MeasureDecodeStore* storer) const;
    // Converts the extracted bytes (host order, size of dataType) and stores
    // the result; false when the conversion is unknown.
    bool CalculMeasureData(const uchar* raw, int key, MeasureDecodeStore* storer) const;
    // The raw value of the extracted bytes by dataType.
    double getRawValue(const uchar* raw) const;

    // Size in bytes of a data type: 1, 2, 4, or 0 for "no data".
    static int dataTypeSize(int type);
    // The physical value of raw value x by the method (NaN when the method
    // lacks what it needs). TAB_INTP/TAB_NOINTP ask the store for key.
    static double convertValue(const ConversionMethod& method, double x, int key, MeasureDecodeStore* storer);

    // FORM conversions: the formula with x put in for X1, in postfix order,
    // and the value of a postfix text (NaN when it does not evaluate).
    static QString convertToPostfix(QString formula, double x);
    // The formula's postfix steps, for evaluating it without text; the value
    // of a program for x equals Calculate_Postfix(convertToPostfix(formula, x)).
    static FormulaProgram compileFormula(const QString& formula);
    static double evaluateFormula(const FormulaProgram& program, double x);
    static double Calculate_Postfix(QString postfix);
    // RAT_FUNC: the physical value p for raw value x, where
    // x = (a p^2 + b p + c) / (d p^2 + e p + f) with a..f = coeffs[0..5].
    static double solveRatFunc(const QList<double>& coeffs, double x);

private:
    // The postfix text of a formula with variable put in for X1.
    static QString postfixText(const QString& formula, const QString& variable);

    int startByte = -1;
    int dataType = E_NO_DATA;
    int conversion = -1;
    int byteOrder = -1;
    int bitMask = -1;
    QString unit;
    double upperLimit = 0;
    double lowerLimit = 0;
    J1979Decoder j1979Decoder = nullptr;
    // Never set by the parser; the preset page saves it with a signal. -1
    // matches no DAQ list, so received PIDs stay untranslated.
    int firstPid = -1;
};
