#include "gui/chartLib/menus/cwpowerrawdatapanelmenupopup.h"

#include <QPushButton>

namespace {

constexpr int kButtonPitch = 62;  // button height plus the gap between buttons

}  // namespace

CWPowerRawDataPanelMenuPopup::CWPowerRawDataPanelMenuPopup(QWidget* parent) : CWRawDataPanelMenuPopup(parent)
{
    setObjectName(QStringLiteral("CWPowerRawDataPanelMenuPopup"));
    // The power charts offer no second destination: drop its button and close the gap.
    button("btnNext")->hide();
    for (const char* name : {"btnShowBar", "btnAutoScale", "btnHide"}) {
        QPushButton* b = button(name);
        b->move(b->x(), b->y() - kButtonPitch);
    }
    QWidget* box = findChild<QWidget*>(QStringLiteral("btnContainer"));
    box->resize(box->width(), kPanelHeight);
}

QPushButton* CWPowerRawDataPanelMenuPopup::button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

void CWPowerRawDataPanelMenuPopup::setMenuState(bool isAutoScale, bool isVisible, bool autoScaleOnly, int chartIndex)
{
    setButtonState(isAutoScale, isVisible, autoScaleOnly, chartIndex);
    QPushButton* prev = button("btnPrev");
    // The value panel's signals move to the min/max panel; those of the
    // min/max and the third panel back to the value panel.
    if (chartIndex == 1 || chartIndex == 2) {
        prev->show();
        prev->setText(QStringLiteral("Move to Chart #1"));
    } else {
        if (chartIndex == 0)
            prev->show();
        prev->setText(QStringLiteral("Move to Min/Max"));
    }
}

void CWPowerRawDataPanelMenuPopup::setPrevEnabled(bool enabled)
{
    button("btnPrev")->setEnabled(enabled);
}
