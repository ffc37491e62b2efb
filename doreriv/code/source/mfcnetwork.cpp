#include "doreriv/code/source/mfcnetwork.h"

#include "doreriv/code/device/mpnet.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcnetwork";

constexpr uint32_t kManagerMagic = 0x4E4D4752;  // "NMGR"
constexpr uint32_t kConnMagic = 0x4E455420;     // "NET "
constexpr uint32_t kSocketMagic = 0x534F434B;   // "SOCK"
constexpr int kHostNameBytes = 256;

struct NetManager {
    MD_OBJ_NODE link;
    uint32_t nMagic;
    MD_HANDLE hProc;  // target of the events; 0 for the module's own manager
    MD_OBJ_LINK conns;
};

struct Connection {
    MD_OBJ_NODE link;  // node of the manager's list
    uint32_t nMagic;
    MD_HANDLE hNet;
    NetManager* pMgr;
    int32_t nState;
    MD_OBJ_LINK sockets;
    MP_NET_CONN* pPort;
};

struct Socket {
    MD_OBJ_NODE link;  // node of the connection's list
    uint32_t nMagic;
    MD_HANDLE hSocket;
    Connection* pConn;
    int32_t nType;
    int32_t nState;
    MP_NET_SOCKET* pPort;
};

NetManager g_managerStatic[1];
MD_OBJ_POOL g_managerPool;
Connection g_connStatic[1];
MD_OBJ_POOL g_connPool;
Socket g_socketStatic[1];
MD_OBJ_POOL g_socketPool;
NetManager* g_moduleMgr;  // for code outside any process
int32_t g_errWord;        // used when a caller passes no error word
int g_exitKey;            // its address keys the process exit handler

int32_t* errWord(int32_t* pErr)
{
    int32_t* e = pErr ? pErr : &g_errWord;
    *e = 0;
    return e;
}

void reportPort(const char* message, int32_t code, int line)
{
    mfcKernel_reportError(message, static_cast<uint32_t>(code), kSourceModule, line);
}

void releaseSocket(Socket* s)
{
    mfcObjLink_remove(&s->pConn->sockets, s);
    s->nMagic = 0;
    mfcHandle_free(s->hSocket);
    mfcObjPool_free(&g_socketPool, s);
}

void releaseConnection(Connection* c)
{
    while (auto* s = static_cast<Socket*>(mfcObjLink_getAt(&c->sockets, 0))) {
        int32_t err = 0;
        if (s->pPort)
            mpNet_socketClose(s->pPort, &err);
        releaseSocket(s);
    }
    mfcObjLink_remove(&c->pMgr->conns, c);
    c->nMagic = 0;
    mfcHandle_free(c->hNet);
    mfcObjPool_free(&g_connPool, c);
}

void destroyManager(NetManager* m)
{
    while (auto* c = static_cast<Connection*>(mfcObjLink_getAt(&m->conns, 0))) {
        int32_t err = 0;
        if (c->pPort)
            mpNet_close(c->pPort, &err);
        releaseConnection(c);
    }
    m->nMagic = 0;
    mfcObjPool_free(&g_managerPool, m);
}

void onProcessExit(intptr_t arg)
{
    auto* m = reinterpret_cast<NetManager*>(arg);
    if (m && m->nMagic == kManagerMagic)
        destroyManager(m);
}

