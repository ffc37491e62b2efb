/*
 * Paints the time axis under a chart on the graph's column grid: each painter walks from the right
 * edge leftwards one time step at a time and moves one column every g.step steps. Most setters
 * only store a value for the next paint. paintEvent picks the face: ticks, second labels and
 * minute boxes when pressed, with a cross-hair or with no trigger rows, then the cross-hair time,
 * then one row of bars per trigger. updateTriggerMarks feeds per-trigger deques that paintEvent
 * and triggerMarks read under marksLock. Presses only flip the pressed face, and reach QScrollBar
 * only in scroll mode.
 */
#include "gui/chartLib/cwtimeaxisscrollbar.h"

#include "datahub/datamanager.h"
#include "gui/chartLib/chartgeometry.h"
#include "ui_cwtimeaxisscrollbar.h"

#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <cstdlib>
#include <deque>

class CWTimeAxisScrollBarPrivate {
public:
    QColor backgroundColor{8, 41, 144};
    QColor tickColor{135, 196, 222};
    QColor crossHairColor{0, 150, 255};
    int timeStep = 100;
    int minTime = 0;
    int maxTime = 0;
    int minorTickInterval = 1000;
    int majorTickInterval = 5000;
    int minorTickLength = 10;
    int majorTickLength = 20;
    int timeSpan = 0;
    int endTime = 0;
    // -1 means no cross-hair; paintEvent tests crossHairPos >= 0 for both the cross-hair box and
    // the label choice.
    int crossHairPos = -1;
    bool edgeTriggerEnabled = false;
    bool pressed = false;
    bool scrollEnabled = false;
    bool triggerRowsShown = true;
    mutable QMutex marksLock;
    // Each trigger's marks, oldest first: new ones join at the back, those
    // older than kMarkHistoryMs leave at the front. A deque gives back the
    // room of what leaves, so a trigger that fires for days holds ten
    // minutes of marks (a QList cut at the front lets its pointer array
    // creep to several times that).
    QMap<int, std::deque<TriggerMark>> triggerMarks;  // guarded by marksLock
    // A second label goes at each time divisible by this; 0 or less gives no labels at all.
    int labelInterval = 2000;
};

