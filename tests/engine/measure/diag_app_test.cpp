// VUT_DIAG against the scripted diagnostic ECU on the user-space bus.

#include "dat_builder.h"
#include "measure_harness.h"

using namespace zav::test;

namespace {

// The application type passed to startApp and stopApp for the diagnostic application.
constexpr int kDiagType = 4;

class DiagApp : public MeasureTest {
protected:
    void writeDiag(const std::vector<DiagRowSpec>& rows) { writeWorkFile("diag.dat", buildDiagDat(rows, "DEMO ECU")); }
    std::vector<BusRecord> requests() const { return framesWithId(0x7E0); }
};

// The first data byte of each row is the single-frame length, 3, followed by service 0x22 and a
// two-byte identifier.
const std::vector<DiagRowSpec> kVinAndRpm = {
    {0x7E0, {0x03, 0x22, 0xF1, 0x90}},  // VIN: 20 bytes, a first frame and two consecutive frames
    {0x7E0, {0x03, 0x22, 0xF4, 0x0C}},  // engine speed: a single frame
};

TEST_F(DiagApp, RequestsFollowTheTableWithFlowControlForMultiFrameAnswers)
{
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    writeDiag(kVinAndRpm);
    startApp(kDiagType);
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_OPERATING);
    // Compares exactly 8 bytes of diagMessage, the length of "DEMO ECU", so the block needs no
    // terminator.
    EXPECT_STREQ(std::string(m_status->diagMessage, 8).c_str(), "DEMO ECU");
    EXPECT_TRUE(logged("dDiagMode : DIAG ORVA"));
    EXPECT_TRUE(logged("DIAGChannel baudrate set : 500kbps"));
    EXPECT_EQ(VirtualBus_bitRate(kDtcChannel), 0);
    // 3300 ms covers the 3 s start delay, the VIN exchange and the next row with its answer.
    advance(3300);

    // The opening request at once, the first row after 3 s, the flow control
    // for the VIN's first frame, then the next row 70 ms after the answer.
    const std::vector<BusRecord> opening = framesWithId(0x7DF);
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening[0].atMs, 0);
    EXPECT_EQ(opening[0].data, bytes8({0x02, 0x10, 0x81}));
    const std::vector<BusRecord> sent = requests();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].atMs, 3000);
    EXPECT_EQ(sent[0].data, bytes8({0x03, 0x22, 0xF1, 0x90}));
    // Flow control goes out on the request identifier, 0x7E8 − 8 = 0x7E0, so it appears in
    // requests() between the two rows.
    EXPECT_EQ(sent[1].data, bytes8({0x30}));  // flow control on 0x7E8 - 8
    EXPECT_EQ(sent[2].data, bytes8({0x03, 0x22, 0xF4, 0x0C}));
    const std::vector<BusRecord> answers = framesWithId(0x7E8);
    ASSERT_GE(answers.size(), 4u);
    // 0x10 0x14 announces 20 bytes. Six of them come in this first frame, leaving 14 for two
    // consecutive frames of 7 (0x21 and 0x22).
    EXPECT_EQ(answers[0].data, bytes8({0x10, 0x14, 0x62, 0xF1, 0x90, 'K', 'M', 'H'}));
    EXPECT_EQ(answers[1].data[0], 0x21);
    EXPECT_EQ(answers[2].data[0], 0x22);
    // The next row is timed from the last consecutive frame, not from the request or the first
    // frame.
    EXPECT_EQ(sent[2].atMs - answers[2].atMs, 70);
    EXPECT_EQ(answers[3].data[1], 0x62);
    // The table starts again after its last row.
    EXPECT_GE(sent.size(), 5u);
    // sent[3] is row 0 again, because the table wraps after its last row.
    EXPECT_EQ(sent[3].data, bytes8({0x03, 0x22, 0xF1, 0x90}));
    EXPECT_FALSE(logged("D0017"));
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_OPERATING);
}

TEST_F(DiagApp, ResponsePendingExtendsTheWaitToFiveSeconds)
{
    DiagEcuConfig ecu;
    // 0xF40C matches the identifier bytes of the engine-speed row. That request gets 0x7F 0x22
    // 0x78 (response pending), and the real answer comes 4000 ms later.
    ecu.pendingDids = {0xF40C};
    ecu.pendingMs = 4000;
    ScriptedEcu_addDiagEcu(ecu);
    writeDiag({{0x7E0, {0x03, 0x22, 0xF4, 0x0C}}});
    startApp(kDiagType);
    advance(3100);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(framesWithId(0x7E8).back().data, bytes8({0x03, 0x7F, 0x22, 0x78}));
    // 3100 + 3800 = 6900 ms in total, which is 3900 ms after the request at 3000, just before the
    // 4 s answer.
    advance(3800);  // 4 s after the request: still waiting, nothing sent
    EXPECT_EQ(requests().size(), 1u);
    advance(400);  // the answer 4 s after the request, the next request 70 ms later
    const std::vector<BusRecord> sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // The answer comes 4000 ms after the request, inside the extended wait, and the next request
    // follows 70 ms after it.
    EXPECT_EQ(sent[1].atMs - sent[0].atMs, 4000 + 70);
    EXPECT_FALSE(logged("D0017"));
}

