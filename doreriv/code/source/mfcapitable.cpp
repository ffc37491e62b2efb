/*
 * Builds the constant table that loaded programs call the framework through: 33 group arrays, each
 * a fixed slot order of framework functions erased by api() to one pointer type. The static
 * assertions pin every group's slot count, so adding, dropping or merging entries in a group stops
 * the build instead of shifting later slots under existing program files. mfcApiTable points at
 * the groups in group order. mfcApiGroupSizes takes each count from the same array through
 * slots(), so a size can never disagree with its group. Nothing here changes after initialization.
 */
#include "doreriv/code/source/mfcapitable.h"

#include "doreriv/code/device/mfcgps.h"
#include "doreriv/code/device/mfcserial.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcdb.h"
#include "doreriv/code/source/mfcdevices.h"
#include "doreriv/code/source/mfcdll.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfcheap.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfclangstr.h"
#include "doreriv/code/source/mfcnetwork.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcobjpool.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcrectlist.h"
#include "doreriv/code/source/mfcregistry.h"
#include "doreriv/code/source/mfcstatem.h"
#include "doreriv/code/source/mfcstring.h"
#include "doreriv/code/source/mfctimer.h"

namespace {

// Erases any function type to MD_API_FN. A caller must cast a slot back to the function's exact
// type before calling it, because calling through a different function type is undefined in C++.
template <typename F>
MD_API_FN api(F* f)
{
    return reinterpret_cast<MD_API_FN>(f);
}

// Device operations 3 to 10 of the device-call group.
template <int N>
intptr_t deviceOperation(intptr_t hDevice, intptr_t a, intptr_t b, intptr_t c, int32_t* pErr)
{
    // Forwards with the operation code fixed at compile time. In kDevices the slot index equals N:
    // slot 7 holds deviceOperation<7>, which calls mfcDevice_operation(7, hDevice, a, b, c, pErr).
    return mfcDevice_operation(N, hDevice, a, b, c, pErr);
}

// Group 1, four slots. In every group below the position of an entry is its slot number in the
// binary interface, so reordering entries changes which function an existing program reaches.
const MD_API_FN kHandles[] = {api(mfcHandle_alloc), api(mfcHandle_free), api(mfcHandle_get), api(mfcHandle_find)};

// Group 2, 30 slots: logging and errors, kernel memory, random numbers, ticks, time and calendar,
// then platform and version queries.
const MD_API_FN kKernel[] = {
    api(mfcKernel_log),
    api(mfcKernel_vprintf),
    api(mfcKernel_setLogMask),
    api(mfcKernel_setLastError),
    api(mfcKernel_getLastError),
    api(mfcKernel_getErrorName),
    api(mfcKernel_alloc),
    api(mfcKernel_realloc),
    api(mfcKernel_free),
    api(mfcKernel_setRandomSeed),
    api(mfcKernel_random),
    api(mfcKernel_getTickCount),
    api(mfcKernel_getTickPeriod),
    api(mfcKernel_setTimeOffset),
    api(mfcKernel_getTimeOffset),
    api(mfcKernel_setTime),
    api(mfcKernel_getTime),
    api(mfcKernel_setLocalTime),
    api(mfcKernel_getLocalTime),
    api(mfcKernel_normalizeTime),
    api(mfcKernel_packTime),
    api(mfcKernel_unpackTime),
    api(mfcKernel_getDayOfWeek),
    api(mfcKernel_getDaysInMonth),
    api(mfcKernel_getDayNumber),
    api(mfcKernel_dayNumberToDate),
    api(mfcKernel_getPlatformName),
    api(mfcKernel_getPlatformVersion),
    api(mfcKernel_getVersionString),
    api(mfcKernel_getVersion),
};

// Group 3, four slots.
const MD_API_FN kTrig[] = {api(mfcTrig_getSinTable), api(mfcTrig_getCosTable), api(mfcTrig_sin), api(mfcTrig_cos)};

// Group 4, five slots.
const MD_API_FN kLangStr[] = {api(mfcLangStr_setLanguage), api(mfcLangStr_getLanguage), api(mfcLangStr_resolve),
                              api(mfcLangStr_getSize), api(mfcLangStr_copy)};

// Group 5, 30 slots of 8-bit string operations.
const MD_API_FN kStr8[] = {
    api(mfcStr_charSize), api(mfcStr_prevCharSize), api(mfcStr_charAt), api(mfcStr_len),  api(mfcStr_cpy),
    api(mfcStr_ncpy),     api(mfcStr_cat),          api(mfcStr_ncat),   api(mfcStr_fill), api(mfcStr_cmp),
    api(mfcStr_ncmp),     api(mfcStr_icmp),         api(mfcStr_nicmp),  api(mfcStr_lwr),  api(mfcStr_upr),
    api(mfcStr_chrLower), api(mfcStr_chrUpper),     api(mfcStr_chr),    api(mfcStr_rchr), api(mfcStr_str),
    api(mfcStr_rstr),     api(mfcStr_ichr),         api(mfcStr_irchr),  api(mfcStr_istr), api(mfcStr_irstr),
    api(mfcStr_sprintf),  api(mfcStr_vsprintf),     api(mfcStr_atoi),   api(mfcStr_atou), api(mfcStr_atox),
};

// Group 6, 16 slots of linked-list operations.
const MD_API_FN kLists[] = {
    api(mfcObjLink_init),       api(mfcObjLink_term),         api(mfcObjLink_setPool),     api(mfcObjLink_addHead),
    api(mfcObjLink_addTail),    api(mfcObjLink_insertBefore), api(mfcObjLink_insertAfter), api(mfcObjLink_removeHead),
    api(mfcObjLink_removeTail), api(mfcObjLink_remove),       api(mfcObjLink_removeAll),   api(mfcObjLink_indexOf),
    api(mfcObjLink_next),       api(mfcObjLink_prev),         api(mfcObjLink_getAt),       api(mfcObjLink_count),
};

// Group 7, four slots.
const MD_API_FN kPools[] = {api(mfcObjPool_init), api(mfcObjPool_term), api(mfcObjPool_alloc), api(mfcObjPool_free)};

// Group 8, 12 slots.
const MD_API_FN kRectLists[] = {
    api(mfcRectList_create),      api(mfcRectList_destroy),      api(mfcRectList_empty),     api(mfcRectList_copy),
    api(mfcRectList_unite),       api(mfcRectList_subtract),     api(mfcRectList_intersect), api(mfcRectList_addRect),
    api(mfcRectList_includeRect), api(mfcRectList_subtractRect), api(mfcRectList_clipRect),  api(mfcRectList_getAt),
};

// The 16-bit operations shared by the code-page group (all but the two
// 8-bit measuring slots) and the 16-bit group.
#define ZAV_WSTR_HEAD                                                                                          \
    api(mfcWStr_charSize), api(mfcWStr_prevCharSize), api(mfcWStr_charAt), api(mfcWStr_len), api(mfcWStr_cpy), \
        api(mfcWStr_ncpy), api(mfcWStr_cat), api(mfcWStr_ncat), api(mfcWStr_fill), api(mfcWStr_cmp),           \
        api(mfcWStr_ncmp), api(mfcWStr_icmp), api(mfcWStr_nicmp), api(mfcWStr_lwr), api(mfcWStr_upr),          \
        api(mfcWStr_chrLower), api(mfcWStr_chrUpper), api(mfcWStr_fromStr), api(mfcWStr_catStr), api(mfcWStr_toStr)
// The 13 search, formatting and parsing operations that close both 16-bit groups.
#define ZAV_WSTR_TAIL                                                                                                \
    api(mfcWStr_chr), api(mfcWStr_rchr), api(mfcWStr_str), api(mfcWStr_rstr), api(mfcWStr_ichr), api(mfcWStr_irchr), \
        api(mfcWStr_istr), api(mfcWStr_irstr), api(mfcWStr_sprintf), api(mfcWStr_vsprintf), api(mfcWStr_atoi),       \
        api(mfcWStr_atou), api(mfcWStr_atox)

// 2 code-page slots, 20 head slots, 13 tail slots and 2 conversions make 37. The tail therefore
// starts at slot 22 here, the same slot as in kStr16, so each tail function has one slot index in
// both groups.
const MD_API_FN kCodePageStr[] = {
    api(mfcStr_getCodePage), api(mfcStr_setCodePage), ZAV_WSTR_HEAD,
    ZAV_WSTR_TAIL,           api(mfcStr_fromUnicode), api(mfcStr_toUnicode),
};

// 20 head slots, the two measuring slots at 20 and 21, then the tail from slot 22: 35 in all. The
// head functions sit two slots lower here than in the code-page group.
const MD_API_FN kStr16[] = {ZAV_WSTR_HEAD, api(mfcWStr_strCharCount), api(mfcWStr_strSize), ZAV_WSTR_TAIL};

#undef ZAV_WSTR_HEAD
#undef ZAV_WSTR_TAIL

// Group 11, four slots.
const MD_API_FN kUtf8[] = {api(mfcUtf8_encode), api(mfcUtf8_decode), api(mfcUtf8_getEncodedSize),
                           api(mfcUtf8_getCharCount)};

// Group 12, 14 slots of database calls.
const MD_API_FN kDatabases[] = {
    api(mfcDb_create),
    api(mfcDb_open),
    api(mfcDb_close),
    api(mfcDb_exists),
    api(mfcDb_remove),
    api(mfcDb_isModified),
    api(mfcDb_sync),
    api(mfcDb_addRecord),
    api(mfcDb_getName),
    api(mfcDb_getFieldCount),
    api(mfcDb_getField),
    api(mfcDb_getRecordCount),
    api(mfcDb_getRecordLength),
    api(mfcDb_getCreationTime),
};

// Group 13, 20 slots: 16 record-set calls, then the four field-data calls in slots 16 to 19.
const MD_API_FN kRecordSets[] = {
    api(mfcRecSet_create),
    api(mfcRecSet_reselect),
    api(mfcRecSet_destroy),
    api(mfcRecSet_isTransactionFree),
    api(mfcRecSet_beginTransaction),
    api(mfcRecSet_commit),
    api(mfcRecSet_rollback),
    api(mfcRecSet_isOutOfDate),
    api(mfcRecSet_sync),
    api(mfcRecSet_getCount),
    api(mfcRecSet_getSortKey),
    api(mfcRecSet_read),
    api(mfcRecSet_insert),
    api(mfcRecSet_update),
    api(mfcRecSet_remove),
    api(mfcRecSet_removeAll),
    api(mfcFieldData_create),
    api(mfcFieldData_refresh),
    api(mfcFieldData_destroy),
    api(mfcFieldData_getBuffer),
};

// Group 14, four slots.
const MD_API_FN kRegistry[] = {api(mfcReg_read), api(mfcReg_write), api(mfcReg_readDefault), api(mfcReg_save)};

// Group 15, 11 slots: availability, open and close in slots 0 to 2, then the generic operations 3
// to 10, each bound to its own code by deviceOperation.
const MD_API_FN kDevices[] = {
    api(mfcDevice_isAvailable), api(mfcDevice_open),     api(mfcDevice_close),     api(deviceOperation<3>),
    api(deviceOperation<4>),    api(deviceOperation<5>), api(deviceOperation<6>),  api(deviceOperation<7>),
    api(deviceOperation<8>),    api(deviceOperation<9>), api(deviceOperation<10>),
};

// Group 16, eight slots.
const MD_API_FN kGps[] = {api(mfcGps_getCount), api(mfcGps_power),   api(mfcGps_getPower),      api(mfcGps_update),
                          api(mfcGps_readRaw),  api(mfcGps_getData), api(mfcGps_getSatellites), api(mfcGps_control)};

// Group 17, 11 slots, including the byte-order helpers.
const MD_API_FN kNetwork[] = {
    api(mfcNet_create),        api(mfcNet_connect),  api(mfcNet_close),    api(mfcNet_getState),
    api(mfcNet_getHostByName), api(mfcNet_htonl),    api(mfcNet_htons),    api(mfcNet_ntohl),
    api(mfcNet_ntohs),         api(mfcNet_inetAddr), api(mfcNet_inetNtoa),
};

// Group 18, seven slots.
const MD_API_FN kSerial[] = {api(mfcSerial_open),    api(mfcSerial_close),       api(mfcSerial_send),
                             api(mfcSerial_receive), api(mfcSerial_emptyBuffer), api(mfcSerial_isEmpty),
                             api(mfcSerial_control)};

// Group 19, 11 slots.
const MD_API_FN kSockets[] = {
    api(mfcSocket_create), api(mfcSocket_connect), api(mfcSocket_close),       api(mfcSocket_send),
    api(mfcSocket_sendTo), api(mfcSocket_receive), api(mfcSocket_receiveFrom), api(mfcSocket_bind),
    api(mfcSocket_listen), api(mfcSocket_accept),  api(mfcSocket_getState),
};

// Group 20, 11 slots. It takes power, watchdog, clock and system-value functions from the kernel
// module, and these are not in group 2.
const MD_API_FN kPower[] = {
    api(mfcKernel_reboot),         api(mfcKernel_turnOff),        api(mfcKernel_enableSleep),
    api(mfcKernel_enableWatchDog), api(mfcKernel_kickDog),        api(mfcKernel_delay),
    api(mfcKernel_setClock),       api(mfcKernel_getSysValue),    api(mfcKernel_setSysValue),
    api(mfcKernel_setSystemParam), api(mfcKernel_getSystemParam),
};

// Group 21, six slots.
const MD_API_FN kCan[] = {api(mfcCan_send),        api(mfcCan_control),    api(mfcCan_setFilter),
                          api(mfcCan_clearFilter), api(mfcCan_saveRecord), api(mfcCan_ioControl)};

// Group 22, 10 slots. Slot 9 gives programs the same version reader that mfcApp_createFromFile
// uses.
const MD_API_FN kApplications[] = {
    api(mfcApp_create),          api(mfcApp_terminate),   api(mfcApp_activate), api(mfcApp_deactivate),
    api(mfcApp_getProcessCount), api(mfcApp_getProcess),  api(mfcApp_getArg),   api(mfcApp_getName),
    api(mfcApp_getProcessIndex), api(mfcApp_readVersion),
};

// Group 23, 11 slots.
const MD_API_FN kEvents[] = {
    api(mfcEvent_post),         api(mfcEvent_remove),       api(mfcEvent_count),           api(mfcEvent_getAt),
    api(mfcEvent_inputControl), api(mfcEvent_setLongPress), api(mfcEvent_cancelLongPress), api(mfcEvent_setRepeat),
    api(mfcEvent_cancelRepeat), api(mfcEvent_setTouchMode), api(mfcEvent_setCalibration),
};

// Group 24, five slots.
const MD_API_FN kProcessInfo[] = {api(mfcProcess_find), api(mfcProcess_findByName), api(mfcProcess_count),
                                  api(mfcProcess_getInfo), api(mfcProcess_getState)};

// Group 25, 10 slots.
const MD_API_FN kTimers[] = {
    api(mfcTimer_create),       api(mfcTimer_kill),        api(mfcTimer_resume),      api(mfcTimer_pause),
    api(mfcTimer_setPeriod),    api(mfcTimer_setMode),     api(mfcTimer_getOverruns), api(mfcTimer_getPeriod),
    api(mfcTimer_getRemaining), api(mfcTimer_getUserData),
};

// Group 26: 42 functions and a trailing null, 43 slots. A program that calls slot 42 gets a null
// pointer.
const MD_API_FN kFiles[] = {
    api(mfcFile_create),
    api(mfcFile_open),
    api(mfcFile_close),
    api(mfcFile_seek),
    api(mfcFile_tell),
    api(mfcFile_read),
    api(mfcFile_write),
    api(mfcFile_truncate),
    api(mfcFile_getState),
    api(mfcFile_getPath),
    api(mfcFile_getDirPath),
    api(mfcFile_getNativeHandle),
    api(mfcFile_getAddress),
    api(mfcFile_getName),
    api(mfcFile_getExt),
    api(mfcFile_copy),
    api(mfcFile_move),
    api(mfcFile_remove),
    api(mfcFile_resize),
    api(mfcFile_exists),
    api(mfcFile_isOpen),
    api(mfcFile_setAttribute),
    api(mfcFile_getInfo),
    api(mfcFile_getFullPath),
    api(mfcFile_openDir),
    api(mfcFile_closeDir),
    api(mfcFile_readDir),
    api(mfcFile_makeDir),
    api(mfcFile_changeDir),
    api(mfcFile_copyDir),
    api(mfcFile_moveDir),
    api(mfcFile_removeDir),
    api(mfcFile_getCurrentDir),
    api(mfcFile_setCurrentDrive),
    api(mfcFile_getCurrentDrive),
    api(mfcFile_collectGarbage),
    api(mfcFile_countFiles),
    api(mfcFile_countDirs),
    api(mfcFile_getDriveCount),
    api(mfcFile_getDriveName),
    api(mfcFile_getDriveSpace),
    api(mfcFile_controlDrive),
    nullptr,
};

// Group 27: 19 function slots and a null last slot, 20 in all.
const MD_API_FN kProcessHeap[] = {
    api(mfcProcHeap_alloc),       api(mfcProcHeap_calloc),
    api(mfcProcHeap_realloc),     api(mfcProcHeap_resize),
    api(mfcProcHeap_free),        api(mfcProcHeap_getSize),
    api(mfcProcHeap_getTotal),    api(mfcProcHeap_getUsed),
    api(mfcProcHeap_getFree),     api(mfcProcHeap_getLargestFree),
    api(mfcProcHeap_getRoom),     api(mfcProcHeap_dupMem),
    api(mfcProcHeap_dupString16), api(mfcProcHeap_dupString8),
    api(mfcProcHeap_dupString16), api(mfcProcHeap_loadFile),
    api(mfcProcHeap_mark),        api(mfcProcHeap_checkMarks),
    api(mfcProcHeap_fill),        nullptr,
};

// Group 28, 24 slots. The create and destroy calls come first and are not in the process-heap
// group.
const MD_API_FN kHeaps[] = {
    api(mfcHeap_create),      api(mfcHeap_destroy),     api(mfcHeap_alloc),       api(mfcHeap_calloc),
    api(mfcHeap_realloc),     api(mfcHeap_resize),      api(mfcHeap_free),        api(mfcHeap_getSize),
    api(mfcHeap_getTotal),    api(mfcHeap_getUsed),     api(mfcHeap_getFree),     api(mfcHeap_getLargestFree),
    api(mfcHeap_getRoom),     api(mfcHeap_dupMem),      api(mfcHeap_dupString16), api(mfcHeap_loadFile),
    api(mfcHeap_mark),        api(mfcHeap_checkMarks),  api(mfcHeap_getPeak),     api(mfcHeap_dupString8),
    api(mfcHeap_dupString16), api(mfcHeap_allocDirect), api(mfcHeap_freeDirect),  api(mfcHeap_fill),
};

// Group 29, five slots.
const MD_API_FN kSharedMemory[] = {api(mfcShMem_create), api(mfcShMem_destroy), api(mfcShMem_find),
                                   api(mfcShMem_getMemory), api(mfcShMem_getSize)};

// Group 30: 16 function slots and two null slots, 18 in all.
const MD_API_FN kSystemHeap[] = {
    api(mfcSysHeap_alloc),
    api(mfcSysHeap_calloc),
    api(mfcSysHeap_realloc),
    api(mfcSysHeap_resize),
    api(mfcSysHeap_free),
    api(mfcSysHeap_getSize),
    api(mfcSysHeap_getTotal),
    api(mfcSysHeap_getUsed),
    api(mfcSysHeap_getFree),
    api(mfcSysHeap_getLargestFree),
    api(mfcSysHeap_getRoom),
    api(mfcSysHeap_dupMem),
    api(mfcSysHeap_dupString16),
    api(mfcSysHeap_loadFile),
    api(mfcSysHeap_mark),
    api(mfcSysHeap_checkMarks),
    nullptr,
    nullptr,
};

// Group 31, four slots.
const MD_API_FN kMessages[] = {api(mfcMsg_post), api(mfcMsg_send), api(mfcMsg_postUser), api(mfcMsg_dispatch)};

// Group 32, 10 slots.
const MD_API_FN kStateMachines[] = {
    api(mfcState_endAll),    api(mfcState_registerForm),   api(mfcState_create), api(mfcState_close),
    api(mfcState_activate),  api(mfcState_endWithResults), api(mfcState_find),   api(mfcState_findByForm),
    api(mfcState_getFormId), api(mfcState_getData),
};

// Group 33, six slots.
const MD_API_FN kModules[] = {api(mfcDll_load),      api(mfcDll_unload), api(mfcDll_getExports),
                              api(mfcDll_getSymbol), api(mfcDll_enter),  api(mfcDll_leave)};

// Counts the elements of an array at compile time from its type alone, which is why the parameter
// has no name. Being constexpr, it can be used both in the static assertions and in
// mfcApiGroupSizes.
template <size_t N>
constexpr int32_t slots(const MD_API_FN (&)[N])
{
    return static_cast<int32_t>(N);
}

// These counts repeat the header's table. Changing the length of any group without changing its
// number here fails the build.
static_assert(slots(kHandles) == 4 && slots(kKernel) == 30 && slots(kTrig) == 4 && slots(kLangStr) == 5 &&
                  slots(kStr8) == 30 && slots(kLists) == 16 && slots(kPools) == 4 && slots(kRectLists) == 12 &&
                  slots(kCodePageStr) == 37 && slots(kStr16) == 35 && slots(kUtf8) == 4,
              "groups 1-11 keep their slot counts");
static_assert(slots(kDatabases) == 14 && slots(kRecordSets) == 20 && slots(kRegistry) == 4 && slots(kDevices) == 11 &&
                  slots(kGps) == 8 && slots(kNetwork) == 11 && slots(kSerial) == 7 && slots(kSockets) == 11 &&
                  slots(kPower) == 11 && slots(kCan) == 6 && slots(kApplications) == 10,
              "groups 12-22 keep their slot counts");
static_assert(slots(kEvents) == 11 && slots(kProcessInfo) == 5 && slots(kTimers) == 10 && slots(kFiles) == 43 &&
                  slots(kProcessHeap) == 20 && slots(kHeaps) == 24 && slots(kSharedMemory) == 5 &&
                  slots(kSystemHeap) == 18 && slots(kMessages) == 4 && slots(kStateMachines) == 10 &&
                  slots(kModules) == 6,
              "groups 23-33 keep their slot counts");

}  // namespace

