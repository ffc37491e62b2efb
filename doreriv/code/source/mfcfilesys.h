#pragma once

// File system: drives named by one letter, each served by a drive device,
// paths of UTF-16 units with '/' ("C:/DB/Store.razo", at most 1,023 units),
// and a file manager per process (current drive, current folder per drive).
// Code that runs outside any process uses the system file manager.
//
// File and directory handles are the addresses of their records, but every
// call checks the address against the lists of open handles before it
// touches the record, so a stale or made-up handle is refused.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

constexpr int kFilePathUnits = 1024;  // 1,023 units and a terminator

// Element attributes.
constexpr uint32_t kFileAttrDrive = 0x80000000u;
constexpr uint32_t kFileAttrDirectory = 0x40000000u;
constexpr uint32_t kFileAttrFile = 0x20000000u;
constexpr uint32_t kFileAttrReadOnly = 0x00400000u;
constexpr uint32_t kFileTimeUnknown = 0xFFFFFFFFu;

// Element kinds of get information and directory entries.
enum : uint32_t { kElemDrive = 1, kElemDirectory = 2, kElemFile = 3 };

// File open modes; bit 4 opens through the system file manager.
enum : int32_t { kFileModeRead = 1, kFileModeWrite = 2, kFileModeReadWrite = 3, kFileModeSystem = 16 };

// Element information (2,064 bytes): name, attributes, time 1 (creation),
// time 2 (modification; a drive's capacity), size. Times are packed time
// words (mfcKernel_packTime); 0xFFFFFFFF means unknown.
struct MD_ELEM_INFO {
    MD_WCHAR szName[kFilePathUnits];
    uint32_t nAttributes;
    uint32_t nTime1;
    uint32_t nTime2;
    uint32_t nSize;
};
static_assert(sizeof(MD_ELEM_INFO) == 2064, "element information is 2,064 bytes");

// The element kind followed by the element information (2,068 bytes): what
// get information writes and what a directory read returns per entry.
struct MD_DIR_ENTRY {
    uint32_t nKind;
    MD_ELEM_INFO info;
};
static_assert(sizeof(MD_DIR_ENTRY) == 2068, "directory entry is 2,068 bytes");

// A drive device: the operations in their fixed order, then the drive index,
// the root path and the device's own data. Device file and directory handles
// are 0 on failure. Paths are full paths ("C:/dir/file").
struct MD_DRIVE_DEVICE {
    intptr_t (*create)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, uint32_t attributes, int32_t initialSize);
    intptr_t (*open)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, int32_t mode);
    int (*close)(MD_DRIVE_DEVICE* dev, intptr_t file);
    int32_t (*seek)(MD_DRIVE_DEVICE* dev, intptr_t file, int32_t offset, int32_t origin);
    int32_t (*tell)(MD_DRIVE_DEVICE* dev, intptr_t file);
    int32_t (*read)(MD_DRIVE_DEVICE* dev, intptr_t file, void* buf, int32_t count);
    int32_t (*write)(MD_DRIVE_DEVICE* dev, intptr_t file, const void* data, int32_t count);
    int (*truncate)(MD_DRIVE_DEVICE* dev, intptr_t file, int32_t size);
    int (*getState)(MD_DRIVE_DEVICE* dev, intptr_t file, MD_ELEM_INFO* info);
    intptr_t (*nativeHandle)(MD_DRIVE_DEVICE* dev, intptr_t file);
    intptr_t (*getAddress)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    // 1 copied, 0 failed (no partial destination is left), -1 destination
    // not created.
    int (*copy)(MD_DRIVE_DEVICE* dev, MD_DRIVE_DEVICE* dst, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath);
    // 1 done, 0 failed, any other value: not possible on this device. An
    // existing destination is never replaced.
    int (*rename)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath);
    int (*remove)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    int (*resize)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, int32_t size);
    int (*setAttribute)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, uint32_t attributes);
    int (*getInfo)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, MD_DIR_ENTRY* out);
    int (*isDirectory)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    intptr_t (*openDir)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    int (*closeDir)(MD_DRIVE_DEVICE* dev, intptr_t dir);
    int32_t (*readDir)(MD_DRIVE_DEVICE* dev, intptr_t dir, MD_DIR_ENTRY* entries, int32_t count);
    int (*makeDir)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    int (*renameDir)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* srcPath, const MD_WCHAR* dstPath);
    // 1 done, 0 failed, any other value: not empty.
    int (*removeDir)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    int (*collectGarbage)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path, int32_t value);
    int32_t (*countFiles)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    int32_t (*countDirs)(MD_DRIVE_DEVICE* dev, const MD_WCHAR* path);
    int32_t (*driveSpace)(MD_DRIVE_DEVICE* dev, int32_t kind, int32_t* unit);
    int (*control)(MD_DRIVE_DEVICE* dev, intptr_t value);
    int (*flush)(MD_DRIVE_DEVICE* dev, intptr_t file);
    int32_t nDriveIndex;
    const MD_WCHAR* pcszRootPath;  // set from the drive description at start-up
    void* pData;                   // the device's own data
};

// The file copy both drive devices use: block by block through the two
// devices' own operations (so the destination may be another drive; a ROFS
// image can be copied from, never into). 1 copied, 0 failed (the half
// destination is removed again), -1 destination not created.
int mfcFileSys_copyBetweenDevices(MD_DRIVE_DEVICE* pSrcDevice, MD_DRIVE_DEVICE* pDstDevice, const MD_WCHAR* pcszSrcPath,
                                  const MD_WCHAR* pcszDstPath);

