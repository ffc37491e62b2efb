// The Ethernet handler against real components in private network
// namespaces: the test program moves itself into a fresh namespace at start
// (so parallel runs never meet), a forked helper holds a second one for the
// DHCP server, and a veth pair joins them:
//
//   test namespace: zc0 (client, EthHandler)  <--veth-->  zs0 10.77.0.1/24 (busybox udhcpd)
//
// The link monitor sees zc0 come up, busybox udhcpc gets a real lease through
// the product's argument list, iputils ping answers from the server side and
// busybox route applies the metrics; the routing table is read back from
// /proc/net/route.
#include "network/ethhandler.h"
#include "network/netlink.h"

#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::DevicePaths;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::platform::SystemRunner;

namespace {

using zav::test::kEventWaitMs;

const QString kClientIface = QStringLiteral("zc0");
const char* const kServerIface = "zs0";
const char* const kServerAddress = "10.77.0.1";
// Behind the server, refused by it with an ICMP error: a ping there fails
// without waiting out its replies.
const char* const kProhibitedNet = "10.78.0.0/16";
const char* const kProhibitedHost = "10.78.0.1";

int g_namespaceError = -1;  // errno of unshare(CLONE_NEWNET); 0 when the program has its own namespace

bool interfaceFlag(const QString& name, int flag)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name.toLatin1().constData(), IFNAMSIZ - 1);
    const bool ok = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (fd >= 0)
        close(fd);
    return ok && (request.ifr_flags & flag);
}

// The metrics of the interface's default routes in /proc/net/route.
QList<int> defaultRouteMetrics(const QString& iface)
{
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<int> metrics;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        if (columns.size() > 6 && columns[0] == iface.toLatin1() && columns[1] == "00000000")
            metrics << columns[6].toInt();
    }
    return metrics;
}

CommandResult runHere(const Command& command)
{
    return SystemRunner().run(command, kEventWaitMs);
}

void writeExecutable(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The device's DHCP client script, as small as it can be: it applies the
// lease's address and default route.
const char* const kClientScript = R"(#!/bin/sh
case "$1" in
  deconfig) ip -4 addr flush dev "$interface" ;;
  bound|renew)
    ip -4 addr flush dev "$interface"
    ip addr add "$ip/${mask:-24}" dev "$interface"
    for r in $router; do ip route add default via "$r" dev "$interface"; done ;;
esac
exit 0
)";

class EthHandlerNamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (g_namespaceError != 0)
            GTEST_SKIP() << "network namespaces are not allowed here (unshare(CLONE_NEWNET): "
                         << std::strerror(g_namespaceError) << "); these tests need root or CAP_SYS_ADMIN";
        for (const char* tool : {"/usr/bin/busybox", "/usr/bin/nsenter", "/usr/bin/ping"}) {
            if (!QFile::exists(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is missing (scripts/install-deps.sh installs it)";
        }
        if (runHere({"ip", {"-V"}}).exitCode != 0)
            GTEST_SKIP() << "ip (iproute2) is missing (scripts/install-deps.sh installs it)";

        // The device's programs by their device names: busybox applets.
        ASSERT_TRUE(m_bin.isValid());
        for (const char* applet : {"udhcpc", "route"})
            ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/busybox"), m_bin.filePath(QLatin1String(applet))));
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_bin.path().toUtf8() + ":" + m_oldPath);
        writeExecutable(QString::fromStdString(DevicePaths::map("/etc/udhcpc.script")), kClientScript);

        if (!startServerNamespace())
            GTEST_SKIP() << "a second network namespace with forwarding cannot be made here (is /proc/sys read-only?)";
        const CommandResult veth = runHere({"ip",
                                            {"link", "add", kClientIface.toStdString(), "type", "veth", "peer", "name",
                                             kServerIface, "netns", std::to_string(m_holder)}});
        if (!veth.ok())
            GTEST_SKIP() << "veth pairs are not available here: " << veth.output;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"ip", "link", "set", "lo", "up"},
                 {"ip", "addr", "add", std::string(kServerAddress) + "/24", "dev", kServerIface},
                 {"ip", "link", "set", kServerIface, "up"},
                 {"ip", "route", "add", "prohibit", kProhibitedNet}}) {
            ASSERT_TRUE(serverCommand(args).ok()) << args[1];
        }
        startDhcpServer();

        // Device programs run for real in this namespace; anything else the
        // handlers might run would only be recorded.
        m_recorder = std::make_shared<RecordingRunner>();
        for (const char* program : {"udhcpc", "route", "ping", "ip"})
            m_recorder->allowReal(program);
        m_scope = std::make_unique<ScopedCommandRunner>(m_recorder);

        ASSERT_EQ(NetLink::getInstance()->startMonitoring(), 0);
        m_eth = std::make_unique<EthHandler>();
        IpGetter::Timing timing;
        timing.discoverTries = 3;
        timing.discoverPauseSec = 1;
        timing.firstRetryDelayMs = 10;
        timing.maxRetryDelayMs = 40;
        m_eth->ipGetter().setTiming(timing);
        m_eth->setPingIntervals(20, 20);
        m_eth->pingChecker().setTargetHost(QLatin1String(kServerAddress));
        m_eth->setIfaceName(kClientIface, true);
        m_eth->setRouteControl(true);
    }

    void TearDown() override
    {
        if (m_eth)
            m_eth->ipGetter().stopDhcp();
        m_eth.reset();
        NetLink::getInstance()->stopMonitoring();
        m_scope.reset();
        stopDhcpServer();
        runHere({"ip", {"link", "del", kClientIface.toStdString()}});  // both ends, at once
        if (m_holder > 0) {
            kill(m_holder, SIGKILL);
            waitpid(m_holder, nullptr, 0);
        }
        if (!m_oldPath.isEmpty())
            qputenv("PATH", m_oldPath);
    }

    // A child that only holds a fresh network namespace until it is killed.
    bool startServerNamespace()
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return false;
        m_holder = fork();
        if (m_holder == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a crashed test
            // The server side forwards, so that its "prohibit" route answers
            // at once with an ICMP error (async-signal-safe calls only).
            char result = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
            const int forwarding = open("/proc/sys/net/ipv4/conf/all/forwarding", O_WRONLY | O_CLOEXEC);
            if (forwarding < 0 || write(forwarding, "1", 1) != 1)
                result = 0;
            ssize_t ignored = write(ready[1], &result, 1);
            (void)ignored;
            for (;;)
                pause();
        }
        close(ready[1]);
        char result = 0;
        const bool ok = m_holder > 0 && read(ready[0], &result, 1) == 1 && result == 1;
        close(ready[0]);
        return ok;
    }

    CommandResult serverCommand(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"--net=/proc/" + std::to_string(m_holder) + "/ns/net"};
        all.insert(all.end(), args.begin(), args.end());
        return runHere({"nsenter", all});
    }

    void startDhcpServer()
    {
        const QString config = m_work.filePath(QStringLiteral("udhcpd.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("start 10.77.0.50\nend 10.77.0.60\ninterface %1\n"
                                  "lease_file %2/udhcpd.leases\npidfile %2/udhcpd.pid\n"
                                  "option subnet 255.255.255.0\noption router %3\noption lease 3600\n")
                       .arg(QLatin1String(kServerIface), m_work.path(), QLatin1String(kServerAddress))
                       .toUtf8());
        file.close();
        QFile(m_work.filePath(QStringLiteral("udhcpd.leases"))).open(QIODevice::WriteOnly);
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start(
            QStringLiteral("nsenter"),
            {QStringLiteral("--net=/proc/%1/ns/net").arg(m_holder), QStringLiteral("busybox"), QStringLiteral("udhcpd"),
             QStringLiteral("-f"), QStringLiteral("-a"), QStringLiteral("100"), config});
        ASSERT_TRUE(m_server.waitForStarted(kEventWaitMs));
    }

    void stopDhcpServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();
        m_server.waitForFinished(kEventWaitMs);
    }

    // Waits until one of the DHCP results the spy holds is a lease.
    static bool waitForLease(QSignalSpy& dhcp)
    {
        const auto leased = [&dhcp] {
            return std::any_of(dhcp.begin(), dhcp.end(), [](const QList<QVariant>& r) { return r.at(0).toBool(); });
        };
        while (!leased())
            if (!dhcp.wait(kEventWaitMs))
                return false;
        return true;
    }

    // Brings zc0 up through the handler and waits for the lease and the
    // first ping verdict.
    void bringUpAndConnect()
    {
        QSignalSpy activated(NetLink::getInstance(), &NetLink::deviceActivated);
        QSignalSpy dhcp(&m_eth->ipGetter(), &IpGetter::notifyDhcpResult);
        QSignalSpy connected(m_eth.get(), &IConnectionChecker::connectStateChangedSignal);

        EXPECT_FALSE(interfaceFlag(kClientIface, IFF_UP));
        ASSERT_EQ(m_eth->setIfaceState(true), 0);
        EXPECT_TRUE(interfaceFlag(kClientIface, IFF_UP)) << "the up flag really changed";

        ASSERT_TRUE(activated.count() > 0 || activated.wait(kEventWaitMs)) << "no link event over rtnetlink";
        EXPECT_EQ(activated.at(0).at(0).toString(), kClientIface);
        // A loaded machine may lose the first attempts; the back-off retries.
        ASSERT_TRUE(waitForLease(dhcp)) << "no lease";
        EXPECT_TRUE(m_eth->ipGetter().getIpAddress().startsWith(QStringLiteral("10.77.0.")));
        ASSERT_TRUE(connected.count() > 0 || connected.wait(kEventWaitMs));
        EXPECT_TRUE(connected.at(0).at(0).toBool()) << "ping from zc0 to the server";
        EXPECT_EQ(connected.at(0).at(1).toString(), kClientIface);
    }

    QTemporaryDir m_bin;
    QTemporaryDir m_work;
    QByteArray m_oldPath;
    pid_t m_holder = -1;
    QProcess m_server;
    std::shared_ptr<RecordingRunner> m_recorder;
    std::unique_ptr<ScopedCommandRunner> m_scope;
    std::unique_ptr<EthHandler> m_eth;
};

}  // namespace

