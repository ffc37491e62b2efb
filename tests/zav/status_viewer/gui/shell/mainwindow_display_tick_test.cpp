// The main window's display tick, called by the test: the tick sent to the
// engine, the refresh of the current page and the top bar, and what the
// tick watches (a new policy, the storage, the update request, the SD card's
// mount folder, the extension and power modules).
#include "mainwindow_fixture.h"

#include "common/status_block.h"
#include "datahub/datamanager.h"
#include "gui/shell/cwindicator.h"
#include "gui/service/cwpagehiddenmenu.h"
#include "gui/home/cwpagehome.h"
#include "gui/settings/cwpagepolicysetting.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/service/cwupdatefirmware.h"
#include "gui/popup/cwqpopup.h"
#include "gui/images/widgets/widgetresources.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTranslator>
#include <QPushButton>
#include <QTimer>
#include <QStringList>

#include <cstring>

TEST_F(MainWindowTest, DisplayTickSendsOneTickAndRefreshesTheCurrentPageOnly)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    EXPECT_TRUE(window.displayTimer()->isActive());
    EXPECT_EQ(window.displayTimer()->interval(), 1000);
    auto* policy = pageOf<CWPagePolicySetting>(window, PAGE_POLICY_SETTING);
    auto* home = pageOf<CWPageHome>(window, PAGE_HOME);
    auto* voltage = home->findChild<QLabel*>(QStringLiteral("labPwr_1"));
    voltage->clear();
    sent.clear();
    const int storageReadings = carLogTargetReadings;
    for (int tick = 0; tick < 3; ++tick)
        window.updateDisplay();
    const QList<QByteArray> ticks = framesOf(kMsgDisplayTick);
    ASSERT_EQ(ticks.size(), 3);
    for (const QByteArray& payload : ticks)
        EXPECT_EQ(payload, QByteArray(1, '\x01'));
    EXPECT_EQ(pages.updateCount(policy), 3);
    // The home page is not current: no refresh of its GPS cell.
    EXPECT_TRUE(home->findChild<QLabel*>(QStringLiteral("labGPS"))->text().isEmpty());
    // Every tick: the top bar reads where the engine stores, the home page's
    // power state is drawn.
    EXPECT_EQ(carLogTargetReadings - storageReadings, 3);
    EXPECT_EQ(voltage->text(), QStringLiteral("0V"));
}

TEST_F(MainWindowTest, PolicyUpdatedByteReloadsAndReportsTheResult)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    auto* home = pageOf<CWPageHome>(window, PAGE_HOME);

    // No policy.info at all: a failure, never "Policy file updated".
    visualization->rawCanPage();  // resetting the charts would bring back the preset page
    auto* channelName = home->findChild<QLabel*>(QStringLiteral("labCName_0"));
    channelName->setText(QStringLiteral("old"));
    ZAVController::getStatusBlock()->policyUpdated = 1;
    window.updateDisplay();
    EXPECT_EQ(ZAVController::isPolicyUpdated(), 0);
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("ERROR : Failed to update policy file"));
    EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackCanView);
    EXPECT_TRUE(channelName->text().isEmpty());  // pages still refreshed

    // A broken file: the same.
    writeFile(root.map(QStringLiteral("/home/orva/policy.info")), "<Vehicle><Cin>");
    ZAVController::getStatusBlock()->policyUpdated = 1;
    window.updateDisplay();
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("ERROR : Failed to update policy file"));

    // A good file: success, the charts reset, the owner-1 vehicle settings written.
    writeFile(root.map(QStringLiteral("/home/orva/policy.info")), kPolicy);
    ZAVController::getStatusBlock()->policyUpdated = 1;
    window.updateDisplay();
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("Policy file updated"));
    EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackPreset);  // charts reset
    EXPECT_TRUE(window.policyPopup()->isVisible());
    const QString sep = QStringLiteral("!#%&(@$^*)");
    EXPECT_EQ(ORVA::getSetting("ORVA", OrvaKey::ActiveVehicleInfo).toString(), "PC" + sep + "PC" + sep + "PC");
    EXPECT_EQ(ORVA::getSetting("ORVA", OrvaKey::VehcleInfoData).toString(),
              "PC" + sep + "CIN7" + sep + "KEY9" + sep + "PC");
    auto* policyVersion = window.indicator()->findChild<QLabel*>(QStringLiteral("labPolicyVer"));
    EXPECT_EQ(policyVersion->text(), QStringLiteral("P.v42"));
    auto* vehicle = window.indicator()->findChild<QLabel*>(QStringLiteral("labCin"));
    EXPECT_EQ(vehicle->text(), QStringLiteral("CIN7 : PC"));

    // The hidden menu's policy update tells the engine first.
    sent.clear();
    emit pageOf<CWPageHiddenMenu>(window, PAGE_HIDDEN_MENU)->policyUpdated();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().type, kMsgPolicyUpdated);
    EXPECT_TRUE(sent.first().payload.isEmpty());
}

