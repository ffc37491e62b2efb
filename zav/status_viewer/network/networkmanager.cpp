/*
 * Drives one connection sequence: open an interface, obtain a lease, then check reachability.
 * openInterface calls the state hook and, for a wlan name, creates the WPAClient and connects its
 * signals. When the supplicant's control link is up, wpacliCtrlConnected either enables the saved
 * networks or scans. When the supplicant reports a connection, DHCP runs on the wireless
 * interface. Whenever DHCP finishes, a ping to m_reachabilityHost starts, and the ping's exit code
 * chooses connectSucceed or connectFailed. The manager holds at most one WPAClient, which it
 * deletes itself.
 */
#include "network/networkmanager.h"

#include <net/if.h>

#include "network/deviceprocess.h"
#include "network/wpaclient.h"
#include "network/wpaprotocol.h"
#include "platform/device_paths.h"
#include "services/viewerlog.h"

using zav::platform::Command;

namespace {

constexpr char kDhcpProgram[] = "udhcpc";
constexpr char kDhcpScript[] = "/etc/udhcpc.script";
constexpr char kPingProgram[] = "ping";

}  // namespace

// The default hook returns 0, so opening and closing go ahead until a real hook is installed.
NetworkManager::NetworkManager(QObject* parent)
    : QObject(parent), m_dhcpProcess(new DeviceProcess(this)), m_pingProcess(new DeviceProcess(this)),
      m_ifaceStateHook([](const QString&, bool) { return 0; })
{
    connect(m_dhcpProcess, &DeviceProcess::finished, this, [this](int exitCode) { dhcpFinished(exitCode); });
    connect(m_pingProcess, &DeviceProcess::finished, this, [this](int exitCode) { pingFinished(exitCode); });
}

NetworkManager::~NetworkManager()
{
    // m_client has no parent and is deleted here; when it is null, deleting does nothing.
    delete m_client;
}

bool NetworkManager::isDhcpRunning() const
{
    return m_dhcpProcess->isRunning();
}

bool NetworkManager::isPingRunning() const
{
    return m_pingProcess->isRunning();
}

int NetworkManager::openInterface(const QString& name)
{
    // A negative hook result aborts the open before any client is created.
    if (m_ifaceStateHook(name, true) < 0)
        return -1;
    // The "eth" test comes first, so a name containing both "eth" and "wlan" gets no supplicant
    // client.
    if (name.contains(QLatin1String("eth")))
        return 0;
    if (name.contains(QLatin1String("wlan"))) {
        // Replacing the client also drops the connections made to the old one.
        delete m_client;  // one client per manager
        m_client = new WPAClient(name);
        m_wirelessIface = name;
        m_client->startSupplicant();  // ctrlConnected follows from the event loop
        connect(m_client, &WPAClient::ctrlConnected, this, &NetworkManager::wpacliCtrlConnected);
        connect(m_client, &WPAClient::eventScanResult, this, &NetworkManager::wpacliScanResult);
        connect(m_client, &WPAClient::eventConnected, this, &NetworkManager::wifiConnected);
    }
    return 0;
}

int NetworkManager::closeInterface(const QString& name)
{
    // The DHCP run, the ping and the client are torn down only for wlan names; every name goes
    // through the hook.
    if (name.contains(QLatin1String("wlan")) && !name.contains(QLatin1String("eth"))) {
        m_dhcpProcess->stop();
        m_pingProcess->stop();
        delete m_client;
        m_client = nullptr;
    }
    return m_ifaceStateHook(name, false);
}

void NetworkManager::wpacliCtrlConnected()
{
    if (!m_client)
        return;
    // With no saved networks there is nothing to enable, so a scan is started instead; otherwise
    // each network is enabled and then one reassociation is requested.
    const QList<int> ids = wpa::networkIds(m_client->listNetworks());
    if (ids.isEmpty()) {
        m_client->scan();
        return;
    }
    for (int id : ids)
        m_client->enableNetwork(id);
    m_client->reassociate();
}

void NetworkManager::wpacliScanResult() {}

void NetworkManager::ifaceUpHandler(int index)
{
    char name[IF_NAMESIZE] = {};
    // if_indextoname fills at most IF_NAMESIZE bytes including the terminating zero. An index of 0
    // or below is refused before the call.
    if (index <= 0 || !::if_indextoname(static_cast<unsigned>(index), name)) {
        ZLOG() << "Error: NetworkManager::ifaceUpHandler no interface with index" << index;
        return;
    }
    ifaceUpHandler(QString::fromLocal8Bit(name));
}

void NetworkManager::ifaceUpHandler(const QString& name)
{
    m_dhcpProcess->stop();  // an earlier run ends first (SIGTERM, then SIGKILL)
    const std::string script = zav::platform::DevicePaths::map(kDhcpScript);
    m_dhcpProcess->start(Command{kDhcpProgram, {"-i", name.toStdString(), "-s", script}});
    ZLOG() << "udhcpc : " << name;
}

void NetworkManager::wifiConnected()
{
    // DHCP on the interface the supplicant serves (the device's is "wlan0").
    ifaceUpHandler(m_wirelessIface.isEmpty() ? QStringLiteral("wlan0") : m_wirelessIface);
}

void NetworkManager::receiveNetLinkMessage() {}

void NetworkManager::dhcpFinished(int)
{
    // The exit code is ignored: reachability is decided by the ping, which runs even after a
    // failed DHCP run.
    m_pingProcess->stop();
    m_pingProcess->start(
        Command{kPingProgram, {"-c", std::to_string(kReachabilityPingCount), m_reachabilityHost.toStdString()}});
}

void NetworkManager::pingFinished(int exitCode)
{
    ZLOG() << "ping finished - " << exitCode;
    // Only exit code 0 counts as success; any other code emits connectFailed.
    if (exitCode == 0)
        emit connectSucceed();
    else
        emit connectFailed();
}
