#pragma once

#include <QWidget>

namespace Ui {
class CWPortInputPopup;
}

// Asks for a port number 0..65535 (no leading zeros). Either button empties
// the field and hides the popup; the owner puts the port in force into it
// (setPort) each time it opens the popup. The panel moves up while the
// on-screen keyboard is shown; its buttons, like the keyboard's keys, take no
// focus, so a press on one leaves the keyboard and the raised panel where
// they are until the button has acted.
class CWPortInputPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWPortInputPopup(QWidget* parent = nullptr);
    ~CWPortInputPopup() override;

    void clearAndHide();
    void retranslate();
    // Shows a port in the field; a text that is no port leaves it empty.
    void setPort(const QString& port);
    // Moves the panel so that the field and the buttons stand above the
    // on-screen keyboard (true) or back to its place (false).
    void moveForKeyboard(bool keyboardShown);

    static QString portPattern();

signals:
    void changePort(QString port);

public slots:
    void btnCancelClicked();
    void btnAcceptClicked();

protected:
    // A language loaded after the popup was built reaches it here.
    void changeEvent(QEvent* event) override;

private:
    Ui::CWPortInputPopup* ui;  // owned
};
