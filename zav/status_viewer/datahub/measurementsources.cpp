#include "datahub/measurementsources.h"

#include "common/app_state.h"
#include "common/status_block.h"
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
        for (int slot = 0; slot < kExtModuleSlots; ++slot) {
            const std::optional<EXT_MODULE_INFO_s> info = ZAVController::getExtModuleInfo(slot);
            if (info && info->id != 0 && static_cast<int>(info->id) == module)
                return true;
        }
        return false;
    };
    return sources;
}