TEST_F(DiagApp, PendingLongerThanFiveSecondsTimesOut)
{
    DiagEcuConfig ecu;
    ecu.pendingDids = {0xF40C};
    ecu.pendingMs = 7000;
    ScriptedEcu_addDiagEcu(ecu);
    writeDiag({{0x7E0, {0x03, 0x22, 0xF4, 0x0C}}});
    startApp(kDiagType);
    // At 7990 ms the request sent at 3000 has waited 4990 ms. The next 30 ms pass 5000 ms, while
    // the answer is due only at 10000 ms.
    advance(3000 + 4990);
    EXPECT_FALSE(logged("D0017"));
    advance(30);
    EXPECT_EQ(logCount(" [ERR_CODE:D0017]No response from the ECU. Check the connection"), 1);
    EXPECT_EQ(logCount(" [ERR_CODE:D0012]No Response 1 times' "), 1);
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_ERROR);
}

TEST_F(DiagApp, SilentEcuFirstRequestIsTriedFourTimesThenNothingIsSent)
{
    DiagEcuConfig ecu;
    ecu.silent = true;
    ScriptedEcu_addDiagEcu(ecu);
    writeDiag(kVinAndRpm);
    startApp(kDiagType);
    advance(30000);
    const std::vector<BusRecord> sent = requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].atMs, 3000);
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].data, sent[0].data);
        // Each retry comes 1500 + 70 = 1570 ms after the one before, so the tries go out at 3000,
        // 4570, 6140 and 7710 ms, and nothing follows up to 30 s.
        EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 1500 + 70);
    }
    EXPECT_EQ(logCount("D0017"), 4);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(logCount(" [ERR_CODE:D0012]No Response " + std::to_string(n) + " times' "), 1) << n;
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_ERROR);
}

TEST_F(DiagApp, AnswerFromAnotherIdentifierIsAnError)
{
    DiagEcuConfig ecu;
    ecu.answerOnWrongId = true;
    ScriptedEcu_addDiagEcu(ecu);
    writeDiag(kVinAndRpm);
    startApp(kDiagType);
    advance(3100);
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_ERROR);
    // The frame on the other identifier is not taken as the answer. The application errs at once,
    // and D0017 follows only after the timeout.
    EXPECT_EQ(requests().size(), 1u);  // the wrong answer does not move the table on
    advance(1500);
    EXPECT_TRUE(logged("D0017"));
}

// One bad diag.dat: whether to write it, its bytes, and the log line it must produce.
struct FileCase {
    const char* name;
    bool present;
    std::string bytes;
    const char* line;
};

TEST_F(DiagApp, FileErrorsKeepTheErrorStateAndSendNoRequests)
{
    // The cases are no file, kind 0xF0 in place of 0xF1, and a count byte of 201 with only two
    // rows written.
    const FileCase cases[] = {
        {"missing", false, "", " [ERR_CODE:D0003]diag.dat file open Error "},
        {"OBD-II kind", true, buildDiagDat(kVinAndRpm, "X", 0x20, 1, 0xF0),
         " [ERR_CODE:D0007]DiagMode invalid in diag.dat"},
        {"201 requests", true, buildDiagDat(kVinAndRpm, "X", 0x20, 1, 0xF1, 201),
         "request count 201 above 200 refused"},
    };
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        m_frames.clear();
        // Each case starts without diag.dat, so the previous case's file cannot carry over.
        std::filesystem::remove(host("./diag.dat"));
        if (c.present)
            writeWorkFile("diag.dat", c.bytes);
        startApp(kDiagType);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(int{m_status->diagState}, APP_STATE_ERROR);
        advance(10000);
        EXPECT_TRUE(requests().empty());  // an empty table sends nothing
        stopApp(kDiagType);
        EXPECT_EQ(int{m_status->diagState}, APP_STATE_STOP);
    }
}

TEST_F(DiagApp, ShortFileIsReadAsFarAsItGoes)
{
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    std::string bytes = buildDiagDat(kVinAndRpm, "DEMO ECU");
    // 100 bytes keeps the header and both rows (3 + 2 × 10 = 23 bytes) but cuts off the name at
    // 2603 and the fields after it, yet requests still go out after 3 s.
    bytes.resize(100);
    writeWorkFile("diag.dat", bytes);
    startApp(kDiagType);
    EXPECT_TRUE(logged("[ERR] diag.dat read error ") || logged(" diag.dat read error "));
    advance(3100);
    EXPECT_FALSE(requests().empty());
}

TEST_F(DiagApp, SlowProtocolLeavesTheBitRateAndTerminateFreesEverything)
{
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    // The bit rate is set to 3 before the start. With protocol 44 and data rate 4 it stays 3,
    // whereas the default file's run reads back 0.
    VirtualBus_setBitRate(kDtcChannel, 3);
    writeWorkFile("diag.dat", buildDiagDat(kVinAndRpm, "DEMO ECU", 44, 4));
    startApp(kDiagType);
    EXPECT_TRUE(logged("DIAGChannel baudrate set : 100kbps"));
    EXPECT_EQ(VirtualBus_bitRate(kDtcChannel), 3);
    advance(3200);
    stopApp(kDiagType);
    EXPECT_TRUE(logged("DIAG STOP BY SERVER OR BUTTON"));
    EXPECT_TRUE(logged("CANtimeoutTimerFlag: "));
    EXPECT_TRUE(logged("DiagTimerFlag: "));
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_STOP);
    const size_t before = m_frames.size();
    advance(10000);
    // 10 s with no new frame shows that no timer fires after the stop.
    EXPECT_EQ(m_frames.size(), before);  // no timer is left
    EXPECT_EQ(mhCan_getType_dc(0, kDtcChannel, 0x7E8), -1);
}

}  // namespace
