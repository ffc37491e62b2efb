// Normal chart page: one draw tick (new points into three panels of 20
// signals with ten-minute histories, time bar, and the page painted) and the
// full history reload that play and a chart-count change cost.
//
// Needs an offscreen Qt platform (set here when none is given).

#include "datahub/datamanager.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "platform/device_paths.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int kSignals = 20;

struct ChartPageBench {
    QTemporaryDir root;
    std::unique_ptr<CWVisualizationChart> page;

    ChartPageBench()
    {
        zav::platform::DevicePaths::setRoot(root.path().toStdString());
        zav::platform::DevicePaths::prepareRoot();
        QDir().mkpath(QString::fromStdString(zav::platform::DevicePaths::appDir()));
        DataManager* hub = DataManager::getInstance();
        hub->loadLayoutInfo();
        hub->setPresetName(QStringLiteral("Bench"));
        QMap<int, GraphInfo> graphs;
        ChartLayout layout;
        for (int key = 0; key < kSignals; ++key) {
            GraphInfo g;
            g.signalName = QStringLiteral("Signal%1").arg(key);
            g.msgName = QStringLiteral("MSG%1").arg(key / 4);
            g.unit = QStringLiteral("u");
            g.min = -100;
            g.max = 100;
            graphs.insert(key, g);
            hub->addChartSignalKey(key);
            layout[key * 3 / kSignals].append(key);
        }
        hub->setPresetGraphInfo(QStringLiteral("Bench"), graphs, false);
        hub->chart(ChartKind::Normal).setLayoutTypeInfo(QStringLiteral("Bench"), EN_LAYOUT_CURRENT, layout, false);
        page = std::make_unique<CWVisualizationChart>();
        page->resize(1024, 560);
        page->show();
        page->initialize();
        page->initFragment();
        page->startDrawing();
        // Ten minutes of history for every signal.
        for (int i = 0; i < ChartDAQThread::kHistoryPoints; ++i)
            step(i);
        page->togglePausePlay(true);  // loads the full histories
    }
    ~ChartPageBench() { page->initialize(); }

    static void step(int i)
    {
        DataManager* hub = DataManager::getInstance();
        for (int key = 0; key < kSignals; ++key)
            hub->setValue(key, 90 * std::sin((i + key * 37) / 50.0));
        ChartDAQThread::getInstance()->tick();
    }
};

void BM_ChartDrawTick(benchmark::State& state)
{
    ChartPageBench bench;
    QImage frame(bench.page->size(), QImage::Format_RGB32);
    int i = ChartDAQThread::kHistoryPoints;
    for (auto _ : state) {
        state.PauseTiming();
        ChartPageBench::step(i++);  // the acquisition thread's 100 ms step
        state.ResumeTiming();
        bench.page->drawGraph();
        bench.page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ChartDrawTick)->Unit(benchmark::kMillisecond);

void BM_ChartHistoryReload(benchmark::State& state)
{
    ChartPageBench bench;
    for (auto _ : state)
        bench.page->GraphDataRefresh();
    state.SetItemsProcessed(state.iterations() * kSignals * ChartDAQThread::kHistoryPoints);
}
BENCHMARK(BM_ChartHistoryReload)->Unit(benchmark::kMillisecond);

}  // namespace
