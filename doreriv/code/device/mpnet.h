#pragma once

// Port-layer network operations over the host's sockets. A connection is
// the host's network, always up; sockets are stream (type 1) or datagram
// (type 2) sockets bound and connected exactly where the caller says.
//
// Every operation completes at once: receive and accept never block and
// answer "pending" (error word 100) when nothing is there yet. The error
// word of a failure is the host's errno.
//
// Addresses are u32 values in network order in memory: the first part of
// the dotted text in the lowest byte. Ports are plain 16-bit numbers.

#include "doreriv/code/source/mfcnetwork.h"

#include <cstdint>

struct MP_NET_CONN;
struct MP_NET_SOCKET;

MP_NET_CONN* mpNet_open(int32_t nType, int32_t* pErr);
int mpNet_connect(MP_NET_CONN* pConn, int32_t* pErr);
int mpNet_close(MP_NET_CONN* pConn, int32_t* pErr);
// Address of a host name (numeric names and "localhost" only: this system
// resolves nothing over the network); -1 on failure.
int64_t mpNet_getHostByName(MP_NET_CONN* pConn, const char* pcszName, int32_t* pErr);

MP_NET_SOCKET* mpNet_socket(MP_NET_CONN* pConn, int32_t nType, int32_t* pErr);
int mpNet_socketConnect(MP_NET_SOCKET* pSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr);
// Closes and frees the socket.
int mpNet_socketClose(MP_NET_SOCKET* pSocket, int32_t* pErr);
int32_t mpNet_send(MP_NET_SOCKET* pSocket, const void* pData, int32_t nSize, int32_t* pErr);
int32_t mpNet_sendTo(MP_NET_SOCKET* pSocket, const void* pData, int32_t nSize, uint32_t nAddress, uint16_t nPort,
                     int32_t* pErr);
int32_t mpNet_receive(MP_NET_SOCKET* pSocket, void* pBuf, int32_t nSize, int32_t* pErr);
// pnAddress and pnPort (either may be null) receive the sender.
int32_t mpNet_receiveFrom(MP_NET_SOCKET* pSocket, void* pBuf, int32_t nSize, uint32_t* pnAddress, uint16_t* pnPort,
                          int32_t* pErr);
int mpNet_bind(MP_NET_SOCKET* pSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr);
int mpNet_listen(MP_NET_SOCKET* pSocket, int32_t nBacklog, int32_t* pErr);
// A connected socket for the next waiting peer, null when none waits
// (error word 100) or on failure.
MP_NET_SOCKET* mpNet_accept(MP_NET_SOCKET* pSocket, int32_t* pErr);
// The port the socket is bound to (for a port-0 bind), 0 on failure.
uint16_t mpNet_localPort(MP_NET_SOCKET* pSocket);
