#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

// The power-manager page's process-wide tables (GUI thread only):
// - the load settings table: one entry per load of the settings grid and,
//   after the last load, the entry that applies to all loads; stored in
//   kivoLoadInfo.xml;
// - the source tables, filled from powerSensing.xml (ORVA::loadPowerSensing):
//   each source is a pair (sensing-module id, input index on that module);
//   out-of-range indexes are ignored so that no caller writes outside them;
// - the names of the measuring cycles and load types the grid offers.
// The settings grid's widget lists are members of the page; the chart
// palettes are the ordinary charts' (chartLineColors, chartSelectColors).

// At most this many loads have settings; further loads are listed nowhere.
inline constexpr int kMaxPowerLoads = 300;
// Cycle indexes 0..3 ("1ms".."1000ms"), types 0..2 ("TYPE 1".."TYPE 3").
inline constexpr int kPowerCycleCount = 4;
inline constexpr int kPowerTypeCount = 3;
inline constexpr const char* kDefaultLoadCycle = "2";  // "100ms"

// The settings of one load, or (at position count) the apply-to-all bar.
struct PowerLoadSetting {
    QString name;   // DBC signal name; empty: not made yet
    QString index;  // load number within its module | all-loads: allCheck
    QString id;     // DBC message id, decimal
    QString cycle;  // cycle index "0".."3" | all-loads: allCycle
    QString on;     // "1" measured, "0" not | all-loads: AllOn
    qint32 type = 0;
};

struct PowerLoadSettingsTable {
    PowerLoadSetting entries[kMaxPowerLoads + 1];
    int count = 0;  // loads of the settings grid; entries[count] is the all-loads entry

    PowerLoadSetting& allLoads() { return entries[count]; }
    const PowerLoadSetting& allLoads() const { return entries[count]; }
    void clear();
};

// The process's table (made on first use, lives as long as the process).
PowerLoadSettingsTable& powerLoadSettings();

// The measuring cycles, a cycle's position being its cycle index: "1ms",
// "10ms", "100ms", "1000ms".
const QStringList& powerCycleNames();
// The load types, a type's position being its type: "TYPE 1".."TYPE 3".
const QStringList& powerTypeNames();

struct PowerSensingTables {
    static constexpr int kCompartments = 2;      // compartment ids 0 and 1
    static constexpr int kDomains = 3;           // domain ids 0-2
    static constexpr int kLoadsPerDomain = 101;  // slots 0-100

    QPair<QString, QString> compartmentSource[kCompartments];
    QPair<QString, QString> domainLoad[kDomains][kLoadsPerDomain];
    QStringList domainLoadCounts;  // one decimal count per domain section, in file order
};

PowerSensingTables& powerSensingTables();

void setPowerCompartmentSource(int compartmentId, const QString& moduleId, const QString& index);
void setPowerDomainLoad(int domainId, int slot, const QString& moduleId, const QString& index);
void appendPowerDomainLoadCount(const QString& count);
void clearPowerDomainLoadCounts();
