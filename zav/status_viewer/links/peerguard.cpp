/*
 * Tells whether the other end of an accepted loopback TCP connection is a socket held by this very
 * process. isOwnProcessPeer reads both ends of the descriptor, then looks up the peer's own
 * socket, with the two ends swapped, to learn its inode. It asks the kernel first with one netlink
 * socket-diagnostics request; only when no diagnostics answer comes does it scan /proc/net/tcp or
 * tcp6. The inode is then searched among the links under /proc/self/fd. peerText formats the
 * peer's address and port for log lines.
 */
#include "peerguard.h"

#include <QFile>
#include <QHostAddress>
#include <QList>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTcpTable = "/proc/net/tcp";
constexpr const char* kTcp6Table = "/proc/net/tcp6";
constexpr const char* kOwnDescriptors = "/proc/self/fd";
constexpr int kColumnLocal = 1;
constexpr int kColumnRemote = 2;
constexpr int kColumnInode = 9;

// False when either call fails or the two ends differ in family, so the lookups that follow never
// mix IPv4 and IPv6.
bool endsOf(qintptr descriptor, sockaddr_storage* local, sockaddr_storage* peer)
{
    socklen_t localLength = sizeof *local;
    socklen_t peerLength = sizeof *peer;
    return ::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(local), &localLength) == 0 &&
           ::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(peer), &peerLength) == 0 &&
           local->ss_family == peer->ss_family;
}

// One end of a socket as the kernel's table prints it; empty for another family.
QByteArray tableEnd(const sockaddr_storage& address)
{
    // 64 bytes hold the longest form, 32 hex digits, a colon and 4 hex digits. Any other family
    // leaves it zeroed, so the result is empty and socketInodeInTable returns 0 for it.
    char text[64] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        quint32 word = 0;
        std::memcpy(&word, &in->sin_addr, sizeof word);
        std::snprintf(text, sizeof text, "%08X:%04X", word, unsigned(ntohs(in->sin_port)));
    } else if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        quint32 words[4] = {};
        std::memcpy(words, &in6->sin6_addr, sizeof words);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3],
                      unsigned(ntohs(in6->sin6_port)));
    }
    return QByteArray(text);
}

// One end of a socket (AF_INET or AF_INET6) into a socket-diagnostics
// lookup: its port and address, both in network byte order.
void putLookupEnd(const sockaddr_storage& address, __be16* port, __be32* words)
{
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        *port = in.sin_port;
        std::memcpy(words, &in.sin_addr, sizeof in.sin_addr);
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        *port = in6.sin6_port;
        std::memcpy(words, &in6.sin6_addr, sizeof in6.sin6_addr);
    }
}

}  // namespace

quint64 socketInodeInTable(const QByteArray& table, const QByteArray& localEnd, const QByteArray& remoteEnd)
{
    if (localEnd.isEmpty() || remoteEnd.isEmpty())
        return 0;
    // Skips the header line; a table with no newline at all gives 0 here, so the loop never runs.
    int lineStart = table.indexOf('\n') + 1;  // the header line
    while (lineStart > 0 && lineStart < table.size()) {
        const int lineEnd = table.indexOf('\n', lineStart);
        // A last line with no newline is taken up to the end of the table.
        const QByteArray line = table.mid(lineStart, lineEnd < 0 ? -1 : lineEnd - lineStart);
        lineStart = lineEnd < 0 ? -1 : lineEnd + 1;
        // The cheap test first: most lines are other sockets.
        if (!line.contains(localEnd))
            continue;
        // simplified() collapses runs of spaces, so the split lands each field at a fixed index:
        // local end at 1, remote end at 2, inode at 9.
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() <= kColumnInode || columns[kColumnLocal] != localEnd || columns[kColumnRemote] != remoteEnd)
            continue;
        bool ok = false;
        const quint64 inode = columns[kColumnInode].toULongLong(&ok, 10);
        // The first line whose two ends match decides; an inode field that is not a number gives
        // 0.
        return ok ? inode : 0;
    }
    return 0;
}

