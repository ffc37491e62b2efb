// The running product: the viewer with the real engine in a private device
// root prepared as ./run.sh prepares it. The window starts the engine; its
// live-view sender and command monitor connect to the viewer's servers, the
// simulated traffic is logged into car-log files that an independent reader
// accepts, a frame of the displayed signals reaches the viewer over the
// live-data link, and closing the window stops every engine thread.
#include "datahub/datamanager.h"
#include "demo_product.h"
#include "running_product_support.h"
#include "links/deliveruserdata.h"
#include "gui/images/widgets/widgetresources.h"
#include "gui/service/cwpagecanrxtx.h"
#include "gui/settings/cwpagesetting.h"
#include "gui/shell/customapplication.h"
#include "gui/shell/cwindicator.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/status/cwpageextmoduleinfo.h"
#include "gui/status/cwpagestatus.h"
#include "gui/status/cwstatuspopup.h"
#include "gui/status/exqradiobutton.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/visualization/cwchart.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "services/sdcard.h"
#include "support/log_lines.h"
#include "services/steadyclock.h"
#include "support/test_support.h"
#include "links/tcpserver.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "zavControl/zavcontroller.h"
#include "engine/core/kelp_binding.h"
#include "engine/policy/policy_info.h"
#include "engine/can/demo_ext_modules.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_task.h"
#include "engine/core/sys_values.h"
#include "engine/storage/car_log.h"
#include "engine/storage/data_save.h"
#include "engine/monitor/monitor_task.h"
#include "engine/visual/visual_task.h"
#include "platform/device_paths.h"
#include "common/app_state.h"
#include "common/byte_order.h"
#include "common/status_block.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using running_product::carLogRecords;
using running_product::carLogs;
using running_product::expectDemoCarLogsRead;
using running_product::prepareDemoRoot;
using running_product::ProductLines;
using running_product::quickEngineServices;
using running_product::runCarLogReader;
using running_product::tap;
using zav::test::kEventWaitMs;

namespace {

// Starts the real product on the device root root, offscreen and on free
// ports (tests run side by side), its output merged into one channel.
void startProduct(QProcess* zav, const QString& root)
{
    zav->setProcessEnvironment(zav::test::demoProductEnvironment(root));
    zav->setProcessChannelMode(QProcess::MergedChannels);
    zav->start(QStringLiteral(ZAV_EXECUTABLE), QStringList());
    ASSERT_TRUE(zav->waitForStarted(kEventWaitMs));
}

// Reads the product's output into *output until both engine links are up
// (the engine runs and its traffic is being collected); false when the
// product ended first, or went quiet for the limit of a wait. Its start is
// work of many steps, the libraries loaded, the window built, the engine
// started, each telling of itself on the output, and each taking longer on
// a busy machine: the limit holds from one line to the next.
bool awaitEngineLinks(QProcess* zav, QByteArray* output)
{
    return zav::test::runEventsWhileProgressing(
               [&] {
                   *output += zav->readAll();
                   return (output->contains("MONITOR: connected") && output->contains("VISUAL: connected")) ||
                          zav->state() == QProcess::NotRunning;
               },
               [&] { return output->size(); }) &&
           zav->state() == QProcess::Running;
}

}  // namespace

TEST(RunningProduct, EngineRunsLinksConnectAndCarLogsAreWritten)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ProductLines lines;
    // Short engine intervals; everything else as in the product.
    ScopedShellServices scoped(quickEngineServices(500));

    const QString data = QString::fromStdString(zav::platform::DevicePaths::workDir()) + QStringLiteral("/data");
    int framesSeen = 0;
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_EQ(window.currentPage(), PAGE_MENU);  // the demo vehicle is active
        ASSERT_TRUE(engine_running());

        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return visual_connected() && MonitorTask_connected() &&
                       ORVA::getInstance()->commandLink()->isConnected();
            },
            kEventWaitMs));

        // Display one signal, as launching a preset does (its key seeded with
        // 0.0, the selection sent to the engine). The simulated traffic's
        // frame 291 (01 23 01 01 01 00 00 00) then passes the engine's receive
        // path: its raw frame and its decoded value reach the viewer over the
        // live-data link. canmatrix decodes StatusCounter of that payload as
        // 8961 (demo can_0.dat: 0|16@1+, factor 1).
        DataManager* hub = DataManager::getInstance();
        PresetDbcSignal signal;
        signal.key = 1;
        signal.chNum = 0;
        signal.msgId = 291;  // DemoStatus of the demo vehicle's can_0.dat
        signal.msgName = "DemoStatus";
        signal.signalName = "StatusCounter";
        hub->selectSignals().insert(1, signal);
        hub->setValue(1, 0.0);
        window.sendDbcListToZav();
        auto* visualization = qobject_cast<CWPageVisualization*>(window.page(PAGE_VISUALIZATION));
        bool decodedOk = false;
        const QString reference = zav::test::runPython(
            QStringLiteral("import sys, canmatrix, canmatrix.formats\n"
                           "db = canmatrix.formats.loadp_flat(sys.argv[1], import_type='dbc')\n"
                           "frame = db.frame_by_id(canmatrix.ArbitrationId(291))\n"
                           "print(float(frame.decode(bytearray.fromhex(sys.argv[2]))['StatusCounter'].phys_value))\n"),
            {QString::fromStdString(zav::platform::DevicePaths::workDir()) + QStringLiteral("/can_0.dat"),
             QStringLiteral("0123010101000000")},
            &decodedOk);
        ASSERT_TRUE(decodedOk) << reference.toStdString();
        const double expected = reference.trimmed().split(QLatin1Char('\n')).last().toDouble();
        EXPECT_EQ(expected, 8961.0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub->getValues().value(1) == expected; }, kEventWaitMs))
            << hub->getValues().value(1);
        // Raw frames reach the page while its raw CAN view lists them.
        window.changePage(PAGE_VISUALIZATION);
        visualization->rawCanPage();
        EXPECT_TRUE(QTest::qWaitFor([&] { return visualization->frameCount() > 0; }, kEventWaitMs));
        framesSeen = visualization->frameCount();
        EXPECT_GT(window.liveDataServer()->bytesHandled(), 0u);

        // The CAN test page's START gives the engine its rows' identifiers:
        // the frames of row 711 on channel 1 reach it, though the CCP/XCP
        // application takes them too (the demo XCP slave's answers and
        // measurement data).
        window.changePage(PAGE_CAN_RX_TX);
        auto* canTest = qobject_cast<CWPageCANRxTx*>(window.page(PAGE_CAN_RX_TX));
        ASSERT_NO_FATAL_FAILURE(tap(&window, canTest->findChild<QPushButton*>(QStringLiteral("btnStartStop"))));
        ASSERT_TRUE(canTest->isStarted());
        const auto rowsOf711 = [&] {
            const QStandardItemModel* rows = canTest->rxModel();
            int found = 0;
            for (int row = 0; row < rows->rowCount(); ++row)
                found += rows->item(row, 1)->text() == QLatin1String("1") &&
                         rows->item(row, 2)->text() == QLatin1String("711");
            return found;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return rowsOf711() >= 10; }, kEventWaitMs)) << rowsOf711();
        const QString canTestShots = qEnvironmentVariable("ZAV_CANTEST_SHOTS");
        if (!canTestShots.isEmpty()) {
            QDir().mkpath(canTestShots);
            EXPECT_TRUE(window.grab().save(canTestShots + QStringLiteral("/product_can_test_page_kr.png")));
            auto* setting = qobject_cast<CWPageSetting*>(window.page(PAGE_SETTING));
            emit setting->languageSettingChanged(1);
            QTest::qWait(1000);
            EXPECT_TRUE(window.grab().save(canTestShots + QStringLiteral("/product_can_test_page_en.png")));
            emit setting->languageSettingChanged(0);
        }

        // Let the data-saving task write at least one pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !carLogs(data).isEmpty(); }, kEventWaitMs));
    }
    // The window is gone: every engine thread has been joined.
    EXPECT_FALSE(engine_running());
    EXPECT_GT(framesSeen, 0);

    const QStringList files = carLogs(data);
    ASSERT_FALSE(files.isEmpty());
    bool ok = false;
    // The demo vehicle's key is in every header.
    const QString output = runCarLogReader(QStringList{QStringLiteral("--vehicle-key"), QStringLiteral("1001")} + files,
                                           &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(output.toUtf8()).object();
    EXPECT_TRUE(result[QStringLiteral("errors")].toArray().isEmpty()) << output.toStdString();
    qint64 canRecords = 0;
    for (const QJsonValue& file : result[QStringLiteral("files")].toArray())
        if (file.toObject()[QStringLiteral("type")].toInt() == 1)  // CAN
            canRecords += file.toObject()[QStringLiteral("records")].toInt();
    EXPECT_GT(canRecords, 0);

    // Nothing is written after the engine stopped.
    QMap<QString, qint64> sizes;
    for (const QString& file : files)
        sizes.insert(file, QFileInfo(file).size());
    // Every engine thread has been joined: nothing can write, however long
    // the check looks.
    constexpr int kAfterTheStopMs = 300;
    QTest::qWait(kAfterTheStopMs);
    for (const QString& file : files)
        EXPECT_EQ(QFileInfo(file).size(), sizes.value(file)) << file.toStdString();
    EXPECT_TRUE(lines.documented());
}

