#pragma once

#include <QWidget>

class QMouseEvent;

namespace Ui {
class CWRawDataPanelMenuPopup;
}

// The menu of one signal in a chart's raw-data panel: move it to one of the
// two other charts, show or hide its bar, switch its auto scale, hide or
// show it. A transparent overlay as large as its owner with one five-button
// panel; the owner places it, tells it the signal's state and carries the
// chosen action out.
class CWRawDataPanelMenuPopup : public QWidget {
    Q_OBJECT
public:
    // Bar states of a raw-data panel item.
    enum BarState : int {
        BAR_SHOWN = 0,
        BAR_HIDDEN = 1,
        BAR_NONE = 2,  // the signal has no range, so it can have no bar
    };

    explicit CWRawDataPanelMenuPopup(QWidget* parent = nullptr);
    ~CWRawDataPanelMenuPopup() override;

    void movePanel(int x, int y);
    int getPanelHeight() const;
    int getPanelWidth() const;
    void setBarButtonState(int barState);
    void setButtonState(bool autoScale, bool visible, bool autoScaleOnly, int chartIndex);
    void retranslate();

signals:
    void moveToPrevChart();
    void moveToNextChart();
    void changeBarStatus();
    void autoScale();
    void toggleHideShow();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void btnPrevClicked();
    void btnNextClicked();
    void btnShowBarClicked();
    void btnAutoScaleClicked();
    void btnHideClicked();

private:
    Ui::CWRawDataPanelMenuPopup* ui;  // owned
    bool m_visible = true;            // last setButtonState, for retranslation
};
