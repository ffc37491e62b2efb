/*
 * Tests IpGetter's static checks of address text and retry delay, its reading of an interface's
 * address, and how runDhcp, retryDhcp and stopDhcp drive the DHCP client. A RecordingRunner
 * installed by ScopedCommandRunner records each command and answers it from its script. In the
 * last test, one script put on PATH is run for real, to check that stopDhcp also ends a client's
 * background copy.
 */
#include "network/ipgetter.h"

#include "platform/device_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <csignal>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::DevicePaths;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;

namespace {


// Delays start at 1 ms and are capped at 4 ms, so a long series of failed attempts ends well
// inside each event wait.
IpGetter::Timing quickTiming()
{
    IpGetter::Timing timing;
    timing.discoverTries = 1;
    timing.discoverPauseSec = 1;
    timing.firstRetryDelayMs = 1;
    timing.maxRetryDelayMs = 4;
    return timing;
}

}  // namespace

TEST(IpGetter, JudgesTheAddressText)
{
    const struct {
        const char* text;
        bool verdict;
    } kCases[] = {
        {"192.168.0.20", true}, {"10.0.0.1", true},   {"", false},    {"10.0.1", false},
        {".10.0.1", false},     {"1.2.3.4.5", false}, {"1...", true},
    };
    // Each text is judged on its own, and a failing case prints the text it was given.
    for (const auto& c : kCases)
        EXPECT_EQ(IpGetter::isAddressText(QString::fromLatin1(c.text)), c.verdict) << c.text;
}

TEST(IpGetter, BacksOffByDoublingUpToTheCap)
{
    IpGetter::Timing timing;
    timing.firstRetryDelayMs = 2000;
    timing.maxRetryDelayMs = 60000;
    const struct {
        int retry;
        int delayMs;
    } kCases[] = {{1, 2000}, {2, 4000}, {3, 8000}, {5, 32000}, {6, 60000}, {7, 60000}, {1000, 60000}};
    for (const auto& c : kCases)
        EXPECT_EQ(IpGetter::retryDelayMs(c.retry, timing), c.delayMs) << c.retry;
}

TEST(IpGetter, ReadsTheInterfaceAddress)
{
    IpGetter getter;
    getter.setIfaceName(QStringLiteral("lo"));
    EXPECT_EQ(getter.getIpAddress(), QStringLiteral("127.0.0.1"));
    for (const char* name : {"", "nosuchif0", "a-name-longer-than-ifnamsiz"}) {
        getter.setIfaceName(QString::fromLatin1(name));
        EXPECT_EQ(getter.getIpAddress(), QString()) << name;
    }
}

TEST(IpGetter, RunsTheClientWithAnArgumentList)
{
    auto recorder = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope(recorder);
    IpGetter getter;
    getter.runDhcp();  // no interface yet: nothing runs
    EXPECT_TRUE(recorder->commands().empty());

    getter.setIfaceName(QStringLiteral("lo"));
    QSignalSpy result(&getter, &IpGetter::notifyDhcpResult);
    getter.runDhcp();
    getter.runDhcp();  // an attempt is running: not a second client
    // The recorded run's answer arrives from the event loop, so only one notifyDhcpResult is
    // awaited for the two runDhcp calls.
    ASSERT_TRUE(result.wait(zav::test::kEventWaitMs));
    EXPECT_TRUE(result.at(0).at(0).toBool()) << "lo holds 127.0.0.1 after the client ends";
    EXPECT_TRUE(getter.isSuccess());
    // The expected paths go through DevicePaths::map, so the comparison holds whatever root it
    // maps to.
    const std::string run = DevicePaths::map("/var/run");
    const std::vector<Command> expected = {
        {"udhcpc",
         {"-i", "lo", "-s", DevicePaths::map("/etc/udhcpc.script"), "-n", "-t", "3", "-T", "3", "-p",
          run + "/udhcpc.lo.pid"}},
    };
    EXPECT_EQ(recorder->commands(), expected);
}

TEST(IpGetter, AFailedOrCrashedClientYieldsFalse)
{
    struct Case {
        const char* name;
        const char* iface;
        CommandResult answer;
    };
    // This result is left at its defaults, as for a program that did not start.
    CommandResult notStarted;
    // Every case must give a false result and count one failed attempt: exit 0 on an interface
    // with no address, exit -1 on lo, and a client that never started.
    const Case kCases[] = {
        {"no address afterwards", "nosuchif0", CommandResult::exited(0)},
        {"client crashed", "lo", CommandResult::exited(-1)},
        {"client not startable", "lo", notStarted},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder and getter per case, so neither the script nor the attempt count
        // carries over.
        auto recorder = std::make_shared<RecordingRunner>();
        recorder->script("udhcpc", c.answer);
        ScopedCommandRunner scope(recorder);
        IpGetter getter;
        getter.setIfaceName(QString::fromLatin1(c.iface));
        QSignalSpy result(&getter, &IpGetter::notifyDhcpResult);
        getter.runDhcp();
        ASSERT_TRUE(result.wait(zav::test::kEventWaitMs));
        EXPECT_FALSE(result.at(0).at(0).toBool());
        EXPECT_EQ(getter.failedAttempts(), 1);
    }
}

