/*
 * Maps a drive of the framework's file system onto a host folder. Each operation that takes a path
 * first turns it into a host path with hostPath, then calls the matching POSIX function and folds
 * the result into the device's 1/0/-1 or handle conventions. File handles carry the descriptor
 * plus one, and directory handles are the DIR pointer itself. kHostFileTemplate holds the
 * operation table, and mdHostFile_create copies it into a heap record whose root hostPath reads on
 * every call. Opens use O_NOFOLLOW, and lstat or fstatat read each element, so the last component
 * is taken as itself and not through a link.
 */
#include "doreriv/code/device/mdhostfile.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfclangstr.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// UTF-8 of a full path (1,023 units of up to 3 bytes) plus the root.
constexpr size_t kHostPathBytes = 8192;
// Chunk size of the 0xFF fill buffer in hostCreate: an initial size of 2500 is written as 1024,
// 1024 and 452 bytes.
constexpr int32_t kCopyBlockBytes = 1024;
// Creation modes chosen by the read-only attribute; the process umask still applies to them.
constexpr mode_t kReadOnlyMode = 0444;
constexpr mode_t kReadWriteMode = 0666;

// Shifts the descriptor by one so that descriptor 0 becomes handle 1 and a returned 0 can only
// mean failure; toFd undoes the shift.
intptr_t toHandle(int fd)
{
    return static_cast<intptr_t>(fd) + 1;
}

int toFd(intptr_t handle)
{
    return static_cast<int>(handle - 1);
}

// The host path of a full path: the root followed by the text after the
// drive letter and ":/", without a trailing '/'. Refuses "." and ".."
// components (the file system never produces them).
bool hostPath(const MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, char* out)
{
    // The path must have ':' at index 1. "C:" alone passes and maps to the root folder itself, and
    // the drive letter is never compared with anything.
    if (!dev->pcszRootPath || !path || !path[0] || path[1] != u':')
        return false;
    const MD_WCHAR* rest = path + 2;
    if (*rest == u'/')
        ++rest;
    // Walks the '/'-separated components. Empty components from doubled slashes pass through,
    // while a "." or ".." anywhere refuses the whole path.
    for (const MD_WCHAR* c = rest; *c;) {
        const MD_WCHAR* e = c;
        while (*e && *e != u'/')
            ++e;
        size_t n = static_cast<size_t>(e - c);
        if ((n == 1 && c[0] == u'.') || (n == 2 && c[0] == u'.' && c[1] == u'.'))
            return false;
        c = *e ? e + 1 : e;
    }
    // The combined size is checked before out is written, so a path that is too long fails without
    // leaving a partial host path.
    if (mfcUtf8_getEncodedSize(dev->pcszRootPath) + mfcUtf8_getEncodedSize(rest) + 2 >
        static_cast<int32_t>(kHostPathBytes))
        return false;
    mfcUtf8_encodeN(out, kHostPathBytes, dev->pcszRootPath);
    size_t rootLen = std::strlen(out);
    // The rest is appended straight after the root, so the root's trailing '/' is the separator:
    // "DB/x.razo" under "/data/" gives "/data/DB/x.razo".
    mfcUtf8_encodeN(out + rootLen, kHostPathBytes - rootLen, rest);
    size_t len = std::strlen(out);
    // Trailing slashes are stripped, but a lone "/" is kept because of len > 1. An empty result
    // becomes "." so the host calls still get a usable path.
    while (len > 1 && out[len - 1] == '/')
        out[--len] = 0;
    if (len == 0) {
        out[0] = '.';
        out[1] = 0;
    }
    return true;
}

// Converts host seconds to the packed time through local calendar fields. tm_year counts from 1900
// and tm_mon from 0, hence the +1900 and +1. A time that localtime_r cannot convert yields
// kFileTimeUnknown.
uint32_t packHostTime(time_t seconds)
{
    struct tm local {};
    if (!localtime_r(&seconds, &local))
        return kFileTimeUnknown;
    MD_DATETIME t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return mfcKernel_packTime(&t);
}

