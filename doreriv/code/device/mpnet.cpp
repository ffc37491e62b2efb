/*
 * Adapts the host's IPv4 sockets to the port layer's network calls. A connection is only a heap
 * record of its type, made by mpNet_open and freed by mpNet_close. Each socket is a heap record
 * owning one descriptor: mpNet_socket or mpNet_accept makes it through wrapSocket, and
 * mpNet_socketClose frees it along with its descriptor. Receive, and accept once mpNet_listen has
 * run, return at once with kNetErrPending when nothing waits; most other failures store errno in
 * the caller's error word.
 */
#include "doreriv/code/device/mpnet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

// Keeps only the type given to mpNet_open. No host resource stands behind it and sockets keep no
// link to it, so closing it leaves their descriptors open.
struct MP_NET_CONN {
    int32_t nType;
};

struct MP_NET_SOCKET {
    int fd;
};

namespace {

// Writes the u32 byte by byte, lowest first, so the result does not depend on host byte order:
// 0x0100007F becomes the bytes 7F 00 00 01, that is 127.0.0.1.
sockaddr_in toSockAddr(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    uint8_t bytes[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                        static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    std::memcpy(&sa.sin_addr.s_addr, bytes, 4);
    return sa;
}

uint32_t fromInAddr(const in_addr& a)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &a.s_addr, 4);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// errno 0 becomes EIO so a failure never reports error 0. The constant 0 result lets callers write
// return fail(pErr).
int fail(int32_t* err)
{
    *err = errno ? errno : EIO;
    return 0;
}

// The record of a new descriptor; the descriptor is closed when none can be made.
MP_NET_SOCKET* wrapSocket(int fd, int32_t* err)
{
    // On success the record owns fd until mpNet_socketClose closes and deletes both.
    auto* s = new (std::nothrow) MP_NET_SOCKET{fd};
    if (!s) {
        ::close(fd);
        *err = ENOMEM;
    }
    return s;
}

}  // namespace

MP_NET_CONN* mpNet_open(int32_t nType, int32_t* pErr)
{
    auto* c = new (std::nothrow) MP_NET_CONN{nType};
    if (!c)
        *pErr = ENOMEM;
    return c;
}

int mpNet_connect(MP_NET_CONN* pConn, int32_t* pErr)
{
    if (!pConn) {
        *pErr = EINVAL;
        return 0;
    }
    return 1;
}

int mpNet_close(MP_NET_CONN* pConn, int32_t* pErr)
{
    if (!pConn) {
        *pErr = EINVAL;
        return 0;
    }
    delete pConn;
    return 1;
}

int64_t mpNet_getHostByName(MP_NET_CONN*, const char* pcszName, int32_t* pErr)
{
    in_addr a{};
    // Only "localhost" is translated; any other non-numeric name makes inet_pton fail and gives
    // EINVAL.
    if (pcszName && std::strcmp(pcszName, "localhost") == 0)
        pcszName = "127.0.0.1";
    if (!pcszName || inet_pton(AF_INET, pcszName, &a) != 1) {
        *pErr = EINVAL;
        return -1;
    }
    return fromInAddr(a);
}

