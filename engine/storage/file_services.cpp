/*
 * Provides the logger's file layer: a bounded queue of compression requests, path wrappers that
 * map device paths to host paths, crash-safe whole-file writes, kind checks that keep the code
 * from following links or opening FIFOs, and small log-file queries. Comp_postFile copies a path
 * into the queue, or drops it when the queue is full; CompressTask wakes once per poll interval
 * (or at a stop) and Comp_process runs Comp_makeCompressFile on one request, which writes a gzip
 * archive next to the car log and then removes it. Whole-file writes go to a temporary, are
 * fsynced and renamed, and then the folder is fsynced. A write gate (g_writeGate) and a power-cut
 * step counter (g_killAtWriteStep) let tests fail writes or kill the process at a chosen write
 * step.
 */
#include "engine/storage/file_services.h"

#include "engine/core/engine_log.h"
#include "engine/core/sys_values.h"
#include "platform/device_paths.h"
#include "platform/log_limiter.h"
#include "platform/util_io.h"

#include <libdeflate.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A car log is compressed as consecutive gzip members of kCompressChunkBytes
// of input each. RFC 1952 allows any number of members in one file, and gzip,
// zcat, zlib's gzread and Python's gzip read them back as one stream. Each
// member is compressed whole by libdeflate (faster and smaller than zlib's
// streaming deflate at the same level), and memory stays one chunk in and
// one bounded chunk out whatever the file's size.
constexpr size_t kCompressChunkBytes = 1024 * 1024;
// The level given to libdeflate_alloc_compressor; the output bound in ChunkCompressor is computed
// at this level for a full chunk.
constexpr int kCompressLevel = 6;

std::mutex g_compMutex;
// Requests wait oldest first: postRequest appends while the size is below kCompQueueCapacity, and
// Comp_process takes from the front.
std::deque<COMP_COMMAND_s> g_compQueue;  // guarded by g_compMutex
std::condition_variable g_compWake;      // signalled with g_compMutex on stop
// Set by Comp_requestStop and cleared by Comp_clearStop; CompressTask leaves its polling loop once
// it sees it.
bool g_compStop = false;                 // guarded by g_compMutex
// Requests refused by postRequest, read by Comp_droppedCount; nothing in this file resets it.
std::atomic<uint64_t> g_compDropped{0};
// CompressTask's wait between polls; Comp_setPollIntervalMs keeps it at 1 ms or more.
std::atomic<int> g_compPollMs{1000};
// While set, every gated write asks it first, and a refusal fails the write with errno ENOSPC.
std::atomic<FileWriteGate> g_writeGate{nullptr};
// The write step at which msFile_writeStep kills the process.
std::atomic<uint64_t> g_killAtWriteStep{0};  // 0: the power-cut seam is off
// Reset to 0 by msFile_setKillAtWriteStep, so the first step after it is step 1.
std::atomic<uint64_t> g_writeSteps{0};       // steps counted while the seam is on

// A full or failing disk fails the same write-out on every retry and a busy
// compressor drops request after request: their lines are limited in time.
zav::platform::LogLimiter g_compDropLines;
zav::platform::LogLimiter g_saveOpenErrorLines;
zav::platform::LogLimiter g_saveWriteErrorLines;

// The request owns its path. On a drop the path is freed here, so the caller frees nothing in
// either case. The log line is written after the lock is released. Example: with the queue full
// and 3 earlier drops, the counter becomes 4 and the line reports "4 dropped".
void postRequest(COMP_COMMAND_s request)
{
    {
        std::lock_guard<std::mutex> lock(g_compMutex);
        if (g_compQueue.size() < kCompQueueCapacity) {
            g_compQueue.push_back(request);
            return;
        }
    }
    const uint64_t dropped = ++g_compDropped;
    engLogLimited(g_compDropLines, "%s(%d): compression queue full, request dropped (%llu dropped)", "Comp_post",
                  __LINE__, static_cast<unsigned long long>(dropped));
    std::free(request.path);
}

