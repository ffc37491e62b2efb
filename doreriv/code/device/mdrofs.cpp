/*
 * Provides a read-only drive device over an image read through the mfcRofs reader. File and
 * directory handles are the reader's own pointers, and rofsPath strips the drive prefix before
 * each lookup. Each device keeps a RofsCell in pData with the area index and a reader that
 * reader() creates on first use and mdRofs_destroy releases. Operations that would change the
 * image return 0 or -1 and do nothing. Lookups turn the reader's entries into the framework's
 * directory records through fileInfo and dirInfo.
 */
#include "doreriv/code/device/mdrofs.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcrofs.h"

#include <cstring>

namespace {

// The device's own data: the area and its reader, loaded on first use.
struct RofsCell {
    // The area passed to mfcRofs_create when the reader is first needed.
    int32_t nAreaIndex;
    // Null until reader() first succeeds in creating it.
    MD_ROFS* pRofs;
};

MD_ROFS* reader(MD_DRIVE_DEVICE* dev)
{
    auto* cell = static_cast<RofsCell*>(dev->pData);
    // Creates the reader lazily. When creation fails the cell stays null, reader() returns null,
    // and the next call tries again.
    if (!cell->pRofs)
        cell->pRofs = mfcRofs_create(cell->nAreaIndex);
    return cell->pRofs;
}

// The text after the first ':' ("C:/a/b" -> "/a/b").
const MD_WCHAR* rofsPath(const MD_WCHAR* path)
{
    // With no ':' the path is returned unchanged, and a null path yields null.
    for (const MD_WCHAR* p = path; p && *p; ++p)
        if (*p == u':')
            return p + 1;
    return path;
}

bool isDrivePath(const MD_WCHAR* path)
{
    // True only for exactly a letter followed by ':', such as "C:".
    return path && path[0] && path[1] == u':' && path[2] == 0;
}

// Attributes from the file entry's flag word: bit 30 read-only; bits 31,
// 29, 28 and 27 carried as 0x00800000, 0x00200000, 0x00100000, 0x00080000.
uint32_t fileAttributes(uint32_t flags)
{
    // Flags 0x40000000 give kFileAttrFile plus kFileAttrReadOnly; flags 0x88000000 give
    // kFileAttrFile plus 0x00800000 and 0x00080000.
    uint32_t a = kFileAttrFile;
    a |= (flags & (1u << 30)) ? kFileAttrReadOnly : 0;
    a |= (flags & (1u << 31)) ? 0x00800000u : 0;
    a |= (flags & (1u << 29)) ? 0x00200000u : 0;
    a |= (flags & (1u << 28)) ? 0x00100000u : 0;
    a |= (flags & (1u << 27)) ? 0x00080000u : 0;
    return a;
}

void fileInfo(MD_ROFS* r, const MD_ROFS_FILE_ENTRY* e, MD_DIR_ENTRY* out)
{
    std::memset(out, 0, sizeof(*out));
    out->nKind = kElemFile;
    mfcRofs_copyName(r, e->nNameOffset, out->info.szName, kFilePathUnits);
    out->info.nAttributes = fileAttributes(e->nFlags);
    // The image holds no times, so both times are reported as unknown.
    out->info.nTime1 = out->info.nTime2 = kFileTimeUnknown;
    out->info.nSize = e->nSize;
}

void dirInfo(MD_ROFS* r, const MD_ROFS_DIR_ENTRY* e, MD_DIR_ENTRY* out)
{
    // The memset leaves a directory's size and second time at zero.
    std::memset(out, 0, sizeof(*out));
    out->nKind = kElemDirectory;
    mfcRofs_copyName(r, e->nNameOffset, out->info.szName, kFilePathUnits);
    out->info.nAttributes = kFileAttrDirectory;
    out->info.nTime1 = kFileTimeUnknown;
}

intptr_t rofsCreate(MD_DRIVE_DEVICE*, const MD_WCHAR*, uint32_t, int32_t)
{
    return 0;
}

intptr_t rofsOpen(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, int32_t mode)
{
    MD_ROFS* r = reader(dev);
    // Only read mode can open a file, and the reader's file pointer itself becomes the handle.
    if (!r || mode != kFileModeRead)
        return 0;
    return reinterpret_cast<intptr_t>(mfcRofs_openFile(r, rofsPath(path)));
}

int rofsClose(MD_DRIVE_DEVICE* dev, intptr_t file)
{
    return mfcRofs_closeFile(reader(dev), reinterpret_cast<MD_ROFS_FILE*>(file));
}

int32_t rofsSeek(MD_DRIVE_DEVICE* dev, intptr_t file, int32_t offset, int32_t origin)
{
    return mfcRofs_seek(reader(dev), reinterpret_cast<MD_ROFS_FILE*>(file), offset, origin);
}

int32_t rofsTell(MD_DRIVE_DEVICE* dev, intptr_t file)
{
    return mfcRofs_tell(reader(dev), reinterpret_cast<MD_ROFS_FILE*>(file));
}

int32_t rofsRead(MD_DRIVE_DEVICE* dev, intptr_t file, void* buf, int32_t count)
{
    return mfcRofs_read(reader(dev), reinterpret_cast<MD_ROFS_FILE*>(file), buf, count);
}

int32_t rofsWrite(MD_DRIVE_DEVICE*, intptr_t, const void*, int32_t)
{
    return -1;
}

int rofsRefuseFile(MD_DRIVE_DEVICE*, intptr_t)
{
    return 0;
}

int rofsTruncate(MD_DRIVE_DEVICE*, intptr_t, int32_t)
{
    return 0;
}

int rofsGetState(MD_DRIVE_DEVICE* dev, intptr_t file, MD_ELEM_INFO* info)
{
    MD_ROFS* r = reader(dev);
    const MD_ROFS_FILE_ENTRY* e = mfcRofs_getFileEntry(r, reinterpret_cast<MD_ROFS_FILE*>(file));
    if (!e)
        return 0;
    MD_DIR_ENTRY entry{};
    fileInfo(r, e, &entry);
    *info = entry.info;
    return 1;
}

intptr_t rofsNativeHandle(MD_DRIVE_DEVICE*, intptr_t file)
{
    // The handle is already the reader's pointer, so it is returned as it is.
    return file;
}

intptr_t rofsGetAddress(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    MD_ROFS* r = reader(dev);
    const MD_ROFS_FILE_ENTRY* e = r ? mfcRofs_findFile(r, rofsPath(path)) : nullptr;
    // The address is the entry's data offset in the image, or -1 when there is no reader or no
    // such file.
    return e ? static_cast<intptr_t>(e->nDataOffset) : -1;
}

// Copying out of the image changes nothing in it; a copy into the image
// fails at the create.
int rofsCopy(MD_DRIVE_DEVICE* dev, MD_DRIVE_DEVICE* dst, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath)
{
    return mfcFileSys_copyBetweenDevices(dev, dst, srcPath, dstPath);
}

int rofsRefusePair(MD_DRIVE_DEVICE*, const MD_WCHAR*, const MD_WCHAR*)
{
    return 0;
}

int rofsRefusePath(MD_DRIVE_DEVICE*, const MD_WCHAR*)
{
    return 0;
}

int rofsResize(MD_DRIVE_DEVICE*, const MD_WCHAR*, int32_t)
{
    return 0;
}

int rofsSetAttribute(MD_DRIVE_DEVICE*, const MD_WCHAR*, uint32_t)
{
    return 0;
}

int rofsGetInfo(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, MD_DIR_ENTRY* out)
{
    if (isDrivePath(path)) {
        return mfcFileSys_driveInfo(dev, path, out);
    }
    MD_ROFS* r = reader(dev);
    if (!r)
        return 0;
    // Directories are looked up before files, so a name that exists as both is reported as a
    // directory.
    if (const MD_ROFS_DIR_ENTRY* d = mfcRofs_findDir(r, rofsPath(path))) {
        dirInfo(r, d, out);
        return 1;
    }
    if (const MD_ROFS_FILE_ENTRY* f = mfcRofs_findFile(r, rofsPath(path))) {
        fileInfo(r, f, out);
        return 1;
    }
    return 0;
}

int rofsIsDirectory(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    MD_ROFS* r = reader(dev);
    return (r && mfcRofs_findDir(r, rofsPath(path))) ? 1 : 0;
}

intptr_t rofsOpenDir(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    MD_ROFS* r = reader(dev);
    return r ? reinterpret_cast<intptr_t>(mfcRofs_openDir(r, rofsPath(path))) : 0;
}

int rofsCloseDir(MD_DRIVE_DEVICE* dev, intptr_t dir)
{
    return mfcRofs_closeDir(reader(dev), reinterpret_cast<MD_ROFS_DIR*>(dir));
}

int32_t rofsReadDir(MD_DRIVE_DEVICE* dev, intptr_t dir, MD_DIR_ENTRY* entries, int32_t count)
{
    MD_ROFS* r = reader(dev);
    int32_t n = 0;
    for (; n < count; ++n) {
        MD_ROFS_DIR_ITEM item{};
        // Reads one item per call so that each lands directly in entries[n]. On a reader error -1
        // is returned, even when some entries were already filled.
        int32_t got = mfcRofs_readDir(r, reinterpret_cast<MD_ROFS_DIR*>(dir), &item, 1);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (item.nKind == kRofsItemDir)
            dirInfo(r, static_cast<const MD_ROFS_DIR_ENTRY*>(item.pEntry), &entries[n]);
        else
            fileInfo(r, static_cast<const MD_ROFS_FILE_ENTRY*>(item.pEntry), &entries[n]);
    }
    return n;
}

int rofsCollectGarbage(MD_DRIVE_DEVICE*, const MD_WCHAR*, int32_t)
{
    return 0;
}

int32_t rofsCountFiles(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    MD_ROFS* r = reader(dev);
    return r ? mfcRofs_countFiles(r, rofsPath(path)) : -1;
}

int32_t rofsCountDirs(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path)
{
    MD_ROFS* r = reader(dev);
    return r ? mfcRofs_countDirs(r, rofsPath(path)) : -1;
}

int32_t rofsDriveSpace(MD_DRIVE_DEVICE* dev, int32_t kind, int32_t* unit)
{
    *unit = 0;
    // *unit stays 0 for every kind. Kinds 0 and 3 both report the image size from the reader.
    switch (kind) {
    case 0:
    case 3: {
        MD_ROFS* r = reader(dev);
        return r ? mfcRofs_getSize(r) : -1;
    }
    case 1:
    case 2:
    case 4:
    case 5:
        return 0;
    default:
        return -1;
    }
}

int rofsControl(MD_DRIVE_DEVICE*, intptr_t)
{
    return 0;
}

// A positional initializer in MD_DRIVE_DEVICE's field order. rofsRefusePath and rofsRefusePair
// fill every path or pair slot that would change the image.
const MD_DRIVE_DEVICE kRofsTemplate = {
    rofsCreate,
    rofsOpen,
    rofsClose,
    rofsSeek,
    rofsTell,
    rofsRead,
    rofsWrite,
    rofsTruncate,
    rofsGetState,
    rofsNativeHandle,
    rofsGetAddress,
    rofsCopy,
    rofsRefusePair,
    rofsRefusePath,
    rofsResize,
    rofsSetAttribute,
    rofsGetInfo,
    rofsIsDirectory,
    rofsOpenDir,
    rofsCloseDir,
    rofsReadDir,
    rofsRefusePath,
    rofsRefusePair,
    rofsRefusePath,
    rofsCollectGarbage,
    rofsCountFiles,
    rofsCountDirs,
    rofsDriveSpace,
    rofsControl,
    rofsRefuseFile,
    0,
    nullptr,
    nullptr,
};

}  // namespace

