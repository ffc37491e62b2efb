/*
 * Builds the shared fixtures for the hub tests. prepareHub loads a DataManager with a CCP DAQ list
 * and event record, an OBD-II mode-9 table whose decoder records its input, a chart table and a
 * status block holding one extension module. scenarioStream encodes engine traffic aimed at those
 * entries, and expectScenarioResult checks the hub and the relayed raw frames after that stream is
 * decoded. captureVin writes into the process-wide capturedVin state, which only prepareHub
 * resets, so prepareHub must run before each decode whose VIN result is checked.
 */
#include "datahub_fixtures.h"

#include "datahub/obd2pidtable.h"
#include "zavControl/zavcontroller.h"

#include "common/status_block.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zav::visual;

namespace datahub_test {

namespace {

// Decoder set on the VIN entry: each call adds one to the count, replaces the stored bytes with
// this call's data and returns the byte count as the signal value.
QVariant captureVin(const uchar* data, int length)
{
    CapturedJ1979& captured = capturedVin();
    ++captured.calls;
    captured.bytes.assign(data, data + length);
    return QVariant(static_cast<double>(length));
}


}  // namespace

// Fills only the identifying fields of a chart-table entry; the type argument selects the protocol
// family the entry is matched under.
PresetInfo calcEntry(int type, int key, int chNum, int canId, int pid, const QString& name, const QString& rootName,
                     int firstPid, int conversion)
{
    PresetInfo info;
    info.type = type;
    info.rootName = rootName;
    info.calc.key = key;
    info.calc.chNum = chNum;
    info.calc.canID = canId;
    info.calc.PID = pid;
    info.calc.name = name;
    info.calc.FirstPID = firstPid;
    info.calc.conversionIdx = conversion;
    return info;
}

PresetDbcSignal dbcSignal(int key, const char* name)
{
    PresetDbcSignal signal;
    signal.key = key;
    signal.chNum = 1;
    signal.msgId = 0x100;
    signal.msgName = QByteArrayLiteral("DemoEngine");
    signal.signalName = QByteArray(name);
    return signal;
}

// A function-local static, so every test in the process shares one instance until prepareHub
// overwrites it.
CapturedJ1979& capturedVin()
{
    static CapturedJ1979 captured;
    return captured;
}

// ASSERT_TRUE in a void helper ends only this helper on failure, and the caller keeps appending;
// the size cast keeps only the low eight bits of longer data.
void appendCan(Bytes& out, VisualMsgType type, quint32 id, const Bytes& data, quint8 channel)
{
    ASSERT_TRUE(appendCanRecord(out, type, channel, id, data.data(), static_cast<std::uint8_t>(data.size())));
}

// A new record on each call, because installCcpData takes the records by move.
std::unique_ptr<DataRecord> ccpSpeedRecord()
{
    auto record = std::make_unique<DataRecord>();
    record->setEcuType(QStringLiteral("ECU1"));
    record->setPhysicalChannel(1);
    auto idRecord = std::make_shared<CanIdRecord>();
    auto info = std::make_shared<DataInfo>();
    info->setStartByte(0);
    info->setDataType(E_UWORD);
    info->setByteOrder(1);
    info->setConversion(0);
    idRecord->insertDataInfo(0x12, QStringLiteral("Speed"), info);
    record->insertCanIdRecord(0x100, idRecord);
    return record;
}

void prepareHub(DataManager& hub)
{
    // expectScenarioResult expects exactly one VIN decoder call, so the count must start from zero
    // here.
    capturedVin() = CapturedJ1979();
    // No services object in these tests: the hooks do nothing.
    DataManagerServices services;
    services.sendToEngine = [](quint8, const QByteArray&) {};
    services.showToast = [](const QString&, int) {};
    services.setJ1979ListShown = [](bool) {};
    services.commandLinkUpSinceMs = engineConnectedAllAlong;
    hub.setServices(services);

    // CCP: DAQ list with first PID 0x10 in the event file; the signal lives
    // in PID 0x12 at byte 0 as an unsigned word, most significant byte first.
    DaqListInfo list;
    list.name = QStringLiteral("1");
    list.firstPid = 0x10;
    hub.replaceDaqList({list});
    CcpEventData ccp;
    ccp.records.push_back(ccpSpeedRecord());
    ConversionMethod identical;
    identical.setConversionType(E_IDENTICAL);
    // Conversion index 0 matches setConversion(0) in ccpSpeedRecord, so the decoded word is the
    // value unchanged.
    ccp.methods.insert(0, identical);
    hub.installCcpData(std::move(ccp));

    // OBD-II: a mode-9 table with a capturing VIN description.
    auto vinTable = std::make_shared<CanIdRecord>();
    auto vin = std::make_shared<DataInfo>();
    vin->setJ1979Decoder(captureVin);
    vinTable->insertDataInfo(0x02, QStringLiteral("VIN"), vin);
    hub.insertCanIdRecord(E_PROTOCOL_J1979, 0, 0, 9, vinTable);

    QList<PresetInfo> chart;
    chart << calcEntry(1, kCcpKey, 1, 0x100, 0x12, QStringLiteral("Speed"), QStringLiteral("ECU1"), 0x10)
          << calcEntry(3, kRpmKey, 0, 1, 0x0C, QStringLiteral("12-Engine RPM"))
          << calcEntry(3, kVinKey, 0, 9, 0x02, QStringLiteral("VIN"))
          << calcEntry(4, kExtKeyChannel1, 1, kModuleId, 0, QString())
          << calcEntry(4, kExtKeyChannel2, 2, kModuleId, 0, QString());
    // The chart table is replaced only under the calc-data lock, the same way the concurrency
    // test's GUI thread does it.
    hub.lockCalcData();
    hub.measurements().storer().setChartTable(chart);
    hub.unlockCalcData();

    hub.setValue(kValueKey, 0);
    hub.setValue(kPwrKey, 0);

    // The shared memory and the controller are created once per process; the static controller
    // lives until exit, so later calls find the block already present.
    if (ZAVController::getStatusBlock() == nullptr) {
        openSharedMemory();
        static ZAVController controller;
    }
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    ASSERT_NE(block, nullptr);
    // Every module slot is cleared first, so only slot 2 describes a module and the channel-2
    // expiry is measured against a known mask.
    std::memset(&block->extModules[0], 0, sizeof block->extModules);
    block->extModules[2].id = kModuleId;
    block->extModules[2].channelMask = 0x3;  // channels 1 and 2
}

Bytes scenarioStream()
{
    Bytes s;
    // The engine gave DAQ list 1 the first PID 0x30: packet PID 0x32 is the
    // event file's PID 0x12.
    const std::uint8_t firstPids[] = {0x30};
    // The list must come before the CCP frames: packet PID 0x32 maps to 0x32 - 0x30 + 0x10 = 0x12
    // in the event file.
    appendFirstPidList(s, firstPids, 1);
    appendCan(s, VISUAL_CCP_FRAME, 0x100, {0x32, 0x01, 0x02});
    appendCan(s, VISUAL_CCP_FRAME, 0x100, {0x12, 0x07, 0x07});  // uncorrected PID: no signal

    // OBD-II: request RPM, single-frame answer 1726 rpm (padding 0x55).
    appendCan(s, VISUAL_J1979_FRAME, 0x7DF, {0x02, 0x01, 0x0C, 0, 0, 0, 0, 0});
    // Under the standard RPM formula (256*A + B)/4, A = 0x1A and B = 0xF8 give 6904/4 = 1726.
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, {0x04, 0x41, 0x0C, 0x1A, 0xF8, 0x55, 0x55, 0x55});
    // Supported PIDs of service 01, block 0x00.
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, {0x06, 0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13, 0x00});
    // VIN: request 09 02, first frame of 20 bytes, a consecutive frame out of
    // order (ignored), then 21 and 22.
    appendCan(s, VISUAL_J1979_FRAME, 0x7DF, {0x02, 0x09, 0x02, 0, 0, 0, 0, 0});
    // A length of 0x14 = 20 covers 0x49, 0x02, the item count and 17 characters: 6 bytes here and
    // 7 in each of the two consecutive frames.
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, {0x10, 0x14, 0x49, 0x02, 0x01, '1', 'G', '1'});
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, {0x22, 'X', 'X', 'X', 'X', 'X', 'X', 'X'});
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, {0x21, 'J', 'C', '5', '4', '4', '4', 'R'});
    appendCan(s, VISUAL_J1979_FRAME, 0x7E8, {0x22, '7', '2', '5', '2', '3', '6', '7'});

    // Extension module: channels 1 and 2, then channel 1 alone four times
    // (one second apart): channel 2 expires after more than 3 s.
    const ExtModuleEntry both[] = {{1, 0, 1.5f}, {2, 0, 2.5f}};
    appendExtModuleData(s, kModuleId, both, 2);
    for (float v : {3.0f, 4.0f, 5.0f, 6.0f}) {
        const ExtModuleEntry one[] = {{1, 0, v}};
        appendExtModuleData(s, kModuleId, one, 1);
    }

    appendSignalValue(s, 0x300, kValueKey, 42.5);
    appendSignalValue(s, 0x300, kUnknownKey, 1.0);
    // With kNoMaximum the maximum map gets no entry for this key, while 11.0 becomes its minimum.
    appendPwrSignalValue(s, 0x301, kPwrKey, 12.5, 11.0f, kNoMaximum);
    appendFrame(s, 3, nullptr, 0);
    appendCan(s, VISUAL_CAN_FRAME, 0x80000123, {1, 2, 3});
    appendCan(s, VISUAL_CAN_RXTX_FRAME, 0x7FF, {9}, 4);
    return s;
}

