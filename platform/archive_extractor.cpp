#include "platform/archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace zav::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlockBytes = 64 * 1024;

// The folder tree an extraction writes: every entry name is checked once,
// folders are made one component at a time (an existing component must be a
// real folder made by this extraction), files are created exclusively and
// never through a link, and the entry and size limits are kept.
class OutputTree {
public:
    OutputTree(const fs::path& root, const ArchiveLimits& limits) : m_root(root), m_limits(limits) {}

    // Registers a new entry name; false (with *error) for a duplicate or too many.
    bool addName(const std::string& name, std::string* error)
    {
        if (!m_names.insert(name).second)
            return fail(error, "duplicate entry: " + name);
        if (m_names.size() > m_limits.maxEntries)
            return fail(error, "too many entries");
        return true;
    }

    // The size checks of one file before any of its data is read.
    bool admitFile(const std::string& name, std::uint64_t size, std::string* error) const
    {
        if (size > m_limits.maxFileBytes)
            return fail(error, "file too large: " + name);
        if (size > m_limits.maxTotalBytes - m_totalBytes)
            return fail(error, "archive content too large");
        return true;
    }

    bool makeFolders(const std::string& relative, std::string* error)
    {
        fs::path current = m_root;
        for (const fs::path& part : fs::path(relative)) {
            current /= part;
            struct stat info;
            if (::lstat(current.c_str(), &info) == 0) {
                if (!S_ISDIR(info.st_mode))
                    return fail(error, "a file stands where a folder belongs: " + relative);
                continue;
            }
            if (::mkdir(current.c_str(), 0755) != 0)
                return fail(error, "cannot create folder " + relative + ": " + std::strerror(errno));
            m_names.insert(fs::relative(current, m_root).string());
            if (m_names.size() > m_limits.maxEntries)
                return fail(error, "too many entries");
        }
        return true;
    }

    // Creates the file (and its folders); a descriptor, or -1 with *error.
    int createFile(const std::string& name, std::string* error)
    {
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos && !makeFolders(name.substr(0, slash), error))
            return -1;
        const fs::path path = m_root / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            fail(error, "cannot create " + name + ": " + std::strerror(errno));
        return fd;
    }

    static bool writeAll(int fd, const unsigned char* data, std::size_t size, const std::string& name,
                         std::string* error)
    {
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd, data + written, size - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(error, "cannot write " + name + ": " + std::strerror(errno));
            written += std::size_t(n);
        }
        return true;
    }

    // Flushes and closes a file; its size counts once it stands.
    bool closeFile(int fd, const std::string& name, std::uint64_t size, bool ok, std::string* error)
    {
        if (ok && ::fsync(fd) != 0)
            ok = fail(error, "cannot flush " + name);
        if (::close(fd) != 0 && ok)
            ok = fail(error, "cannot close " + name);
        if (ok)
            m_totalBytes += size;
        return ok;
    }

    std::size_t entries() const { return m_names.size(); }
    std::uint64_t totalBytes() const { return m_totalBytes; }

    static bool fail(std::string* error, const std::string& why)
    {
        *error = why;
        return false;
    }

private:
    fs::path m_root;
    ArchiveLimits m_limits;
    std::set<std::string> m_names;
    std::uint64_t m_totalBytes = 0;
};

enum class ArchiveKind { TarGz, Zip };

struct ReaderDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

// ---- the zip's own headers ------------------------------------------------------
//
// libarchive takes a zip entry whose Unix mode says FIFO for a regular file
// (Info-ZIP stores what it read from a pipe with the pipe's mode), so such an
// entry would land as a plain file. The zip's own headers are therefore read
// before the library reads the archive: every central-directory record and
// every local header in the file, wherever it stands, with the "xl" extra
// fields in them (which carry the external attributes too). An archive in
// which any of them declares a FIFO is refused before anything is written.
// Every other kind the library reports as the archive declares it, and
// refusedKind() refuses it.
//
// Central-directory record (numbers little-endian):
//   +0  "PK\1\2"
//   +5  u8   system that made the entry (3: Unix)
//   +28 u16  name length    +30 u16 extra length
//   +38 u32  external attributes (Unix: the mode in the upper 16 bits)
//   +46 name, then the extra fields
// Local header:
//   +0  "PK\3\4"    +26 u16 name length    +28 u16 extra length
//   +30 name, then the extra fields
// Extra field: u16 id, u16 size, size bytes. "xl" (id 0x6c78): a bitmap byte
//   (further bitmap bytes follow while bit 7 is set), then when bit 0 is set
//   u16 version made by, bit 1 u16 internal attributes, bit 2 u32 external
//   attributes.
// End of central directory: "PK\5\6" ... +10 u16 entries in all.