MP_NET_SOCKET* mpNet_socket(MP_NET_CONN* pConn, int32_t nType, int32_t* pErr)
{
    if (!pConn || (nType != kNetSocketStream && nType != kNetSocketDatagram)) {
        *pErr = EINVAL;
        return nullptr;
    }
    // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
    int fd = ::socket(AF_INET, (nType == kNetSocketStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(pErr);
        return nullptr;
    }
    // The result of setsockopt is ignored, so the socket is returned even when the option could
    // not be set.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    return wrapSocket(fd, pErr);
}

int mpNet_socketConnect(MP_NET_SOCKET* pSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr)
{
    sockaddr_in sa = toSockAddr(nAddress, nPort);
    int r;
    do {
        // The socket is blocking, so a stream connect waits for its outcome; only an interruption
        // by a signal repeats the call.
        r = ::connect(pSocket->fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 1 : fail(pErr);
}

int mpNet_socketClose(MP_NET_SOCKET* pSocket, int32_t* pErr)
{
    // The record is freed whatever close answers, so the handle is invalid afterwards even when 0
    // is returned.
    int r = ::close(pSocket->fd);
    delete pSocket;
    return r == 0 ? 1 : fail(pErr);
}

int32_t mpNet_send(MP_NET_SOCKET* pSocket, const void* pData, int32_t nSize, int32_t* pErr)
{
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of SIGPIPE. The count
    // may be below nSize, and the caller must send the rest.
    ssize_t n = ::send(pSocket->fd, pData, static_cast<size_t>(nSize), MSG_NOSIGNAL);
    if (n < 0) {
        fail(pErr);
        return -1;
    }
    return static_cast<int32_t>(n);
}

int32_t mpNet_sendTo(MP_NET_SOCKET* pSocket, const void* pData, int32_t nSize, uint32_t nAddress, uint16_t nPort,
                     int32_t* pErr)
{
    sockaddr_in sa = toSockAddr(nAddress, nPort);
    ssize_t n = ::sendto(pSocket->fd, pData, static_cast<size_t>(nSize), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa),
                         sizeof(sa));
    if (n < 0) {
        fail(pErr);
        return -1;
    }
    return static_cast<int32_t>(n);
}

int32_t mpNet_receive(MP_NET_SOCKET* pSocket, void* pBuf, int32_t nSize, int32_t* pErr)
{
    return mpNet_receiveFrom(pSocket, pBuf, nSize, nullptr, nullptr, pErr);
}

int32_t mpNet_receiveFrom(MP_NET_SOCKET* pSocket, void* pBuf, int32_t nSize, uint32_t* pnAddress, uint16_t* pnPort,
                          int32_t* pErr)
{
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    // MSG_DONTWAIT makes only this call non-blocking, so the socket stays blocking for send and
    // connect. A result of 0 on a stream socket means the peer closed.
    ssize_t n = ::recvfrom(pSocket->fd, pBuf, static_cast<size_t>(nSize), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) {
        *pErr = (errno == EAGAIN || errno == EWOULDBLOCK) ? kNetErrPending : errno;
        return -1;
    }
    if (pnAddress)
        *pnAddress = fromInAddr(sa.sin_addr);
    if (pnPort)
        *pnPort = ntohs(sa.sin_port);
    return static_cast<int32_t>(n);
}

int mpNet_bind(MP_NET_SOCKET* pSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr)
{
    sockaddr_in sa = toSockAddr(nAddress, nPort);
    // Address 0 binds every interface. Port 0 lets the host pick one, which can be read afterwards
    // through mpNet_localPort.
    return ::bind(pSocket->fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 ? 1 : fail(pErr);
}

// A listening socket never blocks: accept answers "pending" when no peer
// waits, also for a peer that gave up between a look and the take.
int mpNet_listen(MP_NET_SOCKET* pSocket, int32_t nBacklog, int32_t* pErr)
{
    int flags = ::fcntl(pSocket->fd, F_GETFL);
    if (flags < 0 || ::fcntl(pSocket->fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(pErr);
    return ::listen(pSocket->fd, nBacklog) == 0 ? 1 : fail(pErr);
}

MP_NET_SOCKET* mpNet_accept(MP_NET_SOCKET* pSocket, int32_t* pErr)
{
    // The accepted socket is blocking like every other (no SOCK_NONBLOCK).
    int fd;
    do {
        fd = ::accept4(pSocket->fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
            *pErr = kNetErrPending;
        else
            fail(pErr);
        return nullptr;
    }
    return wrapSocket(fd, pErr);
}

uint16_t mpNet_localPort(MP_NET_SOCKET* pSocket)
{
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    // An unbound socket has no port yet and also answers 0.
    if (!pSocket || ::getsockname(pSocket->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}
