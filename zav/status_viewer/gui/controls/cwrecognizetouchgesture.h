#pragma once

#include <QPoint>
#include <QWidget>

class QTimer;

namespace Ui {
class CWRecognizeTouchGesture;
}

// Base of touch widgets (the chart plot and value axis): a press held 350 ms
// without moving more than 15 px in x or y gives LongPressed(pressPos, key);
// a release inside the widget gives clicked() (also after a long press).
class CWRecognizeTouchGesture : public QWidget {
    Q_OBJECT
public:
    explicit CWRecognizeTouchGesture(QWidget* parent = nullptr);
    ~CWRecognizeTouchGesture() override;

    void cancelLongPress();

    bool isPressed() const { return pressed; }
    QPoint pressPosition() const { return pressPos; }
    int key() const { return m_key; }
    bool isLongPressArmed() const;

signals:
    void LongPressed(QPoint pressedPos, int key);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    void setKey(int key) { m_key = key; }

    QPoint pressPos;
    bool pressed = false;
    int m_key = 0;

private slots:
    void timeout();

private:
    Ui::CWRecognizeTouchGesture* ui;  // owned
    QTimer* m_longPressTimer;         // child
};
