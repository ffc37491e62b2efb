#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QTcpServer>

#include <cstdint>

class QTcpSocket;

// The command link from the viewer to the engine. The viewer is the server:
// it listens on the loopback address only (the engine runs in this process
// and connects to 127.0.0.1), and the engine's command monitor connects as a
// client. One connection is the link at any time; a newer connection
// replaces (and closes) the older one.
//
// Frames sent while no engine is connected are queued in order and flushed
// when the engine connects; right after the flush the collection server's
// address and port from the settings follow (MSG_SERVER_IP, MSG_SERVER_PORT).
//
// GUI thread only: the object, its socket and its slots live there.
class DeliverUserData : public QTcpServer {
    Q_OBJECT
public:
    // Pending frames beyond this size drop the oldest whole frames.
    static constexpr int kMaxPendingBytes = 1 << 20;

    explicit DeliverUserData(QObject* parent = nullptr, quint16 port = 2021);

    // Listens on 127.0.0.1 at the port given at construction (0: any free
    // port; serverPort() tells which). Logs "Server Started!" or
    // "Server could not start".
    bool start();
    bool isConnected() const;
    // Writes the frame when an engine is connected (waiting up to 1 s for it
    // to leave) and returns the count the write reported; otherwise queues
    // it and returns -1.
    qint64 send(const QByteArray& frame);

    quint16 port() const { return m_port; }
    const QByteArray& pendingFrames() const { return m_pending; }

public slots:
    void clientConnected();
    void clientDisconnected();
    void errorHandler(QAbstractSocket::SocketError error);

private:
    void queue(const QByteArray& frame);
    void sendServerAddress();

    QTcpSocket* m_socket = nullptr;  // the engine's connection, or null
    QByteArray m_pending;            // frames waiting for an engine, in order
    quint16 m_port;
};
