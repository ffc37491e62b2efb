// Plain driver for the fuzz targets in the regular build:
//   fuzz_replay_<group> TARGET PATH...
// runs TARGET once on every file of the folders (or files) named after it, so
// the seed corpus and every saved crash input stay fixed.
#include "fuzz/replay_main.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using zav::fuzz::ReplayTarget;

// Linear scan of the target table, which ends at the first entry with a null name; an unknown name
// gives nullptr.
const ReplayTarget* findTarget(const char* name)
{
    for (const ReplayTarget* target = zav::fuzz::kReplayTargets; target->name; ++target)
        if (std::strcmp(target->name, name) == 0)
            return target;
    return nullptr;
}

// Reads the whole file and runs the target once; an unreadable file returns 1, which counts as a
// failure.
int replay(const ReplayTarget& target, const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.testOneInput(bytes.data(), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A missing or unknown target prints the usage line and every known name, then exits with 2.
    const ReplayTarget* target = argc > 1 ? findTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s TARGET PATH...\ntargets:", argv[0]);
        for (const ReplayTarget* known = zav::fuzz::kReplayTargets; known->name; ++known)
            std::fprintf(stderr, " %s", known->name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int failures = 0;
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        // A folder contributes its regular files except .gitkeep, without recursing; a path that
        // does not exist is skipped without a word. The error_code overloads keep both checks from
        // throwing.
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file() && entry.path().filename() != ".gitkeep") {
                    failures += replay(*target, entry.path());
                    ++count;
                }
            }
        } else if (std::filesystem::exists(path, error)) {
            failures += replay(*target, path);
            ++count;
        }
    }
    std::printf("%s: replayed %d inputs\n", target->name, count);
    // Exits with 1 if any file could not be read.
    return failures == 0 ? 0 : 1;
}
