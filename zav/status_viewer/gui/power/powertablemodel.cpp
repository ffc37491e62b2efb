/*
 * Turns the power messages of CAN channel 5 into a list of loads, keeps the per-load settings
 * table in step with that list, and builds from both the engine's load configuration and each
 * refresh of the load table. collectPowerLoads gives the walk order; fillNewLoadSettings fills
 * empty settings entries by their position in that order, and applyDomainTypes sets their types
 * from the power-sensing domains. buildLoadConfig and writeLoadConfig pass the settings to the
 * engine through ZAVController, and buildPowerSnapshot reads the loads' figures back from it for
 * DataModel::setRows to show sorted.
 */
#include "gui/power/powertablemodel.h"

#include "datahub/powersensingtables.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <algorithm>

namespace {

double numberOf(const QString& text)
{
    // Text that is not a number, such as kNotMeasured, counts as 0, so unmeasured rows sort and
    // share as zero.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// A cycle code above this becomes "off".
constexpr int kMaxCycleCode = 9;

}  // namespace

bool PowerTableRow::operator<(const PowerTableRow& other) const
{
    // The comparison is reversed, so std::sort puts the highest average first; rows with equal
    // averages, as all unmeasured rows are, keep no set order because std::sort is not stable.
    return numberOf(average) > numberOf(other.average);
}

DataModel::DataModel(QObject* parent) : QAbstractTableModel(parent) {}

DataModel::~DataModel() = default;

void DataModel::setColumns(const QList<QString>& number, const QList<QString>& name, const QList<QString>& current,
                           const QList<QString>& currentShare, const QList<QString>& average,
                           const QList<QString>& charge, const QList<QString>& chargeShare)
{
    // The reset brackets make attached views drop and re-read every row and column, as the row
    // count may change.
    beginResetModel();
    m_columns[0] = number;
    m_columns[1] = name;
    m_columns[2] = current;
    m_columns[3] = currentShare;
    m_columns[4] = average;
    m_columns[5] = charge;
    m_columns[6] = chargeShare;
    endResetModel();
}

void DataModel::setRows(const QVector<PowerTableRow>& rows)
{
    // Sorting a copy leaves the caller's rows in walk order; each row's number still holds its
    // walk position.
    QVector<PowerTableRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<QString> columns[kColumnCount];
    for (const PowerTableRow& row : sorted) {
        columns[0].append(row.number);
        columns[1].append(row.name);
        columns[2].append(row.current);
        columns[3].append(row.currentShare);
        columns[4].append(row.average);
        columns[5].append(row.charge);
        columns[6].append(row.chargeShare);
    }
    setColumns(columns[0], columns[1], columns[2], columns[3], columns[4], columns[5], columns[6]);
}

int DataModel::rowCount(const QModelIndex&) const
{
    return m_columns[0].size();
}

int DataModel::columnCount(const QModelIndex&) const
{
    return kColumnCount;
}

QVariant DataModel::data(const QModelIndex& index, int role) const
{
    // Every cell is centred, even for an invalid index, because this role is answered before the
    // validity check.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    if (index.column() < 0 || index.column() >= kColumnCount)
        return QVariant();
    // The columns are equally long; a row outside them reads as nothing.
    return m_columns[index.column()].value(index.row());
}

QVariant DataModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}


QVector<PowerLoad> collectPowerLoads(const DbcMessages& messages)
{
    QVector<PowerLoad> loads;
    int previousModule = -1;
    int loadNumber = 0;
    int skipped = 0;
    for (auto message = messages.cbegin(); message != messages.cend(); ++message) {
        const quint32 id = message->msgId;
        // Only ids 0x1000..0x3FFF carry loads; for 0x2005 the module is 0x2005 / 0x1000 - 1 = 1.
        if (id < kPowerMessageIdFirst || id >= kPowerMessageIdEnd)
            continue;
        const int module = powerModuleOf(id);
        // The number continues over consecutive messages of one module: 0x1000 {a, b} then 0x1001
        // {c} number a, b, c as 0, 1, 2, and a following 0x2000 {d} starts d at 0.
        if (module != previousModule)
            loadNumber = 0;
        previousModule = module;
        for (auto signal = message->signalMap.cbegin(); signal != message->signalMap.cend(); ++signal) {
            // Past the cap the walk goes on only to count the skipped loads for the single log
            // line.
            if (loads.size() >= kMaxPowerLoads) {
                ++skipped;
                continue;
            }
            loads.append(PowerLoad{signal.key(), id, module, loadNumber});
            ++loadNumber;
        }
    }
    if (skipped > 0)
        ZLOG() << "power loads: more than" << kMaxPowerLoads << "loads on channel" << kPowerDbcChannel << "-" << skipped
               << "skipped";
    return loads;
}

