#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "network/iconnectionchecker.h"
#include "network/wirelessitems.h"

// The Wi-Fi interface behind the network page: scanning and the list of
// visible access points, the saved networks, joining and forgetting an access
// point, and the joined access point's BSSID. SupplicantHandler implements it
// over wpa_supplicant, WLHandler over the wl tool.
//
// Texts handed in (ssid, password) are the user's own and are never placed on
// a shell line or between quotes of a supplicant command; connectAp refuses
// what the supplicant could not take (see validateJoin).
class IWirelessNetwork : public IConnectionChecker {
    Q_OBJECT
public:
    explicit IWirelessNetwork(QObject* parent = nullptr);

    // Enables the saved networks again and reassociates (scans when there are none).
    virtual void reconnect() {}
    virtual void setWifiEnabled(bool on) = 0;
    // Asks for a scan; the result arrives as scanResultEvent.
    virtual void scan() = 0;
    // Reads the scan results into scanList() and emits scanResultEvent.
    virtual void scanResult() = 0;
    // The supplicant's STATUS lines ("key=value"); empty when there is no supplicant.
    virtual QStringList getStatus() = 0;
    // Re-reads the saved networks; the returned map is the handler's own.
    virtual QMap<QString, SavedNetworkItem>* loadSavedNetworks() = 0;
    // Starts joining an access point. flags is the scan entry's flags text, or
    // "NONE", "WEP" or "WPA2-PSK" for a network entered by hand (bssid empty).
    // Returns 0 when the join was started, -1 when it was refused (SSID empty
    // or longer than 32 bytes, a password the security kind cannot take, no
    // supplicant); a refused join leaves isConnecting() false.
    virtual int connectAp(QString ssid, QString bssid, QString flags, QString password) = 0;
    // Forgets the saved network under this BSSID; a BSSID without a saved
    // entry is refused with a log line and changes nothing.
    virtual void removeAp(QString bssid) = 0;
    virtual void saveConfig() = 0;
    // The handler's own scan list, keyed by BSSID.
    virtual QMap<QString, ScanListItem>* scanList() = 0;
    // BSSID of the access point the interface is joined to, or empty.
    virtual QString connectedBssid() = 0;

    bool isConnecting() const { return m_connecting; }

    // The password rules of a join: "WPA"/"PSK" kinds take a passphrase of 8 to
    // 63 printable ASCII characters or 64 hex digits; "WEP" takes 5, 13 or 16
    // printable characters or 10, 26 or 32 hex digits; open networks take any
    // (unused) password. The SSID must be 1 to 32 bytes of UTF-8. Returns an
    // empty text when the join can go ahead, otherwise why not (for the user).
    static QString validateJoin(const QString& ssid, const QString& flags, const QString& password);

signals:
    // scanList is the handler's own map; read it during the call.
    void scanResultEvent(QMap<QString, ScanListItem>* scanList);
    void connectingEvent();

protected:
    QMap<QString, ScanListItem> m_scanList;           // GUI thread; keyed by BSSID
    QMap<QString, SavedNetworkItem> m_savedNetworks;  // GUI thread; keyed by BSSID
    bool m_connecting = false;                        // GUI thread; a join is in progress
};
