// Logger engine benchmarks: frames through the CAN hub, the storage queue and
// the car-log encoder; the write-out of a full buffer; the repair of a cut
// 100 MiB card file; compression of a 100 MiB car log beside gzip -6 and as a
// ratio to it; the idle CPU of the engine's polling tasks.

#include "engine/analysis/policy_analysis.h"
#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_task.h"
#include "engine/core/sys_values.h"
#include "engine/storage/car_log.h"
#include "engine/storage/car_log_recovery.h"
#include "engine/storage/data_save.h"
#include "engine/storage/file_services.h"
#include "engine/monitor/monitor_task.h"
#include "engine/visual/visual_task.h"
#include "platform/device_paths.h"
#include "common/status_block.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string g_root;

void prepare(int sdState)
{
    if (g_root.empty()) {
        char pattern[] = "/tmp/zav_engine_bench.XXXXXX";
        g_root = mkdtemp(pattern);
        zav::platform::DevicePaths::setRoot(g_root);
        zav::platform::DevicePaths::prepareRoot();
        std::filesystem::create_directories(zav::platform::DevicePaths::workDir() + "/data");
        engLog_setPrinting(false);
        openSharedMemory();
    }
    FS_resetStorage();
    mhCan_reset();
    sysValues_reset();
    EnginePolicy policy;
    policy.vehicleKey = "1234";
    policy.policyVersion = 1;
    for (int channel = 0; channel < 19; ++channel) {
        PolicyChannelSettings settings;
        settings.channel = channel;
        policy.channels.push_back(settings);
    }
    enginePolicy_set(policy);
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, sdState);
    const uint32_t base = 1700000000;
    mhCan_updateEvent(0, 7, 0, 4, &base, base, 1, 0, 0);
}

const uint8_t kPayload[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// One core: frames in, and every 4,096 frames the consumer's pass encodes
// what is beyond the reorder window. SD state 2: buffers are encoded and
// then emptied without touching a disk.
void BM_IngestOneCore(benchmark::State& state)
{
    prepare(2);
    int64_t tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            ++tick;
            mhCan_updateEvent(0, static_cast<int>(tick % 11), 1 + static_cast<int32_t>(tick % 2047), 8, kPayload,
                              1700000000, tick, 0, 0);
        }
        FS_processSaveQueues(kSaveQueueReorderWindow);
    }
    FS_flushAll();
    state.SetItemsProcessed(state.iterations() * 4096);
    state.counters["dropped"] = static_cast<double>(FS_getStats().droppedQueueFull);
    state.counters["encoded"] = static_cast<double>(FS_getStats().buffered);
}
BENCHMARK(BM_IngestOneCore)->Unit(benchmark::kMillisecond);

// The receive path of a channel the diagnostic and OBD-II applications
// share (both register 0x7E0-0x7EF of channel 2, OBD-II first) beside plain traffic and a
// chart's list: each frame is classified once for storage, the live view
// and the applications' feed. Per 4,096 frames (one in four an answer of the
// shared range, one in sixteen on the chart's list), the queues the frames
// fed are emptied as their consumers would.
void BM_ReceiveSharedChannel(benchmark::State& state)
{
    prepare(2);
    MD_CAN_FILTER range{2, 2, 0, nullptr, 0, 0x7E0, 0x7EF};
    mhCan_setFilter(CAN_FILTER_J1979, &range);
    mhCan_setFilter(CAN_FILTER_DIAG, &range);
    const MD_CAN_FILTER_ITEM listed{0, 0x123};
    mhCan_setFilterList(kCanListKind, &listed, 1);
    int64_t tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            ++tick;
            const bool answer = (i & 3) == 0;
            const int32_t id = answer ? 0x7E8 : (i & 15) == 1 ? 0x123 : 1 + static_cast<int32_t>(tick % 2000);
            mhCan_receiveFrame(CAN_INFO_STANDARD, answer ? 2 : 0, id, 8, kPayload, 1700000000, tick);
        }
        state.PauseTiming();
        visual_clearQueue();
        KelpTask_clear();
        FS_processSaveQueues(kSaveQueueReorderWindow);
        state.ResumeTiming();
    }
    FS_flushAll();
    visual_clearQueue();
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ReceiveSharedChannel)->Unit(benchmark::kMicrosecond);

