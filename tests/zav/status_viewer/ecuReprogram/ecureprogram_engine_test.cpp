// The manager and the engine together: the manager's commands go through the
// engine's command parser and queue to the ECU update application on the real
// framework, which talks to a scripted ECU on the user-space CAN bus and
// reports in the status block, where the manager follows the run.
#include "ecuReprogram/ecureprogrammanager.h"

#include "doreriv/code/source/mfcevent.h"
#include "ecuReprogram/ecureprogresult.h"
#include "engine/monitor/monitor_task.h"
#include "measure/measure_harness.h"
#include "sync/syncprotocol.h"
#include "zavControl/zavcontroller.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {

using zav::test::BusRecord;
using zav::test::MeasureTest;

// MeasureTest supplies the helpers used below: framesWithId for bus frames, bytes8 for frame data,
// advance for the clock, and logged for log lines.
class EcuReprogramEngineTest : public MeasureTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before the manager or controller is made, and TearDown releases
        // them in the reverse order.
        MeasureTest::SetUp();
        m_controller = std::make_unique<ZAVController>();
        m_manager = std::make_unique<EcuReprogramManager>();
        m_manager->setSyncClient(&m_sync);
        // The engine seam hands each frame straight to MonitorTask_handleFrame, so a command
        // reaches the engine's parser within the same call.
        m_manager->setEngineSender([](quint8 type, const QByteArray& payload) {
            MonitorTask_handleFrame(type, reinterpret_cast<const uint8_t*>(payload.constData()),
                                    size_t(payload.size()));
        });
        // Toasts are dropped, because these tests read the outcome from signals, bus frames, logs
        // and files.
        m_manager->setToastSink([](const QString&) {});
        // The package goes on disk before start(), so sd/1 already stands when the manager starts.
        placePackage();
        m_manager->start();
    }

    void TearDown() override
    {
        // The manager is released first, while the framework it sends to still exists.
        m_manager.reset();
        MeasureTest::TearDown();
    }

    void placePackage()
    {
        const QString folder = packageFolder();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/reprogram_policy.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes one function menu, ID 3 named Flash, with an empty FunctionNumber element; every
        // request below asks for menu 3 of sd/1.
        file.write("<p><Name>BCM</Name><Menu><ID>3</ID><Name>Flash</Name><FunctionNumber/></Menu></p>");
    }

    // The store folder for key sd/1, where history.log and the per-menu 3.log are read.
    static QString packageFolder() { return EcuReprogramManager::getReprogFolderPath(QStringLiteral("sd/1")); }

    // One manager tick, then a second of engine and bus time.
    void tickAndRun()
    {
        // A tick is one manager poll, then 100 slices of 10 ms with a dispatch each, then one last
        // dispatch so that work queued in the final slice is handled too.
        m_manager->udpateState();
        for (int ms = 0; ms < 1000; ms += 10) {
            mfcEvent_dispatch(0, 0, 0);
            advance(10);
        }
        mfcEvent_dispatch(0, 0, 0);
    }

    QString readText(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<ZAVController> m_controller;
    SyncProtocol m_sync;
    std::unique_ptr<EcuReprogramManager> m_manager;
};

