#pragma once

#include <QWidget>

namespace Ui {
class CWSDCardPopup;
}

// The SD-card action chooser of the home page: delete the card's data, format
// it or unmount it. A plain child of its page covering the page's area; it
// keeps mouse presses from reaching the page and keeps its last choice.
class CWSDCardPopup : public QWidget {
    Q_OBJECT
public:
    // Result codes: the home page's storage operations.
    enum Result { ResultUnmount = 2, ResultFormat = 3, ResultDelete = 4 };

    explicit CWSDCardPopup(QWidget* parent = nullptr);
    ~CWSDCardPopup() override;

signals:
    void reportResult(int result);

public slots:
    void btnOkClicked();
    void btnNoClicked();

protected:
    // Follows a language change by itself (its owner does not retranslate
    // it); the checked action stays.
    void changeEvent(QEvent* event) override;

private:
    Ui::CWSDCardPopup* ui;  // owned
};