// Four producer threads and the consumer on its own thread.
void BM_IngestFourProducers(benchmark::State& state)
{
    prepare(2);
    constexpr int kProducers = 4;
    constexpr int kFramesEach = 250000;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread consumer([&] {
            while (!done.load())
                FS_processSaveQueues(kSaveQueueReorderWindow);
        });
        // The producers share one time base, as frames of several buses do.
        std::atomic<int64_t> clock{0};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([p, &clock] {
                for (int i = 0; i < kFramesEach; ++i)
                    mhCan_updateEvent(0, p, 1 + i % 2047, 8, kPayload, 1700000000, clock.fetch_add(1), 0, 0);
            });
        for (std::thread& producer : producers)
            producer.join();
        done = true;
        consumer.join();
        FS_flushAll();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kFramesEach);
    state.counters["dropped"] = static_cast<double>(FS_getStats().droppedQueueFull);
}
BENCHMARK(BM_IngestFourProducers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The bus limit of all 19 channels (about 171,000 frames/s) for two seconds
// of frames, delivered in 10 ms bursts, with the data-saving pass once per
// second: nothing may be dropped.
void BM_BusLimitNoDrops(benchmark::State& state)
{
    prepare(2);
    for (auto _ : state) {
        int64_t tick = 0;
        for (int burst = 0; burst < 200; ++burst) {
            for (int i = 0; i < 1710; ++i) {
                ++tick;
                mhCan_updateEvent(0, static_cast<int>(tick % 19 == 6 || tick % 19 == 7 ? 0 : tick % 19),
                                  1 + static_cast<int32_t>(tick % 2047), 8, kPayload, 1700000000, tick, 0, 0);
            }
            if (burst % 100 == 99)
                FS_processSaveQueues(kSaveQueueReorderWindow);
        }
        FS_flushAll();
    }
    state.counters["dropped"] = static_cast<double>(FS_getStats().droppedQueueFull);
}
BENCHMARK(BM_BusLimitNoDrops)->Unit(benchmark::kMillisecond)->Iterations(1);

// Write-out of one full 4 MiB buffer to internal storage (created, written,
// synced).
void BM_WriteOut4MiB(benchmark::State& state)
{
    prepare(0);
    std::vector<uint8_t> payload(64, 0x33);
    for (auto _ : state) {
        state.PauseTiming();
        CAR_LOG_INFO_s* info = FS_getCarLogInfoFromLogIdx(0);
        // Fill the buffer to just below its write-out size.
        const S_CANDATA_BASE probe{};
        (void)probe;
        int64_t tick = 0;
        while (info->writeLen + FS_encodedSize(64) <= kCarLogFlushBytes) {
            auto* record = FS_allocRecord(64);
            record->dataType = 1;
            record->baseTime = 1700000000;
            record->tick = ++tick;
            record->canInfo = 0;
            record->channel = 0;
            record->id = 0x100;
            record->length = 64;
            std::memcpy(record->payload(), payload.data(), 64);
            FS_bufferedCarLog(record);
            FS_freeRecord(record);
        }
        state.ResumeTiming();
        FS_saveCarLog(info, 0);
    }
    state.SetBytesProcessed(state.iterations() * kCarLogFlushBytes);
    std::filesystem::remove_all(zav::platform::DevicePaths::workDir() + "/data");
    std::filesystem::create_directories(zav::platform::DevicePaths::workDir() + "/data");
}
BENCHMARK(BM_WriteOut4MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

// A 100 MiB car-log-like file: records of a few changing signals.
std::string makeBigFile(const std::string& devicePath)
{
    const std::string host = zav::platform::DevicePaths::map(devicePath);
    std::ofstream out(host, std::ios::binary);
    std::mt19937 random(1);
    std::vector<char> block(1 << 20);
    uint32_t time = 0;
    for (int mib = 0; mib < 100; ++mib) {
        for (size_t i = 0; i + 19 <= block.size(); i += 19) {
            block[i] = 8;
            time += 16;
            std::memcpy(&block[i + 1], &time, 4);
            block[i + 5] = 0;
            block[i + 6] = 0;
            const uint32_t id = 0x100 + random() % 32;
            std::memcpy(&block[i + 7], &id, 4);
            for (int b = 0; b < 8; ++b)
                block[i + 11 + static_cast<size_t>(b)] = static_cast<char>(b < 4 ? random() & 0x0F : 0);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return host;
}

// Resets the peak resident size of this process and returns the current size
// (KiB); peakRssKiB() then reads the new peak.
long readStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

long resetPeakRssKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return readStatusKiB("VmRSS:");
}

long peakRssKiB()
{
    return readStatusKiB("VmHWM:");
}

void BM_Compress100MiB(benchmark::State& state)
{
    prepare(0);
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string host = makeBigFile("./data/big.bin");
        std::filesystem::remove(host + ".gz");
        const long before = resetPeakRssKiB();
        state.ResumeTiming();
        if (Comp_makeCompressFile("./data/big.bin") != 0)
            state.SkipWithError("compression failed");
        growth = peakRssKiB() - before;
    }
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(growth);
    state.counters["archive_MiB"] = static_cast<double>(std::filesystem::file_size(
                                        zav::platform::DevicePaths::map("./data/big.bin.gz"))) /
                                    (1 << 20);
    state.SetBytesProcessed(state.iterations() * 100LL * (1 << 20));
}
BENCHMARK(BM_Compress100MiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A 100 MiB card file whose last extension was cut after its records were
// appended, as the next start finds it: its count covers all but the last
// write-out (4 MiB), and 1,100 zero bytes follow (a size that reached the
// card before its data). The recovery checks every record one by one (the
// counted ones too: a count may be what the cut left), then cuts off the
// zeros and raises the count.
void BM_RepairCutCardFile100MiB(benchmark::State& state)
{
    prepare(0);
    const std::string path = "./data/00001_20261212_133000_0007_00000001_CAN.bin";
    const std::string host = zav::platform::DevicePaths::map(path);
    std::string file(kCarLogHeaderBytes, '\0');
    S_CANDATA_BASE* record = FS_allocRecord(8);
    record->dataType = CARLOG_CAN;
    record->canInfo = 0;
    record->channel = 0;
    record->length = 8;
    std::memcpy(record->payload(), kPayload, 8);
    uint8_t encoded[19];
    uint32_t records = 0;
    for (int64_t tick = 0; file.size() + sizeof encoded <= (100u << 20); tick += 312, ++records) {
        record->tick = tick;
        record->id = 1 + records % 2047;
        FS_encodeRecord(encoded, record);
        file.append(reinterpret_cast<const char*>(encoded), sizeof encoded);
    }
    FS_freeRecord(record);
    const uint32_t counted = records -
                             static_cast<uint32_t>((kCarLogBufferBytes - kCarLogHeaderBytes) / sizeof encoded);
    CarLogHeader header{};
    header.recordCount = counted;
    header.dataType = CARLOG_CAN;
    FS_encodeHeader(reinterpret_cast<uint8_t*>(file.data()), header);
    std::ofstream(host, std::ios::binary) << file;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::resize_file(host, file.size() + 1100);  // the zeros
        std::fstream(host, std::ios::in | std::ios::out | std::ios::binary).write(file.data(), kCarLogHeaderBytes);
        std::ofstream(host + kCarLogExtendingSuffix);
        state.ResumeTiming();
        if (FS_recoverCarLogFolder("./data") != 1 || std::filesystem::file_size(host) != file.size()) {
            state.SkipWithError("the repair did not cut the zeros off");
            break;
        }
    }
    std::filesystem::remove(host);
    state.counters["records"] = records;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_RepairCutCardFile100MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// gzip's own peak memory: its VmHWM, sampled from /proc while it runs (the
// children's rusage would also count the forked copy of this process).
long childHighWaterKiB(pid_t child)
{
    long peak = 0;
    const std::string status = "/proc/" + std::to_string(child) + "/status";
    for (;;) {
        int exitStatus = 0;
        if (waitpid(child, &exitStatus, WNOHANG) == child)
            return peak;
        std::ifstream in(status);
        std::string line;
        bool isGzip = false;
        long hwm = 0;
        while (std::getline(in, line)) {
            if (line.rfind("Name:", 0) == 0)
                isGzip = line.find("gzip") != std::string::npos;
            else if (line.rfind("VmHWM:", 0) == 0)
                hwm = std::atol(line.c_str() + 6);
        }
        if (isGzip && hwm > peak)
            peak = hwm;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_Gzip6Reference(benchmark::State& state)
{
    prepare(0);
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string host = makeBigFile("./data/ref.bin");
        state.ResumeTiming();
        const pid_t child = fork();
        if (child == 0) {
            execlp("gzip", "gzip", "-6", "-f", host.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        peak = std::max(peak, childHighWaterKiB(child));
    }
    state.counters["gzip_peak_rss_KiB"] = static_cast<double>(peak);
    state.SetBytesProcessed(state.iterations() * 100LL * (1 << 20));
}
BENCHMARK(BM_Gzip6Reference)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The car log's compression against gzip -6 in the same run, on the same
// 100 MiB file, each side on a fresh copy: time_ratio (ours / gzip's wall
// time; the aim is 0.5 or less), cpu_ratio (the same in CPU time, which a
// busy machine disturbs less: this process's against the gzip child's),
// size_ratio (ours / gzip's archive, 1 or less) and our largest peak
// resident growth.
void BM_CompressVsGzip6Ratio(benchmark::State& state)
{
    prepare(0);
    using Clock = std::chrono::steady_clock;
    auto cpuSeconds = [](const rusage& r) {
        return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    double timeRatio = 0;
    double cpuRatio = 0;
    double sizeRatio = 0;
    long growth = 0;
    for (auto _ : state) {
        const std::string ours = makeBigFile("./data/ratio.bin");
        std::filesystem::remove(ours + ".gz");
        const long before = resetPeakRssKiB();
        rusage ourStartUsage{};
        getrusage(RUSAGE_SELF, &ourStartUsage);
        const auto ourStart = Clock::now();
        if (Comp_makeCompressFile("./data/ratio.bin") != 0)
            state.SkipWithError("compression failed");
        const double ourSeconds = std::chrono::duration<double>(Clock::now() - ourStart).count();
        rusage ourEndUsage{};
        getrusage(RUSAGE_SELF, &ourEndUsage);
        growth = std::max(growth, peakRssKiB() - before);

        const std::string reference = makeBigFile("./data/ratio-gzip.bin");
        std::filesystem::remove(reference + ".gz");
        const auto gzipStart = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            execlp("gzip", "gzip", "-6", "-f", reference.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage gzipUsage{};
        wait4(child, &status, 0, &gzipUsage);
        const double gzipSeconds = std::chrono::duration<double>(Clock::now() - gzipStart).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("gzip failed");
            break;
        }
        timeRatio = ourSeconds / gzipSeconds;
        cpuRatio = (cpuSeconds(ourEndUsage) - cpuSeconds(ourStartUsage)) / cpuSeconds(gzipUsage);
        sizeRatio = static_cast<double>(std::filesystem::file_size(ours + ".gz")) /
                    static_cast<double>(std::filesystem::file_size(reference + ".gz"));
    }
    state.counters["time_ratio"] = timeRatio;
    state.counters["cpu_ratio"] = cpuRatio;
    state.counters["size_ratio"] = sizeRatio;
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(growth);
}
BENCHMARK(BM_CompressVsGzip6Ratio)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A loopback port that accepts connections (the kernel completes them; nobody
// reads), standing in for the viewer's servers so the engine's links connect
// as in the product, to this benchmark only.
struct LoopbackListener {
    int socket = -1;
    uint16_t port = 0;
    LoopbackListener()
    {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket, 8) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (socket >= 0)
            ::close(socket);
    }
};

// CPU and wake-ups of the whole engine: its links connected to this
// benchmark's own listeners, the framework task's idle limit off (the
// product) or at 1 ms (polling, for comparison), without traffic (arg 1 = 0)
// or with the demo's simulated traffic (1,000 frames/s).
void BM_IdleCpu(benchmark::State& state)
{
    prepare(0);
    for (auto _ : state) {
        LoopbackListener liveData;
        LoopbackListener commands;
        visual_setPort(liveData.port);
        MonitorTask_setPort(commands.port);
        visual_setRetryMs(10);
        MonitorTask_setRetryMs(10);
        visual_clearStop();
        MonitorTask_clearStop();
        EngineOptions options;
        options.startCanSim = state.range(1) != 0;
        options.startDelayMs = 0;
        options.kelpIdleWaitMs = static_cast<int>(state.range(0));
        engine_startWith(options);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!visual_connected() || !MonitorTask_connected())
            state.SkipWithError("links not connected");
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                           seconds(before.ru_stime);
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["wakeups_per_s"] = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / wall;
        engine_stop();
    }
}
BENCHMARK(BM_IdleCpu)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
