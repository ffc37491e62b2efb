/*
 * Runs the normal chart page: it pulls the acquisition thread's queued points into the chart
 * fragment on a draw timer, keeps the time bar's range, scale and trigger marks in step with the
 * fragment, and handles the menu, value-axis popup, view modes and stored layouts. The thread
 * reports through a queued connection to dataAcquired, which turns fired events into toasts,
 * engine reports, beeps, spaced-out screenshots and comma-separated trigger-log lines. Pending log
 * lines are written when a minute has passed since the first of them, from dataAcquired or the
 * single-shot flush timer. Playing reloads the charts from the thread's history, and pausing hands
 * the time bar to the user. History and live queues are read and emptied under the thread's locks,
 * always history first.
 */
#include "gui/visualization/cwvisualizationchart.h"

#include "datahub/datamanager.h"
#include "gui/images/chart/chartresources.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "gui/visualization/cwchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "services/orva.h"
#include "services/viewerlog.h"
#include "platform/device_paths.h"
#include "ui_cwvisualizationchart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

// One row per time-scale index, in the order the dial cycles through them. The same index picks
// the column of kDrawIntervals.
const ChartTimeScale CWVisualizationChart::kTimeScales[kTimeScaleCount] = {
    {10000, 5000, 1000, 1000},     {30000, 10000, 2000, 2000},    {60000, 15000, 5000, 5000},
    {120000, 30000, 10000, 10000}, {180000, 30000, 10000, 15000}, {300000, 60000, 20000, 20000},
};

namespace {

// Draw-timer intervals by recorded signal count (rows: up to 5, 10, 15, more) and time-scale index.
constexpr int kDrawIntervals[4][CWVisualizationChart::kTimeScaleCount] = {
    {100, 200, 200, 300, 400, 500},
    {125, 200, 300, 400, 500, 600},
    {200, 600, 600, 700, 900, 1000},
    {250, 700, 700, 800, 1000, 1100},
};

// Size of the zeroed buffer ORVA::getRecordFileName fills with a log file name.
constexpr int kRecordFileNameBytes = 128;
// Trigger-log names that already exist are passed over, at most this many.
constexpr int kMaxLogNameTries = 100000;

// The names the alarm page shows for the edges and the hold-time units; the
// information box of a fired trigger uses them in the same words.
const char* const kEdgeNames[] = {
    QT_TRANSLATE_NOOP("CWVisualizationAlarm", "OnTrue"), QT_TRANSLATE_NOOP("CWVisualizationAlarm", "OnFalse"),
    QT_TRANSLATE_NOOP("CWVisualizationAlarm", "OnChange"), QT_TRANSLATE_NOOP("CWVisualizationAlarm", "Disable")};
// Indexed by an event's durationUnit 0..2, in the same order as kUnitFactors.
const char* const kUnitSuffixes[] = {QT_TRANSLATE_NOOP("CWVisualizationAlarm", "msec"),
                                     QT_TRANSLATE_NOOP("CWVisualizationAlarm", "sec"),
                                     QT_TRANSLATE_NOOP("CWVisualizationAlarm", "min")};
// The time-scale label: the number and its unit's smaller letters.
constexpr int kTimeNumberPoints = 12;
// Point sizes of the dial label: the number is drawn larger than its unit.
constexpr int kTimeUnitPoints = 9;
// Milliseconds per duration unit. For example, durationVal 3 with unit 1 gives a hold time of 3 *
// 1000 = 3000 ms in the log.
constexpr int kUnitFactors[] = {1, 1000, 60000};

// Set when the chart count changed or the power charts drew: the next
// normal draw reloads every history (shared by all pages).
bool g_refreshOnNextDraw = false;

// Milliseconds since the first call. The static timer is started once, on that first call, and the
// default clock behind now() uses it.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

}  // namespace

