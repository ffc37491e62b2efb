/*
 * Wraps each field of the shared status block in a typed accessor built on two templates. read()
 * runs a lambda on this thread's pinned Snapshot copy when there is one, otherwise on the block
 * under StatusBlockLock. write() changes the block under the lock and then the pinned copy.
 * Getters check indices before reading and turn out-of-range requests into 0, false, -1 or none;
 * setters clamp or ignore bad indices so the block only receives in-range values. The
 * backup-battery level is smoothed over a ten-sample ring kept in file-local state.
 */
#include "zavControl/zavcontroller.h"

#include "common/app_state.h"

#include <cmath>
#include <cstring>

// Both stay null until the constructor runs; getInstance() returns null before then, and read()
// dereferences s_block whenever no Snapshot is pinned.
ZAVController* ZAVController::s_instance = nullptr;
SHARED_STATUS_s* ZAVController::s_block = nullptr;

namespace {

// Ten raw backup-battery readings; a zero first slot means the ring has not been filled yet.
constexpr int kBatteryRingSize = 10;
int g_batteryRing[kBatteryRingSize] = {};  // GUI thread only
int g_batteryRingIndex = 0;                // GUI thread only

// The copy of the block a Snapshot pinned for this thread, or null.
thread_local SHARED_STATUS_s* t_pinned = nullptr;

// Both indices must fall inside loadValues[kPwrModuleCount][kPwrLoadsPerModule]; the load getters
// return 0 otherwise.
bool validLoad(int module, int load)
{
    return module >= 0 && module < kPwrModuleCount && load >= 0 && load < kPwrLoadsPerModule;
}

bool validChannel(int channel)
{
    return channel >= 0 && channel < kStatusChannelCount;
}

// The field need not end in a zero byte: qstrnlen stops at kAppMessageBytes, so a full field
// yields exactly that many bytes of text.
QString messageText(const char (&field)[kAppMessageBytes])
{
    return QString::fromUtf8(field, int(qstrnlen(field, kAppMessageBytes)));
}

}  // namespace

// A pinned copy belongs to this thread alone, so it is read without the lock. The unpinned path
// holds StatusBlockLock only while reader runs, and the result is returned by value, so nothing
// inside the block outlives the lock.
template <typename Read>
auto ZAVController::read(Read reader)
{
    if (const SHARED_STATUS_s* pinned = t_pinned)
        return reader(*pinned);
    const StatusBlockLock lock;
    return reader(static_cast<const SHARED_STATUS_s&>(*s_block));
}

// The block is written first, under the lock; repeating the writer on the pinned copy lets later
// reads in the same Snapshot see the change. Snapshots on other threads keep their old copy.
template <typename Write>
void ZAVController::write(Write writer)
{
    {
        const StatusBlockLock lock;
        writer(*s_block);
    }
    if (t_pinned)
        writer(*t_pinned);
}

// Pins nothing when an outer Snapshot on this thread has already pinned (nested ticks share the
// outer copy) or when there is no block. The copy is taken under one lock, so all its fields come
// from one moment.
ZAVController::Snapshot::Snapshot()
{
    if (t_pinned || !s_block)
        return;
    {
        const StatusBlockLock lock;
        m_copy = *s_block;
    }
    t_pinned = &m_copy;
    m_pinned = true;
}

// Only the Snapshot that pinned clears the pin; an inner one leaves the outer copy in place.
ZAVController::Snapshot::~Snapshot()
{
    if (m_pinned)
        t_pinned = nullptr;
}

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
    return read([](const SHARED_STATUS_s& b) { return b.policyUpdated; });
}
void ZAVController::setPolicyUpdated(std::uint8_t value)
{
    write([&](SHARED_STATUS_s& b) { b.policyUpdated = value; });
}

int ZAVController::isCcpRunning()
{
    return read([](const SHARED_STATUS_s& b) { return int{b.ccpRunning}; });
}
int ZAVController::isJ1979Running()
{
    return read([](const SHARED_STATUS_s& b) { return int{b.j1979Running}; });
}
int ZAVController::isDiagRunning()
{
    return read([](const SHARED_STATUS_s& b) { return int{b.diagRunning}; });
}
int ZAVController::getCcpState()
{
    return read([](const SHARED_STATUS_s& b) { return int{b.ccpState}; });
}
int ZAVController::getJ1979State()
{
    return read([](const SHARED_STATUS_s& b) { return int{b.j1979State}; });
}
int ZAVController::getDiagState()
{
    return read([](const SHARED_STATUS_s& b) { return int{b.diagState}; });
}
QString ZAVController::getCcpStateText()
{
    return read([](const SHARED_STATUS_s& b) { return messageText(b.ccpMessage); });
}
QString ZAVController::getJ1979StateText()
{
    return read([](const SHARED_STATUS_s& b) { return messageText(b.j1979Message); });
}
QString ZAVController::getDiagStateText()
{
    return read([](const SHARED_STATUS_s& b) { return messageText(b.diagMessage); });
}

