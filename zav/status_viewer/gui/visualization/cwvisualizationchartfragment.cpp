/*
 * Runs the body of a chart page: three CWChart panels stacked one to three high (or one shown full
 * screen), plus a raw-data-only list that replaces them in view mode 2. Signals come from the
 * preset held in the kind's ChartStore: addSignal builds each signal's range, unit and colours
 * into signalInfos, hands it to a panel and adds a matching list row, while moveSignal and
 * saveLayout keep the store's working layout in step as signals move and panels are split or
 * removed. A long press records menuItem and menuChart, and the menu's action slots then act on
 * that pair. Time base, end time, data and crosshair calls are forwarded to every panel, and panel
 * 0 answers for all when they are read back. attachParts must have wired the parts before any
 * other method runs.
 */
#include "gui/visualization/cwvisualizationchartfragment.h"

#include "datahub/datamanager.h"
#include "datahub/obd2pidtable.h"
#include "gui/chartLib/menus/cwgraphmenupopup.h"
#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"
#include "gui/visualization/cwrawdataonlyitem.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "gui/visualization/presetmanagedata.h"
#include "ui_cwvisualizationchartfragment.h"

#include <QDebug>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QSet>

namespace {

// Panel height in pixels, indexed by m_splitCount: one panel gets 480, two get 240 each and three
// get 160 each, so the stack always fills 480.
constexpr int kChartHeights[3] = {480, 240, 160};

// The unit a module last sent for a channel of its value group; none while
// the group holds no value of the channel.
std::optional<QString> reportedUnit(const ExtModuleData& group, int channel)
{
    // Channels are looked up by their index in the group, which is the channel number minus 1 as
    // moduleChannelOf builds it.
    const auto entry = group.channels.constFind(channel);
    if (entry == group.channels.cend())
        return std::nullopt;
    return entry.value().unit();
}

}  // namespace

CWVisualizationChartFragment::CWVisualizationChartFragment(QWidget* parent)
    : QWidget(parent), m_kind(ChartKind::Normal), ui(new Ui::CWVisualizationChartFragment)
{
    // The generated form supplies all three panels, the two panes and the list; attachParts then
    // hides panels 1 and 2, so a new fragment starts with a single panel.
    ui->setupUi(this);
    attachParts({ui->defaultChart, ui->secondChart, ui->thirdChart}, ui->panChartFragment, ui->panRawDataOnly,
                ui->rawDataOnlyList, new CWRawDataPanelMenuPopup(this));
}

// Leaves ui null and every part unset: the derived class must call attachParts before initialize,
// retranslate or any other method, because graphMenu and rawPanelMenu have no default value and
// m_charts is empty until then.
CWVisualizationChartFragment::CWVisualizationChartFragment(QWidget* parent, FormBuiltByDerived, ChartKind kind)
    : QWidget(parent), m_kind(kind), ui(nullptr)
{}

ChartStore& CWVisualizationChartFragment::store() const
{
    // Looked up from the hub on every call rather than cached, so each read and write goes to the
    // current store for this fragment's kind.
    return DataManager::getInstance()->chart(m_kind);
}

QString CWVisualizationChartFragment::presetName() const
{
    return store().getPresetName();
}

