// MonitorTask against a test command server on loopback: frames in two
// writes, the viewer closing the link, reconnection, and the reboot request
// after more than 110 failed connections (through the device layer).

#include "engine_test_support.h"

#include "engine/monitor/monitor_task.h"
#include "platform/command_runner.h"
#include "common/monitor_frame.h"
#include "common/server_defaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace zav::test;

namespace {

// Binds a TCP listener to the loopback address with its port left at zero, so the system picks a
// free one, which getsockname then writes to *port. Returns the listening descriptor, or -1 when
// bind or listen fails.
int listenOn(uint16_t* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// The next connection to the listener, or -1 when none came.
int acceptNext(int listener)
{
    // Waits at most kEventWaitMs for a pending connection before accepting, so a task that never
    // connects fails the test instead of hanging it.
    pollfd readable{listener, POLLIN, 0};
    return ::poll(&readable, 1, kEventWaitMs) > 0 ? ::accept(listener, nullptr, nullptr) : -1;
}

// Each test runs MonitorTask on its own thread against a port it chose. The 5 ms retry delay makes
// reconnects and failures come quickly, and TearDown puts back 2000 ms and kCommandLinkPort for
// later tests.
class MonitorLink : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        MonitorTask_reset();
        MonitorTask_clearStop();
        MonitorTask_setRetryMs(5);
    }
    void TearDown() override
    {
        // Stop is requested before the join, and the join happens only when a test started the
        // thread.
        MonitorTask_requestStop();
        if (m_task.joinable())
            m_task.join();
        MonitorTask_setRetryMs(2000);
        MonitorTask_setPort(kCommandLinkPort);
        MonitorTask_reset();
        EngineTest::TearDown();
    }
    void start(uint16_t port)
    {
        MonitorTask_setPort(port);
        m_task = std::thread([] { MonitorTask(nullptr); });
    }
    std::thread m_task;
};

TEST_F(MonitorLink, ReceivesFramesInPiecesAndReconnectsAfterTheViewerCloses)
{
    uint16_t port = 0;
    const int listener = listenOn(&port);
    ASSERT_GE(listener, 0);
    start(port);
    int client = acceptNext(listener);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(sleepUntil([] { return MonitorTask_connected(); }));
    std::vector<uint8_t> both = monitorFrame_empty(MSG_RECORD_KEY);
    const std::vector<uint8_t> second = monitorFrame_empty(MSG_POWER_START);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(::send(client, both.data(), 4, 0), 4);  // the second frame cut after its type byte
    // The pause lets the first four bytes reach the task on their own, so it must hold the partial
    // second frame until the rest arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::send(client, both.data() + 4, both.size() - 4, 0), static_cast<ssize_t>(both.size() - 4));
    std::vector<int> ids;
    ASSERT_TRUE(sleepUntil([&] {
        KELP_COMMAND_s record{};
        while (KelpTask_pop(&record) > 0)
            ids.push_back(record.id);
        return ids.size() >= 2;
    }));
    EXPECT_EQ(ids, (std::vector<int>{T_TRGGR, EVENT_POWER_START}));

    ::close(client);
    // Closing the viewer's side makes the task log the closed link and try again. A second
    // "connected" line proves it came back on the same listener.
    ASSERT_TRUE(sleepUntil([this] { return logged("MONITOR: Server closed"); }));
    client = acceptNext(listener);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(logged("MONITOR: retry socket connect"));
    ASSERT_TRUE(sleepUntil([this] { return logCount("MONITOR: connected") == 2; }));
    EXPECT_EQ(MonitorTask_failureCount(), 0);  // cleared by the new connection
    ::close(client);
    ::close(listener);
}

TEST_F(MonitorLink, MoreThan110FailuresAskTheDeviceLayerToReboot)
{
    // The recording runner is installed for this scope, so the reboot request is captured rather
    // than run.
    auto runner = std::make_shared<zav::platform::RecordingRunner>();
    zav::platform::ScopedCommandRunner scoped(runner);
    uint16_t port = 0;
    // Binding and then closing a listener yields a loopback port with nothing behind it.
    const int listener = listenOn(&port);
    ASSERT_GE(listener, 0);
    ::close(listener);  // nothing listens: every connect is refused
    start(port);
    ASSERT_TRUE(sleepUntil([] { return MonitorTask_failureCount() > kMonitorMaxFailures + 1; }));
    // The thread is stopped and joined before the recorded commands are read, so no further
    // request can arrive during the checks.
    MonitorTask_requestStop();
    m_task.join();
    const auto commands = runner->commands();
    ASSERT_FALSE(commands.empty());
    for (const auto& command : commands) {
        EXPECT_EQ(command.program, "reboot");
        EXPECT_TRUE(command.args.empty());
    }
    // The retry count is printed only once it passes the limit: 111 appears, 110 does not.
    EXPECT_TRUE(logged("MONITOR: retryCnt 111"));
    EXPECT_TRUE(logged("MONITOR: reboot start."));
    EXPECT_FALSE(logged("MONITOR: retryCnt 110"));
}

}  // namespace