double ZAVController::getBPlusVoltage()
{
    const double volts = read([](const SHARED_STATUS_s& b) { return double{b.bPlusVoltage}; });
    if (volts == 0.0)
        return 0.0;
    // Truncates to one decimal rather than rounding: 12.37 V reads as 12.3, 12.99 as 12.9.
    return std::floor(volts * 10.0) / 10.0;
}

std::uint16_t ZAVController::getPowerInputState()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint16_t{b.powerInputs}; });
}
bool ZAVController::isAccOn()
{
    // Each power input is one bit of powerInputs; each of these tests rereads the whole word.
    return (getPowerInputState() & kPowerInputAcc) != 0;
}
bool ZAVController::isIgn1On()
{
    return (getPowerInputState() & kPowerInputIgn1) != 0;
}
bool ZAVController::isIgn2On()
{
    return (getPowerInputState() & kPowerInputIgn2) != 0;
}

std::uint8_t ZAVController::getGpsSatelliteCount()
{
    return read([](const SHARED_STATUS_s& b) { return b.gpsSatellites; });
}
std::uint64_t ZAVController::getGpsTime()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint64_t{b.gpsTime}; });
}
std::uint8_t ZAVController::isGpsConnected()
{
    return read([](const SHARED_STATUS_s& b) { return b.gpsConnected; });
}

std::uint64_t ZAVController::getChannelBytes(int channel)
{
    // Out-of-range channels return 0 before any read, so the index into channelBytes and busLoad
    // is always checked.
    if (!validChannel(channel))
        return 0;
    return read([&](const SHARED_STATUS_s& b) { return std::uint64_t{b.channelBytes[channel]}; });
}
std::uint16_t ZAVController::getBusLoad(int channel)
{
    if (!validChannel(channel))
        return 0;
    return read([&](const SHARED_STATUS_s& b) { return std::uint16_t{b.busLoad[channel]}; });
}

std::uint64_t ZAVController::getSavedDataSize()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint64_t{b.savedBytes}; });
}
std::uint64_t ZAVController::getSentDataSize()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint64_t{b.sentBytes}; });
}
std::uint32_t ZAVController::getSavedFileCount()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint32_t{b.savedFiles}; });
}
std::uint32_t ZAVController::getSentFileCount()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint32_t{b.sentFiles}; });
}

int ZAVController::batteryLevelForAverage(int average)
{
    // Thresholds are tried from the highest down; e.g. 3300 fails 3473 and 3346 but passes 3265,
    // giving 25, and anything below 3127 gives 5.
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
    const int reading = read([](const SHARED_STATUS_s& b) { return int{b.backupBatteryReading}; });
    // A zero or negative reading leaves the ring untouched and reports 0.
    if (reading <= 0)
        return 0;
    // The first good reading fills every slot, so the average starts at that value instead of
    // climbing from zero. For example, 3400 fills the ring, the average is 3400 and the level 50;
    // a later 3500 replaces one slot, giving (9·3400 + 3500) / 10 = 3410, still 50.
    if (g_batteryRing[0] == 0) {
        for (int& sample : g_batteryRing)
            sample = reading;
    } else {
        g_batteryRing[g_batteryRingIndex] = reading;
    }
    // The index advances on both paths, so after the fill the next reading lands in slot 1 and
    // slot 0 is replaced only after the ring wraps.
    g_batteryRingIndex = (g_batteryRingIndex + 1) % kBatteryRingSize;
    int sum = 0;
    for (int sample : g_batteryRing)
        sum += sample;
    return static_cast<std::uint16_t>(batteryLevelForAverage(sum / kBatteryRingSize));
}

// Zeroing slot 0 makes the next good reading refill the whole ring.
void ZAVController::resetBatteryRing()
{
    for (int& sample : g_batteryRing)
        sample = 0;
    g_batteryRingIndex = 0;
}

std::uint8_t ZAVController::getBackupBatteryState()
{
    return read([](const SHARED_STATUS_s& b) { return b.backupBatteryState; });
}
std::uint8_t ZAVController::getShutdownRequest()
{
    return read([](const SHARED_STATUS_s& b) { return b.shutdownRequest; });
}
void ZAVController::setShutdownRequest(std::uint8_t value)
{
    write([&](SHARED_STATUS_s& b) { b.shutdownRequest = value; });
}

