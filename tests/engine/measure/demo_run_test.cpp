// The demo: the generator's ccp.dat, diag.dat and j1979.dat, the demo set of
// scripted ECUs and all three applications at once. Once on the manual clock
// (states, the live-view feed), once as a real engine run whose car logs an
// independent reader (Python, written from the file format alone) checks.

#include "measure_harness.h"

#include "support/demo_measure_files.h"

#include "common/status_block.h"
#include "engine/visual/visual_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#elif !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

using namespace zav::test;

namespace {

void generateDemoFiles(const std::string& folder)
{
    ASSERT_EQ(writeDemoMeasureFiles(QString::fromStdString(folder)), QString());
}

class DemoRun : public MeasureTest {
protected:
    void SetUp() override
    {
        MeasureTest::SetUp();
        sysValues_setPolicySource([](int index) -> SysValue {
            switch (index) {
            case POLICY_CCP1_CHANNEL:
                return kDemoCcpChannel;
            case POLICY_CCP2_CHANNEL:
                return 255;
            case POLICY_DTC_CHANNEL:
                return kDemoDiagChannel;
            default:
                return 0;
            }
        });
        generateDemoFiles(host("."));
        ScriptedEcu_addDemoSet();
        visual_clearQueue();
    }
    void TearDown() override
    {
        visual_clearQueue();
        MeasureTest::TearDown();
    }

    // Takes every command waiting for the live-view sender: how many of each.
    static std::map<int, int> takeLiveViewCommands()
    {
        std::map<int, int> commands;
        VISUAL_COMMAND_s command{};
        while (visual_popQueue(&command)) {
            ++commands[command.command];
            if (command.command == VISUAL_CMD_POWER_FRAME && command.data) {
                auto* record = static_cast<VISUAL_FRAME_RECORD*>(command.data);
                std::free(record->minimum);
                std::free(record->maximum);
            }
            std::free(command.data);
        }
        return commands;
    }
};

TEST_F(DemoRun, AllThreeApplicationsMeasureTogetherAndFeedTheLiveView)
{
    startApp(2);
    startApp(3);
    startApp(4);
    advance(5000);
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);
    EXPECT_EQ(int{m_status->j1979State}, APP_STATE_OPERATING);
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_OPERATING);
    EXPECT_TRUE(logged("start FREE_MODE by CH1 XCP"));
    EXPECT_FALSE(logged("C0006"));
    // The diagnostic application's requests were answered on the shared channel.
    EXPECT_FALSE(framesWithId(0x7E0).empty());

    // CCP/XCP traffic goes to the live view as command 10, OBD-II as 8.
    std::map<int, int> commands = takeLiveViewCommands();
    EXPECT_GT(commands[VISUAL_CMD_CCP_FRAME], 400);
    EXPECT_GT(commands[VISUAL_CMD_J1979_FRAME], 40);
}

// The operator's CCP/XCP Stop and then Start (the status page's popup),
// again and again: each start sets both ECUs up again, and their DAQ
// messages come again to the bus, to storage as CCP/XCP records and to the
// live view; each stop ends them.
TEST_F(DemoRun, CcpXcpStoppedAndStartedAgainMeasuresAgain)
{
    startApp(3);
    startApp(4);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        startApp(2);
        advance(500);
        ASSERT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);
        m_frames.clear();
        visual_clearQueue();
        const uint64_t storedBefore = FS_queuedRecords(CARLOG_CXCP);
        advance(1000);
        size_t ccpDaq = 0, xcpDaq = 0;
        for (const BusRecord& frame : framesWithId(0x701))
            ccpDaq += frame.data[0] == 0x10;
        for (const BusRecord& frame : framesWithId(0x711))
            xcpDaq += frame.data[0] == 0x40;
        EXPECT_GE(ccpDaq, 90u);  // one each 10 ms
        EXPECT_GE(xcpDaq, 90u);
        EXPECT_GE(FS_queuedRecords(CARLOG_CXCP) - storedBefore, ccpDaq + xcpDaq);
        EXPECT_GE(takeLiveViewCommands()[VISUAL_CMD_CCP_FRAME], int(ccpDaq + xcpDaq));

        stopApp(2);
        EXPECT_EQ(int{m_status->ccpState}, APP_STATE_STOP);
        advance(100);
        m_frames.clear();
        visual_clearQueue();
        const uint64_t storedAtStop = FS_queuedRecords(CARLOG_CXCP);
        advance(1000);
        EXPECT_TRUE(framesWithId(0x701).empty());
        EXPECT_TRUE(framesWithId(0x711).empty());
        EXPECT_EQ(FS_queuedRecords(CARLOG_CXCP), storedAtStop);
        EXPECT_EQ(takeLiveViewCommands()[VISUAL_CMD_CCP_FRAME], 0);
    }
    EXPECT_EQ(int{m_status->j1979State}, APP_STATE_OPERATING);
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_OPERATING);
}

