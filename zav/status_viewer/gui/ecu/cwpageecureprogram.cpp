/*
 * Lists the stored ECU reprogramming packages, shows the menus of the selected one, and runs,
 * cancels, deletes, imports and downloads packages through the page's EcuReprogramManager. The
 * manager's signals come back into slots that refill the rows, select the running package and
 * menu, and show the popup or the full-page viewer. One popup serves every question, and
 * m_popupState records which question is open so that popupConfirmed knows what a Yes means.
 * m_selectedItem and m_currentContentsItem point at row widgets, so every path that deletes a row
 * clears them first. m_lastReport keeps the last progress report so that a refilled row can show
 * it again. All connections are made before m_manager.start(), because start fills the list before
 * it returns.
 */
#include "gui/ecu/cwpageecureprogram.h"

#include "gui/controls/cwlistwidget.h"
#include "gui/controls/stylesheet.h"
#include "gui/controls/textfit.h"
#include "gui/ecu/cwecureprogcontentslistitem.h"
#include "gui/ecu/cwecureproglistitem.h"
#include "gui/ecu/cwecureprogramhistory.h"
#include "gui/popup/cwqpopup.h"
#include "gui/images/status/statusresources.h"
#include "services/orva.h"
#include "ui_cwpageecureprogram.h"
#include "services/viewerlog.h"

#include <QCoreApplication>
#include <QListWidgetItem>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The context sent to the popup with each source text. It has to equal the context the strings
// below are marked under, or Qt finds no translation for them.
constexpr char kContext[] = "CWPageEcuReprogram";

// Questions and messages of the popup, shown in the current language.
const char* const kAskCancel = QT_TRANSLATE_NOOP("CWPageEcuReprogram",
                                                 "Reprogramming...\nAre you sure you want to cancel reprogramming?");
const char* const kAskWait = QT_TRANSLATE_NOOP("CWPageEcuReprogram",
                                               "Reprogramming...\nPlease wait until the end of reprogramming.");
const char* const kAskReady = QT_TRANSLATE_NOOP(
    "CWPageEcuReprogram", "REPROGRAMMING IS READY\nMake sure to keep the Engine OFF\nand IGN ON state until the end.");
const char* const kCannotRun = QT_TRANSLATE_NOOP("CWPageEcuReprogram",
                                                 "CAN NOT REPROGRAMMING\nACC OFF and try again at IGN ON state.\nAre "
                                                 "you sure you want to procceed with reprogramming?");
const char* const kAskDelete = QT_TRANSLATE_NOOP("CWPageEcuReprogram",
                                                 "Are you sure you want to delete\nthe data reprogramming?");

constexpr char kImportFinished[] = "import finished";  // shown untranslated
// The run-condition title is drawn smaller where a language's text is wider
// than its box.
constexpr int kTitlePoints = 16;
constexpr int kTitleMinimumPoints = 10;
// Digits the package number is padded to when sorting, so that 9 becomes "00009" and sorts before
// "00010".
constexpr int kPackageKeyNumberWidth = 5;

void showToast(const QString& text)
{
    ORVA::getInstance()->showToast(text, 0);
}

}  // namespace

