#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zav::platform {

// The product's one archive extractor: a gzip-compressed tar archive or a
// zip archive is unpacked in process, without a shell, an external tar or
// unzip. libarchive reads the formats (tar: ustar, GNU and pax headers behind
// exactly one gzip layer; zip: through its central directory, whose sizes
// and CRC-32 values the local headers must repeat, with each entry's data
// checked against its CRC-32); this file decides what may land.
//
// Trust rule: nothing in the archive is trusted. Only regular files and
// folders with relative names are accepted; an absolute name, a ".."
// component (or a backslash in a zip name), a hard or symbolic link, a
// device, a FIFO, a socket, a sparse or encrypted entry, a duplicate name, a
// size beyond the limits, data longer or shorter than the entry declares, or
// any damage the library reports fails the whole extraction. A zip's own
// headers are read before the library reads it, since the library reports a
// FIFO entry of a zip as a regular file. A zip without entries (or a file
// without a byte) is refused as "empty archive", one that has lost its end as
// "damaged archive", anything else the zip reader does not take as "not a
// zip archive". Everything is written into a fresh temporary folder beside
// the target; only a complete extraction is moved into place (an existing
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
// The same for a .zip.
ExtractResult extractZip(const std::string& archivePath, const std::string& targetDir,
                         const ArchiveLimits& limits = ArchiveLimits());

// The checks on one entry name, exposed for tests: true and the cleaned
// relative name ("./" parts and a trailing "/" dropped) when it is safe.
bool cleanArchiveEntryName(const std::string& name, std::string* cleaned);

}  // namespace zav::platform