// Kind and information of one host element from its lstat record.
void fillInfo(const struct stat& st, const char* name, MD_DIR_ENTRY* out)
{
    // Clears the whole entry first, so fields a directory leaves unset, such as its size, read as
    // zero.
    std::memset(out, 0, sizeof(*out));
    mfcUtf8_decodeN(out->info.szName, kFilePathUnits, name);
    if (S_ISDIR(st.st_mode)) {
        out->nKind = kElemDirectory;
        out->info.nAttributes = kFileAttrDirectory;
        out->info.nTime1 = packHostTime(st.st_ctime);
        out->info.nTime2 = kFileTimeUnknown;
        return;
    }
    out->nKind = kElemFile;
    // A file is read-only here when the owner write bit is clear, whatever the other bits are.
    out->info.nAttributes = kFileAttrFile | ((st.st_mode & S_IWUSR) ? 0 : kFileAttrReadOnly);
    out->info.nTime1 = packHostTime(st.st_ctime);
    out->info.nTime2 = packHostTime(st.st_mtime);
    // Sizes above 0xFFFFFFFF are clamped to that value instead of wrapping.
    out->info.nSize = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

// The text after the last '/', or the whole string when it has none; this gives the entry name
// hostGetInfo reports.
const char* baseName(const char* hostPath)
{
    const char* slash = std::strrchr(hostPath, '/');
    return slash ? slash + 1 : hostPath;
}

intptr_t hostCreate(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, uint32_t attributes, int32_t initialSize)
{
    char host[kHostPathBytes];
    if (!hostPath(dev, path, host) || initialSize < 0)
        return 0;
    mode_t mode = (attributes & kFileAttrReadOnly) ? kReadOnlyMode : kReadWriteMode;
    // O_EXCL makes the create fail when the target exists, so an existing file is never truncated
    // or reused.
    int fd = ::open(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return 0;
    uint8_t fill[kCopyBlockBytes];
    // The new file is filled with 0xFF bytes up to initialSize, one block at a time.
    std::memset(fill, 0xFF, sizeof(fill));
    for (int32_t left = initialSize; left > 0;) {
        int32_t n = left < kCopyBlockBytes ? left : kCopyBlockBytes;
        // On a short write the descriptor is closed and the partly written file is unlinked before
        // failure is reported.
        if (::write(fd, fill, static_cast<size_t>(n)) != n) {
            ::close(fd);
            ::unlink(host);
            return 0;
        }
        left -= n;
    }
    ::lseek(fd, 0, SEEK_SET);
    // The offset was rewound to 0 just above, so the caller's first read or write starts at the
    // beginning of the file.
    return toHandle(fd);
}

intptr_t hostOpen(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, int32_t mode)
{
    char host[kHostPathBytes];
    if (!hostPath(dev, path, host))
        return 0;
    // Write and read-write modes both open O_RDWR. Any other mode value fails before the host is
    // touched.
    int flags = 0;
    if (mode == kFileModeRead)
        flags = O_RDONLY;
    else if (mode == kFileModeWrite || mode == kFileModeReadWrite)
        flags = O_RDWR;
    else
        return 0;
    // Non-blocking until the descriptor is known to be a regular file: a FIFO
    // or a device would otherwise hold the framework task.
    int fd = ::open(host, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st {};
    // Only after fstat shows a regular file does F_SETFL with the bare access flags clear
    // O_NONBLOCK. Anything else is closed and refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags) != 0) {
        ::close(fd);
        return 0;
    }
    return toHandle(fd);
}

int hostClose(MD_DRIVE_DEVICE*, intptr_t file)
{
    return ::close(toFd(file)) == 0 ? 1 : 0;
}

int32_t hostSeek(MD_DRIVE_DEVICE*, intptr_t file, int32_t offset, int32_t origin)
{
    // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END. Any other value returns -1 before
    // the descriptor is used.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    off_t r = ::lseek(toFd(file), offset, whence);
    // A position beyond the int32_t range is reported as -1, although lseek has already moved the
    // descriptor there.
    return (r < 0 || r > 0x7FFFFFFF) ? -1 : static_cast<int32_t>(r);
}

int32_t hostTell(MD_DRIVE_DEVICE*, intptr_t file)
{
    off_t r = ::lseek(toFd(file), 0, SEEK_CUR);
    return (r < 0 || r > 0x7FFFFFFF) ? -1 : static_cast<int32_t>(r);
}

int32_t hostRead(MD_DRIVE_DEVICE*, intptr_t file, void* buf, int32_t count)
{
    if (count < 0)
        return -1;
    auto* p = static_cast<uint8_t*>(buf);
    int32_t done = 0;
    // Loops until count bytes arrive and retries on EINTR, so a result below count means end of
    // file. A count of 0 returns 0 without reading.
    while (done < count) {
        ssize_t n = ::read(toFd(file), p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;  // end of file
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t hostWrite(MD_DRIVE_DEVICE*, intptr_t file, const void* data, int32_t count)
{
    if (count < 0)
        return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(toFd(file), p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;  // every byte is written or the write failed
        done += static_cast<int32_t>(n);
    }
    return done;
}

int hostTruncate(MD_DRIVE_DEVICE*, intptr_t file, int32_t size)
{
    // A negative size is refused before ftruncate is reached.
    return (size >= 0 && ::ftruncate(toFd(file), size) == 0) ? 1 : 0;
}

int hostGetState(MD_DRIVE_DEVICE*, intptr_t file, MD_ELEM_INFO* info)
{
    struct stat st {};
    if (::fstat(toFd(file), &st) != 0)
        return 0;
    // Read-only here needs the owner read bit set and the owner write bit clear.
    bool readOnly = (st.st_mode & S_IRUSR) && !(st.st_mode & S_IWUSR);
    info->nAttributes = kFileAttrFile | (readOnly ? kFileAttrReadOnly : 0);
    info->nTime1 = packHostTime(st.st_ctime);
    info->nTime2 = packHostTime(st.st_mtime);
    info->nSize = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    return 1;
}

intptr_t hostNativeHandle(MD_DRIVE_DEVICE*, intptr_t file)
{
    // Gives the raw descriptor back by undoing the +1 of toHandle.
    return toFd(file);
}

intptr_t hostGetAddress(MD_DRIVE_DEVICE*, const MD_WCHAR*)
{
    // This device always answers -1, whatever the path.
    return -1;
}

int hostCopy(MD_DRIVE_DEVICE* dev, MD_DRIVE_DEVICE* dst, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath)
{
    return mfcFileSys_copyBetweenDevices(dev, dst, srcPath, dstPath);
}

// rename(2) without replacing: renameat2 with RENAME_NOREPLACE, or, on a file
// system without it, link + unlink for a file. 1 done, 0 failed, -1 across
// file systems (the caller copies).
int renameNoReplace(const char* from, const char* to, bool directory)
{
    // lstat checks that the source exists and is a directory exactly when directory is set, so a
    // file rename cannot move a directory or the reverse.
    struct stat st {};
    if (::lstat(from, &st) != 0 || S_ISDIR(st.st_mode) != directory)
        return 0;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 1;
    if (errno == EXDEV)
        return -1;
    // Only EINVAL or ENOSYS fall through to the fallback; any other error is a plain failure.
    if (errno != EINVAL && errno != ENOSYS)
        return 0;
    if (!directory) {
        // link fails with EEXIST when the target exists, which keeps the no-replace rule. The
        // source is unlinked only once the new name exists.
        if (::link(from, to) != 0)
            return errno == EXDEV ? -1 : 0;
        return ::unlink(from) == 0 ? 1 : 0;
    }
    // A directory on such a file system: copy and remove, which never replaces.
    return -1;
}

int renamePaths(MD_DRIVE_DEVICE* dev, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath, bool directory)
{
    char from[kHostPathBytes];
    char to[kHostPathBytes];
    // Both paths must convert before anything on the host changes.
    if (!hostPath(dev, srcPath, from) || !hostPath(dev, dstPath, to))
        return 0;
    return renameNoReplace(from, to, directory);
}

int hostRename(MD_DRIVE_DEVICE* dev, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath)
{
    return renamePaths(dev, srcPath, dstPath, false);
}

int hostRemove(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    char host[kHostPathBytes];
    // unlink refuses directories, and on a link it removes the link itself.
    return (hostPath(dev, path, host) && ::unlink(host) == 0) ? 1 : 0;
}

int hostResize(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, int32_t size)
{
    char host[kHostPathBytes];
    if (!hostPath(dev, path, host) || size < 0)
        return 0;
    // Opened non-blocking and checked with fstat as in hostOpen, so only a regular file is
    // truncated. The descriptor is closed on every path after a successful open.
    int fd = ::open(host, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st {};
    int ok = (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, size) == 0) ? 1 : 0;
    ::close(fd);
    return ok;
}

int hostSetAttribute(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, uint32_t attributes)
{
    char host[kHostPathBytes];
    struct stat st {};
    // Links are refused outright, because chmod would change the link's target.
    if (!hostPath(dev, path, host) || ::lstat(host, &st) != 0 || S_ISLNK(st.st_mode))
        return 0;
    mode_t mode = st.st_mode & 07777;
    // Keeps the permission bits. Read-only clears all three write bits, while writable adds back
    // only the owner's: 0664 becomes 0444, and 0444 becomes 0644.
    mode = (attributes & kFileAttrReadOnly) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    return ::chmod(host, mode) == 0 ? 1 : 0;
}

int hostGetInfo(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, MD_DIR_ENTRY* out)
{
    // A bare drive path such as "C:" is answered from the file system's drive information instead
    // of the host folder.
    if (path && path[0] && path[1] == u':' && path[2] == 0) {
        return mfcFileSys_driveInfo(dev, path, out);
    }
    char host[kHostPathBytes];
    struct stat st {};
    if (!hostPath(dev, path, host) || ::lstat(host, &st) != 0)
        return 0;
    fillInfo(st, baseName(host), out);
    return 1;
}

int hostIsDirectory(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    char host[kHostPathBytes];
    struct stat st {};
    return (hostPath(dev, path, host) && ::lstat(host, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

DIR* openHostDir(const char* host)
{
    // O_DIRECTORY and O_NOFOLLOW refuse anything but a real directory. If fdopendir fails the
    // descriptor is closed here; otherwise the DIR owns it and closedir releases both.
    int fd = ::open(host, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

intptr_t hostOpenDir(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    char host[kHostPathBytes];
    if (!hostPath(dev, path, host))
        return 0;
    return reinterpret_cast<intptr_t>(openHostDir(host));
}

int hostCloseDir(MD_DRIVE_DEVICE*, intptr_t dir)
{
    return ::closedir(reinterpret_cast<DIR*>(dir)) == 0 ? 1 : 0;
}

// The next entry other than "." and "..", with its lstat record; entries
// that vanish while being read are passed over.
bool nextEntry(DIR* dir, struct stat* st, const char** name)
{
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // AT_SYMLINK_NOFOLLOW reports a link as itself. The returned name points into readdir's
        // buffer and is valid only until the next readdir on this stream.
        if (::fstatat(::dirfd(dir), e->d_name, st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        *name = e->d_name;
        return true;
    }
    return false;
}

int32_t hostReadDir(MD_DRIVE_DEVICE*, intptr_t dir, MD_DIR_ENTRY* entries, int32_t count)
{
    // Fills at most count entries and returns how many were filled, 0 at the end of the directory.
    // fillInfo copies each name before the next readdir can reuse its buffer.
    int32_t n = 0;
    struct stat st {};
    const char* name = nullptr;
    while (n < count && nextEntry(reinterpret_cast<DIR*>(dir), &st, &name))
        fillInfo(st, name, &entries[n++]);
    return n;
}

int hostMakeDir(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    char host[kHostPathBytes];
    return (hostPath(dev, path, host) && ::mkdir(host, 0777) == 0) ? 1 : 0;
}

int hostRenameDir(MD_DRIVE_DEVICE* dev, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath)
{
    return renamePaths(dev, srcPath, dstPath, true);
}

int hostRemoveDir(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    char host[kHostPathBytes];
    if (!hostPath(dev, path, host))
        return 0;
    if (::rmdir(host) == 0)
        return 1;
    // -1 tells a directory that still has entries (POSIX reports ENOTEMPTY or EEXIST for it) apart
    // from other failures, which give 0.
    return (errno == ENOTEMPTY || errno == EEXIST) ? -1 : 0;
}

int hostCollectGarbage(MD_DRIVE_DEVICE*, const MD_WCHAR*, int32_t)
{
    // This device always reports success without doing any work.
    return 1;
}

int32_t countEntries(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, bool directories)
{
    char host[kHostPathBytes];
    // Opens its own stream, so a caller's open directory keeps its position. Returns -1 when the
    // path fails to convert or open.
    DIR* dir = hostPath(dev, path, host) ? openHostDir(host) : nullptr;
    if (!dir)
        return -1;
    int32_t n = 0;
    struct stat st {};
    const char* name = nullptr;
    while (nextEntry(dir, &st, &name))
        n += (S_ISDIR(st.st_mode) == directories) ? 1 : 0;
    ::closedir(dir);
    return n;
}

int32_t hostCountFiles(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    return countEntries(dev, path, false);
}

int32_t hostCountDirs(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    return countEntries(dev, path, true);
}

// Sum of file sizes in KiB (each rounded down) below the drive's folder,
// links not followed. nftw has no user pointer, hence the file-local sum
// (framework main task only).
uint64_t g_usedKiB;

// Adds only FTW_F entries, each rounded down: ten files of 1,500 bytes add 10 KiB, not 14.
// Returning 0 lets the walk continue.
int addUsed(const char*, const struct stat* st, int kind, struct FTW*)
{
    if (kind == FTW_F)
        g_usedKiB += static_cast<uint64_t>(st->st_size) / 1024;
    return 0;
}

int32_t hostDriveSpace(MD_DRIVE_DEVICE* dev, int32_t kind, int32_t* unit)
{
    *unit = 0;
    MD_DRIVE_INFO drive{};
    // Only drive indexes 0 and 1 get host drive information. Other indexes return -1 with *unit
    // left at 0.
    if ((dev->nDriveIndex != 0 && dev->nDriveIndex != 1) || !mpFile_getDriveInfo(dev->nDriveIndex, &drive))
        return -1;
    uint64_t capacity = drive.nCapacityKiB;
    // The used total walks the whole host folder, so it runs only for the kinds that need it.
    // hostPath drops the drive letter, so "C:/" names this device's root. FTW_PHYS keeps nftw from
    // following links.
    auto used = [dev]() -> uint64_t {
        const MD_WCHAR root[] = {u'C', u':', u'/', 0};
        char host[kHostPathBytes];
        g_usedKiB = 0;
        if (hostPath(dev, root, host))
            ::nftw(host, addUsed, 16, FTW_PHYS);
        return g_usedKiB;
    };
    // Clamps to 0x7FFFFFFF so a large 64-bit count cannot turn negative in the int32_t result.
    auto clamp = [](uint64_t v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(v); };
    switch (kind) {
    case 0:
        *unit = 1;
        return clamp(capacity);
    case 1:
    case 2: {
        uint64_t u = used();
        *unit = 1;
        // Free space: capacity 1000 with used 300 gives 700. Used above capacity gives 0 instead
        // of wrapping around.
        return u > capacity ? 0 : clamp(capacity - u);
    }
    case 3:
        *unit = 1;
        return clamp(used());
    case 4:
    case 5:
        // These kinds answer 0 and leave *unit at 0.
        return 0;
    default:
        return -1;
    }
}

int hostControl(MD_DRIVE_DEVICE*, intptr_t)
{
    return 0;
}

int hostFlush(MD_DRIVE_DEVICE*, intptr_t file)
{
    // Succeeds only when fsync reports that the file's data reached the device.
    return ::fsync(toFd(file)) == 0 ? 1 : 0;
}

// A positional initializer, so the entries must stay in the order of MD_DRIVE_DEVICE's fields. The
// trailing zero and null entries start the remaining fields empty.
const MD_DRIVE_DEVICE kHostFileTemplate = {
    hostCreate,
    hostOpen,
    hostClose,
    hostSeek,
    hostTell,
    hostRead,
    hostWrite,
    hostTruncate,
    hostGetState,
    hostNativeHandle,
    hostGetAddress,
    hostCopy,
    hostRename,
    hostRemove,
    hostResize,
    hostSetAttribute,
    hostGetInfo,
    hostIsDirectory,
    hostOpenDir,
    hostCloseDir,
    hostReadDir,
    hostMakeDir,
    hostRenameDir,
    hostRemoveDir,
    hostCollectGarbage,
    hostCountFiles,
    hostCountDirs,
    hostDriveSpace,
    hostControl,
    hostFlush,
    0,
    nullptr,
    nullptr,
};

}  // namespace

MD_DRIVE_DEVICE* mdHostFile_create(int32_t nDriveIndex, const MD_WCHAR* pcszRootPath)
{
    // Copies the template into a record from the kernel heap; nullptr when the allocation fails.
    auto* dev = static_cast<MD_DRIVE_DEVICE*>(mfcKernel_alloc(sizeof(MD_DRIVE_DEVICE)));
    if (!dev)
        return nullptr;
    *dev = kHostFileTemplate;
    dev->nDriveIndex = nDriveIndex;
    // Stores the pointer without copying the string, so the root text must outlive the device.
    dev->pcszRootPath = pcszRootPath;
    return dev;
}

void mdHostFile_destroy(MD_DRIVE_DEVICE* pDevice)
{
    // Frees only the record itself; the root string is left to whoever owns it.
    mfcKernel_free(pDevice);
}
