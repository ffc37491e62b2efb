// Frame sequences into the command parser: exactly the expected engine
// commands, system values, live-view commands and log lines.

#include "engine_test_support.h"

#include "engine/apps/ecu_menu.h"
#include "engine/monitor/monitor_task.h"
#include "engine/visual/visual_task.h"
#include "common/monitor_frame.h"
#include "common/storage_mode.h"
#include "support/log_lines.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

using namespace zav::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Joins frames into one buffer, so a single parse call can receive several frames back to back, as
// one socket read would.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(uint8_t type, const std::string& s)
{
    return monitorFrame_text(type, s);
}

// One drained queue record. For most commands the record's data pointer carries the value itself,
// so it is kept as an integer.
struct Posted {
    int id;
    intptr_t value;
    std::string block;  // commands 518/519: their data block
};

class MonitorParser : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        MonitorTask_reset();
        visual_reset();
    }
    void TearDown() override
    {
        MonitorTask_reset();
        visual_reset();
        EngineTest::TearDown();
    }
    static void parse(const Bytes& bytes) { MonitorTask_parse(bytes.data(), static_cast<int>(bytes.size())); }
    // Drains the engine command queue and asserts that every record is addressed to the viewer
    // module. For ECU menu records the data is a NUL-terminated string, and for test triggers with
    // data it is len bytes. In both cases the block is copied and then freed here, so the test
    // owns and releases what the parser allocated.
    static std::vector<Posted> posted()
    {
        std::vector<Posted> out;
        KELP_COMMAND_s record{};
        while (KelpTask_pop(&record) > 0) {
            EXPECT_EQ(record.module, KELP_MODULE_VIEWER);
            Posted p{record.id, reinterpret_cast<intptr_t>(record.data), {}};
            if (record.id == EVENT_ECU_MENU) {
                p.block = static_cast<const char*>(record.data);
                std::free(record.data);
            } else if (record.id == T_TRGGR && record.data) {
                p.block.assign(static_cast<const char*>(record.data), static_cast<size_t>(record.len));
                std::free(record.data);
            }
            out.push_back(p);
        }
        return out;
    }
    static std::vector<int> ids(const std::vector<Posted>& list)
    {
        std::vector<int> out;
        for (const Posted& p : list)
            out.push_back(p.id);
        return out;
    }
};

