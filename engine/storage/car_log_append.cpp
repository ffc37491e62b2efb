// Growing a card file (see car_log_append.h).

#include "engine/storage/car_log_append.h"

#include "common/byte_order.h"
#include "engine/core/engine_log.h"
#include "engine/storage/car_log.h"
#include "engine/storage/car_log_recovery.h"
#include "engine/storage/file_services.h"
#include "platform/log_limiter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool writeAt(int fd, const uint8_t* data, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// A full or failing card fails the same append on every retry: its lines
// are limited in time.
zav::platform::LogLimiter g_appendErrorLines;

std::string markerOf(const char* path)
{
    return std::string(path) + kCarLogExtendingSuffix;
}

// Puts the marker beside the file and syncs the folder, so that it is on the
// medium before the first appended byte.
bool placeMarker(const std::string& marker)
{
    msFile_writeStep("marker", msFile_hostPath(marker.c_str()));
    const int fd = msFile_createOwn(marker.c_str());
    if (fd < 0)
        return false;
    const bool closed = ::close(fd) == 0;
    msFile_syncFolderOf(marker.c_str());
    return closed;
}

// Removes the marker once the file agrees with its count. One the medium
// refuses to remove (a folder made read-only) stays, and is told: the file
// is checked again before it grows, and at the next start.
void removeMarker(const std::string& marker)
{
    msFile_writeStep("unmark", msFile_hostPath(marker.c_str()));
    if (msFile_removeOwn(marker.c_str()) == 0)
        return;
    const int error = errno;
    if (msFile_kindOf(marker.c_str()) == FILE_KIND_OWN)
        engLogLimited(g_appendErrorLines, "%s(%d): %s: cannot be removed (%s): it stays beside its file",
                      "FS_appendCarLogData", __LINE__, marker.c_str(), std::strerror(error));
}

// A card file the logger cannot extend as its own: what stands under its
// name or its marker's is left as it is, and the type's card file ends, so
// that the write-out and the next ones go into a new file. A file ends
// once: its line is not limited.
int refuseCardFile(const std::string& name, const std::string& what, int type)
{
    engLog("%s(%d): %s: %s: left as it is; this write-out of type %d goes into a new file", "FS_appendCarLogData",
           __LINE__, name.c_str(), what.c_str(), type);
    FS_forgetSdName(type);
    return -1;
}

std::string notTheLoggers(EN_FILE_KIND kind)
{
    return std::string(msFile_kindText(kind)) + ", not a file the logger wrote";
}

// The last bytes of a card file, as many as the logger noted of its end.
struct FileEnd {
    uint8_t bytes[kCarLogMaxRecordBytes];
    int length = 0;
};

// Reads the end of the file open at fd (size bytes) that the logger noted
// when it left it (nothing for a file it has not noted); false when the read
// fails.
bool readEnd(int fd, int64_t size, const CardFileLeft& left, FileEnd* end)
{
    if (left.length < 0 || left.endBytes <= 0 || left.endBytes > size)
        return true;
    end->length = left.endBytes;
    return ::pread(fd, end->bytes, static_cast<size_t>(end->length), static_cast<off_t>(size - end->length)) ==
           static_cast<ssize_t>(end->length);
}

// What differs between a card file of the length the logger left it at and
// what it left there (its header, with the count as it raised it, and the
// end of its last write-out, its last record whole): null when nothing does,
// or the file is not one it noted. A copy of another car log cut to that
// length, or a count or a record rewritten in place, is not its file.
const char* changedSinceLeft(const CardFileLeft& left, const uint8_t* header, int headerBytes, const FileEnd& end)
{
    if (left.length < 0)
        return nullptr;
    if (left.headerBytes != headerBytes || std::memcmp(left.header, header, static_cast<size_t>(headerBytes)) != 0)
        return "its header is not the one the logger wrote";
    if (end.length != left.endBytes || std::memcmp(left.end, end.bytes, static_cast<size_t>(end.length)) != 0)
        return "its last record is not the one the logger wrote";
    return nullptr;
}

}  // namespace

