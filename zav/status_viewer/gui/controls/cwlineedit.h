#pragma once

#include <QLineEdit>

namespace Ui {
class CWLineEdit;
}

// A line edit that selects all its text when it gains the focus and again on
// the first tap after that, so the first key typed on the on-screen keyboard
// replaces the old value. Reports every focus gain.
class CWLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CWLineEdit(QWidget* parent = nullptr);
    ~CWLineEdit() override;

signals:
    void focussed(bool hasFocus);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    Ui::CWLineEdit* ui;  // owned
    bool selectAllOnPress = false;
};
