/*
 * Runs the message popup in one of two modes, chosen before showPopup(). Timeout mode keeps a
 * timer that hides the popup and emits timeout(); loading mode deletes that timer and instead
 * cycles the text colour every 500 ms. setAutoEnter() drives a separate repeating timer which,
 * like the OK button, calls btnEnter(); that emits powerOffSignal() only while auto-enter is on,
 * then hides. A press outside the panel stops whichever timer runs and hides the popup without
 * emitting anything.
 */
#include "cwmsgpopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/controls/retranslation.h"
#include "gui/controls/widgettiming.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "ui_cwmsgpopup.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {
constexpr int kLoadingStepMs = 500;
constexpr int kAutoEnterMs = 60000;
// Indexed by m_colourPhase: white, gray, black, gray, then back to white.
const char* const kPulseStyles[] = {"color:white;", "color:gray;", "color:black;", "color:gray;"};
}  // namespace

CWMsgPopup::CWMsgPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWMsgPopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panMsgPopup);
    m_timeoutMode = true;
    setGeometry(0, 0, 1024, 560);

    m_timeoverTimer = new QTimer(this);
    connect(m_timeoverTimer, &QTimer::timeout, this, &CWMsgPopup::timeover);

    m_autoEnterTimer = new QTimer(this);
    // Intervals pass through scaledMs(), here and in setInterval() alike.
    m_autoEnterTimer->setInterval(zav::gui::scaledMs(kAutoEnterMs));
    connect(m_autoEnterTimer, &QTimer::timeout, this, &CWMsgPopup::btnEnter);

    m_loadingTimer = nullptr;
    m_colourPhase = 0;

    setAttribute(Qt::WA_NoMousePropagation);
    ui->btnOk->hide();
    connect(ui->btnOk, &QPushButton::clicked, this, &CWMsgPopup::btnEnter);
    ui->labMsg->setWordWrap(true);
    m_autoEnter = false;
    hide();
}

CWMsgPopup::~CWMsgPopup()
{
    delete ui;
}

void CWMsgPopup::setText(const QString& text)
{
    ui->labMsg->setText(text);
}

void CWMsgPopup::setInterval(int ms)
{
    // In loading mode the timer is null, so an interval set then is dropped.
    if (m_timeoverTimer)
        m_timeoverTimer->setInterval(zav::gui::scaledMs(ms));
}

void CWMsgPopup::setTimeoutMode()
{
    m_timeoutMode = true;
    if (!m_timeoverTimer) {
        m_timeoverTimer = new QTimer(this);
        // A timer recreated here fires at once (interval 0) unless setInterval() follows, so after
        // loading mode the caller must set the interval again.
        m_timeoverTimer->setInterval(0);
        connect(m_timeoverTimer, &QTimer::timeout, this, &CWMsgPopup::timeover);
    }
}

void CWMsgPopup::setLoadingMode()
{
    m_timeoutMode = false;
    delete m_timeoverTimer;
    m_timeoverTimer = nullptr;
    if (!m_loadingTimer) {
        m_loadingTimer = new QTimer(this);
        connect(m_loadingTimer, &QTimer::timeout, this, &CWMsgPopup::loading);
    }
    m_loadingTimer->setInterval(zav::gui::scaledMs(kLoadingStepMs));
}

void CWMsgPopup::setAutoEnter(bool on)
{
    m_autoEnter = on;
    // The timer starts when auto-enter is switched on, not when the popup shows.
    if (on)
        m_autoEnterTimer->start();
    else
        m_autoEnterTimer->stop();
}

void CWMsgPopup::setButtonVisible(bool visible)
{
    ui->btnOk->setVisible(visible);
}

void CWMsgPopup::showPopup()
{
    if (m_timeoutMode) {
        if (m_timeoverTimer)
            m_timeoverTimer->start();
    } else if (m_loadingTimer) {
        m_loadingTimer->start();
    }
    openPopup();
}

void CWMsgPopup::openPopup()
{
    ORVA::getInstance()->wakeScreen();
    show();
}

void CWMsgPopup::closePopup()
{
    if (m_loadingTimer) {
        m_loadingTimer->stop();
        m_colourPhase = 0;
        // Stopping the pulse mid-cycle could leave the text gray or black. It is reset to white
        // and the phase to 0 for the next showing.
        ui->labMsg->setStyleSheet(QStringLiteral("color:white;"));
        ui->labMsg->repaint();
    }
    hidePopup();
}

void CWMsgPopup::hidePopup()
{
    hide();
}

void CWMsgPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWMsgPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        zav::gui::retranslateKeeping({ui->labMsg}, [this] { retranslate(); });
    QWidget::changeEvent(event);
}

void CWMsgPopup::timeover()
{
    // QTimer repeats by default; stopping it here makes the timeout act once per showing.
    if (m_timeoverTimer)
        m_timeoverTimer->stop();
    hidePopup();
    emit timeout();
}

void CWMsgPopup::loading()
{
    ui->labMsg->setAutoFillBackground(true);
    ui->labMsg->setStyleSheet(QLatin1String(kPulseStyles[m_colourPhase]));
    // Phase 3 wraps to 0, so the pulse runs 0, 1, 2, 3, 0 and so on.
    m_colourPhase = (m_colourPhase + 1) % 4;
    ui->labMsg->repaint();
}

void CWMsgPopup::btnEnter()
{
    // With auto-enter off, OK only closes the popup.
    if (m_autoEnter)
        emit powerOffSignal();
    ui->btnOk->hide();
    hide();
}

void CWMsgPopup::mousePressEvent(QMouseEvent* event)
{
    const QRect panel = ui->panMsgPopup->geometry();
    const QPoint pos = event->pos();
    // Both edges count as the panel: [left, left + width] x [top, top + height].
    const bool onPanel = pos.x() >= panel.x() && pos.x() <= panel.x() + panel.width() && pos.y() >= panel.y() &&
                         pos.y() <= panel.y() + panel.height();
    if (onPanel)
        return;
    if (m_timeoverTimer && m_timeoverTimer->isActive())
        m_timeoverTimer->stop();
    if (m_loadingTimer && m_loadingTimer->isActive())
        m_loadingTimer->stop();
    hide();
}
