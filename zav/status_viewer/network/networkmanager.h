#pragma once

#include <QObject>
#include <QString>

#include <functional>

class DeviceProcess;
class WPAClient;

// A small sequencer that brings a Wi-Fi link up on its own: it starts a
// wpa_supplicant client for a wireless interface, enables the saved networks
// once the control connection is up, runs DHCP when the supplicant reports a
// connection, then pings a fixed internet host and reports the outcome as
// connectSucceed() or connectFailed(). GUI thread only.
class NetworkManager : public QObject {
    Q_OBJECT
public:
    // The internet host whose answer decides that the link works.
    static constexpr char kReachabilityHost[] = "8.8.8.8";
    static constexpr int kReachabilityPingCount = 5;

    // Brings an interface up (true) or down (false); 0 on success. The default
    // does nothing and returns 0.
    using IfaceStateHook = std::function<int(const QString& name, bool up)>;

    explicit NetworkManager(QObject* parent = nullptr);
    ~NetworkManager() override;

    WPAClient* client() const { return m_client; }
    void setIfaceStateHook(IfaceStateHook hook) { m_ifaceStateHook = std::move(hook); }
    void setReachabilityHost(const QString& host) { m_reachabilityHost = host; }

    int openInterface(const QString& name);
    int closeInterface(const QString& name);

    bool isDhcpRunning() const;
    bool isPingRunning() const;

signals:
    void connectSucceed();
    void connectFailed();

public slots:
    void wpacliCtrlConnected();
    void wpacliScanResult();
    void ifaceUpHandler(int index);
    void ifaceUpHandler(const QString& name);
    void wifiConnected();
    void receiveNetLinkMessage();
    void dhcpFinished(int exitCode);
    void pingFinished(int exitCode);

private:
    DeviceProcess* m_dhcpProcess = nullptr;  // owned
    DeviceProcess* m_pingProcess = nullptr;  // owned
    WPAClient* m_client = nullptr;           // owned; only while a wireless interface is open
    QString m_wirelessIface;                 // the interface m_client serves
    QString m_reachabilityHost = QLatin1String(kReachabilityHost);
    IfaceStateHook m_ifaceStateHook;
};
