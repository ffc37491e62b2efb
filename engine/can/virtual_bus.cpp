#include "engine/can/virtual_bus.h"

#include "engine/can/bus_load.h"
#include "engine/can/can_hub.h"
#include "engine/core/engine_link.h"
#include "engine/core/engine_log.h"
#include "engine/visual/visual_task.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace {

constexpr int kMaxListeners = 16;
constexpr int64_t kMicrosPerSecond = 1000000;

// One queued item: a frame, or a callback when callback is set.
struct BusItem {
    int64_t dueUs = 0;
    uint64_t sequence = 0;  // transmit order among items due at the same time
    CanBusFrame frame;
    CanBusCallback callback = nullptr;
    void* context = nullptr;
    bool prompt = false;  // BusDelivery::Prompt
    // A frame whose dueUs is its time on the bus, whatever else its channel
    // carries: one put on the bus at a time of its own (VirtualBus_transmitAt),
    // or one that waited for its channel and was given its time then.
    bool keepsTime = false;
};
struct Later {
    bool operator()(const BusItem& a, const BusItem& b) const
    {
        return a.dueUs != b.dueUs ? a.dueUs > b.dueUs : a.sequence > b.sequence;
    }
};

using BusQueue = std::priority_queue<BusItem, std::vector<BusItem>, Later>;
// The due times of the prompt items in the queue, earliest on top.
using DueQueue = std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>>;

// An empty queue whose storage holds kBusQueueCapacity items, written once
// so that it is resident from the start.
template <typename Queue, typename Item>
Queue emptyQueue()
{
    std::vector<Item> storage(kBusQueueCapacity);
    storage.clear();
    return Queue(typename Queue::value_compare(), std::move(storage));
}

std::mutex g_queueMutex;
std::condition_variable g_queueChanged;
BusQueue g_queue = emptyQueue<BusQueue, BusItem>();       // guarded by g_queueMutex
DueQueue g_promptDues = emptyQueue<DueQueue, int64_t>();  // guarded by g_queueMutex
uint64_t g_sequence = 0;                                  // guarded by g_queueMutex
uint64_t g_refused = 0;                                   // guarded by g_queueMutex; items refused by a full queue
bool g_stop = false;                                      // guarded by g_queueMutex
// CanBusTask's plan while it waits: the bus time it wakes at (INT64_MAX for
// "until something comes"), and the earliest bus time a batch of stream
// items may start, so that a transmit wakes it only when the new item moves
// its wake-up earlier.
bool g_taskWaiting = false;           // guarded by g_queueMutex
int64_t g_plannedWakeUs = INT64_MAX;  // guarded by g_queueMutex
int64_t g_nextBatchUs = 0;            // guarded by g_queueMutex
// Per channel, the bus time at which its last frame is over, the frames
// that wait for it included: a channel carries one frame at a time.
std::array<int64_t, kCanChannelCount> g_channelBusyUs{};  // guarded by g_queueMutex

struct Listener {
    CanBusListener function = nullptr;
    void* context = nullptr;
};
std::mutex g_listenersMutex;
std::array<Listener, kMaxListeners> g_listeners;  // guarded by g_listenersMutex
// Taking an item and delivering it is one step under this mutex (taken before
// g_queueMutex): deliveries run one at a time, so listeners see frames in bus
// order, and cancel never misses an item taken but not yet delivered.
std::mutex g_deliveryMutex;

std::atomic<int64_t (*)()> g_clock{nullptr};
// While a thread delivers an item, the bus time it sees is the item's due
// time: a listener or callback that answers or schedules "from now" does so
// from the time the frame was on the bus, however late the delivery.
thread_local const int64_t* t_deliveringDueUs = nullptr;
// Set on a thread whose prompt frames due at once it delivers itself
// (VirtualBus_deliverOwnPromptFrames).
thread_local bool t_deliversOwnPrompts = false;
// While such a thread delivers, CanBusTask is woken (for an answer that its
// delivery scheduled) only once the delivery is over, so that it does not
// wait for the delivery mutex the thread holds.
thread_local bool t_holdTaskWake = false;
thread_local bool t_taskWakeHeld = false;
std::atomic<bool> g_hubDelivery{true};
std::atomic<bool> g_running{false};
std::atomic<uint64_t> g_delivered{0};
std::atomic<uint64_t> g_batches{0};
std::array<std::atomic<int>, kCanChannelCount> g_bitRates{};

