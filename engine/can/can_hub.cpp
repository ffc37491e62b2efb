#include "engine/can/can_hub.h"

#include "common/byte_order.h"
#include "engine/can/bus_load.h"
#include "engine/can/demo_ext_modules.h"
#include "engine/can/virtual_bus.h"

#include "engine/core/engine_log.h"
#include "engine/core/kelp_task.h"
#include "engine/core/platform_layer.h"
#include "engine/core/sys_values.h"
#include "engine/storage/car_log.h"
#include "engine/storage/data_save.h"
#include "engine/visual/visual_task.h"
#include "platform/log_limiter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>
#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kExtendedBit = kCanExtendedKeyBit;
// A type 2-5 range registers every identifier in it; ranges are bounded so a
// bad record cannot make the hub allocate without limit.
constexpr uint32_t kMaxRangeIds = 65536;
// The extension module whose slot numbers the CAN/LIN channels' acquisition ticks.
constexpr int kExtCanLinModuleId = 100;

// Data types 2-5: application traffic, registered by filter types 2-5.
bool isApplicationType(int type)
{
    return type >= CARLOG_CXCP && type <= CARLOG_ECU;
}

int filterOffCommand(uint32_t id)
{
    return id > kCanStandardIdCount - 1 ? CAN_CMD_EXT_FILTER_OFF : CAN_CMD_STD_FILTER_OFF;
}

// The commands whose data block the dispatcher frees.
bool commandCarriesBlock(int command)
{
    switch (command) {
    case CAN_CMD_SET_DISPLAY_LIST:
    case CAN_CMD_SET_POLICY_LIST:
    case CAN_CMD_RX_FILTER_LIST_ON:
    case CAN_CMD_RX_FILTER_LIST_OFF:
    case CAN_CMD_SEND_STD:
    case CAN_CMD_SEND_EXT:
    case CAN_CMD_SET_PWR_LIST:
        return true;
    default:
        return false;
    }
}

// Who wants the frames of one identifier on a channel, now: the
// applications that registered it (bit t for filter type t, 2-5, which is
// also the data type their records get) and the collection filter's type
// for it (the data type the policy gave the listed identifier: CAN, THER,
// ANAL or CN_X; 0 where the policy does not list it). Every path a frame
// takes asks this one record: storage gives each registered application its
// record and the collection its own, the live view and the applications'
// feed go by the registered applications, and reception is switched off
// only where nothing wants it. Registrations change one bit each, so the
// order of registrations and stops leaves nothing behind.
struct Claim {
    uint8_t applications = 0;
    uint8_t collectionType = 0;

    bool empty() const { return applications == 0 && collectionType == 0; }
};

constexpr uint8_t kApplicationBits = (1u << CAN_FILTER_CXCP) | (1u << CAN_FILTER_J1979) | (1u << CAN_FILTER_DIAG) |
                                     (1u << CAN_FILTER_ECU);

// Classification tables of one channel.
struct ChannelTables {
    uint8_t listedOnly = 0;                                   // collect only identifiers the policy lists
    std::array<Claim, kCanStandardIdCount> standardClaims{};  // by standard identifier
    std::unordered_map<uint32_t, Claim> otherClaims;          // extended (bit 31 set) identifiers; none empty
    uint32_t intervalMs = 0;                                  // minimum interval of the sampling filter
};

struct SamplingTable {
    std::mutex mutex;
    std::unordered_map<uint32_t, int64_t> lastAccepted;  // guarded by mutex: id -> ms
};

// The tables are read for every frame and changed by the policy and the
// applications: frames take the lock shared, filter changes exclusive.
std::shared_mutex g_tablesLock;
ChannelTables g_channels[kCanChannelCount];  // guarded by g_tablesLock
uint8_t g_channelFlags[kCanChannelCount];    // guarded by g_tablesLock
int64_t g_baseTime = 0;                      // guarded by g_tablesLock
int64_t g_baseTick = 0;                      // guarded by g_tablesLock

SamplingTable g_sampling[kCanChannelCount];
std::mutex g_samplingResetMutex;
int64_t g_lastSamplingReset = 0;  // guarded by g_samplingResetMutex

struct PairList {
    MD_CAN_FILTER_ITEM pairs[kCanListCapacity];
    int count = 0;
};
std::mutex g_listsMutex;
PairList g_displayList;  // guarded by g_listsMutex
PairList g_policyList;   // guarded by g_listsMutex
PairList g_pwrList;      // guarded by g_listsMutex
PairList g_rxTxList;     // guarded by g_listsMutex

bool validChannel(int channel)
{
    return channel >= 0 && channel < kCanChannelCount;
}

// The claim on key, none where nothing claims it; caller holds g_tablesLock.
Claim claimOf(const ChannelTables& tables, uint32_t key)
{
    if (key < kCanStandardIdCount)
        return tables.standardClaims[key];
    const auto it = tables.otherClaims.find(key);
    return it == tables.otherClaims.end() ? Claim{} : it->second;
}

// Changes the claim on key; caller holds g_tablesLock exclusively. An
// extended identifier's record goes once nothing claims it, so stops and
// starts leave no entry behind.
template <typename Change>
void changeClaim(ChannelTables& tables, uint32_t key, Change change)
{
    if (key < kCanStandardIdCount) {
        change(tables.standardClaims[key]);
        return;
    }
    Claim& claim = tables.otherClaims[key];
    change(claim);
    if (claim.empty())
        tables.otherClaims.erase(key);
}

// Calls visit(key, claim) for every identifier claimed on the channel, in
// ascending order (the back end's filter commands go out in that order);
// visit may change the claim (caller holds g_tablesLock exclusively).
template <typename Visit>
void forEachClaim(ChannelTables& tables, Visit visit)
{
    for (uint32_t key = 0; key < kCanStandardIdCount; ++key)
        if (!tables.standardClaims[key].empty())
            visit(key, tables.standardClaims[key]);
    std::vector<uint32_t> extended;
    extended.reserve(tables.otherClaims.size());
    for (const auto& entry : tables.otherClaims)
        extended.push_back(entry.first);
    std::sort(extended.begin(), extended.end());
    for (uint32_t key : extended)
        changeClaim(tables, key, [&](Claim& claim) { visit(key, claim); });
}

// Whether the collection takes key's frames on the channel: the policy lists
// it, or the channel collects every identifier.
bool collectionWants(const ChannelTables& tables, const Claim& claim)
{
    return claim.collectionType != 0 || !tables.listedOnly;
}

// The lowest data type of an application mask (bit n: type n), or -1.
int lowestApplicationType(unsigned applications)
{
    for (int type = CAN_FILTER_CXCP; type <= CAN_FILTER_ECU; ++type)
        if (applications & (1u << type))
            return type;
    return -1;
}

// ---- refused identifiers ----------------------------------------------------
//
// An identifier outside its range is refused with a log line naming the
// channel and identifier. The same refusal usually comes again and again (the
// simulated traffic refuses identifier 2,048 on every lap, in the storage
// lookup and in the applications' lookup), so per reason the lines are
// limited in time (platform/log_limiter.h): the first refusal is logged as it
// comes, after it at most one a minute, naming the frame refused then and
// the count of refusals left out since the line before.

constexpr zav::platform::LogLimiter::Policy kRefusalLinePolicy{1, std::chrono::minutes(1), std::chrono::minutes(1)};

enum RefusalReason {
    kRefusedStandardId,
    kRefusedExtendedId,
    kRefusedApplicationId,
    kRefusedRecord,     // a record the storage rule (mhCan_storesRecord) does not take
    kRefusedLongFrame,  // a frame from a bus longer than any CAN FD frame
    kRefusalReasonCount
};
// The head of each identifier reason's line, before " ch(%d) id(%d)"; the
// record and frame refusals say what they refused (noteShapeRefusal).
constexpr const char* kRefusalLineHead[kRefusalReasonCount] = {"mhCan_getType_br(250)", "mhCan_getType_br(259)",
                                                               "mhCan_getType_dc", nullptr, nullptr};

