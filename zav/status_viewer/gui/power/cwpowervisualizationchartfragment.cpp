/*
 * Fills and drives the three panels of the power chart area. The constructor hands the panels,
 * panes, list and power row menu to the base fragment, which does the arranging. initFragmentUI
 * places the preset's signals from the stored current layout. The drawing calls run one step over
 * every panel in index order. The menu slots gate the move entry, and moveToPrevChart carries out
 * the move and saves the result as the current layout.
 */
#include "gui/power/cwpowervisualizationchartfragment.h"

#include "datahub/datamanager.h"
#include "gui/chartLib/menus/cwgraphmenupopup.h"
#include "gui/chartLib/menus/cwpowerrawdatapanelmenupopup.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "parser/visualization/dbcparser.h"
#include "ui_cwpowervisualizationchartfragment.h"

#include <QDebug>

CWPowerVisualizationChartFragment::CWPowerVisualizationChartFragment(QWidget* parent)
    : CWVisualizationChartFragment(parent, FormBuiltByDerived{}, ChartKind::Power),
      pui(new Ui::CWPowerVisualizationChartFragment)
{
    // The generated form must be set up first, because attachParts takes its widgets.
    pui->setupUi(this);
    m_powerMenu = new CWPowerRawDataPanelMenuPopup(this);
    attachParts({pui->defaultChart, pui->secondChart, pui->thirdChart}, pui->panChartFragment, pui->panRawDataOnly,
                pui->rawDataOnlyList, m_powerMenu);
    // Only the min/max panel is switched to band drawing here; drawCharts, reloadChartHistory and
    // scrollCharts read each panel's own flag.
    pui->secondChart->setBandDrawn(true);
    m_powerMenu->setPrevEnabled(true);
}

CWPowerVisualizationChartFragment::~CWPowerVisualizationChartFragment()
{
    delete pui;
}

void CWPowerVisualizationChartFragment::retranslate()
{
    pui->retranslateUi(this);
    CWVisualizationChartFragment::retranslate();
}

void CWPowerVisualizationChartFragment::resetFragment()
{
    initialize();
    m_powerMenu->setPrevEnabled(true);
}

// ---------------------------------------------------------------------------
// Placing the power preset

void CWPowerVisualizationChartFragment::initFragmentUI()
{
    ChartStore& chartStore = store();
    const QString preset = presetName();
    const QMap<int, GraphInfo> graphs = chartStore.getPresetGraphInfo(preset);
    const ChartLayout layout = chartStore.getLayoutTypeInfo(preset, EN_LAYOUT_CURRENT);
    const QList<int> keys = chartStore.getSignalKeys();
    const QMap<int, bool> bars = chartStore.getPresetBarInfo(preset);

    // With no stored layout, every signal key not yet placed goes to the value panel without a
    // band, and that arrangement is saved as the current layout at once. m_splitCount is left as
    // it was.
    if (layout.isEmpty()) {
        for (int key : keys)
            if (!signalInfos.contains(key))
                addSignal(graphs.value(key), kValueChart, key, false);
        saveLayout(EN_LAYOUT_CURRENT);
        emit nmrChartChanged(m_splitCount);
        return;
    }
    for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
        // A damaged layout file may name panels that do not exist.
        if (it.key() < 0 || it.key() >= kChartCount) {
            qDebug() << __FILE__ << __LINE__ << "CWPowerVisualizationChartFragment::initFragmentUI"
                     << "panel index out of range" << it.key();
            continue;
        }
        // A key already placed (found in signalInfos) keeps its first panel; any later entry for
        // it is logged and dropped.
        for (int key : it.value()) {
            if (signalInfos.contains(key)) {
                qDebug() << __FILE__ << __LINE__ << "CWPowerVisualizationChartFragment::initFragmentUI"
                         << "duplication key detected.";
                continue;
            }
            // A key without graph settings is placed with empty names and no range.
            addSignal(graphs.value(key), it.key(), key, bars.value(key, false));
        }
        // Panels come in ascending index order, so m_splitCount ends as the highest index holding
        // a key: a layout {0: [a], 1: [], 2: [b]} gives 2. A layout of only empty lists leaves it
        // unchanged.
        if (!it.value().isEmpty())
            m_splitCount = it.key();
    }
    updateChartLayout();
    emit nmrChartChanged(m_splitCount);
}

// ---------------------------------------------------------------------------
// Drawing, forwarded to every panel

static_assert(CWPowerVisualizationChartFragment::kThirdChart == CWPowerVisualizationChartFragment::kChartCount - 1,
              "the named panels are all the fragment's");

std::array<CWPowerChart*, CWPowerVisualizationChartFragment::kChartCount>
CWPowerVisualizationChartFragment::powerCharts() const
{
    return {powerChart(kValueChart), powerChart(kMinMaxChart), powerChart(kThirdChart)};
}

void CWPowerVisualizationChartFragment::drawCharts()
{
    // One end time for every panel, read once (see updateChartData).
    const int liveEnd = powerChart(kValueChart)->liveEndTime();
    // Each panel draws with its own band flag against the shared end time.
    for (CWPowerChart* c : powerCharts())
        c->drawPowerData(c->isBandDrawn(), liveEnd);
}

