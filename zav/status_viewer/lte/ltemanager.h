#pragma once

#include <QObject>
#include <QString>

// The LTE modem poller of network management. This is its interface with
// the least behaviour: no modem is opened yet, and the signal level reads
// "0" as it does before the modem's first network-status reply.
class LTEManager : public QObject {
    Q_OBJECT
public:
    explicit LTEManager(QObject* parent = nullptr);

    // The first field of the modem's last network-status reply; "0" before any.
    QString getSignalLevel() const { return m_signalLevel; }

private:
    QString m_signalLevel = QStringLiteral("0");
};
