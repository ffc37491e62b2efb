// The CAN hub: session base, classification, filters, sampling, lists and
// concurrent filter changes during traffic.

#include "engine_test_support.h"

#include "engine/can/bus_load.h"
#include "engine/can/virtual_bus.h"
#include "engine/visual/visual_task.h"
#include "support/stepped_clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zav::test;

class CanHub : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        enginePolicy_set(basicPolicy());
    }
    static int frame(int info, int channel, int32_t id, int64_t time = 1000, int64_t tick = 0,
                     std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8})
    {
        return mhCan_updateEvent(info, channel, id, static_cast<int>(data.size()), data.data(), time, tick, 0, 0);
    }
    static void setBase() { frame(0, 7, 0, 1000, 0, {0, 0, 0, 0}); }
};

TEST_F(CanHub, NothingIsStoredBeforeTheSessionBase)
{
    EXPECT_EQ(frame(0, 3, 0x123), 0);
    EXPECT_TRUE(logged("basetime is NULL"));
    setBase();
    EXPECT_EQ(frame(0, 3, 0x123), 1);
    int64_t time = 0;
    mhCan_getBaseTime(&time, nullptr);
    EXPECT_EQ(time, 1000);
}

TEST_F(CanHub, CollectPauseStoresNothingAndLeavesTicksAlone)
{
    setBase();
    mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 1);
    m_status->acquiredTick[3] = 0;
    EXPECT_EQ(frame(0, 3, 0x123), 0);
    EXPECT_EQ(FIELD(m_status->acquiredTick[3]), 0u);
}

