// The graph menu: panel placement, enabling and its two signals.

#include "gui/chartLib/menus/cwgraphmenupopup.h"

#include "chartmenu_test_util.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using chartmenutest::button;
using chartmenutest::child;
using chartmenutest::Owned;
using chartmenutest::pressAt;

// The panel reports 267 x 126. Split emits while the popup is still visible, then hides it.
// Closing re-enables Remove.
TEST(GraphMenu, SplitEmitsWhileVisibleThenClosesWithBothEnabled)
{
    Owned<CWGraphMenuPopup> m(QSize(1024, 480));
    EXPECT_EQ(m.popup->getPanelWidth(), 267);
    EXPECT_EQ(m.popup->getPanelHeight(), 126);
    bool visibleDuringSignal = false;
    // Connected before the spy, the lambda samples visibility at emission time.
    QObject::connect(m.popup, &CWGraphMenuPopup::splitChart, [&] { visibleDuringSignal = m.popup->isVisible(); });
    QSignalSpy split(m.popup, &CWGraphMenuPopup::splitChart);
    m.popup->setRemoveChartEnabled(false);
    button(m.popup, "btnRemove")->click();  // disabled: nothing, stays open
    EXPECT_TRUE(m.popup->isVisible());
    button(m.popup, "btnSplit")->click();
    EXPECT_EQ(split.count(), 1);
    EXPECT_TRUE(visibleDuringSignal);
    EXPECT_TRUE(m.popup->isHidden());
    EXPECT_TRUE(button(m.popup, "btnRemove")->isEnabled());
}

// movePanel puts the panel's top-left at the given point without clamping. 900-267 = 633 and
// 400-126 = 274, so the panel ends at (900, 400).
TEST(GraphMenu, PanelMovesWithoutClampingAndOutsidePressCloses)
{
    Owned<CWGraphMenuPopup> m(QSize(1024, 480));
    QSignalSpy removed(m.popup, &CWGraphMenuPopup::removeChart);
    m.popup->movePanel(900 - 267, 400 - 126);
    EXPECT_EQ(child(m.popup, "btnContainer")->pos(), QPoint(633, 274));
    m.popup->setSplitChartEnabled(false);
    // (10, 10) lies outside the panel at (633, 274). The press hides the popup, restores Split's
    // enabling and emits no removeChart.
    pressAt(m.popup, QPoint(10, 10));
    EXPECT_TRUE(m.popup->isHidden());
    EXPECT_TRUE(button(m.popup, "btnSplit")->isEnabled());
    EXPECT_EQ(removed.count(), 0);
}

}  // namespace
