/*
 * Implements one chart panel: a graph, three value-axis strips and a raw-data list with one row
 * per signal. addSignal makes, for each key, a row widget, a series and a hidden CWValueAxis kept
 * in m_axisMap. m_axisOrder ranks these hidden axes; refreshValueAxes copies the first three into
 * the strips and points their series at them. takeNewPoints moves queued live points from the
 * acquisition thread into the series under both locks, then recomputes axes only if a drawn range
 * changed. m_items, m_itemMap, m_axisMap and m_infoMap are keyed alike, and removing a signal
 * takes separate calls for each.
 */
#include "gui/visualization/cwchart.h"

#include "datahub/datamanager.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/chartLib/cwvalueaxis.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "ui_cwchart.h"

#include <QDebug>
#include <QListWidgetItem>
#include <QMouseEvent>

#include <algorithm>

// Paired by index: a signal's line colour and the brighter colour it takes when selected.
const std::array<QColor, 10> chartLineColors = {
    QColor(160, 20, 20),  QColor(176, 176, 17), QColor(11, 151, 11),   QColor(7, 149, 165), QColor(156, 35, 156),
    QColor(170, 123, 26), QColor(7, 97, 186),   QColor(173, 126, 173), QColor(19, 143, 10), QColor(118, 37, 226),
};
const std::array<QColor, 10> chartSelectColors = {
    QColor(255, 0, 0),   QColor(255, 255, 0), QColor(0, 255, 0),     QColor(0, 255, 255), QColor(255, 0, 255),
    QColor(255, 170, 0), QColor(0, 130, 255), QColor(255, 200, 255), QColor(20, 200, 0),  QColor(190, 0, 255),
};
// A global value, overwritten by each panel's constructor with that panel's header height.
int rawDataHeaderHeight = 28;

namespace {

constexpr int kRawDataLongPressMs = 500;

// Blanks both title and name, so refreshValueAxes starts each pass from empty strips.
void clearAxisTitle(CWValueAxis* axis)
{
    axis->setTitle(QString());
    axis->setName(QString());
}

// A strip that shows no signal has nothing to measure: grey line and ticks,
// no numbers (neither a stale scale of a signal that left it nor a lone 0),
// no cross-hair value, and a long press that opens nothing.
void emptyStrip(CWValueAxis* axis)
{
    axis->clearAxis();
    axis->setLabelStep(0);
    axis->setCrossHairVisible(false);
    axis->update();
}

// Orders names case-insensitively and breaks ties by key, e.g. "abc" (5) before "ABD" (1), and
// "Speed" (2) before "speed" (7).
bool nameBefore(const QString& a, int keyA, const QString& b, int keyB)
{
    const QString la = a.toLower();
    const QString lb = b.toLower();
    if (la != lb)
        return la < lb;
    return keyA < keyB;
}

}  // namespace

CWChart::CWChart(QWidget* parent) : CWChart(parent, ChartKind::Normal) {}

// Every strip starts empty and fills only when addSignal or refreshSelection runs
// refreshValueAxes.
CWChart::CWChart(QWidget* parent, ChartKind kind)
    : QWidget(parent), ui(new Ui::CWChart), m_daq(ChartDAQThread::getInstance())
{
    ui->setupUi(this);
    ui->chart->setChartKind(kind);
    ui->chart->setTimeStep(ChartDAQThread::kTickMs);
    connect(ui->chart, &CWGraph::crossHairPosChanged, this, qOverload<int, int>(&CWChart::crossHairPosChanged));
    connect(ui->chart, &CWGraph::LongPressed, this, &CWChart::chartLongPressed);
    connect(ui->chart, &CWGraph::mousePressed, this, &CWChart::mousePressSlot);
    connect(ui->chart, &CWGraph::mouseReleased, this, &CWChart::mouseReleaseSlot);
    for (CWValueAxis* axis : {ui->valueAxis1, ui->valueAxis2, ui->valueAxis3})
        connect(axis, &CWValueAxis::LongPressed, this, &CWChart::valueAxisPressed);
    connect(ui->rawDataList, &QListWidget::itemClicked, this, &CWChart::rawDataSelected);
    connect(ui->rawDataList, &CWListWidget::mouseLongPressed, this,
            qOverload<QListWidgetItem*>(&CWChart::rawDataLongPressed));
    ui->rawDataList->setLongPressInterval(kRawDataLongPressMs);
    m_rawPanTimer.setInterval(kRawPanelRefreshMs);
    connect(&m_rawPanTimer, &QTimer::timeout, this, &CWChart::setRawPanData);
    // Updates the shared global from this panel's header, so the last panel built sets it.
    rawDataHeaderHeight = ui->panRawDataHeader->height();
    for (int i = 0; i < kVisibleAxes; ++i)
        emptyStrip(visibleAxis(i));
}

