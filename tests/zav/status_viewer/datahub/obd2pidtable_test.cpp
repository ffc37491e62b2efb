// The OBD-II PID table: names, units and limits as the presets store them,
// the decoders' formulas and length checks, and the supported-PID bitmaps.

#include "datahub/datamanager.h"
#include "datahub/obd2pidtable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Scans the whole table and compares each line's name as Latin-1 text; returns null when no line
// carries the name, which lets later tests check that a former name is gone from the table.
const J1979SignalDef* findDef(const char* name)
{
    const J1979SignalDef* defs = j1979SignalDefs();
    for (int i = 0; i < kJ1979SignalCount; ++i) {
        if (QString::fromLatin1(defs[i].name) == QLatin1String(name))
            return &defs[i];
    }
    return nullptr;
}

// Runs the named line's decoder over the given bytes and returns the result as a double. A missing
// line or an invalid result fails the test, and a missing line also yields NaN, which then fails
// any EXPECT_NEAR it is compared in.
double decode(const char* name, std::vector<uchar> bytes)
{
    const J1979SignalDef* def = findDef(name);
    EXPECT_NE(def, nullptr) << name;
    if (def == nullptr)
        return NAN;
    const QVariant value = def->decoder(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(value.isValid()) << name;
    return value.toDouble();
}

}  // namespace

// Each name must open with its PID as two decimal digits and a dash, so PID 0x0C gives "12-".
// Every PID is in the range 0 to kJ1979PidCount - 1, and the set of PIDs has exactly
// kJ1979PidCount members, so every PID in that range has at least one line. Names are unique, and
// lines are sorted by PID.
TEST(J1979PidTable, NamesAreNumberedByPidAndUnique)
{
    const J1979SignalDef* defs = j1979SignalDefs();
    QSet<QString> names;
    QSet<int> pids;
    for (int i = 0; i < kJ1979SignalCount; ++i) {
        const QString name = QString::fromLatin1(defs[i].name);
        EXPECT_TRUE(name.startsWith(QString::asprintf("%02d-", defs[i].pid))) << name.toStdString();
        EXPECT_GE(defs[i].pid, 0);
        EXPECT_LT(defs[i].pid, kJ1979PidCount);
        EXPECT_LE(defs[i].lower, defs[i].upper) << name.toStdString();
        names.insert(name);
        pids.insert(defs[i].pid);
        if (i > 0) {
            EXPECT_LE(defs[i - 1].pid, defs[i].pid) << "table order at " << name.toStdString();
        }
    }
    EXPECT_EQ(names.size(), kJ1979SignalCount);
    EXPECT_EQ(pids.size(), kJ1979PidCount);
}

// The limits are compared with EXPECT_EQ, so a limit such as 99.22 must be stored as that same
// double literal. Some PIDs, such as 36, have several lines that differ only in the text after the
// number.
TEST(J1979PidTable, SelectedLinesVerbatim)
{
    struct Case {
        const char* name;
        const char* unit;
        double lower;
        double upper;
    };
    const Case cases[] = {
        {"00-PIDs supported[01~20]", "", 0, 255},
        {"01-Monitor status since DTCs cleared", "", 0, 255},
        {"02-Freeze DTC", "", 0, 65535},
        {"06-Short term fuel % trim-Bank 1", "%", -100, 99.22},
        {"10-Fuel pressure", "kPa(gauge)", 0, 765},
        {"12-Engine RPM", "rpm", 0, 16383.75},
        {"14-Timing advance", "deg", -64, 63.5},
        {"33-Distance traveled with malfunction indicator lamp (MIL) on", "km", 0, 65535},
        {"35-Fuel Rail Pressure (diesel, or gasoline direct inject)", "kPa (gauge)", 0, 655350},
        {"36-O2S1_WR_lambda(1): Equivalence Ratio", "N/A", 0, 1.999},
        {"36-O2S1_WR_lambda(1): Voltage", "V", 0, 7.999},
        {"37-O2S2_WR_lambda(1): Voltage", "V", 0, 8},
        {"48-# of warm-ups since codes cleared", "N/A", 0, 255},
        {"51-Absolute Barometric Pressure", "kPa (Absolute)", 0, 255},
        {"52-O2S1_WR_lambda(1): Current", "mA", -128, 127.99},
        {"53-O2S2_WR_lambda(1): Current", "mA", -128, 128},
        {"79-intake manifold absolute pressure", "kPa", 0, 2550},
        {"84-Evap system vapor pressure", "Pa", -32767, 32768},
        {"92-Engine oil temperature", "C", -40, 210},
        {"93-Fuel injection timing", "deg", -210, 301.992},
        {"95-Emission requirements to which vehicle is designed", "", 0, 255},
    };
    for (const Case& c : cases) {
        const J1979SignalDef* def = findDef(c.name);
        // ASSERT stops the test at the first missing name, because the lines after it would
        // dereference null.
        ASSERT_NE(def, nullptr) << c.name;
        EXPECT_STREQ(def->unit, c.unit) << c.name;
        EXPECT_EQ(def->lower, c.lower) << c.name;
        EXPECT_EQ(def->upper, c.upper) << c.name;
    }
}

