// Live-view link benchmarks:
//   BM_DecodeJ1939Signals  decoded signals per second for a 20-signal display
//                          list over J1939 frames (the engine's own decoder)
//   BM_HubToDataManager    frames per second from the CAN hub's live-view feed
//                          through VisualMainTask and the real loopback link
//                          into the viewer's TcpServer and DataManager
// Each frame of the end-to-end run carries 4 decoded signals, so it costs 5
// VisualFrames on the wire.

#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/visual/visual_decoder.h"
#include "engine/visual/visual_task.h"
#include "platform/device_paths.h"
#include "common/monitor_frame.h"
#include "datahub/datamanager.h"
#include "links/tcpserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#include <chrono>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace {

// Five J1939 messages (extended identifiers) of four signals each.
const char kJ1939Dbc[] =
    "BO_ 2364540158 EEC1: 8 Engine\n"
    " SG_ EngSpeed : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" Gw\n"
    " SG_ ActualEngPercentTorque : 16|8@1+ (1,-125) [-125|125] \"%\" Gw\n"
    " SG_ DriverDemandTorque : 8|8@1+ (1,-125) [-125|125] \"%\" Gw\n"
    " SG_ EngTorqueMode : 0|4@1+ (1,0) [0|15] \"\" Gw\n"
    "BO_ 2566844672 CCVS: 8 Engine\n"
    " SG_ WheelBasedVehicleSpeed : 8|16@1+ (0.00390625,0) [0|250.996] \"km/h\" Gw\n"
    " SG_ CruiseCtrlSetSpeed : 40|8@1+ (1,0) [0|250] \"km/h\" Gw\n"
    " SG_ ParkingBrakeSwitch : 2|2@1+ (1,0) [0|3] \"\" Gw\n"
    " SG_ BrakeSwitch : 28|2@1+ (1,0) [0|3] \"\" Gw\n"
    "BO_ 2566845694 ET1: 8 Engine\n"
    " SG_ EngCoolantTemp : 0|8@1+ (1,-40) [-40|210] \"degC\" Gw\n"
    " SG_ EngFuelTemp : 8|8@1+ (1,-40) [-40|210] \"degC\" Gw\n"
    " SG_ EngOilTemp : 16|16@1+ (0.03125,-273) [-273|1735] \"degC\" Gw\n"
    " SG_ TurboOilTemp : 32|16@1+ (0.03125,-273) [-273|1735] \"degC\" Gw\n"
    "BO_ 2566847486 EFL_P1: 8 Engine\n"
    " SG_ EngFuelDelPress : 0|8@1+ (4,0) [0|1000] \"kPa\" Gw\n"
    " SG_ EngOilLevel : 16|8@1+ (0.4,0) [0|100] \"%\" Gw\n"
    " SG_ EngOilPress : 24|8@1+ (4,0) [0|1000] \"kPa\" Gw\n"
    " SG_ EngCoolantPress : 48|8@0- (2,0) [0|500] \"kPa\" Gw\n"
    "BO_ 2566850814 VEP1: 8 Engine\n"
    " SG_ BatteryPotential : 32|16@1+ (0.05,0) [0|3212.75] \"V\" Gw\n"
    " SG_ AltCurrent : 8|8@1+ (1,0) [0|250] \"A\" Gw\n"
    " SG_ NetBatteryCurrent : 0|8@1- (1,-125) [-125|125] \"A\" Gw\n"
    " SG_ ChargingVoltage : 23|16@0+ (0.05,0) [0|3212.75] \"V\" Gw\n";

// Each id keeps the top bit the DBC text sets for extended identifiers; the decoder and the hub
// are given it masked with 0x7FFFFFFF, so EEC1's 2364540158 (0x8CF004FE) becomes 0x0CF004FE.
struct J1939Message {
    uint32_t dbcId;
    const char* name;
    const char* signalNames[4];
};

