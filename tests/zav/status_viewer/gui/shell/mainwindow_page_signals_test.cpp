// What the pages' signals make the main window do: commands to the engine,
// files removed on a vehicle change, lines of the event log.
#include "mainwindow_fixture.h"

#include "common/monitor_frame.h"
#include "datahub/datamanager.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "ecuReprogram/ecureprogrammanager.h"
#include "gui/service/cwpagehiddenmenu.h"
#include "gui/home/cwpagehome.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/popup/cwshutdownafterignitionoff.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <vector>

TEST_F(MainWindowTest, FiredChartTriggerReachesTheEngineAsOneCommand)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    // Frames sent while the window was being built are dropped here, so the single frame counted
    // below can only come from the trigger.
    sent.clear();
    visualization->chartPage()->dataAcquired({3});
    const QList<QByteArray> triggers = framesOf(MSG_EVENT_TRIGGER);
    ASSERT_EQ(triggers.size(), 1);
    const std::vector<std::uint8_t> frame = monitorFrame_make(MSG_EVENT_TRIGGER, triggers.first().constData(),
                                                              std::size_t(triggers.first().size()));
    // The rebuilt frame ends with the 3 that dataAcquired was given, so the trigger's payload
    // reaches the engine as that one byte.
    EXPECT_EQ(frame, (std::vector<std::uint8_t>{0x04, 0x00, 0x01, 0x03}));
    visualization->chartPage()->initialize();  // writes the pending trigger-log line
}

TEST_F(MainWindowTest, EmptySelectionSendsAOneByteSignalList)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    // The hub's selection is emptied after the window is built, so the list is made from no
    // signals at all.
    DataManager::getInstance()->clearSelectSignals();
    sent.clear();
    emit pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->reqSendDbcList();
    const QList<QByteArray> lists = framesOf(kMsgDbcSignalList);
    ASSERT_EQ(lists.size(), 1);
    // Even an empty selection sends a list: a single zero byte rather than no frame.
    EXPECT_EQ(lists.first(), QByteArray(1, '\0'));
}

TEST_F(MainWindowTest, EngineFacingOneByteAndWordCommands)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    sent.clear();
    // Through the pages' and popups' signals, as the window wired them.
    emit pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->deliverTriggerData(0x5A);
    emit pageOf<CWPageMenu>(window, PAGE_MENU)->deliverFD(0x01020304u);
    emit window.ignitionOffPopup()->sleepModeSignal(true);
    emit window.ignitionOffPopup()->sleepModeSignal(false);
    // One frame per emit, in emission order; the sleep signal sends a frame for false as well as
    // for true.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].type, 0x04);
    EXPECT_EQ(sent[0].payload, QByteArray("\x5A", 1));
    EXPECT_EQ(sent[1].type, 0x0A);
    // The word 0x01020304 goes out most significant byte first: 01 02 03 04.
    EXPECT_EQ(sent[1].payload, QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(sent[2].type, 0x10);
    EXPECT_EQ(sent[2].payload, QByteArray("\x01", 1));
    EXPECT_EQ(sent[3].payload, QByteArray("\x00", 1));

    // The menu's alive request sends the normal chart's signal list.
    sent.clear();
    emit pageOf<CWPageMenu>(window, PAGE_MENU)->requestSendAlive();
    ASSERT_EQ(sent.size(), 1);
    // Only the type is checked, not the list's contents.
    EXPECT_EQ(sent[0].type, kMsgDbcSignalList);
}

TEST_F(MainWindowTest, VehicleChangeRemovesTriggerAndPresetFilesOnly)
{
    // Device paths are mapped into the test's root, so the files written here stay inside it.
    const QString app = root.map(QStringLiteral("/home/orva"));
    // One ECU package from the server and one from an SD card.
    const QByteArray descriptor =
        "<?xml version=\"1.0\"?>\n<Reprogram>\n<Name>BCM</Name>\n<Menu>\n<ID>1</ID>\n"
        "<Name>Erase</Name>\n<AreaNumber>1</AreaNumber>\n</Menu>\n</Reprogram>\n";
    writeFile(app + "/reprogram/server/12/reprogram_policy.xml", descriptor);
    writeFile(app + "/reprogram/sd/0/reprogram_policy.xml", descriptor);
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* ecu = pageOf<CWPageEcuReprogram>(window, PAGE_ECU_REPROGRAM);
    // The map is keyed by source and folder name under reprogram, and the keys come back sorted.
    ASSERT_EQ(ecu->manager().reprogInfoMap().keys(), (QStringList{"sd/0", "server/12"}));
    writeFile(app + "/pwrPresetLayout.xml", "<keep/>");
    QStringList removed;
    // A copy of the current services whose removeFile records each file name and still deletes the
    // file, so the checks on disk below see real removals.
    ShellServices recording = shellServices();
    recording.removeFile = [&removed](const QString& path) {
        removed << QFileInfo(path).fileName();
        QFile::remove(path);
    };
    // The recording services stay in place only for this scope.
    ScopedShellServices scoped(recording);
    emit pageOf<CWPageHiddenMenu>(window, PAGE_HIDDEN_MENU)->vehicleChanged();
    // Only these two names pass through removeFile, in this order; the power preset layout is not
    // among them.
    EXPECT_EQ(removed, (QStringList{"triggerInfo.xml", "presetLayout.xml"}));
    EXPECT_TRUE(QFile::exists(app + "/pwrPresetLayout.xml"));
    // The ECU page drops the server's packages and keeps the others.
    EXPECT_EQ(ecu->manager().reprogInfoMap().keys(), QStringList{"sd/0"});
    // The server package's folder goes too, although removeFile recorded neither it nor its policy
    // file.
    EXPECT_FALSE(QFileInfo::exists(app + "/reprogram/server/12"));
    EXPECT_TRUE(QFileInfo::exists(app + "/reprogram/sd/0/reprogram_policy.xml"));
    // The ECU page's list shows the one package left.
    EXPECT_EQ(ecu->packageList()->count(), 1);
}

TEST_F(MainWindowTest, MenuEventsReachTheEventLog)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    pageOf<CWPageMenu>(window, PAGE_MENU)->recvLogFormEventlog(QStringLiteral("one"));
    QFile log(root.map(QStringLiteral("/home/orva/ORVA.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Only the tail is checked: what comes before "] " is not.
    EXPECT_TRUE(text.endsWith("] one\r\n")) << text.toStdString();
    // A count of 1 means this message is the log's only line, so the log must start empty in this
    // root.
    EXPECT_EQ(text.count('\n'), 1);
}

TEST_F(MainWindowTest, EventsOfTheMenuAndPagesReachTheLogInOrder)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* menu = pageOf<CWPageMenu>(window, PAGE_MENU);
    menu->recvLogFormEventlog(QStringLiteral("menu one"));
    pageOf<CWPageHome>(window, PAGE_HOME)->btnInternalMemClicked();
    window.changePage(PAGE_SETTING);
    window.findChild<QComboBox*>(QStringLiteral("cmbShutdown"))->setCurrentIndex(2);
    menu->recvLogFormEventlog(QStringLiteral("menu two"));
    QFile log(root.map(QStringLiteral("/home/orva/ORVA.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList texts;
    // Splitting "…\r\n" on '\n' leaves an empty last piece, which the check below skips.
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            texts << QString::fromUtf8(line.mid(line.indexOf("] ") + 2)).chopped(1);
    }
    // Lines from the menu, the home page and the settings combo box land in the order they
    // happened.
    EXPECT_EQ(texts,
              (QStringList{"menu one", "Home: erase internal data asked", "Setting: ShutdownTimeout = 2", "menu two"}));
}
