// The live-view sender: its dispatcher on a socket pair, and the whole task
// against a test viewer on loopback (announcements, decoded values, raw
// frames, reconnection, the bounded queue).

#include "engine_test_support.h"

#include "engine/can/can_hub.h"
#include "engine/visual/visual_decoder.h"
#include "engine/visual/visual_task.h"
#include "common/monitor_frame.h"
#include "common/visual_frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace zav::test;
using zav::visual::Frame;

namespace {

const std::string kVehicleDbcPath = std::string(ZAV_TEST_DATA_DIR) + "/vehicle.dbc";

// One frame as the viewer side receives it: its type byte and a copy of its payload.
struct Received {
    uint8_t type;
    std::vector<uint8_t> payload;
};

// Reads frames from a socket until count frames arrived or timeoutMs passed
// without any byte.
std::vector<Received> readFrames(int fd, size_t count, int timeoutMs = kEventWaitMs)
{
    std::vector<Received> frames;
    zav::visual::FrameSplitter splitter;
    uint8_t buffer[4096];
    while (frames.size() < count) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        // A single recv can complete several frames, or none, so more than count frames may be
        // returned.
        splitter.feed(buffer, static_cast<size_t>(n), [&](const Frame& frame) {
            frames.push_back({frame.type, std::vector<uint8_t>(frame.payload, frame.payload + frame.length)});
        });
    }
    return frames;
}

// The command's length is the record header plus the payload bytes, and its data is the record
// that visual_makeFrameRecord allocated.
VISUAL_COMMAND_s frameCommand(int command, int canInfo, int channel, uint32_t id, std::vector<uint8_t> payload)
{
    VISUAL_FRAME_RECORD* record = visual_makeFrameRecord(canInfo, channel, id, static_cast<int>(payload.size()),
                                                         payload.data());
    return {command, 0, static_cast<int32_t>(sizeof(VISUAL_FRAME_RECORD) + payload.size()), record};
}

VISUAL_COMMAND_s blockCommand(int command, const std::vector<uint8_t>& bytes)
{
    // At least one byte is allocated, so an empty block still carries a pointer while its length
    // stays 0.
    void* data = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return {command, 0, static_cast<int32_t>(bytes.size()), data};
}

// Each test runs the dispatcher on one end of a Unix socket pair and reads what it sends from the
// other end, with vehicle.dbc on channel 1.
class VisualDispatch : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        visual_reset();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair), 0);
        ASSERT_EQ(visual_dbc_load(1, kVehicleDbcPath.c_str()), 1);
    }
    void TearDown() override
    {
        ::close(m_pair[0]);
        ::close(m_pair[1]);
        visual_reset();
        EngineTest::TearDown();
    }
    void run(VISUAL_COMMAND_s command) { visual_process(m_pair[0], &command); }
    void registerList(int command, const std::vector<MonitorSignalEntry>& entries)
    {
        run(blockCommand(command, monitorSignalList_encode(entries)));
    }
    // visual_process() writes what it sends before it returns: the frames
    // are there to be read, and nothing comes of a command later.
    std::vector<Received> frames(size_t count) { return readFrames(m_pair[1], count); }
    // This waits kNothingSentMs for a single frame, so an answer that is merely late still counts
    // as sent.
    bool nothingSent() { return readFrames(m_pair[1], 1, kNothingSentMs).empty(); }

    // How long nothingSent() looks for a frame all the same.
    static constexpr int kNothingSentMs = 200;
    int m_pair[2] = {-1, -1};
};

TEST_F(VisualDispatch, RawFrameTypesAndCanFdLength)
{
    struct Case {
        int command;
        uint8_t type;
        size_t payloadBytes;
    };
    // Commands 5, 8, 9 and 10 map to the four raw frame types. Command 5 carries a 64-byte CAN FD
    // payload to test the longest length.
    const Case cases[] = {{5, VISUAL_CAN_FRAME, 64},
                          {8, VISUAL_J1979_FRAME, 8},
                          {9, VISUAL_CAN_RXTX_FRAME, 8},
                          {10, VISUAL_CCP_FRAME, 8}};
    for (const Case& c : cases) {
        run(frameCommand(c.command, 1, 4, 0x18DAF110u, std::vector<uint8_t>(c.payloadBytes, 0xA5)));
        const auto got = frames(1);
        ASSERT_EQ(got.size(), 1u) << c.command;
        EXPECT_EQ(got[0].type, c.type);
        // Each raw frame is a 14-byte record header followed by the payload.
        EXPECT_EQ(got[0].payload.size(), c.payloadBytes + 14);
        zav::visual::CanRecord record;
        ASSERT_EQ(zav::visual::decodeCanRecord(got[0].payload.data(), got[0].payload.size(), 64, &record),
                  zav::visual::RecordError::None);
        // canInfo 1 sets bit 31 on the identifier: 0x18DAF110 | 0x80000000 = 0x98DAF110.
        EXPECT_EQ(record.id, 0x98DAF110u);  // extended: bit 31
        EXPECT_EQ(record.channel, 4);
    }
}

