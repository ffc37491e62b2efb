#pragma once

#include "datahub/chartkind.h"
#include "gui/shell/en_pages.h"
#include "gui/shell/ipage.h"
#include "datahub/rawcandata.h"

#include <QList>

class CWPowerVisualizationChart;
class CWVisualizationAlarm;
class CWVisualizationCanView;
class CWVisualizationChart;
class CWVisualizationPreset;

namespace Ui {
class CWPageVisualization;
}

// Page 9: the visualization feature's four views behind one stack, whose
// index the main window's back navigation reads:
//   0 the preset page, where signals are put together into presets
//   1 the chart pages: the power chart under the normal chart, the one of
//     DataManager::getChartMode showing (0 normal, 1 power)
//   2 the raw CAN view
//   3 the alarm (trigger) setting page
// It switches between them, starts a chart from a preset and relays its
// views' requests to the main window: page changes, screenshots, the chosen
// signal lists and fired trigger events for the engine.
//
// GUI thread only.
class CWPageVisualization : public IPage {
    Q_OBJECT
public:
    enum StackIndex : int {
        kStackPreset = 0,
        kStackChart = 1,
        kStackCanView = 2,
        kStackAlarm = 3,
    };

    explicit CWPageVisualization(QWidget* parent = nullptr);
    ~CWPageVisualization() override;

    void updatePresets();
    void clearVisualizationData();
    void resetCharts();
    int currentStackIndex();
    void savePresets();
    bool isDaqActive();
    void showChartStack();
    void closeChartPage();
    bool canLeaveAlarmPage();
    void startLastVisualization();
    void startPwrLastVisualization();
    void startDaqThread();

    // Frames the live-data link handed to this page since start.
    int frameCount() const { return m_frames; }

    CWVisualizationPreset* presetPage() const;
    CWVisualizationChart* chartPage() const;
    CWPowerVisualizationChart* powerChartPage() const;
    CWVisualizationCanView* canView() const;
    CWVisualizationAlarm* alarmPage() const;

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

    void transmitDataSlot(RawCanData data);
    void showPresetPage();
    void launchChartPage();
    void leaveChartPage();
    void rawCanPage();
    void alarmSettingPage();
    void leaveAlarmPage();
    void triggerSettingChanged(bool enabled);
    void edgeTriggerSettingChanged(bool enabled);
    void captureSlot();
    void getTriggerData(quint8 evtNum);
    void reqDbcListToZav();
    void reqPwrDbcListToZav();
    void leavePwrChartPage();

signals:
    void reqChangePage(EN_PAGES enPage);
    void deliverTriggerData(quint8 evtNum);
    void captureRequest();
    // A screenshot asked for from a chart menu (the main window tells where
    // it went).
    void userCaptureRequest();
    void reqSendDbcList();
    void reqSendPwrDbcList();

private:
    bool isPowerMode() const;
    // The chart that the current mode shows.
    ChartKind shownChartKind() const;
    // Starts the shown chart on the hub's chosen signals of its preset.
    void launchShownChart();
    void stopShownChart();
    // The shown chart, when clearVisualizationData() stopped it, starts again
    // with its preset, or stays stopped when the preset is gone.
    void relaunchStoppedChart();
    void resetAlarmPage();

    Ui::CWPageVisualization* ui;  // owned
    int m_frames = 0;
    // clearVisualizationData() emptied the trees and the hub's presets and
    // triggers; the next entry reads them from the files again.
    bool m_sourcesCleared = false;
    // The charts that clearVisualizationData() stopped while they acquired;
    // each comes back at the next entry in its own mode.
    QList<ChartKind> m_stoppedCharts;
};