TEST_F(CanHub, TypeLookup)
{
    struct Case {
        int info;
        int channel;
        int32_t id;
        int type;
    };
    const Case cases[] = {{0, 3, 0x123, 1},      {0, 10, 1, 1},  {0, 11, 1, 11},   {0, 14, 1, 11},
                          {0, 15, 1, 15},        {0, 18, 1, 15}, {0, 19, 1, -1},   {0, 20, 1, -1},
                          {0, -1, 1, -1},        {0, 7, -1, 2},  {0, 6, -1, 1},    {0, 5, -1, -1},
                          {0, 7, 5, 7},          {0, 6, 5, 6},   {0, 3, 2048, -1}, {1, 3, 0x1FFFFFFF, 1},
                          {1, 3, 0x20000000, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(mhCan_getType_br(c.info, c.channel, c.id), c.type) << c.channel << " " << c.id;
    EXPECT_TRUE(logged("mhCan_getType_br(259) ch(3) id(536870912)"));
}

TEST_F(CanHub, RefusalsAreLoggedOnceThenAtMostOnceAMinuteWithTheirCount)
{
    const std::string standard = "mhCan_getType_br(250) ch(0) id(2048)";
    const std::string extended = "mhCan_getType_br(259) ch(3) id(536870912)";
    const auto refuse = [](int info, int channel, int32_t id, uint64_t times) {
        for (uint64_t i = 0; i < times; ++i)
            EXPECT_EQ(mhCan_getType_br(info, channel, id), -1);
    };
    refuse(0, 0, 2048, 1 + 4096 + 10);
    refuse(1, 3, 0x20000000, 3);
    EXPECT_EQ(mhCan_refusedCount(), 1u + 4096 + 10 + 3);
    // Each reason has its own limit; within the minute neither a repeat nor
    // another identifier writes a line.
    m_logClock.advance(std::chrono::seconds(59));
    refuse(0, 0, 2048, 5);
    refuse(0, 5, 2049, 1);
    EXPECT_EQ(mhCan_refusedCount(), 1u + 4096 + 10 + 3 + 5 + 1);
    // A minute after the last line: one line naming the frame refused now
    // and how many were left out.
    m_logClock.advance(std::chrono::seconds(1));
    refuse(0, 5, 2049, 2);

    std::vector<std::string> refusals;
    for (const std::string& line : log())
        if (line.rfind("mhCan_getType_br(", 0) == 0)
            refusals.push_back(line);
    const std::vector<std::string> expected = {
        standard,
        extended,
        "mhCan_getType_br(250) ch(5) id(2049) (4112 more since the last line)",
    };
    EXPECT_EQ(refusals, expected);

    mhCan_reset();
    EXPECT_EQ(mhCan_refusedCount(), 0u);
    refuse(0, 5, 2049, 1);
    EXPECT_EQ(logCount("mhCan_getType_br(250) ch(5) id(2049)"), 2);
}

// A bus that alternates between two bad identifiers at full speed writes no
// more lines than one that repeats one.
TEST_F(CanHub, AlternatingRefusalsAreLimitedInTimeToo)
{
    for (int second = 0; second < 180; ++second) {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(mhCan_getType_br(0, 0, 2048 + i % 2), -1);
        m_logClock.advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(mhCan_refusedCount(), 18000u);
    int lines = 0;
    for (const std::string& line : log())
        lines += line.rfind("mhCan_getType_br(250)", 0) == 0 ? 1 : 0;
    EXPECT_EQ(lines, 3);  // at 0, 60 and 120 s
}

// The applications' lookup refuses the same frames as the storage lookup and
// limits its line the same way; the refused-frame count stays the storage
// path's.
TEST_F(CanHub, ApplicationLookupRefusalsAreLimitedTheSameWay)
{
    for (int i = 0; i < 1 + 4096 + 7; ++i)
        EXPECT_EQ(mhCan_getType_dc(0, 0, 2048), -1);
    m_logClock.advance(std::chrono::minutes(1));
    EXPECT_EQ(mhCan_getType_dc(0, 4, 4095), -1);
    std::vector<std::string> refusals;
    for (const std::string& line : log())
        if (line.rfind("mhCan_getType_dc", 0) == 0)
            refusals.push_back(line);
    const std::vector<std::string> expected = {
        "mhCan_getType_dc ch(0) id(2048)",
        "mhCan_getType_dc ch(4) id(4095) (4103 more since the last line)",
    };
    EXPECT_EQ(refusals, expected);
    EXPECT_EQ(mhCan_refusedCount(), 0u);
}

TEST_F(CanHub, ListedIdentifiersOnly)
{
    setBase();
    const int32_t ids[] = {0x100};
    MD_CAN_FILTER filter{1, 3, 1, ids, 0, 0, 0};
    ASSERT_EQ(mhCan_setFilter(1, &filter), 1);
    EXPECT_EQ(frame(0, 3, 0x123), 0);
    EXPECT_EQ(frame(0, 3, 0x100), 1);
    EXPECT_EQ(mhCan_getChannelFlags()[3], 1);
}

TEST_F(CanHub, FilterRecordsOutsideTheChannelsAreRefused)
{
    const int32_t ids[] = {0x100};
    MD_CAN_FILTER filter{1, 19, 1, ids, 0, 0, 0};
    EXPECT_EQ(mhCan_setFilter(1, &filter), 0);
    filter.nChannel = static_cast<uint32_t>(-1);
    EXPECT_EQ(mhCan_setFilter(1, &filter), 0);
    EXPECT_EQ(mhCan_setFilter(1, nullptr), 0);
    EXPECT_EQ(logCount("mhCan_setFilter ch("), 2);
    EXPECT_EQ(mhCan_setFilter(6, &filter), 0);
    EXPECT_EQ(mhCan_clearFilter(7, 3), 0);
}

TEST_F(CanHub, ApplicationFiltersRegisterListsAndRanges)
{
    const int32_t ids[] = {0x7E0, 0};
    MD_CAN_FILTER filter{0, 2, 2, ids, 0, 0x700, 0x7FF};
    EXPECT_EQ(mhCan_setFilter(4, &filter), 1);
    EXPECT_EQ(mhCan_getType_br(0, 2, 0x7E8), 4);
    EXPECT_EQ(mhCan_getType_dc(0, 2, 0x700), 4);
    EXPECT_EQ(mhCan_getType_dc(0, 2, 0x6FF), -1);
    // Without a range (start = end = 0) the list alone is registered: success.
    MD_CAN_FILTER listOnly{0, 1, 1, ids, 0, 0, 0};
    EXPECT_EQ(mhCan_setFilter(2, &listOnly), 1);
    EXPECT_FALSE(logged("Normal filter range error."));
    EXPECT_EQ(mhCan_getType_br(0, 1, 0x7E0), 2);
    MD_CAN_FILTER mixed{0, 1, 0, nullptr, 0, 0x100, static_cast<int32_t>(0x80000200u)};
    EXPECT_EQ(mhCan_setFilter(3, &mixed), 0);
    EXPECT_TRUE(logged("Ext filter type error."));
    MD_CAN_FILTER huge{0, 1, 0, nullptr, 0, static_cast<int32_t>(0x80000001u), static_cast<int32_t>(0x9FFFFFFFu)};
    EXPECT_EQ(mhCan_setFilter(3, &huge), 0);
    // Clearing type 4 with flags 3 takes the identifiers away.
    EXPECT_EQ(mhCan_clearFilter(4, 3), 1);
    EXPECT_EQ(mhCan_getType_dc(0, 2, 0x7E8), -1);
}

TEST_F(CanHub, SamplingIntervalRefusesFramesThatComeTooSoon)
{
    setBase();
    MD_CAN_FILTER filter{0, 3, 0, nullptr, 100, 0, 0};
    ASSERT_EQ(mhCan_setFilter(1, &filter), 1);
    const int64_t msTicks = 312;  // ~1 ms of 3.2 us ticks
    EXPECT_EQ(frame(0, 3, 0x123, 1000, 1), 1);
    EXPECT_EQ(frame(0, 3, 0x123, 1000, 1 + 40 * msTicks + 5), 0);
    EXPECT_EQ(frame(0, 3, 0x123, 1000, 1 + 110 * msTicks + 5), 1);
    EXPECT_EQ(frame(0, 3, 0x124, 1000, 1 + 111 * msTicks), 1);
}

TEST_F(CanHub, GpsSamplesNeedThePolicyAndUseTheSessionBase)
{
    setBase();
    EXPECT_EQ(frame(0, 6, 0, 5, 5), 0);
    EnginePolicy policy = basicPolicy();
    policy.gpsMessageCollectYn = 1;
    enginePolicy_set(policy);
    EXPECT_EQ(frame(0, 6, 0, 5, 5), 1);
    FS_flushAll();
    const std::vector<std::string> files = filesIn(host("./data"), "_GPS.bin");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(byteOrder_be32(reinterpret_cast<const uint8_t*>(readFile(files[0]).data()) + 21), 1000u);
}

// A local event answers whether the hub took it: 0 for one it refuses or
// cannot store; one dropped while collection is paused was sent.
TEST_F(CanHub, LocalEventsThroughSend)
{
    const uint8_t data[8] = {};
    EXPECT_EQ(mhCan_send(7, -1, data, 8), 0);  // no session base yet
    setBase();
    EXPECT_EQ(mhCan_send(7, -1, data, 8), 1);
    EXPECT_EQ(mhCan_send(5, -1, data, 8), 0);  // no local events on a bus channel
    EXPECT_EQ(FS_queueLength(0), 2u);          // the base record and the channel 7 event
    const std::vector<uint8_t> longest(255, 0x5A);
    EXPECT_EQ(mhCan_send(6, -1, longest.data(), 255), 1);
    const std::vector<uint8_t> tooLong(256, 0x5A);
    EXPECT_EQ(mhCan_send(6, -1, tooLong.data(), 256), 0);
    EXPECT_EQ(FS_queueLength(0), 3u);
    // While collection is paused nothing is stored and no tick changes, but
    // the send of a local event succeeds; a refused one is still refused.
    mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 1);
    m_status->acquiredTick[6] = 0;
    clearLog();
    EXPECT_EQ(mhCan_send(7, -1, data, 8), 1);
    EXPECT_EQ(mhCan_send(6, -1, longest.data(), 255), 1);
    EXPECT_EQ(log(), std::vector<std::string>{});
    EXPECT_EQ(mhCan_send(5, -1, data, 8), 0);
    m_logClock.advance(std::chrono::minutes(1));  // past the refusal line's limit
    EXPECT_EQ(mhCan_send(6, -1, tooLong.data(), 256), 0);
    EXPECT_EQ(logCount("that no car log holds: refused ch(6) id(-1)"), 1);
    EXPECT_EQ(FS_queueLength(0), 3u);
    EXPECT_EQ(FIELD(m_status->acquiredTick[6]), 0u);
    mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 0);
    EXPECT_EQ(mhCan_send(3, 0x123, data, 8), 1);
    EXPECT_EQ(mhCan_control(2002, 1, 1), 1);
}

TEST_F(CanHub, CanInfoKinds)
{
    setBase();
    EXPECT_EQ(frame(2, 4, 0x999), 1);
    EXPECT_EQ(frame(5, 4, 1), 0);
    EXPECT_TRUE(logged("CAN INFO(05) not defined"));
    EXPECT_EQ(frame(9, 4, 1), 1);  // type 13: queued nowhere, logged by storage
    EXPECT_TRUE(logged("unknown type 13"));
}

// The hub stores only records of a shape its rule gives (the one storage's
// repair keeps by): a record is stored up to what its length field holds
// (255 bytes, longer than any CAN FD frame; the file carries such a length
// as itself) and read back whole; a longer one is refused before storage,
// with a line that says what it was. A frame from a bus is at most a CAN FD
// frame: the receive path refuses a longer one. Neither counts as a refused
// identifier.
TEST_F(CanHub, ARecordIsStoredUpToWhatItsLengthFieldHolds)
{
    setBase();
    const size_t queued = FS_queueLength(0);
    EXPECT_EQ(frame(0, 3, 0x123, 1000, 0, std::vector<uint8_t>(64, 1)), 1);
    EXPECT_EQ(frame(0, 3, 0x123, 1000, 0, std::vector<uint8_t>(65, 2)), 1);
    EXPECT_EQ(frame(2, 200, 0x77, 1000, 0, std::vector<uint8_t>(200, 3)), 1);
    EXPECT_EQ(frame(0, 3, 0x123, 1000, 0, std::vector<uint8_t>(255, 4)), 1);
    EXPECT_EQ(frame(0, 3, 0x123, 1000, 0, std::vector<uint8_t>(256, 5)), 0);
    EXPECT_EQ(frame(2, 200, 0x77, 1000, 0, std::vector<uint8_t>(300, 6)), 0);
    const std::vector<uint8_t> longFrame(65, 7);
    EXPECT_EQ(mhCan_receiveFrame(0, 3, 0x123, 65, longFrame.data(), 1000, 0), 0);
    EXPECT_EQ(FS_queueLength(0), queued + 4);
    EXPECT_EQ(mhCan_refusedCount(), 0u);
    EXPECT_EQ(logCount("mhCan_updateEvent: a record of type 1 (CAN-info 0, 256 bytes) that no car log holds: refused "
                       "ch(3) id(291)"),
              1);
    // The second refusal within a minute is counted into the next line.
    EXPECT_EQ(logCount("mhCan_updateEvent: a record of type"), 1);
    EXPECT_EQ(logCount("mhCan_receiveFrame: a frame of 65 bytes, longer than any CAN FD frame: refused ch(3) id(291)"),
              1);
    std::multiset<std::vector<uint8_t>> payloads;
    for (const BufferedRecord& record : bufferedRecords(CARLOG_CAN))
        payloads.insert(record.data);
    EXPECT_EQ(payloads,
              (std::multiset<std::vector<uint8_t>>{std::vector<uint8_t>(64, 1), std::vector<uint8_t>(65, 2),
                                                   std::vector<uint8_t>(200, 3), std::vector<uint8_t>(255, 4)}));
}

TEST_F(CanHub, FilterListsHoldAtMost20Pairs)
{
    std::vector<MD_CAN_FILTER_ITEM> pairs(21);
    for (uint32_t i = 0; i < 21; ++i)
        pairs[i] = {1, 0x100 + i};
    EXPECT_EQ(mhCan_setFilterList(16, pairs.data(), 21), 0);
    EXPECT_EQ(mhCan_setFilterList(16, pairs.data(), 20), 1);
    EXPECT_EQ(mhCan_inDisplayList(0, 1, 0x113), 16);
    EXPECT_EQ(mhCan_inDisplayList(0, 1, 0x114), -1);
    EXPECT_EQ(mhCan_setFilterList(15, pairs.data(), 2), 0);
    EXPECT_EQ(mhCan_clearFilterList(), 1);
    EXPECT_EQ(mhCan_inDisplayList(0, 1, 0x100), -1);
}

TEST_F(CanHub, AcquiredTickFollowsFramesOnLowChannels)
{
    setBase();
    frame(0, 3, 0x123);
    EXPECT_NE(FIELD(m_status->acquiredTick[3]), 0u);
    // Channel 12 carries extension-module traffic by default; without such a
    // module its tick has no slot.
    frame(0, 12, 0x123);
    EXPECT_TRUE(logged("cannot find ext can/lin id"));
}

// Filters change while frames flow: run under ThreadSanitizer in CI.
TEST_F(CanHub, FiltersChangeWhileTrafficFlows)
{
    setBase();
    std::atomic<bool> stop{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t)
        producers.emplace_back([&, t] {
            const uint8_t data[8] = {};
            for (int i = 0; !stop.load(); ++i)
                mhCan_updateEvent(0, t, 1 + i % 2047, 8, data, 1000, i, 0, 0);
        });
    const int32_t ids[] = {1, 2, 3};
    for (int round = 0; round < 300; ++round) {
        MD_CAN_FILTER filter{static_cast<uint32_t>(round % 2),
                             static_cast<uint32_t>(round % 3),
                             3,
                             ids,
                             static_cast<uint32_t>(round % 5),
                             0,
                             0};
        mhCan_setFilter(1, &filter);
        if (round % 7 == 0)
            mhCan_clearFilter(1, 3);
        std::vector<MD_CAN_FILTER_ITEM> pairs = {{0, 1}, {1, 2}};
        mhCan_setFilterList(16, pairs.data(), 2);
    }
    stop = true;
    for (std::thread& producer : producers)
        producer.join();
    FS_resetStorage();
    SUCCEED();
}

// Every acquired frame passes mhCan_receiveFrame: storage, the live view and
// the applications each take it by their own rules.
TEST_F(CanHub, ReceivedFramesReachStorageLiveViewAndApplications)
{
    visual_reset();
    setBase();
    const uint8_t payload[8] = {0x01, 0x23, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00};
    auto* display = static_cast<MD_CAN_FILTER_ITEM*>(std::malloc(sizeof(MD_CAN_FILTER_ITEM)));
    *display = {0, 0x123};
    mhCan_command(CAN_CMD_SET_DISPLAY_LIST, kCanListKind, 0, 1, display);
    int32_t applicationId = 0x7E8;
    MD_CAN_FILTER filter{};
    filter.nChannel = 0;
    filter.nCount = 1;
    filter.pIdList = &applicationId;
    mhCan_setFilter(CAN_FILTER_J1979, &filter);

    struct Case {
        int32_t id;
        bool paused;
        int stored;
        int liveCommand;  // 0: none
        int appType;      // 0: none
    };
    const Case cases[] = {
        {0x123, false, 1, VISUAL_CMD_DISPLAY_FRAME, 0},
        {0x123, true, 0, VISUAL_CMD_DISPLAY_FRAME, 0},  // live view works while collection is paused
        {0x124, false, 1, 0, 0},                        // listed nowhere: storage only
        {0x7E8, false, 1, VISUAL_CMD_J1979_FRAME, CARLOG_J1979},
    };
    for (const Case& c : cases) {
        mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, c.paused ? 1 : 0);
        EXPECT_EQ(mhCan_receiveFrame(CAN_INFO_STANDARD, 0, c.id, 8, payload, 1000, 0), c.stored) << c.id;
        VISUAL_COMMAND_s live{};
        EXPECT_EQ(visual_popQueue(&live), c.liveCommand ? 1 : 0) << c.id;
        if (c.liveCommand) {
            EXPECT_EQ(live.command, c.liveCommand);
            const auto* record = static_cast<const VISUAL_FRAME_RECORD*>(live.data);
            EXPECT_EQ(record->id, static_cast<uint32_t>(c.id));
            EXPECT_EQ(std::memcmp(record->payload(), payload, 8), 0);
            std::free(live.data);
        }
        KELP_COMMAND_s command{};
        EXPECT_EQ(KelpTask_pop(&command), c.appType ? 1u : 0u) << c.id;
        if (c.appType) {
            EXPECT_EQ(command.module, KELP_MODULE_APP_DATA);
            EXPECT_EQ(command.id, c.appType);
            ASSERT_EQ(command.len, 15);
            const auto* block = static_cast<const uint8_t*>(command.data);
            EXPECT_EQ(block[6], 8);
            EXPECT_EQ(std::memcmp(block + 7, payload, 8), 0);
            std::free(command.data);
        }
    }
    mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 0);
    visual_reset();
}

