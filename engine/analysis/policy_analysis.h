#pragma once

// Policy analysis: turns the loaded collection policy into engine settings
// (auto-started applications, server address, time zone, CAN bit rates and
// receive filters). Runs on the data-saving task at its start and after every
// policy update.
//
// The engine reads the policy through EnginePolicy, the part of the policy
// file the engine acts on. A loader fills it from the policy file; the engine
// binds the loader to the policy model, tests install their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Collection settings of one CAN channel (base or extension module).
// A channel's CollectionType and the filter flag it becomes: 0 -> flag 0
// (every identifier), 1 -> flag 2 with the channel's message list, 2 -> flag 1
// (listed identifiers only, none listed).
enum EN_POLICY_COLLECTION_TYPE {
    POLICY_COLLECT_EVERY_ID = 0,
    POLICY_COLLECT_MESSAGE_LIST = 1,
    POLICY_COLLECT_LISTED_ONLY = 2,
};

struct PolicyChannelSettings {
    int channel = 0;                   // CanChannelNo
    int baudrate = 0;                  // ChannelBaudrate, kbit/s (base channels)
    int collectionType = 0;            // CollectionType (EN_POLICY_COLLECTION_TYPE)
    uint32_t collectionSpeed = 0;      // CollectionSpeed, minimum interval in ms
    std::vector<uint32_t> messageIds;  // CollectionMessage ids, ascending
};

struct PolicyExtModule {
    std::string moduleType;                       // ModuleType ("CAN", "LIN", ...)
    std::vector<PolicyChannelSettings> channels;  // ascending CanChannelNo
};

struct EnginePolicy {
    std::string vehicleKey;  // "All" for the basic policy
    int policyVersion = 0;
    int loadedFlag = 0;  // 1 once a file was read
    int powerMessageCollectYn = 0;
    int gpsMessageCollectYn = 0;
    int ccpChannelNo[4] = {0, 0, 0, 0};
    int dtcChannelNo = 0;
    int policyOwner = 0;
    int timeZone = 0;
    std::string eventName;
    std::string serverIp;
    std::string serverPort;
    std::vector<PolicyChannelSettings> channels;  // ascending CanChannelNo
    std::vector<PolicyExtModule> extModules;
};

// Reads the policy file at a device path into out; false when it cannot be
// read (the previous policy then stays).
using EnginePolicyLoader = std::function<bool(const std::string& path, EnginePolicy* out)>;
// Installs a loader; an empty one restores the default, which reads the file
// with the policy model (PolicyInfo, the process-wide policy object).
void enginePolicy_setLoader(EnginePolicyLoader loader);
bool enginePolicy_loadFromPolicyInfo(const std::string& path, EnginePolicy* out);
// Loads the file through the loader; true when a policy was read.
bool enginePolicy_load(const std::string& path);
// The current policy (never null; empty until a policy was loaded).
std::shared_ptr<const EnginePolicy> enginePolicy_current();
// Replaces the current policy (tests) / forgets it (engine reset).
void enginePolicy_set(const EnginePolicy& policy);
void enginePolicy_clear();
// The value of a SYSVAL_POLICY read for the current policy.
intptr_t enginePolicy_value(int index);
// A policy's VehicleKey as the engine files car logs under it: -1 for the
// basic policy (a key beginning "All"), else its leading decimal number, and
// 0 (no vehicle: nothing is stored) when it has none.
intptr_t enginePolicy_vehicleKeyNumber(const std::string& vehicleKey);

// Sets the time zone file (the framework's port layer); installed with the
// framework binding. Without it the time zone is not written.
void enginePolicy_setTimeZoneWriter(int (*writer)(int hours));

void FS_policyAnalysingData();

// The pieces of text between separators, in order; a separator at the end
// leaves an empty last piece; an empty text gives an empty list.
std::vector<std::string> FS_splitString(const std::string& text, char separator);

// The CAN-filter check of the factory inspection: true when the policy's
// collection settings for the channel pass the record's key (identifier,
// bit 31 set for an extended one).
bool FS_policyCollectsRecord(int channel, uint32_t key);

// The policy file the analysis loads (device path).
inline constexpr const char* kPolicyFile = "./policy.info";
