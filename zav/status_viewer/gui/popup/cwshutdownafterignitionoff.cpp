/*
 * Counts down to a power-off. setShutdownTime() turns a delay choice into a length in seconds and
 * a message, and it or start() runs a one-second timer whose ticks call powerOff(). Each tick adds
 * a second to m_elapsed and rewrites the text with the remaining time. When m_elapsed reaches
 * m_total, powerOffSignal() is emitted and the popup stops and hides. Choice 5 only asks and waits
 * for a button, while choice 6 makes start() emit powerOffSignal() at once. OK emits
 * powerOffSignal(); Cancel only hides the popup, and the timer goes on.
 */
#include "cwshutdownafterignitionoff.h"

#include "gui/popup/toastarranger.h"
#include "gui/controls/widgettiming.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "ui_cwshutdownafterignitionoff.h"
#include "zavControl/zavcontroller.h"

#include <QTimer>

namespace {
constexpr int kTickMs = 1000;
constexpr int kChoiceAskOnly = 5;    // no countdown; wait for a button
constexpr int kChoiceImmediate = 6;  // power off at once
constexpr int kChoiceNoBattery = 7;  // no secondary battery
}  // namespace

CWShutdownAfterIgnitionOff::CWShutdownAfterIgnitionOff(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWShutdownAfterIgnitionOff)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->widget);
    setAttribute(Qt::WA_NoMousePropagation);
    connect(ui->btnOk, &QPushButton::clicked, this, &CWShutdownAfterIgnitionOff::btnOkClicked);
    connect(ui->btnCancle, &QPushButton::clicked, this, &CWShutdownAfterIgnitionOff::btnCancleClicked);
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(zav::gui::scaledMs(kTickMs));
    connect(m_countdownTimer, &QTimer::timeout, this, &CWShutdownAfterIgnitionOff::powerOff);
    hide();
}

CWShutdownAfterIgnitionOff::~CWShutdownAfterIgnitionOff()
{
    delete ui;
}

int CWShutdownAfterIgnitionOff::totalSeconds(int choice)
{
    // Choices 0 to 4 give 1, 5, 10, 20 and 30 minutes, and choice 7 gives 5 minutes. Choices 5 and
    // 6 and any other value give 0.
    switch (choice) {
    case 0:
        return 60;
    case 1:
        return 300;
    case 2:
        return 600;
    case 3:
        return 1200;
    case 4:
        return 1800;
    case kChoiceNoBattery:
        return 300;
    default:
        return 0;
    }
}

QString CWShutdownAfterIgnitionOff::messageFor(int choice) const
{
    if (choice == kChoiceAskOnly)
        return tr("Are you sure you want to quit?");
    if (choice == kChoiceNoBattery)
        return tr(
            "Do not have a secondary battery,\n shut down the device after %1\n To continue using turn the ignition "
            "on");
    return tr("Shut down the device after %1");
}

QString CWShutdownAfterIgnitionOff::remainingText(int remainingSeconds)
{
    // Exactly 60 s stays "60sec ", while 125 s gives "2min 5sec ".
    if (remainingSeconds > 60)
        return tr("%1min %2sec ").arg(remainingSeconds / 60).arg(remainingSeconds % 60);
    return tr("%1sec ").arg(remainingSeconds);
}

void CWShutdownAfterIgnitionOff::setShutdownTime(int choice)
{
    m_choice = choice;
    m_elapsed = 0;
    m_total = totalSeconds(choice);
    m_message = messageFor(choice);
    // The ask-only message has no placeholder. The others show the whole minutes until the first
    // tick: 300 s shows as "5min ".
    if (choice == kChoiceAskOnly)
        ui->labText->setText(m_message);
    else
        ui->labText->setText(m_message.arg(tr("%1min ").arg(m_total / 60)));

    // The popup and its timer start here only while the power input state is known and isAccOn()
    // is true. Otherwise only the choice, the total and the message are stored.
    if (ZAVController::getPowerInputState() != kPowerInputsUnknown && ZAVController::isAccOn()) {
        if (choice == kChoiceAskOnly)
            m_countdownTimer->stop();
        else
            m_countdownTimer->start();
        showPopup();
    }
}

void CWShutdownAfterIgnitionOff::start()
{
    if (m_choice == kChoiceImmediate) {
        emit powerOffSignal();
        return;
    }
    if (m_choice == kChoiceAskOnly)
        m_countdownTimer->stop();
    else
        m_countdownTimer->start();
    showPopup();
}

bool CWShutdownAfterIgnitionOff::isCounting() const
{
    return m_countdownTimer->isActive();
}

void CWShutdownAfterIgnitionOff::stopCounting()
{
    m_countdownTimer->stop();
}

void CWShutdownAfterIgnitionOff::showPopup()
{
    ORVA::getInstance()->wakeScreen();
    show();
}

void CWShutdownAfterIgnitionOff::retranslate()
{
    ui->retranslateUi(this);
}

void CWShutdownAfterIgnitionOff::btnOkClicked()
{
    emit powerOffSignal();
    hide();
}

void CWShutdownAfterIgnitionOff::btnCancleClicked()
{
    hide();
}

void CWShutdownAfterIgnitionOff::powerOff()
{
    ++m_elapsed;
    // With a total of 60, ticks 1 to 59 show 59 down to 1 s and tick 60 emits. A total of 0 emits
    // on the first tick.
    if (m_elapsed >= m_total) {
        emit powerOffSignal();
        m_countdownTimer->stop();
        hide();
        return;
    }
    ui->labText->setText(m_message.arg(remainingText(m_total - m_elapsed)));
}