// A power-sensing module's load message was on its channel's bus like any
// frame: it is stored, lights the channel's lamp and counts in the channel's
// bus load (an extended frame of 64 bytes), and reaches the live view once.
TEST_F(CanHub, PowerFramesAreStoredAndCountedOnTheirChannel)
{
    visual_reset();
    BusLoad_reset();
    setBase();
    // Listed for display both ways, a second live-view copy would show.
    auto* display = static_cast<MD_CAN_FILTER_ITEM*>(std::malloc(2 * sizeof(MD_CAN_FILTER_ITEM)));
    display[0] = {uint32_t(kDemoPowerChannel), uint32_t(kDemoPowerMessageId)};
    display[1] = {uint32_t(kDemoPowerChannel), kCanExtendedKeyBit | uint32_t(kDemoPowerMessageId)};
    mhCan_command(CAN_CMD_SET_DISPLAY_LIST, kCanListKind, 0, 2, display);
    m_status->acquiredTick[kDemoPowerChannel] = 0;
    const uint64_t queuedBefore = FS_getStats().queued;

    uint8_t frame[kPowerFrameBytes];
    CanSim_powerFrame(3, frame);
    EXPECT_EQ(mhCan_receiveFrame(CAN_INFO_POWER_FRAME, kDemoPowerChannel, kDemoPowerMessageId, kPowerFramePayloadBytes,
                                 frame, 1000, 0),
              1);
    EXPECT_EQ(FS_getStats().queued, queuedBefore + 1);
    EXPECT_NE(FIELD(m_status->acquiredTick[kDemoPowerChannel]), 0u);
    // 67 + 8 x 64 = 579 bits in 100 ms of 500 kbit/s: 1.1 %.
    const int defaultRates[kStatusChannelCount] = {};
    BusLoad_publish(defaultRates, 100);
    EXPECT_EQ(FIELD(m_status->busLoad[kDemoPowerChannel]), 11);

    VISUAL_COMMAND_s live{};
    ASSERT_EQ(visual_popQueue(&live), 1);
    std::free(live.data);
    EXPECT_EQ(visual_popQueue(&live), 0);
    visual_reset();
}