CWPageEcuReprogram::CWPageEcuReprogram(QWidget* parent) : IPage(parent), ui(new Ui::CWPageEcuReprogram)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    // The run-condition title starts at 16 points and is shrunk to no less than 10 points until
    // its text fits.
    zav::gui::fitLabelText(ui->sttLab_1, kTitlePoints, kTitleMinimumPoints);
    zav::gui::fitTexts(ui->listHeader, kTitleMinimumPoints);

    // The list fills the form's placeholder widget. Its size is set only here, once.
    m_reprogList = new CWListWidget(ui->reprogList);
    m_reprogList->setGeometry(0, 0, ui->reprogList->width(), ui->reprogList->height());
    // Choosing a package reaches the page only through currentItemChanged. Refills block this
    // signal, so that they do not run itemChanged.
    connect(m_reprogList, &QListWidget::currentItemChanged, this, &CWPageEcuReprogram::itemChanged);
    connect(m_reprogList, &CWListWidget::mouseLongPressed, this, &CWPageEcuReprogram::itemLongPressed);

    // Its rows connect themselves (addContentsListItem).
    m_contentsList = new CWListWidget(ui->reprogContentsList);
    m_contentsList->setGeometry(0, 0, ui->reprogContentsList->width(), ui->reprogContentsList->height());

    // Starts hidden. showQuestion and the run and import slots raise it when they need it.
    m_popup = new CWQPopup(this);
    m_popup->hide();
    connect(m_popup, &CWQPopup::confirmed, this, &CWPageEcuReprogram::popupConfirmed);

    // Hidden until a history, a menu log or an import summary is asked for.
    m_history = new CWEcuReprogramHistory(this);
    m_history->hide();
    // Started by btnReqEcuFileClicked. If no list update, no-data or failure signal stops it
    // within kDownloadWaitMs, downloadFailed runs, and stopDownloadWait stops the timer again.
    m_downloadTimer = new QTimer(this);
    m_downloadTimer->setInterval(kDownloadWaitMs);
    connect(m_downloadTimer, &QTimer::timeout, this, &CWPageEcuReprogram::downloadFailed);

    connect(ui->btnCopyData, &QPushButton::clicked, this, &CWPageEcuReprogram::copyReprogData);
    connect(ui->btnBPlusState, &QPushButton::clicked, this, &CWPageEcuReprogram::btnBPlusStateClicked);
    connect(ui->btnIgnState, &QPushButton::clicked, this, &CWPageEcuReprogram::btnIgnStateClicked);
    connect(ui->btnReqEcuFile, &QPushButton::clicked, this, &CWPageEcuReprogram::btnReqEcuFileClicked);

    connect(&m_manager, &EcuReprogramManager::noEcuReprogramData, this, &CWPageEcuReprogram::noEcuReprogramData);
    connect(&m_manager, &EcuReprogramManager::ecuDownloadFailed, this, &CWPageEcuReprogram::ecuDownloadFailed);
    connect(&m_manager, &EcuReprogramManager::reprogramStarted, this, &CWPageEcuReprogram::reprogramStartedAction);
    connect(&m_manager, &EcuReprogramManager::reprogramStopped, this, &CWPageEcuReprogram::reprogramStoppedAction);
    connect(&m_manager, &EcuReprogramManager::reprogramCanceled, this, &CWPageEcuReprogram::reprogramCalceled);
    connect(&m_manager, &EcuReprogramManager::reprogInfoUpdated, this, &CWPageEcuReprogram::updateList);
    connect(&m_manager, &EcuReprogramManager::importProgress, this, &CWPageEcuReprogram::importProgress);
    connect(&m_manager, &EcuReprogramManager::importFinished, this, &CWPageEcuReprogram::importFinished);
    connect(&m_manager, &EcuReprogramManager::notifyReprogramState, this,
            &CWPageEcuReprogram::updateReprogrammingState);

    // Colours the run-condition buttons before the first package is listed.
    updateRunConditions();
    // Loads the stored packages: the list is filled before this returns.
    m_manager.start();
}

// The page's slots are disconnected first, so nothing the manager or the list emits during
// teardown reaches a slot that uses rows being deleted. The row pointers are cleared for the same
// reason.
CWPageEcuReprogram::~CWPageEcuReprogram()
{
    // Nothing reaches the page while its parts go.
    m_manager.disconnect(this);
    m_reprogList->disconnect(this);
    m_selectedItem = nullptr;
    m_currentContentsItem = nullptr;
    delete m_contentsList;
    delete m_reprogList;
    delete m_popup;
    delete m_history;
    delete ui;
}

// ---- Page -----------------------------------------------------------------------

void CWPageEcuReprogram::enter(EN_PAGES previous)
{
    Q_UNUSED(previous)
    updateRunConditions();
}

void CWPageEcuReprogram::leave()
{
    // Neither answer: the question is dropped, the history stays open.
    m_popup->hide();
}

void CWPageEcuReprogram::retranslate()
{
    ui->retranslateUi(this);
    // The retranslated texts can be wider or narrower than the old ones, so the fitting is done
    // again after retranslateUi.
    zav::gui::fitLabelText(ui->sttLab_1, kTitlePoints, kTitleMinimumPoints);
    zav::gui::fitTexts(ui->listHeader, kTitleMinimumPoints);
    // The B+ text is built with tr() in bPlusText, so retranslateUi does not change it.
    updateRunConditions();  // the B+ button's text is made at run time
    m_popup->retranslate();
    m_history->retranslate();
    for (int row = 0; row < m_reprogList->count(); ++row)
        packageRowAt(row)->retranslate();
    for (int row = 0; row < m_contentsList->count(); ++row)
        menuRowAt(row)->retranslate();
}

void CWPageEcuReprogram::updatePart()
{
    updateRunConditions();
}