QString ZAVController::getVersionDateText()
{
    const std::uint32_t packed = read([](const SHARED_STATUS_s& b) { return std::uint32_t{b.versionDate}; });
    // Day in bits 0-4, month in bits 5-8, years after 2015 in bits 9-10; e.g. packed 675 = 3 + (5
    // << 5) + (1 << 9) gives 2016.05.03.
    const int day = packed & 0x1F;
    const int month = (packed >> 5) & 0xF;
    const int year = 2015 + ((packed >> 9) & 0x3);
    return QString::asprintf("%04d.%02d.%02d", year, month, day);
}

std::array<std::uint32_t, kStatusTickCount> ZAVController::getAcquiredTicks()
{
    return read([](const SHARED_STATUS_s& b) {
        std::array<std::uint32_t, kStatusTickCount> ticks;
        // memcpy copies the packed array byte for byte into the aligned std::array.
        std::memcpy(ticks.data(), b.acquiredTick, sizeof b.acquiredTick);
        return ticks;
    });
}
ECU_REPROG_STATUS_s ZAVController::getEcuReprogramStatus()
{
    return read([](const SHARED_STATUS_s& b) { return b.ecuReprogram; });
}
void ZAVController::setEcuReprogramState(std::uint32_t state)
{
    write([&](SHARED_STATUS_s& b) { b.ecuReprogram.state = state; });
}

QString ZAVController::getStateName(int code)
{
    const char* name = appStateName(code);
    // A null name from appStateName gives an empty string.
    return name ? QString::fromLatin1(name) : QString();
}

std::uint8_t ZAVController::getPcSyncState()
{
    return read([](const SHARED_STATUS_s& b) { return b.syncIconFrame; });
}
std::uint32_t ZAVController::getOtaUpdateRequest()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint32_t{b.otaUpdateRequest}; });
}
void ZAVController::clearOtaUpdateRequest()
{
    write([](SHARED_STATUS_s& b) { b.otaUpdateRequest = kOtaUpdateNone; });
}
std::uint32_t ZAVController::getLoadUpdateCount()
{
    return read([](const SHARED_STATUS_s& b) { return std::uint32_t{b.busLoadChangeCount}; });
}

void ZAVController::setCcpChannels(const QList<int>& channels)
{
    // Every flag is rewritten: listed channels become 1 and all others 0. Indices outside 0 to
    // kCcpChannelCount-1 are skipped and duplicates count once. Building the flags first keeps the
    // locked part to one memcpy.
    std::uint8_t flags[kCcpChannelCount] = {};
    for (int channel : channels) {
        if (channel >= 0 && channel < kCcpChannelCount)
            flags[channel] = 1;
    }
    write([&](SHARED_STATUS_s& b) { std::memcpy(b.ccpChannelFlags, flags, sizeof flags); });
}

std::int16_t ZAVController::getPcReprogramFileId()
{
    return read([](const SHARED_STATUS_s& b) { return std::int16_t{b.pcEcuFileId}; });
}
void ZAVController::clearPcReprogramFileId()
{
    write([](SHARED_STATUS_s& b) { b.pcEcuFileId = kNoPcEcuFileId; });
}
std::uint8_t ZAVController::getSyncStateLetter()
{
    return read([](const SHARED_STATUS_s& b) { return b.syncStateLetter; });
}
std::uint8_t ZAVController::getSyncStateFlag()
{
    return read([](const SHARED_STATUS_s& b) { return b.syncStateFlag; });
}

bool ZAVController::getInspectionFlag(int item)
{
    if (item < 0 || item >= kEventFlagCount)
        return false;
    return read([&](const SHARED_STATUS_s& b) { return b.eventFlags[item] != 0; });
}

bool ZAVController::setInspectionFlag(int item, bool on)
{
    // Item 0 is the engine's own event flag; the inspection items are 1-38.
    if (item >= 1 && item < kEventFlagCount)
        write([&](SHARED_STATUS_s& b) { b.eventFlags[item] = on ? 1 : 0; });
    // Returns on even when the item was out of range and nothing was written.
    return on;
}

std::uint8_t ZAVController::isCollectPaused()
{
    return read([](const SHARED_STATUS_s& b) { return b.collectPaused; });
}

