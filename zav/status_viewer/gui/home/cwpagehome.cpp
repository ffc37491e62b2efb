/*
 * Implements the home page. A one-second timer lights each acquisition lamp whose counter moved
 * since the last tick and refreshes the extension-module names, while updatePart redraws GPS, the
 * three diagnostic states and the storage usage. Erasing internal data is asked twice; the card's
 * actions come from the SD-card chooser, where format and clear-card-data get one question and the
 * others start at once. startStorageOp pauses collection when needed, shows the loading overlay
 * and runs storage::run on a QThread. storageWorkerFinished, back on the GUI thread, resumes
 * collection, logs the steps, shows the toasts and rechecks the card; startStorageOp refuses a new
 * action while m_worker is set.
 */
#include "gui/home/cwpagehome.h"

#include "common/monitor_frame.h"
#include "gui/controls/cwslidetext.h"
#include "gui/controls/stylesheet.h"
#include "gui/popup/cwqpopup.h"
#include "gui/home/cwsdcardpopup.h"
#include "gui/images/pages/pageresources.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "engine/policy/policy_info.h"
#include "services/sdcard.h"
#include "ui_cwpagehome.h"
#include "services/uieventlog.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

#include "platform/device_paths.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QLocale>
#include <QThread>
#include <QTimer>

namespace {

// A lamp is lit when its counter changed during the last period, so one second is the longest gap
// a source may leave before its lamp goes dark.
constexpr int kChannelTimerMs = 1000;
constexpr std::uint32_t kModuleStateCount = 7;  // module states 0-6 are valid
// The channel lamps show the first characters of the policy's channel name.
constexpr int kLampNameChars = 4;
// Sizes are shown in whole mebibytes, truncated: 1.9 MiB shows as 1 MB.
constexpr quint64 kMiB = 1024 * 1024;

// Extension-module type names by EXT_MODULE_INFO_s::type; never translated.
const char* const kExtModuleTypeName[] = {"Thermocouple", "Analog", "CAN/LIN", "Instrument"};

// The module cells: marquee labels of 82 x 38 px under the module columns,
// "Tellis L" 14 pt.
constexpr int kModuleCellX[] = {656, 738, 820, 902};
constexpr int kModuleCellY = 84;
constexpr int kModuleCellWidth = 82;
constexpr int kModuleCellHeight = 38;
constexpr int kModuleNamePointSize = 14;
// How far a type name may be narrowed to fit its cell: condensed to 75 % of
// the font's width, and from 14 down to 10 pt (13 px, the smallest text the
// panel reads comfortably).
constexpr int kMinModuleNameStretch = 75;
constexpr int kMinModuleNamePointSize = 10;

// The cell's font for a type name: "Tellis L" 14 pt when the name fits
// widthPx. A wider name ("Thermocouple" is about 126 px at 14 pt) is first
// condensed, then made smaller, just enough that the whole word stands
// still in the cell rather than scrolling past it piece by piece. A name
// that does not fit even then keeps 14 pt and scrolls.
QFont moduleNameFont(const QString& name, int widthPx)
{
    QFont font(QStringLiteral("Tellis L"));
    // Each point size is tried unstretched first, then condensed; smaller sizes are tried only
    // when no stretch down to 75 % fits.
    for (int size = kModuleNamePointSize; size >= kMinModuleNamePointSize; --size) {
        font.setPointSize(size);
        font.setStretch(QFont::Unstretched);
        const int natural = QFontMetrics(font).horizontalAdvance(name);
        if (natural <= widthPx)
            return font;
        // Glyph widths round to whole pixels: from the estimate down to the
        // first stretch that fits.
        for (int stretch = 100 * widthPx / natural; stretch >= kMinModuleNameStretch; --stretch) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(name) <= widthPx)
                return font;
        }
    }
    // The loop leaves the font at 10 pt with its last stretch, so the scrolling fallback must
    // reset both.
    font.setPointSize(kModuleNamePointSize);
    font.setStretch(QFont::Unstretched);
    return font;
}

const QString kPowerOnStyle = QStringLiteral("background-image:url(:/images/home/power_on.png);");
const QString kPowerOffStyle = QStringLiteral("background-image:url(:/images/home/power_off.png);");
const QString kDiagStopStyle = QStringLiteral(
    "background-image:url(:/images/home/diag_stop2.png);\nbackground-position:center;\ncolor:rgb(161, 161, 161);");
