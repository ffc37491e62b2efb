// The framework's file-system ports: one drive "C" rooted at the working
// folder, a ROFS area description without an image, and the database root.
// The drive and database devices are the framework's own; the engine keeps
// the instances it hands out so that every caller gets the same one.

#include "doreriv/code/device/mh_hooks.h"
#include "engine/core/engine_log.h"

#include <atomic>

namespace {

constexpr uint32_t kDriveCapacityKiB = 0x400000;
constexpr uint32_t kRofsAreaBytes = 0x2C0000;
const MD_WCHAR kDriveRoot[] = u"./";
const MD_WCHAR kDbRoot[] = u"C:/DB/";

// Framework task only (mpFile_* run on KelpMainTask).
MD_DRIVE_DEVICE* g_driveSlot = nullptr;
MD_DB_DEVICE* g_dbDevice = nullptr;

}  // namespace

void mpFile_init()
{
    // The host-file and ROFS drive devices and the database driver are set up
    // by the framework's own start-up; this port only forgets what it cached.
    g_driveSlot = nullptr;
    g_dbDevice = nullptr;
}

void mpFile_term()
{
    g_dbDevice = nullptr;
    g_driveSlot = nullptr;
}

int mpFile_getDriveCount()
{
    return 1;
}

int mpFile_getDriveInfo(int index, MD_DRIVE_INFO* out)
{
    if (index != 0 || !out) {
        engLog("%s", "mpFile_getDriveInfo");
        return 0;
    }
    out->nAttributes = 0;
    out->nCapacityKiB = kDriveCapacityKiB;
    out->szName[0] = 'C';
    out->szName[1] = '\0';
    out->pcszRootPath = kDriveRoot;
    out->nReserved = 1;
    out->pDevice = g_driveSlot;
    return 1;
}

int mpFile_getRofsInfo(int index, MD_ROFS_INFO* out)
{
    if (index != 0 || !out) {
        engLog("%s", "mpFile_getRofsInfo");
        return 0;
    }
    out->nAreaId = 0;
    out->nReserved = 0;
    out->nSize = kRofsAreaBytes;
    out->szDriveName[0] = u'C';
    out->szDriveName[1] = u'\0';
    return 1;
}

int mpFile_readRofs(int32_t, void*, uint32_t, uint32_t)
{
    return -1;  // no ROFS image in this system
}

const MD_WCHAR* mpFile_getDbRoot()
{
    return kDbRoot;
}

MD_DB_DEVICE* mpFile_getDbDevice()
{
    return g_dbDevice;
}

void mpFile_releaseDbDevice() {}
