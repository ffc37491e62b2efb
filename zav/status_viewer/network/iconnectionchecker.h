#pragma once

#include "network/ipgetter.h"
#include "network/pingchecker.h"

#include <QObject>
#include <QString>

// The common base of every interface handler: it holds the interface name,
// runs the DHCP client for it (IpGetter), watches the link with periodic ping
// (PingChecker), removes the interface's default route after repeated ping
// failures (when route control is on) and reports every change of the ping
// verdict as connectStateChangedSignal(isConnected, ifaceName).
//
// A successful DHCP run starts the ping watch; a failed one is retried after
// IpGetter's back-off. While the interface answers it is pinged every
// connectedPingIntervalMs, otherwise every disconnectedPingIntervalMs.
//
// How an interface is brought up or down is each kind's own: setIfaceState()
// is pure. GUI thread only.
class IConnectionChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectedPingIntervalMs = 20000;
    static constexpr int kDisconnectedPingIntervalMs = 5000;

    explicit IConnectionChecker(QObject* parent = nullptr);
    // Unregisters the interface name from NetLink.
    ~IConnectionChecker() override;

    // Stores the name, registers it with NetLink's link monitor when
    // useNetLink is true, and binds the DHCP runner and the ping checker to it.
    void setIfaceName(QString ifaceName, bool useNetLink);
    // Only with route control on does a ping failure delete the default route.
    void setRouteControl(bool on) { m_routeControl = on; }
    QString getIfaceName() const { return m_ifaceName; }
    bool routeControl() const { return m_routeControl; }

    // Ping intervals while connected and while not (tests shorten them).
    void setPingIntervals(int connectedMs, int disconnectedMs);

    IpGetter& ipGetter() { return m_ipGetter; }
    PingChecker& pingChecker() { return m_pingChecker; }

    // Brings the interface up (true) or down (false); 0 on success.
    virtual int setIfaceState(bool on) = 0;

signals:
    void connectStateChangedSignal(bool isConnected, QString ifaceName);

public slots:
    void dhcpFinished(bool isSucceed);
    void connStateChanged(bool isConnected);
    void removeRoute();

protected:
    QString m_ifaceName;  // empty until setIfaceName
    bool m_routeControl = false;
    IpGetter m_ipGetter;
    PingChecker m_pingChecker;
    int m_connectedPingIntervalMs = kConnectedPingIntervalMs;
    int m_disconnectedPingIntervalMs = kDisconnectedPingIntervalMs;
};