// The running engine's bus clock is the boot clock, which never steps,
// anchored to the wall clock once: bus time = boot time + this difference,
// taken when the bus is reset for a session (nothing is on it then), or by
// the first reading before any reset.
constexpr int64_t kNoAnchor = INT64_MIN;
std::atomic<int64_t> g_wallMinusBootUs{kNoAnchor};

int64_t wallMinusBootUs()
{
    const zav::platform::Clock& clock = zav::platform::Clock::instance();
    // The wall clock first, so that the bus time never reads ahead of it.
    const int64_t wallUs = clock.wallMicros();
    return wallUs - clock.bootMicros();
}

int64_t anchoredBootClockUs()
{
    int64_t anchor = g_wallMinusBootUs.load(std::memory_order_acquire);
    if (anchor == kNoAnchor) {
        const int64_t first = wallMinusBootUs();
        anchor = g_wallMinusBootUs.compare_exchange_strong(anchor, first, std::memory_order_acq_rel) ? first : anchor;
    }
    return zav::platform::Clock::instance().bootMicros() + anchor;
}

// The bus clock itself, whatever this thread delivers.
int64_t clockUs()
{
    int64_t (*clock)() = g_clock.load();
    return clock ? clock() : anchoredBootClockUs();
}

// The bus time a new item counts from: VirtualBus_nowUs, but the clock's own
// time when the item being delivered on this thread is more than kBusStallUs
// late. That item waited out a stall of the process; what it schedules (a
// periodic sender's next round, an answer) goes on from now, and no item is
// due before the one delivered, so stamps still never go back.
int64_t queueingNowUs()
{
    const int64_t now = VirtualBus_nowUs();
    if (!t_deliveringDueUs)
        return now;
    const int64_t clockNow = clockUs();
    return clockNow - now > kBusStallUs ? clockNow : now;
}

// Queues an item due delayUs from now or, when atUs is set, at the bus time
// atUs (never before now, so that delivered stamps never go back). With
// wakeTask false the caller delivers it and CanBusTask is left asleep.
bool enqueue(BusItem item, int64_t delayUs, const int64_t* atUs = nullptr, bool wakeTask = true,
             int64_t* dueUs = nullptr)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        if (g_queue.size() >= static_cast<size_t>(kBusQueueCapacity)) {
            // Every refusal while the delivery lags would be one line: the
            // first and then every 4096th are logged.
            if (++g_refused % 4096 == 1)
                engLog("%s(%d): bus queue full, item dropped (%llu dropped)", "VirtualBus_transmit", __LINE__,
                       static_cast<unsigned long long>(g_refused));
            return false;
        }
        const int64_t now = queueingNowUs();
        item.dueUs = atUs ? std::max(*atUs, now) : now + (delayUs > 0 ? delayUs : 0);
        item.sequence = g_sequence++;
        g_queue.push(item);
        if (item.prompt)
            g_promptDues.push(item.dueUs);
        const int64_t deliveryUs = item.prompt ? item.dueUs : std::max(item.dueUs, g_nextBatchUs);
        wake = wakeTask && g_taskWaiting && deliveryUs < g_plannedWakeUs;
        if (dueUs)
            *dueUs = item.dueUs;
    }
    if (wake && t_holdTaskWake)
        t_taskWakeHeld = true;
    else if (wake)
        g_queueChanged.notify_one();
    return true;
}

// Stamps a frame with the bus time at which it was due.
void stamp(CanBusFrame& frame, int64_t dueUs)
{
    VirtualBus_stampAt(dueUs, &frame.time, &frame.tick);
}

// The hub's receive path: storage, live view and the applications' feed.
void deliverToHub(const CanBusFrame& frame)
{
    const int canInfo = frame.extended ? CAN_INFO_EXTENDED : CAN_INFO_STANDARD;
    const auto id = static_cast<int32_t>(frame.id);
    mhCan_receiveFrame(canInfo, frame.channel, id, frame.length, frame.data, frame.time, frame.tick);
}

// Caller holds g_deliveryMutex.
void deliver(BusItem& item)
{
    struct BusTimeOfItem {
        explicit BusTimeOfItem(const int64_t* due) { t_deliveringDueUs = due; }
        ~BusTimeOfItem() { t_deliveringDueUs = nullptr; }
    } busTime(&item.dueUs);
    if (item.callback) {
        item.callback(item.context);
        return;
    }
    stamp(item.frame, item.dueUs);
    if (g_hubDelivery.load())
        deliverToHub(item.frame);
    std::array<Listener, kMaxListeners> listeners;
    {
        std::lock_guard<std::mutex> lock(g_listenersMutex);
        listeners = g_listeners;
    }
    for (const Listener& listener : listeners)
        if (listener.function)
            listener.function(item.frame, listener.context);
    g_delivered.fetch_add(1, std::memory_order_relaxed);
}

