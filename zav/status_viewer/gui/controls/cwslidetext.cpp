#include "cwslidetext.h"

#include "gui/controls/widgettiming.h"
#include "ui_cwslidetext.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTextOption>

#include <algorithm>

namespace {
constexpr int kScrollTickMs = 50;
constexpr int kScrollStepPx = 2;
constexpr int kPauseStartPos = -64;  // 32 ticks (1.6 s) standing still
// Between the end of the text and its next copy: a gap the eye reads as the
// end of a name, not as a blank inside one.
const char kLoopGap[] = "      ";

// One clock for every scrolling text that is shown: they step in the same
// turn of the event loop, so the window repaints once per tick for all of
// them, and nothing ticks while no marquee is on the screen.
QTimer* marqueeClock()
{
    static QPointer<QTimer> clock;
    if (!clock && QCoreApplication::instance())
        clock = new QTimer(QCoreApplication::instance());
    return clock;
}
int g_clockFollowers = 0;  // GUI thread only
}  // namespace

CWSlideText::CWSlideText(QWidget* parent, QString fontFamily, int pointSize) : QLabel(parent), ui(new Ui::CWSlideText)
{
    ui->setupUi(this);
    setFontFamily(fontFamily, pointSize);
    m_staticText.setTextFormat(Qt::PlainText);
    leftMargin = 3;
    setSeparator(QLatin1String(kLoopGap));
    m_alignment = Qt::AlignCenter;  // 0x84
}

CWSlideText::~CWSlideText()
{
    leaveClock();
    delete ui;
}

void CWSlideText::followClock()
{
    QTimer* clock = marqueeClock();
    if (m_tick || !scrolling || !isVisible() || !clock)
        return;
    m_tick = connect(clock, &QTimer::timeout, this, &CWSlideText::timer_timerout);
    if (++g_clockFollowers == 1) {
        clock->setInterval(zav::gui::scaledMs(kScrollTickMs));
        clock->start();
    }
}

void CWSlideText::leaveClock()
{
    if (!m_tick)
        return;
    disconnect(m_tick);
    m_tick = QMetaObject::Connection();
    QTimer* clock = marqueeClock();
    if (--g_clockFollowers == 0 && clock)
        clock->stop();
}

void CWSlideText::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    followClock();
}

void CWSlideText::hideEvent(QHideEvent* event)
{
    leaveClock();
    QLabel::hideEvent(event);
}

void CWSlideText::setFontFamily(QString family, int pointSize)
{
    m_font = QFont(family);
    m_font.setPointSize(pointSize);
    // The marquee sets the application's default font, which every widget
    // without a font of its own follows.
    QApplication::setFont(m_font);
}

void CWSlideText::setAlignment(int flags)
{
    m_alignment = flags;
}

void CWSlideText::setEdgeFade(int fadePx, int clearPx)
{
    m_edgeFade = std::max(0, fadePx);
    m_edgeClear = std::max(0, clearPx);
    update();
}

void CWSlideText::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateText();
    update();
}

void CWSlideText::setSeparator(QString separator)
{
    m_separator = separator;
    updateText();
    update();
}

bool CWSlideText::standsStill(const QString& text) const
{
    return fitsStill(QFontMetrics(font()).horizontalAdvance(text));
}

void CWSlideText::updateText()
{
    leaveClock();
    const QFontMetrics metrics(font());
    m_singleTextWidth = metrics.horizontalAdvance(m_text);
    scrolling = !fitsStill(m_singleTextWidth);
    if (scrolling) {
        scrollPos = kPauseStartPos;
        m_staticText.setText(m_text + m_separator);
        followClock();
    } else {
        m_staticText.setText(m_text);
    }
    m_staticText.prepare(QTransform(), font());
    m_wholeTextSize = QSize(metrics.horizontalAdvance(m_staticText.text()), metrics.height());
}

void CWSlideText::timer_timerout()
{
    const int whole = m_wholeTextSize.width();
    scrollPos = whole > 0 ? (scrollPos + kScrollStepPx) % whole : 0;
    update();
}

void CWSlideText::timer_restart()
{
    followClock();
}

QList<int> CWSlideText::copyPositions() const
{
    QList<int> positions;
    const int step = m_wholeTextSize.width();
    if (step <= 0)
        return positions;
    for (int x = std::min(-scrollPos, 0) + leftMargin; x < width(); x += step)
        positions << x + 2;
    return positions;
}

void CWSlideText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!scrolling) {
        painter.drawText(rect(), m_text, QTextOption(Qt::Alignment(m_alignment)));
        return;
    }
    if (m_buffer.size() != size())
        m_buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_buffer.fill(qRgba(0, 0, 0, 0));
    {
        QPainter bufferPainter(&m_buffer);
        bufferPainter.setPen(painter.pen());
        bufferPainter.setFont(painter.font());
        const int y = (height() - m_wholeTextSize.height()) / 2 + 2;
        for (int x : copyPositions())
            bufferPainter.drawStaticText(QPoint(x, y), m_staticText);
        if (m_edgeFade > 0) {
            // Keep the text's coverage inside, ramp it down to nothing at a cut edge.
            const double w = std::max(1, width());
            const double fade = std::min(0.4, m_edgeFade / w);
            const double clear = std::min(0.2, m_edgeClear / w);
            QLinearGradient mask(0, 0, width(), 0);
            mask.setColorAt(0, QColor(0, 0, 0, scrollPos > 0 ? 0 : 255));
            mask.setColorAt(fade, Qt::black);
            mask.setColorAt(1 - clear - fade, Qt::black);
            mask.setColorAt(1 - clear, Qt::transparent);
            mask.setColorAt(1, Qt::transparent);
            bufferPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            bufferPainter.fillRect(m_buffer.rect(), mask);
        }
    }
    painter.drawImage(0, 0, m_buffer);
}

void CWSlideText::resizeEvent(QResizeEvent* event)
{
    m_buffer = QImage(event->size(), QImage::Format_ARGB32_Premultiplied);
    const bool wouldScroll = !fitsStill(m_singleTextWidth);
    if (wouldScroll != scrolling)
        updateText();
    QLabel::resizeEvent(event);
}
