/*
 * Resolves drive-letter paths for each process and runs file, directory and drive operations
 * through the drive's device function table. Each process may own a file manager, found through
 * its process resource, and otherwise the system manager is used; a manager holds a current drive,
 * a current directory per drive and two scratch buffers into which paths are resolved. Open files
 * and directories are records on module-wide lists, and a handle is accepted only while it is on
 * its list. Directory copy, move and remove recurse one DirWalk level per directory and report
 * progress through a module-wide callback. mfcFileSys_init must run first, and mfcFileSys_term
 * closes whatever is still open.
 */
#include "doreriv/code/source/mfcfilesys.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcrofs.h"
#include "doreriv/code/source/mfcstring.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcfilesys";

// A manager lists at most this many drives; further drives from mfcDrive_next are left out of it.
constexpr int kMaxDrives = 8;
// Fixed pools, shared by all processes: 4 managers including the system one, 32 open files and 2
// open directories at a time.
constexpr uint32_t kManagerPoolSize = 4;
constexpr uint32_t kFilePoolSize = 32;
constexpr uint32_t kDirPoolSize = 2;
// Marks a live manager. destroyManager clears it, so mfcFileMgr_destroy refuses a pointer to a
// manager that is already gone.
constexpr uint32_t kManagerMagic = 0x464D4752;  // "FMGR"
// Size of the stack buffer through which mfcFile_copyBetweenDevices copies.
constexpr int32_t kCopyBlockBytes = 1024;

// One drive as a manager sees it. Each drive keeps its own current directory, so switching the
// current drive does not lose the others' directories.
struct DriveEntry {
    const MD_DRIVE* pDrive;
    MD_WCHAR szCurrentDir[kFilePathUnits];  // "C:/" at first, always ends in '/'
};
}  // namespace

// State of one process, or of the system. szSource and szDest are scratch: a resolved path stays
// there only until the next operation on the same manager.
struct MD_FILE_MANAGER {
    MD_OBJ_NODE link;
    uint32_t nMagic;
    int32_t nDriveCount;
    DriveEntry drives[kMaxDrives];
    // Points into drives; it is null only when no drive was listed when the manager was created.
    DriveEntry* pCurrent;
    MD_WCHAR szSource[kFilePathUnits];  // resolved path of the running operation
    MD_WCHAR szDest[kFilePathUnits];    // its second resolved path
};

// An open file: a node of the system-wide open-file list.
struct MD_FILE {
    // Must stay first: isListed compares nodes with handles, and findOpen and destroyManager cast
    // nodes straight to records.
    MD_OBJ_NODE link;
    intptr_t hDevice;
    // The kFileModeRead and kFileModeWrite bits granted at open, which checkFileMode tests.
    int32_t nMode;
    // The manager that opened the file; destroying that manager closes the file.
    MD_FILE_MANAGER* pMgr;
    MD_DRIVE_DEVICE* pDevice;
    // Full resolved path. findOpen compares it case-insensitively to refuse removing, renaming or
    // resizing an open file.
    MD_WCHAR szPath[kFilePathUnits];
};

// An open directory: a node of the module-wide open-directory list.
struct MD_DIR {
    MD_OBJ_NODE link;
    intptr_t hDevice;
    MD_FILE_MANAGER* pMgr;
    MD_DRIVE_DEVICE* pDevice;
    MD_WCHAR szPath[kFilePathUnits];
};