// Takes the earliest item off the queue; caller holds g_queueMutex.
BusItem takeTop()
{
    BusItem item = g_queue.top();
    g_queue.pop();
    // The earliest item of all is the earliest prompt one when it is prompt.
    if (item.prompt)
        g_promptDues.pop();
    return item;
}

// Takes the earliest item when it is due by now (and by limitUs);
// caller holds g_deliveryMutex. A frame that falls due while its channel is
// busy waits for it: it is queued again at the end of the channel's line
// (the bus time its last frame is over), so frames transmitted at once, or
// in answer to the frame on the bus, follow one another a frame time apart
// in the order they fell due, never with one time.
bool popDue(BusItem* out, int64_t limitUs = INT64_MAX)
{
    bool wake = false;
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        while (!g_queue.empty() && g_queue.top().dueUs <= VirtualBus_nowUs() && g_queue.top().dueUs <= limitUs) {
            BusItem item = takeTop();
            if (!item.callback) {
                const CanBusFrame& frame = item.frame;
                int64_t& busyUs = g_channelBusyUs[static_cast<size_t>(frame.channel)];
                const int64_t frameUs = VirtualBus_frameTimeUs(frame.channel, frame.extended, frame.length);
                const int64_t startUs = item.keepsTime ? item.dueUs : std::max(item.dueUs, busyUs);
                busyUs = std::max(busyUs, startUs + frameUs);
                if (startUs > item.dueUs) {
                    item.dueUs = startUs;
                    item.keepsTime = true;
                    g_queue.push(item);
                    if (item.prompt)
                        g_promptDues.push(item.dueUs);
                    // Taken off by a thread that delivers its own frames, it
                    // is CanBusTask's to deliver now.
                    const int64_t deliveryUs = item.prompt ? item.dueUs : std::max(item.dueUs, g_nextBatchUs);
                    wake = wake || (g_taskWaiting && deliveryUs < g_plannedWakeUs);
                    continue;
                }
            }
            *out = item;
            taken = true;
            break;
        }
    }
    if (wake && t_holdTaskWake)
        t_taskWakeHeld = true;
    else if (wake)
        g_queueChanged.notify_one();
    return taken;
}

// When CanBusTask delivers next (VirtualBus_nextDeliveryUs); caller holds
// g_queueMutex.
int64_t nextDeliveryLocked(int64_t nextBatchUs)
{
    int64_t at = g_queue.empty() ? INT64_MAX : std::max(g_queue.top().dueUs, nextBatchUs);
    if (!g_promptDues.empty())
        at = std::min(at, g_promptDues.top());
    return at;
}

// Delivers the earliest item when it is due by now; false when none is.
bool deliverNextDue()
{
    std::lock_guard<std::mutex> delivery(g_deliveryMutex);
    BusItem item;
    if (!popDue(&item))
        return false;
    deliver(item);
    return true;
}

}  // namespace

int VirtualBus_addListener(CanBusListener listener, void* context)
{
    std::lock_guard<std::mutex> lock(g_listenersMutex);
    for (int i = 0; i < kMaxListeners; ++i) {
        if (!g_listeners[i].function) {
            g_listeners[i] = {listener, context};
            return i + 1;
        }
    }
    engLog("%s(%d): listener table full", "VirtualBus_addListener", __LINE__);
    return 0;
}

void VirtualBus_removeListener(int key)
{
    if (key < 1 || key > kMaxListeners)
        return;
    {
        std::lock_guard<std::mutex> lock(g_listenersMutex);
        g_listeners[key - 1] = Listener{};
    }
    // A delivery in progress may still hold the old table: wait for it.
    std::lock_guard<std::mutex> delivery(g_deliveryMutex);
}