void CWPageEcuReprogram::clearServerReprogData()
{
    m_manager.clearServerReprogData();
}

QString CWPageEcuReprogram::getReprogFolderPath() const
{
    if (!m_selectedItem)
        return QString();
    return EcuReprogramManager::getReprogFolderPath(m_selectedItem->getPath());
}

// ---- Run conditions -------------------------------------------------------------

QString CWPageEcuReprogram::conditionStyle(int result)
{
    // The check result decides the colour: kConditionMet gives green, kConditionNotMet gives red,
    // and any other value gives gray.
    const char* colour = "gray";
    if (result == EcuReprogramManager::kConditionMet)
        colour = "green";
    else if (result == EcuReprogramManager::kConditionNotMet)
        colour = "red";
    return QStringLiteral("QPushButton { border: 1px solid  #9892AA; color:white; background:%1; }")
        .arg(QLatin1String(colour));
}

QString CWPageEcuReprogram::bPlusText(double voltage)
{
    // The voltage is printed with at most 6 significant digits, so 12.3456789 shows as "12.3457"
    // and 12.0 as "12".
    return tr("2. B+(%1) > 11V").arg(QString::number(voltage, 'g', 6));
}

void CWPageEcuReprogram::updateRunConditions()
{
    zav::gui::setStyleSheetIfChanged(ui->btnIgnState, conditionStyle(m_manager.checkIgnition()));
    // checkBPlusVoltage writes the voltage through the pointer. If it writes nothing, the button
    // shows 0.
    double voltage = 0;
    const int bPlus = m_manager.checkBPlusVoltage(&voltage);
    ui->btnBPlusState->setText(bPlusText(voltage));
    zav::gui::setStyleSheetIfChanged(ui->btnBPlusState, conditionStyle(bPlus));
}

void CWPageEcuReprogram::btnIgnStateClicked()
{
    // The button's colour is refreshed at once so it follows the check that was just toggled.
    m_manager.toggleIgnCheck();
    updateRunConditions();
}

void CWPageEcuReprogram::btnBPlusStateClicked()
{
    m_manager.toggleBPlusCheck();
    updateRunConditions();
}

// ---- Package list ---------------------------------------------------------------

bool CWPageEcuReprogram::reprogKeyLessThan(const QString& left, const QString& right)
{
    // Keys have the form "first/number". Sorting is by the first part as text, then by the number
    // padded with zeros. For example, "srv/9" and "srv/10" become "srv/00009" and "srv/00010", so
    // "srv/9" comes first.
    const QStringList leftParts = left.split(QLatin1Char('/'));
    const QStringList rightParts = right.split(QLatin1Char('/'));
    // A key with fewer than two parts is never "less". Such keys therefore sort after every
    // well-formed key, and two of them count as equal.
    if (leftParts.size() < 2)
        return false;
    if (rightParts.size() < 2)
        return true;
    const auto sortKey = [](const QStringList& parts) {
        return parts[0] + QLatin1Char('/') + parts[1].rightJustified(kPackageKeyNumberWidth, QLatin1Char('0'));
    };
    return sortKey(leftParts) < sortKey(rightParts);
}

CWEcuReprogListItem* CWPageEcuReprogram::packageRowAt(int row) const
{
    // Callers pass a row below count(). The cast gives null if the row's widget is not a package
    // row.
    return qobject_cast<CWEcuReprogListItem*>(m_reprogList->itemWidget(m_reprogList->item(row)));
}

CWEcuReprogContentsListItem* CWPageEcuReprogram::menuRowAt(int row) const
{
    return qobject_cast<CWEcuReprogContentsListItem*>(m_contentsList->itemWidget(m_contentsList->item(row)));
}

// The caller makes sure the list is not empty. The page's row pointers are cleared first if they
// point at the row being deleted, so they never dangle.
void CWPageEcuReprogram::removeLastRow(CWListWidget* list)
{
    QListWidgetItem* item = list->item(list->count() - 1);
    QWidget* row = list->itemWidget(item);
    if (row == m_selectedItem)
        m_selectedItem = nullptr;
    if (row == m_currentContentsItem)
        m_currentContentsItem = nullptr;
    delete row;
    delete item;
}

