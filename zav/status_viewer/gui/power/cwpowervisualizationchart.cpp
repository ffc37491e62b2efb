/*
 * The power chart container page, built around a fragment of power chart panels fed by the
 * singleton power acquisition thread, with a time bar, a play box, a time-scale button, a chart
 * menu popup and a value-axis popup. A draw timer drives drawGraph, which draws the fragment's
 * charts, rebuilds them from the thread's history when a reload is pending, and then refreshes the
 * time bar and its trigger marks; a second timer refreshes only the value axes. The reload flag is
 * raised while the page is not in front, when the thread's timeline epoch changes or when the
 * panel count changes, and it is cleared after each in-front draw. The thread's locks are held
 * only long enough to copy or clear its lists, and the history lock is always taken before the
 * new-points lock.
 */
#include "gui/power/cwpowervisualizationchart.h"

#include "datahub/datamanager.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/images/chart/chartresources.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "gui/power/cwpowervisualizationchartfragment.h"
#include "gui/visualization/chartpagewiring.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "ui_cwpowervisualizationchart.h"

#include <QDebug>

#include <algorithm>

namespace {

// Set while the panels must be rebuilt from the thread's history at the next
// power-mode draw (after the ordinary charts drew, or the panel count changed).
bool historyReloadPending = false;

// Linear search of the shared time-scale table for the first entry with exactly this span; nullptr
// when none matches, which every caller logs and then skips its work.
const ChartTimeScale* timeScaleOfSpan(int span)
{
    for (const ChartTimeScale& s : CWVisualizationChart::kTimeScales)
        if (s.span == span)
            return &s;
    return nullptr;
}

}  // namespace

// The flag lives at file scope, so every instance of this page reads and sets the same one.
bool CWPowerVisualizationChart::isHistoryReloadPending()
{
    return historyReloadPending;
}

CWPowerVisualizationChart::CWPowerVisualizationChart(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWPowerVisualizationChart), mDAQThread(ChartPowerDAQThread::getInstance())
{
    zav::gui::initChartResources();
    ui->setupUi(this);
    // A queued connection copies its arguments, so the QList<int> argument type has to be
    // registered with the meta-type system before it can be queued.
    qRegisterMetaType<QList<int>>("triggeredKeyList");
    // Queued, so dataAcquired runs on the GUI thread however the thread emits the signal.
    connect(mDAQThread, &ChartPowerDAQThread::dataAcquired, this, &CWPowerVisualizationChart::dataAcquired,
            Qt::QueuedConnection);

    m_valueAxisPopup = new CWValueAxisPressedPopup(this);
    // Both popups are sized to the whole page at construction and stay hidden until a button or
    // axis press shows them.
    m_valueAxisPopup->setGeometry(0, 0, width(), height());
    m_valueAxisPopup->hide();
    connectValueAxisPopup(m_valueAxisPopup, this);

    m_menuPopup = new CWChartMenuPopup(this);
    m_menuPopup->setGeometry(0, 0, width(), height());
    m_menuPopup->hide();
    connectChartMenu(m_menuPopup, this);

    using Page = CWPowerVisualizationChart;
    connect(ui->btnTimeScale, &QPushButton::clicked, this, &Page::btnTimeScaleClicked);
    ui->timeAxisScroll->setScrollEnabled(false);
    ui->timeAxisScroll->setTimeStep(ChartPowerDAQThread::kTickMs);
    // The preset triggers are the normal chart's: this bar keeps its ticks and labels.
    ui->timeAxisScroll->setTriggerRowsShown(false);
    connect(ui->timeAxisScroll, &QScrollBar::valueChanged, this, &Page::scrollMoved);
    connect(ui->chkPlay, &QCheckBox::clicked, this, &Page::togglePausePlay);
    ui->chkPlay->setChecked(true);
    connect(ui->btnMenu, &QPushButton::clicked, this, &Page::btnMenuClicked);

    connect(&m_drawTimer, &QTimer::timeout, this, &Page::drawGraph);
    m_valueAxisTimer.setInterval(kValueAxisRefreshMs);
    connect(&m_valueAxisTimer, &QTimer::timeout, this, &Page::updateValueAxis);

    CWPowerVisualizationChartFragment* f = ui->panChartFragment;
    connect(f, &CWVisualizationChartFragment::crossHairPosChangedSignal, this, &Page::updateCrossHaisPos);
    connect(f, &CWVisualizationChartFragment::valueAxisPressedSignal, this, &Page::valueAxisPressed);
    connect(f, &CWVisualizationChartFragment::nmrChartChanged, this, &Page::nmrChartChanged);

    // Sets the draw interval and the fragment's tick layout before any timer runs.
    changeTimeScale(kDefaultTimeScale);
    // Runs the play path once so that the scroll bar, cross-hair mode, live update and timers
    // agree with the play box from the start.
    togglePausePlay(ui->chkPlay->isEnabled());
}

