// Benchmarks of the live-data reader and the data hub: frames per second
// through parsing into DataManager for a realistic mix, the same cut into
// TCP-sized reads, the OBD-II traffic of a diagnostic channel, the decoders,
// and how long a chart reader's copy of the values takes (and holds the
// value lock) while the reader thread writes.
#include "datahub/datamanager.h"
#include "links/tcpserver.h"
#include "links/tcpserverthread.h"

#include "common/visual_frame.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

using namespace zav::visual;

namespace {

constexpr int kMixFrames = 10000;
constexpr int kValueKeys = 40;  // displayed signals: 0..19 normal, 20..39 power

// 60 % raw CAN frames (8 data bytes), 30 % signal values, 10 % power values.
std::vector<std::uint8_t> mixStream()
{
    std::vector<std::uint8_t> s;
    for (int i = 0; i < kMixFrames; ++i) {
        const int kind = i % 10;
        if (kind < 6) {
            const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(i)};
            appendCanRecord(s, VISUAL_CAN_FRAME, static_cast<std::uint8_t>(i % 6),
                            0x100u + static_cast<std::uint32_t>(i % 200), data, 8);
        } else if (kind < 9) {
            appendSignalValue(s, 0x100, static_cast<std::uint8_t>(i % 20), i * 0.5);
        } else {
            appendPwrSignalValue(s, 0x200, static_cast<std::uint8_t>(20 + i % 20), 12.0 + (i % 7), 11.0f, 14.0f);
        }
    }
    return s;
}

struct Reader {
    Reader() : relay(std::make_shared<RawCanRelay>(kMixFrames)), thread(0, nullptr, &hub, relay)
    {
        for (int key = 0; key < kValueKeys; ++key)
            hub.setValue(key, 0);
    }
    // The GUI thread's share of the work, outside the measured loop.
    void drain()
    {
        QVector<RawCanRelay::Item> items;
        relay->take(kMixFrames, &items);
    }
    DataManager hub;
    std::shared_ptr<RawCanRelay> relay;
    TcpServerThread thread;
};

// Feeds the stream of kMixFrames frames to the reader in reads of readSize
// bytes, once per iteration, its products drained untimed.
void runReader(benchmark::State& state, Reader& reader, const std::vector<std::uint8_t>& stream, std::size_t readSize)
{
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += readSize) {
            const std::size_t n = std::min(readSize, stream.size() - at);
            reader.thread.processBytes(reinterpret_cast<const char*>(stream.data() + at), static_cast<qint64>(n));
        }
        state.PauseTiming();
        reader.drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMixFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMixFrames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMixFrames,
                                                        benchmark::Counter::kIsRate);
    if (reader.relay->droppedFrames() != 0)
        state.SkipWithError("relay dropped frames");
}

void runMix(benchmark::State& state, std::size_t readSize)
{
    Reader reader;
    runReader(state, reader, mixStream(), readSize);
}

// The whole mix handed over in one read.
void BM_ReaderMixOneRead(benchmark::State& state)
{
    runMix(state, std::numeric_limits<std::size_t>::max());
}
BENCHMARK(BM_ReaderMixOneRead)->Unit(benchmark::kMicrosecond);

