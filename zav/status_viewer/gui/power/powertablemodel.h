#pragma once

#include "common/status_block.h"
#include "datahub/powersensingtables.h"
#include "parser/visualization/dbcparser.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVector>

struct PowerSensingTables;

// The power-manager page's data: the load table's rows and model, the
// per-load settings table and the walk that turns the power messages of CAN
// channel 5 into loads. Everything here is used on the GUI thread only.

// One row of the load table; the model's columns follow the field order.
struct PowerTableRow {
    QString number;        // walk position + 1, decimal
    QString name;          // DBC signal name
    QString current;       // real-time current, A, 3 decimals
    QString currentShare;  // share of the total current, %, 6 significant digits
    QString average;       // average current, A, 3 decimals
    QString charge;        // consumed charge, Ah, 3 decimals
    QString chargeShare;   // share of the total charge, %, 6 significant digits

    // Highest average first: a comes before b when its average, read as a
    // number (0 when it does not read), is greater.
    bool operator<(const PowerTableRow& other) const;
};

// The load table's read-only model: seven equally long text columns.
class DataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 7;

    explicit DataModel(QObject* parent = nullptr);
    ~DataModel() override;

    void setColumns(const QList<QString>& number, const QList<QString>& name, const QList<QString>& current,
                    const QList<QString>& currentShare, const QList<QString>& average, const QList<QString>& charge,
                    const QList<QString>& chargeShare);
    // The rows, sorted by PowerTableRow's order, as the seven columns.
    void setRows(const QVector<PowerTableRow>& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<QString> m_columns[kColumnCount];
};

// Which CAN messages carry loads: channel 5, ids 0x1000 <= id < 0x4000; the
// module index is id / 0x1000 - 1 (0..2).
inline constexpr int kPowerDbcChannel = 5;
inline constexpr quint32 kPowerMessageIdFirst = 0x1000;
inline constexpr quint32 kPowerMessageIdEnd = 0x4000;
inline constexpr quint32 kPowerModuleIdStep = 0x1000;

// One load found on the power messages, in walk order.
struct PowerLoad {
    QString name;
    quint32 messageId = 0;
    int module = 0;      // 0..2
    int loadNumber = 0;  // place among the loads of its module run
};

inline int powerModuleOf(quint32 messageId)
{
    return int(messageId / kPowerModuleIdStep) - 1;
}

// The loads of the power messages: messages in name order, signals in name
// order; the load number restarts at 0 whenever the module changes. Loads
// past kMaxPowerLoads are skipped with one log line.
QVector<PowerLoad> collectPowerLoads(const DbcMessages& messages);

// Fills every entry not made yet from the walk (name, id, index, and the
// defaults cycle "2", on "1", type 0); made entries stay as they are.
void fillNewLoadSettings(PowerLoadSettingsTable& table, const QVector<PowerLoad>& loads);

// The engine's load configuration: one entry per run of consecutive loads
// with the same message id (at most kPwrLoadConfigCount runs), its cycle code
// 0 when no load of the run is measured, else 1 + the smallest measured
// cycle index (a code above 9 becomes 0). No loads: no entry.
QVector<PowerLoadConfig> buildLoadConfig(const PowerLoadSettingsTable& table);

// Writes the configuration into the status block (entries, then the count)
// for the engine, which reads it on MSG_POWER_LOAD_CONFIG.
void writeLoadConfig(const QVector<PowerLoadConfig>& config);

// Gives the loads listed in the power-sensing domains their type (domain d
// gives type d). Domain counts past the table's slots are cut with a log
// line. Returns the positions whose type changed.
QVector<int> applyDomainTypes(PowerLoadSettingsTable& table, const PowerSensingTables& sensing);

// One build of the load table from the loads and the status block: the rows
// in walk order with their shares, the generator and battery figures of the
// compartment sources (empty when no load matches) and the per-type sums of
// the average currents over the loads with settings.
//
// The modules' average currents and charges are those of a measurement,
// which the page's START begins. Until the first START (measured false) no
// measurement has given any: each of those figures reads kNotMeasured, the
// type sums stay 0 and only the real-time currents and their shares show.
inline constexpr char kNotMeasured[] = "-";
struct PowerTableSnapshot {
    QVector<PowerTableRow> rows;
    QString generatorCurrent;  // compartment source 0
    QString generatorCharge;
    QString batteryCurrent;  // compartment source 1
    QString batteryCharge;
    bool measured = false;
    float typeSums[kPowerTypeCount] = {0.0f, 0.0f, 0.0f};
    float typeTotal = 0.0f;
};

PowerTableSnapshot buildPowerSnapshot(const QVector<PowerLoad>& loads, const PowerLoadSettingsTable& table,
                                      const PowerSensingTables& sensing, bool measured);

// The value and share labels of one type: "00A" / "00" when the total is 0,
// "00A[00%]" / "00" when only the type's sum is, else the sum with 2
// decimals and "A" / the share in % with 1 decimal.
struct PowerTypeFigure {
    QString value;
    QString share;
};
PowerTypeFigure powerTypeFigure(float sum, float total);

// The measuring time: every tick of the page's 2-second timer counts 2 s.
struct PowerElapsedTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    void addTick();
    void clear() { hours = minutes = seconds = 0; }
};
