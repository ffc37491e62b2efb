/*
 * Hosts the visualization views in one stack (preset page, normal chart, power chart, raw CAN
 * view, alarm page) and routes between them. The constructor ties each view's requests to the
 * page's slots, which switch the stack index or pass the request on as the page's own signals. The
 * chart mode kept by the DataManager decides which chart is shown and which one trigger settings,
 * DAQ checks and stops go to. Two pieces of state link the calls: clearVisualizationData sets
 * m_sourcesCleared and records the chart it stopped in m_stoppedCharts. The next enter then
 * reloads the stored data and relaunches that chart if its preset still exists.
 */
#include "gui/visualization/cwpagevisualization.h"

#include "datahub/datamanager.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/visualization/cwvisualizationalarm.h"
#include "gui/visualization/cwvisualizationcanview.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "gui/images/visualization/vizresources.h"
#include "services/orva.h"
#include "ui_cwpagevisualization.h"

namespace {

// Chart mode value from the DataManager that selects the power chart; any other value counts as
// the normal chart.
constexpr int kPowerChartMode = 1;

}  // namespace

CWPageVisualization::CWPageVisualization(QWidget* parent) : IPage(parent), ui(new Ui::CWPageVisualization)
{
    zav::gui::initVisualizationResources();
    ui->setupUi(this);
    // The page opens on the preset view; enter moves it to the chart view once a chart has
    // signals.
    ui->stack->setCurrentIndex(kStackPreset);

    CWVisualizationPreset* preset = presetPage();
    connect(preset, &CWVisualizationPreset::launchChart, this, &CWPageVisualization::launchChartPage);
    connect(preset, &CWVisualizationPreset::reqDbcListToZav, this, &CWPageVisualization::reqDbcListToZav);
    connect(preset, &CWVisualizationPreset::reqPwrDbcListToZav, this, &CWPageVisualization::reqPwrDbcListToZav);

    // Both chart pages report through the same slots, so capture, trigger data, raw CAN view and
    // alarm settings are handled alike. Only leave differs: the power chart returns to the power
    // manager page, the normal chart to the menu.
    CWPowerVisualizationChart* power = powerChartPage();
    connect(power, &CWPowerVisualizationChart::leave, this, &CWPageVisualization::leavePwrChartPage);
    connect(power, &CWPowerVisualizationChart::showPreset, this, &CWPageVisualization::showPresetPage);
    connect(power, &CWPowerVisualizationChart::deliverTriggerData, this, &CWPageVisualization::getTriggerData);
    connect(power, &CWPowerVisualizationChart::rawCanView, this, &CWPageVisualization::rawCanPage);
    connect(power, &CWPowerVisualizationChart::alarmSetting, this, &CWPageVisualization::alarmSettingPage);
    connect(power, &CWPowerVisualizationChart::captureRequest, this, &CWPageVisualization::captureSlot);
    connect(power, &CWPowerVisualizationChart::userCaptureRequest, this, &CWPageVisualization::userCaptureRequest);

    CWVisualizationChart* chart = chartPage();
    connect(chart, &CWVisualizationChart::leave, this, &CWPageVisualization::leaveChartPage);
    connect(chart, &CWVisualizationChart::showPreset, this, &CWPageVisualization::showPresetPage);
    connect(chart, &CWVisualizationChart::deliverTriggerData, this, &CWPageVisualization::getTriggerData);
    connect(chart, &CWVisualizationChart::rawCanView, this, &CWPageVisualization::rawCanPage);
    connect(chart, &CWVisualizationChart::alarmSetting, this, &CWPageVisualization::alarmSettingPage);
    connect(chart, &CWVisualizationChart::captureRequest, this, &CWPageVisualization::captureSlot);
    connect(chart, &CWVisualizationChart::userCaptureRequest, this, &CWPageVisualization::userCaptureRequest);

    CWVisualizationAlarm* alarm = alarmPage();
    connect(alarm, &CWVisualizationAlarm::leaveAlarmPage, this, &CWPageVisualization::leaveAlarmPage);
    connect(alarm, &CWVisualizationAlarm::triggerSettingChanged, this, &CWPageVisualization::triggerSettingChanged);
    connect(alarm, &CWVisualizationAlarm::edgeTriggerSettingChanged, this,
            &CWPageVisualization::edgeTriggerSettingChanged);

    // Brings the preset page's signal lists up to date before the page is first shown.
    updatePart();
}

