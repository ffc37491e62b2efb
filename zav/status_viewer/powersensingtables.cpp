/*
 * Keeps the power page's source tables in one process-wide object, with setters that drop indexes
 * outside the fixed array sizes.
 */
#include "powersensingtables.h"

PowerSensingTables& powerSensingTables()
{
    static PowerSensingTables tables;
    return tables;
}

void setPowerCompartmentSource(int compartmentId, const QString& moduleId, const QString& index)
{
    // Out-of-range ids return silently; for example, compartment id 2 writes nothing.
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