bool isSocketOfThisProcess(quint64 inode)
{
    if (inode == 0)
        return false;
    char wanted[64] = {};
    // Each socket descriptor of this process is a link whose target reads "socket:[inode]".
    const int wantedLength = std::snprintf(wanted, sizeof wanted, "socket:[%llu]",
                                           static_cast<unsigned long long>(inode));
    DIR* dir = ::opendir(kOwnDescriptors);
    if (!dir)
        return false;
    bool found = false;
    char target[64];
    while (!found) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        // readlinkat writes no terminating zero, so the compare needs equal lengths; "." and "..",
        // which are not links, return -1 and never match.
        const ssize_t length = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target);
        found = length == wantedLength && std::memcmp(target, wanted, size_t(length)) == 0;
    }
    ::closedir(dir);
    return found;
}

KernelSocketLookup socketInodeFromKernel(const sockaddr_storage& local, const sockaddr_storage& remote)
{
    KernelSocketLookup result;
    if (local.ss_family != remote.ss_family || (local.ss_family != AF_INET && local.ss_family != AF_INET6))
        return result;

    // One request for one socket (no dump): the kernel answers with that
    // socket's record or with an error (ENOENT: no such socket).
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = local.ss_family;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // Every TCP state is accepted, so a connection is found whatever state it is in.
    request.body.idiag_states = ~0u;
    inet_diag_sockid& id = request.body.id;
    // The first end goes into the source fields and the second into the destination fields;
    // isOwnProcessPeer passes the peer's address as the first end.
    putLookupEnd(local, &id.idiag_sport, id.idiag_src);
    putLookupEnd(remote, &id.idiag_dport, id.idiag_dst);
    // No cookie is known, so the kernel matches the socket by its addresses and ports alone.
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return result;
    // A zero port id in the netlink address sends the request to the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char reply[1024];
    ssize_t length = -1;
    if (::sendto(diag, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof request)) {
        // A receive cut short by a signal is retried; a send that failed leaves length at -1.
        do
            length = ::recv(diag, reply, sizeof reply, 0);
        while (length < 0 && errno == EINTR);
    }
    ::close(diag);

    const auto* message = reinterpret_cast<const nlmsghdr*>(reply);
    // A reply too short or malformed for a netlink header ends the lookup with the result as it
    // stands.
    if (length < ssize_t(sizeof(nlmsghdr)) || !NLMSG_OK(message, quint32(length)))
        return result;
    if (message->nlmsg_type == NLMSG_ERROR && message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        // No such socket is an answer; any other error means no diagnostics.
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        // ENOENT is a definite answer that no such socket exists, so the caller does not turn to
        // the table; any other error leaves answered false, and the caller falls back to /proc.
        result.answered = error->error == -ENOENT;
        return result;
    }
    if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY && message->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        const auto* record = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
        result.answered = true;
        result.inode = record->idiag_inode;
    }
    return result;
}

bool isOwnProcessPeer(qintptr descriptor)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    if (!endsOf(descriptor, &local, &peer))
        return false;
    // The peer's socket: its local end is the peer's address, its remote end ours.
    const KernelSocketLookup lookup = socketInodeFromKernel(peer, local);
    if (lookup.answered)
        return isSocketOfThisProcess(lookup.inode);
    // The table of the connection's family: tcp6 for IPv6 ends, tcp for IPv4.
    QFile table(QLatin1String(local.ss_family == AF_INET6 ? kTcp6Table : kTcpTable));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Swapped as for the kernel lookup: the peer's address is the local column of the peer's own
    // line.
    const quint64 inode = socketInodeInTable(table.readAll(), tableEnd(peer), tableEnd(local));
    return isSocketOfThisProcess(inode);
}

QString peerText(qintptr descriptor)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    if (!endsOf(descriptor, &local, &peer))
        return QStringLiteral("an unknown peer");
    // The port is read from the structure of the peer's family and converted from network order.
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    const quint16 port = ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port
                                                          : reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}
