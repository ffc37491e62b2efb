// The application object and the page stack. This program brings its own
// main(): the application object under test must be the only one.
#include "gui/shell/customapplication.h"
#include "gui/shell/cwpagelaunch.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/shell/cwobservedpage.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "zavControl/zavcontroller.h"
#include "zav/status_viewer/gui/page_call_recorder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the order of the page calls it receives.
class RecordingPage : public IPage {
public:
    using IPage::IPage;
    QStringList calls;
    void enter(EN_PAGES previous) override { calls << QStringLiteral("enter %1").arg(int(previous)); }
    void leave() override { calls << QStringLiteral("leave"); }
    void retranslate() override { calls << QStringLiteral("retranslate"); }
};

}  // namespace

TEST(CustomApplication, FirstPressOnADarkScreenOnlyWakesIt)
{
    QPushButton button;
    button.resize(100, 40);
    button.show();
    QSignalSpy clicks(&button, &QPushButton::clicked);

    ORVA* orva = ORVA::getInstance();
    orva->screenOff();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);  // the wake-up press reached no widget
    EXPECT_TRUE(orva->isScreenOn());

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);  // the second tap does
}

TEST(PageBase, DefaultsAndRepaint)
{
    RecordingPage page;
    EXPECT_EQ(page.services(), nullptr);
    page.setServices(ORVA::getInstance());
    EXPECT_EQ(page.services(), ORVA::getInstance());
    page.show();
    page.updatePart();  // schedules a repaint; nothing else happens
    EXPECT_TRUE(page.calls.isEmpty());
}

TEST(MainWindowStack, SixteenPagesInEnumerationOrder)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    for (int index = 0; index < kPageCount; ++index) {
        IPage* page = window.page(index);
        ASSERT_NE(page, nullptr) << index;
        EXPECT_EQ(page->geometry(), QRect(0, 0, 1024, 560));
        if (auto* observed = qobject_cast<CWObservedPage*>(page)) {
            EXPECT_EQ(int(observed->page()), index);
        }
    }
    EXPECT_NE(qobject_cast<CWPageLaunch*>(window.page(PAGE_LAUNCH)), nullptr);
    EXPECT_NE(qobject_cast<CWPageMenu*>(window.page(PAGE_MENU)), nullptr);
    EXPECT_EQ(window.page(16), nullptr);
    EXPECT_EQ(window.page(-1), nullptr);
    // No vehicle applied yet: the launch page moved on to vehicle selection.
    EXPECT_EQ(window.currentPage(), PAGE_POLICY_SETTING);
    EXPECT_EQ(window.size(), QSize(1024, 600));
}

TEST(MainWindowStack, SwitchingLeavesThenEnters)
{
    PageCallRecorder pages;
    MainWindow window(nullptr, MainWindowOptions{0});
    IPage* network = window.page(PAGE_NETWORK);
    auto* powerManager = qobject_cast<CWObservedPage*>(window.page(PAGE_POWER_MANAGER));
    ASSERT_TRUE(network && powerManager);

    window.changePage(PAGE_NETWORK);
    QMetaObject::invokeMethod(network, "reqChangePage", Q_ARG(EN_PAGES, PAGE_POWER_MANAGER));
    EXPECT_EQ(window.currentPage(), PAGE_POWER_MANAGER);
    EXPECT_EQ(pages.enterCount(powerManager), 1);
    EXPECT_EQ(pages.lastPrevious(powerManager), PAGE_NETWORK);
    EXPECT_FALSE(network->updatesEnabled());
    EXPECT_TRUE(powerManager->updatesEnabled());

    // A page that asks for itself is left and entered again.
    QMetaObject::invokeMethod(powerManager, "reqChangePage", Q_ARG(EN_PAGES, PAGE_POWER_MANAGER));
    EXPECT_EQ(pages.enterCount(powerManager), 2);
    EXPECT_EQ(pages.lastPrevious(powerManager), PAGE_POWER_MANAGER);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    zav::platform::DevicePaths::setRoot(root.path().toStdString());
    openSharedMemory();
    ORVA::setCommandLinkPort(0);  // any free port: test programs run side by side
    std::optional<customApplication> app;
    zav::test::makeApplication(app, argc, argv);
    ZAVController controller;
    // The window may start the engine (menu page); here it stays a recorder.
    ShellServices noEngine;
    noEngine.startEngine = [] { return 0; };
    noEngine.stopEngine = [] {};
    noEngine.sendToEngine = [](quint8, const QByteArray&) {};
    ScopedShellServices scoped(noEngine);
    return zav::test::runAllTests();
}
