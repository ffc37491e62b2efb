#pragma once

#include <QLabel>

namespace Ui {
class CWLabel;
}

// A caption that lets every mouse and touch event through to the widget
// underneath (a label lying on a button does not block it).
class CWLabel : public QLabel {
    Q_OBJECT
public:
    explicit CWLabel(QWidget* parent = nullptr);
    ~CWLabel() override;

private:
    Ui::CWLabel* ui;  // owned
};
