#pragma once

#include "platform/log_limiter.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/socket.h>

// Who may use the two local links. The engine runs inside this process, so
// its link clients' sockets are sockets of this process; any other peer,
// even one on the loopback address, is a neighbour and is refused.
//
// The check asks the kernel for the peer's socket: the TCP socket whose
// local end is the peer's address and whose remote end is ours. Its inode
// names the socket; it belongs to this process when one of /proc/self/fd is
// a link to "socket:[<inode>]". The kernel's socket diagnostics
// (NETLINK_SOCK_DIAG) look that one socket up, whatever the number of
// sockets; a kernel built without them has the socket found in the TCP
// socket table (/proc/net/tcp, /proc/net/tcp6), which is read whole, so
// that each check then costs a pass over every socket of the machine.
//
// Table lines (after a header line), fields separated by blanks:
//   sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
// An address is the 32-bit IPv4 address (four for IPv6) in network byte
// order printed as native-endian hexadecimal numbers, a colon, then the
// port in hexadecimal: 127.0.0.1:2020 reads "0100007F:07E4" on a
// little-endian machine.

// True when the peer of the connected TCP socket is a socket of this process.
bool isOwnProcessPeer(qintptr descriptor);

// The inode of the socket whose local and remote ends are given in the
// table's address form; 0 when the table has no such entry.
quint64 socketInodeInTable(const QByteArray& table, const QByteArray& localEnd, const QByteArray& remoteEnd);

// What the kernel's socket diagnostics say of a TCP socket.
struct KernelSocketLookup {
    bool answered = false;  // false: no socket diagnostics here (use the table)
    quint64 inode = 0;      // 0: no such socket
};

// Looks up the TCP socket whose local end is local and whose remote end is
// remote (both of one family, AF_INET or AF_INET6).
KernelSocketLookup socketInodeFromKernel(const sockaddr_storage& local, const sockaddr_storage& remote);

// True when one of this process's file descriptors is the socket.
bool isSocketOfThisProcess(quint64 inode);

// "<address>:<port>" of the socket's peer, for log lines.
QString peerText(qintptr descriptor);

// Counts refused connections and decides which get a log line (a few, then
// at most one per interval with the count left out: platform/log_limiter.h),
// so a neighbour that connects without end cannot flood the log.
// Single-threaded.
class RefusalCounter {
public:
    static constexpr zav::platform::LogLimiter::Policy kLinePolicy{};

    // Counts one refusal; the verdict says whether it is logged.
    zav::platform::LogLimiter::Verdict count()
    {
        ++m_refused;
        return m_lines.note();
    }
    quint64 refused() const { return m_refused; }

private:
    quint64 m_refused = 0;
    zav::platform::LogLimiter m_lines{kLinePolicy};
};
