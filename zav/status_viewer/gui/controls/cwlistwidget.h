#pragma once

#include <QListWidget>
#include <QPoint>
#include <QTimer>

namespace Ui {
class CWListWidget;
}

// A list for touch use: no scroll bars at rest (the vertical one shows while
// dragging), kinetic per-pixel scrolling by dragging, and a long press
// (1.5 s unless set) reported with the current item.
class CWListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit CWListWidget(QWidget* parent = nullptr);
    ~CWListWidget() override;

    void setLongPressInterval(int ms) { longPressInterval = ms; }
    int longPressIntervalMs() const { return longPressInterval; }
    bool isLongPressArmed() const { return m_longPressTimer.isActive(); }

signals:
    void mouseLongPressed(QListWidgetItem* item);
    void released();
    void mouseMoved();

public slots:
    void pressedTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Ui::CWListWidget* ui;  // owned
    QTimer m_longPressTimer;
    QPoint pressPos;
    QPoint lastPos;
    bool moved = false;
    int longPressInterval = 1500;
};
