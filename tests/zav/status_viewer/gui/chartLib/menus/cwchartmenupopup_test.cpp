// The chart menu: form, sub-menus and their marks, layout numbers, full screen,
// the power arrangement and the signals.

#include "gui/chartLib/menus/cwchartmenupopup.h"

#include "datahub/datamanager.h"
#include "chartmenu_test_util.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using chartmenutest::button;
using chartmenutest::child;
using chartmenutest::isOpenMark;
using chartmenutest::Owned;
using chartmenutest::pressAt;

class ChartMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        qRegisterMetaType<EN_VIEW_MODE>("EN_VIEW_MODE");
        hub->setChartMode(0);
        const QString preset = hub->chart(ChartKind::Normal).getPresetName();
        // Layouts 1 and 3 stored, 2 empty (a removal drops the preset's whole layout set).
        hub->chart(ChartKind::Normal).setLayoutTypeInfo(preset, static_cast<EN_LAYOUT_TYPE>(1), ChartLayout(), true);
        hub->chart(ChartKind::Normal)
            .setLayoutTypeInfo(preset, static_cast<EN_LAYOUT_TYPE>(1), ChartLayout{{0, {1}}}, false);
        hub->chart(ChartKind::Normal)
            .setLayoutTypeInfo(preset, static_cast<EN_LAYOUT_TYPE>(3), ChartLayout{{0, {2}}}, false);
    }
    void TearDown() override { hub->setChartMode(0); }
    void click(const char* name) { button(m.popup, name)->click(); }

    DataManager* hub = DataManager::getInstance();
    Owned<CWChartMenuPopup> m;
};

TEST_F(ChartMenu, FormGeometryAndInitialState)
{
    CWChartMenuPopup* p = m.popup;
    EXPECT_EQ(child(p, "menuButtonContainer")->geometry(), QRect(78, 0, 267, 560));
    EXPECT_EQ(button(p, "btnExit")->geometry(), QRect(0, 498, 267, 60));
    EXPECT_EQ(button(p, "btnNo3")->geometry(), QRect(0, 126, 100, 60));
    EXPECT_EQ(button(p, "btnSetBeep")->text(), QStringLiteral("Beep On"));
    EXPECT_EQ(button(p, "btnSetPreset")->font().family(), QStringLiteral("Tellis M"));
    EXPECT_EQ(button(p, "btnSetPreset")->font().pointSize(), 18);
    EXPECT_FALSE(button(p, "btnFullScreen")->isEnabled());
    EXPECT_FALSE(child(p, "viewModeContainer")->isVisible());
    EXPECT_FALSE(child(p, "layoutSaveLodeBtnContainer")->isVisible());
    EXPECT_FALSE(child(p, "layoutSelBtnContainer")->isVisible());
    p->setBeepText(true);
    EXPECT_EQ(button(p, "btnSetBeep")->text(), QStringLiteral("Beep Off"));
}

// Each command button must close any open sub-menu and hide the popup before it emits. The check
// runs inside the signal, so hiding after the emit would fail.
TEST_F(ChartMenu, CommandButtonsHideTheMenuThenEmit)
{
    // A pointer-to-member signal lets one loop connect each case to its own signal.
    const struct {
        const char* button;
        void (CWChartMenuPopup::*signal)();
    } kCases[] = {
        {"btnExit", &CWChartMenuPopup::leaveChartPage},
        {"btnSetPreset", &CWChartMenuPopup::showPresetPage},
        {"btnSetBeep", &CWChartMenuPopup::toggleBeepMode},
        {"btnCapture", &CWChartMenuPopup::captureScreen},
        {"btnRawMsgView", &CWChartMenuPopup::moveRawCanPage},
        {"btnAlarmSetting", &CWChartMenuPopup::moveAlarmSettingPage},
    };
    for (const auto& c : kCases) {
        // The previous case's click hid the popup, so it is shown again and View Mode's sub-menu
        // is opened. That way each command is seen closing an open sub-menu.
        m.popup->show();
        click("btnViewMode");
        int emitted = 0;
        bool hiddenWhenEmitted = false;
        // The lambda records visibility at the moment of emission. It is connected after the
        // btnViewMode click, so it counts only this case's button.
        const QMetaObject::Connection watch = QObject::connect(m.popup, c.signal, [&] {
            ++emitted;
            hiddenWhenEmitted = m.popup->isHidden() && !child(m.popup, "viewModeContainer")->isVisibleTo(m.popup);
        });
        click(c.button);
        // Disconnecting keeps later cases from writing into this iteration's locals.
        QObject::disconnect(watch);
        EXPECT_EQ(emitted, 1) << c.button;
        EXPECT_TRUE(hiddenWhenEmitted) << c.button;
    }
}