CWChart::~CWChart()
{
    // The series may outlive the panel; they must not point at its axes.
    for (int key : ui->chart->getSeriesKeys())
        if (ChartSeries* s = ui->chart->getSeries(key))
            s->setValueAxis(nullptr);
    delete ui;
}

void CWChart::retranslate()
{
    ui->retranslateUi(this);
}

// Maps 0..2 to the three strips and anything else to null, so callers loop only up to
// kVisibleAxes.
CWValueAxis* CWChart::visibleAxis(int index) const
{
    switch (index) {
    case 0:
        return ui->valueAxis1;
    case 1:
        return ui->valueAxis2;
    case 2:
        return ui->valueAxis3;
    default:
        return nullptr;
    }
}

CWGraph* CWChart::graph() const
{
    return ui->chart;
}

CWListWidget* CWChart::rawDataList() const
{
    return ui->rawDataList;
}

// ---------------------------------------------------------------------------
// Signals relayed from the form

void CWChart::crossHairPosChanged(int x, int)
{
    emit crossHairPosChanged(x);
}

void CWChart::chartLongPressed(QPoint pressedPos, int)
{
    // Adds the graph's x so the point is relative to this panel rather than the graph.
    emit longPressed(pressedPos + QPoint(ui->chart->x(), 0), this);
}

void CWChart::mousePressSlot(QMouseEvent* event)
{
    emit mousePressed(event);
}

void CWChart::mouseReleaseSlot(QMouseEvent* event)
{
    emit mouseReleased(event);
}

void CWChart::valueAxisPressed(QPoint pressedPos, int dataKey)
{
    // Presses on a strip whose key has no axis in this panel are dropped; the point is offset by
    // this panel's y before it is passed on.
    if (!m_axisMap.contains(dataKey))
        return;
    emit valueAxisPressedSignal(pressedPos + QPoint(0, y()), dataKey, this);
}

CWRawDataPanelItem* CWChart::itemOfRow(QListWidgetItem* row) const
{
    return row ? qobject_cast<CWRawDataPanelItem*>(ui->rawDataList->itemWidget(row)) : nullptr;
}

void CWChart::rawDataLongPressed(QListWidgetItem* selectedItem)
{
    if (CWRawDataPanelItem* item = itemOfRow(selectedItem))
        emit rawDataLongPressed(item, this);
}

// ---------------------------------------------------------------------------
// Signals in and out

int CWChart::rowPositionFor(const QString& name, int key) const
{
    // Scans linearly for the first item that does not sort before (name, key). Since m_items is
    // kept in that order, this is the insertion point: existing names "a" and "c" with a new "b"
    // give 1.
    int pos = 0;
    while (pos < m_items.size() && nameBefore(m_items[pos]->getName(), m_items[pos]->getKey(), name, key))
        ++pos;
    return pos;
}

