// MonitorTask: keeps the command link to the viewer up and hands every
// receive to the parser. The link is receive-only.

#include "engine/monitor/monitor_task.h"

#include "engine/core/engine_link.h"
#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"
#include "platform/command_runner.h"
#include "common/server_defaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

EngineWake g_wake;  // stopped by MonitorTask_requestStop
std::atomic<uint16_t> g_port{kCommandLinkPort};
std::atomic<int> g_retryMs{2000};
// Failed connections in a row; process-wide, cleared only by a successful connect.
std::atomic<int> g_failures{0};
std::atomic<bool> g_connected{false};
// The retry line and the reboot lines repeat with every failed attempt.
zav::platform::LogLimiter g_retryLines;
zav::platform::LogLimiter g_rebootLines;

constexpr int kConnectTimeoutSeconds = 10;
constexpr int kSocketTimeoutSeconds = 10;
constexpr int kSocketRetryMs = 1000;
constexpr int kStopCheckMs = 100;  // without the stop notice below

// Readable from a stop request until the next clearStop: the receive wait
// sleeps on the link and on this, so it needs no timeout to notice a stop.
int stopFd()
{
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

void countFailure()
{
    const int failures = ++g_failures;
    if (failures > kMonitorMaxFailures) {
        const zav::platform::LogLimiter::Verdict line = g_rebootLines.note();
        if (line.log) {
            engLog("MONITOR: retryCnt %d%s", failures, line.suffix().c_str());
            engLog("MONITOR: reboot start.");
        }
        // Through the device layer: on a desktop the reboot is only logged.
        zav::platform::CommandRunner::instance().run("reboot", {});
    }
}

// Receives until the link breaks or a stop is requested.
void receiveLoop(int socket)
{
    uint8_t buffer[kMonitorReceiveBytes];
    for (;;) {
        pollfd waits[2] = {{socket, POLLIN, 0}, {stopFd(), POLLIN, 0}};
        const bool notified = stopFd() >= 0;
        const int ready = ::poll(waits, notified ? 2 : 1, notified ? -1 : kStopCheckMs);
        if (g_wake.stop.load())
            return;
        if (ready == 0 || !(waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            engineWake_pause(g_wake, kSocketRetryMs);
            return;
        }
        const int received = msNet_recv(socket, buffer, sizeof buffer);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            const int error = errno;
            g_connected.store(false);  // before the line that tells it
            engLog("MONITOR: recv error %d", error);
            return;
        }
        if (received == 0) {
            g_connected.store(false);
            engLog("MONITOR: Server closed");
            return;
        }
        MonitorTask_parse(buffer, received);
        std::memset(buffer, 0, static_cast<size_t>(received));
    }
}

}  // namespace

void MonitorTask(void*)
{
    engLog("%s", "MonitorTask");
    msNet_startup();
    EngineLinkOptions options;
    options.tag = "MONITOR";
    options.retryLines = &g_retryLines;
    options.port = g_port.load();
    options.retryMs = g_retryMs.load();
    options.socketRetryMs = kSocketRetryMs;
    options.connectTimeoutSeconds = kConnectTimeoutSeconds;
    options.receiveTimeoutSeconds = kSocketTimeoutSeconds;
    options.sendTimeoutSeconds = kSocketTimeoutSeconds;
    options.onFailedAttempt = countFailure;
    int socket = -1;
    while (!g_wake.stop.load()) {
        if (socket >= 0) {
            g_connected.store(false);
            engineLink_drop(socket, options);
            countFailure();
        }
        socket = engineLink_connect(g_wake, options);
        if (socket < 0)
            break;
        // The state first, then the line: whoever reads the line finds the
        // connection's state already set.
        g_failures.store(0);
        MonitorTask_resetParser();
        g_connected.store(true);
        engLog("MONITOR: connected");
        receiveLoop(socket);
    }
    if (socket >= 0)
        msNet_close(socket);
    g_connected.store(false);
}

void MonitorTask_requestStop()
{
    engineWake_stop(g_wake);
    const uint64_t one = 1;
    if (stopFd() >= 0 && ::write(stopFd(), &one, sizeof one) < 0 && errno != EAGAIN)
        engLog("MONITOR: stop notice failed %d", errno);
}

void MonitorTask_clearStop()
{
    engineWake_clearStop(g_wake);
    uint64_t count = 0;
    if (stopFd() >= 0 && ::read(stopFd(), &count, sizeof count) < 0 && errno != EAGAIN)
        engLog("MONITOR: stop notice not cleared %d", errno);
}

void MonitorTask_setPort(uint16_t port)
{
    g_port.store(port);
}

void MonitorTask_setRetryMs(int ms)
{
    g_retryMs.store(ms < 1 ? 1 : ms);
}

int MonitorTask_failureCount()
{
    return g_failures.load();
}

bool MonitorTask_connected()
{
    return g_connected.load();
}

void MonitorTask_reset()
{
    MonitorTask_resetParser();
    g_failures.store(0);
}