// Reads of a loopback segment's typical size: frames cut across reads.
void BM_ReaderMixTcpReads(benchmark::State& state)
{
    runMix(state, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_ReaderMixTcpReads)->Arg(1448)->Arg(65536)->Unit(benchmark::kMicrosecond);

// The traffic of a diagnostic channel with the OBD-II and the diagnostic
// applications polling one ECU, as the engine forwards it: functional
// OBD-II requests and their single-frame answers (service 01 and 02), the
// ECU's mode-03 answer in two frames, and the diagnostic application's
// requests, flow controls and multi-frame answers (VIN, trouble codes),
// which arrive on the same answer identifier. 20 frames per cycle.
std::vector<std::uint8_t> obdStream()
{
    std::vector<std::uint8_t> s;
    const auto can = [&s](std::uint32_t id, std::initializer_list<std::uint8_t> bytes) {
        std::uint8_t data[8] = {};
        std::copy(bytes.begin(), bytes.end(), data);
        appendCanRecord(s, VISUAL_J1979_FRAME, 2, id, data, 8);
    };
    for (int cycle = 0; cycle < kMixFrames / 20; ++cycle) {
        const auto a = static_cast<std::uint8_t>(cycle);
        can(0x7DF, {0x02, 0x01, 0x0C});
        can(0x7E8, {0x04, 0x41, 0x0C, 0x1A, a});
        can(0x7DF, {0x02, 0x01, 0x0D});
        can(0x7E8, {0x03, 0x41, 0x0D, a});
        can(0x7E0, {0x03, 0x22, 0xF1, 0x90});
        can(0x7E8, {0x10, 0x14, 0x62, 0xF1, 0x90, 'K', 'M', 'H'});
        can(0x7E0, {0x30});
        can(0x7E8, {0x21, 'D', 'E', 'M', 'O', '0', '0', '0'});
        can(0x7E8, {0x22, '0', '0', '0', '0', '0', '0', '1'});
        can(0x7DF, {0x03, 0x02, 0x0C, 0x00});
        can(0x7E8, {0x05, 0x42, 0x0C, 0x00, 0x1A, a});
        can(0x7DF, {0x01, 0x03});
        can(0x7E8, {0x10, 0x08, 0x43, 0x03, 0x01, 0x33, 0x04, 0x20});
        can(0x7E0, {0x30});
        can(0x7E8, {0x21, 0x01, 0x71});
        can(0x7E0, {0x03, 0x19, 0x02, 0xFF});
        can(0x7E8, {0x10, 0x0F, 0x59, 0x02, 0xFF, 0x01, 0x33, 0x00});
        can(0x7E0, {0x30});
        can(0x7E8, {0x21, 0x09, 0x04, 0x20, 0x00, 0x09, 0x01, 0x71});
        can(0x7E8, {0x22, 0x00, 0x09});
    }
    return s;
}

// The OBD-II traffic above into a normal chart of 20 OBD-II rows (services
// 01 and 02), in one read: the reassembly, the answer's check and the
// decoders, and the raw frames for the pages.
void BM_ReaderObdTraffic(benchmark::State& state)
{
    Reader reader;
    QList<PresetInfo> table;
    const struct {
        int service;
        int pid;
        const char* name;
    } kRows[] = {{1, 0x0C, "12-Engine RPM"},
                 {1, 0x0D, "13-Vehicle speed"},
                 {2, 0x0C, "12-Engine RPM"},
                 {1, 0x05, "05-Engine coolant temperature"}};
    for (int key = 0; key < 20; ++key) {
        PresetInfo info;
        info.type = 3;
        info.calc.key = key;
        const auto& row = kRows[key % 4];
        info.calc.canID = row.service;
        info.calc.PID = row.pid;
        info.calc.name = QString::fromLatin1(row.name);
        table << info;
    }
    reader.hub.lockCalcData();
    reader.hub.measurements().storer().setChartTable(table);
    reader.hub.unlockCalcData();
    runReader(state, reader, obdStream(), std::numeric_limits<std::size_t>::max());
}
BENCHMARK(BM_ReaderObdTraffic)->Unit(benchmark::kMicrosecond);

// Only the codec: splitting and record decoding, no hub.
void BM_CodecSplitAndDecode(benchmark::State& state)
{
    const std::vector<std::uint8_t> stream = mixStream();
    for (auto _ : state) {
        FrameSplitter splitter;
        std::uint64_t sum = 0;
        splitter.feed(stream.data(), stream.size(), [&sum](const Frame& f) {
            if (f.type == VISUAL_CAN_FRAME) {
                CanRecord r;
                if (decodeCanRecord(f.payload, f.length, kMaxCanDataBytes, &r) == RecordError::None)
                    sum += r.id;
            } else if (f.type == VISUAL_SIGNAL_VALUE) {
                SignalValue v;
                if (decodeSignalValue(f.payload, f.length, &v) == RecordError::None)
                    sum += v.key;
            }
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMixFrames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_CodecSplitAndDecode)->Unit(benchmark::kMicrosecond);

// One OBD-II RPM response through the J1979 decoder into the value map,
// with a chart of 20 J1979 signals.
void BM_DecodeJ1979(benchmark::State& state)
{
    DataManager hub;
    QList<PresetInfo> table;
    for (int key = 0; key < 20; ++key) {
        PresetInfo info;
        info.type = 3;
        info.calc.key = key;
        info.calc.canID = 1;
        info.calc.PID = key == 0 ? 0x0C : 0x40 + key;
        info.calc.name = key == 0 ? QStringLiteral("12-Engine RPM") : QStringLiteral("unused");
        table << info;
    }
    hub.lockCalcData();
    hub.measurements().storer().setChartTable(table);
    hub.unlockCalcData();
    const uchar value[] = {0x1A, 0xF8};
    for (auto _ : state)
        hub.decodeJ1979(1, 0x0C, value, 2);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeJ1979);

// What the chart thread's 100 ms copy costs while the reader thread writes
// values as fast as it can: the copy itself holds the value lock only for a
// reference-count step; the writer's next change then copies the map (the
// detach) under the lock, which is what the writer sees.
void BM_ChartCopyUnderWriteLoad(benchmark::State& state)
{
    DataManager hub;
    for (int key = 0; key < kValueKeys; ++key)
        hub.setValue(key, 0);
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> writes{0};
    std::thread writer([&] {
        std::uint64_t n = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            hub.values().update(static_cast<int>(n % kValueKeys), static_cast<double>(n));
            ++n;
        }
        writes = n;
    });
    for (auto _ : state) {
        QMap<int, double> values = hub.getValues();
        benchmark::DoNotOptimize(values);
    }
    stop = true;
    writer.join();
    state.counters["writer_per_s"] = benchmark::Counter(static_cast<double>(writes.load()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChartCopyUnderWriteLoad)->UseRealTime();

// A chart copy followed by the writer's next change: the change copies the
// 40-entry map (the detach) while it holds the value lock. Subtract
// BM_WriteValue and the copy alone to see the detach.
void BM_ChartCopyThenWrite(benchmark::State& state)
{
    DataManager hub;
    for (int key = 0; key < kValueKeys; ++key)
        hub.setValue(key, 0);
    int n = 0;
    for (auto _ : state) {
        QMap<int, double> held = hub.getValues();
        hub.values().update(n++ % kValueKeys, 1.0);
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_ChartCopyThenWrite);

// The chart copy alone, no writer.
void BM_ChartCopy(benchmark::State& state)
{
    DataManager hub;
    for (int key = 0; key < kValueKeys; ++key)
        hub.setValue(key, 0);
    for (auto _ : state) {
        QMap<int, double> held = hub.getValues();
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_ChartCopy);

// A value update without a copy outstanding: the reader's common case.
void BM_WriteValue(benchmark::State& state)
{
    DataManager hub;
    for (int key = 0; key < kValueKeys; ++key)
        hub.setValue(key, 0);
    int n = 0;
    for (auto _ : state)
        hub.values().update(n++ % kValueKeys, 1.0);
}
BENCHMARK(BM_WriteValue);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
