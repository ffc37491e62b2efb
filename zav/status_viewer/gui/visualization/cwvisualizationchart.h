#pragma once

#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/visualization/chartpagewiring.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class CWChart;
class CWChartMenuPopup;
class CWValueAxisPressedPopup;
class CWVisualizationChartFragment;
class CWTimeAxisScrollBar;

namespace Ui {
class CWVisualizationChart;
}

// The normal chart page (page 1 of the visualization page's stack): the
// chart fragment, the time bar, play/pause, the time-scale dial and the
// menu. It pulls the acquisition thread's new points into the charts on
// its draw timer, handles the chart menu, the value-axis popup, the view
// modes and stored layouts, and turns fired triggers into toasts, beeps,
// screenshots, engine reports and the trigger log. While it plays, the time
// bar runs with the thread's clock from the launch on, values or none; a
// launch starts it at 0. GUI thread only.
class CWVisualizationChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeScaleCount = 6;
    static constexpr int kDefaultTimeScale = 1;
    static constexpr int kValueAxisRefreshMs = 500;
    static constexpr int kHistoryWindowMs = 600000;
    static constexpr qint64 kCaptureGapMs = 5000;
    static constexpr qint64 kLogFlushMs = 60000;
    static constexpr int kPresetEventCount = 8;  // events 0..7 are the preset's, 8.. the policy's
    // While the trigger log cannot be written its lines wait, up to this
    // many characters (some 10,000 lines); beyond that the oldest make room,
    // and the log says how many.
    static constexpr int kMaxPendingLogChars = 512 * 1024;
    static const ChartTimeScale kTimeScales[kTimeScaleCount];

    explicit CWVisualizationChart(QWidget* parent = nullptr);
    ~CWVisualizationChart() override;

    void initialize();
    // Closes every menu and popup of the page (the container calls it when
    // the page is left: none outlives it).
    void closePopups();
    void initFragment();
    void startDrawing();
    void restartDAQThread();
    void resetDAQThread();
    bool isDAQActive() const;
    ChartDAQThread* daqThread() const { return m_daq; }
    void writeTriggeredLog();
    void setTriggerEnabled(bool enabled);
    void setEdgeTriggerEnabled(bool enabled);
    bool isTriggerEnabled() const { return m_triggerEnabled; }
    bool isEdgeTriggerEnabled() const { return m_edgeTriggerEnabled; }
    void retranslate();

    // Whether a trigger setting holds an event that can fire: enabled, with
    // an expression.
    static bool hasArmedEvent(const _STAlarmPreset& settings);

    int getDrawInterval(int index) const;
    // Shared with the power chart page: the draw-timer interval for a
    // number of recorded signals and a valid time-scale index, and the
    // dial's rich-text label of a time-scale index.
    static int drawIntervalFor(int signalCount, int index);
    static QString timeScaleLabel(int index);
    // The information box of a fired trigger, in the language shown: the
    // event's number, edge, hold time and expression.
    static QString triggerInfoText(int event, const QString& edge, const QString& duration, const QString& expression);
    int timeScaleIndex() const { return m_timeScaleIdx; }
    QString pendingTriggerLog() const { return m_triggerLog; }
    // The folder the trigger logs go to (application folder + "/data").
    static QString triggerLogDir();
    // One comma-separated field, quoted when it holds a comma, quote or line break.
    static QString csvField(const QString& text);
    // Test seams: the monotonic clock (ms) behind the capture and log timers, and the beeper.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setBeeper(std::function<void()> beeper) { m_beep = std::move(beeper); }
    // Pending trigger-log lines reach the disk this long after the first of
    // them at the latest, whether or not the acquisition reports again
    // (kLogFlushMs; tests shorten it).
    void setLogFlushInterval(int ms) { m_logFlushTimer.setInterval(ms); }
    bool isLogFlushPending() const { return m_logFlushTimer.isActive(); }

    CWVisualizationChartFragment* fragment() const;
    CWTimeAxisScrollBar* timeAxis() const;
    CWChartMenuPopup* menuPopup() const { return m_menuPopup; }
    CWValueAxisPressedPopup* valueAxisPopup() const { return m_valueAxisPopup; }
    bool isDrawing() const { return m_drawTimer.isActive(); }
    int drawTimerInterval() const { return m_drawTimer.interval(); }
    // Whether this chart is the one the visualization page shows; the page
    // says so whenever it is entered. Only the chart in front draws: the one
    // behind empties its panels and stops its live feed (its thread keeps
    // the history), and rebuilds from the history when it is in front again.
    void setInFront(bool front) { m_inFront = front; }
    bool isInFront() const { return m_inFront; }