CWPowerVisualizationChart::~CWPowerVisualizationChart()
{
    delete ui;
}

void CWPowerVisualizationChart::retranslate()
{
    ui->retranslateUi(this);
    ui->panChartFragment->retranslate();
    m_menuPopup->retranslate();
    m_valueAxisPopup->retranslate();
    ui->labTime->setText(CWVisualizationChart::timeScaleLabel(m_timeScaleIdx));
}

CWPowerVisualizationChartFragment* CWPowerVisualizationChart::fragment() const
{
    return ui->panChartFragment;
}

CWTimeAxisScrollBar* CWPowerVisualizationChart::timeAxis() const
{
    return ui->timeAxisScroll;
}

// ---------------------------------------------------------------------------
// Operations of the container

void CWPowerVisualizationChart::initialize()
{
    if (mDAQThread) {
        qDebug() << "---------------------initialize START---------------------";
        mDAQThread->init();
    } else {
        qDebug() << "mDAQThread is NULL";
    }
    // Both timers stay stopped until startDrawing; togglePausePlay restarts them only while the
    // page is visible.
    setTimersRunning(false);
    CWPowerVisualizationChartFragment* f = ui->panChartFragment;
    f->resetFragment();
    f->setCrossHairMode(false);
    f->setRawPanTimersRunning(false);
    // Back to playing: the move button of the raw-data menu follows.
    f->setPlaying(true);
    ui->chkPlay->setChecked(true);
    ui->timeAxisScroll->setScrollEnabled(false);
    // The time bar starts afresh with the fragment: no mark of this run stays.
    ui->timeAxisScroll->clearTriggerMarks();
    // Resets the index, the draw interval and the fragment's scale together.
    changeTimeScale(kDefaultTimeScale);
    toggleViewMode(VIEW_MODE_DEFAULT);
    m_menuPopup->closeMenu();
    m_menuPopup->initialize();
    m_valueAxisPopup->hide();
}

void CWPowerVisualizationChart::closePopups()
{
    m_menuPopup->closeMenu();
    hideValueAxisPopup();
    ui->panChartFragment->closeMenus();
}

void CWPowerVisualizationChart::initFragment()
{
    ui->panChartFragment->initCharts(true);
}

void CWPowerVisualizationChart::startDrawing()
{
    if (mDAQThread)
        mDAQThread->setActive(true);
    // Reapplies the current scale because the draw interval depends on how many value signals the
    // thread has at this moment.
    changeTimeScale(m_timeScaleIdx);
    setTimersRunning(true);
    ui->panChartFragment->setRawPanTimersRunning(true);
    ui->panChartFragment->updateRawPanels();
}

void CWPowerVisualizationChart::restartDAQThread()
{
    if (!mDAQThread)
        return;
    mDAQThread->init();  // waits for a tick under way
    // init runs every time, but start only when the thread is not running, so repeated calls never
    // start it twice.
    if (!mDAQThread->isRunning())
        mDAQThread->start();
}

void CWPowerVisualizationChart::resetDAQThread()
{
    if (mDAQThread)
        mDAQThread->reset();
}

bool CWPowerVisualizationChart::isDAQActive() const
{
    return mDAQThread && mDAQThread->isActive();
}

void CWPowerVisualizationChart::setTriggerEnabled(bool enabled)
{
    m_triggerEnabled = enabled;
    if (mDAQThread)
        mDAQThread->setTriggerEnabled(enabled);
    // Disabling also wipes the marks already drawn on the bar.
    if (!enabled)
        ui->timeAxisScroll->clearTriggerMarks();
}

void CWPowerVisualizationChart::setEdgeTriggerEnabled(bool enabled)
{
    m_edgeTriggerEnabled = enabled;
    ui->timeAxisScroll->setEdgeTriggerEnabled(enabled);
}

void CWPowerVisualizationChart::setTimersRunning(bool on)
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
// Time scale and time axis

int CWPowerVisualizationChart::getDrawInterval(int index) const
{
    // An out-of-range index yields -1; changeTimeScale checks the range first, so -1 never reaches
    // the draw timer.
    if (index < 0 || index >= CWVisualizationChart::kTimeScaleCount) {
        qDebug() << "CWPowerVisualizationChart::getDrawInterval"
                 << "index error";
        return -1;
    }
    // With no thread the interval is computed for zero signals.
    return CWVisualizationChart::drawIntervalFor(mDAQThread ? mDAQThread->valueSignalCount() : 0, index);
}

