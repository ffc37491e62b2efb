/*
 * Connects a wired interface's handler to NetLink's link events, acting only on events whose name
 * matches m_ifaceName. Link-up starts the inherited DHCP runner; link-down stops the ping watch
 * and DHCP. The interface flags are read and set through NetLink under the stored name.
 */
#include "network/ethhandler.h"

#include "network/netlink.h"
#include "services/viewerlog.h"

EthHandler::EthHandler(QObject* parent) : IConnectionChecker(parent)
{
    connect(NetLink::getInstance(), &NetLink::deviceActivated, this, &EthHandler::deviceActivated);
    connect(NetLink::getInstance(), &NetLink::deviceDeactivated, this, &EthHandler::deviceDeactivated);
}

int EthHandler::setIfaceState(bool on)
{
    // An empty name is only logged; the call still goes to NetLink with it.
    if (m_ifaceName.isEmpty())
        ZLOG() << "EthHandler::setIfaceState"
               << "no setted iface";
    return NetLink::getInstance()->setIfaceFlags(m_ifaceName, on);
}

int EthHandler::getIfaceState()
{
    return NetLink::getInstance()->getIfaceFlags(m_ifaceName);
}

void EthHandler::deviceActivated(QString ifaceName)
{
    // Every handler connects to the same NetLink signals, so events for other names are ignored
    // here.
    if (ifaceName != m_ifaceName)
        return;
    m_ipGetter.runDhcp();
}

void EthHandler::deviceDeactivated(QString ifaceName)
{
    if (ifaceName != m_ifaceName)
        return;
    m_pingChecker.setEnabled(false);
    // Attempts on a dead link only fail; the next link-up starts afresh.
    m_ipGetter.stopDhcp();
}
