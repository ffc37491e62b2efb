#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

// One access point as the network page lists it. The handler fills ssid to
// flags; the page sets connected, saved and networkId when it merges the
// saved entries.
struct ScanListItem {
    ScanListItem() = default;
    ScanListItem(const QString& ssid, const QString& bssid, const QString& frequency, const QString& signal,
                 const QString& flags)
        : ssid(ssid), bssid(bssid), frequency(frequency), signal(signal), flags(flags)
    {}

    bool connected = false;  // the interface is joined to this access point
    bool saved = false;      // a saved network entry exists for it
    QString networkId;       // the supplicant's id of the saved entry
    QString ssid;            // network name, decoded for display (UTF-8)
    QString bssid;           // access point MAC address; also the map key
    QString frequency;       // MHz, as text
    QString signal;          // decimal text; a quality of 0..100 on "wlan0"
    QString flags;           // e.g. "[WPA2-PSK-CCMP][ESS]"
};

// One saved network as the supplicant (or the wl profile file) lists it.
struct SavedNetworkItem {
    SavedNetworkItem() = default;
    SavedNetworkItem(const QString& networkId, const QString& ssid, const QString& bssid, const QString& flags)
        : networkId(networkId), ssid(ssid), bssid(bssid), flags(flags)
    {}

    QString networkId;  // decimal id; empty for wl profile entries
    QString ssid;       // decoded for display (UTF-8)
    QString bssid;      // the map key; "any" for an entry not pinned to one access point
    QString flags;      // e.g. "[CURRENT]", or the security flags text of a wl profile
};

using ScanList = QMap<QString, ScanListItem>;              // keyed by BSSID
using SavedNetworkList = QMap<QString, SavedNetworkItem>;  // keyed by BSSID

Q_DECLARE_METATYPE(ScanListItem)
Q_DECLARE_METATYPE(SavedNetworkItem)
Q_DECLARE_METATYPE(ScanList*)