zav::platform::LogLimiter g_refusalLines[kRefusalReasonCount] = {
    zav::platform::LogLimiter(kRefusalLinePolicy), zav::platform::LogLimiter(kRefusalLinePolicy),
    zav::platform::LogLimiter(kRefusalLinePolicy), zav::platform::LogLimiter(kRefusalLinePolicy),
    zav::platform::LogLimiter(kRefusalLinePolicy)};
std::atomic<uint64_t> g_refusedFrames{0};  // any receiving thread; atomic

// Counts a refused identifier and logs it as its limiter lets it. Runs on
// any receiving thread (the storage lookup holds g_tablesLock shared);
// refusals are rare, so the limiter's lock stays off the accepted frames' path.
void noteRefusal(RefusalReason reason, int channel, int32_t id)
{
    // The count is of identifiers the storage path refused; the applications'
    // lookup refuses the same frames a second time.
    if (reason == kRefusedStandardId || reason == kRefusedExtendedId)
        g_refusedFrames.fetch_add(1, std::memory_order_relaxed);
    engLogLimited(g_refusalLines[reason], "%s ch(%d) id(%d)", kRefusalLineHead[reason], channel, id);
}

// A record or frame refused for its shape, limited like the identifiers:
// "<function>: <what>: refused ch(c) id(i)".
void noteShapeRefusal(RefusalReason reason, const char* function, const char* what, int channel, int32_t id)
{
    engLogLimited(g_refusalLines[reason], "%s: %s: refused ch(%d) id(%d)", function, what, channel, id);
}

void resetRefusals()
{
    g_refusedFrames.store(0);
    for (zav::platform::LogLimiter& lines : g_refusalLines)
        lines.reset();
}

// Who takes one frame of a bus: the data type of its collected record (the
// policy's type for a listed identifier, the channel's default where the
// channel collects every identifier and no application registered it; the
// GPS, power and local-event types of the special channels), -1 for none,
// and the applications that registered it (bit n: data type n).
struct FrameTakers {
    int collected = -1;
    unsigned applications = 0;

    bool none() const { return collected == -1 && applications == 0; }
};

// The channel's default data type for an identifier nothing names.
int channelDefaultType(int channel)
{
    if (channel <= kCanLastBaseChannel)
        return CARLOG_CAN;
    if (channel <= kCanLastCanXChannel)
        return CARLOG_CN_X;
    return CARLOG_LN_X;
}

// The lookup key of a frame's identifier (bit 31 for an extended one), or
// nothing for an identifier outside its range, which is refused with its
// line (the storage lookup's reasons, or the applications' lookup's).
std::optional<uint32_t> frameKey(int canInfo, int channel, int32_t id, bool storageLookup)
{
    const auto raw = static_cast<uint32_t>(id);
    if (canInfo == CAN_INFO_EXTENDED) {
        if (raw > kCanMaxExtendedId) {
            if (storageLookup)
                noteRefusal(kRefusedExtendedId, channel, id);
            return std::nullopt;
        }
        return raw | kExtendedBit;
    }
    if (raw >= kCanStandardIdCount) {
        noteRefusal(storageLookup ? kRefusedStandardId : kRefusedApplicationId, channel, id);
        return std::nullopt;
    }
    return raw;
}

// The takers of a frame handed to storage; caller holds g_tablesLock (shared).
FrameTakers storageTakersLocked(int canInfo, int channel, int32_t id)
{
    FrameTakers takers;
    if (channel < 0 || channel > kCanChannelCount)
        return takers;
    if (id == kCanLocalEventId) {
        takers.collected = channel == kCanPowerChannel ? CARLOG_CXCP : channel == kCanGpsChannel ? CARLOG_CAN : -1;
        return takers;
    }
    if (channel == kCanPowerChannel || channel == kCanGpsChannel) {
        takers.collected = channel == kCanPowerChannel ? CARLOG_PWR : CARLOG_GPS;
        return takers;
    }
    const std::optional<uint32_t> key = frameKey(canInfo, channel, id, true);
    if (!key || channel == kCanChannelCount)
        return takers;  // channel 19 has no tables
    const ChannelTables& tables = g_channels[channel];
    const Claim claim = claimOf(tables, *key);
    takers.applications = claim.applications & kApplicationBits;
    if (claim.collectionType != 0)
        takers.collected = claim.collectionType;
    else if (!tables.listedOnly && takers.applications == 0)
        takers.collected = channelDefaultType(channel);
    return takers;
}

// The applications that registered a frame (bit n: data type n), for the
// live view and the applications' feed; caller holds g_tablesLock.
unsigned applicationsLocked(int canInfo, int channel, int32_t id)
{
    if (!validChannel(channel))
        return 0;
    const std::optional<uint32_t> key = frameKey(canInfo, channel, id, false);
    return key ? claimOf(g_channels[channel], *key).applications & kApplicationBits : 0;
}

bool samplingAccepts(int channel, uint32_t id, int64_t time, int64_t tick, uint32_t intervalMs)
{
    if (!validChannel(channel) || intervalMs == 0)
        return true;
    const int64_t now = time * 1000 + tick * 32 / 10000;
    {
        std::lock_guard<std::mutex> lock(g_samplingResetMutex);
        if (g_lastSamplingReset != 0 && tick >= g_lastSamplingReset &&
            tick - g_lastSamplingReset > kTicksPerSamplingReset) {
            for (SamplingTable& table : g_sampling) {
                std::lock_guard<std::mutex> tableLock(table.mutex);
                table.lastAccepted.clear();
            }
            g_lastSamplingReset = tick;
        } else if (g_lastSamplingReset == 0 || tick < g_lastSamplingReset) {
            g_lastSamplingReset = tick;
        }
    }
    SamplingTable& table = g_sampling[channel];
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.lastAccepted.find(id);
    if (it == table.lastAccepted.end()) {
        table.lastAccepted.emplace(id, now);
        return true;
    }
    if (it->second > now) {
        it->second = now;
        engLog("Is the test? current time < before time!!!");
        return true;
    }
    if (now - it->second >= static_cast<int64_t>(intervalMs)) {
        it->second = now;
        return true;
    }
    return false;
}

void issueFilterCommand(bool on, int channel, uint32_t id)
{
    if (id & kExtendedBit)
        mhCan_command(on ? CAN_CMD_EXT_FILTER_ON : CAN_CMD_EXT_FILTER_OFF, channel,
                      static_cast<int>(id & ~kExtendedBit), 0, nullptr);
    else
        mhCan_command(on ? CAN_CMD_STD_FILTER_ON : CAN_CMD_STD_FILTER_OFF, channel, static_cast<int>(id), 0, nullptr);
}

int setList(PairList& list, int kind, const MD_CAN_FILTER_ITEM* pairs, int count)
{
    if (kind != kCanListKind || !pairs || count < 0)
        return 0;
    if (count > kCanListCapacity) {
        engLog("%s(%d): %d pairs refused, the list holds %d", "mhCan_setFilterList", __LINE__, count, kCanListCapacity);
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_listsMutex);
    for (int i = 0; i < count; ++i) {
        list.pairs[i] = pairs[i];
        issueFilterCommand(true, static_cast<int>(pairs[i].nChannel), pairs[i].nId);
    }
    list.count = count;
    return 1;
}

// Whether a list other than except holds the pair (a chart's display, the
// policy, the power or the CAN-test list); caller holds g_listsMutex.
bool anotherListHolds(const PairList* except, int channel, uint32_t id)
{
    for (const PairList* list : {&g_displayList, &g_policyList, &g_pwrList, &g_rxTxList}) {
        if (list == except)
            continue;
        for (int i = 0; i < list->count; ++i)
            if (static_cast<int>(list->pairs[i].nChannel) == channel && list->pairs[i].nId == id)
                return true;
    }
    return false;
}

