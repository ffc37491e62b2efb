// VUT_J1979 against the scripted OBD-II ECU on the user-space bus.

#include "dat_builder.h"
#include "measure_harness.h"

using namespace zav::test;

namespace {

constexpr int kJ1979Type = 3;

class J1979App : public MeasureTest {
protected:
    std::vector<BusRecord> requests() const { return framesWithId(0x7DF); }
};

TEST_F(J1979App, SupportedPidAnswersAddRowsAndMultiFrameAnswersGetFlowControl)
{
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    writeWorkFile("j1979.dat", buildJ1979Dat());
    startApp(kJ1979Type);
    EXPECT_EQ(int{m_status->j1979State}, APP_STATE_OPERATING);
    EXPECT_TRUE(logged("jDiagMode : J1979"));
    advance(70 * 40);

    const std::vector<BusRecord> sent = requests();
    ASSERT_GE(sent.size(), 30u);
    // Rows 0-8 first, one every 70 ms.
    const std::vector<std::vector<uint8_t>> fixed = {
        {0x02, 0x01, 0x00}, {0x02, 0x01, 0x20}, {0x02, 0x01, 0x40}, {0x03, 0x02, 0x02}, {0x03, 0x02, 0x00},
        {0x03, 0x02, 0x20}, {0x03, 0x02, 0x40}, {0x01, 0x03, 0x00}, {0x01, 0x07, 0x00},
    };
    for (size_t i = 0; i < fixed.size(); ++i) {
        EXPECT_EQ(sent[i].data, bytes8(fixed[i])) << i;
        if (i < 8) {  // row 8 waits for the multi-frame answer to row 7
            EXPECT_EQ(sent[i].atMs, static_cast<int64_t>(70 * (i + 1))) << i;
        }
    }
    // The answer 06 41 00 BE 1F A8 13 to row 0 added PIDs 01 03 04 05 06 07 0C
    // 0D 0E 0F 10 11 13 15 1C 1F 20, polled after the fixed rows.
    const std::vector<uint8_t> learned = {0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D, 0x0E,
                                          0x0F, 0x10, 0x11, 0x13, 0x15, 0x1C, 0x1F, 0x20};
    for (size_t i = 0; i < learned.size(); ++i)
        EXPECT_EQ(sent[fixed.size() + i].data, bytes8({0x02, 0x01, learned[i]})) << i;
    EXPECT_EQ(framesWithId(0x7E8).front().data, bytes8({0x06, 0x41, 0x00, 0xBE, 0x1F, 0xA8, 0x13}));

    // Mode 03 (three stored codes, 8 bytes) came as a first frame: flow control on 0x7E0.
    const std::vector<BusRecord> flowControl = framesWithId(0x7E0);
    ASSERT_EQ(flowControl.size(), 1u);
    EXPECT_EQ(flowControl[0].data, bytes8({0x30}));
    EXPECT_FALSE(logged("J0019"));
    EXPECT_FALSE(logged("J0017"));
    EXPECT_EQ(int{m_status->j1979State}, APP_STATE_OPERATING);
}

TEST_F(J1979App, SilentEcuRequestsGoOnAndFirstAnswerIsMissedOncePerCycle)
{
    DiagEcuConfig ecu;
    ecu.silent = true;
    ScriptedEcu_addDiagEcu(ecu);
    writeWorkFile("j1979.dat", buildJ1979Dat());
    startApp(kJ1979Type);
    // Nothing learned: each cycle is rows 0-8, and row 0 follows row 8 at
    // once, 70 ms later like any other request.
    advance(3 * 700);
    const std::vector<BusRecord> sent = requests();
    ASSERT_EQ(sent.size(), 30u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 70) << i;
    EXPECT_EQ(sent[9].data, sent[0].data);
    EXPECT_EQ(logCount(" [ERR_CODE:J0019]First Message No response"), 4);
    EXPECT_EQ(int{m_status->j1979State}, APP_STATE_ERROR);
}

// A healthy ECU: the scan runs through its learned rows cycle after cycle and
// the state never shows Error, not even where a cycle ends.
TEST_F(J1979App, AHealthyScanNeverReportsError)
{
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    writeWorkFile("j1979.dat", buildJ1979Dat());
    startApp(kJ1979Type);
    int errorMs = 0;
    for (int ms = 0; ms < 12000; ++ms) {
        advance(1);
        errorMs += m_status->j1979State == APP_STATE_ERROR;
    }
    EXPECT_EQ(errorMs, 0);
    size_t cycles = 0;
    for (const BusRecord& frame : requests())
        cycles += frame.data == bytes8({0x02, 0x01, 0x00});
    EXPECT_GE(cycles, 3u);
}

// Learned rows live for one cycle: a PID the ECU stops supporting is asked
// for until the cycle ends and never after.
TEST_F(J1979App, RowsOfAPidTheEcuStopsSupportingAreDroppedAtTheNextCycle)
{
    const int full = ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    writeWorkFile("j1979.dat", buildJ1979Dat());
    startApp(kJ1979Type);
    advance(5000);
    const auto askedFor = [this](uint8_t pid, size_t from) {
        const std::vector<BusRecord> sent = requests();
        size_t n = 0;
        for (size_t i = from; i < sent.size(); ++i)
            n += sent[i].data == bytes8({0x02, 0x01, pid});
        return n;
    };
    ASSERT_GT(askedFor(0x0C, 0), 0u);
    ScriptedEcu_remove(full);
    DiagEcuConfig lessPids;
    lessPids.unsupportedPids = {0x0C};
    ScriptedEcu_addDiagEcu(lessPids);
    advance(9000);
    // From the first cycle that began after the change on, 0x0C is gone and
    // the other learned PIDs stay.
    const std::vector<BusRecord> sent = requests();
    size_t cycleStart = 0;
    while (cycleStart < sent.size() &&
           (sent[cycleStart].atMs <= 5000 || sent[cycleStart].data != bytes8({0x02, 0x01, 0x00})))
        ++cycleStart;
    ASSERT_LT(cycleStart, sent.size());
    EXPECT_EQ(askedFor(0x0C, cycleStart), 0u);
    EXPECT_GT(askedFor(0x0D, cycleStart), 0u);
}

TEST_F(J1979App, PendingAnswerHoldsTheRequestsUntilTheEcuAnswers)
{
    DiagEcuConfig ecu;
    ecu.pendingPids = {0x00};
    ecu.pendingMs = 1000;
    ScriptedEcu_addDiagEcu(ecu);
    writeWorkFile("j1979.dat", buildJ1979Dat());
    startApp(kJ1979Type);
    advance(900);
    ASSERT_EQ(requests().size(), 1u);  // 03 7F 01 78 stopped the requests
    EXPECT_EQ(framesWithId(0x7E8).front().data, bytes8({0x03, 0x7F, 0x01, 0x78}));
    advance(300);
    const std::vector<BusRecord> sent = requests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1].atMs, 70 + 1000 + 70);  // the answer at 1 s, the next request 70 ms later
}