void CWVisualizationChartFragment::attachParts(const QList<CWChart*>& charts, QWidget* chartPane,
                                               QWidget* rawDataOnlyPane, CWListWidget* rawDataOnlyList,
                                               CWRawDataPanelMenuPopup* rawMenu)
{
    m_charts = charts;
    m_chartPane = chartPane;
    m_rawDataOnlyPane = rawDataOnlyPane;
    m_rawDataOnlyList = rawDataOnlyList;
    // The list is indexed directly at 1 and 2, so it must hold at least kChartCount panels.
    m_charts[1]->hide();
    m_charts[2]->hide();
    for (CWChart* c : m_charts) {
        connect(c, qOverload<int>(&CWChart::crossHairPosChanged), this,
                &CWVisualizationChartFragment::crossHairPosChangedSlot);
        connect(c, &CWChart::valueAxisPressedSignal, this, &CWVisualizationChartFragment::valueAxisPressedSlot);
        connect(c, &CWChart::longPressed, this, &CWVisualizationChartFragment::showGraphMenuBtns);
        connect(c, qOverload<CWRawDataPanelItem*, CWChart*>(&CWChart::rawDataLongPressed), this,
                &CWVisualizationChartFragment::showRawPanelMenuBtns);
        // Panel presses and releases are routed into this widget's own handlers, so a swipe that
        // starts or ends on a panel still drives full-screen paging.
        connect(c, &CWChart::mousePressed, this, &CWVisualizationChartFragment::mousePressEvent);
        connect(c, &CWChart::mouseReleased, this, &CWVisualizationChartFragment::mouseReleaseEvent);
    }
    connect(m_rawDataOnlyList, &QListWidget::itemPressed, this, &CWVisualizationChartFragment::showMinMaxVal);
    connect(m_rawDataOnlyList, &QListWidget::itemClicked, this, &CWVisualizationChartFragment::hideMinMaxVal);
    rawPanelMenu = rawMenu;
    // The menu covers the whole fragment at its size at this moment, which lets it sit anywhere
    // over the panels; a later resize of the fragment does not resize it.
    rawPanelMenu->setGeometry(0, 0, width(), height());
    rawPanelMenu->hide();
    connect(rawPanelMenu, &CWRawDataPanelMenuPopup::moveToNextChart, this,
            &CWVisualizationChartFragment::moveToNextChart);
    connect(rawPanelMenu, &CWRawDataPanelMenuPopup::moveToPrevChart, this,
            &CWVisualizationChartFragment::moveToPrevChart);
    connect(rawPanelMenu, &CWRawDataPanelMenuPopup::changeBarStatus, this,
            &CWVisualizationChartFragment::changeBarState);
    connect(rawPanelMenu, &CWRawDataPanelMenuPopup::autoScale, this, &CWVisualizationChartFragment::autoScaleAction);
    connect(rawPanelMenu, &CWRawDataPanelMenuPopup::toggleHideShow, this,
            &CWVisualizationChartFragment::toggleSignalShowState);
    graphMenu = new CWGraphMenuPopup(this);
    graphMenu->setGeometry(0, 0, width(), height());
    graphMenu->closePopup();
    connect(graphMenu, &CWGraphMenuPopup::splitChart, this, &CWVisualizationChartFragment::splitChart);
    connect(graphMenu, &CWGraphMenuPopup::removeChart, this, &CWVisualizationChartFragment::removeChart);
    // The chart pane is the starting view; setViewMode(2) swaps the panes.
    m_rawDataOnlyPane->hide();
}

CWVisualizationChartFragment::~CWVisualizationChartFragment()
{
    delete ui;
}

void CWVisualizationChartFragment::retranslate()
{
    // ui is null in a derived fragment, which retranslates its own form.
    if (ui)
        ui->retranslateUi(this);
    for (CWChart* c : m_charts)
        c->retranslate();
    rawPanelMenu->retranslate();
    graphMenu->retranslate();
}

void CWVisualizationChartFragment::initialize()
{
    m_splitCount = 0;
    m_fullScreenIndex = kNoFullScreen;
    // Clearing the list first deletes the row widgets it owns, and only then is the map of
    // pointers to them emptied, so no stale row is reachable through rawDataOnlyItems.
    m_rawDataOnlyList->clear();
    setViewMode(VIEW_MODE_DEFAULT);
    rawDataOnlyItems.clear();
    // Also resets the split count and relays out, leaving one 480 px panel.
    removeAllSignals();
    // The next run starts at time 0: nothing of this one stays in view.
    for (CWChart* c : m_charts)
        c->setEndTime(0);
    closeMenus();
    // Both pointers are dropped after the menus close, so no later menu slot can act on a row or
    // panel from the previous run.
    menuItem = nullptr;
    menuChart = nullptr;
}

void CWVisualizationChartFragment::closeMenus()
{
    graphMenu->closePopup();
    rawPanelMenu->hide();
}

void CWVisualizationChartFragment::removeAllSignals()
{
    for (CWChart* c : m_charts)
        c->removeAllSignals();
    // The key maps are cleared together, so a later addSignal starts with no key counted as
    // placed.
    signalInfos.clear();
    m_moduleChannels.clear();
    m_splitCount = 0;
    updateChartLayout();
}