// One byte per DAQ list: the table's first PIDs in row order, its unused
// slots (0xFF) left out. The demo's table holds Ch1 CCP's list at row 0 and
// Ch1 XCP's at row 4; both reach the viewer, whose event description lists
// both.
TEST_F(VisualDispatch, FirstPidTable)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint8_t>> filled;  // slot, first PID; the others 0xFF
        std::vector<uint8_t> sent;
    };
    const Case cases[] = {
        {"the demo's CCP and XCP lists", {{0, 0x10}, {32, 0x40}}, {0x10, 0x40}},
        {"two lists of one combination", {{0, 0x05}, {1, 0x0C}}, {0x05, 0x0C}},
        {"every combination",
         {{0, 0x10}, {8, 0x18}, {32, 0x40}, {64, 0x50}, {96, 0x60}},
         {0x10, 0x18, 0x40, 0x50, 0x60}},
        {"the last slot", {{127, 0x7F}}, {0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // kVisualFirstPidBytes slots, all unused (0xFF) except those the case fills.
        std::vector<uint8_t> table(kVisualFirstPidBytes, 0xFF);
        for (const auto& [slot, pid] : c.filled)
            table[static_cast<size_t>(slot)] = pid;
        run(blockCommand(12, table));
        const auto got = frames(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, VISUAL_FIRST_PID_LIST);
        EXPECT_EQ(got[0].payload, c.sent);
    }
    // A table with no 0xFF slot sends all 128 bytes.
    run(blockCommand(12, std::vector<uint8_t>(kVisualFirstPidBytes, 0x22)));
    auto got = frames(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload.size(), 128u);
    // A table of nothing but unused slots leaves nothing to send. It is refused with a log line
    // and no frame.
    run(blockCommand(12, std::vector<uint8_t>(kVisualFirstPidBytes, 0xFF)));
    EXPECT_TRUE(nothingSent());
    EXPECT_TRUE(logged("FirstPid size error."));
}

TEST_F(VisualDispatch, BothTablesAreDecodedBeforeTheOneRawFrame)
{
    // Command 3 and command 4 each fill one of the two tables from a signal of message 100.
    // Command 7 then carries a single frame of that message.
    registerList(3, {{1, 100, "EngineData", "CoolantTemp", 1}});
    registerList(4, {{1, 100, "EngineData", "EngineSpeed", 2}});
    run(frameCommand(7, 0, 1, 100, {0x10, 0x00, 90, 0, 0, 0, 0, 0}));
    // The display-table value (key 1) comes first, then the other table's value (key 2), and one
    // raw CAN frame comes last.
    const auto got = frames(3);
    ASSERT_EQ(got.size(), 3u);
    zav::visual::SignalValue value;
    ASSERT_EQ(got[0].type, VISUAL_SIGNAL_VALUE);
    ASSERT_EQ(zav::visual::decodeSignalValue(got[0].payload.data(), got[0].payload.size(), &value),
              zav::visual::RecordError::None);
    EXPECT_EQ(value.key, 1);
    EXPECT_DOUBLE_EQ(value.value, 50.0);  // 90 - 40
    ASSERT_EQ(zav::visual::decodeSignalValue(got[1].payload.data(), got[1].payload.size(), &value),
              zav::visual::RecordError::None);
    EXPECT_EQ(value.key, 2);
    EXPECT_DOUBLE_EQ(value.value, 4.0);  // 16 x 0.25
    EXPECT_EQ(got[2].type, VISUAL_CAN_FRAME);
}

TEST_F(VisualDispatch, ExtendedFramesDecodeWhateverTheRecordSaysOfBit31)
{
    // The signal is registered under the identifier with bit 31 set.
    registerList(3, {{1, 0x80000000u | 0x0CF00400u, "EEC1", "EngSpeed", 9}});
    // The same frame as a record with and without bit 31 (command 7 records carry none).
    for (uint32_t id : {0x0CF00400u, 0x8CF00400u}) {
        // With canInfo 1 the record is taken as extended either way, and the value sent always
        // carries bit 31.
        run(frameCommand(5, 1, 1, id, {0, 0, 0, 0x40, 0x1F, 0, 0, 0}));
        const auto got = frames(2);
        ASSERT_EQ(got.size(), 2u);
        zav::visual::SignalValue value;
        ASSERT_EQ(zav::visual::decodeSignalValue(got[0].payload.data(), got[0].payload.size(), &value),
                  zav::visual::RecordError::None);
        EXPECT_EQ(value.id, 0x8CF00400u);
        EXPECT_DOUBLE_EQ(value.value, 1000.0);  // 0x1F40 x 0.125
    }
}

TEST_F(VisualDispatch, PowerFramesCarryMinimumAndMaximum)
{
    // Command 13 sets the power list and command 14 carries a power frame.
    registerList(13, {{1, 100, "EngineData", "CoolantTemp", 4}, {1, 100, "EngineData", "TorqueRequest", 5}});
    VISUAL_COMMAND_s command = frameCommand(14, 0, 1, 100, {0, 0, 50, 0, 0, 0, 0, 0});
    // Without minimum and maximum arrays the band is sent as 99999 to -99999, minimum above
    // maximum.
    run(command);  // no tables: 99999 and -99999
    auto got = frames(2);
    ASSERT_EQ(got.size(), 2u);
    zav::visual::PwrSignalValue value;
    ASSERT_EQ(zav::visual::decodePwrSignalValue(got[0].payload.data(), got[0].payload.size(), &value),
              zav::visual::RecordError::None);
    EXPECT_FLOAT_EQ(value.minimum, 99999.0f);
    EXPECT_FLOAT_EQ(value.maximum, -99999.0f);
    command = frameCommand(14, 0, 1, 100, {0, 0, 50, 0, 0, 0, 0, 0});
    auto* record = static_cast<VISUAL_FRAME_RECORD*>(command.data);
    // The test fills in the record's minimum and maximum arrays itself, 16 floats each and zeroed.
    record->minimum = static_cast<float*>(std::calloc(16, sizeof(float)));
    record->maximum = static_cast<float*>(std::calloc(16, sizeof(float)));
    record->minimum[0] = -3.5f;  // CoolantTemp starts at bit 16: element 0
    record->maximum[0] = 7.25f;
    run(command);
    got = frames(2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(zav::visual::decodePwrSignalValue(got[0].payload.data(), got[0].payload.size(), &value),
              zav::visual::RecordError::None);
    EXPECT_EQ(value.key, 4);
    // CoolantTemp's raw 50 less 40 gives 10.
    EXPECT_DOUBLE_EQ(value.value, 10.0);
    EXPECT_FLOAT_EQ(value.minimum, -3.5f);
    EXPECT_FLOAT_EQ(value.maximum, 7.25f);
}

// The demo vehicle's power frames, from the simulated traffic's generator
// through the CAN hub's receive path and the live-view queue, decode on the
// demo root's power description with each load's band.
TEST_F(VisualDispatch, DemoPowerFramesReachTheLiveViewWithTheirBand)
{
    // A fresh temporary folder receives the demo root the script builds, including its power DBC
    // can_5.dat.
    char dir[] = "/tmp/zav-demo-root.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string prepare = "bash " ZAV_SOURCE_DIR "/scripts/prepare-root.sh " + std::string(dir) + " >/dev/null";
    ASSERT_EQ(std::system(prepare.c_str()), 0);
    const std::string dbc = std::string(dir) + "/home/orva/can_5.dat";
    ASSERT_EQ(visual_dbc_load(kDemoPowerChannel, dbc.c_str()), 1);
    const char* const loads[kDemoPowerLoads] = {"Blower", "HeadLamp", "RearDefog", "SeatHeater"};
    std::vector<MonitorSignalEntry> list;
    for (int i = 0; i < kDemoPowerLoads; ++i)
        list.push_back(
            {uint8_t(kDemoPowerChannel), uint32_t(kDemoPowerMessageId), "PsmLoads1", loads[i], uint8_t(20 + i)});
    registerList(13, list);
    // Load identifiers lie above the 11-bit range: the list holds them as extended.
    ASSERT_GE(mhCan_inPwrList(CAN_INFO_EXTENDED, kDemoPowerChannel, kDemoPowerMessageId), 0);

    for (int64_t n : {0, 7, 31}) {
        SCOPED_TRACE(n);
        uint8_t frame[kPowerFrameBytes];
        // The generator's frame holds each load as a little-endian u32 at 4 x load. The minimum
        // floats start at kPowerFramePayloadBytes and the maximum floats at twice that, which is
        // the layout the checks below read back.
        CanSim_powerFrame(n, frame);
        mhCan_receiveFrame(CAN_INFO_POWER_FRAME, kDemoPowerChannel, kDemoPowerMessageId, kPowerFramePayloadBytes, frame,
                           0, 0);
        VISUAL_COMMAND_s command{};
        // The hub's receive path queues one live-view command per frame, and the dispatcher then
        // sends it.
        ASSERT_EQ(visual_popQueue(&command), 1);
        run(command);
        const auto got = frames(kDemoPowerLoads);  // the decoded loads
        ASSERT_GE(got.size(), size_t(kDemoPowerLoads));
        for (int i = 0; i < kDemoPowerLoads; ++i) {
            zav::visual::PwrSignalValue value;
            ASSERT_EQ(zav::visual::decodePwrSignalValue(got[i].payload.data(), got[i].payload.size(), &value),
                      zav::visual::RecordError::None);
            uint32_t raw = 0;
            const int load = value.key - 20;
            ASSERT_GE(load, 0);
            ASSERT_LT(load, kDemoPowerLoads);
            raw = uint32_t(frame[4 * load]) | uint32_t(frame[4 * load + 1]) << 8 | uint32_t(frame[4 * load + 2]) << 16 |
                  uint32_t(frame[4 * load + 3]) << 24;
            float minimum = 0;
            float maximum = 0;
            std::memcpy(&minimum, frame + kPowerFramePayloadBytes + 4 * load, 4);
            std::memcpy(&maximum, frame + 2 * kPowerFramePayloadBytes + 4 * load, 4);
            // The decoded value is the raw count x 0.001, and it must lie strictly inside its
            // band.
            EXPECT_NEAR(value.value, raw * 0.001, 1e-9);
            EXPECT_FLOAT_EQ(value.minimum, minimum);
            EXPECT_FLOAT_EQ(value.maximum, maximum);
            EXPECT_LT(value.minimum, value.value);
            EXPECT_GT(value.maximum, value.value);
        }
    }
    // The temporary demo root is removed.
    std::system(("rm -rf " + std::string(dir)).c_str());
}

TEST_F(VisualDispatch, ListsReachTheHubWithExtendedIdentifiersAndAreCleared)
{
    registerList(3, {{1, 0x80000000u | 0x0CF00400u, "EEC1", "EngSpeed", 1}});
    registerList(13, {{1, 100, "EngineData", "CoolantTemp", 2}});
    // The hub keys extended frames with bit 31, as the list does.
    EXPECT_EQ(mhCan_inDisplayList(1, 1, 0x0CF00400), 16);
    EXPECT_EQ(mhCan_inDisplayList(0, 1, 0x0CF00400), -1);
    EXPECT_EQ(mhCan_inPwrList(0, 1, 100), 16);
    // A power list of count 0 empties the hub's power list and leaves its display list untouched.
    run(blockCommand(13, {0}));  // a new, empty power list clears the hub's (command 16)
    EXPECT_EQ(mhCan_inPwrList(0, 1, 100), -1);
    EXPECT_EQ(mhCan_inDisplayList(1, 1, 0x0CF00400), 16);
}

TEST_F(VisualDispatch, HubFeedClassifiesFrames)
{
    // Message 100 is only in the command-3 list, 512 only in the command-4 list, and 291 in both.
    registerList(3, {{1, 100, "EngineData", "CoolantTemp", 1}, {1, 291, "BrakeStatus", "BrakeFlag", 2}});
    registerList(4, {{1, 291, "BrakeStatus", "YawRate", 3}, {1, 512, "MuxMessage", "Selector", 4}});
    const int32_t ccpId = 0x321;
    const int32_t obdId = 0x7E8;
    MD_CAN_FILTER ccp{0, 1, 1, &ccpId, 0, 0, 0};
    MD_CAN_FILTER obd{0, 1, 1, &obdId, 0, 0, 0};
    mhCan_setFilter(2, &ccp);  // fails on its empty range, after registering the identifier
    mhCan_setFilter(3, &obd);
    struct Case {
        int32_t id;
        int expected;  // 0: nothing posted
    };
    // Each identifier fed to the hub posts at most one command, and the case names which one.
    // 0x555 is on no list and posts none.
    const Case cases[] = {{100, 5}, {512, 6}, {291, 7}, {ccpId, 10}, {obdId, 8}, {0x555, 0}};
    const uint8_t payload[8] = {};
    for (const Case& c : cases) {
        mhCan_updateVisual(0, 1, c.id, 8, payload);
        VISUAL_COMMAND_s command{};
        if (c.expected == 0) {
            EXPECT_EQ(visual_popQueue(&command), 0) << c.id;
            continue;
        }
        ASSERT_EQ(visual_popQueue(&command), 1) << c.id;
        EXPECT_EQ(command.command, c.expected) << c.id;
        EXPECT_EQ(static_cast<VISUAL_FRAME_RECORD*>(command.data)->id, static_cast<uint32_t>(c.id));
        // The popped command owns its record, so the test frees it.
        std::free(command.data);
    }
}

// A frame on the CAN-test list reaches the CAN test page whatever else it
// feeds: a measurement application's frame goes to the page and to the
// application's feed as before (the page's default row 711 of channel 1 is
// the demo XCP slave's answer, which the CCP/XCP application registers),
// and a chart's listed frame to the page and to the chart.
TEST_F(VisualDispatch, FramesOnTheCanTestListReachThePageWhateverElseTheyFeed)
{
    constexpr int kChannel = 1;
    const uint32_t extendedCcp = 0x18DAF110u;
    // The CAN-test list as the page's START sends it: [u8 channel][u32 LE identifier].
    const uint32_t onCanTest[] = {0x711, 0x7E8, 0x7E0, 291, 0x300, kCanExtendedKeyBit | extendedCcp};
    // Each of the six entries takes kCanRxTxEntryBytes, laid out as the channel byte followed by
    // the identifier.
    auto* entries = static_cast<uint8_t*>(std::malloc(sizeof onCanTest / sizeof onCanTest[0] * kCanRxTxEntryBytes));
    uint8_t* entry = entries;
    for (uint32_t id : onCanTest) {
        entry[0] = kChannel;
        byteOrder_putLe32(entry + 1, id);
        entry += kCanRxTxEntryBytes;
    }
    mhCan_command(CAN_CMD_RX_FILTER_LIST_ON, kCanListKind, 0, sizeof onCanTest / sizeof onCanTest[0], entries);
    registerList(3, {{kChannel, 100, "EngineData", "CoolantTemp", 1}, {kChannel, 291, "BrakeStatus", "BrakeFlag", 2}});
    const auto registerIds = [](int type, std::vector<int32_t> ids) {
        MD_CAN_FILTER filter{2, kChannel, static_cast<uint32_t>(ids.size()), ids.data(), 0, 0, 0};
        ASSERT_EQ(mhCan_setFilter(type, &filter), 1);
    };
    // Each registration must succeed (return 1), or the lambda's assertion fails.
    registerIds(CAN_FILTER_CXCP, {0x711, 0x712, static_cast<int32_t>(kCanExtendedKeyBit | extendedCcp)});
    registerIds(CAN_FILTER_J1979, {0x7E8, 0x7E9});
    registerIds(CAN_FILTER_DIAG, {0x7E0, 0x7E1});

    struct Case {
        const char* name;
        int info;
        uint32_t id;
        std::vector<int> commands;  // posted, in order
    };
    // A frame on the CAN-test list always posts the RX/TX command first, then the command of
    // whatever else lists it. A diagnostics identifier posts nothing beyond the CAN-test list.
    const Case cases[] = {
        {"listed, CCP/XCP", 0, 0x711, {VISUAL_CMD_RXTX_FRAME, VISUAL_CMD_CCP_FRAME}},
        {"listed, extended CCP/XCP", 1, extendedCcp, {VISUAL_CMD_RXTX_FRAME, VISUAL_CMD_CCP_FRAME}},
        {"listed, OBD-II", 0, 0x7E8, {VISUAL_CMD_RXTX_FRAME, VISUAL_CMD_J1979_FRAME}},
        {"listed, diagnostics", 0, 0x7E0, {VISUAL_CMD_RXTX_FRAME}},
        {"listed, displayed", 0, 291, {VISUAL_CMD_RXTX_FRAME, VISUAL_CMD_DISPLAY_FRAME}},
        {"listed only", 0, 0x300, {VISUAL_CMD_RXTX_FRAME}},
        {"CCP/XCP only", 0, 0x712, {VISUAL_CMD_CCP_FRAME}},
        {"OBD-II only", 0, 0x7E9, {VISUAL_CMD_J1979_FRAME}},
        {"diagnostics only", 0, 0x7E1, {}},
        {"displayed only", 0, 100, {VISUAL_CMD_DISPLAY_FRAME}},
        {"neither", 0, 0x555, {}},
    };
    const uint8_t payload[8] = {0xFF, 0x00, 0x10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mhCan_updateVisual(c.info, kChannel, static_cast<int32_t>(c.id), 8, payload);
        std::vector<int> posted;
        VISUAL_COMMAND_s command{};
        // Every command the frame posted is drained, so none is left for the next case.
        while (visual_popQueue(&command)) {
            posted.push_back(command.command);
            const auto* record = static_cast<const VISUAL_FRAME_RECORD*>(command.data);
            EXPECT_EQ(record->channel, kChannel);
            // An extended frame's record carries kVisualExtendedFlag on its identifier.
            EXPECT_EQ(record->id, c.info ? (c.id | kVisualExtendedFlag) : c.id);
            EXPECT_EQ(std::memcmp(record->payload(), payload, sizeof payload), 0);
            std::free(command.data);
        }
        EXPECT_EQ(posted, c.commands);
    }
}

TEST_F(VisualDispatch, EmptyListClearsAndUnknownChannelSendsNothing)
{
    registerList(3, {{1, 100, "EngineData", "CoolantTemp", 1}});
    ASSERT_NE(visual_findSig(100, 1), nullptr);
    // A list whose count is 0 removes the registered signal.
    run(blockCommand(3, {0}));
    EXPECT_EQ(visual_findSig(100, 1), nullptr);
    char* name = strdup("can_9.dat");
    // The load names can_9.dat for channel 9, and this gives no announcement.
    run({1, 9, 9, name});
    EXPECT_TRUE(nothingSent());
}

// A load command naming something other than a file (the stream read of a
// directory throws and used to abort the process): refused with a log line,
// nothing announced, the channel's table as it was, and the task carries on.
TEST_F(VisualDispatch, ADbcLoadNamingADirectoryOrAPipeIsRefusedAndTheTableKept)
{
    const std::string work = zav::platform::DevicePaths::workDir();
    // Three names that are not regular files: a directory, a FIFO and a symbolic link to a
    // directory.
    ASSERT_EQ(::mkdir((work + "/can_1.dat").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((work + "/can_2.dat").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(work.c_str(), (work + "/can_3.dat").c_str()), 0);
    // The entry count of vehicle.dbc on channel 1 is what every refused load must leave unchanged.
    const size_t entries = visual_dbcTable(1)->entryCount;
    ASSERT_GT(entries, 0u);

    for (const char* name : {"can_1.dat", "can_2.dat", "can_3.dat"}) {
        SCOPED_TRACE(name);
        const int before = logCount("is not a file");
        // The command's data is a heap copy of the name, and its length is the name's length.
        run({VISUAL_CMD_LOAD_DBC, 1, static_cast<int32_t>(std::strlen(name)), strdup(name)});
        EXPECT_TRUE(nothingSent());
        EXPECT_EQ(visual_dbcTable(1)->entryCount, entries);
        EXPECT_GT(logCount("is not a file"), before);

        VisualDbcTable scratch;
        // The file parser itself returns -1 for each of these names and leaves the scratch table
        // with no entries.
        EXPECT_EQ(visual_dbc_parser_file((work + "/" + name).c_str(), &scratch), -1);
        EXPECT_EQ(scratch.entryCount, 0u);
    }

    // The same dispatcher still loads and announces a real file afterwards.
    ASSERT_EQ(::rmdir((work + "/can_1.dat").c_str()), 0);
    writeFile(work + "/can_1.dat", readFile(kVehicleDbcPath));
    run({VISUAL_CMD_LOAD_DBC, 1, 9, strdup("can_1.dat")});
    const std::vector<Received> announced = frames(1);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].type, VISUAL_DBC_LOADED);
    // Reloading the same DBC content yields the same number of entries.
    EXPECT_EQ(visual_dbcTable(1)->entryCount, entries);
}

// ---- the task on loopback ----------------------------------------------------------------

class TestViewer {
public:
    // Port 0 lets the kernel choose a free port, which getsockname then reports. SO_REUSEADDR
    // allows a second viewer to bind the same port right after the first closes.
    TestViewer(uint16_t port = 0)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_listen, 4) == 0;
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~TestViewer() { close(); }
    bool ok() const { return m_ok; }
    uint16_t port() const { return m_port; }
    // This waits up to kEventWaitMs for the engine's connection and keeps the accepted socket for
    // frames().
    bool accept()
    {
        pollfd readable{m_listen, POLLIN, 0};
        if (::poll(&readable, 1, kEventWaitMs) <= 0)
            return false;
        m_client = ::accept(m_listen, nullptr, nullptr);
        return m_client >= 0;
    }
    std::vector<Received> frames(size_t count) { return readFrames(m_client, count); }
    // Both sockets are closed and set to -1, so calling close again, as the destructor does, does
    // nothing.
    void close()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_listen >= 0)
            ::close(m_listen);
        m_client = m_listen = -1;
    }