// A list's pairs switched on their reception; emptying it switches a pair's
// off only where nothing else wants it: no application registers the
// identifier on the channel and no other list holds the pair.
int clearList(PairList& list)
{
    std::shared_lock<std::shared_mutex> tablesLock(g_tablesLock);  // g_tablesLock before g_listsMutex
    std::lock_guard<std::mutex> lock(g_listsMutex);
    for (int i = 0; i < list.count; ++i) {
        const int channel = static_cast<int>(list.pairs[i].nChannel);
        const uint32_t id = list.pairs[i].nId;
        if (validChannel(channel)) {
            const ChannelTables& tables = g_channels[channel];
            const Claim claim = claimOf(tables, id);
            if ((claim.applications & kApplicationBits) || collectionWants(tables, claim))
                continue;
        }
        if (anotherListHolds(&list, channel, id))
            continue;
        mhCan_command(filterOffCommand(id), channel, static_cast<int>(id), 0, nullptr);
    }
    list.count = 0;
    return 1;
}

int inList(const PairList& list, int canInfo, int channel, int32_t id)
{
    const uint32_t key = canInfo == CAN_INFO_EXTENDED ? (static_cast<uint32_t>(id) | kExtendedBit)
                                                      : static_cast<uint32_t>(id);
    std::lock_guard<std::mutex> lock(g_listsMutex);
    for (int i = 0; i < list.count; ++i)
        if (list.pairs[i].nChannel == static_cast<uint32_t>(channel) && list.pairs[i].nId == key)
            return kCanListed;
    return -1;
}

std::mutex g_backendMutex;
CanBackend g_backend;  // guarded by g_backendMutex

CanBackend backend()
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    return g_backend;
}

// Command 9/10: one frame to the back end. Extended identifiers may carry
// bit 31 (a negative identifier from mhCan_send).
void transmitFrame(bool extended, int channel, int id, int count, const void* data)
{
    if (count < 0 || count > 8 || (count > 0 && !data)) {
        engLog("%s(%d): frame of %d bytes refused", "mhCan_command", __LINE__, count);
        return;
    }
    const auto raw = static_cast<uint32_t>(id) & ~kExtendedBit;
    if ((extended && raw > kCanMaxExtendedId) || (!extended && raw >= kCanStandardIdCount)) {
        engLog("%s(%d): identifier %X refused", "mhCan_command", __LINE__, raw);
        return;
    }
    if (const CanBackend current = backend(); current.transmit)
        current.transmit(channel, raw, extended, static_cast<const uint8_t*>(data), count);
}

// Commands 11-14: the reception of one identifier on a channel, switched by
// the back end. An extended identifier may carry bit 31 (the hub's key).
void switchIdFilter(int command, int channel, int id)
{
    const CanBackend current = backend();
    if (!current.setIdFilter || channel < 0 || channel >= kCanChannelCount)
        return;
    const bool extended = command == CAN_CMD_EXT_FILTER_OFF || command == CAN_CMD_EXT_FILTER_ON;
    const bool on = command == CAN_CMD_STD_FILTER_ON || command == CAN_CMD_EXT_FILTER_ON;
    current.setIdFilter(channel, static_cast<uint32_t>(id) & ~kExtendedBit, extended, on);
}

// Command 4: the CAN-test list from 5-byte entries [u8 channel][u32 LE identifier].
void fillRxTxList(const uint8_t* entries, int count)
{
    if (!entries || count < 0)
        return;
    if (count > kCanListCapacity) {
        engLog("%s(%d): %d pairs refused, the list holds %d", "mhCan_command", __LINE__, count, kCanListCapacity);
        return;
    }
    std::lock_guard<std::mutex> lock(g_listsMutex);
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = entries + kCanRxTxEntryBytes * i;
        const uint32_t id = byteOrder_le32(entry + 1);
        g_rxTxList.pairs[i] = MD_CAN_FILTER_ITEM{entry[0], id};
        issueFilterCommand(true, entry[0], id);
    }
    g_rxTxList.count = count;
}

std::atomic<bool> g_simRun{false};
std::atomic<bool> g_simStop{false};
std::atomic<int> g_simPeriodUs{1000};
std::atomic<uint64_t> g_simFrames{0};
std::atomic<uint32_t> g_simIdCounter{0};
// The simulated traffic's own rare lines: a stall it came back from, and a
// bus that held every power slot (its delivery stood still for 1.6 s).
zav::platform::LogLimiter g_stallLines;
zav::platform::LogLimiter g_slotLines;

}  // namespace

// ---- frames -----------------------------------------------------------------