void CWPowerVisualizationChart::btnTimeScaleClicked()
{
    // Cycles through the scales: from the last index it wraps back to 0.
    changeTimeScale((m_timeScaleIdx + 1) % CWVisualizationChart::kTimeScaleCount);
}

void CWPowerVisualizationChart::changeTimeScale(int timeScaleIdx)
{
    if (timeScaleIdx < 0 || timeScaleIdx >= CWVisualizationChart::kTimeScaleCount)
        return;
    m_timeScaleIdx = timeScaleIdx;
    ui->labTime->setText(CWVisualizationChart::timeScaleLabel(timeScaleIdx));
    m_drawTimer.setInterval(getDrawInterval(timeScaleIdx));
    updateChartSetting(CWVisualizationChart::kTimeScales[timeScaleIdx].span);
    // false: the scroll range is recomputed for the new span as well.
    refreshTimeAxis(false);
}

void CWPowerVisualizationChart::updateChartSetting(int timeSpan)
{
    const ChartTimeScale* scale = timeScaleOfSpan(timeSpan);
    if (!scale) {
        qDebug() << "CWPowerVisualizationChart::updateChartSetting"
                 << ", time scale error";
        return;
    }
    ui->panChartFragment->setTimeScale(scale->majorTick, scale->minorTick, timeSpan);
}

void CWPowerVisualizationChart::refreshTimeAxis(bool keepScrollRange)
{
    CWPowerVisualizationChartFragment* f = ui->panChartFragment;
    const int span = f->getTimeSpan();
    // Every time value on the bar comes from the fragment's time-reference chart alone.
    const CWPowerChart* reference = f->timeReferenceChart();
    // The newest time on the chart: its end while it runs ahead of the
    // newest point (no value for a while), else the newest point.
    const int newest = std::max(reference->getMaxTime(), reference->getEndTime());
    const int oldest = reference->getMinTime();
    // keepScrollRange is true only from scrollMoved while the draw timer is stopped, so the range
    // does not shift under the user's drag.
    if (!keepScrollRange)
        updateScrollRange(span, newest);
    updateTimeAxis(span, newest, oldest);
    if (!mDAQThread)
        return;
    QMap<int, QList<TriggerMark>> marks;
    {
        // New marks are copied and cleared in one critical section, so each one reaches the bar
        // only once; togglePausePlay instead passes the thread's full mark list with true.
        PowerNewMarksLock locked(mDAQThread);
        marks = mDAQThread->newMarks();
        mDAQThread->clearNewMarks();
    }
    ui->timeAxisScroll->updateTriggerMarks(marks, false);
    ui->timeAxisScroll->update();
}

void CWPowerVisualizationChart::updateScrollRange(int span, int newest)
{
    // Without a thread the last live time is taken as 0.
    const int lastLive = mDAQThread ? mDAQThread->getLastLiveTime() : 0;
    setTimeBarRange(ui->timeAxisScroll, lastLive, kHistoryWindowMs, span, newest);
}

void CWPowerVisualizationChart::updateTimeAxis(int span, int newest, int oldest)
{
    const ChartTimeScale* scale = timeScaleOfSpan(span);
    if (!scale) {
        qDebug() << "CWPowerVisualizationChart::updateTimeAxis"
                 << ", time scale error";
        return;
    }
    setTimeBarScale(ui->timeAxisScroll, *scale, oldest, newest,
                    ui->panChartFragment->timeReferenceChart()->getEndTime());
}

// ---------------------------------------------------------------------------
// Drawing, pause and scrolling

void CWPowerVisualizationChart::drawGraph()
{
    // While hidden, the panels drop their points and the thread stops live updating; the raised
    // flag makes the next in-front draw rebuild everything from history.
    if (!m_inFront) {
        ui->panChartFragment->clearChartPoints();
        if (mDAQThread)
            mDAQThread->setLiveUpdate(false);
        historyReloadPending = true;
        return;
    }
    // Live update is turned back on at every in-front draw, so it resumes by itself after the page
    // returns to the front.
    if (mDAQThread) {
        mDAQThread->setLiveUpdate(true);
        // The thread moved its timeline: the panels' points move with it.
        if (mDAQThread->getTimelineEpoch() != m_timelineEpoch) {
            m_timelineEpoch = mDAQThread->getTimelineEpoch();
            historyReloadPending = true;
        }
    }
    ui->panChartFragment->drawCharts();
    // The draw runs first; the reload then rebuilds the series from the full history, which
    // already contains whatever the draw appended.
    if (historyReloadPending)
        reloadHistory();
    refreshTimeAxis(false);
    // Cleared only after the reload, so a flag raised during the draw is still consumed in the
    // same pass.
    historyReloadPending = false;
}