TEST_F(MonitorParser, CommandsOfTheTable)
{
    struct Case {
        const char* name;
        Bytes frames;
        std::vector<int> commands;
        intptr_t firstValue;
    };
    const Case cases[] = {
        {"storage mode", monitorFrame_byte(MSG_SDCARD, 1), {EVENT_SDCARD}, 1},
        {"storage mode switched off for a card pulled",
         monitorFrame_make(MSG_SDCARD, "\0\1", 2),
         {EVENT_SDCARD},
         0x100},
        {"CCP start", monitorFrame_byte(MSG_CCP_STARTSTOP, 1), {EVENT_CCP_STARTSTOP}, 1},
        {"CCP trigger", monitorFrame_byte(MSG_CCP_TRIGGER, 0), {C_TRGGR}, 0},
        {"event trigger", monitorFrame_byte(MSG_EVENT_TRIGGER, 7), {E_TRGGR}, 7},
        {"OBD-II stop", monitorFrame_byte(MSG_J1979_STARTSTOP, 0), {EVENT_J1979_STARTSTOP}, 0},
        {"diagnostics start", monitorFrame_byte(MSG_DIAG_STARTSTOP, 1), {EVENT_DIAG_STARTSTOP}, 1},
        {"record key then power start, one write",
         monitorFrame_empty(MSG_RECORD_KEY) + monitorFrame_empty(MSG_POWER_START),
         {T_TRGGR, EVENT_POWER_START},
         0},
        {"power stop and load configuration",
         monitorFrame_empty(MSG_POWER_STOP) + monitorFrame_empty(MSG_POWER_LOAD_CONFIG),
         {EVENT_POWER_STOP, EVENT_POWER_LOAD_CONFIG},
         0},
        {"unused 8 and sleep mode post nothing",
         monitorFrame_text(MSG_UNUSED_8, "skipped") + monitorFrame_byte(MSG_SLEEP_MODE, 1),
         {},
         0},
        {"unknown type skipped by its length, next frame handled",
         monitorFrame_text(0x9C, "abc") + monitorFrame_byte(MSG_SDCARD, 0),
         {EVENT_SDCARD},
         0},
        {"frames too short for their type",
         monitorFrame_make(MSG_SERVER_PORT, "\x01\x02", 2) + monitorFrame_empty(MSG_SDCARD) +
             monitorFrame_make(MSG_CAN_SEND_STD, "0123456789", 10) + monitorFrame_byte(MSG_CAN_BITRATE, 1),
         {},
         0},
    };
    // The same queue is drained after each case, so commands from one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        parse(c.frames);
        const std::vector<Posted> got = posted();
        // For the storage-mode case with payload bytes 0 and 1, the expected value 0x100 puts the
        // second byte in bits 8 to 15.
        EXPECT_EQ(ids(got), c.commands) << c.name;
        if (!got.empty()) {
            EXPECT_EQ(got[0].value, c.firstValue) << c.name;
        }
        // No pending bytes after each case means every frame, including skipped, unknown and
        // too-short ones, was consumed by its full length.
        EXPECT_EQ(MonitorTask_pendingBytes(), 0u) << c.name;
    }
    // The unknown type 0x9C is printed as 0xffffff9c because the type byte is sign-extended to an
    // int before formatting.
    EXPECT_TRUE(logged("MONITOR: Unknown msg type : 0xffffff9c"));
    EXPECT_TRUE(logged("### monitor recv - SLEEP MODE"));
    // One line for each of the four undersized frames in the last case: the port, the empty
    // storage mode, the 10-byte send and the 1-byte bit rate.
    EXPECT_EQ(logCount("too short"), 4);
}

// The storage mode changes only by a frame the viewer sends (common/
// storage_mode.h): the mode, and maybe why. Every other storage-mode frame
// is refused with one line and the mode in force stays, whichever it is: a
// mode the engine cannot store by would stop all storage. The frame goes
// the engine's way, through the command queue to the framework's thread.
TEST_F(MonitorParser, OnlyAStorageModeTheViewerSendsChangesTheMode)
{
    // -1 cannot be a storage mode, so it marks cases where the mode in force must stay unchanged.
    constexpr int kKept = -1;
    struct Case {
        const char* name;
        Bytes payload;
        int mode;          // the mode after it, or kKept
        bool pull;         // counted as a pull the viewer saw
        const char* line;  // the one line of a refusal
    };
    const Case cases[] = {
        {"internal only", {0}, 0, false, nullptr},
        {"also the card", {1}, 1, false, nullptr},
        {"internal only, chosen", {0, kStorageModeChosen}, 0, false, nullptr},
        {"also the card, chosen", {1, kStorageModeChosen}, 1, false, nullptr},
        {"switched off for a card away", {0, kStorageModeCardAway}, 0, true, nullptr},
        {"mode 2", {2}, kKept, false, "MONITOR: storage mode 2 refused: the mode in force stays"},
        {"mode 0xFF, chosen",
         {0xFF, kStorageModeChosen},
         kKept,
         false,
         "MONITOR: storage mode 255 refused: the mode in force stays"},
        {"an unknown why",
         {1, 2},
         kKept,
         false,
         "MONITOR: storage mode 1 with an unknown reason 2 refused: the mode in force stays"},
        {"no payload", {}, kKept, false, "MONITOR: msg type 0x01 too short : 0 bytes"},
        {"three bytes", {1, kStorageModeChosen, 0}, kKept, false, "MONITOR: msg type 0x01 too long : 3 bytes"},
    };
    QByteArray printed;  // every line, for the lines' page
    for (const Case& c : cases) {
        // Each case runs under both modes in force, so a refusal is shown to keep either one and
        // not fall back to a default.
        for (const int inForce : {kStorageModeInternal, kStorageModeAlsoCard}) {
            SCOPED_TRACE(std::string(c.name) + ", mode in force " + std::to_string(inForce));
            mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, inForce);
            // The pull count sits above the low 8 bits of this value, so shifting right by 8
            // isolates it for the before-and-after comparison.
            const SysValue pullsBefore = mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS) >> 8;
            clearLog();
            parse(monitorFrame_make(MSG_SDCARD, c.payload.data(), c.payload.size()));
            KELP_COMMAND_s record{};
            // Processing the queued command here applies the mode just as the framework's thread
            // would. The parser on its own must not change the mode.
            while (KelpTask_pop(&record) > 0)
                KelpTask_process(&record);
            EXPECT_EQ(mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE), c.mode == kKept ? inForce : c.mode);
            EXPECT_EQ(mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS) >> 8,
                      pullsBefore + (c.pull ? 1 : 0));
            // Exactly one line per frame: the refusal text or the accepted command's name, never
            // both.
            EXPECT_EQ(log(), std::vector<std::string>{c.line ? c.line : "EVENT_SDCARD"});
            // The printed form of all twenty runs is gathered so one check at the end covers every
            // line produced.
            printed += printedLog();
        }
    }
    EXPECT_TRUE(everyLineHasItsRow(printed));
}

