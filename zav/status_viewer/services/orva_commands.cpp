// The command encoder of the services object: every request to the engine
// becomes one MonitorFrame (common/monitor_frame.h) on the command link.
#include "orva.h"

#include "links/deliveruserdata.h"
#include "viewerlog.h"
#include "common/monitor_frame.h"
#include "common/server_defaults.h"

namespace {

quint16 g_commandLinkPort = kCommandLinkPort;  // GUI thread only; read when the singleton is made

// Copies the frame's bytes into a QByteArray so the command link can send them.
QByteArray toBytes(const std::vector<std::uint8_t>& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
}

}  // namespace

void ORVA::setCommandLinkPort(quint16 port)
{
    g_commandLinkPort = port;
}

quint16 ORVA::commandLinkPort()
{
    return g_commandLinkPort;
}

void ORVA::sendToZav(quint8 type, const char* data, quint16 length)
{
    // A null data pointer forces the length to 0, so the frame goes out with an empty payload
    // whatever length the caller gave.
    m_deliverUserData->send(toBytes(monitorFrame_make(type, data, data ? length : 0)));
}

void ORVA::sendToZavEmpty(quint8 type)
{
    m_deliverUserData->send(toBytes(monitorFrame_empty(type)));
}

void ORVA::sendToZavByte(quint8 type, quint8 value)
{
    m_deliverUserData->send(toBytes(monitorFrame_byte(type, value)));
}

void ORVA::sendToZavString(quint8 type, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The size is checked before the quint16 cast below, which would otherwise wrap (70,000 bytes
    // would become 4,464). Oversized text is logged and nothing is sent.
    if (std::size_t(bytes.size()) > kMonitorMaxPayload) {
        ZLOG() << "text too long for one command frame:" << bytes.size() << "bytes, type" << type;
        return;
    }
    sendToZav(type, bytes.constData(), quint16(bytes.size()));
}

QByteArray ORVA::serverIpFrame(const QString& address)
{
    const QByteArray bytes = address.toUtf8();
    return toBytes(monitorFrame_make(MSG_SERVER_IP, bytes.constData(), std::size_t(bytes.size())));
}

QByteArray ORVA::serverPortFrame(const QString& port)
{
    bool ok = false;
    // Only plain decimal text is accepted: "8080" gives 8080, while "80a" or an empty text fails.
    const uint value = port.toUInt(&ok, 10);
    // A port that did not parse is sent as 0 rather than skipped.
    return toBytes(monitorFrame_int(MSG_SERVER_PORT, ok ? value : 0));
}

void ORVA::sendServerIp(const QString& address)
{
    // Builds the frame with the same encoder that serverIpFrame exposes.
    m_deliverUserData->send(serverIpFrame(address));
}

void ORVA::sendServerPort(const QString& port)
{
    m_deliverUserData->send(serverPortFrame(port));
}
