// The user-space CAN bus behind the hub: transmit commands reach every
// listener and the receive path with bus time stamps, the CAN-test list of
// commands 4/5, the applications' feed, and the scripted ECU's ISO 15765-2
// transport with block size and separation time.

#include "engine_test_support.h"

#include "engine/can/virtual_bus.h"
#include "engine/measure/scripted_ecus.h"
#include "engine/visual/visual_task.h"
#include "support/stepped_clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zav::test;

namespace {

int64_t g_nowUs = 0;  // the test thread only
int64_t clockUs()
{
    return g_nowUs;
}

struct Seen {
    int64_t atUs;
    CanBusFrame frame;
};

class VirtualBusTest : public EngineTest {
protected:
    static constexpr int64_t kBaseSeconds = 1700000000;

    void SetUp() override
    {
        EngineTest::SetUp();
        VirtualBus_reset();
        g_nowUs = kBaseSeconds * 1000000 + 500000;
        VirtualBus_setClock(clockUs);
        VirtualBus_attach();
        const auto low = static_cast<uint32_t>(kBaseSeconds);
        mhCan_updateEvent(0, 7, 0, 4, &low, kBaseSeconds, 1, 0, 0);
        VirtualBus_addListener(
            [](const CanBusFrame& frame, void* context) {
                static_cast<VirtualBusTest*>(context)->m_seen.push_back({g_nowUs, frame});
            },
            this);
    }
    void TearDown() override
    {
        ScriptedEcu_removeAll();
        VirtualBus_reset();
        mhCan_setBackend(CanBackend{});
        EngineTest::TearDown();
    }
    void advanceMs(int ms)
    {
        for (int i = 0; i < ms * 10; ++i) {
            g_nowUs += 100;
            VirtualBus_runDue();
        }
    }
    std::vector<Seen> m_seen;
};

TEST_F(VirtualBusTest, SentFramesReachListenersAndStorageWithBusTime)
{
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(mhCan_send(3, 0x123, data, 8), 1);
    EXPECT_EQ(mhCan_send(4, static_cast<int32_t>(0x80000000u | 0x18DAF110u), data, 3), 1);
    EXPECT_EQ(mhCan_send(3, 0x800, data, 8), 1);    // not a standard identifier: refused
    mhCan_command(9, 3, 0x124, 9, std::malloc(9));  // 9 bytes: refused
    EXPECT_EQ(VirtualBus_runDue(), 2);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].frame.id, 0x123u);
    EXPECT_FALSE(m_seen[0].frame.extended);
    EXPECT_EQ(m_seen[0].frame.time, kBaseSeconds);
    EXPECT_EQ(m_seen[0].frame.tick, 500000 * 10 / 32);  // 0.5 s after the base in 3.2 us ticks
    EXPECT_EQ(m_seen[1].frame.id, 0x18DAF110u);
    EXPECT_TRUE(m_seen[1].frame.extended);
    EXPECT_EQ(m_seen[1].frame.length, 3);
    EXPECT_EQ(FS_getStats().queued, 3u);  // the base record and the two frames
    // Bit-rate commands reach the back end.
    mhCan_control(2002, 5, 1);
    EXPECT_EQ(VirtualBus_bitRate(5), 1);
    // A frame for later is delivered at its time.
    const uint8_t later[1] = {9};
    VirtualBus_transmit(1, 0x55, false, later, 1, 2000);
    advanceMs(1);
    EXPECT_EQ(m_seen.size(), 2u);
    advanceMs(1);
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[2].atUs - (kBaseSeconds * 1000000 + 500000), 2000);
    EXPECT_EQ(VirtualBus_transmit(19, 1, false, later, 1), 0);
    EXPECT_EQ(VirtualBus_transmit(1, 1, false, later, 9), 0);
}

// A frame's stamp is the bus time it was due at, not the time the
// delivering thread got to it: frames delivered 5 ms late keep their own
// times and their order (two due at once are on two channels, each free).
TEST_F(VirtualBusTest, StampsAreTheDueTimeHoweverLateTheDelivery)
{
    const int64_t start = g_nowUs;
    const uint8_t data[1] = {1};
    VirtualBus_transmit(1, 0x10, false, data, 1, 2000);
    VirtualBus_transmit(1, 0x11, false, data, 1);
    VirtualBus_transmitAt(1, 0x12, false, data, 1, start + 1000);
    VirtualBus_transmitAt(2, 0x13, false, data, 1, start - 7000);  // in the past: due now
    g_nowUs += 5000;
    EXPECT_EQ(VirtualBus_runDue(), 4);
    ASSERT_EQ(m_seen.size(), 4u);
    const struct {
        uint32_t id;
        int64_t dueUs;
    } kExpected[] = {{0x11, start}, {0x13, start}, {0x12, start + 1000}, {0x10, start + 2000}};
    for (size_t i = 0; i < m_seen.size(); ++i) {
        EXPECT_EQ(m_seen[i].frame.id, kExpected[i].id) << i;
        EXPECT_EQ(m_seen[i].frame.tick, (kExpected[i].dueUs - kBaseSeconds * 1000000) * 10 / 32) << i;
        EXPECT_EQ(m_seen[i].atUs, start + 5000) << i;
    }
}

