// MonitorTask: keeps the command link to the viewer up and hands every
// receive to the parser. The link is receive-only.

#include "engine/monitor/monitor_task.h"

#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"
#include "platform/command_runner.h"
#include "common/server_defaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_wakeMutex;
std::condition_variable g_wake;  // signalled by MonitorTask_requestStop
std::atomic<bool> g_stop{false};
std::atomic<uint16_t> g_port{kCommandLinkPort};
std::atomic<int> g_retryMs{2000};
// Failed connections in a row; process-wide, cleared only by a successful connect.
std::atomic<int> g_failures{0};
std::atomic<bool> g_connected{false};

constexpr int kConnectTimeoutSeconds = 10;
constexpr int kSocketTimeoutSeconds = 10;
constexpr int kSocketRetryMs = 1000;
constexpr int kStopCheckMs = 100;

// Sleeps ms or until a stop is requested; false when stopping.
bool pause(int ms)
{
    std::unique_lock<std::mutex> lock(g_wakeMutex);
    return !g_wake.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stop.load(); });
}

void countFailure()
{
    const int failures = ++g_failures;
    if (failures > kMonitorMaxFailures) {
        engLog("MONITOR: retryCnt %d", failures);
        engLog("MONITOR: reboot start.");
        // Through the device layer: on a desktop the reboot is only logged.
        zav::platform::CommandRunner::instance().run("reboot", {});
    }
}

// Receives until the link breaks or a stop is requested.
void receiveLoop(int socket)
{
    uint8_t buffer[kMonitorReceiveBytes];
    for (;;) {
        pollfd readable{socket, POLLIN, 0};
        const int ready = ::poll(&readable, 1, kStopCheckMs);
        if (g_stop.load())
            return;
        if (ready == 0)
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            pause(kSocketRetryMs);
            return;
        }
        const int received = msNet_recv(socket, buffer, sizeof buffer);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            engLog("MONITOR: recv error %d", errno);
            return;
        }
        if (received == 0) {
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
    int socket = -1;
    while (!g_stop.load()) {
        if (socket >= 0) {
            msNet_close(socket);
            socket = -1;
            g_connected.store(false);
            engLog("MONITOR: retry socket connect");
            countFailure();
        }
        if (!pause(g_retryMs.load()))
            break;
        socket = msNet_socket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0) {
            if (!pause(kSocketRetryMs))
                break;
            continue;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(g_port.load());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (msNet_connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                          kConnectTimeoutSeconds) != 0)
            continue;
        engLog("MONITOR: connected");
        g_failures.store(0);
        g_connected.store(true);
        timeval timeout{kSocketTimeoutSeconds, 0};
        msNet_setsockopt(socket, SO_RCVTIMEO, &timeout, sizeof timeout);
        msNet_setsockopt(socket, SO_SNDTIMEO, &timeout, sizeof timeout);
        MonitorTask_resetParser();
        receiveLoop(socket);
    }
    if (socket >= 0)
        msNet_close(socket);
    g_connected.store(false);
}

void MonitorTask_requestStop()
{
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_stop.store(true);
    }
    g_wake.notify_all();
}

void MonitorTask_clearStop()
{
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    g_stop.store(false);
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
