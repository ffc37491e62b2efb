#pragma once

#include "gui/chartLib/menus/cwchartmenupopup.h"

#include <QList>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class ChartPowerDAQThread;
class CWChart;
class CWPowerChart;
class CWPowerVisualizationChartFragment;
class CWTimeAxisScrollBar;
class CWValueAxisPressedPopup;

namespace Ui {
class CWPowerVisualizationChart;
}

// The power chart page (page 1 of the visualization page's stack, beside the
// normal chart page, shown in chart mode 1): the power chart fragment, the
// time bar, play/pause, the time-scale dial and the chart menu. Its draw
// timer moves the power acquisition thread's new points into the value and
// min/max panels; pausing lets the user scroll through the last ten minutes.
// While it plays, the time bar runs with the thread's clock from the launch
// on, values or none; a launch starts it at 0. The raw-data-only rows take
// every sample the thread reports, shown or not. GUI thread only.
class CWPowerVisualizationChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeScale = 1;
    static constexpr int kValueAxisRefreshMs = 500;
    static constexpr int kHistoryWindowMs = 600000;

    explicit CWPowerVisualizationChart(QWidget* parent = nullptr);
    ~CWPowerVisualizationChart() override;

    // The thread the page draws from (the process-wide one).
    ChartPowerDAQThread* daqThread() const { return mDAQThread; }

    void initialize();
    // Closes every menu and popup of the page (the container calls it when
    // the page is left: none outlives it).
    void closePopups();
    void initFragment();
    void startDrawing();
    void restartDAQThread();
    void resetDAQThread();
    bool isDAQActive() const;
    void setTriggerEnabled(bool enabled);
    void setEdgeTriggerEnabled(bool enabled);
    bool isTriggerEnabled() const { return m_triggerEnabled; }
    bool isEdgeTriggerEnabled() const { return m_edgeTriggerEnabled; }
    // The power page keeps no trigger log.
    void writeTriggeredLog() {}
    void retranslate();

    int getDrawInterval(int index) const;
    int timeScaleIndex() const { return m_timeScaleIdx; }
    bool isDrawing() const { return m_drawTimer.isActive(); }
    int drawTimerInterval() const { return m_drawTimer.interval(); }
    CWPowerVisualizationChartFragment* fragment() const;
    CWTimeAxisScrollBar* timeAxis() const;
    CWChartMenuPopup* menuPopup() const { return m_menuPopup; }
    CWValueAxisPressedPopup* valueAxisPopup() const { return m_valueAxisPopup; }
    static bool isHistoryReloadPending();
    // Whether this chart is the one the visualization page shows; the page
    // says so whenever it is entered. Only the chart in front draws: the one
    // behind empties its panels and stops its live feed (its thread keeps
    // the history), and rebuilds from the history when it is in front again.
    void setInFront(bool front) { m_inFront = front; }
    bool isInFront() const { return m_inFront; }

signals:
    void leave();
    void showPreset();
    void deliverTriggerData(quint8 evtNum);
    void rawCanView();
    void alarmSetting();
    void captureRequest();
    // The menu's capture button (see CWVisualizationChart).
    void userCaptureRequest();

public slots:
    void leaveChartPage() { emit leave(); }
    void showPresetPage() { emit showPreset(); }
    void moveRawCanPage() { emit rawCanView(); }
    void moveAlarmSettingPage() { emit alarmSetting(); }
    void capture() { emit captureRequest(); }
    void captureByUser() { emit userCaptureRequest(); }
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
    void splitChart();
    void toggleScreenMode(bool isFullScreen);
    void nmrChartChanged(int nmrChart);
    void updateCrossHaisPos(int x);
    void valueAxisPressed(QPoint pos, int axisKey, CWChart* pChart);
    void drawControls();
    void drawGraph();
    void updateValueAxis();
    void dataAcquired(QList<int> triggeredList);

private:
    void updateChartSetting(int timeSpan);
    void refreshTimeAxis(bool keepScrollRange);
    void updateScrollRange(int span, int newest);
    void updateTimeAxis(int span, int newest, int oldest);
    void reloadHistory();
    void setTimersRunning(bool on);
    void hideValueAxisPopup();
    // Runs one scale operation of the pressed panel on the pressed key.
    void applyToPressedAxis(void (CWChart::*operation)(int));

    Ui::CWPowerVisualizationChart* ui;          // owned
    ChartPowerDAQThread* mDAQThread;            // not owned
    QTimer m_drawTimer;                         // drawGraph
    QTimer m_valueAxisTimer;                    // updateValueAxis, 500 ms
    CWValueAxisPressedPopup* m_valueAxisPopup;  // child
    CWChartMenuPopup* m_menuPopup;              // child
    int m_timeScaleIdx = kDefaultTimeScale;
    int m_axisKey = -1;
    CWPowerChart* m_axisChart = nullptr;
    int m_timelineEpoch = 0;  // the thread's timeline epoch the panels' points are on
    bool m_triggerEnabled = false;
    bool m_edgeTriggerEnabled = false;
    bool m_inFront = false;  // the normal chart is the one shown at start
};