// An ECU that hears a request late (the delivery came 20 ms after the
// request was on the bus) still answers its own delay after the request:
// the answer is stamped 1 ms after it and goes out in the same delivery.
TEST_F(VirtualBusTest, AnEcuAnswersFromTheTimeItsRequestWasOnTheBus)
{
    DiagEcuConfig ecu;
    ecu.channel = 2;
    ecu.answerDelayUs = 1000;
    ScriptedEcu_addDiagEcu(ecu);
    const int64_t start = g_nowUs;
    const uint8_t request[8] = {0x02, 0x01, 0x0D};  // OBD-II mode 01, vehicle speed
    VirtualBus_transmit(2, 0x7DF, false, request, 8);
    g_nowUs += 20000;
    VirtualBus_runDue();
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].frame.id, 0x7E8u);
    EXPECT_EQ(m_seen[0].frame.tick, (start - kBaseSeconds * 1000000) * 10 / 32);
    EXPECT_EQ(m_seen[1].frame.tick, (start + 1000 - kBaseSeconds * 1000000) * 10 / 32);
}

TEST_F(VirtualBusTest, FramesOfASharedChannelReachEveryApplicationThatRegisteredThem)
{
    MD_CAN_FILTER range{2, 4, 0, nullptr, 0, 0x700, 0x7FF};
    ASSERT_EQ(mhCan_setFilter(3, &range), 1);
    ASSERT_EQ(mhCan_setFilter(4, &range), 1);
    const uint8_t answer[8] = {0x03, 0x41, 0x0D, 0x32};
    const uint64_t stored = FS_getStats().queued;
    VirtualBus_transmit(4, 0x7E8, false, answer, 8);
    VirtualBus_runDue();
    EXPECT_EQ(FS_getStats().queued, stored + 2);  // in the OBD-II log and in the diagnostic log
    std::vector<int> types;
    KELP_COMMAND_s command{};
    while (KelpTask_pop(&command) > 0) {
        EXPECT_EQ(command.module, 1);
        ASSERT_EQ(command.len, 15);
        const auto* block = static_cast<const uint8_t*>(command.data);
        EXPECT_EQ(block[1], 4);
        uint32_t id;
        std::memcpy(&id, block + 2, 4);
        EXPECT_EQ(id, 0x7E8u);
        EXPECT_EQ(block[6], 8);
        EXPECT_EQ(std::memcmp(block + 7, answer, 8), 0);
        types.push_back(command.id);
        std::free(command.data);
    }
    EXPECT_EQ(types, (std::vector<int>{3, 4}));
}

TEST_F(VirtualBusTest, CommandsFourAndFiveFillAndEmptyTheCanTestList)
{
    // Entries: [u8 channel][u32 LE identifier], bit 31 for an extended identifier.
    const uint8_t entries[10] = {2, 0x23, 0x01, 0, 0, 5, 0x10, 0xF1, 0xDA, 0x98};
    void* copy = std::malloc(sizeof entries);
    std::memcpy(copy, entries, sizeof entries);
    mhCan_command(4, 16, 0, 2, copy);
    MD_CAN_FILTER_ITEM pairs[kCanListCapacity];
    ASSERT_EQ(mhCan_getRxTxList(pairs, kCanListCapacity), 2);
    EXPECT_EQ(pairs[0].nChannel, 2u);
    EXPECT_EQ(pairs[0].nId, 0x123u);
    EXPECT_EQ(pairs[1].nId, 0x98DAF110u);
    EXPECT_EQ(mhCan_inRxTxList(0, 2, 0x123), 16);
    EXPECT_EQ(mhCan_inRxTxList(1, 5, 0x18DAF110), 16);
    EXPECT_EQ(mhCan_inRxTxList(0, 3, 0x123), -1);
    // A listed frame on the bus goes to the CAN test page (live-view command 9).
    visual_clearQueue();
    const uint8_t payload[2] = {0xAB, 0xCD};
    VirtualBus_transmit(2, 0x123, false, payload, 2);
    VirtualBus_runDue();
    VISUAL_COMMAND_s command{};
    ASSERT_TRUE(visual_popQueue(&command));
    EXPECT_EQ(command.command, 9);
    std::free(command.data);
    // More than the list holds is refused and leaves it as it was.
    void* many = std::calloc(21, 5);
    mhCan_command(4, 16, 0, 21, many);
    EXPECT_EQ(mhCan_getRxTxList(nullptr, 0), 2);
    mhCan_command(5, 16, 0, 0, nullptr);
    EXPECT_EQ(mhCan_getRxTxList(nullptr, 0), 0);
    EXPECT_EQ(mhCan_inRxTxList(0, 2, 0x123), -1);
}