void CWChart::addSignal(int key, QString idText, QString name, ChartSignalInfo info, int valueType, bool barVisible,
                        ChartSeriesPtr series)
{
    // A known key is ignored entirely: no row, series or axis is made.
    if (m_infoMap.contains(key))
        return;
    m_infoMap.insert(key, info);

    auto* item = new CWRawDataPanelItem(ui->rawDataList);
    item->setKey(key);
    // A provisional background; the loop further down corrects it once the row's final position is
    // known.
    item->setBackgroundType(ui->rawDataList->count() % 2 == 0 ? CWRawDataPanelItem::BG_EVEN
                                                              : CWRawDataPanelItem::BG_ODD);
    item->setName(name);
    item->setUnit(info.unit);
    item->setColor(info.lineColor);
    item->setSelectedColor(info.selectedColor);
    item->setRange(info.rangeMin, info.rangeMax);
    item->setValueType(valueType);
    item->setBarVisible(barVisible);
    bool isNumber = false;
    const int id = idText.toInt(&isNumber, 10);
    // An id text that is not a decimal number becomes id 0.
    item->setId(isNumber ? id : 0);
    // The first signal added to an empty panel starts selected.
    item->setSelected(m_itemMap.isEmpty());

    // One order for the item list and the rows: lower-cased name, then key.
    const int pos = rowPositionFor(name, key);
    m_itemMap.insert(key, item);
    m_items.insert(pos, item);
    auto* row = new QListWidgetItem(name);
    row->setSizeHint(item->size());
    ui->rawDataList->insertItem(pos, row);
    ui->rawDataList->setItemWidget(row, item);

    // A series passed in is reused with whatever points it holds; otherwise the graph creates one
    // for the key.
    if (series)
        ui->chart->addSeries(series);
    else
        ui->chart->addSeries(key);
    // Equal range ends mean there is no fixed range, so the series may only auto-scale.
    ui->chart->setSeriesAutoScaleOnly(key, info.rangeMin == info.rangeMax);
    // A row inserted above others shifts them: keep the alternation.
    for (int i = 0; i < m_items.size(); ++i)
        if (!m_items[i]->isSelected())
            m_items[i]->setBackgroundType(i % 2 == 0 ? CWRawDataPanelItem::BG_EVEN : CWRawDataPanelItem::BG_ODD);
    // No null check here; this relies on the addSeries call above having made the key's series.
    ChartSeries* s = ui->chart->getSeries(key);
    s->setName(name);
    s->setLineColor(info.lineColor);
    s->setSelectedLineColor(info.selectedColor);
    s->setAutoScale(true);
    s->setDisplayMin(info.rangeMin);
    s->setDisplayMax(info.rangeMax);
    s->setMajorStep(info.majorStep);
    s->setMinorStep(info.minorStep);

    // The hidden axis holds the signal's scale settings and is copied into a strip by
    // refreshValueAxes. It is appended last in m_axisOrder, so a new signal reaches a strip only
    // if fewer than three axes come before it.
    auto axis = std::make_shared<CWValueAxis>(nullptr);
    axis->setKey(key);
    axis->setTitle(axisTitle(name, info.unit));
    axis->setName(name);
    axis->setLineColor(info.lineColor);
    axis->setSelectedLineColor(info.selectedColor);
    axis->setDisplayMin(s->getDisplayMin());
    axis->setDisplayMax(s->getDisplayMax());
    axis->setMinorStep(s->getMinorStep());
    axis->setMajorStep(s->getMajorStep());
    axis->setYScale(s->getYScale(axis->height()));
    // The series points at its hidden axis until refreshValueAxes moves it onto a strip or clears
    // it.
    s->setValueAxis(axis.get());
    m_axisOrder.append(axis.get());
    m_axisMap.insert(key, axis);
    refreshValueAxes();
}

// For example, "Speed" and "km/h" give "Speed [km/h]".
QString CWChart::axisTitle(const QString& name, const QString& unit)
{
    return name + QStringLiteral(" [") + unit + QLatin1Char(']');
}