// A new device whose policy.info arrived broken (and so has no last good
// copy): no policy is in force, and the product says so on the top bar and
// in the log, without claiming a previous policy. The engine runs all the
// same, and collects as soon as a good policy arrives (the vehicle page
// writing the chosen vehicle's policy).
TEST(RunningProduct, ABrokenFirstPolicyIsShownAndAGoodOneStartsTheCollection)
{
    if (PolicyInfo::getInstance()->isLoaded())
        GTEST_SKIP()
            << "this process has read a policy already; the case needs a fresh process (ctest runs each alone)";
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    const QString app = QString::fromStdString(zav::platform::DevicePaths::workDir());
    const QString policyPath = app + QStringLiteral("/policy.info");
    QFile::remove(policyPath + QStringLiteral(".lastgood"));
    {
        QFile policy(policyPath);
        ASSERT_TRUE(policy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        policy.write("<?xml version=\"1.0\"?>\n<Vehicle><Version>2</Version><Vin>KMH");
    }
    QDir(app + QStringLiteral("/data")).removeRecursively();

    ScopedShellServices scoped(quickEngineServices(500));
    ProductLines lines;
    {
        const zav::test::MessageCapture& log = lines.viewer();
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_EQ(window.currentPage(), PAGE_MENU);  // the demo vehicle is active
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MonitorTask_connected() && ORVA::getInstance()->commandLink()->isConnected(); }, kEventWaitMs));
        EXPECT_FALSE(log.contains(QStringLiteral("previous policy"))) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("no policy is in force")));
        auto* policyLabel = window.indicator()->findChild<QLabel*>(QStringLiteral("labPolicyVer"));
        ASSERT_NE(policyLabel, nullptr);
        EXPECT_EQ(policyLabel->text(), QCoreApplication::translate("CWIndicator", "No policy"));

        // Nothing is collected without a policy (many passes of the
        // data-saving task, three write-out intervals).
        constexpr int kSavePassesMs = 1500;
        QTest::qWait(kSavePassesMs);
        EXPECT_TRUE(carLogs(app + QStringLiteral("/data")).isEmpty());

        // The vehicle is chosen again: its policy is written and the engine told.
        ORVA::createPolicyFile(QStringLiteral("KMHDEMO0000000001"), QStringLiteral("DEMO01"), QStringLiteral("1001"));
        EXPECT_EQ(policyLabel->text(), QStringLiteral("P.v0"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !carLogs(app + QStringLiteral("/data")).isEmpty(); }, kEventWaitMs));
    }
    EXPECT_FALSE(engine_running());
    const QStringList files = carLogs(app + QStringLiteral("/data"));
    ASSERT_FALSE(files.isEmpty());
    expectDemoCarLogsRead(files);
    EXPECT_TRUE(lines.documented());
}

