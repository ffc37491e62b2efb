#include "engine/core/kelp_task.h"

#include "doreriv/code/device/mh_hooks.h"
#include "engine/apps/ecu_menu.h"
#include "engine/apps/engine_apps.h"
#include "engine/can/can_hub.h"
#include "engine/can/virtual_bus.h"
#include "engine/measure/scripted_ecus.h"
#include "engine/core/engine_link.h"
#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"
#include "engine/core/sys_values.h"
#include "common/storage_mode.h"
#include "engine/monitor/monitor_task.h"
#include "engine/storage/car_log.h"
#include "engine/storage/card_state.h"
#include "engine/storage/data_save.h"
#include "engine/storage/file_services.h"
#include "engine/visual/visual_task.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex g_queueMutex;
std::deque<KELP_COMMAND_s> g_queue;  // guarded by g_queueMutex
std::atomic<int> g_signal{0};        // raised by posts and the wake-up timer
std::atomic<uint64_t> g_dropped{0};

std::mutex g_frameworkMutex;
EngineFramework g_framework;  // guarded by g_frameworkMutex (copied by its users)

EngineFramework framework()
{
    std::lock_guard<std::mutex> lock(g_frameworkMutex);
    return g_framework;
}

// True when the record's data is a heap block the queue owns.
bool ownsBlock(const KELP_COMMAND_s& record)
{
    if (!record.data)
        return false;
    if (record.module == KELP_MODULE_APP_DATA)
        return true;
    return record.module == KELP_MODULE_VIEWER && (record.id == EVENT_ECU_MENU || record.id == T_TRGGR);
}

// KelpMainTask waits here when the queue is empty; a post or the wake-up
// timer ends the wait at once.
std::mutex g_wakeMutex;
std::condition_variable g_wakeCondition;  // signalled with g_wakeMutex
std::atomic<int> g_idleWaitMs{0};         // 0: no limit

void raiseSignal()
{
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        msSys_semPost(&g_signal);
    }
    g_wakeCondition.notify_one();
}

// Sleeps until a post or a stop raises the signal, or the framework's
// wake-up timer falls due (or, with a positive idle limit, until the limit
// passes).
void waitForWork()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(g_wakeMutex);
    Clock::time_point until = mpSys_timerDeadline();
    const int limitMs = g_idleWaitMs.load();
    if (limitMs > 0)
        until = std::min(until, Clock::now() + std::chrono::milliseconds(limitMs));
    const auto signalled = [] { return g_signal.load() != 0; };
    if (until == Clock::time_point::max())
        g_wakeCondition.wait(lock, signalled);
    else
        g_wakeCondition.wait_until(lock, until, signalled);
    msSys_semDestroy(&g_signal);  // lowers the flag for the next wait
    lock.unlock();
    mpSys_timerExpire(Clock::now());
}

std::atomic<bool> g_mainStop{false};

void post(const EngineFramework& fw, MD_HANDLE target, int32_t event, intptr_t data, intptr_t length, uint32_t flags)
{
    if (fw.eventPost)
        fw.eventPost(target, event, data, length, flags);
}

constexpr MD_HANDLE kAllProcesses = MD_PROC_ALL;
constexpr uint32_t kEventCopy = 1;

void startStop(const EngineFramework& fw, int collectionType, const KELP_COMMAND_s& record)
{
    post(fw, kAllProcesses, LOGENGINE_EVENT_APP_STARTSTOP, collectionType, reinterpret_cast<intptr_t>(record.data), 0);
}

void ecuMenu(const EngineFramework& fw, KELP_COMMAND_s* record)
{
    const auto* text = static_cast<const char*>(record->data);
    if (!text)
        return;
    const auto ecuHandle = static_cast<MD_HANDLE>(mhSys_getValue(SYSVAL_APP_HANDLE, COLLECTION_ECU));
    const auto first = static_cast<uint8_t>(text[0]);
    if (first == 0xFF || first == 0xFE) {
        if (fw.appTerminate)
            fw.appTerminate(ecuHandle, 0, 0);
        if (first == 0xFF)
            mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_CANCEL, 0);
        return;
    }
    // "<folder> <menu id>", the folder inside the reprogramming store.
    std::string folder;
    std::string error;
    int menuId = 0;
    if (!EcuMenu_parse(text, std::strlen(text), &folder, &menuId, &error)) {
        engLog("%s(%d): ECU menu refused : %s", "KelpTask_process", __LINE__, error.c_str());
        return;
    }
    mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_FOLDER, reinterpret_cast<SysValue>(folder.c_str()));
    const auto* storedFolder = reinterpret_cast<const char*>(mhSys_getValue(SYSVAL_ECU_LOG, ECU_LOG_FOLDER));
    mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_MENU_ID, menuId);
    mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_SEPARATOR, 0);
    engLog("[Recv ECU menu id] %d", menuId);
    MD_HANDLE handle = 0;
    if (fw.appCreate)
        handle = fw.appCreate(APP_ID_ECU_UPDATE, 0, reinterpret_cast<intptr_t>(storedFolder), menuId);
    mhSys_setValue(SYSVAL_APP_HANDLE, COLLECTION_ECU, static_cast<SysValue>(handle));
}

}  // namespace