// With no gate installed every write is allowed. A refusal sets ENOSPC, so callers handle it as a
// full disk.
bool writeAllowed(const std::string& hostPath, size_t length)
{
    FileWriteGate gate = g_writeGate.load();
    if (gate && !gate(hostPath.c_str(), length)) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// Writes all bytes, retrying short writes; false on the first error.
bool writeFully(int fd, const std::string& hostPath, const void* data, size_t length)
{
    if (!writeAllowed(hostPath, length))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that returns 0 bytes is turned into EIO so the loop cannot spin forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Reads up to capacity bytes, retrying short reads until the end of the
// file; the count read, or -1.
ssize_t readChunk(int fd, uint8_t* buffer, size_t capacity)
{
    // Returns fewer than capacity bytes only at end of file, so 0 means end of file to
    // Comp_makeCompressFile.
    size_t filled = 0;
    while (filled < capacity) {
        const ssize_t n = ::read(fd, buffer + filled, capacity - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(filled);
}

// One chunk in, one gzip member out: the buffers and libdeflate's state,
// allocated once per file.
class ChunkCompressor {
public:
    // Any of the three allocations may fail and leave a null. ready() checks all three. The output
    // capacity is libdeflate's bound for a full chunk, so a chunk of any size up to
    // kCompressChunkBytes fits; it is 0 when the compressor is missing.
    ChunkCompressor()
        : m_compressor(libdeflate_alloc_compressor(kCompressLevel)),
          m_outputCapacity(m_compressor ? libdeflate_gzip_compress_bound(m_compressor, kCompressChunkBytes) : 0),
          m_input(new (std::nothrow) uint8_t[kCompressChunkBytes]),
          m_output(new (std::nothrow) uint8_t[m_outputCapacity])
    {}
    ~ChunkCompressor() { libdeflate_free_compressor(m_compressor); }
    ChunkCompressor(const ChunkCompressor&) = delete;
    ChunkCompressor& operator=(const ChunkCompressor&) = delete;

    bool ready() const { return m_compressor && m_input && m_output; }
    uint8_t* input() { return m_input.get(); }
    const uint8_t* output() const { return m_output.get(); }
    // Compresses the first length bytes of input() into one gzip member in
    // output(); its size, or 0 on failure.
    size_t compress(size_t length)
    {
        // libdeflate returns 0 when the member does not fit in the output capacity.
        return libdeflate_gzip_compress(m_compressor, m_input.get(), length, m_output.get(), m_outputCapacity);
    }

private:
    libdeflate_compressor* m_compressor;
    size_t m_outputCapacity;
    std::unique_ptr<uint8_t[]> m_input;
    std::unique_ptr<uint8_t[]> m_output;
};

// A regular file with exactly one link is the logger's own; with more links it is LINKED.
// Character and block devices, and any other type not matched above, fall through to DEVICE.
EN_FILE_KIND kindOfStat(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return info.st_nlink == 1 ? FILE_KIND_OWN : FILE_KIND_LINKED;
    if (S_ISLNK(info.st_mode))
        return FILE_KIND_LINK;
    if (S_ISDIR(info.st_mode))
        return FILE_KIND_FOLDER;
    if (S_ISFIFO(info.st_mode))
        return FILE_KIND_FIFO;
    if (S_ISSOCK(info.st_mode))
        return FILE_KIND_SOCKET;
    return FILE_KIND_DEVICE;
}

EN_FILE_KIND kindOfHost(const std::string& host, struct stat* info)
{
    // lstat does not follow links, so a symbolic link reports LINK and not its target. ENOTDIR (a
    // path part that is not a folder) counts as missing; any other error counts as unreadable.
    if (::lstat(host.c_str(), info) == 0)
        return kindOfStat(*info);
    return errno == ENOENT || errno == ENOTDIR ? FILE_KIND_MISSING : FILE_KIND_UNREADABLE;
}

// Opens an own file by its host path: looked at without following it, opened
// with O_NOFOLLOW | O_NONBLOCK (a FIFO or device swapped in between cannot
// hold the caller), and the one opened must be the one looked at.
int openOwnHost(const std::string& host, int flags, EN_FILE_KIND* kind)
{
    struct stat before {};
    EN_FILE_KIND seen = kindOfHost(host, &before);
    int fd = -1;
    // Only a name already seen as an own file is opened; every other kind returns -1.
    if (seen == FILE_KIND_OWN) {
        fd = ::open(host.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat after {};
        // The device and inode must match the lstat done before the open. A different file swapped
        // in between, or a file that gained a link, is closed and refused with EEXIST.
        if (fd >= 0 && (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino ||
                        kindOfStat(after) != FILE_KIND_OWN)) {
            // Reports the kind of the file actually opened. An own file with a different inode is
            // reported as unreadable, so callers do not treat it as theirs.
            seen = ::fstat(fd, &after) == 0 ? kindOfStat(after) : FILE_KIND_UNREADABLE;
            if (seen == FILE_KIND_OWN)
                seen = FILE_KIND_UNREADABLE;  // another file took the name in between
            ::close(fd);
            fd = -1;
            errno = EEXIST;
        } else if (fd < 0 && errno == ELOOP) {
            seen = FILE_KIND_LINK;
        }
    } else if (seen != FILE_KIND_UNREADABLE) {
        errno = seen == FILE_KIND_MISSING ? ENOENT : EEXIST;
    }
    if (kind)
        *kind = seen;
    return fd;
}

// Creates or empties an own file for writing by its host path (see
// msFile_createOwn).
int createOwnHost(const std::string& host)
{
    // There is no O_EXCL, so an existing own file (for example a temporary left by a cut) is
    // reused and emptied. A link (ELOOP), a folder (EISDIR) or a FIFO with no reader (ENXIO under
    // O_NONBLOCK) is reported as EEXIST.
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
            errno = EEXIST;
        return -1;
    }
    struct stat info {};
    // Refuses anything that is not a regular file with a single link, so emptying it cannot change
    // data seen under another name.
    if (::fstat(fd, &info) != 0 || kindOfStat(info) != FILE_KIND_OWN) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    // ftruncate is called only when the file has data.
    if (info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void syncParentFolder(const std::string& hostPath)
{
    const size_t slash = hostPath.rfind('/');
    // Examples: "/a/b.gz" gives "/a"; "/b" has its slash at 0 and gives "/"; "b" gives ".". A
    // folder that cannot be opened is skipped without error.
    const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash ? slash : 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// ---- compression --------------------------------------------------------

void Comp_postValue(uint32_t value)
{
    // A value request carries no path; Comp_process pops it and does nothing else with it.
    postRequest({COMP_CMD_VALUE, nullptr, value});
}

void Comp_postFile(const char* path)
{
    if (!path)
        return;
    // The queue owns this copy. It is freed by Comp_process, by Comp_clearQueue, or by postRequest
    // on a drop.
    char* copy = strdup(path);
    if (!copy) {
        engLog("%s(%d) : malloc fail", "Comp_postFile", __LINE__);
        return;
    }
    postRequest({COMP_CMD_FILE, copy, 0});
}

int Comp_process()
{
    // Takes at most one request per call and returns 1 if it took one, 0 if the queue was empty.
    // Compression runs after the lock is released, so producers are not blocked while a file is
    // compressed.
    COMP_COMMAND_s request{};
    {
        std::lock_guard<std::mutex> lock(g_compMutex);
        if (g_compQueue.empty())
            return 0;
        request = g_compQueue.front();
        g_compQueue.pop_front();
    }
    if (request.command == COMP_CMD_FILE && request.path)
        Comp_makeCompressFile(request.path);
    std::free(request.path);
    return 1;
}

int Comp_makeCompressFile(const char* path)
{
    static const char* const kFunction = "Comp_makeCompressFile";
    if (!path)
        return -1;
    const std::string source = msFile_hostPath(path);
    const std::string target = source + ".gz";
    // Writing under a temporary name means a cut during compression never leaves a partial archive
    // under the ".gz" name.
    const std::string temporary = source + kCompressedTemporarySuffix;
    // Only the logger's own car log is compressed (and then removed): a link,
    // a FIFO or a file with another link under its name is left as it is.
    EN_FILE_KIND kind = FILE_KIND_MISSING;
    const int in = openOwnHost(source, O_RDONLY, &kind);
    struct stat info {};
    // An empty or unreadable source is left in place and the call returns -1.
    if (in < 0 || ::fstat(in, &info) != 0 || info.st_size <= 0) {
        if (in >= 0)
            ::close(in);
        // Own or missing sources are logged as a size failure. Any other kind is logged as left
        // alone, because the logger compresses and removes only its own files.
        if (kind == FILE_KIND_OWN || kind == FILE_KIND_MISSING)
            engLog("%s(%d) : getSize fail (%s)", kFunction, __LINE__, path);
        else
            engLog("%s(%d): %s is %s, not a car log of the logger's: left as it is", kFunction, __LINE__, path,
                   msFile_kindText(kind));
        return -1;
    }
    const int64_t size = info.st_size;
    const int out = createOwnHost(temporary);
    if (out < 0) {
        engLog("%s(%d): gzopen error", kFunction, __LINE__);
        ::close(in);
        return -1;
    }
    ChunkCompressor compressor;
    bool ok = compressor.ready();
    if (!ok)
        engLog("%s(%d) : malloc fail", kFunction, __LINE__);
    int64_t total = 0;
    // Each read of up to 1 MiB becomes one gzip member. Example: a 2.5 MiB log gives three
    // members, from 1 MiB, 1 MiB and 0.5 MiB of input.
    while (ok) {
        const ssize_t n = readChunk(in, compressor.input(), kCompressChunkBytes);
        if (n < 0) {
            engLog("%s(%d): read error", kFunction, __LINE__);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        const size_t member = compressor.compress(static_cast<size_t>(n));
        if (member == 0 || !writeFully(out, temporary, compressor.output(), member)) {
            engLog("%s(%d): gzwrite error", kFunction, __LINE__);
            ok = false;
            break;
        }
        total += n;
    }
    // Reaching end of file before the size seen at open means the file shrank while it was read,
    // so the archive is discarded.
    if (ok && total < size) {
        engLog("%s(%d): read error", kFunction, __LINE__);
        ok = false;
    }
    // The fsync comes before the rename, so the final name never points at bytes that are not yet
    // on disk.
    if (ok && ::fsync(out) != 0) {
        engLog("%s(%d): sync error (%s)", kFunction, __LINE__, std::strerror(errno));
        ok = false;
    }
    // The output is always closed. A close error counts only when nothing failed before it.
    if (::close(out) != 0 && ok) {
        engLog("%s(%d): gzclose error", kFunction, __LINE__);
        ok = false;
    }
    ::close(in);
    // On any failure the temporary is removed and the source log stays as it was.
    if (!ok) {
        ::unlink(temporary.c_str());
        return -1;
    }
    // rename() replaces an older archive of the same name atomically.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        engLog("%s(%d): rename error (%s)", kFunction, __LINE__, target.c_str());
        ::unlink(temporary.c_str());
        return -1;
    }
    // The folder is synced before the source is removed, so a cut between the two steps leaves
    // both files and never neither.
    syncParentFolder(target);
    // If removal fails the call returns -1 even though the archive is complete.
    if (::unlink(source.c_str()) != 0) {
        engLog("%s(%d): remove error (%s)", kFunction, __LINE__, path);
        return -1;
    }
    return 0;
}

void Comp_setPollIntervalMs(int ms)
{
    // Zero or negative values become 1 ms.
    g_compPollMs.store(ms > 0 ? ms : 1);
}

void Comp_requestStop()
{
    {
        std::lock_guard<std::mutex> lock(g_compMutex);
        g_compStop = true;
    }
    // The notify comes after the flag is set under the lock, so the wait_for predicate in
    // CompressTask is sure to see it.
    g_compWake.notify_all();
}

void Comp_clearStop()
{
    std::lock_guard<std::mutex> lock(g_compMutex);
    // Clears the flag so the next CompressTask keeps polling instead of returning at its first
    // wait.
    g_compStop = false;
}

void CompressTask(void*)
{
    engLog("%s", "CompressTask");
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(g_compMutex);
            // The predicate is checked before waiting, so a stop asked earlier ends the loop at
            // once. Otherwise each round waits the poll interval and then compresses at most one
            // file.
            if (g_compWake.wait_for(lock, std::chrono::milliseconds(g_compPollMs.load()), [] { return g_compStop; }))
                break;
        }
        Comp_process();
    }
    // Finish what was asked for before the engine stops.
    while (Comp_process()) {
    }
}

size_t Comp_queueLength()
{
    std::lock_guard<std::mutex> lock(g_compMutex);
    return g_compQueue.size();
}

// Matches the path string exactly as it was posted (the device path), not the mapped host path.
bool Comp_isQueued(const char* path)
{
    if (!path)
        return false;
    std::lock_guard<std::mutex> lock(g_compMutex);
    return std::any_of(g_compQueue.begin(), g_compQueue.end(), [path](const COMP_COMMAND_s& request) {
        return request.command == COMP_CMD_FILE && request.path && std::strcmp(request.path, path) == 0;
    });
}

uint64_t Comp_droppedCount()
{
    return g_compDropped.load();
}

void Comp_clearQueue()
{
    std::lock_guard<std::mutex> lock(g_compMutex);
    // Value requests have a null path, and free of null does nothing.
    for (COMP_COMMAND_s& request : g_compQueue)
        std::free(request.path);
    g_compQueue.clear();
}

// ---- file wrappers --------------------------------------------------------

std::string msFile_hostPath(const char* devicePath)
{
    // A null device path is mapped as the empty string.
    return zav::platform::DevicePaths::map(devicePath ? devicePath : "");
}

int msFile_mkdir(const char* path)
{
    if (!path)
        return -1;
    char copy[260];
    // Paths of 260 bytes or more return -1 without touching the file system.
    if (std::strlen(path) >= sizeof copy)
        return -1;
    std::strcpy(copy, path);
    return ::mkdir(msFile_hostPath(copy).c_str(), 0755) == 0 ? 0 : -1;
}

int msFile_open(const char* path, int flags)
{
    if (!path)
        return -1;
    // O_CLOEXEC is always added; mode 0644 applies only when the flags create the file.
    return ::open(msFile_hostPath(path).c_str(), flags | O_CLOEXEC, 0644);
}

int msFile_read(int fd, void* buffer, int size)
{
    if (fd < 0 || !buffer || size < 0)
        return -1;
    return static_cast<int>(::read(fd, buffer, static_cast<size_t>(size)));
}

int msFile_write(int fd, const void* data, int length)
{
    if (fd < 0 || !data || length < 0)
        return -1;
    // The gate gets an empty host path here because this wrapper knows only the descriptor.
    if (!writeAllowed("", static_cast<size_t>(length)))
        return -1;
    return static_cast<int>(::write(fd, data, static_cast<size_t>(length)));
}

int msFile_close(int fd)
{
    return fd < 0 ? -1 : ::close(fd);
}

namespace {

// Renames a finished temporary to its final name unless that name is taken.
// RENAME_NOREPLACE makes the check and the rename one step; a file system
// without it (EINVAL) falls back to a check first: the data-saving task is
// the only writer of these names.
bool renameIntoPlace(const std::string& temporary, const std::string& host)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat info {};
    if (::lstat(host.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    // The name can be taken only between the check and this rename, and per the comment above only
    // the data-saving task writes these names.
    return ::rename(temporary.c_str(), host.c_str()) == 0;
}

}  // namespace

// Returns length on success, 0 for a zero or negative length without writing anything, and -1 on
// failure. The io value (2) is set to 1 here and back to 0 on every return after this point.
int msFile_saveFile(const char* path, const void* data, int length)
{
    static const char* const kFunction = "msFile_saveFile";
    if (!path || !data) {
        engLog("%s(%d): Error: Null pointer access", kFunction, __LINE__);
        return -1;
    }
    if (length <= 0) {
        engLog("%s(%d): writeLen == 0", kFunction, __LINE__);
        return 0;
    }
    util_ioSet(2, 1);
    const std::string host = msFile_hostPath(path);
    const std::string temporary = host + kSaveFileTemporarySuffix;
    int fd = -1;
    struct stat existing {};
    // A temporary is created only when the final name is free. An existing file of that name
    // leaves fd at -1, so the call fails as an open error and never replaces the file.
    if (::lstat(host.c_str(), &existing) != 0) {
        msFile_writeStep("create", temporary);
        // A temporary a cut left behind is written over; a name taken by
        // anything else (a link, a FIFO) is not.
        fd = createOwnHost(temporary);
    }
    if (fd < 0) {
        engLogLimited(g_saveOpenErrorLines, "%s(%d): %s open error", kFunction, __LINE__, path);
        util_ioSet(2, 0);
        return -1;
    }
    // The power-cut seam counts create, data and rename as separate steps, in that order.
    msFile_writeStep("data", temporary, fd, data, static_cast<size_t>(length));
    bool ok = writeFully(fd, temporary, data, static_cast<size_t>(length));
    // fsync before the rename keeps the final name from naming unwritten bytes after a cut.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok) {
        msFile_writeStep("rename", host);
        ok = renameIntoPlace(temporary, host);
    }
    // On failure only the temporary is removed; the final name is left untouched.
    if (!ok) {
        engLogLimited(g_saveWriteErrorLines, "%s(%d): %s write error", kFunction, __LINE__, path);
        ::unlink(temporary.c_str());
        util_ioSet(2, 0);
        return -1;
    }
    syncParentFolder(host);
    util_ioSet(2, 0);
    return length;
}

void msFile_syncFolderOf(const char* path)
{
    if (path)
        syncParentFolder(msFile_hostPath(path));
}

int msFile_replaceFile(const char* path, const void* data, int length)
{
    // Unlike msFile_saveFile, the rename replaces an existing target. A zero length is allowed
    // with null data and produces an empty file. The temporary always uses the ".tmp" suffix.
    if (!path || (!data && length > 0) || length < 0)
        return -1;
    const std::string host = msFile_hostPath(path);
    const std::string temporary = host + ".tmp";
    const int fd = createOwnHost(temporary);
    if (fd < 0)
        return -1;
    bool ok = length == 0 || writeFully(fd, temporary, data, static_cast<size_t>(length));
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temporary.c_str(), host.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        return -1;
    }
    syncParentFolder(host);
    return length;
}

int msFile_rename(const char* oldPath, const char* newPath)
{
    if (!oldPath || !newPath)
        return -1;
    return ::rename(msFile_hostPath(oldPath).c_str(), msFile_hostPath(newPath).c_str()) == 0 ? 0 : -1;
}

int msFile_renameNoReplace(const char* oldPath, const char* newPath)
{
    if (!oldPath || !newPath)
        return -1;
    // Returns -1 with EEXIST when the new name is taken (see renameIntoPlace).
    return renameIntoPlace(msFile_hostPath(oldPath), msFile_hostPath(newPath)) ? 0 : -1;
}

int msFile_loadFile(const char* path, void* buffer, int size)
{
    static const char* const kFunction = "msFile_loadFile";
    if (!path || !buffer) {
        engLog("%s(%d): Error: Null pointer access", kFunction, __LINE__);
        return -1;
    }
    // A zero or negative size returns 0 without opening the file.
    if (size <= 0)
        return 0;
    const int fd = ::open(msFile_hostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        engLog("%s(%d): %s open error", kFunction, __LINE__, path);
        return -1;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    int total = 0;
    // Reads until size bytes arrive or end of file, so the result may be shorter than size.
    while (total < size) {
        const ssize_t n = ::read(fd, bytes + total, static_cast<size_t>(size - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            engLog("%s(%d): %s write error", kFunction, __LINE__, path);
            ::close(fd);
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<int>(n);
    }
    ::close(fd);
    return total;
}

int64_t msFile_getSize(const char* path)
{
    if (!path)
        return -1;
    struct stat info {};
    // stat follows links, so a link reports the size of its target.
    if (::stat(msFile_hostPath(path).c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int msFile_remove(const char* path)
{
    if (!path)
        return -1;
    return ::unlink(msFile_hostPath(path).c_str()) == 0 ? 0 : -1;
}

int msFile_exists(const char* path)
{
    if (!path)
        return 0;
    // access follows links, so a dangling link counts as absent.
    return ::access(msFile_hostPath(path).c_str(), F_OK) == 0 ? 1 : 0;
}

EN_FILE_KIND msFile_kindOf(const char* path, int64_t* size)
{
    if (!path)
        return FILE_KIND_MISSING;
    struct stat info {};
    const EN_FILE_KIND kind = kindOfHost(msFile_hostPath(path), &info);
    if (size)
        *size = kind == FILE_KIND_OWN || kind == FILE_KIND_LINKED ? static_cast<int64_t>(info.st_size) : -1;
    return kind;
}

const char* msFile_kindText(EN_FILE_KIND kind)
{
    switch (kind) {
    case FILE_KIND_MISSING:
        return "nothing";
    case FILE_KIND_OWN:
        return "a regular file";
    case FILE_KIND_LINKED:
        return "a file with another link";
    case FILE_KIND_LINK:
        return "a symbolic link";
    case FILE_KIND_FOLDER:
        return "a folder";
    case FILE_KIND_FIFO:
        return "a FIFO";
    case FILE_KIND_SOCKET:
        return "a socket";
    case FILE_KIND_DEVICE:
        return "a device";
    case FILE_KIND_UNREADABLE:
        break;
    }
    // UNREADABLE, and any value outside the enumeration, falls through to this text.
    return "an entry that cannot be looked at";
}

int msFile_openOwn(const char* path, int flags, EN_FILE_KIND* kind)
{
    if (!path) {
        if (kind)
            *kind = FILE_KIND_MISSING;
        return -1;
    }
    return openOwnHost(msFile_hostPath(path), flags, kind);
}

int msFile_createOwn(const char* path)
{
    return path ? createOwnHost(msFile_hostPath(path)) : -1;
}

int msFile_removeOwn(const char* path)
{
    // Only an own file is unlinked; a link, a folder or a file with another link returns -1. The
    // check and the unlink are separate calls.
    if (!path || msFile_kindOf(path) != FILE_KIND_OWN)
        return -1;
    return ::unlink(msFile_hostPath(path).c_str()) == 0 ? 0 : -1;
}

int msFile_sdCardMounted()
{
    // The card counts as mounted when its mount folder holds at least one entry besides "." and
    // "..". An empty card, or a missing folder, reads as 0.
    const std::string mount = zav::platform::DevicePaths::map(zav::platform::kSdCardMount);
    DIR* folder = ::opendir(mount.c_str());
    if (!folder)
        return 0;
    int mounted = 0;
    while (dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            mounted = 1;
            break;
        }
    }
    ::closedir(folder);
    return mounted;
}

void msFile_setWriteGate(FileWriteGate gate)
{
    g_writeGate.store(gate);
}

int msFile_gateWrite(const char* hostPath, size_t length)
{
    // Returns 0 when the gate allows the write and -1 when it refuses.
    return writeAllowed(hostPath ? hostPath : "", length) ? 0 : -1;
}

void msFile_setKillAtWriteStep(uint64_t step)
{
    // The counter is cleared before the step is stored, so counting restarts at 1 for the new
    // target step; storing 0 turns the seam off.
    g_writeSteps.store(0);
    g_killAtWriteStep.store(step);
}

void msFile_writeStep(const char* what, const std::string& hostPath, int fd, const void* data, size_t length,
                      int64_t offset)
{
    // While the seam is on, each call counts and logs one step. At the chosen step, half the data
    // is written (with pwrite at offset when offset is 0 or more, else at the current position)
    // and SIGKILL follows. Example: length 100 leaves 50 bytes; length 1 writes nothing before the
    // kill.
    const uint64_t killAt = g_killAtWriteStep.load();
    if (killAt == 0)
        return;
    const uint64_t step = ++g_writeSteps;
    if (step != killAt) {
        engLog("write step %llu: %s %s", static_cast<unsigned long long>(step), what, hostPath.c_str());
        return;
    }
    engLog("write step %llu: %s %s: killed here", static_cast<unsigned long long>(step), what, hostPath.c_str());
    if (fd >= 0 && data && length > 1) {
        // A torn write: the first half reaches the file.
        const ssize_t n = offset >= 0 ? ::pwrite(fd, data, length / 2, static_cast<off_t>(offset))
                                      : ::write(fd, data, length / 2);
        (void)n;
    }
    ::raise(SIGKILL);
}

int FS_copyFile(const char* source, const char* destination)
{
    // Returns 0 if either file cannot be opened, else 1. The copy runs in 1 KiB blocks until read
    // returns 0 or an error; a short write is logged and copying continues.
    const int in = msFile_open(source, O_RDONLY);
    if (in < 0)
        return 0;
    const int out = msFile_open(destination, O_WRONLY | O_CREAT);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    char block[1024];
    for (;;) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n <= 0)
            break;
        if (::write(out, block, static_cast<size_t>(n)) != n)
            engLog("%s(%d): write error", "FS_copyFile", __LINE__);
    }
    ::close(in);
    ::close(out);
    return 1;
}

// ---- log-file queries -----------------------------------------------------

const char* LogFile_getFileExtension(const char* fileName)
{
    if (!fileName) {
        engLog("%s(%d) file_name is NULL", "LogFile_getFileExtension", __LINE__);
        return nullptr;
    }
    // Returns a pointer into fileName just past the last dot. Example: "a.tar.gz" gives "gz". It
    // returns null when there is no dot or the only dot is the first character, as in ".rc".
    const char* dot = std::strrchr(fileName, '.');
    if (!dot || dot == fileName)
        return nullptr;
    return dot + 1;
}

namespace {

// Writes folder + the first entry of folder matching pattern into out
// (at most outSize bytes); 0 or -1.
int findFirst(const char* folder, const char* pattern, char* out, size_t outSize)
{
    if (!out)
        return -1;
    // "First" is the first match in readdir's order. folder is joined to the name as given, so it
    // must end with a slash.
    DIR* dir = ::opendir(msFile_hostPath(folder).c_str());
    if (!dir)
        return -1;
    int result = -1;
    while (dirent* entry = ::readdir(dir)) {
        if (::fnmatch(pattern, entry->d_name, 0) != 0)
            continue;
        const std::string path = std::string(folder) + entry->d_name;
        if (path.size() >= outSize)
            continue;  // a name that does not fit is passed over, never cut
        std::memcpy(out, path.c_str(), path.size() + 1);
        result = 0;
        break;
    }
    ::closedir(dir);
    return result;
}

// The output size callers of LogFile_getFileName must provide.
constexpr size_t kLogFileNameBytes = 256;

}  // namespace

int LogFile_getFileName(int kind, char* out, int target)
{
    // kind 0 looks for "*.bin", 1 for "*.wav", and any other value for "*.trg".
    const char* pattern = kind == 0 ? "*.bin" : kind == 1 ? "*.wav" : "*.trg";
    const char* folder;
    // target 0 is "./data/" and 1 the mmc folder; any other target returns -1.
    if (target == 0)
        folder = "./data/";
    else if (target == 1)
        folder = "/media/mmc-mmcblk1p1/";
    else {
        engLog("%s(%d) : unknown type", "LogFile_getFileName", __LINE__);
        return -1;
    }
    return findFirst(folder, pattern, out, kLogFileNameBytes);
}

void LogFile_remove_data(int target)
{
    // The hook names the medium, its folder and the fill level (percent) at
    // which old data would be removed; this system removes nothing.
    if (target == 0)
        return;  // "/home", "./data/", 98
    if (target == 1) {
        // Only the first 11 characters of the serial go into the folder name. A null serial gives
        // the bare mount folder.
        const auto* serial = reinterpret_cast<const char*>(mhSys_getValue(SYSVAL_SERIAL_NUMBER, 0));
        char folder[64];
        std::snprintf(folder, sizeof folder, "/media/mmc-mmcblk1p1/%.11s", serial ? serial : "");
        // A missing folder is only logged; nothing is created or removed.
        if (!msFile_exists(folder))
            engLog("%s(%d):Error:access", "LogFile_remove_data", __LINE__);
        return;  // folder, 90
    }
    engLog("%s(%d) : unknown type", "LogFile_remove_data", __LINE__);
}