// A settings file cut in the middle of the vehicle's record (a power cut at
// its write), a card in the slot: the engine collects the vehicle's policy
// to internal storage and to the card, as the settings' storage mode says,
// and the top bar says that. The cut line is set aside and the vehicle taken
// back from the policy and the demo root's vehicle list, so the top bar
// names it as a demo start does.
TEST(RunningProduct, AfterAHalfCutSettingsFileTheTopBarShowsWhereTheEngineStores)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    const QString app = QString::fromStdString(zav::platform::DevicePaths::workDir());
    QDir(app + QStringLiteral("/data")).removeRecursively();
    ASSERT_TRUE(sdcard::standIn::insert());
    const QByteArray whole =
        "[NETWORK]\nEthernet=true\nLTE=false\nWi-Fi=false\n\n[ORVA]\n"
        "ActiveVehicleInfo=Demo sedan!#%&(@$^*)DEMO01!#%&(@$^*)2026\nBacklight=99\nLanguage=1\n"
        "RetransData=true\nScreenTimeout=3\nShutdownTimeout=0\nSkipPolicy=false\nStorage=1\nTimeSync=1\n"
        "VehcleInfoData=KMHDEMO0000000001!#%&(@$^*)DEMO01!#%&(@$^*)1001!#%&(@$^*)2026\n"
        "\n[SYNC]\nip=127.0.0.1\nport=5553\n";
    {
        QFile config(ORVA::settingsPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(whole.left(whole.indexOf("KMHDEMO0000000001!#%&(@$^*)DEMO01") + 9));
    }
    ORVA::closeSettingsStore();

    ScopedShellServices scoped(quickEngineServices(500));
    ProductLines lines;
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_EQ(window.currentPage(), PAGE_MENU);
        ASSERT_TRUE(engine_running());
        auto* storage = window.indicator()->findChild<QLabel*>(QStringLiteral("labStorage"));
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(window.indicator()->findChild<QLabel*>(QStringLiteral("labCin"))->text().toStdString(),
                  "DEMO01 : 2026");
        EXPECT_TRUE(QFile::exists(ORVA::settingsPath() + QStringLiteral(".bad")));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !carLogs(app + QStringLiteral("/data")).isEmpty() && !carLogs(sdcard::mountPoint()).isEmpty();
            },
            kEventWaitMs));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return storage->text() == QLatin1String("Storage:Server+SD Card"); }, kEventWaitMs))
            << storage->text().toStdString();
        // The user chooses the server alone on the settings page: once the
        // engine has it, the bar follows.
        window.changePage(PAGE_SETTING);
        auto* choice = window.page(PAGE_SETTING)->findChild<QComboBox*>(QStringLiteral("cmbStorage"));
        ASSERT_NE(choice, nullptr);
        choice->setCurrentIndex(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return storage->text() == QLatin1String("Storage:Server"); }, kEventWaitMs))
            << storage->text().toStdString();
    }
    EXPECT_FALSE(engine_running());
    ASSERT_TRUE(sdcard::standIn::eject());
    EXPECT_TRUE(lines.documented());
}

// An emptied orva.config beside the demo vehicle's policy.info (a card tool,
// or a cut at the file's first write): the start takes the vehicle from the
// policy and goes on as a start with sound settings, the menu open and the
// engine writing the vehicle's car logs at its first write-out. Every line
// the viewer logs on the way has its row in docs/log-lines.md.
TEST(RunningProduct, AnEmptiedSettingsFileStillLogsTheVehicleOfThePolicy)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ProductLines lines;
    const zav::test::MessageCapture& log = lines.viewer();
    const QString data = QString::fromStdString(zav::platform::DevicePaths::workDir()) + QStringLiteral("/data");
    QDir(data).removeRecursively();
    {
        QFile config(ORVA::settingsPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    ORVA::closeSettingsStore();

    ScopedShellServices scoped(quickEngineServices(500));
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        EXPECT_EQ(window.currentPage(), PAGE_MENU);
        ASSERT_TRUE(engine_running());
        // As the demo root wrote them (its vehicle list holds the vehicle).
        EXPECT_EQ(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo).toString().toStdString(),
                  "Demo sedan!#%&(@$^*)DEMO01!#%&(@$^*)2026");
        EXPECT_EQ(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData).toString().toStdString(),
                  "KMHDEMO0000000001!#%&(@$^*)DEMO01!#%&(@$^*)1001!#%&(@$^*)2026");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !carLogs(data).isEmpty(); }, kEventWaitMs));
    }
    EXPECT_FALSE(engine_running());
    EXPECT_TRUE(log.contains(QStringLiteral("settings file is empty")));
    EXPECT_TRUE(lines.documented());
    const QStringList files = carLogs(data);
    ASSERT_FALSE(files.isEmpty());
    expectDemoCarLogsRead(files);
}

// A start without any vehicle waits on the vehicle selection with the engine
// running: it stores nothing without a policy, and once a vehicle is chosen
// it writes that vehicle's car logs, though the menu was never visited.
TEST(RunningProduct, AStartOnTheVehicleSelectionRunsTheEngine)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ProductLines lines;
    const QString app = QString::fromStdString(zav::platform::DevicePaths::workDir());
    QFile::remove(app + QStringLiteral("/policy.info"));
    QFile::remove(ORVA::settingsPath());
    ORVA::closeSettingsStore();
    QDir(app + QStringLiteral("/data")).removeRecursively();

    ScopedShellServices scoped(quickEngineServices(500));
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        EXPECT_EQ(window.currentPage(), PAGE_POLICY_SETTING);
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MonitorTask_connected() && ORVA::getInstance()->commandLink()->isConnected(); }, kEventWaitMs));

        // What applying the vehicle on the page does for the engine.
        ORVA::createPolicyFile(QStringLiteral("KMHDEMO0000000001"), QStringLiteral("DEMO01"), QStringLiteral("1001"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !carLogs(app + QStringLiteral("/data")).isEmpty(); }, kEventWaitMs));
        EXPECT_EQ(window.currentPage(), PAGE_POLICY_SETTING);
        EXPECT_FALSE(qobject_cast<CWPageMenu*>(window.page(PAGE_MENU))->isStarted());
    }
    EXPECT_FALSE(engine_running());
    expectDemoCarLogsRead(carLogs(app + QStringLiteral("/data")));
    EXPECT_TRUE(lines.documented());
}

