#pragma once

#include "network/iwirelessnetwork.h"

#include <QString>
#include <QStringList>

// A made-up Wi-Fi interface for a desktop without a wireless device, so
// that the network page can be seen and tried there. It is used only on a
// desktop build and only when the environment asks for it (ZAV_WIFI_DEMO=1);
// every network it lists is named "DEMO ..." so that nobody takes the list
// for a real one. It runs nothing, joins nothing for real and drops every
// password it is handed.
class DemoWirelessNetwork : public IWirelessNetwork {
    Q_OBJECT
public:
    static constexpr const char* kEnvironmentVariable = "ZAV_WIFI_DEMO";
    static constexpr int kScanDelayMs = 300;
    static constexpr int kJoinDelayMs = 1200;

    // True on a desktop build when ZAV_WIFI_DEMO is 1.
    static bool isRequested();

    explicit DemoWirelessNetwork(QObject* parent = nullptr);

    int setIfaceState(bool on) override;
    void setWifiEnabled(bool on) override;
    void scan() override;
    void scanResult() override;
    QStringList getStatus() override;
    QMap<QString, SavedNetworkItem>* loadSavedNetworks() override;
    int connectAp(QString ssid, QString bssid, QString flags, QString password) override;
    void removeAp(QString bssid) override;
    void saveConfig() override {}
    QMap<QString, ScanListItem>* scanList() override { return &m_scanList; }
    QString connectedBssid() override { return m_connectedBssid; }

private:
    void joined(const QString& bssid);

    bool m_on = false;
    QString m_connectedBssid;
    int m_nextNetworkId = 0;
};
