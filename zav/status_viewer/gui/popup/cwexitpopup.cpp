/*
 * Asks whether to shut down and answers the controller's shutdown request either way. Yes also
 * emits powerOffSignal and ends the event loop. Separately, a repeating timer can send the
 * power-off sync command to the engine at one of three intervals.
 */
#include "cwexitpopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/controls/widgettiming.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "ui_cwexitpopup.h"
#include "zavControl/zavcontroller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

CWExitPopup::CWExitPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWExitPopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->widget);
    setAttribute(Qt::WA_NoMousePropagation);
    connect(ui->btnOk, &QPushButton::clicked, this, &CWExitPopup::btnOkClicked);
    connect(ui->btnCancle, &QPushButton::clicked, this, &CWExitPopup::btnCancleClicked);
    m_powerOffTimer = new QTimer(this);
    connect(m_powerOffTimer, &QTimer::timeout, this, &CWExitPopup::poweroff_timeout);
    hide();
}

CWExitPopup::~CWExitPopup()
{
    delete ui;
}

void CWExitPopup::showPopup()
{
    ORVA::getInstance()->wakeScreen();
    show();
}

// Example: kind 1 gives 180000 ms (3 minutes), and kind 7 gives 0.
int CWExitPopup::powerOffIntervalMs(int kind)
{
    switch (kind) {
    case 0:
        return 60000;
    case 1:
        return 180000;
    case 2:
        return 300000;
    default:
        return 0;
    }
}

void CWExitPopup::startPowerOffTimer(int kind)
{
    // An unknown kind leaves the timer as it was, running or stopped. A known kind restarts it
    // with the new interval.
    const int interval = powerOffIntervalMs(kind);
    if (interval == 0)
        return;
    m_powerOffTimer->start(zav::gui::scaledMs(interval));
}

void CWExitPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWExitPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void CWExitPopup::btnOkClicked()
{
    ZAVController::setShutdownRequest(0);
    emit powerOffSignal();
    hide();
    // quit() ends the event loop once control returns to it, so the signal and the hide above run
    // first.
    QCoreApplication::quit();
}

void CWExitPopup::btnCancleClicked()
{
    ZAVController::setShutdownRequest(0);
    hide();
}

void CWExitPopup::poweroff_timeout()
{
    emit reqSendToZavByte(kMsgPowerOffSync, 1);
}
