/*
 * Lays out the power chart page as a full-width title over three buttons whose clicks are
 * re-emitted as showPreset, rawCanView and alarmSetting, and keeps three flags for the
 * visualization page to read. The acquisition flag is set by startDrawing() and cleared by
 * initialize() or resetDAQThread(). The trigger setters only store their values, while
 * initFragment, restartDAQThread and writeTriggeredLog do nothing.
 */
#include "gui/cwpowervisualizationchart.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Places one button at x on the row below the title. Each button is 142 wide, so x 20, 185 and 350
// leave 23 pixels between buttons. The object name is how retranslate() finds the button again.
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

CWPowerVisualizationChart::CWPowerVisualizationChart(QWidget* parent) : QWidget(parent), m_title(new QLabel(this))
{
    setStyleSheet(
        QStringLiteral("CWPowerVisualizationChart { background-image: url(:/images/common/common_bg.png); }"));
    // Without this attribute, a plain QWidget subclass does not paint the style sheet's background
    // image.
    setAttribute(Qt::WA_StyledBackground);
    // The title fills the 480 pixels above the button row at y 497.
    m_title->setGeometry(0, 0, 1024, 480);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: #d8dee9; font-size: 28px; background: transparent;"));
    connect(addButton(this, "btnPreset", 20), &QPushButton::clicked, this, &CWPowerVisualizationChart::showPreset);
    connect(addButton(this, "btnRawCan", 185), &QPushButton::clicked, this, &CWPowerVisualizationChart::rawCanView);
    connect(addButton(this, "btnAlarm", 350), &QPushButton::clicked, this, &CWPowerVisualizationChart::alarmSetting);
    // Runs last because it looks the buttons up by object name, so they must already exist.
    retranslate();
}

void CWPowerVisualizationChart::retranslate()
{
    m_title->setText(tr("Power chart"));
    // These names must match the ones the constructor passes to addButton().
    findChild<QPushButton*>(QStringLiteral("btnPreset"))->setText(tr("Preset"));
    findChild<QPushButton*>(QStringLiteral("btnRawCan"))->setText(tr("Raw CAN"));
    findChild<QPushButton*>(QStringLiteral("btnAlarm"))->setText(tr("Trigger"));
}

void CWPowerVisualizationChart::initialize()
{
    m_daqActive = false;
}

void CWPowerVisualizationChart::initFragment() {}

void CWPowerVisualizationChart::startDrawing()
{
    m_daqActive = true;
}

void CWPowerVisualizationChart::restartDAQThread() {}

void CWPowerVisualizationChart::resetDAQThread()
{
    m_daqActive = false;
}

void CWPowerVisualizationChart::writeTriggeredLog() {}

void CWPowerVisualizationChart::setTriggerEnabled(bool enabled)
{
    m_triggerEnabled = enabled;
}

void CWPowerVisualizationChart::setEdgeTriggerEnabled(bool enabled)
{
    m_edgeTriggerEnabled = enabled;
}
