#include "loopbackport.h"

#include "services/viewerlog.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

namespace {

// The screen's texts of this file, under one translation context.
constexpr char kContext[] = "LoopbackPort";
const char* const kTakenText = QT_TRANSLATE_NOOP("LoopbackPort",
                                                 "Port %1 of the %2 is taken by another program; using port %3");

}  // namespace

LoopbackPortNotice::LoopbackPortNotice(const char* linkName, quint16 wantedPort, quint16 boundPort)
    : m_linkName(linkName), m_wantedPort(wantedPort), m_boundPort(boundPort)
{}

QString LoopbackPortNotice::line(bool translated) const
{
    if (isEmpty())
        return QString();
    const auto text = [translated](const char* source) {
        // Untranslated, the source texts (kTakenText and the link name) are used as they stand,
        // which gives the English log line.
        return translated ? QCoreApplication::translate(kContext, source) : QString::fromUtf8(source);
    };
    // Wanted 2021 and bound 40123 for the command link give "Port 2021 of the command link is
    // taken by another program; using port 40123".
    return text(kTakenText).arg(m_wantedPort).arg(text(m_linkName)).arg(m_boundPort);
}

QString LoopbackPortNotice::text() const
{
    return line(true);
}

QString LoopbackPortNotice::logLine() const
{
    return line(false);
}

quint16 listenOnLoopback(QTcpServer& server, quint16 wantedPort, const char* linkName, LoopbackPortNotice* notice)
{
    if (server.listen(QHostAddress::LocalHost, wantedPort))
        return server.serverPort();
    // Taken now, because the second listen would overwrite the server's error with its own.
    const QString reason = server.errorString();
    // A wanted port of 0 already asked for any free port, so its failure is final and is not
    // retried.
    if (wantedPort == 0 || !server.listen(QHostAddress::LocalHost, 0)) {
        ZLOG() << "no loopback port for the" << linkName << ":" << reason;
        return 0;
    }
    const LoopbackPortNotice taken(linkName, wantedPort, server.serverPort());
    ZLOG() << taken.logLine() << "(" << reason << ")";
    if (notice)
        *notice = taken;
    return server.serverPort();
}
