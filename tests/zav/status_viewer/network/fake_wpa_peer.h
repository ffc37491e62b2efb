#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

// A stand-in for wpa_supplicant's control socket, for what a wired test
// interface cannot produce (scan results, "Trying", "failed", ASSOC-REJECT).
// It binds "<dir>/<iface>", answers each command datagram from its script on
// a thread of its own, and sends event messages to the attached connections.
class FakeWpaPeer {
public:
    FakeWpaPeer(const QString& dir, const QString& iface);
    ~FakeWpaPeer();

    bool isListening() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // The reply to a command, matched by its whole text or else by its first
    // word; unscripted commands answer "OK\n". A reply of "" is no reply at all.
    void answer(const QString& command, const QByteArray& reply);
    // Answers computed from the command; takes precedence when it returns true.
    void answerWith(std::function<bool(const QString& command, QByteArray* reply)> handler);

    // Every command received, ATTACH, DETACH and PING left out.
    QStringList commands() const;
    void clearCommands();
    int attachedCount() const;

    // Sends "<level>text" to every attached connection.
    void sendEvent(const QString& text, int level = 3);

private:
    void serve();

    QString m_path;
    int m_fd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<QString, QByteArray> m_answers;                     // guarded by m_mutex
    std::function<bool(const QString&, QByteArray*)> m_handler;  // guarded by m_mutex
    QStringList m_commands;                                      // guarded by m_mutex
    std::vector<std::pair<sockaddr_un, socklen_t>> m_attached;   // guarded by m_mutex
};