// The order must follow the header's group numbering. With 33 initializers against kApiGroupCount,
// an extra entry fails to compile. A missing entry would leave a null group pointer at the end, so
// the count must be kept in step by hand.
const MD_API_FN* const mfcApiTable[kApiGroupCount] = {
    kHandles,      kKernel,      kTrig,        kLangStr,       kStr8,      kLists,       kPools,
    kRectLists,    kCodePageStr, kStr16,       kUtf8,          kDatabases, kRecordSets,  kRegistry,
    kDevices,      kGps,         kNetwork,     kSerial,        kSockets,   kPower,       kCan,
    kApplications, kEvents,      kProcessInfo, kTimers,        kFiles,     kProcessHeap, kHeaps,
    kSharedMemory, kSystemHeap,  kMessages,    kStateMachines, kModules,
};

// One count per group, in the same order as mfcApiTable. Each count comes from the array itself,
// including its null slots.
const int32_t mfcApiGroupSizes[kApiGroupCount] = {
    slots(kHandles),  slots(kKernel),        slots(kTrig),       slots(kLangStr),      slots(kStr8),
    slots(kLists),    slots(kPools),         slots(kRectLists),  slots(kCodePageStr),  slots(kStr16),
    slots(kUtf8),     slots(kDatabases),     slots(kRecordSets), slots(kRegistry),     slots(kDevices),
    slots(kGps),      slots(kNetwork),       slots(kSerial),     slots(kSockets),      slots(kPower),
    slots(kCan),      slots(kApplications),  slots(kEvents),     slots(kProcessInfo),  slots(kTimers),
    slots(kFiles),    slots(kProcessHeap),   slots(kHeaps),      slots(kSharedMemory), slots(kSystemHeap),
    slots(kMessages), slots(kStateMachines), slots(kModules),
};
