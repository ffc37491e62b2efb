/*
 * Joins the DHCP runner and the ping checker into one cycle. A successful DHCP run enables
 * pinging, and a failed one retries. Each ping verdict is passed on with the interface name and
 * chooses the next ping interval. A ping failure can delete the default route and stop pinging.
 * setIfaceName() must come before use, since the runner, the checker and the NetLink registration
 * are all bound to the name there.
 */
#include "network/iconnectionchecker.h"

#include "network/netlink.h"
#include "platform/command_runner.h"
#include "services/viewerlog.h"

using zav::platform::CommandRunner;

IConnectionChecker::IConnectionChecker(QObject* parent) : QObject(parent)
{
    connect(&m_ipGetter, &IpGetter::notifyDhcpResult, this, &IConnectionChecker::dhcpFinished);
    connect(&m_pingChecker, &PingChecker::notifyPingState, this, &IConnectionChecker::connStateChanged);
    connect(&m_pingChecker, &PingChecker::pingFailed, this, &IConnectionChecker::removeRoute);
    // Route control stays off until setRouteControl(true) is called.
    m_routeControl = false;
}

IConnectionChecker::~IConnectionChecker()
{
    // Runs whatever useNetLink was, and with an empty name if setIfaceName() never ran.
    NetLink::getInstance()->removeIface(m_ifaceName);
}

void IConnectionChecker::setIfaceName(QString ifaceName, bool useNetLink)
{
    m_ifaceName = ifaceName;
    if (useNetLink)
        NetLink::getInstance()->addIface(ifaceName);
    m_ipGetter.setIfaceName(ifaceName);
    m_pingChecker.setIfaceName(ifaceName);
}

void IConnectionChecker::setPingIntervals(int connectedMs, int disconnectedMs)
{
    m_connectedPingIntervalMs = connectedMs;
    m_disconnectedPingIntervalMs = disconnectedMs;
    // The checker starts on the disconnected interval, since nothing has answered yet.
    m_pingChecker.setInterval(disconnectedMs);
}

void IConnectionChecker::dhcpFinished(bool isSucceed)
{
    ZLOG() << "dhcp finished" << m_ifaceName << isSucceed;
    if (isSucceed)
        m_pingChecker.setEnabled(true);
    else
        m_ipGetter.retryDhcp();
}

void IConnectionChecker::connStateChanged(bool isConnected)
{
    ZLOG() << "conn state : " << isConnected;
    emit connectStateChangedSignal(isConnected, m_ifaceName);
    // With the defaults, an interface that answers is pinged again in 20000 ms and a lost one in
    // 5000 ms.
    m_pingChecker.restartTimer(isConnected ? m_connectedPingIntervalMs : m_disconnectedPingIntervalMs);
}

void IConnectionChecker::removeRoute()
{
    if (!m_routeControl)
        return;
    ZLOG() << "IConnectionChecker::removeRoute" << m_ifaceName << "ping failed";
    // The deletion runs synchronously through the CommandRunner; a failure is only logged.
    if (!CommandRunner::instance().run(NetLink::defaultRouteDeleteCommand(m_ifaceName.toStdString())).ok())
        ZLOG() << "route remove failed";
    // Pinging stops either way and resumes only when it is enabled again, as after a successful
    // DHCP run.
    m_pingChecker.setEnabled(false);
}