// Floods of signal lists on the command link (2,000 display lists of 255
// signals each, as fast as the viewer can write them), then the product's
// stop path: the engine's bounded queue keeps it small, the stop ends every
// engine thread promptly and the buffered car-log records are still written.
TEST(RunningProduct, SignalListFloodThenStopEndsPromptlyWithTheCarLogsWritten)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ProductLines lines;
    const QString data = QString::fromStdString(zav::platform::DevicePaths::workDir()) + QStringLiteral("/data");
    QDir(data).removeRecursively();
    QDir().mkpath(data);

    // The product's buffer interval (records held for up to 60 s): only the
    // stop writes them.
    ShellServices services;
    services.startEngine = [] {
        bindEngineLinks();
        EngineOptions options;
        options.startDelayMs = 200;
        options.canSimPeriodUs = 2000;
        return engine_startWith(options);
    };
    ScopedShellServices scoped(services);
    constexpr int kFloodLists = 2000;
    qint64 stopMs = -1;
    size_t queuedAtStop = 0;
    {
        auto window = std::make_unique<MainWindow>(nullptr, MainWindowOptions{0});
        window->show();
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return visual_connected() && MonitorTask_connected() &&
                       ORVA::getInstance()->commandLink()->isConnected();
            },
            kEventWaitMs));
        // Some traffic buffered, which only the stop writes.
        ASSERT_TRUE(QTest::qWaitFor([] { return FS_getStats().buffered > 0; }, kEventWaitMs));

        DataManager* hub = DataManager::getInstance();
        const auto flood = [&] {
            hub->selectSignals().clear();
            for (int key = 0; key < 255; ++key) {
                PresetDbcSignal signal;
                signal.key = key;
                signal.chNum = 0;
                signal.msgId = 0x700 + key;
                signal.msgName = "NoSuchMessage";
                signal.signalName = "NoSuchSignal";
                hub->selectSignals().insert(key, signal);
            }
            for (int i = 0; i < kFloodLists; ++i) {
                window->sendDbcListToZav();
                if (i % 50 == 0)
                    QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
        };

        // After a first flood the engine still takes the newest list: a
        // signal of the simulated traffic (DemoStatus.StatusCounter of the
        // demo can_0.dat) comes back decoded.
        flood();
        hub->selectSignals().clear();
        PresetDbcSignal counter;
        counter.key = 1;
        counter.chNum = 0;
        counter.msgId = 291;
        counter.msgName = "DemoStatus";
        counter.signalName = "StatusCounter";
        hub->selectSignals().insert(1, counter);
        hub->setValue(1, -1.0);
        window->sendDbcListToZav();
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub->getValues().value(1) != -1.0; }, kEventWaitMs));

        // A second flood, and the stop right behind it.
        flood();
        hub->selectSignals().clear();
        queuedAtStop = visual_queueLength();
        // The window's end is what SIGTERM leads to in the product: it stops
        // the engine, joining every thread after the buffers are written.
        QElapsedTimer stopping;
        stopping.start();
        window.reset();
        stopMs = stopping.elapsed();
    }
    EXPECT_FALSE(engine_running());
    std::printf(
        "[ figure ] %d signal lists of 255 signals, then stop with %zu live-view commands queued: "
        "engine ended after %lld ms\n",
        kFloodLists, queuedAtStop, static_cast<long long>(stopMs));
    EXPECT_LT(stopMs, kEventWaitMs);  // a hang guard only

    const QStringList files = carLogs(data);
    ASSERT_FALSE(files.isEmpty());
    bool ok = false;
    const QString output = runCarLogReader(QStringList{QStringLiteral("--vehicle-key"), QStringLiteral("1001")} + files,
                                           &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(output.toUtf8()).object();
    EXPECT_TRUE(result[QStringLiteral("errors")].toArray().isEmpty()) << output.toStdString();
    qint64 canRecords = 0;
    for (const QJsonValue& file : result[QStringLiteral("files")].toArray())
        if (file.toObject()[QStringLiteral("type")].toInt() == 1)  // CAN
            canRecords += file.toObject()[QStringLiteral("records")].toInt();
    EXPECT_GT(canRecords, 0);
    EXPECT_TRUE(lines.documented());
}

#ifdef ZAV_EXECUTABLE
// The preset used last, stored: the chart opens with it at the start, before
// the engine runs, and its signal list waits for the engine's command link.
// Once the engine connects, its live view decodes the stored signal
// (DemoEngine.EngineSpeed of the demo can_0.dat, key 0) and the values
// reach the chart's key; the list's mark is answered when it reaches the
// engine, so the start logs no mark as unanswered.
namespace {
void storeLastPreset()
{
    QFile file(QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/presetLayout.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layoutPresetData>"
        "<presetData dataName=\"Engine\"><signal type=\"0\" rootName=\" 0 ch0\" manageNum=\"\" key=\"0\" "
        "chNum=\"0\" msgId=\"256\" msgName=\"DemoEngine\" signalName=\"EngineSpeed\"/></presetData>"
        "<lastPreset name=\"Engine\"/></layoutPresetData>\n");
}
}  // namespace

// A start with the preset used last stored, then a preset put together on
// the visualization page and launched: each time the engine's live view
// decodes the chosen signal from the CAN frames it receives and the value
// reaches the data hub under the signal's chart key.
TEST(RunningProduct, LaunchedPresetFillsWithTheEnginesLiveValues)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ASSERT_NO_FATAL_FAILURE(storeLastPreset());
    // The engine's start is held until the chart has sent its list.
    bool asked = false;
    ShellServices held;
    held.startEngine = [&asked] {
        asked = true;
        return 0;
    };
    ScopedShellServices scoped(held);
    ProductLines lines;
    {
        const zav::test::MessageCapture& capture = lines.viewer();
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_TRUE(asked);
        auto* visualization = qobject_cast<CWPageVisualization*>(window.page(PAGE_VISUALIZATION));
        DataManager* hub = DataManager::getInstance();
        DeliverUserData* commandLink = ORVA::getInstance()->commandLink();
        // The stored preset's chart is open, its list sent before the engine's
        // command monitor could connect.
        EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
        EXPECT_EQ(hub->chart(ChartKind::Normal).getPresetName(), QStringLiteral("Engine"));
        ASSERT_EQ(hub->selectSignals().keys(), QList<int>{0});
        ASSERT_FALSE(commandLink->isConnected());
        // The engine's answer to the list's mark may take what a loaded
        // machine needs: a list queued before the engine connected is
        // answered once it is there, never counted as lost (the hub's own
        // tests hold its clock for the time-out itself).
        hub->setListMarkTimeoutMs(kEventWaitMs);
        ASSERT_EQ(quickEngineServices().startEngine(), 0);
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return visual_connected() && MonitorTask_connected() &&
                       ORVA::getInstance()->commandLink()->isConnected();
            },
            kEventWaitMs));
        const qint64 linkUpMs = commandLink->connectedSinceMs().value_or(0);
        const quint8 rpm2500[8] = {0x10, 0x27, 0, 0, 0, 0, 0, 0};  // 10000 x 0.25 rpm
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                mhCan_updateVisual(0, 0, 256, 8, rpm2500);
                return hub->values().readings().value(0) == 2500.0;
            },
            kEventWaitMs))
            << hub->values().readings().value(0, -1.0);
        std::printf("[ figure ] stored preset: first value %lld ms after the engine's command link connected\n",
                    static_cast<long long>(zav::viewer::steadyMs() - linkUpMs));
        const QStringList unanswered = capture.lines().filter(QStringLiteral("not answered"));
        EXPECT_TRUE(unanswered.isEmpty()) << unanswered.join(QLatin1Char('\n')).toStdString();

        // The demo vehicle's can_0.dat: DemoStatus.StatusCounter, bits 0-15.
        CWVisualizationPreset* preset = visualization->presetPage();
        QTreeWidgetItem* source = preset->signalSource(QStringLiteral(" 0 ch0"));
        ASSERT_NE(source, nullptr);
        QTreeWidgetItem* counter = nullptr;
        for (int m = 0; m < source->childCount(); ++m) {
            for (int s = 0; s < source->child(m)->childCount(); ++s) {
                if (source->child(m)->child(s)->text(0) == QStringLiteral("StatusCounter"))
                    counter = source->child(m)->child(s);
            }
        }
        ASSERT_NE(counter, nullptr);
        preset->btnAddNewClicked();
        auto* presets = preset->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
        QTreeWidgetItem* created = presets->topLevelItem(presets->topLevelItemCount() - 1);
        presets->clearSelection();
        created->setSelected(true);
        preset->onPresetTreeClicked(created, 0);
        preset->onSigTreeClicked(counter, 0);
        preset->btnLaunchClicked();  // selection to the hub, list to the engine, chart shown
        EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);

        ASSERT_EQ(hub->selectSignals().size(), 1);
        const int key = hub->selectSignals().firstKey();
        // Seeded at launch with 0. The engine's answer and a simulated frame
        // 291 (01 23 ...: StatusCounter 8961) may already have followed on the
        // links' threads while the launch built the chart: nothing else.
        const double seeded = hub->getValues().value(key, -1.0);
        EXPECT_TRUE(seeded == 0.0 || seeded == 8961.0) << seeded;
        const quint8 payload[8] = {0x01, 0x02, 0, 0, 0, 0, 0, 0};
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                mhCan_updateVisual(0, 0, 291, 8, payload);
                return hub->getValues().value(key) == 513.0;  // 0x0201
            },
            kEventWaitMs))
            << hub->getValues().value(key);

        // The chart page plots the live values: its acquisition thread runs,
        // its draw timer moves the new points into the panel's series.
        auto* chart = visualization->chartPage();
        CWChart* panel = chart->fragment()->chart(0);
        ASSERT_TRUE(panel->graph()->hasSeries(key));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return panel->graph()->getSeries(key)->getPointCount() >= 30; }, kEventWaitMs))
            << panel->graph()->getSeries(key)->getPointCount();
        const QString shots = qEnvironmentVariable("ZAV_CHART_SHOTS");
        if (!shots.isEmpty()) {
            window.changePage(PAGE_VISUALIZATION);  // the chart page as the operator sees it
            QTest::qWait(3000);
            QDir().mkpath(shots);
            EXPECT_TRUE(window.grab().save(shots + QStringLiteral("/product_chart_page.png")));
        }
        const QString powerShots = qEnvironmentVariable("ZAV_POWERPAGE_SHOTS");
        if (!powerShots.isEmpty()) {
            window.changePage(PAGE_POWER_MANAGER);  // the power page in the running product
            QTest::qWait(2500);
            QDir().mkpath(powerShots);
            EXPECT_TRUE(window.grab().save(powerShots + QStringLiteral("/product_power_page.png")));
        }
    }
    EXPECT_FALSE(engine_running());
    EXPECT_TRUE(lines.documented());
}

