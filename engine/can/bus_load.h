#pragma once

// Bus load of the CAN channels, as the collection status page shows it: the
// bits of the frames each channel carried since the previous publication,
// against the channel's bit rate.
//
// A data frame counts its bits without stuffing (a lower bound of what the
// wire carried): 47 + 8 n for an 11-bit identifier, 67 + 8 n for a 29-bit
// one, n the data bytes. The load goes to the status block in steps of 0.1 %
// (SYSVAL_BUS_LOAD, element per channel, at most 100.0 %), and every
// publication raises SYSVAL_CHANGE_COUNTER by one, which is what tells the
// status page that its loads are current.
//
// Threads: BusLoad_countFrame runs on the receive path of any thread
// (lock-free, one atomic add); BusLoad_tick and BusLoad_publish on one
// thread at a time (the data-saving task).

#include "common/status_block.h"

#include <cstdint>

inline constexpr int kBusLoadPublishMs = 1000;
// The bit rate taken for a channel the policy gives none, kbit/s.
inline constexpr int kBusLoadDefaultKbit = 500;
inline constexpr int kBusLoadTenthsMax = 1000;

// The bits one frame takes on the bus.
int BusLoad_frameBits(bool extended, int length);
// Counts one received frame of channel (0-18; others are ignored).
void BusLoad_countFrame(int channel, bool extended, int length);
// Publishes the load of every channel over elapsedMs (> 0) at the given bit
// rates (kbit/s; 0 or less takes kBusLoadDefaultKbit) and starts the next
// interval.
void BusLoad_publish(const int bitRateKbit[kStatusChannelCount], int64_t elapsedMs);
// Publishes once kBusLoadPublishMs have passed since the previous
// publication (nowMs a monotonic clock), with the bit rates of the current
// policy's base channels.
void BusLoad_tick(int64_t nowMs);
// Forgets the counts and the interval (engine restart, tests).
void BusLoad_reset();
