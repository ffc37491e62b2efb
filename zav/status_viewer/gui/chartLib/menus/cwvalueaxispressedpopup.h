#pragma once

#include <QPoint>
#include <QWidget>

class QMouseEvent;

namespace Ui {
class CWValueAxisPressedPopup;
}

// The scale menu of one value axis: auto scale on/off, scale to fit, scale
// up, scale down, default scale. An overlay as large as the page with one
// five-button panel placed beside the press point; a choice is emitted and
// the owner applies it and hides the popup.
class CWValueAxisPressedPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWValueAxisPressedPopup(QWidget* parent = nullptr);
    ~CWValueAxisPressedPopup() override;

    void setPopupPos(QPoint pressPoint);
    void setButtonState(bool autoScale, bool scaleChanged, bool autoScaleOnly);
    void retranslate();

signals:
    void autoScale();
    void scaleToFit();
    void scaleUp();
    void scaleDown();
    void defaultScale();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void btnAutoScaleClicked();
    void btnScaleToFitClicked();
    void btnScaleUpClicked();
    void btnScaleDownClicked();
    void btnDefaultScaleClicked();

private:
    Ui::CWValueAxisPressedPopup* ui;  // owned
};
