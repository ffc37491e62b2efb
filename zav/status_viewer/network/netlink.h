#pragma once

#include "platform/command_runner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QVector>

// The one door of the viewer to the kernel's network interfaces and routing
// table:
// - raising and lowering an interface (setIfaceFlags) and asking whether one
//   answers (getIfaceFlags), through SIOCGIFFLAGS/SIOCSIFFLAGS on an IPv4
//   datagram socket;
// - the link monitor: an rtnetlink socket in the RTMGRP_LINK group reports
//   link changes of the registered interfaces as deviceActivated and
//   deviceDeactivated;
// - re-adding an interface's default route with a metric (setInterfaceMetric)
//   and reading its gateway from the routing table (getGateway).
//
// Changing an interface or a route is a device action: CommandRunner decides
// whether it really happens. The flag change is asked about as the command
// "ip link set dev <iface> up|down" and done with the ioctl when the runner
// lets it run; otherwise the runner answers for it (the desktop runner logs
// "would run: ..."). Route changes run "route" with an argument list.
//
// Made on first use, never deleted; GUI thread only.
class NetLink : public QObject {
    Q_OBJECT
public:
    static NetLink* getInstance();

    // Registers a name for link reports. A registered link that is already
    // up while the monitor runs is reported by deviceActivated from the event
    // loop, as if it had just come up.
    void addIface(QString name);
    void removeIface(QString name);
    QList<QString> registeredIfaces() const { return m_ifaces; }

    // 0 when the interface exists and its flags can be read, else -1.
    int getIfaceFlags(QString name);
    // Raises (true) or clears (false) the interface's up flag; 0 on success,
    // -1 on failure.
    int setIfaceFlags(QString name, bool on);

    // Opens the link monitor (after releasing any earlier one, which also
    // empties the registered list); 0 on success, -1 when it cannot be opened.
    int startMonitoring();
    // Closes the monitor and empties the registered list; returns 0.
    int stopMonitoring();
    bool isMonitoring() const { return m_socket >= 0; }

    // Deletes the interface's default route and adds it again through the
    // gateway with the metric. Returns 0 when both steps succeeded; an empty
    // gateway or interface changes nothing and gives -1.
    static int setInterfaceMetric(const char* dev, const char* gw, int metric);
    // The device commands that change the default route:
    //   route del default gw 0.0.0.0 dev <dev>
    //   route add default gw <gw> dev <dev> metric <metric>
    static zav::platform::Command defaultRouteDeleteCommand(const std::string& dev);
    static zav::platform::Command defaultRouteAddCommand(const std::string& dev, const std::string& gw, int metric);

    // The gateway of the interface's default route in /proc/net/route, as
    // dotted text; empty when it has none.
    static QString getGateway(const char* iface);

    // The gateway of the interface's first default route (destination and
    // mask 0.0.0.0; flags up and gateway, not a host or reject route) in a
    // routing table in the format of /proc/net/route; empty when there is
    // none.
    static QString gatewayFromRouteTable(const QByteArray& table, const QString& iface);

    // One link change read from the monitor socket.
    struct LinkEvent {
        QString name;
        bool running = false;  // up with a carrier (IFF_UP and IFF_RUNNING)
        bool removed = false;  // RTM_DELLINK
        bool operator==(const LinkEvent& other) const
        {
            return name == other.name && running == other.running && removed == other.removed;
        }
    };
    // The link changes in a buffer of rtnetlink messages; damaged or foreign
    // messages are skipped, never read past the buffer.
    static QVector<LinkEvent> parseLinkMessages(const char* data, size_t length);

signals:
    void deviceActivated(QString ifaceName);
    void deviceDeactivated(QString ifaceName);

public slots:
    void receiveNetLinkMessage();

private:
    explicit NetLink(QObject* parent = nullptr);
    void handleLinkEvent(const LinkEvent& event);
    static bool isLinkRunning(const QString& name);

    int m_socket = -1;  // the monitor socket; -1 when none is open
    QList<QString> m_ifaces;
    QSocketNotifier* m_notifier = nullptr;
    QHash<QString, bool> m_linkRunning;  // last reported link state per registered name
};
