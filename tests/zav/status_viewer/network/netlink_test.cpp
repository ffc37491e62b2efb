/*
 * Tests NetLink: registering names and monitoring on its shared instance, parsing raw rtnetlink
 * link messages, finding an interface's gateway in /proc/net/route text, re-adding a default route
 * with a metric, and reading or switching interface flags. Tests that run commands install a
 * RecordingRunner through ScopedCommandRunner, so those commands are recorded instead of run.
 * getInstance returns one object shared across tests, so the monitoring tests stop monitoring
 * first to start from a known state.
 */
#include "network/netlink.h"
#include "support/event_wait.h"

#include "platform/command_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <memory>
#include <vector>
#include <net/if.h>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;

namespace {

// One rtnetlink link message as the kernel sends it: header, ifinfomsg and
// an IFLA_IFNAME attribute, each aligned to 4 bytes.
QByteArray linkMessage(uint16_t type, unsigned flags, const QByteArray& name)
{
    // For "eth0", RTA_LENGTH(5) = 4 + 5 = 9 bytes including the NUL. With the 16-byte ifinfomsg,
    // the total is NLMSG_LENGTH(16) + RTA_ALIGN(9) = 32 + 12 = 44.
    const size_t attributeLength = RTA_LENGTH(static_cast<size_t>(name.size()) + 1);
    const size_t total = NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_ALIGN(attributeLength);
    // The vector is zero-filled, so the name's NUL and every padding byte are already in place.
    std::vector<char> message(NLMSG_ALIGN(total), '\0');
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(total);
    header.nlmsg_type = type;
    std::memcpy(message.data(), &header, sizeof header);
    ifinfomsg info{};
    info.ifi_flags = flags;
    std::memcpy(message.data() + NLMSG_HDRLEN, &info, sizeof info);
    rtattr attribute{};
    attribute.rta_len = static_cast<unsigned short>(attributeLength);
    attribute.rta_type = IFLA_IFNAME;
    const size_t at = NLMSG_LENGTH(sizeof(ifinfomsg));
    std::memcpy(message.data() + at, &attribute, sizeof attribute);
    // The name is copied without its NUL, which the zero fill supplies. RTA_LENGTH(0) is the
    // 4-byte attribute header that the name follows.
    std::memcpy(message.data() + at + RTA_LENGTH(0), name.constData(), static_cast<size_t>(name.size()));
    return QByteArray(message.data(), static_cast<int>(message.size()));
}

QVector<NetLink::LinkEvent> parse(const QByteArray& buffer)
{
    return NetLink::parseLinkMessages(buffer.constData(), static_cast<size_t>(buffer.size()));
}

}  // namespace

TEST(NetLink, KeepsEachRegisteredNameOnce)
{
    // The instance carries over from earlier tests, so monitoring is stopped before names are
    // registered.
    NetLink* netLink = NetLink::getInstance();
    netLink->stopMonitoring();
    netLink->addIface(QStringLiteral("eth0"));
    netLink->addIface(QStringLiteral("eth0"));
    EXPECT_EQ(netLink->registeredIfaces().size(), 1);
    netLink->removeIface(QStringLiteral("eth0"));
    EXPECT_TRUE(netLink->registeredIfaces().isEmpty());

    netLink->addIface(QStringLiteral("eth1"));
    ASSERT_EQ(netLink->startMonitoring(), 0);
    EXPECT_TRUE(netLink->isMonitoring());
    // startMonitoring is expected to drop the names registered before it, so eth1 is gone.
    EXPECT_TRUE(netLink->registeredIfaces().isEmpty());
    netLink->stopMonitoring();
    EXPECT_FALSE(netLink->isMonitoring());
}

TEST(NetLink, ReportsALinkThatIsAlreadyUpWhenItsNameIsRegistered)
{
    NetLink* netLink = NetLink::getInstance();
    QSignalSpy activated(netLink, &NetLink::deviceActivated);
    netLink->stopMonitoring();
    netLink->addIface(QStringLiteral("lo"));  // no monitor: no report
    netLink->removeIface(QStringLiteral("lo"));
    ASSERT_EQ(netLink->startMonitoring(), 0);
    // An unknown name is registered next to lo, and only lo is expected to be reported.
    netLink->addIface(QStringLiteral("nosuchif0"));
    netLink->addIface(QStringLiteral("lo"));
    EXPECT_TRUE(activated.isEmpty()) << "reported from the event loop, not during registration";
    ASSERT_TRUE(activated.wait(zav::test::kEventWaitMs));
    // Lets any further queued report arrive before the count is checked, so a duplicate would
    // show.
    QCoreApplication::processEvents();
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("lo"));
    netLink->stopMonitoring();
}

