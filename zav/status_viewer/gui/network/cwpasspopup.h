#pragma once

#include <QWidget>

namespace Ui {
class CWPassPopup;
}

// Asks for the password of a Wi-Fi network whose name it shows. The text is
// shown as typed (no masking) but is never written to any log. The panel
// moves up while the on-screen keyboard is shown.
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
