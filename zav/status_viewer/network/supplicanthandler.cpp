/*
 * Drives a WPAClient that exists only while Wi-Fi is on. setIfaceState(true) creates it, starts
 * the supplicant and wires its six events to the slots here; setIfaceState(false) undoes all of
 * that. The events then steer the DHCP runner (m_ipGetter) and the ping checker. A connect starts
 * both. A disconnect stops the watch, clears the address and enables the saved networks again,
 * unless a join is under way (m_connecting). connectAp and removeAp find ids in m_savedNetworks,
 * which loadSavedNetworks fills. Methods that need the client log and return while Wi-Fi is off.
 */
#include "network/supplicanthandler.h"

#include "network/netlink.h"
#include "network/wpaclient.h"
#include "network/wpaprotocol.h"
#include "platform/command_runner.h"
#include "services/viewerlog.h"

namespace {

constexpr int kClearAddressTimeoutMs = 5000;

}  // namespace

SupplicantHandler::SupplicantHandler(QObject* parent) : IWirelessNetwork(parent) {}

SupplicantHandler::~SupplicantHandler()
{
    // The event connections are cut first, so nothing the client emits while it is being deleted
    // reaches this handler's slots.
    disconnectClient();
    delete m_client;
}

bool SupplicantHandler::hasClient(const char* method) const
{
    if (m_client)
        return true;
    ZLOG() << "Error: SupplicantHandler::" << method << "Wi-Fi is off";
    return false;
}

void SupplicantHandler::connectClient()
{
    // Keeping the handles lets disconnectClient undo exactly these six connections and no others
    // between the two objects.
    m_clientConnections = {
        connect(m_client, &WPAClient::ctrlConnected, this, &SupplicantHandler::wpacliCtrlConnected),
        connect(m_client, &WPAClient::eventScanResult, this, &SupplicantHandler::eventScanResult),
        connect(m_client, &WPAClient::eventConnecting, this, &SupplicantHandler::eventConnecting),
        connect(m_client, &WPAClient::eventConnected, this, &SupplicantHandler::eventConnected),
        connect(m_client, &WPAClient::eventDisconnected, this, &SupplicantHandler::eventDisconnected),
        connect(m_client, &WPAClient::eventFailed, this, &SupplicantHandler::eventFailed),
    };
}

void SupplicantHandler::disconnectClient()
{
    for (const QMetaObject::Connection& connection : m_clientConnections)
        disconnect(connection);
    m_clientConnections.clear();
}

int SupplicantHandler::setIfaceState(bool on)
{
    if (on) {
        // The interface flags are set first. A negative result returns before any client exists,
        // so a failed bring-up leaves Wi-Fi off. The flags are set again even when a client
        // already runs.
        const int result = NetLink::getInstance()->setIfaceFlags(m_ifaceName, true);
        if (result < 0)
            return result;
        if (m_client)
            return 0;  // already on
        m_client = new WPAClient(m_ifaceName);
        m_client->startSupplicant();  // ctrlConnected follows from the event loop
        connectClient();
        return 0;
    }
    // The events are cut before the client is deleted, and m_connecting is reset, so a later start
    // does not skip reconnect after a disconnect.
    disconnectClient();
    m_ipGetter.stopDhcp();
    m_pingChecker.setEnabled(false);
    delete m_client;
    m_client = nullptr;
    m_connecting = false;
    NetLink::getInstance()->setIfaceFlags(m_ifaceName, false);
    return 0;
}

void SupplicantHandler::reconnect()
{
    if (!hasClient("reconnect"))
        return;
    // With no saved ids, a scan is all that can be done. Otherwise, for ids 0 and 2 this calls
    // enableNetwork(0), then enableNetwork(2), then reassociate(), and the supplicant picks among
    // them.
    const QList<int> ids = wpa::networkIds(m_client->listNetworks());
    if (ids.isEmpty()) {
        m_client->scan();
        return;
    }
    for (int id : ids)
        m_client->enableNetwork(id);
    m_client->reassociate();
}

void SupplicantHandler::setWifiEnabled(bool on)
{
    // setIfaceState starts the one supplicant of this handler; a second start
    // would only be refused.
    setIfaceState(on);
}

void SupplicantHandler::scan()
{
    if (hasClient("scan"))
        m_client->scan();
}

void SupplicantHandler::scanResult()
{
    // Without a client the list becomes empty and is still emitted, so the page shows no access
    // points.
    m_scanList = wpa::parseScanResults(m_client ? m_client->scanResults() : QStringList(), m_ifaceName);
    emit scanResultEvent(&m_scanList);
}

QStringList SupplicantHandler::getStatus()
{
    return m_client ? m_client->status() : QStringList();
}