// Each expected value follows the J1979 formula for its line. Engine RPM {0x1A, 0xF8} gives
// (26*256 + 248)/4 = 6904/4 = 1726. Fuel injection timing {0x69, 0x00} gives 26880/128 - 210 = 0.
// Coolant temperature 0x00 gives 0 - 40 = -40.
TEST(J1979PidTable, DecodersFollowTheFormulas)
{
    struct Case {
        const char* name;
        std::vector<uchar> bytes;
        double expected;
    };
    // Further worked values: evap pressure 0xFFFC read as signed is -4, and -4/4 = -1. Catalyst
    // temperature 0x1234 = 4660 gives 4660/10 - 40 = 426. Module voltage 0x3039 = 12345 gives
    // 12345/1000 = 12.345. EGR error gives (0x40 - 128)*100/128 = -50. Lambda current 0x8000 =
    // 32768 gives 32768/256 - 128 = 0.
    const Case cases[] = {
        {"12-Engine RPM", {0x1A, 0xF8}, 1726},
        {"50-Evap. System Vapor Pressure", {0xFF, 0xFC}, -1},
        {"50-Evap. System Vapor Pressure", {0x7F, 0xFF}, 8191.75},
        {"93-Fuel injection timing", {0x69, 0x00}, 0},
        {"93-Fuel injection timing", {0x00, 0x00}, -210},
        {"05-Engine coolant temperature", {0x00}, -40},
        {"04-Calculated engine load value", {0xFF}, 100},
        {"06-Short term fuel % trim-Bank 1", {0x00}, -100},
        {"14-Timing advance", {0x00}, -64},
        {"20-Bank 1, Sensor 1: Oxygen sensor voltage", {0xFF, 0x00}, 1.275},
        {"20-Bank 1, Sensor 1: Short term fuel trim", {0x00, 0xC0}, 50},
        {"03-Fuel system status #2", {0x01, 0x02}, 2},
        // Bit-coded PIDs show their byte A as sent (the freeze DTC its code):
        // three stored codes, the MIL off; two oxygen sensors of bank 1.
        {"01-Monitor status since DTCs cleared", {0x03, 0x07, 0x65, 0x00}, 3},
        {"01-Monitor status since DTCs cleared", {0x83, 0x07, 0x65, 0x00}, 131},
        {"02-Freeze DTC", {0x01, 0x33}, 0x0133},
        {"19-Oxygen sensors present", {0x03}, 3},
        {"29-Oxygen sensors present", {0x11}, 17},
        {"30-Auxiliary input status", {0x01}, 1},
        {"65-Monitor status this drive cycle", {0x00, 0x07, 0xE5, 0x00}, 0},
        {"95-Emission requirements to which vehicle is designed", {0x0E}, 14},
        {"51-Absolute Barometric Pressure", {101}, 101},
        {"63-Catalyst Temperature Bank 2, Sensor 2", {0x12, 0x34}, 426},
        {"40-O2S5_WR_lambda(1): Equivalence Ratio", {0xFF, 0xFF, 0x00, 0x00}, 2},
        {"40-O2S5_WR_lambda(1): Voltage", {0xFF, 0xFF, 0x00, 0x00}, 0},
        {"40-O2S5_WR_lambda(1): Voltage", {0x00, 0x00, 0xFF, 0xFF}, 8},
        {"52-O2S1_WR_lambda(1): Current", {0, 0, 0x80, 0x00}, 0},
        {"60-Catalyst Temperature Bank 1, Sensor 1", {0x00, 0x0A}, -39},
        {"79-intake manifold absolute pressure", {1, 2, 3, 4}, 40},
        {"79-oxygen sensor current", {1, 2, 3, 4}, 3},
        {"84-Evap system vapor pressure", {0x80, 0x00}, 1},
        {"94-Engine fuel rate", {0x00, 0x14}, 1},
        {"66-Control module voltage", {0x30, 0x39}, 12.345},
        {"44-Commanded EGR", {0x33}, 20},
        {"45-EGR Error", {0x40}, -50},
    };
    // The 1e-9 tolerance covers only rounding in divisions such as 255/200 for the oxygen sensor
    // voltage. An expected value must therefore be the formula's exact result, not merely close to
    // it.
    for (const Case& c : cases)
        EXPECT_NEAR(decode(c.name, c.bytes), c.expected, 1e-9) << c.name;
}

