// Moving between the main window's pages: the top bar's back button, which
// follows the visualization page's inner state, and the pages' own requests.
#include "mainwindow_fixture.h"

#include "datahub/datamanager.h"
#include "gui/shell/cwindicator.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "gui/home/cwpagehome.h"
#include "gui/status/cwpagestatus.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationpreset.h"

#include <QLabel>
#include <QPushButton>

// Each case enters enteredFrom and then current, so previousPage is enteredFrom, then presses the
// back button; -1 means the window stays on current. The target mostly depends only on current:
// PAGE_EVENT_LOG entered from PAGE_HOME still goes back to PAGE_HIDDEN_MENU. Only the policy page
// depends on where it was entered from: it goes back to PAGE_SETTING from there and stays when
// entered from PAGE_HOME.
TEST_F(MainWindowTest, BackMap)
{
    struct Case {
        EN_PAGES current;
        EN_PAGES enteredFrom;
        int expected;  // -1: stay
    };
    const Case cases[] = {
        {PAGE_MENU, PAGE_HOME, -1},
        {PAGE_HOME, PAGE_MENU, PAGE_MENU},
        {PAGE_STATUS, PAGE_MENU, PAGE_MENU},
        {PAGE_NETWORK, PAGE_MENU, PAGE_MENU},
        {PAGE_SETTING, PAGE_MENU, PAGE_MENU},
        {PAGE_INFORMATION, PAGE_MENU, PAGE_MENU},
        {PAGE_HIDDEN_MENU, PAGE_MENU, PAGE_MENU},
        {PAGE_POWER_MANAGER, PAGE_MENU, PAGE_MENU},
        {PAGE_EVENT_LOG, PAGE_HOME, PAGE_HIDDEN_MENU},
        {PAGE_POLICY_SETTING, PAGE_SETTING, PAGE_SETTING},
        // (entered from the launch page: NoActiveVehicleGoesToVehicleSelection...)
        {PAGE_POLICY_SETTING, PAGE_HOME, -1},
        {PAGE_EXT_MODULE_INFO, PAGE_STATUS, PAGE_STATUS},
        {PAGE_ECU_REPROGRAM, PAGE_HOME, PAGE_STATUS},
        {PAGE_FUNCTION_INSPECTION, PAGE_MENU, PAGE_HIDDEN_MENU},
        {PAGE_CAN_RX_TX, PAGE_MENU, PAGE_HIDDEN_MENU},
    };
    MainWindow window(nullptr, MainWindowOptions{0});
    for (const Case& c : cases) {
        window.changePage(c.enteredFrom);
        window.changePage(c.current);
        ASSERT_EQ(window.previousPage(), c.enteredFrom);
        emit window.indicator()->setchangedPage();  // the back button
        // The -1 sentinel is turned into the current page, so "stay" compares as an ordinary page
        // value.
        const EN_PAGES expected = c.expected < 0 ? c.current : EN_PAGES(c.expected);
        EXPECT_EQ(window.currentPage(), expected) << "from " << c.current << " entered from " << c.enteredFrom;
        // Going back does not record the previous page.
        EXPECT_EQ(window.previousPage(), c.enteredFrom) << c.current;
    }
}