int ZAVController::getExtModuleType(int slot)
{
    const std::optional<EXT_MODULE_INFO_s> module = getExtModuleInfo(slot);
    // -1 stands both for an invalid slot and for an empty one (id 0).
    if (!module || module->id == 0)
        return -1;
    return static_cast<int>(module->type);
}

std::optional<EXT_MODULE_INFO_s> ZAVController::getExtModuleInfo(int slot)
{
    if (slot < 0 || slot >= kExtModuleSlots)
        return std::nullopt;
    return read([&](const SHARED_STATUS_s& b) { return b.extModules[slot]; });
}

std::optional<EXT_MODULE_INFO_s> ZAVController::findExtModule(std::uint32_t id)
{
    // Id 0 marks an empty slot, so it never matches. Each slot is read under its own lock, so
    // slots may come from different moments unless a Snapshot is pinned.
    if (id == 0 || !s_block)
        return std::nullopt;
    for (int slot = 0; slot < kExtModuleSlots; ++slot) {
        const std::optional<EXT_MODULE_INFO_s> module = getExtModuleInfo(slot);
        if (module && module->id == id)
            return module;
    }
    return std::nullopt;
}

float ZAVController::getPwrGeneratorVoltage()
{
    return read([](const SHARED_STATUS_s& b) { return float{b.generator.voltage}; });
}
float ZAVController::getPwrBatteryVoltage()
{
    return read([](const SHARED_STATUS_s& b) { return float{b.battery.voltage}; });
}
float ZAVController::getPwrBatterySoc()
{
    return read([](const SHARED_STATUS_s& b) { return float{b.battery.stateOfCharge}; });
}

float ZAVController::getPwrLoadCurrent(int module, int load)
{
    if (!validLoad(module, load))
        return 0.0f;
    return read([&](const SHARED_STATUS_s& b) { return float{b.loadValues[module][load].currentA}; });
}

float ZAVController::getPwrLoadAverage(int module, int load)
{
    if (!validLoad(module, load))
        return 0.0f;
    return read([&](const SHARED_STATUS_s& b) { return float{b.loadValues[module][load].averageA}; });
}

float ZAVController::getPwrLoadConsumption(int module, int load)
{
    if (!validLoad(module, load))
        return 0.0f;
    return read(
        [&](const SHARED_STATUS_s& b) { return static_cast<float>(double{b.loadValues[module][load].consumedAh}); });
}

void ZAVController::setPwrLoadConfigCount(int count)
{
    // The engine walks this many entries of loadConfig: keep it inside the table.
    if (count < 0)
        count = 0;
    // E.g. -3 becomes 0, and any count above kPwrLoadConfigCount becomes kPwrLoadConfigCount.
    if (count > kPwrLoadConfigCount)
        count = kPwrLoadConfigCount;
    write([&](SHARED_STATUS_s& b) { b.loadConfigCount = static_cast<std::uint32_t>(count); });
}

void ZAVController::setPwrLoadConfig(int index, std::uint16_t loadId, std::uint8_t cycle)
{
    // An out-of-range index is dropped without a signal. Both fields of the entry change in one
    // locked write, so a reader under the lock sees id and cycle together.
    if (index < 0 || index >= kPwrLoadConfigCount)
        return;
    write([&](SHARED_STATUS_s& b) {
        b.loadConfig[index].loadId = loadId;
        b.loadConfig[index].cycle = cycle;
    });
}

void ZAVController::setPwrSignalDef(int index, std::uint32_t channel, std::uint32_t msgId, std::uint32_t dlc,
                                    std::uint32_t startBit, std::uint32_t bitSize, std::uint8_t byteOrder,
                                    double factor, double offset, std::uint8_t valid)
{
    if (index < 0 || index >= kPwrSignalDefCount)
        return;
    // Value-initialized, so any field this call does not set is zero; the whole definition is then
    // copied into its slot in one locked write.
    PWR_SIGNAL_DEF_s def{};
    def.channel = channel;
    def.msgId = msgId;
    def.dlc = dlc;
    def.startBit = startBit;
    def.bitSize = bitSize;
    def.byteOrder = byteOrder;
    def.factor = factor;
    def.offset = offset;
    def.valid = valid;
    write([&](SHARED_STATUS_s& b) { b.pwrSignalDefs[index] = def; });
}

std::uint8_t ZAVController::isPwrModuleActive()
{
    return read([](const SHARED_STATUS_s& b) { return b.pwrModulesActive; });
}
std::uint8_t ZAVController::isPwrMenuEnabled()
{
    return read([](const SHARED_STATUS_s& b) { return b.pwrMenuEnabled; });
}
