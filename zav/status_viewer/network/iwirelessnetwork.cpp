#include "network/iwirelessnetwork.h"

#include "network/wpaprotocol.h"

QString IWirelessNetwork::validateJoin(const QString& ssid, const QString& flags, const QString& password)
{
    return wpa::joinRefusal(ssid, flags, password);
}
