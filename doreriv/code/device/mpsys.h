#pragma once

// Platform port layer: what this platform offers kelplib (built-in
// applications, version strings, the registry image, how heaps get memory, the
// time-zone file, and stand-ins for drivers that do not exist here).

#include "doreriv/code/source/mfctypes.h"

#include <cstddef>
#include <cstdint>

// Static application table: ids -1 and 1-6. Returns the 16-bit name and the
// init function, or null after logging "mpSys_checkStaticApp" for any other id.
const MD_WCHAR* mpSys_checkStaticApp(intptr_t nId, MD_APP_INIT* pOutInit);
// True for the ids of the static application table.
bool mpSys_isStaticAppId(intptr_t nId);

// Kind 0 u"KELP_V1.10", kind 1 u"0.80"; null (logging "mpSys_getVersion")
// for any other kind.
const MD_WCHAR* mpSys_getVersion(int32_t nKind);
const MD_WCHAR* mpSys_getPlatformName();
uint32_t mpSys_getPlatformVersion();

// Hooks around event delivery: the event hook never consumes an event here.
int32_t mpSys_eventHook(MD_HANDLE hTarget, int32_t nEvent, intptr_t p1, intptr_t p2);
void mpSys_endOfDispatch();
void mpSys_foregroundChanged(MD_HANDLE hProc);

// Heaps: the system-allocator mode is on, so every heap passes through.
int mpSys_useSystemAllocator();
// Switches the mode (read when the heap manager starts); for a platform that
// wants the framework's own block heaps, and for tests.
void mpSys_setUseSystemAllocator(int bOn);
int mpSys_allowMasterHeap();
uint32_t mpSys_getMasterHeapSize();
void* mpSys_getMasterHeapMemory();
void* mpSys_alloc(size_t nSize);
void mpSys_free(void* pBlock);

// Writes the file "timezone" in the working folder with one line,
// "export TZ=UTC-%02d:00:00" for hours >= 0 or "export TZ=UTC+%02d:00:00"
// with the negated value; -1 when the file cannot be written or the offset is
// outside -12..14 (the range of real time zones).
int mpSys_setTimeZone(int nHours);

// Registry description: one block of 4 bytes whose default is 0x00010001.
int32_t mpSys_getRegistryBlockCount();
const int32_t* mpSys_getRegistryBlockSizes();
int mpSys_getRegistryDefault(int32_t nRegId, void* pBuf, int32_t nSize);
int mpSys_loadRegistry();
// The registry image. None exists in this system, so these answer 0; tests
// may install an image of their own.
int mpSys_readRegistryImage(uint32_t nOffset, void* pBuf, uint32_t nSize);
int mpSys_writeRegistryImage(uint32_t nOffset, const void* pData, uint32_t nSize);
int mpSys_saveRegistryImage();
// Installs (or, with null, removes) a memory image of nSize bytes.
void mpSys_setRegistryImage(void* pImage, uint32_t nSize);
// Replaces the block description (null restores this platform's one block of
// 4 bytes); for platforms with more blocks and for tests.
void mpSys_setRegistryBlockSizes(const int32_t* pSizes, int32_t nCount);

// GPS devices of this platform (1).
int32_t mpSys_getGpsCount();