int FS_appendCarLogData(const char* path, const uint8_t* buffer, int writeLen, int count, int type)
{
    static const char* const kFunction = "FS_appendCarLogData";
    if (!path || !buffer) {
        engLog("%s(%d): Error: Null pointer access", kFunction, __LINE__);
        return -1;
    }
    const int headerBytes = FS_headerBytes(type);
    if (writeLen <= headerBytes)
        return -1;
    const std::string marker = markerOf(path);
    if (const EN_FILE_KIND kind = msFile_kindOf(marker.c_str()); kind == FILE_KIND_OWN) {
        // An earlier extension of this file was cut: that of this very
        // write-out, which a pull cut and which is retried now (a card file
        // is extended by the oldest waiting write-out of its type first, and
        // one given up ends the file). The records it left past the count
        // go, so that it is appended whole once.
        if (FS_cutBackCarLog(path) != 0)
            return refuseCardFile(path, "its last extension was cut and it could not be repaired", type);
        removeMarker(marker);
    } else if (kind != FILE_KIND_MISSING) {
        return refuseCardFile(marker, notTheLoggers(kind), type);
    }
    EN_FILE_KIND kind = FILE_KIND_MISSING;
    const int fd = msFile_openOwn(path, O_RDWR, &kind);
    if (fd < 0 && kind != FILE_KIND_OWN && kind != FILE_KIND_MISSING && kind != FILE_KIND_UNREADABLE)
        return refuseCardFile(path, notTheLoggers(kind), type);
    if (fd < 0) {
        const int error = errno;
        engLogLimited(g_appendErrorLines, "%s(%d): %s (%s)", kFunction, __LINE__, std::strerror(error), path);
        return -1;
    }
    struct stat info {};
    const int64_t size = ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    // The logger extends a card file only from where it left it: bytes
    // someone else added (or took) while the card was out are not its to
    // write after.
    const CardFileLeft left = FS_cardFileLeft(path);
    if (left.length >= 0 && size != left.length) {
        ::close(fd);
        return refuseCardFile(path,
                              std::to_string(size) + " bytes long, not the " + std::to_string(left.length) +
                                  " the logger left it at: changed while the card was out",
                              type);
    }
    if (size <= kCarLogHeaderBytes) {
        ::close(fd);
        msFile_removeOwn(path);
        engLog("%s(%d) file size is zero", kFunction, __LINE__);
        return -1;
    }
    // Its header, and the end of what the logger last wrote into it: one
    // read each.
    uint8_t header[kCarLogCxcpHeaderBytes];
    const ssize_t headerGot = ::pread(fd, header, static_cast<size_t>(headerBytes), 0);
    FileEnd end;
    const bool readBack = headerGot == headerBytes && readEnd(fd, size, left, &end);
    if (readBack) {
        if (const char* changed = changedSinceLeft(left, header, headerBytes, end)) {
            ::close(fd);
            return refuseCardFile(path, std::string(changed) + ": changed while the card was out", type);
        }
    }
    if ((headerGot >= 0 && headerGot < headerBytes) || (readBack && header[25] != type)) {
        ::close(fd);
        return refuseCardFile(path, std::string("its header is not one of a ") + FS_typeTag(type) + " car log", type);
    }
    // The marker, then the records (synced), then the count (synced): a cut
    // anywhere leaves a file that agrees with its count, or one with a marker.
    const bool marked = readBack && placeMarker(marker);
    bool ok = marked;
    const std::string host = msFile_hostPath(path);
    const size_t recordBytes = static_cast<size_t>(writeLen - headerBytes);
    if (ok) {
        msFile_writeStep("records", host, fd, buffer + headerBytes, recordBytes, size);
        ok = msFile_gateWrite(path, recordBytes) == 0 &&
             writeAt(fd, buffer + headerBytes, recordBytes, static_cast<off_t>(size));
    }
    if (ok)
        ok = ::fsync(fd) == 0;
    if (ok) {
        uint8_t countField[4];
        byteOrder_putBe32(countField, byteOrder_be32(header + 6) + static_cast<uint32_t>(count));
        msFile_writeStep("count", host);
        ok = writeAt(fd, countField, sizeof countField, 6) && ::fsync(fd) == 0;
    }
    bool consistent = true;  // nothing is written before the marker stands
    if (!ok) {
        const int error = errno;
        const zav::platform::LogLimiter::Verdict line = g_appendErrorLines.note();
        if (line.log)
            engLog("%s(%d): %s (%s)%s", kFunction, __LINE__, std::strerror(error), path, line.suffix().c_str());
        // Back to the old length and count; the marker stays if that fails.
        if (marked)
            consistent = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && writeAt(fd, header + 6, 4, 6) &&
                         ::fsync(fd) == 0;
        if (!consistent && line.log)
            engLog("%s(%d): truncate failed (%s)", kFunction, __LINE__, path);
    }
    ::close(fd);
    if (marked && consistent)
        removeMarker(marker);
    if (ok) {
        byteOrder_putBe32(header + 6, byteOrder_be32(header + 6) + static_cast<uint32_t>(count));
        FS_noteCardFile(path, size + static_cast<int64_t>(recordBytes), header, headerBytes, buffer + headerBytes,
                        recordBytes);
    }
    return ok ? 0 : -1;
}