void expectScenarioResult(DataManager& hub, RawCanRelay& relay)
{
    QVector<RawCanRelay::Item> frames;
    // Takes up to 1000 items, well above the count the scenario produces.
    relay.take(1000, &frames);
    expectScenarioResult(hub, frames);
}

void expectScenarioResult(DataManager& hub, const QVector<RawCanRelay::Item>& frames)
{
    EXPECT_TRUE(hub.daqLists().useFirstPid());
    const QList<DaqListInfo> lists = hub.daqLists().lists();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].reportedFirstPid, 0x30);

    const QMap<int, double> values = hub.getValues();
    EXPECT_EQ(values.value(kCcpKey, -1), 0x0102);
    EXPECT_EQ(values.value(kRpmKey, -1), 1726);
    EXPECT_EQ(values.value(kValueKey, -1), 42.5);
    EXPECT_EQ(values.value(kPwrKey, -1), 12.5);
    EXPECT_FALSE(values.contains(kUnknownKey));
    // Channel 2 keeps its last value, 2.5, in the value map even after it expires from the
    // module's channel list.
    EXPECT_EQ(values.value(kExtKeyChannel1, -1), 6.0);
    EXPECT_EQ(values.value(kExtKeyChannel2, -1), 2.5);
    EXPECT_EQ(hub.getMinValues().value(kPwrKey, -1), 11.0);
    EXPECT_FALSE(hub.getMaxValues().contains(kPwrKey));

    CanIdRecord* service1 = hub.getCanIdRecord(E_PROTOCOL_J1979, 0, 0, 1);
    ASSERT_NE(service1, nullptr);
    // Bitmap 0xBE 0x3F 0xA8 0x13 has its first bit for PID 0x01. PID 0x02 falls on a clear bit of
    // 0xBE, PID 0x0C on the fourth bit of 0x3F, and PID 0x1F on the seventh bit of 0x13.
    EXPECT_TRUE(service1->findPidRecord(0x0C)->enabled);
    EXPECT_TRUE(service1->findPidRecord(0x1F)->enabled);
    EXPECT_FALSE(service1->findPidRecord(0x02)->enabled);

    // The VIN value: after service byte 0x49 and PID 0x02 come the item count
    // and the 17 characters.
    const CapturedJ1979& vin = capturedVin();
    EXPECT_EQ(vin.calls, 1);
    const std::string text(vin.bytes.begin(), vin.bytes.end());
    EXPECT_EQ(text, std::string("\x01") + "1G1JC5444R7252367");

    const ExtModuleData group = hub.getExtModuleData(static_cast<int>(kModuleId));
    // One channel entry, keyed 0, is left once channel 2 has expired.
    EXPECT_EQ(group.channels.keys(), QList<int>{0});

    // 2 CCP + 8 OBD-II + 1 raw on the pages' path, 1 CAN-test frame.
    ASSERT_EQ(frames.size(), kScenarioRawFrames);
    // The raw frame and the CAN-test frame come last in stream order, after the 10 protocol
    // frames.
    const RawCanRelay::Item& raw = frames[10];
    EXPECT_EQ(raw.path, RawCanRelay::Path::Pages);
    EXPECT_EQ(raw.frame.id, 0x80000123u);
    // The info field carries the data length, here 3 bytes.
    EXPECT_EQ(raw.frame.info, 3u);
    EXPECT_EQ(raw.frame.data, QByteArray("\x01\x02\x03", 3));
    const RawCanRelay::Item& test = frames[11];
    EXPECT_EQ(test.path, RawCanRelay::Path::CanTest);
    EXPECT_EQ(test.frame.id, 0x7FFu);
    // The channel, 4, goes in the upper 16 bits and the data length, 1, in the low bits.
    EXPECT_EQ(test.frame.info, (4u << 16) | 1u);
}

std::function<qint64()> steppingClock()
{
    // Each call adds 1000 before returning, so the first call returns 1001000. Copies of the
    // returned function share one counter through the shared_ptr.
    auto now = std::make_shared<qint64>(1000000);
    return [now] { return *now += 1000; };
}

}  // namespace datahub_test
