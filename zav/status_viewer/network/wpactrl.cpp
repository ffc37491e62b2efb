/*
 * Talks to wpa_supplicant over a Unix datagram control socket. open binds a local socket with a
 * name that is unique within the process and connects it to the daemon's path. request drains
 * stale datagrams, sends one command and polls against a fixed deadline, handing event messages to
 * a callback while it waits. attach and detach are simple commands whose reply must start with
 * "OK". pending and receive let a monitor read events without blocking, and the destructor closes
 * the socket and removes its local file.
 */
#include "network/wpactrl.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Shared by every connection in the process; atomic, so two sockets opened at once still get
// different local names.
std::atomic<unsigned> g_connectionCounter{0};

bool fillAddress(sockaddr_un* address, const QByteArray& path)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // memset leaves a terminating zero, so a path must be strictly shorter than sun_path; an empty
    // path is refused as well.
    if (path.isEmpty() || path.size() >= static_cast<int>(sizeof(address->sun_path)))
        return false;
    std::memcpy(address->sun_path, path.constData(), path.size());
    return true;
}

}  // namespace

std::unique_ptr<WpaCtrlConnection> WpaCtrlConnection::open(const QString& controlPath, QString* error,
                                                           const QString& localDir)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    sockaddr_un remote;
    if (!fillAddress(&remote, QFile::encodeName(controlPath)))
        return fail(QStringLiteral("control path unusable: ") + controlPath);

    // SOCK_CLOEXEC keeps the descriptor out of any program this process later starts with exec.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    const QString dir = localDir.isEmpty() ? QDir::tempPath() : localDir;
    QByteArray localPath;
    sockaddr_un local;
    bool bound = false;
    // At most two names are tried, e.g. "<dir>/zav_wpa_ctrl_<pid>-0" and then "-1"; on EADDRINUSE
    // the leftover file is unlinked and the next attempt uses the next counter value.
    for (int attempt = 0; attempt < 2 && !bound; ++attempt) {
        localPath = QFile::encodeName(
            QStringLiteral("%1/zav_wpa_ctrl_%2-%3").arg(dir).arg(::getpid()).arg(g_connectionCounter.fetch_add(1)));
        if (!fillAddress(&local, localPath))
            break;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0) {
            bound = true;
        } else if (errno == EADDRINUSE) {
            ::unlink(localPath.constData());  // left behind by an earlier run of this pid
        } else {
            break;
        }
    }
    if (!bound) {
        // errno is read before close, which could change it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(QStringLiteral("cannot bind ") + QFile::decodeName(localPath) + QStringLiteral(": ") + why);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(localPath.constData());
        return fail(QStringLiteral("cannot connect to ") + controlPath + QStringLiteral(": ") + why);
    }
    // The new object owns the descriptor and the local socket file from here on.
    return std::unique_ptr<WpaCtrlConnection>(new WpaCtrlConnection(fd, localPath));
}

WpaCtrlConnection::~WpaCtrlConnection()
{
    ::close(m_fd);
    ::unlink(m_localPath.constData());
}

int WpaCtrlConnection::request(const QByteArray& command, QByteArray* reply, const UnsolicitedHandler& unsolicited,
                               int timeoutMs)
{
    // A reply that came after its request timed out must not be taken for
    // this command's reply: whatever waits now is read first.
    char stale[kReplyBytes];
    for (;;) {
        const ssize_t n = ::recv(m_fd, stale, sizeof(stale), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        // A stale datagram that is not an event is dropped; a zero-length one is skipped and the
        // drain goes on until recv reports no data.
        if (n > 0 && stale[0] == '<' && unsolicited)
            unsolicited(QByteArray(stale, static_cast<int>(n)));
    }

    ssize_t sent;
    do {
        // Retried only on EINTR; any other send error fails the request at once.
        sent = ::send(m_fd, command.constData(), command.size(), 0);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return kFailed;

    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so EINTR retries and skipped events do not stretch the wait:
    // with 2000 ms and an event after 500 ms, poll waits at most 1500 ms more.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[kReplyBytes];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kTimedOut;
        pollfd waiting{m_fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return kFailed;
        if (ready == 0)
            return kTimedOut;
        // One datagram per recv; a longer one is cut to the buffer size.
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kFailed;
        // An event message ("<level>...") is never a reply to a command.
        if (n > 0 && buffer[0] == '<') {
            if (unsolicited)
                unsolicited(QByteArray(buffer, static_cast<int>(n)));
            continue;
        }
        // A null reply pointer lets a caller check only the result.
        if (reply)
            *reply = QByteArray(buffer, static_cast<int>(n));
        return kOk;
    }
}

int WpaCtrlConnection::simpleCommand(const char* command, int timeoutMs)
{
    QByteArray reply;
    const int result = request(QByteArray(command), &reply, {}, timeoutMs);
    if (result != kOk)
        return result;
    return reply.startsWith("OK") ? kOk : kFailed;
}

int WpaCtrlConnection::attach(int timeoutMs)
{
    return simpleCommand("ATTACH", timeoutMs);
}

int WpaCtrlConnection::detach(int timeoutMs)
{
    return simpleCommand("DETACH", timeoutMs);
}

int WpaCtrlConnection::pending() const
{
    pollfd waiting{m_fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 0);
    if (ready < 0)
        return -1;
    // Checking POLLIN reports 0 when poll woke only for an error or hang-up.
    return ready > 0 && (waiting.revents & POLLIN) ? 1 : 0;
}

int WpaCtrlConnection::receive(QByteArray* message)
{
    char buffer[kEventBytes];
    ssize_t n;
    do {
        // MSG_DONTWAIT makes an empty socket return -1 at once instead of blocking; callers check
        // pending() first.
        n = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    *message = QByteArray(buffer, static_cast<int>(n));
    return 0;
}