void CWPageEcuReprogram::updateList()
{
    // A list update counts as the server's answer to a pending download, so it ends the wait and
    // its overlay.
    stopDownloadWait();
    QMap<QString, ReprogInfo> infos = m_manager.reprogInfoMap();
    // The remembered report is dropped once its package is no longer stored.
    if (!infos.contains(m_lastReport.path))
        m_lastReport = RunReport();
    {
        // The selection is set once the rows are refilled (below).
        const QSignalBlocker blocker(m_reprogList);
        // Rows are reused by position and may now show another package, so the old selection
        // cannot be kept.
        m_selectedItem = nullptr;
        // Surplus rows are removed from the end. For example, with 3 rows and 2 packages the last
        // row goes and the first two are rewritten.
        while (m_reprogList->count() > infos.size())
            removeLastRow(m_reprogList);
        QStringList keys = infos.keys();
        std::sort(keys.begin(), keys.end(), &CWPageEcuReprogram::reprogKeyLessThan);
        for (int i = 0; i < keys.size(); ++i) {
            QString key = keys[i];
            ReprogInfo& info = infos[key];
            // A server package is numbered by its server file id. Every other package is numbered
            // by its position in the sorted order.
            info.no = info.source == REPROG_SOURCE_SERVER ? info.serverFileId : i;
            if (i < m_reprogList->count()) {
                packageRowAt(i)->setReprogInfo(info, info.menus, key);
                m_reprogList->item(i)->setSelected(false);
            } else {
                addReprogListItem(info, info.menus, key);
            }
        }
        // No current row either, so that a tap on any row selects it.
        m_reprogList->setCurrentRow(-1);
    }
    // With no selection, this selects and highlights the running package's row, if it is listed,
    // and clears the highlight of every other row.
    selectRunningItem();
}

void CWPageEcuReprogram::addReprogListItem(ReprogInfo& info, QMap<int, ReprogMenuItem>& menus, QString& key)
{
    auto* row = new CWEcuReprogListItem(m_reprogList);
    row->setReprogInfo(info, menus, key);
    row->setSelected(false);
    auto* item = new QListWidgetItem();
    // The list row is given the widget's own size, so each entry is as tall as its row widget.
    item->setSizeHint(row->size());
    m_reprogList->addItem(item);
    m_reprogList->setItemWidget(item, row);
    // Only the history request is connected per row. Selection comes from the list's
    // currentItemChanged.
    connect(row, &CWEcuReprogListItem::showHistory, this, &CWPageEcuReprogram::showEcuFileHistory);
}

void CWPageEcuReprogram::itemChanged(QListWidgetItem* selectedItem, QListWidgetItem* previousItem)
{
    Q_UNUSED(previousItem)
    if (!selectedItem)
        return;
    m_selectedItem = qobject_cast<CWEcuReprogListItem*>(m_reprogList->itemWidget(selectedItem));
    updateContentsList();
}

// ---- Menu list ------------------------------------------------------------------

void CWPageEcuReprogram::updateContentsList()
{
    // The menus come from the selected package row, so without one there is nothing to list.
    if (!m_selectedItem) {
        ZLOG() << "CWPageEcuReprogram::updateContentsList nullptr";
        return;
    }
    // Only the selected package row stays highlighted.
    for (int row = 0; row < m_reprogList->count(); ++row)
        packageRowAt(row)->setSelected(false);
    m_selectedItem->setSelected(true);

    QMap<int, ReprogMenuItem> menus = m_selectedItem->getMenus();
    // Menu rows are reused by position like package rows. The QMap gives the menus in ascending id
    // order.
    while (m_contentsList->count() > menus.size())
        removeLastRow(m_contentsList);
    int position = 0;
    for (auto menu = menus.begin(); menu != menus.end(); ++menu, ++position) {
        if (position < m_contentsList->count())
            menuRowAt(position)->setContents(menu.key(), menu->kind, menu->name);
        else
            addContentsListItem(menu.key(), *menu);
    }
    // The first menu becomes the current one. It is the menu startEcuReprogram uses until a tap or
    // selectRunningItem picks another.
    if (m_contentsList->count() > 0) {
        m_currentContentsItem = menuRowAt(0);
        m_contentsList->setCurrentRow(0);
    }
    m_contentsList->scrollToTop();
    showLastReport();
}

void CWPageEcuReprogram::showLastReport()
{
    // Refilled rows start empty ("None"): the row of the last run shows again
    // what the run last reported.
    if (!m_selectedItem || m_lastReport.path.isEmpty() || m_selectedItem->getPath() != m_lastReport.path)
        return;
    // Only the row whose menu id matches the last report gets the report. Matching by id alone is
    // enough because the package path was checked above.
    for (int row = 0; row < m_contentsList->count(); ++row) {
        CWEcuReprogContentsListItem* menuRow = menuRowAt(row);
        if (menuRow->getMenuId() == m_lastReport.menuId)
            menuRow->setReprogrammingState(m_lastReport.elapsedTime, m_lastReport.totSize, m_lastReport.curSize,
                                           m_lastReport.msg1, m_lastReport.msg2);
    }
}

