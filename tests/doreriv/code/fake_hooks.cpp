/*
 * Fakes the engine and port functions that the framework's hook header declares. Each one reads or
 * records state in the single Hooks object that hooks() returns. A test calls reset(), sets the
 * drives, tick, clock, ROFS image or app handlers, then checks the recorded logs, timer and clock
 * calls, CAN frames and report records. Every static application's event entry goes through
 * callApp, which runs the handler installed for its id. Most hooks simply succeed; a few check
 * their arguments or let a Hooks field choose the result.
 */
#include "fake_hooks.h"

#include "doreriv/code/device/mddbfile.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace kelp::fake {

Hooks& hooks()
{
    // This is a function-local static, built on first use, so the framework code under test and
    // the test body share the same object.
    static Hooks instance;
    return instance;
}

void reset()
{
    // Every field goes back to its default, including the drive table: one drive C at "./" with no
    // device. DriveTest::SetUp clears and refills the table after this call.
    hooks() = Hooks{};
}

}  // namespace kelp::fake

using kelp::fake::hooks;

int mhSys_printLog(uint32_t nLevel, const char* pcszProcName, const char* pcszMessage, const char*,
                   const char* pcszSrcFile, int nLine)
{
    // Only these two exact values map to WAR and ERR; any other level, including combined bits, is
    // logged as MSG. The raw level is kept separately in logLevels.
    const char* level = nLevel == 0x40000000u ? "WAR" : nLevel == 0x80000000u ? "ERR" : "MSG";
    char line[2048];
    if (pcszSrcFile)
        std::snprintf(line, sizeof line, "[%s][%s]%s(%s:%d)", level, pcszProcName, pcszMessage, pcszSrcFile, nLine);
    else
        std::snprintf(line, sizeof line, "[%s][%s]%s", level, pcszProcName, pcszMessage);
    // Device reader threads log too.
    static std::mutex logMutex;
    // The lock guards only the appends, so logLines and logLevels stay paired index by index even
    // when device reader threads log.
    std::lock_guard<std::mutex> lock(logMutex);
    hooks().logLines.emplace_back(line);
    hooks().logLevels.push_back(nLevel);
    return 1;
}

uint32_t mhSys_getTickCount()
{
    return hooks().tick;
}

uint32_t mhSys_getTickPeriod()
{
    return hooks().tickPeriod;
}

int mhSys_setTimer(int32_t nMs)
{
    hooks().setTimerCalls.push_back(nMs);
    return 1;
}

int mhSys_setLocalTime(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s)
{
    hooks().setLocalTimeCalls.push_back({y, mo, d, h, mi, s});
    // Besides being recorded, the new time becomes localTime, so the next mhSys_getLocalTime
    // returns it.
    hooks().localTime = {y, mo, d, h, mi, s};
    return 1;
}

int mhSys_getLocalTime(MD_DATETIME* pOut)
{
    // When the failure flag is set, pOut is left untouched and 0 is returned.
    if (hooks().localTimeFails)
        return 0;
    *pOut = hooks().localTime;
    return 1;
}

void mhSys_reboot()
{
    hooks().stubCalls.push_back("reboot");
}
void mhSys_turnOff()
{
    hooks().stubCalls.push_back("turnOff");
}
void mhSys_enableSleep(int32_t)
{
    hooks().stubCalls.push_back("enableSleep");
}
void mhSys_enableWatchDog(int32_t)
{
    hooks().stubCalls.push_back("enableWatchDog");
}
void mhSys_kickDog()
{
    hooks().stubCalls.push_back("kickDog");
}
int mhSys_setClock(int32_t nMode)
{
    hooks().setClockCalls.push_back(nMode);
    return 0;
}
void mhSys_delay(int32_t)
{
    hooks().stubCalls.push_back("delay");
}
int mhSys_inputControl(intptr_t, intptr_t, intptr_t)
{
    return 0;
}
void mhSys_setSystemParam(intptr_t) {}
intptr_t mhSys_getSystemParam()
{
    return 0;
}
void mhSys_flushCache() {}

intptr_t mhSys_beginProcessReport()
{
    return hooks().processReportValue;
}
void mhSys_writeProcessReport(intptr_t, int32_t, const void* pRecord, int32_t nSize)
{
    const auto* bytes = static_cast<const uint8_t*>(pRecord);
    // A null record is stored as an empty entry and is never read.
    hooks().processReport.emplace_back(bytes, bytes + (pRecord ? nSize : 0));
}
int mhSys_endProcessReport(intptr_t hReport)
{
    // This returns the value that beginProcessReport handed out, so processReportValue also
    // decides what ending the report returns.
    return static_cast<int>(hReport);
}

int mhSys_setValue(int32_t nSysVal, int32_t nIndex, intptr_t nValue)
{
    hooks().sysValues[{nSysVal, nIndex}] = nValue;
    return 1;
}

intptr_t mhSys_getValue(int32_t nSysVal, int32_t nIndex)
{
    auto it = hooks().sysValues.find({nSysVal, nIndex});
    // An unset pair reads as 0, the same as a stored 0.
    return it == hooks().sysValues.end() ? 0 : it->second;
}

