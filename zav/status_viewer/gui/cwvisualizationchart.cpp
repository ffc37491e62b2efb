/*
 * Lays out the normal chart page the same way as the power chart page: a title over three buttons
 * whose clicks are re-emitted as showPreset, rawCanView and alarmSetting. Acquisition calls go to
 * the thread that ChartDAQThread::getInstance() returns. Whether acquisition is active is asked of
 * that thread rather than kept here. initFragment and writeTriggeredLog do nothing.
 */
#include "gui/cwvisualizationchart.h"

#include "gui/chartLib/chartdaqthread.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Uses the same placement as the power chart's buttons: each is 142 wide at y 497, and x 20, 185
// and 350 leave 23 pixels between them.
QPushButton* addButton(QWidget* parent, const char* objectName, int x)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setGeometry(x, 497, 142, 43);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: 0px; color: rgb(20, 20, 20); "
                       "background-image: url(:/images/visualization/signal_preset/btn_normal.png); } "
                       "QPushButton:pressed { color: rgb(255, 255, 255); "
                       "background-image: url(:/images/visualization/signal_preset/btn_press.png); }"));
    return button;
}

}  // namespace

CWVisualizationChart::CWVisualizationChart(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_daq(ChartDAQThread::getInstance())
{
    setStyleSheet(QStringLiteral("CWVisualizationChart { background-image: url(:/images/common/common_bg.png); }"));
    // Needed for the style sheet's background image to paint on a plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    m_title->setGeometry(0, 0, 1024, 480);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: #d8dee9; font-size: 28px; background: transparent;"));
    connect(addButton(this, "btnPreset", 20), &QPushButton::clicked, this, &CWVisualizationChart::showPreset);
    connect(addButton(this, "btnRawCan", 185), &QPushButton::clicked, this, &CWVisualizationChart::rawCanView);
    connect(addButton(this, "btnAlarm", 350), &QPushButton::clicked, this, &CWVisualizationChart::alarmSetting);
    // Runs last because it looks the buttons up by object name.
    retranslate();
}

void CWVisualizationChart::retranslate()
{
    m_title->setText(tr("Chart"));
    findChild<QPushButton*>(QStringLiteral("btnPreset"))->setText(tr("Preset"));
    findChild<QPushButton*>(QStringLiteral("btnRawCan"))->setText(tr("Raw CAN"));
    findChild<QPushButton*>(QStringLiteral("btnAlarm"))->setText(tr("Trigger"));
}

bool CWVisualizationChart::isDAQActive() const
{
    return m_daq->isActive();
}

void CWVisualizationChart::initialize()
{
    // initialize() and resetDAQThread() make the same reset call on the thread.
    m_daq->reset();
}

void CWVisualizationChart::initFragment() {}

void CWVisualizationChart::startDrawing()
{
    m_daq->setActive(true);
}

void CWVisualizationChart::restartDAQThread()
{
    // Starts the thread only when it is not already running, so a repeated call does not start it
    // again.
    if (!m_daq->isRunning())
        m_daq->start();
}

void CWVisualizationChart::resetDAQThread()
{
    m_daq->reset();
}

void CWVisualizationChart::writeTriggeredLog() {}

void CWVisualizationChart::setTriggerEnabled(bool enabled)
{
    // The flag is kept here for isTriggerEnabled() and also passed to the thread; the edge trigger
    // below is kept only here.
    m_triggerEnabled = enabled;
    m_daq->setTriggerEnabled(enabled);
}

void CWVisualizationChart::setEdgeTriggerEnabled(bool enabled)
{
    m_edgeTriggerEnabled = enabled;
}
