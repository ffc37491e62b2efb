/*
 * Gives the viewer access to the kernel's interfaces and routes. Interface flags are read and
 * changed by ioctl on a short-lived IPv4 datagram socket. Default routes are changed by running
 * "route" through CommandRunner, and gateways are read by parsing /proc/net/route. The link
 * monitor works as follows: startMonitoring opens a non-blocking rtnetlink socket watched by a
 * QSocketNotifier; receiveNetLinkMessage drains it; parseLinkMessages turns the bytes into
 * LinkEvents; handleLinkEvent keeps only registered names and emits a signal only when the stored
 * state changes. startMonitoring and stopMonitoring both empty the registered names and the stored
 * states, so addIface calls must come after startMonitoring.
 */
#include "network/netlink.h"

#include "services/viewerlog.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <net/route.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::CommandRunner;

namespace {

// The kernel's routing table, one route a line after a header line:
//   Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
// separated by tabs; Destination, Gateway and Mask are the 32-bit address in
// network byte order printed as a native-endian hexadecimal number.
constexpr const char* kRouteTablePath = "/proc/net/route";
// Column positions counted from 0 after whitespace is collapsed. Eight columns are needed to reach
// Mask at index 7.
constexpr int kRouteColumnIface = 0;
constexpr int kRouteColumnDestination = 1;
constexpr int kRouteColumnGateway = 2;
constexpr int kRouteColumnFlags = 3;
constexpr int kRouteColumnMask = 7;
constexpr int kRouteMinColumns = 8;
// Destination and mask of a default route, compared as text.
constexpr const char* kRouteAnyAddress = "00000000";

constexpr const char* kRouteProgram = "route";

// An interface name fits struct ifreq's name with its terminating zero.
bool fillIfreq(const QString& name, ifreq* request)
{
    // On Linux IFNAMSIZ is 16, so at most 15 bytes fit. Names with '/' or an embedded NUL are
    // refused before any ioctl.
    const QByteArray bytes = name.toLocal8Bit();
    if (bytes.isEmpty() || bytes.size() >= IFNAMSIZ || bytes.contains('/') || bytes.contains('\0'))
        return false;
    // Zeroing the request supplies the terminating zero after the copied name.
    std::memset(request, 0, sizeof *request);
    std::memcpy(request->ifr_name, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// Owns one IPv4 datagram socket and closes it on every return path. Copying is deleted so the
// descriptor is closed exactly once. A failed socket() leaves -1, which callers test through fd().
class InetSocket {
public:
    InetSocket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~InetSocket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    InetSocket(const InetSocket&) = delete;
    InetSocket& operator=(const InetSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Maps the runner's result to 0 or -1 and logs the command text when it fails.
int runRouteCommand(const Command& command)
{
    const CommandResult result = CommandRunner::instance().run(command);
    if (result.ok())
        return 0;
    ZLOG() << QStringLiteral("system failed : %1").arg(QString::fromStdString(command.toString()));
    return -1;
}

}  // namespace

NetLink::NetLink(QObject* parent) : QObject(parent) {}

NetLink* NetLink::getInstance()
{
    // A function-local static is created once, on first call, and never deleted.
    static NetLink* instance = new NetLink();
    return instance;
}

void NetLink::addIface(QString name)
{
    // A repeated name is ignored, so each name appears once in m_ifaces.
    if (m_ifaces.contains(name))
        return;
    m_ifaces.append(name);
    // A link that is already up when its name is registered sends no link
    // message; it is reported as coming up, from the event loop, once the
    // registering handler is ready for it.
    if (isMonitoring() && isLinkRunning(name)) {
        // Queued so that deviceActivated arrives after the caller returns and has connected its
        // slots. If the name is removed before the call runs, handleLinkEvent drops the event. If
        // a real link message arrives first, the stored state makes this a no-op.
        QMetaObject::invokeMethod(
            this,
            [this, name] {
                handleLinkEvent({name, true, false});
            },
            Qt::QueuedConnection);
    }
}

bool NetLink::isLinkRunning(const QString& name)
{
    ifreq request;
    InetSocket sock;
    if (sock.fd() < 0 || !fillIfreq(name, &request) || ioctl(sock.fd(), SIOCGIFFLAGS, &request) != 0)
        return false;
    // Both flags are required: an interface that is up but has no carrier counts as not running.
    return (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

void NetLink::removeIface(QString name)
{
    m_ifaces.removeAll(name);
    // The stored state is dropped so that registering the name again reports it afresh.
    m_linkRunning.remove(name);
}

int NetLink::getIfaceFlags(QString name)
{
    ifreq request;
    InetSocket sock;
    // errno is captured at once, before logging can overwrite it. Success only means the flags
    // could be read; their values are not examined.
    if (sock.fd() < 0 || !fillIfreq(name, &request) || ioctl(sock.fd(), SIOCGIFFLAGS, &request) != 0) {
        const int error = errno;
        ZLOG() << "Error: "
               << "NetLink::getIfaceFlags" << __LINE__ << name << std::strerror(error);
        return -1;
    }
    return 0;
}

int NetLink::setIfaceFlags(QString name, bool on)
{
    ifreq request;
    if (!fillIfreq(name, &request)) {
        ZLOG() << "Error: "
               << "NetLink::setIfaceFlags" << __LINE__ << "bad interface name" << name;
        return -1;
    }
    const Command asked{"ip", {"link", "set", "dev", name.toStdString(), on ? "up" : "down"}};
    // When the runner will not run the command for real, its own run() result decides; the ioctl
    // path below is used only when the command would really run.
    if (!CommandRunner::instance().runsForReal(asked)) {
        if (CommandRunner::instance().run(asked).ok())
            return 0;
        ZLOG() << "Error: "
               << "NetLink::setIfaceFlags" << __LINE__ << name;
        return -1;
    }
    InetSocket sock;
    // Read, modify, write: the current flags are fetched first so that only IFF_UP changes and all
    // other flags are kept.
    bool done = sock.fd() >= 0 && ioctl(sock.fd(), SIOCGIFFLAGS, &request) == 0;
    if (done) {
        if (on)
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        else
            request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
        done = ioctl(sock.fd(), SIOCSIFFLAGS, &request) == 0;
    }
    if (!done) {
        const int error = errno;
        ZLOG() << "Error: "
               << "NetLink::setIfaceFlags" << __LINE__ << name << std::strerror(error);
        return -1;
    }
    return 0;
}

int NetLink::startMonitoring()
{
    // Releases an earlier socket and also clears the registered names, so interfaces registered
    // before this call are forgotten.
    stopMonitoring();
    // Non-blocking, so the drain loop in receiveNetLinkMessage ends on EAGAIN instead of blocking
    // the GUI thread.
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        const int error = errno;
        ZLOG() << "Error: "
               << "NetLink::startMonitoring" << __LINE__ << std::strerror(error);
        return -1;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Only link messages are subscribed. nl_pid stays 0, so the kernel assigns the port.
    address.nl_groups = RTMGRP_LINK;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ZLOG() << "Error: "
               << "NetLink::startMonitoring" << __LINE__ << std::strerror(error);
        close(fd);
        return -1;
    }
    m_socket = fd;
    // The notifier is a child of this object; stopMonitoring deletes it before closing the
    // descriptor it watches.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetLink::receiveNetLinkMessage);
    return 0;
}

int NetLink::stopMonitoring()
{
    // Deleting a null pointer does nothing, so stopping twice, or stopping without having started,
    // is harmless.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
    m_ifaces.clear();
    m_linkRunning.clear();
    return 0;
}

void NetLink::receiveNetLinkMessage()
{
    if (m_socket < 0)
        return;
    // Reads repeatedly until the socket reports EAGAIN, so one notifier activation handles every
    // queued message.
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // ENOBUFS: the kernel dropped messages; later changes still come.
            if (error != EAGAIN && error != EWOULDBLOCK)
                ZLOG() << "Error: "
                       << "NetLink::receiveNetLinkMessage" << __LINE__ << std::strerror(error);
            return;
        }
        // A zero-length read carries no messages and ends the drain.
        if (n == 0)
            return;
        for (const LinkEvent& event : parseLinkMessages(buffer, static_cast<size_t>(n)))
            handleLinkEvent(event);
    }
}

void NetLink::handleLinkEvent(const LinkEvent& event)
{
    // Events for unregistered interfaces are dropped, so m_linkRunning holds only registered
    // names.
    if (!m_ifaces.contains(event.name))
        return;
    // A removed link counts as down whatever its flags say.
    const bool running = event.running && !event.removed;
    const auto last = m_linkRunning.constFind(event.name);
    // A link message also comes for changes that leave the link as it was.
    if (last != m_linkRunning.constEnd() && *last == running)
        return;
    // Example: the first running event for eth0 finds no stored entry, so it stores true and emits
    // deviceActivated; a later RTM_NEWLINK with the same state stops at the check above.
    m_linkRunning.insert(event.name, running);
    if (running)
        emit deviceActivated(event.name);
    else
        emit deviceDeactivated(event.name);
}

QVector<NetLink::LinkEvent> NetLink::parseLinkMessages(const char* data, size_t length)
{
    // Each message: nlmsghdr, then for a link message an ifinfomsg and its
    // attributes (rtattr: length, type, payload), everything aligned to 4
    // bytes. Lengths come from the buffer, so each is checked against what
    // is left before it is used, and fields are copied out, never cast.
    QVector<LinkEvent> events;
    if (data == nullptr)
        return events;
    size_t offset = 0;
    // offset never exceeds length, because the step is checked before it is added, so length -
    // offset cannot wrap around.
    while (length - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, data + offset, sizeof header);
        // A length below the header would make no progress, and one beyond the remaining bytes
        // would run past the buffer. NLMSG_HDRLEN equals the header size, so the payload length
        // below cannot underflow.
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > length - offset)
            break;
        const char* payload = data + offset + NLMSG_HDRLEN;
        const size_t payloadLength = header.nlmsg_len - NLMSG_HDRLEN;
        const bool link = header.nlmsg_type == RTM_NEWLINK || header.nlmsg_type == RTM_DELLINK;
        if (link && payloadLength >= sizeof(ifinfomsg)) {
            ifinfomsg info;
            std::memcpy(&info, payload, sizeof info);
            LinkEvent event;
            // Attributes start at the 4-byte-aligned end of ifinfomsg.
            size_t at = NLMSG_ALIGN(sizeof(ifinfomsg));
            while (at < payloadLength && payloadLength - at >= sizeof(rtattr)) {
                rtattr attribute;
                std::memcpy(&attribute, payload + at, sizeof attribute);
                // A too-short attribute would stall the loop, and a too-long one would overrun the
                // payload; either ends this message's attributes.
                if (attribute.rta_len < sizeof attribute || attribute.rta_len > payloadLength - at)
                    break;
                if (attribute.rta_type == IFLA_IFNAME) {
                    const char* text = payload + at + RTA_LENGTH(0);
                    // strnlen is bounded by the attribute, so a name without a terminating zero
                    // stops at the attribute's end.
                    const size_t textLength = strnlen(text, attribute.rta_len - RTA_LENGTH(0));
                    event.name = QString::fromLocal8Bit(text, static_cast<int>(textLength));
                }
                // Padding can carry at past payloadLength; for example, rta_len 9 advances by 12.
                // The loop condition then ends the walk.
                at += RTA_ALIGN(attribute.rta_len);
            }
            // Link messages without a name cannot be matched to a registered interface and are
            // skipped.
            if (!event.name.isEmpty()) {
                event.running = (info.ifi_flags & IFF_UP) && (info.ifi_flags & IFF_RUNNING);
                event.removed = header.nlmsg_type == RTM_DELLINK;
                events.append(event);
            }
        }
        // If the aligned step would pass the buffer's end, the loop ends instead of reading
        // padding that is not there.
        const size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step > length - offset)
            break;
        offset += step;
    }
    return events;
}

