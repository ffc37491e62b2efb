/*
 * Backs the vehicle selection page. VehicleSelection's widget-free rules decide filtering, keyword
 * acceptance and whether Apply rewrites the policy, while CWPagePolicySetting drives the table,
 * the keyword chips and the download. Keys come from ORVA's VehicleInfo into m_allKeys, are
 * narrowed by m_keywords into m_shownKeys, and fillTable turns each shown key into one model row,
 * so row r maps to m_shownKeys[r]. A download clears the info, sends a SyncProtocol request and
 * starts a 30-second timer that progress rearms; success ends in showVehicleList, failure or
 * timeout in downloadFailed.
 */
#include "gui/settings/cwpagepolicysetting.h"

#include "gui/settings/cwpagepolicysettingsearchbox.h"
#include "gui/settings/cwinputvehicleinfopopup.h"
#include "gui/popup/cwmsgpopup.h"
#include "services/orva.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "sync/syncprotocol.h"
#include "ui_cwpagepolicysetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

namespace {

constexpr int kColumnWidths[] = {320, 300, 316};
constexpr int kCellRowThreshold = 1000;  // larger lists let the event loop run while they fill
// Stored VehcleInfoData parts.
constexpr int kStoredField1 = 0;
// Field5 sits at index 2 of the split stored value (Field1, Field3, Field5, Field4).
constexpr int kStoredField5 = 2;

}  // namespace

void CItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The brushes are built once and shared by every paint call; alpha 100 keeps the fill
    // translucent, and save/restore keeps pen and font changes from leaking into the next cell.
    static const QBrush kSelected(QColor(200, 200, 200, 100));
    static const QBrush kNormal(QColor(255, 255, 255, 100));
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->fillRect(option.rect, (option.state & QStyle::State_Selected) ? kSelected : kNormal);
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QStringList VehicleSelection::filterKeys(const QStringList& keys, const QStringList& keywords)
{
    // No keywords shows every key unchanged; otherwise a key stays only if it contains every
    // keyword, e.g. keys "Sonata 2020" and "Avante 2020" with keywords {"2020", "son"} keep just
    // the first.
    if (keywords.isEmpty())
        return keys;
    QStringList shown;
    for (const QString& key : keys) {
        bool all = true;
        for (const QString& keyword : keywords)
            all = all && key.contains(keyword, Qt::CaseInsensitive);
        if (all)
            shown.append(key);
    }
    return shown;
}

bool VehicleSelection::policyMustBeRewritten(const QString& storedVehicleData, const QString& field5)
{
    // KeepEmptyParts keeps field positions fixed, and an empty stored value splits into one empty
    // part, so at(0) is always valid. It is rewritten when the stored Field5 differs, when Field1
    // is "PC", or when nothing is stored; a non-empty stored value with fewer than three parts and
    // another Field1 is not rewritten.
    const QStringList stored = storedVehicleData.split(kVehicleKeySeparator, Qt::KeepEmptyParts);
    return (stored.size() > kStoredField5 && stored.at(kStoredField5) != field5) ||
           stored.at(kStoredField1) == QLatin1String("PC") || (stored.size() == 1 && stored.at(0).isEmpty());
}

bool VehicleSelection::keywordAccepted(const QStringList& keywords, const QString& keyword)
{
    // Rejects a fourth keyword, and one an existing keyword already contains: with "Sonata" in
    // force, "son" is refused since it would narrow nothing, while "Sonata 2" is accepted.
    if (keywords.size() >= CWPagePolicySetting::kMaxKeywords)
        return false;
    for (const QString& existing : keywords)
        if (existing.contains(keyword, Qt::CaseInsensitive))
            return false;
    return true;
}