// ---- the queue ----------------------------------------------------------------------

int KelpTask_post(const KELP_COMMAND_s* record)
{
    if (!record)
        return 0;
    KELP_COMMAND_s copy = *record;
    copy.reserved[0] = copy.reserved[1] = 0;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        if (g_queue.size() < kKelpQueueCapacity) {
            g_queue.push_back(copy);
            queued = true;
        }
    }
    if (queued) {
        // Once per batch of a producer that holds its wake-ups (the bus).
        engineWake_defer(raiseSignal);
        return 1;
    }
    const uint64_t dropped = ++g_dropped;
    if (dropped == 1 || dropped % 1024 == 0)
        engLog("%s(%d): command queue full, command %d/%d dropped (%llu dropped)", "KelpTask_post", __LINE__,
               copy.module, copy.id, static_cast<unsigned long long>(dropped));
    if (ownsBlock(copy))
        std::free(copy.data);
    return 1;
}

size_t KelpTask_pop(KELP_COMMAND_s* out)
{
    if (!out)
        return 0;
    std::lock_guard<std::mutex> lock(g_queueMutex);
    const size_t queued = g_queue.size();
    if (queued) {
        *out = g_queue.front();
        g_queue.pop_front();
    }
    return queued;
}

int KelpTask_postData(int module, int id, void* data, int size)
{
    KELP_COMMAND_s record{};
    record.module = module;
    record.id = id;
    record.len = size;
    record.data = data;
    return KelpTask_post(&record);
}

uint64_t KelpTask_droppedCount()
{
    return g_dropped.load();
}

void KelpTask_clear()
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    for (KELP_COMMAND_s& record : g_queue)
        if (ownsBlock(record))
            std::free(record.data);
    g_queue.clear();
    g_signal.store(0);
}

int KelpTask_signalled()
{
    return g_signal.load();
}

namespace {

// Module 1: a frame of application traffic (the data type is the record's
// id) goes to the measurement application of that collection type as
// MD_EVENT_CAN_DATA; the block is freed here.
void deliverAppData(const EngineFramework& fw, KELP_COMMAND_s* record)
{
    int collection = -1;
    switch (record->id) {
    case CARLOG_CAN:
        engLog("MD_KELPTASK_MSG_CAN");
        collection = COLLECTION_ECU;
        break;
    case CARLOG_CXCP:
    case CARLOG_J1979:
    case CARLOG_DIAG:
    case CARLOG_ECU:
        collection = record->id;
        break;
    default:
        break;
    }
    if (collection > 0) {
        const auto app = static_cast<MD_HANDLE>(mhSys_getValue(SYSVAL_APP_HANDLE, collection));
        if (app) {
            const MD_HANDLE process = fw.appGetProcess ? fw.appGetProcess(app, 0) : 0;
            post(fw, process, MD_EVENT_CAN_DATA, reinterpret_cast<intptr_t>(record->data), record->len, kEventCopy);
        }
    }
    std::free(record->data);
    record->data = nullptr;
}

// Module 2: a command of the viewer, as the monitor parsed it.
void viewerCommand(const EngineFramework& fw, KELP_COMMAND_s* record)
{
    switch (record->id) {
    case EVENT_SDCARD:
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, reinterpret_cast<SysValue>(record->data));
        engLog("EVENT_SDCARD");
        break;
    case EVENT_CCP_STARTSTOP:
        startStop(fw, COLLECTION_CXCP, *record);
        engLog("EVENT_CCP_STARTSTOP");
        break;
    case C_TRGGR:
        post(fw, kAllProcesses, LOGENGINE_EVENT_TRIGGER, 0, 0, 0);
        engLog("C_TRGGR");
        break;
    case E_TRGGR:
        post(fw, kAllProcesses, LOGENGINE_EVENT_TRIGGER, reinterpret_cast<intptr_t>(record->data), 0, 0);
        engLog("E_TRGGR");
        break;
    case EVENT_J1979_STARTSTOP:
        startStop(fw, COLLECTION_J1979, *record);
        engLog("EVENT_J1979_STARTSTOP");
        break;
    case EVENT_DIAG_STARTSTOP:
        startStop(fw, COLLECTION_DIAG, *record);
        engLog("EVENT_DIAG_STARTSTOP");
        break;
    case EVENT_ECU_MENU:
        ecuMenu(fw, record);
        std::free(record->data);
        record->data = nullptr;
        break;
    case T_TRGGR:
        post(fw, kAllProcesses, LOGENGINE_EVENT_RECORD_KEY, reinterpret_cast<intptr_t>(record->data),
             record->data ? record->len : 0, kEventCopy);
        engLog("T_TRGGR");
        std::free(record->data);
        record->data = nullptr;
        break;
    case EVENT_POWER_START:
        // The demo's power-sensing module measures from here on.
        CanSim_setPowerMeasuring(true);
        post(fw, kAllProcesses, MD_EVENT_VIDEO, 0, 0, 0);
        engLog("MD_EVENT_VIDEO");
        break;
    case EVENT_POWER_STOP:
        CanSim_setPowerMeasuring(false);
        post(fw, kAllProcesses, MD_EVENT_AUDIO, 0, 0, 0);
        engLog("MD_EVENT_AUDIO");
        break;
    case EVENT_POWER_LOAD_CONFIG:
        post(fw, kAllProcesses, MD_EVENT_POWER_LOAD_CONFIG, 0, 0, 0);
        break;
    default:
        break;
    }
}