namespace {

// Used both for the width of a minute box and for the left-edge test in drawTicksAndLabels.
constexpr int kMinuteBoxWidth = 41;
constexpr int kMinuteBoxHeight = 14;

void drawMinuteBox(QPainter& p, const CWTimeAxisScrollBarPrivate& d, int x, int minutes)
{
    const QRect box(x, 0, kMinuteBoxWidth, kMinuteBoxHeight);
    p.fillRect(box, d.tickColor);
    p.setPen(d.backgroundColor);
    p.drawText(box, Qt::AlignCenter, CWTimeAxisScrollBar::minuteText(minutes));
}

void drawTicksAndLabels(QPainter& p, const CWTimeAxisScrollBarPrivate& d, const ChartColumns& g,
                        const QList<CWTimeAxisScrollBar::TimeLabel>& labels, int width, int height, int fh)
{
    int x = width - 1;
    int t = d.endTime;
    // k counts the steps left before x moves one column; it starts from chartFirstCountdown, as in
    // timeLabels, so ticks and labels fall on the same columns.
    int k = chartFirstCountdown(d.endTime, d.timeStep, g.step);
    while (x > 0 && t >= 0) {
        // A major time takes only the major tick: with intervals 5000 and 1000, t = 10000 gets one
        // 2 px tick of majorTickLength and no minor tick.
        if (d.majorTickInterval > 0 && t % d.majorTickInterval == 0) {
            p.setPen(QPen(d.tickColor, 2));
            p.drawLine(x, 0, x, d.majorTickLength);
        } else if (d.minorTickInterval > 0 && t % d.minorTickInterval == 0) {
            p.setPen(QPen(d.tickColor, 1));
            p.drawLine(x, 0, x, d.minorTickLength);
        }
        t -= d.timeStep;
        if (--k == 0) {
            k = g.step;
            x -= g.pxPerCol;
        }
    }
    int boxLeft = width;
    for (const CWTimeAxisScrollBar::TimeLabel& label : labels) {
        p.setPen(d.tickColor);
        p.drawText(CWTimeAxisScrollBar::secondLabelBox(label.x, width, height, fh), Qt::AlignCenter,
                   QString::number(label.seconds % 60));
        if (label.minuteBox) {
            const int bx = CWTimeAxisScrollBar::minuteBoxLeft(label.x, width);
            boxLeft = std::min(boxLeft, bx);
            drawMinuteBox(p, d, bx, label.seconds / 60);
        }
    }
    // The time line goes on beyond the left edge: name its minute there.
    if (t >= 0 && boxLeft > kMinuteBoxWidth)
        drawMinuteBox(p, d, 0, ((t + d.timeStep) / 1000) / 60);
}

void drawCrossHairTime(QPainter& p, const CWTimeAxisScrollBarPrivate& d, const ChartColumns& g, int width, int height,
                       int fh)
{
    int x = width - 1;
    int t = d.endTime;
    int k = g.step;
    // Same walk with k starting at g.step: with g.step 2 and pxPerCol 3, times 1000 and 900 share
    // x = width-1 and 800 moves to width-4; it stops at the first column within one column width
    // of crossHairPos.
    while (x > 0 && t >= 0 && std::abs(x - d.crossHairPos) >= g.pxPerCol) {
        t -= d.timeStep;
        if (--k == 0) {
            k = g.step;
            x -= g.pxPerCol;
        }
    }
    if (x <= 0 || t < 0)
        return;
    const QString text = CWTimeAxisScrollBar::crossHairText(t);
    const int bw = p.fontMetrics().horizontalAdvance(text) + 10;
    const int bh = fh + 10;
    // The box is centred on the column but clamped inside the bar, and its line runs from the top
    // down to the box.
    int bx = x - bw / 2;
    if (bx < 0)
        bx = 0;
    if (bx + bw > width - 1)
        bx = width - 1 - bw;
    const int by = height - bh + 3;
    const QRect box(bx, by, bw, bh);
    p.fillRect(box, d.crossHairColor);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
    p.setPen(d.crossHairColor);
    p.drawLine(x, 0, x, by - 1);
}

// One trigger row: a bar over every run of columns at which it fired.
void drawTriggerRow(QPainter& p, const CWTimeAxisScrollBarPrivate& d, const ChartColumns& g, int width,
                    const std::deque<TriggerMark>& marks, const QColor& color, int rowTop, int rowH)
{
    bool runOpen = false;
    int start = 0;
    int end = 0;
    // start is the run's rightmost x and end its leftmost; a run of one column (w 0 or 1) gets a 5
    // px bar centred on end, a run from 99 to 96 fills 96..98.
    const auto closeRun = [&] {
        if (!runOpen)
            return;
        runOpen = false;
        const int w = std::abs(start - end);
        if (w <= 1)
            p.fillRect(end - 2, rowTop, 5, rowH, color);
        else
            p.fillRect(end, rowTop, w, rowH, color);
    };
    int i = int(marks.size()) - 1;
    int x = width - 1;
    int t = d.endTime;
    int k = g.step;
    while (x > 0 && t >= 0 && i >= 0) {
        // Marks are oldest first, so the search runs backwards from the newest and i only ever
        // falls; each column costs no rescan from the end.
        while (i >= 0 && marks[i].timeMs != t)
            --i;
        if (i < 0)
            i = 0;  // the oldest mark ends the walk after this column
        if (marks[i].state) {
            if (!runOpen) {
                runOpen = true;
                start = x;
            }
            end = x;
        } else {
            closeRun();
        }
        // A run is also closed at the oldest mark and at the last step before x would reach the
        // left edge (k == 1 means x moves after this step).
        if (i == 0 || (k == 1 && x - g.pxPerCol <= 0))
            closeRun();
        // The matched mark cannot match an older time, so the next search starts below it.
        --i;
        t -= d.timeStep;
        if (--k == 0) {
            k = g.step;
            x -= g.pxPerCol;
        }
    }
    closeRun();
}

}  // namespace

CWTimeAxisScrollBar::CWTimeAxisScrollBar(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent), ui(new Ui::CWTimeAxisScrollBar),
      d(std::make_unique<CWTimeAxisScrollBarPrivate>())
{
    ui->setupUi(this);
    // The face is fully repainted each time, by QScrollBar and then, when not scrolling, by the
    // background fill, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_StaticContents);
    QFont f = font();
    f.setPixelSize(12);
    // The 12 px font sets fh, which sizes the label and cross-hair boxes.
    setFont(f);
}