TEST_F(MonitorParser, FramesCutAcrossReceivesAreCompleted)
{
    const Bytes stream = monitorFrame_int(MSG_SERVER_PORT, 5553) + monitorFrame_byte(MSG_CCP_STARTSTOP, 1) +
                         monitorFrame_text(MSG_SERVER_IP, "10.1.2.3");
    // Every way of cutting the stream in two gives the same result.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        // The port is reset before each cut, so a 5553 left from the previous iteration cannot
        // make this one pass.
        mhSys_setValue(SYSVAL_SERVER_ADDRESS, 1, 0);
        parse(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)));
        parse(Bytes(stream.begin() + static_cast<long>(cut), stream.end()));
        EXPECT_EQ(mhSys_getValue(SYSVAL_SERVER_ADDRESS, 1), 5553) << cut;
        EXPECT_STREQ(reinterpret_cast<const char*>(mhSys_getValue(SYSVAL_SERVER_ADDRESS, 0)), "10.1.2.3") << cut;
        EXPECT_EQ(ids(posted()), (std::vector<int>{EVENT_CCP_STARTSTOP})) << cut;
    }
    // A frame still missing bytes waits.
    parse(Bytes{MSG_CCP_STARTSTOP, 0x00});
    EXPECT_EQ(MonitorTask_pendingBytes(), 2u);
    EXPECT_TRUE(posted().empty());
}

TEST_F(MonitorParser, SystemValuesAndStorageRequests)
{
    parse(monitorFrame_byte(MSG_TIME_SYNCED, 1) + monitorFrame_byte(MSG_COLLECT_PAUSE, 1) +
          monitorFrame_empty(MSG_ENGINE_PID));
    EXPECT_EQ(m_status->collectPaused, 1);
    EXPECT_EQ(uint32_t{m_status->enginePid}, static_cast<uint32_t>(getpid()));  // packed: by value
    parse(monitorFrame_byte(MSG_COLLECT_PAUSE, 0));
    EXPECT_EQ(m_status->collectPaused, 0);

    // Set beforehand so the sync frame with 0 visibly clears it.
    m_status->shutdownRequest = 1;
    parse(monitorFrame_byte(MSG_POWER_OFF_SYNC, 0));
    EXPECT_EQ(m_status->shutdownRequest, 0);
    EXPECT_EQ(FS_getPowerOffRequest(), 0);
    // A sync of 1 raises the power-off request and also pauses collection, which was unpaused just
    // above.
    parse(monitorFrame_byte(MSG_POWER_OFF_SYNC, 1));
    EXPECT_EQ(FS_getPowerOffRequest(), 1);
    EXPECT_EQ(m_status->collectPaused, 1);

    // A 40-character address: the first 31 characters reach the store, which keeps 20.
    parse(text(MSG_SERVER_IP, std::string(40, '7')));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mhSys_getValue(SYSVAL_SERVER_ADDRESS, 0))).size(), 20u);
    // Setting the server address posts no engine command.
    EXPECT_TRUE(posted().empty());
}

