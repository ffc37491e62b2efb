/*
 * Two parts share this file: a drive table filled once from the platform's drive list, and a
 * reader for read-only file-system images kept in platform memory areas. mfcRofs_create reads an
 * image's header and tables into memory and checks every entry once, so later lookups and reads
 * stay inside the area. Paths are slash-separated 16-bit strings, resolved one directory id at a
 * time. File and directory handles come from two global fixed pools shared by every image, and
 * each handle is linked into its own image's list, which is how every call checks a handle.
 * mfcRofs_init must run before any handle is opened, and mfcRofs_destroy releases all the handles
 * still open on an image.
 */
#include "doreriv/code/source/mfcrofs.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"

#include <algorithm>
#include <cstring>

// ---- Drive table -------------------------------------------------------------

namespace {
constexpr int kMaxDrives = 8;
MD_DRIVE g_drives[kMaxDrives];
int32_t g_driveCount;
}  // namespace

void mfcDrive_init()
{
    g_driveCount = 0;
    int count = mpFile_getDriveCount();
    // A drive whose info query fails is skipped, so table positions need not match platform
    // indexes, and platform drives past the eighth are dropped.
    for (int i = 0; i < count && g_driveCount < kMaxDrives; ++i) {
        MD_DRIVE_INFO info{};
        if (!mpFile_getDriveInfo(i, &info))
            continue;
        MD_DRIVE& d = g_drives[g_driveCount++];
        d.nAttributes = info.nAttributes;
        d.nCapacityKiB = info.nCapacityKiB;
        // Only the first byte of the name is kept, widened through unsigned char so bytes of 0x80
        // and above do not sign-extend.
        d.szName[0] = static_cast<MD_WCHAR>(static_cast<unsigned char>(info.szName[0]));
        d.szName[1] = 0;
        d.pDevice = info.pDevice;
        if (d.pDevice)
            d.pDevice->pcszRootPath = info.pcszRootPath;
    }
}

void mfcDrive_term()
{
    g_driveCount = 0;
}

int32_t mfcDrive_count()
{
    return g_driveCount;
}

const MD_DRIVE* mfcDrive_next(const MD_DRIVE* pDrive)
{
    if (!pDrive)
        return g_driveCount ? &g_drives[0] : nullptr;
    // A pointer that is not one of the filled slots ends the walk instead of indexing past the
    // table.
    if (pDrive < g_drives || pDrive >= g_drives + g_driveCount)
        return nullptr;
    int32_t index = static_cast<int32_t>(pDrive - g_drives) + 1;
    return index < g_driveCount ? &g_drives[index] : nullptr;
}

// ---- ROFS reader ---------------------------------------------------------------

namespace {
const char kSourceModule[] = "mfcrofs";

// The pools are global, so at most 16 files and 4 directories can be open at once across all
// images together.
constexpr uint32_t kFilePoolSize = 16;
constexpr uint32_t kDirPoolSize = 4;
}  // namespace

struct MD_ROFS_FILE {
    MD_OBJ_NODE link;  // node of the image's open-file list
    // Points into the image's pFiles array, so it stays valid until that image is destroyed.
    const MD_ROFS_FILE_ENTRY* pEntry;
    // May exceed the entry size after a seek; mfcRofs_read refuses such a position.
    int32_t nPosition;
};

struct MD_ROFS_DIR {
    MD_OBJ_NODE link;  // node of the image's open-directory list
    int32_t nDirCount;
    // Child lists copied when the directory is opened; nReadPosition walks the directories first,
    // then continues into ppFiles.
    const MD_ROFS_DIR_ENTRY** ppDirs;
    int32_t nFileCount;
    const MD_ROFS_FILE_ENTRY** ppFiles;
    int32_t nReadPosition;
};

struct MD_ROFS {
    int32_t nAreaId;
    uint32_t nAreaSize;
    // Raw copy of the first 48 bytes; the counts and table bounds are decoded from it.
    uint8_t header[kRofsHeaderBytes];
    uint8_t* pTables;  // the table area as read from offset 48
    uint32_t nTableBytes;
    uint32_t nDirCount;
    uint32_t nFileCount;
    MD_ROFS_DIR_ENTRY* pDirs;
    MD_ROFS_FILE_ENTRY* pFiles;
    MD_OBJ_LINK files;
    MD_OBJ_LINK dirs;
};