namespace {
MD_FILE_MANAGER g_managerStatic[kManagerPoolSize];
MD_OBJ_POOL g_managerPool;
MD_FILE g_fileStatic[kFilePoolSize];
MD_OBJ_POOL g_filePool;
MD_DIR g_dirStatic[kDirPoolSize];
MD_OBJ_POOL g_dirPool;
MD_OBJ_LINK g_openFiles;  // every open file of every process
MD_OBJ_LINK g_openDirs;   // every open directory of every process
// Used when the calling process has no manager and for opens with kFileModeSystem.
// mfcFileMgr_destroy refuses it; only mfcFileSys_term destroys it.
MD_FILE_MANAGER* g_systemMgr;
// False before init and after term; while it is false, every handle check fails and no manager can
// be created.
bool g_ready;

// The walk's progress callback and counter, set by the operation that starts
// a walk (the walks are not re-entered from a callback).
MD_FILE_PROGRESS g_progress;
// Counts the entries a walk has finished; the first callback receives 1.
int32_t g_progressCount;

// File resolves as written. Directory gets a trailing '/'. Element also lets a bare "X:" stay
// "X:", so the drive itself can be named.
enum class PathKind { File, Directory, Element };

// ---- handles -----------------------------------------------------------------------

bool isListed(MD_OBJ_LINK* list, const void* p)
{
    // A handle counts only when it is found on the list. checkOpen rejects a freed or foreign
    // pointer by this scan, without reading through it.
    for (MD_OBJ_NODE* n = list->pHead; n; n = n->pNext)
        if (n == p)
            return true;
    return false;
}

// A handle of an open file or directory when it is on its open list; null
// after reporting invalidText when it is not.
template <typename Record>
Record* checkOpen(Record* h, MD_OBJ_LINK* openList, const char* invalidText)
{
    if (!h || !g_ready || !isListed(openList, h)) {
        MFC_REPORT(invalidText, MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return h;
}

MD_FILE* checkFile(MD_FILE* h)
{
    return checkOpen(h, &g_openFiles, "Invalid file handle");
}

// An open file whose mode allows the operation (kFileModeRead or
// kFileModeWrite); null after reporting refusedText when it does not.
MD_FILE* checkFileMode(MD_FILE* h, int32_t mode, const char* refusedText)
{
    // Rejects an open file whose mode lacks the needed bit, such as a write on a file opened
    // read-only.
    MD_FILE* f = checkFile(h);
    if (f && !(f->nMode & mode)) {
        MFC_REPORT(refusedText, MD_ERR_ERROR);
        return nullptr;
    }
    return f;
}

MD_DIR* checkDir(MD_DIR* h)
{
    return checkOpen(h, &g_openDirs, "Invalid dir handle");
}

// ---- managers and path resolution ---------------------------------------------------

MD_FILE_MANAGER* currentManager()
{
    // Falls back to the system manager when there is no current process or the process has no
    // file-context resource. It is null only if the system manager could not be created.
    if (MD_HANDLE h = mfcProcess_getCurrent())
        if (auto* m = static_cast<MD_FILE_MANAGER*>(mfcProcess_getResource(h, kProcResourceFileCtx)))
            return m;
    return g_systemMgr;
}

DriveEntry* findDriveEntry(MD_FILE_MANAGER* m, MD_WCHAR letter)
{
    // Case-insensitive and by the first character only, so "c" finds the drive named "C:".
    MD_WCHAR wanted = mfcWStr_chrUpper(letter);
    for (int i = 0; i < m->nDriveCount; ++i)
        if (mfcWStr_chrUpper(m->drives[i].pDrive->szName[0]) == wanted)
            return &m->drives[i];
    return nullptr;
}

// The current drive of the calling process's manager; reported when there is none.
DriveEntry* currentDrive()
{
    MD_FILE_MANAGER* m = currentManager();
    if (!m || !m->pCurrent) {
        MFC_REPORT("Invalid drive name", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    return m->pCurrent;
}

int32_t length(const MD_WCHAR* s)
{
    int32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Resolves path into out (kFilePathUnits) and answers the drive's device, or
// null. The result is the drive letter, ":/" and the components; "." is
// skipped, ".." removes one component and cannot climb above the root, an
// empty component ends the walk. Directory paths end in '/'. A result that
// would not fit is refused rather than cut.
MD_DRIVE_DEVICE* resolve(MD_FILE_MANAGER* m, const MD_WCHAR* path, MD_WCHAR* out, PathKind kind)
{
    if (!m || !path)
        return nullptr;
    DriveEntry* drive = m->pCurrent;
    const MD_WCHAR* rest = path;
    // A prefix counts only when its letter names a listed drive. "Q:abc" with no Q drive is taken
    // as a relative path on the current drive, with "Q:abc" as its first component.
    if (path[0] && path[1] == u':') {
        if (DriveEntry* named = findDriveEntry(m, path[0])) {
            drive = named;
            rest = path + 2;
        }
    }
    if (!drive || !drive->pDrive->pDevice)
        return nullptr;
    MD_WCHAR letter = drive->pDrive->szName[0];
    // rest != path means a drive prefix was given and consumed, so "C:" alone as an element names
    // the drive, with no slash.
    if (kind == PathKind::Element && rest != path && rest[0] == 0) {
        out[0] = letter;
        out[1] = u':';
        out[2] = 0;
        return drive->pDrive->pDevice;
    }
    int32_t len = 0;
    // A leading '/' starts at the drive root; anything else starts from the drive's current
    // directory, which always ends in '/'. Worked example: current "C:/a/b/" and path "../x/./y".
    // ".." cuts back to "C:/a/", "x" gives "C:/a/x/", "." is skipped, and "y", having no slash
    // after it, ends the walk at "C:/a/x/y".
    if (rest[0] == u'/') {
        out[0] = letter;
        out[1] = u':';
        out[2] = u'/';
        len = 3;
        ++rest;
    } else {
        len = length(drive->szCurrentDir);
        std::memcpy(out, drive->szCurrentDir, sizeof(MD_WCHAR) * (len + 1));
    }
    for (;;) {
        const MD_WCHAR* end = rest;
        while (*end && *end != u'/')
            ++end;
        int32_t n = static_cast<int32_t>(end - rest);
        if (n == 0)
            break;
        bool slash = *end == u'/';
        if (n == 1 && rest[0] == u'.') {
            // stays
        } else if (n == 2 && rest[0] == u'.' && rest[1] == u'.') {
            // Drops the trailing '/', then the component before it. At the root "C:/", the cut
            // runs past ':' and the letter down to 0, so the path is refused.
            int32_t cut = len;
            if (cut > 0 && out[cut - 1] == u'/')
                --cut;
            while (cut > 0 && out[cut - 1] != u'/')
                --cut;
            if (cut == 0)
                return nullptr;
            len = cut;
        } else {
            // Checks room for the component, its slash and the terminator inside kFilePathUnits.
            if (len + n + (slash ? 1 : 0) > kFilePathUnits - 1)
                return nullptr;
            std::memcpy(out + len, rest, sizeof(MD_WCHAR) * n);
            len += n;
            if (slash)
                out[len++] = u'/';
        }
        // A component with no '/' after it is the last one.
        if (!slash)
            break;
        rest = end + 1;
    }
    out[len] = 0;
    if (kind == PathKind::Directory && out[len - 1] != u'/') {
        // Needs room for the added '/' and the terminator.
        if (len > kFilePathUnits - 2)
            return nullptr;
        out[len++] = u'/';
        out[len] = 0;
    }
    return drive->pDrive->pDevice;
}

// True only for exactly "X:/", which directory move and remove refuse as a source.
bool isDriveRoot(const MD_WCHAR* dirPath)
{
    return dirPath[0] && dirPath[1] == u':' && dirPath[2] == u'/' && dirPath[3] == 0;
}

bool samePath(const MD_WCHAR* a, const MD_WCHAR* b)
{
    return mfcWStr_icmp(a, b) == 0;
}

MD_FILE* findOpen(const MD_WCHAR* fullPath)
{
    for (MD_OBJ_NODE* n = g_openFiles.pHead; n; n = n->pNext)
        if (samePath(reinterpret_cast<MD_FILE*>(n)->szPath, fullPath))
            return reinterpret_cast<MD_FILE*>(n);
    return nullptr;
}

// bufBytes counts bytes, two per unit, with the terminator included: 5 units need at least 12
// bytes.
bool copyOut(const MD_WCHAR* text, int32_t units, MD_WCHAR* buf, int32_t bufBytes, const char* tooSmall)
{
    if (!buf) {
        MFC_REPORT("pBuf is NULL", MD_ERR_INVALID_PARAM);
        return false;
    }
    if (bufBytes < (units + 1) * 2) {
        MFC_REPORT(tooSmall, MD_ERR_OVERFLOW);
        return false;
    }
    std::memcpy(buf, text, sizeof(MD_WCHAR) * units);
    buf[units] = 0;
    return true;
}

// Closes an open file at its device and drops its record; false when the
// device refused to close it (the record goes all the same).
bool closeFile(MD_FILE* f)
{
    const int closed = f->pDevice->close(f->pDevice, f->hDevice);
    mfcObjLink_remove(&g_openFiles, f);
    mfcObjPool_free(&g_filePool, f);
    return closed != 0;
}

// The same for an open directory.
bool closeDirectory(MD_DIR* d)
{
    const int closed = d->pDevice->closeDir(d->pDevice, d->hDevice);
    mfcObjLink_remove(&g_openDirs, d);
    mfcObjPool_free(&g_dirPool, d);
    return closed != 0;
}

// A resolved path: the manager whose source buffer holds the path, and the
// device of its drive (null when the path did not resolve).
struct Resolved {
    MD_FILE_MANAGER* m = nullptr;
    MD_DRIVE_DEVICE* dev = nullptr;
    explicit operator bool() const { return dev != nullptr; }
    // Valid only when the object tests true; a failed resolve may leave m null.
    const MD_WCHAR* path() const { return m->szSource; }
};

// The record of a file or directory opened at its device as handle hDevice,
// for the path r resolved; null after reporting fullText when the pool is
// exhausted (the caller then closes the device's handle).
template <typename Record>
Record* newRecord(MD_OBJ_POOL& pool, MD_OBJ_LINK& openList, const Resolved& r, intptr_t hDevice, const char* fullText)
{
    // Works for both MD_FILE and MD_DIR, which share these fields.
    auto* record = static_cast<Record*>(mfcObjPool_alloc(&pool));
    if (!record) {
        MFC_REPORT(fullText, MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    record->hDevice = hDevice;
    record->pMgr = r.m;
    record->pDevice = r.dev;
    // The whole source buffer is copied, so the record keeps its path after the manager's scratch
    // is reused.
    std::memcpy(record->szPath, r.m->szSource, sizeof(record->szPath));
    mfcObjLink_addTail(&openList, record);
    return record;
}

MD_FILE* openRecord(const Resolved& r, intptr_t hDevice, int32_t mode)
{
    auto* f = newRecord<MD_FILE>(g_filePool, g_openFiles, r, hDevice, "Could not allocate memory for file handle");
    if (!f) {
        // The device has already opened the file, so its handle is closed here when no record can
        // hold it.
        r.dev->close(r.dev, hDevice);
        return nullptr;
    }
    f->nMode = mode;
    return f;
}

// 1 when a device step succeeded, else 0 after reporting failText.
int deviceDone(bool ok, const char* failText)
{
    if (!ok)
        MFC_REPORT(failText, MD_ERR_DEVICE_ERROR);
    return ok ? 1 : 0;
}

// A device's answer that is a size, count or position: the value, or -1
// after reporting failText when the device answered with a negative one.
int32_t deviceValue(int32_t value, const char* failText)
{
    if (value < 0)
        MFC_REPORT(failText, MD_ERR_DEVICE_ERROR);
    return value < 0 ? -1 : value;
}

// False after reporting when a caller's buffer is missing.
bool bufferGiven(const void* buffer, const char* nullText)
{
    if (!buffer)
        MFC_REPORT(nullText, MD_ERR_INVALID_PARAM);
    return buffer != nullptr;
}

// True when no process has the file open; else reported with refusedText.
bool notOpen(const MD_WCHAR* fullPath, const char* refusedText)
{
    if (findOpen(fullPath)) {
        MFC_REPORT(refusedText, MD_ERR_MISMATCH_INFO);
        return false;
    }
    return true;
}

// ---- walks --------------------------------------------------------------------------

// Child path: base (ending in '/') + name, with a '/' for a directory.
bool childPath(MD_WCHAR* out, const MD_WCHAR* base, const MD_WCHAR* name, bool directory)
{
    int32_t b = length(base);
    int32_t n = length(name);
    // A name that is empty, "." or "..", or that holds a '/', would leave the
    // tree being walked.
    if (n == 0 || (n == 1 && name[0] == u'.') || (n == 2 && name[0] == u'.' && name[1] == u'.'))
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (name[i] == u'/')
            return false;
    // Room for base, name, an optional '/' and the terminator.
    if (b + n + (directory ? 1 : 0) > kFilePathUnits - 1)
        return false;
    std::memcpy(out, base, sizeof(MD_WCHAR) * b);
    std::memcpy(out + b, name, sizeof(MD_WCHAR) * n);
    if (directory)
        out[b + n++] = u'/';
    out[b + n] = 0;
    return true;
}

// A walk that reports its progress to pfnProgress, counting from 0.
void startProgress(MD_FILE_PROGRESS pfnProgress)
{
    g_progress = pfnProgress;
    g_progressCount = 0;
}

bool progressStep()
{
    ++g_progressCount;
    // A callback that answers 0 stops the walk; the walk then returns false, with whatever was
    // already done left in place.
    if (g_progress && !g_progress(g_progressCount)) {
        MFC_REPORT("Stopped by the App.", MD_ERR_WARNING);
        return false;
    }
    return true;
}

// Scratch of one walk level: two paths and an entry, from the heap so that a
// deep tree does not exhaust the stack.
struct WalkLevel {
    MD_WCHAR szSource[kFilePathUnits];
    MD_WCHAR szDest[kFilePathUnits];
    MD_DIR_ENTRY entry;
};

// One level of a directory walk: the directory opened at its device and the
// level's scratch, both given back when the walk ends.
class DirWalk {
public:
    // The directory stays open at the device while deeper levels run, so every level of the
    // recursion holds one directory handle and one scratch block until it returns.
    DirWalk(MD_DRIVE_DEVICE* dev, const MD_WCHAR* dir) : m_dev(dev), m_handle(dev->openDir(dev, dir))
    {
        if (m_handle)
            m_level = static_cast<WalkLevel*>(mfcKernel_alloc(sizeof(WalkLevel)));
    }
    // Runs on every return path of a walk, including the early failures, so no directory handle is
    // left open.
    ~DirWalk()
    {
        if (m_handle)
            m_dev->closeDir(m_dev, m_handle);
        mfcKernel_free(m_level);
    }
    DirWalk(const DirWalk&) = delete;
    DirWalk& operator=(const DirWalk&) = delete;

    bool opened() const { return m_handle != 0; }
    // Null when the scratch could not be allocated.
    WalkLevel* level() const { return m_level; }
    // Reads the next entry into level()->entry: 1, 0 at the end of the
    // directory, -1 after reporting readFailText.
    int next(const char* readFailText)
    {
        // Asks for exactly one entry per call.
        const int32_t n = m_dev->readDir(m_dev, m_handle, &m_level->entry, 1);
        if (n < 0)
            MFC_REPORT(readFailText, MD_ERR_DEVICE_ERROR);
        return n < 0 ? -1 : n > 0 ? 1 : 0;
    }

private:
    MD_DRIVE_DEVICE* m_dev;
    intptr_t m_handle;
    WalkLevel* m_level = nullptr;
};

bool copyFileResolved(MD_DRIVE_DEVICE* sdev, const MD_WCHAR* src, MD_DRIVE_DEVICE* ddev, const MD_WCHAR* dst)
{
    // The source is opened for reading only to prove it can be opened, and is closed before the
    // device's copy runs. Only an answer of exactly 1 from the copy counts as success.
    intptr_t h = sdev->open(sdev, src, kFileModeRead);
    if (!h) {
        MFC_REPORT("Could not open source file", MD_ERR_DEVICE_ERROR);
        return false;
    }
    sdev->close(sdev, h);
    return sdev->copy(sdev, ddev, src, dst) == 1;
}

// Creates dst first and then copies each entry: directories by recursion, files through
// copyFileResolved. Any other entry kind stops the copy. One progress step is counted per entry,
// and for a directory only after its whole subtree is done.
bool copyTree(MD_DRIVE_DEVICE* sdev, const MD_WCHAR* src, MD_DRIVE_DEVICE* ddev, const MD_WCHAR* dst)
{
    DirWalk walk(sdev, src);
    if (!walk.opened()) {
        MFC_REPORT("Could not open source directory", MD_ERR_INVALID_PARAM);
        return false;
    }
    WalkLevel* level = walk.level();
    if (!level) {
        MFC_REPORT("Could not allocate memory for file manager", MD_ERR_MEMORY_FULL);
        return false;
    }
    if (ddev->makeDir(ddev, dst) != 1) {
        MFC_REPORT("Could not create destination directory", MD_ERR_DEVICE_ERROR);
        return false;
    }
    int step;
    while ((step = walk.next("Could not read source directory")) > 0) {
        const uint32_t kind = level->entry.nKind;
        if (kind != kElemDirectory && kind != kElemFile) {
            MFC_REPORT("Unknown element type is read", MD_ERR_DEVICE_ERROR);
            return false;
        }
        const bool directory = kind == kElemDirectory;
        // The child paths are built in this level's scratch, which stays untouched while the
        // recursion below runs from its own level.
        if (!childPath(level->szSource, src, level->entry.info.szName, directory) ||
            !childPath(level->szDest, dst, level->entry.info.szName, directory)) {
            MFC_REPORT("Could not read source directory", MD_ERR_DEVICE_ERROR);
            return false;
        }
        bool ok = true;
        if (directory) {
            ok = copyTree(sdev, level->szSource, ddev, level->szDest);
        } else if (!copyFileResolved(sdev, level->szSource, ddev, level->szDest)) {
            MFC_REPORT("Could not copy file", MD_ERR_DEVICE_ERROR);
            ok = false;
        }
        if (!ok || !progressStep())
            return false;
    }
    // Only reaching the end of the directory (0) is success; a read failure (-1) fails the copy.
    return step == 0;
}

bool removeDirectoryTree(MD_DRIVE_DEVICE* dev, const MD_WCHAR* dir);

// Deletes everything below dir (not dir itself). Open files are refused.
bool removeTree(MD_DRIVE_DEVICE* dev, const MD_WCHAR* dir)
{
    DirWalk walk(dev, dir);
    if (!walk.opened()) {
        MFC_REPORT("Could not open directory", MD_ERR_INVALID_PARAM);
        return false;
    }
    WalkLevel* level = walk.level();
    // Without scratch the loop does not run, and step stays -1, so the removal fails.
    int step = level ? 1 : -1;
    while (level && (step = walk.next("Could not read directory data")) > 0) {
        // Any entry that is not a directory is removed as a file, refused when open, and counted
        // as a progress step; a subdirectory is not counted here.
        const bool directory = level->entry.nKind == kElemDirectory;
        if (!childPath(level->szSource, dir, level->entry.info.szName, directory)) {
            MFC_REPORT("Could not read directory data", MD_ERR_DEVICE_ERROR);
            return false;
        }
        const bool removed = directory
                                 ? removeDirectoryTree(dev, level->szSource)
                                 : notOpen(level->szSource, "Could not remove an opened file") &&
                                       deviceDone(dev->remove(dev, level->szSource) == 1, "Could not remove file") &&
                                       progressStep();
        if (!removed)
            return false;
    }
    return step == 0;
}

// Removes a directory, emptying it first when the device says it is not
// empty (any answer but 0 or 1); reported when it fails.
bool removeDirectoryTree(MD_DRIVE_DEVICE* dev, const MD_WCHAR* dir)
{
    const int r = dev->removeDir(dev, dir);
    if (r == 1)
        return true;
    // An answer of 0 is a plain failure and skips the emptying. Any other answer, such as 2,
    // empties the directory, and then a second removeDir must answer 1.
    if (r != 0 && !removeTree(dev, dir))
        return false;  // reported inside
    return deviceDone(r != 0 && dev->removeDir(dev, dir) == 1, "Could not delete this directory") == 1;
}

// Same steps as removeDirectoryTree, but reports only the device's plain refusal (0); a failure
// inside removeTree has already been reported there.
bool removeWholeDir(MD_DRIVE_DEVICE* dev, const MD_WCHAR* dir)
{
    int r = dev->removeDir(dev, dir);
    if (r == 1)
        return true;
    if (r == 0 || !removeTree(dev, dir) || dev->removeDir(dev, dir) != 1) {
        if (r == 0)
            MFC_REPORT("Could not delete this directory", MD_ERR_DEVICE_ERROR);
        return false;
    }
    return true;
}

// The last component of a directory path ("C:/a/b/" -> "b"), without '/'.
void lastComponent(const MD_WCHAR* dirPath, MD_WCHAR* out)
{
    // For a drive root "C:/" the result is "C:", because the scan back finds no second '/'.
    int32_t end = length(dirPath);
    if (end > 0 && dirPath[end - 1] == u'/')
        --end;
    int32_t start = end;
    while (start > 0 && dirPath[start - 1] != u'/')
        --start;
    std::memcpy(out, dirPath + start, sizeof(MD_WCHAR) * (end - start));
    out[end - start] = 0;
}

// The copy-directory rule: into dst when it does not exist yet (its parent
// must), else into a folder of the source's name inside dst. Fills target.
bool copyTarget(MD_DRIVE_DEVICE* sdev, const MD_WCHAR* src, MD_DRIVE_DEVICE* ddev, const MD_WCHAR* dst,
                MD_WCHAR* target)
{
    if (!sdev->isDirectory(sdev, src)) {
        MFC_REPORT("Invalid source directory path", MD_ERR_INVALID_PARAM);
        return false;
    }
    int32_t srcLen = length(src);
    // Case-insensitive prefix test against src, which ends in '/'. With src "C:/a/", the
    // destination "C:/a/b/" (and "C:/a/" itself) is refused, while "C:/ab/" is not, since 'b' does
    // not match the '/'.
    if (sdev == ddev && mfcWStr_nicmp(dst, src, static_cast<size_t>(srcLen)) == 0) {
        MFC_REPORT("Destination directory path is sub-directory of source directory", MD_ERR_INVALID_PARAM);
        return false;
    }
    // An existing dst receives a folder named after the source: src "C:/a/" into dst "D:/b/" gives
    // "D:/b/a/".
    if (ddev->isDirectory(ddev, dst)) {
        MD_WCHAR name[kFilePathUnits];
        lastComponent(src, name);
        if (!childPath(target, dst, name, true)) {
            MFC_REPORT("Invalid destination directory path", MD_ERR_INVALID_PARAM);
            return false;
        }
        return true;
    }
    MD_WCHAR parent[kFilePathUnits];
    int32_t len = length(dst);
    std::memcpy(parent, dst, sizeof(MD_WCHAR) * (len + 1));
    // dst ends in '/', so the scan starts before it: "D:/b/c/" gives the parent "D:/b/", which
    // must already be a directory.
    int32_t cut = len - 1;
    while (cut > 0 && parent[cut - 1] != u'/')
        --cut;
    parent[cut] = 0;
    if (cut <= 0 || !ddev->isDirectory(ddev, parent)) {
        MFC_REPORT("Invalid destination directory path", MD_ERR_INVALID_PARAM);
        return false;
    }
    std::memcpy(target, dst, sizeof(MD_WCHAR) * (len + 1));
    return true;
}

// What a path operation reports for a missing and for an unusable path.
struct PathTexts {
    const char* nullText;
    const char* invalidText;
};
constexpr PathTexts kFileTexts{"pcszFilePath is NULL", "Invalid file path"};
constexpr PathTexts kElementTexts{"pcszElemPath is NULL", "Invalid element path"};
constexpr PathTexts kDirTexts{"pcszDirPath is NULL", "Invalid directory path"};
constexpr PathTexts kDriveTexts{"pcszDriveName is NULL", "Invalid drive name"};

// The common start of path operations: the calling process's manager with
// the resolved path in its source buffer; reported when it does not resolve.
Resolved resolveSource(const MD_WCHAR* path, PathKind kind, const PathTexts& texts)
{
    // The manager's szSource holds the result, so two resolves on the same manager overwrite each
    // other.
    Resolved r;
    if (!path) {
        MFC_REPORT(texts.nullText, MD_ERR_INVALID_PARAM);
        return r;
    }
    r.m = currentManager();
    r.dev = resolve(r.m, path, r.m ? r.m->szSource : nullptr, kind);
    if (!r.dev)
        MFC_REPORT(texts.invalidText, MD_ERR_INVALID_PARAM);
    return r;
}

// The texts a copy or move reports for its two paths.
struct PathPairTexts {
    PathTexts source;
    const char* destNull;
    const char* destInvalid;
};
constexpr PathPairTexts kFilePairTexts{
    {"pcszFilePath is NULL", "Invalid source file path"}, "pcszNewFilePath is NULL", "Invalid destination file path"};
constexpr PathPairTexts kDirPairTexts{{"pcszDirPath is NULL", "Invalid source directory path"},
                                      "pcszNewDirPath is NULL",
                                      "Invalid destination directory path"};

// A copy's or move's two paths: the source in m->szSource on sdev, the
// destination in m->szDest on ddev (null when either did not resolve).
struct ResolvedPair {
    MD_FILE_MANAGER* m = nullptr;
    MD_DRIVE_DEVICE* sdev = nullptr;
    MD_DRIVE_DEVICE* ddev = nullptr;
    explicit operator bool() const { return ddev != nullptr; }
};

// Resolves a copy's or move's paths; reported when either is missing or invalid.
ResolvedPair resolvePair(const MD_WCHAR* source, const MD_WCHAR* dest, PathKind kind, const PathPairTexts& texts)
{
    ResolvedPair pair;
    // The destination's presence is checked before the source is resolved, so a missing
    // destination is reported even when the source is invalid too.
    if (!dest) {
        MFC_REPORT(texts.destNull, MD_ERR_INVALID_PARAM);
        return pair;
    }
    const Resolved from = resolveSource(source, kind, texts.source);
    if (!from)
        return pair;
    pair.m = from.m;
    pair.sdev = from.dev;
    // Resolves into the same manager's szDest, next to the source in szSource.
    pair.ddev = resolve(from.m, dest, from.m->szDest, kind);
    if (!pair.ddev)
        MFC_REPORT(texts.destInvalid, MD_ERR_INVALID_PARAM);
    return pair;
}

MD_FILE_MANAGER* createManager()
{
    auto* m = static_cast<MD_FILE_MANAGER*>(mfcObjPool_alloc(&g_managerPool));
    if (!m) {
        MFC_REPORT("Could not allocate memory for file manager", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    m->nMagic = kManagerMagic;
    m->nDriveCount = 0;
    m->pCurrent = nullptr;
    m->szSource[0] = m->szDest[0] = 0;
    // The drive list is copied when the manager is created; a drive that appears later is not seen
    // by this manager. The first listed drive becomes current, and each directory starts at its
    // root.
    for (const MD_DRIVE* d = mfcDrive_next(nullptr); d && m->nDriveCount < kMaxDrives; d = mfcDrive_next(d)) {
        DriveEntry& e = m->drives[m->nDriveCount++];
        e.pDrive = d;
        e.szCurrentDir[0] = d->szName[0];
        e.szCurrentDir[1] = u':';
        e.szCurrentDir[2] = u'/';
        e.szCurrentDir[3] = 0;
    }
    m->pCurrent = m->nDriveCount ? &m->drives[0] : nullptr;
    return m;
}

void destroyManager(MD_FILE_MANAGER* m)
{
    // The successor is read before each close, because closing frees the node. Only records opened
    // through this manager are closed.
    for (MD_OBJ_NODE* n = g_openDirs.pHead; n;) {
        auto* d = reinterpret_cast<MD_DIR*>(n);
        n = n->pNext;
        if (d->pMgr == m)
            closeDirectory(d);
    }
    for (MD_OBJ_NODE* n = g_openFiles.pHead; n;) {
        auto* f = reinterpret_cast<MD_FILE*>(n);
        n = n->pNext;
        if (f->pMgr == m)
            closeFile(f);
    }
    // Clearing the magic makes a later destroy through the same pointer fail the check.
    m->nMagic = 0;
    mfcObjPool_free(&g_managerPool, m);
}
}  // namespace

// ---- device helpers ---------------------------------------------------------------

int mfcFileSys_driveInfo(MD_DRIVE_DEVICE* dev, const MD_WCHAR* drivePath, MD_DIR_ENTRY* out)
{
    MD_DRIVE_INFO drive{};
    if (!mpFile_getDriveInfo(dev->nDriveIndex, &drive))
        return 0;
    // The zeroed entry ends the two-unit name "X:". nTime2 carries the capacity in KiB, and nTime1
    // is marked unknown.
    std::memset(out, 0, sizeof(*out));
    out->nKind = kElemDrive;
    out->info.szName[0] = drivePath[0];
    out->info.szName[1] = u':';
    out->info.nAttributes = drive.nAttributes | kFileAttrDrive;
    out->info.nTime1 = kFileTimeUnknown;
    out->info.nTime2 = drive.nCapacityKiB;
    return 1;
}

// Copies block by block through the devices' own operations, so the
// destination may be on another drive. A copy that fails after creating the
// destination removes it again: no half file is left behind.
int mfcFileSys_copyBetweenDevices(MD_DRIVE_DEVICE* dev, MD_DRIVE_DEVICE* dst, const MD_WCHAR* srcPath,
                                  const MD_WCHAR* dstPath)
{
    intptr_t src = dev->open(dev, srcPath, kFileModeRead);
    if (!src)
        return 0;
    MD_ELEM_INFO state{};
    if (!dev->getState(dev, src, &state)) {
        dev->close(dev, src);
        return 0;
    }
    // Answers -1 when the destination cannot be created, and 0 for the other failures. The file is
    // created without the read-only bit, so that it can be written; the bit is set once the copy
    // is complete.
    intptr_t out = dst->create(dst, dstPath, state.nAttributes & ~kFileAttrReadOnly, 0);
    if (!out) {
        dev->close(dev, src);
        return -1;
    }
    uint8_t block[kCopyBlockBytes];
    bool ok = true;
    // Copies nSize bytes in blocks: 2500 bytes go as 1024, 1024 and 452. A short read or write
    // ends the loop.
    for (uint32_t left = state.nSize; ok && left > 0;) {
        int32_t want = left < kCopyBlockBytes ? static_cast<int32_t>(left) : kCopyBlockBytes;
        ok = dev->read(dev, src, block, want) == want && dst->write(dst, out, block, want) == want;
        left -= static_cast<uint32_t>(want);
    }
    // Flush and both closes run even after a failed block, with ok placed last in the test, so no
    // handle stays open.
    ok = dst->flush(dst, out) == 1 && ok;
    dev->close(dev, src);
    ok = dst->close(dst, out) == 1 && ok;
    if (!ok) {
        dst->remove(dst, dstPath);
        return 0;
    }
    if (state.nAttributes & kFileAttrReadOnly)
        dst->setAttribute(dst, dstPath, kFileAttrReadOnly);
    return 1;
}

// ---- module ----------------------------------------------------------------------------

void mfcFileSys_init()
{
    // The pools must exist before createManager runs, and the system manager is created last.
    mfcObjPool_init(&g_managerPool, g_managerStatic, sizeof(MD_FILE_MANAGER), kManagerPoolSize);
    mfcObjPool_init(&g_filePool, g_fileStatic, sizeof(MD_FILE), kFilePoolSize);
    mfcObjPool_init(&g_dirPool, g_dirStatic, sizeof(MD_DIR), kDirPoolSize);
    mfcObjLink_init(&g_openFiles, 1);
    mfcObjLink_init(&g_openDirs, 1);
    g_ready = true;
    g_progress = nullptr;
    g_progressCount = 0;
    g_systemMgr = createManager();
}

void mfcFileSys_term()
{
    // The system manager goes first, closing its own files and directories. The loops below then
    // close what other managers still had open.
    if (g_systemMgr)
        destroyManager(g_systemMgr);
    g_systemMgr = nullptr;
    // Whatever a process left open goes with the module.
    while (auto* f = static_cast<MD_FILE*>(mfcObjLink_removeHead(&g_openFiles))) {
        f->pDevice->close(f->pDevice, f->hDevice);
        mfcObjPool_free(&g_filePool, f);
    }
    while (auto* d = static_cast<MD_DIR*>(mfcObjLink_removeHead(&g_openDirs))) {
        d->pDevice->closeDir(d->pDevice, d->hDevice);
        mfcObjPool_free(&g_dirPool, d);
    }
    g_ready = false;
    mfcObjPool_term(&g_dirPool);
    mfcObjPool_term(&g_filePool);
    mfcObjPool_term(&g_managerPool);
}

MD_FILE_MANAGER* mfcFileMgr_create()
{
    return g_ready ? createManager() : nullptr;
}

int mfcFileMgr_destroy(MD_FILE_MANAGER* pMgr)
{
    // Refuses null, a pointer whose magic is gone, and the system manager.
    if (!pMgr || pMgr->nMagic != kManagerMagic || pMgr == g_systemMgr) {
        MFC_REPORT("Invalid file manager handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    destroyManager(pMgr);
    return 1;
}

// ---- files -------------------------------------------------------------------------------

MD_FILE* mfcFile_create(const MD_WCHAR* pcszFilePath, uint32_t nAttributes, int32_t nInitialSize)
{
    const Resolved r = resolveSource(pcszFilePath, PathKind::File, kFileTexts);
    if (!r)
        return nullptr;
    // The file bit is always added to the caller's attributes, and a created file is always opened
    // for both reading and writing.
    intptr_t h = r.dev->create(r.dev, r.path(), nAttributes | kFileAttrFile, nInitialSize);
    if (!h) {
        MFC_REPORT("Could not create file", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    return openRecord(r, h, kFileModeReadWrite);
}

MD_FILE* mfcFile_open(const MD_WCHAR* pcszFilePath, int32_t nMode)
{
    if (!pcszFilePath) {
        MFC_REPORT("pcszFilePath is NULL", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    Resolved r;
    // kFileModeSystem selects the system manager whatever the calling process is. The bit is
    // stripped before the range check, which accepts only modes from kFileModeRead to
    // kFileModeReadWrite; any other mode never reaches the device and is reported as "Could not
    // open file".
    r.m = (nMode & kFileModeSystem) ? g_systemMgr : currentManager();
    nMode &= ~kFileModeSystem;
    r.dev = resolve(r.m, pcszFilePath, r.m ? r.m->szSource : nullptr, PathKind::File);
    if (!r) {
        MFC_REPORT("Invalid file path", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    intptr_t h = (nMode >= kFileModeRead && nMode <= kFileModeReadWrite) ? r.dev->open(r.dev, r.path(), nMode) : 0;
    if (!h) {
        MFC_REPORT("Could not open file", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    return openRecord(r, h, nMode);
}

int mfcFile_close(MD_FILE* hFile)
{
    MD_FILE* f = checkFile(hFile);
    // The record is dropped even when the device refuses to close; the handle is invalid
    // afterwards either way.
    return f ? deviceDone(closeFile(f), "Could not close file") : 0;
}

int32_t mfcFile_seek(MD_FILE* hFile, int32_t nOffset, int32_t nOrigin)
{
    MD_FILE* f = checkFile(hFile);
    return f ? deviceValue(f->pDevice->seek(f->pDevice, f->hDevice, nOffset, nOrigin), "Could not move file position")
             : -1;
}

int32_t mfcFile_tell(MD_FILE* hFile)
{
    MD_FILE* f = checkFile(hFile);
    return f ? deviceValue(f->pDevice->tell(f->pDevice, f->hDevice), "Could not tell file position") : -1;
}

int32_t mfcFile_read(MD_FILE* hFile, void* pBuf, int32_t nSize)
{
    MD_FILE* f = checkFileMode(hFile, kFileModeRead, "Read operation is not allowed");
    if (!f || !bufferGiven(pBuf, "pBuf is NULL"))
        return -1;
    return deviceValue(f->pDevice->read(f->pDevice, f->hDevice, pBuf, nSize), "Could not read file data");
}

int32_t mfcFile_write(MD_FILE* hFile, const void* pData, int32_t nSize)
{
    MD_FILE* f = checkFileMode(hFile, kFileModeWrite, "Write operation is not allowed");
    if (!f || !bufferGiven(pData, "pBuf is NULL"))
        return -1;
    return deviceValue(f->pDevice->write(f->pDevice, f->hDevice, pData, nSize), "Could not write file data");
}

int mfcFile_truncate(MD_FILE* hFile, int32_t nSize)
{
    MD_FILE* f = checkFileMode(hFile, kFileModeWrite, "Truncate operation is not allowed");
    if (!f || !deviceDone(f->pDevice->truncate(f->pDevice, f->hDevice, nSize) != 0, "Could not truncate file"))
        return 0;
    // Moves the position to the new end, origin 0; the answer of this seek is not checked.
    f->pDevice->seek(f->pDevice, f->hDevice, nSize, 0);
    return 1;
}

int mfcFile_flush(MD_FILE* hFile)
{
    MD_FILE* f = checkFileMode(hFile, kFileModeWrite, "Flush operation is not allowed");
    return f ? deviceDone(f->pDevice->flush(f->pDevice, f->hDevice) != 0, "Could not flush file") : 0;
}

int mfcFile_getState(MD_FILE* hFile, MD_ELEM_INFO* rInfo)
{
    MD_FILE* f = checkFile(hFile);
    if (!f || !bufferGiven(rInfo, "rInfo is NULL") ||
        !deviceDone(f->pDevice->getState(f->pDevice, f->hDevice, rInfo) != 0, "Could not get file state"))
        return 0;
    // The device's name is replaced with the full path kept in the record.
    std::memcpy(rInfo->szName, f->szPath, sizeof(rInfo->szName));
    return 1;
}

int mfcFile_getPath(MD_FILE* hFile, MD_WCHAR* pBuf, int32_t nBufBytes)
{
    MD_FILE* f = checkFile(hFile);
    if (!f)
        return 0;
    return copyOut(f->szPath, length(f->szPath), pBuf, nBufBytes, "Buffer is too small") ? 1 : 0;
}

int mfcFile_getDirPath(MD_FILE* hFile, MD_WCHAR* pBuf, int32_t nBufBytes)
{
    MD_FILE* f = checkFile(hFile);
    if (!f)
        return 0;
    // Finds the last '/' and copies everything before it: "C:/a/b.txt" gives "C:/a", and "C:/x"
    // gives "C:".
    int32_t slash = -1;
    for (int32_t i = 0; f->szPath[i]; ++i)
        if (f->szPath[i] == u'/')
            slash = i;
    if (slash < 0) {
        MFC_REPORT("Invalid file path string", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return copyOut(f->szPath, slash, pBuf, nBufBytes, "Buffer is too small") ? 1 : 0;
}

intptr_t mfcFile_getNativeHandle(MD_FILE* hFile)
{
    MD_FILE* f = checkFile(hFile);
    return f ? f->pDevice->nativeHandle(f->pDevice, f->hDevice) : 0;
}

intptr_t mfcFile_getAddress(const MD_WCHAR* pcszFilePath)
{
    const Resolved r = resolveSource(pcszFilePath, PathKind::File, kFileTexts);
    if (!r)
        return -1;
    // Answers -1 when the device has no address for the file.
    intptr_t address = r.dev->getAddress(r.dev, r.path());
    if (address == -1)
        MFC_REPORT("Could not get file address", MD_ERR_DEVICE_ERROR);
    return address;
}

namespace {
// Start of the name: after the last '/', else after the first ':', else the start.
const MD_WCHAR* nameStart(const MD_WCHAR* path)
{
    const MD_WCHAR* slash = nullptr;
    const MD_WCHAR* colon = nullptr;
    for (const MD_WCHAR* p = path; *p; ++p) {
        if (*p == u'/')
            slash = p;
        else if (*p == u':' && !colon)
            colon = p;
    }
    // "C:/a/b.txt" gives "b.txt", "C:x" gives "x", and a name with neither separator is used
    // whole.
    return slash ? slash + 1 : colon ? colon + 1 : path;
}

const MD_WCHAR* lastDot(const MD_WCHAR* name)
{
    const MD_WCHAR* dot = nullptr;
    for (const MD_WCHAR* p = name; *p; ++p)
        if (*p == u'.')
            dot = p;
    // The last dot, so "a.tar.gz" has the extension "gz".
    return dot;
}
}  // namespace

const MD_WCHAR* mfcFile_getName(const MD_WCHAR* pcszFilePath, MD_WCHAR* pBuf, int32_t nBufBytes)
{
    if (!pcszFilePath) {
        MFC_REPORT("pcszFilePath is NULL", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    const MD_WCHAR* name = nameStart(pcszFilePath);
    // Without a buffer, answers a pointer into the caller's string, extension included. With one,
    // the buffer gets the name up to the last dot ("b.txt" gives "b", ".profile" gives an empty
    // name), and the answer is still that pointer.
    if (!pBuf)
        return name;
    const MD_WCHAR* dot = lastDot(name);
    int32_t units = static_cast<int32_t>(dot ? dot - name : length(name));
    return copyOut(name, units, pBuf, nBufBytes, "Buffer is too small") ? name : nullptr;
}

const MD_WCHAR* mfcFile_getExt(const MD_WCHAR* pcszFilePath, MD_WCHAR* pBuf, int32_t nBufBytes)
{
    if (!pcszFilePath) {
        MFC_REPORT("pcszFilePath is NULL", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    const MD_WCHAR* dot = lastDot(nameStart(pcszFilePath));
    // No extension is not an error: any pending error is cleared and null is answered.
    if (!dot) {
        MFC_CLEAR_ERROR();
        return nullptr;
    }
    const MD_WCHAR* ext = dot + 1;
    if (!pBuf)
        return ext;
    return copyOut(ext, length(ext), pBuf, nBufBytes, "Buffer is too small") ? ext : nullptr;
}

int mfcFile_copy(const MD_WCHAR* pcszFilePath, const MD_WCHAR* pcszNewFilePath)
{
    const ResolvedPair p = resolvePair(pcszFilePath, pcszNewFilePath, PathKind::File, kFilePairTexts);
    return p && copyFileResolved(p.sdev, p.m->szSource, p.ddev, p.m->szDest) ? 1 : 0;
}

int mfcFile_move(const MD_WCHAR* pcszFilePath, const MD_WCHAR* pcszNewFilePath)
{
    const ResolvedPair p = resolvePair(pcszFilePath, pcszNewFilePath, PathKind::File, kFilePairTexts);
    if (!p || !notOpen(p.m->szSource, "Could not rename an opened file"))
        return 0;
    if (p.sdev == p.ddev) {
        // A rename on the same device is tried first. An answer of 0 or 1 is final; any other
        // answer falls through to copy and remove.
        int r = p.sdev->rename(p.sdev, p.m->szSource, p.m->szDest);
        if (r == 0 || r == 1)
            return deviceDone(r == 1, "Could not rename file");
    }
    // The source goes only once its copy is complete.
    return deviceDone(copyFileResolved(p.sdev, p.m->szSource, p.ddev, p.m->szDest), "Could not copy file") &&
                   deviceDone(p.sdev->remove(p.sdev, p.m->szSource) == 1, "Could not remove file")
               ? 1
               : 0;
}

int mfcFile_remove(const MD_WCHAR* pcszFilePath)
{
    const Resolved r = resolveSource(pcszFilePath, PathKind::File, kFileTexts);
    if (!r || !notOpen(r.path(), "Could not remove an opened file"))
        return 0;
    return deviceDone(r.dev->remove(r.dev, r.path()) == 1, "Could not remove file");
}

int mfcFile_resize(const MD_WCHAR* pcszFilePath, int32_t nSize)
{
    const Resolved r = resolveSource(pcszFilePath, PathKind::File, kFileTexts);
    if (!r || !notOpen(r.path(), "Could not resize an opened file"))
        return 0;
    return deviceDone(r.dev->resize(r.dev, r.path(), nSize) == 1, "Could not resize file");
}

int mfcFile_exists(const MD_WCHAR* pcszFilePath)
{
    if (!pcszFilePath)
        return 0;
    MD_FILE_MANAGER* m = currentManager();
    MD_DRIVE_DEVICE* dev = resolve(m, pcszFilePath, m ? m->szSource : nullptr, PathKind::File);
    if (!dev)
        return 0;
    // Reports nothing: an unresolvable path or a file that does not open simply answers 0, and the
    // file is closed again at once.
    intptr_t h = dev->open(dev, m->szSource, kFileModeRead);
    if (!h)
        return 0;
    dev->close(dev, h);
    return 1;
}

int mfcFile_isOpen(const MD_WCHAR* pcszFilePath, int32_t* pnMode)
{
    const Resolved r = resolveSource(pcszFilePath, PathKind::File, kFileTexts);
    if (!r)
        return 0;
    if (MD_FILE* f = findOpen(r.path())) {
        if (pnMode)
            *pnMode = f->nMode;
        return 1;
    }
    // Not open is a normal answer, so any pending error is cleared.
    MFC_CLEAR_ERROR();
    return 0;
}

int mfcFile_setAttribute(const MD_WCHAR* pcszElemPath, uint32_t nAttributes)
{
    const Resolved r = resolveSource(pcszElemPath, PathKind::Element, kElementTexts);
    // Element paths let "C:" name the drive itself.
    return r ? deviceDone(r.dev->setAttribute(r.dev, r.path(), nAttributes) == 1, "Could not set element attribute")
             : 0;
}

int mfcFile_getInfo(const MD_WCHAR* pcszElemPath, MD_DIR_ENTRY* pOut)
{
    if (!bufferGiven(pOut, "rInfo is NULL"))
        return 0;
    const Resolved r = resolveSource(pcszElemPath, PathKind::Element, kElementTexts);
    return r ? deviceDone(r.dev->getInfo(r.dev, r.path(), pOut) == 1, "Could not get element information") : 0;
}

int mfcFile_getFullPath(const MD_WCHAR* pcszElemPath, MD_WCHAR* pBuf, int32_t nBufBytes)
{
    const Resolved r = resolveSource(pcszElemPath, PathKind::Element, kElementTexts);
    // The path is resolved only, not checked for existence.
    return r && copyOut(r.path(), length(r.path()), pBuf, nBufBytes, "Buffer size is less than data") ? 1 : 0;
}

// ---- directories ------------------------------------------------------------------------

MD_DIR* mfcFile_openDir(const MD_WCHAR* pcszDirPath)
{
    const Resolved r = resolveSource(pcszDirPath, PathKind::Directory, kDirTexts);
    if (!r)
        return nullptr;
    intptr_t h = r.dev->openDir(r.dev, r.path());
    if (!h) {
        MFC_REPORT("Could not open directory", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    auto* d = newRecord<MD_DIR>(g_dirPool, g_openDirs, r, h, "Could not allocate memory for dir handle");
    if (!d)
        r.dev->closeDir(r.dev, h);
    return d;
}

int mfcFile_closeDir(MD_DIR* hDir)
{
    MD_DIR* d = checkDir(hDir);
    return d ? deviceDone(closeDirectory(d), "Could not close directory") : 0;
}

int32_t mfcFile_readDir(MD_DIR* hDir, MD_DIR_ENTRY* pEntries, int32_t nCount)
{
    MD_DIR* d = checkDir(hDir);
    if (!d || !bufferGiven(pEntries, "pBuf is NULL"))
        return -1;
    return deviceValue(d->pDevice->readDir(d->pDevice, d->hDevice, pEntries, nCount), "Could not read directory data");
}

int mfcFile_makeDir(const MD_WCHAR* pcszDirPath)
{
    const Resolved r = resolveSource(pcszDirPath, PathKind::Directory, kDirTexts);
    return r ? deviceDone(r.dev->makeDir(r.dev, r.path()) == 1, "Could not make directory") : 0;
}

int mfcFile_changeDir(const MD_WCHAR* pcszDirPath)
{
    const Resolved r = resolveSource(pcszDirPath, PathKind::Directory, kDirTexts);
    if (!r)
        return 0;
    if (r.dev->isDirectory(r.dev, r.path()) != 1) {
        MFC_REPORT("Invalid directory path", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // The resolved path starts with the letter of the drive it resolved on, so the entry is always
    // found. Only that drive's directory changes, with a trailing '/' from Directory resolution;
    // the current drive stays as it was.
    DriveEntry* e = findDriveEntry(r.m, r.path()[0]);
    std::memcpy(e->szCurrentDir, r.path(), sizeof(e->szCurrentDir));
    return 1;
}

int mfcFile_copyDir(const MD_WCHAR* pcszDirPath, const MD_WCHAR* pcszNewDirPath, MD_FILE_PROGRESS pfnProgress)
{
    const ResolvedPair p = resolvePair(pcszDirPath, pcszNewDirPath, PathKind::Directory, kDirPairTexts);
    MD_WCHAR target[kFilePathUnits];
    if (!p || !copyTarget(p.sdev, p.m->szSource, p.ddev, p.m->szDest, target))
        return 0;
    // Progress starts only after the target is settled, so a refused target never calls the
    // callback.
    startProgress(pfnProgress);
    return copyTree(p.sdev, p.m->szSource, p.ddev, target) ? 1 : 0;
}

int mfcFile_moveDir(const MD_WCHAR* pcszDirPath, const MD_WCHAR* pcszNewDirPath, MD_FILE_PROGRESS pfnProgress)
{
    const ResolvedPair p = resolvePair(pcszDirPath, pcszNewDirPath, PathKind::Directory, kDirPairTexts);
    if (!p)
        return 0;
    MD_FILE_MANAGER* m = p.m;
    MD_DRIVE_DEVICE* sdev = p.sdev;
    MD_DRIVE_DEVICE* ddev = p.ddev;
    if (isDriveRoot(m->szSource)) {
        MFC_REPORT("Invalid source directory path", MD_ERR_INVALID_PARAM);
        return 0;
    }
    if (sdev == ddev) {
        if (mfcWStr_nicmp(m->szDest, m->szSource, static_cast<size_t>(length(m->szSource))) == 0) {
            MFC_REPORT("Destination directory path is sub-directory of source directory", MD_ERR_INVALID_PARAM);
            return 0;
        }
        // A same-device rename is tried first. An answer of 1 is done and 0 is a failure; any
        // other answer falls back to copy and remove.
        int r = sdev->renameDir(sdev, m->szSource, m->szDest);
        if (r == 1)
            return 1;
        if (r == 0) {
            MFC_REPORT("Could not move directory", MD_ERR_DEVICE_ERROR);
            return 0;
        }
    }
    // Copy, then remove the source only when every file arrived. A failed
    // copy removes its own partial destination and keeps the source.
    MD_WCHAR source[kFilePathUnits];
    MD_WCHAR target[kFilePathUnits];
    // Kept in a local buffer, because copyTarget and the walk's callbacks may reuse the manager's
    // scratch.
    std::memcpy(source, m->szSource, sizeof(source));
    if (!copyTarget(sdev, source, ddev, m->szDest, target))
        return 0;
    // Only a target that this call creates is removed after a failed copy; a directory that was
    // already there is left as it is.
    bool targetExisted = ddev->isDirectory(ddev, target) == 1;
    startProgress(pfnProgress);
    if (!copyTree(sdev, source, ddev, target)) {
        if (!targetExisted && ddev->isDirectory(ddev, target) == 1) {
            // Cleanup runs without the app's callback, so it cannot be stopped halfway.
            g_progress = nullptr;
            removeWholeDir(ddev, target);
        }
        MFC_REPORT("Could not copy directory", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // The source is removed without progress callbacks; only the copy reports progress.
    g_progress = nullptr;
    if (!removeWholeDir(sdev, source)) {
        MFC_REPORT("Could not remove directory", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

int mfcFile_removeDir(const MD_WCHAR* pcszDirPath, MD_FILE_PROGRESS pfnProgress)
{
    const Resolved r = resolveSource(pcszDirPath, PathKind::Directory, kDirTexts);
    if (!r)
        return 0;
    // The drive root itself is never removed.
    if (isDriveRoot(r.path()) || r.dev->isDirectory(r.dev, r.path()) != 1) {
        MFC_REPORT("Invalid directory path", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // The path is copied: a progress callback may use the manager again.
    MD_WCHAR dir[kFilePathUnits];
    std::memcpy(dir, r.path(), sizeof(dir));
    startProgress(pfnProgress);
    return removeDirectoryTree(r.dev, dir) ? 1 : 0;
}

// ---- drives -----------------------------------------------------------------------------

int mfcFile_getCurrentDir(MD_WCHAR* pBuf, int32_t nBufBytes)
{
    // Answers the directory with its trailing '/', such as "C:/a/".
    const DriveEntry* e = currentDrive();
    return e && copyOut(e->szCurrentDir, length(e->szCurrentDir), pBuf, nBufBytes, "Buffer size is less than data") ? 1
                                                                                                                    : 0;
}

int mfcFile_setCurrentDrive(const MD_WCHAR* pcszDriveName)
{
    if (!pcszDriveName) {
        MFC_REPORT("pcszDriveName is NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    MD_FILE_MANAGER* m = currentManager();
    // Accepts "D", or a name whose second unit is ':', in either letter case.
    DriveEntry* e = (m && pcszDriveName[0] && (pcszDriveName[1] == u':' || pcszDriveName[1] == 0))
                        ? findDriveEntry(m, pcszDriveName[0])
                        : nullptr;
    if (!e) {
        MFC_REPORT("Invalid drive name", MD_ERR_INVALID_PARAM);
        return 0;
    }
    m->pCurrent = e;
    return 1;
}

int mfcFile_getCurrentDrive(MD_WCHAR* pBuf, int32_t nBufBytes)
{
    const DriveEntry* e = currentDrive();
    if (!e)
        return 0;
    const MD_WCHAR text[2] = {e->pDrive->szName[0], u':'};
    // Two units plus the terminator, so the buffer needs at least 6 bytes.
    return copyOut(text, 2, pBuf, nBufBytes, "Buffer size is less than data") ? 1 : 0;
}

int mfcFile_collectGarbage(const MD_WCHAR* pcszPath, int32_t nValue)
{
    const Resolved r = resolveSource(pcszPath, PathKind::Element, kDriveTexts);
    if (!r)
        return 0;
    // Answers whatever the device answers; only 0 is reported.
    int result = r.dev->collectGarbage(r.dev, r.path(), nValue);
    if (!result)
        MFC_REPORT("Could not collect garbages", MD_ERR_DEVICE_ERROR);
    return result;
}

int32_t mfcFile_countFiles(const MD_WCHAR* pcszDirPath)
{
    const Resolved r = resolveSource(pcszDirPath, PathKind::Directory, kDirTexts);
    return r ? deviceValue(r.dev->countFiles(r.dev, r.path()), "Could not count file number") : -1;
}

int32_t mfcFile_countDirs(const MD_WCHAR* pcszDirPath)
{
    const Resolved r = resolveSource(pcszDirPath, PathKind::Directory, kDirTexts);
    return r ? deviceValue(r.dev->countDirs(r.dev, r.path()), "Could not count directory number") : -1;
}

int32_t mfcFile_getDriveCount()
{
    MD_FILE_MANAGER* m = currentManager();
    // The count of drives this manager lists (at most 8), while mfcFile_getDriveName walks the
    // global drive list.
    return m ? m->nDriveCount : 0;
}

const MD_WCHAR* mfcFile_getDriveName(int32_t nIndex)
{
    const MD_DRIVE* d = mfcDrive_next(nullptr);
    for (int32_t i = 0; d && i < nIndex; ++i)
        d = mfcDrive_next(d);
    // A negative index or one past the end answers null.
    return (d && nIndex >= 0) ? d->szName : nullptr;
}

int32_t mfcFile_getDriveSpace(const MD_WCHAR* pcszDriveName, int32_t nKind, int32_t* penUnit)
{
    if (!pcszDriveName) {
        MFC_REPORT("pcszDriveName is NULL", MD_ERR_INVALID_PARAM);
        return -1;
    }
    if (!penUnit) {
        MFC_REPORT("penUnit is NULL", MD_ERR_INVALID_PARAM);
        return -1;
    }
    MD_FILE_MANAGER* m = currentManager();
    DriveEntry* e = m ? findDriveEntry(m, pcszDriveName[0]) : nullptr;
    // The second unit must be ':' or the end of the string, so "C" and "C:" both name drive C.
    if (!e || !e->pDrive->pDevice || (pcszDriveName[0] && pcszDriveName[1] != u':' && pcszDriveName[1] != 0)) {
        MFC_REPORT("Invalid drive name", MD_ERR_INVALID_PARAM);
        return -1;
    }
    MD_DRIVE_DEVICE* dev = e->pDrive->pDevice;
    return deviceValue(dev->driveSpace(dev, nKind, penUnit), "Could not get drive space");
}

int mfcFile_controlDrive(const MD_WCHAR* pcszPath, intptr_t nValue)
{
    const Resolved r = resolveSource(pcszPath, PathKind::Element, kDriveTexts);
    // Answers the device's value unchanged, with no reporting of its own.
    return r ? r.dev->control(r.dev, nValue) : 0;
}