TEST_F(MonitorParser, SignalListsGoToTheLiveViewQueue)
{
    // The same encoded list is sent as three list kinds, which must land in the live-view queue in
    // order as commands 3, 4 and 13.
    const Bytes list = monitorSignalList_encode({{1, 100, "EngineData", "EngineSpeed", 3}});
    parse(monitorFrame_make(MSG_DBC_SIGNAL_LIST, list.data(), list.size()) +
          monitorFrame_make(MSG_POLICY_SIGNAL_LIST, list.data(), list.size()) +
          monitorFrame_make(MSG_PWR_SIGNAL_LIST, list.data(), list.size()));
    for (int expected : {3, 4, 13}) {
        VISUAL_COMMAND_s command{};
        ASSERT_EQ(visual_popQueue(&command), 1);
        EXPECT_EQ(command.command, expected);
        ASSERT_EQ(command.length, static_cast<int>(list.size()));
        // Each command carries the list bytes unchanged and its own heap block, which the test
        // frees.
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(command.data), static_cast<uint8_t*>(command.data) + command.length),
                  list);
        std::free(command.data);
    }
    EXPECT_EQ(visual_queueLength(), 0u);
}

// A list's mark follows it through the live view's queue with its list type
// and number; a mark of another type, or one too short, posts nothing.
TEST_F(MonitorParser, ListMarksFollowTheirListsIntoTheLiveViewQueue)
{
    const Bytes list = monitorSignalList_encode({{1, 100, "EngineData", "EngineSpeed", 1}});
    // A mark payload is the list type byte followed by the number as encoded by
    // monitorPayload_int, five bytes in all.
    const auto mark = [](uint8_t listType, uint32_t number) {
        const Bytes be = monitorPayload_int(number);
        Bytes payload{listType};
        payload.insert(payload.end(), be.begin(), be.end());
        return monitorFrame_make(MSG_SIGNAL_LIST_MARK, payload.data(), payload.size());
    };
    // The 4-byte mark of type 0x20 is one byte short and counts as the one too-short line. Type
    // 0x22 is an unknown list and is only logged.
    parse(monitorFrame_make(MSG_PWR_SIGNAL_LIST, list.data(), list.size()) + mark(MSG_PWR_SIGNAL_LIST, 0x01020304) +
          mark(0x22, 5) + monitorFrame_make(MSG_SIGNAL_LIST_MARK, "\x20\x00\x00\x01", 4) +
          mark(MSG_DBC_SIGNAL_LIST, 6));
    // The first entry is the power list itself; the two valid marks follow it in arrival order.
    VISUAL_COMMAND_s command{};
    ASSERT_EQ(visual_popQueue(&command), 1);
    EXPECT_EQ(command.command, VISUAL_CMD_POWER_SIGNALS);
    std::free(command.data);
    struct Expected {
        int list;
        uint32_t number;
    };
    for (const Expected e : {Expected{MSG_PWR_SIGNAL_LIST, 0x01020304}, Expected{MSG_DBC_SIGNAL_LIST, 6}}) {
        ASSERT_EQ(visual_popQueue(&command), 1);
        EXPECT_EQ(command.command, VISUAL_CMD_LIST_MARK);
        EXPECT_EQ(command.value, e.list);
        ASSERT_EQ(command.length, 4);
        uint32_t number = 0;
        // The queued number is compared in host order, so 0x01020304 must come back as the same
        // value after decoding from the payload.
        std::memcpy(&number, command.data, sizeof number);
        EXPECT_EQ(number, e.number);
        std::free(command.data);
    }
    EXPECT_EQ(visual_queueLength(), 0u);
    EXPECT_TRUE(logged("MONITOR: mark of unknown list type 0x22"));
    EXPECT_EQ(logCount("too short"), 1);
}

