#pragma once

// Services the logger engine gives the framework. kelplib only calls these;
// the engine defines them (tests link a recording fake instead). Everything
// here is called from the engine's framework main task unless a comment says
// otherwise.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

struct MD_DRIVE_DEVICE;  // drive device record of the file system
struct MD_DB_DEVICE;     // database device record

// ---- Log, ticks, wake-up timer, clock --------------------------------------

// Prints one framework log line with a line break: "[%s][%s]%s(%s:%d)" with
// the level text ("ERR" for 0x80000000, "WAR" for 0x40000000, "MSG" for any
// other level), the process name, the message, the source file and the line;
// "[%s][%s]%s" when pcszSrcFile is null. pcszErrName is accepted, not printed.
int mhSys_printLog(uint32_t nLevel, const char* pcszProcName, const char* pcszMessage, const char* pcszErrName,
                   const char* pcszSrcFile, int nLine);

// The platform's millisecond tick count (32-bit, wrapping).
uint32_t mhSys_getTickCount();
// Milliseconds per tick (1); timers multiply tick differences by it.
uint32_t mhSys_getTickPeriod();
// Cancels the previous wake-up timer and starts a periodic one of nMs whose
// expiry wakes the framework main task. Called after every timer change with
// the smallest remaining time (at least 1; 0x7FFFFFFF when no timer runs).
int mhSys_setTimer(int32_t nMs);

// Sets the local clock; returns the platform's success value (non-zero).
int mhSys_setLocalTime(int32_t nYear, int32_t nMonth, int32_t nDay, int32_t nHour, int32_t nMinute, int32_t nSecond);
// Fills the record from the local clock; returns 1.
int mhSys_getLocalTime(MD_DATETIME* pOut);

// ---- Power and hardware stubs (each only logs "call mhSys_<name>") --------

void mhSys_reboot();
void mhSys_turnOff();
void mhSys_enableSleep(int32_t bOn);
void mhSys_enableWatchDog(int32_t bOn);
void mhSys_kickDog();
// Logs "call mhSys_setClock"; returns 0.
int mhSys_setClock(int32_t nMode);
// Busy-waits on the tick count, at most 10,000 ms.
void mhSys_delay(int32_t nMs);
// Does nothing; returns 0.
int mhSys_inputControl(intptr_t a, intptr_t b, intptr_t c);
// Do nothing in this system; get returns 0.
void mhSys_setSystemParam(intptr_t nParam);
intptr_t mhSys_getSystemParam();
// Called by the program loader after reading code; does nothing here.
void mhSys_flushCache();

// Process report: begin returns the report value (0: the framework writes
// nothing); write and end do nothing in this system.
intptr_t mhSys_beginProcessReport();
void mhSys_writeProcessReport(intptr_t hReport, int32_t nKind, const void* pRecord, int32_t nSize);
int mhSys_endProcessReport(intptr_t hReport);

// ---- System values ----------------------------------------------------------

// Sets one item of device state (a SYSVAL_* id and an index). For 8-byte and
// float items the value is the address of the value, hence pointer-wide.
int mhSys_setValue(int32_t nSysVal, int32_t nIndex, intptr_t nValue);
// Reads one item; some ids answer an address, hence pointer-wide.
intptr_t mhSys_getValue(int32_t nSysVal, int32_t nIndex);

// ---- File ports -------------------------------------------------------------

// Drive description of one drive index.
struct MD_DRIVE_INFO {
    uint32_t nAttributes;
    uint32_t nCapacityKiB;
    char szName[2];                // one letter and a terminator ("C")
    const MD_WCHAR* pcszRootPath;  // "./"
    uint32_t nReserved;            // 1, unused by the framework
    MD_DRIVE_DEVICE* pDevice;      // the drive device serving the drive
};

// Description of one ROFS area.
struct MD_ROFS_INFO {
    int32_t nAreaId;
    uint32_t nReserved;
    uint32_t nSize;           // bytes of the area (0x2C0000)
    MD_WCHAR szDriveName[2];  // u"C"
};