Command NetLink::defaultRouteDeleteCommand(const std::string& dev)
{
    return {kRouteProgram, {"del", "default", "gw", "0.0.0.0", "dev", dev}};
}

Command NetLink::defaultRouteAddCommand(const std::string& dev, const std::string& gw, int metric)
{
    return {kRouteProgram, {"add", "default", "gw", gw, "dev", dev, "metric", std::to_string(metric)}};
}

int NetLink::setInterfaceMetric(const char* dev, const char* gw, int metric)
{
    const std::string device = dev ? dev : "";
    const std::string gateway = gw ? gw : "";
    if (device.empty() || gateway.empty()) {
        // Deleting the route without a gateway to add it back would only
        // lose it.
        ZLOG() << "no gateway for" << QString::fromStdString(device) << ": default route left as it is";
        return -1;
    }
    // The add runs even when the delete fails, for example when there was no default route to
    // delete; the result is -1 if either step failed.
    const int removed = runRouteCommand(defaultRouteDeleteCommand(device));
    const int added = runRouteCommand(defaultRouteAddCommand(device, gateway, metric));
    return removed == 0 && added == 0 ? 0 : -1;
}

QString NetLink::getGateway(const char* iface)
{
    QFile table(QString::fromLatin1(kRouteTablePath));
    if (!table.open(QIODevice::ReadOnly)) {
        ZLOG() << "cannot read" << kRouteTablePath << table.errorString();
        return QString();
    }
    // The kernel's table reports a size of 0; read until its end.
    return gatewayFromRouteTable(table.readAll(), QString::fromLocal8Bit(iface ? iface : ""));
}

