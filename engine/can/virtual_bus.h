#pragma once

// A user-space CAN bus: the CAN back end of this system, which has no CAN
// controller. The CAN hub hands it the frames the applications transmit
// (dispatcher commands 9 and 10); the simulated traffic task and the scripted
// ECUs put their frames on it too. Every frame on the bus is stamped with the
// bus time and delivered, in transmit order, to the hub's receive path
// (storage, live view, the applications' data feed) and to every listener,
// the transmitter included, as a CAN controller echoes its own frames.
//
// Time: the bus clock counts microseconds since 1970. It is the boot clock
// (zav::platform::Clock::bootMicros: it never steps, and it counts a machine
// asleep), anchored to the wall clock when the bus is reset for a session
// (VirtualBus_reset), just before the session's base is taken from it. Like
// a CAN controller's counter it goes on whoever sets the wall clock
// afterwards (the product's time sync, a network time service, a user): a
// wall-clock step changes no stamp, no order and no pace. A frame's stamp is
// the session base time of the hub in seconds and a tick of 3.2 us since
// it, taken from the bus time at which the frame was due (its transmit time
// plus its delay): the time it was on the bus, however late the delivering
// task gets to it. While an item is delivered, the bus clock
// (VirtualBus_nowUs) reads its due time on the delivering thread, so an ECU
// that answers "500 us from now" answers 500 us after the frame it heard,
// and its answer may go out in the same batch.
//
// A channel carries one frame at a time: a frame that falls due while its
// channel still carries the frames before it (each VirtualBus_frameTimeUs
// long) waits for them, in the order the frames fell due. Frames sent at
// once follow one another, and an answer sent while the frame it answers is
// delivered is on the bus a frame time after it; no two such frames share a
// stamp, so the order storage keeps (by stamp) is the bus order. A frame put
// on the bus at a time of its own (VirtualBus_transmitAt: the simulated
// traffic, which stands for what the rest of the vehicle sent) keeps that
// time; frames that fall due while it is on its channel wait for it.
//
// An item delivered more than kBusStallUs late waited out a stall of the
// whole process (stopped, paused in a debugger, the machine asleep): what it
// puts on the bus counts from the clock's own time instead, so a sender that
// schedules its next round from the last one (a DAQ list) goes on from now
// and does not play the stalled time again in one burst. Stamps never go
// back: every item is due no earlier than the bus time at which it was
// queued.
//
// Threads: any thread may transmit. Frames are delivered by CanBusTask in
// batches, or, in tests, by VirtualBus_runDue on the caller's thread; a
// thread that opted in (VirtualBus_deliverOwnPromptFrames) delivers its own
// prompt frames due at once. Listeners run on the delivering thread, one
// frame at a time, in due order (transmit order among frames due at the same
// time). CanBusTask delivers everything due at each wake-up and, while
// traffic keeps coming, wakes at most once per kBusBatchUs (as a CAN
// controller's driver takes its receive FIFO per interrupt): a frame that
// follows a quiet bus goes out at once, one in a stream waits at most
// kBusBatchUs. A prompt item (BusDelivery) wakes the task at its due time
// whatever the stream does, so a request and its answer cross a busy bus as
// fast as on a real controller. Stamps and order stay exact; nothing is
// dropped.

#include <cstdint>

inline constexpr int kBusMaxPayload = 8;
// Frames and timers waiting for their delivery: four seconds of the demo
// traffic (1,000 frames a second). The queue's storage is taken at this size
// once, so a delivering thread that falls behind never makes it grow.
inline constexpr int kBusQueueCapacity = 4096;
inline constexpr int64_t kBusBatchUs = 50000;
// Later than this, a delivery was held up by a stall of the process, not by
// a busy moment (which costs at most a few batches).
inline constexpr int64_t kBusStallUs = 1000000;

struct CanBusFrame {
    int channel = 0;
    uint32_t id = 0;  // without the extended flag
    bool extended = false;
    int length = 0;  // 0-8
    uint8_t data[kBusMaxPayload] = {};
    int64_t time = 0;  // session base, seconds
    int64_t tick = 0;  // 3.2 us units since the base
};

// How soon CanBusTask delivers an item once it is due. Streams (the
// simulated traffic, DAQ messages, an ECU's supervision timers) go with the
// next batch, at most kBusBatchUs late; what someone waits for goes at once:
// an application's transmit (a CCP/XCP, diagnostic or OBD-II request, a flow
// control), an ECU's answer and the timer that sends one.
enum class BusDelivery { Batched, Prompt };

