// Chart library: the cost of one acquisition tick at full load (20 charted
// keys with ten-minute histories, 16 trigger events) and of one graph paint
// of 20 series x 6,000 points at the chart page's 694 px width.

#include "datahub/datamanager.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/cwgraph.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
