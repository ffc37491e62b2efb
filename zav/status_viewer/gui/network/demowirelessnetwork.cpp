/*
 * Acts as a made-up Wi-Fi interface that answers the handler calls with timers instead of a
 * device. When switched on, it lists five fixed access points after a scan delay, then joins the
 * first saved one after a join delay. Joins and removals change its saved map and connected BSSID,
 * and it reports each change through the base class signals. The scan list and the saved map are
 * members, and callers get pointers to them, so a later scan or join rewrites what those pointers
 * show.
 */
#include "gui/network/demowirelessnetwork.h"

#include "platform/device_paths.h"
#include "services/viewerlog.h"

#include <QTimer>

namespace {

struct DemoAccessPoint {
    const char* ssid;
    const char* bssid;  // from the locally administered range: no real vendor
    const char* frequency;
    const char* signal;  // a quality of 0..100, as the handler reports for "wlan0"
    const char* flags;
};

const DemoAccessPoint kAccessPoints[] = {
    {"DEMO Depot-5G", "02:00:5e:10:00:01", "5180", "82", "[WPA2-PSK-CCMP][ESS]"},
    {"DEMO 현장사무실", "02:00:5e:10:00:02", "2437", "64", "[WPA2-PSK-CCMP][ESS]"},
    {"DEMO Workshop", "02:00:5e:10:00:03", "2412", "47", "[WPA-PSK-TKIP][WPA2-PSK-CCMP][ESS]"},
    {"DEMO Guest (open)", "02:00:5e:10:00:04", "2462", "58", "[ESS]"},
    {"DEMO Yard-Camera", "02:00:5e:10:00:05", "2422", "31", "[WEP][ESS]"},
};

// Saved at start: one in range (joined after the first scan), one not.
const char kJoinedAtStart[] = "02:00:5e:10:00:01";
const char kSavedOutOfRangeSsid[] = "DEMO Old-Office";
const char kSavedOutOfRangeBssid[] = "02:00:5e:10:00:09";

}  // namespace

bool DemoWirelessNetwork::isRequested()
{
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so only the
    // exact value 1 turns the demo on.
    return !zav::platform::DevicePaths::isDevice() && qEnvironmentVariableIntValue(kEnvironmentVariable) == 1;
}

DemoWirelessNetwork::DemoWirelessNetwork(QObject* parent) : IWirelessNetwork(parent)
{
    // Network ids count up from the member counter, so these two get "0" and "1".
    m_savedNetworks.insert(QLatin1String(kJoinedAtStart),
                           SavedNetworkItem(QString::number(m_nextNetworkId++), QStringLiteral("DEMO Depot-5G"),
                                            QLatin1String(kJoinedAtStart), QString()));
    m_savedNetworks.insert(QLatin1String(kSavedOutOfRangeBssid),
                           SavedNetworkItem(QString::number(m_nextNetworkId++), QString::fromUtf8(kSavedOutOfRangeSsid),
                                            QLatin1String(kSavedOutOfRangeBssid), QString()));
}

int DemoWirelessNetwork::setIfaceState(bool on)
{
    m_on = on;
    if (!on) {
        m_connectedBssid.clear();
        return 0;
    }
    ZLOG() << "Wi-Fi demo (" << kEnvironmentVariable << "): made-up networks on" << m_ifaceName;
    // The scan fires after 300 ms and the join after 1200 ms. The join then finds the start BSSID
    // in the scan list that is already filled. Both callbacks do nothing if Wi-Fi has been
    // switched off by then.
    QTimer::singleShot(kScanDelayMs, this, [this] { scanResult(); });
    QTimer::singleShot(kJoinDelayMs, this, [this] { joined(QLatin1String(kJoinedAtStart)); });
    return 0;
}

void DemoWirelessNetwork::setWifiEnabled(bool on)
{
    setIfaceState(on);
}

void DemoWirelessNetwork::scan()
{
    if (m_on)
        QTimer::singleShot(kScanDelayMs, this, [this] { scanResult(); });
}

void DemoWirelessNetwork::scanResult()
{
    if (!m_on)
        return;
    m_scanList.clear();
    for (const DemoAccessPoint& ap : kAccessPoints) {
        const QString bssid = QLatin1String(ap.bssid);
        m_scanList.insert(bssid, ScanListItem(QString::fromUtf8(ap.ssid), bssid, QLatin1String(ap.frequency),
                                              QLatin1String(ap.signal), QLatin1String(ap.flags)));
    }
    // The receiver gets the member map itself, keyed by BSSID, and the next scan rewrites it.
    emit scanResultEvent(&m_scanList);
}

QStringList DemoWirelessNetwork::getStatus()
{
    if (!m_on)
        return {};
    QStringList lines{QStringLiteral("mode=demo")};
    // The state reads COMPLETED only while the joined BSSID is in the current scan list.
    const auto joined = m_scanList.constFind(m_connectedBssid);
    if (joined != m_scanList.cend()) {
        lines << QStringLiteral("ssid=") + joined->ssid << QStringLiteral("bssid=") + joined->bssid
              << QStringLiteral("freq=") + joined->frequency << QStringLiteral("wpa_state=COMPLETED");
    } else {
        lines << QStringLiteral("wpa_state=SCANNING");
    }
    return lines;
}

QMap<QString, SavedNetworkItem>* DemoWirelessNetwork::loadSavedNetworks()
{
    return &m_savedNetworks;
}

int DemoWirelessNetwork::connectAp(QString ssid, QString bssid, QString flags, QString password)
{
    Q_UNUSED(flags)
    Q_UNUSED(password)  // a demo keeps no password
    if (!m_on || ssid.isEmpty())
        return -1;
    QString target = bssid;
    // The search does not stop at the first match, so for a name shared by several entries the
    // last one in BSSID order wins. Example: "DEMO Guest (open)" gives "02:00:5e:10:00:04", while
    // a name that is not in the list returns -1 and emits nothing.
    if (target.isEmpty()) {  // entered by hand: a known name, else nothing in range
        for (const ScanListItem& item : qAsConst(m_scanList)) {
            if (item.ssid == ssid)
                target = item.bssid;
        }
        if (target.isEmpty())
            return -1;
    }
    m_connecting = true;
    emit connectingEvent();
    QTimer::singleShot(kJoinDelayMs, this, [this, target] { joined(target); });
    return 0;
}

void DemoWirelessNetwork::joined(const QString& bssid)
{
    m_connecting = false;
    if (!m_on)
        return;
    const auto item = m_scanList.constFind(bssid);
    // A target that left the scan list ends the attempt as a disconnect.
    if (item == m_scanList.cend()) {
        emit connectStateChangedSignal(false, m_ifaceName);
        return;
    }
    // Joining a new network saves it with the next id; a network already saved keeps its id.
    if (!m_savedNetworks.contains(bssid))
        m_savedNetworks.insert(bssid,
                               SavedNetworkItem(QString::number(m_nextNetworkId++), item->ssid, bssid, QString()));
    m_connectedBssid = bssid;
    emit connectStateChangedSignal(true, m_ifaceName);
}

void DemoWirelessNetwork::removeAp(QString bssid)
{
    if (!m_savedNetworks.remove(bssid))
        return;
    // Forgetting the joined network also drops the connection. An unknown BSSID changes nothing.
    if (bssid == m_connectedBssid) {
        m_connectedBssid.clear();
        emit connectStateChangedSignal(false, m_ifaceName);
    }
}
