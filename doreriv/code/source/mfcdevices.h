#pragma once

// Device interfaces whose full behaviour is not in place yet: serial ports,
// GPS and CAN. Each has its start-up and shut-down; GPS and CAN
// offer the calls the engine's applications make.

#include "doreriv/code/device/mh_hooks.h"

#include <cstdint>

// Serial ports and named devices: doreriv/code/device/mfcserial.h.
void mfcSerial_init();
void mfcSerial_term();
// Network connections and sockets: mfcnetwork.h.

void mfcGps_init();
void mfcGps_term();
int32_t mfcGps_getCount();
// GPS interface and reader: doreriv/code/device/mfcgps.h.
int mfcGps_power(int32_t nGpsID, int32_t bOn);
int32_t mfcGps_getPower(int32_t nGpsID);

// CAN: a thin layer over the engine's CAN hub; a refusal is reported once.
void mfcCan_init();
void mfcCan_term();
int mfcCan_send(int32_t nChannel, int32_t nId, const void* pData, int32_t nSize);
int mfcCan_control(int32_t nCommand, intptr_t a, intptr_t b);
int mfcCan_setFilter(int32_t nType, const MD_CAN_FILTER* pFilter);
int mfcCan_clearFilter(int32_t nType, int32_t nFlags);
int mfcCan_saveRecord(void* pRecord);
int mfcCan_ioControl(intptr_t a, intptr_t b, intptr_t c, intptr_t d);
int mfcCan_setFilterList(int32_t nKind, const MD_CAN_FILTER_ITEM* pItems, int32_t nCount);
int mfcCan_clearFilterList();