TEST_F(EcuReprogramEngineTest, RunReachesCompleteThroughTheScriptedEcu)
{
    ReprogramEcuConfig ecu;
    ecu.channel = kEcuUpdateChannel;
    ASSERT_NE(ScriptedEcu_addReprogramEcu(ecu), 0);
    QSignalSpy stopped(m_manager.get(), &EcuReprogramManager::reprogramStopped);
    QSignalSpy state(m_manager.get(), &EcuReprogramManager::notifyReprogramState);

    m_manager->addReprogRequest(QStringLiteral("sd/1"), 3, REPROG_MENU_FUNCTION, true);
    tickAndRun();  // sends the menu; the engine asks the ECU, the ECU answers
    // The menu produced exactly one request and one answer frame in that second, and each frame's
    // data is compared whole.
    ASSERT_EQ(framesWithId(kEcuUpdateRequestId).size(), 1u);
    EXPECT_EQ(framesWithId(kEcuUpdateRequestId)[0].data, bytes8({2, 0x10, 0x02}));
    ASSERT_EQ(framesWithId(kEcuUpdateAnswerId).size(), 1u);
    EXPECT_EQ(framesWithId(kEcuUpdateAnswerId)[0].data, bytes8({2, 0x50, 0x02}));
    tickAndRun();  // the manager sees the engine's record
    // The first tick only sends; the manager reads the engine's record on its next tick, so
    // stopped and state fire once each.
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_TRUE(stopped[0][0].toBool());
    EXPECT_EQ(stopped[0][1].toString(), QStringLiteral("msg2"));
    ASSERT_EQ(state.count(), 1);
    // The values are 0, total 100, done 1, the final state and the message "msg2" that the engine
    // left in the record.
    EXPECT_EQ(state[0], (QList<QVariant>{0, 100, 1, int(APP_STATE_COMPLETE), QStringLiteral("msg2")}));
    EXPECT_EQ(m_manager->getState(), EcuReprogramManager::kStateIdle);
    // history.log belongs to the package folder, while 3.log is named after menu id 3.
    EXPECT_TRUE(readText(packageFolder() + QStringLiteral("/history.log"))
                    .contains(QStringLiteral("00:00     OK        msg2")));
    EXPECT_TRUE(readText(packageFolder() + QStringLiteral("/3.log")).contains(QStringLiteral("Complete")));
    EXPECT_TRUE(logged("==== _EcuUpdateEngine_terminate() ===="));  // the stop byte closed it

    // A second run against a refusing ECU: the first run's "Complete" left
    // in the record does not end it; the ECU's refusal does.
    ScriptedEcu_removeAll();
    // The same ECU is added again with a negative code set, so it now refuses, and the same menu
    // request is queued again.
    ecu.negativeCode = 0x22;
    ASSERT_NE(ScriptedEcu_addReprogramEcu(ecu), 0);
    m_manager->addReprogRequest(QStringLiteral("sd/1"), 3, REPROG_MENU_FUNCTION, true);
    tickAndRun();
    tickAndRun();
    // The spy still holds the first run's stop, so index 1 is this run.
    ASSERT_EQ(stopped.count(), 2);
    EXPECT_FALSE(stopped[1][0].toBool());
    EXPECT_EQ(stopped[1][1].toString(), QStringLiteral("Negative response 0x22"));
    EXPECT_TRUE(readText(packageFolder() + QStringLiteral("/history.log"))
                    .contains(QStringLiteral("Fail      Negative response 0x22")));
}

TEST_F(EcuReprogramEngineTest, CancelClosesTheEngineRun)
{
    ReprogramEcuConfig ecu;
    ecu.channel = kEcuUpdateChannel;
    // A silent ECU never answers, so after two ticks the run is still running with one request and
    // no answer.
    ecu.silent = true;
    ASSERT_NE(ScriptedEcu_addReprogramEcu(ecu), 0);
    QSignalSpy canceled(m_manager.get(), &EcuReprogramManager::reprogramCanceled);
    m_manager->addReprogRequest(QStringLiteral("sd/1"), 3, REPROG_MENU_FUNCTION, true);
    tickAndRun();
    tickAndRun();
    EXPECT_EQ(m_manager->getState(), EcuReprogramManager::kStateRunning);
    EXPECT_EQ(framesWithId(kEcuUpdateRequestId).size(), 1u);
    EXPECT_TRUE(framesWithId(kEcuUpdateAnswerId).empty());
    m_manager->cancelReprogram();
    // Ten slices of 10 ms let the cancel frame reach the engine and close its run.
    for (int i = 0; i < 10; ++i) {
        mfcEvent_dispatch(0, 0, 0);
        advance(10);
    }
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_TRUE(logged("==== _EcuUpdateEngine_terminate() ===="));
    EXPECT_TRUE(readText(packageFolder() + QStringLiteral("/3.log")).contains(QStringLiteral("Cancel")));
    // A cancel writes the menu log but no history line.
    EXPECT_FALSE(QFile::exists(packageFolder() + QStringLiteral("/history.log")));
    const QStringList results =
        QDir(EcuReprogramManager::storeRoot() + QStringLiteral("/result")).entryList(QDir::Files);
    // One result file for this run, in the store's result folder.
    ASSERT_EQ(results.size(), 1);
    QFile record(EcuReprogramManager::storeRoot() + QStringLiteral("/result/") + results[0]);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray bytes = record.readAll();
    // Nothing was collected, so the record is the bare 67 bytes, and its message starts with the
    // cancel prefix.
    ASSERT_EQ(bytes.size(), 67);
    EXPECT_EQ(bytes.mid(kEcuResultMessageOffset, 9), QByteArray("Cancel : "));
}

}  // namespace
