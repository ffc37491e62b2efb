// The raw-data panel menu: texts and enabling from the signal's state, and its signals.

#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"

#include "chartmenu_test_util.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using chartmenutest::button;
using chartmenutest::child;
using chartmenutest::Owned;
using chartmenutest::pressAt;

// A parentless popup that is never shown is enough here, since only texts and enabling are
// checked.
TEST(RawDataPanelMenu, BarButtonStates)
{
    CWRawDataPanelMenuPopup popup;
    const struct {
        int state;
        const char* text;
        bool enabled;
    } kCases[] = {{0, "Hide Bar", true}, {1, "Show Bar", true}, {2, "Show Bar", false}, {7, "", true}};
    for (const auto& c : kCases) {
        popup.setBarButtonState(c.state);
        EXPECT_EQ(button(&popup, "btnShowBar")->text(), QLatin1String(c.text)) << c.state;
        EXPECT_EQ(button(&popup, "btnShowBar")->isEnabled(), c.enabled) << c.state;
    }
}

// The chart index is zero-based. Prev and Next name the other two charts in ascending order: index
// 1 gives #1 and #3, and index 2 gives #1 and #2. An out-of-range index leaves both texts empty.
TEST(RawDataPanelMenu, ButtonStatesFromTheSignal)
{
    CWRawDataPanelMenuPopup popup;
    const struct {
        const char* name;
        bool autoScale, visible, autoScaleOnly;
        int chart;
        const char *prev, *next, *autoText, *hide;
        bool moveEnabled, barAndAutoEnabled;
    } kCases[] = {
        {"chart 2", false, true, false, 1, "Move to Chart #1", "Move to Chart #3", "Auto scale on", "Hide", true, true},
        {"chart 1, auto on", true, true, false, 0, "Move to Chart #2", "Move to Chart #3", "Auto scale off", "Hide",
         true, true},
        {"hidden", false, false, false, 2, "Move to Chart #1", "Move to Chart #2", "Auto scale on", "Show", false,
         false},
        {"no range", false, true, true, 0, "Move to Chart #2", "Move to Chart #3", "Auto scale on", "Hide", true,
         false},
        {"bad chart", false, true, false, 5, "", "", "Auto scale on", "Hide", true, true},
    };
    for (const auto& c : kCases) {
        // Bar state 1 is reset first, so Bar's enabling shows what setButtonState alone decides.
        popup.setBarButtonState(1);
        popup.setButtonState(c.autoScale, c.visible, c.autoScaleOnly, c.chart);
        EXPECT_EQ(button(&popup, "btnPrev")->text(), QLatin1String(c.prev)) << c.name;
        EXPECT_EQ(button(&popup, "btnNext")->text(), QLatin1String(c.next)) << c.name;
        EXPECT_EQ(button(&popup, "btnAutoScale")->text(), QLatin1String(c.autoText)) << c.name;
        EXPECT_EQ(button(&popup, "btnHide")->text(), QLatin1String(c.hide)) << c.name;
        EXPECT_EQ(button(&popup, "btnPrev")->isEnabled(), c.moveEnabled) << c.name;
        EXPECT_EQ(button(&popup, "btnNext")->isEnabled(), c.moveEnabled) << c.name;
        EXPECT_EQ(button(&popup, "btnShowBar")->isEnabled(), c.barAndAutoEnabled) << c.name;
        EXPECT_EQ(button(&popup, "btnAutoScale")->isEnabled(), c.barAndAutoEnabled) << c.name;
        EXPECT_TRUE(button(&popup, "btnHide")->isEnabled()) << c.name;
    }
}

TEST(RawDataPanelMenu, EachButtonEmitsOnceAndHides)
{
    Owned<CWRawDataPanelMenuPopup> m(QSize(1024, 480));
    const struct {
        const char* button;
        void (CWRawDataPanelMenuPopup::*signal)();
    } kCases[] = {
        {"btnPrev", &CWRawDataPanelMenuPopup::moveToPrevChart},
        {"btnNext", &CWRawDataPanelMenuPopup::moveToNextChart},
        {"btnShowBar", &CWRawDataPanelMenuPopup::changeBarStatus},
        {"btnAutoScale", &CWRawDataPanelMenuPopup::autoScale},
        {"btnHide", &CWRawDataPanelMenuPopup::toggleHideShow},
    };
    for (const auto& c : kCases) {
        // Each click hid the popup, so state and visibility are restored with every button enabled
        // before the next case.
        m.popup->setBarButtonState(1);
        m.popup->setButtonState(false, true, false, 0);
        m.popup->show();
        // A spy per case counts only this button's emissions.
        QSignalSpy spy(m.popup, c.signal);
        button(m.popup, c.button)->click();
        EXPECT_EQ(spy.count(), 1) << c.button;
        EXPECT_TRUE(m.popup->isHidden()) << c.button;
    }
    m.popup->show();
    // A press at (800, 400), away from the buttons, hides the popup too.
    pressAt(m.popup, QPoint(800, 400));
    EXPECT_TRUE(m.popup->isHidden());
}

}  // namespace
