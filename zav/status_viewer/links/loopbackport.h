#pragma once

#include <QString>
#include <QtGlobal>

class QTcpServer;

// Listens on 127.0.0.1 at the wanted port. When another process holds that
// port, the server takes a free loopback port instead, so that nothing else
// can receive what the engine sends to the viewer, and the engine is handed
// the port really bound. Returns the bound port (0 when even a free port
// could not be had); notice receives the line for the log and the screen
// when the wanted port was taken, and stays empty otherwise.
quint16 listenOnLoopback(QTcpServer& server, quint16 wantedPort, const QString& linkName, QString* notice);
