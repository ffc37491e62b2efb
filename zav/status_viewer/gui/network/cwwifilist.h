#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

class CWListLabel;

namespace Ui {
class CWWifiList;
}

// One row of the network page's Wi-Fi list: the network name, a signal gauge
// (with a lock for secured networks), a check mark when joined and a delete
// button when saved. The page fills the rows and reuses them on every
// refresh; a row keeps what it was given so that the page can read it back.
class CWWifiItem : public QWidget {
    Q_OBJECT
public:
    // Gauge icons by index; kNoIcon draws none.
    enum GaugeIcon { kNoIcon = -1, kIconNone = 0, kIconLevel1, kIconLevel2, kIconLevel3 };
    static constexpr int kLockOffset = 4;  // added for a secured network
    static constexpr int kIconCount = 8;   // WIFI_LIST_ICONS
    // Stripe backgrounds: 0 and 1 alternate, 2 is the selection look.
    static constexpr int kBackgroundOdd = 0;
    static constexpr int kBackgroundEven = 1;
    static constexpr int kBackgroundSelected = 2;

    explicit CWWifiItem(QWidget* parent = nullptr);
    ~CWWifiItem() override;

    // Gauge icon for a signal text and whether the network is secured.
    static int gaugeIcon(const QString& signal, bool secured);
    // Whether the supplicant's flags name a security ("[WPA2-PSK-CCMP][ESS]"
    // does, "[ESS]" of an open network does not).
    static bool isSecured(const QString& flags);

    void setBackgroundType(int type);
    int backgroundType() const { return m_backgroundType; }
    void setNetworkId(const QString& networkId) { m_networkId = networkId; }
    void setSsid(const QString& ssid);
    void setBssid(const QString& bssid) { m_bssid = bssid; }
    void setFrequency(const QString& frequency) { m_frequency = frequency; }
    // The gauge reads the flags (lock or not): set them before the signal.
    void setFlags(const QString& flags) { m_flags = flags; }
    void setSignal(const QString& signal);
    void setSaved(bool saved);
    void setConnected(bool connected);
    void setSelected(bool selected);
    // The row under a finger: lit like a selected row while held.
    void setPressed(bool pressed);

    bool isSaved() const { return m_saved; }
    bool isSelected() const { return m_selected; }
    bool isConnected() const { return m_connected; }
    QString getNetworkId() const { return m_networkId; }
    QString getSsid() const { return m_ssid; }
    QString getBssid() const { return m_bssid; }
    QString getFrequency() const { return m_frequency; }
    QString getSignal() const { return m_signal; }
    QString getFlags() const { return m_flags; }
    int gaugeIndex() const;

    // Re-applies the form's texts (the delete button's caption).
    void retranslate();

signals:
    void deleteItem(CWWifiItem* item);

public slots:
    void btnDeleteClicked();

private:
    void initGauge();

    Ui::CWWifiList* ui;                       // owned
    CWListLabel* m_gauge;                     // child of labWifiGauge
    std::array<QPixmap, kIconCount> m_icons;  // painted by m_gauge
    int m_backgroundType = kBackgroundOdd;
    QString m_networkId;
    QString m_ssid;
    QString m_bssid;
    QString m_frequency;
    QString m_signal;
    QString m_flags;
    bool m_connected = false;
    bool m_selected = false;
    bool m_saved = false;
};