void CWVisualizationChartFragment::setCrossHairMode(bool on)
{
    for (CWChart* c : m_charts) {
        c->setCrossHairVLineVisible(on);
        c->setCrossHairEnabled(on);
        c->setStatisticsVisible(on);
    }
    // The panels' end times are realigned after the crosshair switch.
    updateChartData();
}

void CWVisualizationChartFragment::setRawPanTimersActive(bool on)
{
    for (CWChart* c : m_charts)
        c->setRawPanTimerActive(on);
}

void CWVisualizationChartFragment::updateRawDataPanels()
{
    for (CWChart* c : m_charts)
        c->updateRawDataPanel();
}

void CWVisualizationChartFragment::initFragment(bool fromPreset)
{
    // From a preset, signals are placed afresh from its graph settings; otherwise the signals
    // already on the panels are rearranged to the stored working layout.
    if (fromPreset)
        initFragmentUI();
    else
        applyLayout();
}

// ---------------------------------------------------------------------------
// Placing signals

void CWVisualizationChartFragment::initFragmentUI()
{
    ChartStore& chartStore = store();
    const QString preset = presetName();
    const QMap<int, GraphInfo> graphs = chartStore.getPresetGraphInfo(preset);
    const ChartLayout layout = chartStore.getLayoutTypeInfo(preset, EN_LAYOUT_CURRENT);
    const QList<int> keys = chartStore.getSignalKeys();
    const QMap<int, bool> bars = chartStore.getPresetBarInfo(preset);

    // True only if some panel index from 0 to 2 holds at least one key; out-of-range entries do
    // not count.
    bool anyPlaced = false;
    for (auto it = layout.cbegin(); it != layout.cend(); ++it)
        anyPlaced = anyPlaced || (!it.value().isEmpty() && it.key() >= 0 && it.key() < kChartCount);
    if (!anyPlaced) {
        // With no usable layout, every signal key goes onto panel 0 without a bar, and that
        // arrangement is stored at once as the working layout.
        for (int key : keys)
            if (!signalInfos.contains(key))
                addSignal(graphs.value(key), 0, key, false);
        saveLayout(EN_LAYOUT_CURRENT);
    } else {
        for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
            // A damaged layout file may name panels that do not exist.
            if (it.key() < 0 || it.key() >= kChartCount) {
                qDebug() << __FILE__ << __LINE__ << "CWVisualizationChartFragment::initFragmentUI"
                         << "panel index out of range" << it.key();
                continue;
            }
            // Keys are placed in the order the layout lists them, and each key lands on at most
            // one panel: a second mention anywhere is skipped.
            for (int key : it.value()) {
                if (signalInfos.contains(key)) {
                    qDebug() << __FILE__ << __LINE__ << "CWVisualizationChartFragment::initFragmentUI"
                             << "duplication key detected.";
                    continue;
                }
                // A key without graph settings is not a signal of this preset.
                if (!graphs.contains(key)) {
                    qDebug() << __FILE__ << __LINE__ << "CWVisualizationChartFragment::initFragmentUI"
                             << "key without graph settings" << key;
                    continue;
                }
                // A key missing from the bar flags gets no bar.
                addSignal(graphs.value(key), it.key(), key, bars.value(key, false));
            }
            // Marks the panel as in use even when every key on it was skipped. The split count
            // ends as the index of the last non-empty panel visited, so {0: [4], 2: [7]} gives 2
            // and shows three panels with panel 1 empty.
            if (!it.value().isEmpty())
                m_splitCount = it.key();
        }
        updateChartLayout();
    }
    // Sent on both paths, so listeners learn the panel count even when it stays 0.
    emit nmrChartChanged(m_splitCount);
}

