// The main window's start in a private root, with recorders in place of the
// engine: its form and style sheets, the first page and the engine's start,
// what a start finds broken or taken, and the engine's stop at its close.
#include "mainwindow_fixture.h"
#include "support/event_wait.h"

#include "common/monitor_frame.h"
#include "engine/policy/policy_info.h"
#include "links/tcpserver.h"
#include "gui/shell/cwindicator.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/settings/cwpagepolicysetting.h"
#include "gui/service/cwupdatefirmware.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QHostAddress>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QStringList>

TEST_F(MainWindowTest, FormBuildsTheStackInEnumerationOrder)
{
    zav::test::MessageCapture capture;
    MainWindow window(nullptr, MainWindowOptions{0});
    // Every string-based connection found its signal and slot.
    EXPECT_FALSE(capture.contains(QStringLiteral("QObject::connect"))) << capture.lines().join('\n').toStdString();
    const char* containers[kPageCount] = {"pageLaunch",        "pageMenu",
                                          "pageHome",          "pageStatus",
                                          "pageEventLog",      "pageNetwork",
                                          "pageSetting",       "pageInformation",
                                          "pagePolicySetting", "pageVisualization",
                                          "pageHiddenMenu",    "pageExtModuleInfo",
                                          "pageEcuReprogram",  "pageFunctionInspection",
                                          "pageCANRxTx",       "pagePower"};
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stack"));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->count(), kPageCount);
    for (int index = 0; index < kPageCount; ++index) {
        EXPECT_EQ(stack->widget(index)->objectName(), QLatin1String(containers[index]));
        IPage* page = window.page(index);
        ASSERT_NE(page, nullptr) << index;
        EXPECT_EQ(page->geometry(), QRect(0, 0, 1024, 560));
        if (auto* observed = qobject_cast<CWObservedPage*>(page)) {
            EXPECT_EQ(int(observed->page()), index);
        }
    }
    EXPECT_EQ(window.page(-1), nullptr);
    EXPECT_EQ(window.page(kPageCount), nullptr);
    EXPECT_EQ(window.indicator()->geometry(), QRect(0, 0, 1024, 40));
    EXPECT_EQ(window.size(), QSize(1024, 600));
    // The six pages that get the services object.
    for (EN_PAGES withServices : {PAGE_HOME, PAGE_STATUS, PAGE_EVENT_LOG, PAGE_NETWORK, PAGE_SETTING, PAGE_INFORMATION})
        EXPECT_EQ(window.page(withServices)->services(), ORVA::getInstance()) << withServices;
    EXPECT_EQ(window.page(PAGE_MENU)->services(), nullptr);
}

TEST_F(MainWindowTest, EveryStyleSheetParsesOnEveryPageAndChartLaunch)
{
    zav::test::MessageCapture capture;
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    for (int index = 0; index < kPageCount; ++index) {
        window.changePage(EN_PAGES(index));
        QCoreApplication::processEvents();
    }
    // Pages and popups not shown yet are polished as showing them would.
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->ensurePolished();
    window.startLastVisualization();
    window.startPwrLastVisualization();
    QCoreApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->ensurePolished();
    const QStringList css = capture.lines().filter(QStringLiteral("QCss"));
    EXPECT_TRUE(css.isEmpty()) << css.join(QLatin1Char('\n')).toStdString();
}

// Logging never waits for a page: the engine starts on the vehicle
// selection too (it stores nothing until a policy is in force), and the
// firmware checks wait for the menu.
TEST_F(MainWindowTest, NoActiveVehicleGoesToVehicleSelectionAndStartsTheEngineThere)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    EXPECT_EQ(window.currentPage(), PAGE_POLICY_SETTING);
    EXPECT_EQ(window.previousPage(), PAGE_LAUNCH);
    EXPECT_EQ(engineStarts, 1);
    EXPECT_TRUE(engineStartedFlag);
    EXPECT_TRUE(window.updater()->requests().isEmpty());
    auto* policy = pageOf<CWPagePolicySetting>(window, PAGE_POLICY_SETTING);
    EXPECT_EQ(pages.enterCount(policy), 1);
    EXPECT_EQ(pages.lastPrevious(policy), PAGE_LAUNCH);
    // The stored storage mode reaches the setting page after the switch; the
    // engine, not started, stores nothing, and the top bar says so.
    // Server and card stored, no card at the launch: the engine is told
    // server only, the mode alone (no card of this run was pulled, so it
    // waits for none), and the stored setting says the same, whatever the
    // policy kind.
    EXPECT_EQ(framesOf(MSG_SDCARD), QList<QByteArray>{QByteArray(1, '\0')});
    EXPECT_EQ(ORVA::getSetting("ORVA", OrvaKey::Storage).toInt(), 0);
    EXPECT_EQ(window.indicator()->findChild<QLabel*>(QStringLiteral("labStorage"))->text(),
              QStringLiteral("Storage:None"));
    // Back from vehicle selection reached from the launch page: the menu,
    // which starts nothing again.
    window.setChangePage();
    EXPECT_EQ(window.currentPage(), PAGE_MENU);
    EXPECT_EQ(engineStarts, 1);
    EXPECT_EQ(window.updater()->requests(), (QStringList{"0 1", "1 0"}));
}