namespace {

// What became of one frame or sample handed to the hub.
enum class EventOutcome {
    kStored,
    // Not collected, as the design wants: collection is paused (a format or
    // erase of the user's, the sync before power-off), the channel's rate
    // limit held it back, or the policy does not collect GPS.
    kNotCollected,
    // Refused, or it could not be stored: a bad length or no data, no
    // session base yet, a channel or identifier the tables give no type (out
    // of range, not listed on a channel that takes listed ones only, a local
    // event on a channel other than GPS and power), an unknown CAN-info kind,
    // a record no car log holds, no memory. These are told and refused
    // whether collection is paused or not.
    kRefused,
};

EventOutcome storeEvent(int32_t canInfo, int32_t channel, int32_t id, int32_t length, const void* data, intptr_t time,
                        intptr_t tick)
{
    static const char* const kFunction = "mhCan_updateEvent";
    if (length < 0 || (length > 0 && !data)) {
        engLog("%s(%d): bad length %d", kFunction, __LINE__, length);
        return EventOutcome::kRefused;
    }
    FrameTakers takers;
    uint32_t interval = 0;
    {
        // Channel 7 records set the session base; everything else only reads it.
        std::unique_lock<std::shared_mutex> exclusive(g_tablesLock, std::defer_lock);
        std::shared_lock<std::shared_mutex> shared(g_tablesLock, std::defer_lock);
        const bool setsBase = id != kCanLocalEventId && channel == kCanPowerChannel;
        if (setsBase)
            exclusive.lock();
        else
            shared.lock();
        if (mhCan_stampedWithBase(channel, static_cast<uint32_t>(id))) {
            time = g_baseTime;
            tick = g_baseTick;
        } else if (setsBase) {
            g_baseTime = time;
            g_baseTick = tick;
        }
        if (g_baseTime == 0) {
            engLog("%s(%d) basetime is NULL", kFunction, 1332);
            return EventOutcome::kRefused;
        }
        switch (canInfo) {
        case CAN_INFO_STANDARD:
        case CAN_INFO_EXTENDED:
            takers = storageTakersLocked(canInfo, channel, id);
            if (takers.none())
                return EventOutcome::kRefused;
            if (takers.collected != -1 && !isApplicationType(takers.collected))
                interval = validChannel(channel) ? g_channels[channel].intervalMs : 0;
            break;
        case CAN_INFO_LOCAL:
            takers.collected = CARLOG_CAN;
            break;
        case CAN_INFO_BUSR_A:
        case CAN_INFO_BUSR_B:
            takers.collected = CARLOG_BUSR;
            channel = kCanNoChannel;
            break;
        default:
            engLog("CAN INFO(%02X) not defined", static_cast<unsigned>(canInfo) & 0xFF);
            return EventOutcome::kRefused;
        }
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The record's CAN-info byte: a LIN record longer than a frame carries
    // its own in its 9th byte.
    const auto infoOf = [&](int dataType) {
        return static_cast<uint8_t>(dataType == CARLOG_LN_X && length > 8 ? bytes[8] : canInfo);
    };
    // Whether a car log holds the record; one that none holds is refused,
    // collection paused or not. Only a record longer than its length field
    // holds is refused here: the classification gives every other record a
    // shape the rule takes. Storage and the repair after a cut take none else.
    const auto held = [&](int dataType) {
        const uint8_t info = infoOf(dataType);
        if (mhCan_storesRecord(dataType, info, static_cast<uint8_t>(channel), static_cast<uint32_t>(id), length))
            return true;
        char what[96];
        std::snprintf(what, sizeof what, "a record of type %d (CAN-info %d, %d bytes) that no car log holds", dataType,
                      info, length);
        noteShapeRefusal(kRefusedRecord, kFunction, what, channel, id);
        return false;
    };
    // Every taker gets a record of its own type: each application that
    // registered the frame its log (diagnostics and OBD-II share the
    // diagnostic channel), and the collection its own where it takes it.
    unsigned applications = 0;
    for (int type = CARLOG_CXCP; type <= CARLOG_ECU; ++type)
        if ((takers.applications & (1u << type)) && held(type))
            applications |= 1u << type;
    const bool collected = takers.collected != -1 && held(takers.collected);
    if (applications == 0 && !collected)
        return EventOutcome::kRefused;
    if (sysValues_collectPaused())
        return EventOutcome::kNotCollected;
    auto store = [&](int dataType) {
        S_CANDATA_BASE* record = FS_allocRecord(length);
        if (!record) {
            engLog("%s not enough menory", kFunction);
            return false;
        }
        record->dataType = static_cast<uint8_t>(dataType);
        record->baseTime = static_cast<uint32_t>(time);
        record->tick = tick;
        record->canInfo = infoOf(dataType);
        record->channel = static_cast<uint8_t>(channel);
        record->id = static_cast<uint32_t>(id);
        record->length = static_cast<uint8_t>(length);
        if (length)
            std::memcpy(record->payload(), bytes, static_cast<size_t>(length));
        mhCan_saveRecord(record);
        mhCan_updateAcquiredTick(dataType, channel);
        return true;
    };
    bool stored = false;
    for (int type = CARLOG_CXCP; type <= CARLOG_ECU; ++type)
        if (applications & (1u << type))
            stored = store(type) || stored;
    // The collected record passes the channel's rate limit, and a GPS sample
    // the policy's choice.
    bool notCollected = false;
    if (collected) {
        if ((interval && !samplingAccepts(channel, static_cast<uint32_t>(id), time, tick, interval)) ||
            (takers.collected == CARLOG_GPS && mhSys_getValue(SYSVAL_POLICY, POLICY_GPS_COLLECT) != 1))
            notCollected = true;
        else
            stored = store(takers.collected) || stored;
    }
    if (stored)
        return EventOutcome::kStored;
    return notCollected ? EventOutcome::kNotCollected : EventOutcome::kRefused;
}

}  // namespace

int mhCan_updateEvent(int32_t canInfo, int32_t channel, int32_t id, int32_t length, const void* data, intptr_t time,
                      intptr_t tick, intptr_t, intptr_t)
{
    return storeEvent(canInfo, channel, id, length, data, time, tick) == EventOutcome::kStored ? 1 : 0;
}

// ---- what the hub stores ----------------------------------------------------------

namespace {

constexpr uint32_t kLocalEventId = static_cast<uint32_t>(kCanLocalEventId);

// An identifier of a bus frame of this CAN-info kind.
bool busIdentifier(int info, uint32_t id)
{
    return info == CAN_INFO_EXTENDED ? id <= kCanMaxExtendedId : id < kCanStandardIdCount;
}

// The data types a table or a channel's default gives a frame on a bus
// channel (0-18 but the GPS and power channels).
bool busFrameType(int type)
{
    switch (type) {
    case CARLOG_CAN:
    case CARLOG_CXCP:
    case CARLOG_J1979:
    case CARLOG_DIAG:
    case CARLOG_ECU:
    case CARLOG_THER:
    case CARLOG_ANAL:
    case CARLOG_CN_X:
        return true;
    default:
        return false;
    }
}

// A LIN channel's record: the 9th byte of a frame longer than 8 bytes is its
// info, so its identifier may be of either kind.
bool storesLinRecord(int info, int channel, uint32_t id, int length)
{
    if (channel < kCanFirstLinChannel || channel >= kCanChannelCount)
        return false;
    if (length > 8)
        return id <= kCanMaxExtendedId;
    return (info == CAN_INFO_STANDARD || info == CAN_INFO_EXTENDED) && busIdentifier(info, id);
}

}  // namespace

bool mhCan_storesRecord(int type, int info, int channel, uint32_t id, int length)
{
    if (length < 0 || length > kCarLogMaxPayloadBytes)
        return false;
    if (type == CARLOG_LN_X)
        return storesLinRecord(info, channel, id, length);
    if (info == CAN_INFO_LOCAL)
        return type == CARLOG_CAN && channel >= 0 && channel <= 0xFF;
    if (info == CAN_INFO_BUSR_A || info == CAN_INFO_BUSR_B)
        return type == CARLOG_BUSR && channel == kCanNoChannel;
    if ((info != CAN_INFO_STANDARD && info != CAN_INFO_EXTENDED) || channel < 0 || channel >= kCanChannelCount)
        return false;
    if (id == kLocalEventId)
        return (channel == kCanGpsChannel && type == CARLOG_CAN) ||
               (channel == kCanPowerChannel && type == CARLOG_CXCP);
    if (channel == kCanGpsChannel)
        return type == CARLOG_GPS;
    if (channel == kCanPowerChannel)
        return type == CARLOG_PWR;
    return busFrameType(type) && busIdentifier(info, id);
}

bool mhCan_stampedWithBase(int channel, uint32_t id)
{
    return channel == kCanGpsChannel || id == kLocalEventId;
}

int mhCan_getType_br(int canInfo, int channel, int32_t id)
{
    std::shared_lock<std::shared_mutex> lock(g_tablesLock);
    const FrameTakers takers = storageTakersLocked(canInfo, channel, id);
    return takers.applications ? lowestApplicationType(takers.applications) : takers.collected;
}

int mhCan_getType_dc(int canInfo, int channel, int32_t id)
{
    if (!validChannel(channel))
        return -1;
    const std::optional<uint32_t> key = frameKey(canInfo, channel, id, false);
    if (!key)
        return -1;
    std::shared_lock<std::shared_mutex> lock(g_tablesLock);
    const Claim claim = claimOf(g_channels[channel], *key);
    const unsigned applications = claim.applications & kApplicationBits;
    if (applications)
        return lowestApplicationType(applications);
    return claim.collectionType ? claim.collectionType : -1;
}

unsigned mhCan_applications(int canInfo, int channel, int32_t id)
{
    std::shared_lock<std::shared_mutex> lock(g_tablesLock);
    return applicationsLocked(canInfo, channel, id);
}

void mhCan_updateAcquiredTick(int dataType, int channel)
{
    if (channel == kCanNoChannel)
        return;
    if (dataType == CARLOG_PWR && mhSys_getValue(SYSVAL_POLICY, POLICY_POWER_COLLECT) != 1)
        return;
    if (dataType == CARLOG_CN_X || dataType == CARLOG_LN_X) {
        const SysValue slot = mhSys_getValue(SYSVAL_EXT_MODULE_INDEX, kExtCanLinModuleId);
        if (!slot) {
            engLog("%s(%d) : cannot find ext can/lin id", "mhCan_updateAcquiredTick", 1456);
            return;
        }
        channel = static_cast<int>(slot);
    }
    mhSys_setValue(SYSVAL_BASE_ACQUIRED_TICK, channel, mhSys_getTickCount());
}

int mhCan_saveRecord(void* record)
{
    return FS_fileWrite(static_cast<S_CANDATA_BASE*>(record));
}

int mhCan_ioControl(intptr_t, intptr_t, intptr_t, intptr_t)
{
    return 0;
}

// ---- requests of the applications ---------------------------------------------------

int mhCan_send(int32_t channel, int32_t id, const void* data, int32_t size)
{
    // A local event fails only when the hub refuses it or cannot store it (a
    // channel without local events, a record no car log holds, no session
    // base yet). One that collection does not take now (paused for a format,
    // an erase or the sync before power-off) is dropped as intended: the send
    // succeeded, nothing is stored.
    if (id == kCanLocalEventId) {
        const EventOutcome outcome = storeEvent(CAN_INFO_STANDARD, channel, kCanLocalEventId, size, data, 0, 0);
        return outcome == EventOutcome::kRefused ? 0 : 1;
    }
    void* copy = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (!copy) {
        engLog("%s(%d) : malloc failed", "mhCan_send", 158);
        return 0;
    }
    if (size > 0 && data)
        std::memcpy(copy, data, static_cast<size_t>(size));
    mhCan_command(id >= 0 ? CAN_CMD_SEND_STD : CAN_CMD_SEND_EXT, channel, id, size, copy);
    return 1;
}

int mhCan_control(int32_t command, intptr_t a, intptr_t b)
{
    if (command == CAN_CONTROL_ACQUIRE)
        mhCan_command(CAN_CMD_ACQUIRE, 0, 0, 0, nullptr);
    else if (command == CAN_CONTROL_BITRATE)
        mhCan_command(CAN_CMD_BITRATE, static_cast<int>(a), static_cast<int>(b), 0, nullptr);
    else if (command == CAN_CONTROL_STOP)
        mhCan_command(CAN_CMD_STOP, 0, 0, 0, nullptr);
    return 1;
}

int mhCan_setFilter(int32_t filterType, const MD_CAN_FILTER* filter)
{
    if (!filter)
        return 0;
    if (filter->nChannel >= static_cast<uint32_t>(kCanChannelCount)) {
        engLog("%s ch(%d)", "mhCan_setFilter", static_cast<int>(filter->nChannel));
        return 0;
    }
    const int channel = static_cast<int>(filter->nChannel);
    const auto* ids = filter->nCount ? reinterpret_cast<const uint32_t*>(filter->pIdList) : nullptr;
    std::unique_lock<std::shared_mutex> lock(g_tablesLock);
    ChannelTables& tables = g_channels[channel];
    if (filterType == CAN_FILTER_COLLECT || (filterType >= CAN_FILTER_THER && filterType <= CAN_FILTER_CN_X)) {
        tables.listedOnly = static_cast<uint8_t>(filter->nFlag & 0xFF);
        g_channelFlags[channel] = tables.listedOnly;
        tables.intervalMs = filter->nValue;
        // A listed identifier keeps the type the policy first gave it.
        for (uint32_t i = 0; ids && i < filter->nCount; ++i)
            changeClaim(tables, ids[i], [filterType](Claim& claim) {
                if (claim.collectionType == 0)
                    claim.collectionType = static_cast<uint8_t>(filterType);
            });
        return 1;
    }
    if (!isApplicationType(filterType))
        return 0;
    auto registerOne = [&](uint32_t id) {
        changeClaim(tables, id, [filterType](Claim& claim) { claim.applications |= uint8_t(1u << filterType); });
        issueFilterCommand(true, channel, id);
    };
    for (uint32_t i = 0; ids && i < filter->nCount; ++i)
        if (ids[i] != 0)
            registerOne(ids[i]);
    const auto from = static_cast<uint32_t>(filter->nRangeFirst);
    const auto to = static_cast<uint32_t>(filter->nRangeLast);
    if (from == 0 && to == 0)
        return 1;  // no range: the list alone
    if ((from & kExtendedBit) != (to & kExtendedBit)) {
        engLog("Ext filter type error.\n");
        return 0;
    }
    if (to & kExtendedBit) {
        if ((to & ~kExtendedBit) >= 0x20000000u || from >= to) {
            engLog("Ext filter range error.\n");
            return 0;
        }
    } else if (to >= 0x800u || from >= to) {
        engLog("Normal filter range error.\n");
        return 0;
    }
    if (to - from >= kMaxRangeIds) {
        engLog("%s(%d): range of %u identifiers refused", "mhCan_setFilter", __LINE__, to - from + 1);
        return 0;
    }
    for (uint32_t id = from;; ++id) {
        if ((id & ~kExtendedBit) != 0)
            registerOne(id);
        if (id == to)
            break;
    }
    return 1;
}

int mhCan_clearFilter(int32_t filterType, int32_t flags)
{
    if (filterType < CAN_FILTER_COLLECT || filterType > CAN_FILTER_ECU)
        return 0;
    std::unique_lock<std::shared_mutex> lock(g_tablesLock);
    std::lock_guard<std::mutex> listsLock(g_listsMutex);  // g_tablesLock before g_listsMutex
    for (int channel = 0; channel < kCanChannelCount; ++channel) {
        ChannelTables& tables = g_channels[channel];
        if (filterType == CAN_FILTER_COLLECT) {
            if (flags & kCanClearForget)
                forEachClaim(tables, [](uint32_t, Claim& claim) { claim.collectionType = 0; });
            tables.listedOnly = 1;
            g_channelFlags[channel] = 1;
            tables.intervalMs = 0;
            std::lock_guard<std::mutex> samplingLock(g_sampling[channel].mutex);
            g_sampling[channel].lastAccepted.clear();
            continue;
        }
        // Only the cleared application's registrations go; an identifier's
        // reception is switched off where nothing else wants it.
        const auto bit = uint8_t(1u << filterType);
        forEachClaim(tables, [&](uint32_t id, Claim& claim) {
            if (!(claim.applications & bit))
                return;
            if (flags & kCanClearForget)
                claim.applications &= uint8_t(~bit);
            const Claim others{uint8_t(claim.applications & ~bit), claim.collectionType};
            if ((flags & kCanClearFilterOff) && others.applications == 0 && !collectionWants(tables, others) &&
                !anotherListHolds(nullptr, channel, id))
                mhCan_command(filterOffCommand(id), channel, static_cast<int>(id), 0, nullptr);
        });
    }
    return 1;
}

int mhCan_setFilterList(int32_t kind, const MD_CAN_FILTER_ITEM* pairs, int32_t count)
{
    return setList(g_displayList, kind, pairs, count);
}

int mhCan_setFilterList2(int kind, const MD_CAN_FILTER_ITEM* pairs, int count)
{
    return setList(g_policyList, kind, pairs, count);
}

int mhCan_clearFilterList()
{
    return clearList(g_displayList);
}

int mhCan_clearFilterList2()
{
    return clearList(g_policyList);
}

int mhCan_inDisplayList(int canInfo, int channel, int32_t id)
{
    return inList(g_displayList, canInfo, channel, id);
}

int mhCan_inPolicyList(int canInfo, int channel, int32_t id)
{
    return inList(g_policyList, canInfo, channel, id);
}

int mhCan_inPwrList(int canInfo, int channel, int32_t id)
{
    return inList(g_pwrList, canInfo, channel, id);
}

int mhCan_inRxTxList(int canInfo, int channel, int32_t id)
{
    return inList(g_rxTxList, canInfo, channel, id);
}

void mhCan_command(int command, int a, int b, int count, void* data)
{
    const auto* pairs = static_cast<const MD_CAN_FILTER_ITEM*>(data);
    switch (command) {
    case CAN_CMD_SET_DISPLAY_LIST:
        mhCan_setFilterList(a, pairs, count);
        break;
    case CAN_CMD_CLEAR_DISPLAY_LIST:
        mhCan_clearFilterList();
        break;
    case CAN_CMD_SET_POLICY_LIST:
        mhCan_setFilterList2(a, pairs, count);
        break;
    case CAN_CMD_CLEAR_POLICY_LIST:
        mhCan_clearFilterList2();
        break;
    case CAN_CMD_RX_FILTER_LIST_ON:
        fillRxTxList(static_cast<const uint8_t*>(data), count);
        break;
    case CAN_CMD_RX_FILTER_LIST_OFF:
        clearList(g_rxTxList);
        break;
    case CAN_CMD_BITRATE:
        if (const CanBackend current = backend(); current.setBitRate && a >= 0 && a < kCanChannelCount)
            current.setBitRate(a, b);
        break;
    case CAN_CMD_SEND_STD:
    case CAN_CMD_SEND_EXT:
        transmitFrame(command == CAN_CMD_SEND_EXT, a, b, count, data);
        break;
    case CAN_CMD_STD_FILTER_OFF:
    case CAN_CMD_EXT_FILTER_OFF:
    case CAN_CMD_STD_FILTER_ON:
    case CAN_CMD_EXT_FILTER_ON:
        switchIdFilter(command, a, b);
        break;
    case CAN_CMD_SET_PWR_LIST:
        setList(g_pwrList, a, pairs, count);
        break;
    case CAN_CMD_CLEAR_PWR_LIST:
        clearList(g_pwrList);
        break;
    default:
        // Acquisition start and stop: the user-space bus needs neither.
        break;
    }
    if (commandCarriesBlock(command))
        std::free(data);
}

void mhCan_updateDcClientEvent(int canInfo, int channel, int32_t id, int length, const void* data)
{
    if (length < 0 || length > 255 || (length > 0 && !data))
        return;
    // Every application that registered the identifier gets the frame: the
    // diagnostic and OBD-II applications may share the diagnostic channel.
    const unsigned wanted = mhCan_applications(canInfo, channel, id);
    for (int type = CAN_FILTER_CXCP; type <= CAN_FILTER_ECU; ++type) {
        if (!(wanted & (1u << type)))
            continue;
        auto* block = static_cast<uint8_t*>(std::malloc(7 + static_cast<size_t>(length)));
        if (!block) {
            engLog("%s not enough menory", "mhCan_updateDcClientEvent");
            return;
        }
        block[0] = static_cast<uint8_t>(canInfo);
        block[1] = static_cast<uint8_t>(channel);
        std::memcpy(block + 2, &id, 4);
        block[6] = static_cast<uint8_t>(length);
        if (length)
            std::memcpy(block + 7, data, static_cast<size_t>(length));
        KelpTask_postData(KELP_MODULE_APP_DATA, type, block, 7 + length);
    }
}

void mhCan_setBackend(const CanBackend& backend)
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    g_backend = backend;
}

