#pragma once

#include "datahub/chartkind.h"

#include <QMap>
#include <QWidget>

#include <array>

class QMouseEvent;
class QPushButton;

namespace Ui {
class CWChartMenuPopup;
}

// The chart view mode chosen in the chart menu.
enum EN_VIEW_MODE : int {
    VIEW_MODE_DEFAULT = 0,   // graphs with their raw-data panels
    VIEW_MODE_GRAPH = 1,     // graphs only
    VIEW_MODE_RAW_DATA = 2,  // raw-data panels only
};

// The main menu of a chart page: an overlay as large as the page with a
// column of nine buttons and three sub-menus that unfold to its right (view
// modes; layout save/load; layout numbers 1 to 3). Every choice becomes a
// signal to the owner, which sizes, hides, places and connects the popup.
// The power chart page uses the same menu in its own arrangement; the
// arrangement names the chart whose stored layouts the menu offers.
class CWChartMenuPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWChartMenuPopup(QWidget* parent = nullptr);
    ~CWChartMenuPopup() override;

    void initialize();
    void closeMenu();
    void setFullScreenEnabled(bool enabled);
    // Names the action a press on the beep button takes.
    void setBeepText(bool beepOn);
    void setPwrMenuLayout();
    void setNormalMenuLayout();
    void retranslate();

    bool isSubMenuOpen(const QPushButton* button) const { return mSubMenuOpen.value(button, false); }

signals:
    void leaveChartPage();
    void showPresetPage();
    void changeTimeScale(int timeScale);
    void captureScreen();
    void splitChart();
    void moveRawCanPage();
    void moveAlarmSettingPage();
    void toggleScreenMode(bool isFullScreen);
    void toggleViewMode(EN_VIEW_MODE viewMode);
    void layoutBtnPressed(int btnNum, bool isSave);
    void toggleBeepMode();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void btnExitClicked();
    void btnPresetClicked();
    void btnBeepClicked();
    void btnCaputreClicked();
    void btnRawMsgViewClicked();
    void btnAlarmSettingClicked();
    void btnFullScreenClicked();
    void btnViewModeClicked();
    void btnViewDefaultClicked();
    void btnViewGraphClicked();
    void btnViewRawDataOnlyClicked();
    void btnLayoutClicked();
    void btnLoadLayoutClicked();
    void btnSaveLayoutClicked();
    void btnNo1Clicked();
    void btnNo2Clicked();
    void btnNo3Clicked();
    // Not on the form: kept for owners that bind them to buttons of their own.
    void btnTimeScaleClicked();
    void btnSplitChartClicked();
    void btn10SecClicked();
    void btn30SecClicked();
    void btn1MinClicked();
    void btn2MinClicked();
    void btn3MinClicked();
    void btn5MinClicked();

private:
    void toggleSubMenu(QPushButton* button, QWidget* container);
    void prepareLayoutSelect(bool isLoad);
    void closeSubMenus();
    void setSubMenuOpen(QPushButton* button, bool open);
    void layoutNumberClicked(int number);
    void setBeepButtonText();

    Ui::CWChartMenuPopup* ui;                      // owned
    QMap<const QPushButton*, bool> mSubMenuOpen;   // the four sub-menu buttons
    std::array<QPushButton*, 3> mLayoutNumBtns{};  // btnNo1..3, by layout number - 1
    bool mIsFullScreen = false;
    bool mFullScreenPressed = false;  // the button shows the program's own text since a press
    bool mBeepOn = false;             // last setBeepText, for retranslation
    ChartKind mKind = ChartKind::Normal;
};

Q_DECLARE_METATYPE(EN_VIEW_MODE)
