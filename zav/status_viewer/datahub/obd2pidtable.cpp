/*
 * Defines the OBD-II signal catalogue: a decoding formula per standard value layout, a table of
 * lines giving each signal's PID, name, unit, limits and decoder, and a map of names that older
 * presets carry. Lookups by PID and name go through j1979CurrentName first, so a preset saved with
 * a former name still finds its line. J1979PidTable turns the catalogue into one record per PID,
 * holding a DataInfo for each line keyed by name, and builds two CanIdRecords, one for service 1
 * and one for service 2, with every PID disabled. supportedPidsOfBitmap turns one supported-PIDs
 * reply into the PID numbers the store then enables.
 */
#include "obd2pidtable.h"

#include "datamanager.h"

namespace {

// The value bytes A, B, C, D of a response.
struct ValueBytes {
    // Bytes that a formula does not read stay 0.
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
};

// The 16-bit word of bytes A and B, with A high: A=0x1A and B=0xF8 give 6904.
constexpr double ab(const ValueBytes& v)
{
    return 256.0 * v.a + v.b;
}

// The word of bytes C and D, with C high, for formulas that read all four bytes.
constexpr double cd(const ValueBytes& v)
{
    return 256.0 * v.c + v.d;
}

// One formula of the standard: how many value bytes it reads and what it
// makes of them.
struct Formula {
    // Counted from A, so a formula that uses only B or D still needs the bytes before it: kB needs
    // 2 and kDTimes10 needs 4.
    int bytesNeeded;
    // A captureless lambda converts to this pointer, which lets each Formula be constexpr.
    double (*value)(const ValueBytes& v);
};

// clang-format off
constexpr Formula kA{1, [](const ValueBytes& v) { return v.a; }};
// Byte B alone, for the second of two lines that share a PID.
constexpr Formula kB{2, [](const ValueBytes& v) { return v.b; }};
// A=255 gives 100, and A=128 gives about 50.2.
constexpr Formula kPercent{1, [](const ValueBytes& v) { return v.a * 100.0 / 255.0; }};
// A=0 gives -40 and A=255 gives 215, the limits of the temperature lines.
constexpr Formula kTemperature{1, [](const ValueBytes& v) { return v.a - 40.0; }};
// A=128 gives 0, A=0 gives -100 and A=255 gives 99.22, the trim lines' limits.
constexpr Formula kTrimA{1, [](const ValueBytes& v) { return (v.a - 128.0) * 100.0 / 128.0; }};
constexpr Formula kATimes3{1, [](const ValueBytes& v) { return v.a * 3.0; }};
// AB=6904 gives 1726 rpm, and AB=0xFFFF gives 16383.75.
constexpr Formula kRpm{2, [](const ValueBytes& v) { return ab(v) / 4.0; }};
// A=0 gives -64 degrees, and A=255 gives 63.5.
constexpr Formula kTimingAdvance{1, [](const ValueBytes& v) { return (v.a - 128.0) / 2.0; }};
// AB=65535 gives 655.35 g/s.
constexpr Formula kMafRate{2, [](const ValueBytes& v) { return ab(v) / 100.0; }};
// A=255 gives 1.275 V.
constexpr Formula kOxygenVoltage{1, [](const ValueBytes& v) { return v.a / 200.0; }};
// The same trim scale as kTrimA, applied to byte B.
constexpr Formula kTrimB{2, [](const ValueBytes& v) { return (v.b - 128.0) * 100.0 / 128.0; }};
constexpr Formula kWordAB{2, [](const ValueBytes& v) { return ab(v); }};
// AB=65535 gives about 5177.27 kPa.
constexpr Formula kRailPressureRelative{2, [](const ValueBytes& v) { return ab(v) * 0.079; }};
// AB=65535 gives 655350.
constexpr Formula kWordABTimes10{2, [](const ValueBytes& v) { return ab(v) * 10.0; }};
// AB=32768 gives about 1.0; the voltage line of the same PID reads C and D through kLambdaVoltage.
constexpr Formula kLambdaRatio{2, [](const ValueBytes& v) { return ab(v) * 2.0 / 65535.0; }};
// Reads all four bytes but uses only C and D: CD=65535 gives 8.0.
constexpr Formula kLambdaVoltage{4, [](const ValueBytes& v) { return cd(v) * 8.0 / 65535.0; }};
// AB is read as a signed 16-bit number before the division: 0xFFFC is -4 and gives -1 Pa, and
// 0x7FFF gives 8191.75.
constexpr Formula kEvapPressure{2, [](const ValueBytes& v) { return static_cast<qint16>(static_cast<quint16>(ab(v))) / 4.0; }};
// AB=32768 gives 1.0, and AB=65535 gives just under 2.
constexpr Formula kEquivalenceRatio{2, [](const ValueBytes& v) { return ab(v) / 32768.0; }};
// CD=32768 gives 0 mA, and CD=0 gives -128.
constexpr Formula kLambdaCurrent{4, [](const ValueBytes& v) { return cd(v) / 256.0 - 128.0; }};
// AB=0 gives -40, and AB=65535 gives 6513.5.
constexpr Formula kCatalystTemperature{2, [](const ValueBytes& v) { return ab(v) / 10.0 - 40.0; }};
// AB=12500 gives 12.5 V.
constexpr Formula kModuleVoltage{2, [](const ValueBytes& v) { return ab(v) / 1000.0; }};
// AB=255 gives 100, and AB=65535 gives 25700, the line's upper limit.
constexpr Formula kAbsoluteLoad{2, [](const ValueBytes& v) { return ab(v) * 100.0 / 255.0; }};
// Byte C alone, so the response must carry A, B and C.
constexpr Formula kC{3, [](const ValueBytes& v) { return v.c; }};
// D=255 gives 2550.
constexpr Formula kDTimes10{4, [](const ValueBytes& v) { return v.d * 10.0; }};
// A=255 gives 2550.
constexpr Formula kATimes10{1, [](const ValueBytes& v) { return v.a * 10.0; }};
// AB=65535 gives 327.675.
constexpr Formula kAbsoluteEvapPressure{2, [](const ValueBytes& v) { return ab(v) / 200.0; }};
// AB=0 gives -32767, and AB=65535 gives 32768, the line's limits.
constexpr Formula kEvapPressureOffset{2, [](const ValueBytes& v) { return ab(v) - 32767.0; }};
// AB=26880 gives 0 degrees, and AB=0 gives -210.
constexpr Formula kInjectionTiming{2, [](const ValueBytes& v) { return (ab(v) - 26880.0) / 128.0; }};
// AB=100 gives 5 L/h.
constexpr Formula kFuelRate{2, [](const ValueBytes& v) { return ab(v) * 0.05; }};
// clang-format on

// The decoder of one formula: an invalid QVariant when the response holds
// fewer value bytes than the formula reads, else the value as a double.
template <const Formula& F>
QVariant decode(const uchar* data, int length)
{
    // Null data or a short response yields an invalid QVariant, which the store's decodeJ1979
    // skips. Bytes beyond bytesNeeded are ignored.
    if (F.bytesNeeded > 0 && (data == nullptr || length < F.bytesNeeded))
        return QVariant();
    ValueBytes v;
    // Pointers in A, B, C, D order, so byte i of the response fills field i.
    double* fields[] = {&v.a, &v.b, &v.c, &v.d};
    for (int i = 0; i < F.bytesNeeded; ++i)
        *fields[i] = data[i];
    // One instance of decode exists per formula, so decode<kRpm> and its kin are plain functions
    // that the table lines store as their decoders.
    return QVariant(F.value(v));
}

// The lines, by SAE J1979 (ISO 15031-5). A PID whose value is a set of
// bits or a code (monitor status, oxygen sensors present, auxiliary input,
// emission requirements, the supported-PID blocks) shows its byte A as the
// vehicle sent it, as the fuel system status rows show theirs; the freeze
// DTC shows its two bytes, the code.
const J1979SignalDef kSignals[kJ1979SignalCount] = {
    {0x00, "00-PIDs supported[01~20]", "", 0.0, 255.0, decode<kA>},
    {0x01, "01-Monitor status since DTCs cleared", "", 0.0, 255.0, decode<kA>},
    {0x02, "02-Freeze DTC", "", 0.0, 65535.0, decode<kWordAB>},
    {0x03, "03-Fuel system status #1", "", 0.0, 255.0, decode<kA>},
    {0x03, "03-Fuel system status #2", "", 0.0, 255.0, decode<kB>},
    {0x04, "04-Calculated engine load value", "%", 0.0, 100.0, decode<kPercent>},
    {0x05, "05-Engine coolant temperature", "C", -40.0, 215.0, decode<kTemperature>},
    {0x06, "06-Short term fuel % trim-Bank 1", "%", -100.0, 99.22, decode<kTrimA>},
    {0x07, "07-Long term fuel % trim-Bank 1", "%", -100.0, 99.22, decode<kTrimA>},
    {0x08, "08-Short term fuel % trim-Bank 2", "%", -100.0, 99.22, decode<kTrimA>},
    {0x09, "09-Long term fuel % trim-Bank 2", "%", -100.0, 99.22, decode<kTrimA>},
    {0x0A, "10-Fuel pressure", "kPa(gauge)", 0.0, 765.0, decode<kATimes3>},
    {0x0B, "11-Intake manifold absolute pressure", "kPa(absolute)", 0.0, 255.0, decode<kA>},
    {0x0C, "12-Engine RPM", "rpm", 0.0, 16383.75, decode<kRpm>},
    {0x0D, "13-Vehicle speed", "km/h", 0.0, 255.0, decode<kA>},
    {0x0E, "14-Timing advance", "deg", -64.0, 63.5, decode<kTimingAdvance>},
    {0x0F, "15-Intake air temperature", "C", -40.0, 215.0, decode<kTemperature>},
    {0x10, "16-MAF air flow rate", "grams/sec", 0.0, 655.35, decode<kMafRate>},
    {0x11, "17-Throttle position", "%", 0.0, 100.0, decode<kPercent>},
    {0x12, "18-Commanded secondary air status", "", 0.0, 255.0, decode<kA>},
    {0x13, "19-Oxygen sensors present", "", 0.0, 255.0, decode<kA>},
    {0x14, "20-Bank 1, Sensor 1: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x14, "20-Bank 1, Sensor 1: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x15, "21-Bank 1, Sensor 2: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x15, "21-Bank 1, Sensor 2: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x16, "22-Bank 1, Sensor 3: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x16, "22-Bank 1, Sensor 3: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x17, "23-Bank 1, Sensor 4: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x17, "23-Bank 1, Sensor 4: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x18, "24-Bank 2, Sensor 1: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x18, "24-Bank 2, Sensor 1: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x19, "25-Bank 2, Sensor 2: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x19, "25-Bank 2, Sensor 2: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x1A, "26-Bank 2, Sensor 3: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x1A, "26-Bank 2, Sensor 3: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x1B, "27-Bank 2, Sensor 4: Oxygen sensor voltage", "Volts", 0.0, 1.275, decode<kOxygenVoltage>},
    {0x1B, "27-Bank 2, Sensor 4: Short term fuel trim", "%", -100.0, 99.2, decode<kTrimB>},
    {0x1C, "28-OBD standards this vehicle conforms to", "", 0.0, 255.0, decode<kA>},
    {0x1D, "29-Oxygen sensors present", "", 0.0, 255.0, decode<kA>},
    {0x1E, "30-Auxiliary input status", "", 0.0, 255.0, decode<kA>},
    {0x1F, "31-Run time since engine start", "seconds", 0.0, 65535.0, decode<kWordAB>},
    {0x20, "32-PIDs supported[21~40]", "", 0.0, 255.0, decode<kA>},
    {0x21, "33-Distance traveled with malfunction indicator lamp (MIL) on", "km", 0.0, 65535.0, decode<kWordAB>},
    {0x22, "34-Fuel Rail Pressure (relative to manifold vacuum)", "kPa", 0.0, 5177.265, decode<kRailPressureRelative>},
    {0x23, "35-Fuel Rail Pressure (diesel, or gasoline direct inject)", "kPa (gauge)", 0.0, 655350.0,
     decode<kWordABTimes10>},
    {0x24, "36-O2S1_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 1.999, decode<kLambdaRatio>},
    {0x24, "36-O2S1_WR_lambda(1): Voltage", "V", 0.0, 7.999, decode<kLambdaVoltage>},
    {0x25, "37-O2S2_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kLambdaRatio>},
    {0x25, "37-O2S2_WR_lambda(1): Voltage", "V", 0.0, 8.0, decode<kLambdaVoltage>},
    {0x26, "38-O2S3_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kLambdaRatio>},
    {0x26, "38-O2S3_WR_lambda(1): Voltage", "V", 0.0, 8.0, decode<kLambdaVoltage>},
    {0x27, "39-O2S4_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kLambdaRatio>},
    {0x27, "39-O2S4_WR_lambda(1): Voltage", "V", 0.0, 8.0, decode<kLambdaVoltage>},
    {0x28, "40-O2S5_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kLambdaRatio>},
    {0x28, "40-O2S5_WR_lambda(1): Voltage", "V", 0.0, 8.0, decode<kLambdaVoltage>},
    {0x29, "41-O2S6_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kLambdaRatio>},
    {0x29, "41-O2S6_WR_lambda(1): Voltage", "V", 0.0, 8.0, decode<kLambdaVoltage>},
    {0x2A, "42-O2S7_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kLambdaRatio>},
    {0x2A, "42-O2S7_WR_lambda(1): Voltage", "V", 0.0, 8.0, decode<kLambdaVoltage>},
    {0x2B, "43-O2S8_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kLambdaRatio>},
    {0x2B, "43-O2S8_WR_lambda(1): Voltage", "V", 0.0, 8.0, decode<kLambdaVoltage>},
    {0x2C, "44-Commanded EGR", "%", 0.0, 100.0, decode<kPercent>},
    {0x2D, "45-EGR Error", "%", -100.0, 99.22, decode<kTrimA>},
    {0x2E, "46-Commanded evaporative purge", "%", 0.0, 100.0, decode<kPercent>},
    {0x2F, "47-Fuel Level Input", "%", 0.0, 100.0, decode<kPercent>},
    {0x30, "48-# of warm-ups since codes cleared", "N/A", 0.0, 255.0, decode<kA>},
    {0x31, "49-Distance traveled since codes cleared", "km", 0.0, 65535.0, decode<kWordAB>},
    {0x32, "50-Evap. System Vapor Pressure", "Pa", -8192.0, 8192.0, decode<kEvapPressure>},
    {0x33, "51-Absolute Barometric Pressure", "kPa (Absolute)", 0.0, 255.0, decode<kA>},
    {0x34, "52-O2S1_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 1.999, decode<kEquivalenceRatio>},
    {0x34, "52-O2S1_WR_lambda(1): Current", "mA", -128.0, 127.99, decode<kLambdaCurrent>},
    {0x35, "53-O2S2_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x35, "53-O2S2_WR_lambda(1): Current", "mA", -128.0, 128.0, decode<kLambdaCurrent>},
    {0x36, "54-O2S3_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x36, "54-O2S3_WR_lambda(1): Current", "mA", -128.0, 128.0, decode<kLambdaCurrent>},
    {0x37, "55-O2S4_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x37, "55-O2S4_WR_lambda(1): Current", "mA", -128.0, 128.0, decode<kLambdaCurrent>},
    {0x38, "56-O2S5_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x38, "56-O2S5_WR_lambda(1): Current", "mA", -128.0, 128.0, decode<kLambdaCurrent>},
    {0x39, "57-O2S6_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x39, "57-O2S6_WR_lambda(1): Current", "mA", -128.0, 128.0, decode<kLambdaCurrent>},
    {0x3A, "58-O2S7_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x3A, "58-O2S7_WR_lambda(1): Current", "mA", -128.0, 128.0, decode<kLambdaCurrent>},
    {0x3B, "59-O2S8_WR_lambda(1): Equivalence Ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x3B, "59-O2S8_WR_lambda(1): Current", "mA", -128.0, 128.0, decode<kLambdaCurrent>},
    {0x3C, "60-Catalyst Temperature Bank 1, Sensor 1", "C", -40.0, 6513.5, decode<kCatalystTemperature>},
    {0x3D, "61-Catalyst Temperature Bank 2, Sensor 1", "C", -40.0, 6513.5, decode<kCatalystTemperature>},
    {0x3E, "62-Catalyst Temperature Bank 1, Sensor 2", "C", -40.0, 6513.5, decode<kCatalystTemperature>},
    {0x3F, "63-Catalyst Temperature Bank 2, Sensor 2", "C", -40.0, 6513.5, decode<kCatalystTemperature>},
    {0x40, "64-PIDs supported[41~60]", "", 0.0, 255.0, decode<kA>},
    {0x41, "65-Monitor status this drive cycle", "", 0.0, 255.0, decode<kA>},
    {0x42, "66-Control module voltage", "V", 0.0, 65.535, decode<kModuleVoltage>},
    {0x43, "67-Absolute load value", "%", 0.0, 25700.0, decode<kAbsoluteLoad>},
    {0x44, "68-Fuel/Air commanded equivalence ratio", "N/A", 0.0, 2.0, decode<kEquivalenceRatio>},
    {0x45, "69-Relative throttle position", "%", 0.0, 100.0, decode<kPercent>},
    {0x46, "70-Ambient air temperature", "C", -40.0, 215.0, decode<kTemperature>},
    {0x47, "71-Absolute throttle position B", "%", 0.0, 100.0, decode<kPercent>},
    {0x48, "72-Absolute throttle position C", "%", 0.0, 100.0, decode<kPercent>},
    {0x49, "73-Accelerator pedal position D", "%", 0.0, 100.0, decode<kPercent>},
    {0x4A, "74-Accelerator pedal position E", "%", 0.0, 100.0, decode<kPercent>},
    {0x4B, "75-Accelerator pedal position F", "%", 0.0, 100.0, decode<kPercent>},
    {0x4C, "76-Commanded throttle actuator", "%", 0.0, 100.0, decode<kPercent>},
    {0x4D, "77-Time run with MIL on", "minutes", 0.0, 65535.0, decode<kWordAB>},
    {0x4E, "78-Time since trouble codes cleared", "minutes", 0.0, 65535.0, decode<kWordAB>},
    {0x4F, "79-Maximum value for equivalence ratio", "N/A", 0.0, 255.0, decode<kA>},
    {0x4F, "79-oxygen sensor voltage", "V", 0.0, 255.0, decode<kB>},
    {0x4F, "79-oxygen sensor current", "mA", 0.0, 255.0, decode<kC>},
    {0x4F, "79-intake manifold absolute pressure", "kPa", 0.0, 2550.0, decode<kDTimes10>},
    {0x50, "80-Maximum value for air flow rate from mass air flow sensor", "g/s", 0.0, 2550.0, decode<kATimes10>},
    {0x51, "81-Fuel Type", "", 0.0, 255.0, decode<kA>},
    {0x52, "82-Ethanol fuel %", "%", 0.0, 100.0, decode<kPercent>},
    {0x53, "83-Absolute Evap system Vapor Pressure", "kPa", 0.0, 327.675, decode<kAbsoluteEvapPressure>},
    {0x54, "84-Evap system vapor pressure", "Pa", -32767.0, 32768.0, decode<kEvapPressureOffset>},
    {0x55, "85-Short term secondary oxygen sensor trim bank 1", "%", -100.0, 99.22, decode<kTrimA>},
    {0x55, "85-Short term secondary oxygen sensor trim bank 3", "%", -100.0, 99.22, decode<kTrimB>},
    {0x56, "86-Long term secondary oxygen sensor trim bank 1", "%", -100.0, 99.22, decode<kTrimA>},
    {0x56, "86-Long term secondary oxygen sensor trim bank 3", "%", -100.0, 99.22, decode<kTrimB>},
    {0x57, "87-Short term secondary oxygen sensor trim bank 2", "%", -100.0, 99.22, decode<kTrimA>},
    {0x57, "87-Short term secondary oxygen sensor trim bank 4", "%", -100.0, 99.22, decode<kTrimB>},
    {0x58, "88-Long term secondary oxygen sensor trim bank 2", "%", -100.0, 99.22, decode<kTrimA>},
    {0x58, "88-Long term secondary oxygen sensor trim bank 4", "%", -100.0, 99.22, decode<kTrimB>},
    {0x59, "89-Fuel rail pressure (absolute)", "kPa", 0.0, 655350.0, decode<kWordABTimes10>},
    {0x5A, "90-Relative accelerator pedal position", "%", 0.0, 100.0, decode<kPercent>},
    {0x5B, "91-Hybrid battery pack remaining life", "%", 0.0, 100.0, decode<kPercent>},
    {0x5C, "92-Engine oil temperature", "C", -40.0, 210.0, decode<kTemperature>},
    {0x5D, "93-Fuel injection timing", "deg", -210.0, 301.992, decode<kInjectionTiming>},
    {0x5E, "94-Engine fuel rate", "L/h", 0.0, 3212.75, decode<kFuelRate>},
    {0x5F, "95-Emission requirements to which vehicle is designed", "", 0.0, 255.0, decode<kA>},
};

// Names lines of the table had before, which presets saved then still
// carry: the PID, the former name and the line's name now.
struct FormerName {
    // The PID the former name belonged to; a match needs both this PID and the name.
    int pid;
    // Compared exactly, including case and spacing, against the name a preset carries.
    const char* former;
    // Must equal a line's name in kSignals for the same PID, or j1979SignalDef finds nothing.
    const char* current;
};
// For example, PID 0x49 with "73-Absolute throttle position D" becomes "73-Accelerator pedal
// position D". The PID check keeps an entry from renaming a row of another PID.
const FormerName kFormerNames[] = {
    {0x33, "51-Commanded EGR", "51-Absolute Barometric Pressure"},
    {0x3F, "63-Catalyst Temperature Bank 2, Sensor 1", "63-Catalyst Temperature Bank 2, Sensor 2"},
    {0x49, "73-Absolute throttle position D", "73-Accelerator pedal position D"},
    {0x4A, "74-Absolute throttle position E", "74-Accelerator pedal position E"},
    {0x4B, "75-Absolute throttle position F", "75-Accelerator pedal position F"},
};

}  // namespace

// The whole catalogue: kJ1979SignalCount lines in table order.
const J1979SignalDef* j1979SignalDefs()
{
    return kSignals;
}

// A name not listed for this PID in kFormerNames comes back unchanged, so current names pass
// through as well.
QString j1979CurrentName(int pid, const QString& name)
{
    for (const FormerName& renamed : kFormerNames)
        if (renamed.pid == pid && name == QLatin1String(renamed.former))
            return QString::fromLatin1(renamed.current);
    return name;
}

// Returns the first line with the PID and the renamed name, or nullptr when no line matches.
const J1979SignalDef* j1979SignalDef(int pid, const QString& name)
{
    const QString current = j1979CurrentName(pid, name);
    for (const J1979SignalDef& line : kSignals)
        if (line.pid == pid && current == QLatin1String(line.name))
            return &line;
    return nullptr;
}

// Copies one line's unit, limits and decoder into a DataInfo; signal must not be null.
void setJ1979DataInfo(DataInfo* signal, QString unit, double lower, double upper, J1979Decoder decoder)
{
    signal->setUnit(unit);
    signal->setLowerLimit(lower);
    signal->setUpperLimit(upper);
    signal->setJ1979Decoder(decoder);
}

// m_pids holds one PidRecord per PID from 0 to kJ1979PidCount - 1, indexed by PID.
J1979PidTable::J1979PidTable()
    : m_pids(kJ1979PidCount), m_service1(std::make_shared<CanIdRecord>()), m_service2(std::make_shared<CanIdRecord>())
{
    m_signals.reserve(kJ1979SignalCount);
    // Every PID starts unsupported; the store's setJ1979SupportedPids turns PIDs on later.
    for (PidRecord& pid : m_pids)
        pid.enabled = false;
    // Each line gets its own DataInfo. Lines that share a PID, such as the two of 0x03, sit in one
    // PidRecord under their names.
    for (const J1979SignalDef& def : kSignals) {
        auto info = std::make_shared<DataInfo>();
        setJ1979DataInfo(info.get(), QString::fromLatin1(def.unit), def.lower, def.upper, def.decoder);
        // The index is unchecked, so every line's pid must be below kJ1979PidCount.
        m_pids[static_cast<size_t>(def.pid)].dataInfos.insert(QString::fromLatin1(def.name), info);
        // m_signals holds a shared_ptr to each DataInfo alongside the PID records.
        m_signals.push_back(std::move(info));
    }
    // Both services get every PID, including those without lines, all starting from the same
    // disabled records.
    for (const auto& service : {m_service1, m_service2}) {
        for (int pid = 0; pid < kJ1979PidCount; ++pid)
            service->insertPidRecord(pid, m_pids[static_cast<size_t>(pid)]);
    }
}

// Only services 1 and 2 have tables.
std::shared_ptr<CanIdRecord> J1979PidTable::serviceTable(int service) const
{
    if (service == kJ1979ServiceCurrentData)
        return m_service1;
    if (service == kJ1979ServiceFreezeFrame)
        return m_service2;
    // Any other service number gives nullptr.
    return nullptr;
}

// Builds a new table from the catalogue and hands it to the hub.
void initJ1979PidTable(DataManager* hub)
{
    hub->installJ1979PidTable(std::make_unique<J1979PidTable>());
}

// Forwards one supported-PIDs reply to the hub singleton; its result is not passed on.
void setJ1979SupportedPids(int service, int basePid, const uchar* bitmap)
{
    DataManager::getInstance()->setJ1979SupportedPids(service, basePid, bitmap);
}

// bitmap must hold at least 4 bytes; the result is in ascending order.
std::vector<int> supportedPidsOfBitmap(int basePid, const uchar* bitmap)
{
    std::vector<int> pids;
    // Bit 31 (the last) announces the next "PIDs supported" PID; it is not read.
    for (int i = 0; i < 31; ++i) {
        // Bit i, counted from the high bit of byte 0, stands for PID basePid + i + 1. With basePid
        // 0x00, byte 0 = 0x80 gives PID 0x01, and byte 3 = 0x02 gives PID 0x1F.
        if (bitmap[i / 8] & (0x80 >> (i % 8)))
            pids.push_back(basePid + i + 1);
    }
    return pids;
}
