#pragma once

// Network connections and sockets of framework processes. Each process has
// a network manager (made on first use, gone with the process, closing its
// connections); code outside any process uses the module's own manager.
// Handles are framework handles; one is accepted only from the process that
// made it. The work is forwarded to the port layer (device/mpnet.h); the
// outcome of an operation that completes later arrives through the two
// notification entries and reaches the owner as event 106 (handle, code).
//
// Every operation takes an optional error word: set to 0 on entry, it
// receives the port layer's code; 100 means pending, 103 not connected.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

constexpr int32_t MD_EVENT_NETWORK = 106;

// Error-word codes with a fixed meaning.
constexpr int32_t kNetErrPending = 100;
constexpr int32_t kNetErrNotConnected = 103;

// Socket types of this platform's port layer.
enum : int32_t { kNetSocketStream = 1, kNetSocketDatagram = 2 };

// States of connections and sockets.
enum : int32_t {
    kNetStateCreated = 0,
    kNetStateConnected = 1,
    kNetStateClosed = 2,
    kNetStateConnecting = 3,
    kNetStateClosing = 4,
};

// Notification codes with a meaning of their own.
enum : int32_t {
    kNetNotifyConnected = 1,
    kNetNotifyDisconnected = 2,
    kNetNotifyClosed = 3,
    kNetNotifyLost = 4,
    kSocketNotifyConnected = 7,
    kSocketNotifyDisconnected = 9,
    kSocketNotifyClosed = 10,
    kSocketNotifyLost = 12,
};

void mfcNetwork_init();
void mfcNetwork_term();

MD_HANDLE mfcNet_create(int32_t nType, int32_t* pErr);
int mfcNet_connect(MD_HANDLE hNet, int32_t* pErr);
int mfcNet_close(MD_HANDLE hNet, int32_t* pErr);
int32_t mfcNet_getState(MD_HANDLE hNet, int32_t* pErr);
int32_t mfcNet_getHostByName(MD_HANDLE hNet, const MD_WCHAR* pcszHostName, int32_t* pErr);
uint32_t mfcNet_htonl(uint32_t n);
uint16_t mfcNet_htons(uint16_t n);
uint32_t mfcNet_ntohl(uint32_t n);
uint16_t mfcNet_ntohs(uint16_t n);
// "1.2.3.4" -> 0x04030201 (the first part in the lowest byte); -1 for a
// text that is not four decimal parts of 0-255 separated by three dots.
int32_t mfcNet_inetAddr(const MD_WCHAR* pcszIPStr);
int mfcNet_inetNtoa(uint32_t nAddress, MD_WCHAR* pszIPStrBuf, int32_t nBufUnits);

MD_HANDLE mfcSocket_create(MD_HANDLE hNet, int32_t nType, int32_t* pErr);
int mfcSocket_connect(MD_HANDLE hSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr);
int mfcSocket_close(MD_HANDLE hSocket, int32_t* pErr);
// nSize 0 sends pData as UTF-16 text with its terminator.
int32_t mfcSocket_send(MD_HANDLE hSocket, const void* pData, int32_t nSize, int32_t* pErr);
int32_t mfcSocket_sendTo(MD_HANDLE hSocket, const void* pData, int32_t nSize, uint32_t nAddress, uint16_t nPort,
                         int32_t* pErr);
int32_t mfcSocket_receive(MD_HANDLE hSocket, void* pBuf, int32_t nSize, int32_t* pErr);
// pnAddress and pnPort (either may be null) receive the sender.
int32_t mfcSocket_receiveFrom(MD_HANDLE hSocket, void* pBuf, int32_t nSize, uint32_t* pnAddress, uint16_t* pnPort,
                              int32_t* pErr);
int mfcSocket_bind(MD_HANDLE hSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr);
int mfcSocket_listen(MD_HANDLE hSocket, int32_t nBacklog, int32_t* pErr);
// A new connected socket handle for the next waiting peer; 0 when none
// waits (error word 100) or on failure.
MD_HANDLE mfcSocket_accept(MD_HANDLE hSocket, int32_t* pErr);
int32_t mfcSocket_getState(MD_HANDLE hSocket, int32_t* pErr);
// The local port of a bound socket (after a bind to port 0); 0 on failure.
uint16_t mfcSocket_getLocalPort(MD_HANDLE hSocket);

// Notification entries for the port layer (framework main task only).
void mfcNet_notify(MD_HANDLE hNet, int32_t nCode);
void mfcSocket_notify(MD_HANDLE hSocket, int32_t nCode);
