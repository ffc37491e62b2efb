#include "zavControl/zavcontroller.h"

#include "common/app_state.h"

#include <cmath>
#include <cstring>

ZAVController* ZAVController::s_instance = nullptr;
SHARED_STATUS_s* ZAVController::s_block = nullptr;

namespace {

constexpr int kBatteryRingSize = 10;
int g_batteryRing[kBatteryRingSize] = {};  // GUI thread only
int g_batteryRingIndex = 0;                // GUI thread only

bool validLoad(int module, int load)
{
    return module >= 0 && module < kPwrModuleCount && load >= 0 && load < kPwrLoadsPerModule;
}

}  // namespace

ZAVController::ZAVController()
{
    s_instance = this;
    s_block = getSharedMemory();
}

ZAVController* ZAVController::getInstance()
{
    return s_instance;
}

SHARED_STATUS_s* ZAVController::getStatusBlock()
{
    return s_block;
}

std::uint8_t ZAVController::isPolicyUpdated()
{
    return s_block->policyUpdated;
}
void ZAVController::setPolicyUpdated(std::uint8_t value)
{
    s_block->policyUpdated = value;
}

int ZAVController::isCcpRunning()
{
    return s_block->ccpRunning;
}
int ZAVController::isJ1979Running()
{
    return s_block->j1979Running;
}
int ZAVController::isDiagRunning()
{
    return s_block->diagRunning;
}
int ZAVController::getCcpState()
{
    return s_block->ccpState;
}
int ZAVController::getJ1979State()
{
    return s_block->j1979State;
}
int ZAVController::getDiagState()
{
    return s_block->diagState;
}
const char* ZAVController::getCcpStateText()
{
    return s_block->ccpMessage;
}
const char* ZAVController::getJ1979StateText()
{
    return s_block->j1979Message;
}
const char* ZAVController::getDiagStateText()
{
    return s_block->diagMessage;
}

double ZAVController::getBPlusVoltage()
{
    const double volts = s_block->bPlusVoltage;
    if (volts == 0.0)
        return 0.0;
    return std::floor(volts * 10.0) / 10.0;
}

std::uint16_t ZAVController::getPowerInputState()
{
    return s_block->powerInputs;
}
bool ZAVController::isAccOn()
{
    return (s_block->powerInputs & kPowerInputAcc) != 0;
}
bool ZAVController::isIgn1On()
{
    return (s_block->powerInputs & kPowerInputIgn1) != 0;
}
bool ZAVController::isIgn2On()
{
    return (s_block->powerInputs & kPowerInputIgn2) != 0;
}

std::uint8_t ZAVController::getGpsSatelliteCount()
{
    return s_block->gpsSatellites;
}
std::uint64_t ZAVController::getGpsTime()
{
    return s_block->gpsTime;
}
std::uint8_t ZAVController::isGpsConnected()
{
    return s_block->gpsConnected;
}

std::uint64_t ZAVController::getSavedDataSize()
{
    return s_block->savedBytes;
}
std::uint64_t ZAVController::getSentDataSize()
{
    return s_block->sentBytes;
}
std::uint32_t ZAVController::getSavedFileCount()
{
    return s_block->savedFiles;
}
std::uint32_t ZAVController::getSentFileCount()
{
    return s_block->sentFiles;
}

int ZAVController::batteryLevelForAverage(int average)
{
    if (average >= 3473)
        return 75;
    if (average >= 3346)
        return 50;
    if (average >= 3265)
        return 25;
    if (average >= 3225)
        return 15;
    if (average >= 3127)
        return 10;
    return 5;
}

std::uint16_t ZAVController::getBackupBatteryLevel()
{
    const int reading = s_block->backupBatteryReading;
    if (reading <= 0)
        return 0;
    if (g_batteryRing[0] == 0) {
        for (int& sample : g_batteryRing)
            sample = reading;
    } else {
        g_batteryRing[g_batteryRingIndex] = reading;
    }
    g_batteryRingIndex = (g_batteryRingIndex + 1) % kBatteryRingSize;
    int sum = 0;
    for (int sample : g_batteryRing)
        sum += sample;
    return static_cast<std::uint16_t>(batteryLevelForAverage(sum / kBatteryRingSize));
}

void ZAVController::resetBatteryRing()
{
    for (int& sample : g_batteryRing)
        sample = 0;
    g_batteryRingIndex = 0;
}

std::uint8_t ZAVController::getBackupBatteryState()
{
    return s_block->backupBatteryState;
}
std::uint8_t ZAVController::getShutdownRequest()
{
    return s_block->shutdownRequest;
}
void ZAVController::setShutdownRequest(std::uint8_t value)
{
    s_block->shutdownRequest = value;
}

QString ZAVController::getVersionDateText()
{
    const std::uint32_t packed = s_block->versionDate;
    const int day = packed & 0x1F;
    const int month = (packed >> 5) & 0xF;
    const int year = 2015 + ((packed >> 9) & 0x3);
    return QString::asprintf("%04d.%02d.%02d", year, month, day);
}