// The demo vehicle as the collection status page and the extension-module
// page show it: bus loads that the engine measures and publishes (the page
// shows them only while they change), and the thermocouple and analog
// modules with values that move.
TEST(RunningProduct, StatusPageLoadsAndTheDemoExtensionModulesAreLive)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ProductLines lines;
    ScopedShellServices scoped(quickEngineServices());
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ASSERT_TRUE(engine_running());
    ASSERT_TRUE(QTest::qWaitFor([] { return visual_connected(); }, kEventWaitMs));

    // Loads: measured every second, channel 0 carries the simulated traffic.
    const SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    const quint32 firstCount = block->busLoadChangeCount;
    EXPECT_TRUE(QTest::qWaitFor([&] { return block->busLoadChangeCount >= firstCount + 2; }, kEventWaitMs));
    EXPECT_GT(block->busLoad[0], 0);
    window.changePage(PAGE_STATUS);
    auto* status = qobject_cast<CWPageStatus*>(window.page(PAGE_STATUS));
    auto* load = status->findChild<QLabel*>(QStringLiteral("labRadio1_3"));
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            status->updatePart();
            return load->text() != QLatin1String("-") && load->text().toInt() > 0;
        },
        kEventWaitMs))
        << load->text().toStdString();

    // Both modules are in the table, so the details button is on, and their
    // values arrive and move.
    auto* details = status->findChild<QPushButton*>(QStringLiteral("btnDetailedExtInfo"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            status->updatePart();
            return details->isEnabled();
        },
        kEventWaitMs));
    DataManager* hub = DataManager::getInstance();
    for (uint32_t id : {kDemoThermoModuleId, kDemoAnalogModuleId})
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub->getExtModuleData(int(id)).channels.size() == 4; }, kEventWaitMs))
            << id;
    window.changePage(PAGE_EXT_MODULE_INFO);
    auto* modules = qobject_cast<CWPageExtModuleInfo*>(window.page(PAGE_EXT_MODULE_INFO));
    modules->updatePart();
    ASSERT_EQ(modules->moduleButtons().size(), 2);
    EXPECT_EQ(modules->currentDetailIndex(), int(EXT_MODULE_THERMOCOUPLE));
    EXPECT_EQ(modules->serialText(), QStringLiteral("SN : ") + QLatin1String(kDemoThermoSerial));
    QWidget* thermo = modules->findChild<QWidget*>(QStringLiteral("panThermocouple"));
    auto* value = thermo->findChild<QPushButton*>(QStringLiteral("labItem_value_1"));
    auto* unit = thermo->findChild<QPushButton*>(QStringLiteral("labItem_unit_1"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(unit->text(), QStringLiteral("degC"));
    const QString before = value->text();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            modules->updatePart();
            return value->text() != before;
        },
        kEventWaitMs))
        << before.toStdString();
    modules->moduleButtons().value(int(kDemoAnalogModuleId))->click();
    EXPECT_EQ(modules->currentDetailIndex(), int(EXT_MODULE_ANALOG));
    QWidget* analog = modules->findChild<QWidget*>(QStringLiteral("panAnalog"));
    EXPECT_EQ(analog->findChild<QPushButton*>(QStringLiteral("labItem_unit_1"))->text(), QStringLiteral("V"));
    EXPECT_TRUE(lines.documented());
}