void CWPowerVisualizationChartFragment::clearChartPoints()
{
    for (CWPowerChart* c : powerCharts())
        c->clearSeriesPoints();
}

void CWPowerVisualizationChartFragment::reloadChartHistory(QMap<int, QList<ChartPoint>>& values,
                                                           QMap<int, QList<ChartPoint>>& mins,
                                                           QMap<int, QList<ChartPoint>>& maxs)
{
    for (CWPowerChart* c : powerCharts()) {
        // Clearing first leaves each panel holding only the reloaded history rather than history
        // stacked on the points already drawn.
        c->clearSeriesPoints();
        c->loadPowerHistory(values, mins, maxs, c->isBandDrawn());
    }
}

void CWPowerVisualizationChartFragment::scrollCharts(int endTime)
{
    for (CWPowerChart* c : powerCharts()) {
        c->setEndTime(endTime);
        c->appendPowerData(c->isBandDrawn());
    }
}

const CWPowerChart* CWPowerVisualizationChartFragment::timeReferenceChart() const
{
    for (const CWPowerChart* c : powerCharts())
        if (!c->getSignalKeys().isEmpty())
            return c;
    return powerChart(kValueChart);
}

// ---------------------------------------------------------------------------
// Menus

bool CWPowerVisualizationChartFragment::isLoadSignal(const QString& signalName)
{
    const DbcMessages messages = DBCParser::getInstance()->getDbcData(kPowerChannel);
    quint32 id = 0;
    bool found = false;
    // The last message, in name order, that carries the signal.
    for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
        // A name that no message carries leaves found false, so the signal counts as no load
        // signal whatever id holds.
        if (it.value().signalMap.contains(signalName)) {
            id = it.value().msgId;
            found = true;
        }
    }
    // Both bounds of the load range are inclusive.
    return found && id >= kFirstLoadMessageId && id <= kLastLoadMessageId;
}

void CWPowerVisualizationChartFragment::showRawPanelMenuBtns(CWRawDataPanelItem* item, CWChart* pChart)
{
    if (!item || !pChart)
        return;
    CWVisualizationChartFragment::showRawPanelMenuBtns(item, pChart);
    const int key = item->getKey();
    // The menu gets the row's scale and visibility state and the panel's index, which is -1 if the
    // chart is not one of this fragment's.
    m_powerMenu->setMenuState(pChart->isAutoScale(key), pChart->getSeriesVisibleState(key),
                              pChart->isAutoScaleOnly(key), m_charts.indexOf(pChart));
    // The move entry is offered only while playing and only for a signal of a load message;
    // autoScaleAction and resetFragment turn it back on.
    m_powerMenu->setPrevEnabled(m_playing && isLoadSignal(item->getName()));
}

void CWPowerVisualizationChartFragment::showGraphMenuBtns(QPoint pos, CWChart* pChart)
{
    if (!pChart)
        return;
    CWVisualizationChartFragment::showGraphMenuBtns(pos, pChart);
    // Splitting is offered only on the value panel before any split.
    const int index = m_charts.indexOf(pChart);
    // Traced case by case: index 1 always loses the split entry, index 0 loses it only when
    // m_splitCount is 1, and any other index keeps what the base menu set.
    if ((index == kValueChart && m_splitCount == 1) || index == kMinMaxChart)
        graphMenu->setSplitChartEnabled(false);
}

void CWPowerVisualizationChartFragment::moveToPrevChart()
{
    const int index = m_charts.indexOf(menuChart);
    if (index < 0 || !menuItem)
        return;
    // The key and source are read before menuItem is cleared, since moveSignal destroys the row it
    // points to.
    const int key = menuItem->getKey();
    CWChart* source = menuChart;
    menuItem = nullptr;  // the move destroys the row
    // The min/max panel shows one signal: the one there goes back first.
    if (index == kValueChart && m_splitCount == 1)
        for (int other : m_charts[kMinMaxChart]->getSignalKeys())
            moveSignal(other, m_charts[kMinMaxChart], m_charts[kValueChart]);
    // The value panel sends to the min/max panel; the min/max and third panels send to the value
    // panel.
    const int destination = index == kValueChart ? kMinMaxChart : kValueChart;
    // An empty destination past the split count raises the count first: from the value panel with
    // m_splitCount 0, panel 1 is opened (count 1) before the signal moves in. With count 1, the
    // loop above has emptied panel 1, but 1 > 1 fails, so the layout stays.
    if (m_charts[destination]->getSignalKeys().isEmpty() && destination > m_splitCount) {
        m_splitCount = destination;
        updateChartLayout();
    }
    moveSignal(key, source, m_charts[destination]);
    // The min/max panel's last signal gone, the panel joins the value panel
    // (a move off the third panel leaves the other panels as they stand).
    if (index == kMinMaxChart && m_charts[kMinMaxChart]->getSignalKeys().isEmpty())
        removeChart();
    // The new arrangement is saved as the current layout and the page is told the panel count.
    saveLayout(EN_LAYOUT_CURRENT);
    emit nmrChartChanged(m_splitCount);
}

void CWPowerVisualizationChartFragment::autoScaleAction()
{
    // After the base auto-scale, the row menu closes and its move entry is enabled again.
    CWVisualizationChartFragment::autoScaleAction();
    m_powerMenu->hide();
    m_powerMenu->setPrevEnabled(true);
}