// A frame of a diagnostic channel, as the bus carried it or a log holds it.
struct DiagFrame {
    uint32_t id;
    std::vector<uint8_t> data;
};

// Checks the ISO 15765-2 answers among frames in order: every first frame
// from an answer identifier is followed by exactly one flow control on its
// request identifier (answer - 8) and then its consecutive frames in
// sequence (0x21, 0x22, ...), with nothing else from the answer identifier
// between them (a tester's request may come meanwhile: it is no part of the
// answer).
// Returns one line per answer that is not; *answers counts the answers seen
// by their service byte.
std::string multiFrameAnswerFaults(const std::vector<DiagFrame>& frames, std::map<int, int>* answers)
{
    std::string faults;
    answers->clear();
    for (size_t i = 0; i < frames.size(); ++i) {
        const DiagFrame& first = frames[i];
        if (first.data.size() < 3 || first.data[0] >> 4 != 1)
            continue;
        ++(*answers)[first.data[2]];
        const int length = ((first.data[0] & 0x0F) << 8) | first.data[1];
        // 6 bytes in the first frame, up to 7 in each consecutive one.
        const int consecutive = (length - 6 + 7 - 1) / 7;
        std::vector<uint8_t> seen;  // the control bytes of the answer's frames that followed
        for (size_t j = i + 1; j < frames.size() && seen.size() < size_t(consecutive) + 1; ++j) {
            const DiagFrame& next = frames[j];
            const uint8_t pci = next.data.empty() ? 0 : next.data[0];
            if (next.id == first.id || (next.id == first.id - 8 && pci >> 4 == 3))
                seen.push_back(pci);
        }
        std::vector<uint8_t> expected{0x30};
        for (int n = 1; n <= consecutive; ++n)
            expected.push_back(static_cast<uint8_t>(0x20 | (n & 0x0F)));
        if (seen != expected) {
            faults += "first frame " + std::to_string(i) + " (" + std::to_string(length) + " bytes) followed by";
            for (uint8_t pci : seen)
                faults += " " + std::to_string(pci >> 4) + "/" + std::to_string(pci & 0x0F);
            faults += "\n";
        }
    }
    return faults;
}

// The diagnostic and OBD-II applications share the ECU's answers on one
// channel. Each multi-frame answer gets one flow control, from the
// application whose request it answers, and each application's log holds
// it in bus order: first frame, flow control, consecutive frames.
TEST_F(DemoRun, EveryMultiFrameAnswerGetsOneFlowControlAndIsStoredInBusOrder)
{
    startApp(3);
    startApp(4);
    advance(8000);

    std::vector<DiagFrame> onBus;
    for (const BusRecord& frame : m_frames)
        if (frame.channel == kDemoDiagChannel)
            onBus.push_back({frame.id, frame.data});
    std::map<int, int> answers;
    EXPECT_EQ(multiFrameAnswerFaults(onBus, &answers), "");
    EXPECT_GE(answers[0x62], 1);  // the diagnostic application's VIN
    EXPECT_GE(answers[0x43], 1);  // the OBD-II application's stored trouble codes
    for (int type : {CARLOG_J1979, CARLOG_DIAG}) {
        SCOPED_TRACE(type);
        std::vector<DiagFrame> stored;
        for (const BufferedRecord& record : bufferedRecords(type))
            stored.push_back({record.id, record.data});
        std::map<int, int> storedAnswers;
        EXPECT_EQ(multiFrameAnswerFaults(stored, &storedAnswers), "");
        EXPECT_EQ(storedAnswers, answers);
    }
}

