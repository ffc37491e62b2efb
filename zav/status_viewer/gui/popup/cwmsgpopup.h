#pragma once

#include <QWidget>

class QTimer;

namespace Ui {
class CWMsgPopup;
}

// The message popup: a text on a panel with an optional OK button, laid over
// its owner's area (never a window). In timeout mode showPopup() closes it
// after the set interval and emits timeout(); in loading mode the text pulses
// white, gray, black, gray until the owner closes it. With auto-enter on it is
// a power warning: OK, or the auto-enter timer every 60 s, emits
// powerOffSignal().
class CWMsgPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWMsgPopup(QWidget* parent = nullptr);
    ~CWMsgPopup() override;

    void setText(const QString& text);
    void setInterval(int ms);
    void setTimeoutMode();
    void setLoadingMode();
    void setAutoEnter(bool on);
    void setButtonVisible(bool visible);
    void showPopup();
    void openPopup();
    void closePopup();
    void hidePopup();
    void retranslate();

    bool isTimeoutMode() const { return m_timeoutMode; }
    bool isAutoEnter() const { return m_autoEnter; }
    int colourPhase() const { return m_colourPhase; }

signals:
    void powerOffSignal();
    void timeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A language loaded after the popup was built reaches its button here;
    // the owner's message stays.
    void changeEvent(QEvent* event) override;

private slots:
    void timeover();
    void loading();
    void btnEnter();

private:
    Ui::CWMsgPopup* ui;                  // owned
    QTimer* m_timeoverTimer = nullptr;   // child; null in loading mode
    QTimer* m_loadingTimer = nullptr;    // child; null until loading mode
    QTimer* m_autoEnterTimer = nullptr;  // child
    bool m_timeoutMode = true;
    bool m_autoEnter = false;
    int m_colourPhase = 0;  // 0..3: white, gray, black, gray
};
