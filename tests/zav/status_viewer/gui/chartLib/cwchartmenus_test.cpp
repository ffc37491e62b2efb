// The four chart menus: form geometry, button states, sub-menus, panel
// placement and the signals, with QSignalSpy.

#include "gui/chartLib/cwchartmenupopup.h"
#include "gui/chartLib/cwgraphmenupopup.h"
#include "gui/chartLib/cwrawdatapanelmenupopup.h"
#include "gui/chartLib/cwvalueaxispressedpopup.h"

#include "datamanager.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Looks up a named button anywhere under the popup. A missing name records a non-fatal failure
// that carries the name, then returns null, so the cause is in the log before the caller uses the
// result.
QPushButton* button(QWidget* popup, const char* name)
{
    QPushButton* b = popup->findChild<QPushButton*>(QLatin1String(name));
    if (b == nullptr)
        ADD_FAILURE() << "no button " << name;
    return b;
}

// Unlike button, a missing child is not reported here; the null from findChild goes straight back
// to the caller.
QWidget* child(QWidget* popup, const char* name)
{
    return popup->findChild<QWidget*>(QLatin1String(name));
}

// Simulates a left click at pos, given in widget's coordinates. The events go to the deepest child
// under that point, or to widget itself when no child is there. They are sent synchronously, so
// their effects are visible as soon as this returns.
void pressAt(QWidget* widget, QPoint pos)
{
    QWidget* target = widget->childAt(pos);
    if (target == nullptr)
        target = widget;
    // mapFrom needs target to be widget or one of its descendants, which childAt guarantees.
    const QPoint local = target->mapFrom(widget, pos);
    // The press holds LeftButton both as the button and in the buttons state. The release below
    // has NoButton as its buttons state, because nothing is held after it.
    QMouseEvent event(QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    QMouseEvent release(QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// A visible owner with the popup sized over it, as the chart pages set it up.
template <typename Popup>
struct Owned {
    // The popup is a child of owner and covers it from the origin, so popup coordinates equal
    // owner coordinates. Both are shown, so isVisible and isHidden reflect only the popup's own
    // show and hide calls.
    explicit Owned(QSize size = QSize(1024, 560))
    {
        owner.resize(size);
        // The raw pointer owns nothing: owner parents the popup, and owner's destructor deletes
        // it.
        popup = new Popup(&owner);
        popup->setGeometry(0, 0, size.width(), size.height());
        owner.show();
        popup->show();
    }
    QWidget owner;
    Popup* popup;
};

// A menu button's open state is read from whether its style sheet contains this colour string. Any
// other sheet counts as closed.
bool isOpenMark(QPushButton* b)
{
    return b->styleSheet().contains(QLatin1String("#00ff00"));
}

// ---- CWChartMenuPopup ---------------------------------------------------------

class ChartMenu : public ::testing::Test {
protected:
    // Registering EN_VIEW_MODE lets QSignalSpy store toggleViewMode's argument in a QVariant,
    // which ViewModesEmitTheirMode reads back with value<EN_VIEW_MODE>().
    void SetUp() override
    {
        qRegisterMetaType<EN_VIEW_MODE>("EN_VIEW_MODE");
        // The hub is the same object in every test. Chart mode is reset here and in TearDown
        // because PowerArrangementMovesAndHides switches it to 1, which would otherwise carry into
        // later tests.
        hub->setChartMode(0);
        // Layouts 1 and 3 stored, 2 empty (a removal drops the preset's whole layout set).
        hub->setLayoutTypeInfo(static_cast<EN_LAYOUT_TYPE>(1), ChartLayout(), true);
        // After the removal, layouts 1 and 3 each get one entry, so
        // LoadDisablesEmptyLayoutsUntilTheNextSave sees btnNo2 disabled and the other two enabled.
        hub->setLayoutTypeInfo(static_cast<EN_LAYOUT_TYPE>(1), ChartLayout{{0, {1}}}, false);
        hub->setLayoutTypeInfo(static_cast<EN_LAYOUT_TYPE>(3), ChartLayout{{0, {2}}}, false);
    }
    void TearDown() override { hub->setChartMode(0); }
    void click(const char* name) { button(m.popup, name)->click(); }

    DataManager* hub = DataManager::getInstance();
    // gtest builds a new fixture object for each TEST_F, so every test gets a freshly constructed
    // and shown popup.
    Owned<CWChartMenuPopup> m;
};

// The expected geometry is the form's at the default 1024x560. setBeepText(true) switches the
// label from "Beep On" to "Beep Off".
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

// Each command button must close the open sub-menu and hide the popup before it emits. A lambda
// reads that state at the moment of emission, which a QSignalSpy could not capture.
TEST_F(ChartMenu, CommandButtonsHideTheMenuThenEmit)
{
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
        // The popup is re-shown because the previous iteration's click hid it. Opening the
        // view-mode sub-menu proves that the command closes it.
        m.popup->show();
        click("btnViewMode");
        int emitted = 0;
        bool hiddenWhenEmitted = false;
        // The lambda captures emitted and hiddenWhenEmitted by reference, and both end with the
        // iteration. The connection is kept so it can be removed before then.
        const QMetaObject::Connection watch = QObject::connect(m.popup, c.signal, [&] {
            ++emitted;
            // isVisibleTo(m.popup) tests the container's own flag relative to the popup, because
            // isVisible is false for every child once the popup is hidden.
            hiddenWhenEmitted = m.popup->isHidden() && !child(m.popup, "viewModeContainer")->isVisibleTo(m.popup);
        });
        click(c.button);
        QObject::disconnect(watch);
        EXPECT_EQ(emitted, 1) << c.button;
        EXPECT_TRUE(hiddenWhenEmitted) << c.button;
    }
}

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
        ASSERT_EQ(spy.count(), 1) << c.button;
        // takeFirst removes the entry, which brings the count back to 0, so the next ASSERT_EQ(…,
        // 1) checks exactly one emission per button. The modes 0, 1, 2 follow the order of the
        // buttons.
        EXPECT_EQ(spy.takeFirst()[0].value<EN_VIEW_MODE>(), c.mode) << c.button;
        EXPECT_TRUE(m.popup->isHidden());
        EXPECT_FALSE(child(m.popup, "viewModeContainer")->isVisibleTo(m.popup));
    }
}