void CWPageEcuReprogram::addContentsListItem(int menuId, ReprogMenuItem& menu)
{
    auto* row = new CWEcuReprogContentsListItem(m_contentsList);
    row->setContents(menuId, menu.kind, menu.name);
    auto* item = new QListWidgetItem();
    item->setSizeHint(row->size());
    m_contentsList->addItem(item);
    m_contentsList->setItemWidget(item, row);
    // Both slots find the row that emitted the signal through sender().
    connect(row, &CWEcuReprogContentsListItem::reprogramItemSelected, this, &CWPageEcuReprogram::tryReprogramming);
    connect(row, &CWEcuReprogContentsListItem::showMenuLog, this, &CWPageEcuReprogram::showMenuLog);
}

void CWPageEcuReprogram::selectRunningItem()
{
    const ReprogRequest request = m_manager.currentRequest();
    // The package rows are scanned only when the selection is not already the running package.
    if (!m_selectedItem || m_selectedItem->getPath() != request.path) {
        for (int row = 0; row < m_reprogList->count(); ++row) {
            CWEcuReprogListItem* packageRow = packageRowAt(row);
            if (packageRow->getPath() == request.path) {
                m_selectedItem = packageRow;
                {
                    // Signals are blocked so that itemChanged does not fill the menus a second
                    // time; updateContentsList below does it once.
                    const QSignalBlocker blocker(m_reprogList);
                    m_reprogList->setCurrentRow(row);
                }
                updateContentsList();
            } else {
                packageRow->setSelected(false);
            }
        }
    }
    // A menu row stands for the run only among its own package's menus: a
    // menu of the same id in another package is not the running one.
    if (!m_selectedItem || m_selectedItem->getPath() != request.path) {
        m_currentContentsItem = nullptr;
        return;
    }
    // Nothing to do if the current menu row is already the running menu.
    if (m_currentContentsItem && m_currentContentsItem->getMenuId() == request.menuId)
        return;
    for (int row = 0; row < m_contentsList->count(); ++row) {
        if (menuRowAt(row)->getMenuId() == request.menuId) {
            m_currentContentsItem = menuRowAt(row);
            m_contentsList->setCurrentRow(row);
            break;
        }
    }
}

// ---- Runs -----------------------------------------------------------------------

void CWPageEcuReprogram::showQuestion(const char* source, bool yesEnabled)
{
    // The popup receives the source and its context, not a finished translation.
    m_popup->setTranslatableText(kContext, source);
    // With yesEnabled false the question is only a notice, and its Yes cannot be used.
    m_popup->setYesEnabled(yesEnabled);
    m_popup->showPopup();
    // Raised so that it shows above the viewer and the lists.
    m_popup->raise();
}

void CWPageEcuReprogram::tryReprogramming()
{
    auto* row = qobject_cast<CWEcuReprogContentsListItem*>(sender());
    if (!row)
        return;
    if (!m_selectedItem) {
        showToast(tr("Reprogramming can not proceed\n Please select a list item to the bottom"));
        return;
    }
    // While a run is going on, a tap can only ask to cancel that run or be told to wait. No second
    // run is started.
    if (m_manager.getState() == EcuReprogramManager::kStateRunning) {
        const ReprogRequest& running = m_manager.currentRequest();
        // The menu list shows the selected package's menus: the tapped menu
        // is the running one only when both the package and the id match.
        if (row->getMenuId() == running.menuId && m_selectedItem->getPath() == running.path) {
            // The run being asked about is remembered, so that cancelEcuReprogram can check it is
            // still the one running when the answer comes.
            m_cancelPath = running.path;
            m_cancelMenuId = running.menuId;
            m_popupState = kPopupCancel;
            showQuestion(kAskCancel, true);
        } else {
            showQuestion(kAskWait, false);
        }
        return;
    }

    // The tapped row becomes the menu that startEcuReprogram will use, and the list's current row
    // moves to it.
    m_currentContentsItem = row;
    for (int position = 0; position < m_contentsList->count(); ++position) {
        if (menuRowAt(position) == row)
            m_contentsList->setCurrentRow(position);
    }
    // The popup state is set before the switch. It stays kPopupStart even for the cannot-run
    // notice, whose Yes is disabled.
    m_popupState = kPopupStart;
    switch (row->getType()) {
    case REPROG_MENU_AREA:
        // An area menu needs the run conditions to be met before it asks to start. A function menu
        // starts without any question.
        if (m_manager.checkPreconditions())
            showQuestion(kAskReady, true);
        else
            showQuestion(kCannotRun, false);
        break;
    case REPROG_MENU_FUNCTION:
        startEcuReprogram();
        break;
    default:
        ZLOG() << "CWPageEcuReprogram::tryReprogramming : unused type";
        break;
    }
}