void CWChart::setSignalUnit(int key, const QString& unit)
{
    // Nothing changes for an unknown key or an unchanged unit.
    const auto info = m_infoMap.find(key);
    if (info == m_infoMap.end() || info->unit == unit)
        return;
    info->unit = unit;
    if (CWRawDataPanelItem* item = m_itemMap.value(key))
        item->setUnit(unit);
    const std::shared_ptr<CWValueAxis> hidden = m_axisMap.value(key);
    if (!hidden)
        return;
    hidden->setTitle(axisTitle(hidden->getName(), unit));
    // Only strips now showing this key take the new title; the hidden axis carries it to any strip
    // filled later.
    for (int i = 0; i < kVisibleAxes; ++i) {
        CWValueAxis* strip = visibleAxis(i);
        if (m_stripShowsSignal[i] && strip->getKey() == key) {
            strip->setTitle(hidden->getTitle());
            strip->update();
        }
    }
}

// The row is found by the item's index in m_items, which matches the list row because both are
// inserted at the same position. The key's series, axis and info stay in place; removeValueAxis
// and removeSignalInfo remove those.
void CWChart::removeRawDataItem(int key)
{
    CWRawDataPanelItem* item = m_itemMap.value(key);
    if (!item)
        return;
    const int pos = m_items.indexOf(item);
    m_items.removeAt(pos);
    m_itemMap.remove(key);
    // takeItem detaches the row from the list, so it must be deleted here.
    delete ui->rawDataList->takeItem(pos);
    updateRawDataSelection();
    delete item;
}

void CWChart::removeValueAxis(int key)
{
    // take() drops the map's shared reference; the local copy keeps the axis alive until the
    // series below no longer points at it.
    auto axis = m_axisMap.take(key);
    if (!axis)
        return;
    m_axisOrder.removeAll(axis.get());
    // Only a series still on this hidden axis is cleared; a series on a strip keeps its strip.
    if (ChartSeries* s = ui->chart->getSeries(key); s && s->getValueAxis() == axis.get())
        s->setValueAxis(nullptr);
}

void CWChart::removeSignalInfo(int key)
{
    m_infoMap.remove(key);
}

ChartSignalInfo CWChart::takeSignalInfo(int key)
{
    return m_infoMap.take(key);
}

ChartSeriesPtr CWChart::takeSeries(int key)
{
    // The taken series loses its axis pointer, because the axes belong to this panel.
    ChartSeriesPtr s = ui->chart->takeSeries(key);
    if (s)
        s->setValueAxis(nullptr);
    return s;
}

void CWChart::removeAllSignals()
{
    // Series are detached from their axes first, because the hidden axes go away when m_axisMap is
    // cleared below.
    for (int key : ui->chart->getSeriesKeys())
        if (ChartSeries* s = ui->chart->getSeries(key))
            s->setValueAxis(nullptr);
    ui->chart->removeAllSeries();
    ui->rawDataList->clear();  // destroys the rows' item widgets
    m_items.clear();
    m_itemMap.clear();
    m_axisOrder.clear();
    m_axisMap.clear();
    m_infoMap.clear();
    m_stripShowsSignal.fill(false);
    for (int i = 0; i < kVisibleAxes; ++i)
        emptyStrip(visibleAxis(i));
}

void CWChart::refreshSelection()
{
    refreshValueAxes();
    selectFirstAxisSeries();
    updateRawDataSelection();
}

QList<int> CWChart::getSignalKeys() const
{
    return m_itemMap.keys();
}

// Returns -1 for an empty graph, whatever getSelectedSeries would report.
int CWChart::getSelectedKey() const
{
    return ui->chart->getSeriesCount() == 0 ? -1 : ui->chart->getSelectedSeries();
}

// ---------------------------------------------------------------------------
// Selection and axes

QColor CWChart::rowTextColor(const CWRawDataPanelItem* item, int, int selectedKey) const
{
    // A key without a series keeps the row's own colour, a hidden series is greyed, and otherwise
    // the row uses the selected or normal line colour.
    const ChartSeries* s = ui->chart->getSeries(item->getKey());
    if (!s)
        return item->getColor();
    if (!ui->chart->getSeriesVisibleState(item->getKey()))
        return QColor(CWRawDataPanelItem::kHiddenTextRgb);
    return item->getKey() == selectedKey ? s->getSelectedLineColor() : s->getLineColor();
}

