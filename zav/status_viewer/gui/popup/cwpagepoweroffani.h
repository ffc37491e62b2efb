#pragma once

#include <QWidget>

class QMovie;

namespace Ui {
class CWPagePowerOffAni;
}

// Covers the screen while the device shuts down: a background, two lines of
// text and the power-off animation. It shows itself when constructed and
// stays until the process ends.
class CWPagePowerOffAni : public QWidget {
    Q_OBJECT
public:
    explicit CWPagePowerOffAni(QWidget* parent = nullptr);
    ~CWPagePowerOffAni() override;

    QMovie* movie() const { return m_movie; }

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::CWPagePowerOffAni* ui;  // owned
    QMovie* m_movie;            // child
};