MD_DRIVE_DEVICE* mdRofs_create(int32_t nDriveIndex, int32_t nAreaIndex)
{
    auto* dev = static_cast<MD_DRIVE_DEVICE*>(mfcKernel_alloc(sizeof(MD_DRIVE_DEVICE)));
    // The device record and the cell are allocated separately. If either allocation fails, both
    // pointers are passed to free and nullptr is returned. The reader is not created here.
    auto* cell = static_cast<RofsCell*>(mfcKernel_alloc(sizeof(RofsCell)));
    if (!dev || !cell) {
        mfcKernel_free(dev);
        mfcKernel_free(cell);
        return nullptr;
    }
    *dev = kRofsTemplate;
    dev->nDriveIndex = nDriveIndex;
    cell->nAreaIndex = nAreaIndex;
    cell->pRofs = nullptr;
    dev->pData = cell;
    return dev;
}

void mdRofs_destroy(MD_DRIVE_DEVICE* pDevice)
{
    // A null device is ignored. The reader is released only if reader() ever made one, then the
    // cell and the record are freed.
    if (!pDevice)
        return;
    auto* cell = static_cast<RofsCell*>(pDevice->pData);
    if (cell && cell->pRofs)
        mfcRofs_destroy(cell->pRofs);
    mfcKernel_free(cell);
    mfcKernel_free(pDevice);
}