void CWChart::rawDataSelected(QListWidgetItem* selectedItem)
{
    CWRawDataPanelItem* picked = itemOfRow(selectedItem);
    if (!picked)
        return;
    const int key = picked->getKey();
    // Tapping the row that is already selected does nothing.
    if (ui->chart->getSeriesCount() > 0 && key == ui->chart->getSelectedSeries())
        return;
    ui->chart->setSelectedSeries(key);
    for (int row = 0; row < m_items.size(); ++row) {
        CWRawDataPanelItem* item = m_items[row];
        if (item->getKey() == key)
            item->setBackgroundType(CWRawDataPanelItem::BG_SELECTED);
        else
            item->setBackgroundType(row % 2 == 0 ? CWRawDataPanelItem::BG_EVEN : CWRawDataPanelItem::BG_ODD);
        item->setTextColor(rowTextColor(item, row, key));
    }
    // The tapped signal's axis moves to the front of m_axisOrder, so refreshValueAxes puts it on
    // the first strip and marks it selected.
    if (auto axis = m_axisMap.value(key)) {
        m_axisOrder.removeAll(axis.get());
        m_axisOrder.prepend(axis.get());
    }
    refreshValueAxes();
    // The selected series comes on top; new points wait for the page's next
    // step, which moves every panel to the same end time.
    ui->chart->update();
}

void CWChart::updateRawDataSelection()
{
    // Selected rows keep their current background; only the other rows are re-striped by row
    // parity.
    const int selected = getSelectedKey();
    for (int row = 0; row < m_items.size(); ++row) {
        CWRawDataPanelItem* item = m_items[row];
        const bool isSelected = item->getKey() == selected;
        item->setSelected(isSelected);
        if (!isSelected)
            item->setBackgroundType(row % 2 == 0 ? CWRawDataPanelItem::BG_EVEN : CWRawDataPanelItem::BG_ODD);
    }
    ui->rawDataList->update();
}

void CWChart::selectFirstAxisSeries()
{
    // With no axes, the graph's selection is left as it is.
    if (m_axisOrder.isEmpty())
        return;
    ui->chart->setSelectedSeries(m_axisOrder.first()->getKey());
    ui->chart->update();
}

// Walks m_axisOrder: the first three axes with a series are copied into the strips in order, the
// first marked selected, and their series point at the strips. Any later series loses its axis. A
// missing series still uses up a strip position, which is left empty. Example: order A, B, C, D
// puts A, B, C on strips 0..2 and leaves D's series with no axis.
void CWChart::refreshValueAxes()
{
    for (int i = 0; i < kVisibleAxes; ++i)
        clearAxisTitle(visibleAxis(i));
    m_stripShowsSignal.fill(false);
    int pos = 0;
    for (CWValueAxis* hidden : m_axisOrder) {
        ChartSeries* s = ui->chart->getSeries(hidden->getKey());
        if (pos < kVisibleAxes) {
            if (!s) {
                qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "refreshValueAxes() - error";
                ++pos;
                continue;
            }
            CWValueAxis* target = visibleAxis(pos);
            hidden->setSelected(pos == 0);
            hidden->setYScale(s->getYScale(target->height()));
            target->copyFrom(*hidden);
            s->setValueAxis(target);
            m_stripShowsSignal[pos] = true;
            ++pos;
        } else if (s) {
            s->setValueAxis(nullptr);
        } else {
            qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "refreshValueAxes() - error";
        }
    }
    for (int i = 0; i < kVisibleAxes; ++i)
        if (!m_stripShowsSignal[i])
            emptyStrip(visibleAxis(i));
    updateValueAxes();
}