TEST_F(EthHandlerNamespace, LinkUpGetsALeaseAnswersPingAndTakesTheRouteMetrics)
{
    bringUpAndConnect();
    const QString gateway = NetLink::getGateway(kClientIface.toLatin1().constData());
    EXPECT_EQ(gateway, QLatin1String(kServerAddress));
    // The network page's metrics: Ethernet 1, Wi-Fi 20, LTE 30.
    m_recorder->clear();
    std::vector<Command> expected;
    for (int metric : {1, 20, 30}) {
        EXPECT_EQ(NetLink::setInterfaceMetric("zc0", gateway.toLatin1().constData(), metric), 0) << metric;
        EXPECT_EQ(defaultRouteMetrics(kClientIface), QList<int>{metric});
        expected.push_back({"route", {"del", "default", "gw", "0.0.0.0", "dev", "zc0"}});
        expected.push_back(
            {"route", {"add", "default", "gw", "10.77.0.1", "dev", "zc0", "metric", std::to_string(metric)}});
    }
    // Argument lists only: no shell ran any of them.
    EXPECT_EQ(m_recorder->commands(), expected);
    EXPECT_EQ(m_eth->ipGetter().dhcpCommand().program, "udhcpc");
    EXPECT_EQ(m_eth->pingChecker().pingCommand().program, "ping");
}

TEST_F(EthHandlerNamespace, PingFailuresRemoveTheRouteAndALateServerIsFoundByTheCappedRetries)
{
    bringUpAndConnect();
    ASSERT_EQ(defaultRouteMetrics(kClientIface).size(), 1);

    // The internet host stops answering: the verdict falls, and from the
    // second failure on route control removes the default route.
    QSignalSpy connected(m_eth.get(), &IConnectionChecker::connectStateChangedSignal);
    QSignalSpy failed(&m_eth->pingChecker(), &PingChecker::pingFailed);
    // The kernel sends such errors about once a second; a slower pace keeps
    // every ping's two errors coming.
    m_eth->setPingIntervals(20, 1500);
    m_eth->pingChecker().setTargetHost(QLatin1String(kProhibitedHost));
    m_eth->pingChecker().setIfaceName(kClientIface);
    ASSERT_TRUE(failed.wait(kEventWaitMs));
    ASSERT_EQ(connected.count(), 1);
    EXPECT_FALSE(connected.at(0).at(0).toBool());
    EXPECT_TRUE(defaultRouteMetrics(kClientIface).isEmpty()) << "route control removed the default route";
    EXPECT_FALSE(m_eth->pingChecker().isActive());

    // The link drops.
    QSignalSpy deactivated(NetLink::getInstance(), &NetLink::deviceDeactivated);
    ASSERT_TRUE(serverCommand({"ip", "link", "set", kServerIface, "down"}).ok());
    ASSERT_TRUE(deactivated.wait(kEventWaitMs));
    EXPECT_EQ(deactivated.at(0).at(0).toString(), kClientIface);

    // The link comes back without a DHCP server: attempts back off to the
    // capped pause and go on.
    stopDhcpServer();
    IpGetter::Timing timing = m_eth->ipGetter().timing();
    timing.discoverTries = 1;
    m_eth->ipGetter().setTiming(timing);
    QSignalSpy activated(NetLink::getInstance(), &NetLink::deviceActivated);
    QSignalSpy dhcp(&m_eth->ipGetter(), &IpGetter::notifyDhcpResult);
    ASSERT_TRUE(serverCommand({"ip", "link", "set", kServerIface, "up"}).ok());
    ASSERT_TRUE(activated.wait(kEventWaitMs));
    constexpr int kFailedAttempts = 4;  // beyond the doubling (10, 20, then 40 ms)
    while (dhcp.count() < kFailedAttempts)
        ASSERT_TRUE(dhcp.wait(kEventWaitMs)) << "retries stopped after " << dhcp.count() << " attempts";
    for (const QList<QVariant>& result : dhcp)
        EXPECT_FALSE(result.at(0).toBool());
    EXPECT_EQ(m_eth->ipGetter().getIpAddress(), QString()) << "the client cleared the old lease";

    // The server appears late, with the link up all the while: the next
    // retry gets the lease.
    const int linkEvents = activated.count();
    startDhcpServer();
    ASSERT_TRUE(waitForLease(dhcp)) << "no lease from the late server";
    EXPECT_TRUE(m_eth->ipGetter().getIpAddress().startsWith(QStringLiteral("10.77.0.")));
    EXPECT_EQ(activated.count(), linkEvents) << "no link flap was needed";
}

int main(int argc, char** argv)
{
    // Before any thread exists: the whole program gets its own namespace.
    g_namespaceError = unshare(CLONE_NEWNET) == 0 ? 0 : errno;
    if (g_namespaceError == 0)
        runHere({"ip", {"link", "set", "lo", "up"}});
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    DevicePaths::setRoot(root.path().toStdString());
    return zav::test::runAllTests();
}