private:
    int m_listen = -1;
    int m_client = -1;
    bool m_ok = false;
    uint16_t m_port = 0;
};

class VisualTask : public EngineTest {
protected:
    // A 20 ms retry makes reconnection quick. can_3.dat and ccpEvent.evt are the files the task
    // announces on each connection.
    void SetUp() override
    {
        EngineTest::SetUp();
        visual_reset();
        visual_clearStop();
        visual_setRetryMs(20);
        writeFile(zav::platform::DevicePaths::workDir() + "/can_3.dat", readFile(kVehicleDbcPath));
        writeFile(zav::platform::DevicePaths::workDir() + "/ccpEvent.evt", "events");
    }
    void TearDown() override
    {
        // The task is stopped and joined before the port and retry interval return to 2020 and
        // 1000 ms.
        stop();
        visual_setPort(kDefaultPort);
        visual_setRetryMs(1000);
        visual_reset();
        EngineTest::TearDown();
    }
    void start(uint16_t port)
    {
        visual_setPort(port);
        // VisualMainTask runs on its own thread until visual_requestStop.
        m_task = std::thread([] { VisualMainTask(nullptr); });
    }
    void stop()
    {
        visual_requestStop();
        if (m_task.joinable())
            m_task.join();
    }
    static void expectAnnouncements(const std::vector<Received>& got)
    {
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].type, VISUAL_DBC_LOADED);
        // The DBC announcement is the channel byte 3 followed by the file name.
        const std::vector<uint8_t> dbc = {3, 'c', 'a', 'n', '_', '3', '.', 'd', 'a', 't'};
        EXPECT_EQ(got[0].payload, dbc);
        EXPECT_EQ(got[1].type, VISUAL_EVENT_FILE);
        EXPECT_EQ(std::string(got[1].payload.begin(), got[1].payload.end()), "ccpEvent.evt");
    }

    static constexpr uint16_t kDefaultPort = 2020;
    std::thread m_task;
};

