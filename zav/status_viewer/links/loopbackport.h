#pragma once

#include <QString>
#include <QtGlobal>

class QTcpServer;

// What became of a link's wanted port: another process held it and the link
// listens on a free loopback port instead. The log gets the English line at
// once; the screen gets text(), made when it is shown, in the language of
// the screen.
class LoopbackPortNotice {
public:
    LoopbackPortNotice() = default;
    // linkName: the link's name marked with QT_TRANSLATE_NOOP("LoopbackPort", …).
    LoopbackPortNotice(const char* linkName, quint16 wantedPort, quint16 boundPort);

    // True when the wanted port was had (nothing to tell).
    bool isEmpty() const { return m_boundPort == 0; }
    // "Port P of the <link> is taken by another program; using port Q",
    // translated; empty when there is nothing to tell.
    QString text() const;
    // The same line in English, for the log.
    QString logLine() const;

private:
    QString line(bool translated) const;

    const char* m_linkName = "";
    quint16 m_wantedPort = 0;
    quint16 m_boundPort = 0;
};

// Listens on 127.0.0.1 at the wanted port. When another process holds that
// port, the server takes a free loopback port instead, so that nothing else
// can receive what the engine sends to the viewer, and the engine is handed
// the port really bound. Returns the bound port (0 when even a free port
// could not be had); notice receives what to tell when the wanted port was
// taken, and stays empty otherwise. linkName as for LoopbackPortNotice.
quint16 listenOnLoopback(QTcpServer& server, quint16 wantedPort, const char* linkName, LoopbackPortNotice* notice);