TEST_F(VirtualBusTest, EcuSendsMultiFrameAnswersInBlocksWithSeparationTime)
{
    DiagEcuConfig ecu;
    ecu.channel = 2;
    ecu.answerDelayUs = 0;
    ScriptedEcu_addDiagEcu(ecu);
    const uint8_t vin[8] = {0x03, 0x22, 0xF1, 0x90};
    VirtualBus_transmit(2, 0x7E0, false, vin, 8);
    advanceMs(1);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].frame.id, 0x7E8u);
    EXPECT_EQ(std::vector<uint8_t>(m_seen[1].frame.data, m_seen[1].frame.data + 8),
              (std::vector<uint8_t>{0x10, 0x14, 0x62, 0xF1, 0x90, 'K', 'M', 'H'}));
    // Block size 1, 10 ms apart: one consecutive frame, then wait for flow control.
    const uint8_t flowControl[8] = {0x30, 0x01, 0x0A};
    m_seen.clear();
    VirtualBus_transmit(2, 0x7E0, false, flowControl, 8);
    advanceMs(50);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].frame.data[0], 0x21);
    m_seen.clear();
    const uint8_t flowControl2[8] = {0x30, 0x00, 0x0A};
    VirtualBus_transmit(2, 0x7E0, false, flowControl2, 8);
    advanceMs(50);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].frame.data[0], 0x22);
    const std::string vinText(reinterpret_cast<const char*>(m_seen[1].frame.data + 1), 7);
    EXPECT_EQ(vinText, "0000001");
    // Without flow control the answer is dropped after N_Bs; the next request is served.
    VirtualBus_transmit(2, 0x7E0, false, vin, 8);
    advanceMs(1100);
    m_seen.clear();
    VirtualBus_transmit(2, 0x7E0, false, vin, 8);
    advanceMs(1);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].frame.data[0], 0x10);
    EXPECT_EQ(ScriptedEcu_counts().flowControls, 2u);
}

// The bus clock of the running engine is the boot clock, anchored to the
// wall clock when the bus is reset for a session: a step of the wall clock
// either way changes no bus time; time passing (a machine asleep included)
// moves it; the next session starts from the wall clock as it is then.
TEST_F(VirtualBusTest, TheBusClockGoesOnWhateverTheWallClockDoes)
{
    constexpr int64_t kWallUs = kBaseSeconds * 1000000 + 250000;
    auto clock = std::make_shared<SteppedClock>(kWallUs, 42 * 1000000);
    ScopedDeviceClock device(clock);
    VirtualBus_reset();  // the session's start, on the device clock
    EXPECT_EQ(VirtualBus_nowUs(), kWallUs);
    const struct {
        const char* name;
        int64_t stepUs;
    } kSteps[] = {{"back 30 s", -30'000'000}, {"back 1 h", -3'600'000'000}, {"forward 1 h", 3'600'000'000}};
    int64_t passedUs = 0;
    for (const auto& step : kSteps) {
        clock->stepWall(step.stepUs);
        EXPECT_EQ(VirtualBus_nowUs(), kWallUs + passedUs) << step.name;
        clock->advance(1500);
        passedUs += 1500;
        EXPECT_EQ(VirtualBus_nowUs(), kWallUs + passedUs) << step.name;
    }
    VirtualBus_reset();
    EXPECT_EQ(VirtualBus_nowUs(), clock->wallMicros());
}