namespace {
MD_ROFS_FILE g_fileStatic[kFilePoolSize];
MD_OBJ_POOL g_filePool;
MD_ROFS_DIR g_dirStatic[kDirPoolSize];
MD_OBJ_POOL g_dirPool;

uint32_t le32(const uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, so a byte of 0x80 or more is not
    // shifted into the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Name offsets are area offsets; the table area starts at area offset 48.
// Checks that the name lies in the table area and ends there.
bool nameFits(const MD_ROFS* r, uint32_t nameOffset)
{
    if (nameOffset < kRofsHeaderBytes)
        return false;
    uint64_t at = static_cast<uint64_t>(nameOffset) - kRofsHeaderBytes;
    // Scans two bytes at a time from the name's start for a 0x0000 unit. For example, with 10
    // table bytes and name offset 56, only the unit at bytes 8 and 9 can end the name.
    for (; at + 1 < r->nTableBytes; at += 2)
        if (r->pTables[at] == 0 && r->pTables[at + 1] == 0)
            return true;
    return false;
}

MD_WCHAR nameUnit(const MD_ROFS* r, uint32_t nameOffset, uint32_t index)
{
    // No bounds check: callers reach only offsets that passed nameFits, and units up to its
    // terminator.
    const uint8_t* p = r->pTables + (nameOffset - kRofsHeaderBytes) + 2 * index;
    return static_cast<MD_WCHAR>(p[0] | p[1] << 8);
}

// Equal names; the image name is known to be terminated inside the tables.
bool nameEquals(const MD_ROFS* r, uint32_t nameOffset, const MD_WCHAR* name, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (nameUnit(r, nameOffset, static_cast<uint32_t>(i)) != name[i] || name[i] == 0)
            return false;
    // The image name must end exactly here. For example, "ab" against an image name "abc" matches
    // two units, then finds 'c' rather than 0 and fails.
    return nameUnit(r, nameOffset, static_cast<uint32_t>(length)) == 0;
}

bool readArea(const MD_ROFS* r, void* buf, uint32_t offset, uint32_t size)
{
    if (size == 0)
        return true;
    // Summed in 64 bits so that offset + size cannot wrap past the area end; a short platform read
    // also counts as failure.
    if (static_cast<uint64_t>(offset) + size > r->nAreaSize)
        return false;
    return mpFile_readRofs(r->nAreaId, buf, offset, size) == static_cast<int>(size);
}

// Unique directory ids, with id 1 for the root and only the root without a
// parent, make the directories one tree: every walk down from the root
// meets each directory once.
bool directoryIdsUnique(const MD_ROFS* r)
{
    if (r->nDirCount < 2)
        return true;
    auto* ids = static_cast<uint32_t*>(mfcKernel_alloc(sizeof(uint32_t) * r->nDirCount));
    // An allocation failure is treated like a bad image, so mfcRofs_create fails rather than
    // skipping the check.
    if (!ids)
        return false;
    for (uint32_t i = 0; i < r->nDirCount; ++i)
        ids[i] = r->pDirs[i].nId;
    std::sort(ids, ids + r->nDirCount);
    bool unique = std::adjacent_find(ids, ids + r->nDirCount) == ids + r->nDirCount;
    mfcKernel_free(ids);
    return unique;
}

// Loads and checks the tables. Every entry the rest of the module touches is
// checked here once.
bool loadTables(MD_ROFS* r)
{
    // Every image must begin with the four bytes "ROFS".
    if (!readArea(r, r->header, 0, kRofsHeaderBytes) || std::memcmp(r->header, "ROFS", 4) != 0)
        return false;
    r->nDirCount = le32(r->header + kRofsOffsetDirCount);
    r->nFileCount = le32(r->header + kRofsOffsetFileCount);
    uint32_t start = le32(r->header + kRofsOffsetTableStart);
    uint32_t end = le32(r->header + kRofsOffsetTableEnd);
    if (end < start)
        return false;
    // Only the difference end - start is used; the tables are always read from area offset 48,
    // whatever start holds.
    r->nTableBytes = end - start;
    if (static_cast<uint64_t>(kRofsHeaderBytes) + r->nTableBytes > r->nAreaSize)
        return false;
    // Computed in 64 bits so that huge counts cannot wrap. For example, 3 directories and 5 files
    // need 3*16 + 5*32 = 208 table bytes.
    uint64_t entryBytes = static_cast<uint64_t>(r->nDirCount) * kRofsDirEntryBytes +
                          static_cast<uint64_t>(r->nFileCount) * kRofsFileEntryBytes;
    if (entryBytes > r->nTableBytes)
        return false;
    // Allocates at least one unit even for empty tables, so a null result can mean only allocation
    // failure.
    r->pTables = static_cast<uint8_t*>(mfcKernel_alloc(r->nTableBytes ? r->nTableBytes : 1));
    r->pDirs = static_cast<MD_ROFS_DIR_ENTRY*>(mfcKernel_alloc(sizeof(MD_ROFS_DIR_ENTRY) * (r->nDirCount + 1)));
    r->pFiles = static_cast<MD_ROFS_FILE_ENTRY*>(mfcKernel_alloc(sizeof(MD_ROFS_FILE_ENTRY) * (r->nFileCount + 1)));
    // On failure, the caller's freeImage releases whatever was allocated, since r was zeroed
    // first.
    if (!r->pTables || !r->pDirs || !r->pFiles)
        return false;
    if (!readArea(r, r->pTables, kRofsHeaderBytes, r->nTableBytes))
        return false;
    // p walks the directory entries and then runs straight on into the file entries, which
    // therefore start at table byte 16 * nDirCount.
    const uint8_t* p = r->pTables;
    for (uint32_t i = 0; i < r->nDirCount; ++i, p += kRofsDirEntryBytes) {
        MD_ROFS_DIR_ENTRY& d = r->pDirs[i];
        d.nId = le32(p);
        d.nParentId = le32(p + 4);
        d.nNameOffset = le32(p + 8);
        if (!nameFits(r, d.nNameOffset))
            return false;
        // Id 0 means "no parent"; only the root (id 1) has no parent.
        if (d.nId == 0 || (d.nId == kRofsRootDirId) != (d.nParentId == 0))
            return false;
    }
    if (!directoryIdsUnique(r))
        return false;
    for (uint32_t i = 0; i < r->nFileCount; ++i, p += kRofsFileEntryBytes) {
        MD_ROFS_FILE_ENTRY& f = r->pFiles[i];
        f.nParentId = le32(p + 4);
        f.nNameOffset = le32(p + 8);
        f.nFlags = le32(p + 16);
        f.nDataOffset = le32(p + 20);
        f.nSize = le32(p + 24);
        if (!nameFits(r, f.nNameOffset))
            return false;
        // Keeps every file's data inside the area and its size within int32_t, so positions and
        // read counts fit the signed return values.
        if (static_cast<uint64_t>(f.nDataOffset) + f.nSize > r->nAreaSize || f.nSize > 0x7FFFFFFF)
            return false;
    }
    return true;
}

void freeImage(MD_ROFS* r)
{
    mfcKernel_free(r->pTables);
    mfcKernel_free(r->pDirs);
    mfcKernel_free(r->pFiles);
    mfcKernel_free(r);
}

// Directory lookup: for parent 0 the name is not compared (the root).
const MD_ROFS_DIR_ENTRY* lookupDir(const MD_ROFS* r, uint32_t parentId, const MD_WCHAR* name, int32_t length)
{
    // Drops one trailing '/', which parsePath leaves on the last component of a path such as
    // "/a/b/".
    if (length > 0 && name[length - 1] == u'/')
        --length;
    for (uint32_t i = 0; i < r->nDirCount; ++i) {
        const MD_ROFS_DIR_ENTRY& d = r->pDirs[i];
        if (d.nParentId != parentId)
            continue;
        if (parentId == 0 || nameEquals(r, d.nNameOffset, name, length))
            return &d;
    }
    return nullptr;
}

const MD_ROFS_FILE_ENTRY* lookupFile(const MD_ROFS* r, uint32_t dirId, const MD_WCHAR* name, int32_t length)
{
    for (uint32_t i = 0; i < r->nFileCount; ++i) {
        const MD_ROFS_FILE_ENTRY& f = r->pFiles[i];
        // The first match in table order wins if two files share a name in one directory.
        if (f.nParentId == dirId && nameEquals(r, f.nNameOffset, name, length))
            return &f;
    }
    return nullptr;
}

// A parsed path: the directory id and its last component (pointer into the
// caller's path, not terminated).
struct ParsedPath {
    uint32_t nDirId;
    const MD_WCHAR* pName;
    int32_t nNameLength;
};

bool parsePath(const MD_ROFS* r, const MD_WCHAR* path, ParsedPath* out)
{
    if (!path || path[0] != u'/')
        return false;
    uint32_t dirId = kRofsRootDirId;
    const MD_WCHAR* start = path + 1;
    const MD_WCHAR* p = start;
    for (;; ++p) {
        // This also caps the last component, checked before the terminator test at every step.
        if (p - start > kRofsMaxComponentUnits)
            return false;
        if (*p == 0)
            break;
        if (*p != u'/')
            continue;
        // For "/a/", the walk stops at the final '/' and leaves "a/" as the name, with length 2.
        if (p[1] == 0)
            break;  // a trailing '/' ends the walk
        const MD_ROFS_DIR_ENTRY* d = lookupDir(r, dirId, start, static_cast<int32_t>(p - start));
        if (!d)
            return false;
        dirId = d->nId;
        start = p + 1;
    }
    out->pName = start;
    out->nNameLength = static_cast<int32_t>(p - start);
    // The bare path "/" leaves an empty name under the root; parent 0 then makes lookupDir return
    // the root itself, while "/a" gives directory 1 and the name "a".
    out->nDirId = (out->nNameLength == 0 && dirId == kRofsRootDirId) ? 0 : dirId;
    return true;
}

bool checkImage(const MD_ROFS* r)
{
    if (r)
        return true;
    MFC_REPORT("hRofs is not valid handle", MD_ERR_INVALID_HANDLE);
    return false;
}

bool checkFile(MD_ROFS* r, MD_ROFS_FILE* f)
{
    if (!checkImage(r))
        return false;
    // Only handles in this image's open list pass, so a closed handle or one opened on another
    // image is refused.
    if (!f || mfcObjLink_indexOf(&r->files, f) < 0) {
        MFC_REPORT("hFile is not valid handle", MD_ERR_INVALID_HANDLE);
        return false;
    }
    if (!f->pEntry) {
        MFC_REPORT("hFile has no file entry", MD_ERR_MISMATCH_DATA);
        return false;
    }
    return true;
}

bool checkDir(MD_ROFS* r, MD_ROFS_DIR* d)
{
    if (!checkImage(r))
        return false;
    if (!d || mfcObjLink_indexOf(&r->dirs, d) < 0) {
        MFC_REPORT("hDir is not valid handle", MD_ERR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// The directory a directory path names, with the messages of the directory
// calls; null after reporting.
const MD_ROFS_DIR_ENTRY* resolveDir(const MD_ROFS* r, const MD_WCHAR* path)
{
    if (!path) {
        MFC_REPORT("Dirname is NULL", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    ParsedPath parsed{};
    // A malformed path is reported as a parameter error; a well-formed path naming nothing is
    // reported below as a device error.
    if (!parsePath(r, path, &parsed)) {
        MFC_REPORT("Invalid dirname", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    const MD_ROFS_DIR_ENTRY* d = lookupDir(r, parsed.nDirId, parsed.pName, parsed.nNameLength);
    if (!d)
        MFC_REPORT("Invalid dirname", MD_ERR_DEVICE_ERROR);
    return d;
}

// The file entry a file path names, with the messages of the file calls;
// null after reporting, notFoundText when no such file is in the image.
const MD_ROFS_FILE_ENTRY* resolveFile(const MD_ROFS* r, const MD_WCHAR* path, const char* notFoundText)
{
    if (!path) {
        MFC_REPORT("pcszPath is NULL", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    ParsedPath parsed{};
    if (!parsePath(r, path, &parsed)) {
        MFC_REPORT("Invalid filename", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    const MD_ROFS_FILE_ENTRY* entry = lookupFile(r, parsed.nDirId, parsed.pName, parsed.nNameLength);
    if (!entry)
        MFC_REPORT(notFoundText, MD_ERR_DEVICE_ERROR);
    return entry;
}

void closeDirRecord(MD_ROFS* r, MD_ROFS_DIR* d)
{
    // Unlinks before the slot goes back to the pool. The open-failure path also comes here, with
    // one of the arrays possibly null.
    mfcObjLink_remove(&r->dirs, d);
    mfcKernel_free(d->ppDirs);
    mfcKernel_free(d->ppFiles);
    mfcObjPool_free(&g_dirPool, d);
}
}  // namespace

void mfcRofs_init()
{
    // Both pools run over static storage; no heap memory is used for handles.
    mfcObjPool_init(&g_filePool, g_fileStatic, sizeof(MD_ROFS_FILE), kFilePoolSize);
    mfcObjPool_init(&g_dirPool, g_dirStatic, sizeof(MD_ROFS_DIR), kDirPoolSize);
}

void mfcRofs_term()
{
    mfcObjPool_term(&g_filePool);
    mfcObjPool_term(&g_dirPool);
}

MD_ROFS* mfcRofs_create(int32_t nAreaIndex)
{
    auto* r = static_cast<MD_ROFS*>(mfcKernel_alloc(sizeof(MD_ROFS)));
    if (!r) {
        MFC_REPORT("Could not allocate memory for ROFS", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    // Zeroing leaves the table pointers null, so freeImage can run after any early failure.
    std::memset(r, 0, sizeof(*r));
    MD_ROFS_INFO info{};
    if (!mpFile_getRofsInfo(nAreaIndex, &info)) {
        freeImage(r);
        MFC_REPORT("Could not create ROFS drive", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    r->nAreaId = info.nAreaId;
    r->nAreaSize = info.nSize;
    if (!loadTables(r)) {
        freeImage(r);
        MFC_REPORT("Could not create ROFS drive", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    // The handle lists are set up only after a successful load; the failure paths above never use
    // them.
    mfcObjLink_init(&r->files, 0);
    mfcObjLink_init(&r->dirs, 0);
    return r;
}

void mfcRofs_destroy(MD_ROFS* pRofs)
{
    if (!checkImage(pRofs))
        return;
    // Drains the open files; handles the caller still holds become invalid afterwards.
    while (auto* f = static_cast<MD_ROFS_FILE*>(mfcObjLink_removeHead(&pRofs->files)))
        mfcObjPool_free(&g_filePool, f);
    // closeDirRecord unlinks each head, so the loop ends when the list is empty.
    while (auto* d = static_cast<MD_ROFS_DIR*>(mfcObjLink_getAt(&pRofs->dirs, 0)))
        closeDirRecord(pRofs, d);
    freeImage(pRofs);
}

MD_ROFS_FILE* mfcRofs_openFile(MD_ROFS* pRofs, const MD_WCHAR* pcszPath)
{
    if (!checkImage(pRofs))
        return nullptr;
    const MD_ROFS_FILE_ENTRY* entry = resolveFile(pRofs, pcszPath, "Could not open file");
    if (!entry)
        return nullptr;
    // Each open gets its own position, starting at 0, even when the same file is already open.
    auto* f = static_cast<MD_ROFS_FILE*>(mfcObjPool_alloc(&g_filePool));
    if (!f) {
        MFC_REPORT("Lack of file handle", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    f->pEntry = entry;
    f->nPosition = 0;
    mfcObjLink_addHead(&pRofs->files, f);
    return f;
}

int mfcRofs_closeFile(MD_ROFS* pRofs, MD_ROFS_FILE* pFile)
{
    if (!checkImage(pRofs))
        return 0;
    // mfcObjLink_remove fails for a handle not in this image's list, so a double close is refused.
    if (!pFile || !mfcObjLink_remove(&pRofs->files, pFile)) {
        MFC_REPORT("hFile is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    mfcObjPool_free(&g_filePool, pFile);
    return 1;
}

int32_t mfcRofs_seek(MD_ROFS* pRofs, MD_ROFS_FILE* pFile, int32_t nOffset, int32_t nOrigin)
{
    if (!checkFile(pRofs, pFile))
        return -1;
    int64_t base = 0;
    switch (nOrigin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = pFile->nPosition;
        break;
    case 2:
        base = pFile->pEntry->nSize;
        break;
    default:
        MFC_REPORT("Origin type does not correct", MD_ERR_INVALID_PARAM);
        return -1;
    }
    // Summed in 64 bits. For example, position 10 with offset -20 from origin 1 gives -10 and is
    // refused, while size 100 with offset 5 from origin 2 gives 105 and is accepted.
    int64_t position = base + nOffset;
    if (position < 0 || position > 0x7FFFFFFF) {
        MFC_REPORT("File position is out of bound", MD_ERR_OUT_OF_RANGE);
        return -1;
    }
    pFile->nPosition = static_cast<int32_t>(position);
    return pFile->nPosition;
}

int32_t mfcRofs_tell(MD_ROFS* pRofs, MD_ROFS_FILE* pFile)
{
    return checkFile(pRofs, pFile) ? pFile->nPosition : -1;
}

int32_t mfcRofs_read(MD_ROFS* pRofs, MD_ROFS_FILE* pFile, void* pBuf, int32_t nCount)
{
    if (!checkFile(pRofs, pFile))
        return -1;
    if (!pBuf) {
        MFC_REPORT("pBuf is NULL", MD_ERR_INVALID_PARAM);
        return -1;
    }
    const MD_ROFS_FILE_ENTRY* e = pFile->pEntry;
    if (static_cast<uint32_t>(pFile->nPosition) > e->nSize) {
        MFC_REPORT("File position is out of bound", MD_ERR_MISMATCH_INFO);
        return -1;
    }
    if (nCount < 0) {
        MFC_REPORT("pBuf is NULL", MD_ERR_INVALID_PARAM);
        return -1;
    }
    uint32_t left = e->nSize - static_cast<uint32_t>(pFile->nPosition);
    // Clamps the read to the rest of the file. For example, size 100 at position 90 with nCount 50
    // reads 10 bytes; at position 100 it reads 0, which readArea accepts, and the call returns 0.
    uint32_t count = static_cast<uint32_t>(nCount) < left ? static_cast<uint32_t>(nCount) : left;
    if (!readArea(pRofs, pBuf, e->nDataOffset + static_cast<uint32_t>(pFile->nPosition), count)) {
        MFC_REPORT("Cannot read data", MD_ERR_DEVICE_ERROR);
        return -1;
    }
    pFile->nPosition += static_cast<int32_t>(count);
    return static_cast<int32_t>(count);
}

const MD_ROFS_FILE_ENTRY* mfcRofs_getFileEntry(MD_ROFS* pRofs, MD_ROFS_FILE* pFile)
{
    return checkFile(pRofs, pFile) ? pFile->pEntry : nullptr;
}

const MD_ROFS_FILE_ENTRY* mfcRofs_findFile(MD_ROFS* pRofs, const MD_WCHAR* pcszPath)
{
    if (!checkImage(pRofs))
        return nullptr;
    return resolveFile(pRofs, pcszPath, "Could not find file");
}

MD_ROFS_DIR* mfcRofs_openDir(MD_ROFS* pRofs, const MD_WCHAR* pcszPath)
{
    if (!checkImage(pRofs))
        return nullptr;
    const MD_ROFS_DIR_ENTRY* dir = resolveDir(pRofs, pcszPath);
    if (!dir)
        return nullptr;
    auto* d = static_cast<MD_ROFS_DIR*>(mfcObjPool_alloc(&g_dirPool));
    if (!d) {
        MFC_REPORT("Lack of directory handle", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    d->nDirCount = d->nFileCount = d->nReadPosition = 0;
    // Sized for the worst case, every entry in the image, plus one so that empty tables still
    // allocate.
    d->ppDirs = static_cast<const MD_ROFS_DIR_ENTRY**>(mfcKernel_alloc(sizeof(void*) * (pRofs->nDirCount + 1)));
    d->ppFiles = static_cast<const MD_ROFS_FILE_ENTRY**>(mfcKernel_alloc(sizeof(void*) * (pRofs->nFileCount + 1)));
    // Linked before the allocation check, so closeDirRecord's unlink also works on the failure
    // path.
    mfcObjLink_addHead(&pRofs->dirs, d);
    if (!d->ppDirs || !d->ppFiles) {
        closeDirRecord(pRofs, d);
        MFC_REPORT("Lack of directory handle", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    for (uint32_t i = 0; i < pRofs->nDirCount; ++i)
        if (pRofs->pDirs[i].nParentId == dir->nId && &pRofs->pDirs[i] != dir)
            d->ppDirs[d->nDirCount++] = &pRofs->pDirs[i];
    for (uint32_t i = 0; i < pRofs->nFileCount; ++i)
        if (pRofs->pFiles[i].nParentId == dir->nId)
            d->ppFiles[d->nFileCount++] = &pRofs->pFiles[i];
    return d;
}

int mfcRofs_closeDir(MD_ROFS* pRofs, MD_ROFS_DIR* pDir)
{
    if (!checkDir(pRofs, pDir))
        return 0;
    closeDirRecord(pRofs, pDir);
    return 1;
}

int32_t mfcRofs_readDir(MD_ROFS* pRofs, MD_ROFS_DIR* pDir, MD_ROFS_DIR_ITEM* pFDArr, int32_t nCount)
{
    if (!checkDir(pRofs, pDir))
        return -1;
    if (!pFDArr) {
        MFC_REPORT("pFDArr is NULL", MD_ERR_INVALID_PARAM);
        return -1;
    }
    int32_t filled = 0;
    int32_t total = pDir->nDirCount + pDir->nFileCount;
    // Serves directories, then files, across calls. For example, with 2 directories, 3 files and
    // nCount 4, the first call returns both directories and two files, the next returns the last
    // file, and then 0.
    while (filled < nCount && pDir->nReadPosition < total) {
        int32_t at = pDir->nReadPosition++;
        MD_ROFS_DIR_ITEM& item = pFDArr[filled++];
        if (at < pDir->nDirCount) {
            item.nKind = kRofsItemDir;
            item.pEntry = pDir->ppDirs[at];
        } else {
            item.nKind = kRofsItemFile;
            item.pEntry = pDir->ppFiles[at - pDir->nDirCount];
        }
    }
    return filled;
}

const MD_ROFS_DIR_ENTRY* mfcRofs_findDir(MD_ROFS* pRofs, const MD_WCHAR* pcszPath)
{
    if (!checkImage(pRofs))
        return nullptr;
    if (!pcszPath) {
        MFC_REPORT("Directory name is NULL", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    ParsedPath parsed{};
    if (!parsePath(pRofs, pcszPath, &parsed)) {
        MFC_REPORT("Invalid dirname", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    const MD_ROFS_DIR_ENTRY* d = lookupDir(pRofs, parsed.nDirId, parsed.pName, parsed.nNameLength);
    // An absent directory is not an error here: the error state is cleared and null is returned,
    // unlike the resolveDir paths.
    if (!d)
        MFC_CLEAR_ERROR();
    return d;
}

namespace {
int32_t countChildren(MD_ROFS* r, const MD_WCHAR* path, bool dirs)
{
    if (!checkImage(r))
        return -1;
    const MD_ROFS_DIR_ENTRY* dir = resolveDir(r, path);
    if (!dir)
        return -1;
    int32_t n = 0;
    if (dirs) {
        for (uint32_t i = 0; i < r->nDirCount; ++i)
            n += (r->pDirs[i].nParentId == dir->nId && &r->pDirs[i] != dir) ? 1 : 0;
    } else {
        for (uint32_t i = 0; i < r->nFileCount; ++i)
            n += r->pFiles[i].nParentId == dir->nId ? 1 : 0;
    }
    return n;
}
}  // namespace

int32_t mfcRofs_countDirs(MD_ROFS* pRofs, const MD_WCHAR* pcszPath)
{
    return countChildren(pRofs, pcszPath, true);
}

int32_t mfcRofs_countFiles(MD_ROFS* pRofs, const MD_WCHAR* pcszPath)
{
    return countChildren(pRofs, pcszPath, false);
}

int32_t mfcRofs_getSize(MD_ROFS* pRofs)
{
    return checkImage(pRofs) ? static_cast<int32_t>(pRofs->nAreaSize) : -1;
}

int32_t mfcRofs_copyName(MD_ROFS* pRofs, uint32_t nNameOffset, MD_WCHAR* pBuf, int32_t nUnits)
{
    // Returns 0 for bad arguments and also for an empty name.
    if (!pRofs || !pBuf || nUnits <= 0 || !nameFits(pRofs, nNameOffset))
        return 0;
    int32_t n = 0;
    // Stops one unit short of nUnits to leave room for the terminator. For example, nUnits 4 and
    // the name "abcdef" give "abc" and return 3.
    for (; n < nUnits - 1; ++n) {
        MD_WCHAR w = nameUnit(pRofs, nNameOffset, static_cast<uint32_t>(n));
        if (!w)
            break;
        pBuf[n] = w;
    }
    pBuf[n] = 0;
    return n;
}
