#pragma once

// The write-out period and the policy of the lines that come with every
// write-out: shared by the data-saving task (data_save.h) and what it knows
// of the card (card_state.h), below both.

#include "platform/log_limiter.h"

#include <chrono>
#include <cstdint>

// A buffer older than this is written out (the write-out period).
inline constexpr int64_t kCarLogMaxAgeMs = 60000;
// The lines of faults that come with every write-out (a full disk, a card
// away or missing records, no storage target) keep their quiet over three
// write-out periods, so a fault that lasts writes one line per 10 s after its
// first lines, instead of a new burst at every write-out.
inline constexpr zav::platform::LogLimiter::Policy kWriteOutLinePolicy{5, std::chrono::seconds(10),
                                                                       std::chrono::milliseconds(3 * kCarLogMaxAgeMs)};