// The diagnostic and OBD-II applications poll the same ECU on one channel,
// each every 70 ms once its last request was answered. Each takes only the
// answers to its own requests as answers: the other one's answers neither
// move its requests on nor hold them back.
TEST_F(DemoRun, EachApplicationTakesOnlyTheAnswersToItsOwnRequests)
{
    startApp(3);
    startApp(4);
    advance(8000);
    size_t diagnostic = 0;  // the diagnostic application's requests (0x7E0), flow controls aside
    for (const BusRecord& frame : framesWithId(0x7E0))
        diagnostic += frame.data[0] >> 4 == 0;
    size_t obd = framesWithId(0x7DF).size();
    // 5 s of requests from the 3 s start delay on, about one per 70 ms
    // (the table of five rows, one answer in several frames).
    EXPECT_GE(diagnostic, 60u);
    // OBD-II: a request every 70 ms from the start.
    EXPECT_GE(obd, 100u);
}

class DemoEngineRun : public EngineTest {
protected:
    void TearDown() override
    {
        visual_clearQueue();  // live-view records nobody sent
        EngineTest::TearDown();
    }

    // The entry of the measurement application that stores each data type,
    // whose start it logs as "==== <entry>() start ====".
    static const std::map<int, std::string>& applicationEntries()
    {
        static const std::map<int, std::string> entries{{CARLOG_CXCP, "mxfEventEntry_VUT_CCP"},
                                                        {CARLOG_J1979, "mxfEventEntry_VUT_J1979"},
                                                        {CARLOG_DIAG, "mxfEventEntry_VUT_DIAG"}};
        return entries;
    }
    // Starts of each measurement application logged so far, by data type.
    std::map<int, int> applicationStarts()
    {
        std::map<int, int> starts;
        for (const auto& [type, entry] : applicationEntries())
            starts[type] = logCount("==== " + entry + "() start ====");
        return starts;
    }

    // Runs the engine with the demo's three measurement applications until
    // storage has taken more records of each data type in moreThan than it
    // names there, then reads its car logs with the independent reader: the
    // records per data type. With throughTheIgnitionEdge the run also waits
    // for the ignition's edge (on with the demo vehicle's first power
    // frame), at which the engine stops every application and starts it
    // again a second later, and for records of each application after it.
    std::map<int, int64_t> runDemo(bool simulatedTraffic, const std::map<int, int64_t>& moreThan,
                                   bool throughTheIgnitionEdge = false)
    {
        const std::map<int, int> startsBefore = applicationStarts();
        generateDemoFiles(host("."));
        engine_useKelplib();
        enginePolicy_setLoader([](const std::string&, EnginePolicy* out) {
            *out = basicPolicy();
            out->eventName = "CCP,J1979,DIAG";
            out->ccpChannelNo[0] = kDemoCcpChannel;
            out->ccpChannelNo[1] = 255;
            out->dtcChannelNo = kDemoDiagChannel;
            return true;
        });
        // With the traffic, the ignition is the demo vehicle's: on from its
        // first power frame.
        visual_setPort(1);  // no viewer: the live view is not what this run checks
        EngineOptions options;
        options.savePassIntervalMs = 20;
        options.maxBufferAgeMs = 150;
        options.startDelayMs = 0;
        options.compressPollMs = 10;
        options.startCanSim = simulatedTraffic;
        EXPECT_EQ(engine_startWith(options), 0);
        // The engine's tasks write the block meanwhile: read it under its lock.
        const auto diagOperating = [this] {
            StatusBlockLock lock;
            return m_status->diagState == APP_STATE_OPERATING;
        };
        // The diagnostic records are the frames of the diagnostic range on
        // its channel, which the application watches from its operating state.
        const auto stored = [&moreThan] {
            for (const auto& [type, count] : moreThan)
                if (FS_queuedRecords(type) <= uint64_t(count))
                    return false;
            return true;
        };
        // Without the operating state no diagnostic record comes: the records
        // are waited for only after it.
        const bool operating = sleepUntil(diagOperating);
        EXPECT_TRUE(operating) << "the diagnostic application never reached its operating state";
        EXPECT_TRUE(operating && sleepUntil(stored))
            << "records stored: CAN " << FS_queuedRecords(CARLOG_CAN) << ", CXCP " << FS_queuedRecords(CARLOG_CXCP)
            << ", J1979 " << FS_queuedRecords(CARLOG_J1979) << ", DIAG " << FS_queuedRecords(CARLOG_DIAG);
        if (throughTheIgnitionEdge) {
            // Started by the policy, then again after the edge's stop.
            const auto startedTwice = [&] {
                const std::map<int, int> starts = applicationStarts();
                for (const auto& [type, before] : startsBefore)
                    if (starts.at(type) < before + 2)
                        return false;
                return true;
            };
            EXPECT_TRUE(sleepUntil(startedTwice)) << "the applications were not started again at the ignition's edge";
            std::map<int, int64_t> atTheRestart;
            for (const auto& [type, entry] : applicationEntries())
                atTheRestart[type] = int64_t(FS_queuedRecords(type));
            const auto storedSince = [&] {
                for (const auto& [type, count] : atTheRestart)
                    if (FS_queuedRecords(type) <= uint64_t(count))
                        return false;
                return true;
            };
            EXPECT_TRUE(sleepUntil(storedSince)) << "no records of an application after its restart";
        }
        engine_stop();
        engine_setFramework(EngineFramework{});

        std::map<int, int64_t> records;
        QFile script(QStringLiteral(ZAV_SOURCE_DIR "/tests/engine/data/carlog_reader.py"));
        EXPECT_TRUE(script.open(QIODevice::ReadOnly));
        QStringList args{"--vehicle-key", "1234"};
        for (const std::string& file : filesIn(host("./data"), ".bin"))
            args << QString::fromStdString(file);
        bool ok = false;
        const QString output = runPython(QString::fromUtf8(script.readAll()), args, &ok);
        EXPECT_TRUE(ok) << output.toStdString();
        const QJsonObject result = QJsonDocument::fromJson(output.toUtf8()).object();
        EXPECT_TRUE(result["errors"].toArray().isEmpty())
            << QJsonDocument(result["errors"].toArray()).toJson().toStdString();
        for (const QJsonValue& file : result["files"].toArray())
            records[file.toObject()["type"].toInt()] += file.toObject()["records"].toInt();
        return records;
    }
};

