// The top bar, the launch page and the menu page on their own.
#include "shell_fixture.h"
#include "support/event_wait.h"

#include "datahub/datamanager.h"
#include "gui/controls/cwlistlabel.h"
#include "gui/shell/cwindicator.h"
#include "gui/shell/cwpagelaunch.h"
#include "gui/shell/cwpagemenu.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using PagesTest = ShellTest;

// The bar is built after every source below is replaced, so each expectation here is what that
// first refresh derives from these fixed readings; the clock shows the fixed time as hours and
// minutes, 07:05.
TEST_F(PagesTest, IndicatorRefreshReadsItsSources)
{
    // The fixture's services are copied and only the readings this test needs are overridden; the
    // copy is installed while `scoped` lives.
    ShellServices readings = shellServices();
    readings.currentDateTime = [] { return QDateTime(QDate(2026, 1, 2), QTime(7, 5)); };
    readings.isInternetConnected = [] { return true; };
    readings.isNetConnected = [](int iface) { return iface == 2; };
    readings.lteSignalLevel = [] { return QStringLiteral("3"); };
    readings.isOTAUpdateAvailable = [] { return true; };
    ScopedShellServices scoped(readings);
    // The sync fields of the shared status block are set before the bar exists, so its first
    // refresh already reads them.
    ZAVController::getStatusBlock()->syncStateLetter = 'S';
    ZAVController::getStatusBlock()->syncStateFlag = 1;
    ZAVController::getStatusBlock()->syncIconFrame = 1;

    CWIndicator bar;
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("labClock"))->text(), QStringLiteral("07:05"));
    EXPECT_EQ(bar.networkIndex(), 9);
    EXPECT_EQ(bar.batteryIndex(), 9);  // always the charging-full icon
    EXPECT_EQ(bar.updateIndex(), 1);
    EXPECT_EQ(bar.pcSyncIndex(), 1);
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("labSyncState"))->text(), QStringLiteral("Ls"));
    EXPECT_EQ(bar.findChild<QPushButton*>(QStringLiteral("btnPageMove"))->text(), QStringLiteral("ORVA"));

    // Tapping the page-move button must emit setchangedPage exactly once.
    QSignalSpy back(&bar, &CWIndicator::setchangedPage);
    QTest::mouseClick(bar.findChild<QPushButton*>(QStringLiteral("btnPageMove")), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
}

// The second's refresh repaints the icons only when one of them changed.
TEST_F(PagesTest, IndicatorRefreshThatChangesNothingDrawsNothing)
{
    ZAVController::getStatusBlock()->syncIconFrame = 0;
    CWIndicator bar;
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, zav::test::kEventWaitMs));
    auto* icon = bar.findChild<QWidget*>(QStringLiteral("labPCSync"))->findChild<CWListLabel*>();
    ASSERT_NE(icon, nullptr);
    // Pending paints from showing the bar are flushed before the counter is attached; otherwise
    // they would count against the no-change refresh.
    QCoreApplication::processEvents();
    PaintCounter counter(icon);

    bar.updateIndicator();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    // Changing the frame must trigger a repaint, which arrives asynchronously, so the check waits
    // for it instead of reading the counter at once.
    ZAVController::getStatusBlock()->syncIconFrame = 1;
    bar.updateIndicator();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, zav::test::kEventWaitMs));
    EXPECT_EQ(bar.pcSyncIndex(), 1);
}

TEST_F(PagesTest, LaunchRoutesAndSettlesThePolicyKindBeforeTheStorageSignal)
{
    // policyKind is the fixture's value, recorded each time a signal fires, so the list shows
    // whether the kind changed between the two signals.
    ORVA::updateSetting("ORVA", OrvaKey::Storage, 2);
    ORVA::updateSetting("ORVA", OrvaKey::VehcleInfoData, QStringLiteral("All!#%&(@$^*)All!#%&(@$^*)All!#%&(@$^*)All"));
    CWPageLaunch launch;
    QStringList order;
    QObject::connect(&launch, &CWPageLaunch::reqChangePage,
                     [&](EN_PAGES page) { order << QStringLiteral("page %1 kind %2").arg(int(page)).arg(policyKind); });
    QObject::connect(&launch, &CWPageLaunch::setInitStorage,
                     [&](int storage) { order << QStringLiteral("storage %1 kind %2").arg(storage).arg(policyKind); });
    launch.enter(PAGE_POWER_MANAGER);
    // The page signal is emitted while the kind is still 2, and the storage signal only after the
    // kind has settled to 1.
    EXPECT_EQ(order, (QStringList{"page 8 kind 2", "storage 2 kind 1"}));

    // With an active vehicle and a kind already set to 0, entering does not read the kind again,
    // and both signals see 0.
    setActiveVehicle(QStringLiteral("v"));
    policyKind = 0;  // already known: nothing is read
    order.clear();
    launch.enter(PAGE_LAUNCH);
    EXPECT_EQ(order, (QStringList{"page 1 kind 0", "storage 2 kind 0"}));
}