// A tester that sends its flow control from within the first frame's
// delivery, and the ECU that sends its consecutive frames from within the
// flow control's: each frame is on the bus a frame time after the frame
// before it (one channel carries one frame at a time), and storage keeps
// them in that order, so the answer reads as it was sent.
TEST_F(VirtualBusTest, FramesSentDuringADeliveryFollowItOnTheBusAndInStorage)
{
    MD_CAN_FILTER range{2, 2, 0, nullptr, 0, 0x700, 0x7FF};
    ASSERT_EQ(mhCan_setFilter(CAN_FILTER_DIAG, &range), 1);
    DiagEcuConfig ecu;
    ecu.channel = 2;
    ScriptedEcu_addDiagEcu(ecu);
    VirtualBus_addListener(
        [](const CanBusFrame& frame, void*) {
            if (frame.id != 0x7E8 || frame.data[0] >> 4 != 1)
                return;
            const uint8_t flowControl[8] = {0x30};
            VirtualBus_transmit(2, 0x7E0, false, flowControl, 8, 0, BusDelivery::Prompt);
        },
        nullptr);
    const uint8_t vin[8] = {0x03, 0x22, 0xF1, 0x90};
    VirtualBus_transmit(2, 0x7E0, false, vin, 8);
    advanceMs(5);

    const std::vector<uint8_t> kBusOrder = {0x03, 0x10, 0x30, 0x21, 0x22};  // request, answer, flow control
    const int64_t frameUs = VirtualBus_frameTimeUs(2, false, 8);
    EXPECT_EQ(frameUs, 222);  // 111 bits at 500 kbit/s
    ASSERT_EQ(m_seen.size(), kBusOrder.size());
    for (size_t i = 0; i < m_seen.size(); ++i) {
        EXPECT_EQ(m_seen[i].frame.data[0], kBusOrder[i]) << i;
        if (i > 0) {
            EXPECT_GE(m_seen[i].frame.tick - m_seen[i - 1].frame.tick, frameUs * 10 / 32) << i;
        }
    }

    const std::vector<BufferedRecord> stored = bufferedRecords(CARLOG_DIAG);
    ASSERT_EQ(stored.size(), kBusOrder.size());
    std::string answer;
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].data[0], kBusOrder[i]) << i;
        if (i > 0) {
            EXPECT_GE(stored[i].time - stored[i - 1].time, uint32_t(frameUs / 50)) << i;
        }
    }
    answer.append(stored[1].data.begin() + 5, stored[1].data.end());
    for (size_t i : {3, 4})
        answer.append(stored[i].data.begin() + 1, stored[i].data.end());
    EXPECT_EQ(answer.substr(0, 17), ecu.vin);
}

// A request that comes while the ECU's answer of several frames is under
// way (a second tester's, on the functional identifier): its answer waits
// until the last consecutive frame is on the bus, as ISO 15765-2 sends one
// message at a time on a connection, so the answer's frames stay together.
TEST_F(VirtualBusTest, AnAnswerWaitsForTheSegmentedAnswerUnderWay)
{
    DiagEcuConfig ecu;
    ecu.channel = 2;
    ScriptedEcu_addDiagEcu(ecu);
    const uint8_t vin[8] = {0x03, 0x22, 0xF1, 0x90};
    VirtualBus_transmit(2, 0x7E0, false, vin, 8);
    advanceMs(2);  // the first frame is out; its tester has not sent the flow control yet
    const uint8_t speed[8] = {0x02, 0x01, 0x0D};
    VirtualBus_transmit(2, 0x7DF, false, speed, 8);
    advanceMs(5);
    const uint8_t flowControl[8] = {0x30};
    VirtualBus_transmit(2, 0x7E0, false, flowControl, 8);
    advanceMs(5);

    std::vector<uint8_t> answers;  // the control bytes of the ECU's frames, in bus order
    for (const Seen& seen : m_seen)
        if (seen.frame.id == 0x7E8)
            answers.push_back(seen.frame.data[0]);
    EXPECT_EQ(answers, (std::vector<uint8_t>{0x10, 0x21, 0x22, 0x03}));  // the speed answer last
}

TEST_F(VirtualBusTest, EcuStMinSeparatesConsecutiveFrames)
{
    DiagEcuConfig ecu;
    ecu.channel = 2;
    ecu.answerDelayUs = 0;
    ecu.dtcs = {0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606};  // 27 bytes of 59 02 FF + 4 per code
    ScriptedEcu_addDiagEcu(ecu);
    const uint8_t request[8] = {0x03, 0x19, 0x02, 0xFF};
    VirtualBus_transmit(2, 0x7E0, false, request, 8);
    advanceMs(1);
    const uint8_t flowControl[8] = {0x30, 0x00, 0x05};
    m_seen.clear();
    VirtualBus_transmit(2, 0x7E0, false, flowControl, 8);
    advanceMs(30);
    ASSERT_EQ(m_seen.size(), 4u);  // the flow control and three consecutive frames
    // 5 ms apart in bus time (1,562.5 ticks of 3.2 us).
    for (int i : {2, 3}) {
        const int64_t step = m_seen[size_t(i)].frame.tick - m_seen[size_t(i) - 1].frame.tick;
        EXPECT_TRUE(step == 1562 || step == 1563) << i << ": " << step;
    }
    EXPECT_EQ(m_seen[3].frame.data[0], 0x23);
}