// The demo policy runs diagnostics and OBD-II on channel 2, both on the
// identifiers 0x700-0x7FF. The operator stops one of them on the status page
// (the measurement popup's Stop, tapped): the other goes on answering and
// collecting, its records reach the car logs and its state stays
// "Operating" beside the stopped one's "Stop". Diagnostics are stopped
// first, started again, then OBD-II is stopped.
TEST(RunningProduct, StoppingOneApplicationOfASharedChannelLeavesTheOtherCollecting)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    const QString data = QString::fromStdString(zav::platform::DevicePaths::workDir()) + QStringLiteral("/data");
    QDir(data).removeRecursively();
    ProductLines lines;
    ScopedShellServices scoped(quickEngineServices(500));
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_TRUE(engine_running());
        // The log engine's ignition watch restarts the applications a
        // second after their first start (docs/log-lines.md): the test
        // begins once both have started the second time and answer.
        const auto startedTwice = [&](const char* entry) {
            return lines.engineCount(QStringLiteral("==== %1() start ====").arg(QLatin1String(entry))) >= 2;
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return startedTwice("mxfEventEntry_VUT_DIAG") && startedTwice("mxfEventEntry_VUT_J1979") &&
                       ZAVController::getDiagState() == APP_STATE_OPERATING &&
                       ZAVController::getJ1979State() == APP_STATE_OPERATING;
            },
            kEventWaitMs));

        window.changePage(PAGE_STATUS);
        auto* status = qobject_cast<CWPageStatus*>(window.page(PAGE_STATUS));
        CWStatusPopup* popup = status->statusPopup();
        ASSERT_NO_FATAL_FAILURE(tap(&window, status->findChild<QPushButton*>(QStringLiteral("btnDiag"))));
        ASSERT_TRUE(popup->isVisible());
        const auto button = [&](const char* name) { return popup->findChild<QPushButton*>(QLatin1String(name)); };
        const auto stateName = [&](const char* label) {
            return status->findChild<QLabel*>(QLatin1String(label))->text();
        };

        struct Application {
            CWStatusPopup::App app;
            const char* start;
            const char* stop;
            const char* stateLabel;
            int (*state)();
            int carLogType;
        };
        const Application diag{CWStatusPopup::AppDiag,       "btnDiagStart", "btnDiagStop", "status_diag_2",
                               &ZAVController::getDiagState, CARLOG_DIAG};
        const Application obd{CWStatusPopup::AppJ1979,       "btnJ1979Start", "btnJ1979Stop", "status_j1979_2",
                              &ZAVController::getJ1979State, CARLOG_J1979};
        // Records of the application that goes on, beyond all that storage
        // had taken of its type at the stop, in the car logs: some 2 s of
        // its exchange with the ECU.
        constexpr qint64 kRecordsAfterTheStop = 50;

        // Taps the Stop of one application, then waits for the other's
        // records stored after the stop to reach the car logs.
        const auto stopOneKeepOther = [&](const Application& stopped, const Application& goesOn) {
            SCOPED_TRACE(stopped.stop);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isBusy(stopped.app); }, kEventWaitMs));
            ASSERT_NO_FATAL_FAILURE(tap(&window, button(stopped.stop)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.state() == APP_STATE_STOP; }, kEventWaitMs));
            const qint64 storedAtTheStop = qint64(FS_queuedRecords(goesOn.carLogType));
            qint64 written = 0;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    written = carLogRecords(data, goesOn.carLogType);
                    return written > storedAtTheStop + kRecordsAfterTheStop;
                },
                kEventWaitMs))
                << written << " records of type " << goesOn.carLogType << " in the car logs, " << storedAtTheStop
                << " stored at the stop";
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    status->updatePart();
                    return goesOn.state() == APP_STATE_OPERATING &&
                           stateName(goesOn.stateLabel) == QLatin1String("Operating") &&
                           stateName(stopped.stateLabel) == QLatin1String("Stop");
                },
                kEventWaitMs))
                << stateName(goesOn.stateLabel).toStdString() << ", " << stateName(stopped.stateLabel).toStdString();
            EXPECT_EQ(stopped.state(), APP_STATE_STOP);
        };

        ASSERT_NO_FATAL_FAILURE(stopOneKeepOther(diag, obd));
        // Diagnostics again, then OBD-II stopped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isBusy(diag.app); }, kEventWaitMs));
        ASSERT_NO_FATAL_FAILURE(tap(&window, button(diag.start)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return diag.state() == APP_STATE_OPERATING; }, kEventWaitMs));
        ASSERT_NO_FATAL_FAILURE(stopOneKeepOther(obd, diag));
    }
    EXPECT_FALSE(engine_running());
    expectDemoCarLogsRead(carLogs(data));
    EXPECT_TRUE(lines.documented());
}

// The product itself, ended by SIGTERM as a service manager or Ctrl+C would:
// the records the engine holds (its buffers are written every 60 seconds)
// still reach the car logs, and the process ends normally.
TEST(RunningProduct, TermSignalEndsZavAfterItsBuffersAreWritten)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot(root.path()));

    QProcess zav;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(startProduct(&zav, root.path()));
    EXPECT_TRUE(awaitEngineLinks(&zav, &output)) << output.constData();
    const QString data = root.path() + QStringLiteral("/home/orva/data");
    EXPECT_TRUE(carLogs(data).isEmpty());  // nothing flushed yet
    zav.terminate();
    ASSERT_TRUE(zav.waitForFinished(kEventWaitMs));
    output += zav.readAll();
    EXPECT_EQ(zav.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zav.exitCode(), 0) << output.constData();
    EXPECT_FALSE(output.contains("QThread: Destroyed while thread is still running")) << output.constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(output));

    const QStringList files = carLogs(data);
    ASSERT_FALSE(files.isEmpty()) << output.constData();
    expectDemoCarLogsRead(files);
}

// Names in the data folder that are not the logger's files hold nothing up:
// a FIFO under a car log's name beside its archive, a FIFO as a new file's
// temporary and a link to a user's file with a marker beside it. The product
// starts, its recovery tells each and leaves it as it is, it logs, and
// SIGTERM ends it promptly with its car logs written.
TEST(RunningProduct, NamesThatAreNotTheLoggersFilesHoldNothingUp)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot(root.path()));
    const QString data = root.filePath(QStringLiteral("home/orva/data"));
    const QString user = root.filePath(QStringLiteral("home/orva/notes.bin"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString fifo = data + QStringLiteral("/00042_20261212_133000_0007_00000001_CAN.bin");
    const QString fifoPart = data + QStringLiteral("/00042_20261212_133000_0007_00000002_CAN.bin.part");
    const QString link = data + QStringLiteral("/00042_20261212_133000_0007_00000003_CAN.bin");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoPart).constData(), 0644), 0);
    {
        QFile archive(fifo + QStringLiteral(".gz"));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write(QByteArray::fromHex("1f8b0800000000000003030000000000000000"));  // an empty gzip member
        QFile notes(user);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray(300, '\x07'));
    }
    ASSERT_TRUE(QFile::link(user, link));
    QFile marker(link + QStringLiteral(".extending"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    QProcess zav;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(startProduct(&zav, root.path()));
    EXPECT_TRUE(awaitEngineLinks(&zav, &output)) << output.constData();
    QElapsedTimer stopping;
    stopping.start();
    zav.terminate();
    ASSERT_TRUE(zav.waitForFinished(kEventWaitMs)) << output.constData();
    const qint64 stopMs = stopping.elapsed();
    output += zav.readAll();
    EXPECT_EQ(zav.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(zav.exitCode(), 0) << output.constData();
    std::printf("[ figure ] SIGTERM with FIFOs under car-log names: ended after %lld ms\n",
                static_cast<long long>(stopMs));
    for (const char* told : {"./data/00042_20261212_133000_0007_00000001_CAN.bin: a FIFO, not a file the logger wrote",
                             "./data/00042_20261212_133000_0007_00000002_CAN.bin.part: a FIFO, not a file the logger",
                             "./data/00042_20261212_133000_0007_00000003_CAN.bin: a symbolic link, not a file the"})
        EXPECT_TRUE(output.contains(told)) << told << " was not told";
    EXPECT_EQ(output.count("not a file the logger wrote: left as it is"), 3) << output.constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(output));

    struct stat info {};
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(::lstat(QFile::encodeName(fifoPart).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), user);
    EXPECT_TRUE(QFileInfo::exists(fifo + QStringLiteral(".gz")));
    EXPECT_TRUE(QFileInfo::exists(link + QStringLiteral(".extending")));
    QFile notes(user);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray(300, '\x07'));

    QStringList files;
    for (const QString& file : carLogs(data))
        if (!QFileInfo(file).isSymLink() && QFileInfo(file).isFile())
            files << file;
    ASSERT_FALSE(files.isEmpty()) << output.constData();
    expectDemoCarLogsRead(files);
}

