#pragma once

#include <QWidget>

class QLabel;

// The normal chart page (page 1 of the visualization page's stack). This build is its stand-in: it keeps the interface the visualization page drives, tracks whether acquisition would run, and offers buttons for the page's other views; the chart panels come with the chart pages.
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