int mhCan_getRxTxList(MD_CAN_FILTER_ITEM* out, int capacity)
{
    std::lock_guard<std::mutex> lock(g_listsMutex);
    const int n = g_rxTxList.count < capacity ? g_rxTxList.count : capacity;
    for (int i = 0; out && i < n; ++i)
        out[i] = g_rxTxList.pairs[i];
    return g_rxTxList.count;
}

const uint8_t* mhCan_getChannelFlags()
{
    return g_channelFlags;
}

void mhCan_getBaseTime(int64_t* time, int64_t* tick)
{
    std::shared_lock<std::shared_mutex> lock(g_tablesLock);
    if (time)
        *time = g_baseTime;
    if (tick)
        *tick = g_baseTick;
}

void mhCan_reset()
{
    BusLoad_reset();
    {
        std::unique_lock<std::shared_mutex> lock(g_tablesLock);
        for (ChannelTables& tables : g_channels)
            tables = ChannelTables{};
        std::memset(g_channelFlags, 0, sizeof g_channelFlags);
        g_baseTime = 0;
        g_baseTick = 0;
    }
    for (SamplingTable& table : g_sampling) {
        std::lock_guard<std::mutex> lock(table.mutex);
        table.lastAccepted.clear();
    }
    {
        std::lock_guard<std::mutex> lock(g_samplingResetMutex);
        g_lastSamplingReset = 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_listsMutex);
        g_displayList.count = g_policyList.count = g_pwrList.count = g_rxTxList.count = 0;
    }
    g_simFrames.store(0);
    g_simIdCounter.store(0);
    g_stallLines.reset();
    g_slotLines.reset();
    resetRefusals();
}

