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
    // A scrolling text fades out over fadePx pixels at an edge where it is
    // cut (the right one, and the left one once it moves), and leaves the
    // last clearPx pixels before its right edge empty, so a cut name reads as
    // cut and never joins the text beside it; 0 (the default): no fade.
    void setEdgeFade(int fadePx, int clearPx = 0);
    int edgeFade() const { return m_edgeFade; }
    int edgeClear() const { return m_edgeClear; }

    // Whether the marquee draws text still (it fits width - 3 px) rather
    // than scrolling it, at its font.
    bool standsStill(const QString& text) const;
    bool isScrolling() const { return scrolling; }
    int scrollPosition() const { return scrollPos; }
    int singleTextWidth() const { return m_singleTextWidth; }
    QSize wholeTextSize() const { return m_wholeTextSize; }
    // Whether the text follows the marquee clock (scrolling and shown).
    bool isTimerRunning() const { return bool(m_tick); }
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
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void timer_timerout();
    void timer_restart();

private:
    // Whether a text singleWidth px wide stands still.
    bool fitsStill(int singleWidth) const { return singleWidth <= width() - leftMargin; }
    void updateText();
    void followClock();
    void leaveClock();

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
    QMetaObject::Connection m_tick;  // to the marquee clock while it moves the text
    QFont m_font;
    int m_alignment = Qt::AlignCenter;
    int m_edgeFade = 0;
    int m_edgeClear = 0;
};
