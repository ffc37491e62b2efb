// The main window's power-off flow: one power-off whatever starts it, the
// exit popup, the low battery's warning and the countdown after the
// ignition goes off.
#include "mainwindow_fixture.h"

#include "gui/settings/cwpagesetting.h"
#include "gui/popup/cwexitpopup.h"
#include "gui/popup/cwshutdownafterignitionoff.h"
#include "gui/controls/widgettiming.h"
#include "support/test_support.h"

#include <QTest>
#include <QTimer>

TEST_F(MainWindowTest, PowerOffIsSentOnceWhateverStartsIt)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    sent.clear();
    emit window.batteryPopup()->powerOffSignal();
    emit window.ignitionOffPopup()->powerOffSignal();
    emit window.exitPopup()->powerOffSignal();
    emit window.batteryPopup()->powerOffSignal();                    // the 5 % auto-enter repeats every minute
    emit window.exitPopup()->reqSendToZavByte(kMsgPowerOffSync, 1);  // its repeating power-off timer
    const QList<QByteArray> powerOff = framesOf(kMsgPowerOffSync);
    ASSERT_EQ(powerOff.size(), 1);
    EXPECT_EQ(powerOff.first(), QByteArray(1, '\x01'));
    EXPECT_TRUE(window.powerOffStarted());
    EXPECT_FALSE(window.displayTimer()->isActive());
    EXPECT_EQ(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size() > 0, true);
}

TEST_F(MainWindowTest, ExitPopupTimerAloneStartsOnePowerOff)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    sent.clear();
    emit window.exitPopup()->reqSendToZavByte(kMsgPowerOffSync, 1);
    emit window.exitPopup()->reqSendToZavByte(kMsgPowerOffSync, 1);
    emit window.exitPopup()->powerOffSignal();
    EXPECT_EQ(framesOf(kMsgPowerOffSync).size(), 1);
}

TEST_F(MainWindowTest, ShutdownRequestOpensTheExitPopup)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ZAVController::setShutdownRequest(1);
    window.updateDisplay();
    EXPECT_EQ(ZAVController::getShutdownRequest(), 0);
    EXPECT_TRUE(window.exitPopup()->isVisible());
}

TEST_F(MainWindowTest, BatteryFivePercentArmsAutoConfirm)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ZAVController::getStatusBlock()->powerInputs = 0x1;  // ACC on, IGN1 off
    batteryState = 0;
    batteryLevel = 5;
    window.updateDisplay();
    EXPECT_TRUE(window.batteryPopup()->isVisible());
    EXPECT_TRUE(window.batteryPopup()->isAutoEnter());
    EXPECT_TRUE(popupText(window.batteryPopup()).startsWith(QStringLiteral("Battery remaing 5%.")));
    EXPECT_TRUE(window.ignitionOffPopup()->isCounting() || window.warnings().accOffArmed());
    // IGN1 comes on: the warning goes away and auto-confirm is off.
    ZAVController::getStatusBlock()->powerInputs = 0x3;
    window.updateDisplay();
    EXPECT_FALSE(window.batteryPopup()->isVisible());
    EXPECT_FALSE(window.batteryPopup()->isAutoEnter());
    EXPECT_FALSE(window.ignitionOffPopup()->isCounting());
}

TEST_F(MainWindowTest, BatteryFivePercentPowersOffAfterItsMinuteUnlessIgnitionReturns)
{
    // Widget time runs a thousand times faster: the minute is 60 ms.
    zav::gui::ScopedTimeScale fast(0.001);
    for (const bool ignitionReturns : {true, false}) {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        sent.clear();
        ZAVController::getStatusBlock()->powerInputs = 0x1;  // ACC on, IGN1 off
        batteryState = 0;
        batteryLevel = 5;
        window.updateDisplay();
        ASSERT_TRUE(window.batteryPopup()->isAutoEnter());
        if (ignitionReturns) {
            ZAVController::getStatusBlock()->powerInputs = 0x3;
            window.updateDisplay();
        }
        // Five of the scaled minutes, counted by a timer of that minute: the
        // auto-confirm would have come by then.
        if (ignitionReturns)
            ASSERT_TRUE(zav::test::letPeriodsPass(zav::gui::scaledMs(60000), 5));
        else
            ASSERT_TRUE(
                QTest::qWaitFor([this] { return !framesOf(kMsgPowerOffSync).isEmpty(); }, zav::test::kEventWaitMs));
        EXPECT_EQ(framesOf(kMsgPowerOffSync).size(), ignitionReturns ? 0 : 1) << ignitionReturns;
        EXPECT_EQ(window.powerOffStarted(), !ignitionReturns);
    }
}

TEST_F(MainWindowTest, NoSecondaryBatteryIgnitionOffCountsDownThreeHundredSeconds)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    ZAVController::getStatusBlock()->powerInputs = 0x0;
    batteryState = 3;
    batteryLevel = 0;
    window.updateDisplay();
    EXPECT_TRUE(window.ignitionOffPopup()->isCounting());
    EXPECT_EQ(window.ignitionOffPopup()->choice(), 7);
    EXPECT_EQ(window.ignitionOffPopup()->total(), 300);
    ZAVController::getStatusBlock()->powerInputs = 0x2;
    window.updateDisplay();
    EXPECT_FALSE(window.ignitionOffPopup()->isCounting());
    EXPECT_FALSE(window.ignitionOffPopup()->isVisible());
}

TEST_F(MainWindowTest, ShutdownTimeChangeStopsARunningCountdown)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    ZAVController::getStatusBlock()->powerInputs = 0x0;  // ACC and IGN1 off
    batteryState = 1;
    batteryLevel = 80;
    window.updateDisplay();
    ASSERT_TRUE(window.ignitionOffPopup()->isCounting());
    emit pageOf<CWPageSetting>(window, PAGE_SETTING)->shutdownTimeChanged(2);
    EXPECT_FALSE(window.ignitionOffPopup()->isCounting());
    EXPECT_FALSE(window.warnings().accOffArmed());
    window.updateDisplay();  // the next detection rearms it with the new code
    EXPECT_TRUE(window.ignitionOffPopup()->isCounting());
    EXPECT_EQ(window.ignitionOffPopup()->choice(), 0);  // from the ShutdownTimeout setting
}