uint64_t mhCan_refusedCount()
{
    return g_refusedFrames.load(std::memory_order_relaxed);
}

// ---- the receive path ---------------------------------------------------------------

int mhCan_receiveFrame(int canInfo, int channel, int32_t id, int length, const void* data, int64_t time, int64_t tick)
{
    if (length > kCanMaxFrameBytes) {
        char what[64];
        std::snprintf(what, sizeof what, "a frame of %d bytes, longer than any CAN FD frame", length);
        noteShapeRefusal(kRefusedLongFrame, "mhCan_receiveFrame", what, channel, id);
        return 0;
    }
    if (canInfo == CAN_INFO_POWER_FRAME) {
        // The load message was on its channel's bus: its payload is stored
        // and counted as the extended frame it is (its identifier lies above
        // the 11-bit range). The live view takes the whole record, band
        // included, once.
        int stored = 0;
        if (length >= 0 && length <= kCanMaxFrameBytes && data) {
            stored = mhCan_updateEvent(CAN_INFO_EXTENDED, channel, id, length, data, static_cast<intptr_t>(time),
                                       static_cast<intptr_t>(tick), 0, 0);
            BusLoad_countFrame(channel, true, length);
        }
        mhCan_updateVisual(canInfo, channel, id, length, data);
        return stored;
    }
    const int stored = mhCan_updateEvent(canInfo, channel, id, length, data, static_cast<intptr_t>(time),
                                         static_cast<intptr_t>(tick), 0, 0);
    if (canInfo != CAN_INFO_STANDARD && canInfo != CAN_INFO_EXTENDED)
        return stored;
    if (length < 0 || length > kCanMaxFrameBytes || (length > 0 && !data))
        return stored;
    BusLoad_countFrame(channel, canInfo == CAN_INFO_EXTENDED, length);
    mhCan_updateVisual(canInfo, channel, id, length, data);
    mhCan_updateDcClientEvent(canInfo, channel, id, length, data);
    return stored;
}

// ---- simulated traffic ----------------------------------------------------------------

void CanSim_setPeriodUs(int microseconds)
{
    g_simPeriodUs.store(microseconds < 0 ? 0 : microseconds);
}

void CanSim_requestStop()
{
    g_simStop.store(true);
}

void CanSim_clearStop()
{
    g_simStop.store(false);
}

uint64_t CanSim_framesGenerated()
{
    return g_simFrames.load();
}

namespace {

// Four loads swinging around their own level, with a band of a quarter of
// the swing either side.
constexpr double kDemoLevelA[kDemoPowerLoads] = {6.0, 12.0, 4.5, 9.0};
constexpr double kDemoSwingA[kDemoPowerLoads] = {1.5, 4.0, 1.0, 2.5};

double demoLoadAmps(int64_t frameNumber, int load)
{
    constexpr double kFramesPerCycle = 50.0;
    constexpr double kTwoPi = 6.283185307179586;
    const double phase = kTwoPi * double(frameNumber) / kFramesPerCycle + load;
    return kDemoLevelA[load] + kDemoSwingA[load] * std::sin(phase);
}

}  // namespace