// Each case sets the chart mode, whether acquisition runs and which inner stack index the
// visualization page shows, then goes back. Example: with mode 0, no acquisition and index 0 the
// window leaves for PAGE_MENU, while mode 1 leaves for PAGE_POWER_MANAGER. With acquisition
// running the page stays and its inner index becomes 1.
TEST_F(MainWindowTest, BackFromTheVisualizationPageFollowsItsInnerState)
{
    // The back-navigation table of page 9, on the real page: its stack index
    // is set through its own slots, acquisition through the chart pages.
    struct Case {
        int chartMode;
        int inner;
        bool daq;
        int expected;    // the page after going back; -1: page 9 stays
        int innerAfter;  // page 9's stack index then (when it stays)
    };
    const Case cases[] = {
        {0, 0, false, PAGE_MENU, -1},
        {0, 0, true, -1, 1},
        {0, 1, false, PAGE_MENU, -1},  // the chart page asks for the menu page
        {0, 2, false, -1, 1},
        {0, 3, false, -1, 1},  // nothing changed on the alarm page: it closes at once
        {1, 0, false, PAGE_POWER_MANAGER, -1},
        {1, 0, true, -1, 1},
        {1, 1, false, PAGE_POWER_MANAGER, -1},
        {1, 2, false, -1, 2},
    };
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    for (const Case& c : cases) {
        // Chart mode is shared DataManager state, so it is set before each entry and reset to 0
        // after the loop.
        DataManager::getInstance()->setChartMode(c.chartMode);
        window.changePage(PAGE_VISUALIZATION);
        // Both chart pages are driven the same way, so the acquisition state holds whichever chart
        // mode the case selects.
        if (c.daq) {
            visualization->chartPage()->startDrawing();
            visualization->powerChartPage()->startDrawing();
        } else {
            visualization->chartPage()->initialize();
            visualization->powerChartPage()->initialize();
        }
        switch (c.inner) {
        case 0:
            visualization->showPresetPage();
            break;
        case 1:
            visualization->showChartStack();
            break;
        case 2:
            visualization->rawCanPage();
            break;
        default:
            visualization->alarmSettingPage();
            break;
        }
        // This guards the setup: a failure below then points at the back logic, not at the slot
        // that picked the inner page.
        ASSERT_EQ(visualization->currentStackIndex(), c.inner);
        window.setChangePage();
        const EN_PAGES expected = c.expected < 0 ? PAGE_VISUALIZATION : EN_PAGES(c.expected);
        EXPECT_EQ(window.currentPage(), expected) << c.chartMode << "/" << c.inner << "/" << c.daq;
        // Cases where the window left page 9 carry -1 here, and the inner index is then not
        // checked.
        if (c.innerAfter >= 0) {
            EXPECT_EQ(visualization->currentStackIndex(), c.innerAfter) << c.chartMode << "/" << c.inner;
        }
    }
    // Acquisition is stopped and the mode reset so neither leaks into later tests.
    visualization->chartPage()->initialize();
    visualization->powerChartPage()->initialize();
    DataManager::getInstance()->setChartMode(0);
}

// A page's reqChangePage switches exactly once: the new page gets updates enabled and is refreshed
// on entry, so home's GPS label reads "x 0" at once. The page left has updates disabled.
TEST_F(MainWindowTest, RequestFromAPageSwitchesOnce)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* status = pageOf<CWPageStatus>(window, PAGE_STATUS);
    auto* home = pageOf<CWPageHome>(window, PAGE_HOME);
    window.changePage(PAGE_STATUS);
    auto* gps = home->findChild<QLabel*>(QStringLiteral("labGPS"));
    emit status->reqChangePage(PAGE_HOME);
    EXPECT_EQ(window.currentPage(), PAGE_HOME);
    EXPECT_EQ(window.previousPage(), PAGE_STATUS);
    EXPECT_TRUE(home->updatesEnabled());
    EXPECT_EQ(gps->text(), QStringLiteral("x 0"));  // entered: refreshed at once
    EXPECT_FALSE(status->updatesEnabled());
    // A page asking for itself is left and entered again.
    gps->clear();
    emit home->reqChangePage(PAGE_HOME);
    EXPECT_EQ(window.previousPage(), PAGE_HOME);
    EXPECT_EQ(gps->text(), QStringLiteral("x 0"));
}

// State 2 leaves the back button enabled; only state 1 disables it and also empties the
// visualization presets. A preset is added first so that the emptying is visible. reprogramStopped
// enables the button again.
TEST_F(MainWindowTest, EcuReprogrammingDisablesTheBackButtonOnlyForStateOne)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* back = window.indicator()->findChild<QPushButton*>(QStringLiteral("btnPageMove"));
    auto* ecu = pageOf<CWPageEcuReprogram>(window, PAGE_ECU_REPROGRAM);
    CWVisualizationPreset* presets = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->presetPage();
    presets->btnAddNewClicked();
    ASSERT_FALSE(presets->presetNames().isEmpty());
    emit ecu->reprogramStarted(2);
    EXPECT_TRUE(back->isEnabled());
    emit ecu->reprogramStarted(1);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->presetPage()->presetNames().isEmpty());
    emit ecu->reprogramStopped();
    EXPECT_TRUE(back->isEnabled());
}