// The demo vehicle runs with its engine on: the simulated traffic reports
// its power inputs with its supply, and the frames of its power-sensing
// module light channel 5 as a bus's frames do.
TEST_F(CanHub, DemoVehicleReportsItsIgnitionAndLightsItsPowerChannel)
{
    m_status->powerInputs = kPowerInputsUnknown;
    m_status->acquiredTick[kDemoPowerChannel] = 0;
    CanSim_setPeriodUs(1000);
    CanSim_clearStop();
    std::thread sim(CanSimTask, nullptr);
    // The task writes the block meanwhile: read it under its lock.
    const auto reported = [this] {
        StatusBlockLock lock;
        return FIELD(m_status->powerInputs) != kPowerInputsUnknown &&
               FIELD(m_status->acquiredTick[kDemoPowerChannel]) != 0;
    };
    sleepUntil(reported);  // the checks below say what came
    CanSim_requestStop();
    sim.join();
    EXPECT_EQ(FIELD(m_status->powerInputs), kDemoPowerInputs);
    EXPECT_NE(FIELD(m_status->acquiredTick[kDemoPowerChannel]), 0u);
    FS_resetStorage();
}

// The demo vehicle on a bus of its own, on a device clock that only the test
// moves (time passing, a stall, a step of the wall clock): the test is the
// bus's delivering task.
class DemoVehicle : public CanHub {
protected:
    // 0.5 s into a second of the wall clock: the session base is that second.
    static constexpr int64_t kStartUs = 1700000000LL * 1000000 + 500000;
    static constexpr int64_t kSecondUs = 1000000;
    // The boot clock at the start: the machine has run for ten minutes.
    static constexpr int64_t kBootedUs = 600 * kSecondUs;

    void SetUp() override
    {
        CanHub::SetUp();
        begin();
    }
    void TearDown() override
    {
        if (m_run)
            CanSim_end(m_run);
        m_run = nullptr;
        m_device.reset();
        VirtualBus_reset();
        CanHub::TearDown();
    }
    // A run from the start: no records, no files, the wall clock at kStartUs.
    void begin()
    {
        m_device.reset();
        m_clock = std::make_shared<SteppedClock>(kStartUs, kBootedUs);
        m_device = std::make_unique<ScopedDeviceClock>(m_clock);
        VirtualBus_reset();  // the bus clock anchored to the wall clock: kStartUs
        mhCan_reset();
        FS_resetStorage();
        std::filesystem::remove_all(host("./data"));
        std::filesystem::create_directories(host("./data"));
        EnginePolicy policy = basicPolicy();
        policy.powerMessageCollectYn = 1;
        enginePolicy_set(policy);
        VirtualBus_clearStop();
        CanSim_setPeriodUs(1000);
        m_run = CanSim_begin();
    }
    // Runs the traffic task's wake-ups for `us` of bus time; after each, the
    // bus delivers what it has due and the data-saving task stores what its
    // reorder window lets go, as the running engine does.
    void runFor(int64_t us)
    {
        const int64_t end = VirtualBus_nowUs() + us;
        while (VirtualBus_nowUs() < end) {
            advanceTo(std::max(CanSim_pass(m_run), VirtualBus_nowUs() + 1));
            VirtualBus_runDue();
            FS_processSaveQueues(kSaveQueueReorderWindow);
        }
    }
    // Time passes on the device (both clocks) up to the bus time busUs.
    void advanceTo(int64_t busUs) { m_clock->advance(std::max<int64_t>(busUs - VirtualBus_nowUs(), 0)); }
    // A local event, as the log engine's trigger record: channel 7,
    // identifier -1, stamped with the session base.
    static void triggerRecord()
    {
        const uint8_t record[8] = {1};
        mhCan_send(kCanPowerChannel, kCanLocalEventId, record, 8);
    }
    // Bus time as a car-log record time: 50 us units since the session base.
    static int64_t recordTime(int64_t busUs) { return (busUs - kStartUs / kSecondUs * kSecondUs) / 50; }
    // Ends the run as the task ends (what it put on the bus ahead is
    // delivered) and reads the car logs written, with the independent reader.
    QJsonObject writtenCarLogs()
    {
        advanceTo(CanSim_lastDueUs(m_run));
        VirtualBus_runDue();
        CanSim_end(m_run);
        m_run = nullptr;
        FS_flushAll();
        return readCarLogs(filesIn(host("./data"), ".bin"), {"--vehicle-key", "1234", "--can-channel0"});
    }
    // The car logs hold `seconds` of the demo's traffic, in order: every
    // channel-0 frame made (up to extraFrames more than one a millisecond)
    // stored or refused, and a power frame every 100 ms (two more at most).
    static void expectDemoTrafficOf(const QJsonObject& result, int seconds, uint64_t extraFrames)
    {
        EXPECT_EQ(carLogErrors(result), "");
        const uint64_t generated = CanSim_framesGenerated();
        EXPECT_EQ(carLogRecords(result, CARLOG_CAN, 0) + static_cast<int64_t>(mhCan_refusedCount()),
                  static_cast<int64_t>(generated));
        EXPECT_GE(generated, 1000u * seconds);
        EXPECT_LE(generated, 1000u * seconds + extraFrames);
        EXPECT_GE(carLogRecords(result, CARLOG_CAN, kDemoPowerChannel), 10 * seconds);
        EXPECT_LE(carLogRecords(result, CARLOG_CAN, kDemoPowerChannel), 10 * seconds + 2);
    }
    static int64_t lastTime(const QJsonObject& result, int type)
    {
        int64_t last = -1;
        for (const QJsonValue& file : result["files"].toArray())
            if (file.toObject()["type"].toInt() == type)
                last = std::max<int64_t>(last, file.toObject()["last_time"].toVariant().toLongLong());
        return last;
    }

