#pragma once

#include "gui/chartLib/chartdaqthread.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRect>
#include <QScrollBar>

#include <memory>

class QMouseEvent;
class QPaintEvent;
class CWTimeAxisScrollBarPrivate;

namespace Ui {
class CWTimeAxisScrollBar;
}

// The time axis under a chart: a horizontal scroll bar that paints its own
// face with the graph's column geometry, so its columns line up with the
// graph above. Live, it shows one row per active preset trigger with a
// coloured bar where the trigger fired; while touched, with a cross-hair or
// without active triggers it shows ticks, second labels and hour:minute
// boxes, and the exact cross-hair time. In scroll mode (paused chart)
// presses and drags also move the scroll bar.
class CWTimeAxisScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // Trigger marks older than this before the newest are dropped.
    static constexpr int kMarkHistoryMs = 600000;
    // Trigger rows are drawn for at most this many preset triggers.
    static constexpr int kMaxTriggerRows = 8;

    explicit CWTimeAxisScrollBar(QWidget* parent = nullptr);
    ~CWTimeAxisScrollBar() override;

    void setTimeStep(int ms);
    int getTimeStep() const;
    void setMinTime(int ms);
    int getMinTime() const;
    void setMaxTime(int ms);
    int getMaxTime() const;
    void setMinorTickInterval(int ms);
    int getMinorTickInterval() const;
    void setMajorTickInterval(int ms);
    int getMajorTickInterval() const;
    void setLabelInterval(int ms);
    int getLabelInterval() const;
    void setMinorTickLength(int px);
    int getMinorTickLength() const;
    void setMajorTickLength(int px);
    int getMajorTickLength() const;
    void setEndTime(int ms);
    int getEndTime() const;
    void setTimeSpan(int ms);
    int getTimeSpan() const;
    void setCrossHairPos(int x);
    int getCrossHairPos() const;
    void setBackgroundColor(QColor c);
    QColor getBackgroundColor() const;
    void setTickColor(QColor c);
    QColor getTickColor() const;
    void setCrossHairColor(QColor c);
    QColor getCrossHairColor() const;
    void updateTriggerMarks(QMap<int, QList<TriggerMark>>& marks, bool replace);
    void clearTriggerMarks();
    // A copy of the stored marks (taken under the marks lock).
    QMap<int, QList<TriggerMark>> triggerMarks() const;
    void setEdgeTriggerEnabled(bool enabled);
    bool isEdgeTriggerEnabled() const;
    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const;
    // Whether the bar has trigger rows: the triggers are the normal chart's
    // preset's (on by default); the power chart's bar has none.
    void setTriggerRowsShown(bool shown);

    // One second label of the axis: its column, the seconds it names, and
    // whether it is a whole minute and gets an hour:minute box.
    struct TimeLabel {
        int x = 0;
        int seconds = 0;
        bool minuteBox = false;
    };
    // The labels from the right edge leftwards for a face of the given width.
    QList<TimeLabel> timeLabels(int width) const;

    // The box a second label is written in, for its column x: centred under
    // the column and kept whole inside the bar; and the left edge of a
    // minute box, kept whole inside it the same way.
    static QRect secondLabelBox(int x, int width, int height, int fontHeight);
    static int minuteBoxLeft(int x, int width);
    // "HH:MM" of a whole minute count, as in the minute boxes.
    static QString minuteText(int minutes);
    // "HH:MM:SS.t" of an acquisition time, as in the cross-hair box.
    static QString crossHairText(int timeMs);
    // The trigger rows' colours, by row % 10.
    static QColor markColor(int row);

signals:
    void barPressed();
    void barReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The preset triggers the bar has rows for (none while rows are off).
    QList<int> triggerEvents() const;

    Ui::CWTimeAxisScrollBar* ui;  // owned
    std::unique_ptr<CWTimeAxisScrollBarPrivate> d;
};
