// The live-data frame reader: the engine's byte vectors handed to the reader
// directly and over a real loopback connection, cut at every byte; bad
// frames of every type; OBD-II reassembly.

#include "datahub_fixtures.h"
#include "datahub/obd2pidtable.h"
#include "links/tcpserverthread.h"

#include "common/byte_order.h"
#include "common/monitor_frame.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>

#include <sys/resource.h>

using namespace datahub_test;
using namespace zav::visual;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest() : relay(std::make_shared<RawCanRelay>()), reader(0, nullptr, &hub, relay) {}

    void feed(const Bytes& bytes) { reader.processBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

    DataManager hub;
    std::shared_ptr<RawCanRelay> relay;
    TcpServerThread reader;
};

}  // namespace

TEST_F(ReaderTest, ScenarioInOneRead)
{
    prepareHub(hub);
    reader.setClock(steppingClock());
    feed(scenarioStream());
    expectScenarioResult(hub, *relay);
    EXPECT_EQ(reader.badRecords(), 0u);
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

TEST_F(ReaderTest, ScenarioOneByteAtATime)
{
    prepareHub(hub);
    reader.setClock(steppingClock());
    const Bytes stream = scenarioStream();
    for (std::uint8_t byte : stream)
        feed({byte});
    expectScenarioResult(hub, *relay);
}

// A changed signal list makes the engine's values for its keys, and for
// the keys of the list in force before it, wait for the engine's mark: what
// comes before the mark may be decoded with the old list (here CoolantTemp's
// -39 under key 1, now EngineSpeed's). Only the newest list's mark opens
// them; a list sent again unchanged closes nothing and is sent without a mark.
TEST_F(ReaderTest, ValuesOfAChangedListWaitForTheEnginesMark)
{
    QList<QPair<quint8, QByteArray>> sent;
    DataManagerServices services;
    services.sendToEngine = [&sent](quint8 type, const QByteArray& payload) { sent.append({type, payload}); };
    services.commandLinkUpSinceMs = engineConnectedAllAlong;
    hub.setServices(services);
    const auto values = [this](double one, double two, float minimum = kNoMinimum) {
        Bytes s;
        appendSignalValue(s, 0x100, 1, one);
        appendPwrSignalValue(s, 0x100, 2, two, minimum, kNoMaximum);
        feed(s);
    };
    const auto mark = [this](quint8 list, quint32 number) {
        Bytes s;
        appendSignalListMark(s, list, number);
        feed(s);
    };
    hub.values().reset(nullptr, {1, 2});

    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, {{1, dbcSignal(1, "CoolantTemp")}, {2, dbcSignal(2, "EngineSpeed")}});
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].first, MSG_SIGNAL_LIST_MARK);
    EXPECT_EQ(sent[1].second, QByteArray("\x20\x00\x00\x00\x01", 5));
    values(-39, 800, 700.0f);
    EXPECT_TRUE(hub.getReadings().isEmpty());
    EXPECT_TRUE(hub.getMinReadings().isEmpty());
    mark(MSG_DBC_SIGNAL_LIST, 1);
    values(-39, 800, 700.0f);
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{1, -39}, {2, 800}}));
    EXPECT_EQ(hub.getMinReadings(), (QMap<int, double>{{2, 700}}));

    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, {{1, dbcSignal(1, "EngineSpeed")}});
    hub.values().reset(nullptr, {1, 2});  // the chart's launch
    values(-39, 810, 650.0f);             // still decoded with the old list
    mark(MSG_DBC_SIGNAL_LIST, 1);         // the old list's mark, told again after a connection
    mark(MSG_POLICY_SIGNAL_LIST, 2);      // another list type's
    values(-39, 810, 650.0f);
    EXPECT_TRUE(hub.getReadings().isEmpty());
    EXPECT_EQ(hub.getMinReadings(), (QMap<int, double>{{2, 700}}));
    mark(MSG_DBC_SIGNAL_LIST, 2);
    values(820, 0);
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{1, 820}, {2, 0}}));

    sent.clear();
    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, {{1, dbcSignal(1, "EngineSpeed")}});
    ASSERT_EQ(sent.size(), 1);  // unchanged: no mark
    EXPECT_EQ(sent[0].first, MSG_DBC_SIGNAL_LIST);
    values(830, 1);
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{1, 830}, {2, 1}}));
}