namespace {

// A frame item, or false (logged) for a channel outside 0-18 or a length
// outside 0-8.
bool makeFrameItem(int channel, uint32_t id, bool extended, const uint8_t* data, int length, BusItem* item)
{
    if (channel < 0 || channel >= kCanChannelCount || length < 0 || length > kBusMaxPayload || (length > 0 && !data)) {
        engLog("%s(%d): frame refused (channel %d, length %d)", "VirtualBus_transmit", __LINE__, channel, length);
        return false;
    }
    item->frame.channel = channel;
    item->frame.id = id;
    item->frame.extended = extended;
    item->frame.length = length;
    if (length)
        std::memcpy(item->frame.data, data, static_cast<size_t>(length));
    return true;
}

// A prompt frame due at once, transmitted by a thread that delivers its own
// (the framework task): when the bus runs and no delivery is under way, it
// goes on the bus here and now, after whatever was due before it, instead of
// waking CanBusTask for it; its echo reaches the transmitter's queue before
// the transmitter next sleeps. Items that fall due meanwhile (an answer)
// stay for CanBusTask. False when the frame is left to CanBusTask.
bool deliverHere(const BusItem& item, bool* queued)
{
    if (!t_deliversOwnPrompts || t_deliveringDueUs || !g_running.load())
        return false;
    std::unique_lock<std::mutex> delivery(g_deliveryMutex, std::try_to_lock);
    if (!delivery.owns_lock())
        return false;
    // The consumers the deliveries feed are woken once, at the end.
    EngineWakeBatch batch;
    int64_t dueUs = 0;
    *queued = enqueue(item, 0, nullptr, false, &dueUs);
    t_holdTaskWake = true;
    BusItem next;
    while (*queued && popDue(&next, dueUs))
        deliver(next);
    t_holdTaskWake = false;
    delivery.unlock();
    if (t_taskWakeHeld) {
        t_taskWakeHeld = false;
        g_queueChanged.notify_one();
    }
    return true;
}

}  // namespace

int VirtualBus_transmit(int channel, uint32_t id, bool extended, const uint8_t* data, int length, int64_t delayUs,
                        BusDelivery delivery)
{
    BusItem item;
    item.prompt = delivery == BusDelivery::Prompt;
    if (!makeFrameItem(channel, id, extended, data, length, &item))
        return 0;
    bool queued = false;
    if (item.prompt && delayUs <= 0 && deliverHere(item, &queued))
        return queued ? 1 : 0;
    return enqueue(item, delayUs) ? 1 : 0;
}

void VirtualBus_deliverOwnPromptFrames(bool on)
{
    t_deliversOwnPrompts = on;
}

int VirtualBus_transmitAt(int channel, uint32_t id, bool extended, const uint8_t* data, int length, int64_t dueUs)
{
    BusItem item;
    item.keepsTime = true;
    return makeFrameItem(channel, id, extended, data, length, &item) && enqueue(item, 0, &dueUs) ? 1 : 0;
}

int VirtualBus_schedule(int64_t delayUs, CanBusCallback callback, void* context, BusDelivery delivery)
{
    if (!callback)
        return 0;
    BusItem item;
    item.callback = callback;
    item.context = context;
    item.prompt = delivery == BusDelivery::Prompt;
    return enqueue(item, delayUs) ? 1 : 0;
}

int VirtualBus_scheduleAt(int64_t dueUs, CanBusCallback callback, void* context)
{
    if (!callback)
        return 0;
    BusItem item;
    item.callback = callback;
    item.context = context;
    return enqueue(item, 0, &dueUs) ? 1 : 0;
}

void VirtualBus_cancel(void* context)
{
    // No delivery runs meanwhile, so none can schedule the context again.
    std::lock_guard<std::mutex> delivery(g_deliveryMutex);
    std::lock_guard<std::mutex> lock(g_queueMutex);
    std::vector<BusItem> kept;
    while (!g_queue.empty()) {
        if (!(g_queue.top().callback && g_queue.top().context == context))
            kept.push_back(g_queue.top());
        g_queue.pop();
    }
    g_promptDues = emptyQueue<DueQueue, int64_t>();
    for (BusItem& item : kept) {
        g_queue.push(item);
        if (item.prompt)
            g_promptDues.push(item.dueUs);
    }
}

void VirtualBus_stampAt(int64_t dueUs, int64_t* time, int64_t* tick)
{
    int64_t baseTime = 0;
    mhCan_getBaseTime(&baseTime, nullptr);
    const int64_t sinceBase = dueUs - baseTime * kMicrosPerSecond;
    if (time)
        *time = baseTime;
    if (tick)
        *tick = sinceBase > 0 ? sinceBase * 10 / 32 : 0;
}

void VirtualBus_setClock(int64_t (*nowUs)())
{
    g_clock.store(nowUs);
}

int64_t VirtualBus_nowUs()
{
    return t_deliveringDueUs ? *t_deliveringDueUs : clockUs();
}

void VirtualBus_setHubDelivery(bool on)
{
    g_hubDelivery.store(on);
}