CWTimeAxisScrollBar::~CWTimeAxisScrollBar()
{
    // ui is a raw owned pointer; d is freed by its unique_ptr.
    delete ui;
}

void CWTimeAxisScrollBar::setTimeStep(int ms)
{
    d->timeStep = ms;
}
int CWTimeAxisScrollBar::getTimeStep() const
{
    return d->timeStep;
}
void CWTimeAxisScrollBar::setMinTime(int ms)
{
    d->minTime = ms;
}
int CWTimeAxisScrollBar::getMinTime() const
{
    return d->minTime;
}
void CWTimeAxisScrollBar::setMaxTime(int ms)
{
    d->maxTime = ms;
}
int CWTimeAxisScrollBar::getMaxTime() const
{
    return d->maxTime;
}
void CWTimeAxisScrollBar::setMinorTickInterval(int ms)
{
    d->minorTickInterval = ms;
}
int CWTimeAxisScrollBar::getMinorTickInterval() const
{
    return d->minorTickInterval;
}
void CWTimeAxisScrollBar::setMajorTickInterval(int ms)
{
    d->majorTickInterval = ms;
}
int CWTimeAxisScrollBar::getMajorTickInterval() const
{
    return d->majorTickInterval;
}
void CWTimeAxisScrollBar::setLabelInterval(int ms)
{
    d->labelInterval = ms;
}
int CWTimeAxisScrollBar::getLabelInterval() const
{
    return d->labelInterval;
}
void CWTimeAxisScrollBar::setMinorTickLength(int px)
{
    d->minorTickLength = px;
}
int CWTimeAxisScrollBar::getMinorTickLength() const
{
    return d->minorTickLength;
}
void CWTimeAxisScrollBar::setMajorTickLength(int px)
{
    d->majorTickLength = px;
}
int CWTimeAxisScrollBar::getMajorTickLength() const
{
    return d->majorTickLength;
}
void CWTimeAxisScrollBar::setEndTime(int ms)
{
    d->endTime = ms;
}
int CWTimeAxisScrollBar::getEndTime() const
{
    return d->endTime;
}
void CWTimeAxisScrollBar::setTimeSpan(int ms)
{
    d->timeSpan = ms;
}
int CWTimeAxisScrollBar::getTimeSpan() const
{
    return d->timeSpan;
}
void CWTimeAxisScrollBar::setCrossHairPos(int x)
{
    d->crossHairPos = x;
}
int CWTimeAxisScrollBar::getCrossHairPos() const
{
    return d->crossHairPos;
}
void CWTimeAxisScrollBar::setBackgroundColor(QColor c)
{
    d->backgroundColor = c;
}
QColor CWTimeAxisScrollBar::getBackgroundColor() const
{
    return d->backgroundColor;
}
void CWTimeAxisScrollBar::setTickColor(QColor c)
{
    d->tickColor = c;
}
QColor CWTimeAxisScrollBar::getTickColor() const
{
    return d->tickColor;
}
void CWTimeAxisScrollBar::setCrossHairColor(QColor c)
{
    d->crossHairColor = c;
}
QColor CWTimeAxisScrollBar::getCrossHairColor() const
{
    return d->crossHairColor;
}
void CWTimeAxisScrollBar::setEdgeTriggerEnabled(bool enabled)
{
    d->edgeTriggerEnabled = enabled;
}
bool CWTimeAxisScrollBar::isEdgeTriggerEnabled() const
{
    return d->edgeTriggerEnabled;
}
void CWTimeAxisScrollBar::setScrollEnabled(bool enabled)
{
    d->scrollEnabled = enabled;
}
bool CWTimeAxisScrollBar::isScrollEnabled() const
{
    return d->scrollEnabled;
}