// The applications' requests on a busy bus (a frame every millisecond on
// channel 0), the bus driven as CanBusTask drives it: each delivery at the
// bus time the task wakes at. The stream keeps to a batch per kBusBatchUs,
// yet a request reaches its ECU the moment it is sent and the answer comes
// back after the ECU's own delay, not with the stream's next batch: CCP,
// XCP, OBD-II, and a UDS answer of several frames after its flow control
// (each consecutive frame once the frame before it is over).
TEST_F(VirtualBusTest, RequestsAndAnswersCrossABusyBusWithoutWaitingForABatch)
{
    CcpSlaveConfig ccp;
    ccp.channel = 1;
    ScriptedEcu_addCcpSlave(ccp);
    CcpSlaveConfig xcp;
    xcp.channel = 1;
    xcp.xcp = true;
    xcp.commandId = 0x710;
    xcp.answerId = 0x711;
    ScriptedEcu_addCcpSlave(xcp);
    DiagEcuConfig diag;
    diag.channel = 2;
    ScriptedEcu_addDiagEcu(diag);

    const int64_t start = g_nowUs;
    constexpr int64_t kStreamUs = 1000000;
    const uint8_t streamData[8] = {};
    for (int64_t at = 0; at < kStreamUs; at += 1000)
        ASSERT_EQ(VirtualBus_transmitAt(0, 0x100, false, streamData, 8, start + at), 1);
    int64_t batchStartUs = start;
    int wakeUps = 0;
    // Runs the bus as CanBusTask does up to untilUs.
    auto driveUntil = [&](int64_t untilUs) {
        for (int64_t at; (at = VirtualBus_nextDeliveryUs(batchStartUs)) <= untilUs;) {
            g_nowUs = std::max(g_nowUs, at);
            batchStartUs = g_nowUs;
            VirtualBus_runDue();
            ++wakeUps;
        }
        g_nowUs = untilUs;
    };

    const int64_t frameUs = VirtualBus_frameTimeUs(2, false, 8);
    const struct {
        const char* name;
        int channel;
        int32_t id;
        std::vector<uint8_t> request;
        uint32_t answerId;
        std::vector<int64_t> answerDelaysUs;  // the ECU's own, one per answer
    } kCases[] = {
        {"CCP CONNECT", 1, 0x700, {0x01, 0x01, 0x01, 0x00}, 0x701, {ccp.answerDelayUs}},
        {"XCP CONNECT", 1, 0x710, {0xFF, 0x00}, 0x711, {xcp.answerDelayUs}},
        {"OBD-II vehicle speed", 2, 0x7DF, {0x02, 0x01, 0x0D}, 0x7E8, {diag.answerDelayUs}},
        {"UDS read VIN, first frame", 2, 0x7E0, {0x03, 0x22, 0xF1, 0x90}, 0x7E8, {diag.answerDelayUs}},
        {"its flow control, consecutive frames", 2, 0x7E0, {0x30, 0x00, 0x00}, 0x7E8, {frameUs, 2 * frameUs}},
    };
    for (const auto& c : kCases) {
        // Sent 20 ms into a batch window: the stream's next batch is 30 ms away.
        driveUntil(batchStartUs + 20000);
        m_seen.clear();
        std::vector<uint8_t> request = c.request;
        request.resize(8);
        const int64_t sentUs = g_nowUs;
        ASSERT_EQ(mhCan_send(c.channel, c.id, request.data(), 8), 1) << c.name;
        driveUntil(sentUs + 10000);
        std::vector<int64_t> heardUs;   // the request
        std::vector<int64_t> answerUs;  // its answers
        for (const Seen& seen : m_seen) {
            if (seen.frame.channel == c.channel && seen.frame.id == uint32_t(c.id))
                heardUs.push_back(seen.atUs);
            if (seen.frame.channel == c.channel && seen.frame.id == c.answerId)
                answerUs.push_back(seen.atUs);
        }
        ASSERT_EQ(heardUs.size(), 1u) << c.name;
        EXPECT_EQ(heardUs[0], sentUs) << c.name;
        ASSERT_EQ(answerUs.size(), c.answerDelaysUs.size()) << c.name;
        for (size_t i = 0; i < answerUs.size(); ++i)
            EXPECT_EQ(answerUs[i] - sentUs, c.answerDelaysUs[i]) << c.name;
    }
    driveUntil(start + kStreamUs + kBusBatchUs);
    // Every frame of the stream, four requests with an answer each, and the
    // flow control with its two consecutive frames.
    const int promptFrames = 4 * 2 + 3;
    EXPECT_EQ(VirtualBus_framesDelivered(), uint64_t(kStreamUs / 1000 + promptFrames));
    // The stream's batches, and a wake-up for each request and answer at most.
    EXPECT_LE(wakeUps, kStreamUs / kBusBatchUs + 2 + promptFrames);
}

// The device clock for a run of the bus task: held still until release(),
// then running on at the machine's pace (its boot clock). Its wall clock
// reads wallUs when it is made, and steps only when the test steps it.
class HeldThenRunningClock : public zav::platform::Clock {
public:
    explicit HeldThenRunningClock(int64_t wallUs)
        : m_heldBootUs(Clock::bootMicros()), m_wallMinusBootUs(wallUs - m_heldBootUs)
    {}

