/*
 * Keeps the engine's collection policy as one shared, read-only snapshot behind g_policyMutex and
 * turns it into engine settings. enginePolicy_load builds a fresh EnginePolicy through the
 * installed loader (or enginePolicy_loadFromPolicyInfo when none is set) and swaps it in whole;
 * readers such as enginePolicy_value and FS_policyCollectsRecord take a shared_ptr copy, so one
 * call always sees a single consistent policy even if a load replaces it meanwhile.
 * FS_policyAnalysingData loads the policy file, then pushes the auto-start list, server address,
 * time zone, CAN bit rates and receive filters to the engine. enginePolicy_value is registered as
 * the system-values policy source during static initialisation.
 */
#include "engine/analysis/policy_analysis.h"

#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_task.h"
#include "engine/core/sys_values.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_policyMutex;
// Starts as an empty policy rather than null, so enginePolicy_current can be dereferenced before
// any file was loaded.
std::shared_ptr<const EnginePolicy> g_policy = std::make_shared<EnginePolicy>();  // guarded by g_policyMutex
EnginePolicyLoader g_loader;                                                      // guarded by g_policyMutex
// Atomic so it can be installed and read without taking g_policyMutex; while it is null the time
// zone is simply not written.
std::atomic<int (*)(int)> g_timeZoneWriter{nullptr};

// Only these four rates map to a hub code; any other, e.g. 125, gives -1, and the caller then
// leaves the channel's bit rate unchanged.
int bitRateCode(int kbits)
{
    switch (kbits) {
    case 500:
        return CAN_BITRATE_500K;
    case 1000:
        return CAN_BITRATE_1000K;
    case 250:
        return CAN_BITRATE_250K;
    case 100:
        return CAN_BITRATE_100K;
    default:
        return -1;
    }
}

// Builds the filter record of a channel for its collection type and hands it
// to the hub; types other than 0-2 build none. Returns false for those.
bool applyChannelFilter(int filterType, const PolicyChannelSettings& settings)
{
    MD_CAN_FILTER filter{};
    filter.nChannel = static_cast<uint32_t>(settings.channel);
    filter.nValue = settings.collectionSpeed;
    // filter.pIdList points into this local vector, so the list is only valid for the duration of
    // the mhCan_setFilter call below.
    std::vector<int32_t> ids;
    switch (settings.collectionType) {
    case POLICY_COLLECT_EVERY_ID:
        filter.nFlag = 0;
        break;
    case POLICY_COLLECT_MESSAGE_LIST:
        filter.nFlag = 2;
        ids.assign(settings.messageIds.begin(), settings.messageIds.end());
        // Sorted as unsigned so identifiers with bit 31 set (extended ones) come after standard
        // ones: 0x80000100 sorts after 0x7FF although it is negative as an int32_t.
        std::sort(ids.begin(), ids.end(),
                  [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); });
        break;
    case POLICY_COLLECT_LISTED_ONLY:
        filter.nFlag = 1;
        break;
    default:
        return false;
    }
    filter.nCount = static_cast<uint32_t>(ids.size());
    // An empty list is passed as a null pointer with count 0.
    filter.pIdList = ids.empty() ? nullptr : ids.data();
    mhCan_setFilter(filterType, &filter);
    return true;
}

void postStartStop(int id, int start)
{
    KELP_COMMAND_s record{};
    record.module = KELP_MODULE_POLICY;
    record.id = id;
    // The start flag travels as a pointer-sized value in data, not as an address.
    record.data = reinterpret_cast<void*>(static_cast<intptr_t>(start));
    KelpTask_post(&record);
}

// A file-scope object whose constructor registers enginePolicy_value as the policy source while
// this translation unit is statically initialised.
struct PolicySourceInstaller {
    PolicySourceInstaller() { sysValues_setPolicySource(enginePolicy_value); }
} g_policySourceInstaller;

}  // namespace

void enginePolicy_setLoader(EnginePolicyLoader loader)
{
    std::lock_guard<std::mutex> lock(g_policyMutex);
    g_loader = std::move(loader);
}