void mpFile_init() {}
void mpFile_term() {}
int mpFile_getDriveCount()
{
    return static_cast<int>(hooks().drives.size());
}
int mpFile_getDriveInfo(int nIndex, MD_DRIVE_INFO* pOut)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(hooks().drives.size()) || !pOut)
        return 0;
    // root.c_str() points into this Drive entry, so the path stays valid only until the drive
    // table changes or is reset. The file-system tests expect 4194304 (0x400000) back for each
    // drive.
    const kelp::fake::Drive& d = hooks().drives[static_cast<size_t>(nIndex)];
    *pOut = MD_DRIVE_INFO{0, 0x400000, {d.letter, 0}, d.root.c_str(), 1, d.device};
    return 1;
}
int mpFile_getRofsInfo(int nIndex, MD_ROFS_INFO* pOut)
{
    if (nIndex != 0 || !pOut)
        return 0;
    // With no image installed, the area still reports a fixed size, so its info can be read while
    // every read fails.
    uint32_t size = hooks().rofsPresent ? static_cast<uint32_t>(hooks().rofsImage.size()) : 0x2C0000;
    *pOut = MD_ROFS_INFO{0, 0, size, {u'C', 0}};
    return 1;
}
int mpFile_readRofs(int32_t nAreaId, void* pBuf, uint32_t nOffset, uint32_t nSize)
{
    ++hooks().rofsReads;
    const std::vector<uint8_t>& image = hooks().rofsImage;
    // The offset is checked before the subtraction, so image.size() - nOffset cannot wrap. For
    // example, with a 100-byte image, offset 90 and size 20 fail because 20 > 10. The counter
    // above rises even for refused reads.
    if (!hooks().rofsPresent || nAreaId != 0 || !pBuf || nOffset > image.size() || nSize > image.size() - nOffset)
        return -1;
    std::memcpy(pBuf, image.data() + nOffset, nSize);
    return static_cast<int>(nSize);
}
const MD_WCHAR* mpFile_getDbRoot()
{
    return u"C:/DB/";
}
MD_DB_DEVICE* mpFile_getDbDevice()
{
    return mdDbDiFile_get();
}
void mpFile_releaseDbDevice() {}

int mhCan_send(int32_t nChannel, int32_t nId, const void* pData, int32_t nSize)
{
    const auto* bytes = static_cast<const uint8_t*>(pData);
    hooks().canSends.push_back({nChannel, nId, std::vector<uint8_t>(bytes, bytes + (pData ? nSize : 0))});
    // The frame is recorded either way; canResult lets a test make the send report failure.
    return hooks().canResult;
}
int mhCan_control(int32_t, intptr_t, intptr_t)
{
    return 1;
}
int mhCan_setFilter(int32_t, const MD_CAN_FILTER* pFilter)
{
    return (pFilter && pFilter->nChannel < 19) ? 1 : 0;
}
int mhCan_setFilterList(int32_t nKind, const MD_CAN_FILTER_ITEM* pItems, int32_t nCount)
{
    return (nKind == 16 && pItems && nCount <= 20) ? 1 : 0;
}
int mhCan_clearFilterList()
{
    return 1;
}
int mhCan_clearFilter(int32_t nType, int32_t)
{
    return (nType >= 1 && nType <= 5) ? 1 : 0;
}
int mhCan_saveRecord(void*)
{
    return 1;
}
int mhCan_ioControl(intptr_t, intptr_t, intptr_t, intptr_t)
{
    return 0;
}
int mhCan_updateEvent(int32_t, int32_t, int32_t, int32_t, const void*, intptr_t, intptr_t, intptr_t, intptr_t)
{
    return 1;
}

namespace {
int32_t callApp(int id, int32_t nEvent, intptr_t p1, intptr_t p2)
{
    auto it = hooks().apps.find(id);
    // An id with no installed handler answers 0.
    return it == hooks().apps.end() ? 0 : it->second(nEvent, p1, p2);
}
}  // namespace

int32_t mxfEventEntry_BootModule(int32_t e, intptr_t p1, intptr_t p2)
{
    return callApp(-1, e, p1, p2);
}
int32_t mxfEventEntry__LogEngine(int32_t e, intptr_t p1, intptr_t p2)
{
    return callApp(1, e, p1, p2);
}
int32_t mxfEventEntry__EcuUpdateEngine(int32_t e, intptr_t p1, intptr_t p2)
{
    return callApp(2, e, p1, p2);
}
int32_t mxfEventEntry__PolicyEngine(int32_t e, intptr_t p1, intptr_t p2)
{
    return callApp(3, e, p1, p2);
}
int32_t mxfEventEntry_VUT_CCP(int32_t e, intptr_t p1, intptr_t p2)
{
    return callApp(4, e, p1, p2);
}
int32_t mxfEventEntry_VUT_DIAG(int32_t e, intptr_t p1, intptr_t p2)
{
    return callApp(5, e, p1, p2);
}
int32_t mxfEventEntry_VUT_J1979(int32_t e, intptr_t p1, intptr_t p2)
{
    return callApp(6, e, p1, p2);
}