// Module 3: the policy starts or stops a measurement application.
void policyCommand(const EngineFramework& fw, const KELP_COMMAND_s* record)
{
    if (record->id == EVENT_CCP_STARTSTOP)
        startStop(fw, COLLECTION_CXCP, *record);
    else if (record->id == EVENT_J1979_STARTSTOP)
        startStop(fw, COLLECTION_J1979, *record);
    else if (record->id == EVENT_DIAG_STARTSTOP)
        startStop(fw, COLLECTION_DIAG, *record);
}

}  // namespace

void KelpTask_process(KELP_COMMAND_s* record)
{
    if (!record)
        return;
    const EngineFramework fw = framework();
    switch (record->module) {
    case KELP_MODULE_APP_DATA:
        deliverAppData(fw, record);
        break;
    case KELP_MODULE_VIEWER:
        viewerCommand(fw, record);
        break;
    case KELP_MODULE_POLICY:
        policyCommand(fw, record);
        break;
    default:
        engLog("%s(%d): unknown module", "KelpTask_process", 249);
        break;
    }
    if (fw.eventDispatch)
        fw.eventDispatch(0, 0, 0);
}

void engine_setFramework(const EngineFramework& fw)
{
    std::lock_guard<std::mutex> lock(g_frameworkMutex);
    g_framework = fw;
}

// ---- the framework's task -------------------------------------------------------------

void mhSys_init()
{
    mpFile_init();
    if (const EngineFramework fw = framework(); fw.kernelInit)
        fw.kernelInit();
    mhSys_initValues();
}

void mhSys_boot()
{
    if (const EngineFramework fw = framework(); fw.kernelBoot)
        fw.kernelBoot();
}

void mhSys_term()
{
    mpSys_deleteTimer();
    if (const EngineFramework fw = framework(); fw.kernelTerm)
        fw.kernelTerm();
    mpFile_term();
}

void KelpMainTask(void*)
{
    engLog("%s", "KelpMainTask");
    mhSys_setTimerFunction(raiseSignal);
    mpSys_setTimerWaiter(std::this_thread::get_id());
    // The applications' requests go on the bus from this task, their echoes
    // straight into its queue.
    VirtualBus_deliverOwnPromptFrames(true);
    mhSys_init();
    mhSys_boot();
    size_t largest = 0;
    int passes = 0;
    // The live-view wake-ups of one burst of commands go out once, when the
    // queue is empty again.
    std::optional<EngineWakeBatch> burst;
    while (!g_mainStop.load()) {
        const EngineFramework fw = framework();
        KELP_COMMAND_s record{};
        const size_t n = KelpTask_pop(&record);
        if (n > 0) {
            if (!burst)
                burst.emplace();
            KelpTask_process(&record);
            if (n > largest) {
                engLog("Warning: continual increase of queue size");
                largest = n;
            }
        } else {
            burst.reset();
            if (fw.idleTick)
                fw.idleTick();
            waitForWork();
        }
        if (++passes > 1000) {
            passes = 0;
            if (fw.idleTick)
                fw.idleTick();
        }
    }
    // The measurement applications end before the framework does: they send
    // their stop frames and free their timers. Commands still queued at stop
    // are carried out first.
    for (int32_t id : {EVENT_CCP_STARTSTOP, EVENT_J1979_STARTSTOP, EVENT_DIAG_STARTSTOP}) {
        KELP_COMMAND_s stop{};
        stop.module = KELP_MODULE_POLICY;
        stop.id = id;
        KelpTask_post(&stop);
    }
    KELP_COMMAND_s record{};
    while (KelpTask_pop(&record) > 0)
        KelpTask_process(&record);
    mhSys_term();
}