// ZAV_ROOT given relative, as a user types it: it names the folder below the
// one zav started in, although zav then works inside the root. The demo
// vehicle's policy is found there and collected, and nothing lands in a root
// nested inside it.
TEST(RunningProduct, ARelativeRootIsTheFolderBelowTheStartFolder)
{
    QTemporaryDir start;
    const QString relative = QStringLiteral("roots/demo");
    const QString root = start.filePath(relative);
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot(root));

    QProcess zav;
    zav.setWorkingDirectory(start.path());
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(startProduct(&zav, relative));
    EXPECT_TRUE(awaitEngineLinks(&zav, &output)) << output.constData();
    zav.terminate();
    ASSERT_TRUE(zav.waitForFinished(kEventWaitMs));
    output += zav.readAll();
    EXPECT_EQ(zav.exitCode(), 0) << output.constData();
    EXPECT_FALSE(output.contains("no policy is in force")) << output.constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(output));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/home/orva/roots"))) << output.constData();
    EXPECT_FALSE(carLogs(root + QStringLiteral("/home/orva/data")).isEmpty()) << output.constData();
}

// The translations a root holds from an earlier build are the ones of this
// zav once it has started: a rebuilt program started by hand shows its own
// texts without the root being prepared again.
TEST(RunningProduct, TheRootHoldsThisProgramsTranslationsOnceItStarted)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot(root.path()));
    const QString app = root.filePath(QStringLiteral("home/orva"));
    for (const char* name : {"orva_lang_kr.qm", "orva_lang_en.qm"}) {
        QFile stale(app + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("an earlier build's translations");
    }

    zav::gui::initWidgetResources();  // the translations compiled in, as zav's
    QProcess zav;
    ASSERT_NO_FATAL_FAILURE(startProduct(&zav, root.path()));
    ASSERT_TRUE(zav.waitForReadyRead(kEventWaitMs));  // the stop handlers are in place
    zav.terminate();                                  // carried out once the window runs
    ASSERT_TRUE(zav.waitForFinished(kEventWaitMs));
    const QByteArray output = zav.readAll();
    EXPECT_EQ(zav.exitCode(), 0) << output.constData();
    EXPECT_FALSE(output.contains("translator load failed")) << output.constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(output));
    for (const char* name : {"orva_lang_kr.qm", "orva_lang_en.qm"}) {
        SCOPED_TRACE(name);
        QFile built(QStringLiteral(":/") + QLatin1String(name));
        QFile inRoot(app + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly));
        ASSERT_TRUE(inRoot.open(QIODevice::ReadOnly));
        EXPECT_TRUE(inRoot.readAll() == built.readAll());
    }
}

// SIGTERM 100 ms after launch, while the window is being built and the engine
// is starting: the product ends normally and at once (the engine's start-up
// pause ends with the stop), and whatever it collected is in readable files.
TEST(RunningProduct, TermSignalDuringStartUpEndsZavCleanly)
{
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot(root.path()));

    QProcess zav;
    ASSERT_NO_FATAL_FAILURE(startProduct(&zav, root.path()));
    // Launched: its first line (the version, printed once the stop handlers
    // are in place) is out; a loaded machine may take long to load the
    // program's libraries before that.
    ASSERT_TRUE(zav.waitForReadyRead(kEventWaitMs));
    QTest::qWait(100);
    QElapsedTimer stopping;
    stopping.start();
    zav.terminate();
    // The stop is carried out once the window is built and its event loop
    // runs: under a sanitizer on a machine busy with a parallel build that
    // alone can take longer than 20 s. What counts is that it ends cleanly.
    ASSERT_TRUE(zav.waitForFinished(kEventWaitMs));
    const qint64 stopMs = stopping.elapsed();
    const QByteArray output = zav.readAll();
    EXPECT_EQ(zav.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(zav.exitCode(), 0) << output.constData();
    EXPECT_FALSE(output.contains("QThread: Destroyed while thread is still running")) << output.constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(output));
    std::printf("[ figure ] SIGTERM 100 ms after launch: ended after %lld ms\n", static_cast<long long>(stopMs));

    const QStringList files = carLogs(root.path() + QStringLiteral("/home/orva/data"));
    if (!files.isEmpty()) {
        bool ok = false;
        const QString result = runCarLogReader(
            QStringList{QStringLiteral("--vehicle-key"), QStringLiteral("1001")} + files, &ok);
        ASSERT_TRUE(ok) << result.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(result.toUtf8()).object()[QStringLiteral("errors")].toArray().isEmpty())
            << result.toStdString();
    }
}
// Start-up files damaged as a field device gets them: each one set aside or
// read as far as it goes, and the product still starts, its engine links
// connect and, wherever a policy is in force, the car logs are written;
// every line the product prints has its row in docs/log-lines.md. One
// product start per case, so the cases run side by side.
namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

const QByteArray kBrokenPolicy("<?xml version=\"1.0\"?>\n<Vehicle><Version>2</Version><Vin>KMH");

struct DamagedStartUp {
    const char* name;
    void (*damage)(const QString& app);
    bool logs;  // a policy is in force, so car logs are expected
    // What the product left of the damage, checked after it ran, and what
    // it printed.
    void (*afterwards)(const QString& app, const QByteArray& output);
};

void nothingLeft(const QString&, const QByteArray&) {}