QMap<QString, SavedNetworkItem>* SupplicantHandler::loadSavedNetworks()
{
    m_savedNetworks = wpa::parseSavedNetworks(m_client ? m_client->listNetworks() : QStringList());
    return &m_savedNetworks;
}

int SupplicantHandler::connectAp(QString ssid, QString bssid, QString flags, QString password)
{
    if (!hasClient("connectAp"))
        return -1;
    // Decide before anything changes: a join that cannot go ahead leaves the
    // current connection alone.
    const bool saved = !bssid.isEmpty() && m_savedNetworks.contains(bssid);
    int savedId = -1;
    // A saved entry whose id does not parse is refused before the current connection is touched.
    if (saved && !wpa::parseNetworkId(m_savedNetworks.value(bssid).networkId, &savedId)) {
        ZLOG() << "Error: SupplicantHandler::connectAp saved entry without a network id:" << bssid;
        return -1;
    }
    if (!saved) {
        // Only new entries are checked; a saved entry joins with what the supplicant already
        // stores.
        const QString refusal = validateJoin(ssid, flags, password);
        if (!refusal.isEmpty()) {
            ZLOG() << "Error: SupplicantHandler::connectAp" << refusal;
            return -1;
        }
    }

    // m_connecting is set before the disconnect, so an eventDisconnected arriving during the join
    // skips reconnect() and does not undo the chosen network.
    m_connecting = true;
    m_client->disconnect();
    m_pingChecker.setEnabled(false);
    m_ipGetter.stopDhcp();
    if (saved) {
        ZLOG() << "# Already exist item";
        m_client->selectNetwork(savedId);
        return 0;
    }
    ZLOG() << "# New connection";
    const int id = m_client->addAp(ssid, bssid, flags, password);
    if (id < 0) {
        // The supplicant refused the entry: give the saved networks back.
        m_connecting = false;
        emit connectStateChangedSignal(false, m_ifaceName);
        reconnect();
        return -1;
    }
    m_client->selectNetwork(id);
    return 0;
}

void SupplicantHandler::removeAp(QString bssid)
{
    if (!hasClient("removeAp"))
        return;
    // Only a saved entry with a real id is removed; anything else would be
    // sent as network 0, someone else's saved network.
    int id = -1;
    if (!m_savedNetworks.contains(bssid) || !wpa::parseNetworkId(m_savedNetworks.value(bssid).networkId, &id)) {
        ZLOG() << "Error: SupplicantHandler::removeAp no saved network for" << bssid;
        return;
    }
    // A nonzero result means the supplicant kept the entry.
    if (m_client->removeNetwork(id) != 0)
        return;  // still saved: the lists stay as they are
    m_savedNetworks.remove(bssid);
    m_scanList.remove(bssid);
    m_client->saveConfig();
    // The supplicant leaves a removed network by itself; a DISCONNECT makes
    // sure nothing of it stays associated.
    if (m_client->currentBssid() == bssid)
        m_client->disconnect();
}

void SupplicantHandler::saveConfig()
{
    if (hasClient("saveConfig"))
        m_client->saveConfig();
}

QString SupplicantHandler::connectedBssid()
{
    return m_client ? m_client->currentBssid() : QString();
}

void SupplicantHandler::wpacliCtrlConnected()
{
    ZLOG() << "### SupplicantHandler::wpacliCtrlConnected";
    reconnect();
}

void SupplicantHandler::eventScanResult()
{
    scanResult();
}

void SupplicantHandler::eventConnecting()
{
    emit connectingEvent();
}

void SupplicantHandler::eventConnected()
{
    ZLOG() << m_ifaceName << " connected";
    // Clearing the flag here means the next disconnect re-enables the saved networks.
    m_connecting = false;
    m_ipGetter.runDhcp();
    m_pingChecker.setEnabled(true);
}

void SupplicantHandler::clearAddress()
{
    const zav::platform::CommandResult result = zav::platform::CommandRunner::instance().run(
        kIfconfigProgram, {m_ifaceName.toStdString(), kNoAddress}, kClearAddressTimeoutMs);
    if (!result.ok())
        ZLOG() << "Error: SupplicantHandler::eventDisconnected cannot clear the address of" << m_ifaceName;
}

void SupplicantHandler::eventDisconnected()
{
    m_pingChecker.setEnabled(false);
    clearAddress();
    emit connectStateChangedSignal(false, m_ifaceName);
    // During a join the disconnect is expected, so the saved networks are left alone.
    if (!m_connecting)
        reconnect();
}

void SupplicantHandler::eventFailed()
{
    // A failed join ends the join state but does not call reconnect().
    m_connecting = false;
    emit connectStateChangedSignal(false, m_ifaceName);
}

void SupplicantHandler::wifiConnected()
{
    // Unlike eventConnected, this starts DHCP only; the ping watch stays as it is.
    m_ipGetter.runDhcp();
}