const J1939Message kMessages[] = {
    {2364540158u, "EEC1", {"EngSpeed", "ActualEngPercentTorque", "DriverDemandTorque", "EngTorqueMode"}},
    {2566844672u, "CCVS", {"WheelBasedVehicleSpeed", "CruiseCtrlSetSpeed", "ParkingBrakeSwitch", "BrakeSwitch"}},
    {2566845694u, "ET1", {"EngCoolantTemp", "EngFuelTemp", "EngOilTemp", "TurboOilTemp"}},
    {2566847486u, "EFL_P1", {"EngFuelDelPress", "EngOilLevel", "EngOilPress", "EngCoolantPress"}},
    {2566850814u, "VEP1", {"BatteryPotential", "AltCurrent", "NetBatteryCurrent", "ChargingVoltage"}},
};

// Keys run 0 to 19 in the order of kMessages and their signal names, so EngSpeed gets key 0 and
// ChargingVoltage key 19; startLink seeds exactly these 20 keys in the DataManager.
std::vector<uint8_t> signalList(int channel)
{
    std::vector<MonitorSignalEntry> entries;
    uint8_t key = 0;
    for (const J1939Message& message : kMessages)
        for (const char* signal : message.signalNames)
            entries.push_back({static_cast<uint8_t>(channel), message.dbcId, message.name, signal, key++});
    return monitorSignalList_encode(entries);
}

// All tables are reset before parsing, so calling this again leaves a single copy of the DBC on
// the channel. The length drops the string's terminating NUL, and the table is marked loaded only
// after the parse.
void loadTables(int channel)
{
    visual_resetTables();
    visual_dbc_parser_text(kJ1939Dbc, sizeof kJ1939Dbc - 1, visual_dbcTable(channel));
    visual_dbcTable(channel)->loaded = true;
}

// The list is registered first; the check expects 20 back, one per entry signalList builds.
void BM_DecodeJ1939Signals(benchmark::State& state)
{
    engLog_setPrinting(false);
    loadTables(1);
    const std::vector<uint8_t> list = signalList(1);
    if (visual_rcv_data_divided_sig(list.data(), list.size(), 3) != 20)
        state.SkipWithError("signal list not registered");
    // The fixed seed gives the same 256 payloads on every run, so figures compare between runs.
    std::mt19937 random(7);
    std::vector<std::array<uint8_t, 8>> payloads(256);
    for (auto& payload : payloads)
        for (uint8_t& b : payload)
            b = static_cast<uint8_t>(random());
    std::vector<VisualDecodedValue> values;
    size_t frame = 0;
    size_t decoded = 0;
    for (auto _ : state) {
        // Message and payload advance together, so a given message and payload pairing comes back
        // every 1280 frames (5 × 256).
        const J1939Message& message = kMessages[frame % 5];
        const auto& payload = payloads[frame % payloads.size()];
        visual_decodeFrame(VISUAL_TABLE_DISPLAY, 1, 1, message.dbcId & 0x7FFFFFFFu, payload.data(), 8, &values);
        decoded += values.size();
        benchmark::DoNotOptimize(values.data());
        ++frame;
    }
    state.SetItemsProcessed(static_cast<int64_t>(decoded));
    // Guarded for a run with no iterations, where frame stays 0.
    state.counters["signals_per_frame"] = frame ? static_cast<double>(decoded) / static_cast<double>(frame) : 0;
    visual_resetTables();
}
BENCHMARK(BM_DecodeJ1939Signals);

// One viewer (TcpServer + DataManager) and one VisualMainTask for the run.
struct Link {
    // DevicePaths is pointed at this directory for the whole run, so it has to outlive the task
    // thread. ready lets startLink return at once after the first successful set-up.
    QTemporaryDir root;
    TcpServer* server = nullptr;
    std::thread task;
    bool ready = false;
};

Link& link()
{
    static Link instance;
    return instance;
}