// Opening view mode closes both layout sub-menus and clears their marks. A second click closes
// only its own sub-menu and leaves the popup shown.
TEST_F(ChartMenu, ViewModeClosesTheLayoutMenusAndTogglesItsOwn)
{
    click("btnLayout");
    click("btnSaveLayout");
    EXPECT_TRUE(child(m.popup, "layoutSelBtnContainer")->isVisible());
    click("btnViewMode");
    EXPECT_FALSE(child(m.popup, "layoutSaveLodeBtnContainer")->isVisible());
    EXPECT_FALSE(child(m.popup, "layoutSelBtnContainer")->isVisible());
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnLayout")));
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnSaveLayout")));
    EXPECT_TRUE(child(m.popup, "viewModeContainer")->isVisible());
    EXPECT_TRUE(isOpenMark(button(m.popup, "btnViewMode")));
    click("btnViewMode");
    EXPECT_FALSE(child(m.popup, "viewModeContainer")->isVisible());
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnViewMode")));
    EXPECT_TRUE(m.popup->isVisible());
}

TEST_F(ChartMenu, LoadDisablesEmptyLayoutsUntilTheNextSave)
{
    click("btnLayout");
    click("btnLoadLayout");
    QWidget* numbers = child(m.popup, "layoutSelBtnContainer");
    EXPECT_TRUE(numbers->isVisible());
    // Load places the numbers at y 310, 62 px lower than Save's 248. Only layout 2, left empty by
    // SetUp, is disabled.
    EXPECT_EQ(numbers->pos(), QPoint(608, 310));
    EXPECT_TRUE(button(m.popup, "btnNo1")->isEnabled());
    EXPECT_FALSE(button(m.popup, "btnNo2")->isEnabled());
    EXPECT_TRUE(button(m.popup, "btnNo3")->isEnabled());
    click("btnSaveLayout");  // Load's numbers showing: moved, marks swapped, still shown
    EXPECT_EQ(numbers->pos(), QPoint(608, 248));
    EXPECT_TRUE(numbers->isVisible());
    EXPECT_TRUE(isOpenMark(button(m.popup, "btnSaveLayout")));
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnLoadLayout")));
    EXPECT_TRUE(button(m.popup, "btnNo2")->isEnabled());
}

