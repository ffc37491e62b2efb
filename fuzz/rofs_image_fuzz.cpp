// Fuzz target: the ROFS image reader. The input is the whole ROFS area. An
// image that loads is walked completely: every directory is listed, every
// file opened, read to its end in odd-sized pieces and sought around, and
// the counts are asked for, so every entry the loader accepted is used.
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcrofs.h"
#include "fake_hooks.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMaxDepth = 24;

void walk(MD_ROFS* rofs, const std::u16string& dir, int depth)
{
    if (depth > kMaxDepth)
        return;
    mfcRofs_countDirs(rofs, dir.c_str());
    mfcRofs_countFiles(rofs, dir.c_str());
    MD_ROFS_DIR* d = mfcRofs_openDir(rofs, dir.c_str());
    if (!d)
        return;
    MD_ROFS_DIR_ITEM items[3];
    for (int32_t n; (n = mfcRofs_readDir(rofs, d, items, 3)) > 0;) {
        for (int32_t i = 0; i < n; ++i) {
            const bool isDir = items[i].nKind == kRofsItemDir;
            const uint32_t nameOffset = isDir ? static_cast<const MD_ROFS_DIR_ENTRY*>(items[i].pEntry)->nNameOffset
                                              : static_cast<const MD_ROFS_FILE_ENTRY*>(items[i].pEntry)->nNameOffset;
            MD_WCHAR name[300];
            int32_t units = mfcRofs_copyName(rofs, nameOffset, name, 300);
            std::u16string path = dir + std::u16string(name, static_cast<size_t>(units));
            if (isDir) {
                walk(rofs, path + u"/", depth + 1);
                continue;
            }
            const MD_ROFS_FILE_ENTRY* entry = mfcRofs_findFile(rofs, path.c_str());
            MD_ROFS_FILE* f = mfcRofs_openFile(rofs, path.c_str());
            if (!f)
                continue;
            char buf[97];
            int32_t total = 0;
            for (int32_t got; (got = mfcRofs_read(rofs, f, buf, sizeof(buf))) > 0;)
                total += got;
            // Reading what the entry promised must give exactly its size.
            const MD_ROFS_FILE_ENTRY* opened = mfcRofs_getFileEntry(rofs, f);
            if (opened && entry == opened && static_cast<uint32_t>(total) != opened->nSize)
                std::abort();
            mfcRofs_seek(rofs, f, -3, 2);
            mfcRofs_read(rofs, f, buf, 7);
            mfcRofs_seek(rofs, f, -1, 0);
            mfcRofs_closeFile(rofs, f);
        }
    }
    mfcRofs_closeDir(rofs, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = [] {
        kelp::fake::reset();
        mfcKernel_init();
        return true;
    }();
    (void)started;
    kelp::fake::Hooks& hooks = kelp::fake::hooks();
    hooks.logLines.clear();
    hooks.logLevels.clear();
    hooks.rofsPresent = true;
    hooks.rofsImage.assign(data, data + size);
    MD_ROFS* rofs = mfcRofs_create(0);
    if (!rofs)
        return 0;
    walk(rofs, u"/", 0);
    mfcRofs_findDir(rofs, u"/a/");
    mfcRofs_findFile(rofs, u"/a/b.txt");
    mfcRofs_destroy(rofs);
    return 0;
}
