#pragma once

// What the engine's two link tasks (the live-view sender and the command
// monitor) share: a stop signal they wait on, and the client side of a
// loopback TCP link that is retried until it connects or the task stops.

#include "platform/log_limiter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A task's stop request and the work notices it waits for; both end its
// waits at once. The mutex guards the transitions so a waiter misses none.
struct EngineWake {
    std::mutex mutex;
    std::condition_variable condition;  // notified with mutex by engineWake_stop / engineWake_notify
    std::atomic<bool> stop{false};
    bool pending = false;  // guarded by mutex: a notice no wait has taken yet
    bool waiting = false;  // guarded by mutex: the task sleeps in engineWake_wait
};

// Sleeps ms (or until a stop is requested); false when stopping. Notices
// that come meanwhile wait for the next engineWake_wait, and wake nothing.
bool engineWake_pause(EngineWake& wake, int ms);
// Sleeps until a notice, ms passed, or a stop; false when stopping.
bool engineWake_wait(EngineWake& wake, int ms);
// Gives the task a notice of new work: ends its wait, or the next one.
void engineWake_notify(EngineWake& wake);
void engineWake_stop(EngineWake& wake);
void engineWake_clearStop(EngineWake& wake);

// Wake-ups held back on one thread while a producer hands many items to the
// same consumers at once (the CAN bus delivering a batch, the framework task
// working through a burst of commands): inside an EngineWakeBatch,
// engineWake_defer keeps each distinct wake function once and the outermost
// batch's end calls them, so each consumer is woken once per batch rather
// than once per item. Outside a batch engineWake_defer calls wake at once.
class EngineWakeBatch {
public:
    EngineWakeBatch();
    ~EngineWakeBatch();
    EngineWakeBatch(const EngineWakeBatch&) = delete;
    EngineWakeBatch& operator=(const EngineWakeBatch&) = delete;
};
void engineWake_defer(void (*wake)());

struct EngineLinkOptions {
    const char* tag = "";           // log prefix: "<tag>: retry socket connect"
    uint16_t port = 0;              // on 127.0.0.1
    int retryMs = 1000;             // pause before every attempt
    int socketRetryMs = 0;          // further pause when no socket can be made
    int connectTimeoutSeconds = 1;  // per attempt
    int receiveTimeoutSeconds = 0;  // socket options of the connected link (0: none)
    int sendTimeoutSeconds = 0;
    void (*onFailedAttempt)() = nullptr;  // after a failed attempt's socket is closed
    // Limits the retry line: a viewer that is not listening fails every
    // attempt (null: every retry is logged).
    zav::platform::LogLimiter* retryLines = nullptr;
};

// Connects to the loopback port, pausing before every attempt, until it
// succeeds (the socket) or a stop is requested (-1).
int engineLink_connect(EngineWake& wake, const EngineLinkOptions& options);
// Closes a link that broke: logs "<tag>: retry socket connect" (as the
// options' limiter lets it) and sets socket to -1.
void engineLink_drop(int& socket, const EngineLinkOptions& options);
