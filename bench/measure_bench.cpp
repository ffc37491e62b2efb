// The user-space CAN bus with the measurement applications:
//  - BM_BusReceivePath: frames per second through the bus and the hub's
//    receive path (storage record, live-view classification, application
//    feed) on one thread, with the three applications' identifiers
//    registered: bursts transmitted at once, which each channel carries one
//    frame after another (the bus clock moved on by the time they take);
//  - BM_BusRequestRoundTrip: a CCP request and its answer (the slave answers
//    500 us after the request) through the bus task on the wall clock, while
//    the simulated traffic keeps the bus busy: the round trip as the
//    application sees it;
//  - BM_EngineWithApplications: the whole engine for three seconds with the
//    simulated traffic (period in microseconds, first argument) and, when the
//    second argument is 1, the three applications measuring against the
//    scripted ECUs: bus frames per second and the process's CPU.

#include "engine/analysis/policy_analysis.h"
#include "engine/can/can_hub.h"
#include "engine/can/virtual_bus.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_binding.h"
#include "engine/core/kelp_task.h"
#include "engine/core/sys_values.h"
#include "engine/measure/scripted_ecus.h"
#include "engine/storage/data_save.h"
#include "engine/visual/visual_task.h"
#include "platform/device_paths.h"
#include "common/status_block.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string g_root;
SHARED_STATUS_s* g_status = nullptr;

void prepareRoot()
{
    if (!g_root.empty())
        return;
    char pattern[] = "/tmp/zav_measure_bench.XXXXXX";
    g_root = mkdtemp(pattern);
    zav::platform::DevicePaths::setRoot(g_root);
    zav::platform::DevicePaths::prepareRoot();
    const std::string work = zav::platform::DevicePaths::workDir();
    std::filesystem::create_directories(work + "/data");
    engLog_setPrinting(false);
    g_status = openSharedMemory();
    const std::string command = "/usr/bin/python3 " ZAV_SOURCE_DIR "/scripts/gen_measure_dat.py '" + work + "'";
    if (std::system(command.c_str()) != 0)
        std::abort();
}