const QString kDiagRunStyle = QStringLiteral(
    "background-image:url(:/images/home/diag_ing2.png);\nbackground-position:center;\ncolor:rgb(0, 255, 0);");

// Any other value, including one outside the known states, shows as collecting.
bool isStoppedState(int state)
{
    return state == 0 /* None */ || state == 4 /* Error */ || state == 7 /* Stop */;
}

// "<used> MB / <total> MB (<percent> %)"; the bar shows what is free.
void showUsage(QLabel* label, QProgressBar* bar, quint64 usedBytes, quint64 totalBytes)
{
    // A zero total gives 0 % rather than a division by zero. Example: 3 GiB used of 12 GiB gives
    // 25.0 %, and the bar shows 75.
    const double percent = totalBytes == 0 ? 0.0 : 100.0 * double(usedBytes) / double(totalBytes);
    const QLocale locale;
    label->setText(QStringLiteral("%1 MB / %2 MB (%3 %)")
                       .arg(locale.toString(qint64(usedBytes / kMiB)), locale.toString(qint64(totalBytes / kMiB)),
                            QString::asprintf("%.1f", percent)));
    // int() truncates: 33.3 % used gives a bar of 66.
    bar->setValue(int(100.0 - percent));
}

// One command frame with a one-byte payload to the engine.
void sendByte(quint8 type, quint8 value)
{
    shellServices().sendToEngine(type, QByteArray(1, char(value)));
}

}  // namespace

CWPageHome::CWPageHome(QWidget* parent) : IPage(parent), ui(new Ui::CWPageHome)
{
    zav::gui::initPageResources();
    ui->setupUi(this);
    connect(this, &IPage::swipe_any, this, &CWPageHome::swiped);
    ui->prgBarInternal->setMaximum(100);
    ui->prgBarSdcard->setMaximum(100);
    // Painting stays off until enter() and goes off again in leave().
    setUpdatesEnabled(false);

    connect(ui->btnInternalMem, &QPushButton::clicked, this, &CWPageHome::btnInternalMemClicked);
    connect(ui->btnSDCard, &QPushButton::clicked, this, &CWPageHome::btnSDCardClicked);

    m_sdCardPopup = new CWSDCardPopup(this);
    connect(m_sdCardPopup, &CWSDCardPopup::reportResult, this, &CWPageHome::showReCheckPopup);
    m_sdCardPopup->hide();

    m_questionPopup = new CWQPopup(this);
    connect(m_questionPopup, &CWQPopup::confirmed, this, &CWPageHome::popupConfirmed);
    connect(m_questionPopup, &CWQPopup::rejected, this, &CWPageHome::popupRejected);
    m_questionPopup->hide();

    m_channelTimer = new QTimer(this);
    connect(m_channelTimer, &QTimer::timeout, this, &CWPageHome::drawChannelState);
    m_channelTimer->setInterval(kChannelTimerMs);
    // The timer runs even while the page is hidden, so the last-seen counters stay current and a
    // lamp does not flash on return just because time passed.
    m_channelTimer->start();

    m_channelNameLabels = {ui->labCName_0, ui->labCName_1, ui->labCName_2,
                           ui->labCName_3, ui->labCName_4, ui->labCName_5};
    // The lamp order must match the tick order from getAcquiredTicks: index i of both is the same
    // source, 12 in all (kTickCount).
    m_channelLamps = {ui->chkChannelStatus_1, ui->chkChannelStatus_2, ui->chkChannelStatus_3, ui->chkChannelStatus_4,
                      ui->chkChannelStatus_5, ui->chkChannelStatus_6, ui->chkChannelStatus_7, ui->chkChannelStatus_8,
                      ui->chkExtStatus_0,     ui->chkExtStatus_1,     ui->chkExtStatus_2,     ui->chkExtStatus_3};
    // The module cells are marquee labels; they lie in the name row under the
    // four module columns.
    for (int slot = 0; slot < 4; ++slot) {
        // The cells are created here, not in the form, as children of panCHInfo; the page keeps
        // raw pointers that Qt's parent deletes.
        auto* cell = new CWSlideText(ui->panCHInfo, QStringLiteral("Tellis L"), kModuleNamePointSize);
        cell->setObjectName(QStringLiteral("labExtendModule_%1").arg(slot));
        cell->setGeometry(kModuleCellX[slot], kModuleCellY, kModuleCellWidth, kModuleCellHeight);
        cell->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
        cell->setAlignment(Qt::AlignCenter);
        m_moduleCells[std::size_t(slot)] = cell;
    }
    // The lamps lie above the name row and the buttons above everything.
    for (QCheckBox* lamp : m_channelLamps)
        lamp->raise();
    // Raised last so the cells created above do not cover the lamps, the buttons or the popups.
    ui->btnInternalMem->raise();
    ui->btnSDCard->raise();
    m_sdCardPopup->raise();
    m_questionPopup->raise();

    // Fills the state texts and the SD caption before the first enter().
    retranslate();
}