TEST_F(PagesTest, LaunchPromptCountsUntransmittedData)
{
    // The locale is fixed so the size text uses the same number format on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CWPageLaunch launch;
    // A missing folder and an empty folder both give an empty size text.
    EXPECT_TRUE(launch.getUntransmittedDataSize().isEmpty());  // no folder
    const QString data = root.map(QStringLiteral("/home/orva/data"));
    QDir().mkpath(data);
    EXPECT_TRUE(launch.getUntransmittedDataSize().isEmpty());  // empty folder

    // With no data to send, rejecting the retransmission prompt routes on once, just as accepting
    // would.
    ORVA::updateSetting("ORVA", OrvaKey::RetransData, false);
    launch.retranslate();
    EXPECT_TRUE(launch.hasNoData());
    EXPECT_TRUE(launch.retransText().contains(QStringLiteral(">0 KB<")));
    QSignalSpy next(&launch, &CWPageLaunch::reqChangePage);
    QSignalSpy deleted(&launch, &CWPageLaunch::deletePopup);
    launch.retransRejected();  // no data: "no" routes on like "yes"
    EXPECT_EQ(next.count(), 1);

    // Two files of 700,000 bytes each are written, one of them hidden, before the size is read
    // again.
    for (const char* name : {"a.bin", ".hidden"}) {
        QFile file(data + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(700000, 'x'));
    }
    EXPECT_EQ(launch.getUntransmittedDataSize(), QStringLiteral("1 MB"));

    // A fresh page is built because this one must see the files when it is constructed; rejecting
    // with data present asks for the delete popup instead of routing.
    CWPageLaunch withData;
    withData.retranslate();
    EXPECT_FALSE(withData.hasNoData());
    QSignalSpy asked(&withData, &CWPageLaunch::deletePopup);
    withData.retransRejected();
    EXPECT_EQ(asked.count(), 1);
}

// The data side and the engine start once, when the main window asks,
// whatever the page; entering the menu only enables it, and its first entry
// asks for the firmware checks, after the engine start.
TEST_F(PagesTest, MenuStartsTheDataSideOnceAndItsFirstEntryAsksForTheFirmwareChecks)
{
    CWPageMenu menu;
    QStringList order;
    QObject::connect(&menu, &CWPageMenu::startDaqThread, [&] { order << "daq"; });
    QObject::connect(&menu, &CWPageMenu::startLastVisualization, [&] { order << "last"; });
    QObject::connect(&menu, &CWPageMenu::startPwrLastVisualization, [&] { order << "pwrLast"; });
    QObject::connect(&menu, &CWPageMenu::updatefirmware, [&](int type, bool popup) {
        order << QStringLiteral("firmware %1 %2 engine %3").arg(type).arg(int(popup)).arg(engineStarts);
    });
    menu.startDataSide();
    EXPECT_TRUE(menu.isDataSideStarted());
    EXPECT_FALSE(menu.isStarted());
    EXPECT_EQ(engineStarts, 1);
    EXPECT_TRUE(engineStartedFlag);
    // No last presets: of the three visualization signals only the DAQ start.
    EXPECT_EQ(order, QStringList{"daq"});
    menu.startDataSide();
    EXPECT_EQ(engineStarts, 1);

    // Updates stay off until the page is entered.
    EXPECT_FALSE(menu.updatesEnabled());
    menu.enter(PAGE_LAUNCH);
    EXPECT_TRUE(menu.isStarted());
    // The first entry asks for two firmware checks, type 0 with a popup and type 1 without, and
    // both come after the single engine start.
    EXPECT_EQ(order, (QStringList{"daq", "firmware 0 1 engine 1", "firmware 1 0 engine 1"}));
    // Leaving turns updates off again; a later entry turns them back on without repeating the
    // firmware checks, so the order list stays at 3 entries.
    menu.leave();
    EXPECT_FALSE(menu.updatesEnabled());
    menu.enter(PAGE_HOME);
    EXPECT_TRUE(menu.updatesEnabled());
    EXPECT_EQ(engineStarts, 1);
    EXPECT_EQ(order.size(), 3);
}