struct ZipHeaderShape {
    char signature[4];
    std::size_t fixedBytes;
    std::size_t nameLengthAt;
    std::size_t extraLengthAt;
    bool central;
};
constexpr ZipHeaderShape kZipCentralRecord{{'P', 'K', 1, 2}, 46, 28, 30, true};
constexpr ZipHeaderShape kZipLocalHeader{{'P', 'K', 3, 4}, 30, 26, 28, false};
constexpr std::size_t kZipSystemAt = 5;
constexpr std::size_t kZipExternalAttributesAt = 38;
constexpr unsigned kZipSystemUnix = 3;
constexpr unsigned kZipExtraXl = 0x6c78;
constexpr std::size_t kZipEndRecordBytes = 22;
constexpr std::size_t kZipEndSearchBytes = kZipEndRecordBytes + 0xffff;  // the record and the longest comment
constexpr std::size_t kZipScanBlockBytes = 1024 * 1024;

unsigned le16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(le16(p)) | std::uint32_t(le16(p + 2)) << 16;
}

bool isFifoMode(std::uint32_t externalAttributes)
{
    return ((externalAttributes >> 16) & S_IFMT) == S_IFIFO;
}

// Whether an "xl" field declares a FIFO, whatever system it names (the
// library takes the system from elsewhere when the field names none).
bool xlFieldDeclaresFifo(const unsigned char* field, std::size_t size)
{
    if (size < 1)
        return false;
    const unsigned bitmap = field[0];
    std::size_t at = 1;
    for (unsigned last = bitmap; (last & 0x80) != 0 && at < size;)
        last = field[at++];
    if (bitmap & 1)
        at += 2;
    if (bitmap & 2)
        at += 2;
    return (bitmap & 4) != 0 && at + 4 <= size && isFifoMode(le32(field + at));
}

bool extraFieldsDeclareFifo(const unsigned char* extra, std::size_t size)
{
    std::size_t at = 0;
    while (at + 4 <= size) {
        const unsigned id = le16(extra + at);
        const std::size_t length = le16(extra + at + 2);
        at += 4;
        if (length > size - at)
            return false;  // the library refuses the fields
        if (id == kZipExtraXl && xlFieldDeclaresFifo(extra + at, length))
            return true;
        at += length;
    }
    return false;
}

// Reads up to size bytes at offset; the bytes read, or -1.
ssize_t readAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

// The header of the given shape at offset: false with *error when it
// declares a FIFO or cannot be read. A header cut short by the end of the
// file is judged on what there is.
bool zipHeaderAdmitted(int fd, std::uint64_t offset, const ZipHeaderShape& shape, std::string* error)
{
    unsigned char fixed[46];
    const ssize_t got = readAt(fd, offset, fixed, shape.fixedBytes);
    if (got < 0)
        return OutputTree::fail(error, "cannot read the archive: " + std::string(std::strerror(errno)));
    if (std::size_t(got) < shape.fixedBytes)
        return true;
    const std::size_t nameLength = le16(fixed + shape.nameLengthAt);
    const std::size_t extraLength = le16(fixed + shape.extraLengthAt);
    std::vector<unsigned char> rest(nameLength + extraLength);
    const ssize_t restGot = readAt(fd, offset + shape.fixedBytes, rest.data(), rest.size());
    if (restGot < 0)
        return OutputTree::fail(error, "cannot read the archive: " + std::string(std::strerror(errno)));
    rest.resize(std::size_t(restGot));
    const std::size_t extraAt = std::min(nameLength, rest.size());
    const bool fifo = (shape.central && fixed[kZipSystemAt] == kZipSystemUnix &&
                       isFifoMode(le32(fixed + kZipExternalAttributesAt))) ||
                      extraFieldsDeclareFifo(rest.data() + extraAt, rest.size() - extraAt);
    if (!fifo)
        return true;
    return OutputTree::fail(error, "refused entry (FIFO): " + std::string(rest.begin(), rest.begin() + extraAt));
}