// ---- engine start and stop -------------------------------------------------------------

namespace {

struct TaskThread {
    std::thread thread;
    std::string name;
};

void stopLinkTasks()
{
    visual_requestStop();
    MonitorTask_requestStop();
}

std::mutex g_engineMutex;
std::vector<TaskThread> g_threads;                                        // guarded by g_engineMutex
EngineLinkTasks g_linkTasks{VisualMainTask, MonitorTask, stopLinkTasks};  // guarded by g_engineMutex
bool g_running = false;                                                   // guarded by g_engineMutex

struct StartRecord {
    EngineTaskEntry entry;
    void* argument;
};

// The second half of engine_start: the pause, then the framework task, the
// command monitor and the compression worker (which gzips car logs that
// passed 100 MiB). A stop during the pause ends it at once.
std::mutex g_startMutex;
std::condition_variable g_startWake;  // notified with g_startMutex by engine_stop
bool g_startCancelled = false;        // guarded by g_startMutex
EngineOptions g_startOptions;         // guarded by g_startMutex
EngineLinkTasks g_startLinks;         // guarded by g_startMutex

int startTask(const char* name, EngineTaskEntry entry);
int createThread(EngineTaskEntry entry, void* argument, const char* name);

void startRemainingTasks(void*)
{
    EngineOptions options;
    EngineLinkTasks links;
    {
        std::unique_lock<std::mutex> lock(g_startMutex);
        options = g_startOptions;
        links = g_startLinks;
        if (g_startWake.wait_for(lock, std::chrono::milliseconds(std::max(options.startDelayMs, 0)),
                                 [] { return g_startCancelled; }))
            return;
    }
    if (options.startFramework)
        startTask("KelpMainTask", KelpMainTask);
    startTask("MonitorTask", links.monitorTask);
    startTask("CompressTask", CompressTask);
}

int startTask(const char* name, EngineTaskEntry entry)
{
    if (!entry) {
        engLog("%s(%d): %s is not part of this build", "engine_start", __LINE__, name);
        return -1;
    }
    return createThread(entry, nullptr, name);
}

void joinTask(const char* name)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(g_engineMutex);
        for (TaskThread& task : g_threads)
            if (task.name == name && task.thread.joinable())
                thread = std::move(task.thread);
    }
    if (thread.joinable())
        thread.join();
}

// What the engine's bounded queues refused while it ran, and the records the
// SD card will not get (each drop is also logged as it happens).
void logDropCounts()
{
    const FS_STATS_s stats = FS_getStats();
    const unsigned long long records = stats.droppedQueueFull + stats.droppedUnknownType + stats.droppedNoTarget +
                                       stats.droppedRetryFull;
    const unsigned long long commands = KelpTask_droppedCount();
    const unsigned long long compression = Comp_droppedCount();
    const unsigned long long liveView = visual_droppedCount();
    const unsigned long long cardMissed = stats.cardMissed;
    if (records || commands || compression || liveView || cardMissed)
        engLog(
            "engine_stop: dropped %llu records, %llu engine commands, %llu compression requests, %llu live-view "
            "frames; the SD card misses %llu records%s",
            records, commands, compression, liveView, cardMissed,
            FS_cardStoredNowhereNote(stats.cardMissed, stats.cardMissedStoredNowhere).c_str());
}

}  // namespace

int engine_createThread(EngineTaskEntry entry, void* argument)
{
    return createThread(entry, argument, "");
}

namespace {

int createThread(EngineTaskEntry entry, void* argument, const char* name)
{
    auto* start = new (std::nothrow) StartRecord{entry, argument};
    if (!start)
        return -1;
    try {
        std::thread thread([start] {
            const StartRecord record = *start;
            delete start;
            record.entry(record.argument);
        });
        // The task's name shows in top -H, perf and /proc/<pid>/task (at
        // most 15 characters are kept).
        if (*name)
            pthread_setname_np(thread.native_handle(), std::string(name).substr(0, 15).c_str());
        std::lock_guard<std::mutex> lock(g_engineMutex);
        g_threads.push_back({std::move(thread), std::string(name)});
    } catch (...) {
        delete start;
        return -1;
    }
    return 0;
}

}  // namespace