    CanSimRun* m_run = nullptr;
    std::shared_ptr<SteppedClock> m_clock;
    std::unique_ptr<ScopedDeviceClock> m_device;
};

// The process stood still for 3 s (stopped, paused in a debugger), or the
// machine slept for 8 hours: the bus clock jumps ahead between two wake-ups
// of the traffic task. The channel-0 traffic and the power module go on from
// now instead of sending the time they missed in a burst; every car log, read
// by the independent reader, keeps its time order; and the power-input
// records go on at the device's pace (the home page's PWR lamp, the PWR car
// log, the stamp of a local event made after the stall).
TEST_F(DemoVehicle, GoesOnFromNowAfterAStall)
{
    struct Case {
        const char* name;
        int64_t stallUs;
    };
    const Case cases[] = {
        {"stopped for 3 s", 3 * kSecondUs},
        {"asleep for 8 h", 8 * 3600 * kSecondUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_run)
            begin();
        m_status->acquiredTick[kCanPowerChannel] = 0;
        runFor(2 * kSecondUs);
        EXPECT_NE(FIELD(m_status->acquiredTick[kCanPowerChannel]), 0u);  // the PWR lamp
        triggerRecord();
        m_clock->advance(c.stallUs);
        VirtualBus_runDue();  // what was on the bus before the stall
        runFor(2 * kSecondUs);
        triggerRecord();
        const int64_t endUs = VirtualBus_nowUs();
        EXPECT_EQ(logCount("the demo vehicle stood still for"), 1);
        clearLog();

        const QJsonObject result = writtenCarLogs();
        // 4 s of traffic (and the lead of each run's last wake-up); nothing
        // of the stall's time.
        expectDemoTrafficOf(result, 4, 200);
        // Storage keeps one power-input record in ten: one a second.
        EXPECT_GE(carLogRecords(result, CARLOG_PWR, kCanPowerChannel), 4);
        EXPECT_LE(carLogRecords(result, CARLOG_PWR, kCanPowerChannel), 5);
        // The trigger record after the stall carries the time of the last
        // power-input record: after the stall, a period or two before its
        // making.
        EXPECT_GE(lastTime(result, CARLOG_CXCP), recordTime(endUs - 2 * kDemoPowerPeriodMs * 1000));
        EXPECT_GE(lastTime(result, CARLOG_CAN), recordTime(endUs - kSimBurstUs));
        EXPECT_LE(lastTime(result, CARLOG_CAN), recordTime(endUs + kSimBurstUs + kSimLeadUs));
    }
}

// The process stopped again and again: the first five stalls are logged as
// they come, the next ones within the limiter's interval are left out, and
// their count comes in a closing line once the series is over (a quiet
// minute) or the run ends, so every stall is counted in a line.
TEST_F(DemoVehicle, EveryStallOfASeriesIsCountedInALine)
{
    for (const bool runEnds : {false, true}) {
        SCOPED_TRACE(runEnds ? "the run ends" : "a quiet minute");
        if (!m_run)
            begin();
        clearLog();
        for (int stall = 0; stall < 8; ++stall) {
            runFor(100000);
            m_clock->advance(2 * kSecondUs);
        }
        runFor(100000);
        EXPECT_EQ(logCount("the demo vehicle stood still for"), 5);
        EXPECT_EQ(logCount("more times since the last line"), 0);
        if (runEnds) {
            CanSim_end(m_run);
            m_run = nullptr;
        } else {
            m_logClock.advance(std::chrono::seconds(60));
            runFor(100000);
        }
        EXPECT_EQ(logCount("the demo vehicle stood still 3 more times since the last line"), 1);
    }
}

// Someone sets the wall clock (the product's time sync, a network time
// service, a user): back a minute, back an hour, forward an hour. The bus
// time goes on on the boot clock, so the demo vehicle keeps its pace through
// the step (a frame a millisecond, a power period every 100 ms), sees no
// stall, and every car log, read by the independent reader, keeps its time
// order.
TEST_F(DemoVehicle, AWallClockStepChangesNeitherOrderNorPace)
{
    struct Case {
        const char* name;
        int64_t stepUs;
    };
    const Case cases[] = {
        {"set back a minute", -60 * kSecondUs},
        {"set back an hour", -3600 * kSecondUs},
        {"set forward an hour", 3600 * kSecondUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_run)
            begin();
        runFor(kSecondUs);
        const uint64_t before = CanSim_framesGenerated();
        m_clock->stepWall(c.stepUs);
        runFor(kSecondUs);
        EXPECT_GE(CanSim_framesGenerated() - before, 990u);
        runFor(kSecondUs);
        EXPECT_EQ(logCount("stood still"), 0);

        expectDemoTrafficOf(writtenCarLogs(), 3, 100);
    }
}

// Applications sharing a channel each get the frames they registered: an
// identifier two applications registered reaches both, in type order.
TEST_F(CanHub, ApplicationsSharingAnIdentifierEachGetTheFrame)
{
    setBase();
    int32_t shared = 0x7E8;
    const int32_t extended = 0x18DAF110;
    int32_t extendedKey = static_cast<int32_t>(kCanExtendedKeyBit | 0x18DAF110u);
    MD_CAN_FILTER filter{};
    filter.nChannel = 2;
    filter.nCount = 1;
    filter.pIdList = &shared;
    mhCan_setFilter(CAN_FILTER_DIAG, &filter);
    mhCan_setFilter(CAN_FILTER_J1979, &filter);
    filter.pIdList = &extendedKey;
    mhCan_setFilter(CAN_FILTER_DIAG, &filter);

    struct Case {
        int info;
        int32_t id;
        std::vector<int> appTypes;
    };
    const Case cases[] = {
        {CAN_INFO_STANDARD, shared, {CARLOG_J1979, CARLOG_DIAG}},
        {CAN_INFO_EXTENDED, extended, {CARLOG_DIAG}},
        {CAN_INFO_STANDARD, 0x7E9, {}},
    };
    const uint8_t payload[8] = {0x03, 0x41, 0x0D, 0x3C, 0, 0, 0, 0};
    for (const Case& c : cases) {
        mhCan_updateDcClientEvent(c.info, 2, c.id, 8, payload);
        size_t queued = c.appTypes.size();
        for (int type : c.appTypes) {
            KELP_COMMAND_s command{};
            ASSERT_EQ(KelpTask_pop(&command), queued--) << c.id;
            EXPECT_EQ(command.module, KELP_MODULE_APP_DATA);
            EXPECT_EQ(command.id, type) << c.id;
            ASSERT_EQ(command.len, 15);
            const auto* block = static_cast<const uint8_t*>(command.data);
            EXPECT_EQ(block[0], c.info);
            EXPECT_EQ(block[1], 2);
            EXPECT_EQ(std::memcmp(block + 7, payload, 8), 0);
            std::free(command.data);
        }
        KELP_COMMAND_s none{};
        EXPECT_EQ(KelpTask_pop(&none), 0u) << c.id;
    }
}