TEST(IpGetter, RetriesGoOnAtTheCappedPauseUntilStopDhcp)
{
    auto recorder = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope(recorder);
    IpGetter getter;
    getter.setTiming(quickTiming());
    getter.setIfaceName(QStringLiteral("nosuchif0"));
    // Retrying on each failure keeps the series going by itself until stopDhcp.
    QObject::connect(&getter, &IpGetter::notifyDhcpResult, &getter, [&getter](bool ok) {
        if (!ok)
            getter.retryDhcp();
    });
    // Far more attempts than a series used to allow: the server may come late.
    constexpr int kAttempts = 24;
    QSignalSpy result(&getter, &IpGetter::notifyDhcpResult);
    getter.runDhcp();
    // Each wait covers one attempt. A timeout means the series stopped early, and the message
    // gives how many attempts ran.
    while (result.count() < kAttempts)
        ASSERT_TRUE(result.wait(zav::test::kEventWaitMs)) << "retries stopped after " << result.count() << " attempts";
    EXPECT_GE(recorder->commands().size(), size_t(kAttempts));
    // After 24 failures the delay is at its cap. With quickTiming, 1·2^23 ms is far past 4 ms.
    EXPECT_EQ(IpGetter::retryDelayMs(getter.failedAttempts(), getter.timing()), getter.timing().maxRetryDelayMs);
    // Between attempts either a retry timer is pending or a client is running, and stopDhcp must
    // clear both.
    EXPECT_TRUE(getter.isRetryPending() || getter.isRunning());
    getter.stopDhcp();
    EXPECT_FALSE(getter.isRetryPending());
    EXPECT_FALSE(getter.isRunning());

    // A new series starts from scratch; stopDhcp cancels its pending retry.
    recorder->clear();
    result.clear();
    getter.setTiming([] {
        IpGetter::Timing slow = quickTiming();
        // A delay of one hour keeps the retry pending while it is checked. So only stopDhcp can
        // have cancelled it, and the single recorded command shows no retry ran.
        slow.firstRetryDelayMs = slow.maxRetryDelayMs = 3600 * 1000;
        return slow;
    }());
    getter.runDhcp();
    ASSERT_TRUE(result.wait(zav::test::kEventWaitMs));
    EXPECT_TRUE(getter.isRetryPending());
    getter.stopDhcp();
    EXPECT_FALSE(getter.isRetryPending());
    EXPECT_FALSE(getter.isSuccess());
    EXPECT_EQ(recorder->commands().size(), 1u);
}

namespace {

// A DHCP client that gets its lease at once and goes on in the background,
// as busybox's does: it writes its own number into the pid file and ends;
// the copy it left behind writes its number there only a second later.
constexpr char kDaemonizingClient[] = R"(#!/usr/bin/python3
import os, sys, time
pid_file = sys.argv[sys.argv.index("-p") + 1]
with open(pid_file, "w") as out:
    out.write(str(os.getpid()))
if os.fork() == 0:
    os.setsid()
    time.sleep(1)
    with open(pid_file, "w") as out:
        out.write(str(os.getpid()))
    time.sleep(600)
sys.exit(0)
)";

// The processes running the client of this test (by its pid file).
QList<int> clientsOf(const QString& pidFile)
{
    QList<int> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Arguments in cmdline are separated by NUL bytes. Splitting on '\0' and matching a whole
        // argument finds the processes given this pid file.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(pidFile.toLocal8Bit()))
            found << entry.toInt();
    }
    return found;
}

}  // namespace

// The client's background copy ends with stopDhcp() also when it has not
// written its number into the pid file yet: a stop right after a lease
// leaves no client renewing it on an interface nobody manages.
TEST(IpGetter, StopDhcpEndsTheBackgroundClientBeforeItsPidFileNamesIt)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // The script is written as "udhcpc" in a temporary directory put first on PATH, so the real
    // run finds it before any installed client.
    QFile client(bin.filePath(QStringLiteral("udhcpc")));
    ASSERT_TRUE(client.open(QIODevice::WriteOnly));
    client.write(kDaemonizingClient);
    client.close();
    ASSERT_TRUE(client.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    auto recorder = std::make_shared<RecordingRunner>();
    // Only this program really runs, and other commands are still recorded.
    recorder->allowReal("udhcpc");
    ScopedCommandRunner scope(recorder);

    IpGetter getter;
    getter.setIfaceName(QStringLiteral("lo"));
    // The pid file is the client's last argument, as in the argument list checked above.
    const QString pidFile = QString::fromStdString(getter.dhcpCommand().args.back());
    QSignalSpy result(&getter, &IpGetter::notifyDhcpResult);
    getter.runDhcp();
    ASSERT_TRUE(result.wait(zav::test::kEventWaitMs));
    // Here the first process has ended. Only its forked copy runs, still sleeping before it puts
    // its own number into the pid file.
    ASSERT_EQ(clientsOf(pidFile).size(), 1) << "the client left its background copy";
    getter.stopDhcp();
    // The file still holds the ended parent's number, so the copy's end cannot be found through
    // that number alone.
    const bool ended = zav::test::runEventsUntil([&] { return clientsOf(pidFile).isEmpty(); });
    // PATH is restored and survivors are killed before the checks, so a failure leaves neither the
    // script on PATH nor a process sleeping for ten minutes.
    qputenv("PATH", path);
    for (int pid : clientsOf(pidFile))
        kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "the background client runs on";
    // stopDhcp is also expected to remove the pid file.
    EXPECT_FALSE(QFile::exists(pidFile));
}