void CWVisualizationChartFragment::addSignal(const GraphInfo& info, int chartIndex, int key, bool barVisible)
{
    CWChart* target = chart(chartIndex);
    // An index outside 0..2 or a negative key places nothing and adds no list row.
    if (!target || key < 0)
        return;
    ChartSignalInfo record;
    record.rangeMin = info.min;
    record.rangeMax = info.max;
    // The value axis gets four major and eight minor divisions of the preset range: 0 to 80 gives
    // steps of 20 and 10.
    record.majorStep = (info.max - info.min) / 4;
    record.minorStep = (info.max - info.min) / 8;
    record.reserved = 1;
    record.unit = info.unit;
    // The unit is chosen in order: the preset's, replaced by the unit the module last sent for an
    // extension-module channel, or else by the PID table's unit for an OBD-II row.
    if (const std::optional<ModuleChannel> channel = moduleChannelOf(key)) {
        // Remembered even when the module has sent no unit yet, so followModuleUnits can fill it
        // in later.
        m_moduleChannels.insert(key, *channel);
        const ExtModuleData group = DataManager::getInstance()->getExtModuleData(channel->module);
        if (const std::optional<QString> unit = reportedUnit(group, channel->channel))
            record.unit = *unit;
    } else if (const std::optional<QString> unit = obdUnitOf(key)) {
        // The table's unit, also where a preset saved before kept another
        // (the timing advance was once kept in "rpm").
        record.unit = *unit;
    }
    // Colours repeat every ten keys: keys 3, 13 and 23 share slot 3.
    record.lineColor = chartLineColors[std::size_t(key % 10)];
    record.selectedColor = chartSelectColors[std::size_t(key % 10)];
    signalInfos.insert(key, record);
    target->addSignal(key, info.msgName, info.signalName, record, info.tabType, barVisible, nullptr);

    auto* row = new CWRawDataOnlyItem(m_rawDataOnlyList);
    row->setData(key, info.msgName, info.signalName, record.unit, info.min, info.max, info.tabType);
    row->setSelectedColor(record.selectedColor);
    row->setColor(record.lineColor);
    // count() is read before the row is added, so it is the row's zero-based position: the first
    // row is BG_EVEN, the second BG_ODD, and so on.
    row->setRowType(m_rawDataOnlyList->count() % 2 == 1 ? CWRawDataPanelItem::BG_ODD : CWRawDataPanelItem::BG_EVEN);
    rawDataOnlyItems.insert(key, row);
    // The new row is highlighted only if its key is the target panel's selected one.
    row->setSelected(key == target->getSelectedKey());
    auto* listRow = new QListWidgetItem;
    // The list item takes the row widget's size so the list lays out one full row per signal.
    listRow->setSizeHint(row->size());
    m_rawDataOnlyList->addItem(listRow);
    m_rawDataOnlyList->setItemWidget(listRow, row);
}

std::optional<CWVisualizationChartFragment::ModuleChannel> CWVisualizationChartFragment::moduleChannelOf(int key) const
{
    for (const PresetInfo& record : store().getPresetInfo(presetName()))
        if (record.type == EN_TYPE_EXT_MODULE && record.calc.key == key)
            return ModuleChannel{record.calc.canID, record.calc.chNum - 1};
    return std::nullopt;
}

std::optional<QString> CWVisualizationChartFragment::obdUnitOf(int key) const
{
    for (const PresetInfo& record : store().getPresetInfo(presetName())) {
        if (record.type != EN_TYPE_J1979 || record.calc.key != key)
            continue;
        // Only the first OBD-II record with the key is looked at: if the table has no entry for
        // its PID and name, the result is none even when a later record matches.
        if (const J1979SignalDef* line = j1979SignalDef(record.calc.PID, record.calc.name))
            return QString::fromLatin1(line->unit);
        return std::nullopt;
    }
    return std::nullopt;
}

void CWVisualizationChartFragment::followModuleUnits()
{
    if (m_moduleChannels.isEmpty())
        return;
    DataManager* hub = DataManager::getInstance();
    // Each module's group is fetched from the hub once per call, so three signals on one module
    // cost one fetch.
    QMap<int, ExtModuleData> groups;  // one copy of each module's group
    for (auto it = m_moduleChannels.cbegin(); it != m_moduleChannels.cend(); ++it) {
        auto group = groups.find(it->module);
        if (group == groups.end())
            group = groups.insert(it->module, hub->getExtModuleData(it->module));
        // No value of the channel (not yet, or no longer): its unit stays.
        const std::optional<QString> unit = reportedUnit(group.value(), it->channel);
        if (!unit)
            continue;
        const int key = it.key();
        // The stored record, every panel and the list row are all updated, so a later move or
        // redraw carries the new unit.
        signalInfos[key].unit = *unit;
        for (CWChart* c : m_charts)
            c->setSignalUnit(key, *unit);
        if (CWRawDataOnlyItem* row = rawDataOnlyItems.value(key))
            row->setUnit(*unit);
    }
}