int VirtualBus_runDue()
{
    int n = 0;
    while (deliverNextDue())
        ++n;
    return n;
}

int64_t VirtualBus_nextDueUs()
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    return g_queue.empty() ? -1 : g_queue.top().dueUs;
}

int64_t VirtualBus_nextDeliveryUs(int64_t lastBatchStartUs)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    return nextDeliveryLocked(lastBatchStartUs + kBusBatchUs);
}

int64_t VirtualBus_frameTimeUs(int channel, bool extended, int length)
{
    int kbit = kBusLoadDefaultKbit;
    switch (VirtualBus_bitRate(channel)) {
    case CAN_BITRATE_1000K:
        kbit = 1000;
        break;
    case CAN_BITRATE_250K:
        kbit = 250;
        break;
    case CAN_BITRATE_100K:
        kbit = 100;
        break;
    default:
        break;
    }
    return int64_t{BusLoad_frameBits(extended, length)} * 1000 / kbit;
}

void VirtualBus_setBitRate(int channel, int code)
{
    if (channel >= 0 && channel < kCanChannelCount)
        g_bitRates[static_cast<size_t>(channel)].store(code);
}

int VirtualBus_bitRate(int channel)
{
    return channel >= 0 && channel < kCanChannelCount ? g_bitRates[static_cast<size_t>(channel)].load() : -1;
}

void CanBusTask(void*)
{
    for (;;) {
        const int64_t batchStartUs = VirtualBus_nowUs();
        {
            // The consumers of the receive path (live view, framework task)
            // are woken once, after the batch.
            EngineWakeBatch batch;
            if (VirtualBus_runDue() > 0)
                g_batches.fetch_add(1, std::memory_order_relaxed);
        }
        std::unique_lock<std::mutex> lock(g_queueMutex);
        if (g_stop)
            break;
        // The next batch: when the earliest item is due, but not before
        // kBusBatchUs after this one began unless a prompt item is due.
        g_nextBatchUs = batchStartUs + kBusBatchUs;
        g_plannedWakeUs = nextDeliveryLocked(g_nextBatchUs);
        g_taskWaiting = true;
        if (g_plannedWakeUs == INT64_MAX) {
            g_queueChanged.wait(lock);
        } else {
            const int64_t waitUs = g_plannedWakeUs - VirtualBus_nowUs();
            if (waitUs > 0)
                g_queueChanged.wait_for(lock, std::chrono::microseconds(waitUs));
        }
        g_taskWaiting = false;
        g_plannedWakeUs = INT64_MAX;
    }
    // Frames already due are delivered; later ones (an ECU's pending answer)
    // are not, as a bus that stops carries nothing more.
    VirtualBus_runDue();
    g_running.store(false);
}

void VirtualBus_requestStop()
{
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_stop = true;
    }
    g_queueChanged.notify_all();
}

void VirtualBus_clearStop()
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_stop = false;
    g_running.store(true);  // frames are taken from now on; the task delivers them
}

bool VirtualBus_running()
{
    return g_running.load();
}

uint64_t VirtualBus_framesDelivered()
{
    return g_delivered.load();
}

uint64_t VirtualBus_batchesDelivered()
{
    return g_batches.load();
}

void VirtualBus_reset()
{
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_queue = emptyQueue<BusQueue, BusItem>();
        g_promptDues = emptyQueue<DueQueue, int64_t>();
        g_sequence = 0;
        g_refused = 0;
        g_channelBusyUs.fill(0);
    }
    {
        std::lock_guard<std::mutex> lock(g_listenersMutex);
        g_listeners.fill(Listener{});
    }
    g_clock.store(nullptr);
    g_wallMinusBootUs.store(wallMinusBootUs(), std::memory_order_release);
    g_hubDelivery.store(true);
    g_running.store(false);  // VirtualBus_clearStop takes frames again
    g_delivered.store(0);
    g_batches.store(0);
    for (auto& rate : g_bitRates)
        rate.store(0);
}

namespace {

// An application's transmit: its sender waits for it (and for the answer).
int busTransmit(int channel, uint32_t id, bool extended, const uint8_t* data, int length)
{
    return VirtualBus_transmit(channel, id, extended, data, length, 0, BusDelivery::Prompt);
}

}  // namespace

void VirtualBus_attach()
{
    CanBackend backend;
    backend.transmit = busTransmit;
    backend.setBitRate = VirtualBus_setBitRate;
    mhCan_setBackend(backend);
}