QString NetLink::gatewayFromRouteTable(const QByteArray& table, const QString& iface)
{
    if (iface.isEmpty())
        return QString();
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {  // line 0 is the header
        // simplified() collapses the tab separators into single spaces so that split(' ') yields
        // the columns.
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        if (columns.size() < kRouteMinColumns || QString::fromLocal8Bit(columns[kRouteColumnIface]) != iface)
            continue;
        // The default route only: a route to one network through another
        // gateway is not where the interface's default traffic goes.
        if (columns[kRouteColumnDestination] != kRouteAnyAddress || columns[kRouteColumnMask] != kRouteAnyAddress)
            continue;
        bool flagsOk = false;
        bool gatewayOk = false;
        const uint flags = columns[kRouteColumnFlags].toUInt(&flagsOk, 16);
        const uint gateway = columns[kRouteColumnGateway].toUInt(&gatewayOk, 16);
        // An eight-digit gateway is needed so the hex text describes a full 32-bit address.
        if (!flagsOk || !gatewayOk || columns[kRouteColumnGateway].size() != 8)
            continue;
        // RTF_UP and RTF_GATEWAY are 0x1 and 0x2 on Linux: flags 0003 pass, 0001 (a direct route
        // with no gateway) is skipped, and a host route (0x4) or reject route is skipped.
        if ((flags & (RTF_UP | RTF_GATEWAY)) != (RTF_UP | RTF_GATEWAY) || (flags & (RTF_HOST | RTF_REJECT)))
            continue;
        in_addr address{};
        // Example: "0101A8C0" read on a little-endian machine puts the bytes C0 A8 01 01 in
        // memory, which prints as 192.168.1.1.
        address.s_addr = gateway;  // the printed value is the address's memory image
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr)
            continue;
        // The first matching line wins; later default routes for the same interface are not
        // considered.
        return QString::fromLatin1(text);
    }
    return QString();
}