CWPageVisualization::~CWPageVisualization()
{
    delete ui;
}

CWVisualizationPreset* CWPageVisualization::presetPage() const
{
    return ui->panVisualizationPreset;
}

CWVisualizationChart* CWPageVisualization::chartPage() const
{
    return ui->panVisualizationChart;
}

CWPowerVisualizationChart* CWPageVisualization::powerChartPage() const
{
    return ui->panPowerVisualizationChart;
}

CWVisualizationCanView* CWPageVisualization::canView() const
{
    return ui->panVisualizationCanView;
}

CWVisualizationAlarm* CWPageVisualization::alarmPage() const
{
    return ui->panVisualizationAlarm;
}

bool CWPageVisualization::isPowerMode() const
{
    return DataManager::getInstance()->getChartMode() == kPowerChartMode;
}

ChartKind CWPageVisualization::shownChartKind() const
{
    return isPowerMode() ? ChartKind::Power : ChartKind::Normal;
}

// ---- IPage ---------------------------------------------------------------------

void CWPageVisualization::enter(EN_PAGES)
{
    DataManager* hub = DataManager::getInstance();
    // The chart of the current mode is marked in front and the other one is not.
    chartPage()->setInFront(!isPowerMode());
    powerChartPage()->setInFront(isPowerMode());
    if (m_sourcesCleared) {
        // The data was cleared while the page was away (an ECU
        // reprogramming run, a vehicle change): the stored presets, their
        // triggers and the vehicle's signal sources come back from the files.
        hub->loadLayoutInfo();
        hub->loadAlarmInfo();
        updatePresets();
    }
    // In power mode the normal chart is hidden while the page is shown; leave shows it again.
    if (isPowerMode())
        chartPage()->hide();
    // Runs after the reload above, so a relaunch finds the presets as read back from the files.
    relaunchStoppedChart();
    // A chart with signals of either kind takes the stack to the chart view. Without an active
    // acquisition the next step sends it back to the preset view with a rebuilt tree, so the chart
    // view stays only while the shown chart is acquiring.
    if (hub->chart(ChartKind::Power).hasSignals() || hub->chart(ChartKind::Normal).hasSignals())
        ui->stack->setCurrentIndex(kStackChart);
    if (!isDaqActive()) {
        presetPage()->initPresetTree();
        if (ui->stack->currentIndex() != kStackPreset)
            ui->stack->setCurrentIndex(kStackPreset);
    }
}

void CWPageVisualization::leave()
{
    // A menu or popup left open goes with the page, so none is found open
    // when the page, or the other chart, is shown again.
    chartPage()->closePopups();
    powerChartPage()->closePopups();
    // Undoes the hide that enter does in power mode.
    if (isPowerMode())
        chartPage()->show();
}

void CWPageVisualization::retranslate()
{
    presetPage()->retranslate();
    // The other views' texts are set by code; each re-applies its own.
    canView()->retranslate();
    alarmPage()->retranslate();
    chartPage()->retranslate();
    powerChartPage()->retranslate();
}

void CWPageVisualization::updatePart()
{
    CWVisualizationPreset* preset = presetPage();
    bool changed = false;
    // The J1979 list is rebuilt only while ORVA reports it not shown; the flag is then set, so
    // later calls skip it.
    if (!ORVA::isJ1979ListShown()) {
        preset->j1979Changed = true;
        changed = preset->updateJ1979List();
        ORVA::setJ1979ListShown(true);
    }
    // Both updates run before the test below, so neither is skipped when an earlier list already
    // changed.
    const bool modulesChanged = preset->updateExtModuleList();
    const bool powerChanged = preset->updatePwrList();
    // Changed presets are saved before the tree is rebuilt from the updated lists.
    if (changed || modulesChanged || powerChanged) {
        if (preset->isPresetChanged())
            preset->savePresetAll();
        preset->initPresetTree();
    }
}

// ---- Operations for the main window ------------------------------------------------

