/*
 * Gives kelplib this platform's fixed answers and a little state it can change. A static table
 * maps application ids to 16-bit names and init functions. The version and platform calls return
 * constants. The allocator flag, the registry block description and the registry image are plain
 * globals with setters. Read, write and save do nothing until mpSys_setRegistryImage installs an
 * image; save writes the image to a temporary file and renames it over Registry.bin.
 */
#include "doreriv/code/device/mpsys.h"

#include "doreriv/code/device/mh_hooks.h"
#include "platform/device_paths.h"
#include "platform/util_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

struct StaticApp {
    intptr_t nId;
    const MD_WCHAR* pcszName;
    MD_APP_INIT pfnInit;
};

// Each init function ignores the function table and returns the engine's
// event entry of the application.
MD_EVENT_HANDLER initBoot(const void*)
{
    return mxfEventEntry_BootModule;
}
MD_EVENT_HANDLER initLogEngine(const void*)
{
    return mxfEventEntry__LogEngine;
}
MD_EVENT_HANDLER initEcuUpdate(const void*)
{
    return mxfEventEntry__EcuUpdateEngine;
}
MD_EVENT_HANDLER initPolicy(const void*)
{
    return mxfEventEntry__PolicyEngine;
}
MD_EVENT_HANDLER initCcp(const void*)
{
    return mxfEventEntry_VUT_CCP;
}
MD_EVENT_HANDLER initDiag(const void*)
{
    return mxfEventEntry_VUT_DIAG;
}
MD_EVENT_HANDLER initJ1979(const void*)
{
    return mxfEventEntry_VUT_J1979;
}

// Ids are found by a linear scan that takes the first match; 0 and any id not listed are absent.
const StaticApp kStaticApps[] = {
    {-1, u"BootModule", initBoot},     {1, u"_LogEngine", initLogEngine}, {2, u"_EcuUpdateEngine", initEcuUpdate},
    {3, u"_PolicyEngine", initPolicy}, {4, u"VUT_CCP", initCcp},          {5, u"VUT_DIAG", initDiag},
    {6, u"VUT_J1979", initJ1979},
};

// Timezone offsets of real places lie between UTC-12 and UTC+14.
constexpr int kMinTimeZoneHours = -12;
constexpr int kMaxTimeZoneHours = 14;

// Registry: one block of 4 bytes, default 0x00010001 (bytes 01 00 01 00).
const int32_t kRegistryBlockSizes[] = {4};
// Used only by the static_assert in mpSys_getRegistryDefault, which keeps its byte array in step
// with this value.
constexpr uint32_t kRegistryDefaultBlock0 = 0x00010001;
constexpr char kRegistryFile[] = "System/DB/Registry.bin";  // on drive C, the working folder

int g_useSystemAllocator = 1;  // framework main task only
uint8_t* g_registryImage;      // framework main task only
uint32_t g_registryImageSize;
// Only the pointer is kept, so an array passed to mpSys_setRegistryBlockSizes must outlive its
// use.
const int32_t* g_registrySizes = kRegistryBlockSizes;
int32_t g_registryCount = 1;

// Creates every parent folder of path but not the last part. The search starts at index 1, so a
// leading '/' is skipped: "/w/System/DB/Registry.bin" makes "/w", "/w/System" and "/w/System/DB".
// A folder that already exists counts as success.
bool makeDirs(const std::string& path)
{
    std::string partial;
    size_t pos = 0;
    while ((pos = path.find('/', pos + 1)) != std::string::npos) {
        partial = path.substr(0, pos);
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}
}  // namespace

const MD_WCHAR* mpSys_checkStaticApp(intptr_t nId, MD_APP_INIT* pOutInit)
{
    for (const StaticApp& app : kStaticApps) {
        if (app.nId == nId) {
            if (pOutInit)
                *pOutInit = app.pfnInit;
            return app.pcszName;
        }
    }
    // On an unknown id, pOutInit is left untouched.
    util_print("%s", "mpSys_checkStaticApp");
    return nullptr;
}

bool mpSys_isStaticAppId(intptr_t nId)
{
    for (const StaticApp& app : kStaticApps)
        if (app.nId == nId)
            return true;
    return false;
}

const MD_WCHAR* mpSys_getVersion(int32_t nKind)
{
    if (nKind == 0)
        return u"KELP_V1.10";
    if (nKind == 1)
        return u"0.80";
    util_print("%s", "mpSys_getVersion");
    return nullptr;
}

const MD_WCHAR* mpSys_getPlatformName()
{
    return u"CAN";
}

uint32_t mpSys_getPlatformVersion()
{
    return 0x10000;
}

int32_t mpSys_eventHook(MD_HANDLE, int32_t, intptr_t, intptr_t)
{
    return 0;
}

void mpSys_endOfDispatch() {}

void mpSys_foregroundChanged(MD_HANDLE) {}

int mpSys_useSystemAllocator()
{
    return g_useSystemAllocator;
}