// orva.config as the product writes it on the device root of app, with the
// demo vehicle applied from a list whose record has a comma in its fourth
// field, so that the vehicle's two settings are written quoted.
QByteArray settingsAsTheProductWritesThem(const QString& app)
{
    const std::string testRoot = zav::platform::DevicePaths::root();
    zav::platform::DevicePaths::setRoot(QDir(app + QStringLiteral("/../..")).absolutePath().toStdString());
    ORVA::closeSettingsStore();
    const QString sep = kVehicleKeySeparator;
    ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo,
                        QStringList{"Demo sedan", "DEMO01", "2026, long range"}.join(sep));
    ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData,
                        QStringList{"KMHDEMO0000000001", "DEMO01", "1001", "2026, long range"}.join(sep));
    ORVA::closeSettingsStore();
    zav::platform::DevicePaths::setRoot(testRoot);
    QFile file(app + QStringLiteral("/orva.config"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The settings cut where a cut supply stops a write of the whole file.
void cutSettingsAt(const QString& app, const char* before, int more)
{
    const QByteArray whole = settingsAsTheProductWritesThem(app);
    const int at = whole.indexOf(before);
    ASSERT_GT(at, 0) << whole.constData();
    ASSERT_TRUE(writeBytes(app + QStringLiteral("/orva.config"), whole.left(at + more)));
}

// A start after a cut in the vehicle's settings: the damage is told once in
// the log (the notice on screen is the main window tests'), the cut file is
// kept, and the vehicle is the one of policy.info in both keys, written from
// its record in the demo root's vehicle list (not the record the settings
// named before the cut), so that the top bar names it as a demo start does.
void vehicleTakenBackFromThePolicy(const QString& app, const QByteArray& output)
{
    EXPECT_EQ(output.count("settings file has 1 damaged line (line "), 1) << output.right(4000).constData();
    EXPECT_EQ(output.count("the vehicle of policy.info is taken: \"KMHDEMO0000000001\" \"DEMO01\" \"1001\""), 1)
        << output.right(4000).constData();
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("/orva.config.bad")));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("/orva.config.bad.2")));
    QSettings settings(app + QStringLiteral("/orva.config"), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const QString sep = kVehicleKeySeparator;
    EXPECT_EQ(settings.value(QStringLiteral("ORVA/ActiveVehicleInfo")).toString().toStdString(),
              QStringList({"Demo sedan", "DEMO01", "2026"}).join(sep).toStdString());
    EXPECT_EQ(settings.value(QStringLiteral("ORVA/VehcleInfoData")).toString().toStdString(),
              QStringList({"KMHDEMO0000000001", "DEMO01", "1001", "2026"}).join(sep).toStdString());
}

const DamagedStartUp kDamagedStartUps[] = {
    {"orva_config_line_without_equals",
     [](const QString& app) {
         QFile file(app + QStringLiteral("/orva.config"));
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write("this line has no equals sign\n\x01\x02=\n");
     },
     true,
     [](const QString& app, const QByteArray&) {
         // The damage is kept aside; the vehicle and the readable keys stay.
         EXPECT_TRUE(QFile::exists(app + QStringLiteral("/orva.config.bad")));
         QFile file(app + QStringLiteral("/orva.config"));
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         const QByteArray text = file.readAll();
         EXPECT_TRUE(text.contains("KMHDEMO0000000001")) << text.constData();
         EXPECT_FALSE(text.contains("no equals sign")) << text.constData();
     }},
    {"broken_policy_without_last_good_copy",
     [](const QString& app) { ASSERT_TRUE(writeBytes(app + QStringLiteral("/policy.info"), kBrokenPolicy)); }, false,
     nothingLeft},
    {"broken_policy_with_last_good_copy",
     [](const QString& app) {
         ASSERT_TRUE(QFile::copy(app + QStringLiteral("/policy.info"), app + QStringLiteral("/policy.info.lastgood")));
         ASSERT_TRUE(writeBytes(app + QStringLiteral("/policy.info"), kBrokenPolicy));
     },
     true, nothingLeft},
    {"trigger_info_nested_25000_deep",
     [](const QString& app) {
         ASSERT_TRUE(writeBytes(
             app + QStringLiteral("/triggerInfo.xml"),
             "<?xml version=\"1.0\"?>\n" + QByteArray("<a>").repeated(25000) + QByteArray("</a>").repeated(25000)));
     },
     true,
     [](const QString& app, const QByteArray&) {
         // Set aside: the trigger store starts afresh.
         EXPECT_LT(QFileInfo(app + QStringLiteral("/triggerInfo.xml")).size(), 1024);
     }},
    {"preset_layout_over_the_size_limit",
     [](const QString& app) {
         ASSERT_TRUE(writeBytes(app + QStringLiteral("/presetLayout.xml"),
                                "<?xml version=\"1.0\"?>\n<PresetLayout>" +
                                    QByteArray("<Preset name=\"p\"/>\n").repeated(9 * 1024 * 1024 / 20) +
                                    "</PresetLayout>\n"));
     },
     true,
     [](const QString& app, const QByteArray&) {
         EXPECT_LT(QFileInfo(app + QStringLiteral("/presetLayout.xml")).size(), 1024 * 1024);
     }},
    {"orva_config_cut_inside_the_quoted_vehicle_data",
     [](const QString& app) { cutSettingsAt(app, "VehcleInfoData=\"KMHDEMO", 40); }, true,
     vehicleTakenBackFromThePolicy},
    {"orva_config_cut_before_the_vehicle_data", [](const QString& app) { cutSettingsAt(app, "\nVehcleInfoData=", -1); },
     true, vehicleTakenBackFromThePolicy},
};

class DamagedStartUpFiles : public ::testing::TestWithParam<DamagedStartUp> {};

}  // namespace

TEST_P(DamagedStartUpFiles, NeverStopTheLogger)
{
    const DamagedStartUp& c = GetParam();
    QTemporaryDir root;
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot(root.path()));
    const QString app = root.path() + QStringLiteral("/home/orva");
    c.damage(app);
    if (HasFatalFailure())
        return;

    QProcess zav;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(startProduct(&zav, root.path()));
    const bool connected = awaitEngineLinks(&zav, &output);
    EXPECT_TRUE(connected) << output.right(4000).constData();
    QTest::qWait(500);  // some traffic collected
    zav.terminate();
    ASSERT_TRUE(zav.waitForFinished(kEventWaitMs));
    output += zav.readAll();
    EXPECT_EQ(zav.exitStatus(), QProcess::NormalExit) << output.right(4000).constData();
    EXPECT_EQ(zav.exitCode(), 0) << output.right(4000).constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(output));

    c.afterwards(app, output);
    const QStringList files = carLogs(app + QStringLiteral("/data"));
    std::printf("[ figure ] %s: links connected %s, %lld car-log files\n", c.name, connected ? "yes" : "no",
                static_cast<long long>(files.size()));
    if (!c.logs)
        return;
    ASSERT_FALSE(files.isEmpty()) << output.right(4000).constData();
    expectDemoCarLogsRead(files);
}

INSTANTIATE_TEST_SUITE_P(RunningProduct, DamagedStartUpFiles, ::testing::ValuesIn(kDamagedStartUps),
                         [](const ::testing::TestParamInfo<DamagedStartUp>& instance) { return instance.param.name; });
#endif
