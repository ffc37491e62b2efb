#pragma once

#include <QList>
#include <QMetaObject>

#include "network/iwirelessnetwork.h"

class WPAClient;

// The Wi-Fi interface over wpa_supplicant. It turns the supplicant's events
// into the connection checker's behaviour: DHCP and the ping watch on
// connect, the interface address cleared on disconnect, the saved networks
// enabled again after a disconnect outside a join, and the page's list
// refresh after each scan. GUI thread only.
class SupplicantHandler : public IWirelessNetwork {
    Q_OBJECT
public:
    // The clear-address command run after a disconnect: "ifconfig <iface> 0.0.0.0".
    static constexpr char kIfconfigProgram[] = "ifconfig";
    static constexpr char kNoAddress[] = "0.0.0.0";

    explicit SupplicantHandler(QObject* parent = nullptr);
    // Deletes the client, which stops wpa_supplicant.
    ~SupplicantHandler() override;

    // On: brings the interface up and starts wpa_supplicant (a handler that
    // already runs one stays as it is). Off: stops DHCP and the ping watch,
    // stops the supplicant and takes the interface down. 0 on success, the
    // negative interface-flag result when the interface cannot be brought up.
    int setIfaceState(bool on) override;
    void reconnect() override;
    void setWifiEnabled(bool on) override;
    void scan() override;
    void scanResult() override;
    QStringList getStatus() override;
    QMap<QString, SavedNetworkItem>* loadSavedNetworks() override;
    int connectAp(QString ssid, QString bssid, QString flags, QString password) override;
    void removeAp(QString bssid) override;
    void saveConfig() override;
    QMap<QString, ScanListItem>* scanList() override { return &m_scanList; }
    QString connectedBssid() override;

    // The control client while Wi-Fi is on, else null.
    WPAClient* client() const { return m_client; }

public slots:
    void wpacliCtrlConnected();
    void eventScanResult();
    void eventConnecting();
    void eventConnected();
    void eventDisconnected();
    void eventFailed();
    void wifiConnected();

private:
    bool hasClient(const char* method) const;
    void connectClient();
    void disconnectClient();
    void clearAddress();

    WPAClient* m_client = nullptr;                       // owned; null while Wi-Fi is off
    QList<QMetaObject::Connection> m_clientConnections;  // the client's six event connections
};