using CanBusListener = void (*)(const CanBusFrame& frame, void* context);
using CanBusCallback = void (*)(void* context);

// Listeners: 0 when the table (16 entries) is full, else a key for removal.
int VirtualBus_addListener(CanBusListener listener, void* context);
void VirtualBus_removeListener(int key);

// Puts a frame on the bus after delayUs: 1, or 0 for a channel outside
// 0-18, a length outside 0-8 or a full queue (logged).
int VirtualBus_transmit(int channel, uint32_t id, bool extended, const uint8_t* data, int length, int64_t delayUs = 0,
                        BusDelivery delivery = BusDelivery::Batched);
// For the calling thread: its prompt frames due at once (an application's
// request) go on the bus from this thread, with everything due before them,
// while CanBusTask runs and delivers nothing at that moment; else CanBusTask
// is woken for them as for any other. The framework task opts in, so a
// request and its echo cost no wake-up of CanBusTask and of the framework
// task. The thread must hold no lock a listener takes when it transmits.
void VirtualBus_deliverOwnPromptFrames(bool on);
// The same, due at the bus time dueUs (VirtualBus_nowUs), or now when that
// has passed: a sender that keeps its own schedule of bus times.
int VirtualBus_transmitAt(int channel, uint32_t id, bool extended, const uint8_t* data, int length, int64_t dueUs);
// Runs callback(context) on the delivering thread after delayUs (the scripted
// ECUs' timers). 1, or 0 when the queue is full.
int VirtualBus_schedule(int64_t delayUs, CanBusCallback callback, void* context,
                        BusDelivery delivery = BusDelivery::Batched);
// The same, due at the bus time dueUs, or now when that has passed (a
// sender that keeps its own schedule of bus times, as VirtualBus_transmitAt).
int VirtualBus_scheduleAt(int64_t dueUs, CanBusCallback callback, void* context);
// Drops every scheduled callback with this context (a listener going away):
// none of them runs once it returns. Not for listeners and callbacks, which
// run on the delivering thread.
void VirtualBus_cancel(void* context);

// The bus clock (microseconds); tests install a manual one. nullptr restores
// the anchored boot clock. On the delivering thread, during a delivery, the
// due time of the item delivered.
void VirtualBus_setClock(int64_t (*nowUs)());
int64_t VirtualBus_nowUs();
// The stamp of a frame due at the bus time dueUs: the hub's session base
// (seconds) and the 3.2 us tick since it. A callback stamps what it hands
// the hub with VirtualBus_stampAt(VirtualBus_nowUs(), ...).
void VirtualBus_stampAt(int64_t dueUs, int64_t* time, int64_t* tick);

// Whether delivered frames go to the hub's receive path (on by default).
void VirtualBus_setHubDelivery(bool on);

// Delivers everything due by now on the calling thread; returns the count.
int VirtualBus_runDue();
// The due time of the earliest queued item, or -1 when the queue is empty.
int64_t VirtualBus_nextDueUs();
// The bus time CanBusTask delivers at next when its last batch began at
// lastBatchStartUs (INT64_MAX when nothing is queued): the earliest
// prompt item's due time, or the earliest item's but not before
// lastBatchStartUs + kBusBatchUs. Tests drive the manual clock with it.
int64_t VirtualBus_nextDeliveryUs(int64_t lastBatchStartUs);

// How long a frame takes on a channel at the channel's bit rate: its bits
// as the bus load counts them (BusLoad_frameBits, without stuffing). An
// 8-byte frame with an 11-bit identifier takes 222 us at 500 kbit/s.
int64_t VirtualBus_frameTimeUs(int channel, bool extended, int length);

// Bit rate codes set by the hub (0 500 kbit/s, 1 1,000, 2 250, 3 100).
void VirtualBus_setBitRate(int channel, int code);
int VirtualBus_bitRate(int channel);

// The delivering task of the running engine. At its stop it delivers what is
// due by then; later items (an ECU's pending answer) are not delivered.
void CanBusTask(void* unused);
void VirtualBus_requestStop();
void VirtualBus_clearStop();
bool VirtualBus_running();

// Frames delivered since the last reset, and the wake-ups of CanBusTask
// that delivered something.
uint64_t VirtualBus_framesDelivered();
uint64_t VirtualBus_batchesDelivered();
// Empties the queue and the listeners, restores the clock and anchors it to
// the wall clock anew (a session's start, tests).
void VirtualBus_reset();

// Installs the bus as the CAN hub's back end.
void VirtualBus_attach();
