/*
 * Keeps one record per running application, taken from a fixed pool of eight. A record holds its
 * handle, the process started for it, its argument and a short name. Creation runs newApp (pool
 * slot and handle), then either the port layer's static table or a program file that passes a
 * version check, then startApp, which links the record, creates the process and posts the start
 * event. The public calls resolve a handle, with 0 standing for the current process's application,
 * check the magic, and then either post an event to the process or walk its chain of
 * sub-processes. mfcApp_init must run before any create.
 */
#include "doreriv/code/source/mfcapplication.h"

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfcdll.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcapplication";

// releaseApp zeroes this, so a record returned to the pool no longer passes lookupApp's check.
constexpr uint32_t kAppMagic = 0x41505020;  // "APP "
// At most eight applications exist at once. The ninth create fails in newApp with
// MD_ERR_MEMORY_FULL.
constexpr uint32_t kAppPoolSize = 8;

// Lives in g_appStatic and is handed out by the pool. hProc stays 0 until startApp has created the
// process.
struct Application {
    MD_OBJ_NODE link;  // node of the application list, newest first
    uint32_t nMagic;
    MD_HANDLE hApp;
    MD_HANDLE hProc;
    int32_t nArg;
    // Holds at most kProcessNameUnits-1 units and a terminator. It is filled by mfcApp_create's
    // copy loop or by baseName.
    MD_WCHAR szName[kProcessNameUnits];
};

Application g_appStatic[kAppPoolSize];
MD_OBJ_POOL g_appPool;
MD_OBJ_LINK g_apps;

Application* lookupApp(MD_HANDLE hApp)
{
    // The handle table also holds pointers to objects of other modules, so the magic check rejects
    // a handle of another kind.
    auto* a = static_cast<Application*>(mfcHandle_get(hApp));
    return (a && a->nMagic == kAppMagic) ? a : nullptr;
}

// hApp 0 means the application of the current process.
Application* resolveApp(MD_HANDLE hApp)
{
    if (hApp == 0) {
        MD_HANDLE cur = mfcProcess_getCurrent();
        if (!cur)
            return nullptr;
        // Goes through the top owner, so a sub-process resolves to the application of its root
        // process.
        hApp = mfcProcess_getApp(mfcProcess_getTopOwner(cur));
        if (!hApp)
            return nullptr;
    }
    return lookupApp(hApp);
}

Application* resolveOrReport(MD_HANDLE hApp)
{
    Application* a = resolveApp(hApp);
    if (!a)
        MFC_REPORT("hApp is not valid handle", MD_ERR_INVALID_HANDLE);
    return a;
}

void releaseApp(Application* a)
{
    // The magic is cleared before the slot returns to the pool. newApp's failure path reaches this
    // with hApp 0, so no handle is freed then.
    a->nMagic = 0;
    if (a->hApp)
        mfcHandle_free(a->hApp);
    mfcObjPool_free(&g_appPool, a);
}

// Base name of a path without folder and extension, at most 31 units.
void baseName(MD_WCHAR* out, const MD_WCHAR* path)
{
    const MD_WCHAR* start = path;
    // The name starts after the last '/', '\\' or ':'. For "A:\\apps\\demo.elf" it starts at
    // "demo.elf".
    for (const MD_WCHAR* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\' || *p == u':')
            start = p + 1;
    const MD_WCHAR* end = start;
    while (*end)
        ++end;
    // Scans back only as far as start, so dots in folder names are ignored. The last dot ends the
    // name ("demo.elf" gives "demo"). A name without a dot is kept whole, and ".rc" gives an empty
    // name.
    for (const MD_WCHAR* p = end; p > start; --p)
        if (p[-1] == u'.') {
            end = p - 1;
            break;
        }
    int n = 0;
    for (const MD_WCHAR* p = start; p < end && n < kProcessNameUnits - 1; ++p)
        out[n++] = *p;
    out[n] = 0;
}

}  // namespace

void mfcApp_init()
{
    // Must run before newApp can draw from the pool.
    mfcObjPool_init(&g_appPool, g_appStatic, sizeof(Application), kAppPoolSize);
    mfcObjLink_init(&g_apps, 0);
}

void mfcApp_term()
{
    // Pops and releases every linked record. Records are only returned to the pool here, and their
    // processes are not touched.
    while (auto* a = static_cast<Application*>(mfcObjLink_removeHead(&g_apps)))
        releaseApp(a);
    mfcObjPool_term(&g_appPool);
}