EnginePolicy demoPolicy(bool applications)
{
    EnginePolicy policy;
    policy.vehicleKey = "1234";
    policy.policyVersion = 1;
    for (int channel = 0; channel < 6; ++channel) {
        PolicyChannelSettings settings;
        settings.channel = channel;
        policy.channels.push_back(settings);
    }
    policy.eventName = applications ? "CCP,J1979,DIAG" : "";
    policy.ccpChannelNo[0] = kDemoCcpChannel;
    policy.ccpChannelNo[1] = 255;
    policy.dtcChannelNo = kDemoDiagChannel;
    return policy;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int64_t g_benchBusUs = 0;  // the benchmark's thread only
int64_t benchBusUs()
{
    return g_benchBusUs;
}

void BM_BusReceivePath(benchmark::State& state)
{
    prepareRoot();
    FS_resetStorage();
    mhCan_reset();
    VirtualBus_reset();
    VirtualBus_attach();
    visual_clearQueue();
    const uint32_t base = 1700000000;
    g_benchBusUs = int64_t{base} * 1000000;
    VirtualBus_setClock(benchBusUs);
    mhCan_updateEvent(0, 7, 0, 4, &base, base, 1, 0, 0);
    const int32_t ccpIds[] = {0x700, 0x701, 0x710, 0x711};
    MD_CAN_FILTER ccp{2, kDemoCcpChannel, 4, ccpIds, 0, 0, 0};
    MD_CAN_FILTER range{2, kDemoDiagChannel, 0, nullptr, 0, 0x700, 0x7FF};
    mhCan_setFilter(CAN_FILTER_CXCP, &ccp);
    mhCan_setFilter(CAN_FILTER_J1979, &range);
    mhCan_setFilter(CAN_FILTER_DIAG, &range);
    const uint8_t data[8] = {0x10, 1, 2, 3, 4, 5, 6, 7};
    int64_t frames = 0;
    for (auto _ : state) {
        constexpr int kBurst = 1024;
        for (int i = 0; i < kBurst; ++i) {
            // Half simulated traffic, a quarter DAQ messages, a quarter OBD-II/diagnostic answers.
            if (i % 2 == 0)
                VirtualBus_transmit(0, static_cast<uint32_t>(1 + i % 2047), false, data, 8);
            else if (i % 4 == 1)
                VirtualBus_transmit(kDemoCcpChannel, 0x701, false, data, 8);
            else
                VirtualBus_transmit(kDemoDiagChannel, 0x7E8, false, data, 8);
        }
        // Channel 0 carries half the burst, one frame after another.
        g_benchBusUs += kBurst / 2 * VirtualBus_frameTimeUs(0, false, 8);
        frames += VirtualBus_runDue();
        KELP_COMMAND_s command{};
        while (KelpTask_pop(&command) > 0)
            std::free(command.data);
        VISUAL_COMMAND_s visual{};
        while (visual_popQueue(&visual))
            std::free(visual.data);
        FS_processSaveQueues(kSaveQueueReorderWindow);
    }
    state.SetItemsProcessed(frames);
    VirtualBus_reset();
    mhCan_setBackend(CanBackend{});
}
BENCHMARK(BM_BusReceivePath)->Unit(benchmark::kMicrosecond);

// The answer the round trip waits for, heard on the bus thread.
struct AnswerWait {
    std::mutex mutex;
    std::condition_variable heard;
    uint64_t answers = 0;  // guarded by mutex
};

void BM_BusRequestRoundTrip(benchmark::State& state)
{
    prepareRoot();
    FS_resetStorage();
    mhCan_reset();
    VirtualBus_reset();
    VirtualBus_attach();
    const uint32_t base = 1700000000;
    mhCan_updateEvent(0, 7, 0, 4, &base, base, 1, 0, 0);
    CcpSlaveConfig ccp;
    ccp.channel = kDemoCcpChannel;
    ScriptedEcu_addCcpSlave(ccp);
    AnswerWait wait;
    VirtualBus_addListener(
        [](const CanBusFrame& frame, void* context) {
            if (frame.channel != kDemoCcpChannel || frame.id != 0x701)
                return;
            auto* w = static_cast<AnswerWait*>(context);
            {
                std::lock_guard<std::mutex> lock(w->mutex);
                ++w->answers;
            }
            w->heard.notify_one();
        },
        &wait);
    VirtualBus_clearStop();
    std::thread bus(CanBusTask, nullptr);
    CanSim_setPeriodUs(1000);
    CanSim_clearStop();
    std::thread sim(CanSimTask, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint64_t batchesBefore = VirtualBus_batchesDelivered();
    const auto runStart = std::chrono::steady_clock::now();
    double worstUs = 0;
    uint8_t connect[8] = {0x01, 0x00, 0x01, 0x00};  // CCP CONNECT, counter in byte 1
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(wait.mutex);
        const uint64_t before = wait.answers;
        ++connect[1];
        const auto start = std::chrono::steady_clock::now();
        mhCan_send(kDemoCcpChannel, 0x700, connect, 8);
        if (!wait.heard.wait_for(lock, std::chrono::seconds(1), [&] { return wait.answers > before; })) {
            state.SkipWithError("no answer within a second");
            break;
        }
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        worstUs = std::max(worstUs, us);
        state.SetIterationTime(us / 1e6);
        lock.unlock();
        // The next request some time into the stream's batch window.
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
    CanSim_requestStop();
    sim.join();
    VirtualBus_requestStop();
    bus.join();
    state.counters["worst_us"] = worstUs;
    state.counters["bus_wakeups_per_s"] = double(VirtualBus_batchesDelivered() - batchesBefore) / runSeconds;
    ScriptedEcu_removeAll();
    VirtualBus_reset();
    mhCan_setBackend(CanBackend{});
}
BENCHMARK(BM_BusRequestRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(100)->UseManualTime();

void BM_EngineWithApplications(benchmark::State& state)
{
    prepareRoot();
    engine_useKelplib();
    const bool applications = state.range(1) != 0;
    for (auto _ : state) {
        FS_resetStorage();
        mhCan_reset();
        sysValues_reset();
        g_status->powerInputs = 0;  // ignition off: no restart edge
        const EnginePolicy policy = demoPolicy(applications);
        enginePolicy_setLoader([policy](const std::string&, EnginePolicy* out) {
            *out = policy;
            return true;
        });
        visual_setPort(1);
        EngineOptions options;
        options.startDelayMs = 0;
        options.canSimPeriodUs = static_cast<int>(state.range(0));
        engine_startWith(options);
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // the applications' set-up
        const uint64_t framesBefore = VirtualBus_framesDelivered();
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        const uint64_t frames = VirtualBus_framesDelivered() - framesBefore;
        const ScriptedEcuCounts ecus = ScriptedEcu_counts();
        state.counters["bus_frames_per_s"] = static_cast<double>(frames) / wall;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["ecu_daq_frames"] = static_cast<double>(ecus.daqFrames);
        state.counters["ccp_state"] = g_status->ccpState;
        state.counters["j1979_state"] = g_status->j1979State;
        state.counters["diag_state"] = g_status->diagState;
        engine_stop();
    }
}
BENCHMARK(BM_EngineWithApplications)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