// The loader is copied under the lock but called outside it, so a slow file read does not block
// enginePolicy_current, and a concurrent setLoader does not affect a load already underway. On
// failure the previous policy stays in place.
bool enginePolicy_load(const std::string& path)
{
    EnginePolicyLoader loader;
    {
        std::lock_guard<std::mutex> lock(g_policyMutex);
        loader = g_loader;
    }
    if (!loader)
        loader = enginePolicy_loadFromPolicyInfo;
    auto loaded = std::make_shared<EnginePolicy>();
    if (!loader(path, loaded.get()))
        return false;
    // Set to 1 whatever the loader stored, so any successfully loaded policy reports itself as
    // loaded.
    loaded->loadedFlag = 1;
    // Base channels are kept ascending by channel number; FS_policyCollectsRecord uses the first
    // entry that matches a channel.
    std::sort(loaded->channels.begin(), loaded->channels.end(),
              [](const PolicyChannelSettings& a, const PolicyChannelSettings& b) { return a.channel < b.channel; });
    std::lock_guard<std::mutex> lock(g_policyMutex);
    g_policy = std::move(loaded);
    return true;
}

std::shared_ptr<const EnginePolicy> enginePolicy_current()
{
    std::lock_guard<std::mutex> lock(g_policyMutex);
    return g_policy;
}

// The copy is made before taking the lock, so readers wait only for the pointer swap.
void enginePolicy_set(const EnginePolicy& policy)
{
    auto copy = std::make_shared<EnginePolicy>(policy);
    std::lock_guard<std::mutex> lock(g_policyMutex);
    g_policy = std::move(copy);
}

void enginePolicy_clear()
{
    enginePolicy_set(EnginePolicy{});
}

intptr_t enginePolicy_vehicleKeyNumber(const std::string& vehicleKey)
{
    // Any key starting with "All" counts as the basic policy. Otherwise atoi takes the leading
    // decimal digits: "123abc" gives 123, and "xyz" or an empty key gives 0.
    if (vehicleKey.compare(0, 3, "All") == 0)
        return -1;
    return std::atoi(vehicleKey.c_str());
}

intptr_t enginePolicy_value(int index)
{
    // The snapshot is held for the whole switch, so the returned field belongs to one policy.
    const std::shared_ptr<const EnginePolicy> policy = enginePolicy_current();
    switch (index) {
    case POLICY_VEHICLE_KEY:
        return enginePolicy_vehicleKeyNumber(policy->vehicleKey);
    case POLICY_VERSION:
        return policy->policyVersion;
    case POLICY_LOADED_FLAG:
        return policy->loadedFlag;
    case POLICY_POWER_COLLECT:
        return policy->powerMessageCollectYn;
    case POLICY_GPS_COLLECT:
        return policy->gpsMessageCollectYn;
    case POLICY_CCP1_CHANNEL:
    case POLICY_CCP2_CHANNEL:
    case POLICY_CCP3_CHANNEL:
    case POLICY_CCP4_CHANNEL:
        // The offset from POLICY_CCP1_CHANNEL selects the array slot.
        return policy->ccpChannelNo[index - POLICY_CCP1_CHANNEL];
    case POLICY_DTC_CHANNEL:
        return policy->dtcChannelNo;
    case POLICY_OWNER:
        return policy->policyOwner;
    default:
        // Unknown indexes read as 0.
        return 0;
    }
}

void enginePolicy_setTimeZoneWriter(int (*writer)(int hours))
{
    g_timeZoneWriter.store(writer);
}

