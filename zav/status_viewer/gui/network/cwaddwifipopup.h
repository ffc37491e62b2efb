#pragma once

#include <QMetaType>
#include <QString>
#include <QWidget>

namespace Ui {
class CWAddWifiPopup;
}

// Security of a network added by hand; the value is the index of the
// popup's security list entry.
// A fixed underlying type: a kind from outside (a future form, a stored
// value) may be any number and reaches the "not defined case" branch.
enum EN_WIFI_SECURITY_KIND : int {
    WIFI_SECURITY_NONE = 0,      // "없음"
    WIFI_SECURITY_WEP = 1,       // "WEP"
    WIFI_SECURITY_WPA2_PSK = 2,  // "WPA/WPA2 PSK"
};
Q_DECLARE_METATYPE(EN_WIFI_SECURITY_KIND)

// A full-page overlay on the network page for a network that is not in the
// list (a hidden one): its name, its security and its password. The entry is
// handed over unchanged through addWifi(); joining is the page's business.
// The password is shown while it is typed, goes nowhere but addWifi() (never
// to a log) and is wiped from the field, with its undo history, whenever the
// popup closes.
class CWAddWifiPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWAddWifiPopup(QWidget* parent = nullptr);
    ~CWAddWifiPopup() override;

    void clearAndHide();
    void moveForKeyboard(bool keyboardShown);
    void retranslate();

signals:
    void addWifi(QString ssid, EN_WIFI_SECURITY_KIND kind, QString password);

public slots:
    void btnOkClicked();
    void btnCancleClicked();

private:
    Ui::CWAddWifiPopup* ui;  // owned
};
