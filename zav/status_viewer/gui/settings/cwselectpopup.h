#pragma once

#include <QWidget>

namespace Ui {
class CWSelectPopup;
}

// A two-way choice: two radio rows set by the owner, OK and Cancel. OK
// reports 0 (first row, or none checked) or 1 (second row) and hides the
// popup; Cancel only hides it. Presses outside the panel reach the page below.
class CWSelectPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWSelectPopup(QWidget* parent = nullptr);
    ~CWSelectPopup() override;

    void setMessages(const QString& first, const QString& second);
    // 0 checks the first row, anything else the second.
    void setSelected(int index);
    // Re-applies the form texts, which puts the placeholder rows back.
    void retranslate();

signals:
    void itemSelected(int msgNum);

public slots:
    void btnOkClicked();
    void btnNoClicked();

private:
    Ui::CWSelectPopup* ui;  // owned
};
