#include "platform/archive_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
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

class Extraction {
public:
    Extraction(gzFile in, const fs::path& root, const ArchiveLimits& limits) : m_in(in), m_root(root), m_limits(limits)
    {}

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
                return fail(result, "data after an end-of-archive block");
            if (!entry(block, result))
                return false;
        }
        result->entries = m_names.size();
        result->bytes = m_totalBytes;
        return true;
    }

private:
    bool fail(ExtractResult* result, const std::string& why)
    {
        result->error = why;
        return false;
    }

    bool entry(const Block& block, ExtractResult* result)
    {
        if (!checksumMatches(block))
            return fail(result, "header checksum mismatch");
        const std::string rawName = entryName(block);
        std::string name;
        if (!cleanArchiveEntryName(rawName, &name))
            return fail(result, "unsafe entry name: " + rawName);
        const char type = char(block[kTypeOffset]);
        if (type != kTypeRegular && type != kTypeRegularOld && type != kTypeDirectory)
            return fail(result, std::string("entry of a refused kind '") + (type ? type : '0') + "': " + rawName);
        std::uint64_t size = 0;
        if (!parseOctal(block.data() + kSizeOffset, kSizeBytes, &size))
            return fail(result, "bad size field: " + rawName);
        if (!m_names.insert(name).second)
            return fail(result, "duplicate entry: " + name);
        if (m_names.size() > m_limits.maxEntries)
            return fail(result, "too many entries");
        if (type == kTypeDirectory) {
            if (size != 0)
                return fail(result, "folder entry with data: " + name);
            return makeFolders(name, result);
        }
        if (size > m_limits.maxFileBytes)
            return fail(result, "file too large: " + name);
        if (size > m_limits.maxTotalBytes - m_totalBytes)
            return fail(result, "archive content too large");
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos && !makeFolders(name.substr(0, slash), result))
            return false;
        return writeFile(name, size, result);
    }

    // Creates the folders of a relative path one component at a time; an
    // existing component must be a real folder made by this extraction.
    bool makeFolders(const std::string& relative, ExtractResult* result)
    {
        fs::path current = m_root;
        for (const fs::path& part : fs::path(relative)) {
            current /= part;
            struct stat info;
            if (::lstat(current.c_str(), &info) == 0) {
                if (!S_ISDIR(info.st_mode))
                    return fail(result, "a file stands where a folder belongs: " + relative);
                continue;
            }
            if (::mkdir(current.c_str(), 0755) != 0)
                return fail(result, "cannot create folder " + relative + ": " + std::strerror(errno));
            m_names.insert(fs::relative(current, m_root).string());
            if (m_names.size() > m_limits.maxEntries)
                return fail(result, "too many entries");
        }
        return true;
    }

    bool writeFile(const std::string& name, std::uint64_t size, ExtractResult* result)
    {
        const fs::path path = m_root / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return fail(result, "cannot create " + name + ": " + std::strerror(errno));
        std::vector<unsigned char> buffer(64 * 1024);
        std::uint64_t left = size;
        bool ok = true;
        while (ok && left > 0) {
            const unsigned step = unsigned(left < buffer.size() ? left : buffer.size());
            if (gzread(m_in, buffer.data(), step) != int(step)) {
                ok = fail(result, "the archive ends inside " + name);
                break;
            }
            std::size_t written = 0;
            while (written < step) {
                const ssize_t n = ::write(fd, buffer.data() + written, step - written);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ok = fail(result, "cannot write " + name + ": " + std::strerror(errno));
                    break;
                }
                written += std::size_t(n);
            }
            left -= step;
        }
        if (ok && ::fsync(fd) != 0)
            ok = fail(result, "cannot flush " + name);
        if (::close(fd) != 0 && ok)
            ok = fail(result, "cannot close " + name);
        if (!ok)
            return false;
        m_totalBytes += size;
        const std::uint64_t padding = (kTarBlock - size % kTarBlock) % kTarBlock;
        return skipBytes(m_in, padding, &result->error);
    }

    gzFile m_in;
    fs::path m_root;
    ArchiveLimits m_limits;
    std::set<std::string> m_names;
    std::uint64_t m_totalBytes = 0;
};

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
    gzFile in = gzdopen(fd, "rb");
    if (!in) {
        ::close(fd);
        result.error = "cannot read " + archivePath;
        return result;
    }
    gzbuffer(in, 64 * 1024);

    std::string pattern = (parent / ("." + cleanTarget.filename().string() + ".partXXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        gzclose(in);
        result.error = "cannot create a temporary folder: " + std::string(std::strerror(errno));
        return result;
    }
    const fs::path staging = pattern;

    bool ok = false;
    // Right after opening, gzdirect() looks at the first bytes: a stream
    // without the gzip magic would otherwise be read as it stands.
    if (gzdirect(in))
        result.error = "the archive is not gzip-compressed";
    else
        ok = Extraction(in, staging, limits).run(&result);
    if (gzclose(in) != Z_OK && ok) {
        ok = false;
        result.error = "the archive's gzip stream is damaged";
    }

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

}  // namespace zav::platform