// Qt events are pumped for up to 1 ms per round, with a 100 us sleep between rounds. The deadline
// is checked only after a pump, so the condition is always tested at least once and false is
// returned only after it stays unmet past timeoutMs.
template <typename Condition>
bool pumpUntil(Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// The order matters: the root is set before anything touches device paths, the server must be
// listening before its port is handed to the visual task, and the task has to be connected before
// the signal list is posted.
bool startLink()
{
    Link& l = link();
    if (l.ready)
        return true;
    zav::platform::DevicePaths::setRoot(l.root.path().toStdString());
    zav::platform::DevicePaths::prepareRoot();
    engLog_setPrinting(false);
    // The hub updates the keys a preset shows: the 20 keys of the list.
    for (int key = 0; key < 20; ++key)
        DataManager::getInstance()->setValue(key, -1e9);
    l.server = new TcpServer(nullptr, 0, DataManager::getInstance());
    if (!l.server->StartServer())
        return false;
    loadTables(1);
    visual_setPort(l.server->serverPort());
    visual_setRetryMs(5);
    visual_clearStop();
    l.task = std::thread([] { VisualMainTask(nullptr); });
    if (!pumpUntil([] { return visual_connected(); }, 10000))
        return false;
    const std::vector<uint8_t> list = signalList(1);
    // The list is posted as a malloc'd copy rather than the vector's own storage, which is freed
    // when this function returns.
    void* copy = std::malloc(list.size());
    std::memcpy(copy, list.data(), list.size());
    visual_post(3, 0, copy, static_cast<int>(list.size()));
    if (!pumpUntil([] { return mhCan_inDisplayList(1, 1, static_cast<int32_t>(0x0CF004FEu)) == 16; }, 10000))
        return false;
    l.ready = true;
    return true;
}

// Also runs when startLink never succeeded; joinable guards the join, and the server is deleted
// only after the task thread has ended.
void stopLink()
{
    Link& l = link();
    visual_requestStop();
    if (l.task.joinable())
        l.task.join();
    delete l.server;
    l.server = nullptr;
    visual_reset();
}

// startLink runs once for all arguments, so later runs reuse the same connection and DataManager.
void BM_HubToDataManager(benchmark::State& state)
{
    if (!startLink()) {
        state.SkipWithError("live-data link did not come up");
        return;
    }
    TcpServer* server = link().server;
    const size_t batch = static_cast<size_t>(state.range(0));
    // Per frame: 4 signal values (3 + 13 bytes each) and the raw frame (3 + 14 + 8).
    constexpr uint64_t kBytesPerFrame = 4 * 16 + 25;
    uint8_t payload[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    uint64_t frames = 0;
    for (auto _ : state) {
        // The target is taken before posting, so bytes already in flight from the previous batch
        // are not counted toward this one.
        const uint64_t target = server->bytesHandled() + batch * kBytesPerFrame;
        for (size_t i = 0; i < batch; ++i) {
            // Varying the first byte (i modulo 256) makes consecutive frames differ.
            payload[0] = static_cast<uint8_t>(i);
            mhCan_updateVisual(1, 1, static_cast<int32_t>(kMessages[i % 5].dbcId & 0x7FFFFFFFu), 8, payload);
        }
        if (!pumpUntil([&] { return server->bytesHandled() >= target; }, 20000)) {
            state.SkipWithError("frames did not arrive");
            break;
        }
        frames += batch;
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    // The total dropped over the whole run, read after the timed loop.
    state.counters["dropped_in_queue"] = static_cast<double>(visual_droppedCount());
    int updated = 0;
    // Counts keys whose value moved off the -1e9 sentinel, out of the 20 seeded.
    for (double value : DataManager::getInstance()->getValues())
        updated += value != -1e9 ? 1 : 0;
    state.counters["keys_updated"] = updated;
}
BENCHMARK(BM_HubToDataManager)->Arg(1000)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Set unconditionally, so an offscreen platform is used even if one is already given.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // Discards all Qt log output during the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Shuts down the visual task and the server once every benchmark has finished.
    stopLink();
    return 0;
}