void CanSim_powerFrame(int64_t frameNumber, uint8_t frame[kPowerFrameBytes])
{
    std::memset(frame, 0, kPowerFrameBytes);
    float minimum[kPowerFramePayloadBytes / 4] = {};
    float maximum[kPowerFramePayloadBytes / 4] = {};
    for (int i = 0; i < kDemoPowerLoads; ++i) {
        const double amps = demoLoadAmps(frameNumber, i);
        const auto milliamps = static_cast<uint32_t>(std::lround(amps * 1000.0));
        for (int b = 0; b < 4; ++b)
            frame[4 * i + b] = static_cast<uint8_t>(milliamps >> (8 * b));
        minimum[i] = static_cast<float>(amps - kDemoSwingA[i] / 4);
        maximum[i] = static_cast<float>(amps + kDemoSwingA[i] / 4);
    }
    std::memcpy(frame + kPowerFramePayloadBytes, minimum, sizeof minimum);
    std::memcpy(frame + 2 * kPowerFramePayloadBytes, maximum, sizeof maximum);
}

void CanSim_measurePowerLoads(DemoPowerLoads& loads, bool on)
{
    if (on)
        loads = DemoPowerLoads{};
    loads.measuring = on;
}

void CanSim_publishPowerLoads(int64_t frameNumber, DemoPowerLoads& loads)
{
    constexpr double kHoursPerFrame = kDemoPowerPeriodMs / 3600000.0;
    if (loads.measuring)
        ++loads.frames;
    for (int i = 0; i < kDemoPowerLoads; ++i) {
        const double amps = demoLoadAmps(frameNumber, i);
        if (loads.measuring) {
            loads.sumA[i] += amps;
            loads.consumedAh[i] += amps * kHoursPerFrame;
        }
        const float current = static_cast<float>(amps);
        const float average = loads.frames > 0 ? static_cast<float>(loads.sumA[i] / double(loads.frames)) : 0.0f;
        const double consumed = loads.consumedAh[i];
        const int index = (kDemoPowerModule << 16) | i;
        mhSys_setValue(SYSVAL_POWER_LOAD_VALUE, index, reinterpret_cast<SysValue>(&current));
        mhSys_setValue(SYSVAL_POWER_LOAD_VALUE2, index, reinterpret_cast<SysValue>(&average));
        mhSys_setValue(SYSVAL_POWER_LOAD_VALUE3, index, reinterpret_cast<SysValue>(&consumed));
    }
    // The engine runs: the generator holds the bus, and the battery sits at
    // the same voltage.
    const float volts = static_cast<float>(CanSim_supplyVoltage(frameNumber));
    const float soc = kDemoBatterySoc;
    mhSys_setValue(SYSVAL_BATTERY_VALUES, 1, reinterpret_cast<SysValue>(&volts));
    mhSys_setValue(SYSVAL_BATTERY_VALUES, 2, reinterpret_cast<SysValue>(&soc));
    mhSys_setValue(SYSVAL_GENERATOR_VALUES, 1, reinterpret_cast<SysValue>(&volts));
}

double CanSim_supplyVoltage(int64_t frameNumber)
{
    return 13.8 + 0.15 * std::sin(double(frameNumber) / 40.0);
}

namespace {

// The power page's requests: bit 0 measuring, the bits above it count the
// STARTs, so a STOP and a START between two frames still restart the
// figures. Written by the framework task, read by the simulated module.
std::atomic<uint32_t> g_powerMeasurement{0};

}  // namespace

void CanSim_setPowerMeasuring(bool on)
{
    uint32_t state = g_powerMeasurement.load();
    uint32_t next;
    do {
        next = on ? (((state >> 1) + 1) << 1) | 1u : state & ~1u;
    } while (!g_powerMeasurement.compare_exchange_weak(state, next));
}

bool CanSim_powerMeasuring()
{
    return (g_powerMeasurement.load() & 1u) != 0;
}

namespace {

// One period of the demo power module waiting for the bus: its load frame
// (kDemoPowerChannel) and the power-input record beside it (kCanPowerChannel).
// The simulated traffic task fills a slot only while the bus does not hold
// it (onBus false); the bus's delivering thread reads it and then lets it go.
struct PowerPeriodSlot {
    uint8_t frame[kPowerFrameBytes] = {};
    uint8_t inputs[kPowerInputRecordBytes] = {};
    std::atomic<bool> onBus{false};
};
// 1.6 s of power periods: the bus delivers within a batch (kBusBatchUs).
constexpr int kPowerPeriodSlots = 16;
PowerPeriodSlot g_powerSlots[kPowerPeriodSlots];

// Hands one power period to the hub, stamped with the bus time dueUs: the
// load frame as it was on its bus, the power-input record as the device's
// sampler stores it (its tick becomes the session base's, which GPS samples
// and local events are stamped with).
void deliverPowerPeriod(const PowerPeriodSlot& slot, int64_t dueUs)
{
    int64_t time = 0;
    int64_t tick = 0;
    VirtualBus_stampAt(dueUs, &time, &tick);
    mhCan_receiveFrame(CAN_INFO_POWER_FRAME, kDemoPowerChannel, kDemoPowerMessageId, kPowerFramePayloadBytes,
                       slot.frame, time, tick);
    mhCan_updateEvent(CAN_INFO_STANDARD, kCanPowerChannel, kPowerInputRecordId, kPowerInputRecordBytes, slot.inputs,
                      static_cast<intptr_t>(time), static_cast<intptr_t>(tick), 0, 0);
}

// On the delivering thread of the bus, at the period's due time.
void deliverPowerPeriodFromBus(void* context)
{
    auto* slot = static_cast<PowerPeriodSlot*>(context);
    deliverPowerPeriod(*slot, VirtualBus_nowUs());
    slot->onBus.store(false);
}

// The demo vehicle's power-sensing module and the device's power-input
// sampler: one period every kDemoPowerPeriodMs of bus time, with the load
// figures, the supply and the ignition reported beside it.
class DemoPowerModule {
public:
    explicit DemoPowerModule(int64_t firstUs) : m_nextUs(firstUs) {}

    // Puts the periods due before untilUs on the bus, each at its own time.
    // Periods whose time passed before the task came round (a wake-up late
    // by more than the lead, a stall of the whole process) are not played
    // again: only the latest of them goes out, now, and the schedule goes on
    // from there, so no burst follows a stall and no period is stamped
    // before the frames already on the bus.
    void sendDue(int64_t nowUs, int64_t untilUs)
    {
        if (m_nextUs < nowUs) {
            m_nextUs += (nowUs - m_nextUs) / kPeriodUs * kPeriodUs;  // the latest period that came round
            sendPeriod(nowUs);
            m_nextUs += kPeriodUs;
        }
        for (; m_nextUs < untilUs; m_nextUs += kPeriodUs)
            sendPeriod(m_nextUs);
    }

    // The bus time of the last period put on the bus (or of the first one due).
    int64_t lastDueUs() const { return m_nextUs - kPeriodUs; }

    // At the task's end: periods the bus did not deliver are dropped.
    static void dropUndelivered()
    {
        for (PowerPeriodSlot& slot : g_powerSlots) {
            VirtualBus_cancel(&slot);
            slot.onBus.store(false);
        }
    }

private:
    static constexpr int64_t kPeriodUs = int64_t{kDemoPowerPeriodMs} * 1000;

    // The page's latest START or STOP, taken up before the next frame.
    void followMeasurement()
    {
        const uint32_t state = g_powerMeasurement.load();
        if (state >> 1 != m_startsSeen) {
            m_startsSeen = state >> 1;
            CanSim_measurePowerLoads(m_loads, true);
        }
        if (!(state & 1u) && m_loads.measuring)
            CanSim_measurePowerLoads(m_loads, false);
    }