// Each view button emits its mode, hides the popup and closes the sub-menu that held it.
TEST_F(ChartMenu, ViewModesEmitTheirMode)
{
    QSignalSpy spy(m.popup, &CWChartMenuPopup::toggleViewMode);
    const struct {
        const char* button;
        int mode;
    } kCases[] = {{"btnDefaultView", 0}, {"btnGraphView", 1}, {"btnRawDataOnlyView", 2}};
    for (const auto& c : kCases) {
        m.popup->show();
        click("btnViewMode");
        click(c.button);
        // takeFirst empties the spy, so the count is 1 again on every pass.
        ASSERT_EQ(spy.count(), 1) << c.button;
        EXPECT_EQ(spy.takeFirst()[0].value<EN_VIEW_MODE>(), c.mode) << c.button;
        EXPECT_TRUE(m.popup->isHidden());
        EXPECT_FALSE(child(m.popup, "viewModeContainer")->isVisibleTo(m.popup));
    }
}

// Opening View Mode closes Layout's Save/Load row and the numbers, and clears their green marks. A
// second press on View Mode only closes its own sub-menu; the popup stays up.
TEST_F(ChartMenu, ViewModeClosesTheLayoutMenusAndTogglesItsOwn)
{
    click("btnLayout");
    click("btnSaveLayout");
    EXPECT_TRUE(child(m.popup, "layoutSelBtnContainer")->isVisible());
    click("btnViewMode");
    EXPECT_FALSE(child(m.popup, "layoutSaveLodeBtnContainer")->isVisible());
    EXPECT_FALSE(child(m.popup, "layoutSelBtnContainer")->isVisible());
    // isOpenMark reads the green colour in the button's style sheet.
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnLayout")));
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnSaveLayout")));
    EXPECT_TRUE(child(m.popup, "viewModeContainer")->isVisible());
    EXPECT_TRUE(isOpenMark(button(m.popup, "btnViewMode")));
    click("btnViewMode");
    EXPECT_FALSE(child(m.popup, "viewModeContainer")->isVisible());
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnViewMode")));
    EXPECT_TRUE(m.popup->isVisible());
}

// Under Load, a number is enabled only if its layout is stored. SetUp leaves 2 empty.
TEST_F(ChartMenu, LoadDisablesEmptyLayoutsUntilTheNextSave)
{
    click("btnLayout");
    click("btnLoadLayout");
    QWidget* numbers = child(m.popup, "layoutSelBtnContainer");
    EXPECT_TRUE(numbers->isVisible());
    // Load's numbers sit at y 310, which is 62 px below where Save puts them (248, next).
    EXPECT_EQ(numbers->pos(), QPoint(608, 310));
    EXPECT_TRUE(button(m.popup, "btnNo1")->isEnabled());
    EXPECT_FALSE(button(m.popup, "btnNo2")->isEnabled());
    EXPECT_TRUE(button(m.popup, "btnNo3")->isEnabled());
    click("btnSaveLayout");  // Load's numbers showing: moved, marks swapped, still shown
    EXPECT_EQ(numbers->pos(), QPoint(608, 248));
    EXPECT_TRUE(numbers->isVisible());
    EXPECT_TRUE(isOpenMark(button(m.popup, "btnSaveLayout")));
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnLoadLayout")));
    // Under Save every number is enabled, the empty 2 included, since a save may fill any slot.
    EXPECT_TRUE(button(m.popup, "btnNo2")->isEnabled());
}

// layoutBtnPressed carries the layout number and whether to save. The flag follows whichever of
// Save and Load was chosen last.
TEST_F(ChartMenu, NumbersEmitTheirLayoutAndWhetherToSave)
{
    QSignalSpy spy(m.popup, &CWChartMenuPopup::layoutBtnPressed);
    click("btnLayout");
    click("btnSaveLayout");
    click("btnLayout");  // hides Save and Load; the numbers stay
    EXPECT_TRUE(child(m.popup, "layoutSelBtnContainer")->isVisible());
    // The number still reports a save: Save was the last choice, though its row is hidden now.
    click("btnNo3");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 3);
    EXPECT_TRUE(spy[0][1].toBool());
    EXPECT_TRUE(m.popup->isHidden());

    // Second round: Load, then 1, emits false and clears Load's mark.
    m.popup->show();
    click("btnLayout");
    click("btnLoadLayout");
    click("btnNo1");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toInt(), 1);
    EXPECT_FALSE(spy[1][1].toBool());
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnLoadLayout")));
}

