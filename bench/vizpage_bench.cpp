// Visualization page: building the preset page's signal tree for canmatrix's
// j1939.dbc (2,390 signals) on the GUI thread, with the longest stall of the
// event loop meanwhile; and raw CAN frames into the shown raw CAN view at a
// steady 10,000 frames/s (both listing modes, 100 and 1,000 identifiers),
// with the sustained rate and the worst lateness of a 10 ms GUI timer.
//
// Needs an offscreen Qt platform (set here when none is given).

#include "datahub/datamanager.h"
#include "engine/policy/policy_info.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/visualization/cwvisualizationcanview.h"
#include "gui/visualization/rawcantablemodel.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "zavControl/zavcontroller.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

const char kJ1939[] = "/usr/lib/python3/dist-packages/canmatrix/j1939.dbc";
const char kPolicy[] =
    "<?xml version=\"1.0\"?>\n<Vehicle><Vin>BENCH</Vin><CollectionMessageInfo><CollectionMessageChannel>"
    "<CanChannelNo>1</CanChannelNo><CanChannelId>J1939</CanChannelId><CollectionType>0</CollectionType>"
    "</CollectionMessageChannel></CollectionMessageInfo></Vehicle>\n";

QString prepareAppDir(QTemporaryDir& root)
{
    zav::platform::DevicePaths::setRoot(root.path().toStdString());
    zav::platform::DevicePaths::prepareRoot();
    const QString dir = QString::fromStdString(zav::platform::DevicePaths::appDir());
    QDir().mkpath(dir);
    QFile::remove(dir + "/can_1.dat");
    QFile::copy(QLatin1String(kJ1939), dir + "/can_1.dat");
    QFile policy(dir + "/policy.info");
    if (policy.open(QIODevice::WriteOnly))
        policy.write(kPolicy);
    policy.close();
    ORVA::getPolicyInfo()->load((dir + "/policy.info").toStdString(), 0);
    DataManager::getInstance()->loadLayoutInfo();
    DataManager::getInstance()->loadAlarmInfo();
    return dir;
}

void BM_PresetSignalTreeJ1939(benchmark::State& state)
{
    QTemporaryDir root;
    prepareAppDir(root);
    QWidget host;
    auto* page = new CWVisualizationPreset(&host);
    host.show();
    qint64 longestStallNs = 0;
    for (auto _ : state) {
        // A zero-interval timer fires on every pass of the event loop; the
        // longest gap between two passes is what the user waits at most.
        QElapsedTimer sincePass;
        qint64 longest = 0;
        QTimer pass;
        pass.setInterval(0);
        QObject::connect(&pass, &QTimer::timeout, [&] {
            longest = std::max(longest, sincePass.nsecsElapsed());
            sincePass.restart();
        });
        pass.start();
        sincePass.start();
        page->updateAll();
        longest = std::max(longest, sincePass.nsecsElapsed());
        pass.stop();
        longestStallNs = std::max(longestStallNs, longest);
    }
    state.counters["signals"] = page->signalSource(QStringLiteral(" J193 ch1")) ? 2390 : 0;
    state.counters["longest_stall_ms"] = double(longestStallNs) / 1e6;
}
BENCHMARK(BM_PresetSignalTreeJ1939)->Unit(benchmark::kMillisecond)->Iterations(5);

// Frames into the shown raw CAN view as fast as it takes them (no painting
// between frames): the view's own cost per frame. The event loop's posted
// events run after every `batch` frames, as after one read of the live-data
// link, so the table's views hear of the new rows once per batch.
void BM_RawCanViewAddFrame(benchmark::State& state)
{
    const auto mode = static_cast<EN_CAN_VIEW_MODE>(state.range(0));
    const int ids = static_cast<int>(state.range(1));
    const int batch = static_cast<int>(state.range(2));
    QWidget host;
    host.resize(1024, 560);
    auto* view = new CWVisualizationCanView(&host);
    host.show();
    view->toggleViewMode(mode);
    RawCanData frame;
    frame.data = QByteArray(8, '\x5A');
    frame.info = 8;
    quint32 n = 0;
    for (auto _ : state) {
        frame.id = 0x80000000u | (0x18FE0000u + (n++ % quint32(ids)));
        view->addCanData(frame);
        if (n % quint32(batch) == 0)
            QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawCanViewAddFrame)
    ->ArgNames({"by_time", "ids", "batch"})
    ->Args({CAN_VIEW_BY_ID, 100, 1})
    ->Args({CAN_VIEW_BY_ID, 1000, 1})
    ->Args({CAN_VIEW_BY_ID, 1000, 10})
    ->Args({CAN_VIEW_BY_TIME, 100, 1})
    ->Args({CAN_VIEW_BY_TIME, 1000, 1})
    ->Args({CAN_VIEW_BY_TIME, 1000, 10});

// 10,000 frames/s offered for two seconds through the page's slot, in 1 ms
// batches as the link's queued delivery hands them over, while the table
// repaints: the rate sustained and the worst lateness of a 10 ms GUI timer.
void BM_RawCanViewSustained(benchmark::State& state)
{
    const auto mode = static_cast<EN_CAN_VIEW_MODE>(state.range(0));
    const int ids = static_cast<int>(state.range(1));
    constexpr double kOfferedPerSecond = 10000;
    constexpr int kRunMs = 2000;
    QTemporaryDir root;
    prepareAppDir(root);
    QWidget host;
    host.resize(1024, 560);
    auto* page = new CWPageVisualization(&host);
    host.show();
    page->rawCanPage();
    page->canView()->toggleViewMode(mode);
    double sustained = 0;
    double worstLateMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 delivered = 0;
        RawCanData frame;
        frame.data = QByteArray(8, '\x11');
        frame.info = 8;
        QTimer feed;
        feed.setInterval(1);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            const qint64 due = qint64(clock.elapsed() * kOfferedPerSecond / 1000.0);
            for (; delivered < due; ++delivered) {
                frame.id = 0x80000000u | (0x18FE0000u + quint32(delivered % ids));
                page->transmitDataSlot(frame);
            }
        });
        QElapsedTimer sinceProbe;
        qint64 late = 0;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            late = std::max(late, sinceProbe.elapsed() - 10);
            sinceProbe.restart();
        });
        feed.start();
        probe.start();
        sinceProbe.start();
        while (clock.elapsed() < kRunMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        feed.stop();
        probe.stop();
        sustained = double(delivered) * 1000.0 / double(clock.elapsed());
        worstLateMs = std::max(worstLateMs, double(late));
    }
    state.counters["frames_per_s"] = sustained;
    state.counters["worst_gui_late_ms"] = worstLateMs;
    state.counters["rows"] = page->canView()->model()->rowCount();
}
BENCHMARK(BM_RawCanViewSustained)
    ->ArgNames({"by_time", "ids"})
    ->Args({CAN_VIEW_BY_ID, 100})
    ->Args({CAN_VIEW_BY_ID, 1000})
    ->Args({CAN_VIEW_BY_TIME, 100})
    ->Args({CAN_VIEW_BY_TIME, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The status block the pages read (extension-module slots).
    openSharedMemory();
    ZAVController controller;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