void CWPageEcuReprogram::popupConfirmed()
{
    // m_popupState is not reset here, so it always holds the kind of the last question that was
    // asked.
    switch (m_popupState) {
    case kPopupStart:
        startEcuReprogram();
        break;
    case kPopupCancel:
        cancelEcuReprogram();
        break;
    case kPopupDelete:
        delReprogData();
        break;
    default:
        ZLOG() << QStringLiteral("CWPageEcuReprogram::popupConfirmed : unused state (%1)").arg(m_popupState);
        break;
    }
}

void CWPageEcuReprogram::startEcuReprogram()
{
    // A run needs both a package and a menu. The request is built from the rows that are current
    // at the moment of the answer.
    if (!m_selectedItem || !m_currentContentsItem) {
        ZLOG() << "CWPageEcuReprogram::startEcuReprogram nullptr";
        return;
    }
    m_manager.addReprogRequest(m_selectedItem->getPath(), m_currentContentsItem->getMenuId(),
                               m_currentContentsItem->getType(), true);
}

void CWPageEcuReprogram::cancelEcuReprogram()
{
    // The answer may come after the run it was asked about has ended (and
    // another one started): only that run is cancelled.
    if (!m_manager.isRunning(m_cancelPath, m_cancelMenuId)) {
        ZLOG() << "CWPageEcuReprogram::cancelEcuReprogram : the run" << m_cancelPath << m_cancelMenuId
               << "is no longer running";
        return;
    }
    m_manager.cancelReprogram();
}

void CWPageEcuReprogram::endAnnouncedRun()
{
    // reprogramStopped is emitted once for each announced start, even if both a stop and a cancel
    // arrive. A stop with no start before it emits nothing.
    if (!m_runAnnounced)
        return;
    m_runAnnounced = false;
    emit reprogramStopped();
}

void CWPageEcuReprogram::reprogramStartedAction(int type)
{
    // The page selects the running package and menu before reprogramStarted reaches other
    // listeners.
    selectRunningItem();
    m_runAnnounced = true;
    emit reprogramStarted(type);
}

void CWPageEcuReprogram::updateReprogrammingState(int elapsedTime, int totSize, int curSize, int msg1, QString msg2)
{
    selectRunningItem();
    // selectRunningItem clears the menu row when the running package is not listed, so the report
    // has no row and is not remembered.
    if (!m_currentContentsItem) {
        ZLOG() << "CWPageEcuReprogram::updateReprogrammingState : no reprogramming item";
        return;
    }
    m_currentContentsItem->setReprogrammingState(elapsedTime, totSize, curSize, msg1, msg2);
    const ReprogRequest& request = m_manager.currentRequest();
    // The report is stored with the run's package and menu, so showLastReport can put it back on
    // the right row after a refill.
    m_lastReport = RunReport{request.path, request.menuId, elapsedTime, totSize, curSize, msg1, msg2};
}

QString CWPageEcuReprogram::shortErrorCode(const QString& errCode)
{
    // A code longer than kErrorMaxChars is cut to its first kErrorShownChars characters followed
    // by "...". Shorter codes are shown unchanged.
    if (errCode.size() > kErrorMaxChars)
        return errCode.left(kErrorShownChars) + QStringLiteral("...");
    return errCode;
}

void CWPageEcuReprogram::reprogramStoppedAction(bool succeed, QString errCode)
{
    selectRunningItem();
    if (!m_selectedItem || m_selectedItem->getPath() != m_manager.currentRequest().path) {
        // The run's package is no longer listed (a selected row of another
        // package is not the run's); the run has ended all the same.
        ZLOG() << "CWPageEcuReprogram::reprogramStoppedAction nullptr";
        endAnnouncedRun();
        return;
    }
    if (!succeed) {
        // A failure is reported as a notice naming the selected package, which selectRunningItem
        // has just made the running one.
        m_popup->setText(tr("Error\n- Name : %1\n- Version : %2\n- Error Code : %3")
                             .arg(m_selectedItem->getName(), m_selectedItem->getVersion(), shortErrorCode(errCode)));
        m_popup->setYesEnabled(false);
        m_popup->showPopup();
        m_popup->raise();
    }
    // The run has added its history line, unless the store could not write
    // it: the store's record says whether the package has a history now.
    m_selectedItem->setHistoryEnabled(m_manager.reprogInfoMap().value(m_selectedItem->getPath()).hasHistory);
    endAnnouncedRun();
}