// The thread is the process-wide instance and is not owned. The clock and beeper default to the
// real ones, and tests replace them through setClock and setBeeper.
CWVisualizationChart::CWVisualizationChart(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWVisualizationChart), m_daq(ChartDAQThread::getInstance()), m_clock(monotonicMs),
      m_beep(&ORVA::beep)
{
    zav::gui::initChartResources();
    ui->setupUi(this);
    // The thread's list of fired events crosses threads through a queued connection, which needs
    // QList<int> registered as a meta type.
    qRegisterMetaType<QList<int>>("triggeredKeyList");
    // Queued, so dataAcquired always runs in the GUI thread no matter which thread emits.
    connect(m_daq, &ChartDAQThread::dataAcquired, this, &CWVisualizationChart::dataAcquired, Qt::QueuedConnection);

    // Both popups cover the whole page and stay hidden until a value axis or the menu button is
    // pressed.
    m_valueAxisPopup = new CWValueAxisPressedPopup(this);
    m_valueAxisPopup->setGeometry(0, 0, width(), height());
    m_valueAxisPopup->hide();
    connectValueAxisPopup(m_valueAxisPopup, this);

    m_menuPopup = new CWChartMenuPopup(this);
    m_menuPopup->setGeometry(0, 0, width(), height());
    m_menuPopup->hide();
    connectChartMenu(m_menuPopup, this);

    connect(ui->btnTimeScale, &QPushButton::clicked, this, &CWVisualizationChart::btnTimeScaleClicked);
    // The scroll bar is only draggable while paused, and it starts in play mode.
    ui->timeAxisScroll->setScrollEnabled(false);
    ui->timeAxisScroll->setTimeStep(ChartDAQThread::kTickMs);
    connect(ui->timeAxisScroll, &QScrollBar::valueChanged, this, &CWVisualizationChart::scrollMoved);
    connect(ui->chkPlay, &QCheckBox::clicked, this, &CWVisualizationChart::togglePausePlay);
    ui->chkPlay->setChecked(true);
    connect(ui->btnMenu, &QPushButton::clicked, this, &CWVisualizationChart::btnMenuClicked);

    connect(&m_drawTimer, &QTimer::timeout, this, &CWVisualizationChart::drawGraph);
    m_valueAxisTimer.setInterval(kValueAxisRefreshMs);
    connect(&m_valueAxisTimer, &QTimer::timeout, this, &CWVisualizationChart::updateValueAxis);
    // The flush timer only bounds how long lines can wait. writeTriggeredLog stops it, and a
    // failed write restarts it.
    m_logFlushTimer.setSingleShot(true);
    m_logFlushTimer.setInterval(int(kLogFlushMs));
    connect(&m_logFlushTimer, &QTimer::timeout, this, &CWVisualizationChart::flushTriggeredLog);

    connect(ui->panChartFragment, &CWVisualizationChartFragment::crossHairPosChangedSignal, this,
            &CWVisualizationChart::updateCrossHaisPos);
    connect(ui->panChartFragment, &CWVisualizationChartFragment::valueAxisPressedSignal, this,
            &CWVisualizationChart::valueAxisPressed);
    connect(ui->panChartFragment, &CWVisualizationChartFragment::nmrChartChanged, this,
            &CWVisualizationChart::nmrChartChanged);

    // The widget is not yet visible here, so togglePausePlay leaves the draw timers off.
    // startDrawing starts them.
    m_timeScaleIdx = kDefaultTimeScale;
    changeTimeScale(kDefaultTimeScale);
    togglePausePlay(ui->chkPlay->isEnabled());
    m_logStart = -1;
}

// Writes any pending trigger lines before the ui is freed.
CWVisualizationChart::~CWVisualizationChart()
{
    // Lines still pending reach the disk at shutdown.
    if (!m_triggerLog.isEmpty())
        writeTriggeredLog();
    delete ui;
}

void CWVisualizationChart::retranslate()
{
    ui->retranslateUi(this);
    ui->panChartFragment->retranslate();
    m_menuPopup->retranslate();
    m_valueAxisPopup->retranslate();
    // Re-renders the dial label so its SEC/MIN unit is in the new language.
    applyTimeScale(m_timeScaleIdx);
}

CWVisualizationChartFragment* CWVisualizationChart::fragment() const
{
    return ui->panChartFragment;
}

CWTimeAxisScrollBar* CWVisualizationChart::timeAxis() const
{
    return ui->timeAxisScroll;
}

// ---------------------------------------------------------------------------
// Operations of the container