CWPagePolicySetting::CWPagePolicySetting(QWidget* parent)
    : CWObservedPage(PAGE_POLICY_SETTING, parent), ui(new Ui::CWPagePolicySetting), m_inputPopup(nullptr),
      m_msgPopup(nullptr), m_errorPopup(nullptr), m_downloadTimer(new QTimer(this)),
      m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    m_keywordRow = ui->horizontalLayout;
    m_tableView = ui->tableView;
    // Says why the table is empty and what to do.
    m_emptyNotice = new QLabel(m_tableView);
    m_emptyNotice->setObjectName(QStringLiteral("labEmptyList"));
    // Inset 40 pixels on each side of the table's rectangle as it is at construction.
    m_emptyNotice->setGeometry(m_tableView->rect().adjusted(40, 40, -40, -40));
    m_emptyNotice->setAlignment(Qt::AlignCenter);
    m_emptyNotice->setWordWrap(true);
    m_emptyNotice->setStyleSheet(QStringLiteral("background:transparent; color:rgb(200,205,214);"));
    m_emptyNotice->hide();

    m_inputPopup = new CWInputVehicleInfoPopup(this);
    m_inputPopup->hide();
    m_msgPopup = new CWMsgPopup(this);
    m_msgPopup->setInterval(kMessageMs);
    m_msgPopup->hide();
    m_errorPopup = new CWMsgPopup(this);
    m_errorPopup->setInterval(kErrorMs);
    m_errorPopup->hide();
    m_downloadTimer->setInterval(kDownloadTimeoutMs);

    connect(this, &IPage::swipe_any, this, &CWPagePolicySetting::swiped);
    connect(ui->btnApply, &QPushButton::clicked, this, &CWPagePolicySetting::btnApplyClicked);
    connect(ui->btnRefresh, &QPushButton::clicked, this, &CWPagePolicySetting::btnRefreshClicked);
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &CWPagePolicySetting::onSearchTextChanged);
    connect(ui->btnSearch, &QPushButton::clicked, this, &CWPagePolicySetting::onSearchBtnClicked);
    connect(m_tableView, &QTableView::clicked, this, &CWPagePolicySetting::onListSelected);
    // The message popup's timeout, which follows Apply's message, is what leaves the page, through
    // policyUpdated.
    connect(m_msgPopup, &CWMsgPopup::timeout, this, &CWPagePolicySetting::policyUpdated);
    connect(m_inputPopup, &CWInputVehicleInfoPopup::requestVehicleInfo, this, &CWPagePolicySetting::reqVehicleInfo);
    connect(m_downloadTimer, &QTimer::timeout, this, &CWPagePolicySetting::downloadFailed);
    SyncProtocol* sync = SyncProtocol::getInstance();
    connect(sync, &SyncProtocol::requestFailed, this, &CWPagePolicySetting::syncRequestFailed);
    connect(sync, &SyncProtocol::downloadFinished, this, &CWPagePolicySetting::vehicleInfoUpdate);
    connect(sync, &SyncProtocol::downloading, this, &CWPagePolicySetting::restartDownTimer);
    // Queued, so the loaded handler runs from the event loop after loadVehicleInfo returns, not
    // inside it.
    connect(ORVA::getVehicleInfo(), &VehicleInfo::loadFinished, this, &CWPagePolicySetting::vehicleInfoLoaded,
            Qt::QueuedConnection);

    m_noSelection = false;
    setUpdatesEnabled(false);
}

CWPagePolicySetting::~CWPagePolicySetting()
{
    delete ui;
}

QList<CWPagePolicySettingSearchBoxWidget*> CWPagePolicySetting::chips() const
{
    QList<CWPagePolicySettingSearchBoxWidget*> result;
    // Only chip widgets are collected; spacers and other items in the row yield none. Chips are
    // inserted at index 0, so the list runs newest first.
    for (int i = 0; i < m_keywordRow->count(); ++i)
        if (auto* chip = qobject_cast<CWPagePolicySettingSearchBoxWidget*>(m_keywordRow->itemAt(i)->widget()))
            result.append(chip);
    return result;
}

