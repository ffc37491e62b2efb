/*
 * A popup chart menu in which most buttons close the menu and emit one signal for the chart page,
 * while four buttons open or close sub-menus: view mode, layout, and the layout-number row shared
 * by Save and Load. mSubMenuOpen records, per sub-menu button, whether its container is open;
 * toggleSubMenu, prepareLayoutSelect and closeSubMenus keep that map and the buttons' style sheets
 * in step. mKind, set by setPwrMenuLayout or setNormalMenuLayout, chooses where the containers sit
 * and which chart btnLoadLayoutClicked queries for saved layouts. A mouse press that reaches the
 * popup itself hides it and closes every sub-menu.
 */
#include "gui/chartLib/menus/cwchartmenupopup.h"

#include "gui/popup/toastarranger.h"
#include "datahub/datamanager.h"
#include "gui/images/chart/chartresources.h"
#include "ui_cwchartmenupopup.h"

#include <QMouseEvent>

namespace {

// The flat marks of a sub-menu button: open (green text, select image) and closed.
const QString kOpenMark = QStringLiteral(
    "QPushButton { border: 0px; color: #00ff00; "
    "background-image: url(:/images/visualization/chart/menu_list_select.png); }");
const QString kClosedMark = QStringLiteral(
    "QPushButton { border: 0px; color: #000000; "
    "background-image: url(:/images/visualization/chart/menu_list_normal.png); }");

// Layout-number sub-menu rows: under Save, under Load, on the power page.
constexpr int kNumbersYSave = 248;
constexpr int kNumbersYLoad = 310;
constexpr int kNumbersYPower = 373;
// kSubMenuX is the left edge of the view-mode and save/load containers; kNumbersX is the left edge
// of the layout-number container.
constexpr int kSubMenuX = 343;
constexpr int kNumbersX = 608;

}  // namespace

CWChartMenuPopup::CWChartMenuPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWChartMenuPopup)
{
    zav::gui::initChartResources();
    ui->setupUi(this);
    // Toasts never hide the menu while it is open.
    ToastArranger::keepUncovered(ui->menuButtonContainer);
    ToastArranger::keepUncovered(ui->viewModeContainer);
    ToastArranger::keepUncovered(ui->layoutSaveLodeBtnContainer);
    ToastArranger::keepUncovered(ui->layoutSelBtnContainer);
    // Each entry pairs a button with its slot, so all of them are connected by the single loop
    // below.
    const struct {
        QPushButton* button;
        void (CWChartMenuPopup::*slot)();
    } bindings[] = {
        {ui->btnExit, &CWChartMenuPopup::btnExitClicked},
        {ui->btnSetPreset, &CWChartMenuPopup::btnPresetClicked},
        {ui->btnSetBeep, &CWChartMenuPopup::btnBeepClicked},
        {ui->btnCapture, &CWChartMenuPopup::btnCaputreClicked},
        {ui->btnRawMsgView, &CWChartMenuPopup::btnRawMsgViewClicked},
        {ui->btnAlarmSetting, &CWChartMenuPopup::btnAlarmSettingClicked},
        {ui->btnFullScreen, &CWChartMenuPopup::btnFullScreenClicked},
        {ui->btnViewMode, &CWChartMenuPopup::btnViewModeClicked},
        {ui->btnDefaultView, &CWChartMenuPopup::btnViewDefaultClicked},
        {ui->btnGraphView, &CWChartMenuPopup::btnViewGraphClicked},
        {ui->btnRawDataOnlyView, &CWChartMenuPopup::btnViewRawDataOnlyClicked},
        {ui->btnLayout, &CWChartMenuPopup::btnLayoutClicked},
        {ui->btnLoadLayout, &CWChartMenuPopup::btnLoadLayoutClicked},
        {ui->btnSaveLayout, &CWChartMenuPopup::btnSaveLayoutClicked},
        {ui->btnNo1, &CWChartMenuPopup::btnNo1Clicked},
        {ui->btnNo2, &CWChartMenuPopup::btnNo2Clicked},
        {ui->btnNo3, &CWChartMenuPopup::btnNo3Clicked},
    };
    for (const auto& b : bindings)
        connect(b.button, &QPushButton::clicked, this, b.slot);
    // Only these four buttons open sub-menus; their entries start closed, so lookups and
    // closeSubMenus agree from the first showing.
    for (const QPushButton* b : {ui->btnViewMode, ui->btnLayout, ui->btnLoadLayout, ui->btnSaveLayout})
        mSubMenuOpen.insert(b, false);
    // Index number - 1 holds the button of layout number 1 to 3.
    mLayoutNumBtns = {ui->btnNo1, ui->btnNo2, ui->btnNo3};
    // Disables Full Screen until setFullScreenEnabled allows it, clears the full-screen flag and
    // hides every sub-menu.
    initialize();
}