// One read holds values the engine decoded with the old list, the mark that
// says the new list is in force, and a value decoded with the new list. The
// reader hands them to the hub in the order they came: the old values meet
// their keys still closed (a key of the old list, or of the new one) and are
// dropped while a key of no changed list takes its value; then the mark
// opens the keys and the new list's value is taken. Signal values wait for
// the end of the read, power values are taken at once: each kind keeps the
// order.
TEST_F(ReaderTest, ValuesBeforeAMarkInOneReadAreHandledBeforeTheMarkOpensTheKeys)
{
    QList<QPair<quint8, QByteArray>> sent;
    DataManagerServices services;
    services.sendToEngine = [&sent](quint8 type, const QByteArray& payload) { sent.append({type, payload}); };
    services.commandLinkUpSinceMs = engineConnectedAllAlong;
    hub.setServices(services);
    const auto lastMark = [&sent] {
        EXPECT_EQ(sent.last().first, MSG_SIGNAL_LIST_MARK);
        return byteOrder_be32(reinterpret_cast<const std::uint8_t*>(sent.last().second.constData()) + 1);
    };
    struct Case {
        const char* name;
        quint8 list;
        int oldKey;   // of the old list only
        int bothKey;  // of both lists, another signal in each
        int newKey;   // of the new list only
        int openKey;  // of no changed list
        void (*append)(Bytes& out, int key, double value);
    };
    const Case kCases[] = {
        {"signal values", MSG_DBC_SIGNAL_LIST, 1, 2, 3, 5,
         [](Bytes& out, int key, double value) { appendSignalValue(out, 0x100, std::uint8_t(key), value); }},
        {"power values", MSG_PWR_SIGNAL_LIST, 21, 22, 23, 25,
         [](Bytes& out, int key, double value) {
             appendPwrSignalValue(out, 0x100, std::uint8_t(key), value, float(value) - 1, kNoMaximum);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        hub.values().reset([](int) { return true; }, {c.oldKey, c.bothKey, c.newKey, c.openKey});
        hub.extremes().reset({});
        hub.sendSignalList(
            c.list, {{c.oldKey, dbcSignal(c.oldKey, "CoolantTemp")}, {c.bothKey, dbcSignal(c.bothKey, "EngineSpeed")}});
        Bytes inForce;
        appendSignalListMark(inForce, c.list, lastMark());
        feed(inForce);
        hub.sendSignalList(c.list, {{c.bothKey, dbcSignal(c.bothKey, "VehicleSpeed")},
                                    {c.newKey, dbcSignal(c.newKey, "ThrottlePosition")}});

        Bytes read;
        c.append(read, c.oldKey, -39);  // decoded with the old list
        c.append(read, c.bothKey, 800);
        c.append(read, c.openKey, 7);
        appendSignalListMark(read, c.list, lastMark());
        c.append(read, c.newKey, 42);  // decoded with the new list
        feed(read);
        EXPECT_EQ(reader.badRecords(), 0u);
        EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{c.newKey, 42}, {c.openKey, 7}}));
        if (c.list == MSG_PWR_SIGNAL_LIST)
            EXPECT_EQ(hub.getMinReadings(), (QMap<int, double>{{c.newKey, 41}, {c.openKey, 6}}));
        else
            EXPECT_TRUE(hub.getMinReadings().isEmpty());
    }
}

TEST_F(ReaderTest, ValueFramesRespectKnownKeysAndExtremes)
{
    hub.setValue(3, 0);
    hub.setValue(21, 0);
    Bytes s;
    appendSignalValue(s, 1, 3, 7.0);
    appendSignalValue(s, 1, 4, 8.0);
    appendPwrSignalValue(s, 1, 3, 9.0, kNoMinimum, kNoMaximum);
    appendPwrSignalValue(s, 1, 21, 1.5, -1.0f, kNoMaximum);
    appendPwrSignalValue(s, 1, 30, 1.0, -1.0f, 2.0f);  // unknown: its extremes go with its value
    feed(s);
    const QMap<int, double> expected{{3, 9.0}, {21, 1.5}};
    EXPECT_EQ(hub.getValues(), expected);
    EXPECT_EQ(hub.getMinValues(), (QMap<int, double>{{21, -1.0}}));
    EXPECT_TRUE(hub.getMaxValues().isEmpty());
}

// Values of one read reach the hub together, yet in the order they came:
// the last value of a key wins, whatever kind of frame carried it.
TEST_F(ReaderTest, ValuesOfOneReadKeepTheirOrder)
{
    hub.setValue(3, 0);
    hub.setValue(5, 0);
    Bytes s;
    appendPwrSignalValue(s, 1, 3, 1.0, kNoMinimum, kNoMaximum);
    appendSignalValue(s, 1, 3, 2.0);
    appendPwrSignalValue(s, 1, 3, 7.0, kNoMinimum, kNoMaximum);
    appendSignalValue(s, 1, 5, 3.0);
    appendCanRecord(s, VISUAL_CAN_FRAME, 1, 0x100, reinterpret_cast<const std::uint8_t*>("\x01"), 1);
    appendSignalValue(s, 1, 5, 4.0);
    appendSignalValue(s, 1, 6, 5.0);
    feed(s);
    EXPECT_EQ(hub.getValues(), (QMap<int, double>{{3, 7.0}, {5, 4.0}}));
    QVector<RawCanRelay::Item> raw;
    relay->take(10, &raw);
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw[0].frame.id, 0x100u);
}