void CWVisualizationChart::initialize()
{
    // Stops the draw timers and returns the page to its default state: play mode, default scale
    // and view, and closed popups.
    m_daq->reset();
    setDrawTimersActive(false);
    ui->panChartFragment->initialize();
    ui->panChartFragment->setCrossHairMode(false);
    ui->panChartFragment->setRawPanTimersActive(false);
    ui->chkPlay->setChecked(true);
    ui->timeAxisScroll->setScrollEnabled(false);
    // The time bar starts afresh with the fragment: no mark of this run stays.
    ui->timeAxisScroll->clearTriggerMarks();
    m_timeScaleIdx = kDefaultTimeScale;
    applyTimeScale(m_timeScaleIdx);
    toggleViewMode(VIEW_MODE_DEFAULT);
    m_menuPopup->closeMenu();
    m_menuPopup->initialize();
    m_valueAxisPopup->hide();
    // With no capture start, fired triggers take no screenshots until startDrawing sets it again.
    m_captureStart = -1;
    // Lines collected in the previous run are written out rather than carried into the new one.
    if (m_logStart >= 0 || !m_triggerLog.isEmpty())
        writeTriggeredLog();
}

void CWVisualizationChart::closePopups()
{
    m_menuPopup->closeMenu();
    hideValueAxisPopup();
    ui->panChartFragment->closeMenus();
}

void CWVisualizationChart::initFragment()
{
    ui->panChartFragment->initFragment(true);
}

void CWVisualizationChart::startDrawing()
{
    // The stored triggers of the preset fire from the launch on, as after a
    // save on the alarm page: a restart keeps them armed.
    setTriggerEnabled(hasArmedEvent(DataManager::getInstance()->getAlarmSetting()));
    m_daq->setActive(true);
    applyTimeScale(m_timeScaleIdx);
    setDrawTimersActive(true);
    ui->panChartFragment->setRawPanTimersActive(true);
    ui->panChartFragment->updateRawDataPanels();
    // The first automatic screenshot can come only after kCaptureGapMs (5000 ms) from this moment.
    m_captureStart = now();
}

void CWVisualizationChart::restartDAQThread()
{
    // reset() runs whether or not the thread is running, and start() is called only if it is not
    // already running.
    m_daq->reset();  // waits for a tick under way
    if (!m_daq->isRunning())
        m_daq->start();
}

void CWVisualizationChart::resetDAQThread()
{
    m_daq->resetPolicyTriggerStates();
    m_daq->resetPolicyTime();
}

// Returns true at the first event that is enabled and has a non-empty expression. An empty event
// list gives false.
bool CWVisualizationChart::hasArmedEvent(const _STAlarmPreset& settings)
{
    for (const _STAlarmSetting& event : settings.events)
        if (event.enabled && !event.expr.isEmpty())
            return true;
    return false;
}

bool CWVisualizationChart::isDAQActive() const
{
    return m_daq->isActive();
}

void CWVisualizationChart::setTriggerEnabled(bool enabled)
{
    m_triggerEnabled = enabled;
    m_daq->setTriggerEnabled(enabled);
    // Turning triggers off also removes the marks already drawn on the time bar.
    if (!enabled)
        ui->timeAxisScroll->clearTriggerMarks();
}

void CWVisualizationChart::setEdgeTriggerEnabled(bool enabled)
{
    m_edgeTriggerEnabled = enabled;
    ui->timeAxisScroll->setEdgeTriggerEnabled(enabled);
}

void CWVisualizationChart::setDrawTimersActive(bool on)
{
    if (on) {
        m_drawTimer.start();
        m_valueAxisTimer.start();
    } else {
        m_drawTimer.stop();
        m_valueAxisTimer.stop();
    }
}

// ---------------------------------------------------------------------------
// Time scale, drawing, pause and scrolling

int CWVisualizationChart::getDrawInterval(int index) const
{
    // Out-of-range indices log and give -1. applyTimeScale's callers check the index or use a
    // valid stored one.
    if (index < 0 || index >= kTimeScaleCount) {
        qDebug() << __FILE__ << __LINE__ << "CWVisualizationChart::getDrawInterval"
                 << "index error";
        return -1;
    }
    return drawIntervalFor(m_daq->getHistoryKeyCount(), index);
}

// No range check: the index must be 0..kTimeScaleCount-1.
int CWVisualizationChart::drawIntervalFor(int signalCount, int index)
{
    // Up to 5 signals use row 0, 6..10 row 1, 11..15 row 2, and more row 3. For example, 12
    // signals at index 1 give kDrawIntervals[2][1] = 600 ms.
    const int row = signalCount > 15 ? 3 : signalCount > 10 ? 2 : signalCount > 5 ? 1 : 0;
    return kDrawIntervals[row][index];
}