CWPageHome::~CWPageHome()
{
    // The worker's lambda writes into this page, so the thread must end before the page goes.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    delete ui;
}

void CWPageHome::enter(EN_PAGES)
{
    setUpdatesEnabled(true);
    updatePart();
    checkSdCardState();
}

void CWPageHome::leave()
{
    setUpdatesEnabled(false);
}

void CWPageHome::retranslate()
{
    m_collectingText = tr("Collecting");
    m_stoppedText = tr("Stopped");
    ui->retranslateUi(this);
    updateSdCardButton();
}

void CWPageHome::swiped()
{
    emit reqChangePage(PAGE_MENU);
}

void CWPageHome::updatePart()
{
    ui->labGPS->setText(QStringLiteral("x ") + QString::number(ZAVController::getGpsSatelliteCount()));
    drawDiagState(0, ZAVController::getCcpState());
    drawDiagState(2, ZAVController::getJ1979State());
    drawDiagState(1, ZAVController::getDiagState());
    drawStorageUsage();
}

void CWPageHome::drawChannelState()
{
    // On the first tick the stored counters are zero, so any source that has already counted
    // lights once.
    const auto ticks = ZAVController::getAcquiredTicks();
    for (int i = 0; i < kTickCount; ++i) {
        const std::size_t index = std::size_t(i);
        if (ticks[index] == m_lastAcquiredTicks[index]) {
            m_channelLamps[index]->setChecked(false);
        } else {
            m_lastAcquiredTicks[index] = ticks[index];
            m_channelLamps[index]->setChecked(true);
        }
    }
    for (int slot = 0; slot < 4; ++slot) {
        const std::optional<EXT_MODULE_INFO_s> module = ZAVController::getExtModuleInfo(slot);
        // An unreadable slot keeps whatever its cell showed; an id of 0 clears the cell, and an
        // out-of-range state or type also leaves the old text.
        if (!module)
            continue;
        CWSlideText* cell = m_moduleCells[std::size_t(slot)];
        if (module->id == 0)
            cell->setText(QString());
        else if (module->state < kModuleStateCount && module->type < 4)
            showModuleName(cell, QLatin1String(kExtModuleTypeName[module->type]));
    }
}

void CWPageHome::showModuleName(CWSlideText* cell, const QString& name)
{
    // Skipping an unchanged name avoids measuring fonts again every second.
    if (cell->text() == name)
        return;
    // The font first: the marquee measures the text when it is set.
    cell->setFont(moduleNameFont(name, cell->width() - cell->leftMarginPx()));
    cell->setText(name);
}

void CWPageHome::drawDiagState(int cell, int state)
{
    // Cell indices: 0 CCP, 1 diagnostics, 2 J1979, as updatePart passes them.
    QLabel* const cells[] = {ui->labDiagCCP, ui->labDiagDiag, ui->labDiagJ1979};
    if (cell < 0 || cell > 2)
        return;
    const bool stopped = isStoppedState(state);
    zav::gui::setStyleSheetIfChanged(cells[cell], stopped ? kDiagStopStyle : kDiagRunStyle);
    cells[cell]->setText(stopped ? m_stoppedText : m_collectingText);
}

void CWPageHome::drawStorageUsage()
{
    std::uint64_t used = 0;
    std::uint64_t total = 0;
    // Internal usage falls back to the work directory's file system; when both fail it shows 0 MB
    // / 0 MB (0.0 %) with a full bar.
    if (!storage::fileSystemUsage(storage::internalDataDir(), &used, &total) &&
        !storage::fileSystemUsage(QString::fromStdString(zav::platform::DevicePaths::workDir()), &used, &total))
        used = total = 0;
    showUsage(ui->labCapaInternal, ui->prgBarInternal, used, total);
    used = total = 0;
    // The card is measured only while mounted; otherwise it shows zeros too.
    if (ORVA::isSDCardMounted() && !storage::fileSystemUsage(sdcard::mountPoint(), &used, &total))
        used = total = 0;
    showUsage(ui->labCapaSd, ui->prgBarSdcard, used, total);
}

