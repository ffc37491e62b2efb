/*
 * Turns in-memory lists of directories and files into one ROFS byte image. build() first sizes the
 * fixed area (a 48-byte header, 16 bytes per directory, 32 per file) to find where names start,
 * and appends each name as UTF-16 low byte first with a two-byte zero. It then writes the header
 * counts and offsets and each directory and file entry, and finally appends file contents one
 * after another from the end of the name area. Every integer is a little-endian 32-bit value
 * written by put32.
 */
#pragma once

// A small ROFS image writer for tests and fuzz seeds: directories and files
// in table order, names after the entries, file contents after the table
// area. Layout as documented in doreriv/code/source/mfcrofs.h.

#include <cstdint>
#include <string>
#include <vector>

namespace kelp::test {

struct RofsImageWriter {
    struct Dir {
        uint32_t id;
        uint32_t parent;
        std::u16string name;
    };
    struct File {
        uint32_t parent;
        std::u16string name;
        std::string data;
        uint32_t flags = 0;
    };
    // The root has id 1 and parent 0; its empty name still takes two zero bytes in the name area.
    std::vector<Dir> dirs{{1, 0, u""}};  // the root
    std::vector<File> files;

    // The vector grows only when it is shorter than at + 4, which also lets tests write into an
    // image they have cut short.
    static void put32(std::vector<uint8_t>& image, size_t at, uint32_t v)
    {
        if (image.size() < at + 4)
            image.resize(at + 4);
        for (int i = 0; i < 4; ++i)
            image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t> build() const
    {
        constexpr uint32_t kHeader = 48;
        // For the root alone and no files, this is 48 + 16 = 64; the root's empty name then sits
        // at 64, and the table ends at 66.
        uint32_t namesAt = kHeader + 16 * static_cast<uint32_t>(dirs.size()) + 32 * static_cast<uint32_t>(files.size());
        std::vector<uint8_t> names;
        auto addName = [&](const std::u16string& name) {
            // The returned value is the name's absolute offset in the image, not its position
            // inside names.
            uint32_t at = namesAt + static_cast<uint32_t>(names.size());
            for (char16_t c : name) {
                names.push_back(static_cast<uint8_t>(c));
                names.push_back(static_cast<uint8_t>(c >> 8));
            }
            names.push_back(0);
            names.push_back(0);
            return at;
        };
        std::vector<uint32_t> dirNames, fileNames;
        for (const Dir& d : dirs)
            dirNames.push_back(addName(d.name));
        for (const File& f : files)
            fileNames.push_back(addName(f.name));
        uint32_t tableEnd = namesAt + static_cast<uint32_t>(names.size());

        std::vector<uint8_t> image(tableEnd, 0);
        image[0] = 'R';
        image[1] = 'O';
        image[2] = 'F';
        image[3] = 'S';
        // Header offsets 24, 28, 32 and 44 receive the directory count, the file count, 48 (where
        // directory entries begin) and the end of the name area; all other header bytes stay zero.
        put32(image, 24, static_cast<uint32_t>(dirs.size()));
        put32(image, 28, static_cast<uint32_t>(files.size()));
        put32(image, 32, kHeader);
        put32(image, 44, tableEnd);
        for (size_t i = 0; i < dirs.size(); ++i) {
            size_t at = kHeader + 16 * i;
            put32(image, at, dirs[i].id);
            put32(image, at + 4, dirs[i].parent);
            put32(image, at + 8, dirNames[i]);
        }
        size_t filesAt = kHeader + 16 * dirs.size();
        uint32_t dataAt = tableEnd;
        for (size_t i = 0; i < files.size(); ++i) {
            size_t at = filesAt + 32 * i;
            // Bytes 0-3 of each file entry stay zero, and offsets 8 and 12 both receive the name
            // offset.
            put32(image, at + 4, files[i].parent);
            put32(image, at + 8, fileNames[i]);
            put32(image, at + 12, fileNames[i]);
            put32(image, at + 16, files[i].flags);
            // Data offsets accumulate. For example, with sizes 120 and 3, the first file's data
            // starts at tableEnd and the second at tableEnd + 120; an empty file records the
            // running offset with size 0.
            put32(image, at + 20, dataAt);
            put32(image, at + 24, static_cast<uint32_t>(files[i].data.size()));
            dataAt += static_cast<uint32_t>(files[i].data.size());
        }
        // Names are copied into the zeroed table area, and file data is appended in entry order,
        // so each data offset written above points at its own bytes.
        std::copy(names.begin(), names.end(), image.begin() + namesAt);
        for (const File& f : files)
            image.insert(image.end(), f.data.begin(), f.data.end());
        return image;
    }
};

}  // namespace kelp::test