// Updates only series that have an axis. The scale is pixels per unit: without auto-scale points,
// a height of 300 and a range of 0..100 give 3.0, and a zero or negative range gives 0. Steps
// split the range into 4 major and 8 minor parts, or 2 and 4 once the chart is split; a range of
// 100 unsplit gives major 25 and minor 12.5.
void CWChart::updateValueAxes()
{
    for (int key : ui->chart->getSeriesKeys()) {
        ChartSeries* s = ui->chart->getSeries(key);
        CWValueAxis* axis = s ? s->getValueAxis() : nullptr;
        if (!axis)
            continue;
        // A series without points has no automatic range yet: show its display range.
        const bool automatic = s->isAutoScale() && s->getPointCount() > 0;
        const double lo = automatic ? s->getAutoScaleMin() : s->getDisplayMin();
        const double hi = automatic ? s->getAutoScaleMax() : s->getDisplayMax();
        const double range = hi - lo;
        axis->setYScale(automatic ? s->getYScale(height()) : (range > 0 ? height() / range : 0.0));
        const double major = m_splitCount == 0 ? range / 4 : range / 2;
        const double minor = m_splitCount == 0 ? range / 8 : range / 4;
        axis->setDisplayMin(lo);
        axis->setDisplayMax(hi);
        axis->setMajorStep(major);
        axis->setMinorStep(minor);
        axis->setLabelStep(minor);
        axis->update();
    }
}

// ---------------------------------------------------------------------------
// Data steps

int CWChart::liveEndTime() const
{
    // Returns kNotLive whenever live update is off.
    return m_daq->isLiveUpdate() ? m_daq->newestSampleTime() : kNotLive;
}

// Copies and empties the live queue for this panel's keys, then adds the points under the graph
// lock. With follow set, the window end becomes endMs, or the newest copied time when endMs is
// kNotLive, and points more than kKeepMs older are dropped. With no end at all, the window stays
// where it is.
void CWChart::takeNewPoints(bool follow, int endMs)
{
    CWGraph* g = ui->chart;
    if (g->getSeriesCount() == 0)
        return;
    const QList<int> keys = g->getSeriesKeys();
    // endMs was read before this copy: every point up to it is in the copy
    // (or, a chart rebuilt from the history, in the series already).
    QMap<int, QList<ChartPoint>> copied;
    m_daq->lockLiveData();
    copied = m_daq->getLiveData();
    // Only this panel's keys are cleared; points queued for other keys stay in the queue.
    for (int key : keys)
        m_daq->clearLiveData(key);
    m_daq->unlockLiveData();

    // The ranges are taken before adding points, for the comparison after.
    const QMap<int, QPair<double, double>> before = drawnRanges();
    g->lock();
    int newest = kNotLive;
    for (int key : keys) {
        ChartSeries* s = g->getSeries(key);
        // copied.value(key) is empty for a key with no queued points, so that series just gets
        // nothing.
        for (const ChartPoint& p : copied.value(key)) {
            s->addPoint(p);
            newest = std::max(newest, p.timeMs);
        }
    }
    const int end = endMs != kNotLive ? endMs : newest;
    if (follow && end != kNotLive) {
        // Negative times are clamped to 0 before the unsigned cast.
        g->setEndTime(uint(std::max(0, end)));
        for (int key : keys)
            g->getSeries(key)->removePointsBefore(end - kKeepMs);
    }
    g->unlock();
    // Axes are recomputed only when some drawn range moved, which skips strip updates when nothing
    // changed.
    followDrawnRanges(before);
    g->update();
}

void CWChart::followLive(int liveEndMs)
{
    takeNewPoints(true, liveEndMs);
}

void CWChart::appendChartData()
{
    takeNewPoints(false, kNotLive);
}

// Pairs each series that has an axis with the range updateValueAxes would draw: the auto-scale
// range once it has points, the display range otherwise.
QMap<int, QPair<double, double>> CWChart::drawnRanges() const
{
    QMap<int, QPair<double, double>> ranges;
    for (int key : ui->chart->getSeriesKeys()) {
        const ChartSeries* s = ui->chart->getSeries(key);
        if (!s || !s->getValueAxis())
            continue;
        const bool automatic = s->isAutoScale() && s->getPointCount() > 0;
        ranges.insert(key, automatic ? qMakePair(s->getAutoScaleMin(), s->getAutoScaleMax())
                                     : qMakePair(s->getDisplayMin(), s->getDisplayMax()));
    }
    return ranges;
}