QString CWVisualizationChart::timeScaleLabel(int index)
{
    // The number and its unit, both whole inside the 49 x 19 label.
    const ChartTimeScale& scale = kTimeScales[index];
    // Spans under a minute are shown in whole seconds, others in whole minutes. For example, a
    // span of 30000 shows "30" with SEC, and 120000 shows "2" with MIN.
    const bool seconds = scale.span < 60000;
    const QString unit = seconds ? tr("SEC") : tr("MIN");
    return QStringLiteral("<span style=\" font-size:%1pt;\">%2</span><span style=\" font-size:%3pt;\">%4</span>")
        .arg(kTimeNumberPoints)
        .arg(seconds ? scale.span / 1000 : scale.span / 60000)
        .arg(kTimeUnitPoints)
        .arg(unit.toHtmlEscaped());
}

QString CWVisualizationChart::triggerInfoText(int event, const QString& edge, const QString& duration,
                                              const QString& expression)
{
    // The three strings are filled in one multi-argument arg() call, so a '%' inside the edge,
    // duration or expression is not taken as a placeholder.
    return tr("No.%1\nEdge : %2, Duration : %3\n%4").arg(event).arg(edge, duration, expression);
}

void CWVisualizationChart::btnTimeScaleClicked()
{
    // Cycles through the scales and wraps from the last index back to 0.
    changeTimeScale((m_timeScaleIdx + 1) % kTimeScaleCount);
}

void CWVisualizationChart::changeTimeScale(int timeScaleIdx)
{
    if (timeScaleIdx < 0 || timeScaleIdx >= kTimeScaleCount)
        return;
    // The chosen scale is kept, so the dial and the paused scroll use it too.
    m_timeScaleIdx = timeScaleIdx;
    applyTimeScale(timeScaleIdx);
}

void CWVisualizationChart::applyTimeScale(int timeScaleIdx)
{
    const ChartTimeScale& scale = kTimeScales[timeScaleIdx];
    ui->labTime->setText(timeScaleLabel(timeScaleIdx));
    // The draw interval also depends on how many signals the thread records at this moment.
    m_drawTimer.setInterval(getDrawInterval(timeScaleIdx));
    ui->panChartFragment->setTimeScale(scale.majorTick, scale.minorTick, scale.span);
    refreshTimeAxis(false);
}

void CWVisualizationChart::refreshTimeAxis(bool keepRange)
{
    // Every value comes from the fragment, so setTimeScale must run before this, as applyTimeScale
    // does.
    const int span = ui->panChartFragment->getTimeSpan();
    // The newest time on the chart: its end while it runs ahead of the
    // newest point (no value for a while), else the newest point.
    const int maxTime = std::max(ui->panChartFragment->getMaxTime(), ui->panChartFragment->getEndTime());
    const int minTime = ui->panChartFragment->getMinTime();
    // keepRange is true only from scrollMoved while paused, so the range is not reset under the
    // user's finger.
    if (!keepRange)
        updateScrollRange(span, maxTime);
    updateTimeAxis(span, maxTime, minTime);
    // Taken and emptied in one critical section: a mark the thread records
    // in between is neither lost nor drawn twice.
    QMap<int, QList<TriggerMark>> marks;
    m_daq->lockLiveTriggerMarks();
    marks = m_daq->getLiveTriggerMarks();
    m_daq->clearLiveTriggerMarks();
    m_daq->unlockLiveTriggerMarks();
    ui->timeAxisScroll->updateTriggerMarks(marks, false);
    ui->timeAxisScroll->update();
}

void CWVisualizationChart::updateScrollRange(int span, int maxTime)
{
    setTimeBarRange(ui->timeAxisScroll, m_daq->getLastLiveTime(), kHistoryWindowMs, span, maxTime);
}

void CWVisualizationChart::updateTimeAxis(int span, int maxTime, int minTime)
{
    // Finds the scale row whose span equals the fragment's span. If no row matches, the bar keeps
    // its old scale and only a debug line is written.
    const ChartTimeScale* row = nullptr;
    for (const ChartTimeScale& s : kTimeScales)
        if (s.span == span)
            row = &s;
    if (!row) {
        qDebug() << __FILE__ << __LINE__ << "CWVisualizationChart::updateTimeAxis"
                 << ", time scale error";
        return;
    }
    setTimeBarScale(ui->timeAxisScroll, *row, minTime, maxTime, ui->panChartFragment->getEndTime());
}

