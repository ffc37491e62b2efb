/*
 * Supplies the status-block sources as lambdas that ask ZAVController afresh on each call, with
 * the running-and-state rules for CCP (acquisition) and J1979 (operating) kept in plain functions.
 */
#include "datahub/measurementsources.h"

#include "common/app_state.h"
#include "zavControl/zavcontroller.h"

bool ccpApplicationDelivers(int running, int state)
{
    return running != 0 && state == APP_STATE_ACQUISITION;
}

bool j1979ApplicationDelivers(int running, int state)
{
    return running != 0 && state == APP_STATE_OPERATING;
}

MeasurementSources statusBlockSources()
{
    MeasurementSources sources;
    sources.ccpDelivers = [] {
        return ccpApplicationDelivers(ZAVController::isCcpRunning(), ZAVController::getCcpState());
    };
    sources.j1979Delivers = [] {
        return j1979ApplicationDelivers(ZAVController::isJ1979Running(), ZAVController::getJ1979State());
    };
    sources.moduleAttached = [](int module) {
        // Ids of zero or below answer false without a lookup, which also keeps negatives out of
        // the unsigned cast.
        return module > 0 && ZAVController::findExtModule(static_cast<std::uint32_t>(module)).has_value();
    };
    return sources;
}
