// libFuzzer target: the archive extractor's zip reader over arbitrary bytes.
// Whatever the archive says, nothing may appear outside the target folder,
// a failed extraction leaves no target, and a successful one holds only
// regular files and folders within the limits.
#include "platform/archive_extractor.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A private folder per process, removed at exit. Its name lives in a string
// made before main(), so that it outlasts the handler that removes it.
std::string g_sandbox;

const fs::path& sandbox()
{
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "zav-zip-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        g_sandbox = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(g_sandbox, ignored);
        });
        return fs::path(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path root = sandbox() / "run";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "store", ec);
    const fs::path archive = root / "in.zip";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const fs::path target = root / "store" / "tmp";
    zav::platform::ArchiveLimits limits;
    limits.maxFileBytes = 64 * 1024;
    limits.maxTotalBytes = 256 * 1024;
    limits.maxEntries = 64;
    const auto result = zav::platform::extractZip(archive.string(), target.string(), limits);

    // Only the archive, the store folder and (on success) the target stand.
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path() != archive && entry.path() != root / "store")
            std::abort();
    }
    for (const auto& entry : fs::directory_iterator(root / "store")) {
        if (!result.ok || entry.path() != target)
            std::abort();
    }
    if (result.ok) {
        std::uint64_t bytes = 0;
        std::size_t entries = 0;
        for (const auto& entry : fs::recursive_directory_iterator(target)) {
            const auto status = entry.symlink_status();
            if (status.type() == fs::file_type::regular)
                bytes += entry.file_size();
            else if (status.type() != fs::file_type::directory)
                std::abort();
            ++entries;
        }
        if (bytes != result.bytes || bytes > limits.maxTotalBytes || entries > limits.maxEntries)
            std::abort();
    } else if (result.error.empty()) {
        std::abort();
    }
    return 0;
}
