#pragma once

#include "gui/shell/ipage.h"
#include "gui/network/cwaddwifipopup.h"
#include "network/ethhandler.h"
#include "network/pingchecker.h"
#include "network/wirelessitems.h"

#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class CWMsgPopup;
class CWPassPopup;
class CWWifiItem;
class IWirelessNetwork;
class QListWidgetItem;
class QStyledItemDelegate;
class QTimer;

namespace Ui {
class CWPageNetwork;
}

// The network page: the Ethernet, Wi-Fi and LTE switches, the Wi-Fi networks
// in range merged with the saved ones, joining by a long press, adding a
// network by hand and forgetting a saved one.
//
// The page owns the interface handlers for the whole run: an EthHandler for
// "eth0" (Ethernet) and one for "eth1" (the LTE modem's network interface),
// the Wi-Fi handler (made when Wi-Fi is switched on, deleted when it is
// switched off or fails to come up) and a ping checker of its own for the
// internet. It gives each interface that comes up its default-route metric,
// reports link and internet state to the ORVA services for the top bar, and
// opens the LTE modem's status line once "eth1" is up. The three switch
// positions live in the settings group "NETWORK" and are restored at
// construction.
//
// Passwords typed into the popups go to the Wi-Fi handler's connectAp() and
// nowhere else: never to a log line, never to a label.
//
// GUI thread only.
class CWPageNetwork : public IPage {
    Q_OBJECT
public:
    // Makes the Wi-Fi handler at each switch-on.
    using WirelessFactory = std::function<IWirelessNetwork*()>;

    static constexpr int kScanIntervalMs = 10000;
    static constexpr int kLteBringUpIntervalMs = 1000;
    static constexpr int kMessageIntervalMs = 1000;
    // After this many failed internet checks in a row with Wi-Fi joined, the
    // page asks the Wi-Fi handler to reconnect.
    static constexpr int kReconnectAfterFailures = 5;
    // Interface indexes of ORVA::setNetConnected.
    static constexpr int kIfaceEthernet = 0;
    static constexpr int kIfaceWifi = 1;
    static constexpr int kIfaceLte = 2;

    explicit CWPageNetwork(QWidget* parent = nullptr);
    ~CWPageNetwork() override;

    // The Wi-Fi interface: "wlan1" when the USB dongle can be brought up,
    // else the built-in "wlan0".
    QString checkWifiDongleExist();
    void moveAddWifiPopup(bool keyboardShown);
    void movePassPopup(bool keyboardShown);
    void addListItem(const ScanListItem& item);
    void saveNetworkSetting(int index, QVariant value);
    // Deletes every row of the Wi-Fi list.
    void clearList();

    // The order of the Wi-Fi list, a strict weak order: the joined network,
    // the saved networks in range (strongest first), the others in range
    // (strongest first), then the entries without signal; ties keep their
    // BSSID order (the list is sorted stably).
    static bool scanItemLessThan(const ScanListItem& a, const ScanListItem& b);
    // "NONE", "WEP" or "WPA2-PSK"; empty for an undefined kind.
    static QString securityText(EN_WIFI_SECURITY_KIND kind);
    // The top bar's Wi-Fi level 0..3 of a signal quality text.
    static int wifiLevelOf(const QString& signal);
    // The default-route metric of an interface; an unknown name is added with 0.
    int interfacePriority(const QString& iface);

    // Replaces what makes the Wi-Fi handler (null: the product's own); for
    // tests and the desktop demo. Affects later switch-ons only.
    static void setWirelessFactory(WirelessFactory factory);

    // For tests.
    IWirelessNetwork* wifiHandler() const { return m_wifi; }
    EthHandler& ethHandler() { return m_eth; }
    EthHandler& lteHandler() { return m_lte; }
    PingChecker& pingChecker() { return m_pingChecker; }
    bool isWifiOn() const { return m_wifiOn; }
    bool isListPressed() const { return m_listPressed; }
    bool isLteInterfacePresent() const { return m_lteIfacePresent; }
    QTimer* scanTimer() const { return m_scanTimer; }
    QTimer* lteTimer() const { return m_lteTimer; }
    CWMsgPopup* messagePopup() const { return m_msgPopup; }
    CWPassPopup* passPopup() const { return m_passPopup; }
    CWAddWifiPopup* addWifiPopup() const { return m_addWifiPopup; }
    CWWifiItem* selectedRow() const;
    CWWifiItem* row(int position) const;
    int rowCount() const;

signals:
    void reqChangePage(EN_PAGES enPage);

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

    void swiped();
    void networkConnecting();
    void networkConnected();
    void networkDisconnected();
    void networkFailed();
    void tryAddWifi(QString ssid, EN_WIFI_SECURITY_KIND kind, QString password);
    void btnWifiClicked();
    void btnEthClicked();
    void btnLteClicked();
    void btnAddWifiClicked();
    void scanRequest();
    void ethStatusChanged(bool on);
    void wifiStatusChanged(bool on);
    void connChanged(bool connected, QString iface);
    void applyPassword(QString password);
    void cancelPassword();
    void deleteListItem(CWWifiItem* item);
    void pressedAction(QModelIndex index);
    void releasedAction();
    void longPressedAction(QListWidgetItem* item);
    void updateList(QMap<QString, ScanListItem>* scanList);
    void tryLteDeviceUp();
    void updateConnState(bool ok);

private slots:
    // One more failed internet check in a row (the ping checker's second
    // and later failures).
    void internetCheckFailed();

private:
    bool switchWifiOn();
    void switchWifiOff();
    void releaseWifiHandler();
    void join(const QString& ssid, const QString& bssid, const QString& flags, const QString& password);
    void showMessage(const QString& text);
    void setStatusLines(const QString& lines);
    void showSwitchFailure(const QString& text);
    void fillRow(CWWifiItem* row, int position, const ScanListItem& item);
    void reportEthStatus(bool connected);

    Ui::CWPageNetwork* ui;                     // owned
    CWAddWifiPopup* m_addWifiPopup = nullptr;  // child
    CWMsgPopup* m_msgPopup = nullptr;          // child
    CWPassPopup* m_passPopup = nullptr;        // child
    QTimer* m_scanTimer = nullptr;             // child
    QTimer* m_lteTimer = nullptr;              // child
    IWirelessNetwork* m_wifi = nullptr;        // owned; only while Wi-Fi is switched on
    EthHandler m_eth;
    EthHandler m_lte;
    PingChecker m_pingChecker;
    QStyledItemDelegate* m_listDelegate = nullptr;  // owned; listBody's item delegate
    QMap<QString, int> m_ifacePriority;             // default-route metric per interface
    QPointer<CWWifiItem> m_selectedRow;             // the row last long-pressed (a listBody row)
    // What the status area shows in place of its caption since the first
    // connection event (kept across a language change); unset before.
    std::optional<QString> m_statusLines;
    bool m_lteIfacePresent = false;
    bool m_lteMissingShown = false;  // the "no modem" message of this switch-on was shown
    QPointer<CWWifiItem> m_heldRow;  // the row under a press, lit while held
    bool m_wifiOn = false;
    bool m_listPressed = false;
    int m_failedInternetChecks = 0;  // failed internet checks in a row
};