// While disabled, the button emits nothing and leaves the popup open. Each enabled press flips the
// text and emits the new state, true first.
TEST_F(ChartMenu, FullScreenTogglesItsTextAndState)
{
    QSignalSpy spy(m.popup, &CWChartMenuPopup::toggleScreenMode);
    QPushButton* full = button(m.popup, "btnFullScreen");
    full->click();  // disabled: nothing
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(m.popup->isVisible());
    m.popup->setFullScreenEnabled(true);
    full->click();
    EXPECT_EQ(full->text(), QStringLiteral("Full Screen Off"));
    EXPECT_TRUE(m.popup->isHidden());
    m.popup->show();
    full->click();
    EXPECT_EQ(full->text(), QStringLiteral("Full Screen On"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    m.popup->show();
    full->click();  // on again, then initialize: text stays, flag cleared
    // initialize resets the on state without touching the text, and it needs setFullScreenEnabled
    // again. So the next press emits true, where a toggle from on would emit false (checked at the
    // end).
    m.popup->initialize();
    EXPECT_EQ(full->text(), QStringLiteral("Full Screen Off"));
    m.popup->setFullScreenEnabled(true);
    m.popup->show();
    full->click();
    EXPECT_TRUE(spy.last()[0].toBool());
}

// The power arrangement hides Raw Msg and Alarm Setting. Exit rises from 498 to 374, two 62 px
// rows, and the button column drops to y 125.
TEST_F(ChartMenu, PowerArrangementMovesAndHides)
{
    m.popup->setPwrMenuLayout();
    EXPECT_TRUE(button(m.popup, "btnRawMsgView")->isHidden());
    EXPECT_TRUE(button(m.popup, "btnAlarmSetting")->isHidden());
    EXPECT_EQ(button(m.popup, "btnExit")->pos(), QPoint(0, 374));
    EXPECT_EQ(child(m.popup, "menuButtonContainer")->pos(), QPoint(78, 125));
    // The chart mode is set to 1 on the shared DataManager; TearDown resets it. Here the numbers
    // land at 373 instead of 248.
    hub->setChartMode(1);
    click("btnLayout");
    click("btnSaveLayout");
    EXPECT_EQ(child(m.popup, "layoutSelBtnContainer")->pos(), QPoint(608, 373));
    // Back in the normal arrangement, the numbers return to 248 while the mode is still 1.
    m.popup->setNormalMenuLayout();
    EXPECT_FALSE(button(m.popup, "btnRawMsgView")->isHidden());
    EXPECT_EQ(button(m.popup, "btnExit")->pos(), QPoint(0, 498));
    EXPECT_EQ(child(m.popup, "viewModeContainer")->pos(), QPoint(343, 186));
    EXPECT_EQ(child(m.popup, "layoutSelBtnContainer")->pos(), QPoint(608, 248));
}

// (900, 500) lies right of the button column, which spans x 78 to 345. The press hides everything
// and emits neither choice signal.
TEST_F(ChartMenu, PressOutsideTheButtonsHidesWithoutASignal)
{
    QSignalSpy views(m.popup, &CWChartMenuPopup::toggleViewMode);
    QSignalSpy layouts(m.popup, &CWChartMenuPopup::layoutBtnPressed);
    click("btnViewMode");
    pressAt(m.popup, QPoint(900, 500));
    EXPECT_TRUE(m.popup->isHidden());
    EXPECT_FALSE(child(m.popup, "viewModeContainer")->isVisibleTo(m.popup));
    EXPECT_EQ(views.count() + layouts.count(), 0);
}

// These slots are not wired to any button here, so they are invoked by name through the
// meta-object. They emit indexes 0 to 5 in call order and leave the popup open.
TEST_F(ChartMenu, UnboundTimeScaleSlotsEmitTheirIndex)
{
    QSignalSpy spy(m.popup, &CWChartMenuPopup::changeTimeScale);
    const char* slotNames[] = {"btn10SecClicked", "btn30SecClicked", "btn1MinClicked",
                               "btn2MinClicked",  "btn3MinClicked",  "btn5MinClicked"};
    for (const char* slot : slotNames)
        QMetaObject::invokeMethod(m.popup, slot, Qt::DirectConnection);
    ASSERT_EQ(spy.count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(spy[i][0].toInt(), i);
    EXPECT_TRUE(m.popup->isVisible());
}

}  // namespace