// Called by the engine before mfcKernel_init: sets up the drive and database
// devices; term releases them in reverse order.
void mpFile_init();
void mpFile_term();
// Number of drives (1).
int mpFile_getDriveCount();
// Fills the description of drive nIndex; 1, or 0 (logging) for an unknown index.
int mpFile_getDriveInfo(int nIndex, MD_DRIVE_INFO* pOut);
// Fills the description of ROFS area nIndex; 1, or 0 for an unknown index.
int mpFile_getRofsInfo(int nIndex, MD_ROFS_INFO* pOut);
// Reads from a ROFS area; bytes read or -1 (-1 here: no area is present).
int mpFile_readRofs(int32_t nAreaId, void* pBuf, uint32_t nOffset, uint32_t nSize);
// The database root folder, u"C:/DB/".
const MD_WCHAR* mpFile_getDbRoot();
// The database device record, fetched on the first call and cached.
MD_DB_DEVICE* mpFile_getDbDevice();
void mpFile_releaseDbDevice();

// ---- CAN hub ----------------------------------------------------------------

// Sends data on a channel; identifier -1 hands it to the event path as a local
// event. 1, or 0 when the copy for the bus cannot be made or the hub refuses
// the local event or cannot store it (a channel without local events, a
// record no car log holds, no session base yet). A local event dropped while
// collection is paused is a send that succeeded: nothing is stored.
int mhCan_send(int32_t nChannel, int32_t nId, const void* pData, int32_t nSize);
// CAN control 2001/2002/2003; always 1.
int mhCan_control(int32_t nCommand, intptr_t a, intptr_t b);
// Filter record of mhCan_setFilter (the identifier list is addressed by a
// pointer-wide field).
struct MD_CAN_FILTER {
    uint32_t nFlag;     // low byte used
    uint32_t nChannel;  // below 19
    uint32_t nCount;    // identifiers in pIdList
    const int32_t* pIdList;
    uint32_t nValue;      // kept per channel for types 1 and 9-11
    int32_t nRangeFirst;  // types 2-5
    int32_t nRangeLast;
};
int mhCan_setFilter(int32_t nType, const MD_CAN_FILTER* pFilter);
struct MD_CAN_FILTER_ITEM {
    uint32_t nChannel;
    uint32_t nId;
};
int mhCan_setFilterList(int32_t nKind, const MD_CAN_FILTER_ITEM* pItems, int32_t nCount);
int mhCan_clearFilterList();
int mhCan_clearFilter(int32_t nType, int32_t nFlags);
// Hands a ready storage record to the storage queue.
int mhCan_saveRecord(void* pRecord);
// Does nothing; returns 0.
int mhCan_ioControl(intptr_t a, intptr_t b, intptr_t c, intptr_t d);
// Builds the storage record of a sample and queues it; may be called from the
// GPS reader thread as well as from the framework main task.
int mhCan_updateEvent(int32_t nType, int32_t nChannel, int32_t nId, int32_t nSize, const void* pData, intptr_t a,
                      intptr_t b, intptr_t c, intptr_t d);

// ---- Static applications ----------------------------------------------------

// Event entries of the engine's built-in applications, listed in the port
// layer's static application table: (event, p1, p2) -> 1 when handled.
int32_t mxfEventEntry_BootModule(int32_t nEvent, intptr_t p1, intptr_t p2);
int32_t mxfEventEntry__LogEngine(int32_t nEvent, intptr_t p1, intptr_t p2);
int32_t mxfEventEntry__EcuUpdateEngine(int32_t nEvent, intptr_t p1, intptr_t p2);
int32_t mxfEventEntry__PolicyEngine(int32_t nEvent, intptr_t p1, intptr_t p2);
int32_t mxfEventEntry_VUT_CCP(int32_t nEvent, intptr_t p1, intptr_t p2);
int32_t mxfEventEntry_VUT_DIAG(int32_t nEvent, intptr_t p1, intptr_t p2);
int32_t mxfEventEntry_VUT_J1979(int32_t nEvent, intptr_t p1, intptr_t p2);
