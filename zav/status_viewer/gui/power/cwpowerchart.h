#pragma once

#include "gui/visualization/cwchart.h"

#include <QList>
#include <QMap>

class ChartPowerDAQThread;

// How one power chart signal is displayed: the same record as the ordinary
// charts' (range, axis steps, unit, colours).
using PwrChartSignalInfo = ChartSignalInfo;

// One power chart panel: the ordinary chart panel (graph, three value-axis
// strips, raw-data rows) fed by the power acquisition thread, which delivers
// a value, a minimum and a maximum list per signal. A panel that draws the
// band shows each signal between its minimum and maximum.
//
// Points are taken from the thread's new-point lists under the thread's lock,
// which is released before the series change under the graph's lock;
// the two are never held together. GUI thread only.
class CWPowerChart : public CWChart {
    Q_OBJECT
public:
    // Points older than the kept ten minutes are dropped in batches of this
    // much time (the graph draws only the window, so they are never seen).
    static constexpr int kTrimSlackMs = 10000;

    explicit CWPowerChart(QWidget* parent = nullptr);

    // Whether the panel's generic data steps draw the min/max band.
    void setBandDrawn(bool withBand) { m_withBand = withBand; }
    bool isBandDrawn() const { return m_withBand; }

    // Takes the new points of the panel's signals and follows them with the
    // end time as CWChart::followLive does (to liveEndMs, or to the newest
    // point taken when it is kNotLive), keeping ten minutes before it (up to
    // kTrimSlackMs more).
    void drawPowerData(bool withBand, int liveEndMs);
    void drawPowerData(bool withBand) { drawPowerData(withBand, liveEndTime()); }
    // Takes the new points without moving the end time or trimming (the
    // view is scrolled back).
    void appendPowerData(bool withBand);
    // Rebuild every series from history lists copied from the thread (a key
    // missing from a map is added to it with an empty list); the value axes
    // follow the rebuilt series.
    void loadValueHistory(QMap<int, QList<ChartPoint>>& values);
    void loadPowerHistory(QMap<int, QList<ChartPoint>>& values, QMap<int, QList<ChartPoint>>& mins,
                          QMap<int, QList<ChartPoint>>& maxs, bool withBand);

    // The power acquisition thread's newest sample time while it feeds the
    // power charts live, else kNotLive.
    int liveEndTime() const override;
    void followLive(int liveEndMs) override { drawPowerData(m_withBand, liveEndMs); }
    void appendChartData() override { appendPowerData(m_withBand); }

    // The power pages' names for the panel's per-signal operations.
    bool isSeriesAutoScale(int key) const { return isAutoScale(key); }
    bool isSeriesScaleChanged(int key) const { return isScaleChanged(key); }
    bool getSeriesAutoScaleOnly(int key) const { return isAutoScaleOnly(key); }
    void setSeriesAutoScale(int key, bool on) { setAutoScale(key, on); }
    void toggleSeriesVisible(int key) { toggleSeriesVisibleState(key); }
    void refreshAll() { refreshSelection(); }
    void setRawPanelHidden(bool hidden) { setRawDataPanelHidden(hidden); }
    void updateRawPanel() { updateRawDataPanel(); }
    void setRawPanTimerRunning(bool on) { setRawPanTimerActive(on); }

private:
    // Moves the new points into the series; follow: end time (endMs, or the
    // newest point taken when it is kNotLive) and trimming.
    void takePowerPoints(bool withBand, bool follow, int endMs);

    ChartPowerDAQThread* m_pwr;  // not owned
    bool m_withBand = false;
};