namespace {

// One identifier-filter command as the hub hands it to its back end.
struct FilterSwitch {
    int channel;
    uint32_t id;
    bool extended;
    bool on;
    bool operator==(const FilterSwitch& other) const
    {
        return channel == other.channel && id == other.id && extended == other.extended && on == other.on;
    }
};

std::ostream& operator<<(std::ostream& out, const FilterSwitch& s)
{
    return out << "ch" << s.channel << " " << std::hex << s.id << std::dec << (s.extended ? "x" : "")
               << (s.on ? " on" : " off");
}

std::mutex g_switchesMutex;
std::vector<FilterSwitch> g_switches;  // guarded by g_switchesMutex

// A back end that records the identifier-filter commands, for one test.
class RecordedFilterSwitches {
public:
    RecordedFilterSwitches()
    {
        clear();
        CanBackend backend;
        backend.setIdFilter = [](int channel, uint32_t id, bool extended, bool on) {
            std::lock_guard<std::mutex> lock(g_switchesMutex);
            g_switches.push_back({channel, id, extended, on});
        };
        mhCan_setBackend(backend);
    }
    ~RecordedFilterSwitches() { mhCan_setBackend(CanBackend{}); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(g_switchesMutex);
        g_switches.clear();
    }
    std::vector<FilterSwitch> all() const
    {
        std::lock_guard<std::mutex> lock(g_switchesMutex);
        return g_switches;
    }
    std::vector<FilterSwitch> offs() const
    {
        std::vector<FilterSwitch> offs;
        for (const FilterSwitch& s : all())
            if (!s.on)
                offs.push_back(s);
        return offs;
    }
};

}  // namespace

// The identifier filters (commands 11-14) reach the back end with the
// identifier without flag bits: an application's registration switches its
// identifiers on, the viewer's commands pass as they come.
TEST_F(CanHub, IdentifierFilterCommandsReachTheBackEnd)
{
    RecordedFilterSwitches switches;
    const int32_t ids[] = {0x7E8, static_cast<int32_t>(kCanExtendedKeyBit | 0x18DAF110u)};
    MD_CAN_FILTER filter{2, 2, 2, ids, 0, 0, 0};
    ASSERT_EQ(mhCan_setFilter(CAN_FILTER_DIAG, &filter), 1);
    mhCan_command(CAN_CMD_STD_FILTER_OFF, 3, 0x123, 0, nullptr);
    mhCan_command(CAN_CMD_EXT_FILTER_OFF, 3, static_cast<int32_t>(kCanExtendedKeyBit | 0x1234567u), 0, nullptr);
    mhCan_command(CAN_CMD_EXT_FILTER_ON, 3, 0x1234567, 0, nullptr);
    mhCan_command(CAN_CMD_STD_FILTER_ON, kCanChannelCount, 0x123, 0, nullptr);  // no such channel
    EXPECT_EQ(switches.all(), (std::vector<FilterSwitch>{{2, 0x7E8, false, true},
                                                         {2, 0x18DAF110, true, true},
                                                         {3, 0x123, false, false},
                                                         {3, 0x1234567, true, false},
                                                         {3, 0x1234567, true, true}}));
}

// A pair that a list holds and an application registers keeps its
// reception while either wants it: emptying the list (a chart's display list
// replaced, the CAN test page stopped) leaves the application's identifier
// on, an application's stop leaves a listed identifier on, and the last of
// them to let go switches it off, once. A pair two lists hold stays on until
// both let go.
TEST_F(CanHub, AListAndAnApplicationSwitchOffASharedIdentifierOnlyWhenBothLetGo)
{
    RecordedFilterSwitches switches;
    // The collection takes listed identifiers only, and lists none here.
    ASSERT_EQ(mhCan_clearFilter(CAN_FILTER_COLLECT, kCanClearForget | kCanClearFilterOff), 1);
    const int32_t j1979Ids[] = {0x7E8};
    MD_CAN_FILTER filter{2, 2, 1, j1979Ids, 0, 0, 0};
    ASSERT_EQ(mhCan_setFilter(CAN_FILTER_J1979, &filter), 1);
    const MD_CAN_FILTER_ITEM shown[] = {{2, 0x7E8}, {2, 0x100}};
    ASSERT_EQ(mhCan_setFilterList(kCanListKind, shown, 2), 1);
    ASSERT_EQ(mhCan_setFilterList2(kCanListKind, shown + 1, 1), 1);
    switches.clear();

    ASSERT_EQ(mhCan_clearFilterList(), 1);
    EXPECT_EQ(switches.offs(), std::vector<FilterSwitch>{}) << "0x7E8: OBD-II's; 0x100: the policy list's";
    ASSERT_EQ(mhCan_setFilterList(kCanListKind, shown, 1), 1);
    switches.clear();
    ASSERT_EQ(mhCan_clearFilter(CAN_FILTER_J1979, kCanClearForget | kCanClearFilterOff), 1);
    EXPECT_EQ(switches.offs(), std::vector<FilterSwitch>{}) << "0x7E8: the display list's";
    ASSERT_EQ(mhCan_clearFilterList(), 1);
    ASSERT_EQ(mhCan_clearFilterList2(), 1);
    EXPECT_EQ(switches.offs(), (std::vector<FilterSwitch>{{2, 0x7E8, false, false}, {2, 0x100, false, false}}));
}

namespace {

// Registers the identifiers first..last (bit 31 for extended ones) on a
// channel for an application type, as the applications register a range.
void registerRange(int type, int channel, uint32_t first, uint32_t last)
{
    MD_CAN_FILTER filter{
        2, static_cast<uint32_t>(channel), 0, nullptr, 0, static_cast<int32_t>(first), static_cast<int32_t>(last)};
    ASSERT_EQ(mhCan_setFilter(type, &filter), 1);
}

// The application the hub hands a frame to (its data record as command
// id), or 0 when none; the queue is left empty.
int applicationOf(int info, int channel, uint32_t id)
{
    const uint8_t payload[8] = {0x02, 0x41, 0x0D, 0x3C};
    mhCan_updateDcClientEvent(info, channel, static_cast<int32_t>(id), 8, payload);
    KELP_COMMAND_s command{};
    if (KelpTask_pop(&command) == 0)
        return 0;
    std::free(command.data);
    KELP_COMMAND_s more{};
    while (KelpTask_pop(&more)) {
        ADD_FAILURE() << "also handed to " << more.id;
        std::free(more.data);
    }
    return command.id;
}

}  // namespace