void CWPageVisualization::updatePresets()
{
    // Clearing the flag here means the next enter does not reload the stored data again.
    m_sourcesCleared = false;
    presetPage()->updateAll();
}

void CWPageVisualization::startLastVisualization()
{
    presetPage()->launchLastPreset();
    launchChartPage();
}

void CWPageVisualization::startPwrLastVisualization()
{
    DataManager* hub = DataManager::getInstance();
    // Starting the power chart directly takes it out of the stopped list, so the next enter does
    // not relaunch it a second time. The steps match the power branch of launchShownChart, but
    // they run whatever the current mode is and leave the normal chart's visibility as it is.
    m_stoppedCharts.removeAll(ChartKind::Power);
    presetPage()->launchLastPwrPreset();
    hub->preparePwrChart();
    powerChartPage()->initialize();
    hub->loadChartSignalTable(ChartKind::Power);
    hub->resetChartValues(ChartKind::Power);
    powerChartPage()->initFragment();
    powerChartPage()->startDrawing();
}

void CWPageVisualization::startDaqThread()
{
    chartPage()->restartDAQThread();
    powerChartPage()->restartDAQThread();
}

void CWPageVisualization::clearVisualizationData()
{
    DataManager* hub = DataManager::getInstance();
    if (isDaqActive()) {
        // The chart of the current mode stops for the run (or the vehicle
        // change) and comes back at the next entry in its mode.
        stopShownChart();
        // A chart kind is recorded once, however often the data is cleared.
        if (!m_stoppedCharts.contains(shownChartKind()))
            m_stoppedCharts.append(shownChartKind());
    }
    hub->clearAlarmInfo();
    // Only the layout of the shown chart kind is cleared.
    hub->chart(shownChartKind()).clearLayoutInfo();
    presetPage()->clearSignalTree();
    presetPage()->clearPresetTree();
    presetPage()->clearPresetSignalList();
    // enter reads this flag to reload layouts, alarms and presets from the files.
    m_sourcesCleared = true;
}

int CWPageVisualization::currentStackIndex()
{
    return ui->stack->currentIndex();
}

void CWPageVisualization::closeChartPage()
{
    leaveChartPage();
}

void CWPageVisualization::savePresets()
{
    presetPage()->savePresetAll();
}

void CWPageVisualization::showChartStack()
{
    ui->stack->setCurrentIndex(kStackChart);
}

bool CWPageVisualization::isDaqActive()
{
    if (isPowerMode())
        return powerChartPage()->isDAQActive();
    return chartPage()->isDAQActive();
}

bool CWPageVisualization::canLeaveAlarmPage()
{
    return alarmPage()->requestLeave();
}

void CWPageVisualization::resetAlarmPage()
{
    alarmPage()->resetExpression();
}

void CWPageVisualization::resetCharts()
{
    DataManager* hub = DataManager::getInstance();
    // Resetting drops any pending relaunch, so the next enter starts no chart.
    m_stoppedCharts.clear();
    powerChartPage()->initialize();
    powerChartPage()->resetDAQThread();
    resetAlarmPage();
    showPresetPage();
    hub->setChartSignalTable(true);

    // The normal chart goes through the same reset steps as the power chart above.
    chartPage()->initialize();
    chartPage()->resetDAQThread();
    resetAlarmPage();
    showPresetPage();
    hub->setChartSignalTable(true);

    // The power page is shown only in power mode; the normal chart page's visibility is not
    // changed here.
    powerChartPage()->setVisible(isPowerMode());
}

// ---- Slots ----------------------------------------------------------------------------

void CWPageVisualization::transmitDataSlot(RawCanData data)
{
    // m_frames counts every frame received, whether or not the CAN view is in front.
    ++m_frames;
    canView()->addCanData(std::move(data));
}

void CWPageVisualization::showPresetPage()
{
    presetPage()->initPresetTree();
    ui->stack->setCurrentIndex(kStackPreset);
}

void CWPageVisualization::launchChartPage()
{
    launchShownChart();
    showChartStack();
}