void CWVisualizationChartFragment::moveSignal(int key, CWChart* source, CWChart* destination)
{
    // Moves nothing when a panel is missing, both ends are the same panel, or the key is not on
    // the source.
    if (!source || !destination || source == destination || !source->hasSignal(key))
        return;
    const QString preset = presetName();
    // Auto-scale and bar state are read before the source gives the signal up, since the take and
    // remove calls below clear them there.
    const bool autoScale = source->isAutoScale(key);
    const bool bar = store().getPresetBarInfo(preset).value(key, false);
    ChartSeriesPtr series = source->takeSeries(key);
    const ChartSignalInfo record = source->takeSignalInfo(key);
    source->removeValueAxis(key);
    source->removeRawDataItem(key);
    source->removeSignalInfo(key);
    source->refreshSelection();
    if (!series)
        return;
    const int valueType = store().getGraphInfo(preset, key).tabType;
    // The same series object is handed over, so the points already drawn move with it; the message
    // name is left empty.
    destination->addSignal(series->getKey(), QString(), series->getName(), record, valueType, bar, series);
    destination->setAutoScale(key, autoScale);
    destination->refreshSelection();
}

void CWVisualizationChartFragment::saveLayout(int layoutType)
{
    // Only the working layout and the stored slots up to EN_LAYOUT_STORED_3 are accepted; any
    // other value writes nothing.
    if (layoutType < EN_LAYOUT_CURRENT || layoutType > EN_LAYOUT_STORED_3)
        return;
    ChartLayout layout;
    // All three panels are written, hidden ones included, so a panel beyond the split count keeps
    // its keys in the stored layout.
    for (int i = 0; i < kChartCount; ++i)
        layout.insert(i, m_charts[i]->getSignalKeys());
    const QString preset = presetName();
    store().setLayoutTypeInfo(preset, EN_LAYOUT_TYPE(layoutType), layout, false);
    store().updateLayoutInfo(preset, false);
}

void CWVisualizationChartFragment::applyLayout()
{
    // Every signal on panels 1 and 2 is first gathered onto panel 0, so the stored layout is
    // applied from a known state.
    for (int j = 1; j < kChartCount; ++j)
        for (int key : m_charts[j]->getSignalKeys())
            moveSignal(key, m_charts[j], m_charts[0]);
    const ChartLayout layout = store().getLayoutTypeInfo(presetName(), EN_LAYOUT_CURRENT);
    for (int j = 1; j < kChartCount; ++j) {
        const QList<int> keys = layout.value(j);
        if (keys.isEmpty())
            continue;
        // A key no longer on panel 0 (the preset changed since) is skipped.
        for (int key : keys)
            moveSignal(key, m_charts[0], m_charts[j]);
        // The split count rises to the highest panel that the stored layout gives keys.
        m_splitCount = j;
    }
    updateChartLayout();
    emit nmrChartChanged(m_splitCount);
}

// ---------------------------------------------------------------------------
// Arrangement

void CWVisualizationChartFragment::updateChartLayout()
{
    // Needs m_splitCount in 0..2, which splitChart and removeChart keep; panel i sits at y = h *
    // i, so with three panels panel 2 starts at 320.
    const int h = kChartHeights[m_splitCount];
    const int w = m_charts[0]->width();
    for (int i = 0; i < kChartCount; ++i) {
        CWChart* c = m_charts[i];
        // Panels beyond the split count are hidden but keep their signals.
        if (i > m_splitCount) {
            c->hide();
            continue;
        }
        c->setSplitCount(m_splitCount);
        c->setChartHeight(h);
        c->setGeometry(0, h * i, w, h);
        c->show();
    }
    updateChartData();
}

void CWVisualizationChartFragment::setFullScreenChart(int index)
{
    // Any index outside 0..2 only marks the state as not full screen and returns without a
    // relayout; the caller restores the stacked layout.
    if (index < 0 || index >= kChartCount) {
        m_fullScreenIndex = kNoFullScreen;
        return;
    }
    m_fullScreenIndex = index;
    const int w = m_charts[0]->width();
    for (int i = 0; i < kChartCount; ++i) {
        CWChart* c = m_charts[i];
        if (i != index) {
            c->hide();
            continue;
        }
        // The chosen panel takes the full 480 px at the top, whatever the split count.
        c->setChartHeight(kChartHeights[0]);
        c->setGeometry(0, 0, w, kChartHeights[0]);
        c->show();
    }
    updateChartData();
}