// Every central-directory record and local header of the file (see above).
bool zipHeadersAdmitted(int fd, std::uint64_t size, std::string* error)
{
    // A block of the scan, no longer than the archive (most are small).
    std::vector<unsigned char> block(std::size_t(std::min<std::uint64_t>(size, kZipScanBlockBytes)) + 3);
    for (std::uint64_t start = 0; start < size; start += kZipScanBlockBytes) {
        // 3 bytes more, so that a signature across the blocks' border is seen.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(block.size(), size - start));
        const ssize_t got = readAt(fd, start, block.data(), want);
        if (got < 0)
            return OutputTree::fail(error, "cannot read the archive: " + std::string(std::strerror(errno)));
        const std::size_t length = std::size_t(got);
        const std::size_t last = std::min(length, kZipScanBlockBytes);  // signatures starting in this block
        for (std::size_t at = 0; at < last; ++at) {
            const auto* hit = static_cast<const unsigned char*>(std::memchr(block.data() + at, 'P', last - at));
            if (!hit)
                break;
            at = std::size_t(hit - block.data());
            if (at + 4 > length || block[at + 1] != 'K')
                continue;
            for (const ZipHeaderShape* shape : {&kZipCentralRecord, &kZipLocalHeader}) {
                if (std::memcmp(block.data() + at, shape->signature, 4) == 0 &&
                    !zipHeaderAdmitted(fd, start + at, *shape, error))
                    return false;
            }
        }
    }
    return true;
}

// Why the library does not take a file as a zip archive: a file without a
// byte, a zip archive without entries, one that begins as a zip and has lost
// its end (cut short), or anything else.
std::string unreadableZip(int fd, const std::string& libraryWhy)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return "not a zip archive (" + libraryWhy + ")";
    if (info.st_size == 0)
        return "empty archive (the file holds no byte)";
    const std::size_t tail = std::size_t(std::min<off_t>(info.st_size, off_t(kZipEndSearchBytes)));
    std::vector<unsigned char> bytes(tail);
    const ssize_t got = readAt(fd, std::uint64_t(info.st_size) - tail, bytes.data(), tail);
    if (got == ssize_t(tail) && tail >= kZipEndRecordBytes) {
        for (std::size_t at = tail - kZipEndRecordBytes + 1; at-- > 0;) {
            if (std::memcmp(bytes.data() + at, "PK\5\6", 4) == 0) {
                if (le16(bytes.data() + at + 10) == 0)
                    return "empty archive (a zip archive without entries)";
                break;
            }
        }
    }
    unsigned char head[4] = {};
    const ssize_t headGot = readAt(fd, 0, head, sizeof head);
    if (headGot > 0 && std::memcmp(head, "PK\3\4", std::size_t(headGot)) == 0)
        return "damaged archive (a zip archive without its end: cut short)";
    return "not a zip archive (" + libraryWhy + ")";
}

// The library's reader for one kind and nothing else: tar (ustar, GNU, pax)
// behind exactly one gzip layer, or zip read through its central directory
// (the seekable reader), whose sizes and CRC-32 values a local header must
// repeat.
Reader openReader(ArchiveKind kind, int fd, std::string* error)
{
    Reader reader(archive_read_new());
    if (!reader) {
        OutputTree::fail(error, "cannot start reading the archive");
        return nullptr;
    }
    if (kind == ArchiveKind::TarGz) {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    } else {
        archive_read_support_format_zip_seekable(reader.get());
    }
    if (archive_read_open_fd(reader.get(), fd, kReadBlockBytes) != ARCHIVE_OK) {
        const char* why = archive_error_string(reader.get());
        const std::string library = why ? why : "unreadable";
        if (kind == ArchiveKind::Zip)
            OutputTree::fail(error, unreadableZip(fd, library));
        else
            OutputTree::fail(error, "not a tar archive (" + library + ")");
        return nullptr;
    }
    // Without its gzip layer a plain tar would be read as it stands.
    if (kind == ArchiveKind::TarGz &&
        (archive_filter_count(reader.get()) != 2 || archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)) {
        OutputTree::fail(error, "the archive is not gzip-compressed");
        return nullptr;
    }
    return reader;
}

