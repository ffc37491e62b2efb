// Chart library: the cost of one acquisition tick at full load (20 charted
// keys with ten-minute histories, 16 trigger events) and of one graph paint
// of 20 series x 6,000 points at the chart page's 694 px width; the power
// chart's acquisition tick at full histories with the heap its histories
// hold, and the copy of those histories that a power chart's reload takes
// under the history lock.

#include "datahub/datamanager.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/chartLib/cwgraph.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <cmath>

namespace {

constexpr int kKeys = 20;
constexpr int kHistory = ChartDAQThread::kHistoryPoints;

_ExprItem item(int type, const QVariant& data)
{
    _ExprItem i;
    i.type = type;
    i.data = data;
    return i;
}

// "{a > x AND b < y} OR c >= z": three comparisons, a group and two logic words.
_STAlarmSetting triggerEvent(int slot)
{
    _STAlarmSetting e;
    e.enabled = true;
    e.edgeMode = slot % 4;
    e.durationVal = slot % 3;
    e.durationUnit = 1;
    const int a = slot % kKeys, b = (slot + 1) % kKeys, c = (slot + 2) % kKeys;
    for (const _ExprItem& i : {item(0, QStringLiteral("{")), item(2, a), item(5, QStringLiteral(">")), item(3, 0.5),
                               item(7, QStringLiteral("AND")), item(2, b), item(5, QStringLiteral("<")), item(3, 0.25),
                               item(1, QStringLiteral("}")), item(7, QStringLiteral("OR")), item(2, c),
                               item(5, QStringLiteral(">=")), item(3, 0.9)})
        e.expr.push(i);
    return e;
}

void BM_AcquisitionTickFullLoad(benchmark::State& state)
{
    DataManager hub;
    hub.setPresetName(QStringLiteral("bench"));
    STPresetTriggerSetting preset;
    preset.enabled = true;
    STPresetTriggerSetting policy;
    policy.enabled = true;
    for (int slot = 0; slot < 16; ++slot)
        (slot < 8 ? preset : policy).events.insert(slot, triggerEvent(slot));
    hub.setAlarmPresetSetting(QStringLiteral("bench"), &preset, false);
    hub.loadPolicyAlarmInfo(policy);
    for (int key = 0; key < kKeys; ++key)
        hub.addChartSignalKey(key);

    ChartDAQThread daq(&hub);
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    int n = 0;
    const auto feed = [&] {
        for (int key = 0; key < kKeys; ++key)
            hub.setValue(key, 0.5 + 0.5 * std::sin(0.01 * n + key));
        ++n;
    };
    // Full histories and mark histories; the pending lists are never
    // drained here, so they sit at their cap too.
    for (int i = 0; i < kHistory; ++i) {
        feed();
        daq.tick();
    }
    // Each step also writes the 20 new values into the hub (about 1 us).
    for (auto _ : state) {
        feed();
        daq.tick();
    }
    daq.lockHistory();
    state.counters["historyPoints"] = daq.getHistoryData().value(0).size();
    daq.unlockHistory();
}
BENCHMARK(BM_AcquisitionTickFullLoad)->Unit(benchmark::kMillisecond);

void BM_GraphPaint(benchmark::State& state)
{
    const int timeSpan = int(state.range(0));
    CWGraph graph;
    graph.resize(694, 418);
    graph.setTimeStep(100);
    graph.setTimeSpan(timeSpan);
    graph.setMajorGridInterval(10000);
    graph.setMinorGridInterval(5000);
    for (int key = 1; key <= kKeys; ++key) {
        graph.addSeries(key);
        ChartSeries* s = graph.getSeries(key);
        s->setLineColor(QColor::fromHsv(key * 17 % 360, 200, 160));
        s->setSelectedLineColor(QColor::fromHsv(key * 17 % 360, 255, 255));
        s->setAutoScale(true);
        for (int i = 0; i < kHistory; ++i)
            s->addPoint(ChartPoint{i * 100, std::sin(0.02 * i + key) * key});
    }
    graph.setEndTime(uint((kHistory - 1) * 100));
    graph.setStatisticsVisible(true);
    QImage image(graph.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    for (auto _ : state) {
        graph.render(&painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}
// Ten minutes (dense, 9 samples per pixel column), one minute (one per
// column) and ten seconds (sparse, antialiased lines).
BENCHMARK(BM_GraphPaint)->Arg(600000)->Arg(60000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The power chart's acquisition thread on a hub of its own: kKeys power
// keys (B plus and the loads of a large preset) with current, minimum and
// maximum values that move every tick, the chart taking the new points every
// other tick as it does at the 30 s scale.
struct PowerAcquisition {
    static constexpr int kTicksPerDraw = 2;
    DataManager hub;
    ChartPowerDAQThread daq{&hub};
    int n = 0;

    PowerAcquisition()
    {
        for (int i = 0; i < kKeys; ++i)
            hub.chart(ChartKind::Power).addSignalKey(DataManager::kFirstPwrKey + i);
        daq.setActive(true);
    }
    void step()
    {
        for (int i = 0; i < kKeys; ++i) {
            const int key = DataManager::kFirstPwrKey + i;
            const double v = 10.0 + 5.0 * std::sin(0.01 * n + i);
            hub.setValue(key, v);
            hub.setMinValue(key, v - 1.0);
            hub.setMaxValue(key, v + 1.0);
        }
        daq.tick();
        if (++n % kTicksPerDraw != 0)
            return;
        PowerNewPointsLock locked(&daq);
        for (int i = 0; i < kKeys; ++i) {
            daq.clearNewValues(DataManager::kFirstPwrKey + i);
            daq.clearNewMinValues(DataManager::kFirstPwrKey + i);
            daq.clearNewMaxValues(DataManager::kFirstPwrKey + i);
        }
    }
};

long long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// One tick at full histories. heldKiB: the heap that the histories (and the
// drained new-point lists) hold after the run, against pointsKiB, the points
// themselves; it stays the same however many ticks the run took.
void BM_PowerAcquisitionTickFullHistory(benchmark::State& state)
{
    const long long before = heapInUse();
    PowerAcquisition acquisition;
    for (int i = 0; i < kHistory; ++i)
        acquisition.step();
    for (auto _ : state)
        acquisition.step();
    state.counters["heldKiB"] = double(heapInUse() - before) / 1024.0;
    state.counters["pointsKiB"] = 3.0 * kKeys * kHistory * sizeof(ChartPoint) / 1024.0;
}
BENCHMARK(BM_PowerAcquisitionTickFullHistory)->Unit(benchmark::kMicrosecond);

// The copy of the value, minimum and maximum histories that a power chart's
// reload (play, a change of the panel count, the return to the power chart)
// takes while it holds the history lock, which the next tick waits for. The
// copies are freed outside the timing, as the page frees them after the lock.
void BM_PowerHistoryCopy(benchmark::State& state)
{
    PowerAcquisition acquisition;
    for (int i = 0; i < kHistory; ++i)
        acquisition.step();
    for (auto _ : state) {
        QMap<int, QList<ChartPoint>> values;
        QMap<int, QList<ChartPoint>> mins;
        QMap<int, QList<ChartPoint>> maxs;
        {
            PowerHistoryLock history(&acquisition.daq);
            values = acquisition.daq.values();
            mins = acquisition.daq.minValues();
            maxs = acquisition.daq.maxValues();
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(values);
        benchmark::DoNotOptimize(mins);
        benchmark::DoNotOptimize(maxs);
        values.clear();
        mins.clear();
        maxs.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PowerHistoryCopy)->Unit(benchmark::kMillisecond);

}  // namespace