std::array<std::uint32_t, kStatusTickCount> ZAVController::getAcquiredTicks()
{
    std::array<std::uint32_t, kStatusTickCount> ticks;
    std::memcpy(ticks.data(), s_block->acquiredTick, sizeof s_block->acquiredTick);
    return ticks;
}
ECU_REPROG_STATUS_s* ZAVController::getEcuReprogramStatus()
{
    return &s_block->ecuReprogram;
}

QString ZAVController::getStateName(int code)
{
    const char* name = appStateName(code);
    return name ? QString::fromLatin1(name) : QString();
}

std::uint8_t ZAVController::getPcSyncState()
{
    return s_block->syncIconFrame;
}
std::uint32_t ZAVController::getOtaUpdateRequest()
{
    return s_block->otaUpdateRequest;
}
void ZAVController::clearOtaUpdateRequest()
{
    s_block->otaUpdateRequest = 0;
}
std::uint32_t ZAVController::getLoadUpdateCount()
{
    return s_block->busLoadChangeCount;
}

void ZAVController::setCcpChannels(const QList<int>& channels)
{
    std::memset(s_block->ccpChannelFlags, 0, sizeof s_block->ccpChannelFlags);
    for (int channel : channels) {
        if (channel >= 0 && channel < kCcpChannelCount)
            s_block->ccpChannelFlags[channel] = 1;
    }
}

std::int16_t ZAVController::getPcReprogramFileId()
{
    return s_block->pcEcuFileId;
}
void ZAVController::clearPcReprogramFileId()
{
    s_block->pcEcuFileId = kNoPcEcuFileId;
}
std::uint8_t ZAVController::getSyncStateLetter()
{
    return s_block->syncStateLetter;
}
std::uint8_t ZAVController::getSyncStateFlag()
{
    return s_block->syncStateFlag;
}

bool ZAVController::getInspectionFlag(int item)
{
    if (item < 0 || item >= kEventFlagCount)
        return false;
    return s_block->eventFlags[item] != 0;
}

bool ZAVController::setInspectionFlag(int item, bool on)
{
    // Item 0 is the engine's own event flag; the inspection items are 1-38.
    if (item >= 1 && item < kEventFlagCount)
        s_block->eventFlags[item] = on ? 1 : 0;
    return on;
}

std::uint8_t ZAVController::isCollectPaused()
{
    return s_block->collectPaused;
}

int ZAVController::getExtModuleType(int slot)
{
    const EXT_MODULE_INFO_s* module = getExtModuleInfo(slot);
    if (!module || module->id == 0)
        return -1;
    return static_cast<int>(module->type);
}

EXT_MODULE_INFO_s* ZAVController::getExtModuleInfo(int slot)
{
    if (slot < 0 || slot >= kExtModuleSlots)
        return nullptr;
    return &s_block->extModules[slot];
}

float ZAVController::getPwrGeneratorVoltage()
{
    return s_block->generator.voltage;
}
float ZAVController::getPwrBatteryVoltage()
{
    return s_block->battery.voltage;
}
float ZAVController::getPwrBatterySoc()
{
    return s_block->battery.stateOfCharge;
}

float ZAVController::getPwrLoadCurrent(int module, int load)
{
    return validLoad(module, load) ? s_block->loadValues[module][load].currentA : 0.0f;
}

float ZAVController::getPwrLoadAverage(int module, int load)
{
    return validLoad(module, load) ? s_block->loadValues[module][load].averageA : 0.0f;
}

float ZAVController::getPwrLoadConsumption(int module, int load)
{
    return validLoad(module, load) ? static_cast<float>(s_block->loadValues[module][load].consumedAh) : 0.0f;
}

void ZAVController::setPwrLoadConfigCount(int count)
{
    // The engine walks this many entries of loadConfig: keep it inside the table.
    if (count < 0)
        count = 0;
    if (count > kPwrLoadConfigCount)
        count = kPwrLoadConfigCount;
    s_block->loadConfigCount = static_cast<std::uint32_t>(count);
}

void ZAVController::setPwrLoadConfig(int index, std::uint16_t loadId, std::uint8_t cycle)
{
    if (index < 0 || index >= kPwrLoadConfigCount)
        return;
    s_block->loadConfig[index].loadId = loadId;
    s_block->loadConfig[index].cycle = cycle;
}

void ZAVController::setPwrSignalDef(int index, std::uint32_t channel, std::uint32_t msgId, std::uint32_t dlc,
                                    std::uint32_t startBit, std::uint32_t bitSize, std::uint8_t byteOrder,
                                    double factor, double offset, std::uint8_t valid)
{
    if (index < 0 || index >= kPwrSignalDefCount)
        return;
    PWR_SIGNAL_DEF_s& def = s_block->pwrSignalDefs[index];
    def.channel = channel;
    def.msgId = msgId;
    def.dlc = dlc;
    def.startBit = startBit;
    def.bitSize = bitSize;
    def.byteOrder = byteOrder;
    def.factor = factor;
    def.offset = offset;
    def.valid = valid;
}

std::uint8_t ZAVController::isPwrModuleActive()
{
    return s_block->pwrModulesActive;
}
std::uint8_t ZAVController::isPwrMenuEnabled()
{
    return s_block->pwrMenuEnabled;
}
