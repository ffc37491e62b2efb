#pragma once

#include "network/deviceprocess.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

// An observable flag: valueChanged() only on a real change.
class CustomBool : public QObject {
    Q_OBJECT
public:
    explicit CustomBool(QObject* parent = nullptr) : QObject(parent) {}

    bool value() const { return m_value; }
    void setValue(bool value);

signals:
    void valueChanged(bool value);

private:
    bool m_value = false;
};

// Decides whether a network path works by pinging a fixed host on a timer.
// It keeps the count of consecutive failed pings and a connected verdict,
// reports each change of the verdict (notifyPingState) and every failure from
// the second in a row on (pingFailed).
//
// Bound to an interface it runs "ping -I <iface> <host> -c 2"; bound to none
// (label "Default") it runs "ping <host> -c 5" on the default route. The
// commands go through DeviceProcess, so CommandRunner decides whether ping
// really runs. GUI thread only.
class PingChecker : public QObject {
    Q_OBJECT
public:
    // The host every checker pings unless a test sets another.
    static constexpr const char* kDefaultTargetHost = "8.8.8.8";
    static constexpr int kInitialIntervalMs = 5000;
    static constexpr int kInterfacePingCount = 2;
    static constexpr int kDefaultRoutePingCount = 5;

    explicit PingChecker(QObject* parent = nullptr);

    void setIfaceName(QString ifaceName);
    // Stops the timer and starts it again with the interval.
    void restartTimer(int msec);
    // true: starts the timer (the first ping one interval later); false: stops
    // it and drops the verdict. Both clear the failure count.
    void setEnabled(bool on);

    // The host to ping (an IPv4 address); the command is rebuilt at the next
    // setIfaceName().
    void setTargetHost(const QString& host) { m_targetHost = host; }
    // The interval used by the next setEnabled(true) (tests shorten it).
    void setInterval(int msec) { m_timer.setInterval(msec); }

    QString label() const { return m_label; }
    zav::platform::Command pingCommand() const { return m_command; }
    bool isConnected() const { return m_state.value(); }
    int failedCount() const { return m_failedCount; }
    bool isActive() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }

signals:
    void notifyPingState(bool isConnected);
    void pingFailed();

public slots:
    void sendPing();
    void pingFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void notifyConnState(bool isConnected);

private:
    int m_failedCount = 0;
    QString m_label;
    zav::platform::Command m_command;  // empty program until setIfaceName
    QString m_targetHost = QLatin1String(kDefaultTargetHost);
    QTimer m_timer;
    CustomBool m_state;
    DeviceProcess m_process;
};