void fillNewLoadSettings(PowerLoadSettingsTable& table, const QVector<PowerLoad>& loads)
{
    // The index of a new entry counts the entries made by this rule,
    // restarting whenever the module differs from the entry made last.
    int lastModule = -1;
    int number = 0;
    for (int position = 0; position < loads.size() && position < kMaxPowerLoads; ++position) {
        PowerLoadSetting& entry = table.entries[position];
        // An entry that already has a name is kept as it is and moves neither the module nor the
        // numbering on.
        if (!entry.name.isEmpty())
            continue;
        const PowerLoad& load = loads[position];
        if (load.module != lastModule)
            number = 0;
        lastModule = load.module;
        entry.name = load.name;
        entry.id = QString::number(load.messageId);
        entry.cycle = QString::fromLatin1(kDefaultLoadCycle);
        entry.on = QStringLiteral("1");
        entry.type = 0;
        entry.index = QString::number(number++);
    }
}

QVector<PowerLoadConfig> buildLoadConfig(const PowerLoadSettingsTable& table)
{
    QVector<PowerLoadConfig> config;
    int position = 0;
    while (position < table.count && config.size() < kPwrLoadConfigCount) {
        // A run is the consecutive entries whose id, cut to 16 bits, is the same; the inner loop
        // leaves position at the run's end.
        const std::uint16_t id = std::uint16_t(table.entries[position].id.toUInt());
        int smallestCycle = -1;
        for (; position < table.count && std::uint16_t(table.entries[position].id.toUInt()) == id; ++position) {
            const PowerLoadSetting& entry = table.entries[position];
            if (entry.on != QLatin1String("1"))
                continue;
            const int cycle = entry.cycle.toInt();
            if (smallestCycle < 0 || cycle < smallestCycle)
                smallestCycle = cycle;
        }
        // Example: a run with cycles "2" and "1" measured and "0" not measured gives smallest 1
        // and code 2; a run with nothing measured gives code 0.
        int code = smallestCycle < 0 ? 0 : smallestCycle + 1;
        if (code < 0 || code > kMaxCycleCode)
            code = 0;
        config.append(PowerLoadConfig{id, std::uint8_t(code)});
    }
    // Stopping on the cap leaves position below count, and every later load gets no entry.
    if (position < table.count)
        ZLOG() << "power load configuration: more than" << kPwrLoadConfigCount << "messages; loads from position"
               << position << "get no entry";
    return config;
}

void writeLoadConfig(const QVector<PowerLoadConfig>& config)
{
    // Entries first and the count last, after all the entries it covers are in the status block.
    for (int run = 0; run < config.size(); ++run)
        ZAVController::setPwrLoadConfig(run, config[run].loadId, config[run].cycle);
    ZAVController::setPwrLoadConfigCount(config.size());
}

QVector<int> applyDomainTypes(PowerLoadSettingsTable& table, const PowerSensingTables& sensing)
{
    QVector<int> changed;
    // An empty module in the first slot of the first domain is taken as no domain tables yet, and
    // nothing changes.
    if (sensing.domainLoad[0][0].first.isEmpty())
        return changed;
    for (int domain = 0; domain < PowerSensingTables::kDomains && domain < sensing.domainLoadCounts.size(); ++domain) {
        // A count that does not read as a number gives 0, and a count of 0 or below lists no
        // loads.
        int slotCount = sensing.domainLoadCounts[domain].toInt();
        if (slotCount > PowerSensingTables::kLoadsPerDomain) {
            ZLOG() << "power domain" << domain << "lists" << slotCount << "loads; the first"
                   << PowerSensingTables::kLoadsPerDomain << "are used";
            slotCount = PowerSensingTables::kLoadsPerDomain;
        }
        for (int slot = 0; slot < slotCount; ++slot) {
            const QPair<QString, QString>& source = sensing.domainLoad[domain][slot];
            // The sensing tables number modules from 1; rewriting the load number through toInt
            // turns "03" into "3" so it can match an index written by fillNewLoadSettings.
            const int module = source.first.toInt() - 1;
            const QString index = QString::number(source.second.toInt());
            for (int k = 0; k < table.count; ++k) {
                PowerLoadSetting& entry = table.entries[k];
                if (powerModuleOf(entry.id.toUInt()) != module || entry.index != index)
                    continue;
                // Every entry with that module and index takes the type, and its position is
                // appended once per matching slot, also when it already had that type.
                entry.type = domain;
                changed.append(k);
            }
        }
    }
    return changed;
}