CWChartMenuPopup::~CWChartMenuPopup()
{
    delete ui;
}

void CWChartMenuPopup::initialize()
{
    ui->btnFullScreen->setEnabled(false);
    mIsFullScreen = false;
    closeSubMenus();
}

void CWChartMenuPopup::closeMenu()
{
    closeSubMenus();
    hide();
}

void CWChartMenuPopup::setFullScreenEnabled(bool enabled)
{
    ui->btnFullScreen->setEnabled(enabled);
}

void CWChartMenuPopup::setBeepText(bool beepOn)
{
    mBeepOn = beepOn;
    setBeepButtonText();
}

void CWChartMenuPopup::setBeepButtonText()
{
    // The text names what a press would do: with beep on, the button reads "Beep Off".
    ui->btnSetBeep->setText(mBeepOn ? tr("Beep Off") : tr("Beep On"));
}

void CWChartMenuPopup::retranslate()
{
    // Saved first, because retranslateUi puts the form's text back on the button.
    const QString fullScreenText = ui->btnFullScreen->text();
    ui->retranslateUi(this);
    // After a press the button shows the program's own text, never
    // translated; until then the form's text, in the language shown.
    if (mFullScreenPressed)
        ui->btnFullScreen->setText(fullScreenText);
    // retranslateUi also resets the beep button's text, so it is rebuilt from mBeepOn.
    setBeepButtonText();
}

void CWChartMenuPopup::setPwrMenuLayout()
{
    // Besides the positions below, mKind selects the chart whose presets btnLoadLayoutClicked
    // reads.
    mKind = ChartKind::Power;
    ui->btnRawMsgView->hide();
    ui->btnAlarmSetting->hide();
    ui->btnExit->move(0, 374);
    ui->menuButtonContainer->move(78, 125);
    ui->viewModeContainer->move(kSubMenuX, 373);
    ui->layoutSaveLodeBtnContainer->move(kSubMenuX, 435);
    ui->layoutSelBtnContainer->move(kNumbersX, 373);
}

void CWChartMenuPopup::setNormalMenuLayout()
{
    mKind = ChartKind::Normal;
    ui->btnRawMsgView->show();
    ui->btnAlarmSetting->show();
    ui->btnExit->move(0, 498);
    ui->menuButtonContainer->move(78, 0);
    ui->viewModeContainer->move(kSubMenuX, 186);
    ui->layoutSaveLodeBtnContainer->move(kSubMenuX, 310);
    ui->layoutSelBtnContainer->move(kNumbersX, 248);
}

void CWChartMenuPopup::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
    closeSubMenus();
}

void CWChartMenuPopup::btnExitClicked()
{
    closeMenu();
    emit leaveChartPage();
}

void CWChartMenuPopup::btnPresetClicked()
{
    closeMenu();
    emit showPresetPage();
}

void CWChartMenuPopup::btnBeepClicked()
{
    closeMenu();
    emit toggleBeepMode();
}

void CWChartMenuPopup::btnCaputreClicked()
{
    closeMenu();
    emit captureScreen();
}

void CWChartMenuPopup::btnRawMsgViewClicked()
{
    closeMenu();
    emit moveRawCanPage();
}

void CWChartMenuPopup::btnAlarmSettingClicked()
{
    closeMenu();
    emit moveAlarmSettingPage();
}

void CWChartMenuPopup::btnFullScreenClicked()
{
    // Example: starting from the normal view, the flag becomes true and the button reads "Full
    // Screen Off"; a second press makes it false and the button reads "Full Screen On".
    QString text = QStringLiteral("Full Screen ");
    if (mIsFullScreen) {
        text += QStringLiteral("On");
        mIsFullScreen = false;
    } else {
        text += QStringLiteral("Off");
        mIsFullScreen = true;
    }
    ui->btnFullScreen->setText(text);
    mFullScreenPressed = true;
    hide();  // an open sub-menu stays open for the next showing
    emit toggleScreenMode(mIsFullScreen);
}

void CWChartMenuPopup::btnViewModeClicked()
{
    toggleSubMenu(ui->btnViewMode, ui->viewModeContainer);
}

void CWChartMenuPopup::btnViewDefaultClicked()
{
    closeMenu();
    emit toggleViewMode(VIEW_MODE_DEFAULT);
}

void CWChartMenuPopup::btnViewGraphClicked()
{
    closeMenu();
    emit toggleViewMode(VIEW_MODE_GRAPH);
}

void CWChartMenuPopup::btnViewRawDataOnlyClicked()
{
    closeMenu();
    emit toggleViewMode(VIEW_MODE_RAW_DATA);
}

void CWChartMenuPopup::btnLayoutClicked()
{
    toggleSubMenu(ui->btnLayout, ui->layoutSaveLodeBtnContainer);
}

