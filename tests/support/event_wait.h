#pragma once

// The one limit of every wait of the test suite for an event that must come:
// a signal, a line or the end of another process, a connection, a state that
// another thread or process sets, a timer's last tick. It is a guard against
// a hang, never a measure of time: a passing run waits for the event itself
// and goes on the moment it comes, so a generous limit costs it nothing,
// while a short one turns a product that is merely slow on a busy machine
// into a red test. A wait for work of many steps (a storm of connections, a
// flood of frames, loads queued behind each other) gives each step the limit,
// not the whole. A check that something does NOT happen within a period is
// no such wait: its period is named where it is used.
//
// Header-only and without GoogleTest or Qt, so that the product walk's
// driver, which is preloaded into the product, uses it as the tests do.

#include <chrono>
#include <thread>

namespace zav::test {

inline constexpr int kEventWaitMs = 60000;

// Checks condition() every millisecond, the thread asleep in between, until
// it holds; false when kEventWaitMs passed first. For threads without an
// event loop (the engine's tests); a thread with one runs it meanwhile with
// runEventsUntil (test_support.h).
template <typename Condition>
bool sleepUntil(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zav::test