namespace {

constexpr int kTickSeconds = 2;

QString fixed3(double value)
{
    return QString::number(value, 'f', 3);
}

QString share(double part, double total)
{
    // A zero part gives 0 without dividing, which also covers a zero total when every part is 0.
    // Example: 1.5 of 6 gives "25".
    return QString::number(part != 0.0 ? part / total * 100.0 : 0.0, 'g', 6);
}

bool matchesSource(const QPair<QString, QString>& source, const PowerLoad& load)
{
    // The source numbers its module from 1: ("1", "2") matches module 0, load number 2.
    return source.first.toInt() - 1 == load.module && source.second.toInt() == load.loadNumber;
}

}  // namespace

PowerTableSnapshot buildPowerSnapshot(const QVector<PowerLoad>& loads, const PowerLoadSettingsTable& table,
                                      const PowerSensingTables& sensing, bool measured)
{
    const QString notMeasured = QLatin1String(kNotMeasured);
    PowerTableSnapshot snapshot;
    snapshot.measured = measured;
    float totalCurrent = 0.0f;
    double totalCharge = 0.0;
    snapshot.rows.reserve(loads.size());
    for (int position = 0; position < loads.size(); ++position) {
        const PowerLoad& load = loads[position];
        const float current = ZAVController::getPwrLoadCurrent(load.module, load.loadNumber);
        const float average = ZAVController::getPwrLoadAverage(load.module, load.loadNumber);
        const float charge = ZAVController::getPwrLoadConsumption(load.module, load.loadNumber);
        PowerTableRow row;
        row.number = QString::number(position + 1);
        row.name = load.name;
        row.current = fixed3(current);
        row.average = measured ? fixed3(average) : notMeasured;
        row.charge = measured ? fixed3(charge) : notMeasured;
        snapshot.rows.append(row);
        totalCurrent += current;
        totalCharge += charge;
        // When several loads match a source, the last in walk order sets its figures; the charge
        // is copied from the row, so it reads kNotMeasured before a measurement.
        if (matchesSource(sensing.compartmentSource[0], load)) {
            snapshot.generatorCurrent = fixed3(current);
            snapshot.generatorCharge = row.charge;
        }
        if (matchesSource(sensing.compartmentSource[1], load)) {
            snapshot.batteryCurrent = fixed3(current);
            snapshot.batteryCharge = row.charge;
        }
    }
    for (PowerTableRow& row : snapshot.rows) {
        // Shares use each current's 3-decimal text, while the total sums the unrounded floats.
        const double current = numberOf(row.current);
        row.currentShare = share(current, totalCurrent);
        row.chargeShare = measured ? share(numberOf(row.charge), totalCharge) : notMeasured;
    }
    // Type sums come from the settings table, not the walk: each entry's module comes from its
    // stored id and its load number from its stored index.
    for (int i = 0; i < table.count && measured; ++i) {
        const PowerLoadSetting& entry = table.entries[i];
        const uint id = entry.id.toUInt();
        // A type outside the three has no sum.
        if (id < kPowerMessageIdFirst || id >= kPowerMessageIdEnd || entry.type < 0 || entry.type >= kPowerTypeCount)
            continue;
        snapshot.typeSums[entry.type] += ZAVController::getPwrLoadAverage(powerModuleOf(id), entry.index.toInt());
    }
    for (float sum : snapshot.typeSums)
        snapshot.typeTotal += sum;
    return snapshot;
}

PowerTypeFigure powerTypeFigure(float sum, float total)
{
    if (total == 0.0f)
        return {QStringLiteral("00A"), QStringLiteral("00")};
    if (sum == 0.0f)
        return {QStringLiteral("00A[00%]"), QStringLiteral("00")};
    return {QString::number(sum, 'f', 2) + QLatin1Char('A'), QString::number(sum / total * 100.0f, 'f', 1)};
}

void PowerElapsedTime::addTick()
{
    // Ticks add 2 s from 0, so seconds run 0, 2, ..., 58 and 60 becomes 0 with one more minute;
    // hours have no upper bound.
    seconds += kTickSeconds;
    if (seconds > 59) {
        seconds = 0;
        ++minutes;
    }
    if (minutes > 59) {
        minutes = 0;
        ++hours;
    }
}
