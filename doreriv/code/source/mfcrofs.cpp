#include "doreriv/code/source/mfcrofs.h"

#include "doreriv/code/device/mh_hooks.h"

namespace {
constexpr int kMaxDrives = 8;
MD_DRIVE g_drives[kMaxDrives];
int32_t g_driveCount;
}  // namespace

void mfcDrive_init()
{
    g_driveCount = 0;
    int count = mpFile_getDriveCount();
    for (int i = 0; i < count && g_driveCount < kMaxDrives; ++i) {
        MD_DRIVE_INFO info{};
        if (!mpFile_getDriveInfo(i, &info))
            continue;
        MD_DRIVE& d = g_drives[g_driveCount++];
        d.nAttributes = info.nAttributes;
        d.nCapacityKiB = info.nCapacityKiB;
        d.szName[0] = static_cast<MD_WCHAR>(static_cast<unsigned char>(info.szName[0]));
        d.szName[1] = 0;
        d.pDevice = info.pDevice;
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
    int32_t index = static_cast<int32_t>(pDrive - g_drives) + 1;
    return index < g_driveCount ? &g_drives[index] : nullptr;
}

void mfcRofs_init() {}

void mfcRofs_term() {}