void CWPageVisualization::launchShownChart()
{
    DataManager* hub = DataManager::getInstance();
    // A launch replaces any pending relaunch of this kind, so enter does not start it again.
    m_stoppedCharts.removeAll(shownChartKind());
    // Both branches load the signal table and reset the values before the fragment is built and
    // drawing starts. The power branch also prepares the power chart first and hides the normal
    // chart.
    if (isPowerMode()) {
        hub->preparePwrChart();
        chartPage()->hide();
        powerChartPage()->initialize();
        hub->loadChartSignalTable(ChartKind::Power);
        hub->resetChartValues(ChartKind::Power);
        powerChartPage()->initFragment();
        powerChartPage()->startDrawing();
    } else {
        chartPage()->show();
        chartPage()->initialize();
        hub->loadChartSignalTable(ChartKind::Normal);
        hub->resetChartValues(ChartKind::Normal);
        chartPage()->initFragment();
        chartPage()->startDrawing();
    }
}

void CWPageVisualization::stopShownChart()
{
    // A chart is stopped by re-initializing the page of the current mode.
    if (isPowerMode())
        powerChartPage()->initialize();
    else
        chartPage()->initialize();
}

void CWPageVisualization::relaunchStoppedChart()
{
    const ChartKind kind = shownChartKind();
    // removeAll returns how many entries it removed; zero means clearVisualizationData did not
    // stop this kind, so nothing is relaunched. Example: clearing while the power chart acquires
    // records Power; the next enter in power mode removes it (count 1) and goes on.
    if (m_stoppedCharts.removeAll(kind) == 0)
        return;
    ChartStore& chart = DataManager::getInstance()->chart(kind);
    if (chart.getPresetInfo(chart.getPresetName()).isEmpty()) {
        // Its preset went (a vehicle change removes the normal chart's): it
        // stays stopped, also when the power page's Graph button set its
        // sampling going again, and the page opens on the preset page.
        stopShownChart();
        return;
    }
    // The preset as it is stored now, edited since it last ran or not: its
    // signals, and only its, go to the engine before the chart starts, as a
    // launch from the preset page sends them.
    chart.runPreset(chart.getPresetName());
    // Each kind's DBC list request goes out on its own signal, the same two signals the preset
    // page's requests are wired to in the constructor.
    if (kind == ChartKind::Power)
        emit reqSendPwrDbcList();
    else
        emit reqSendDbcList();
    // launchShownChart removes the kind from m_stoppedCharts again, which the removeAll above has
    // already done.
    launchShownChart();
}

void CWPageVisualization::leaveChartPage()
{
    // Leaving the normal chart goes back to the menu page.
    emit reqChangePage(PAGE_MENU);
}

void CWPageVisualization::leavePwrChartPage()
{
    emit reqChangePage(PAGE_POWER_MANAGER);
}

void CWPageVisualization::rawCanPage()
{
    ui->stack->setCurrentIndex(kStackCanView);
}

void CWPageVisualization::alarmSettingPage()
{
    alarmPage()->loadAlarmPage();
    // The alarm page loads its settings before it is shown.
    ui->stack->setCurrentIndex(kStackAlarm);
}

void CWPageVisualization::leaveAlarmPage()
{
    resetAlarmPage();
    // Leaving the alarm page resets its expression and returns to the chart view, not the preset
    // view.
    showChartStack();
}

void CWPageVisualization::triggerSettingChanged(bool enabled)
{
    // Trigger settings go only to the chart of the current mode; the other chart keeps its own
    // setting.
    if (isPowerMode())
        powerChartPage()->setTriggerEnabled(enabled);
    else
        chartPage()->setTriggerEnabled(enabled);
}

void CWPageVisualization::edgeTriggerSettingChanged(bool enabled)
{
    if (isPowerMode())
        powerChartPage()->setEdgeTriggerEnabled(enabled);
    else
        chartPage()->setEdgeTriggerEnabled(enabled);
}

void CWPageVisualization::captureSlot()
{
    emit captureRequest();
}

void CWPageVisualization::getTriggerData(quint8 evtNum)
{
    emit deliverTriggerData(evtNum);
}

void CWPageVisualization::reqDbcListToZav()
{
    emit reqSendDbcList();
}

void CWPageVisualization::reqPwrDbcListToZav()
{
    emit reqSendPwrDbcList();
}
