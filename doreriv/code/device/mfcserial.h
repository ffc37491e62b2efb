#pragma once

// mfcserial: serial ports as framework handles owned per process, over the
// port layer's serial helpers (mpserial.h); and the named devices, through
// which a program asks whether a device exists and passes requests to it.
// Main task only.
//
// Serial manager: one per framework process, made on first use and
// destroyed (closing every handle) when the process ends. A handle is
// accepted only when it resolves ("Invalid serial handle") and belongs to the
// calling process's manager ("Serial manager info is not correct").

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

// The caller's record for open, in this order.
struct MD_SERIAL_PARAM {
    const MD_WCHAR* pcszDevice;  // UTF-16 device path
    uint32_t nBaudRate;
    uint32_t nParity;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint32_t nByteSize;
    uint32_t nStopBits;  // 0 one, 1 one and a half, 2 two
    uint32_t nReserved;  // kept and passed on, not used
};

// Framework event posted to the owning process by the serial notification.
inline constexpr int32_t MD_EVENT_SERIAL = 105;

void mfcSerial_init();
void mfcSerial_term();
MD_HANDLE mfcSerial_open(const MD_SERIAL_PARAM* pParam);
int mfcSerial_close(MD_HANDLE hSerial);
int32_t mfcSerial_send(MD_HANDLE hSerial, const void* pData, int32_t nSize);
int32_t mfcSerial_receive(MD_HANDLE hSerial, void* pBuf, int32_t nSize);
int mfcSerial_emptyBuffer(MD_HANDLE hSerial);
int32_t mfcSerial_isEmpty(MD_HANDLE hSerial);
int mfcSerial_control(MD_HANDLE hSerial, intptr_t a, intptr_t b, intptr_t c);
// Port layer's notification: posts event 105 (handle, code) to the owner and
// dispatches once.
void mfcSerial_notify(MD_HANDLE hSerial, int32_t nCode);

// Named devices. Names are UTF-16; a null error word is replaced by a
// module-wide one.
int mfcDevice_isAvailable(const MD_WCHAR* pcszName);
intptr_t mfcDevice_open(const MD_WCHAR* pcszName, intptr_t a, intptr_t b, int32_t* pErr);
int mfcDevice_close(intptr_t hDevice, int32_t* pErr);
// Device operations 3 to 10 of the table, by number.
intptr_t mfcDevice_operation(int nOperation, intptr_t hDevice, intptr_t a, intptr_t b, intptr_t c, int32_t* pErr);
