/*
 * Runs the long-press chart menu: the owner places the two-button panel with movePanel, sizing it
 * with the panel getters, and may disable either button before showing it. A choice emits its
 * signal and then closes, and a tap outside the panel closes the menu with no signal.
 */
#include "gui/chartLib/menus/cwgraphmenupopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/images/chart/chartresources.h"
#include "ui_cwgraphmenupopup.h"

CWGraphMenuPopup::CWGraphMenuPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWGraphMenuPopup)
{
    zav::gui::initChartResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->btnContainer);
    connect(ui->btnSplit, &QPushButton::clicked, this, &CWGraphMenuPopup::btnSplitChartClicked);
    connect(ui->btnRemove, &QPushButton::clicked, this, &CWGraphMenuPopup::btnRemoveChartClicked);
}

CWGraphMenuPopup::~CWGraphMenuPopup()
{
    delete ui;
}

void CWGraphMenuPopup::movePanel(int x, int y)
{
    ui->btnContainer->move(x, y);
}
int CWGraphMenuPopup::getPanelWidth() const
{
    return ui->btnContainer->width();
}
int CWGraphMenuPopup::getPanelHeight() const
{
    return ui->btnContainer->height();
}
void CWGraphMenuPopup::setSplitChartEnabled(bool enabled)
{
    ui->btnSplit->setEnabled(enabled);
}
void CWGraphMenuPopup::setRemoveChartEnabled(bool enabled)
{
    ui->btnRemove->setEnabled(enabled);
}

// Enables both buttons again before hiding, so a button disabled for one opening is not still
// disabled at the next.
void CWGraphMenuPopup::closePopup()
{
    ui->btnSplit->setEnabled(true);
    ui->btnRemove->setEnabled(true);
    hide();
}

void CWGraphMenuPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWGraphMenuPopup::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    closePopup();
}

// Emits before closing, so the owner handles the split while the popup is still shown.
void CWGraphMenuPopup::btnSplitChartClicked()
{
    emit splitChart();
    closePopup();
}

void CWGraphMenuPopup::btnRemoveChartClicked()
{
    emit removeChart();
    closePopup();
}