void CWVisualizationChart::drawGraph()
{
    // Only the chart in front feeds from the live queue. The one behind drops its points and marks
    // itself to rebuild from the history when it comes back.
    if (m_inFront) {
        m_daq->setLiveUpdate(true);
        // Rebuilds from the whole history before appending new points, for example after the chart
        // count changed.
        if (g_refreshOnNextDraw)
            GraphDataRefresh();
        ui->panChartFragment->updateChartData();
        refreshTimeAxis(false);
        // The flag is cleared for every page once any page in front has drawn.
        g_refreshOnNextDraw = false;
    } else {
        ui->panChartFragment->clearSeriesPoints();
        m_daq->setLiveUpdate(false);
        g_refreshOnNextDraw = true;
    }
}

void CWVisualizationChart::GraphDataRefresh()
{
    // The history already holds every queued point and mark: drop the queues
    // in the same critical sections, or the next draw would append them
    // twice. Lock order as in a tick: history, then the queue. The marks
    // come back too: those of a time the chart was behind the other one or
    // paused reached only the history.
    QMap<int, QList<ChartPoint>> history;
    m_daq->lockHistory();
    history = m_daq->getHistoryData();
    m_daq->lockLiveData();
    for (auto it = m_daq->getLiveData().begin(); it != m_daq->getLiveData().end(); ++it)
        it.value().clear();
    m_daq->unlockLiveData();
    m_daq->unlockHistory();
    // The history is copied under the lock and loaded into the charts after the locks are
    // released.
    loadGraphData(history);

    QMap<int, QList<TriggerMark>> marks;
    m_daq->lockTriggerMarkHistory();
    marks = m_daq->getTriggerMarkHistory();
    m_daq->lockLiveTriggerMarks();
    m_daq->clearLiveTriggerMarks();
    m_daq->unlockLiveTriggerMarks();
    m_daq->unlockTriggerMarkHistory();
    // Unlike refreshTimeAxis, which passes the live marks with false, this passes the whole mark
    // history with true.
    ui->timeAxisScroll->updateTriggerMarks(marks, true);
}

void CWVisualizationChart::loadGraphData(const QMap<int, QList<ChartPoint>>& history)
{
    ui->panChartFragment->loadChartData(history);
}

void CWVisualizationChart::updateValueAxis()
{
    ui->panChartFragment->updateValueAxes();
}

void CWVisualizationChart::drawControls()
{
    updateValueAxis();
    drawGraph();
}

void CWVisualizationChart::togglePausePlay(bool isChecked)
{
    // Play: the queue restarts and the charts reload from the history, because points recorded
    // while paused reached only the history.
    if (isChecked) {
        ui->timeAxisScroll->setScrollEnabled(false);
        m_daq->setLiveUpdate(true);
        GraphDataRefresh();
        ui->panChartFragment->setCrossHairMode(false);
    } else {
        // Pause: the live queue stops growing, and the user scrolls and reads values with the
        // crosshair.
        ui->timeAxisScroll->setScrollEnabled(true);
        m_daq->setLiveUpdate(false);
        ui->panChartFragment->setCrossHairMode(true);
    }
    // Timers follow play/pause only while the page is shown, so a hidden page never starts
    // drawing.
    if (isVisible())
        setDrawTimersActive(isChecked);
    drawControls();
}

void CWVisualizationChart::scrollMoved(int position)
{
    // The scroll position is the window's start. For example, position 40000 with a 30000 span
    // puts the chart's end at 70000.
    if (ui->timeAxisScroll->isScrollEnabled())
        ui->panChartFragment->setEndTime(position + kTimeScales[m_timeScaleIdx].span);
    // While the draw timer runs it refreshes the bar itself.
    if (!m_drawTimer.isActive())
        refreshTimeAxis(true);
}

void CWVisualizationChart::updateCrossHaisPos(int x)
{
    ui->timeAxisScroll->setCrossHairPos(x);
    ui->timeAxisScroll->update();
}