TEST_F(DemoEngineRun, CarLogsHoldAllThreeApplicationsBesidePlainCan)
{
    const std::map<int, int64_t> moreThan{
        {CARLOG_CAN, 1000},  // plain CAN of the simulated traffic
        {CARLOG_CXCP, 100},  // the setting and the DAQ messages
        {CARLOG_J1979, 20},
        {CARLOG_DIAG, 3},
    };
    std::map<int, int64_t> records = runDemo(true, moreThan);
    for (const auto& [type, count] : moreThan)
        EXPECT_GT(records[type], count) << "data type " << type;
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_STOP);
}

// The engine stopped and started again in one process: the framework boots
// afresh, and the demo's applications start and measure again, none of them
// taken for running by a handle of the run before. The second run watches
// the ignition as the first does: at its edge every application stops and
// starts again, and measures after it (no ignition watch or reading of the
// run before stands for this run's).
TEST_F(DemoEngineRun, TheApplicationsMeasureAgainWhenTheEngineStartsAgain)
{
    const std::map<int, int64_t> first{{CARLOG_CXCP, 100}, {CARLOG_J1979, 20}, {CARLOG_DIAG, 3}};
    runDemo(true, first, true);
    ASSERT_EQ(int{m_status->diagState}, APP_STATE_STOP);
    std::map<int, int64_t> again;
    for (const auto& [type, count] : first)
        again[type] = int64_t(FS_queuedRecords(type)) + count;
    std::map<int, int64_t> records = runDemo(true, again, true);
    for (const auto& [type, count] : again)
        EXPECT_GT(records[type], count) << "data type " << type;
    EXPECT_EQ(logCount("already start"), 0);
}

// Without the simulated traffic (ZAV_DEMO_TRAFFIC=0) the applications still
// measure, and what they measure is stored: the session's base time comes
// from the engine's start instead of the traffic's first frame.
TEST_F(DemoEngineRun, WithoutTheSimulatedTrafficTheApplicationsRecordsAreStored)
{
    const std::map<int, int64_t> moreThan{{CARLOG_CXCP, 100}, {CARLOG_J1979, 20}, {CARLOG_DIAG, 3}};
    std::map<int, int64_t> records = runDemo(false, moreThan);
    for (const auto& [type, count] : moreThan)
        EXPECT_GT(records[type], count) << "data type " << type;
    EXPECT_EQ(logCount("basetime is NULL"), 0);
}

}  // namespace

