// VUT_CCP against the scripted CCP and XCP slaves on the user-space bus.

#include "dat_builder.h"
#include "measure_harness.h"

using namespace zav::test;

namespace {

// Application type handed to startApp and stopApp to run and stop the CCP application.
constexpr int kCcpType = 2;

// The CCP items sent on CRO 0x700 in this order; byte 1 of each is a counter running 1 to 9, and
// commands(0x700) below compares first bytes against this order.
std::vector<CcpItemSpec> ccpSetting()
{
    const uint16_t cro = 0x700;
    return {
        {cro, {0x01, 0x01, 0x00, 0x00}},                          // CONNECT
        {cro, {0x1B, 0x02, 0x02, 0x01}},                          // GET_CCP_VERSION
        {cro, {0x14, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01}},  // GET_DAQ_SIZE list 0
        {cro, {0x15, 0x04, 0x00, 0x00, 0x00}},                    // SET_DAQ_PTR 0/0/0
        {cro, {0x16, 0x05, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00}},  // WRITE_DAQ 2 bytes at 0x1000
        {cro, {0x16, 0x06, 0x01, 0x00, 0x00, 0x00, 0x10, 0x02}},  // WRITE_DAQ 1 byte at 0x1002
        {cro, {0x06, 0x07, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01}},  // START_STOP prepare list 0
        {cro, {0x08, 0x08, 0x01}},                                // START_STOP_ALL start
        {cro, {0x0D, 0x09}},                                      // GET_S_STATUS
    };
}

// The XCP items sent on 0x710, eleven commands whose first bytes the tests compare in order.
std::vector<CcpItemSpec> xcpSetting()
{
    const uint16_t cmd = 0x710;
    return {
        {cmd, {0xFF, 0x00}},                                      // CONNECT
        {cmd, {0xD6}},                                            // FREE_DAQ
        {cmd, {0xD5, 0x00, 0x01, 0x00}},                          // ALLOC_DAQ 1
        {cmd, {0xD4, 0x00, 0x00, 0x00, 0x01}},                    // ALLOC_ODT
        {cmd, {0xD3, 0x00, 0x00, 0x00, 0x00, 0x02}},              // ALLOC_ODT_ENTRY
        {cmd, {0xE2, 0x00, 0x00, 0x00, 0x00, 0x00}},              // SET_DAQ_PTR
        {cmd, {0xE1, 0xFF, 0x01, 0x00, 0x03, 0x10, 0x00, 0x00}},  // WRITE_DAQ 0x1003
        {cmd, {0xE1, 0xFF, 0x01, 0x00, 0x04, 0x10, 0x00, 0x00}},  // WRITE_DAQ 0x1004
        {cmd, {0xE0, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},  // SET_DAQ_LIST_MODE
        {cmd, {0xDE, 0x02, 0x00, 0x00}},                          // START_STOP_DAQ_LIST select
        {cmd, {0xDD, 0x01}},                                      // START_STOP_SYNCH start selected
    };
}

// Channel 1 at 1 Mbit/s, sending on 0x700 and 0x710 and receiving on 0x701 and 0x711; the flags
// pick the protocols: 0x09 runs CCP and XCP, 0x01 only CCP, 0x00 none and gives C0018.
CcpChannelSpec channel1(uint8_t flags)
{
    CcpChannelSpec ch;
    ch.bitRate = 1000000;
    ch.tx = {0x700, 0x710};
    ch.rx = {0x701, 0x711};
    ch.flags = flags;
    ch.daq[0][0] = 1;      // A1: stop parameter
    ch.daq[2][0] = 0x700;  // A3: CCP
    ch.daq[3][0] = 0x710;  // A4: XCP
    ch.daq[4][0] = 0x701;  // A5
    ch.daq[5][0] = 0x711;  // A6
    return ch;
}

// Builds ccp.dat with channel 2 disabled and only the first two of four setting lists filled; the
// two overrides go to buildCcpDat and are used below to make files whose counts exceed the
// application's tables.
std::string ccpDat(uint8_t flags, int txCountOverride = -1, int itemCountOverride = -1)
{
    const std::vector<CcpItemSpec> settings[4] = {ccpSetting(), xcpSetting(), {}, {}};
    CcpChannelSpec ch2;
    ch2.enable = 0;
    return buildCcpDat(channel1(flags), ch2, settings, "DEMO ENGINE", txCountOverride, itemCountOverride);
}

class CcpApp : public MeasureTest {
protected:
    // The CCP slave takes the config as given; the XCP one is forced onto 0x710/0x711 with first
    // PID 0x40 to match channel1, so callers only set failure behaviour.
    void addSlaves(CcpSlaveConfig ccp = {}, CcpSlaveConfig xcp = {})
    {
        ScriptedEcu_addCcpSlave(ccp);
        xcp.xcp = true;
        xcp.commandId = 0x710;
        xcp.answerId = 0x711;
        xcp.firstPid = 0x40;
        ScriptedEcu_addCcpSlave(xcp);
    }
    // Commands the application sent on an identifier, as (first byte) list.
    std::vector<uint8_t> commands(uint32_t id) const
    {
        std::vector<uint8_t> out;
        for (const BusRecord& frame : framesWithId(id))
            out.push_back(frame.data[0]);
        return out;
    }
};

TEST_F(CcpApp, BothSettingsRunInOrderThenTheEcusRunFreeWithTheirFirstPids)
{
    addSlaves();
    writeWorkFile("ccp.dat", ccpDat(0x09));
    startApp(kCcpType);
    // Right after start the items are not yet answered, so the state is still setting; it turns to
    // acquisition once they are.
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_SETTING);
    EXPECT_TRUE(logged("Ch1_CCP_MODE: ENABLE"));
    EXPECT_TRUE(logged("Ch1_XCP_MODE: ENABLE"));
    EXPECT_TRUE(logged("Ch2_CCP_MODE:DISABLE"));
    EXPECT_TRUE(logged("   Ch2XCPSetState:COMPLETE"));
    // 9 is the number of items in ccpSetting.
    EXPECT_TRUE(logged("CCPSettingChannel1.RecordItemCount:9"));
    EXPECT_TRUE(logged("Channel1 baudrate set : 1000kbps"));
    EXPECT_TRUE(logged("RxID[2] : 0701"));
    EXPECT_FALSE(logged("Could not send Diagnostic Trable Code"));  // a list without a range is a success
    EXPECT_EQ(VirtualBus_bitRate(kCcpChannel), 1);
    advance(200);

    // Within 200 ms each protocol's items went out once each, in list order.
    EXPECT_EQ(commands(0x700), (std::vector<uint8_t>{0x01, 0x1B, 0x14, 0x15, 0x16, 0x16, 0x06, 0x08, 0x0D}));
    EXPECT_EQ(commands(0x710),
              (std::vector<uint8_t>{0xFF, 0xD6, 0xD5, 0xD4, 0xD3, 0xE2, 0xE1, 0xE1, 0xE0, 0xDE, 0xDD}));
    EXPECT_TRUE(logged("Ch1 CCP Setting complete"));
    EXPECT_TRUE(logged("Ch1 XCP Setting complete"));
    EXPECT_TRUE(logged("start FREE_MODE by CH1 XCP"));
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);

