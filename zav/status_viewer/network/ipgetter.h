#pragma once

#include "network/deviceprocess.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

// Runs the DHCP client for one interface and reports whether the interface
// holds an IPv4 address afterwards:
//   udhcpc -i <iface> -s /etc/udhcpc.script -n -t <tries> -T <pause>
//          -p /var/run/udhcpc.<iface>.pid
// (device paths through DevicePaths). With -n the client gives up when no
// server answers; once it has a lease it goes on in the background, renewing
// it, and the next run or stopDhcp() ends it, found by its command line (it
// names the interface's pid file), so that one interface never has two
// clients and none outlives its interface's management.
//
// A failed attempt is retried by retryDhcp() after a pause that doubles from
// firstRetryDelayMs up to maxRetryDelayMs and then stays there: a DHCP
// server that appears late (a router still booting, a cable plugged into a
// switch without one) is found within one capped pause, without a link
// flap. Only stopDhcp() or a new runDhcp() ends the series. GUI thread only.
class IpGetter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDhcpClient = "udhcpc";
    static constexpr const char* kDhcpScript = "/etc/udhcpc.script";
    static constexpr const char* kPidFileDir = "/var/run";

    struct Timing {
        int discoverTries = 3;     // DHCPDISCOVERs of one attempt (-t)
        int discoverPauseSec = 3;  // seconds between them (-T)
        int firstRetryDelayMs = 2000;
        int maxRetryDelayMs = 60000;
    };

    explicit IpGetter(QObject* parent = nullptr);
    // Ends the client like stopDhcp().
    ~IpGetter() override;

    void setIfaceName(QString ifaceName);
    void setTiming(const Timing& timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }

    // Starts a new series of attempts now: ends an earlier client of the
    // interface first and forgets earlier failures. Logs "iface name is
    // empty." and does nothing without a name; does nothing while an attempt
    // is running.
    void runDhcp();
    // Ends the running attempt, a pending retry and the background client.
    void stopDhcp();
    // After a failed attempt: schedules the next one after the back-off.
    // False only without an interface name.
    bool retryDhcp();

    bool isSuccess() const { return m_result; }
    bool isRunning() const { return m_process.isRunning(); }
    bool isRetryPending() const { return m_retryTimer.isActive(); }
    int failedAttempts() const { return m_failedAttempts; }
    zav::platform::Command dhcpCommand() const { return m_dhcpCommand; }

    // The interface's current IPv4 address as dotted text; empty when it has
    // none (or does not exist).
    QString getIpAddress() const;

    // The verdict on an address text: four dot-separated parts, the first not
    // empty.
    static bool isAddressText(const QString& address);
    // The pause before retry number `retry` (1, 2, ...).
    static int retryDelayMs(int retry, const Timing& timing);

signals:
    void notifyDhcpResult(bool isSuccess);

public slots:
    void dhcpFinished(int, QProcess::ExitStatus exitStatus);

private:
    void startClient();
    void stopBackgroundClient();
    // The processes of the DHCP client running with this interface's pid file.
    QList<int> backgroundClients() const;
    QString pidFilePath() const;

    DeviceProcess m_process;
    QString m_ifaceName;
    zav::platform::Command m_dhcpCommand;
    bool m_result = false;
    Timing m_timing;
    QTimer m_retryTimer;
    int m_failedAttempts = 0;  // failed attempts in a row since runDhcp()
};