void CWPagePolicySetting::enter(EN_PAGES previous)
{
    CWObservedPage::enter(previous);  // widget updates on; the shell's observer
    m_previousPage = previous;
    showVehicleList();
}

void CWPagePolicySetting::leave()
{
    CWObservedPage::leave();
}

void CWPagePolicySetting::retranslate()
{
    ui->retranslateUi(this);
    updateEmptyNotice();
    m_msgPopup->retranslate();
    m_errorPopup->retranslate();
    m_inputPopup->retranslate();
}

void CWPagePolicySetting::setLoading(bool on, const QString& text)
{
    ORVA::getInstance()->setLoadingState(on, text);
}

void CWPagePolicySetting::showVehicleList()
{
    m_msgPopup->hide();
    // With the list already loaded, the existing m_allKeys is refiltered and shown at once;
    // otherwise the load finishes in vehicleInfoLoaded, and fillTable clears the loading state.
    if (ORVA::getVehicleInfo()->isLoaded()) {
        applyKeywordFilter();
        selectActiveVehicle();
        return;
    }
    setLoading(true, tr("Loading vehicle info"));
    ORVA::loadVehicleInfo();
}

void CWPagePolicySetting::vehicleInfoLoaded(bool result)
{
    // The result is ignored: reloadKeys leaves both key lists empty when nothing is loaded, and
    // the empty notice then asks for a download.
    Q_UNUSED(result);
    m_msgPopup->closePopup();
    reloadKeys();
    applyKeywordFilter();
    selectActiveVehicle();
}