void CWPowerVisualizationChart::reloadHistory()
{
    if (!mDAQThread)
        return;
    QMap<int, QList<ChartPoint>> values;
    QMap<int, QList<ChartPoint>> mins;
    QMap<int, QList<ChartPoint>> maxs;
    {
        PowerHistoryLock history(mDAQThread);
        values = mDAQThread->values();
        mins = mDAQThread->minValues();
        maxs = mDAQThread->maxValues();
        // The history already holds every new point: drop them in the same
        // critical section, or the next draw would append them twice. Lock
        // order as in a tick: history, then new points.
        PowerNewPointsLock fresh(mDAQThread);
        // Only the lists' contents are cleared; their keys stay in the maps.
        for (auto* lists : {&mDAQThread->newValues(), &mDAQThread->newMinValues(), &mDAQThread->newMaxValues()})
            for (auto it = lists->begin(); it != lists->end(); ++it)
                it.value().clear();
    }
    ui->panChartFragment->reloadChartHistory(values, mins, maxs);
}

void CWPowerVisualizationChart::updateValueAxis()
{
    ui->panChartFragment->updateChartValueAxes();
}

void CWPowerVisualizationChart::drawControls()
{
    updateValueAxis();
    drawGraph();
}

void CWPowerVisualizationChart::togglePausePlay(bool isChecked)
{
    CWPowerVisualizationChartFragment* f = ui->panChartFragment;
    // The time bar can be scrolled only while paused; playing follows the live end.
    ui->timeAxisScroll->setScrollEnabled(!isChecked);
    if (mDAQThread)
        mDAQThread->setLiveUpdate(isChecked);
    // Resuming play replaces the panels with the full history and the bar's marks with the
    // thread's full mark list.
    if (isChecked) {
        reloadHistory();
        if (mDAQThread) {
            QMap<int, QList<TriggerMark>> marks;
            {
                PowerMarksLock locked(mDAQThread);
                marks = mDAQThread->marks();
            }
            ui->timeAxisScroll->updateTriggerMarks(marks, true);
        }
    }
    f->setCrossHairMode(!isChecked);
    f->setPlaying(isChecked);
    // The timers start only for a visible page; hidden, they stay as they were until startDrawing
    // or the next toggle.
    if (isVisible())
        setTimersRunning(isChecked);
    drawControls();
}

void CWPowerVisualizationChart::scrollMoved(int position)
{
    // The charts receive the window's end, the scroll position plus the current span; for example,
    // position 30000 with a 60000 ms span gives 90000.
    if (ui->timeAxisScroll->isScrollEnabled())
        ui->panChartFragment->scrollCharts(position + CWVisualizationChart::kTimeScales[m_timeScaleIdx].span);
    // While paused the draw timer is stopped, so the bar would not refresh otherwise; the scroll
    // range is kept as it is.
    if (!m_drawTimer.isActive())
        refreshTimeAxis(true);
}

void CWPowerVisualizationChart::updateCrossHaisPos(int x)
{
    ui->timeAxisScroll->setCrossHairPos(x);
    ui->timeAxisScroll->update();
}

// ---------------------------------------------------------------------------
// Menu, value-axis popup, view modes and layouts

void CWPowerVisualizationChart::btnMenuClicked()
{
    // The menu's beep text follows the global alarm setting each time the menu opens.
    m_menuPopup->setBeepText(DataManager::getInstance()->getAlarmSetting().enabled);
    m_menuPopup->setPwrMenuLayout();
    m_menuPopup->show();
    m_menuPopup->raise();
}

void CWPowerVisualizationChart::splitChart()
{
    ui->panChartFragment->splitChart();
}

void CWPowerVisualizationChart::toggleScreenMode(bool isFullScreen)
{
    if (isFullScreen) {
        // Full screen always shows the first panel, index 0.
        ui->panChartFragment->showSingleChart(0);
        return;
    }
    // Leaving full screen restores every panel and recomputes their layout.
    ui->panChartFragment->showSingleChart(CWVisualizationChartFragment::kNoFullScreen);
    ui->panChartFragment->updateChartLayout();
}