void CWPageHome::updatePowerState()
{
    // Before the engine's first power report the input word is not known and
    // the B+ field holds the block's initial 0: nothing was measured, so B+
    // shows no value and the lamps keep their images.
    if (ZAVController::getPowerInputState() == kPowerInputsUnknown) {
        ui->labPwr_1->setText(QString());
        return;
    }
    // Six significant digits: 12.3456789 V shows as "12.3457V".
    ui->labPwr_1->setText(QString::number(ZAVController::getBPlusVoltage(), 'g', 6) + QLatin1Char('V'));
    zav::gui::setStyleSheetIfChanged(ui->labPwr_2, ZAVController::isAccOn() ? kPowerOnStyle : kPowerOffStyle);
    zav::gui::setStyleSheetIfChanged(ui->labPwr_3, ZAVController::isIgn1On() ? kPowerOnStyle : kPowerOffStyle);
    zav::gui::setStyleSheetIfChanged(ui->labPwr_4, ZAVController::isIgn2On() ? kPowerOnStyle : kPowerOffStyle);
}

void CWPageHome::updatePolicyInfo()
{
    updateChannelNames();
}

void CWPageHome::updateChannelNames()
{
    // Cleared first so channels missing from the record, or a missing record, leave blank labels.
    for (QLabel* label : m_channelNameLabels)
        label->setText(QString());
    const auto record = ORVA::getPolicyInfo()->getRecord();
    if (!record)
        return;
    for (const auto& [number, channel] : record->getCollectionMessageInfo()) {
        // Only channel numbers 0-5 have a label; others are ignored.
        if (number < 0 || number > 5)
            continue;
        const QString name = QString::fromStdString(channel.getCanChannelId());
        m_channelNameLabels[std::size_t(number)]->setText(name.left(kLampNameChars));
    }
}

void CWPageHome::checkSdCardState()
{
    if (!isVisible())
        return;
    // Mounted (2) wins over present (1); neither gives 0.
    const int state = ORVA::isSDCardMounted() ? 2 : ORVA::hasSDCard() ? 1 : 0;
    // An unchanged state leaves the caption alone.
    if (state == m_sdCardState)
        return;
    m_sdCardState = state;
    updateSdCardButton();
}

void CWPageHome::updateSdCardButton()
{
    switch (m_sdCardState) {
    case 1:
        ui->btnSDCard->setText(tr("\nMount SD Card"));
        break;
    case 0:
        ui->btnSDCard->setText(tr("\nNo SD Card"));
        break;
    // A mounted card (2) shows no caption.
    default:
        ui->btnSDCard->setText(QString());
        break;
    }
}

// ---------------------------------------------------------------------------
// Storage actions

void CWPageHome::askQuestion(const QString& text)
{
    m_questionPopup->setText(text);
    m_questionPopup->showPopup();
}

void CWPageHome::btnInternalMemClicked()
{
    if (isStorageBusy())
        return;
    uieventlog::write(QStringLiteral("Home: erase internal data asked"));
    m_storageOp = storage::OpEraseInternal;
    // Reset so the first confirmation of an erase leads to the second question.
    m_recheckAsked = false;
    askQuestion(tr("All data files are erased"));
}

void CWPageHome::btnSDCardClicked()
{
    if (isStorageBusy())
        return;
    // With no card (0) the button does nothing.
    if (m_sdCardState == 1) {
        uieventlog::write(QStringLiteral("Home: mount the SD card"));
        startStorageOp(storage::OpMount);
    } else if (m_sdCardState == 2) {
        m_sdCardPopup->show();
    }
}

void CWPageHome::showReCheckPopup(int op)
{
    // Reached both from the chooser's reportResult and from popupConfirmed; m_storageOp remembers
    // the action for the next confirmation.
    m_storageOp = op;
    if (op == storage::OpEraseInternal || op == storage::OpFormat || op == storage::OpClearCardData) {
        askQuestion(tr("Are you sure you want to proceed?"));
        return;
    }
    uieventlog::write(QStringLiteral("Home: SD card action %1").arg(op));
    startStorageOp(op);
}