    zav::platform::LocalDateTime now() const override
    {
        const std::time_t seconds = static_cast<std::time_t>(wallMicros() / 1000000);
        std::tm tm{};
        localtime_r(&seconds, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    bool setNow(const zav::platform::LocalDateTime&) override { return false; }
    int64_t wallMicros() const override { return bootMicros() + m_wallMinusBootUs + m_wallStepUs.load(); }
    int64_t bootMicros() const override
    {
        // The lost time is stored before the hold ends: once it has ended,
        // the clock goes on from where it was held.
        return m_held.load() ? m_heldBootUs : Clock::bootMicros() - m_lostUs.load();
    }

    void release()
    {
        m_lostUs.store(Clock::bootMicros() - m_heldBootUs);
        m_held.store(false);
    }
    void stepWall(int64_t us) { m_wallStepUs.fetch_add(us); }
    // The bus time: the boot clock anchored to the wall clock as it read
    // before any step, which is what the bus's reset anchors it to.
    int64_t busMicros() const { return bootMicros() + m_wallMinusBootUs; }

private:
    const int64_t m_heldBootUs;
    const int64_t m_wallMinusBootUs;
    std::atomic<bool> m_held{true};
    std::atomic<int64_t> m_lostUs{0};
    std::atomic<int64_t> m_wallStepUs{0};
};

// The bus task on its own clock: a stream of 200 frames due 500 us apart
// (100 ms of traffic, put on the bus ahead) is delivered complete, in due
// order, each no earlier than its due time on the bus clock and stamped with
// it, in batches of a wake-up per kBusBatchUs rather than one per frame. The
// wall clock is set back an hour while the stream is under way, which the
// bus does not follow.
TEST_F(VirtualBusTest, TheBusTaskDeliversAStreamInBatchesWithExactStamps)
{
    VirtualBus_setClock(nullptr);
    m_seen.clear();
    struct Delivered {
        int64_t atUs;
        CanBusFrame frame;
    };
    static std::vector<Delivered> delivered;  // the bus thread writes, this thread reads after the join
    delivered.clear();
    // The clock holds while the stream is queued, however long a busy
    // machine takes for it: no frame falls due before it is queued (one
    // queued past its due time would be stamped with the time it was
    // queued, as stamps never go back).
    auto clock = std::make_shared<HeldThenRunningClock>((kBaseSeconds + 1) * 1000000);
    ScopedDeviceClock device(clock);
    VirtualBus_reset();  // anchored to the device clock
    // On the delivering thread the bus clock reads the due time: the
    // delivery is timed by the clock underneath.
    VirtualBus_addListener(
        [](const CanBusFrame& frame, void* context) {
            delivered.push_back({static_cast<const HeldThenRunningClock*>(context)->busMicros(), frame});
        },
        clock.get());
    VirtualBus_clearStop();
    std::thread bus(CanBusTask, nullptr);
    constexpr int kFrames = 200;
    constexpr int64_t kSpacingUs = 500;
    const int64_t start = VirtualBus_nowUs() + kBusBatchUs;
    const uint8_t data[2] = {0xA5, 0x5A};
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(VirtualBus_transmitAt(3, 0x100 + uint32_t(i), false, data, 2, start + i * kSpacingUs), 1);
    clock->release();
    clock->stepWall(-3'600'000'000);
    sleepUntil([] { return VirtualBus_framesDelivered() >= kFrames; });  // the checks below say what came
    VirtualBus_requestStop();
    bus.join();
    ASSERT_EQ(delivered.size(), size_t(kFrames));
    int64_t baseTime = 0;
    mhCan_getBaseTime(&baseTime, nullptr);
    for (int i = 0; i < kFrames; ++i) {
        const int64_t due = start + i * kSpacingUs;
        ASSERT_EQ(delivered[size_t(i)].frame.id, 0x100u + uint32_t(i));
        ASSERT_EQ(delivered[size_t(i)].frame.tick, (due - baseTime * 1000000) * 10 / 32) << i;
        ASSERT_GE(delivered[size_t(i)].atUs, due) << i;
    }
    // 100 ms of traffic: a few wake-ups (one per frame would be 200).
    EXPECT_LE(VirtualBus_batchesDelivered(), 100000 / kBusBatchUs + 5);
    EXPECT_GE(VirtualBus_batchesDelivered(), 1u);
}

// The simulated traffic on the running bus: the task wakes once per burst,
// yet its frames are stamped exactly one period apart, and every frame it
// counted reaches the bus's listeners by the time it has stopped.
TEST_F(VirtualBusTest, SimulatedTrafficInBurstsKeepsOneFramePerPeriod)
{
    VirtualBus_setClock(nullptr);
    static std::vector<int64_t> ticks;  // the bus thread writes, this thread reads after the joins
    ticks.clear();
    VirtualBus_reset();
    VirtualBus_addListener(
        [](const CanBusFrame& frame, void*) {
            if (frame.channel == 0)
                ticks.push_back(frame.tick);
        },
        nullptr);
    VirtualBus_clearStop();
    std::thread bus(CanBusTask, nullptr);
    CanSim_setPeriodUs(1000);
    CanSim_clearStop();
    const uint64_t before = CanSim_framesGenerated();
    std::thread sim(CanSimTask, nullptr);
    sleepUntil([before] { return CanSim_framesGenerated() - before >= 100; });  // the checks below say what came
    CanSim_requestStop();
    sim.join();
    VirtualBus_requestStop();
    bus.join();
    const uint64_t generated = CanSim_framesGenerated() - before;
    ASSERT_GE(generated, 100u);
    ASSERT_EQ(ticks.size(), generated);
    // 1 ms is 312.5 ticks of 3.2 us. Frames are never closer than that; a
    // task starved past its lead (a loaded machine) goes on from the time it
    // woke, so an occasional step is longer, but the schedule holds.
    size_t onSchedule = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
        const int64_t step = ticks[i] - ticks[i - 1];
        ASSERT_GE(step, 312) << i << " of " << ticks.size();
        onSchedule += step == 312 || step == 313;
    }
    EXPECT_GE(onSchedule * 10, (ticks.size() - 1) * 9);
    EXPECT_LE(VirtualBus_batchesDelivered(), generated * 1000 / kBusBatchUs + 5);
}

// A thread that delivers its own prompt frames (the framework task) puts a
// request due at once on the bus before its transmit returns, without
// CanBusTask; a later one, and those of other threads, go through the task.
TEST_F(VirtualBusTest, OptedInThreadDeliversItsOwnPromptFramesDueAtOnce)
{
    VirtualBus_setClock(nullptr);
    struct Delivery {
        uint32_t id;
        std::thread::id thread;
    };
    static std::mutex mutex;
    static std::vector<Delivery> deliveries;  // guarded by mutex
    deliveries.clear();
    VirtualBus_addListener(
        [](const CanBusFrame& frame, void*) {
            std::lock_guard<std::mutex> lock(mutex);
            deliveries.push_back({frame.id, std::this_thread::get_id()});
        },
        nullptr);
    auto delivered = [] {
        std::lock_guard<std::mutex> lock(mutex);
        return deliveries;
    };
    VirtualBus_clearStop();
    const std::thread::id self = std::this_thread::get_id();
    const uint8_t data[8] = {1};

    // Before CanBusTask starts, so that no delivery of its own is under way
    // (a frame sent meanwhile is left to it).
    VirtualBus_deliverOwnPromptFrames(true);
    ASSERT_EQ(VirtualBus_transmit(2, 0x700, false, data, 8, 0, BusDelivery::Prompt), 1);
    std::vector<Delivery> seen = delivered();
    ASSERT_EQ(seen.size(), 1u);  // on the bus before the transmit returned
    EXPECT_EQ(seen[0].id, 0x700u);
    EXPECT_EQ(seen[0].thread, self);
    std::thread bus(CanBusTask, nullptr);
    // Due later, or batched: CanBusTask's.
    EXPECT_EQ(VirtualBus_transmit(2, 0x701, false, data, 8, 2000, BusDelivery::Prompt), 1);
    EXPECT_EQ(VirtualBus_transmit(2, 0x702, false, data, 8), 1);
    VirtualBus_deliverOwnPromptFrames(false);
    EXPECT_EQ(VirtualBus_transmit(2, 0x703, false, data, 8, 0, BusDelivery::Prompt), 1);
    std::thread other([&] { VirtualBus_transmit(2, 0x704, false, data, 8, 0, BusDelivery::Prompt); });
    other.join();
    sleepUntil([&delivered] { return delivered().size() >= 5; });  // the checks below say what came
    VirtualBus_requestStop();
    bus.join();
    seen = delivered();
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i].thread, self) << std::hex << seen[i].id;
}