TEST_F(MainWindowTest, StorageWarningShowsOnce)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    internalPercent = 95.0;
    window.updateDisplay();
    EXPECT_TRUE(window.storagePopup()->isVisible());
    EXPECT_EQ(popupText(window.storagePopup()),
              QStringLiteral("The internal memory\n is being used by more than 90%."));
    window.storagePopup()->hidePopup();
    window.updateDisplay();
    EXPECT_FALSE(window.storagePopup()->isVisible());
}

TEST_F(MainWindowTest, UpdateRequestTwoShowsTheQuestionWithYesDisabled)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ZAVController::getStatusBlock()->otaUpdateRequest = 2;
    window.updateDisplay();
    EXPECT_EQ(ZAVController::getOtaUpdateRequest(), 0u);
    EXPECT_TRUE(window.updater()->requests().contains("1 1"));
    EXPECT_TRUE(window.updatePopup()->isVisible());
    auto* yes = window.updatePopup()->findChild<QPushButton*>(QStringLiteral("btnYes"));
    ASSERT_NE(yes, nullptr);
    EXPECT_FALSE(yes->isEnabled());
}

// The top bar tells where the engine writes car logs, read from the engine
// on every tick, in the language shown.
TEST_F(MainWindowTest, TheTopBarShowsWhereTheEngineStores)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* storage = window.indicator()->findChild<QLabel*>(QStringLiteral("labStorage"));
    struct Case {
        CarLogTargets targets;
        const char* english;
        const char* korean;
    };
    const Case kCases[] = {
        {{true, false}, "Storage:Server", "저장:서버"},
        {{true, true}, "Storage:Server+SD Card", "저장:서버+SD 카드"},
        {{false, true}, "Storage:SD Card", "저장:SD 카드"},
        {{false, false}, "Storage:None", "저장:없음"},
    };
    zav::gui::initWidgetResources();
    QTranslator korean;
    ASSERT_TRUE(korean.load(zav::gui::translationResource(0)));
    for (const Case& c : kCases) {
        engineTargets = c.targets;
        window.updateDisplay();
        EXPECT_EQ(storage->text(), QLatin1String(c.english));
        QCoreApplication::installTranslator(&korean);
        QCoreApplication::processEvents();
        EXPECT_EQ(storage->text(), QString::fromUtf8(c.korean));
        QCoreApplication::removeTranslator(&korean);
        QCoreApplication::processEvents();
    }
}

// Files in the mount folder while no card is mounted (a desktop card whose
// marker went) are never removed: the tick moves them back to the card's
// place.
TEST_F(MainWindowTest, BareSdMountFolderGoesBackToTheCardsPlaceWhileNoCardIsMounted)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const QString mount = root.map(QStringLiteral("/media/mmc-mmcblk1p1"));
    const QString card = root.map(QStringLiteral("/dev/mmcblk1p1"));
    writeFile(mount + "/stray.bin", "x");
    writeFile(mount + "/sub/kept.bin", "y");
    window.updateDisplay();
    EXPECT_FALSE(QFileInfo::exists(mount));
    EXPECT_TRUE(QFile::exists(card + "/stray.bin"));
    EXPECT_TRUE(QFile::exists(card + "/sub/kept.bin"));
}

TEST_F(MainWindowTest, ExtensionModulesThatLeaveAreDropped)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    EXT_MODULE_INFO_s* slot = &ZAVController::getStatusBlock()->extModules[0];
    std::memcpy(slot->sn, "TC-0001", 7);
    slot->id = 77;
    window.updateDisplay();
    ExtModuleData group;
    group.channels.insert(0, ExtModuleValue());
    DataManager::getInstance()->setExtModuleData(77, group);
    window.updateDisplay();
    EXPECT_EQ(DataManager::getInstance()->getExtModuleData(77).channels.size(), 1);
    std::memset(slot, 0, sizeof(*slot));
    window.updateDisplay();
    EXPECT_TRUE(DataManager::getInstance()->getExtModuleData(77).channels.isEmpty());
}

TEST_F(MainWindowTest, PowerModulesApplyTheLoadConfigurationOnTheirRisingEdge)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* power = qobject_cast<CWObservedPage*>(window.page(PAGE_POWER_MANAGER));
    pages.clearCalls(power);
    window.activeKIVOMenu();
    ZAVController::getStatusBlock()->pwrModulesActive = 1;
    window.activeKIVOMenu();
    window.activeKIVOMenu();
    EXPECT_EQ(pages.calls(power), QStringList{"applyLoadConfig"});
    ZAVController::getStatusBlock()->pwrModulesActive = 0;
    window.activeKIVOMenu();
    ZAVController::getStatusBlock()->pwrModulesActive = 1;
    window.activeKIVOMenu();
    EXPECT_EQ(pages.calls(power).size(), 2);
}