TEST_F(VisualTask, AnnouncesDecodesSendsRawFramesAndReconnects)
{
    TestViewer viewer;
    ASSERT_TRUE(viewer.ok());
    start(viewer.port());
    ASSERT_TRUE(viewer.accept());
    expectAnnouncements(viewer.frames(2));

    // The viewer's display list, as the command parser posts it.
    const std::vector<MonitorSignalEntry> list = {{3, 291, "BrakeStatus", "BrakePressure", 1},
                                                  {3, 291, "BrakeStatus", "YawRate", 2}};
    const std::vector<uint8_t> payload = monitorSignalList_encode(list);
    // visual_post is given a heap copy of the list, which the queue then owns.
    void* copy = std::malloc(payload.size());
    std::memcpy(copy, payload.data(), payload.size());
    visual_post(3, 0, copy, static_cast<int>(payload.size()));
    // The test waits until the task has passed the list on to the hub, so the frames below are
    // classified by it.
    ASSERT_TRUE(sleepUntil([] { return mhCan_inDisplayList(0, 3, 291) == 16; }));

    const std::vector<uint8_t> data = {0xF1, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    mhCan_updateVisual(0, 3, 291, 8, data.data());
    mhCan_updateVisual(0, 3, 292, 8, data.data());  // not listed: nothing
    const auto got = viewer.frames(3);
    ASSERT_EQ(got.size(), 3u);
    zav::visual::SignalValue value;
    ASSERT_EQ(zav::visual::decodeSignalValue(got[0].payload.data(), got[0].payload.size(), &value),
              zav::visual::RecordError::None);
    EXPECT_NEAR(value.value, 6169.8, 1e-9);  // canmatrix: BrakePressure of F1 02 ...
    ASSERT_EQ(zav::visual::decodeSignalValue(got[1].payload.data(), got[1].payload.size(), &value),
              zav::visual::RecordError::None);
    EXPECT_NEAR(value.value, 39.16, 1e-9);  // canmatrix: YawRate
    EXPECT_EQ(got[2].type, VISUAL_CAN_FRAME);
    // The frame's eight data bytes sit at offset 6 of the raw record.
    EXPECT_EQ(std::vector<uint8_t>(got[2].payload.begin() + 6, got[2].payload.begin() + 14), data);

    // The viewer restarts on the same port: the engine comes back and announces again.
    const uint16_t port = viewer.port();
    // Closing the viewer breaks the connection. The engine then retries until the new viewer on
    // the same port accepts it.
    viewer.close();
    TestViewer restarted(port);
    ASSERT_TRUE(restarted.ok());
    ASSERT_TRUE(restarted.accept());
    expectAnnouncements(restarted.frames(2));
    EXPECT_GE(visual_connectCount(), 2u);
    EXPECT_TRUE(logged("VISUAL: retry socket connect"));
}

// A mark posted behind a list is answered once the list is in force: after
// every value the old list decoded and before any the new list decodes. The
// last mark of each list type is told again on the next connection.
TEST_F(VisualTask, ListMarksAreAnsweredBehindTheirListsAndToldAgainOnReconnection)
{
    TestViewer viewer;
    ASSERT_TRUE(viewer.ok());
    start(viewer.port());
    ASSERT_TRUE(viewer.accept());
    expectAnnouncements(viewer.frames(2));
    // Lists go through the queue as command posts do, each with its own heap copy.
    const auto postList = [](const std::vector<MonitorSignalEntry>& list) {
        const std::vector<uint8_t> payload = monitorSignalList_encode(list);
        void* copy = std::malloc(payload.size());
        std::memcpy(copy, payload.data(), payload.size());
        visual_post(VISUAL_CMD_DISPLAY_SIGNALS, 0, copy, static_cast<int>(payload.size()));
    };
    const auto postMark = [](int list, uint32_t number) {
        void* copy = std::malloc(sizeof number);
        std::memcpy(copy, &number, sizeof number);
        visual_post(VISUAL_CMD_LIST_MARK, list, copy, sizeof number);
    };
    const std::vector<uint8_t> data = {0xF1, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    postList({{3, 291, "BrakeStatus", "BrakePressure", 1}});
    postMark(MSG_DBC_SIGNAL_LIST, 7);
    // Waiting for the list to be in force and the queue to be empty means the frame that follows
    // sits behind nothing.
    ASSERT_TRUE(sleepUntil([] { return mhCan_inDisplayList(0, 3, 291) == 16 && visual_queueLength() == 0; }));
    mhCan_updateVisual(0, 3, 291, 8, data.data());  // queued ahead of the new list: the old one decodes it
    postList({{3, 291, "BrakeStatus", "YawRate", 1}});
    postMark(MSG_DBC_SIGNAL_LIST, 8);
    const auto valueOf = [](const Received& frame) {
        zav::visual::SignalValue value;
        EXPECT_EQ(zav::visual::decodeSignalValue(frame.payload.data(), frame.payload.size(), &value),
                  zav::visual::RecordError::None);
        return value.value;
    };
    const auto markOf = [](const Received& frame) {
        zav::visual::SignalListMark mark;
        EXPECT_EQ(zav::visual::decodeSignalListMark(frame.payload.data(), frame.payload.size(), &mark),
                  zav::visual::RecordError::None);
        EXPECT_EQ(mark.list, MSG_DBC_SIGNAL_LIST);
        return mark.mark;
    };
    // The four frames are mark 7, the old list's value with its raw frame, and then mark 8. The
    // new list's value appears only after the frame posted next.
    std::vector<Received> got = viewer.frames(4);
    ASSERT_EQ(got.size(), 4u);
    mhCan_updateVisual(0, 3, 291, 8, data.data());  // after the answer: the new list decodes it
    for (Received& frame : viewer.frames(2))
        got.push_back(std::move(frame));
    ASSERT_EQ(got.size(), 6u);
    const std::vector<uint8_t> types = {VISUAL_SIGNAL_LIST_MARK, VISUAL_SIGNAL_VALUE, VISUAL_CAN_FRAME,
                                        VISUAL_SIGNAL_LIST_MARK, VISUAL_SIGNAL_VALUE, VISUAL_CAN_FRAME};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].type, types[i]) << i;
    EXPECT_EQ(markOf(got[0]), 7u);
    EXPECT_NEAR(valueOf(got[1]), 6169.8, 1e-9);  // BrakePressure
    EXPECT_EQ(markOf(got[3]), 8u);
    EXPECT_NEAR(valueOf(got[4]), 39.16, 1e-9);  // YawRate

    const uint16_t port = viewer.port();
    viewer.close();
    TestViewer restarted(port);
    ASSERT_TRUE(restarted.ok());
    ASSERT_TRUE(restarted.accept());
    // On the new connection the last mark, 8, is told first, and the two announcements follow.
    const auto again = restarted.frames(3);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].type, VISUAL_SIGNAL_LIST_MARK);
    EXPECT_EQ(markOf(again[0]), 8u);
    expectAnnouncements({again[1], again[2]});
}