TEST_F(ChartMenu, NumbersEmitTheirLayoutAndWhetherToSave)
{
    // layoutBtnPressed carries the layout number and a save flag: true when the numbers were
    // opened by Save, false when opened by Load.
    QSignalSpy spy(m.popup, &CWChartMenuPopup::layoutBtnPressed);
    click("btnLayout");
    click("btnSaveLayout");
    // A second click of btnLayout closes the Save/Load pair, but the number container stays, so
    // btnNo3 is still clickable.
    click("btnLayout");  // hides Save and Load; the numbers stay
    EXPECT_TRUE(child(m.popup, "layoutSelBtnContainer")->isVisible());
    click("btnNo3");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 3);
    EXPECT_TRUE(spy[0][1].toBool());
    EXPECT_TRUE(m.popup->isHidden());

    // The number click hid the popup, so it is shown again before the Load path is driven.
    m.popup->show();
    click("btnLayout");
    click("btnLoadLayout");
    click("btnNo1");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toInt(), 1);
    EXPECT_FALSE(spy[1][1].toBool());
    EXPECT_FALSE(isOpenMark(button(m.popup, "btnLoadLayout")));
}

// The button starts disabled, and clicking a disabled QPushButton emits nothing and leaves the
// popup open. Each enabled click flips the label, emits the new state and hides the popup.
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
    // initialize keeps the label at "Full Screen Off" but resets the internal flag. The next click
    // therefore emits true again instead of false, as spy.last() checks.
    full->click();  // on again, then initialize: text stays, flag cleared
    m.popup->initialize();
    EXPECT_EQ(full->text(), QStringLiteral("Full Screen Off"));
    m.popup->setFullScreenEnabled(true);
    m.popup->show();
    full->click();
    EXPECT_TRUE(spy.last()[0].toBool());
}

TEST_F(ChartMenu, PowerArrangementMovesAndHides)
{
    // The power arrangement hides two buttons and moves Exit up by 124 px (498 to 374). It moves
    // the container down by 125 px, and in chart mode 1 the numbers sit at 373 = 248 + 125.
    // setNormalMenuLayout restores the normal positions.
    m.popup->setPwrMenuLayout();
    EXPECT_TRUE(button(m.popup, "btnRawMsgView")->isHidden());
    EXPECT_TRUE(button(m.popup, "btnAlarmSetting")->isHidden());
    EXPECT_EQ(button(m.popup, "btnExit")->pos(), QPoint(0, 374));
    EXPECT_EQ(child(m.popup, "menuButtonContainer")->pos(), QPoint(78, 125));
    hub->setChartMode(1);
    click("btnLayout");
    click("btnSaveLayout");
    EXPECT_EQ(child(m.popup, "layoutSelBtnContainer")->pos(), QPoint(608, 373));
    m.popup->setNormalMenuLayout();
    EXPECT_FALSE(button(m.popup, "btnRawMsgView")->isHidden());
    EXPECT_EQ(button(m.popup, "btnExit")->pos(), QPoint(0, 498));
    EXPECT_EQ(child(m.popup, "viewModeContainer")->pos(), QPoint(343, 186));
    EXPECT_EQ(child(m.popup, "layoutSelBtnContainer")->pos(), QPoint(608, 248));
}

TEST_F(ChartMenu, PressOutsideTheButtonsHidesWithoutASignal)
{
    QSignalSpy views(m.popup, &CWChartMenuPopup::toggleViewMode);
    QSignalSpy layouts(m.popup, &CWChartMenuPopup::layoutBtnPressed);
    click("btnViewMode");
    // (900, 500) lies right of the button column (x 78 to 345). The press lands outside every
    // button, hides the popup and closes the open sub-menu without emitting.
    pressAt(m.popup, QPoint(900, 500));
    EXPECT_TRUE(m.popup->isHidden());
    EXPECT_FALSE(child(m.popup, "viewModeContainer")->isVisibleTo(m.popup));
    EXPECT_EQ(views.count() + layouts.count(), 0);
}