// ---------------------------------------------------------------------------
// Menu, popup, view modes and layouts

void CWVisualizationChart::leaveChartPage()
{
    emit leave();
}

void CWVisualizationChart::showPresetPage()
{
    emit showPreset();
}

void CWVisualizationChart::moveRawCanPage()
{
    emit rawCanView();
}

void CWVisualizationChart::moveAlarmSettingPage()
{
    emit alarmSetting();
}

void CWVisualizationChart::capture()
{
    emit captureRequest();
}

void CWVisualizationChart::captureByUser()
{
    emit userCaptureRequest();
}

void CWVisualizationChart::splitChart()
{
    ui->panChartFragment->splitChart();
}

void CWVisualizationChart::btnMenuClicked()
{
    m_menuPopup->setBeepText(DataManager::getInstance()->getAlarmSetting().enabled);
    m_menuPopup->setNormalMenuLayout();
    m_menuPopup->show();
    m_menuPopup->raise();
}

void CWVisualizationChart::nmrChartChanged(int nmrChart)
{
    // Full screen is offered only while at least one chart exists. Any change in the chart count
    // makes the next draw reload the history.
    m_menuPopup->setFullScreenEnabled(nmrChart != 0);
    g_refreshOnNextDraw = true;
}

void CWVisualizationChart::toggleScreenMode(bool isFullScreen)
{
    if (isFullScreen) {
        // Full screen always shows chart 0. Leaving it restores the normal layout.
        ui->panChartFragment->setFullScreenChart(0);
    } else {
        ui->panChartFragment->setFullScreenChart(CWVisualizationChartFragment::kNoFullScreen);
        ui->panChartFragment->updateChartLayout();
    }
}

void CWVisualizationChart::toggleViewMode(EN_VIEW_MODE mode)
{
    ui->panChartFragment->setViewMode(mode);
    // Graph-only mode hides the button panel and widens the time bar to the graph-only width.
    const bool graphsOnly = mode == VIEW_MODE_GRAPH;
    ui->panButtons->setVisible(!graphsOnly);
    ui->timeAxisScroll->resize(graphsOnly ? CWChart::kGraphOnlyWidth : CWChart::kGraphWidth,
                               ui->timeAxisScroll->height());
    drawControls();
}

void CWVisualizationChart::toggleBeepMode()
{
    toggleChartAlarmBeep();
}

void CWVisualizationChart::updateLayoutInfo(int layoutIdx, bool isSave)
{
    // Only stored layouts 1..3 are accepted, and any other index does nothing.
    if (layoutIdx < EN_LAYOUT_STORED_1 || layoutIdx > EN_LAYOUT_STORED_3)
        return;
    if (isSave) {
        ui->panChartFragment->saveLayout(layoutIdx);
        return;
    }
    // Loading copies the stored layout into the current one, rebuilds the fragment from it, and
    // saves the result as current.
    ChartStore& store = DataManager::getInstance()->chart(ChartKind::Normal);
    const QString preset = store.getPresetName();
    const ChartLayout layout = store.getLayoutTypeInfo(preset, EN_LAYOUT_TYPE(layoutIdx));
    store.setLayoutTypeInfo(preset, EN_LAYOUT_CURRENT, layout, false);
    ui->panChartFragment->initFragment(false);
    ui->panChartFragment->saveLayout(EN_LAYOUT_CURRENT);
}

void CWVisualizationChart::valueAxisPressed(QPoint pos, int axisKey, CWChart* pChart)
{
    if (!pChart)
        return;
    // The pressed axis and chart stay selected until the popup is hidden. The scale actions below
    // act on that selection.
    m_axisKey = axisKey;
    m_axisChart = pChart;
    m_valueAxisPopup->setButtonState(pChart->isAutoScale(axisKey), pChart->isScaleChanged(axisKey),
                                     pChart->isAutoScaleOnly(axisKey));
    m_valueAxisPopup->setPopupPos(pos);
    m_valueAxisPopup->show();
    m_valueAxisPopup->raise();
}

void CWVisualizationChart::hideValueAxisPopup()
{
    m_valueAxisPopup->hide();
    // Clearing the selection makes any later popup action a no-op.
    m_axisKey = -1;
    m_axisChart = nullptr;
}

