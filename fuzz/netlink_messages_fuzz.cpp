// Fuzz target: the network handlers' readers of kernel text and messages.
// The input is read both as a buffer of rtnetlink link messages and as a
// routing table in the format of /proc/net/route. Checked beyond the
// sanitizers: every link event names an interface, no more events come than
// messages fit in the buffer, and a gateway found is a dotted IPv4 address.
#include "network/netlink.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const QVector<NetLink::LinkEvent> events = NetLink::parseLinkMessages(bytes, size);
    if (static_cast<std::size_t>(events.size()) > size / NLMSG_LENGTH(sizeof(ifinfomsg)))
        std::abort();
    for (const NetLink::LinkEvent& event : events) {
        if (event.name.isEmpty())
            std::abort();
    }

    const QByteArray table(bytes, static_cast<int>(size));
    for (const char* iface : {"eth0", "wlan0"}) {
        const QString gateway = NetLink::gatewayFromRouteTable(table, QString::fromLatin1(iface));
        in_addr address;
        if (!gateway.isEmpty() && inet_pton(AF_INET, gateway.toLatin1().constData(), &address) != 1)
            std::abort();
    }
    return 0;
}