void CWVisualizationChartFragment::mousePressEvent(QMouseEvent* event)
{
    // Kept for mouseReleaseEvent, which measures the vertical drag from here.
    pressPos = event->pos();
}

void CWVisualizationChartFragment::mouseReleaseEvent(QMouseEvent* event)
{
    // Swipes page only in full-screen mode. An upward drag of at least 150 px steps back with wrap
    // and a downward one steps forward: with three panels (n = 3) at index 0, up gives (0 + 2) % 3
    // = 2 and down gives (0 + 4) % 3 = 1.
    if (m_fullScreenIndex != kNoFullScreen) {
        const int dy = pressPos.y() - event->pos().y();
        const int n = m_splitCount + 1;
        if (dy >= kSwipePx)
            m_fullScreenIndex = (m_fullScreenIndex + m_splitCount) % n;
        else if (dy <= -kSwipePx)
            m_fullScreenIndex = (m_fullScreenIndex + m_splitCount + 2) % n;
        // Called even without a swipe, which redraws the current full-screen panel.
        setFullScreenChart(m_fullScreenIndex);
    }
    // Cleared so a release without a recorded press measures from the origin.
    pressPos = QPoint(0, 0);
}

void CWVisualizationChartFragment::setViewMode(EN_VIEW_MODE mode)
{
    // Modes 0 to 2 are accepted; 2 is the raw-data-only view, and the others are handed on to
    // every panel.
    if (mode < 0 || mode > 2)
        return;
    if (mode != 2) {
        m_chartPane->show();
        m_rawDataOnlyPane->hide();
        for (CWChart* c : m_charts)
            c->setViewMode(mode);
        return;
    }
    m_chartPane->hide();
    m_rawDataOnlyPane->show();
    // Each list row is highlighted only if its key is some panel's selected key, so the list shows
    // the same selection as the panels.
    for (CWRawDataOnlyItem* row : rawDataOnlyItems)
        row->setSelected(false);
    for (CWChart* c : m_charts)
        if (CWRawDataOnlyItem* row = rawDataOnlyItems.value(c->getSelectedKey()); row && c->getSelectedKey() >= 0)
            row->setSelected(true);
}

void CWVisualizationChartFragment::showMinMaxVal(QListWidgetItem* item)
{
    // A press shows the row's range and the click that follows the release hides it again, so the
    // range shows only while the finger is down.
    if (auto* row = item ? qobject_cast<CWRawDataOnlyItem*>(m_rawDataOnlyList->itemWidget(item)) : nullptr)
        row->setRangeView(true);
}

void CWVisualizationChartFragment::hideMinMaxVal(QListWidgetItem* item)
{
    if (auto* row = item ? qobject_cast<CWRawDataOnlyItem*>(m_rawDataOnlyList->itemWidget(item)) : nullptr)
        row->setRangeView(false);
}

bool CWVisualizationChartFragment::isRawDataOnlyVisible() const
{
    return !m_rawDataOnlyPane->isHidden();
}

void CWVisualizationChartFragment::updateRawDataOnlyValues()
{
    // A key with no current reading has its value cleared rather than keeping a stale one.
    const QMap<int, double> readings = DataManager::getInstance()->getReadings();
    for (auto row = rawDataOnlyItems.cbegin(); row != rawDataOnlyItems.cend(); ++row) {
        const auto reading = readings.constFind(row.key());
        if (reading != readings.cend())
            row.value()->setValue(reading.value());
        else
            row.value()->clearValue();
    }
}

// ---------------------------------------------------------------------------
// Time base and data, forwarded to every panel

void CWVisualizationChartFragment::setTimeScale(int majorMs, int minorMs, int spanMs)
{
    for (CWChart* c : m_charts) {
        c->setMajorGridInterval(majorMs);
        c->setMinorGridInterval(minorMs);
        // The same grid and span go to every panel, so panel 0 can answer for all of them in
        // getTimeSpan.
        c->setTimeSpan(spanMs);
    }
    updateChartData();
}

void CWVisualizationChartFragment::setEndTime(int endMs)
{
    for (CWChart* c : m_charts) {
        c->setEndTime(endMs);
        // Each panel appends its pending data right after taking the new end time.
        c->appendChartData();
    }
}