void CWPagePolicySetting::reloadKeys()
{
    // Lists and model are emptied first, so a failed or pending load leaves an empty table rather
    // than stale rows.
    m_allKeys.clear();
    m_shownKeys.clear();
    m_model->clear();
    VehicleInfo* info = ORVA::getVehicleInfo();
    if (info->isLoaded()) {
        m_allKeys = info->getKeys();
        m_shownKeys = m_allKeys;
    }
    m_model->setColumnCount(3);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void CWPagePolicySetting::applyKeywordFilter()
{
    m_shownKeys = VehicleSelection::filterKeys(m_allKeys, m_keywords);
}

void CWPagePolicySetting::fillTable()
{
    // The model is detached while rows are added so the view does not react to each append, and
    // reattached after.
    m_tableView->setModel(nullptr);
    setLoading(true, tr("Loading vehicle info list"));
    m_model->clear();
    m_model->setColumnCount(3);
    const int count = m_shownKeys.size();
    // For example, 5000 keys give a step of 50, so events other than user input are processed 100
    // times during the fill; 1000 keys or fewer never yield.
    const int step = count > kCellRowThreshold ? count / 100 : 0;
    for (int row = 0; row < count; ++row) {
        if (step > 0 && row % step == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A key fills three cells: value() gives an empty string for a missing part, parts past
        // the third are dropped, and each cell gets two leading spaces.
        const QStringList parts = m_shownKeys.at(row).split(kVehicleKeySeparator, Qt::KeepEmptyParts);
        QList<QStandardItem*> cells;
        for (int column = 0; column < 3; ++column)
            cells.append(new QStandardItem(QStringLiteral("  ") + parts.value(column)));
        m_model->appendRow(cells);
    }
    setLoading(false, QString());
    m_tableView->setModel(m_model);
    for (int column = 0; column < 3; ++column)
        m_tableView->setColumnWidth(column, kColumnWidths[column]);
    updateEmptyNotice();
}

void CWPagePolicySetting::updateEmptyNotice()
{
    if (!m_shownKeys.isEmpty()) {
        m_emptyNotice->hide();
        return;
    }
    // The refresh button's own text is inserted so the hint follows the current language.
    if (m_allKeys.isEmpty())
        m_emptyNotice->setText(tr("No vehicle list has been downloaded yet.\n"
                                  "Tap \"%1\" to download it from the collection server.")
                                   .arg(ui->btnRefresh->text().simplified()));
    else
        m_emptyNotice->setText(tr("No vehicle matches the search keywords."));
    m_emptyNotice->show();
    // raise keeps the label above the table's viewport, its sibling inside the table.
    m_emptyNotice->raise();
}

void CWPagePolicySetting::installDelegate()
{
    // A new delegate is installed on every refresh; the previous one is deleted later only when
    // the table is its parent, so one owned elsewhere is left alone.
    QAbstractItemDelegate* old = m_tableView->itemDelegate();
    m_tableView->setItemDelegate(new CItemDelegate(m_tableView));
    if (old && old->parent() == m_tableView)
        old->deleteLater();
}

void CWPagePolicySetting::refreshTable()
{
    fillTable();
    installDelegate();
}

void CWPagePolicySetting::selectActiveVehicle()
{
    const QString active = ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo).toString();
    refreshTable();
    // An empty setting, or an active key hidden by the keywords, selects nothing.
    const int row = active.isEmpty() ? -1 : m_shownKeys.indexOf(active);
    if (row < 0)
        return;
    m_tableView->selectRow(row);
    m_tableView->verticalScrollBar()->setValue(row);
}

void CWPagePolicySetting::onSearchTextChanged(const QString& text)
{
    m_searchText = text;
}

void CWPagePolicySetting::onSearchBtnClicked()
{
    if (m_searchText.isEmpty())
        return;
    const QString keyword = m_searchText;
    // Only the new keyword is applied, to the keys already shown; this equals refiltering
    // m_allKeys by all keywords while m_shownKeys holds that result. A refused keyword still
    // clears the field.
    if (VehicleSelection::keywordAccepted(m_keywords, keyword)) {
        m_keywords.append(keyword);
        m_shownKeys = VehicleSelection::filterKeys(m_shownKeys, {keyword});
        addKeywordChip(keyword);
        refreshTable();
    }
    m_searchText.clear();
    ui->lineEdit->clear();
}

void CWPagePolicySetting::addKeywordChip(const QString& text)
{
    auto* chip = new CWPagePolicySettingSearchBoxWidget(this);
    chip->setText(text);
    chip->show();
    connect(chip, &CWPagePolicySettingSearchBoxWidget::btnDelete, this, &CWPagePolicySetting::onDeleteBtnClicked);
    // Index 0 puts the newest chip first in the row, while m_keywords keeps the oldest first.
    m_keywordRow->insertWidget(0, chip);
    m_keywordRow->update();
}

void CWPagePolicySetting::onDeleteBtnClicked(CWPagePolicySettingSearchBoxWidget* chip)
{
    m_keywords.removeOne(chip->getText());
    m_keywordRow->removeWidget(chip);
    chip->hide();
    // The chip is inside its own button's click handler: destroy it later.
    chip->deleteLater();
    // Rebuilt from m_allKeys, since removing a keyword can widen the list.
    applyKeywordFilter();
    refreshTable();
    m_keywordRow->update();
}

void CWPagePolicySetting::onListSelected(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void CWPagePolicySetting::btnRefreshClicked()
{
    // The popup asks for a query; its requestVehicleInfo signal leads to reqVehicleInfo and the
    // download.
    m_inputPopup->showPopup();
}

void CWPagePolicySetting::reqVehicleInfo(const QString& query)
{
    SyncProtocol::getInstance()->setQuery(query);
    startDownload();
}

// The stored vehicleInfo.xml stays until the sync client replaces it with a
// complete new list, so a failed download loses nothing: the table empties
// now, and the next visit loads the old list again.
void CWPagePolicySetting::startDownload()
{
    ORVA::getVehicleInfo()->clear();
    reloadKeys();
    setLoading(true, tr("Downloading vehicle info"));
    SyncProtocol::getInstance()->sendRequest(DATA_INFO_REQ);
    startDownTimer();
}

void CWPagePolicySetting::startDownTimer()
{
    m_downloadTimer->start();
}

void CWPagePolicySetting::restartDownTimer()
{
    // Each progress signal restarts the 30-second window, but only while this page's download is
    // pending, so progress of other requests never arms it.
    if (m_downloadTimer->isActive())
        m_downloadTimer->start();
}

void CWPagePolicySetting::vehicleInfoUpdate()
{
    // Stopping the timeout first keeps a late tick from reporting failure; showVehicleList then
    // lists or reloads the new data.
    m_downloadTimer->stop();
    if (m_msgPopup->isVisible())
        m_msgPopup->closePopup();
    showVehicleList();
}

void CWPagePolicySetting::syncRequestFailed(int msgId)
{
    // The sync client serves the ECU page too: only a failure of this page's
    // own request, while it waits for it, is this page's.
    if (msgId != DATA_INFO_REQ || !m_downloadTimer->isActive())
        return;
    downloadFailed();
}

void CWPagePolicySetting::downloadFailed()
{
    // Reached from the timer or a matching sync failure; stopping the timer marks the request as
    // no longer pending, so a later failure signal for it is ignored.
    m_downloadTimer->stop();
    SyncProtocol::getInstance()->cancelRequest(DATA_INFO_REQ);
    setLoading(false, QString());
    // A popup already on screen is not restarted, and none is shown while the page is hidden.
    if (m_errorPopup->isVisible() || !isVisible())
        return;
    m_errorPopup->setText(tr("Download failed"));
    m_errorPopup->setInterval(kErrorMs);
    m_errorPopup->showPopup();
}

void CWPagePolicySetting::btnApplyClicked()
{
    // Without a selection model (no model set yet) the selection counts as empty.
    const QModelIndexList selected = m_tableView->selectionModel() ? m_tableView->selectionModel()->selectedRows()
                                                                   : QModelIndexList();
    if (selected.isEmpty()) {
        m_msgPopup->setText(tr("The selected item does not exist.\nPlease select an item."));
        m_msgPopup->showPopup();
        // Tells policyUpdated that the coming popup timeout must keep the page open for another
        // choice.
        m_noSelection = true;
        return;
    }
    const int row = selected.first().row();
    // Guards against a selected row that no longer exists in m_shownKeys.
    if (row < 0 || row >= m_shownKeys.size())
        return;
    const QString key = m_shownKeys.at(row);
    m_noSelection = false;
    // The active vehicle is stored on every Apply, even when its policy stays.
    ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo, key);

    VehicleInfo* info = ORVA::getVehicleInfo();
    if (info->isLoaded()) {
        const VehicleInfoRecord record = info->getRecord(key);
        const QString stored = ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData).toString();
        // Policy file, engine data removal and vehicleChanged follow only when the stored identity
        // changes; reapplying the same vehicle writes nothing more.
        if (VehicleSelection::policyMustBeRewritten(stored, record.getField5())) {
            ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData, record.appliedData());
            ORVA::createPolicyFile(record.getField1(), record.getField3(), record.getField5());
            ORVA::removeEngineDataFiles();
            emit vehicleChanged();
        }
    }
    ORVA::setPolicyKind(kPolicyOfVehicle);
    m_msgPopup->setText(tr("Policy file has been set \nto the selected vehicle."));
    m_msgPopup->showPopup();
}

void CWPagePolicySetting::policyUpdated()
{
    noteCall(QStringLiteral("policyUpdated"));
    // A timeout after the "select an item" message clears the flag and stays; after a successful
    // Apply the page closes.
    if (m_noSelection) {
        m_noSelection = false;
        return;
    }
    // Opened from launch, the page returns to the menu; from anywhere else, to the settings page.
    emit reqChangePage(m_previousPage == PAGE_LAUNCH ? PAGE_MENU : PAGE_SETTING);
}

void CWPagePolicySetting::swiped()
{
    emit reqChangePage(PAGE_MENU);
}