// Why an entry is not a plain file or folder; null when it is one.
const char* refusedKind(archive_entry* entry)
{
    if (archive_entry_hardlink(entry))
        return "hard link";
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return archive_entry_sparse_count(entry) > 0 ? "sparse file" : nullptr;
    case AE_IFDIR:
        return nullptr;
    case AE_IFLNK:
        return "symbolic link";
    case AE_IFCHR:
        return "character device";
    case AE_IFBLK:
        return "block device";
    case AE_IFIFO:
        return "FIFO";
    case AE_IFSOCK:
        return "socket";
    default:
        return "unknown kind";
    }
}

// Walks the entries the library reads and writes the accepted ones into the
// output tree. Every check runs before any data of an entry is read; the data
// is counted as it arrives, so an entry that delivers more than it declared
// (or more than the limits) fails as soon as it does.
class Extraction {
public:
    Extraction(archive* reader, ArchiveKind kind, const fs::path& root, const ArchiveLimits& limits)
        : m_reader(reader), m_kind(kind), m_tree(root, limits)
    {}

    bool run(ExtractResult* result)
    {
        for (;;) {
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(m_reader, &entry);
            if (status == ARCHIVE_EOF)
                break;
            // A warning (a local zip header that contradicts the directory,
            // a damaged extension header) fails the archive as an error does.
            if (status != ARCHIVE_OK)
                return OutputTree::fail(&result->error, "damaged archive (" + libraryError() + ")");
            if (!this->entry(entry, &result->error))
                return false;
        }
        // A package without a file is no package (a zip's end record that
        // announces no entry is refused the same way before reading).
        if (m_kind == ArchiveKind::Zip && m_tree.entries() == 0)
            return OutputTree::fail(&result->error, "empty archive (a zip archive without entries)");
        result->entries = m_tree.entries();
        result->bytes = m_tree.totalBytes();
        return true;
    }

private:
    std::string libraryError() const
    {
        const char* why = archive_error_string(m_reader);
        return why ? why : "unknown error";
    }

    bool entry(archive_entry* entry, std::string* error)
    {
        const char* rawPath = archive_entry_pathname(entry);
        if (!rawPath)
            return OutputTree::fail(error, "unsafe entry name: (not readable)");
        const std::string rawName = rawPath;
        std::string name;
        // A zip written on Windows may separate its folders with backslashes.
        if ((m_kind == ArchiveKind::Zip && rawName.find('\\') != std::string::npos) ||
            !cleanArchiveEntryName(rawName, &name))
            return OutputTree::fail(error, "unsafe entry name: " + rawName);
        if (const char* kind = refusedKind(entry))
            return OutputTree::fail(error, std::string("refused entry (") + kind + "): " + rawName);
        if (archive_entry_is_encrypted(entry))
            return OutputTree::fail(error, "encrypted entry: " + name);
        if (!m_tree.addName(name, error))
            return false;
        const bool sizeKnown = archive_entry_size_is_set(entry) != 0;
        const la_int64_t size = archive_entry_size(entry);
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            if (sizeKnown && size != 0)
                return OutputTree::fail(error, "folder entry with data: " + name);
            return m_tree.makeFolders(name, error);
        }
        if (sizeKnown && (size < 0 || !m_tree.admitFile(name, std::uint64_t(size), error)))
            return size < 0 ? OutputTree::fail(error, "bad size: " + name) : false;
        return writeFile(name, sizeKnown, std::uint64_t(size), error);
    }

    bool writeFile(const std::string& name, bool sizeKnown, std::uint64_t declared, std::string* error)
    {
        const int fd = m_tree.createFile(name, error);
        if (fd < 0)
            return false;
        std::vector<unsigned char> buffer(kReadBlockBytes);
        std::uint64_t written = 0;
        bool ok = true;
        for (;;) {
            const la_ssize_t got = archive_read_data(m_reader, buffer.data(), buffer.size());
            if (got == 0)
                break;
            if (got < 0) {
                ok = OutputTree::fail(error, "cannot read " + name + " (" + libraryError() + ")");
                break;
            }
            const std::uint64_t arrived = written + std::uint64_t(got);
            if (sizeKnown && arrived > declared) {
                ok = OutputTree::fail(error, "entry larger than its declared size: " + name);
                break;
            }
            // A file of unknown size meets the limits as it grows.
            if (!sizeKnown && !m_tree.admitFile(name, arrived, error)) {
                ok = false;
                break;
            }
            ok = OutputTree::writeAll(fd, buffer.data(), std::size_t(got), name, error);
            if (!ok)
                break;
            written = arrived;
        }
        if (ok && sizeKnown && written != declared)
            ok = OutputTree::fail(error, "entry shorter than its declared size: " + name);
        return m_tree.closeFile(fd, name, written, ok, error);
    }

    archive* m_reader;
    ArchiveKind m_kind;
    OutputTree m_tree;
};