void CWChart::followDrawnRanges(const QMap<int, QPair<double, double>>& before)
{
    if (drawnRanges() != before)
        updateValueAxes();
}

// Replaces every series' points with the history; keys missing from points end up empty. The
// window end moves to the selected series' last time, if it has any points.
void CWChart::loadChartData(const QMap<int, QList<ChartPoint>>& points)
{
    CWGraph* g = ui->chart;
    g->lock();
    for (int key : g->getSeriesKeys()) {
        ChartSeries* s = g->getSeries(key);
        s->clearPoints();
        for (const ChartPoint& p : points.value(key))
            s->addPoint(p);
    }
    // The queue was emptied with the copy, so the window follows the history.
    const QList<ChartPoint> selected = points.value(g->getSelectedSeries());
    if (g->getSeriesCount() > 0 && !selected.isEmpty())
        g->setEndTime(uint(std::max(0, selected.last().timeMs)));
    g->unlock();
    updateValueAxes();
}

void CWChart::setRawPanData()
{
    // A hidden panel skips the refresh, while the timer keeps running.
    if (!isVisible())
        return;
    const QMap<int, double> readings = DataManager::getInstance()->getReadings();
    for (int key : ui->chart->getSeriesKeys()) {
        CWRawDataPanelItem* item = m_itemMap.value(key);
        if (!item)
            continue;
        // A key with no reading clears the row's value instead of keeping the old one.
        const auto reading = readings.constFind(key);
        if (reading != readings.cend())
            item->setValue(reading.value());
        else
            item->clearValue();
    }
    ui->rawDataList->update();
}

// ---------------------------------------------------------------------------
// Layout and per-signal commands

void CWChart::setCrossHairPos(int x)
{
    ui->chart->setCrossHairPos(x);
    ui->chart->update();
    // A negative x hides the cross-hair on every strip; a strip without a signal never shows one.
    for (int i = 0; i < kVisibleAxes; ++i)
        visibleAxis(i)->setCrossHairVisible(x >= 0 && m_stripShowsSignal[i]);
    updateValueAxes();
}

void CWChart::setSplitCount(int count)
{
    ui->chart->setSplitCount(count);
    // Kept for updateValueAxes' tick steps; the axes are not recomputed here.
    m_splitCount = count;
}

void CWChart::setChartHeight(int h)
{
    // The strips and graph take the full height, while the list loses the header's height.
    for (QWidget* w : {static_cast<QWidget*>(ui->valueAxis1), static_cast<QWidget*>(ui->valueAxis2),
                       static_cast<QWidget*>(ui->valueAxis3), static_cast<QWidget*>(ui->chart)})
        w->resize(w->width(), h);
    ui->rawDataList->resize(ui->rawDataList->width(), h - ui->panRawDataHeader->height());
    ui->panRawData->update();
    resize(width(), h);
}

void CWChart::setViewMode(EN_VIEW_MODE mode)
{
    // Modes other than these two leave the layout unchanged.
    if (mode == VIEW_MODE_DEFAULT) {
        ui->panRawData->show();
        ui->chart->resize(kGraphWidth, ui->chart->height());
    } else if (mode == VIEW_MODE_GRAPH) {
        ui->panRawData->hide();
        ui->chart->resize(kGraphOnlyWidth, ui->chart->height());
    }
}

void CWChart::setRawDataPanelHidden(bool hidden)
{
    ui->panRawData->setHidden(hidden);
}

void CWChart::updateRawDataPanel()
{
    ui->panRawData->update();
}

void CWChart::setRawPanTimerActive(bool on)
{
    if (on)
        m_rawPanTimer.start();
    else
        m_rawPanTimer.stop();
}

void CWChart::toggleSeriesVisibleState(int key)
{
    // Unknown keys are ignored; after the toggle, the row mirrors the graph's visibility state.
    if (!ui->chart->hasSeries(key))
        return;
    ui->chart->toggleSeriesVisibleState(key);
    if (CWRawDataPanelItem* item = m_itemMap.value(key))
        item->setSeriesVisible(ui->chart->getSeriesVisibleState(key));
}