TEST_F(MainWindowTest, ActiveVehicleOpensTheMenuAndStartsTheEngineOnce)
{
    setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
    MainWindow window(nullptr, MainWindowOptions{0});
    EXPECT_EQ(window.currentPage(), PAGE_MENU);
    EXPECT_EQ(engineStarts, 1);
    auto* menu = pageOf<CWPageMenu>(window, PAGE_MENU);
    EXPECT_TRUE(menu->isStarted());
    EXPECT_EQ(window.updater()->requests(), (QStringList{"0 1", "1 0"}));

    window.changePage(PAGE_HOME);
    window.changePage(PAGE_MENU);
    EXPECT_EQ(engineStarts, 1);
    EXPECT_EQ(window.updater()->requests().size(), 2);
    window.close();
}

TEST_F(MainWindowTest, LaunchPageSeesThePowerManagerAsPrevious)
{
    setActiveVehicle(QStringLiteral("x"));
    MainWindow window(nullptr, MainWindowOptions{0});
    // The form left index 15 current; the power page was left once.
    auto* power = qobject_cast<CWObservedPage*>(window.page(PAGE_POWER_MANAGER));
    EXPECT_EQ(pages.enterCount(power), 0);
    EXPECT_EQ(window.previousPage(), PAGE_LAUNCH);
}

TEST_F(MainWindowTest, LaunchCheckOpensTheMenuOnTheHundredTwentySecondTick)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    for (int tick = 1; tick <= 121; ++tick)
        window.updateDisplay();
    EXPECT_EQ(window.currentPage(), PAGE_POLICY_SETTING);
    window.updateDisplay();  // the 122nd
    EXPECT_EQ(window.currentPage(), PAGE_MENU);
    window.changePage(PAGE_HOME);
    for (int tick = 0; tick < 200; ++tick)
        window.updateDisplay();
    EXPECT_EQ(window.currentPage(), PAGE_HOME);  // fires once per process
}

TEST_F(MainWindowTest, ABrokenPolicyAtStartIsShownAndTheLastGoodPolicyStaysInForce)
{
    const QString policyPath = root.map(QStringLiteral("/home/orva/policy.info"));
    {
        // No policy file yet (a new device): no message.
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_FALSE(window.policyPopup()->isVisible());
    }
    writeFile(policyPath, kPolicy);
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_FALSE(popupText(window.policyPopup()).startsWith(QStringLiteral("ERROR")));
    }
    ASSERT_TRUE(QFile::exists(policyPath + QStringLiteral(".lastgood")));

    // The next start finds the file broken: the error of a failed update, and
    // the policy that loaded last time is the one in force.
    PolicyInfo::getInstance()->setRecord(PolicyInfoRecord());
    writeFile(policyPath, "<Vehicle><Cin>");
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    EXPECT_TRUE(window.policyPopup()->isVisible());
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("ERROR : Failed to update policy file"));
    ASSERT_NE(PolicyInfo::getInstance()->getRecord(), nullptr);
    EXPECT_EQ(PolicyInfo::getInstance()->getRecord()->getCin(), "CIN7");
}

TEST_F(MainWindowTest, AHeldLiveDataPortIsReplacedByAFreeOneOnScreenAndForTheEngine)
{
    // A Korean screen: the notice is in Korean, the log line in English.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), root.map(QStringLiteral("/home/orva/orva_lang_kr.qm"))));
    ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, 0);
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const quint16 held = squatter.serverPort();
    zav::test::MessageCapture capture;
    MainWindow window(nullptr, MainWindowOptions{held});
    const quint16 bound = window.liveDataServer()->serverPort();
    EXPECT_NE(bound, held);
    EXPECT_NE(bound, 0);
    // The engine is pointed at the port really bound, never at the held one.
    EXPECT_EQ(engineLiveDataPort(), bound);
    const QString korean =
        QString::fromUtf8("다른 프로그램이 실시간 데이터 링크의 포트 %1을(를) 사용 중이므로 포트 %2을(를) 사용합니다")
            .arg(held)
            .arg(bound);
    const auto shown = [&] {
        QLabel* notice = noticeOf(window, QString::number(held));
        return notice && notice->text().contains(QString::number(bound)) && notice->isVisible();
    };
    // Told once the window can be seen, not while it is being built.
    EXPECT_FALSE(shown());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor(shown, zav::test::kEventWaitMs));
    QLabel* notice = noticeOf(window, QString::number(held));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().toStdString(), korean.toStdString());
    EXPECT_TRUE(
        capture.contains(QStringLiteral("Port %1 of the live-data link is taken by another program; using port %2")
                             .arg(held)
                             .arg(bound)));
    window.close();
}

TEST_F(MainWindowTest, ClosingTheWindowStopsTheEngine)
{
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_EQ(engineStops, 0);
    }
    EXPECT_EQ(engineStops, 1);
}
