#pragma once

#include <QWidget>

class QLabel;

// The power chart page (page 1 of the visualization page's stack, under the normal chart page). This build gives it its interface: the signals and operations the visualization page uses, a flag for whether acquisition would run, and buttons for the page's other views; the power charts come with the power-monitoring pages.
// GUI thread only.
class CWPowerVisualizationChart : public QWidget {
    Q_OBJECT
public:
    explicit CWPowerVisualizationChart(QWidget* parent = nullptr);

    void initialize();
    void initFragment();
    void startDrawing();
    void restartDAQThread();
    void resetDAQThread();
    bool isDAQActive() const { return m_daqActive; }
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
    QLabel* m_title;  // child
    bool m_daqActive = false;
    bool m_triggerEnabled = false;
    bool m_edgeTriggerEnabled = false;
};