namespace {

TEST_F(DemoEngineRun, PreparedRootStartsAllThreeApplicationsOnTheEcuChannels)
{
    const std::string root = zav::platform::DevicePaths::root();
    QProcess prepare;
    prepare.start("bash", {QStringLiteral(ZAV_SOURCE_DIR "/scripts/prepare-root.sh"), QString::fromStdString(root)});
    ASSERT_TRUE(prepare.waitForFinished(kEventWaitMs));
    ASSERT_EQ(prepare.exitCode(), 0) << prepare.readAllStandardError().toStdString();
    const std::string app = root + "/home/orva";
    EXPECT_EQ(readFile(app + "/ccp.dat").size(), 94607u);
    EXPECT_EQ(readFile(app + "/diag.dat").size(), 48693u);
    EXPECT_EQ(readFile(app + "/j1979.dat").size(), 48693u);
    // The description of the CCP/XCP measurement that ccp.dat sets up (the
    // viewer's parser reads it in tests/zav/status_viewer/parser).
    EXPECT_NE(readFile(app + "/ccpEvent.evt").find("<Protocols type=\"XCP\""), std::string::npos);
    EnginePolicy policy;
    ASSERT_TRUE(enginePolicy_loadFromPolicyInfo("/home/orva/policy.info", &policy));
    EXPECT_EQ(policy.eventName, "CCP,J1979,DIAG");
    EXPECT_EQ(policy.ccpChannelNo[0], kDemoCcpChannel);
    EXPECT_EQ(policy.dtcChannelNo, kDemoDiagChannel);
}

}  // namespace

namespace {

// The heap in use, where the allocator tells it: AddressSanitizer's, or
// glibc's (not ThreadSanitizer's, which keeps no such count).
std::optional<size_t> heapInUse()
{
#if defined(__SANITIZE_THREAD__)
    return std::nullopt;
#elif defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

// A user stops and starts the applications on the status page for months:
// each stop and start must leave nothing behind that grows with their
// number (registrations, handles, timers, queued records). All three run
// beside each other; each is stopped and started again in turn, a few
// hundred times, and what the engine holds is the same after the last
// cycle as after the first ones, but for the bytes a queue or a table may
// hold at any moment.
TEST_F(DemoRun, StopsAndStartsOfEachApplicationLeaveNothingBehind)
{
    startApp(2);
    startApp(3);
    startApp(4);
    advance(3000);
    const auto settle = [this] {
        visual_clearQueue();
        m_frames.clear();
        clearLog();
        FS_processSaveQueues(SIZE_MAX);
        FS_flushAll();
    };
    const auto cycle = [&] {
        for (int type : {2, 3, 4}) {
            stopApp(type);
            advance(20);
            startApp(type);
            advance(300);
        }
        settle();
    };
    constexpr int kWarmUpCycles = 30;
    constexpr int kMeasuredCycles = 150;
    for (int i = 0; i < kWarmUpCycles; ++i)
        cycle();
    const std::optional<size_t> before = heapInUse();
    for (int i = 0; i < kMeasuredCycles; ++i)
        cycle();
    const std::optional<size_t> after = heapInUse();
    EXPECT_EQ(int{m_status->ccpState}, APP_STATE_ACQUISITION);
    EXPECT_EQ(int{m_status->j1979State}, APP_STATE_OPERATING);
    EXPECT_EQ(int{m_status->diagState}, APP_STATE_OPERATING);
    if (!before || !after)
        GTEST_SKIP() << "this allocator keeps no count of the heap in use";
    const auto grown = static_cast<long long>(*after) - static_cast<long long>(*before);
    std::printf("[ figure ] heap in use after %d more cycles of the three applications: %+lld bytes\n", kMeasuredCycles,
                grown);
    // A queue's block or a table's growth step may stand at one count and
    // not the other: less than 19 bytes for each of the 450 stops and starts.
    EXPECT_LT(grown, 8 * 1024) << "bytes kept by " << kMeasuredCycles << " cycles";
}
