#include "platform/archive_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>
#include <vector>

namespace zav::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kNameOffset = 0, kNameBytes = 100;
constexpr std::size_t kSizeOffset = 124, kSizeBytes = 12;
constexpr std::size_t kChecksumOffset = 148, kChecksumBytes = 8;
constexpr std::size_t kTypeOffset = 156;
constexpr std::size_t kMagicOffset = 257;
constexpr std::size_t kPrefixOffset = 345, kPrefixBytes = 155;
constexpr char kTypeRegular = '0';
constexpr char kTypeRegularOld = '\0';
constexpr char kTypeDirectory = '5';

using Block = std::array<unsigned char, kTarBlock>;

// Reads exactly one block; false at the end of the stream or on an error.
bool readBlock(gzFile in, Block* block, std::string* error)
{
    const int got = gzread(in, block->data(), unsigned(kTarBlock));
    if (got == int(kTarBlock))
        return true;
    *error = got < 0 ? "the archive is not a readable gzip stream" : "the archive ends inside a block";
    return false;
}

bool isZeroBlock(const Block& block)
{
    for (unsigned char byte : block)
        if (byte != 0)
            return false;
    return true;
}

// An octal number field; false when it holds anything else (base-256
// numbers included, which no accepted entry needs).
bool parseOctal(const unsigned char* field, std::size_t size, std::uint64_t* value)
{
    std::size_t i = 0;
    while (i < size && field[i] == ' ')
        ++i;
    std::uint64_t result = 0;
    bool any = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (result > (UINT64_MAX >> 3))
            return false;
        result = (result << 3) | std::uint64_t(field[i] - '0');
        any = true;
    }
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return false;
    *value = result;
    return any;
}

bool checksumMatches(const Block& block)
{
    std::uint64_t stored = 0;
    if (!parseOctal(block.data() + kChecksumOffset, kChecksumBytes, &stored))
        return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kTarBlock; ++i)
        sum += (i >= kChecksumOffset && i < kChecksumOffset + kChecksumBytes) ? ' ' : block[i];
    return sum == stored;
}

