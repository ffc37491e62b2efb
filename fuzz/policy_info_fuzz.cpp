// libFuzzer target: policy.info as the engine and the viewer load it, from
// a file (the loader reads files only), into a policy of its own.
#include "engine/policy/policy_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// One private file per process, removed at exit. The name lives in a plain
// array, which is still there when the exit handler runs.
char g_path[] = "/tmp/zav_policy_fuzz_XXXXXX";
char g_lastGoodPath[sizeof g_path + 16];

const char* scratchPath()
{
    static const bool made = [] {
        const int fd = ::mkstemp(g_path);
        if (fd >= 0)
            ::close(fd);
        std::snprintf(g_lastGoodPath, sizeof g_lastGoodPath, "%s%s", g_path, PolicyInfo::kLastGoodSuffix);
        std::atexit([] {
            std::remove(g_path);
            std::remove(g_lastGoodPath);
        });
        return true;
    }();
    (void)made;
    return g_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = scratchPath();
    std::remove(g_lastGoodPath);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    PolicyInfo policy;
    if (policy.load(path, 0) == PolicyInfo::kLoaded) {
        const auto record = policy.getRecord();
        if (!record)
            __builtin_trap();
    }
    return 0;
}