// No line shows a value of its own making: every decoder reads the bytes
// the vehicle sent, so two answers that differ in every byte decode to two
// values.
TEST(J1979PidTable, EveryLineShowsWhatTheVehicleSent)
{
    // The two inputs differ in every byte, and both are 4 bytes long, the most any decoder needs.
    // So a decoder that ignores its bytes, or returns a constant, gives equal values and fails. An
    // invalid result converts to 0.0 for both calls, so it fails as well.
    const uchar some[4] = {0x01, 0x02, 0x03, 0x04};
    const uchar other[4] = {0x85, 0x86, 0x87, 0x88};
    const J1979SignalDef* defs = j1979SignalDefs();
    for (int i = 0; i < kJ1979SignalCount; ++i)
        EXPECT_NE(defs[i].decoder(some, 4).toDouble(), defs[i].decoder(other, 4).toDouble()) << defs[i].name;
}

// The lines carry the PIDs' names of SAE J1979; a name a line had before,
// which a preset saved then keeps, names the same line.
TEST(J1979PidTable, StandardNamesAndTheNamesLinesHadBefore)
{
    struct Case {
        int pid;
        const char* name;
        const char* before;  // null: the line kept its name
    };
    // The first column is the PID in hex; the name's number is the same PID in decimal, e.g. 0x33
    // and "51-".
    const Case cases[] = {
        {0x33, "51-Absolute Barometric Pressure", "51-Commanded EGR"},
        {0x3C, "60-Catalyst Temperature Bank 1, Sensor 1", nullptr},
        {0x3D, "61-Catalyst Temperature Bank 2, Sensor 1", nullptr},
        {0x3E, "62-Catalyst Temperature Bank 1, Sensor 2", nullptr},
        {0x3F, "63-Catalyst Temperature Bank 2, Sensor 2", "63-Catalyst Temperature Bank 2, Sensor 1"},
        {0x47, "71-Absolute throttle position B", nullptr},
        {0x48, "72-Absolute throttle position C", nullptr},
        {0x49, "73-Accelerator pedal position D", "73-Absolute throttle position D"},
        {0x4A, "74-Accelerator pedal position E", "74-Absolute throttle position E"},
        {0x4B, "75-Accelerator pedal position F", "75-Absolute throttle position F"},
        {0x2C, "44-Commanded EGR", nullptr},
    };
    // For each case, the lookup by PID and current name must return the very entry that findDef
    // returns, and the current name must map to itself. For a former name, findDef no longer finds
    // it, yet the PID-qualified lookup still reaches the line and maps the name to the current
    // one. A preset saved under "51-Commanded EGR" therefore still reaches PID 0x33's line.
    for (const Case& c : cases) {
        // Tags every failure in this iteration with the case's name, including a failed ASSERT.
        SCOPED_TRACE(c.name);
        const J1979SignalDef* line = j1979SignalDef(c.pid, QLatin1String(c.name));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line, findDef(c.name));
        EXPECT_EQ(line->pid, c.pid);
        EXPECT_EQ(j1979CurrentName(c.pid, QLatin1String(c.name)), QLatin1String(c.name));
        if (c.before) {
            EXPECT_EQ(findDef(c.before), nullptr);
            EXPECT_EQ(j1979SignalDef(c.pid, QLatin1String(c.before)), line);
            EXPECT_EQ(j1979CurrentName(c.pid, QLatin1String(c.before)), QLatin1String(c.name));
        }
    }
    // A former name is the line's only under its own PID.
    EXPECT_EQ(j1979SignalDef(0x2C, QStringLiteral("51-Commanded EGR")), nullptr);
    // A name that is unknown under the given PID comes back unchanged, not empty.
    EXPECT_EQ(j1979CurrentName(0x2C, QStringLiteral("51-Commanded EGR")), QStringLiteral("51-Commanded EGR"));
}

