// The value-axis menu: panel placement, button states and its signals.

#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"

#include "chartmenu_test_util.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using chartmenutest::button;
using chartmenutest::child;
using chartmenutest::Owned;
using chartmenutest::pressAt;

// Only y is adjusted, even at x = 900. With a 560 px owner, a press in the upper half opens the
// panel below the point, pulled up to 248 if it would overrun. From 280, half of 560, the panel
// opens above: 500 gives 188, and 280 clamps to 0. The numbers fit a 312 px panel.
TEST(ValueAxisMenu, PanelOpensBesideThePressPoint)
{
    Owned<CWValueAxisPressedPopup> m;
    QWidget* panel = child(m.popup, "panButtonContainer");
    const struct {
        QPoint press;
        QPoint expected;
    } kCases[] = {
        {{10, 100}, {10, 100}}, {{10, 279}, {10, 248}},   {{10, 280}, {10, 0}},
        {{10, 500}, {10, 188}}, {{900, 100}, {900, 100}},
    };
    for (const auto& c : kCases) {
        m.popup->setPopupPos(c.press);
        EXPECT_EQ(panel->pos(), c.expected) << c.press.x() << "," << c.press.y();
    }
}

// With auto scale on, Fit, Up, Down and Default are off. Default is enabled only for a fixed scale
// that has been changed. Auto-scale-only also disables the Auto Scale button.
TEST(ValueAxisMenu, ButtonStatesFromTheScale)
{
    CWValueAxisPressedPopup popup;
    const struct {
        const char* name;
        bool autoScale, scaleChanged, autoScaleOnly;
        const char* autoText;
        bool scaleButtons, defaultScale, autoButton;
    } kCases[] = {
        {"auto on", true, true, false, "Auto scale off", false, false, true},
        {"fixed, unchanged", false, false, false, "Auto scale on", true, false, true},
        {"fixed, changed", false, true, false, "Auto scale on", true, true, true},
        {"no range", true, false, true, "Auto scale off", false, false, false},
    };
    for (const auto& c : kCases) {
        popup.setButtonState(c.autoScale, c.scaleChanged, c.autoScaleOnly);
        EXPECT_EQ(button(&popup, "btnAutoScale")->text(), QLatin1String(c.autoText)) << c.name;
        for (const char* name : {"btnScaleToFit", "btnScaleUp", "btnScaleDown"})
            EXPECT_EQ(button(&popup, name)->isEnabled(), c.scaleButtons) << c.name << name;
        EXPECT_EQ(button(&popup, "btnDefaultScale")->isEnabled(), c.defaultScale) << c.name;
        EXPECT_EQ(button(&popup, "btnAutoScale")->isEnabled(), c.autoButton) << c.name;
    }
}

// Unlike the other menus, each choice emits and leaves the popup visible; only an outside press
// hides it.
TEST(ValueAxisMenu, ChoicesEmitAndLeaveThePopupToItsOwner)
{
    Owned<CWValueAxisPressedPopup> m;
    // A fixed, changed scale enables all five buttons.
    m.popup->setButtonState(false, true, false);
    const struct {
        const char* button;
        void (CWValueAxisPressedPopup::*signal)();
    } kCases[] = {
        {"btnAutoScale", &CWValueAxisPressedPopup::autoScale},
        {"btnScaleToFit", &CWValueAxisPressedPopup::scaleToFit},
        {"btnScaleUp", &CWValueAxisPressedPopup::scaleUp},
        {"btnScaleDown", &CWValueAxisPressedPopup::scaleDown},
        {"btnDefaultScale", &CWValueAxisPressedPopup::defaultScale},
    };
    for (const auto& c : kCases) {
        QSignalSpy spy(m.popup, c.signal);
        button(m.popup, c.button)->click();
        EXPECT_EQ(spy.count(), 1) << c.button;
        EXPECT_TRUE(m.popup->isVisible()) << c.button;
    }
    pressAt(m.popup, QPoint(600, 500));
    EXPECT_TRUE(m.popup->isHidden());
}

}  // namespace