    // One period due at the bus time dueUs. On the running bus it is handed
    // to the hub at that time, between the frames due before and after it;
    // without the bus (tests of the hub alone) at once, stamped the same.
    void sendPeriod(int64_t dueUs)
    {
        followMeasurement();
        const int64_t frameNumber = m_frames++;
        CanSim_publishPowerLoads(frameNumber, m_loads);
        const double volts = CanSim_supplyVoltage(frameNumber);
        mhSys_setValue(SYSVAL_VOLTAGE, 0, reinterpret_cast<SysValue>(&volts));
        mhSys_setValue(SYSVAL_IGNITION_STATE, 0, kDemoPowerInputs);
        DemoExtModules_step(frameNumber);
        if (!VirtualBus_running()) {
            PowerPeriodSlot direct;
            CanSim_powerFrame(frameNumber, direct.frame);
            CanSim_powerInputRecord(frameNumber, direct.inputs);
            deliverPowerPeriod(direct, dueUs);
            return;
        }
        PowerPeriodSlot& slot = g_powerSlots[std::size_t(frameNumber % kPowerPeriodSlots)];
        bool idle = false;
        if (!slot.onBus.compare_exchange_strong(idle, true)) {
            engLogLimited(g_slotLines, "%s(%d): the bus took none of the last %d power periods, one left out",
                          "CanSimTask", __LINE__, kPowerPeriodSlots);
            return;
        }
        CanSim_powerFrame(frameNumber, slot.frame);
        CanSim_powerInputRecord(frameNumber, slot.inputs);
        if (!VirtualBus_scheduleAt(dueUs, deliverPowerPeriodFromBus, &slot))
            slot.onBus.store(false);  // a full queue: the bus logged it
    }

    int64_t m_nextUs;  // bus time of the next period
    int64_t m_frames = 0;
    DemoPowerLoads m_loads;
    uint32_t m_startsSeen = 0;  // the STARTs of g_powerMeasurement taken up
};

// Puts one simulated frame on channel 0, due at the bus time dueUs; without
// the running bus it goes the receive path at once, stamped with that time.
// A frame the running bus refuses (its queue full) was never on the bus: it
// is not sent and not counted (the bus logs the refusal).
void sendSimFrame(int64_t dueUs)
{
    static const uint8_t kData[8] = {0x01, 0x23, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00};
    const uint32_t id = g_simIdCounter.load() + 1;
    if (VirtualBus_running()) {
        if (!VirtualBus_transmitAt(0, id, false, kData, 8, dueUs))
            return;
    } else {
        int64_t time = 0;
        int64_t tick = 0;
        VirtualBus_stampAt(dueUs, &time, &tick);
        mhCan_receiveFrame(CAN_INFO_STANDARD, 0, static_cast<int32_t>(id), 8, kData, time, tick);
    }
    g_simIdCounter.store(id > 2047 ? 0 : id);
    g_simFrames.fetch_add(1);
}

}  // namespace

void CanSim_powerInputRecord(int64_t frameNumber, uint8_t record[kPowerInputRecordBytes])
{
    const auto millivolts = static_cast<uint16_t>(std::lround(CanSim_supplyVoltage(frameNumber) * 1000.0));
    byteOrder_putLe16(record, millivolts);
    byteOrder_putLe16(record + 2, kDemoPowerInputs);
}

int64_t CanSim_sendSessionBase()
{
    // The bus clock was anchored to the wall clock at the session's start:
    // the frames' stamps count from this second.
    const int64_t t = VirtualBus_nowUs() / 1000000;
    const auto low = static_cast<uint32_t>(t);
    mhCan_updateEvent(CAN_INFO_STANDARD, kCanPowerChannel, 0, 4, &low, t, 1, 0, 0);
    return t;
}

struct CanSimRun {
    explicit CanSimRun(int64_t startUs) : power(startUs), lastPassUs(startUs) {}

    DemoPowerModule power;
    int64_t nextDueUs = -1;  // bus time of the next channel-0 frame
    int64_t burstEndUs = 0;  // bus time of the next wake-up
    int64_t lastPassUs;      // bus time of the last pass
};

CanSimRun* CanSim_begin()
{
    CanSim_sendSessionBase();
    auto* run = new CanSimRun(VirtualBus_nowUs());
    DemoExtModules_attach();
    return run;
}

namespace {

// Whether the bus clock moved as it does between two passes. A clock far
// ahead of the last pass means the whole process stood still (or the machine
// slept). The bus clock never steps back; were it to read behind the last
// pass, nothing would be sent until it is back where that pass was: a frame
// then would be stamped before frames already on the bus.
bool clockGoesOn(CanSimRun* run, int64_t nowUs)
{
    if (nowUs < run->lastPassUs)
        return false;
    if (nowUs - run->lastPassUs > kBusStallUs)
        engLogLimited(g_stallLines, "%s(%d): the demo vehicle stood still for %lld ms and goes on from now",
                      "CanSimTask", __LINE__, static_cast<long long>((nowUs - run->lastPassUs) / 1000));
    run->lastPassUs = nowUs;
    return true;
}

// The stalls the limiter left out of its lines are counted in one line once
// their series is over (a quiet minute without one, or the run's end).
void closeStallSeries(bool runEnds)
{
    if (const uint64_t more = g_stallLines.closeSeries(runEnds))
        engLog("%s(%d): the demo vehicle stood still %llu more times since the last line", "CanSimTask", __LINE__,
               static_cast<unsigned long long>(more));
}

// The first channel-0 frame is due this long after the first pass.
constexpr int64_t kSimFirstFrameLeadUs = 1000;

}  // namespace

int64_t CanSim_pass(CanSimRun* run)
{
    const int64_t nowUs = VirtualBus_nowUs();
    if (!clockGoesOn(run, nowUs))
        return nowUs + kSimBurstUs;
    closeStallSeries(false);
    if (run->nextDueUs < 0)
        run->nextDueUs = nowUs + kSimFirstFrameLeadUs;
    const int period = g_simPeriodUs.load();
    run->burstEndUs = std::max(run->burstEndUs, nowUs) + kSimBurstUs;
    // The power module's periods due by then go on the bus as well, each
    // at its own time.
    run->power.sendDue(nowUs, run->burstEndUs + kSimLeadUs);
    // A frame whose time passed while the task was starved would go out
    // now, next to the one before: the schedule goes on from now instead,
    // so frames never follow each other closer than a period, and a stall
    // is not played again in a burst.
    const int64_t lateUs = std::min<int64_t>(period, kSimLeadUs);
    for (int sent = 0; run->nextDueUs < run->burstEndUs + kSimLeadUs && sent < kSimMaxBurstFrames; ++sent) {
        run->nextDueUs = std::max(run->nextDueUs, VirtualBus_nowUs() + lateUs);
        sendSimFrame(run->nextDueUs);
        run->nextDueUs += period;
    }
    return run->burstEndUs;
}

int64_t CanSim_lastDueUs(const CanSimRun* run)
{
    return std::max(run->nextDueUs, run->power.lastDueUs());
}

void CanSim_end(CanSimRun* run)
{
    closeStallSeries(true);
    DemoPowerModule::dropUndelivered();
    DemoExtModules_detach();
    delete run;
}

void CanSimTask(void*)
{
    CanSimRun* run = CanSim_begin();
    g_simRun.store(true);
    // One frame per period, each due at its own bus time; the task wakes once
    // per burst and puts the frames due up to kSimLeadUs after the next
    // burst on the bus already, so a late wake-up makes none of them late.
    // It never sleeps longer than a burst, so a clock set back does not keep
    // it from its stop.
    while (g_simRun.load() && !g_simStop.load()) {
        const int64_t wakeUs = CanSim_pass(run);
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(wakeUs - VirtualBus_nowUs(), kSimBurstUs)));
    }
    // The frames put on the bus ahead are due by then: the bus delivers them
    // before it stops.
    const int64_t waitUs = std::min(CanSim_lastDueUs(run) - VirtualBus_nowUs(), kSimBurstUs + kSimLeadUs) + 1000;
    std::this_thread::sleep_for(std::chrono::microseconds(waitUs));
    CanSim_end(run);
    g_simRun.store(false);
}
