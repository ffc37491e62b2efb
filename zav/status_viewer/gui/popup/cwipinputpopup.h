#pragma once

#include <QList>
#include <QWidget>

class QLineEdit;

namespace Ui {
class CWIpInputPopup;
}

// Asks for an IPv4 address in four octet fields (0..255, no leading zeros).
// A complete octet (three digits with the cursor after them, or "0") moves
// the focus on to the next field with its text selected. The fields keep
// their texts between showings; the owner puts the address in force into
// them (setAddress) each time it opens the popup, so an entry given up with
// Cancel is not offered again. The panel moves up while the on-screen
// keyboard is shown; its buttons, like the keyboard's keys, take no focus, so
// a press on one leaves the keyboard and the raised panel where they are
// until the button has acted.
class CWIpInputPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWIpInputPopup(QWidget* parent = nullptr);
    ~CWIpInputPopup() override;

    void retranslate();
    const QList<QLineEdit*>& octetFields() const { return m_fields; }
    // Fills the fields from a dotted address; a part that is no octet leaves
    // its field empty. The focus stays where it is.
    void setAddress(const QString& address);
    // Moves the panel so that the fields and the buttons stand above the
    // on-screen keyboard (true) or back to its place (false).
    void moveForKeyboard(bool keyboardShown);

    // Pattern of one octet field: a decimal 0..255 without leading zeros.
    static QString octetPattern();

signals:
    void signalTextChanged(QLineEdit* pEdit);
    void changeIp(QString ip);
    void cancel();

public slots:
    void slotTextChanged(QString text);
    void btnCancelClicked();
    void btnAcceptClicked();

protected:
    // A language loaded after the popup was built reaches it here.
    void changeEvent(QEvent* event) override;

private:
    Ui::CWIpInputPopup* ui;      // owned
    QList<QLineEdit*> m_fields;  // edtIP_1..edtIP_4
};
