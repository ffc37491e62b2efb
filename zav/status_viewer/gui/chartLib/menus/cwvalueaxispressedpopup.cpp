/*
 * Drives the scale menu of a value axis. The owner calls setButtonState with the axis state and
 * setPopupPos with the press point, then shows the overlay. The button handlers only emit and
 * leave the hiding to the owner, while a press on the overlay outside the panel hides it directly.
 */
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/images/chart/chartresources.h"
#include "ui_cwvalueaxispressedpopup.h"

CWValueAxisPressedPopup::CWValueAxisPressedPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWValueAxisPressedPopup)
{
    zav::gui::initChartResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panButtonContainer);
    connect(ui->btnAutoScale, &QPushButton::clicked, this, &CWValueAxisPressedPopup::btnAutoScaleClicked);
    connect(ui->btnScaleToFit, &QPushButton::clicked, this, &CWValueAxisPressedPopup::btnScaleToFitClicked);
    connect(ui->btnScaleUp, &QPushButton::clicked, this, &CWValueAxisPressedPopup::btnScaleUpClicked);
    connect(ui->btnScaleDown, &QPushButton::clicked, this, &CWValueAxisPressedPopup::btnScaleDownClicked);
    connect(ui->btnDefaultScale, &QPushButton::clicked, this, &CWValueAxisPressedPopup::btnDefaultScaleClicked);
}

CWValueAxisPressedPopup::~CWValueAxisPressedPopup()
{
    delete ui;
}

// Places the panel at the press x, opening upward for presses in the lower half and downward
// otherwise, and keeps it inside the popup. With a 600 px popup and a 300 px panel, a press at y
// 400 gives y 100, so the panel ends at the press; a press at y 200 gives y 200. With a 450 px
// panel, a press at y 200 has only 400 px below it, so the panel sits flush with the bottom at y
// 150.
void CWValueAxisPressedPopup::setPopupPos(QPoint pressPoint)
{
    const int popupHeight = height();
    const int panelHeight = ui->panButtonContainer->height();
    int y;
    if (pressPoint.y() >= popupHeight / 2) {
        y = std::max(pressPoint.y() - panelHeight, 0);  // opens upwards
    } else {
        y = popupHeight - pressPoint.y() < panelHeight ? popupHeight - panelHeight : pressPoint.y();
    }
    ui->panButtonContainer->move(pressPoint.x(), y);
}

void CWValueAxisPressedPopup::setButtonState(bool autoScale, bool scaleChanged, bool autoScaleOnly)
{
    ui->btnAutoScale->setText(QStringLiteral("Auto scale ") +
                              (autoScale ? QStringLiteral("off") : QStringLiteral("on")));
    // Manual scaling works only with auto scale off, and default scale also needs the scale to
    // have been changed.
    ui->btnDefaultScale->setEnabled(!autoScale && scaleChanged);
    ui->btnScaleToFit->setEnabled(!autoScale);
    ui->btnScaleUp->setEnabled(!autoScale);
    ui->btnScaleDown->setEnabled(!autoScale);
    ui->btnAutoScale->setEnabled(!autoScaleOnly);
}

void CWValueAxisPressedPopup::retranslate()
{
    const QString autoScaleText = ui->btnAutoScale->text();
    ui->retranslateUi(this);
    ui->btnAutoScale->setText(autoScaleText);  // set by every opening, never translated
}

void CWValueAxisPressedPopup::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
}

void CWValueAxisPressedPopup::btnAutoScaleClicked()
{
    emit autoScale();
}
void CWValueAxisPressedPopup::btnScaleToFitClicked()
{
    emit scaleToFit();
}
void CWValueAxisPressedPopup::btnScaleUpClicked()
{
    emit scaleUp();
}
void CWValueAxisPressedPopup::btnScaleDownClicked()
{
    emit scaleDown();
}
void CWValueAxisPressedPopup::btnDefaultScaleClicked()
{
    emit defaultScale();
}
