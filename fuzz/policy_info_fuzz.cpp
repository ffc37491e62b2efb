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

// One private file per process, removed at exit.
const std::string& scratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/zav_policy_fuzz_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        std::atexit([] {
            std::remove(scratchPath().c_str());
            std::remove((scratchPath() + PolicyInfo::kLastGoodSuffix).c_str());
        });
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratchPath();
    std::remove((path + PolicyInfo::kLastGoodSuffix).c_str());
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