    // Ch1 CCP's list starts at row 0, Ch1 XCP's at row 4.
    std::string expected(128, '\xFF');
    // FirstPid.dat is 8-byte rows filled with 0xFF; offset 32 is row 4 (4 x 8) and holds the XCP
    // slave's first PID 0x40, offset 0 the 0x10 that starts the CCP slave's DAQ frames.
    expected[0] = 0x10;
    expected[32] = 0x40;
    EXPECT_EQ(readFile(host("./FirstPid.dat")), expected);
    EXPECT_TRUE(logged("FIRST_PID[00][0~7] : 10 FF FF FF FF FF FF FF"));
    EXPECT_TRUE(logged("FIRST_PID[04][0~7] : 40 FF FF FF FF FF FF FF"));

    // The DAQ messages keep coming: no watchdog error.
    advance(5000);
    EXPECT_FALSE(logged("C0019"));
    // DAQ frames are counted by first byte; over 400 each in 5 s shows both slaves kept sending
    // throughout.
    size_t ccpDaq = 0, xcpDaq = 0;
    for (const BusRecord& frame : framesWithId(0x701))
        ccpDaq += frame.data[0] == 0x10;
    for (const BusRecord& frame : framesWithId(0x711))
        xcpDaq += frame.data[0] == 0x40;
    EXPECT_GT(ccpDaq, 400u);
    EXPECT_GT(xcpDaq, 400u);
    // 2 here and -1 after stop in the terminate test show 0x701 is registered only while the
    // application runs.
    EXPECT_EQ(mhCan_getType_dc(0, kCcpChannel, 0x701), 2);
}

