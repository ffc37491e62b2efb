// Fuzz target: the engine's command parser (MonitorTask_parse) over an
// arbitrary byte stream, fed in pieces whose size comes from the input. The
// engine services it calls are replaced by checks: every command block it
// hands on must be owned (freed here, so the leak checker sees any loss),
// every ECU-menu request must be a control byte or a valid folder request,
// and a partial frame is never longer than one frame.
#include "engine/apps/ecu_menu.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_task.h"
#include "engine/monitor/monitor_task.h"
#include "common/monitor_frame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---- the engine services the parser calls ---------------------------------------------

int KelpTask_post(const KELP_COMMAND_s* record)
{
    if (!record || record->module != KELP_MODULE_VIEWER || record->id < EVENT_SDCARD ||
        record->id > EVENT_POWER_LOAD_CONFIG)
        std::abort();
    if (record->id == EVENT_ECU_MENU) {
        const auto* text = static_cast<const char*>(record->data);
        const size_t length = std::strlen(text);
        const bool control = length == 1 && (static_cast<uint8_t>(text[0]) >= 0xFE);
        if (!control && !EcuMenu_parse(text, length, nullptr, nullptr, nullptr))
            std::abort();
        std::free(record->data);
    } else if (record->id == T_TRGGR) {
        std::free(record->data);
    }
    return 1;
}

int mhSys_setValue(int32_t, int32_t, intptr_t)
{
    return 1;
}

int visual_post(int command, int, void* data, int length)
{
    if ((command != 3 && command != 4 && command != 13) || length < 1 || !data)
        std::abort();
    std::free(data);
    return 1;
}

void mhCan_command(int command, int, int, int count, void* data)
{
    if (count < 0 || (count > 0 && !data))
        std::abort();
    if (command == 0 || command == 2 || command == 4 || command == 5 || command == 9 || command == 10 || command == 15)
        std::free(data);
    else if (data)
        std::abort();
}

int mhCan_control(int32_t, intptr_t, intptr_t)
{
    return 1;
}

void FS_policyUpdated() {}
void FS_setPowerOffRequest(int) {}

// ---- the target ---------------------------------------------------------------------------

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = [] {
        engLog_setPrinting(false);
        return true;
    }();
    (void)silenced;
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0] % 23) + 1;
    MonitorTask_resetParser();
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = at + piece <= size ? piece : size - at;
        MonitorTask_parse(data + at, static_cast<int>(n));
        if (MonitorTask_pendingBytes() > kMonitorHeaderBytes + kMonitorMaxPayload)
            std::abort();
    }
    MonitorTask_resetParser();
    return 0;
}