// Every kind of bad frame, each followed by good frames that must still be
// decoded: the reader drops only the bad record and stays in step.
TEST_F(ReaderTest, BadFramesLeaveTheFollowingFramesIntact)
{
    struct Case {
        const char* name;
        Bytes frame;
    };
    auto frame = [](std::uint8_t type, Bytes payload) {
        Bytes out;
        appendFrame(out, type, payload.data(), payload.size());
        return out;
    };
    Bytes longCan = frame(4, {0, 1, 0, 0, 0, 70});
    longCan.resize(longCan.size() + 78, 0xEE);
    longCan[1] = 84;  // the frame length covers the oversized record
    const Case cases[] = {
        {"raw CAN shorter than its header", frame(4, {0, 1, 0})},
        {"raw CAN with data length 70", longCan},
        {"CAN test frame with data length 9",
         frame(9, {0, 1, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"OBD-II record with inner length beyond the frame",
         frame(5, {0, 0xE8, 7, 0, 0, 8, 0x10, 0x14, 0, 0, 0, 0, 0, 0})},
        {"CCP record with inner length short of the frame",
         frame(6, {0, 0, 1, 0, 0, 1, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"empty CCP record", frame(6, {})},
        {"signal value too short", frame(7, {1, 0, 0, 0, 5, 0, 0, 0})},
        {"signal value too long", frame(7, Bytes(40, 0x05))},
        {"power value too short", frame(11, Bytes(13, 0x05))},
        {"module with huge count", frame(8, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"module with count beyond its entries", frame(8, {1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"module header cut", frame(8, {1, 0})},
        {"first-PID list that does not fit the table", frame(10, {1, 2, 3})},
        {"type 3", frame(3, {1, 2, 3})},
        {"type 200", frame(200, Bytes(300, 0xAB))},
        {"DBC announcement", frame(1, {3, 'x'})},
    };
    for (const Case& c : cases) {
        DataManager caseHub;
        auto caseRelay = std::make_shared<RawCanRelay>();
        TcpServerThread caseReader(0, nullptr, &caseHub, caseRelay);
        caseHub.setValue(5, 0);
        Bytes s = c.frame;
        appendSignalValue(s, 1, 5, 99.0);
        appendCan(s, VISUAL_CAN_FRAME, 0x55, {0xAA});
        caseReader.processBytes(reinterpret_cast<const char*>(s.data()), static_cast<qint64>(s.size()));
        EXPECT_EQ(caseHub.getValues(), (QMap<int, double>{{5, 99.0}})) << c.name;
        QVector<RawCanRelay::Item> frames;
        caseRelay->take(100, &frames);
        ASSERT_FALSE(frames.isEmpty()) << c.name;
        EXPECT_EQ(frames.last().frame.id, 0x55u) << c.name;
        EXPECT_EQ(caseReader.pendingBytes(), 0u) << c.name;
        EXPECT_TRUE(caseHub.getMinValues().isEmpty()) << c.name;
        EXPECT_TRUE(caseHub.getExtModuleData(1).channels.isEmpty()) << c.name;
    }
}

TEST_F(ReaderTest, OversizedRawFrameIsLoggedAndAlone)
{
    zav::test::MessageCapture capture;
    Bytes s;
    Bytes bad = {4, 20, 0, 0, 1, 0, 0, 0, 70};
    bad.resize(3 + 20, 0);
    s = bad;
    appendCan(s, VISUAL_CAN_FRAME, 0x66, {1});
    feed(s);
    EXPECT_TRUE(capture.contains(QStringLiteral("dlc 8 up")));
    EXPECT_EQ(reader.badRecords(), 1u);
    EXPECT_EQ(relay->pendingFrames(), 1);
}

TEST_F(ReaderTest, FirstPidListChecksTheTableSize)
{
    DaqListInfo a;
    a.firstPid = 0x10;
    DaqListInfo b;
    b.firstPid = 0x20;
    hub.replaceDaqList({a, b});
    struct Case {
        Bytes pids;
        bool accepted;
        bool useFirstPid;
    };
    const Case cases[] = {
        {{0x10, 0x20}, true, false},
        {{0x10, 0x21}, true, true},
        {{0x10, 0x20, 0x30}, false, false},
        {{0x30}, false, false},
    };
    for (const Case& c : cases) {
        hub.setUseFirstPid(!c.useFirstPid);
        zav::test::MessageCapture capture;
        Bytes s;
        appendFirstPidList(s, c.pids.data(), c.pids.size());
        feed(s);
        EXPECT_EQ(hub.daqLists().useFirstPid(), c.useFirstPid);
        const QString error = QString::asprintf("Use First Pid Error.(%d) (2)", static_cast<int>(c.pids.size()));
        EXPECT_EQ(capture.contains(error), !c.accepted) << error.toStdString();
        if (c.accepted) {
            EXPECT_EQ(hub.daqLists().lists()[1].reportedFirstPid, c.pids[1]);
        }
    }
}

TEST_F(ReaderTest, MultiFrameReassemblyNeverOverrunsAndWrapsTheSequence)
{
    prepareHub(hub);
    CapturedJ1979& captured = capturedVin();
    Bytes s;
    appendCan(s, VISUAL_J1979_FRAME, 0x7DF, {0x02, 0x09, 0x02});
    // 255 bytes: a first frame with 6 and 36 consecutive frames 21..2F, 20..2F, 20..24.
    Bytes first = {0x10, 0xFF, 0x49, 0x02, 0x01, 0, 0, 0};
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, first);
    int sent = 6;
    quint8 sequence = 0x21;
    int frames = 0;
    while (sent < 255) {
        Bytes cf = {sequence};
        for (int i = 0; i < 7; ++i)
            cf.push_back(static_cast<std::uint8_t>(sent + i));
        appendCan(s, VISUAL_J1979_FRAME, 0x7E8, cf);
        sent += 7;
        sequence = sequence == 0x2F ? 0x20 : sequence + 1;
        ++frames;
    }
    EXPECT_EQ(frames, 36);
    feed(s);
    EXPECT_EQ(captured.calls, 1);
    ASSERT_EQ(captured.bytes.size(), 253u);
    EXPECT_EQ(captured.bytes.back(), 254 & 0xFF);

    // A consecutive frame carrying 63 bytes when 4 are missing copies 4.
    Bytes fd;
    appendCan(fd, VISUAL_J1979_FRAME, 0x7E8, {0x10, 0x0A, 0x49, 0x02, 0x01, 1, 2, 3});
    Bytes big = {0x21};
    big.resize(64, 0x77);
    appendCan(fd, VISUAL_J1979_FRAME, 0x7E8, big);
    feed(fd);
    EXPECT_EQ(captured.calls, 2);
    EXPECT_EQ(captured.bytes, (Bytes{0x01, 1, 2, 3, 0x77, 0x77, 0x77, 0x77}));

    // A new first frame drops the unfinished one.
    Bytes restart;
    appendCan(restart, VISUAL_J1979_FRAME, 0x7E8, {0x10, 0x09, 0x49, 0x02, 0x01, 1, 2, 3});
    appendCan(restart, VISUAL_J1979_FRAME, 0x7E8, {0x10, 0x08, 0x49, 0x02, 0x01, 4, 5, 6});
    appendCan(restart, VISUAL_J1979_FRAME, 0x7E8, {0x21, 7, 8, 0, 0, 0, 0, 0});
    feed(restart);
    EXPECT_EQ(captured.calls, 3);
    EXPECT_EQ(captured.bytes, (Bytes{0x01, 4, 5, 6, 7, 8}));
}

TEST_F(ReaderTest, SingleFramesUseTheirControlByteLength)
{
    prepareHub(hub);
    hub.setValue(kRpmKey, -1);
    Bytes s;
    // Control byte 3: only A is valid; RPM needs A and B, so nothing is stored.
    appendCan(s, VISUAL_J1979_FRAME, 0x7DF, {0x02, 0x01, 0x0C, 0, 0, 0, 0, 0});
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, {0x03, 0x41, 0x0C, 0x1A, 0xF8, 0, 0, 0});
    feed(s);
    EXPECT_EQ(hub.getValues().value(kRpmKey), -1);
    // A service 02 reply skips its frame number.
    QList<PresetInfo> table = hub.measurements().storer().getChartTable();
    PresetInfo freeze = table[1];
    freeze.calc.key = 7;
    freeze.calc.canID = 2;
    table << freeze;
    hub.lockCalcData();
    hub.measurements().storer().setChartTable(table);
    hub.unlockCalcData();
    Bytes freezeFrame;
    appendCan(freezeFrame, VISUAL_J1979_FRAME, 0x7DF, {0x03, 0x02, 0x0C, 0x00, 0, 0, 0, 0});
    appendCan(freezeFrame, VISUAL_J1979_FRAME, 0x7E8, {0x05, 0x42, 0x0C, 0x00, 0x1A, 0xF8, 0, 0});
    feed(freezeFrame);
    EXPECT_EQ(hub.getValues().value(7), 1726);
}

namespace {

// OBD-II rows of a normal chart beside the scenario's RPM and VIN rows.
constexpr int kSpeedKey = 20;
constexpr int kCoolantKey = 21;
constexpr int kFreezeRpmKey = 22;
constexpr int kMafKey = 23;
constexpr int kObdKeys[] = {kRpmKey, kVinKey, kSpeedKey, kCoolantKey, kFreezeRpmKey, kMafKey};

void prepareObdChart(DataManager& hub)
{
    prepareHub(hub);
    QList<PresetInfo> chart;
    chart << calcEntry(3, kRpmKey, 0, 1, 0x0C, QStringLiteral("12-Engine RPM"))
          << calcEntry(3, kVinKey, 0, 9, 0x02, QStringLiteral("VIN"))
          << calcEntry(3, kSpeedKey, 0, 1, 0x0D, QStringLiteral("13-Vehicle speed"))
          << calcEntry(3, kCoolantKey, 0, 1, 0x05, QStringLiteral("05-Engine coolant temperature"))
          << calcEntry(3, kFreezeRpmKey, 0, 2, 0x0C, QStringLiteral("12-Engine RPM"))
          << calcEntry(3, kMafKey, 0, 1, 0x10, QStringLiteral("16-MAF air flow rate"));
    hub.lockCalcData();
    hub.measurements().storer().setChartTable(chart);
    hub.unlockCalcData();
}

// The readings of the OBD-II rows.
QMap<int, double> obdReadings(DataManager& hub)
{
    const QMap<int, double> all = hub.getReadings();
    QMap<int, double> rows;
    for (int key : kObdKeys) {
        if (all.contains(key))
            rows.insert(key, all.value(key));
    }
    return rows;
}

// One frame of the diagnostic channel: the functional OBD-II address, the
// ECU's physical request address, its answer address.
constexpr quint32 kFunctional = 0x7DF;
constexpr quint32 kTester = 0x7E0;
constexpr quint32 kEcu = 0x7E8;
struct ObdFrame {
    quint32 id;
    Bytes data;
};

// The ECU's answers a diagnostic tester asks for on the same channel.
const std::vector<ObdFrame> kDiagnosticVin = {
    {kTester, {0x03, 0x22, 0xF1, 0x90}},
    {kEcu, {0x10, 0x14, 0x62, 0xF1, 0x90, 'K', 'M', 'H'}},
    {kTester, {0x30, 0x00, 0x00}},
    {kEcu, {0x21, 'D', 'E', 'M', 'O', '0', '0', '0'}},
    {kEcu, {0x22, '0', '0', '0', '0', '0', '0', '1'}},
};
const std::vector<ObdFrame> kDiagnosticTroubleCodes = {
    {kTester, {0x03, 0x19, 0x02, 0xFF}}, {kEcu, {0x10, 0x0F, 0x59, 0x02, 0xFF, 0x01, 0x33, 0x00}},
    {kTester, {0x30, 0x00, 0x00}},       {kEcu, {0x21, 0x09, 0x04, 0x20, 0x00, 0x09, 0x01, 0x71}},
    {kEcu, {0x22, 0x00, 0x09}},
};
// Mode 03: three stored trouble codes, eight bytes in two frames.
const std::vector<ObdFrame> kStoredTroubleCodes = {
    {kEcu, {0x10, 0x08, 0x43, 0x03, 0x01, 0x33, 0x04, 0x20}},
    {kTester, {0x30, 0x00, 0x00}},
    {kEcu, {0x21, 0x01, 0x71}},
};

std::vector<ObdFrame> operator+(std::vector<ObdFrame> a, const std::vector<ObdFrame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Answers on the ECU's answer identifier after a request: a value comes only
// from an answer to the OBD-II request before it, into the row its own
// service and PID name. The reader is fed frame by frame, and no row ever
// holds another value than the true answer's, not even for a moment a chart
// could sample.
TEST(ReaderObdAnswers, AnAnswerIsDecodedOnlyForTheRequestItAnswers)
{
    struct Case {
        const char* name;
        std::vector<ObdFrame> frames;
        QMap<int, double> rows;
    };
    const ObdFrame rpmRequest{kFunctional, {0x02, 0x01, 0x0C}};
    const ObdFrame rpmAnswer{kEcu, {0x04, 0x41, 0x0C, 0x1A, 0xF8, 0x55, 0x55, 0x55}};  // 1726 rpm
    const Case kCases[] = {
        {"single-frame answer", {rpmRequest, rpmAnswer}, {{kRpmKey, 1726}}},
        {"multi-frame answer to a request for three PIDs: its first value",
         {{kFunctional, {0x04, 0x01, 0x0C, 0x0D, 0x05}},
          {kEcu, {0x10, 0x08, 0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x3C}},
          {kEcu, {0x21, 0x05, 0x7B, 0, 0, 0, 0, 0}}},
         {{kRpmKey, 1726}}},
        {"service 02 answer after its frame number",
         {{kFunctional, {0x03, 0x02, 0x0C, 0x00}}, {kEcu, {0x05, 0x42, 0x0C, 0x00, 0x1A, 0xF8, 0, 0}}},
         {{kFreezeRpmKey, 1726}}},
        {"VIN after a 09 02 request: item count and 17 characters",
         {{kFunctional, {0x02, 0x09, 0x02}},
          {kEcu, {0x10, 0x14, 0x49, 0x02, 0x01, '1', 'G', '1'}},
          {kTester, {0x30, 0x00, 0x00}},
          {kEcu, {0x21, 'J', 'C', '5', '4', '4', '4', 'R'}},
          {kEcu, {0x22, '7', '2', '5', '2', '3', '6', '7'}}},
         {{kVinKey, 18}}},
        {"answer pending, then the answer",
         {rpmRequest, {kEcu, {0x03, 0x7F, 0x01, 0x78}}, rpmAnswer},
         {{kRpmKey, 1726}}},
        {"the diagnostic VIN after a coolant request",
         std::vector<ObdFrame>{{kFunctional, {0x02, 0x01, 0x05}}} + kDiagnosticVin,
         {}},
        {"the diagnostic trouble codes after an RPM request",
         std::vector<ObdFrame>{rpmRequest} + kDiagnosticTroubleCodes,
         {}},
        {"a mode-03 answer after a speed request",
         std::vector<ObdFrame>{{kFunctional, {0x02, 0x01, 0x0D}}} + kStoredTroubleCodes,
         {}},
        {"a mode-03 answer after its own request",
         std::vector<ObdFrame>{{kFunctional, {0x01, 0x03}}} + kStoredTroubleCodes,
         {}},
        {"a negative answer", {rpmRequest, {kEcu, {0x03, 0x7F, 0x01, 0x12}}}, {}},
        {"a one-frame answer of another service naming a row",
         {rpmRequest, {kEcu, {0x04, 0x61, 0x0C, 0x1A, 0xF8}}},
         {}},
        {"a 0x49 answer after a service 01 request",
         {rpmRequest,
          {kEcu, {0x10, 0x14, 0x49, 0x02, 0x01, '1', 'G', '1'}},
          {kTester, {0x30, 0x00, 0x00}},
          {kEcu, {0x21, 'J', 'C', '5', '4', '4', '4', 'R'}},
          {kEcu, {0x22, '7', '2', '5', '2', '3', '6', '7'}}},
         {}},
        {"a service 02 answer after a service 01 request",
         {rpmRequest, {kEcu, {0x05, 0x42, 0x0C, 0x00, 0x1A, 0xF8}}},
         {}},
        {"a service 01 answer after a service 02 request", {{kFunctional, {0x03, 0x02, 0x0C, 0x00}}, rpmAnswer}, {}},
        {"an answer before any request", {rpmAnswer}, {}},
        {"another tester's request on the functional address between request and answer",
         {rpmRequest,
          {kFunctional, {0x02, 0x10, 0x81}},
          {kEcu, {0x06, 0x50, 0x81, 0x00, 0x32, 0x01, 0xF4}},
          {kEcu, {0x10, 0x08, 0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x3C}},
          {kEcu, {0x21, 0x05, 0x7B}}},
         {{kRpmKey, 1726}}},
        {"a foreign first frame drops the unfinished answer",
         {{kFunctional, {0x04, 0x01, 0x0C, 0x0D, 0x05}},
          {kEcu, {0x10, 0x08, 0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x3C}},
          {kEcu, {0x10, 0x14, 0x62, 0xF1, 0x90, 'K', 'M', 'H'}},
          {kEcu, {0x21, 0x05, 0x7B}}},
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DataManager hub;
        prepareObdChart(hub);
        TcpServerThread reader(0, nullptr, &hub, std::make_shared<RawCanRelay>());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            Bytes s;
            appendCan(s, VISUAL_J1979_FRAME, c.frames[i].id, c.frames[i].data);
            reader.processBytes(reinterpret_cast<const char*>(s.data()), static_cast<qint64>(s.size()));
            const QMap<int, double> rows = obdReadings(hub);
            auto stray = rows.cbegin();
            while (stray != rows.cend() && c.rows.value(stray.key(), -1) == stray.value())
                ++stray;
            if (stray != rows.cend()) {
                ADD_FAILURE() << "after frame " << i << ": row " << stray.key() << " holds " << stray.value();
                break;
            }
        }
        EXPECT_EQ(obdReadings(hub), c.rows);
        EXPECT_EQ(capturedVin().calls, c.rows.contains(kVinKey) ? 1 : 0);
        EXPECT_EQ(reader.badRecords(), 0u);
    }
}

// A supported-PID answer marks the PIDs of its own service and block that
// the preset page offers, whatever request came before it (here none): in
// service 01 the bitmap follows the PID, in service 02 the frame number
// after it.
TEST(ReaderObdAnswers, SupportedPidBitmapsMarkTheirServicesPids)
{
    struct Case {
        const char* name;
        Bytes frame;  // a single frame on the ECU's answer identifier
        QList<int> service1;
        QList<int> service2;
    };
    // Bits 1, 12 and 31 of a block: PIDs 01, 0C and 1F of block 00.
    const Case kCases[] = {
        {"service 01, block 00", {0x06, 0x41, 0x00, 0x80, 0x10, 0x00, 0x02, 0x55}, {0x01, 0x0C, 0x1F}, {}},
        {"service 01, block 20", {0x06, 0x41, 0x20, 0x80, 0x00, 0x00, 0x00, 0x55}, {0x21}, {}},
        {"service 02, block 00 after its frame number",
         {0x07, 0x42, 0x00, 0x00, 0x80, 0x10, 0x00, 0x02},
         {},
         {0x01, 0x0C, 0x1F}},
        {"service 02, block 40 after its frame number", {0x07, 0x42, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00}, {}, {0x42}},
        {"service 02, a bitmap of three bytes after its frame number",
         {0x06, 0x42, 0x00, 0x00, 0x80, 0x10, 0x00, 0x55},
         {},
         {}},
        {"service 01, a bitmap of three bytes", {0x05, 0x41, 0x00, 0x80, 0x10, 0x00, 0x55, 0x55}, {}, {}},
        {"service 09's supported info types", {0x06, 0x49, 0x00, 0x54, 0x40, 0x00, 0x00, 0x55}, {}, {}},
        {"service 01, no block at PID 60", {0x06, 0x41, 0x60, 0x80, 0x00, 0x00, 0x00, 0x55}, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DataManager hub;
        TcpServerThread reader(0, nullptr, &hub, std::make_shared<RawCanRelay>());
        Bytes s;
        appendCan(s, VISUAL_J1979_FRAME, kEcu, c.frame);
        reader.processBytes(reinterpret_cast<const char*>(s.data()), static_cast<qint64>(s.size()));
        EXPECT_EQ(hub.measurements().getEnabledJ1979Pids(kJ1979ServiceCurrentData), c.service1);
        EXPECT_EQ(hub.measurements().getEnabledJ1979Pids(kJ1979ServiceFreezeFrame), c.service2);
        EXPECT_EQ(reader.badRecords(), 0u);
    }
}

// The OBD-II application and a diagnostic tester poll one ECU, as the demo
// policy has them: the rows' extremes (what a chart samples between any two
// frames, and the hub's own) are those of the true answers alone.
TEST(ReaderObdAnswers, ForeignAnswersLeaveTheRowsExtremesAlone)
{
    DataManager hub;
    prepareObdChart(hub);
    TcpServerThread reader(0, nullptr, &hub, std::make_shared<RawCanRelay>());
    std::vector<ObdFrame> traffic;
    for (int i = 0; i <= 20; ++i) {
        const int rpm = 800 + 100 * i;                                    // 800 .. 2800
        const auto speed = static_cast<std::uint8_t>(20 + 4 * i);         // 20 .. 100 km/h
        const auto coolant = static_cast<std::uint8_t>(84 + i % 9 + 40);  // 84 .. 92 C
        traffic = traffic +
                  std::vector<ObdFrame>{
                      {kFunctional, {0x02, 0x01, 0x0C}},
                      {kEcu,
                       {0x04, 0x41, 0x0C, static_cast<std::uint8_t>(rpm * 4 >> 8), static_cast<std::uint8_t>(rpm * 4)}},
                  } +
                  kDiagnosticVin +
                  std::vector<ObdFrame>{
                      {kFunctional, {0x02, 0x01, 0x0D}},
                      {kEcu, {0x03, 0x41, 0x0D, speed}},
                  } +
                  kDiagnosticTroubleCodes +
                  std::vector<ObdFrame>{
                      {kFunctional, {0x02, 0x01, 0x05}},
                  } +
                  kStoredTroubleCodes +
                  std::vector<ObdFrame>{
                      {kEcu, {0x03, 0x41, 0x05, coolant}},
                      {kFunctional, {0x02, 0x01, 0x10}},
                  } +
                  kDiagnosticVin +
                  std::vector<ObdFrame>{
                      {kFunctional, {0x02, 0x10, 0x81}},
                      {kEcu, {0x06, 0x50, 0x81, 0x00, 0x32, 0x01, 0xF4}},
                  };
    }
    QMap<int, double> minimum;
    QMap<int, double> maximum;
    for (const ObdFrame& frame : traffic) {
        Bytes s;
        appendCan(s, VISUAL_J1979_FRAME, frame.id, frame.data);
        reader.processBytes(reinterpret_cast<const char*>(s.data()), static_cast<qint64>(s.size()));
        const QMap<int, double> rows = obdReadings(hub);
        for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
            minimum[row.key()] = std::min(minimum.value(row.key(), row.value()), row.value());
            maximum[row.key()] = std::max(maximum.value(row.key(), row.value()), row.value());
        }
    }
    EXPECT_EQ(minimum, (QMap<int, double>{{kRpmKey, 800}, {kSpeedKey, 20}, {kCoolantKey, 84}}));
    EXPECT_EQ(maximum, (QMap<int, double>{{kRpmKey, 2800}, {kSpeedKey, 100}, {kCoolantKey, 92}}));
    for (int key : kObdKeys) {
        EXPECT_FALSE(hub.getMinValues().contains(key)) << key;
        EXPECT_FALSE(hub.getMaxValues().contains(key)) << key;
    }
}

// The same scenario from a test engine over a real loopback connection,
// with the stream cut in two at every byte boundary.
TEST(ReaderOverLoopback, ScenarioCutAtEveryByte)
{
    const Bytes stream = scenarioStream();
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        DataManager hub;
        prepareHub(hub);
        TcpServer server(nullptr, 0, &hub);
        server.setClock(steppingClock());
        ASSERT_TRUE(server.StartServer());
        QVector<RawCanRelay::Item> frames;
        QObject::connect(&server, &TcpServer::transmitDataSignal, [&frames](RawCanData d) {
            frames.append({RawCanRelay::Path::Pages, d});
        });
        QObject::connect(&server, &TcpServer::CAN_RXTXSignal, [&frames](RawCanData d) {
            frames.append({RawCanRelay::Path::CanTest, d});
        });
        QTcpSocket engine;
        engine.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(zav::test::runEventsUntil([&] { return engine.state() == QAbstractSocket::ConnectedState; }));

        std::size_t start = 0;
        for (std::size_t end : {cut, stream.size()}) {
            if (end == start)
                continue;
            engine.write(reinterpret_cast<const char*>(stream.data() + start), static_cast<qint64>(end - start));
            ASSERT_TRUE(zav::test::runEventsUntil([&] { return server.bytesHandled() == end; })) << "cut at " << cut;
            start = end;
        }
        ASSERT_TRUE(zav::test::runEventsUntil([&] { return frames.size() >= kScenarioRawFrames; }));
        expectScenarioResult(hub, frames);
        engine.disconnectFromHost();
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "first failing cut: " << cut;
            break;
        }
    }
}

// The values the link brought stay while one connection of the engine is
// left (a reconnect while the old reader winds down) and go with the last:
// the rows show no value until the engine's next ones.
TEST(ReaderOverLoopback, TheLastConnectionsEndTakesTheLinksValues)
{
    DataManager hub;
    prepareHub(hub);
    TcpServer server(nullptr, 0, &hub);
    server.setClock(steppingClock());
    ASSERT_TRUE(server.StartServer());
    const Bytes stream = scenarioStream();
    QTcpSocket first;
    QTcpSocket second;
    for (QTcpSocket* engine : {&first, &second}) {
        engine->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(
            zav::test::runEventsUntil([&] { return server.activeConnections() == (engine == &first ? 1 : 2); }));
    }
    first.write(reinterpret_cast<const char*>(stream.data()), static_cast<qint64>(stream.size()));
    ASSERT_TRUE(zav::test::runEventsUntil([&] { return server.bytesHandled() == stream.size(); }));
    const QMap<int, double> brought = hub.getReadings();
    ASSERT_TRUE(brought.contains(kRpmKey) && brought.contains(kValueKey) && brought.contains(kPwrKey));

    first.disconnectFromHost();
    ASSERT_TRUE(zav::test::runEventsUntil([&] { return server.activeConnections() == 1; }));
    EXPECT_EQ(hub.getReadings(), brought) << "a connection is left";
    const QMap<int, double> minimums = hub.getMinReadings();
    second.disconnectFromHost();
    ASSERT_TRUE(zav::test::runEventsUntil([&] { return server.activeConnections() == 0; }));
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{})) << "the last connection ended";
    EXPECT_EQ(hub.getMinReadings(), minimums) << "the extremes stay";
}

TEST(ReaderOverLoopback, RawFramesReachThePagesInOrder)
{
    DataManager hub;
    TcpServer server(nullptr, 0, &hub);
    ASSERT_TRUE(server.StartServer());
    QList<RawCanData> pages;
    QList<RawCanData> canTest;
    QObject::connect(&server, &TcpServer::transmitDataSignal, [&pages](RawCanData d) { pages << d; });
    QObject::connect(&server, &TcpServer::CAN_RXTXSignal, [&canTest](RawCanData d) { canTest << d; });

    QTcpSocket engine;
    engine.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(zav::test::runEventsUntil([&] { return engine.state() == QAbstractSocket::ConnectedState; }));
    Bytes s;
    for (quint32 id = 0; id < 1000; ++id)
        appendCan(s, VISUAL_CAN_FRAME, id, {static_cast<std::uint8_t>(id)});
    appendCan(s, VISUAL_CAN_RXTX_FRAME, 0x10, {1, 2}, 3);
    engine.write(reinterpret_cast<const char*>(s.data()), static_cast<qint64>(s.size()));
    ASSERT_TRUE(zav::test::runEventsUntil([&] { return pages.size() == 1000 && canTest.size() == 1; }));
    for (int i = 0; i < pages.size(); ++i)
        ASSERT_EQ(pages[i].id, static_cast<quint32>(i));
    EXPECT_EQ(canTest[0].info, (3u << 16) | 2u);
    EXPECT_EQ(server.relay()->droppedFrames(), 0u);
}

TEST(ReaderOverLoopback, ListensOnLoopbackOnlyAndReportsAFailedListen)
{
    zav::test::MessageCapture capture;
    DataManager hub;
    TcpServer first(nullptr, 0, &hub);
    ASSERT_TRUE(first.StartServer());
    EXPECT_EQ(first.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(capture.contains(QStringLiteral("[UI] Listening...")));

    // No socket to be had at all (the file limit is reached): reported.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    TcpServer second(nullptr, first.serverPort(), &hub);
    const bool started = second.StartServer();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(started);
    EXPECT_EQ(second.serverPort(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("[UI] Could not start server!")));
}

TEST(ReaderOverLoopback, ADescriptorThatCannotBeAdoptedEndsTheThread)
{
    DataManager hub;
    TcpServerThread thread(-1, nullptr, &hub);
    int errors = 0;
    QObject::connect(&thread, &TcpServerThread::error, [&errors](QTcpSocket::SocketError) { ++errors; });
    thread.start();
    ASSERT_TRUE(thread.wait(zav::test::kEventWaitMs));
    EXPECT_TRUE(zav::test::runEventsUntil([&errors] { return errors == 1; }));
}