TEST(J1979PidTable, DecodersRefuseShortResponses)
{
    const uchar bytes[4] = {1, 2, 3, 4};
    const J1979SignalDef* defs = j1979SignalDefs();
    for (int i = 0; i < kJ1979SignalCount; ++i) {
        // Find how many bytes the decoder needs: the shortest length it accepts.
        int needed = 0;
        // Tries lengths 0, 1, 2 and up until the decoder first returns a valid value. If no length
        // up to 4 is accepted, needed ends at 5 and the ASSERT below stops the test.
        while (needed <= 4 && !defs[i].decoder(bytes, needed).isValid())
            ++needed;
        ASSERT_LE(needed, 4) << defs[i].name;
        // Every length below the first accepted one must be refused, not just the length one short
        // of it.
        for (int shorter = 0; shorter < needed; ++shorter)
            EXPECT_FALSE(defs[i].decoder(bytes, shorter).isValid()) << defs[i].name;
        // With length 4 but no buffer, a decoder that needs bytes must return invalid. Only a
        // decoder that needs zero bytes is exempt, since then the && is false.
        EXPECT_FALSE(defs[i].decoder(nullptr, 4).isValid() && needed > 0) << defs[i].name;
    }
    // Spot checks: RPM needs both A and B, while the wide-range lambda voltage line needs all four
    // bytes and refuses three.
    EXPECT_FALSE(findDef("12-Engine RPM")->decoder(bytes, 1).isValid());
    EXPECT_FALSE(findDef("36-O2S1_WR_lambda(1): Voltage")->decoder(bytes, 3).isValid());
    EXPECT_TRUE(findDef("36-O2S1_WR_lambda(1): Voltage")->decoder(bytes, 4).isValid());
}

// Bits are read from the most significant bit of the first byte, and the Nth bit marks PID base +
// N. 0xBE = 10111110 gives 0x01 and 0x03 to 0x07. The last byte 0x13 = 00010011 gives 0x1C, 0x1F
// and bit 32; bit 32 would be 0x20, which is left out.
TEST(J1979PidTable, BitmapMarksPidsAfterTheBase)
{
    const uchar bitmap[4] = {0xBE, 0x3F, 0xA8, 0x13};
    const std::vector<int> expected = {0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D,
                                       0x0E, 0x0F, 0x10, 0x11, 0x13, 0x15, 0x1C, 0x1F};
    EXPECT_EQ(supportedPidsOfBitmap(0x00, bitmap), expected);
    const uchar all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // With every bit set from base 0x20, the result is 0x21 to 0x3F in ascending order: 31 PIDs.
    const std::vector<int> fromBase20 = supportedPidsOfBitmap(0x20, all);
    ASSERT_EQ(fromBase20.size(), 31u);  // bit 32 announces the next block and is not read
    EXPECT_EQ(fromBase20.front(), 0x21);
    EXPECT_EQ(fromBase20.back(), 0x3F);
}

// Gives each test a fresh DataManager. enabled() returns false when the service has no table or
// the table has no record for the PID, so any PID may be asked about.
class J1979HubTest : public ::testing::Test {
protected:
    DataManager hub;

    bool enabled(int service, int pid)
    {
        CanIdRecord* table = hub.getCanIdRecord(E_PROTOCOL_J1979, 0, 0, service);
        const PidRecord* record = table ? table->findPidRecord(pid) : nullptr;
        return record != nullptr && record->enabled;
    }
};