// Two applications register overlapping identifiers of one channel, in
// either order (the diagnostic and OBD-II applications both 0x700-0x7FF of
// the diagnostic channel), and one of them stops (its registrations
// cleared, as its stop clears them). The other keeps every identifier it
// registered: its frames are stored as its type and handed to it, and its
// reception stays on; what only the stopped one registered is forgotten and
// switched off (the channel collects listed identifiers only, and the policy
// lists none of them). The other's clear then forgets and switches off the
// rest.
TEST_F(CanHub, ClearingOneApplicationLeavesTheIdentifiersAnotherRegistered)
{
    struct Case {
        const char* name;
        int first;  // registered first
        int second;
        int cleared;  // first or second
        bool extended;
    };
    const Case cases[] = {
        {"diagnostics, then OBD-II; diagnostics stop", CAN_FILTER_DIAG, CAN_FILTER_J1979, CAN_FILTER_DIAG, false},
        {"diagnostics, then OBD-II; OBD-II stops", CAN_FILTER_DIAG, CAN_FILTER_J1979, CAN_FILTER_J1979, false},
        {"OBD-II, then diagnostics; diagnostics stop", CAN_FILTER_J1979, CAN_FILTER_DIAG, CAN_FILTER_DIAG, false},
        {"OBD-II, then diagnostics; OBD-II stops", CAN_FILTER_J1979, CAN_FILTER_DIAG, CAN_FILTER_J1979, false},
        {"CCP/XCP, then ECU update; CCP/XCP stops", CAN_FILTER_CXCP, CAN_FILTER_ECU, CAN_FILTER_CXCP, false},
        {"CCP/XCP, then ECU update; ECU update ends", CAN_FILTER_CXCP, CAN_FILTER_ECU, CAN_FILTER_ECU, false},
        {"ECU update, then CCP/XCP; CCP/XCP stops", CAN_FILTER_ECU, CAN_FILTER_CXCP, CAN_FILTER_CXCP, false},
        {"ECU update, then CCP/XCP; ECU update ends", CAN_FILTER_ECU, CAN_FILTER_CXCP, CAN_FILTER_ECU, false},
        {"extended: CCP/XCP, then ECU update; CCP/XCP stops", CAN_FILTER_CXCP, CAN_FILTER_ECU, CAN_FILTER_CXCP, true},
        {"extended: ECU update, then CCP/XCP; ECU update ends", CAN_FILTER_ECU, CAN_FILTER_CXCP, CAN_FILTER_ECU, true},
    };
    constexpr int kChannel = 2;
    // The cleared type registers base..base+15, the other base+8..base+23:
    // base..base+7 are the cleared type's alone, base+8..base+15 shared.
    constexpr uint32_t kOwnIds = 8;
    constexpr uint32_t kIds = 24;
    RecordedFilterSwitches switches;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mhCan_reset();
        KelpTask_clear();
        setBase();
        // The collection takes listed identifiers only, and lists none here.
        ASSERT_EQ(mhCan_clearFilter(CAN_FILTER_COLLECT, kCanClearForget | kCanClearFilterOff), 1);
        const int info = c.extended ? CAN_INFO_EXTENDED : CAN_INFO_STANDARD;
        const uint32_t base = c.extended ? 0x18DA00F0u : 0x7E0u;
        const uint32_t flag = c.extended ? kCanExtendedKeyBit : 0;
        const int remaining = c.cleared == c.first ? c.second : c.first;
        const auto rangeOf = [&](int type) {
            return type == c.cleared ? std::pair<uint32_t, uint32_t>{base, base + 2 * kOwnIds - 1}
                                     : std::pair<uint32_t, uint32_t>{base + kOwnIds, base + kIds - 1};
        };
        for (int type : {c.first, c.second})
            ASSERT_NO_FATAL_FAILURE(
                registerRange(type, kChannel, rangeOf(type).first | flag, rangeOf(type).second | flag));
        switches.clear();
        ASSERT_EQ(mhCan_clearFilter(c.cleared, kCanClearForget | kCanClearFilterOff), 1);

        std::vector<FilterSwitch> expectedOffs;
        for (uint32_t id = base; id < base + kIds; ++id) {
            SCOPED_TRACE(testing::Message() << std::hex << id);
            const bool kept = id >= base + kOwnIds;
            EXPECT_EQ(mhCan_getType_dc(info, kChannel, static_cast<int32_t>(id)), kept ? remaining : -1);
            const uint64_t remainingBefore = FS_queuedRecords(remaining);
            const uint64_t clearedBefore = FS_queuedRecords(c.cleared);
            const uint64_t canBefore = FS_queuedRecords(CARLOG_CAN);
            // Forgotten: nothing takes it.
            EXPECT_EQ(frame(info, kChannel, static_cast<int32_t>(id)), kept ? 1 : 0);
            EXPECT_EQ(FS_queuedRecords(remaining), remainingBefore + (kept ? 1 : 0));
            EXPECT_EQ(FS_queuedRecords(c.cleared), clearedBefore);
            EXPECT_EQ(FS_queuedRecords(CARLOG_CAN), canBefore);
            EXPECT_EQ(applicationOf(info, kChannel, id), kept ? remaining : 0);
            if (!kept)
                expectedOffs.push_back({kChannel, id, c.extended, false});
        }
        EXPECT_EQ(switches.offs(), expectedOffs);

        switches.clear();
        expectedOffs.clear();
        ASSERT_EQ(mhCan_clearFilter(remaining, kCanClearForget | kCanClearFilterOff), 1);
        for (uint32_t id = base; id < base + kIds; ++id) {
            EXPECT_EQ(mhCan_getType_dc(info, kChannel, static_cast<int32_t>(id)), -1) << std::hex << id;
            EXPECT_EQ(applicationOf(info, kChannel, id), 0) << std::hex << id;
            if (id >= base + kOwnIds)
                expectedOffs.push_back({kChannel, id, c.extended, false});
        }
        EXPECT_EQ(switches.offs(), expectedOffs);
    }
}

namespace {

// Who may want the frames of one identifier on a channel.
enum class Party { Diag, Obd, Ccp, Ecu, Collection, DisplayList };

const char* partyName(Party party)
{
    switch (party) {
    case Party::Diag:
        return "diagnostics";
    case Party::Obd:
        return "OBD-II";
    case Party::Ccp:
        return "CCP/XCP";
    case Party::Ecu:
        return "ECU update";
    case Party::Collection:
        return "the policy's collection filter";
    case Party::DisplayList:
        return "a chart's display list";
    }
    return "?";
}

// The application filter type of a party, 0 for the others.
int filterTypeOf(Party party)
{
    switch (party) {
    case Party::Diag:
        return CAN_FILTER_DIAG;
    case Party::Obd:
        return CAN_FILTER_J1979;
    case Party::Ccp:
        return CAN_FILTER_CXCP;
    case Party::Ecu:
        return CAN_FILTER_ECU;
    default:
        return 0;
    }
}

// A party's start (its registration, the policy's filter, the chart's list)
// or stop (its clear), as the applications, the policy analysis and the
// charts do them.
void act(Party party, bool on, int channel, uint32_t key)
{
    auto id = static_cast<int32_t>(key);
    if (const int type = filterTypeOf(party)) {
        MD_CAN_FILTER filter{2, static_cast<uint32_t>(channel), 1, &id, 0, 0, 0};
        ASSERT_EQ(on ? mhCan_setFilter(type, &filter) : mhCan_clearFilter(type, kCanClearForget | kCanClearFilterOff),
                  1);
    } else if (party == Party::Collection) {
        MD_CAN_FILTER filter{1, static_cast<uint32_t>(channel), 1, &id, 0, 0, 0};
        ASSERT_EQ(on ? mhCan_setFilter(CAN_FILTER_COLLECT, &filter)
                     : mhCan_clearFilter(CAN_FILTER_COLLECT, kCanClearForget | kCanClearFilterOff),
                  1);
    } else {
        const MD_CAN_FILTER_ITEM pair{static_cast<uint32_t>(channel), key};
        ASSERT_EQ(on ? mhCan_setFilterList(kCanListKind, &pair, 1) : mhCan_clearFilterList(), 1);
    }
}

// What one received frame reached: the car logs it was stored in, the
// live-view commands posted for it and the applications it was handed to.
struct Reached {
    std::set<int> stored;
    std::set<int> live;
    std::set<int> applications;
};

Reached receive(int channel, uint32_t key)
{
    const int info = (key & kCanExtendedKeyBit) ? CAN_INFO_EXTENDED : CAN_INFO_STANDARD;
    const int types[] = {CARLOG_CAN, CARLOG_CXCP, CARLOG_J1979, CARLOG_DIAG, CARLOG_ECU};
    uint64_t before[CARLOG_ECU + 1] = {};
    for (int type : types)
        before[type] = FS_queuedRecords(type);
    const uint8_t payload[8] = {0x03, 0x41, 0x0C, 0x1A, 0xF8, 0, 0, 0};
    mhCan_receiveFrame(info, channel, static_cast<int32_t>(key & ~kCanExtendedKeyBit), 8, payload, 1000, 0);
    Reached reached;
    for (int type : types)
        if (FS_queuedRecords(type) != before[type])
            reached.stored.insert(type);
    VISUAL_COMMAND_s live{};
    while (visual_popQueue(&live)) {
        reached.live.insert(live.command);
        std::free(live.data);
    }
    KELP_COMMAND_s command{};
    while (KelpTask_pop(&command)) {
        reached.applications.insert(command.id);
        std::free(command.data);
    }
    return reached;
}

std::string describe(const std::set<int>& values)
{
    std::string text = "{";
    for (int value : values)
        text += (text.size() > 1 ? ", " : "") + std::to_string(value);
    return text + "}";
}

}  // namespace

