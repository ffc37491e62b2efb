/*
 * Serves a Unix datagram socket at "<dir>/<iface>" that answers control commands for tests. The
 * constructor binds the socket and a wake pipe, then runs serve() on its own thread. The
 * destructor writes to the pipe to end that thread, then closes the descriptors and removes the
 * socket file. The scripting, query and sendEvent methods share the answers, handler, command list
 * and attached senders with serve() under m_mutex.
 */
#include "fake_wpa_peer.h"

#include <QFile>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakeWpaPeer::FakeWpaPeer(const QString& dir, const QString& iface) : m_path(dir + QLatin1Char('/') + iface)
{
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path leaves no room for its NUL terminator. The peer then stays not
    // listening, with m_fd at -1.
    if (path.size() >= static_cast<int>(sizeof(address.sun_path)))
        return;
    std::memcpy(address.sun_path, path.constData(), path.size());
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // On failure no thread starts and m_fd stays -1, so the destructor returns at once.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::pipe(m_wakeFds) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    // Started only once m_fd and the pipe are set, since serve() polls both.
    m_thread = std::thread([this] { serve(); });
}

FakeWpaPeer::~FakeWpaPeer()
{
    if (m_fd < 0)
        return;
    // The byte wakes poll in serve(), which then returns. The join has to come before the close,
    // or the thread could still be reading m_fd.
    const char stop = 'x';
    (void)!::write(m_wakeFds[1], &stop, 1);
    m_thread.join();
    ::close(m_fd);
    ::close(m_wakeFds[0]);
    ::close(m_wakeFds[1]);
    ::unlink(QFile::encodeName(m_path).constData());
}

void FakeWpaPeer::answer(const QString& command, const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[command] = reply;
}

void FakeWpaPeer::answerWith(std::function<bool(const QString&, QByteArray*)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

QStringList FakeWpaPeer::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void FakeWpaPeer::clearCommands()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.clear();
}

int FakeWpaPeer::attachedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_attached.size());
}

void FakeWpaPeer::sendEvent(const QString& text, int level)
{
    const QByteArray message = QStringLiteral("<%1>%2").arg(level).arg(text).toUtf8();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [address, length] : m_attached)
        ::sendto(m_fd, message.constData(), message.size(), 0, reinterpret_cast<const sockaddr*>(&address), length);
}

void FakeWpaPeer::serve()
{
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The pipe is checked before the socket, so a stop ends the loop even while a datagram is
        // waiting.
        if (fds[1].revents)
            return;
        sockaddr_un from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            continue;
        const QString command = QString::fromUtf8(buffer, static_cast<int>(n));
        QByteArray reply = "OK\n";
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (command == QLatin1String("ATTACH")) {
                // Each ATTACH adds an entry, even for an address already attached, and sendEvent
                // sends once per entry.
                m_attached.emplace_back(from, fromLength);
            } else if (command == QLatin1String("DETACH")) {
                for (auto it = m_attached.begin(); it != m_attached.end(); ++it) {
                    // A DETACH removes only the first entry whose length and address bytes match.
                    if (it->second == fromLength && std::memcmp(&it->first, &from, fromLength) == 0) {
                        m_attached.erase(it);
                        break;
                    }
                }
            } else if (command == QLatin1String("PING")) {
                reply = "PONG\n";
            } else {
                m_commands << command;
                QByteArray computed;
                // The handler is tried first, then the whole text, then the first word. For
                // example, "SET_NETWORK 0 ssid x" gets the answer scripted for "SET_NETWORK" when
                // no exact answer exists.
                if (m_handler && m_handler(command, &computed)) {
                    reply = computed;
                } else if (m_answers.count(command)) {
                    reply = m_answers[command];
                } else if (m_answers.count(command.section(QLatin1Char(' '), 0, 0))) {
                    reply = m_answers[command.section(QLatin1Char(' '), 0, 0)];
                }
            }
        }
        // An empty scripted reply sends nothing, so the client gets no answer at all.
        if (!reply.isEmpty())
            ::sendto(m_fd, reply.constData(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}
