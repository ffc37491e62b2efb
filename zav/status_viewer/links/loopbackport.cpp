#include "loopbackport.h"

#include "services/viewerlog.h"

#include <QHostAddress>
#include <QTcpServer>

quint16 listenOnLoopback(QTcpServer& server, quint16 wantedPort, const QString& linkName, QString* notice)
{
    if (server.listen(QHostAddress::LocalHost, wantedPort))
        return server.serverPort();
    const QString reason = server.errorString();
    if (wantedPort == 0 || !server.listen(QHostAddress::LocalHost, 0)) {
        ZLOG() << "no loopback port for the" << linkName << ":" << reason;
        return 0;
    }
    const QString text = QStringLiteral("Port %1 of the %2 is taken by another program; using port %3")
                             .arg(wantedPort)
                             .arg(linkName)
                             .arg(server.serverPort());
    ZLOG() << text << "(" << reason << ")";
    if (notice)
        *notice = text;
    return server.serverPort();
}