void CWPowerVisualizationChart::nmrChartChanged(int nmrChart)
{
    // Full screen is offered only while at least one panel exists.
    m_menuPopup->setFullScreenEnabled(nmrChart != 0);
    drawGraph();
    // Raised after drawGraph, which clears it at its end, so the next timer draw rebuilds the
    // changed panels from history.
    historyReloadPending = true;
}

void CWPowerVisualizationChart::toggleViewMode(EN_VIEW_MODE mode)
{
    ui->panChartFragment->changeViewMode(mode);
    const bool graphsOnly = mode == VIEW_MODE_GRAPH;
    ui->panButtons->setVisible(!graphsOnly);
    // The time bar's width follows the graph width of the chosen view mode so the two stay
    // aligned.
    ui->timeAxisScroll->resize(graphsOnly ? CWChart::kGraphOnlyWidth : CWChart::kGraphWidth,
                               ui->timeAxisScroll->height());
    drawControls();
}

void CWPowerVisualizationChart::toggleBeepMode()
{
    toggleChartAlarmBeep();
}

void CWPowerVisualizationChart::updateLayoutInfo(int layoutIdx, bool isSave)
{
    // Only the three stored layouts are accepted; any other index is ignored.
    if (layoutIdx < EN_LAYOUT_STORED_1 || layoutIdx > EN_LAYOUT_STORED_3)
        return;
    CWPowerVisualizationChartFragment* f = ui->panChartFragment;
    if (isSave) {
        f->saveLayout(layoutIdx);
        return;
    }
    // Loading copies the stored layout into the current slot of the preset, rebuilds the panels
    // from it and saves the current layout.
    ChartStore& store = DataManager::getInstance()->chart(ChartKind::Power);
    const QString preset = store.getPresetName();
    store.setLayoutTypeInfo(preset, EN_LAYOUT_CURRENT, store.getLayoutTypeInfo(preset, EN_LAYOUT_TYPE(layoutIdx)),
                            false);
    f->initCharts(false);
    f->saveLayout(EN_LAYOUT_CURRENT);
}

void CWPowerVisualizationChart::valueAxisPressed(QPoint pos, int axisKey, CWChart* pChart)
{
    // Presses on axes of any non-power chart are ignored, and the popup stays hidden.
    auto* chart = qobject_cast<CWPowerChart*>(pChart);
    if (!chart)
        return;
    // The pressed axis is remembered so the popup's buttons act on it later.
    m_axisKey = axisKey;
    m_axisChart = chart;
    m_valueAxisPopup->setButtonState(chart->isSeriesAutoScale(axisKey), chart->isSeriesScaleChanged(axisKey),
                                     chart->getSeriesAutoScaleOnly(axisKey));
    m_valueAxisPopup->setPopupPos(pos);
    m_valueAxisPopup->show();
    m_valueAxisPopup->raise();
}

void CWPowerVisualizationChart::hideValueAxisPopup()
{
    m_valueAxisPopup->hide();
    // After hiding, key -1 and a null chart make any later axis operation do nothing.
    m_axisKey = -1;
    m_axisChart = nullptr;
}

// Applies a CWChart member operation to the remembered axis if there is one; the popup is hidden
// in either case.
void CWPowerVisualizationChart::applyToPressedAxis(void (CWChart::*operation)(int))
{
    if (m_axisChart && m_axisKey >= 0)
        (m_axisChart->*operation)(m_axisKey);
    hideValueAxisPopup();
}

void CWPowerVisualizationChart::autoScale()
{
    // Toggles auto-scale: it is switched off if on and on if off.
    if (m_axisChart && m_axisKey >= 0)
        m_axisChart->setSeriesAutoScale(m_axisKey, !m_axisChart->isSeriesAutoScale(m_axisKey));
    hideValueAxisPopup();
}

void CWPowerVisualizationChart::scaleToFit()
{
    applyToPressedAxis(&CWChart::scaleToFit);
}

void CWPowerVisualizationChart::scaleUp()
{
    applyToPressedAxis(&CWChart::scaleUp);
}

void CWPowerVisualizationChart::scaleDown()
{
    applyToPressedAxis(&CWChart::scaleDown);
}

void CWPowerVisualizationChart::defaultScale()
{
    applyToPressedAxis(&CWChart::defaultScale);
}

void CWPowerVisualizationChart::dataAcquired(QList<int> triggeredList)
{
    Q_UNUSED(triggeredList)
    // The thread reports every sample (it evaluates no triggers): the
    // raw-data-only rows take each one, shown or not, so their minimum and
    // maximum are the run's, as on the normal chart.
    ui->panChartFragment->updateRawDataOnlyValues();
    ui->panChartFragment->followModuleUnits();
}
