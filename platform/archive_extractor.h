#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zav::platform {

// The product's one archive extractor: a gzip-compressed tar archive
// (POSIX ustar or the GNU/old variant of the same header) or a zip archive
// (stored or deflated entries; layout in archive_extractor.cpp) is unpacked
// in process, without a shell, an external tar or unzip.
//
// Header block (512 bytes, numbers as NUL/space-terminated octal text):
//   +0   name[100]   +100 mode[8]   +108 uid[8]   +116 gid[8]
//   +124 size[12]    +136 mtime[12] +148 chksum[8] +156 typeflag
//   +157 linkname[100]  +257 magic[6] ("ustar")  +263 version[2]
//   +345 prefix[155] (ustar: the name is prefix + "/" + name)
// The data follows in 512-byte blocks; two zero blocks end the archive.
//
// Trust rule: nothing in the archive is trusted. Only regular files ('0',
// NUL; zip: no Unix file type or a regular one) and folders ('5'; zip: a
// name ending in "/" or a folder type) with relative names are accepted; an absolute name,
// a ".." component, a link, a device, a FIFO, an extension header, a bad
// checksum, a duplicate name or a size beyond the limits fails the whole
// extraction. Everything is written into a fresh temporary folder beside the
// target; only a complete extraction is moved into place (an existing
// target is replaced), so a failure leaves the target as it was. Files are
// created 0644 and folders 0755 whatever the archive says.
struct ArchiveLimits {
    std::uint64_t maxFileBytes = 64ull * 1024 * 1024;    // one file's data
    std::uint64_t maxTotalBytes = 256ull * 1024 * 1024;  // all files' data
    std::size_t maxEntries = 4096;                       // files and folders
};

struct ExtractResult {
    bool ok = false;
    std::string error;  // why it failed; empty on success
    std::size_t entries = 0;
    std::uint64_t bytes = 0;  // file data written
};

// Unpacks the .tar.gz at archivePath into targetDir (created or replaced).
ExtractResult extractTarGz(const std::string& archivePath, const std::string& targetDir,
                           const ArchiveLimits& limits = ArchiveLimits());
// The same for a .zip; encrypted, zip64 and multi-disk archives, and entries
// whose data does not inflate to their declared size and CRC-32, fail too.
ExtractResult extractZip(const std::string& archivePath, const std::string& targetDir,
                         const ArchiveLimits& limits = ArchiveLimits());

// The checks on one entry name, exposed for tests: true and the cleaned
// relative name ("./" parts and a trailing "/" dropped) when it is safe.
bool cleanArchiveEntryName(const std::string& name, std::string* cleaned);

}  // namespace zav::platform
