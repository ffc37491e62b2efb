/*
 * Runs the start/stop popup for three applications: CCP/XCP, J1979 and diagnosis. Each application
 * has an AppState holding its buttons, busy overlay, loader animation, command type and wait
 * flags. sendStartStop sends the command and shows the overlay. updateStatus, called by the status
 * page on each refresh, reads the run flags: a change while a request is pending beeps and ends
 * the wait, and refreshTimeout ends it after kBusyRefreshLimit refreshes with no change. The page
 * reports which applications have their configuration file through setAppAvailable, which drives
 * the note panel.
 */
#include "gui/status/cwstatuspopup.h"

#include "gui/popup/toastarranger.h"
#include "links/deliveruserdata.h"
#include "services/orva.h"
#include "zavControl/zavcontroller.h"
#include "common/monitor_frame.h"
#include "gui/images/status/statusresources.h"

#include "ui_cwstatuspopup.h"

#include <QMovie>
#include <QStringList>

namespace {

const QString kLoaderAnimation = QStringLiteral(":/images/popup/loader.gif");

}  // namespace

CWStatusPopup::CWStatusPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWStatusPopup)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panDiag);
    // Presses on the popup do not pass to the status page underneath.
    setAttribute(Qt::WA_NoMousePropagation);

    connect(ui->btnCCPStart, &QPushButton::clicked, this, &CWStatusPopup::btnCCPStartClicked);
    connect(ui->btnCCPStop, &QPushButton::clicked, this, &CWStatusPopup::btnCCPStopClicked);
    connect(ui->btnJ1979Start, &QPushButton::clicked, this, &CWStatusPopup::btnJ1979StartClicked);
    connect(ui->btnJ1979Stop, &QPushButton::clicked, this, &CWStatusPopup::btnJ1979StopClicked);
    connect(ui->btnDiagStart, &QPushButton::clicked, this, &CWStatusPopup::btnDiagStartClicked);
    connect(ui->btnDiagStop, &QPushButton::clicked, this, &CWStatusPopup::btnDiagStopClicked);
    connect(ui->btnCCPTrigger, &QPushButton::clicked, this, &CWStatusPopup::btnCCPTriggerClicked);
    connect(ui->btnEcuReprogram, &QPushButton::clicked, this, &CWStatusPopup::btnEcuReprogramClicked);

    m_apps[AppCcp].start = ui->btnCCPStart;
    m_apps[AppCcp].stop = ui->btnCCPStop;
    m_apps[AppCcp].overlay = ui->widg_ccploading;
    m_apps[AppCcp].commandType = MSG_CCP_STARTSTOP;
    m_apps[AppJ1979].start = ui->btnJ1979Start;
    m_apps[AppJ1979].stop = ui->btnJ1979Stop;
    m_apps[AppJ1979].overlay = ui->widg_j1979loading;
    m_apps[AppJ1979].commandType = MSG_J1979_STARTSTOP;
    m_apps[AppDiag].start = ui->btnDiagStart;
    m_apps[AppDiag].stop = ui->btnDiagStop;
    m_apps[AppDiag].overlay = ui->widg_diagloading;
    m_apps[AppDiag].commandType = MSG_DIAG_STARTSTOP;

    ui->panStartNotes->hide();  // every application can start until the page looks

    // The loader labels are listed in application index order, so loaders[app] receives that
    // application's animation.
    QLabel* const loaders[] = {ui->loading, ui->loading_3, ui->loading_2};
    for (int app = AppCcp; app <= AppDiag; ++app) {
        AppState& state = m_apps[app];
        state.overlay->hide();
        // A press on a busy overlay stays there and does not reach this popup's mousePressEvent,
        // which would hide the popup.
        state.overlay->setAttribute(Qt::WA_NoMousePropagation);
        state.movie = new QMovie(kLoaderAnimation, QByteArray(), this);
        loaders[app]->setMovie(state.movie);
    }
}

CWStatusPopup::~CWStatusPopup()
{
    delete ui;
}

void CWStatusPopup::retranslate()
{
    ui->retranslateUi(this);
    showStartNotes();
}

void CWStatusPopup::setAppAvailable(int app, bool available)
{
    // Numbers outside 1 to 3 are ignored.
    if (app < 1 || app > 3)
        return;
    AppState& state = m_apps[app - 1];
    state.start->setEnabled(available);
    // The note panel is rebuilt only when availability changes.
    if (state.available != available) {
        state.available = available;
        showStartNotes();
    }
}

QString CWStatusPopup::configFile(App app)
{
    switch (app) {
    case AppCcp:
        return QStringLiteral("ccpEvent.evt");
    case AppJ1979:
        return QStringLiteral("j1979.dat");
    case AppDiag:
        return QStringLiteral("diag.dat");
    }
    return QString();
}