// Example: "a,,b," with ',' gives "a", "", "b", "".
std::vector<std::string> FS_splitString(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void FS_policyAnalysingData()
{
    // The result is ignored; on failure the previous policy, or the empty default, is analysed.
    enginePolicy_load(kPolicyFile);
    const std::shared_ptr<const EnginePolicy> policy = enginePolicy_current();

    // Auto-start list: one entry per name, the first three kept.
    int32_t autoStart[3] = {0, 0, 0};
    const std::vector<std::string> names = FS_splitString(policy->eventName, ',');
    for (size_t i = 0; i < names.size(); ++i) {
        int entry = 0;
        const char first = names[i].empty() ? '\0' : names[i][0];
        // Only the first letter counts. C, J and D post a stop followed by a start of their
        // application and record codes 2, 3 and 4; N posts stops to all three and records 0. For
        // example, "CCP,Diag" yields {2, 4, 0}.
        switch (first) {
        case 'C':
        case 'c':
            postStartStop(EVENT_CCP_STARTSTOP, 0);
            postStartStop(EVENT_CCP_STARTSTOP, 1);
            entry = 2;
            break;
        case 'J':
        case 'j':
            postStartStop(EVENT_J1979_STARTSTOP, 0);
            postStartStop(EVENT_J1979_STARTSTOP, 1);
            entry = 3;
            break;
        case 'D':
        case 'd':
            postStartStop(EVENT_DIAG_STARTSTOP, 0);
            postStartStop(EVENT_DIAG_STARTSTOP, 1);
            entry = 4;
            break;
        case 'N':
        case 'n':
            postStartStop(EVENT_CCP_STARTSTOP, 0);
            postStartStop(EVENT_J1979_STARTSTOP, 0);
            postStartStop(EVENT_DIAG_STARTSTOP, 0);
            break;
        default:
            break;
        }
        // Names after the third still post their start/stop but are not recorded.
        if (i < 3)
            autoStart[i] = entry;
    }
    // The address of the local array is passed, so it is valid only during this call.
    mhSys_setValue(SYSVAL_AUTO_START, 0, reinterpret_cast<SysValue>(autoStart));

    // Server for the status block.
    mhSys_setValue(SYSVAL_POLICY_SERVER, 0,
                   policy->serverIp.empty() ? 0 : reinterpret_cast<SysValue>(policy->serverIp.c_str()));
    // The port is 0 when empty or when it does not begin with digits. The server address above is
    // a pointer into the snapshot's string.
    mhSys_setValue(SYSVAL_POLICY_SERVER, 1, policy->serverPort.empty() ? 0 : std::atoi(policy->serverPort.c_str()));

    if (int (*writer)(int) = g_timeZoneWriter.load())
        writer(policy->timeZone);

    // The collect filters are cleared first so the loop below rebuilds them from this policy
    // alone.
    mhCan_clearFilter(CAN_FILTER_COLLECT, kCanClearForget | kCanClearFilterOff);
    for (const PolicyChannelSettings& channel : policy->channels) {
        const int code = bitRateCode(channel.baudrate);
        if (code >= 0)
            mhCan_control(CAN_CONTROL_BITRATE, channel.channel, code);
        // The filter is applied even when the bit rate is unknown; its result is ignored for base
        // channels.
        applyChannelFilter(CAN_FILTER_COLLECT, channel);
    }
    for (const PolicyExtModule& module : policy->extModules) {
        if (module.moduleType != "CAN")
            continue;
        // Copied because the module is const and its channels must be sorted before their filters
        // are applied.
        std::vector<PolicyChannelSettings> channels = module.channels;
        std::sort(channels.begin(), channels.end(),
                  [](const PolicyChannelSettings& a, const PolicyChannelSettings& b) { return a.channel < b.channel; });
        for (const PolicyChannelSettings& channel : channels) {
            // Extension channels must be numbered 11-18; any other is logged and skipped.
            if (channel.channel < 11 || channel.channel > 18) {
                engLog("%s(%d): CAN/LIN wrong channel(%d)", "FS_policyAnalysingData", __LINE__, channel.channel);
                continue;
            }
            // Only collection types 0-2 build a filter; others are logged.
            if (!applyChannelFilter(CAN_FILTER_CN_X, channel))
                engLog("%s(%d): unknown connection type", "FS_policyAnalysingData", __LINE__);
        }
    }
}

bool FS_policyCollectsRecord(int channel, uint32_t key)
{
    const std::shared_ptr<const EnginePolicy> policy = enginePolicy_current();
    // The first entry for the channel decides; a channel with no entry never passes a record.
    for (const PolicyChannelSettings& settings : policy->channels) {
        if (settings.channel != channel)
            continue;
        if (settings.collectionType == POLICY_COLLECT_EVERY_ID)
            return std::find(settings.messageIds.begin(), settings.messageIds.end(), key) != settings.messageIds.end();
        return settings.collectionType == POLICY_COLLECT_MESSAGE_LIST;
    }
    return false;
}
