/*
 * Keeps the power-manager page's process-wide tables as function-local statics, each built on its
 * first call and kept for the life of the process. The setters check the compartment, domain and
 * slot first and silently drop any call that is out of range. The per-domain load counts only grow
 * by appending until they are cleared, so their order is the order of the calls.
 */
#include "powersensingtables.h"

void PowerLoadSettingsTable::clear()
{
    // Resets all kMaxPowerLoads + 1 entries, the all-loads entry included, because count only says
    // where that entry sits and does not bound what is stale.
    for (PowerLoadSetting& entry : entries)
        entry = PowerLoadSetting();
    count = 0;
}

PowerLoadSettingsTable& powerLoadSettings()
{
    static PowerLoadSettingsTable table;
    return table;
}

const QStringList& powerCycleNames()
{
    static const QStringList names{QStringLiteral("1ms"), QStringLiteral("10ms"), QStringLiteral("100ms"),
                                   QStringLiteral("1000ms")};
    return names;
}

const QStringList& powerTypeNames()
{
    static const QStringList names{QStringLiteral("TYPE 1"), QStringLiteral("TYPE 2"), QStringLiteral("TYPE 3")};
    return names;
}

PowerSensingTables& powerSensingTables()
{
    static PowerSensingTables tables;
    return tables;
}

void setPowerCompartmentSource(int compartmentId, const QString& moduleId, const QString& index)
{
    if (compartmentId < 0 || compartmentId >= PowerSensingTables::kCompartments)
        return;
    powerSensingTables().compartmentSource[compartmentId] = qMakePair(moduleId, index);
}

void setPowerDomainLoad(int domainId, int slot, const QString& moduleId, const QString& index)
{
    if (domainId < 0 || domainId >= PowerSensingTables::kDomains || slot < 0 ||
        slot >= PowerSensingTables::kLoadsPerDomain)
        return;
    powerSensingTables().domainLoad[domainId][slot] = qMakePair(moduleId, index);
}

void appendPowerDomainLoadCount(const QString& count)
{
    powerSensingTables().domainLoadCounts.append(count);
}

void clearPowerDomainLoadCounts()
{
    powerSensingTables().domainLoadCounts.clear();
}