// Only this call redraws the axes; scaleToFit, scaleUp, scaleDown and defaultScale change the
// series alone.
void CWChart::setAutoScale(int key, bool on)
{
    if (ChartSeries* s = ui->chart->getSeries(key)) {
        s->setAutoScale(on);
        updateValueAxes();
    }
}

void CWChart::scaleToFit(int key)
{
    if (ChartSeries* s = ui->chart->getSeries(key))
        s->scaleToFit();
}

void CWChart::scaleUp(int key)
{
    if (ChartSeries* s = ui->chart->getSeries(key))
        s->scaleUp();
}

void CWChart::scaleDown(int key)
{
    if (ChartSeries* s = ui->chart->getSeries(key))
        s->scaleDown();
}

void CWChart::defaultScale(int key)
{
    ChartSeries* s = ui->chart->getSeries(key);
    if (!s || !m_infoMap.contains(key))
        return;
    // Restores the range recorded for the signal when it was added or set.
    const ChartSignalInfo& info = m_infoMap[key];
    s->setDisplayMax(info.rangeMax);
    s->setDisplayMin(info.rangeMin);
}

bool CWChart::isAutoScale(int key) const
{
    const ChartSeries* s = ui->chart->getSeries(key);
    return s && s->isAutoScale();
}

bool CWChart::isScaleChanged(int key) const
{
    const ChartSeries* s = ui->chart->getSeries(key);
    return s && s->isScaleChanged();
}

bool CWChart::isAutoScaleOnly(int key) const
{
    return ui->chart->getSeriesAutoScaleOnly(key);
}

bool CWChart::getSeriesVisibleState(int key) const
{
    return ui->chart->getSeriesVisibleState(key);
}

void CWChart::setTimeSpan(int ms)
{
    ui->chart->setTimeSpan(ms);
}

int CWChart::getTimeSpan() const
{
    return ui->chart->getTimeSpan();
}

// Negative times are clamped to 0, and the graph's return value is passed through.
int CWChart::setEndTime(int ms)
{
    return ui->chart->setEndTime(uint(std::max(0, ms)));
}

int CWChart::getEndTime() const
{
    return ui->chart->getEndTime();
}

int CWChart::getMaxTime() const
{
    return ui->chart->getMaxTime();
}

int CWChart::getMinTime() const
{
    return ui->chart->getMinTime();
}

void CWChart::setMajorGridInterval(int ms)
{
    ui->chart->setMajorGridInterval(ms);
}

void CWChart::setMinorGridInterval(int ms)
{
    ui->chart->setMinorGridInterval(ms);
}

void CWChart::setCrossHairEnabled(bool on)
{
    ui->chart->setCrossHairEnabled(on);
}

void CWChart::setCrossHairVLineVisible(bool on)
{
    ui->chart->setCrossHairVLineVisible(on);
}

void CWChart::setStatisticsVisible(bool on)
{
    ui->chart->setStatisticsVisible(on);
}

void CWChart::clearSeriesPoints()
{
    ui->chart->clearSeriesPoints();
}

void CWChart::addSeries(ChartSeriesPtr series)
{
    ui->chart->addSeries(std::move(series));
}

// Adds to the two item containers only: no list row and no sorted position, unlike addSignal.
void CWChart::addRawDataItem(int key, CWRawDataPanelItem* item)
{
    m_itemMap.insert(key, item);
    m_items.append(item);
}

// Overwrites any info the key already has, where addSignal ignores a known key.
void CWChart::setSignalInfo(int key, ChartSignalInfo info)
{
    m_infoMap.insert(key, info);
}

bool CWChart::isBarShown(int key) const
{
    // A key with no row reads as bar not shown.
    const CWRawDataPanelItem* item = m_itemMap.value(key);
    return item && item->getBarState() == CWRawDataPanelItem::BAR_SHOWN;
}
