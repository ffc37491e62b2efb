#include "deliveruserdata.h"

#include "loopbackport.h"
#include "peerguard.h"
#include "services/orva.h"
#include "services/steadyclock.h"
#include "services/viewerlog.h"
#include "common/monitor_frame.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

constexpr int kWriteWaitMs = 1000;

}  // namespace

DeliverUserData::DeliverUserData(QObject* parent, quint16 port)
    : QTcpServer(parent), m_port(port), m_clock(zav::viewer::steadyMs)
{
    connect(this, &QTcpServer::newConnection, this, &DeliverUserData::clientConnected);
}

bool DeliverUserData::start()
{
    // Loopback only: nothing outside this machine may drive the engine.
    if (listenOnLoopback(*this, m_port, QT_TRANSLATE_NOOP("LoopbackPort", "command link"), &m_portNotice) == 0) {
        ZLOG() << "Server could not start" << errorString();
        return false;
    }
    ZLOG() << "Server Started!" << serverPort();
    return true;
}

bool DeliverUserData::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::optional<qint64> DeliverUserData::connectedSinceMs() const
{
    if (!isConnected())
        return std::nullopt;
    return m_connectedSinceMs;
}

bool DeliverUserData::standsForStateInForce(quint8 type)
{
    // The storage mode: the engine asks only for the mode and whether a pull
    // came since its last look (common/storage_mode.h), so the last frame
    // sent, its "why" included, tells it all even when told twice. The
    // collection pause (MSG_COLLECT_PAUSE) is no such state of the viewer's:
    // the engine also pauses by itself (a power-off sync) and the pages read
    // the pause back from the status block, so a pause frame held here could
    // undo the engine's own.
    return type == MSG_SDCARD;
}

qint64 DeliverUserData::send(const QByteArray& frame)
{
    const bool held = holdIfStateInForce(frame);
    if (!isConnected()) {
        if (!held)
            queue(frame);
        return -1;
    }
    return writeToEngine(frame);
}

qint64 DeliverUserData::writeToEngine(const QByteArray& frame)
{
    const qint64 written = m_socket->write(frame);
    m_socket->waitForBytesWritten(kWriteWaitMs);
    return written;
}

bool DeliverUserData::holdIfStateInForce(const QByteArray& frame)
{
    if (frame.size() < int(kMonitorHeaderBytes) || !standsForStateInForce(quint8(frame[0])))
        return false;
    m_statesInForce.insert(quint8(frame[0]), frame);
    return true;
}

void DeliverUserData::queue(const QByteArray& frame)
{
    m_pending.append(frame);
    if (m_pending.size() <= kMaxPendingBytes)
        return;
    // Drop the oldest whole frames: what the engine needs most is the latest state.
    int drop = 0;
    while (m_pending.size() - drop > kMaxPendingBytes && m_pending.size() - drop >= int(kMonitorHeaderBytes)) {
        const auto* header = reinterpret_cast<const unsigned char*>(m_pending.constData() + drop);
        drop += int(kMonitorHeaderBytes) + (int(header[1]) << 8 | header[2]);
    }
    ZLOG() << "command queue full, dropped" << drop << "bytes of the oldest frames";
    m_pending.remove(0, qMin(drop, m_pending.size()));
}

void DeliverUserData::clientConnected()
{
    while (hasPendingConnections()) {
        QTcpSocket* socket = nextPendingConnection();
        if (!socket)
            return;
        // Only this process's engine may have the link: a neighbour that
        // connects first would take its commands, a later one its place.
        if (!isOwnProcessPeer(socket->socketDescriptor())) {
            refuse(
                socket,
                QStringLiteral("the peer %1 is not this process's engine").arg(peerText(socket->socketDescriptor())));
            continue;
        }
        ZLOG() << QStringLiteral("%1").arg(QStringLiteral("DeliverUserData::clientConnected"));
        if (m_socket) {
            // A newer connection of the engine replaces the older one as the
            // link (a reconnect may come before the old socket's close is
            // seen); only this process's sockets get this far.
            QTcpSocket* old = m_socket;
            m_socket = nullptr;
            old->disconnect(this);
            old->abort();
            old->deleteLater();
        }
        m_socket = socket;
        m_connectedSinceMs = m_clock();
        connect(socket, &QTcpSocket::disconnected, this, &DeliverUserData::clientDisconnected);
        connect(socket, &QAbstractSocket::errorOccurred, this, &DeliverUserData::errorHandler);
        // The link is one-way; anything the engine writes is read and dropped.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });

        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            if (!m_pending.isEmpty()) {
                const qint64 written = writeToEngine(m_pending);
                if (written > 0)
                    m_pending.clear();
            }
            for (const QByteArray& state : qAsConst(m_statesInForce))
                writeToEngine(state);
            sendServerAddress();
            emit engineConnected();
        }
    }
}

void DeliverUserData::refuse(QTcpSocket* socket, const QString& why)
{
    const zav::platform::LogLimiter::Verdict line = m_refusals.count();
    if (line.log)
        ZLOG() << QStringLiteral("command link refused: %1; refused %2%3")
                      .arg(why)
                      .arg(m_refusals.refused())
                      .arg(QString::fromStdString(line.suffix()));
    socket->abort();
    socket->deleteLater();
}

void DeliverUserData::sendServerAddress()
{
    const QString address = ORVA::getSetting(QStringLiteral("SYNC"), OrvaKey::Ip).toString();
    const QString port = ORVA::getSetting(QStringLiteral("SYNC"), OrvaKey::Port).toString();
    send(ORVA::serverIpFrame(address));
    send(ORVA::serverPortFrame(port));
}

void DeliverUserData::clientDisconnected()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    ZLOG() << QStringLiteral("%1").arg(QStringLiteral("DeliverUserData::clientDisconnected"));
    if (socket && socket != m_socket) {
        // An old connection going away: the link stays as it is.
        socket->deleteLater();
        return;
    }
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
}

void DeliverUserData::errorHandler(QAbstractSocket::SocketError error)
{
    if (error != QAbstractSocket::ConnectionRefusedError && error != QAbstractSocket::HostNotFoundError)
        ZLOG() << "DelverUserData, occurred SocketError event\n";
    ZLOG() << QStringLiteral("%1 %2").arg(QStringLiteral("DeliverUserData::errorHandler")).arg(int(error));
}
