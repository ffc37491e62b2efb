#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// One connection to wpa_supplicant's control socket: an AF_UNIX datagram
// socket bound to a private path of its own and connected to
// "<control directory>/<interface>". Every datagram is one command or one
// reply; unsolicited event messages start with "<level>" and arrive only on an
// attached connection.
class WpaCtrlConnection {
public:
    // Request results.
    static constexpr int kOk = 0;
    static constexpr int kFailed = -1;
    static constexpr int kTimedOut = -2;

    static constexpr int kReplyBytes = 2047;  // longer replies are cut
    static constexpr int kEventBytes = 255;   // longer event messages are cut
    static constexpr int kDefaultTimeoutMs = 2000;

    using UnsolicitedHandler = std::function<void(const QByteArray& message)>;

    // Connects to the supplicant's socket at controlPath; null on failure with
    // the reason in *error. The private socket is made in localDir (the
    // system's temporary folder when empty).
    static std::unique_ptr<WpaCtrlConnection> open(const QString& controlPath, QString* error = nullptr,
                                                   const QString& localDir = QString());
    ~WpaCtrlConnection();
    WpaCtrlConnection(const WpaCtrlConnection&) = delete;
    WpaCtrlConnection& operator=(const WpaCtrlConnection&) = delete;

    // Sends one command and waits up to timeoutMs for its reply (at most
    // kReplyBytes). Event messages that arrive meanwhile go to unsolicited.
    int request(const QByteArray& command, QByteArray* reply, const UnsolicitedHandler& unsolicited = {},
                int timeoutMs = kDefaultTimeoutMs);
    // Asks for event messages on this connection; 0 when the supplicant said "OK".
    int attach(int timeoutMs = kDefaultTimeoutMs);
    int detach(int timeoutMs = kDefaultTimeoutMs);
    // 1 when a message waits, 0 when none, -1 on a socket error.
    int pending() const;
    // Reads one waiting message (at most kEventBytes); 0 on success, -1 otherwise.
    int receive(QByteArray* message);
    int socketDescriptor() const { return m_fd; }

private:
    WpaCtrlConnection(int fd, QByteArray localPath) : m_fd(fd), m_localPath(std::move(localPath)) {}
    int simpleCommand(const char* command, int timeoutMs);

    int m_fd = -1;
    QByteArray m_localPath;  // removed on close
};