TEST_F(PagesTest, MenuButtonsAndVisualizationChartMode)
{
    CWPageMenu menu;
    QList<int> targets;
    QObject::connect(&menu, &CWPageMenu::reqChangePage, [&](EN_PAGES page) { targets << int(page); });
    for (const char* name :
         {"btnHome", "btnStatus", "btnVisualization", "btnPower", "btnNetwork", "btnSetting", "btnInformation"})
        QTest::mouseClick(menu.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    // Each button routes to its own page, in the order the buttons were clicked.
    EXPECT_EQ(targets, (QList<int>{PAGE_HOME, PAGE_STATUS, PAGE_VISUALIZATION, PAGE_POWER_MANAGER, PAGE_NETWORK,
                                   PAGE_SETTING, PAGE_INFORMATION}));
    // Opening the visualization from the menu resets chart mode 1 to 0.
    DataManager::getInstance()->setChartMode(1);
    menu.btnVisualizationClicked();
    EXPECT_EQ(DataManager::getInstance()->getChartMode(), 0);
}

TEST_F(PagesTest, HiddenMenuGesture)
{
    CWPageMenu menu;
    QList<int> targets;
    QObject::connect(&menu, &CWPageMenu::reqChangePage, [&](EN_PAGES page) { targets << int(page); });
    auto tapAll = [&menu](const QList<int>& taps) {
        for (int tap : taps)
            tap == CWPageMenu::GestureLogo ? menu.btnLogoClicked() : menu.btnCallClicked();
    };
    // The full sequence opens the hidden menu once and sets the step counter back to 0.
    const QList<int> sequence(CWPageMenu::kGestureSequence.begin(), CWPageMenu::kGestureSequence.end());
    tapAll(sequence);
    EXPECT_EQ(targets, QList<int>{PAGE_HIDDEN_MENU});
    EXPECT_EQ(menu.gestureSteps(), 0);

    // A wrong tap cancels; so does a press on the background or an entry.
    targets.clear();
    // After two steps, a logo tap breaks the sequence; the remaining taps from index 3 then start
    // from nothing and never complete it.
    tapAll(sequence.mid(0, 2));
    menu.btnLogoClicked();  // a third logo tap breaks the sequence
    EXPECT_EQ(menu.gestureSteps(), 0);
    tapAll(sequence.mid(3));
    EXPECT_TRUE(targets.isEmpty());
    menu.resetGesture();
    tapAll(sequence.mid(0, 3));
    EXPECT_EQ(menu.gestureSteps(), 3);
    // A press on the background at (900, 20) clears the three steps taken so far.
    QTest::mousePress(&menu, Qt::LeftButton, Qt::NoModifier, QPoint(900, 20));
    EXPECT_EQ(menu.gestureSteps(), 0);
    tapAll(sequence.mid(0, 4));
    // Entering the page also clears partial progress, so none of these runs reaches the hidden
    // menu.
    menu.enter(PAGE_HOME);
    EXPECT_EQ(menu.gestureSteps(), 0);
    EXPECT_TRUE(targets.isEmpty());
}

TEST_F(PagesTest, SerialNumberLabelAndFile)
{
    QString serial;
    ShellServices s = shellServices();
    s.serialNumber = [&serial] { return serial; };
    ScopedShellServices scoped(s);
    const QString file = root.map(QStringLiteral("/home/orva/base_sn.txt"));
    CWPageMenu menu;
    // An empty serial shows only the label prefix and writes no file.
    menu.updatePart();
    EXPECT_EQ(menu.findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("S/N : "));
    EXPECT_FALSE(QFile::exists(file));

    // The first non-empty serial is shown in the label and written to base_sn.txt.
    serial = QStringLiteral("ZV123456789");
    menu.updatePart();
    EXPECT_EQ(menu.findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("S/N : ZV123456789"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("ZV123456789"));
    written.close();

    serial = QStringLiteral("OTHER");
    menu.updatePart();  // an existing file is never rewritten
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("ZV123456789"));
}