void engine_setLinkTasks(const EngineLinkTasks& tasks)
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_linkTasks = tasks;
}

int engine_start()
{
    return engine_startWith(EngineOptions{});
}

int engine_startWith(const EngineOptions& options)
{
    EngineLinkTasks links;
    {
        std::lock_guard<std::mutex> lock(g_engineMutex);
        if (g_running)
            return 0;
        g_running = true;
        links = g_linkTasks;
    }
    DataSaveConfig config;
    config.passIntervalMs = options.savePassIntervalMs;
    config.maxBufferAgeMs = options.maxBufferAgeMs;
    FS_setConfig(config);
    DataSave_clearStop();
    CanSim_setPeriodUs(options.canSimPeriodUs);
    CanSim_clearStop();
    Comp_setPollIntervalMs(options.compressPollMs);
    Comp_clearStop();
    g_idleWaitMs.store(options.kelpIdleWaitMs > 0 ? options.kelpIdleWaitMs : 0);
    g_mainStop.store(false);

    {
        std::lock_guard<std::mutex> lock(g_startMutex);
        g_startCancelled = false;
        g_startOptions = options;
        g_startLinks = links;
    }
    // A session stopped within its first seconds, before the command link is
    // up, still writes its files where the viewer asked.
    // Only a mode the data-saving task can store by: another (a damaged
    // setting) would leave every write-out without a target.
    if (isStorageMode(options.storageMode))
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, options.storageMode);
    else if (options.storageMode != -1)
        engLog("engine_start: storage mode %d refused: the mode in force stays", options.storageMode);
    // A card in and switched on at the start, or one the viewer has wanted
    // since before it, is wanted from now on, though it may be pulled (or
    // have been pulled) before the data-saving task's first pass.
    DataSave_lookAtCardAtStart(options.cardWanted);
    startTask("DataSaveTask", DataSaveTask);
    startTask("VisualMainTask", links.visualMainTask);
    // The user-space CAN bus carries the applications' and the ECUs' frames
    // and the simulated traffic.
    VirtualBus_reset();  // nothing left from an earlier run
    VirtualBus_attach();
    VirtualBus_clearStop();
    startTask("CanBusTask", CanBusTask);
    if (options.startScriptedEcus)
        ScriptedEcu_addDemoSet();
    if (options.startCanSim)
        startTask("CanSimTask", CanSimTask);
    else
        CanSim_sendSessionBase();  // the applications' records need the session's base time
    // The pause and the rest of the start run on their own thread, so the
    // caller (the viewer's GUI thread) goes on at once.
    startTask("EngineStarter", startRemainingTasks);
    return 0;
}

void engine_stop()
{
    EngineLinkTasks links;
    {
        std::lock_guard<std::mutex> lock(g_engineMutex);
        if (!g_running)
            return;
        links = g_linkTasks;
    }
    // A start still in its pause ends there; the tasks it started are
    // stopped below like all others.
    {
        std::lock_guard<std::mutex> lock(g_startMutex);
        g_startCancelled = true;
    }
    g_startWake.notify_all();
    joinTask("EngineStarter");
    // Producers first, so that the data-saving task sees every record.
    CanSim_requestStop();
    joinTask("CanSimTask");
    if (links.requestStop)
        links.requestStop();
    joinTask("MonitorTask");
    joinTask("VisualMainTask");
    g_mainStop.store(true);
    raiseSignal();
    joinTask("KelpMainTask");
    // The bus after the applications, so that their stop frames are stored.
    VirtualBus_requestStop();
    joinTask("CanBusTask");
    ScriptedEcu_removeAll();
    // No task posts to the framework task's queue any more: what it had not
    // taken when it stopped (an application's frame the bus delivered after
    // it) is freed here, and a next start begins with an empty queue.
    KelpTask_clear();
    DataSave_requestStop();
    joinTask("DataSaveTask");
    // What the live view did not send (its task ended first, the final
    // flush posts the first-PID table after it) is freed here.
    visual_clearQueue();
    Comp_requestStop();
    joinTask("CompressTask");
    logDropCounts();
    std::lock_guard<std::mutex> lock(g_engineMutex);
    for (TaskThread& task : g_threads)
        if (task.thread.joinable())
            task.thread.join();
    g_threads.clear();
    g_running = false;
}

bool engine_running()
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    return g_running;
}