TEST_F(J1979App, FileErrors)
{
    struct Case {
        const char* name;
        bool present;
        uint8_t kind;
        const char* line;
    };
    const Case cases[] = {
        {"missing", false, 0, " [ERR_CODE:J0003]j1979.dat file open Error "},
        {"diagnostic kind", true, 0xF1, " [ERR_CODE:J0007]DiagMode invali in j1979.datd"},
    };
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        m_frames.clear();
        std::filesystem::remove(host("./j1979.dat"));
        if (c.present)
            writeWorkFile("j1979.dat", buildJ1979Dat(c.kind));
        startApp(kJ1979Type);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(int{m_status->j1979State}, APP_STATE_ERROR);
        advance(1000);
        EXPECT_TRUE(requests().empty());
        stopApp(kJ1979Type);
    }
}

TEST_F(J1979App, TerminateStopsTheTimersAndTheRegistrations)
{
    ScriptedEcu_addDiagEcu(DiagEcuConfig{});
    writeWorkFile("j1979.dat", buildJ1979Dat());
    startApp(kJ1979Type);
    advance(500);
    EXPECT_EQ(mhCan_getType_dc(0, kDtcChannel, 0x7E8), 3);
    stopApp(kJ1979Type);
    EXPECT_TRUE(logged("J1979TimerFlag: 11"));
    EXPECT_EQ(int{m_status->j1979State}, APP_STATE_STOP);
    const size_t before = m_frames.size();
    advance(5000);
    EXPECT_EQ(m_frames.size(), before);
    EXPECT_EQ(mhCan_getType_dc(0, kDtcChannel, 0x7E8), -1);
}

}  // namespace