TEST_F(MonitorParser, EcuMenuRequestsMustStayInTheReprogrammingStore)
{
    // Requests may name a folder inside this store, a relative folder such as sd/3, or a single
    // byte, which all pass through as the command's block.
    const std::string store = zav::platform::DevicePaths::appDir() + "/reprogram";
    parse(text(MSG_ECU_MENU, store + "/server/7 42") + text(MSG_ECU_MENU, "sd/3 5") +
          monitorFrame_byte(MSG_ECU_MENU, 0xFF) + monitorFrame_byte(MSG_ECU_MENU, 0xFE));
    std::vector<Posted> got = posted();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].block, store + "/server/7 42");
    EXPECT_EQ(got[1].block, "sd/3 5");
    EXPECT_EQ(got[2].block, "\xFF");
    EXPECT_EQ(got[3].block, "\xFE");

    // Refused requests include parent steps, a folder outside the store, a missing or non-numeric
    // id, an 11-digit id, an empty folder and a doubled slash. Each one logs one refusal and posts
    // nothing.
    const char* refused[] = {"../../etc 1", "/etc/cron.d 1", "server/../../x 2",
                             "server/7",    "server/7 4x",   "server/7 12345678901",
                             " 5",          "server//7 5"};
    for (const char* request : refused)
        parse(text(MSG_ECU_MENU, request));
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(logCount("MONITOR: ECU menu refused"), 8);

    // A folder with a blank: the menu id is after the last blank.
    std::string folder;
    int menuId = 0;
    // 16 is the full length of the request text. The id is taken after the last blank, so the
    // folder keeps its inner blank and is joined to the reprogramming root.
    ASSERT_TRUE(EcuMenu_parse("pc/my package 12", 16, &folder, &menuId, nullptr));
    EXPECT_EQ(folder, EcuMenu_reprogramRoot() + "/pc/my package");
    EXPECT_EQ(menuId, 12);
}

TEST_F(MonitorParser, TestTriggerCopiesItsBytes)
{
    // The text trigger's bytes, including the 0x01, are copied into the block. The empty trigger
    // posts a command with null data.
    parse(text(MSG_TEST_TRIGGER, "AB\x01") + monitorFrame_empty(MSG_TEST_TRIGGER));
    const std::vector<Posted> got = posted();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].block, std::string("AB\x01"));
    EXPECT_EQ(got[1].id, T_TRGGR);
    EXPECT_EQ(got[1].value, 0);
}

TEST_F(MonitorParser, CanCommandsWithinTheirFrames)
{
    // Filter lists of 0, 2 and 2.8 entries, the ID filters, a send and the bit rate:
    // nothing may be read beyond its frame (the sanitizer builds check this).
    Bytes filters = {1};
    for (int i = 0; i < 2; ++i)
        filters = filters + Bytes{1, 0x23, 0x01, 0, 0};
    // The send frame holds a channel byte, a 4-byte identifier, a 4-byte length of 8 and eight
    // data bytes, 17 bytes in all.
    const Bytes send = Bytes{2} + Bytes{0x23, 0x01, 0, 0} + Bytes{8, 0, 0, 0} + Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    parse(monitorFrame_byte(MSG_CAN_FILTER_LIST, 1) + monitorFrame_make(MSG_CAN_FILTER_LIST, filters.data(), 11) +
          monitorFrame_make(MSG_CAN_FILTER_LIST, (filters + Bytes{1, 2, 3, 4}).data(), 15) +
          monitorFrame_make(MSG_STD_ID_FILTER, "\x01\x02\x23\x01\x00\x00", 6) +
          monitorFrame_make(MSG_CAN_SEND_STD, send.data(), send.size()) +
          monitorFrame_make(MSG_CAN_BITRATE, "\x01\x01", 2) + monitorFrame_byte(MSG_DISPLAY_TICK, 1));
    // The same layout with a length of 9 must be refused, because a CAN frame carries at most 8
    // data bytes.
    const Bytes tooLong = Bytes{2} + Bytes{0x23, 0x01, 0, 0} + Bytes{9, 0, 0, 0} + Bytes(8, 0);
    parse(monitorFrame_make(MSG_CAN_SEND_EXT, tooLong.data(), tooLong.size()));
    EXPECT_TRUE(logged("MONITOR: CAN send of 9 bytes refused"));
    // None of these CAN frames posts an engine command, and all of them are consumed completely.
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(MonitorTask_pendingBytes(), 0u);
}

}  // namespace
