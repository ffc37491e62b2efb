/*
 * Simulates two extension modules (a thermocouple and an analog one) from the fixed table
 * kModules. DemoExtModules_attach adds each module's info to the system values and
 * DemoExtModules_detach removes each by id. Between them, DemoExtModules_step publishes each
 * module's info, posts sine-wave channel values to the live view, and refreshes the module slot's
 * acquisition tick. The table's order fixes the order of attach, detach and every report.
 */
#include "engine/can/demo_ext_modules.h"

#include "doreriv/code/device/mh_hooks.h"
#include "engine/core/sys_values.h"
#include "engine/visual/visual_task.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kDemoVersion[] = "1.2.0";
constexpr uint16_t kDemoPicVersion = 105;
// One bit per channel, bits 0 to kDemoExtChannels - 1.
constexpr uint32_t kAllChannels = (1u << kDemoExtChannels) - 1;

struct DemoModule {
    uint32_t id;
    EN_EXT_MODULE_TYPE type;
    const char* serial;
    // Four bytes with no terminator when all four are used ("degC"); the report packs them
    // little-endian into one word.
    char unit[4];
    double level[kDemoExtChannels];  // each channel swings around its level
    double swing[kDemoExtChannels];
};

const DemoModule kModules[] = {
    {kDemoThermoModuleId,
     EXT_MODULE_THERMOCOUPLE,
     kDemoThermoSerial,
     {'d', 'e', 'g', 'C'},
     {25.0, 48.0, 72.0, 88.0},
     {1.5, 6.0, 4.0, 7.5}},
    {kDemoAnalogModuleId,
     EXT_MODULE_ANALOG,
     kDemoAnalogSerial,
     {'V', '\0', '\0', '\0'},
     {0.8, 2.5, 3.3, 4.2},
     {0.3, 1.2, 0.4, 0.25}},
};

const DemoModule* findModule(uint32_t id)
{
    for (const DemoModule& module : kModules)
        if (module.id == id)
            return &module;
    return nullptr;
}

// The serial is cut to the size of sn, with no terminator when it fills sn. The version copy
// includes the string's NUL, while versionLen leaves it out.
EXT_MODULE_INFO_s tableEntry(const DemoModule& module)
{
    EXT_MODULE_INFO_s info{};
    std::memcpy(info.sn, module.serial, std::min(sizeof info.sn, std::strlen(module.serial)));
    info.id = module.id;
    info.type = module.type;
    info.channelCount = kDemoExtChannels;
    info.channelMask = kAllChannels;
    info.state = 1;
    std::memcpy(info.version, kDemoVersion, sizeof kDemoVersion);
    info.versionLen = static_cast<uint32_t>(std::strlen(kDemoVersion));
    info.picVersion = kDemoPicVersion;
    return info;
}

}  // namespace

std::vector<EXT_MODULE_INFO_s> DemoExtModules_table()
{
    std::vector<EXT_MODULE_INFO_s> table;
    for (const DemoModule& module : kModules)
        table.push_back(tableEntry(module));
    return table;
}

// Returns no entries for an id outside kModules.
std::vector<zav::visual::ExtModuleEntry> DemoExtModules_report(uint32_t moduleId, int64_t step)
{
    std::vector<zav::visual::ExtModuleEntry> entries;
    const DemoModule* module = findModule(moduleId);
    if (!module)
        return entries;
    // One full swing every 120 steps, with each channel's phase 0.9 rad after the one before. For
    // example, step 30 on thermocouple channel 0 gives a phase of pi/2, so the value is 25 + 1.5 =
    // 26.5.
    constexpr double kStepsPerCycle = 120.0;
    constexpr double kTwoPi = 6.283185307179586;
    uint32_t unitWord = 0;
    for (int b = 0; b < 4; ++b)
        unitWord |= uint32_t(uint8_t(module->unit[b])) << (8 * b);
    for (int channel = 0; channel < kDemoExtChannels; ++channel) {
        const double phase = kTwoPi * double(step) / kStepsPerCycle + 0.9 * channel;
        zav::visual::ExtModuleEntry entry;
        // Channels are reported numbered from 1.
        entry.channel = static_cast<uint8_t>(channel + 1);
        entry.firstWord = unitWord;
        entry.value = static_cast<float>(module->level[channel] + module->swing[channel] * std::sin(phase));
        entries.push_back(entry);
    }
    return entries;
}

void DemoExtModules_attach()
{
    for (const EXT_MODULE_INFO_s& info : DemoExtModules_table())
        mhSys_setValue(SYSVAL_EXT_MODULE, EXT_MODULE_ADD, reinterpret_cast<SysValue>(&info));
}

void DemoExtModules_detach()
{
    for (const DemoModule& module : kModules)
        mhSys_setValue(SYSVAL_EXT_MODULE, EXT_MODULE_DELETE, static_cast<SysValue>(module.id));
}

void DemoExtModules_step(int64_t step)
{
    // Only every kDemoExtReportSteps-th step reports, step 0 included.
    if (step % kDemoExtReportSteps != 0)
        return;
    for (const DemoModule& module : kModules) {
        const EXT_MODULE_INFO_s info = tableEntry(module);
        mhSys_setValue(SYSVAL_EXT_MODULE_DATA, 0, reinterpret_cast<SysValue>(&info));
        const std::vector<zav::visual::ExtModuleEntry> entries = DemoExtModules_report(module.id, step);
        std::vector<uint8_t> frame;
        // A module whose data frame cannot be built is skipped for this step.
        if (!zav::visual::appendExtModuleData(frame, module.id, entries.data(), uint32_t(entries.size())))
            continue;
        // The live-view queue takes the payload (the frame without its header).
        const size_t length = frame.size() - zav::visual::kHeaderBytes;
        void* payload = std::malloc(length);
        if (!payload)
            continue;
        std::memcpy(payload, frame.data() + zav::visual::kHeaderBytes, length);
        visual_post(VISUAL_CMD_EXT_MODULE, 0, payload, static_cast<int>(length));
        // The module delivered: its slot's acquisition tick (the home page's lamp).
        if (const SysValue lamp = mhSys_getValue(SYSVAL_EXT_MODULE_INDEX, static_cast<int>(module.id)))
            mhSys_setValue(SYSVAL_BASE_ACQUIRED_TICK, static_cast<int>(lamp), mhSys_getTickCount());
    }
}
