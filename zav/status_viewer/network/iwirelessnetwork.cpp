#include "network/iwirelessnetwork.h"

#include "network/wpaprotocol.h"

IWirelessNetwork::IWirelessNetwork(QObject* parent) : IConnectionChecker(parent)
{
    // scanResultEvent may cross a queued connection or a signal spy.
    qRegisterMetaType<ScanList*>("QMap<QString,ScanListItem>*");
}

QString IWirelessNetwork::validateJoin(const QString& ssid, const QString& flags, const QString& password)
{
    return wpa::joinRefusal(ssid, flags, password);
}