namespace {
Application* newApp(int32_t nArg)
{
    auto* a = static_cast<Application*>(mfcObjPool_alloc(&g_appPool));
    if (!a) {
        MFC_REPORT("No more available application", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    a->nMagic = kAppMagic;
    a->hProc = 0;
    a->nArg = nArg;
    a->szName[0] = 0;
    // The handle maps to this record. On failure hApp is 0, so releaseApp frees only the pool
    // slot.
    a->hApp = mfcHandle_alloc(a);
    if (!a->hApp) {
        releaseApp(a);
        MFC_REPORT("No more available application handle", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    return a;
}

// Starts the process of a resolved application; takes the program's blocks.
MD_HANDLE startApp(Application* a, MD_APP_INIT init, MD_PROGRAM* program, intptr_t pData, int32_t nLength)
{
    // Linked before the process is created. The failure path unlinks it again, so g_apps never
    // keeps a record without a process.
    mfcObjLink_addHead(&g_apps, a);
    // The program's code and data blocks pass to the process. If creation fails they are unloaded
    // here, and a zeroed MD_PROGRAM from mfcApp_create goes the same way.
    a->hProc = mfcProcess_create(a->hApp, 0, a->szName, program->pCode, program->pData, init, nullptr, a->nArg);
    if (!a->hProc) {
        mfcProgram_unload(program);
        mfcObjLink_remove(&g_apps, a);
        releaseApp(a);
        MFC_REPORT("Could not create process", MD_ERR_ERROR);
        return 0;
    }
    // The handle is taken before the start event is posted. The result of the post does not change
    // the return value.
    MD_HANDLE hApp = a->hApp;
    mfcEvent_post(a->hProc, MD_EVENT_START, pData, nLength, 0);
    return hApp;
}

// Only for records that are not linked yet. It frees the pool slot and handle and reports the load
// failure.
MD_HANDLE refuse(Application* a)
{
    releaseApp(a);
    MFC_REPORT("Could not load applcation", MD_ERR_ERROR);
    return 0;
}
}  // namespace

MD_HANDLE mfcApp_create(int32_t nId, int32_t nArg, intptr_t pData, int32_t nLength)
{
    Application* a = newApp(nArg);
    if (!a)
        return 0;
    MD_APP_INIT init = nullptr;
    // An id of 0 is refused without asking the port layer. Otherwise the table returns the name
    // and sets init.
    const MD_WCHAR* name = nId != 0 ? mpSys_checkStaticApp(nId, &init) : nullptr;
    if (!name)
        return refuse(a);
    int n = 0;
    for (; n < kProcessNameUnits - 1 && name[n]; ++n)
        a->szName[n] = name[n];
    a->szName[n] = 0;
    // A static application has no program blocks. The zeroed program only serves startApp's unload
    // on failure.
    MD_PROGRAM none{};
    return startApp(a, init, &none, pData, nLength);
}

MD_HANDLE mfcApp_createFromFile(const MD_WCHAR* pcszPath, int32_t nArg, intptr_t pData, int32_t nLength)
{
    Application* a = newApp(nArg);
    if (!a)
        return 0;
    int32_t version = 0, required = 0;
    MD_PROGRAM program{};
    if (!pcszPath || !mfcApp_readVersion(pcszPath, &version, &required)) {
        MFC_REPORT("Application has not valid version information", MD_ERR_ERROR);
        return refuse(a);
    }
    // Refuses a file whose required framework version, the high half of the version word, exceeds
    // kKelpVersion.
    if (required > kKelpVersion) {
        MFC_REPORT("KELP version is too low to execute this application", MD_ERR_MISMATCH_INFO);
        return refuse(a);
    }
    if (!mfcProgram_load(pcszPath, &program))
        return refuse(a);
    // The load succeeded but produced no entry point for this machine. The blocks are unloaded
    // before the refusal.
    if (!program.pfnInit) {
        mfcProgram_unload(&program);
        MFC_REPORT("Program code cannot run on this machine", MD_ERR_MISMATCH_INFO);
        return refuse(a);
    }
    baseName(a->szName, pcszPath);
    return startApp(a, program.pfnInit, &program, pData, nLength);
}

int mfcApp_terminate(MD_HANDLE hApp, intptr_t pData, int32_t nLength)
{
    Application* a = resolveOrReport(hApp);
    if (!a)
        return 0;
    // Only posts the event. The record stays linked until mfcApp_destroyRecord runs for the ending
    // process.
    return mfcEvent_post(a->hProc, MD_EVENT_TERMINATE, pData, nLength, 0);
}

int mfcApp_activate(MD_HANDLE hApp, intptr_t pData, int32_t nLength)
{
    Application* a = resolveOrReport(hApp);
    if (!a)
        return 0;
    return mfcEvent_post(a->hProc, MD_EVENT_ACTIVATE, pData, nLength, 0);
}

int mfcApp_deactivate(MD_HANDLE hApp, intptr_t pData, int32_t nLength)
{
    Application* a = resolveOrReport(hApp);
    if (!a)
        return 0;
    return mfcEvent_post(a->hProc, MD_EVENT_DEACTIVATE, pData, nLength, 0);
}

int32_t mfcApp_getProcessCount(MD_HANDLE hApp)
{
    Application* a = resolveOrReport(hApp);
    if (!a)
        return 0;
    // Counts the main process, then follows the getSub chain. A main process with two
    // sub-processes gives 3.
    int32_t n = 1;
    for (MD_HANDLE s = mfcProcess_getSub(a->hProc); s; s = mfcProcess_getSub(s))
        ++n;
    return n;
}

MD_HANDLE mfcApp_getProcess(MD_HANDLE hApp, int32_t nIndex)
{
    Application* a = resolveOrReport(hApp);
    if (!a)
        return 0;
    MD_HANDLE h = a->hProc;
    // Index 0 is the main process. A negative index skips the loop but is still reported as out of
    // range below.
    for (int32_t i = 0; i < nIndex && h; ++i)
        h = mfcProcess_getSub(h);
    if (!h || nIndex < 0) {
        MFC_REPORT("nIndex is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    MFC_CLEAR_ERROR();
    return h;
}

int32_t mfcApp_getArg(MD_HANDLE hApp)
{
    Application* a = resolveOrReport(hApp);
    if (!a)
        return -1;
    MFC_CLEAR_ERROR();
    return a->nArg;
}

const MD_WCHAR* mfcApp_getName(MD_HANDLE hApp)
{
    Application* a = resolveOrReport(hApp);
    return a ? a->szName : nullptr;
}

int32_t mfcApp_getProcessIndex(MD_HANDLE hApp, MD_HANDLE hProc)
{
    Application* a = resolveOrReport(hApp);
    if (!a)
        return -1;
    // hProc is resolved first, then matched against the chain from the main process. Its position
    // in the chain is the index.
    MD_HANDLE target = mfcProcess_resolveTarget(hProc);
    int32_t index = 0;
    for (MD_HANDLE h = a->hProc; h; h = mfcProcess_getSub(h), ++index)
        if (h == target)
            return index;
    MFC_REPORT("hProc is not a member of hApp", MD_ERR_INVALID_PARAM);
    return -1;
}

int mfcApp_readVersion(const MD_WCHAR* pcszPath, int32_t* pOutVersion, int32_t* pOutRequired)
{
    // Program files are ELF32: the section-header table offset is the u32 at
    // offset 32; the size field (+36) of section header 0 holds the
    // application's version (low 16 bits) and the framework version it
    // requires (high 16 bits).
    MD_FILE* file = mfcFile_open(pcszPath, kFileModeRead);
    if (!file) {
        MFC_REPORT("Could not open File", MD_ERR_INVALID_PARAM);
        return 0;
    }
    uint8_t word[4];
    bool ok = mfcFile_seek(file, 32, 0) == 32 && mfcFile_read(file, word, 4) == 4;
    // Little-endian assembly. The cast on the top byte keeps that shift unsigned. If the first
    // seek or read fails, the second step is skipped.
    uint32_t sectionTable = ok ? (word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24) : 0;
    ok = ok && mfcFile_seek(file, static_cast<int32_t>(sectionTable + 36), 0) >= 0 && mfcFile_read(file, word, 4) == 4;
    mfcFile_close(file);
    if (!ok) {
        MFC_REPORT("Incorrect file format", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    // A size word of 0x00030002 gives version 2 and required version 3.
    uint32_t value = word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
    if (pOutVersion)
        *pOutVersion = static_cast<int32_t>(value & 0xFFFF);
    if (pOutRequired)
        *pOutRequired = static_cast<int32_t>(value >> 16);
    return 1;
}

void mfcApp_destroyRecord(MD_HANDLE hApp)
{
    // Uses lookupApp directly: no 0-means-current resolution and no report when the handle is
    // stale.
    Application* a = lookupApp(hApp);
    if (!a)
        return;
    mfcObjLink_remove(&g_apps, a);
    releaseApp(a);
}

MD_HANDLE mfcApp_processOf(MD_HANDLE hApp)
{
    Application* a = resolveOrReport(hApp);
    return a ? a->hProc : 0;
}
