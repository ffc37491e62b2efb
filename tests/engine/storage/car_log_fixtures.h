#pragma once

// Car logs built for the storage tests: files as the logger writes them, and
// the names it gives them.

#include "engine_test_support.h"

#include "engine/storage/car_log.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zav::test {

// A car log of `records` 13-byte records (times first, first + 1, ...) whose
// header says `count`.
inline std::string carLogFile(int type, uint32_t count, int records, uint32_t startTime = 0, int first = 0)
{
    std::string bytes(static_cast<size_t>(FS_headerBytes(type)), '\0');
    CarLogHeader header{};
    header.vehicleKey = 1;
    header.recordCount = count;
    header.startTime = startTime;
    header.dataType = static_cast<uint8_t>(type);
    FS_encodeHeader(reinterpret_cast<uint8_t*>(bytes.data()), header);
    for (int i = first; i < first + records; ++i) {
        S_CANDATA_BASE* record = makeRecord(type, 1, i * 16, 0, static_cast<uint32_t>(i + 1), {1, 2});
        std::vector<uint8_t> encoded(static_cast<size_t>(FS_encodedSize(2)));
        FS_encodeRecord(encoded.data(), record);
        bytes.append(encoded.begin(), encoded.end());
        FS_freeRecord(record);
    }
    return bytes;
}

inline uint32_t countOf(const std::string& file)
{
    return byteOrder_be32(reinterpret_cast<const uint8_t*>(file.data()) + 6);
}

// A name as the logger gives its car logs (counter tells files apart).
inline std::string carLogName(int counter, const char* tag)
{
    char name[64];
    std::snprintf(name, sizeof name, "00042_20261212_133000_0007_%08d_%s.bin", counter, tag);
    return name;
}

// The user the storage tests run a step as where permission bits must hold.
inline constexpr uid_t kUnprivilegedId = 65534;

// Lets others pass through the folders from the device root down to
// hostPath (a test's root is made for its owner alone); the folders above
// the root must let them pass already.
inline void makePassable(const std::string& hostPath)
{
    const std::filesystem::path root = platform::DevicePaths::root();
    bool inRoot = true;
    for (std::filesystem::path path = hostPath;; path = path.parent_path()) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        if (!(info.st_mode & S_IXOTH)) {
            ASSERT_TRUE(inRoot) << path
                                << " does not let an unprivileged user pass: run the tests below a folder "
                                   "that does (TMPDIR)";
            ASSERT_EQ(::chmod(path.c_str(), (info.st_mode & 07777) | S_IXOTH), 0) << path;
        }
        if (path == root)
            inRoot = false;
        if (path == path.parent_path())
            break;
    }
}

// Runs step in a child process as a user whom permission bits hold, so that
// a folder made read-only or unreadable refuses it as it refuses a user on
// the device: when the test runs as root (whom they do not hold), the child
// takes an unprivileged uid and gid first, and the tree at hostTree (the
// modes the test set stay) becomes theirs, the folders down to it passable;
// else the child runs as this user. Returns the engine's lines of the step.
inline std::vector<std::string> runAsAUser(const std::string& hostTree, const std::function<void()>& step)
{
    const bool root = ::geteuid() == 0;
    if (root) {
        makePassable(hostTree);
        EXPECT_EQ(::lchown(hostTree.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(hostTree))
            EXPECT_EQ(::lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId), 0) << entry.path();
    }
    int lines[2];  // the child's log lines: read end, write end
    EXPECT_EQ(::pipe(lines), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(lines[0]);
        // Privileges dropped for good: setuid(0) must fail afterwards.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0 ||
                     ::setuid(0) == 0))
            ::_exit(3);
        std::string text;
        engLog_setObserver([&text](const std::string& line) { text += line + "\n"; });
        step();
        engLog_setObserver(nullptr);
        for (size_t written = 0; written < text.size();) {
            const ssize_t n = ::write(lines[1], text.data() + written, text.size() - written);
            if (n <= 0)
                ::_exit(4);
            written += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(lines[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(lines[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    ::close(lines[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged step ended with " << status;
    std::vector<std::string> told;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        told.push_back(text.substr(start, end - start));
    return told;
}

}  // namespace zav::test
