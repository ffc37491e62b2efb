#pragma once

#include <QImage>
#include <QLabel>
#include <QSize>
#include <QStaticText>
#include <QTimer>

namespace Ui {
class CWSlideText;
}

// A marquee label. A text that fits (width - 3 px) is drawn still with the
// set alignment; a wider one scrolls left in an endless loop, repeated after
// a clear gap (the separator, six blanks), 2 px every 50 ms after a pause of
// 1.6 s.
class CWSlideText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString separator READ separator WRITE setSeparator)
public:
    // The font defaults to "Tellis L" 14 pt (a form builds it with its parent only).
    explicit CWSlideText(QWidget* parent = nullptr, QString fontFamily = QStringLiteral("Tellis L"),
                         int pointSize = 14);
    ~CWSlideText() override;

    void setAlignment(int flags);
    void setFontFamily(QString family, int pointSize);

    bool isScrolling() const { return scrolling; }
    int scrollPosition() const { return scrollPos; }
    int singleTextWidth() const { return m_singleTextWidth; }
    QSize wholeTextSize() const { return m_wholeTextSize; }
    bool isTimerRunning() const { return m_timer.isActive(); }
    int leftMarginPx() const { return leftMargin; }
    // x positions of the copies drawn in the next scrolling paint.
    QList<int> copyPositions() const;

public slots:
    QString text() const { return m_text; }
    void setText(QString text);
    QString separator() const { return m_separator; }
    void setSeparator(QString separator);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void timer_timerout();
    void timer_restart();

private:
    void updateText();

    Ui::CWSlideText* ui;  // owned
    QString m_text;
    QString m_separator;
    QStaticText m_staticText;
    int m_singleTextWidth = 0;
    QSize m_wholeTextSize;
    int leftMargin = 3;
    bool scrolling = false;
    int scrollPos = 0;
    QImage m_buffer;
    QTimer m_timer;
    QFont m_font;
    int m_alignment = Qt::AlignCenter;
};