void CWPageHome::popupConfirmed()
{
    // The first yes to an erase asks again; only the second yes starts it.
    if (m_storageOp == storage::OpEraseInternal && !m_recheckAsked) {
        showReCheckPopup(storage::OpEraseInternal);
        m_recheckAsked = true;
        return;
    }
    m_recheckAsked = false;
    uieventlog::write(QStringLiteral("Home: storage action %1 confirmed").arg(m_storageOp));
    startStorageOp(m_storageOp);
}

void CWPageHome::popupRejected()
{
    // A refusal means the next erase is asked twice again.
    m_recheckAsked = false;
}

int CWPageHome::storageControl(int op)
{
    // Runs synchronously on the caller's thread; only a mounted result changes m_sdCardState.
    const storage::Outcome outcome = storage::run(op, ORVA::getSerialNumber());
    if (outcome.result == storage::ResultMounted)
        m_sdCardState = 2;
    return outcome.result;
}

void CWPageHome::startStorageOp(int op)
{
    if (isStorageBusy())
        return;
    // Relies on the operation codes lying between OpEraseInternal and OpClearCardData; anything
    // else gets ResultNone, which showResultToast logs without a toast.
    if (op < storage::OpEraseInternal || op > storage::OpClearCardData) {
        showResultToast(storage::ResultNone);
        return;
    }
    ORVA* services = ORVA::getInstance();
    // The engine writes car logs into the data folder and onto the card:
    // collection stops first and resumes when the action has ended (unless it
    // was paused already).
    m_resumeCollection = storage::pausesCollection(op) && !ZAVController::isCollectPaused();
    if (m_resumeCollection)
        sendByte(MSG_COLLECT_PAUSE, 1);
    services->setLoadingState(true, QString());
    m_workerOp = op;
    // The serial number is read on the GUI thread, and the worker receives a copy.
    const QString serial = ORVA::getSerialNumber();
    m_worker = QThread::create([this, op, serial] { m_workerOutcome = storage::run(op, serial); });
    // The page lives on the GUI thread, so finished() reaches storageWorkerFinished there through
    // a queued connection.
    connect(m_worker, &QThread::finished, this, &CWPageHome::storageWorkerFinished);
    m_worker->start();
}

void CWPageHome::storageWorkerFinished()
{
    QThread* worker = m_worker;
    // Cleared before the toasts and the signal so isStorageBusy is already false for anyone
    // reacting to them; deleteLater because this slot runs from the thread's own signal.
    m_worker = nullptr;
    worker->deleteLater();
    const storage::Outcome outcome = m_workerOutcome;
    ORVA* services = ORVA::getInstance();
    if (m_resumeCollection)
        sendByte(MSG_COLLECT_PAUSE, 0);
    m_resumeCollection = false;
    services->setLoadingState(false, QString());
    for (const QString& step : outcome.steps) {
        ZLOG() << "storage action" << m_workerOp << step;
        uieventlog::write(QStringLiteral("Home: ") + step);
    }
    if (outcome.result == storage::ResultMounted)
        m_sdCardState = 2;
    showResultToast(outcome.result);
    // A failed remount gets its own toast after the action's result.
    if (outcome.remountFailed)
        showResultToast(storage::ResultMountFailed);
    // A mount sets m_sdCardState above but checkSdCardState may see no change, so the caption is
    // updated directly.
    if (m_workerOp == storage::OpMount)
        updateSdCardButton();
    // Unmount, format and delete change the card's state: the caption follows.
    checkSdCardState();
    emit storageActionFinished(outcome.result);
}

void CWPageHome::showResultToast(int result)
{
    // Indexed by the result code, so the order must follow storage's result numbering.
    const QString texts[] = {
        tr("SD Card mounted"),
        tr("SD Card mount failed"),
        tr("SD Card unmounted"),
        tr("SD Card unmount failed"),
        tr("SD card data deletion succeed"),
        tr("SD card data deletion failed"),
        tr("SD card format success"),
        tr("SD card formate fails"),
        tr("All data have been deleted."),
        QString(),
        tr("Some data files could not be deleted."),
    };
    // Codes outside the table, and ResultNone, are logged and show no toast.
    if (result < 0 || result > storage::ResultInternalEraseFailed || result == storage::ResultNone) {
        ZLOG() << QString::asprintf("%s(%d) wrong result type : %d", "CWPageHome::showResultToast", __LINE__, result);
        return;
    }
    uieventlog::write(QStringLiteral("Home: result %1").arg(result));
    ORVA::getInstance()->showToast(texts[result], 0);
}