void CWVisualizationChart::autoScale()
{
    if (m_axisChart && m_axisKey >= 0)
        m_axisChart->setAutoScale(m_axisKey, !m_axisChart->isAutoScale(m_axisKey));
    hideValueAxisPopup();
}

void CWVisualizationChart::scaleToFit()
{
    if (m_axisChart && m_axisKey >= 0)
        m_axisChart->scaleToFit(m_axisKey);
    hideValueAxisPopup();
}

void CWVisualizationChart::scaleUp()
{
    if (m_axisChart && m_axisKey >= 0)
        m_axisChart->scaleUp(m_axisKey);
    hideValueAxisPopup();
}

void CWVisualizationChart::scaleDown()
{
    if (m_axisChart && m_axisKey >= 0)
        m_axisChart->scaleDown(m_axisKey);
    hideValueAxisPopup();
}

void CWVisualizationChart::defaultScale()
{
    if (m_axisChart && m_axisKey >= 0)
        m_axisChart->defaultScale(m_axisKey);
    hideValueAxisPopup();
}

// ---------------------------------------------------------------------------
// Triggers and the trigger log

QString CWVisualizationChart::expressionText(const _STAlarmSetting& event, bool policy) const
{
    // Expression items of this type carry a signal key and are replaced by the signal's name.
    // Every other item is written as its own text.
    constexpr int kSignalItem = 2;
    DataManager* hub = DataManager::getInstance();
    // The preset's events name the signals of the normal chart's preset,
    // whichever chart is shown.
    ChartStore& normal = hub->chart(ChartKind::Normal);
    // Policy events name their signals through the data hub, so no graph table is fetched for
    // them.
    const QMap<int, GraphInfo> graphs = policy ? QMap<int, GraphInfo>()
                                               : normal.getPresetGraphInfo(normal.getPresetName());
    QString text;
    for (const _ExprItem& item : event.expr) {
        QString part;
        if (item.type == kSignalItem) {
            const int key = item.data.toInt();
            // A key missing from the graph table yields a default GraphInfo, so its part is empty.
            part = policy ? hub->getPolicySignalName(key) : graphs.value(key).signalName;
        } else {
            part = item.data.toString();
        }
        // Each part is preceded by a space, so a non-empty result starts with one and an empty
        // expression gives an empty string.
        text += QLatin1Char(' ') + part;
    }
    return text;
}

QString CWVisualizationChart::csvField(const QString& text)
{
    // Plain text is returned unchanged.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled and line breaks become spaces, so every log record stays on one
    // line. For example, a,"b" becomes "a,""b""".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    quoted.replace(QLatin1Char('\r'), QLatin1Char(' '));
    quoted.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void CWVisualizationChart::dataAcquired(QList<int> triggeredList)
{
    // Raw values refresh on every report, whether or not an event fired.
    ui->panChartFragment->updateRawDataOnlyValues();
    ui->panChartFragment->followModuleUnits();
    if (!triggeredList.isEmpty()) {
        DataManager* hub = DataManager::getInstance();
        bool beep = false;
        // The first fired event after a write starts the minute after which pending lines must be
        // written, and arms the flush timer as a backstop.
        if (m_logStart < 0) {
            m_logStart = now();
            m_logFlushTimer.start();
        }
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        _STAlarmPreset settings;
        for (int n : triggeredList) {
            // Indices from kPresetEventCount (8) up belong to the policy's settings, and lower
            // ones to the preset's.
            const bool policy = n >= kPresetEventCount;
            settings = policy ? hub->getPolicyAlarmSetting() : hub->getAlarmSetting();
            // QList::value gives a default-constructed event when the index is out of range.
            const _STAlarmSetting event = settings.events.value(n);
            const QString expr = expressionText(event, policy);
            // Unknown edge modes are shown as their number. An unknown unit gets no suffix and a
            // logged hold time of 0.
            const bool knownEdge = event.edgeMode >= 0 && event.edgeMode < 4;
            const bool knownUnit = event.durationUnit >= 0 && event.durationUnit < 3;
            const QString edge = knownEdge
                                     ? QCoreApplication::translate("CWVisualizationAlarm", kEdgeNames[event.edgeMode])
                                     : QString::number(event.edgeMode);
            const QString duration = QString::number(event.durationVal) +
                                     (knownUnit ? QCoreApplication::translate("CWVisualizationAlarm",
                                                                              kUnitSuffixes[event.durationUnit])
                                                : QString());
            const qint64 holdMs = qint64(event.durationVal) * (knownUnit ? kUnitFactors[event.durationUnit] : 0);
            // Each record holds the wall-clock time, event index, edge mode, hold time in ms and
            // the quoted expression.
            m_triggerLog +=
                QStringLiteral("%1,%2,%3,%4,%5\n").arg(time).arg(n).arg(event.edgeMode).arg(holdMs).arg(csvField(expr));
            ORVA::getInstance()->showToast(triggerInfoText(n, edge, duration, expr), 0);
            emit deliverTriggerData(quint8(n));
            // One beep per report at most, if any fired event asks for one.
            beep = beep || event.beep;
        }
        keepPendingLogWithinLimit();
        ORVA::getInstance()->restartScreenOffTimer();
        // Screenshots are taken only while the page is shown, after startDrawing, and at least
        // kCaptureGapMs apart. The gap restarts at each capture.
        if (isVisible() && m_captureStart >= 0 && now() - m_captureStart > kCaptureGapMs) {
            m_captureStart = now();
            capture();
        }
        // As the product has always done: the switch of the last event's settings gates the beep.
        if (beep && settings.enabled && m_beep)
            m_beep();
    }
    // Also runs on reports with no fired event, so pending lines are written within a minute
    // whenever the acquisition keeps reporting.
    if (m_logStart >= 0 && now() - m_logStart > kLogFlushMs)
        writeTriggeredLog();
}

QString CWVisualizationChart::triggerLogDir()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/data");
}