void CWPageEcuReprogram::reprogramCalceled()
{
    endAnnouncedRun();
}

// ---- Delete ---------------------------------------------------------------------

void CWPageEcuReprogram::itemLongPressed(QListWidgetItem* selectedItem)
{
    if (!selectedItem)
        return;
    // No package can be deleted during a run.
    if (m_manager.getState() == EcuReprogramManager::kStateRunning) {
        showToast(tr("Please remove the item after reprogramming is done"));
        return;
    }
    auto* row = qobject_cast<CWEcuReprogListItem*>(m_reprogList->itemWidget(selectedItem));
    if (!row)
        return;
    // The question names the held package, whatever the selection becomes
    // before the answer.
    m_deletePath = row->getPath();
    m_popupState = kPopupDelete;
    showQuestion(kAskDelete, true);
}

void CWPageEcuReprogram::delReprogData()
{
    // The path is taken and then cleared, so a second confirmation of the same question does
    // nothing.
    if (m_deletePath.isEmpty()) {
        ZLOG() << "CWPageEcuReprogram::delReprogData nullptr";
        return;
    }
    const QString path = m_deletePath;
    m_deletePath.clear();
    m_currentContentsItem = nullptr;
    {
        const QSignalBlocker blocker(m_reprogList);
        // Signals are blocked so that removing the selected row does not run itemChanged on a
        // neighbouring row.
        for (int row = 0; row < m_reprogList->count(); ++row) {
            CWEcuReprogListItem* packageRow = packageRowAt(row);
            if (packageRow->getPath() != path)
                continue;
            if (packageRow == m_selectedItem)
                m_selectedItem = nullptr;
            QListWidgetItem* item = m_reprogList->item(row);
            delete packageRow;
            delete item;
            break;
        }
    }
    // Its reprogInfoUpdated() rebuilds the package list before it returns.
    m_manager.delReprogData(path);
    // After the rebuild, the first package is selected and its menus are shown. An empty list is
    // left with no selection.
    if (m_reprogList->count() > 0) {
        m_selectedItem = packageRowAt(0);
        {
            const QSignalBlocker blocker(m_reprogList);
            m_reprogList->setCurrentRow(0);
        }
        updateContentsList();
    }
}

// ---- History and logs -----------------------------------------------------------

void CWPageEcuReprogram::showEcuFileHistory()
{
    auto* row = qobject_cast<CWEcuReprogListItem*>(sender());
    if (!row)
        return;
    // The row that asked for its history becomes the selection and its menus are listed. The
    // list's current row is not moved.
    m_selectedItem = row;
    updateContentsList();
    m_history->show(CWEcuReprogramHistory::kModeHistory,
                    EcuReprogramManager::getReprogFolderPath(row->getPath()) + QStringLiteral("/history.log"));
    // CWEcuReprogramHistory::show(int, QString) hides QWidget::show() by name, so the widget's own
    // show has to be called explicitly.
    m_history->QWidget::show();
    m_history->raise();
}

void CWPageEcuReprogram::showMenuLog()
{
    auto* row = qobject_cast<CWEcuReprogContentsListItem*>(sender());
    if (!row)
        return;
    // Without a selected package there is no folder: the viewer shows only
    // its header.
    const QString folder = getReprogFolderPath();
    // The log lies in the selected package's folder, named after the menu id. For example, menu 3
    // gives "<folder>/3.log".
    const QString path = folder.isEmpty() ? QString()
                                          : folder + QLatin1Char('/') + QString::number(row->getMenuId()) + ".log";
    m_history->show(CWEcuReprogramHistory::kModeMenuLog, path);
    m_history->QWidget::show();
    m_history->raise();
}

// ---- Import and server request --------------------------------------------------