// Reads the archive on fd (which it closes) into staging.
bool extractKind(ArchiveKind kind, int fd, const fs::path& staging, const ArchiveLimits& limits, ExtractResult* result)
{
    struct stat info;
    bool ok = false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result->error = "the archive is not a regular file";
    } else if (kind == ArchiveKind::Zip && !zipHeadersAdmitted(fd, std::uint64_t(info.st_size), &result->error)) {
        // refused before the library reads it
    } else if (Reader reader = openReader(kind, fd, &result->error)) {
        ok = Extraction(reader.get(), kind, staging, limits).run(result);
    }
    ::close(fd);
    return ok;
}

// Runs one extraction into a fresh folder beside the target and moves the
// finished folder into place; a failure leaves the target as it was.
using Runner = std::function<bool(int fd, const fs::path& staging, ExtractResult* result)>;

ExtractResult extractWith(const std::string& archivePath, const std::string& targetDir, const Runner& runner)
{
    ExtractResult result;
    std::error_code ec;
    const fs::path target = fs::path(targetDir).lexically_normal();
    const fs::path parent = target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
    const fs::path cleanTarget = target.has_filename() ? target : target.parent_path();
    fs::create_directories(parent, ec);
    if (ec) {
        result.error = "cannot create " + parent.string() + ": " + ec.message();
        return result;
    }

    const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = "cannot open " + archivePath + ": " + std::strerror(errno);
        return result;
    }

    std::string pattern = (parent / ("." + cleanTarget.filename().string() + ".partXXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        ::close(fd);
        result.error = "cannot create a temporary folder: " + std::string(std::strerror(errno));
        return result;
    }
    const fs::path staging = pattern;

    // The runner owns fd from here on (closes it).
    bool ok = runner(fd, staging, &result);

    if (ok) {
        // Move the finished folder into place; an old target goes aside
        // first and is removed only once the new one stands.
        fs::path aside;
        if (fs::symlink_status(cleanTarget, ec).type() != fs::file_type::not_found) {
            std::string asidePattern = (parent / ("." + cleanTarget.filename().string() + ".oldXXXXXX")).string();
            if (!::mkdtemp(asidePattern.data())) {
                ok = false;
                result.error = "cannot set the old folder aside";
            } else {
                aside = fs::path(asidePattern) / "old";
                fs::rename(cleanTarget, aside, ec);
                if (ec) {
                    ok = false;
                    result.error = "cannot set the old folder aside: " + ec.message();
                    fs::remove(asidePattern, ec);
                    aside.clear();
                }
            }
        }
        if (ok) {
            fs::rename(staging, cleanTarget, ec);
            if (ec) {
                ok = false;
                result.error = "cannot move the extracted folder into place: " + ec.message();
                if (!aside.empty())
                    fs::rename(aside, cleanTarget, ec);
            }
        }
        if (!aside.empty())
            fs::remove_all(aside.parent_path(), ec);
    }
    if (!ok) {
        fs::remove_all(staging, ec);
        result.entries = 0;
        result.bytes = 0;
    }
    result.ok = ok;
    return result;
}

}  // namespace

bool cleanArchiveEntryName(const std::string& name, std::string* cleaned)
{
    if (name.empty() || name.front() == '/')
        return false;
    std::string result;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".") {
            if (!result.empty())
                result += '/';
            result += part;
        }
        start = end + 1;
    }
    if (result.empty())
        return false;
    *cleaned = result;
    return true;
}

ExtractResult extractTarGz(const std::string& archivePath, const std::string& targetDir, const ArchiveLimits& limits)
{
    return extractWith(archivePath, targetDir, [&](int fd, const fs::path& staging, ExtractResult* result) {
        return extractKind(ArchiveKind::TarGz, fd, staging, limits, result);
    });
}

ExtractResult extractZip(const std::string& archivePath, const std::string& targetDir, const ArchiveLimits& limits)
{
    return extractWith(archivePath, targetDir, [&](int fd, const fs::path& staging, ExtractResult* result) {
        return extractKind(ArchiveKind::Zip, fd, staging, limits, result);
    });
}

}  // namespace zav::platform