std::string fieldText(const unsigned char* field, std::size_t size)
{
    std::size_t length = 0;
    while (length < size && field[length] != '\0')
        ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

std::string entryName(const Block& block)
{
    std::string name = fieldText(block.data() + kNameOffset, kNameBytes);
    if (std::memcmp(block.data() + kMagicOffset, "ustar", 5) == 0) {
        const std::string prefix = fieldText(block.data() + kPrefixOffset, kPrefixBytes);
        if (!prefix.empty())
            name = prefix + "/" + name;
    }
    return name;
}

// Skips `count` bytes of the stream (the data of a refused entry is never
// read; this only pads a file to its block boundary).
bool skipBytes(gzFile in, std::uint64_t count, std::string* error)
{
    Block scratch;
    while (count > 0) {
        const unsigned step = unsigned(count < kTarBlock ? count : kTarBlock);
        if (gzread(in, scratch.data(), step) != int(step)) {
            *error = "the archive ends inside an entry";
            return false;
        }
        count -= step;
    }
    return true;
}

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

class TarExtraction {
public:
    TarExtraction(gzFile in, const fs::path& root, const ArchiveLimits& limits) : m_in(in), m_tree(root, limits) {}

    bool run(ExtractResult* result)
    {
        Block block;
        int zeroBlocks = 0;
        for (;;) {
            if (!readBlock(m_in, &block, &result->error))
                return false;
            if (isZeroBlock(block)) {
                if (++zeroBlocks == 2)
                    break;
                continue;
            }
            if (zeroBlocks != 0)
                return OutputTree::fail(&result->error, "data after an end-of-archive block");
            if (!entry(block, &result->error))
                return false;
        }
        result->entries = m_tree.entries();
        result->bytes = m_tree.totalBytes();
        return true;
    }

private:
    bool entry(const Block& block, std::string* error)
    {
        if (!checksumMatches(block))
            return OutputTree::fail(error, "header checksum mismatch");
        const std::string rawName = entryName(block);
        std::string name;
        if (!cleanArchiveEntryName(rawName, &name))
            return OutputTree::fail(error, "unsafe entry name: " + rawName);
        const char type = char(block[kTypeOffset]);
        if (type != kTypeRegular && type != kTypeRegularOld && type != kTypeDirectory)
            return OutputTree::fail(error,
                                    std::string("entry of a refused kind '") + (type ? type : '0') + "': " + rawName);
        std::uint64_t size = 0;
        if (!parseOctal(block.data() + kSizeOffset, kSizeBytes, &size))
            return OutputTree::fail(error, "bad size field: " + rawName);
        if (!m_tree.addName(name, error))
            return false;
        if (type == kTypeDirectory) {
            if (size != 0)
                return OutputTree::fail(error, "folder entry with data: " + name);
            return m_tree.makeFolders(name, error);
        }
        if (!m_tree.admitFile(name, size, error))
            return false;
        return writeFile(name, size, error);
    }

    bool writeFile(const std::string& name, std::uint64_t size, std::string* error)
    {
        const int fd = m_tree.createFile(name, error);
        if (fd < 0)
            return false;
        std::vector<unsigned char> buffer(64 * 1024);
        std::uint64_t left = size;
        bool ok = true;
        while (ok && left > 0) {
            const unsigned step = unsigned(left < buffer.size() ? left : buffer.size());
            if (gzread(m_in, buffer.data(), step) != int(step)) {
                ok = OutputTree::fail(error, "the archive ends inside " + name);
                break;
            }
            ok = OutputTree::writeAll(fd, buffer.data(), step, name, error);
            left -= step;
        }
        if (!m_tree.closeFile(fd, name, size, ok, error))
            return false;
        const std::uint64_t padding = (kTarBlock - size % kTarBlock) % kTarBlock;
        return skipBytes(m_in, padding, error);
    }

    gzFile m_in;
    OutputTree m_tree;
};

// ---- zip -------------------------------------------------------------------
//
// Layout read here (all numbers little-endian):
//   end of central directory  "PK\5\6" at the end (comment up to 65,535 bytes)
//     +8 u16 entries on this disk  +10 u16 entries  +12 u32 directory size
//     +16 u32 directory offset     +20 u16 comment length
//   central directory entry   "PK\1\2"
//     +4 u16 made by (high byte: host, 3 = Unix)  +8 u16 flags  +10 u16 method
//     +16 u32 CRC-32  +20 u32 compressed size  +24 u32 size
//     +28 u16 name length  +30 u16 extra length  +32 u16 comment length
//     +38 u32 external attributes (Unix host: mode << 16)
//     +42 u32 local header offset  +46 name
//   local header              "PK\3\4"
//     +26 u16 name length  +28 u16 extra length  +30 name, extra, data
// The central directory is authoritative for names, sizes and kinds; the
// local header only places the data. Only stored (0) and deflated (8)
// entries without encryption are accepted; zip64 and multi-disk archives are
// refused. A file's data must inflate to exactly its declared size and CRC.
constexpr std::uint32_t kZipEndSignature = 0x06054b50;
constexpr std::uint32_t kZipCentralSignature = 0x02014b50;
constexpr std::uint32_t kZipLocalSignature = 0x04034b50;
constexpr std::size_t kZipEndBytes = 22;
constexpr std::size_t kZipCentralBytes = 46;
constexpr std::size_t kZipLocalBytes = 30;
constexpr std::size_t kZipMaxComment = 65535;
constexpr std::uint16_t kZipFlagEncrypted = 0x0001;
constexpr std::uint16_t kZipMethodStored = 0;
constexpr std::uint16_t kZipMethodDeflated = 8;
constexpr unsigned kZipHostUnix = 3;
constexpr std::uint32_t kZipDosDirectory = 0x10;

std::uint16_t le16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

class ZipExtraction {
public:
    ZipExtraction(int fd, std::uint64_t fileBytes, const fs::path& root, const ArchiveLimits& limits)
        : m_fd(fd), m_fileBytes(fileBytes), m_tree(root, limits), m_limits(limits)
    {}

    bool run(ExtractResult* result)
    {
        std::string* error = &result->error;
        std::uint64_t directoryOffset = 0;
        std::uint64_t directoryBytes = 0;
        std::size_t count = 0;
        if (!readEnd(&directoryOffset, &directoryBytes, &count, error))
            return false;
        if (count > m_limits.maxEntries)
            return OutputTree::fail(error, "too many entries");
        std::vector<unsigned char> directory(directoryBytes);
        if (!readAt(directoryOffset, directory.data(), directory.size()))
            return OutputTree::fail(error, "the archive ends inside its directory");
        std::size_t at = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (!entry(directory, &at, error))
                return false;
        result->entries = m_tree.entries();
        result->bytes = m_tree.totalBytes();
        return true;
    }

private:
    bool readAt(std::uint64_t offset, unsigned char* data, std::size_t size) const
    {
        if (offset > m_fileBytes || size > m_fileBytes - offset)
            return false;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, data + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

    bool readEnd(std::uint64_t* offset, std::uint64_t* bytes, std::size_t* count, std::string* error)
    {
        if (m_fileBytes < kZipEndBytes)
            return OutputTree::fail(error, "not a zip archive");
        const std::size_t tail = std::size_t(std::min<std::uint64_t>(m_fileBytes, kZipEndBytes + kZipMaxComment));
        std::vector<unsigned char> buffer(tail);
        if (!readAt(m_fileBytes - tail, buffer.data(), tail))
            return OutputTree::fail(error, "cannot read the archive");
        for (std::size_t i = tail - kZipEndBytes + 1; i-- > 0;) {
            const unsigned char* end = buffer.data() + i;
            if (le32(end) != kZipEndSignature)
                continue;
            if (le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != le16(end + 10))
                return OutputTree::fail(error, "multi-disk archives are refused");
            if (le16(end + 10) == 0xFFFF || le32(end + 12) == 0xFFFFFFFF || le32(end + 16) == 0xFFFFFFFF)
                return OutputTree::fail(error, "zip64 archives are refused");
            *count = le16(end + 10);
            *bytes = le32(end + 12);
            *offset = le32(end + 16);
            const std::uint64_t endOffset = m_fileBytes - tail + i;
            if (*offset > endOffset || *bytes > endOffset - *offset)
                return OutputTree::fail(error, "the archive's directory lies outside it (truncated?)");
            return true;
        }
        return OutputTree::fail(error, "not a zip archive (no end record; truncated?)");
    }

    bool entry(const std::vector<unsigned char>& directory, std::size_t* at, std::string* error)
    {
        if (directory.size() - *at < kZipCentralBytes || le32(directory.data() + *at) != kZipCentralSignature)
            return OutputTree::fail(error, "damaged archive directory");
        const unsigned char* header = directory.data() + *at;
        const unsigned host = le16(header + 4) >> 8;
        const std::uint16_t flags = le16(header + 8);
        const std::uint16_t method = le16(header + 10);
        const std::uint32_t crc = le32(header + 16);
        const std::uint64_t packedBytes = le32(header + 20);
        const std::uint64_t size = le32(header + 24);
        const std::size_t nameBytes = le16(header + 28);
        const std::size_t extraBytes = le16(header + 30);
        const std::size_t commentBytes = le16(header + 32);
        const std::uint32_t attributes = le32(header + 38);
        const std::uint64_t localOffset = le32(header + 42);
        if (directory.size() - *at - kZipCentralBytes < nameBytes + extraBytes + commentBytes)
            return OutputTree::fail(error, "damaged archive directory");
        const std::string rawName(reinterpret_cast<const char*>(header + kZipCentralBytes), nameBytes);
        *at += kZipCentralBytes + nameBytes + extraBytes + commentBytes;

        if (rawName.find('\0') != std::string::npos || rawName.find('\\') != std::string::npos)
            return OutputTree::fail(error, "unsafe entry name: " + rawName);
        std::string name;
        if (!cleanArchiveEntryName(rawName, &name))
            return OutputTree::fail(error, "unsafe entry name: " + rawName);
        bool folder = !rawName.empty() && rawName.back() == '/';
        if (host == kZipHostUnix) {
            const std::uint32_t mode = attributes >> 16;
            const std::uint32_t kind = mode & S_IFMT;
            if (kind != 0 && kind != S_IFREG && kind != S_IFDIR)
                return OutputTree::fail(error, "entry of a refused kind (link or device): " + rawName);
            folder = folder || kind == S_IFDIR;
        } else if (attributes & kZipDosDirectory) {
            folder = true;
        }
        if (flags & kZipFlagEncrypted)
            return OutputTree::fail(error, "encrypted entry: " + name);
        if (!m_tree.addName(name, error))
            return false;
        if (folder) {
            if (size != 0)
                return OutputTree::fail(error, "folder entry with data: " + name);
            return m_tree.makeFolders(name, error);
        }
        if (method != kZipMethodStored && method != kZipMethodDeflated)
            return OutputTree::fail(error, "unsupported compression method " + std::to_string(method) + ": " + name);
        if (method == kZipMethodStored && packedBytes != size)
            return OutputTree::fail(error, "stored entry with two sizes: " + name);
        if (!m_tree.admitFile(name, size, error))
            return false;

        unsigned char local[kZipLocalBytes];
        if (!readAt(localOffset, local, sizeof local) || le32(local) != kZipLocalSignature)
            return OutputTree::fail(error, "damaged local header: " + name);
        const std::uint64_t dataOffset = localOffset + kZipLocalBytes + le16(local + 26) + le16(local + 28);
        if (dataOffset > m_fileBytes || packedBytes > m_fileBytes - dataOffset)
            return OutputTree::fail(error, "the archive ends inside " + name);
        return writeFile(name, method, dataOffset, packedBytes, size, crc, error);
    }

    bool writeFile(const std::string& name, std::uint16_t method, std::uint64_t offset, std::uint64_t packedBytes,
                   std::uint64_t size, std::uint32_t crc, std::string* error)
    {
        const int fd = m_tree.createFile(name, error);
        if (fd < 0)
            return false;
        z_stream stream{};
        const bool inflating = method == kZipMethodDeflated;
        if (inflating && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            m_tree.closeFile(fd, name, 0, false, error);
            return OutputTree::fail(error, "cannot start inflating " + name);
        }
        std::vector<unsigned char> in(64 * 1024);
        std::vector<unsigned char> out(64 * 1024);
        std::uint64_t packedLeft = packedBytes;
        std::uint64_t written = 0;
        uLong sum = crc32(0L, Z_NULL, 0);
        bool ended = size == 0 && !inflating;
        bool outputPending = false;  // the last inflate filled its buffer: call again before reading
        bool ok = true;
        while (ok && !ended) {
            if (stream.avail_in == 0 && !outputPending) {
                if (packedLeft == 0) {
                    ok = OutputTree::fail(error, "the archive ends inside " + name);
                    break;
                }
                const std::size_t step = std::size_t(std::min<std::uint64_t>(packedLeft, in.size()));
                if (!readAt(offset + (packedBytes - packedLeft), in.data(), step)) {
                    ok = OutputTree::fail(error, "cannot read " + name);
                    break;
                }
                packedLeft -= step;
                stream.next_in = in.data();
                stream.avail_in = uInt(step);
            }
            const unsigned char* chunk = stream.next_in;
            std::size_t produced = stream.avail_in;
            if (inflating) {
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                const int status = inflate(&stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                    ok = OutputTree::fail(error, "damaged compressed data: " + name);
                    break;
                }
                chunk = out.data();
                produced = out.size() - stream.avail_out;
                outputPending = stream.avail_out == 0;
                ended = status == Z_STREAM_END;
            } else {
                stream.avail_in = 0;
            }
            if (produced > size - written) {
                ok = OutputTree::fail(error, "entry larger than its declared size: " + name);
                break;
            }
            ok = OutputTree::writeAll(fd, chunk, produced, name, error);
            sum = crc32(sum, chunk, uInt(produced));
            written += produced;
            if (!inflating)
                ended = written == size;
        }
        if (inflating)
            inflateEnd(&stream);
        if (ok && written != size)
            ok = OutputTree::fail(error, "entry shorter than its declared size: " + name);
        if (ok && std::uint32_t(sum) != crc)
            ok = OutputTree::fail(error, "CRC mismatch: " + name);
        return m_tree.closeFile(fd, name, size, ok, error);
    }

    int m_fd;
    std::uint64_t m_fileBytes;
    OutputTree m_tree;
    ArchiveLimits m_limits;
};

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
        gzFile in = gzdopen(fd, "rb");
        if (!in) {
            ::close(fd);
            result->error = "cannot read " + archivePath;
            return false;
        }
        gzbuffer(in, 64 * 1024);
        bool ok = false;
        // Right after opening, gzdirect() looks at the first bytes: a stream
        // without the gzip magic would otherwise be read as it stands.
        if (gzdirect(in))
            result->error = "the archive is not gzip-compressed";
        else
            ok = TarExtraction(in, staging, limits).run(result);
        if (gzclose(in) != Z_OK && ok) {
            ok = false;
            result->error = "the archive's gzip stream is damaged";
        }
        return ok;
    });
}

ExtractResult extractZip(const std::string& archivePath, const std::string& targetDir, const ArchiveLimits& limits)
{
    return extractWith(archivePath, targetDir, [&](int fd, const fs::path& staging, ExtractResult* result) {
        struct stat info;
        bool ok = false;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            result->error = "the archive is not a regular file";
        else
            ok = ZipExtraction(fd, std::uint64_t(info.st_size), staging, limits).run(result);
        ::close(fd);
        return ok;
    });
}

}  // namespace zav::platform