TEST_F(CcpApp, ErrorReturnCodeRestartsTheSetting)
{
    CcpSlaveConfig ccp;
    // The slave answers GET_CCP_VERSION once with code 0x30; the application logs C0004 once and
    // starts again from CONNECT, so both commands appear twice before the rest.
    ccp.failCommand = 0x1B;
    ccp.failCode = 0x30;
    ccp.failTimes = 1;
    addSlaves(ccp);
    writeWorkFile("ccp.dat", ccpDat(0x01));
    startApp(kCcpType);
    advance(200);
    EXPECT_EQ(logCount(" [ERR_CODE:C0004]Invalid data received 1 times' "), 1);
    EXPECT_EQ(logCount("ReturnCode: 0x30 unknown command C3 (FAULT)"), 1);
    EXPECT_EQ(commands(0x700),
              (std::vector<uint8_t>{0x01, 0x1B, 0x01, 0x1B, 0x14, 0x15, 0x16, 0x16, 0x06, 0x08, 0x0D}));
    EXPECT_TRUE(logged("start FREE_MODE by CH1 CCP"));
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);
}

TEST_F(CcpApp, StartStopAllAcceptsDaqListInitRequest)
{
    CcpSlaveConfig ccp;
    // START_STOP_ALL answered once with code 0x22 still counts as success: no C0004, and the
    // channel reaches free mode.
    ccp.failCommand = 0x08;
    ccp.failCode = 0x22;
    ccp.failTimes = 1;
    addSlaves(ccp);
    writeWorkFile("ccp.dat", ccpDat(0x01));
    startApp(kCcpType);
    advance(200);
    EXPECT_FALSE(logged("C0004"));
    EXPECT_TRUE(logged("start FREE_MODE by CH1 CCP"));
}

// With no ECU answering, the first item goes again every 1.5 s for as long
// as it takes (the time-out lines are limited: the first five, then one a
// minute); an ECU switched on later gets it and the setting runs through.
TEST_F(CcpApp, SilentEcuGetsTheFirstItemEveryOneAndAHalfSecondsUntilItAnswers)
{
    CcpSlaveConfig silent;
    silent.silent = true;
    const int off = ScriptedEcu_addCcpSlave(silent);
    writeWorkFile("ccp.dat", ccpDat(0x01));
    startApp(kCcpType);
    // Sends fall at 0, 1500, ..., 61500 ms: 61500 / 1500 = 41 intervals, so 42 frames, each the
    // same first item.
    advance(61500);
    const std::vector<BusRecord> sent = framesWithId(0x700);
    ASSERT_EQ(sent.size(), 42u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].atMs, static_cast<int64_t>(1500 * i));
        EXPECT_EQ(sent[i].data, sent[0].data);
    }
    // The limiter passes the first five time-out lines and one more after a minute, so 6 C0017
    // lines; of the C0009 counts the 5th passes, the 6th is held back and the 40th gets through.
    EXPECT_EQ(logCount("[ERR_CODE:C0017]No response from the ECU. Check the connection"), 6);
    EXPECT_EQ(logCount(" [ERR_CODE:C0009]No Response 5 times' "), 1);
    EXPECT_EQ(logCount(" [ERR_CODE:C0009]No Response 6 times' "), 0);
    EXPECT_EQ(logCount(" [ERR_CODE:C0009]No Response 40 times' "), 1);
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ERROR);

    // An answering slave replaces the silent one; the next repeat at 63000 ms falls inside the
    // 1600 ms advance, and the setting then runs through.
    ScriptedEcu_remove(off);
    ScriptedEcu_addCcpSlave(CcpSlaveConfig{});
    advance(1600);
    EXPECT_EQ(commands(0x700).size(), 42u + 1 + 8);  // the repeated CONNECT, then items 1-8
    EXPECT_TRUE(logged("start FREE_MODE by CH1 CCP"));
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);
}