void CWVisualizationChartFragment::updateChartData()
{
    // One end time for every panel, read once, so the panels and the time bar
    // stay in line however the thread's ticks fall between them.
    const int liveEnd = m_charts[0]->liveEndTime();
    for (CWChart* c : m_charts)
        c->followLive(liveEnd);
}

void CWVisualizationChartFragment::clearSeriesPoints()
{
    for (CWChart* c : m_charts)
        c->clearSeriesPoints();
}

void CWVisualizationChartFragment::loadChartData(const QMap<int, QList<ChartPoint>>& points)
{
    for (CWChart* c : m_charts) {
        // Points are cleared first, so loading twice does not stack the same data.
        c->clearSeriesPoints();
        c->loadChartData(points);
    }
}

void CWVisualizationChartFragment::updateValueAxes()
{
    for (CWChart* c : m_charts)
        c->updateValueAxes();
}

int CWVisualizationChartFragment::getEndTime() const
{
    // Panel 0 answers for all because setEndTime gives every panel the same end.
    return m_charts[0]->getEndTime();
}

int CWVisualizationChartFragment::getTimeSpan() const
{
    return m_charts[0]->getTimeSpan();
}

int CWVisualizationChartFragment::getMaxTime() const
{
    return m_charts[0]->getMaxTime();
}

int CWVisualizationChartFragment::getMinTime() const
{
    return m_charts[0]->getMinTime();
}

void CWVisualizationChartFragment::setCrossHairEnabled(bool on)
{
    for (CWChart* c : m_charts)
        c->setCrossHairEnabled(on);
}

void CWVisualizationChartFragment::setCrossHairVLineVisible(bool on)
{
    for (CWChart* c : m_charts)
        c->setCrossHairVLineVisible(on);
}

void CWVisualizationChartFragment::setTimeSpan(int ms)
{
    for (CWChart* c : m_charts)
        c->setTimeSpan(ms);
}

void CWVisualizationChartFragment::crossHairPosChangedSlot(int x)
{
    for (CWChart* c : m_charts)
        c->setCrossHairPos(x);
    emit crossHairPosChangedSignal(x);
}

void CWVisualizationChartFragment::valueAxisPressedSlot(QPoint pos, int axisKey, CWChart* pChart)
{
    // Relayed only when a panel is named.
    if (pChart)
        emit valueAxisPressedSignal(pos, axisKey, pChart);
}

// ---------------------------------------------------------------------------
// Menus and signal moves

void CWVisualizationChartFragment::showGraphMenuBtns(QPoint pos, CWChart* pChart)
{
    if (!pChart)
        return;
    menuChart = pChart;
    // The press is made relative to the fragment by adding the panel's y. The menu opens above or
    // to the left of the press when that lies in the lower or right half: on a 480 px fragment, a
    // press at y 300 puts the menu's top at 300 minus its height.
    int y = pos.y() + pChart->y();
    int x = pos.x();
    if (y >= height() / 2)
        y -= graphMenu->getPanelHeight();
    if (x >= width() / 2)
        x -= graphMenu->getPanelWidth();
    graphMenu->movePanel(x, y);
    // Panel 0 can never be removed, and a fourth panel cannot be split off.
    if (pChart == m_charts[0])
        graphMenu->setRemoveChartEnabled(false);
    if (m_splitCount == 2)
        graphMenu->setSplitChartEnabled(false);
    graphMenu->show();
    graphMenu->raise();
}

void CWVisualizationChartFragment::showRawPanelMenuBtns(CWRawDataPanelItem* item, CWChart* pChart)
{
    if (!item || !pChart)
        return;
    // The menu is centred on the pressed row, below the panel's raw-data header.
    int y = pChart->y() + rawDataHeaderHeight + item->y() + item->height() / 2;
    // Pulled up to stay 10 px clear of the fragment's bottom edge.
    if (y + rawPanelMenu->getPanelHeight() >= height())
        y = height() - rawPanelMenu->getPanelHeight() - 10;
    rawPanelMenu->movePanel(kRawMenuX, y);
    rawPanelMenu->setBarButtonState(item->getBarState());
    const int key = item->getKey();
    rawPanelMenu->setButtonState(pChart->isAutoScale(key), pChart->getSeriesVisibleState(key),
                                 pChart->isAutoScaleOnly(key), m_charts.indexOf(pChart));
    rawPanelMenu->show();
    rawPanelMenu->raise();
    // Kept for the action slots, which all act on this row and panel.
    menuItem = item;
    menuChart = pChart;
}