// Services 1 and 2 get separate tables, each covering kJ1979PidCount PIDs, yet both return the
// same DataInfo for a signal, so its unit and limits exist once. The enabled flags stay per table,
// and all start off.
TEST_F(J1979HubTest, ServiceTablesShareSignalsButNotFlags)
{
    CanIdRecord* service1 = hub.getCanIdRecord(E_PROTOCOL_J1979, 0, 0, 1);
    CanIdRecord* service2 = hub.getCanIdRecord(E_PROTOCOL_J1979, 0, 0, 2);
    ASSERT_NE(service1, nullptr);
    ASSERT_NE(service2, nullptr);
    EXPECT_NE(service1, service2);
    EXPECT_EQ(service1->getPidList().size(), kJ1979PidCount);
    DataInfo* rpm1 = service1->getDataInfo(0x0C, QStringLiteral("12-Engine RPM"));
    ASSERT_NE(rpm1, nullptr);
    EXPECT_EQ(rpm1, service2->getDataInfo(0x0C, QStringLiteral("12-Engine RPM")));
    EXPECT_EQ(rpm1->getUnit(), QStringLiteral("rpm"));
    EXPECT_EQ(rpm1->getUpperLimit(), 16383.75);
    // Every signal has a description of its own.
    QSet<DataInfo*> infos;
    // Counts the distinct DataInfo pointers over all PIDs of service 1. A total of
    // kJ1979SignalCount means no two lines share a description.
    for (int pid : service1->getPidList()) {
        for (const auto& info : service1->findPidRecord(pid)->dataInfos)
            infos.insert(info.get());
    }
    EXPECT_EQ(infos.size(), kJ1979SignalCount);
    for (int pid = 0; pid < kJ1979PidCount; ++pid) {
        EXPECT_FALSE(enabled(1, pid));
        EXPECT_FALSE(enabled(2, pid));
    }
}

// A service 1 bitmap enables only what it marks, and only in service 1's table. The base PID 0x00
// and the next-block PID 0x20 stay off. Service 3 has no table, so its reply is dropped. Service
// 2's reply for base 0x40 finishes support and reports the list as not shown exactly once. Replies
// after that change no flags.
TEST_F(J1979HubTest, SupportedPidRepliesMarkUntilServiceTwoBlock40)
{
    int listShownCalls = 0;
    DataManagerServices services;
    // Fails if the hub ever asks to show the list, and counts how often it reports.
    services.setJ1979ListShown = [&listShownCalls](bool shown) {
        EXPECT_FALSE(shown);
        ++listShownCalls;
    };
    hub.setServices(services);

    const uchar block00[4] = {0xBE, 0x3F, 0xA8, 0x13};
    hub.setJ1979SupportedPids(1, 0x00, block00);
    for (int pid : {0x01, 0x03, 0x07, 0x0C, 0x13, 0x15, 0x1C, 0x1F})
        EXPECT_TRUE(enabled(1, pid)) << pid;
    for (int pid : {0x00, 0x02, 0x08, 0x14, 0x20})
        EXPECT_FALSE(enabled(1, pid)) << pid;
    EXPECT_FALSE(enabled(2, 0x0C));
    // The enabled list equals the result for the same bitmap in BitmapMarksPidsAfterTheBase.
    EXPECT_EQ(hub.measurements().getEnabledJ1979Pids(1),
              (QList<int>{0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x13, 0x15,
                          0x1C, 0x1F}));
    EXPECT_TRUE(hub.measurements().getEnabledJ1979Pids(2).isEmpty());

    const uchar all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    hub.setJ1979SupportedPids(3, 0x00, all);  // no table: ignored
    hub.setJ1979SupportedPids(2, 0x40, all);
    EXPECT_TRUE(enabled(2, 0x41));
    EXPECT_TRUE(enabled(2, 0x5F));
    EXPECT_FALSE(enabled(2, 0x40));
    EXPECT_TRUE(hub.measurements().isJ1979SupportDone());
    EXPECT_EQ(listShownCalls, 1);

    // Handled once per hub: a later reply changes nothing.
    hub.setJ1979SupportedPids(1, 0x20, all);
    EXPECT_FALSE(enabled(1, 0x21));
    EXPECT_EQ(listShownCalls, 1);
}

// A reply handled on another thread does not call setJ1979ListShown on that thread. The call waits
// in the event queue and runs, on the test's thread, only when that thread processes events.
TEST_F(J1979HubTest, ListShownFlagChangesOnTheHubsThread)
{
    int calls = 0;
    std::thread::id caller;
    DataManagerServices services;
    services.setJ1979ListShown = [&](bool) {
        ++calls;
        caller = std::this_thread::get_id();
    };
    hub.setServices(services);
    const uchar all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::thread reader([this, &all] { hub.setJ1979SupportedPids(2, 0x40, all); });
    // Joining first means the reply is fully handled before calls is read, so zero calls shows the
    // report was deferred, not merely slow.
    reader.join();
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, std::this_thread::get_id());
}