void CWChartMenuPopup::btnLoadLayoutClicked()
{
    DataManager* hub = DataManager::getInstance();
    const QString preset = hub->chart(mKind).getPresetName();
    // Layout numbers 1 to 3 are cast to EN_LAYOUT_TYPE; a number with no saved info for the
    // current preset is disabled, and only btnSaveLayoutClicked enables it again.
    for (int number = 1; number <= 3; ++number)
        if (hub->chart(mKind).getLayoutTypeInfo(preset, static_cast<EN_LAYOUT_TYPE>(number)).isEmpty())
            mLayoutNumBtns[number - 1]->setEnabled(false);
    // Marks Save closed before the toggle, so the shared number row opens or closes by Load's own
    // state; e.g. with Save open, pressing Load keeps the row shown, moves it to the Load row and
    // marks Load open.
    prepareLayoutSelect(true);
    toggleSubMenu(ui->btnLoadLayout, ui->layoutSelBtnContainer);
}

void CWChartMenuPopup::btnSaveLayoutClicked()
{
    for (QPushButton* b : mLayoutNumBtns)
        b->setEnabled(true);
    prepareLayoutSelect(false);
    toggleSubMenu(ui->btnSaveLayout, ui->layoutSelBtnContainer);
}

void CWChartMenuPopup::layoutNumberClicked(int number)
{
    // The second argument is true when the numbers were opened through Save and false through
    // Load; it is read before closeMenu clears every entry.
    emit layoutBtnPressed(number, mSubMenuOpen.value(ui->btnSaveLayout, false));
    closeMenu();
}

void CWChartMenuPopup::btnNo1Clicked()
{
    layoutNumberClicked(1);
}
void CWChartMenuPopup::btnNo2Clicked()
{
    layoutNumberClicked(2);
}
void CWChartMenuPopup::btnNo3Clicked()
{
    layoutNumberClicked(3);
}

void CWChartMenuPopup::btnTimeScaleClicked() {}
void CWChartMenuPopup::btnSplitChartClicked()
{
    emit splitChart();
}
void CWChartMenuPopup::btn10SecClicked()
{
    // The index runs 0 to 5 for 10 s, 30 s, 1 min, 2 min, 3 min and 5 min, in that order.
    emit changeTimeScale(0);
}
void CWChartMenuPopup::btn30SecClicked()
{
    emit changeTimeScale(1);
}
void CWChartMenuPopup::btn1MinClicked()
{
    emit changeTimeScale(2);
}
void CWChartMenuPopup::btn2MinClicked()
{
    emit changeTimeScale(3);
}
void CWChartMenuPopup::btn3MinClicked()
{
    emit changeTimeScale(4);
}
void CWChartMenuPopup::btn5MinClicked()
{
    emit changeTimeScale(5);
}

void CWChartMenuPopup::toggleSubMenu(QPushButton* button, QWidget* container)
{
    const bool open = mSubMenuOpen.value(button, false);
    if (open) {
        container->hide();
    } else {
        // Save and Load open the number row inside the layout sub-menu, so opening them must not
        // close the sub-menu that contains them.
        if (button != ui->btnSaveLayout && button != ui->btnLoadLayout)
            closeSubMenus();  // at most one of view mode and layout is open
        container->show();
    }
    mSubMenuOpen[button] = !open;
    // The mark shows the new state: open becomes the closed mark, closed the open mark.
    button->setStyleSheet(open ? kClosedMark : kOpenMark);
}

void CWChartMenuPopup::prepareLayoutSelect(bool isLoad)
{
    int y;
    if (isLoad) {
        setSubMenuOpen(ui->btnSaveLayout, false);
        ui->btnSaveLayout->setStyleSheet(kClosedMark);
        y = kNumbersYLoad;
    } else {
        setSubMenuOpen(ui->btnLoadLayout, false);
        ui->btnLoadLayout->setStyleSheet(kClosedMark);
        y = kNumbersYSave;
    }
    // On the power page the number row has a single position, whether it was opened through Save
    // or Load.
    if (mKind == ChartKind::Power)
        y = kNumbersYPower;
    ui->layoutSelBtnContainer->move(kNumbersX, y);
}

void CWChartMenuPopup::closeSubMenus()
{
    ui->viewModeContainer->hide();
    ui->layoutSaveLodeBtnContainer->hide();
    ui->layoutSelBtnContainer->hide();
    for (QPushButton* b : {ui->btnViewMode, ui->btnLayout, ui->btnLoadLayout, ui->btnSaveLayout}) {
        b->setStyleSheet(kClosedMark);
        mSubMenuOpen[b] = false;
    }
}

void CWChartMenuPopup::setSubMenuOpen(QPushButton* button, bool open)
{
    // A button missing from the map reads as closed, so an entry is only added when it is set
    // open.
    if (mSubMenuOpen.value(button) != open)
        mSubMenuOpen[button] = open;
}
