#pragma once

#include "gui/cwpageplaceholder.h"
#include "rawcandata.h"

namespace Ui {
class CWPageVisualization;
}

// The visualization page: presets, charts, raw CAN view and alarms.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageVisualization : public CWPagePlaceholder {
    Q_OBJECT
public:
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
    void canLeaveAlarmPage();
    void startLastVisualization();
    void startPwrLastVisualization();
    void startDaqThread();

    int frameCount() const { return m_frames; }
    // The inner stack index and the acquisition state the back button reads.
    void setInnerState(int stackIndex, bool daqActive)
    {
        m_stackIndex = stackIndex;
        m_daqActive = daqActive;
    }

public slots:
    void retranslate() override;
    void transmitDataSlot(RawCanData data);

signals:
    void reqChangePage(EN_PAGES enPage);
    void captureRequest();
    void reqSendDbcList();
    void reqSendPwrDbcList();
    void deliverTriggerData(quint8 data);

private:
    Ui::CWPageVisualization* ui;  // owned
    int m_frames = 0;
    int m_stackIndex = 0;
    bool m_daqActive = false;
};