TEST(NetLink, ReadsLinkMessages)
{
    const unsigned up = IFF_UP | IFF_RUNNING;
    // The RTM_NEWADDR is expected to give no event. wlan0, with IFF_UP alone, is expected to have
    // a false second value, and only the RTM_DELLINK sets the third.
    const QByteArray buffer = linkMessage(RTM_NEWLINK, up, "eth0") + linkMessage(RTM_NEWADDR, up, "eth0") +
                              linkMessage(RTM_NEWLINK, IFF_UP, "wlan0") + linkMessage(RTM_DELLINK, up, "eth1");
    const QVector<NetLink::LinkEvent> expected = {
        {QStringLiteral("eth0"), true, false},
        {QStringLiteral("wlan0"), false, false},
        {QStringLiteral("eth1"), true, true},
    };
    EXPECT_EQ(parse(buffer), expected);
}

TEST(NetLink, SkipsDamagedLinkMessages)
{
    const QByteArray good = linkMessage(RTM_NEWLINK, IFF_UP | IFF_RUNNING, "eth0");
    struct Case {
        const char* name;
        QByteArray buffer;
        int events;
    };
    QByteArray tooLong = good;
    tooLong[0] = char(0xff);  // nlmsg_len past the buffer
    QByteArray shortLength = good;
    std::memset(shortLength.data(), 0, 4);
    shortLength[0] = 4;  // shorter than its own header
    QByteArray badAttribute = good;
    badAttribute[static_cast<int>(NLMSG_LENGTH(sizeof(ifinfomsg)))] = char(0xf0);  // rta_len past the message
    QByteArray noName = good;
    noName[static_cast<int>(NLMSG_LENGTH(sizeof(ifinfomsg))) + 2] = char(IFLA_MTU);
    // A length below the header size stops the parse, so even the good message after it yields no
    // event.
    const Case kCases[] = {
        {"empty", QByteArray(), 0},
        {"message longer than the buffer", tooLong, 0},
        {"length shorter than a header", shortLength + good, 0},
        {"attribute longer than its message", badAttribute, 0},
        {"no name attribute", noName, 0},
        {"good after good", good + good, 2},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(parse(c.buffer).size(), c.events) << c.name;
    // A null buffer yields nothing, whatever size is claimed.
    EXPECT_EQ(NetLink::parseLinkMessages(nullptr, 100).size(), 0);

    // Every cut of a valid stream yields exactly the messages it holds whole
    // (each cut is copied into a buffer of its exact size, so that a read
    // past it is caught under AddressSanitizer).
    const QByteArray middle = linkMessage(RTM_DELLINK, 0, "a-long-interface");
    const QByteArray stream = good + middle + good;
    // Offsets where each of the three messages ends in the stream.
    const int ends[] = {good.size(), good.size() + middle.size(), stream.size()};
    for (int size = 0; size <= stream.size(); ++size) {
        const std::vector<char> cut(stream.constData(), stream.constData() + size);
        int whole = 0;
        // For example, a cut of good.size() + 1 bytes holds one whole message, so one event is
        // expected.
        for (int end : ends)
            whole += end <= size ? 1 : 0;
        EXPECT_EQ(NetLink::parseLinkMessages(cut.data(), cut.size()).size(), whole) << size;
    }
}

TEST(NetLink, FindsTheGatewayInTheRoutingTable)
{
    // /proc/net/route of a device with Ethernet, Wi-Fi and a host route.
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "veth0\t00000000\t0A00A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth0\t0202A8C0\t0300A8C0\t0007\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n"
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t1\t00000000\t0\t0\t0\n"
        "wlan0\t00000000\t01020A0A\t0003\t0\t0\t20\t00000000\t0\t0\t0\n"
        "eth1\t00000000\tzzzzzzzz\t0003\t0\t0\t30\t00000000\t0\t0\t0\n"
        "eth2\t00000000\t0100A8C0\t0203\t0\t0\t0\t00000000\t0\t0\t0\n"
        // A network route through another gateway listed before the default route.
        "wlan1\t0000140A\t0101A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "wlan1\t00000000\t0201A8C0\t0003\t0\t0\t20\t00000000\t0\t0\t0\n"
        // Only a network route: no default route at all.
        "ppp1\t0000140A\t0101A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "broken\n";
    // The expected gateway is that of the interface's default route (destination 00000000). Other
    // interfaces' rows, the UGH host route and a network route listed first are passed over. A
    // non-hex gateway, a reject route, no default route, an unknown or empty name, or a row with
    // too few fields gives an empty string.
    const struct {
        const char* iface;
        const char* gateway;
    } kCases[] = {
        {"eth0", "192.168.0.1"},  // not veth0's route, not the host route (UGH)
        {"wlan0", "10.10.2.1"},
        {"veth0", "192.168.0.10"},
        {"eth1", ""},              // gateway not a number
        {"eth2", ""},              // a reject route
        {"wlan1", "192.168.1.2"},  // the default route's gateway, not the 10.20.0.0/16 route's
        {"ppp1", ""},
        {"ppp0", ""},
        {"", ""},
        {"broken", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NetLink::gatewayFromRouteTable(table, QString::fromLatin1(c.iface)), QString::fromLatin1(c.gateway))
            << c.iface;
    EXPECT_EQ(NetLink::gatewayFromRouteTable(QByteArray(), QStringLiteral("eth0")), QString());
}

TEST(NetLink, ReaddsTheDefaultRouteWithTheMetricEvenWhenTheDeleteFails)
{
    auto recorder = std::make_shared<RecordingRunner>();
    // Every "route del" exits with 7, and every other command with 0.
    recorder->script([](const Command& command) { return CommandResult::exited(command.args.at(0) == "del" ? 7 : 0); });
    ScopedCommandRunner scope(recorder);
    // The add is expected to run even though the delete failed, and the call still returns -1.
    EXPECT_EQ(NetLink::setInterfaceMetric("wlan0", "192.168.0.1", 20), -1);
    const std::vector<Command> expected = {
        {"route", {"del", "default", "gw", "0.0.0.0", "dev", "wlan0"}},
        {"route", {"add", "default", "gw", "192.168.0.1", "dev", "wlan0", "metric", "20"}},
    };
    EXPECT_EQ(recorder->commands(), expected);

    recorder->clear();
    // An empty gateway or a null interface name is expected to be refused before any command is
    // recorded.
    EXPECT_EQ(NetLink::setInterfaceMetric("eth0", "", 1), -1);
    EXPECT_EQ(NetLink::setInterfaceMetric(nullptr, "192.168.0.1", 1), -1);
    EXPECT_TRUE(recorder->commands().empty()) << "a route that cannot be added back is left alone";
}

TEST(NetLink, QueriesAndSwitchesInterfaceFlags)
{
    auto recorder = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope(recorder);
    NetLink* netLink = NetLink::getInstance();
    // lo exists, so its flags are read and 0 is returned, while an unknown name gives -1.
    EXPECT_EQ(netLink->getIfaceFlags(QStringLiteral("lo")), 0);
    EXPECT_EQ(netLink->getIfaceFlags(QStringLiteral("nosuchif0")), -1);
    // Switching goes through the runner, whose unscripted answer gives 0 even for a name no
    // interface has.
    EXPECT_EQ(netLink->setIfaceFlags(QStringLiteral("nosuchif0"), true), 0) << "answered by the runner";
    // An empty name, one longer than the kernel's limit, and one with a path separator are
    // expected to be refused by both calls.
    for (const char* bad : {"", "a-name-longer-than-ifnamsiz", "../eth0"}) {
        EXPECT_EQ(netLink->getIfaceFlags(QString::fromLatin1(bad)), -1) << bad;
        EXPECT_EQ(netLink->setIfaceFlags(QString::fromLatin1(bad), true), -1) << bad;
    }
    // Only the well-formed name reached the runner; nothing ran for real.
    EXPECT_EQ(recorder->commands(), (std::vector<Command>{{"ip", {"link", "set", "dev", "nosuchif0", "up"}}}));
}
