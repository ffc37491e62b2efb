// The framework's file-system ports: one drive "C" served by the host-file
// drive device rooted at the working folder (DevicePaths::workDir, so a
// desktop run and the tests stay inside their own root), a ROFS area
// description without an image, and the database root. The devices are the
// framework's own; the engine keeps the instances it hands out so that every
// caller gets the same one.

#include "engine/core/file_ports.h"

#include "engine/core/engine_log.h"
#include "platform/device_paths.h"

#include <atomic>
#include <string>

namespace {

constexpr uint32_t kDriveCapacityKiB = 0x400000;
constexpr uint32_t kRofsAreaBytes = 0x2C0000;
const MD_WCHAR kDbRoot[] = u"C:/DB/";

// Framework task only (mpFile_* run on KelpMainTask).
MD_DRIVE_DEVICE* g_driveSlot = nullptr;
std::atomic<MD_DB_DEVICE*> g_dbDevice{nullptr};  // set once before the engine starts
std::u16string g_driveRoot = u"./";
// Set once before the engine starts, read by the framework task.
std::atomic<DriveDeviceCreate> g_createDrive{nullptr};
std::atomic<DriveDeviceDestroy> g_destroyDrive{nullptr};

// The working folder as the drive's root path, ending in '/'. Device paths
// are ASCII folders; any other byte is taken as Latin-1.
std::u16string workRoot()
{
    std::string dir = zav::platform::DevicePaths::workDir();
    if (dir.empty())
        return u"./";
    if (dir.back() != '/')
        dir += '/';
    std::u16string root;
    for (unsigned char c : dir)
        root += static_cast<char16_t>(c);
    return root;
}

}  // namespace

void mpFile_setHostDriveDevice(DriveDeviceCreate create, DriveDeviceDestroy destroy)
{
    g_createDrive = create;
    g_destroyDrive = destroy;
}

void mpFile_init()
{
    g_driveRoot = workRoot();
    DriveDeviceCreate create = g_createDrive.load();
    if (!g_driveSlot && create)
        g_driveSlot = create(0, g_driveRoot.c_str());
}

void mpFile_term()
{
    DriveDeviceDestroy destroy = g_destroyDrive.load();
    if (g_driveSlot && destroy)
        destroy(g_driveSlot);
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
    out->pcszRootPath = g_driveRoot.c_str();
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

void mpFile_setDbDevice(MD_DB_DEVICE* device)
{
    g_dbDevice = device;
}

MD_DB_DEVICE* mpFile_getDbDevice()
{
    return g_dbDevice.load();
}

void mpFile_releaseDbDevice() {}