TEST_F(ChartMenu, UnboundTimeScaleSlotsEmitTheirIndex)
{
    // The time-scale slots are invoked through the meta-object by name. Each one emits its
    // position 0..5 in this list, and none of them hides the popup.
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

// ---- CWGraphMenuPopup ---------------------------------------------------------

TEST(GraphMenu, SplitEmitsWhileVisibleThenClosesWithBothEnabled)
{
    Owned<CWGraphMenuPopup> m(QSize(1024, 480));
    // The panel's size is reported as 267x126, the numbers
    // PanelMovesWithoutClampingAndOutsidePressCloses subtracts to place its corner.
    EXPECT_EQ(m.popup->getPanelWidth(), 267);
    EXPECT_EQ(m.popup->getPanelHeight(), 126);
    bool visibleDuringSignal = false;
    // Connected before the spy so it can read visibility during emission: splitChart is emitted
    // while the popup is still shown, and hiding comes after it. Closing re-enables btnRemove even
    // though it was disabled before.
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

TEST(GraphMenu, PanelMovesWithoutClampingAndOutsidePressCloses)
{
    Owned<CWGraphMenuPopup> m(QSize(1024, 480));
    QSignalSpy removed(m.popup, &CWGraphMenuPopup::removeChart);
    // movePanel takes the top-left corner: 900 - 267 = 633 and 400 - 126 = 274, so the panel's
    // bottom-right lands at (900, 400).
    m.popup->movePanel(900 - 267, 400 - 126);
    EXPECT_EQ(child(m.popup, "btnContainer")->pos(), QPoint(633, 274));
    m.popup->setSplitChartEnabled(false);
    // An outside press hides the popup, re-enables btnSplit after setSplitChartEnabled(false) and
    // emits no removeChart.
    pressAt(m.popup, QPoint(10, 10));
    EXPECT_TRUE(m.popup->isHidden());
    EXPECT_TRUE(button(m.popup, "btnSplit")->isEnabled());
    EXPECT_EQ(removed.count(), 0);
}

// ---- CWRawDataPanelMenuPopup --------------------------------------------------

TEST(RawDataPanelMenu, BarButtonStates)
{
    // The popup has no parent and is never shown; only button text and enablement are checked.
    // State 7 lies outside the listed 0..2 and leaves an empty label with the button enabled.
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

// setButtonState takes auto scale, visibility, auto-scale-only and a 0-based chart index. The move
// buttons name the other two charts with 1-based numbers, and an index of 5 leaves both labels
// empty.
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
        // Bar state 1 leaves btnShowBar enabled, so resetting it before each case makes its
        // enablement depend only on this case's setButtonState.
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

// The state is reset before each case so every button is enabled. A spy created inside the loop
// counts only that case's click.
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
        m.popup->setBarButtonState(1);
        m.popup->setButtonState(false, true, false, 0);
        m.popup->show();
        QSignalSpy spy(m.popup, c.signal);
        button(m.popup, c.button)->click();
        EXPECT_EQ(spy.count(), 1) << c.button;
        EXPECT_TRUE(m.popup->isHidden()) << c.button;
    }
    m.popup->show();
    // A press at (800, 400), outside the buttons, hides the popup too.
    pressAt(m.popup, QPoint(800, 400));
    EXPECT_TRUE(m.popup->isHidden());
}

// ---- CWValueAxisPressedPopup --------------------------------------------------

TEST(ValueAxisMenu, PanelOpensBesideThePressPoint)
{
    // The cases keep x unchanged and change y placement between 279 and 280: below that point the
    // panel opens at or near the press point, and above it the panel is placed elsewhere.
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

// Auto scale disables the three scale buttons and the default button. The default button is
// enabled only for a fixed scale that has changed, and auto-scale-only also disables btnAutoScale.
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

TEST(ValueAxisMenu, ChoicesEmitAndLeaveThePopupToItsOwner)
{
    Owned<CWValueAxisPressedPopup> m;
    // "Fixed, changed" enables all five buttons. These choices emit but leave the popup shown;
    // only the outside press at the end hides it.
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
