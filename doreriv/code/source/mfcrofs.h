#pragma once

// Read-only file system (ROFS) over a memory area the platform exposes by
// index, and the drive table.
//
// ROFS image (all integers u32 little-endian, offsets from the start of the
// area):
//   +0   "ROFS"
//   +4   20 bytes, not read
//   +24  number of directory entries
//   +28  number of file entries
//   +32  start of the table area (the tables are read from +48; end - start
//        sizes them)
//   +36  8 bytes, not read
//   +44  end of the table area
//   +48  directory entries, 16 bytes each:
//          +0 id  +4 parent id (0 for the root, whose id is 1)
//          +8 name offset  +12 not read
//   then file entries, 32 bytes each:
//          +0 not read  +4 parent directory id  +8 name offset
//          +12 second table offset (not read)  +16 flag word
//          +20 data offset  +24 size  +28 not read
//   then names (16-bit little-endian strings with a terminator) up to the end
//   of the table area; file contents anywhere in the area.
//
// The image is outside input: the reader checks every count, name offset and
// data range against the area when it loads the image, so no later call can
// read outside the area or the loaded tables.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

struct MD_DRIVE_DEVICE;

// ---- Drive table -------------------------------------------------------------

struct MD_DRIVE {
    uint32_t nAttributes;
    uint32_t nCapacityKiB;
    MD_WCHAR szName[2];
    MD_DRIVE_DEVICE* pDevice;
};

void mfcDrive_init();
void mfcDrive_term();
int32_t mfcDrive_count();
// The drive after pDrive (the first for null), null past the end.
const MD_DRIVE* mfcDrive_next(const MD_DRIVE* pDrive);

// ---- ROFS image layout -----------------------------------------------------------

constexpr uint32_t kRofsHeaderBytes = 48;
constexpr uint32_t kRofsDirEntryBytes = 16;
constexpr uint32_t kRofsFileEntryBytes = 32;
constexpr uint32_t kRofsOffsetDirCount = 24;
constexpr uint32_t kRofsOffsetFileCount = 28;
constexpr uint32_t kRofsOffsetTableStart = 32;
constexpr uint32_t kRofsOffsetTableEnd = 44;
constexpr uint32_t kRofsRootDirId = 1;
constexpr int kRofsMaxComponentUnits = 255;

// A directory entry as loaded (the name offset is checked to lie in the
// table area and to be terminated there).
struct MD_ROFS_DIR_ENTRY {
    uint32_t nId;
    uint32_t nParentId;
    uint32_t nNameOffset;
};

// A file entry as loaded (data offset + size is checked to lie in the area).
struct MD_ROFS_FILE_ENTRY {
    uint32_t nParentId;
    uint32_t nNameOffset;
    uint32_t nFlags;
    uint32_t nDataOffset;
    uint32_t nSize;
};

// One item of mfcRofs_readDir.
enum : int32_t { kRofsItemFile = 0, kRofsItemDir = 1 };
struct MD_ROFS_DIR_ITEM {
    int32_t nKind;
    const void* pEntry;  // MD_ROFS_DIR_ENTRY or MD_ROFS_FILE_ENTRY
};

struct MD_ROFS;
struct MD_ROFS_FILE;
struct MD_ROFS_DIR;

void mfcRofs_init();
void mfcRofs_term();

// Loads the image of area nAreaIndex; null on failure.
MD_ROFS* mfcRofs_create(int32_t nAreaIndex);
void mfcRofs_destroy(MD_ROFS* pRofs);

MD_ROFS_FILE* mfcRofs_openFile(MD_ROFS* pRofs, const MD_WCHAR* pcszPath);
int mfcRofs_closeFile(MD_ROFS* pRofs, MD_ROFS_FILE* pFile);
// origin 0 start, 1 current, 2 end. A position past the size is allowed (the
// next read reports it); a negative one is refused with -1.
int32_t mfcRofs_seek(MD_ROFS* pRofs, MD_ROFS_FILE* pFile, int32_t nOffset, int32_t nOrigin);
int32_t mfcRofs_tell(MD_ROFS* pRofs, MD_ROFS_FILE* pFile);
int32_t mfcRofs_read(MD_ROFS* pRofs, MD_ROFS_FILE* pFile, void* pBuf, int32_t nCount);
const MD_ROFS_FILE_ENTRY* mfcRofs_getFileEntry(MD_ROFS* pRofs, MD_ROFS_FILE* pFile);
const MD_ROFS_FILE_ENTRY* mfcRofs_findFile(MD_ROFS* pRofs, const MD_WCHAR* pcszPath);

MD_ROFS_DIR* mfcRofs_openDir(MD_ROFS* pRofs, const MD_WCHAR* pcszPath);
int mfcRofs_closeDir(MD_ROFS* pRofs, MD_ROFS_DIR* pDir);
// Sub-directories first, then files, in table order; 0 at the end, -1 on error.
int32_t mfcRofs_readDir(MD_ROFS* pRofs, MD_ROFS_DIR* pDir, MD_ROFS_DIR_ITEM* pFDArr, int32_t nCount);
const MD_ROFS_DIR_ENTRY* mfcRofs_findDir(MD_ROFS* pRofs, const MD_WCHAR* pcszPath);
int32_t mfcRofs_countDirs(MD_ROFS* pRofs, const MD_WCHAR* pcszPath);
int32_t mfcRofs_countFiles(MD_ROFS* pRofs, const MD_WCHAR* pcszPath);
int32_t mfcRofs_getSize(MD_ROFS* pRofs);

// Copies the entry's name (image order, at most nUnits - 1 units and a
// terminator); returns the units copied.
int32_t mfcRofs_copyName(MD_ROFS* pRofs, uint32_t nNameOffset, MD_WCHAR* pBuf, int32_t nUnits);