// A callback that schedules itself again at once, as a busy DAQ list's tick
// does; a run after its cancel is counted and ends the chain.
struct Ticker {
    std::atomic<int> runs{0};
    std::atomic<bool> cancelled{false};  // set once VirtualBus_cancel returned
    std::atomic<int> lateRuns{0};        // runs after that
};
void tickAgain(void* context)
{
    auto* ticker = static_cast<Ticker*>(context);
    if (ticker->cancelled.load()) {
        ++ticker->lateRuns;
        return;
    }
    ++ticker->runs;
    VirtualBus_schedule(0, tickAgain, context);
}

// Once cancel has returned, none of the context's callbacks runs, though the
// bus task goes on delivering: the ECU that owned them may be gone by then.
TEST_F(VirtualBusTest, CancelledCallbacksNeverRunAfterCancelReturns)
{
    VirtualBus_setClock(nullptr);
    VirtualBus_clearStop();
    std::thread bus(CanBusTask, nullptr);
    std::vector<std::unique_ptr<Ticker>> tickers;  // kept alive, so a late run is counted, not a crash
    bool chainsRan = true;
    for (int round = 0; round < 200 && chainsRan; ++round) {
        tickers.push_back(std::make_unique<Ticker>());
        Ticker* ticker = tickers.back().get();
        chainsRan = VirtualBus_schedule(0, tickAgain, ticker) == 1 &&
                    sleepUntil([ticker] { return ticker->runs.load() >= 3; });
        VirtualBus_cancel(ticker);
        ticker->cancelled.store(true);
    }
    const int runsAtEnd = tickers.back()->runs.load();
    // A callback scheduled after the last cancel: once it has run, the bus
    // has delivered everything due before it, a late run of the last chain
    // among it, however slowly the machine ran the bus.
    std::atomic<bool> passed{false};
    VirtualBus_schedule(
        0, [](void* context) { static_cast<std::atomic<bool>*>(context)->store(true); }, &passed);
    const bool passedTheCancel = sleepUntil([&passed] { return passed.load(); });
    VirtualBus_requestStop();
    bus.join();
    ASSERT_TRUE(chainsRan) << "a chain never ran three times";
    ASSERT_TRUE(passedTheCancel) << "the callback behind the last cancel never ran";
    for (const auto& ticker : tickers)
        EXPECT_EQ(ticker->lateRuns.load(), 0);
    EXPECT_EQ(tickers.back()->runs.load(), runsAtEnd);
}

}  // namespace

