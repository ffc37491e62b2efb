#include "platform/archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        OutputTree::fail(error, std::string(kind == ArchiveKind::TarGz ? "not a tar archive" : "not a zip archive") +
                                    " (" + (why ? why : "unreadable") + ")");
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
