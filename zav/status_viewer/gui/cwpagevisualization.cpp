/*
 * Builds the visualization page's generated form and answers the main window's operations. Each
 * operation is reported through noteCall under its own name, two of them also return inner state,
 * and incoming CAN frames are only counted.
 */
#include "gui/cwpagevisualization.h"

#include "ui_cwpagevisualization.h"

CWPageVisualization::CWPageVisualization(QWidget* parent)
    : CWPagePlaceholder(PAGE_VISUALIZATION, parent), ui(new Ui::CWPageVisualization)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageVisualization::~CWPageVisualization()
{
    delete ui;
}

void CWPageVisualization::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageVisualization::transmitDataSlot(RawCanData data)
{
    // The frame's contents are dropped; only the count that frameCount() reads grows.
    Q_UNUSED(data)
    ++m_frames;
}

void CWPageVisualization::updatePresets()
{
    noteCall(QStringLiteral("updatePresets"));
}

void CWPageVisualization::clearVisualizationData()
{
    noteCall(QStringLiteral("clearVisualizationData"));
}

void CWPageVisualization::resetCharts()
{
    noteCall(QStringLiteral("resetCharts"));
}

// Returns 0 until showChartStack() or setInnerState() changes the index.
int CWPageVisualization::currentStackIndex()
{
    noteCall(QStringLiteral("currentStackIndex"));
    return m_stackIndex;
}

void CWPageVisualization::savePresets()
{
    noteCall(QStringLiteral("savePresets"));
}

// Stays false unless setInnerState() sets it; no operation in this file changes it.
bool CWPageVisualization::isDaqActive()
{
    noteCall(QStringLiteral("isDaqActive"));
    return m_daqActive;
}

void CWPageVisualization::showChartStack()
{
    noteCall(QStringLiteral("showChartStack"));
    // The next currentStackIndex() returns 1 until setInnerState() sets another index.
    m_stackIndex = 1;
}

void CWPageVisualization::closeChartPage()
{
    noteCall(QStringLiteral("closeChartPage"));
}

void CWPageVisualization::canLeaveAlarmPage()
{
    noteCall(QStringLiteral("canLeaveAlarmPage"));
}

void CWPageVisualization::startLastVisualization()
{
    noteCall(QStringLiteral("startLastVisualization"));
}

void CWPageVisualization::startPwrLastVisualization()
{
    noteCall(QStringLiteral("startPwrLastVisualization"));
}

void CWPageVisualization::startDaqThread()
{
    noteCall(QStringLiteral("startDaqThread"));
}