NetManager* newManager(MD_HANDLE hProc)
{
    auto* m = static_cast<NetManager*>(mfcObjPool_alloc(&g_managerPool));
    if (!m) {
        MFC_REPORT("No more available network manager", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    m->nMagic = kManagerMagic;
    m->hProc = hProc;
    mfcObjLink_init(&m->conns, 0);
    return m;
}

// The calling process's manager; created on first use when asked.
NetManager* currentManager(bool create)
{
    MD_HANDLE hProc = mfcProcess_getCurrent();
    if (!hProc) {
        if (!g_moduleMgr && create)
            g_moduleMgr = newManager(0);
        return g_moduleMgr;
    }
    auto* m = reinterpret_cast<NetManager*>(mfcProcess_findExitHandler(reinterpret_cast<intptr_t>(&g_exitKey)));
    if (m || !create)
        return m;
    m = newManager(hProc);
    if (m && !mfcProcess_addExitHandler(reinterpret_cast<intptr_t>(&g_exitKey), reinterpret_cast<intptr_t>(m),
                                        onProcessExit)) {
        destroyManager(m);
        m = nullptr;
    }
    return m;
}

Connection* resolveConn(MD_HANDLE h)
{
    auto* c = static_cast<Connection*>(mfcHandle_peek(h));
    if (!c || c->nMagic != kConnMagic) {
        MFC_REPORT("Invalid network handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    if (c->pMgr != currentManager(false)) {
        MFC_REPORT("Network manager info is not correct", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return c;
}

Socket* resolveSocket(MD_HANDLE h)
{
    auto* s = static_cast<Socket*>(mfcHandle_peek(h));
    if (!s || s->nMagic != kSocketMagic) {
        MFC_REPORT("Invalid socket handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    if (s->pConn->pMgr != currentManager(false)) {
        MFC_REPORT("Network manager info is not correct", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return s;
}

void postToOwner(NetManager* m, MD_HANDLE h, int32_t code)
{
    if (m->hProc)
        mfcEvent_post(m->hProc, MD_EVENT_NETWORK, static_cast<intptr_t>(h), code, 0);
}

Socket* newSocket(Connection* c, int32_t type, int32_t state, MP_NET_SOCKET* port)
{
    auto* s = static_cast<Socket*>(mfcObjPool_alloc(&g_socketPool));
    if (!s) {
        MFC_REPORT("Could not allocate memory for socket handle", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    s->nMagic = kSocketMagic;
    s->pConn = c;
    s->nType = type;
    s->nState = state;
    s->pPort = port;
    s->hSocket = mfcHandle_alloc(s);
    if (!s->hSocket) {
        s->nMagic = 0;
        mfcObjPool_free(&g_socketPool, s);
        MFC_REPORT("No more available socket handle", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    mfcObjLink_addTail(&c->sockets, s);
    return s;
}

// A socket notification without the event dispatch the port layer's entry
// adds: what the module itself applies when an operation completes at once.
void applySocketNotification(MD_HANDLE hSocket, int32_t nCode);

int32_t textBytes(const void* data)
{
    const auto* w = static_cast<const MD_WCHAR*>(data);
    int32_t n = 0;
    while (w[n])
        ++n;
    return (n + 1) * 2;
}
}  // namespace

void mfcNetwork_init()
{
    mfcObjPool_init(&g_managerPool, g_managerStatic, sizeof(NetManager), 1);
    mfcObjPool_init(&g_connPool, g_connStatic, sizeof(Connection), 1);
    mfcObjPool_init(&g_socketPool, g_socketStatic, sizeof(Socket), 1);
    g_moduleMgr = nullptr;
}

void mfcNetwork_term()
{
    if (g_moduleMgr)
        destroyManager(g_moduleMgr);
    g_moduleMgr = nullptr;
    mfcObjPool_term(&g_socketPool);
    mfcObjPool_term(&g_connPool);
    mfcObjPool_term(&g_managerPool);
}

// ---- connections -----------------------------------------------------------------

MD_HANDLE mfcNet_create(int32_t nType, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    NetManager* m = currentManager(true);
    if (!m) {
        MFC_REPORT("Could not get the network manager", MD_ERR_ERROR);
        return 0;
    }
    auto* c = static_cast<Connection*>(mfcObjPool_alloc(&g_connPool));
    if (!c) {
        MFC_REPORT("Could not allocate memory for network handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    c->nMagic = kConnMagic;
    c->pMgr = m;
    c->nState = kNetStateCreated;
    c->pPort = nullptr;
    mfcObjLink_init(&c->sockets, 0);
    c->hNet = mfcHandle_alloc(c);
    if (!c->hNet) {
        c->nMagic = 0;
        mfcObjPool_free(&g_connPool, c);
        MFC_REPORT("No more available network handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    mfcObjLink_addTail(&m->conns, c);
    c->pPort = mpNet_open(nType, err);
    if (!c->pPort) {
        releaseConnection(c);
        reportPort("Could not create network handle", *err, __LINE__);
        return 0;
    }
    return c->hNet;
}

int mfcNet_connect(MD_HANDLE hNet, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Connection* c = resolveConn(hNet);
    if (!c)
        return 0;
    if (c->nState != kNetStateCreated) {
        MFC_REPORT("Fail to connect. Network state is not correct.", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    if (mpNet_connect(c->pPort, err))
        return 1;
    if (*err == kNetErrPending) {
        c->nState = kNetStateConnecting;
        return 0;
    }
    reportPort("Fail to connect network device", *err, __LINE__);
    return 0;
}

int mfcNet_close(MD_HANDLE hNet, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Connection* c = resolveConn(hNet);
    if (!c)
        return 0;
    if (c->nState != kNetStateCreated && c->nState != kNetStateConnected && c->nState != kNetStateConnecting) {
        MFC_REPORT("Fail to close. Network state is not correct.", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    while (auto* s = static_cast<Socket*>(mfcObjLink_getAt(&c->sockets, 0))) {
        int32_t socketErr = 0;
        if (!mfcSocket_close(s->hSocket, &socketErr) && mfcHandle_peek(s->hSocket) == s)
            releaseSocket(s);  // never leave a socket behind its connection
    }
    if (mpNet_close(c->pPort, err)) {
        c->pPort = nullptr;
        mfcNet_notify(hNet, kNetNotifyClosed);
        return 1;
    }
    if (*err == kNetErrPending) {
        c->nState = kNetStateClosing;
        return 0;
    }
    c->pPort = nullptr;
    releaseConnection(c);
    reportPort("Fail to close network device", *err, __LINE__);
    return 0;
}

int32_t mfcNet_getState(MD_HANDLE hNet, int32_t* pErr)
{
    errWord(pErr);
    Connection* c = resolveConn(hNet);
    return c ? c->nState : -1;
}

int32_t mfcNet_getHostByName(MD_HANDLE hNet, const MD_WCHAR* pcszHostName, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Connection* c = resolveConn(hNet);
    if (!c)
        return -1;
    if (!pcszHostName) {
        MFC_REPORT("Could not get Host name", MD_ERR_DEVICE_ERROR);
        return -1;
    }
    auto* name = static_cast<char*>(mfcKernel_alloc(kHostNameBytes));
    if (!name) {
        MFC_REPORT("memory is full", MD_ERR_MEMORY_FULL);
        return -1;
    }
    int i = 0;
    for (; i < kHostNameBytes - 1 && pcszHostName[i]; ++i)
        name[i] = pcszHostName[i] < 0x80 ? static_cast<char>(pcszHostName[i]) : '?';
    name[i] = 0;
    int64_t address = pcszHostName[i] ? -1 : mpNet_getHostByName(c->pPort, name, err);
    mfcKernel_free(name);
    if (address < 0) {
        MFC_REPORT("Could not get Host name", MD_ERR_DEVICE_ERROR);
        return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(address));
}

uint32_t mfcNet_htonl(uint32_t n)
{
    return __builtin_bswap32(n);
}

uint16_t mfcNet_htons(uint16_t n)
{
    return static_cast<uint16_t>(n >> 8 | n << 8);
}

uint32_t mfcNet_ntohl(uint32_t n)
{
    return __builtin_bswap32(n);
}

uint16_t mfcNet_ntohs(uint16_t n)
{
    return static_cast<uint16_t>(n >> 8 | n << 8);
}

int32_t mfcNet_inetAddr(const MD_WCHAR* pcszIPStr)
{
    if (!pcszIPStr) {
        MFC_REPORT("pcszIPStr is null", MD_ERR_INVALID_PARAM);
        return -1;
    }
    // Four parts of one to three digits, each at most 255: a part above 255
    // is refused instead of wrapping into another address.
    uint32_t address = 0;
    int part = 0;
    uint32_t value = 0;
    int digits = 0;
    for (const MD_WCHAR* p = pcszIPStr;; ++p) {
        if (*p >= u'0' && *p <= u'9') {
            value = value * 10 + static_cast<uint32_t>(*p - u'0');
            if (++digits > 3 || value > 255)
                break;
            continue;
        }
        if ((*p != u'.' && *p != 0) || digits == 0)
            break;
        address |= value << (8 * part);
        ++part;
        value = 0;
        digits = 0;
        if (*p == 0) {
            if (part == 4)
                return static_cast<int32_t>(address);
            break;
        }
        if (part == 4)
            break;  // a fourth dot
    }
    MFC_REPORT("pcszIPStr is bad format", MD_ERR_INVALID_PARAM);
    return -1;
}

int mfcNet_inetNtoa(uint32_t nAddress, MD_WCHAR* pszIPStrBuf, int32_t nBufUnits)
{
    if (!pszIPStrBuf) {
        MFC_REPORT("pszIPStrBuf is null", MD_ERR_INVALID_PARAM);
        return 0;
    }
    char text[16];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned v = (nAddress >> (8 * i)) & 0xFF;
        if (i)
            text[n++] = '.';
        if (v >= 100)
            text[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10)
            text[n++] = static_cast<char>('0' + v / 10 % 10);
        text[n++] = static_cast<char>('0' + v % 10);
    }
    if (nBufUnits < n + 1) {
        MFC_REPORT("BufSize is too small", MD_ERR_OVERFLOW);
        return 0;
    }
    for (int i = 0; i < n; ++i)
        pszIPStrBuf[i] = static_cast<MD_WCHAR>(text[i]);
    pszIPStrBuf[n] = 0;
    return 1;
}

// ---- sockets -----------------------------------------------------------------------

MD_HANDLE mfcSocket_create(MD_HANDLE hNet, int32_t nType, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Connection* c = resolveConn(hNet);
    if (!c)
        return 0;
    Socket* s = newSocket(c, nType, kNetStateCreated, nullptr);
    if (!s)
        return 0;
    s->pPort = mpNet_socket(c->pPort, nType, err);
    if (!s->pPort) {
        releaseSocket(s);
        reportPort("Fail to create socket", *err, __LINE__);
        return 0;
    }
    return s->hSocket;
}

int mfcSocket_connect(MD_HANDLE hSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return 0;
    if (s->nState != kNetStateCreated) {
        MFC_REPORT("Fail to connect. Socket state is not correct.", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    if (mpNet_socketConnect(s->pPort, nAddress, nPort, err)) {
        applySocketNotification(hSocket, kSocketNotifyConnected);
        return 1;
    }
    if (*err == kNetErrPending) {
        s->nState = kNetStateConnecting;
        return 0;
    }
    reportPort("Fail to connect socket device", *err, __LINE__);
    return 0;
}

int mfcSocket_close(MD_HANDLE hSocket, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return 0;
    if (s->nState == kNetStateClosed)
        return 1;
    if (s->nState != kNetStateCreated && s->nState != kNetStateConnected && s->nState != kNetStateConnecting) {
        MFC_REPORT("Fail to connect. Socket state is not correct.", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    MP_NET_SOCKET* port = s->pPort;
    s->pPort = nullptr;  // the port layer frees it, whatever it answers
    if (mpNet_socketClose(port, err)) {
        applySocketNotification(hSocket, kSocketNotifyClosed);
        return 1;
    }
    releaseSocket(s);
    reportPort("Fail to close socket device", *err, __LINE__);
    return 0;
}

int32_t mfcSocket_send(MD_HANDLE hSocket, const void* pData, int32_t nSize, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return -1;
    if (!pData) {
        MFC_REPORT("Fail to send. pData is null", MD_ERR_INVALID_PARAM);
        return -1;
    }
    if (s->nState != kNetStateConnected) {
        *err = kNetErrNotConnected;
        MFC_REPORT("Fail to send. Socket is not connected", kNetErrNotConnected);
        return -1;
    }
    return mpNet_send(s->pPort, pData, nSize == 0 ? textBytes(pData) : nSize, err);
}

int32_t mfcSocket_sendTo(MD_HANDLE hSocket, const void* pData, int32_t nSize, uint32_t nAddress, uint16_t nPort,
                         int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return -1;
    if (!pData) {
        MFC_REPORT("Fail to send. pData is null", MD_ERR_INVALID_PARAM);
        return -1;
    }
    if (s->nState != kNetStateCreated) {
        MFC_REPORT("Fail to send. Socket is not created", MD_ERR_ERROR);
        return -1;
    }
    int32_t n = mpNet_sendTo(s->pPort, pData, nSize == 0 ? textBytes(pData) : nSize, nAddress, nPort, err);
    if (n < 0)
        reportPort("Could not send data on this socket", *err, __LINE__);
    return n;
}

int32_t mfcSocket_receive(MD_HANDLE hSocket, void* pBuf, int32_t nSize, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return -1;
    if (!pBuf) {
        MFC_REPORT("Fail to receive. pBuf is null", MD_ERR_INVALID_PARAM);
        return -1;
    }
    if (s->nState != kNetStateConnected) {
        *err = kNetErrNotConnected;
        MFC_REPORT("Fail to receive. Socket is not connected", kNetErrNotConnected);
        return -1;
    }
    int32_t n = mpNet_receive(s->pPort, pBuf, nSize, err);
    if (n < 0 && *err != kNetErrPending)
        reportPort("Could not receive data on this socket", *err, __LINE__);
    return n;
}

int32_t mfcSocket_receiveFrom(MD_HANDLE hSocket, void* pBuf, int32_t nSize, uint32_t* pnAddress, uint16_t* pnPort,
                              int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return -1;
    if (!pBuf) {
        MFC_REPORT("Fail to receive. pBuf is null", MD_ERR_INVALID_PARAM);
        return -1;
    }
    int32_t n = mpNet_receiveFrom(s->pPort, pBuf, nSize, pnAddress, pnPort, err);
    if (n < 0 && *err != kNetErrPending)
        reportPort("Could not receive data on this socket", *err, __LINE__);
    return n;
}

int mfcSocket_bind(MD_HANDLE hSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return 0;
    if (s->nState != kNetStateCreated) {
        MFC_REPORT("Fail to bind. Socket is not created", MD_ERR_ERROR);
        return 0;
    }
    if (!mpNet_bind(s->pPort, nAddress, nPort, err)) {
        reportPort("Could not bind to this socket", *err, __LINE__);
        return 0;
    }
    return 1;
}

int mfcSocket_listen(MD_HANDLE hSocket, int32_t nBacklog, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return 0;
    if (s->nState != kNetStateCreated) {
        MFC_REPORT("Fail to listen. Socket is not created", MD_ERR_ERROR);
        return 0;
    }
    if (!mpNet_listen(s->pPort, nBacklog, err)) {
        reportPort("Could not listen this socket", *err, __LINE__);
        return 0;
    }
    return 1;
}

MD_HANDLE mfcSocket_accept(MD_HANDLE hSocket, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return 0;
    if (s->nState != kNetStateCreated) {
        MFC_REPORT("Fail to accept. Socket is not created", MD_ERR_ERROR);
        return 0;
    }
    MP_NET_SOCKET* port = mpNet_accept(s->pPort, err);
    if (!port) {
        if (*err != kNetErrPending)
            reportPort("Could not accept this socket", *err, __LINE__);
        return 0;
    }
    Socket* peer = newSocket(s->pConn, s->nType, kNetStateConnected, port);
    if (!peer) {
        int32_t closeErr = 0;
        mpNet_socketClose(port, &closeErr);
        return 0;
    }
    return peer->hSocket;
}

int32_t mfcSocket_getState(MD_HANDLE hSocket, int32_t* pErr)
{
    errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    return s ? s->nState : -1;
}

uint16_t mfcSocket_getLocalPort(MD_HANDLE hSocket)
{
    Socket* s = resolveSocket(hSocket);
    return (s && s->pPort) ? mpNet_localPort(s->pPort) : 0;
}

// ---- notifications -----------------------------------------------------------------

void mfcNet_notify(MD_HANDLE hNet, int32_t nCode)
{
    auto* c = static_cast<Connection*>(mfcHandle_peek(hNet));
    if (!c || c->nMagic != kConnMagic)
        return;
    NetManager* m = c->pMgr;
    switch (nCode) {
    case kNetNotifyConnected:
        c->nState = kNetStateConnected;
        break;
    case kNetNotifyDisconnected:
        c->nState = kNetStateCreated;
        break;
    case kNetNotifyClosed:
    case kNetNotifyLost:
        c->nState = kNetStateClosed;
        if (c->pPort) {
            int32_t err = 0;
            mpNet_close(c->pPort, &err);
            c->pPort = nullptr;
        }
        releaseConnection(c);
        break;
    default:
        break;
    }
    postToOwner(m, hNet, nCode);
}

void mfcSocket_notify(MD_HANDLE hSocket, int32_t nCode)
{
    applySocketNotification(hSocket, nCode);
    mfcEvent_dispatch(0, 0, 0);
}

namespace {
void applySocketNotification(MD_HANDLE hSocket, int32_t nCode)
{
    auto* s = static_cast<Socket*>(mfcHandle_peek(hSocket));
    if (!s || s->nMagic != kSocketMagic)
        return;
    NetManager* m = s->pConn->pMgr;
    switch (nCode) {
    case kSocketNotifyConnected:
        s->nState = kNetStateConnected;
        break;
    case kSocketNotifyDisconnected:
        s->nState = kNetStateCreated;
        break;
    case kSocketNotifyClosed:
    case kSocketNotifyLost:
        s->nState = kNetStateClosed;
        if (s->pPort) {
            int32_t err = 0;
            mpNet_socketClose(s->pPort, &err);
            s->pPort = nullptr;
        }
        releaseSocket(s);
        break;
    default:
        break;
    }
    postToOwner(m, hSocket, nCode);
}
}  // namespace
