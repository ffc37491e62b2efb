#include "gui/power/cwpowerchart.h"

#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/chartLib/cwgraph.h"

#include <algorithm>

namespace {

// The graph's lock as a scope guard.
class PowerGraphLock {
public:
    explicit PowerGraphLock(CWGraph* graph) : m_graph(graph) { m_graph->lock(); }
    ~PowerGraphLock() { m_graph->unlock(); }
    PowerGraphLock(const PowerGraphLock&) = delete;
    PowerGraphLock& operator=(const PowerGraphLock&) = delete;

private:
    CWGraph* m_graph;
};

// Appends sample i of one key's three lists; the band variant also widens
// the series' auto-scale range by the band.
void appendSample(ChartSeries* s, int key, const ChartPoint& value, const ChartPoint& min, const ChartPoint& max,
                  bool withBand)
{
    s->setMaxPoint(max);
    s->setMinPoint(min);
    if (withBand) {
        s->addPointWithBand(value, max, min);
        s->setMinMaxKey(key);
    } else {
        s->addPoint(value);
        s->setMinMaxKey(-1);
    }
}

}  // namespace

CWPowerChart::CWPowerChart(QWidget* parent)
    : CWChart(parent, ChartKind::Power), m_pwr(ChartPowerDAQThread::getInstance())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CWPowerChart"));
    graph()->setTimeStep(ChartPowerDAQThread::kTickMs);
}

int CWPowerChart::liveEndTime() const
{
    return m_pwr->isLiveUpdate() ? m_pwr->newestSampleTime() : kNotLive;
}

void CWPowerChart::takePowerPoints(bool withBand, bool follow, int endMs)
{
    CWGraph* g = graph();
    if (g->getSeriesCount() == 0)
        return;
    const QList<int> keys = g->getSeriesKeys();
    // endMs was read before this copy: every point up to it is in the copy
    // (or, a chart rebuilt from the history, in the series already).
    QMap<int, QList<ChartPoint>> values;
    QMap<int, QList<ChartPoint>> mins;
    QMap<int, QList<ChartPoint>> maxs;
    {
        PowerNewPointsLock live(m_pwr);
        values = m_pwr->newValues();
        mins = m_pwr->newMinValues();
        maxs = m_pwr->newMaxValues();
        // Lists of keys that other panels plot stay for them.
        for (int key : keys) {
            m_pwr->clearNewValues(key);
            m_pwr->clearNewMaxValues(key);
            m_pwr->clearNewMinValues(key);
        }
    }
    const QMap<int, QPair<double, double>> before = drawnRanges();
    {
        PowerGraphLock locked(g);
        int newest = kNotLive;
        for (int key : keys) {
            ChartSeries* s = g->getSeries(key);
            const QList<ChartPoint> v = values.value(key);
            const QList<ChartPoint> lo = mins.value(key);
            const QList<ChartPoint> hi = maxs.value(key);
            // The thread appends the three together; a shorter list is never expected.
            const int n = std::min({v.size(), lo.size(), hi.size()});
            for (int i = 0; i < n; ++i)
                appendSample(s, key, v[i], lo[i], hi[i], withBand);
            if (n > 0)
                newest = std::max(newest, v[n - 1].timeMs);
        }
        const int end = endMs != kNotLive ? endMs : newest;
        if (follow && end != kNotLive) {
            g->setEndTime(uint(std::max(0, end)));
            // Stale points go in batches of kTrimSlackMs; each trim only
            // moves the rings' head past them.
            for (int key : keys) {
                ChartSeries* s = g->getSeries(key);
                if (s->getPointCount() > 0 && s->getPoints()[0].timeMs < end - kKeepMs - kTrimSlackMs)
                    s->removeBandPointsBefore(end - kKeepMs);
            }
        }
    }
    followDrawnRanges(before);
    g->update();
}

void CWPowerChart::drawPowerData(bool withBand, int liveEndMs)
{
    takePowerPoints(withBand, true, liveEndMs);
}

void CWPowerChart::appendPowerData(bool withBand)
{
    takePowerPoints(withBand, false, kNotLive);
}

void CWPowerChart::loadValueHistory(QMap<int, QList<ChartPoint>>& values)
{
    QMap<int, QList<ChartPoint>> noMins;
    QMap<int, QList<ChartPoint>> noMaxs;
    loadPowerHistory(values, noMins, noMaxs, false);
}

void CWPowerChart::loadPowerHistory(QMap<int, QList<ChartPoint>>& values, QMap<int, QList<ChartPoint>>& mins,
                                    QMap<int, QList<ChartPoint>>& maxs, bool withBand)
{
    CWGraph* g = graph();
    {
        PowerGraphLock locked(g);
        for (int key : g->getSeriesKeys()) {
            ChartSeries* s = g->getSeries(key);
            s->clearPoints();
            const QList<ChartPoint>& v = values[key];
            const QList<ChartPoint>& lo = mins[key];
            const QList<ChartPoint>& hi = maxs[key];
            if (!withBand) {
                for (const ChartPoint& p : v)
                    s->addPoint(p);
                continue;
            }
            const int n = std::min({v.size(), lo.size(), hi.size()});
            for (int i = 0; i < n; ++i) {
                s->setMinPoint(lo[i]);
                s->setMaxPoint(hi[i]);
                s->addPointWithBand(v[i], hi[i], lo[i]);
            }
        }
    }
    // The series' ranges start afresh with the history: the axes follow.
    updateValueAxes();
}
