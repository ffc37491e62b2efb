#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "network/iwirelessnetwork.h"

class DeviceProcess;
class QSettings;
class QTimer;

// The Wi-Fi interface over the wl tool: scans, parses the tool's listing into
// the scan list, joins WPA-PSK and WEP networks, runs DHCP after a join and
// checks the address afterwards. Joined networks are kept in an INI profile
// file of its own, "wlProfile.conf" in the application folder (mode 0600; it
// holds the passwords), one group per BSSID with the keys "bssid", "ssid",
// "flag" and "password".
//
// Every tool call is an argument list through CommandRunner, so scanned SSIDs
// and passwords are single arguments that no shell ever sees; the key
// arguments are hidden in log lines. GUI thread only.
class WLHandler : public IWirelessNetwork {
    Q_OBJECT
public:
    static constexpr char kWlProgram[] = "/usr/sbin/wl";
    static constexpr char kProfileFile[] = "wlProfile.conf";
    // A scan listing longer than this is cut (the tool prints a few KB).
    static constexpr int kMaxScanOutputBytes = 1 << 20;

    struct Timing {
        int scanResultDelayMs = 5000;  // from "scan" to "scanresults"
        int dhcpDelayMs = 5000;        // from the join to DHCP
        int checkDelayMs = 15000;      // from DHCP to the address check
    };

    explicit WLHandler(QObject* parent = nullptr);
    ~WLHandler() override;

    void setTiming(const Timing& timing);
    QString profilePath() const;

    int setIfaceState(bool up) override;
    void setWifiEnabled(bool on) override;
    void scan() override;
    void scanResult() override;
    QStringList getStatus() override { return {}; }
    QMap<QString, SavedNetworkItem>* loadSavedNetworks() override;
    // Refused (-1) while another join is pending, or for an SSID or key the
    // tool's join cannot take.
    int connectAp(QString ssid, QString bssid, QString flags, QString password) override;
    void removeAp(QString bssid) override;
    void saveConfig() override;
    QMap<QString, ScanListItem>* scanList() override { return &m_scanList; }
    QString connectedBssid() override { return m_connectedBssid; }

    // One wl call: "/usr/sbin/wl <args...>"; the exit code, -1 when it could not run.
    int wlCmd(const QStringList& args, const QList<int>& secretArgs = {});
    // Brings "wlan1" up and joins a network directly.
    int wlConnection(const QString& ssid, const QString& flags, const QString& password);
    void disassociate();
    QString profileValue(const QString& group, const QString& key) const;
    void setProfileValue(const QString& group, const QString& key, const QString& value);
    QString getIpAddress();

public slots:
    void scanResultFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void scan_result_timeout();
    void dhcpTimeout();
    void checkConnection();

private:
    void appendScanOutput();
    void syncProfile();
    void clearPending();

    QSettings* m_profiles = nullptr;           // owned
    QTimer* m_scanResultTimer = nullptr;       // owned
    QTimer* m_dhcpTimer = nullptr;             // owned
    QTimer* m_connectionCheckTimer = nullptr;  // owned
    DeviceProcess* m_scanProcess = nullptr;    // owned; runs "wl scanresults"
    QByteArray m_scanOutput;                   // output of the running scan process
    QString m_connectedBssid;
    QString m_pendingBssid;
    QString m_pendingSsid;
    QString m_pendingFlags;
    QString m_pendingPassword;
};