void CWVisualizationChart::keepPendingLogWithinLimit()
{
    // The pending text may grow to kMaxPendingLogChars before anything is dropped.
    if (m_triggerLog.size() <= kMaxPendingLogChars)
        return;
    // The file has not taken the lines for a long while: the oldest go, down
    // to three quarters of the limit at a line's end, so that this happens
    // once per many thousand lines rather than for every one.
    const int keepFrom = m_triggerLog.indexOf(QLatin1Char('\n'), m_triggerLog.size() - kMaxPendingLogChars * 3 / 4) + 1;
    // Counts the removed lines for the log message.
    const int dropped = m_triggerLog.leftRef(keepFrom).count(QLatin1Char('\n'));
    m_triggerLog.remove(0, keepFrom);
    ZLOG() << "trigger log not written:" << dropped << "oldest lines dropped";
}

void CWVisualizationChart::flushTriggeredLog()
{
    // Runs from the single-shot timer, and only if a minute is open or lines are pending.
    if (m_logStart >= 0 || !m_triggerLog.isEmpty())
        writeTriggeredLog();
}

void CWVisualizationChart::writeTriggeredLog()
{
    // The minute window closes before the write, so the next fired event opens a new one even when
    // this write fails.
    m_logStart = -1;
    m_logFlushTimer.stop();
    if (m_triggerLog.isEmpty())
        return;
    const QString folder = triggerLogDir();
    QDir().mkpath(folder);
    // Names restart at 0 with every program start: pass over those an
    // earlier run left, never replace them.
    QString path;
    // Each try asks for a new name and takes the first one with no existing file. After
    // kMaxLogNameTries taken names, path stays empty.
    for (int i = 0; i < kMaxLogNameTries; ++i) {
        // Zeroed on every try, so the name is always NUL-terminated within the buffer.
        char name[kRecordFileNameBytes] = {};
        ORVA::getRecordFileName(name, true);
        const QString candidate = folder + QLatin1Char('/') + QString::fromLatin1(name);
        if (!QFile::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    QFile file(path);
    // NewOnly also fails if a file of that name appeared after the exists check, so an existing
    // file is never overwritten.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly)) {
        qDebug() << __FILE__ << __LINE__ << "CWVisualizationChart::writeTriggeredLog"
                 << "trigger file open failed";
        // The lines stay pending and are tried again a minute later.
        m_logFlushTimer.start();
        return;
    }
    QTextStream out(&file);
    out << m_triggerLog;
    out.flush();
    file.close();
    // Pending lines are cleared only when the whole write succeeded. Otherwise they stay and the
    // flush timer tries again.
    if (file.error() == QFileDevice::NoError)
        m_triggerLog.clear();
    else
        m_logFlushTimer.start();
}