TEST_F(CcpApp, WatchdogReportsMissingDaqMessagesEveryThreeSeconds)
{
    CcpSlaveConfig ccp;
    // A 1000 s DAQ period means no DAQ message arrives during the test.
    ccp.daqPeriodMs = 1000000;
    addSlaves(ccp);
    writeWorkFile("ccp.dat", ccpDat(0x01));
    startApp(kCcpType);
    advance(100);
    ASSERT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);
    advance(9000);
    // 9000 ms without DAQ messages gives three reports, one per 3 s, and the state moves to error.
    EXPECT_EQ(logCount(" [ERR_CODE:C0019]DAQ no response"), 3);
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ERROR);
}

TEST_F(CcpApp, TerminateStopsTheEcusAndFreesTheTimers)
{
    addSlaves();
    writeWorkFile("ccp.dat", ccpDat(0x09));
    startApp(kCcpType);
    advance(300);
    ASSERT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);
    // Setting and acquisition frames are dropped so m_frames[0] is the first stop command.
    m_frames.clear();
    stopApp(kCcpType);
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_STOP);
    advance(1);  // the two stop commands share the channel: the second follows the first
    ASSERT_GE(m_frames.size(), 2u);
    EXPECT_EQ(m_frames[0].id, 0x700u);
    // CCP stops with START_STOP_ALL, byte 1 being 0x01; XCP with 0xDD alone, without the 0x01 its
    // start carried.
    EXPECT_EQ(m_frames[0].data, bytes8({0x08, 0x01}));
    EXPECT_EQ(m_frames[1].id, 0x710u);
    EXPECT_EQ(m_frames[1].data, bytes8({0xDD}));
    advance(100);
    m_frames.clear();
    // Ten seconds with no frames and no C0019 shows neither the slaves' DAQ nor the watchdog is
    // still running.
    advance(10000);
    EXPECT_TRUE(m_frames.empty());  // the ECUs stopped, no timer of ours is left
    EXPECT_FALSE(logged("C0019"));
    EXPECT_EQ(mhCan_getType_dc(0, kCcpChannel, 0x701), -1);
}

TEST_F(CcpApp, FileErrorsLeaveTheErrorStateAndSendNothing)
{
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        const char* line;
    };
    std::string obd = ccpDat(0x09);
    // Overwriting the first byte with 0xF0 changes the file's kind, which the application refuses
    // with the DiagMode error.
    obd[0] = static_cast<char>(0xF0);
    const Case cases[] = {
        {"missing", false, "", " [ERR_CODE:C0003]ccp.dat file open Error "},
        {"OBD-II kind", true, obd, " [ERR_CODE:C0007]DiagMode invalid in ccp.dat"},
        {"6 transmit identifiers", true, ccpDat(0x09, 6), "ccp.dat: transmit identifier count exceeds its table"},
        {"1801 items", true, ccpDat(0x09, -1, 1801), "ccp.dat: setting item count exceeds its table"},
        {"no protocol", true, ccpDat(0x00), " [ERR_CODE:C0018]No protocol in ccp.dat"},
    };
    addSlaves();
    // Each case deletes any earlier ccp.dat and clears log and frames, and stopApp ends it, so no
    // case sees another's state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        m_frames.clear();
        std::filesystem::remove(host("./ccp.dat"));
        if (c.present)
            writeWorkFile("ccp.dat", c.bytes);
        startApp(kCcpType);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ERROR);
        advance(2000);
        // Two seconds on, nothing went out on CRO 0x700: a refused file never starts the setting.
        EXPECT_TRUE(framesWithId(0x700).empty());
        stopApp(kCcpType);
    }
}

}  // namespace
