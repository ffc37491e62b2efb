/*
 * Fills the eight rows of the CAN/LIN module page from the status block and the policy.
 * updatePart() finds the module by id among the extension slots and reads its channel count, bus
 * loads and logged bytes. It takes each row's collection scope from channelScopes() and writes the
 * row through setRow(). The constructor looks up the row cells by object name once and starts
 * every row empty.
 */
#include "gui/status/cwextcaninfo.h"

#include "gui/controls/retranslation.h"
#include "services/orva.h"
#include "services/viewerlog.h"
#include "engine/policy/policy_info.h"
#include "gui/status/extmodulenames.h"
#include "zavControl/zavcontroller.h"

#include "ui_cwextcaninfo.h"

#include <QEvent>

namespace {

constexpr std::uint64_t kBytesPerMebibyte = 1048576;
constexpr int kBusLoadTenthsPerPercent = 10;
// The scope a row shows when no CAN registration in the policy names its channel.
constexpr int kScopeNone = 2;
const char kCanModuleType[] = "CAN";  // the policy's ModuleType of a CAN/LIN module

}  // namespace

CWExtCanInfo::CWExtCanInfo(QWidget* parent) : IExtModulePage(parent), ui(new Ui::CWExtCanInfo)
{
    ui->setupUi(this);
    for (int row = 0; row < kRows; ++row) {
        const QString suffix = QString::number(row + 1);
        m_rows[row].channel = findChild<QPushButton*>(QStringLiteral("labItem_ch_") + suffix);
        m_rows[row].size = findChild<QPushButton*>(QStringLiteral("labItem_size_") + suffix);
        m_rows[row].rate = findChild<QPushButton*>(QStringLiteral("labItem_rate_") + suffix);
        m_rows[row].mode = findChild<QPushButton*>(QStringLiteral("labItem_mode_") + suffix);
        Q_ASSERT(m_rows[row].channel && m_rows[row].size && m_rows[row].rate && m_rows[row].mode);
        clearRow(row);
    }
}

void CWExtCanInfo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        QList<QWidget*> cells;
        for (const RowCells& row : m_rows)
            cells << row.channel << row.size << row.rate << row.mode;
        // All four cells of every row keep their text through the retranslation.
        zav::gui::retranslateKeeping(cells, [this] { ui->retranslateUi(this); });
    }
    IExtModulePage::changeEvent(event);
}

CWExtCanInfo::~CWExtCanInfo()
{
    delete ui;
}

std::array<int, CWExtCanInfo::kRows> CWExtCanInfo::channelScopes() const
{
    std::array<int, kRows> scopes;
    // With no policy record every row keeps kScopeNone.
    scopes.fill(kScopeNone);
    const std::shared_ptr<const PolicyInfoRecord> policy = ORVA::getPolicyInfo()->getRecord();
    if (!policy)
        return scopes;
    const std::map<int, CollectionExMessageInfo> registrations = policy->getCollectionExRegistInfo();
    for (const auto& registration : registrations) {
        if (registration.second.getModuleType() != kCanModuleType)
            continue;
        for (const auto& channel : registration.second.getCollectionExMessageChannels()) {
            // Policy channel numbers 11 to 18 map to rows 0 to 7, and any other number is ignored.
            // If two CAN registrations name the same channel, the one met later in the map's key
            // order wins.
            const int row = channel.first - kFirstChannel;
            if (row >= 0 && row < kRows)
                scopes[row] = channel.second.getCollectionType();
        }
    }
    return scopes;
}

void CWExtCanInfo::updatePart(int id, int type)
{
    Q_UNUSED(type)  // the slot's own type decides
    for (int slot = 0; slot < kExtModuleSlots; ++slot) {
        const std::optional<EXT_MODULE_INFO_s> module = ZAVController::getExtModuleInfo(slot);
        // Every slot holding this id is handled; slots with another id or no module are passed
        // over.
        if (!module || module->id != std::uint32_t(id))
            continue;
        if (module->type != EXT_MODULE_CANLIN) {
            ZLOG() << "Can Wrong type : " << module->type;
            continue;
        }
        const std::array<int, kRows> scopes = channelScopes();
        // The table has eight rows; a module reporting more fills them all.
        const int count = int(qMin<std::uint32_t>(module->channelCount, kRows));
        for (int row = 0; row < count; ++row) {
            CanRowData data;
            if (row < kCanRows) {
                data.name = QStringLiteral("CAN%1").arg(row + 1);
                // canLoad is divided by 10 to turn tenths of a percent into percent; LIN rows have
                // no bus load and show "-".
                data.rate = module->canLoad[row] / kBusLoadTenthsPerPercent;
            } else {
                data.name = QStringLiteral("LIN%1").arg(row - kCanRows + 1);
                data.rate = -1;
            }
            // int() drops the fraction, so a channel under 1 MiB shows 0MB and one at 1.5 MiB
            // shows 1MB.
            data.size = int(ZAVController::getChannelBytes(kFirstChannel + row) / kBytesPerMebibyte);
            data.scope = scopes[row];
            setRow(row, data);
        }
    }
}

void CWExtCanInfo::setRow(int row, const CanRowData& data)
{
    if (row < 0 || row >= kRows)
        return;
    RowCells& cells = m_rows[row];
    cells.channel->setText(data.name);
    cells.size->setText(QString::number(data.size) + QStringLiteral("MB"));
    // The 'g' format with six significant digits drops trailing zeros, so 12.0 shows as "12%".
    cells.rate->setText(data.rate == -1 ? QStringLiteral("-") : QString::number(data.rate, 'g', 6) + QLatin1Char('%'));
    // A collection type without a scope name shows an empty mode.
    const bool known = data.scope >= 0 && data.scope < kCollectionScopeCount;
    cells.mode->setText(known ? QString::fromLatin1(COLLECTION_SCOPE_NAME[data.scope]) : QString());
}

void CWExtCanInfo::clearRow(int row)
{
    if (row < 0 || row >= kRows)
        return;
    for (QPushButton* cell : {m_rows[row].channel, m_rows[row].size, m_rows[row].rate, m_rows[row].mode})
        cell->setText(QString());
}