signals:
    void deliverTriggerData(quint8 evtNum);
    void leave();
    void rawCanView();
    void alarmSetting();
    void showPreset();
    void captureRequest();
    // The menu's capture button: a screenshot the user asked for and is
    // told about (captureRequest() is the silent one of fired triggers).
    void userCaptureRequest();

public slots:
    void leaveChartPage();
    void showPresetPage();
    void moveRawCanPage();
    void moveAlarmSettingPage();
    void btnMenuClicked();
    void btnTimeScaleClicked();
    void changeTimeScale(int timeScaleIdx);
    void togglePausePlay(bool isChecked);
    void scrollMoved(int position);
    void autoScale();
    void scaleToFit();
    void scaleUp();
    void scaleDown();
    void defaultScale();
    void toggleBeepMode();
    void toggleViewMode(EN_VIEW_MODE mode);
    void updateLayoutInfo(int layoutIdx, bool isSave);
    void capture();
    void captureByUser();
    void splitChart();
    void toggleScreenMode(bool isFullScreen);
    void nmrChartChanged(int nmrChart);
    void updateCrossHaisPos(int x);
    void valueAxisPressed(QPoint pos, int axisKey, CWChart* pChart);
    void drawControls();
    void drawGraph();
    void updateValueAxis();
    void GraphDataRefresh();
    void dataAcquired(QList<int> triggeredList);

private:
    void applyTimeScale(int timeScaleIdx);
    void setDrawTimersActive(bool on);
    void refreshTimeAxis(bool keepRange);
    void updateScrollRange(int span, int maxTime);
    void updateTimeAxis(int span, int maxTime, int minTime);
    void loadGraphData(const QMap<int, QList<ChartPoint>>& history);
    void hideValueAxisPopup();
    void flushTriggeredLog();
    void keepPendingLogWithinLimit();
    QString expressionText(const _STAlarmSetting& event, bool policy) const;
    qint64 now() const { return m_clock(); }

    Ui::CWVisualizationChart* ui;               // owned
    ChartDAQThread* m_daq;                      // the process-wide thread, not owned
    QTimer m_drawTimer;                         // drawGraph
    QTimer m_valueAxisTimer;                    // updateValueAxis, 500 ms
    CWValueAxisPressedPopup* m_valueAxisPopup;  // child
    CWChartMenuPopup* m_menuPopup;              // child
    QString m_triggerLog;                       // pending trigger-log lines
    qint64 m_captureStart = -1;                 // -1: invalid
    qint64 m_logStart = -1;                     // -1: invalid
    int m_timeScaleIdx = kDefaultTimeScale;
    int m_axisKey = -1;
    CWChart* m_axisChart = nullptr;
    bool m_triggerEnabled = false;
    bool m_edgeTriggerEnabled = false;
    bool m_inFront = true;  // the normal chart is the one shown at start
    std::function<qint64()> m_clock;
    std::function<void()> m_beep;

    // Single shot: writes the pending trigger log once its minute is up.
    // The acquisition wakes the page only while a chart runs or a trigger
    // fires, so without it lines could wait for the next trigger.
    QTimer m_logFlushTimer;
};
