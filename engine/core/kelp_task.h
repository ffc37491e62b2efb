#pragma once

// Engine start and the engine command queue.
//
// engine_start starts the engine's tasks inside the viewer's process. One of
// them, KelpMainTask, brings the framework up and then serves the command
// queue: every command another engine task wants the framework side to carry
// out travels as one KELP_COMMAND_s through this queue and is run by
// KelpTask_process on the framework's thread. The framework is
// single-threaded and unlocked; this queue is the only way into it.

#include "doreriv/code/source/mfctypes.h"

#include <cstddef>
#include <cstdint>

enum EN_KELP_MODULE {
    KELP_MODULE_APP_DATA = 1,  // application data from the CAN hub
    KELP_MODULE_VIEWER = 2,    // viewer commands from the command parser
    KELP_MODULE_POLICY = 3,    // policy-driven application start/stop
};

enum EN_KELP_COMMAND {
    EVENT_SDCARD = 512,
    EVENT_CCP_STARTSTOP = 513,
    C_TRGGR = 514,
    E_TRGGR = 515,
    EVENT_J1979_STARTSTOP = 516,
    EVENT_DIAG_STARTSTOP = 517,
    EVENT_ECU_MENU = 518,
    T_TRGGR = 519,
    EVENT_POWER_START = 520,
    EVENT_POWER_STOP = 521,
    EVENT_POWER_LOAD_CONFIG = 522,
};

// One engine command, held by value in the queue. data is a heap block of len
// bytes (module 1; module 2 commands 518 and 519), or a small value stored in
// the pointer itself, or null. The block changes owner at KelpTask_post.
struct KELP_COMMAND_s {
    int32_t module;
    int32_t id;
    int32_t len;
    void* data;
    int32_t reserved[2];
};

// The queue holds at most this many commands; further posts are dropped
// (their data block freed), counted and logged.
inline constexpr size_t kKelpQueueCapacity = 65536;

int KelpTask_post(const KELP_COMMAND_s* record);
// Copies the front record into out and removes it; returns how many records
// were queued before the call (0: empty, out untouched). Never blocks.
size_t KelpTask_pop(KELP_COMMAND_s* out);
int KelpTask_postData(int module, int id, void* data, int size);
void KelpTask_process(KELP_COMMAND_s* record);
uint64_t KelpTask_droppedCount();
// Frees every queued command (engine restart, tests).
void KelpTask_clear();
// The queue's signal flag (raised by every post and by the wake-up timer;
// nothing waits on it).
int KelpTask_signalled();

// The thread body serving the framework and the queue.
void KelpMainTask(void* unused);

// Framework start-up and shut-down on KelpMainTask: the file ports, the
// framework, the system values / the framework's boot / the reverse.
void mhSys_init();
void mhSys_boot();
void mhSys_term();

// The framework operations the command queue drives. The engine binds them to
// kelplib; without a binding they do nothing (and tests install recorders).
struct EngineFramework {
    void (*kernelInit)() = nullptr;
    int (*kernelBoot)() = nullptr;
    void (*kernelTerm)() = nullptr;
    void (*idleTick)() = nullptr;
    void (*eventDispatch)(int32_t event, intptr_t p1, intptr_t p2) = nullptr;
    int (*eventPost)(MD_HANDLE target, int32_t event, intptr_t data, intptr_t length, uint32_t flags) = nullptr;
    MD_HANDLE (*appCreate)(int32_t id, int32_t arg, intptr_t data, int32_t length) = nullptr;
    int (*appTerminate)(MD_HANDLE app, intptr_t data, int32_t length) = nullptr;
    MD_HANDLE (*appGetProcess)(MD_HANDLE app, int32_t index) = nullptr;
};
void engine_setFramework(const EngineFramework& framework);

// ---- engine start -----------------------------------------------------------------

using EngineTaskEntry = void (*)(void*);

// Starts a thread running entry(argument); 0, or -1 when the system refuses
// the thread. The engine keeps the thread so that engine_stop can join it.
int engine_createThread(EngineTaskEntry entry, void* argument);

// The link tasks of the engine (live-view sender, command monitor) live in
// their own modules; they register here with a function that makes them
// return. Unregistered tasks are skipped with a log line.
struct EngineLinkTasks {
    EngineTaskEntry visualMainTask = nullptr;
    EngineTaskEntry monitorTask = nullptr;
    void (*requestStop)() = nullptr;
};
void engine_setLinkTasks(const EngineLinkTasks& tasks);

// What a start may change (tests run the engine with short intervals).
struct EngineOptions {
    int savePassIntervalMs = 1000;   // data-saving task pass
    int64_t maxBufferAgeMs = 60000;  // flush age of a car-log buffer
    int canSimPeriodUs = 1000;       // one simulated frame per period
    int startDelayMs = 1000;         // pause before the framework task starts
    int compressPollMs = 1000;       // compression worker pass
    // Longest idle wait of the framework task; 0: none. It wakes at once for
    // a command, the framework's wake-up timer or a stop.
    int kelpIdleWaitMs = 0;
    bool startCanSim = true;
    // The scripted ECUs of the demo (CCP, XCP, diagnostics, OBD-II) on the bus.
    bool startScriptedEcus = true;
    bool startFramework = true;
    // The storage mode the viewer has chosen (the byte of its MSG_SDCARD:
    // 0 internal only, 1 also the SD card), in force from the start until the
    // command link's first storage-mode command; -1 leaves the mode as it is,
    // and any other value is refused with a line (the mode in force stays).
    // A card in at the start while the mode is 1 is wanted from the start
    // (DataSave_lookAtCardAtStart).
    int storageMode = -1;
    // The viewer has wanted the card since before this start: it was in with
    // the storage setting naming it (at the product's launch, or later), and
    // the user has not switched it off while it was in since. Such a card is
    // wanted from the start even when a pull took it before (its write-outs
    // wait for it as for any pull).
    bool cardWanted = false;
};

// Starts the engine's tasks in order: DataSaveTask, VisualMainTask, CanSimTask,
// a pause, KelpMainTask, MonitorTask, and the compression worker. Returns 0
// at once: the pause and the tasks after it run on a starter thread, which a
// stop during the pause ends there.
int engine_start();
int engine_startWith(const EngineOptions& options);
// Stops every task (producers first), joins them, and writes every queued and
// buffered record out. For tests and an orderly process end.
void engine_stop();
bool engine_running();
