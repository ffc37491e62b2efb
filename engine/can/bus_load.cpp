/*
 * Receive threads add each frame's bit count to a per-channel atomic counter. BusLoad_tick, on a
 * single thread, waits until kBusLoadPublishMs have passed, then reads the current policy's bit
 * rates and calls BusLoad_publish. Publishing swaps every counter to zero, writes each channel's
 * load in tenths of a percent and raises the change counter. The first tick only sets the
 * interval's start.
 */
#include "engine/can/bus_load.h"

#include "engine/analysis/policy_analysis.h"
#include "engine/core/sys_values.h"

#include <algorithm>
#include <atomic>

namespace {

// Frame overhead without data: SOF, identifier, RTR/SRR and IDE, r0/r1,
// DLC, CRC with its delimiter, ACK slot and delimiter, EOF and the
// interframe space.
constexpr int kStandardFrameBits = 47;
constexpr int kExtendedFrameBits = 67;

std::atomic<uint64_t> g_bits[kStatusChannelCount];  // since the last publication
std::atomic<uint32_t> g_publications{0};
int64_t g_lastPublishMs = -1;  // data-saving task only

}  // namespace

int BusLoad_frameBits(bool extended, int length)
{
    // Example: a standard frame with 8 data bytes takes 47 + 64 = 111 bits; a negative length
    // counts as no data.
    return (extended ? kExtendedFrameBits : kStandardFrameBits) + 8 * std::max(length, 0);
}

void BusLoad_countFrame(int channel, bool extended, int length)
{
    if (channel < 0 || channel >= kStatusChannelCount)
        return;
    g_bits[channel].fetch_add(static_cast<uint64_t>(BusLoad_frameBits(extended, length)), std::memory_order_relaxed);
}

void BusLoad_publish(const int bitRateKbit[kStatusChannelCount], int64_t elapsedMs)
{
    if (elapsedMs <= 0)
        return;
    for (int channel = 0; channel < kStatusChannelCount; ++channel) {
        // The exchange reads and clears the counter in one step, so frames counted during
        // publication go into the next interval.
        const uint64_t bits = g_bits[channel].exchange(0, std::memory_order_relaxed);
        const int kbit = bitRateKbit[channel] > 0 ? bitRateKbit[channel] : kBusLoadDefaultKbit;
        // bits / (kbit * 1000 bit/s * elapsedMs / 1000 s) in 0.1 % steps.
        const uint64_t capacityBits = static_cast<uint64_t>(kbit) * static_cast<uint64_t>(elapsedMs);
        // Example: 125000 bits at 500 kbit/s over 1000 ms gives 125000 * 1000 / 500000 = 250,
        // which is 25.0 %.
        const uint64_t tenths = std::min<uint64_t>(bits * 1000u / capacityBits, kBusLoadTenthsMax);
        mhSys_setValue(SYSVAL_BUS_LOAD, channel, static_cast<SysValue>(tenths));
    }
    const uint32_t count = g_publications.fetch_add(1, std::memory_order_relaxed) + 1;
    mhSys_setValue(SYSVAL_CHANGE_COUNTER, 0, static_cast<SysValue>(count));
}

void BusLoad_tick(int64_t nowMs)
{
    // On the first tick, or when the clock reads earlier than the last publication, the interval
    // restarts without publishing.
    if (g_lastPublishMs < 0 || nowMs < g_lastPublishMs) {
        g_lastPublishMs = nowMs;
        return;
    }
    const int64_t elapsed = nowMs - g_lastPublishMs;
    if (elapsed < kBusLoadPublishMs)
        return;
    int kbit[kStatusChannelCount] = {};
    for (const PolicyChannelSettings& channel : enginePolicy_current()->channels)
        if (channel.channel >= 0 && channel.channel < kStatusChannelCount)
            kbit[channel.channel] = channel.baudrate;
    BusLoad_publish(kbit, elapsed);
    g_lastPublishMs = nowMs;
}

void BusLoad_reset()
{
    for (std::atomic<uint64_t>& bits : g_bits)
        bits.store(0, std::memory_order_relaxed);
    g_publications.store(0, std::memory_order_relaxed);
    g_lastPublishMs = -1;
}