// Two parties want the frames of one identifier (diagnostics and OBD-II on
// the diagnostic channel, CCP/XCP and an ECU update run, an application
// beside the policy's collection filter or beside a chart's list) and start
// and stop in turn, in either order, each stopped and started again. At
// every step each path serves exactly those that want the frame now:
// storage a record for each registered application and one for the
// collection filter, the live view the OBD-II or CCP/XCP decoder of a
// registered application and the chart of a listed pair, the applications'
// feed each registered application. A stop switches the identifier's
// reception off only once no application, no list and no collection filter
// wants it (the collection filter's own clear switches nothing, as it
// switches nothing on).
TEST_F(CanHub, EveryPathGivesAFrameToExactlyThoseWhoWantItNow)
{
    struct Pair {
        Party a;
        Party b;
        int channel;
        uint32_t key;  // bit 31: extended
    };
    const Pair pairs[] = {
        {Party::Diag, Party::Obd, 2, 0x7E8},
        {Party::Ccp, Party::Ecu, 1, 0x701},
        {Party::Ccp, Party::Ecu, 1, kCanExtendedKeyBit | 0x18DAF110u},
        {Party::Obd, Party::Collection, 2, 0x7E8},
        {Party::Diag, Party::Collection, 2, 0x7E8},
        {Party::Ccp, Party::Collection, 1, kCanExtendedKeyBit | 0x18DAF110u},
        {Party::Obd, Party::DisplayList, 2, 0x7E8},
        {Party::Ccp, Party::DisplayList, 1, 0x701},
    };
    // Each of first and second is started, stopped and started again, and
    // both are stopped, in an order that has each stop while the other runs
    // and while it does not.
    struct Step {
        bool first;  // which of the two acts
        bool on;
    };
    const Step steps[] = {{true, true},  {false, true},  {true, false}, {true, true}, {false, false}, {false, true},
                          {true, false}, {false, false}, {false, true}, {true, true}, {false, false}, {true, false}};
    RecordedFilterSwitches switches;
    visual_reset();
    for (const Pair& pair : pairs) {
        for (const bool aFirst : {true, false}) {
            const Party first = aFirst ? pair.a : pair.b;
            const Party second = aFirst ? pair.b : pair.a;
            SCOPED_TRACE(testing::Message() << partyName(first) << " first, then " << partyName(second) << ", ch"
                                            << pair.channel << " " << std::hex << pair.key);
            mhCan_reset();
            KelpTask_clear();
            setBase();
            // Every channel collects only what the policy lists.
            ASSERT_EQ(mhCan_clearFilter(CAN_FILTER_COLLECT, kCanClearForget | kCanClearFilterOff), 1);
            std::set<Party> wanting;
            int stepNumber = 0;
            for (const Step& step : steps) {
                const Party party = step.first ? first : second;
                SCOPED_TRACE(testing::Message() << "step " << ++stepNumber << ": " << partyName(party)
                                                << (step.on ? " starts" : " stops"));
                switches.clear();
                ASSERT_NO_FATAL_FAILURE(act(party, step.on, pair.channel, pair.key));
                if (step.on)
                    wanting.insert(party);
                else
                    wanting.erase(party);

                Reached expected;
                for (Party p : wanting) {
                    if (const int type = filterTypeOf(p)) {
                        expected.stored.insert(type);
                        expected.applications.insert(type);
                        if (p == Party::Obd)
                            expected.live.insert(VISUAL_CMD_J1979_FRAME);
                        if (p == Party::Ccp)
                            expected.live.insert(VISUAL_CMD_CCP_FRAME);
                    } else if (p == Party::Collection) {
                        expected.stored.insert(CARLOG_CAN);
                    } else {
                        expected.live.insert(VISUAL_CMD_DISPLAY_FRAME);
                    }
                }
                const Reached reached = receive(pair.channel, pair.key);
                EXPECT_EQ(reached.stored, expected.stored) << "stored as " << describe(reached.stored);
                EXPECT_EQ(reached.live, expected.live) << "live view " << describe(reached.live);
                EXPECT_EQ(reached.applications, expected.applications)
                    << "handed to " << describe(reached.applications);

                const uint32_t raw = pair.key & ~kCanExtendedKeyBit;
                const bool extended = (pair.key & kCanExtendedKeyBit) != 0;
                std::vector<FilterSwitch> expectedOffs;
                if (!step.on && party != Party::Collection && wanting.empty())
                    expectedOffs.push_back({pair.channel, raw, extended, false});
                EXPECT_EQ(switches.offs(), expectedOffs);
            }
        }
    }
    visual_reset();
}

// A channel that collects every identifier keeps the reception of an
// identifier an application lets go: the collection takes its frames, now
// as its own records.
TEST_F(CanHub, AnApplicationsStopLeavesOnWhatAChannelCollectingEverythingTakes)
{
    setBase();
    RecordedFilterSwitches switches;
    int32_t id = 0x7E8;
    MD_CAN_FILTER everything{0, 2, 0, nullptr, 0, 0, 0};
    ASSERT_EQ(mhCan_setFilter(CAN_FILTER_COLLECT, &everything), 1);
    MD_CAN_FILTER filter{2, 2, 1, &id, 0, 0, 0};
    ASSERT_EQ(mhCan_setFilter(CAN_FILTER_J1979, &filter), 1);
    EXPECT_EQ(receive(2, 0x7E8).stored, std::set<int>{CARLOG_J1979}) << "an application's frame is its own";
    ASSERT_EQ(mhCan_clearFilter(CAN_FILTER_J1979, kCanClearForget | kCanClearFilterOff), 1);
    EXPECT_EQ(switches.offs(), std::vector<FilterSwitch>{});
    EXPECT_EQ(receive(2, 0x7E8).stored, std::set<int>{CARLOG_CAN});
}
