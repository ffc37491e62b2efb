/*
 * Drives the five-button menu of one raw-data signal. The owner calls setButtonState and
 * setBarButtonState with the signal's state, places the panel with movePanel, then shows the
 * overlay. Each button emits its signal and hides the overlay. A press anywhere on the overlay
 * outside the buttons hides it with no signal. The overlay only reports the choice; the owner
 * carries it out.
 */
#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/images/chart/chartresources.h"
#include "ui_cwrawdatapanelmenupopup.h"

CWRawDataPanelMenuPopup::CWRawDataPanelMenuPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWRawDataPanelMenuPopup)
{
    zav::gui::initChartResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->btnContainer);
    connect(ui->btnPrev, &QPushButton::clicked, this, &CWRawDataPanelMenuPopup::btnPrevClicked);
    connect(ui->btnNext, &QPushButton::clicked, this, &CWRawDataPanelMenuPopup::btnNextClicked);
    connect(ui->btnShowBar, &QPushButton::clicked, this, &CWRawDataPanelMenuPopup::btnShowBarClicked);
    connect(ui->btnAutoScale, &QPushButton::clicked, this, &CWRawDataPanelMenuPopup::btnAutoScaleClicked);
    connect(ui->btnHide, &QPushButton::clicked, this, &CWRawDataPanelMenuPopup::btnHideClicked);
}

CWRawDataPanelMenuPopup::~CWRawDataPanelMenuPopup()
{
    delete ui;
}

void CWRawDataPanelMenuPopup::movePanel(int x, int y)
{
    ui->btnContainer->move(x, y);
}
int CWRawDataPanelMenuPopup::getPanelHeight() const
{
    return ui->btnContainer->height();
}
int CWRawDataPanelMenuPopup::getPanelWidth() const
{
    return ui->btnContainer->width();
}

// Both this and setButtonState set whether the bar button is enabled, so the later of the two
// calls decides it. BAR_NONE disables the button, and any value outside the three states leaves it
// blank but enabled.
void CWRawDataPanelMenuPopup::setBarButtonState(int barState)
{
    switch (barState) {
    case BAR_SHOWN:
        ui->btnShowBar->setText(QStringLiteral("Hide Bar"));
        ui->btnShowBar->setEnabled(true);
        break;
    case BAR_HIDDEN:
        ui->btnShowBar->setText(QStringLiteral("Show Bar"));
        ui->btnShowBar->setEnabled(true);
        break;
    case BAR_NONE:
        ui->btnShowBar->setText(QStringLiteral("Show Bar"));
        ui->btnShowBar->setEnabled(false);
        break;
    default:
        ui->btnShowBar->setText(QString());
        ui->btnShowBar->setEnabled(true);
        break;
    }
}

void CWRawDataPanelMenuPopup::setButtonState(bool autoScale, bool visible, bool autoScaleOnly, int chartIndex)
{
    // The button names the action a press takes: with auto scale on it reads Auto scale off.
    ui->btnAutoScale->setText(QStringLiteral("Auto scale ") +
                              (autoScale ? QStringLiteral("off") : QStringLiteral("on")));
    // The two other charts, in ascending order.
    static const int kOtherCharts[3][2] = {{2, 3}, {1, 3}, {1, 2}};
    const QString pattern = QStringLiteral("Move to Chart #%1");
    // Indices 0 to 2 stand for charts 1 to 3. For index 1 (chart #2), the buttons read Move to
    // Chart #1 and Move to Chart #3. Any other index leaves both buttons blank.
    if (chartIndex >= 0 && chartIndex <= 2) {
        ui->btnPrev->setText(pattern.arg(kOtherCharts[chartIndex][0]));
        ui->btnNext->setText(pattern.arg(kOtherCharts[chartIndex][1]));
    } else {
        ui->btnPrev->setText(QString());
        ui->btnNext->setText(QString());
    }
    m_visible = visible;
    ui->btnHide->setText(visible ? tr("Hide") : tr("Show"));
    ui->btnPrev->setEnabled(visible);
    ui->btnNext->setEnabled(visible);
    ui->btnShowBar->setEnabled(visible && !autoScaleOnly);
    ui->btnAutoScale->setEnabled(visible && !autoScaleOnly);
    // The hide button stays enabled for a hidden signal, because it is the only way to show that
    // signal again; every other button needs a visible signal.
    ui->btnHide->setEnabled(true);
}

void CWRawDataPanelMenuPopup::retranslate()
{
    // Only the hide button's text is translated; every opening relabels the rest.
    ui->btnHide->setText(m_visible ? tr("Hide") : tr("Show"));
}

void CWRawDataPanelMenuPopup::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
}

// Emits before hiding, the same order every button handler below follows.
void CWRawDataPanelMenuPopup::btnPrevClicked()
{
    emit moveToPrevChart();
    hide();
}

void CWRawDataPanelMenuPopup::btnNextClicked()
{
    emit moveToNextChart();
    hide();
}

void CWRawDataPanelMenuPopup::btnShowBarClicked()
{
    emit changeBarStatus();
    hide();
}

void CWRawDataPanelMenuPopup::btnAutoScaleClicked()
{
    emit autoScale();
    hide();
}

void CWRawDataPanelMenuPopup::btnHideClicked()
{
    emit toggleHideShow();
    hide();
}
