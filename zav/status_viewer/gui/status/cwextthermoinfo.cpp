/*
 * Fills the eight rows of the thermo module page from the module's channel data and its
 * status-block entry. For each channel, updatePart() works out whether collection is enabled and
 * whether a value came in. setUiInfo() then writes the checkbox, value and unit, and formats the
 * value by the page type.
 */
#include "gui/status/cwextthermoinfo.h"

#include "datahub/datamanager.h"
#include "gui/controls/retranslation.h"
#include "services/viewerlog.h"
#include "gui/images/status/statusresources.h"
#include "zavControl/zavcontroller.h"

#include "ui_cwextthermoinfo.h"

#include <QCheckBox>
#include <QEvent>

#include <cmath>

namespace {

constexpr double kZeroBelow = 0.0001;
constexpr int kThermocoupleDecimals = 1;
constexpr int kAnalogDecimals = 3;

}  // namespace

CWExtThermoInfo::CWExtThermoInfo(QWidget* parent) : IExtModulePage(parent), ui(new Ui::CWExtThermoInfo)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    for (int row = 0; row < kRows; ++row) {
        const QString suffix = QString::number(row + 1);
        m_rows[row].channel = findChild<QPushButton*>(QStringLiteral("labItem_ch_") + suffix);
        m_rows[row].collect = findChild<QCheckBox*>(QStringLiteral("chkCollectStatus_") + suffix);
        m_rows[row].value = findChild<QPushButton*>(QStringLiteral("labItem_value_") + suffix);
        m_rows[row].unit = findChild<QPushButton*>(QStringLiteral("labItem_unit_") + suffix);
        Q_ASSERT(m_rows[row].channel && m_rows[row].collect && m_rows[row].value && m_rows[row].unit);
        clearRow(m_rows[row]);
    }
}

void CWExtThermoInfo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        QList<QWidget*> cells;
        for (const ThermoInfoUi& row : m_rows)
            cells << row.channel << row.value << row.unit;
        zav::gui::retranslateKeeping(cells, [this] { ui->retranslateUi(this); });
    }
    IExtModulePage::changeEvent(event);
}

CWExtThermoInfo::~CWExtThermoInfo()
{
    delete ui;
}

void CWExtThermoInfo::updatePart(int id, int type)
{
    const ExtModuleData group = DataManager::getInstance()->getExtModuleData(id);
    const std::optional<EXT_MODULE_INFO_s> module = ZAVController::findExtModule(std::uint32_t(id));
    // An unknown module leaves the rows as they are; a known module with no channel data empties
    // them all.
    if (!module) {
        ZLOG() << "module info does not exist";
        return;
    }
    if (group.channels.isEmpty()) {
        for (const ThermoInfoUi& row : m_rows)
            clearRow(row);
        return;
    }
    for (int channel = 0; channel < kRows; ++channel) {
        ThermoInfoData data;
        data.name = QString::number(channel);
        // A channel is enabled only with both its mask bit set and an index below the channel
        // count; e.g. mask 0b101 with count 2 enables channel 0 only.
        data.enabled = (module->channelMask & (1u << channel)) != 0 && std::uint32_t(channel) < module->channelCount;
        // Channel data is looked up by the same index, 0 to 7, that the row uses.
        const auto entry = group.channels.constFind(channel);
        if (entry != group.channels.constEnd()) {
            data.reported = true;
            data.unit = entry.value().unit();
            data.value = entry.value().value();
        }
        setUiInfo(m_rows[channel], data, type);
    }
}

void CWExtThermoInfo::setUiInfo(const ThermoInfoUi& row, const ThermoInfoData& data, int type)
{
    row.collect->setChecked(data.enabled);
    // A channel the module sent no value for shows none: an empty cell, not
    // a reading of 0.
    if (!data.reported) {
        row.value->setText(QString());
        row.unit->setText(QString());
        return;
    }
    QString text;
    if (std::fabs(data.value) < kZeroBelow) {
        text = QStringLiteral("0");
    } else if (type == 0 || type == 1) {
        // Type 0 shows one decimal and type 1 shows three, so 23.456 reads "23.5" or "23.456"; a
        // value under 0.0001 in magnitude reads "0" for any type.
        text = QString::number(data.value, 'f', type == 0 ? kThermocoupleDecimals : kAnalogDecimals);
    } else {
        // An unknown type leaves the value and unit cells as they were; only the checkbox has been
        // updated.
        ZLOG() << QStringLiteral("(%1)unknown type : %2").arg(QStringLiteral("CWExtThermoInfo::setUiInfo")).arg(type);
        return;
    }
    row.value->setText(text);
    row.unit->setText(data.unit);
}

void CWExtThermoInfo::clearRow(const ThermoInfoUi& row)
{
    // A cleared row also shows collection as off.
    row.collect->setChecked(false);
    row.value->setText(QString());
    row.unit->setText(QString());
}
