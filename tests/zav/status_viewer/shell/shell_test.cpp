// The application object and the page stack. This program brings its own
// main(): the application object under test must be the only one.
#include "gui/customapplication.h"
#include "gui/cwpageplaceholder.h"
#include "gui/mainwindow.h"
#include "orva.h"
#include "platform/device_paths.h"
#include "zavControl/zavcontroller.h"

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
    EXPECT_EQ(clicks.count(), 0);          // the wake-up press reached no widget
    EXPECT_TRUE(orva->isScreenOn());

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);          // the second tap does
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
    MainWindow window;
    for (int index = 0; index < kPageCount; ++index) {
        auto* page = qobject_cast<CWPagePlaceholder*>(window.page(index));
        ASSERT_NE(page, nullptr) << index;
        EXPECT_EQ(int(page->page()), index);
        EXPECT_EQ(page->geometry(), QRect(0, 0, 1024, 560));
    }
    EXPECT_EQ(window.page(16), nullptr);
    EXPECT_EQ(window.page(-1), nullptr);
    EXPECT_EQ(window.currentPage(), PAGE_LAUNCH);
    EXPECT_EQ(window.size(), QSize(1024, 600));
}

TEST(MainWindowStack, SwitchingLeavesThenEnters)
{
    MainWindow window;
    auto* launch = qobject_cast<CWPagePlaceholder*>(window.page(PAGE_LAUNCH));
    auto* menu = qobject_cast<CWPagePlaceholder*>(window.page(PAGE_MENU));
    ASSERT_TRUE(launch && menu);

    emit launch->reqChangePage(PAGE_MENU);
    EXPECT_EQ(window.currentPage(), PAGE_MENU);
    EXPECT_EQ(menu->enterCount(), 1);
    EXPECT_EQ(menu->lastPrevious(), PAGE_LAUNCH);
    EXPECT_FALSE(launch->updatesEnabled());
    EXPECT_TRUE(menu->updatesEnabled());

    // A page that asks for itself is left and entered again.
    emit menu->reqChangePage(PAGE_MENU);
    EXPECT_EQ(menu->enterCount(), 2);
    EXPECT_EQ(menu->lastPrevious(), PAGE_MENU);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    zav::platform::DevicePaths::setRoot(root.path().toStdString());
    openSharedMemory();
    customApplication app(argc, argv);
    ZAVController controller;
    return RUN_ALL_TESTS();
}