QString CWStatusPopup::startUnavailableNote(App app)
{
    switch (app) {
    case AppCcp:
        return tr("CCP/XCP Start unavailable: no %1 in the application folder").arg(configFile(app));
    case AppJ1979:
        return tr("J1979 Start unavailable: no %1 in the application folder").arg(configFile(app));
    case AppDiag:
        return tr("Diag Start unavailable: no %1 in the application folder").arg(configFile(app));
    }
    return QString();
}

void CWStatusPopup::showStartNotes()
{
    QStringList notes;
    // Notes are listed in this order, one line per unavailable application; when all three are
    // available, the panel is hidden.
    for (App app : {AppCcp, AppDiag, AppJ1979})  // the buttons' order, left to right
        if (!m_apps[app].available)
            notes << startUnavailableNote(app);
    ui->labStartNotes->setText(notes.join(QLatin1Char('\n')));
    ui->panStartNotes->setVisible(!notes.isEmpty());
}

void CWStatusPopup::updateStatus()
{
    refreshRunState(AppCcp, ZAVController::isCcpRunning());
    // The trigger can be pressed only while CCP runs.
    const bool ccpRunning = m_apps[AppCcp].current != 0;
    ui->btnCCPTrigger->setEnabled(ccpRunning);
    // Each wait is counted after its run state is read, so a change seen on this refresh ends the
    // wait before the count can time it out.
    refreshTimeout(AppCcp);
    refreshRunState(AppJ1979, ZAVController::isJ1979Running());
    refreshRunState(AppDiag, ZAVController::isDiagRunning());
    refreshTimeout(AppDiag);
    refreshTimeout(AppJ1979);
}

void CWStatusPopup::refreshRunState(App app, int runFlag)
{
    AppState& state = m_apps[app];
    state.current = runFlag;
    // Only a pending request ends here. A stop sent while CCP runs records 1; the first refresh
    // that reads 0 beeps and hides the overlay.
    if (state.current != state.remembered && state.pending) {
        state.remembered = state.current;
        ORVA::beep();
        state.pending = false;
        setBusy(app, false);
    }
    const bool running = state.current != 0;
    state.start->setVisible(!running);
    state.start->setEnabled(true);
    state.stop->setVisible(running);
    state.stop->setEnabled(true);
}

void CWStatusPopup::refreshTimeout(App app)
{
    AppState& state = m_apps[app];
    if (!state.busy)
        return;
    // With a limit of N, the count goes from 0 to N over N refreshes, and the overlay is cleared
    // on the next refresh.
    if (state.ticks < kBusyRefreshLimit) {
        ++state.ticks;
        return;
    }
    setBusy(app, false);
    state.pending = false;
}

void CWStatusPopup::setBusy(App app, bool busy)
{
    AppState& state = m_apps[app];
    state.busy = busy;
    // The count restarts both when a wait begins and when it ends.
    state.ticks = 0;
    state.overlay->setVisible(busy);
    if (busy)
        state.movie->start();
    else
        state.movie->stop();
}

// Each request waits afresh: its own refresh count from zero, and the run
// flag of the moment as the state a change is measured from, so neither an
// earlier wait nor a change made without the popup ends this one.
void CWStatusPopup::sendStartStop(App app, bool start)
{
    AppState& state = m_apps[app];
    // The byte is 1 to start and 0 to stop.
    ORVA::getInstance()->sendToZavByte(state.commandType, start ? 1 : 0);
    state.remembered = state.current;
    state.pending = true;
    setBusy(app, true);
}

void CWStatusPopup::btnCCPStartClicked()
{
    sendStartStop(AppCcp, true);
}

void CWStatusPopup::btnCCPStopClicked()
{
    sendStartStop(AppCcp, false);
}

void CWStatusPopup::btnJ1979StartClicked()
{
    sendStartStop(AppJ1979, true);
}

void CWStatusPopup::btnJ1979StopClicked()
{
    sendStartStop(AppJ1979, false);
}

void CWStatusPopup::btnDiagStartClicked()
{
    sendStartStop(AppDiag, true);
}

void CWStatusPopup::btnDiagStopClicked()
{
    sendStartStop(AppDiag, false);
}

void CWStatusPopup::btnCCPTriggerClicked()
{
    ORVA* services = ORVA::getInstance();
    // The trigger sets no busy state; only the beep and the toast answer it.
    services->sendToZavByte(MSG_CCP_TRIGGER, 0);
    ORVA::beep();
    // The beeper is all a device without one gives back: the toast says what
    // became of the press.
    services->showToast(triggerFeedback(services->commandLink()->isConnected()), kTriggerToastMs);
}

QString CWStatusPopup::triggerFeedback(bool engineConnected)
{
    return engineConnected ? tr("CCP/XCP trigger sent")
                           : tr("CCP/XCP trigger waits for the logger engine:\nit is sent when the engine connects");
}

void CWStatusPopup::btnEcuReprogramClicked()
{
    emit showEcuReprogramPage();
}

// Only presses that no child widget takes arrive here, such as one beside the panel, and each of
// them closes the popup.
void CWStatusPopup::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
}