void CWPageEcuReprogram::copyReprogData()
{
    // The archives are unpacked off this thread: the overlay's animation and
    // its count go on, and the button stays off until the import has ended,
    // so one tap imports once.
    if (m_manager.isImporting())
        return;
    ui->btnCopyData->setEnabled(false);
    ORVA::getInstance()->setLoadingState(true, tr("importing data"));
    // When startImport returns false, no import is running, so the overlay and the button are
    // restored here. Otherwise importFinished restores them.
    if (!m_manager.startImport(EcuReprogramManager::removableDevices(), EcuReprogramManager::kSourceSd)) {
        ORVA::getInstance()->setLoadingState(false, QString());
        ui->btnCopyData->setEnabled(true);
    }
}

void CWPageEcuReprogram::importProgress(int done, int total)
{
    // Each progress report replaces the overlay's text.
    ORVA::getInstance()->setLoadingState(true, importProgressText(done, total));
}

void CWPageEcuReprogram::importFinished()
{
    ORVA::getInstance()->setLoadingState(false, QString());
    ui->btnCopyData->setEnabled(true);
    const EcuReprogramManager::ImportSummary& summary = m_manager.lastImport();
    const QString message = importMessage(summary);
    if (summary.refused.isEmpty()) {
        showToast(message);
        return;
    }
    // One line per refused file does not fit a toast: the page-sized viewer
    // shows the summary until a touch closes it.
    m_history->showText(QLatin1String(kImportFinished), message.section(QLatin1Char('\n'), 1));
    m_history->QWidget::show();
    m_history->raise();
}

QString CWPageEcuReprogram::importProgressText(int done, int total)
{
    // Without a total the count is left out. For example, done 2 and total 5 give "importing data
    // (2/5)", while total 0 gives only "importing data".
    if (total <= 0)
        return tr("importing data");
    return tr("importing data") + QStringLiteral(" (%1/%2)").arg(done).arg(total);
}

QString CWPageEcuReprogram::importMessage(const EcuReprogramManager::ImportSummary& summary)
{
    // The first line is always kImportFinished, which importFinished relies on when it cuts the
    // message.
    QStringList lines{QLatin1String(kImportFinished)};
    // When no archive was found, the message is those two lines and nothing else.
    if (summary.found == 0) {
        lines << tr("No ECU package (.zip) on the SD card or USB stick");
        return lines.join(QLatin1Char('\n'));
    }
    lines << tr("Imported: %1").arg(summary.imported);
    if (!summary.alreadyStored.isEmpty()) {
        QStringList names = summary.alreadyStored;
        names.removeDuplicates();  // the same package on the card and on a stick
        lines << tr("Already stored, not imported again: %1").arg(names.join(QStringLiteral(", ")));
    }
    if (!summary.refused.isEmpty()) {
        lines << tr("Refused: %1").arg(summary.refused.size());
        // Each refused file gets one indented line, giving its name and the reason.
        for (const EcuReprogramManager::RefusedArchive& refused : summary.refused)
            lines << QStringLiteral("  %1: %2").arg(refused.file, refused.reason);
    }
    return lines.join(QLatin1Char('\n'));
}

void CWPageEcuReprogram::btnReqEcuFileClicked()
{
    // The overlay stays on until updateList, noEcuReprogramData, ecuDownloadFailed or the timer
    // ends the wait.
    ORVA::getInstance()->setLoadingState(true, tr("Downloading ECU Reprogramming data"));
    m_manager.requestEcuReprogData();
    // QTimer::start restarts a wait that is already running, so a second tap gives the full time
    // again.
    m_downloadTimer->start();
}

void CWPageEcuReprogram::stopDownloadWait()
{
    // Only a pending wait owns the overlay; a list refresh at any other time
    // leaves another page's overlay alone.
    if (!m_downloadTimer->isActive())
        return;
    m_downloadTimer->stop();
    ORVA::getInstance()->setLoadingState(false, QString());
}

void CWPageEcuReprogram::downloadFailed()
{
    stopDownloadWait();
    // The timer ran out, so the server connection is closed and the user is told the download
    // failed.
    m_manager.closeServerConnection();
    showToast(tr("Download failed"));
}

void CWPageEcuReprogram::noEcuReprogramData()
{
    // A server with nothing to send ends the wait without a toast.
    stopDownloadWait();
}

void CWPageEcuReprogram::ecuDownloadFailed()
{
    // Only a wait of this page's own: a toast that names what failed, at
    // once rather than when the wait runs out.
    if (!m_downloadTimer->isActive())
        return;
    stopDownloadWait();
    m_manager.closeServerConnection();
    showToast(tr("ECU package download failed: server not reachable"));
}