void mpSys_setUseSystemAllocator(int bOn)
{
    // Any nonzero value is stored as 1.
    g_useSystemAllocator = bOn ? 1 : 0;
}

int mpSys_allowMasterHeap()
{
    return 1;
}

uint32_t mpSys_getMasterHeapSize()
{
    return 0x1400000;
}

void* mpSys_getMasterHeapMemory()
{
    return nullptr;
}

void* mpSys_alloc(size_t nSize)
{
    // A zero request is raised to 1 byte so that success always gives a non-null block, since
    // malloc(0) may return null.
    return std::malloc(nSize ? nSize : 1);
}

void mpSys_free(void* pBlock)
{
    std::free(pBlock);
}

int mpSys_setTimeZone(int nHours)
{
    if (nHours < kMinTimeZoneHours || nHours > kMaxTimeZoneHours) {
        util_print("%s(%d): invalid time zone %d", "mpSys_setTimeZone", __LINE__, nHours);
        return -1;
    }
    // 32 bytes hold the longest line, "export TZ=UTC-14:00:00" (22 characters). The sign is
    // inverted because a POSIX TZ offset counts west of UTC as positive: 3 gives UTC-03:00:00, and
    // -5 gives UTC+05:00:00.
    char line[32];
    if (nHours >= 0)
        std::snprintf(line, sizeof line, "export TZ=UTC-%02d:00:00", nHours);
    else
        std::snprintf(line, sizeof line, "export TZ=UTC+%02d:00:00", -nHours);
    std::string path = zav::platform::DevicePaths::workDir() + "/timezone";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return -1;
    bool ok = std::fputs(line, file) >= 0 && std::fputc('\n', file) != EOF;
    // The file is closed even after a failed write, and a failing close also makes the result -1.
    ok = (std::fclose(file) == 0) && ok;
    return ok ? 0 : -1;
}

int32_t mpSys_getRegistryBlockCount()
{
    return g_registryCount;
}

const int32_t* mpSys_getRegistryBlockSizes()
{
    return g_registrySizes;
}

void mpSys_setRegistryBlockSizes(const int32_t* pSizes, int32_t nCount)
{
    // Null restores the default block with count 1, whatever nCount says.
    g_registrySizes = pSizes ? pSizes : kRegistryBlockSizes;
    g_registryCount = pSizes ? nCount : 1;
}

int mpSys_getRegistryDefault(int32_t nRegId, void* pBuf, int32_t nSize)
{
    // Only block 0, and only into a buffer of exactly 4 bytes.
    if (nRegId != 0 || !pBuf || nSize != 4)
        return 0;
    const uint8_t bytes[4] = {0x01, 0x00, 0x01, 0x00};
    static_assert(kRegistryDefaultBlock0 == 0x00010001, "little-endian bytes above");
    std::memcpy(pBuf, bytes, 4);
    return 1;
}

int mpSys_loadRegistry()
{
    return 0;
}

int mpSys_readRegistryImage(uint32_t nOffset, void* pBuf, uint32_t nSize)
{
    // The bounds are checked as offset <= size and then nSize <= size - offset, which cannot
    // overflow the way offset + nSize could. With size 4, offset 4 and nSize 0 pass and copy
    // nothing, while offset 2 and nSize 3 fail.
    if (!g_registryImage || !pBuf || nOffset > g_registryImageSize || nSize > g_registryImageSize - nOffset)
        return 0;
    std::memcpy(pBuf, g_registryImage + nOffset, nSize);
    return 1;
}

int mpSys_writeRegistryImage(uint32_t nOffset, const void* pData, uint32_t nSize)
{
    if (!g_registryImage || !pData || nOffset > g_registryImageSize || nSize > g_registryImageSize - nOffset)
        return 0;
    // Changes only the memory image; mpSys_saveRegistryImage writes it to disk.
    std::memcpy(g_registryImage + nOffset, pData, nSize);
    return 1;
}

int mpSys_saveRegistryImage()
{
    if (!g_registryImage)
        return 0;
    std::string path = zav::platform::DevicePaths::workDir() + "/" + kRegistryFile;
    if (!makeDirs(path))
        return 0;
    // The temporary file lies beside the target, so the rename stays within one folder.
    std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return 0;
    bool ok = std::fwrite(g_registryImage, 1, g_registryImageSize, file) == g_registryImageSize;
    ok = (std::fclose(file) == 0) && ok;
    // Replace the file only once the whole image is written.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // A failed write or rename leaves no temporary file behind.
        std::remove(temp.c_str());
        return 0;
    }
    return 1;
}

void mpSys_setRegistryImage(void* pImage, uint32_t nSize)
{
    // Only the pointer is kept. The caller owns the memory, which must outlive its use here.
    g_registryImage = static_cast<uint8_t*>(pImage);
    g_registryImageSize = pImage ? nSize : 0;
}

int32_t mpSys_getGpsCount()
{
    // Matches the single receiver, index 0, that mhGps_power accepts.
    return 1;
}