// A delivering thread held up while frames keep coming: the bus holds its
// fixed number of items, refuses the rest (logged once, not once a frame)
// and delivers what it held, in order, once time moves on.
TEST_F(VirtualBusTest, AHeldUpBusHoldsItsCapacityAndRefusesTheRest)
{
    const uint8_t data[8] = {};
    constexpr int kRefused = 1000;
    int accepted = 0;
    for (int n = 0; n < kBusQueueCapacity + kRefused; ++n)
        accepted += VirtualBus_transmit(1, uint32_t(n % 0x800), false, data, 8, /*delayUs=*/1000);
    EXPECT_EQ(accepted, kBusQueueCapacity);
    EXPECT_EQ(logCount("bus queue full"), 1);

    // Due at once on one channel, they take it one after another.
    g_nowUs += 1000 + kBusQueueCapacity * VirtualBus_frameTimeUs(1, false, 8);
    EXPECT_EQ(VirtualBus_runDue(), kBusQueueCapacity);
    ASSERT_EQ(m_seen.size(), size_t(kBusQueueCapacity));
    for (int n = 0; n < kBusQueueCapacity; ++n)
        ASSERT_EQ(m_seen[size_t(n)].frame.id, uint32_t(n % 0x800)) << n;
    EXPECT_EQ(VirtualBus_transmit(1, 0x7FF, false, data, 8), 1);  // room again
}

namespace {

// A sender that schedules its next round from the last one, as a scripted
// ECU's DAQ list does, sending one frame a round.
struct RoundSender {
    static constexpr int64_t kPeriodUs = 10000;
    static constexpr int kMostRounds = 100000;  // ends a burst that would not
    int rounds = 0;
};
void sendRound(void* context)
{
    auto* sender = static_cast<RoundSender*>(context);
    const uint8_t data[8] = {uint8_t(sender->rounds)};
    VirtualBus_transmit(1, 0x300, false, data, 8);
    if (++sender->rounds < RoundSender::kMostRounds)
        VirtualBus_schedule(RoundSender::kPeriodUs, sendRound, context);
}

}  // namespace

// The process stood still (stopped for 3 s, a machine asleep for 8 hours):
// the bus clock jumps ahead. The round that waited out the stall runs once;
// the rounds the stall left out are not run in a burst, the sender goes on
// from now, and the frames' stamps never go back.
TEST_F(VirtualBusTest, APeriodicSenderGoesOnFromNowAfterAStall)
{
    struct Case {
        const char* name;
        int64_t stallUs;
    };
    const Case cases[] = {
        {"stopped for 3 s", 3'000'000},
        {"asleep for 8 h", 8LL * 3600 * 1'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_seen.clear();
        RoundSender sender;
        ASSERT_EQ(VirtualBus_schedule(RoundSender::kPeriodUs, sendRound, &sender), 1);
        advanceMs(100);
        EXPECT_EQ(sender.rounds, 10);

        g_nowUs += c.stallUs;
        int64_t stallEndTick = 0;
        VirtualBus_stampAt(g_nowUs, nullptr, &stallEndTick);
        VirtualBus_runDue();
        EXPECT_EQ(sender.rounds, 11);  // the round due before the stall
        advanceMs(100);
        EXPECT_EQ(sender.rounds, 21);  // and a round a period from now on
        VirtualBus_cancel(&sender);

        ASSERT_EQ(m_seen.size(), 21u);
        for (size_t i = 1; i < m_seen.size(); ++i)
            ASSERT_GE(m_seen[i].frame.tick, m_seen[i - 1].frame.tick) << i;
        EXPECT_LT(m_seen[9].frame.tick, stallEndTick);
        EXPECT_GE(m_seen[10].frame.tick, stallEndTick);  // sent after the stall
    }
}
