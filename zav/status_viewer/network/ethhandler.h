#pragma once

#include "network/iconnectionchecker.h"

// The connection checker of a wired interface ("eth0" Ethernet, "eth1" the
// LTE modem's network interface). NetLink's link monitor drives it: a link
// that comes up starts DHCP, one that goes down stops the ping watch and the
// DHCP client.
class EthHandler : public IConnectionChecker {
    Q_OBJECT
public:
    explicit EthHandler(QObject* parent = nullptr);

    int setIfaceState(bool on) override;
    // 0 when the interface exists and answers.
    int getIfaceState();

public slots:
    void deviceActivated(QString ifaceName);
    void deviceDeactivated(QString ifaceName);
};
