#pragma once

#include <QWidget>

namespace Ui {
class CWPassPopup;
}

// Asks for the password of a Wi-Fi network whose name it shows. The text is
// masked unless "show" is on and is never written to any log. The panel
// moves up while the on-screen keyboard is shown. Its buttons, like the
// keyboard's keys, take no focus: a press on one leaves the focus, and with
// it the keyboard and the raised panel, where they are until the button has
// acted, instead of moving the button away from under the finger.
class CWPassPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWPassPopup(QWidget* parent = nullptr);
    ~CWPassPopup() override;

    void setName(const QString& name);
    void moveForKeyboard(bool keyboardShown);
    void clearAndHide();
    void retranslate();

signals:
    void accepted(QString password);
    void rejected();

private slots:
    void btnConnectClicked();
    void btnCancelClicked();

private:
    Ui::CWPassPopup* ui;  // owned
};
