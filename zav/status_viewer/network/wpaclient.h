#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "network/wpactrl.h"

class DeviceProcess;
class QSocketNotifier;
class QTimer;

// Runs wpa_supplicant for one wireless interface and drives it through its
// control socket: a command connection for request/reply and an attached
// monitor connection for events. A retry timer keeps trying to connect until
// the control socket is there; once connected, a keep-alive PING every second
// reconnects when the supplicant stops answering.
//
// Command values from outside are never quoted into a command: the SSID goes
// as hex, passphrases and WEP keys are checked before they are sent, and
// secret values never reach a log line (wpa::redactCommand).
//
// GUI thread only: every request blocks until the reply or the 2 s time-out;
// events arrive through the monitor socket's notifier.
class WPAClient : public QObject {
    Q_OBJECT
public:
    // Where the supplicant and its files are, and how often the client acts.
    // The defaults are the device's; tests point them elsewhere.
    struct Options {
        QString program;     // the daemon (device: "/usr/local/sbin/wpa_supplicant")
        QString configFile;  // device: "/home/orva/wpa_supplicant.conf", mode 0600
        QString controlDir;  // device: "/var/run/wpa_supplicant/"
        QString tmpDir;      // device: "/home/orva/tmp"
        QString driver;      // extra "-D<driver>"; "wlan1" always gets "-Dwext"
        int retryIntervalMs = 1000;
        int pingIntervalMs = 1000;
        int requestTimeoutMs = WpaCtrlConnection::kDefaultTimeoutMs;
        // Bounds one notifier wake-up, so a socket that keeps reporting data
        // cannot hold the GUI thread; the rest is read on the next wake-up.
        int maxMessagesPerWakeup = 64;
    };
    static Options deviceOptions();
    // The options new clients take (deviceOptions() until changed; tests).
    static Options defaultOptions();
    static void setDefaultOptions(const Options& options);

    explicit WPAClient(const QString& iface, QObject* parent = nullptr);
    WPAClient(const QString& iface, const Options& options, QObject* parent = nullptr);
    ~WPAClient() override;

    // The daemon's argument list: "-i <iface> -c <config>" (+ "-Dwext" on wlan1).
    QStringList supplicantArguments() const;
    // Starts the daemon; the first connection attempt follows from the event loop.
    void startSupplicant();
    void stopSupplicant();
    void closeCtrlConnection();
    bool isConnected() const { return m_command != nullptr; }

    // One request; 0 with the reply (at most 2047 bytes), -1 when dropped,
    // timed out or failed (logged with the command, secrets hidden).
    int ctrlRequest(const QString& cmd, QString& reply);

    void scan();
    void reassociate();
    void disconnect();
    // 0 on "OK"; -1 on "FAIL" or no reply (logged).
    int removeNetwork(int id);
    // "SET_NETWORK <id> <name> <value>", the value between double quotes when
    // quote is set. Callers pass hex texts, key names or checked passphrases;
    // a value with a control character is refused (-1) without being sent.
    int setNetwork(int id, const QString& name, const QString& value, bool quote);
    int setBSSID(int id, const QString& bssid);
    int selectNetwork(int id);
    int enableNetwork(int id);
    int saveConfig();
    void reConfigure();
    void terminate();

    // The new network's id, or -1 when ADD_NETWORK failed or did not answer a number.
    int addNetwork();
    QStringList status();
    QString currentBssid();
    QStringList scanResults();
    QStringList listNetworks();
    int currentNetworkId() const { return m_currentNetworkId; }

    // Creates and fills a network entry for an access point; returns its id,
    // or -1 (nothing left behind) when the SSID or password is refused or a
    // step fails.
    int addAp(const QString& ssid, const QString& bssid, const QString& flags, const QString& password);
    int addSimpleNetwork(const QString& ssid, const QString& auth, const QString& password);

    // Logs one event message and turns it into a signal (public for tests).
    void eventHandler(const QString& message);

    static void wpa_gui_msg_cb(const char* msg, unsigned int len);

signals:
    void ctrlConnected();
    void ctrlDisconnected();
    void eventScanResult();
    void eventConnecting();
    void eventFailed();
    void eventConnected();
    void eventDisconnected();

public slots:
    void wpa_supplicant_started();
    int openCtrlConnection();
    void ping();
    void receiveMsgs();

private:
    // Sends the command; 0 on a reply that is not "FAIL", -1 otherwise (logged as
    // "Error: WPAClient::<method> <command>").
    int checkedCommand(const char* method, const QString& command);
    void closeMonitor();
    void secureConfigFile();
    void onConnectedEvent();

    Options m_options;
    QTimer* m_retryTimer = nullptr;  // owned; exists until the first connection
    QTimer* m_pingTimer = nullptr;   // owned; exists while connected
    int m_currentNetworkId = 0;      // id of the last SELECT_NETWORK that got a reply
    QString m_iface;
    DeviceProcess* m_process = nullptr;            // owned; the running daemon
    QString m_ctrlPath;                            // control directory + interface once the directory exists
    QSocketNotifier* m_notifier = nullptr;         // owned; read notifier on the monitor socket
    std::unique_ptr<WpaCtrlConnection> m_command;  // request/reply
    std::unique_ptr<WpaCtrlConnection> m_monitor;  // attached, events only
    bool m_terminated = false;                     // TERMINATE was sent by stopSupplicant
};
