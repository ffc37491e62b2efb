/*
 * Implements a task's stop-and-notice waits, a per-thread batch that holds wake functions back,
 * and a loopback TCP connect loop. Waits and notices meet under EngineWake's mutex.
 * engineWake_pause ends only on a stop; engineWake_wait also ends on a pending notice, which it
 * consumes. Batches nest through a thread-local depth, and only the outermost destructor runs the
 * held wakes. engineLink_connect pauses before each attempt and gives -1 once a stop is requested.
 */
#include "engine/core/engine_link.h"

#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>

bool engineWake_pause(EngineWake& wake, int ms)
{
    std::unique_lock<std::mutex> lock(wake.mutex);
    // wait_for returns the predicate's value, true when a stop was seen, so the negation makes a
    // stop return false; a pending notice is left for the next engineWake_wait.
    return !wake.condition.wait_for(lock, std::chrono::milliseconds(ms), [&] { return wake.stop.load(); });
}

bool engineWake_wait(EngineWake& wake, int ms)
{
    std::unique_lock<std::mutex> lock(wake.mutex);
    wake.waiting = true;
    wake.condition.wait_for(lock, std::chrono::milliseconds(ms), [&] { return wake.stop.load() || wake.pending; });
    wake.waiting = false;
    // Clearing pending here consumes the notice whether the wait ended on it or on the timeout, so
    // one notice ends at most one wait.
    wake.pending = false;
    return !wake.stop.load();
}

void engineWake_notify(EngineWake& wake)
{
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(wake.mutex);
        wake.pending = true;
        waiting = wake.waiting;
    }
    // Only a task sleeping in engineWake_wait is notified; for a task that is working or pausing,
    // the notice stays in pending.
    if (waiting)
        wake.condition.notify_one();
}

namespace {

constexpr int kHeldWakeCapacity = 8;
struct HeldWakes {
    int depth = 0;
    int count = 0;
    void (*wakes[kHeldWakeCapacity])() = {};
};
thread_local HeldWakes t_held;  // this thread's batch

}  // namespace

EngineWakeBatch::EngineWakeBatch()
{
    ++t_held.depth;
}

EngineWakeBatch::~EngineWakeBatch()
{
    // Inner batches only unnest; the depth returning to 0 marks the outermost end.
    if (--t_held.depth > 0)
        return;
    // Taken first: a wake function may post, and so defer, again.
    HeldWakes held = t_held;
    // Depth is already 0, so a wake that defers again calls its function at once instead of adding
    // to this batch.
    t_held.count = 0;
    for (int i = 0; i < held.count; ++i)
        held.wakes[i]();
}

void engineWake_defer(void (*wake)())
{
    if (t_held.depth == 0) {
        wake();
        return;
    }
    // A wake function is held once per batch: 50 posts inside one batch call raiseSignal once.
    for (int i = 0; i < t_held.count; ++i)
        if (t_held.wakes[i] == wake)
            return;
    if (t_held.count == kHeldWakeCapacity) {
        wake();  // more consumers than held places: this one goes at once
        return;
    }
    t_held.wakes[t_held.count++] = wake;
}

void engineWake_stop(EngineWake& wake)
{
    {
        std::lock_guard<std::mutex> lock(wake.mutex);
        wake.stop.store(true);
    }
    wake.condition.notify_all();
}

void engineWake_clearStop(EngineWake& wake)
{
    std::lock_guard<std::mutex> lock(wake.mutex);
    wake.stop.store(false);
}

void engineLink_drop(int& socket, const EngineLinkOptions& options)
{
    if (socket < 0)
        return;
    msNet_close(socket);
    socket = -1;
    if (!options.retryLines) {
        engLog("%s: retry socket connect", options.tag);
        return;
    }
    engLogLimited(*options.retryLines, "%s: retry socket connect", options.tag);
}

int engineLink_connect(EngineWake& wake, const EngineLinkOptions& options)
{
    for (;;) {
        // The pause also comes before the first attempt, so a connect waits at least retryMs.
        if (!engineWake_pause(wake, options.retryMs))
            return -1;
        int socket = msNet_socket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0) {
            // With socketRetryMs of 0 the loop goes straight back to the retryMs pause.
            if (options.socketRetryMs > 0 && !engineWake_pause(wake, options.socketRetryMs))
                return -1;
            continue;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(options.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (msNet_connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                          options.connectTimeoutSeconds) == 0) {
            if (options.receiveTimeoutSeconds > 0) {
                timeval timeout{options.receiveTimeoutSeconds, 0};
                msNet_setsockopt(socket, SO_RCVTIMEO, &timeout, sizeof timeout);
            }
            if (options.sendTimeoutSeconds > 0) {
                timeval timeout{options.sendTimeoutSeconds, 0};
                msNet_setsockopt(socket, SO_SNDTIMEO, &timeout, sizeof timeout);
            }
            return socket;
        }
        // engineLink_drop closes the failed socket and logs the retry line through the options'
        // limiter.
        engineLink_drop(socket, options);
        if (options.onFailedAttempt)
            options.onFailedAttempt();
    }
}