QList<CWTimeAxisScrollBar::TimeLabel> CWTimeAxisScrollBar::timeLabels(int width) const
{
    QList<TimeLabel> labels;
    const ChartColumns g = chartColumns(d->timeSpan, d->timeStep, width);
    if (!g.valid || d->labelInterval <= 0)
        return labels;
    int x = width - 1;
    int t = d->endTime;
    int k = chartFirstCountdown(d->endTime, d->timeStep, g.step);
    // Example: labelInterval 2000, t = 120000 gives seconds 120 with a minute box, drawn as "0"
    // over a box reading "00:02".
    while (x > 0 && t >= 0) {
        if (t % d->labelInterval == 0) {
            const int s = t / 1000;
            labels.append(TimeLabel{x, s, s % 60 == 0});
        }
        t -= d->timeStep;
        if (--k == 0) {
            k = g.step;
            x -= g.pxPerCol;
        }
    }
    return labels;
}

QRect CWTimeAxisScrollBar::secondLabelBox(int x, int width, int height, int fontHeight)
{
    // Centred under its column, but never cut by an edge of the bar: a
    // label at the right edge ("28") would otherwise show only its "2".
    constexpr int kBoxWidth = 22;
    // The max(0, ...) keeps the clamp's upper bound at or above its lower one when the bar is
    // narrower than the box, which std::clamp requires; the box then starts at 0.
    const int left = std::clamp(x - kBoxWidth / 2, 0, std::max(0, width - kBoxWidth));
    // The box overhangs the bottom by 3 px, as the cross-hair box does.
    return QRect(left, height - (fontHeight + 10) + 3, kBoxWidth, fontHeight + 10);
}

int CWTimeAxisScrollBar::minuteBoxLeft(int x, int width)
{
    // x - 20 puts the 41 px box about centred on its column.
    return std::clamp(x - 20, 0, std::max(0, width - kMinuteBoxWidth));
}