// The drive element both drive devices report for a drive path ("C:"): the
// drive's attributes, its capacity in KiB as time 2. 0 when the port knows
// no such drive.
int mfcFileSys_driveInfo(MD_DRIVE_DEVICE* pDevice, const MD_WCHAR* pcszDrivePath, MD_DIR_ENTRY* pOut);

struct MD_FILE;
struct MD_DIR;
struct MD_FILE_MANAGER;

// Progress of the directory walks: called with the running count; 0 stops.
typedef int32_t (*MD_FILE_PROGRESS)(int32_t nCount);

void mfcFileSys_init();
void mfcFileSys_term();

// Per-process file manager (made on first use, destroyed with the process).
MD_FILE_MANAGER* mfcFileMgr_create();
int mfcFileMgr_destroy(MD_FILE_MANAGER* pMgr);

MD_FILE* mfcFile_create(const MD_WCHAR* pcszFilePath, uint32_t nAttributes, int32_t nInitialSize);
MD_FILE* mfcFile_open(const MD_WCHAR* pcszFilePath, int32_t nMode);
int mfcFile_close(MD_FILE* hFile);
int32_t mfcFile_seek(MD_FILE* hFile, int32_t nOffset, int32_t nOrigin);
int32_t mfcFile_tell(MD_FILE* hFile);
int32_t mfcFile_read(MD_FILE* hFile, void* pBuf, int32_t nSize);
int32_t mfcFile_write(MD_FILE* hFile, const void* pData, int32_t nSize);
int mfcFile_truncate(MD_FILE* hFile, int32_t nSize);
int mfcFile_flush(MD_FILE* hFile);
int mfcFile_getState(MD_FILE* hFile, MD_ELEM_INFO* rInfo);
int mfcFile_getPath(MD_FILE* hFile, MD_WCHAR* pBuf, int32_t nBufBytes);
int mfcFile_getDirPath(MD_FILE* hFile, MD_WCHAR* pBuf, int32_t nBufBytes);
intptr_t mfcFile_getNativeHandle(MD_FILE* hFile);
intptr_t mfcFile_getAddress(const MD_WCHAR* pcszFilePath);
const MD_WCHAR* mfcFile_getName(const MD_WCHAR* pcszFilePath, MD_WCHAR* pBuf, int32_t nBufBytes);
const MD_WCHAR* mfcFile_getExt(const MD_WCHAR* pcszFilePath, MD_WCHAR* pBuf, int32_t nBufBytes);
int mfcFile_copy(const MD_WCHAR* pcszFilePath, const MD_WCHAR* pcszNewFilePath);
int mfcFile_move(const MD_WCHAR* pcszFilePath, const MD_WCHAR* pcszNewFilePath);
int mfcFile_remove(const MD_WCHAR* pcszFilePath);
int mfcFile_resize(const MD_WCHAR* pcszFilePath, int32_t nSize);
int mfcFile_exists(const MD_WCHAR* pcszFilePath);
int mfcFile_isOpen(const MD_WCHAR* pcszFilePath, int32_t* pnMode);
int mfcFile_setAttribute(const MD_WCHAR* pcszElemPath, uint32_t nAttributes);
int mfcFile_getInfo(const MD_WCHAR* pcszElemPath, MD_DIR_ENTRY* pOut);
int mfcFile_getFullPath(const MD_WCHAR* pcszElemPath, MD_WCHAR* pBuf, int32_t nBufBytes);

MD_DIR* mfcFile_openDir(const MD_WCHAR* pcszDirPath);
int mfcFile_closeDir(MD_DIR* hDir);
int32_t mfcFile_readDir(MD_DIR* hDir, MD_DIR_ENTRY* pEntries, int32_t nCount);
int mfcFile_makeDir(const MD_WCHAR* pcszDirPath);
int mfcFile_changeDir(const MD_WCHAR* pcszDirPath);
int mfcFile_copyDir(const MD_WCHAR* pcszDirPath, const MD_WCHAR* pcszNewDirPath, MD_FILE_PROGRESS pfnProgress);
int mfcFile_moveDir(const MD_WCHAR* pcszDirPath, const MD_WCHAR* pcszNewDirPath, MD_FILE_PROGRESS pfnProgress);
int mfcFile_removeDir(const MD_WCHAR* pcszDirPath, MD_FILE_PROGRESS pfnProgress);
int mfcFile_getCurrentDir(MD_WCHAR* pBuf, int32_t nBufBytes);
int mfcFile_setCurrentDrive(const MD_WCHAR* pcszDriveName);
int mfcFile_getCurrentDrive(MD_WCHAR* pBuf, int32_t nBufBytes);
int mfcFile_collectGarbage(const MD_WCHAR* pcszPath, int32_t nValue);
int32_t mfcFile_countFiles(const MD_WCHAR* pcszDirPath);
int32_t mfcFile_countDirs(const MD_WCHAR* pcszDirPath);
int32_t mfcFile_getDriveCount();
const MD_WCHAR* mfcFile_getDriveName(int32_t nIndex);
int32_t mfcFile_getDriveSpace(const MD_WCHAR* pcszDriveName, int32_t nKind, int32_t* penUnit);
int mfcFile_controlDrive(const MD_WCHAR* pcszPath, intptr_t nValue);
