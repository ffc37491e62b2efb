#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

// The power page's source tables, filled from powerSensing.xml
// (ORVA::loadPowerSensing) and read by the power page. Each source is a pair
// (sensing-module id, input index on that module). GUI thread only.
//
// This is the tables' interface with the least behaviour the power page
// needs; out-of-range indexes are ignored so that no caller can write
// outside the tables.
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
