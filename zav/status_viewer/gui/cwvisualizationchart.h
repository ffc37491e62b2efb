#pragma once

#include <QWidget>

class QLabel;
class ChartDAQThread;

// The normal chart page (page 1 of the visualization page's stack). This build is its stand-in: it keeps the interface the visualization page drives, drives the process's chart acquisition thread (reset, start, active, triggers), and offers buttons for the page's other views; the chart panels come with the chart pages.
// GUI thread only.
class CWVisualizationChart : public QWidget {
    Q_OBJECT
public:
    explicit CWVisualizationChart(QWidget* parent = nullptr);

    void initialize();
    void initFragment();
    void startDrawing();
    void restartDAQThread();
    void resetDAQThread();
    // Whether the process's chart acquisition thread is sampling.
    bool isDAQActive() const;
    ChartDAQThread* daqThread() const { return m_daq; }
    void writeTriggeredLog();
    void setTriggerEnabled(bool enabled);
    void setEdgeTriggerEnabled(bool enabled);

    bool isTriggerEnabled() const { return m_triggerEnabled; }
    bool isEdgeTriggerEnabled() const { return m_edgeTriggerEnabled; }
    void retranslate();

signals:
    void leave();
    void showPreset();
    void deliverTriggerData(quint8 evtNum);
    void rawCanView();
    void alarmSetting();
    void captureRequest();

private:
    QLabel* m_title;        // child
    ChartDAQThread* m_daq;  // the process's chart acquisition thread (joined when the application ends)
    bool m_triggerEnabled = false;
    bool m_edgeTriggerEnabled = false;
};