TEST_F(VisualTask, QueueStaysBoundedWhileNoViewerListens)
{
    // Nothing listens: frames pile up only to the bound; lists are kept.
    for (size_t i = 0; i < kVisualQueueCapacity + 100; ++i) {
        const uint8_t byte = 1;
        // Frame records are posted with nothing to take them off the queue. Past
        // kVisualQueueCapacity each one is dropped and counted.
        visual_post(9, 0, visual_makeFrameRecord(0, 0, 1, 1, &byte), 0);
    }
    EXPECT_EQ(visual_droppedCount(), 100u);
    // A list is still accepted past the frame bound, so the queue holds one more than its
    // capacity.
    EXPECT_EQ(visual_post(3, 0, std::calloc(1, 1), 1), 1);
    EXPECT_EQ(visual_queueLength(), kVisualQueueCapacity + 1);
}

TEST_F(VisualTask, ACommandFloodStaysBoundedAndStopIsPromptWhateverIsQueued)
{
    // Nothing listens yet: the flood only queues. 200,000 display lists of
    // 255 unknown signals each, 1,000 first-PID tables and a full frame queue.
    std::vector<MonitorSignalEntry> unknown;
    for (int i = 0; i < 255; ++i)
        unknown.push_back({3, uint32_t(0x700 + i), "NoSuchMessage", "NoSuchSignal", uint8_t(i)});
    const std::vector<uint8_t> list = monitorSignalList_encode(unknown);
    const long before = memoryInUseKiB();
    long peak = before;
    // Memory is sampled every 10,000 posts and again after the flood, and the highest reading is
    // kept.
    for (int i = 0; i < 200000; ++i) {
        void* copy = std::malloc(list.size());
        std::memcpy(copy, list.data(), list.size());
        visual_post(VISUAL_CMD_DISPLAY_SIGNALS, 0, copy, int(list.size()));
        if (i % 10000 == 0)
            peak = std::max(peak, memoryInUseKiB());
    }
    for (int i = 0; i < 1000; ++i)
        visual_post(VISUAL_CMD_FIRST_PID, 0, std::calloc(1, kVisualFirstPidBytes), kVisualFirstPidBytes);
    for (size_t i = 0; i < kVisualQueueCapacity; ++i) {
        const uint8_t byte = 1;
        visual_post(VISUAL_CMD_RXTX_FRAME, 0, visual_makeFrameRecord(0, 0, 1, 1, &byte), 0);
    }
    peak = std::max(peak, memoryInUseKiB());
    // The newest list alone (it is one of the control commands, which stay
    // within their bound), and the frames up to theirs.
    EXPECT_EQ(visual_queueLength(), kVisualControlCapacity + kVisualQueueCapacity);

    // A viewer appears; the task starts on the full queue and is stopped at once.
    TestViewer viewer;
    ASSERT_TRUE(viewer.ok());
    start(viewer.port());
    ASSERT_TRUE(viewer.accept());
    // The queue shrinking shows the task has started taking commands before the stop is timed.
    ASSERT_TRUE(sleepUntil([] { return visual_queueLength() < kVisualControlCapacity + kVisualQueueCapacity; }));
    const auto begin = std::chrono::steady_clock::now();
    stop();
    const double stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    // The stop time is printed, not checked; only the memory growth is asserted.
    std::printf(
        "[ figures  ] command flood: memory in use %ld KiB before, %ld KiB at the peak; stop with %zu "
        "commands queued took %.1f ms\n",
        before, peak, visual_queueLength(), stopMs);
    // Memory growth during the flood must stay below 64 MiB.
    EXPECT_LT(peak - before, 64 * 1024);
}

}  // namespace
