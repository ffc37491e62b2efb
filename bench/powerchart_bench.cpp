// Power chart page: one draw tick (new points into the value panel and the
// min/max panel with its band, every signal at a ten-minute history, the
// time bar, and the page painted) at the page's default 30 s window and at
// the widest, 5 minutes; and the tick's two halves apart.
//
// Needs an offscreen Qt platform (set here when none is given).

#include "datahub/datamanager.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "platform/device_paths.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int kSignals = 20;  // keys 20..39, half on each panel
constexpr int kFirstKey = DataManager::kFirstPwrKey;

struct PowerChartBench {
    QTemporaryDir root;
    std::unique_ptr<CWPowerVisualizationChart> page;

    explicit PowerChartBench(int timeScale)
    {
        zav::platform::DevicePaths::setRoot(root.path().toStdString());
        zav::platform::DevicePaths::prepareRoot();
        QDir().mkpath(QString::fromStdString(zav::platform::DevicePaths::appDir()));
        DataManager* hub = DataManager::getInstance();
        hub->setChartMode(1);
        hub->loadLayoutInfo();
        hub->chart(ChartKind::Power).setPresetName(QStringLiteral("Bench"));
        QMap<int, GraphInfo> graphs;
        ChartLayout layout;
        for (int i = 0; i < kSignals; ++i) {
            const int key = kFirstKey + i;
            GraphInfo g;
            g.signalName = QStringLiteral("Load%1").arg(i);
            g.msgName = QStringLiteral("PowerLoads%1").arg(i / 8);
            g.unit = QStringLiteral("A");
            g.min = 0;
            g.max = 200;
            graphs.insert(key, g);
            hub->chart(ChartKind::Power).addSignalKey(key);
            layout[i % 2].append(key);
        }
        hub->chart(ChartKind::Power).setPresetGraphInfo(QStringLiteral("Bench"), graphs, false);
        hub->chart(ChartKind::Power).setLayoutTypeInfo(QStringLiteral("Bench"), EN_LAYOUT_CURRENT, layout, false);
        page = std::make_unique<CWPowerVisualizationChart>();
        page->setInFront(true);
        page->resize(1024, 560);
        page->show();
        page->initialize();
        page->initFragment();
        page->startDrawing();
        page->changeTimeScale(timeScale);
        for (int i = 0; i < ChartPowerDAQThread::kHistoryPoints; ++i)
            step(i);
        page->togglePausePlay(true);  // loads the full histories
    }
    ~PowerChartBench() { page->initialize(); }

    static void step(int i)
    {
        DataManager* hub = DataManager::getInstance();
        for (int n = 0; n < kSignals; ++n) {
            const double v = 100 + 90 * std::sin((i + n * 37) / 50.0);
            hub->setValue(kFirstKey + n, v);
            hub->setMinValue(kFirstKey + n, v - 5);
            hub->setMaxValue(kFirstKey + n, v + 5);
        }
        ChartPowerDAQThread::getInstance()->tick();
    }
};

// Argument: the time-scale index (1: the page's 30 s default, 5: 5 minutes).
void BM_PowerChartDrawTick(benchmark::State& state)
{
    PowerChartBench bench(int(state.range(0)));
    QImage frame(bench.page->size(), QImage::Format_RGB32);
    int i = ChartPowerDAQThread::kHistoryPoints;
    for (auto _ : state) {
        state.PauseTiming();
        PowerChartBench::step(i++);  // the acquisition thread's 100 ms step
        state.ResumeTiming();
        bench.page->drawGraph();
        bench.page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PowerChartDrawTick)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The two halves of a tick: the points into the panels, and the paint.
void BM_PowerChartTakePoints(benchmark::State& state)
{
    PowerChartBench bench(int(state.range(0)));
    int i = ChartPowerDAQThread::kHistoryPoints;
    for (auto _ : state) {
        state.PauseTiming();
        PowerChartBench::step(i++);
        state.ResumeTiming();
        bench.page->drawGraph();
    }
}
BENCHMARK(BM_PowerChartTakePoints)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_PowerChartPaint(benchmark::State& state)
{
    PowerChartBench bench(int(state.range(0)));
    QImage frame(bench.page->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        bench.page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PowerChartPaint)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
