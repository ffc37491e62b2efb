// Reads the engine's view of the collection policy from the policy model:
// PolicyInfo loads policy.info, and the fields the engine acts on are copied
// into an EnginePolicy.

#include "engine/analysis/policy_analysis.h"
#include "engine/policy/policy_info.h"
#include "platform/device_paths.h"

namespace {

// collectionSpeed is converted from int, so a negative speed wraps: -1 becomes 4294967295.
PolicyChannelSettings settingsOf(int channel, int baudrate, int type, int speed, std::vector<uint32_t> ids)
{
    PolicyChannelSettings settings;
    settings.channel = channel;
    settings.baudrate = baudrate;
    settings.collectionType = type;
    settings.collectionSpeed = static_cast<uint32_t>(speed);
    settings.messageIds = std::move(ids);
    return settings;
}

}  // namespace

bool enginePolicy_loadFromPolicyInfo(const std::string& path, EnginePolicy* out)
{
    PolicyInfo* info = PolicyInfo::getInstance();
    // The device path is mapped to this machine's path before PolicyInfo reads it.
    const int loaded = info->load(zav::platform::DevicePaths::map(path), 0);
    // Both a fresh load and a fall-back to the last good file count as success; any other result
    // leaves out untouched.
    if (loaded != PolicyInfo::kLoaded && loaded != PolicyInfo::kLoadedLastGood)
        return false;
    const std::shared_ptr<const PolicyInfoRecord> record = info->getRecord();
    // A null out is refused only after the load has already run.
    if (!record || !out)
        return false;
    out->vehicleKey = record->getVehicleKey();
    out->policyVersion = record->getPolicyVersion();
    // enginePolicy_load overwrites this with 1 after a successful load.
    out->loadedFlag = record->getPolicyReadYn();
    out->powerMessageCollectYn = record->getPowerMessageCollectYn();
    out->gpsMessageCollectYn = record->getGpsMessageCollectYn();
    const DtcChannelInfo& dtc = record->getDtcChannelInfo();
    out->ccpChannelNo[0] = dtc.getCcp1ChannelNo();
    out->ccpChannelNo[1] = dtc.getCcp2ChannelNo();
    out->ccpChannelNo[2] = dtc.getCcp3ChannelNo();
    out->ccpChannelNo[3] = dtc.getCcp4ChannelNo();
    out->dtcChannelNo = dtc.getDtcChannelNo();
    out->policyOwner = record->getPolicyOwner();
    out->timeZone = record->getTimeZone();
    out->eventName = record->getEventName();
    out->serverIp = record->getServerIp();
    out->serverPort = record->getServerPort();
    // Cleared so an out that is reused keeps no channels from an earlier read.
    out->channels.clear();
    for (const auto& [number, channel] : record->getCollectionMessageInfo()) {
        std::vector<uint32_t> ids;
        // Only the keys of the message container are copied, as identifiers; the message records
        // themselves are not.
        for (const auto& [id, message] : channel.getCollectionMessages())
            ids.push_back(id);
        out->channels.push_back(settingsOf(channel.getCanChannelNo(), channel.getChannelBaudrate(),
                                           channel.getCollectionType(), channel.getCollectionSpeed(), ids));
    }
    out->extModules.clear();
    // Extension channels are copied in container order; FS_policyAnalysingData sorts them before
    // use.
    for (const auto& [position, module] : record->getCollectionExRegistInfo()) {
        PolicyExtModule ext;
        ext.moduleType = module.getModuleType();
        for (const auto& [number, channel] : module.getCollectionExMessageChannels()) {
            std::vector<uint32_t> ids;
            for (const auto& [id, message] : channel.getCollectionExMessages())
                ids.push_back(id);
            ext.channels.push_back(settingsOf(channel.getCanChannelNo(), channel.getChannelBaudrate(),
                                              channel.getCollectionType(), channel.getCollectionSpeed(), ids));
        }
        out->extModules.push_back(std::move(ext));
    }
    return true;
}