QString CWTimeAxisScrollBar::minuteText(int minutes)
{
    // 125 minutes gives "02:05".
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

QString CWTimeAxisScrollBar::crossHairText(int timeMs)
{
    const int s = timeMs / 1000;
    const int m = s / 60;
    // 3723456 ms gives s 3723 and m 62, so "01:02:03.4"; the last digit is tenths of a second.
    return QString::asprintf("%02d:%02d:%02d.%01d", m / 60, m % 60, s % 60, (timeMs / 100) % 10);
}

QColor CWTimeAxisScrollBar::markColor(int row)
{
    static const QColor kColors[10] = {{255, 0, 0, 95},   {255, 255, 0, 95}, {0, 255, 0, 95},   {0, 255, 255, 95},
                                       {255, 0, 255, 95}, {255, 170, 0, 95}, {0, 130, 255, 95}, {255, 200, 255, 95},
                                       {20, 200, 0, 95},  {190, 0, 255, 95}};
    // abs keeps a negative row inside the table; every colour has alpha 95, so ticks under a bar
    // stay visible.
    return kColors[std::abs(row) % 10];
}

void CWTimeAxisScrollBar::setTriggerRowsShown(bool shown)
{
    d->triggerRowsShown = shown;
    // Hiding or showing rows changes which face is painted, so repaint at once.
    update();
}

QList<int> CWTimeAxisScrollBar::triggerEvents() const
{
    // An empty list makes paintEvent show ticks and makes updateTriggerMarks store nothing.
    return d->triggerRowsShown ? DataManager::getInstance()->getAlarmEventList() : QList<int>();
}

void CWTimeAxisScrollBar::updateTriggerMarks(QMap<int, QList<TriggerMark>>& marks, bool replace)
{
    const QList<int> events = triggerEvents();
    if (events.isEmpty())
        return;
    const QList<TriggerMark> first = marks.value(events.first());
    // No events, or no marks for the first event, leaves the stored marks untouched even when
    // replace is set.
    if (first.isEmpty())
        return;
    // The cutoff is taken from the first event's newest mark and applied to every event's marks,
    // computed in 64 bits so the subtraction cannot overflow: newest 900000 drops all marks before
    // 300000.
    const qint64 oldest = qint64(first.last().timeMs) - kMarkHistoryMs;
    QMutexLocker locker(&d->marksLock);
    // Replacing copies every key of marks; appending adds only the current events' marks.
    if (replace) {
        d->triggerMarks.clear();
        for (auto it = marks.cbegin(); it != marks.cend(); ++it)
            d->triggerMarks[it.key()].assign(it.value().cbegin(), it.value().cend());
    } else {
        for (int event : events) {
            const QList<TriggerMark> fresh = marks.value(event);
            std::deque<TriggerMark>& kept = d->triggerMarks[event];
            kept.insert(kept.end(), fresh.cbegin(), fresh.cend());
        }
    }
    // Marks are oldest first, so trimming the front stops at the first mark inside the window.
    for (std::deque<TriggerMark>& kept : d->triggerMarks)
        while (!kept.empty() && qint64(kept.front().timeMs) < oldest)
            kept.pop_front();
}

void CWTimeAxisScrollBar::clearTriggerMarks()
{
    QMutexLocker locker(&d->marksLock);
    d->triggerMarks.clear();
}

QMap<int, QList<TriggerMark>> CWTimeAxisScrollBar::triggerMarks() const
{
    QMutexLocker locker(&d->marksLock);
    QMap<int, QList<TriggerMark>> copy;
    for (auto it = d->triggerMarks.cbegin(); it != d->triggerMarks.cend(); ++it) {
        QList<TriggerMark>& list = copy[it.key()];
        // Copied under the lock so a caller never sees a deque while it is being appended or
        // trimmed.
        list.reserve(int(it->size()));
        for (const TriggerMark& mark : *it)
            list.append(mark);
    }
    return copy;
}

void CWTimeAxisScrollBar::paintEvent(QPaintEvent* event)
{
    // QScrollBar paints first; without scrolling its face is then covered by the background.
    QScrollBar::paintEvent(event);
    const int width = this->width();
    const int height = this->height();
    QPainter p(this);
    if (!d->scrollEnabled)
        p.fillRect(0, 0, width, height, d->backgroundColor);
    const int fh = p.fontMetrics().height();
    const ChartColumns g = chartColumns(d->timeSpan, d->timeStep, width);
    if (!g.valid)
        return;
    const QList<int> events = triggerEvents();
    // Only events numbered below kMaxTriggerRows count towards rows.
    int rows = 0;
    for (int e : events)
        if (e < kMaxTriggerRows)
            ++rows;
    rows = std::min(rows, kMaxTriggerRows);

    if (d->pressed || d->crossHairPos >= 0 || rows == 0)
        drawTicksAndLabels(p, *d, g, timeLabels(width), width, height, fh);
    if (d->crossHairPos >= 0)
        drawCrossHairTime(p, *d, g, width, height, fh);
    if (rows == 0)
        return;

    // Held for the rest of the paint, while the rows read the deques.
    QMutexLocker locker(&d->marksLock);
    static const std::deque<TriggerMark> kNoMarks;
    // Rows share the height evenly: 40 px and 3 rows give 13 px rows with a 12 px label font; any
    // remainder stays empty at the bottom.
    const int rowH = height / rows;
    QFont labelFont = font();
    labelFont.setPixelSize(std::max(1, rowH - 1));
    // Row labels show when pressed and cross-hair are both on or both off, and are hidden while
    // only one of them is.
    const bool showLabels = (d->pressed && d->crossHairPos >= 0) || (!d->pressed && d->crossHairPos < 0);
    int rowTop = 0;
    for (int r = 0; r < rows; ++r) {
        const int e = events[r];
        const auto marks = d->triggerMarks.constFind(e);
        drawTriggerRow(p, *d, g, width, marks != d->triggerMarks.cend() ? *marks : kNoMarks, markColor(r), rowTop,
                       rowH);
        p.setPen(QPen(Qt::darkGray, 1));
        p.drawLine(0, rowTop, width, rowTop);
        if (showLabels) {
            p.save();
            p.setFont(labelFont);
            p.setPen(Qt::white);
            // The event index is shown counting from 1.
            p.drawText(QRect(5, rowTop + 1, width - 5, rowH), Qt::AlignLeft | Qt::AlignTop, QString::number(e + 1));
            p.restore();
        }
        rowTop += rowH;
    }
}

void CWTimeAxisScrollBar::mousePressEvent(QMouseEvent* event)
{
    d->pressed = true;
    // Passed on only in scroll mode, so a live bar never moves its slider.
    if (d->scrollEnabled)
        QScrollBar::mousePressEvent(event);
    // The pressed flag switches the face to ticks and labels, so repaint.
    update();
}

void CWTimeAxisScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    d->pressed = false;
    if (d->scrollEnabled)
        QScrollBar::mouseReleaseEvent(event);
    // Repaint to return to the trigger rows once pressed is cleared.
    update();
}
