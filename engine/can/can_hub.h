#pragma once

// The CAN hub: where frames and device samples enter the engine. Per channel
// (0-18) it keeps which identifiers are collected and as what data type, rate
// limits frames per identifier, stamps records with the session time base and
// hands them to storage (FS_fileWrite). It also carries the applications' CAN
// requests (send, bit rate, filters) to the CAN command dispatcher, whose
// hardware commands are empty in this system.
//
// Time base: a session base time in seconds since 1970 and a 64-bit tick in
// 3.2 us units; a record's time in milliseconds is
// seconds x 1,000 + tick x 3.2 / 1,000.
//
// Threads: frames arrive on any thread (CanSimTask, the GPS reader) while the
// policy and the applications change the filters; the tables are guarded by
// one reader/writer lock (frames read, filter changes write), the session base
// and the sampling tables by their own locks.

#include "doreriv/code/device/mh_hooks.h"

#include <cstdint>

inline constexpr int kCanChannelCount = 19;
inline constexpr int kCanListCapacity = 20;
inline constexpr int64_t kTicksPerSamplingReset = 3125000;  // 10 s of 3.2 us ticks

// The framework's hooks into the hub (mhCan_send, mhCan_control,
// mhCan_setFilter with its MD_CAN_FILTER record, mhCan_setFilterList with
// MD_CAN_FILTER_ITEM pairs, mhCan_clearFilterList, mhCan_clearFilter,
// mhCan_saveRecord, mhCan_ioControl and mhCan_updateEvent) are declared by
// the framework in doreriv/code/device/mh_hooks.h. mhCan_updateEvent takes
// (CAN-info type, channel, identifier, length, data, time in seconds, tick,
// 0, 0) and returns 1 when the record went to storage, else 0.

int mhCan_getType_br(int canInfo, int channel, int32_t id);
int mhCan_getType_dc(int canInfo, int channel, int32_t id);
int mhCan_setFilterList2(int kind, const MD_CAN_FILTER_ITEM* pairs, int count);
int mhCan_clearFilterList2();
int mhCan_inDisplayList(int canInfo, int channel, int32_t id);
int mhCan_inPolicyList(int canInfo, int channel, int32_t id);
int mhCan_inPwrList(int canInfo, int channel, int32_t id);
int mhCan_inRxTxList(int canInfo, int channel, int32_t id);
void mhCan_updateAcquiredTick(int dataType, int channel);
// The CAN command dispatcher; takes ownership of data for the commands that
// carry a block (0, 2, 4, 5, 9, 10, 15). Commands 0/1, 2/3 and 15/16 set and
// clear the display, policy and power lists.
void mhCan_command(int command, int a, int b, int count, void* data);
// Hands a received frame of application traffic (data types 2-5) to its
// measurement application through the engine command queue.
void mhCan_updateDcClientEvent(int canInfo, int channel, int32_t id, int length, const void* data);

// The per-channel flag copy (listed identifiers only), 19 bytes.
const uint8_t* mhCan_getChannelFlags();

// Forgets every table, list, sampling time and the session base (engine
// restart in one process, tests).
void mhCan_reset();
// The session base time (seconds) and tick.
void mhCan_getBaseTime(int64_t* time, int64_t* tick);

// The simulated CAN traffic: one frame per period on channel 0.
void CanSimTask(void* unused);
void CanSim_setPeriodUs(int microseconds);
void CanSim_requestStop();
void CanSim_clearStop();
// Frames CanSimTask has handed to the hub since the last reset.
uint64_t CanSim_framesGenerated();