void CWVisualizationChartFragment::splitChart()
{
    // At most three panels: the split count stops at 2.
    if (m_splitCount >= 2)
        return;
    ++m_splitCount;
    updateChartLayout();
    emit nmrChartChanged(m_splitCount);
}

void CWVisualizationChartFragment::removeChart()
{
    const int index = m_charts.indexOf(menuChart);
    // Needs a panel other than 0 and at least two panels shown.
    if (index <= 0 || m_splitCount == 0)
        return;
    auto moveAll = [this](int from, int to) {
        for (int key : m_charts[from]->getSignalKeys())
            moveSignal(key, m_charts[from], m_charts[to]);
    };
    // With two panels, panel 1 folds into 0. With three, removing panel 1 moves its signals to 0
    // and shifts panel 2's up to 1, while removing panel 2 moves its signals to 0.
    if (m_splitCount == 1) {
        moveAll(1, 0);
    } else if (index == 1) {
        moveAll(1, 0);
        moveAll(2, 1);
    } else {
        moveAll(2, 0);
    }
    --m_splitCount;
    emit nmrChartChanged(m_splitCount);
    updateChartLayout();
    // The shrunken arrangement is stored as the working layout right away.
    saveLayout(EN_LAYOUT_CURRENT);
}

void CWVisualizationChartFragment::moveMenuSignalTo(int destination)
{
    if (!menuItem)
        return;
    const int key = menuItem->getKey();
    CWChart* source = menuChart;
    // Cleared before the move because moving the signal destroys the row it points at.
    menuItem = nullptr;  // the move destroys the row
    // Moving onto an empty panel beyond the split count first shows it: from one panel, a move to
    // panel 2 raises the split count to 2 and shows all three.
    if (m_charts[destination]->getSignalKeys().isEmpty() && m_splitCount < destination) {
        m_splitCount = destination;
        updateChartLayout();
    }
    moveSignal(key, source, m_charts[destination]);
    saveLayout(EN_LAYOUT_CURRENT);
    emit nmrChartChanged(m_splitCount);
}

void CWVisualizationChartFragment::moveToNextChart()
{
    const int index = m_charts.indexOf(menuChart);
    if (index < 0) {
        qDebug() << __FILE__ << __LINE__ << "CWVisualizationChartFragment::moveToNextChart"
                 << "no dest chart";
        return;
    }
    // From panel 0 or 1 the signal goes to panel 2; from panel 2 it goes to panel 1.
    moveMenuSignalTo(index == 2 ? 1 : 2);
}

void CWVisualizationChartFragment::moveToPrevChart()
{
    const int index = m_charts.indexOf(menuChart);
    if (index < 0)
        return;
    // From panel 0 the signal goes to panel 1; from panel 1 or 2 it goes to panel 0.
    moveMenuSignalTo(index == 0 ? 1 : 0);
}

void CWVisualizationChartFragment::changeBarState()
{
    if (!menuItem)
        return;
    const int state = menuItem->getBarState();
    // A row without a bar has nothing to toggle.
    if (state == CWRawDataPanelItem::BAR_NONE)
        return;
    // A shown bar is hidden, and any other state shows it.
    const bool show = state != CWRawDataPanelItem::BAR_SHOWN;
    menuItem->setBarVisible(show);
    const QString preset = presetName();
    QMap<int, bool> bars = store().getPresetBarInfo(preset);
    // The new flag is stored in the preset's bar flags, so it survives later moves and reloads.
    bars.insert(menuItem->getKey(), show);
    store().setPresetBarInfo(preset, bars, false);
    store().updateLayoutInfo(preset, false);
}

void CWVisualizationChartFragment::autoScaleAction()
{
    if (!menuItem || !menuChart)
        return;
    const int key = menuItem->getKey();
    // Toggles auto-scale for the menu's signal on the panel that holds it.
    menuChart->setAutoScale(key, !menuChart->isAutoScale(key));
}

void CWVisualizationChartFragment::toggleSignalShowState()
{
    if (!menuItem || !menuChart)
        return;
    menuChart->toggleSeriesVisibleState(menuItem->getKey());
}
