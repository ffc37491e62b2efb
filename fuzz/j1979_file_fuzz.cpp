// Fuzz target: j1979.dat as the OBD-II application reads it. The input is
// written as the file in a private working folder and the application is
// started through the log engine, as a start request does: the file is
// loaded by the measurement files' reader (missing, short, whole or longer
// than 48,693 bytes), its kind byte decides, and an OBD-II file builds the
// request table and registers the answers' range. Only the kind byte
// decides: the application operates, with 0x700-0x7FF of its channel
// registered as OBD-II traffic, exactly when the file's first byte is 0xF0;
// otherwise it reports an error and registers nothing. A stop ends both.
#include "common/app_state.h"
#include "common/status_block.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfckernel.h"
#include "engine/apps/engine_apps.h"
#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_binding.h"
#include "engine/core/kelp_task.h"
#include "engine/core/platform_layer.h"
#include "engine/measure/measure_files.h"
#include "engine/storage/car_log.h"
#include "platform/device_paths.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kCollectionJ1979 = 3;
constexpr uint32_t kAnswerId = 0x7E8;

// A private device root, the status block and the framework with the log
// engine, made once per process; the path of j1979.dat in it.
const std::string& filePath()
{
    static const std::string path = [] {
        char root[] = "/tmp/zav_j1979_file_fuzz_XXXXXX";
        if (::mkdtemp(root) == nullptr)
            std::abort();
        zav::platform::DevicePaths::setRoot(root);
        zav::platform::DevicePaths::prepareRoot();
        // The engine's relative names ("./j1979.dat") resolve against the
        // root's working folder; the process's own stays as it is (the
        // fuzzer reads its corpus by relative paths).
        const std::string work = zav::platform::DevicePaths::workDir();
        std::filesystem::create_directories(work);
        static const std::string rootPath = root;
        std::atexit([] { std::filesystem::remove_all(rootPath); });
        openSharedMemory();
        {
            const StatusBlockLock lock;
            getSharedMemory()->powerInputs = 0;  // ignition known and off: no restart of the application
        }
        engine_useKelplib();
        mpFile_init();
        mfcKernel_init();
        mfcKernel_boot();
        mfcEvent_dispatch(0, 0, 0);
        // Quiet: every input writes the application's lines otherwise.
        mfcKernel_setLogMask(0);
        engLog_setPrinting(false);
        return work + "/j1979.dat";
    }();
    return path;
}

void startStop(int start)
{
    mfcEvent_post(MD_PROC_ALL, LOGENGINE_EVENT_APP_STARTSTOP, kCollectionJ1979, start, 0);
    mfcEvent_dispatch(0, 0, 0);
    KELP_COMMAND_s command{};
    while (KelpTask_pop(&command) > 0)
        KelpTask_process(&command);
}

int state()
{
    const StatusBlockLock lock;
    return getSharedMemory()->j1979State;
}

bool answersRegistered()
{
    return mhCan_getType_dc(0, 0, kAnswerId) == CARLOG_J1979;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = filePath();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        if (!written)
            return 0;
    } else {
        return 0;
    }
    const bool obd = size > 0 && data[0] == kJ1979FileKind;
    startStop(1);
    if ((state() == APP_STATE_OPERATING) != obd || (state() == APP_STATE_ERROR) == obd)
        std::abort();
    if (answersRegistered() != obd)
        std::abort();
    startStop(0);
    if (state() != APP_STATE_STOP || answersRegistered())
        std::abort();
    return 0;
}
