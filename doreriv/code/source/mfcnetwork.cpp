/*
 * Manages network connections and their sockets for each calling process, on top of the mpNet port
 * layer. Every process gets a NetManager, stored as the argument of its exit handler, and code
 * outside any process shares one module manager. Connections hang in their manager's list, and
 * sockets hang in their connection's list. Each public call resolves a handle, then checks its
 * magic number, its owning manager and, where required, its state before calling the port layer.
 * Notifications from the port layer move states on, release closed or lost objects and post an
 * event to the owning process.
 */
#include "doreriv/code/source/mfcnetwork.h"

#include "doreriv/code/device/mpnet.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"

#include <cstring>

namespace {
// Module name handed to kernel error reports.
const char kSourceModule[] = "mfcnetwork";

constexpr uint32_t kManagerMagic = 0x4E4D4752;  // "NMGR"
constexpr uint32_t kConnMagic = 0x4E455420;     // "NET "
constexpr uint32_t kSocketMagic = 0x534F434B;   // "SOCK"
// Buffer size for the narrowed host name, terminator included, so at most 255 characters fit.
constexpr int kHostNameBytes = 256;

// Per-process record that owns the connections; it has no handle of its own and is reached only
// through currentManager.
struct NetManager {
    MD_OBJ_NODE link;
    uint32_t nMagic;
    MD_HANDLE hProc;  // target of the events; 0 for the module's own manager
    MD_OBJ_LINK conns;
};

// One network connection; nState holds one of the kNetState values, and pPort is null whenever no
// port is open.
struct Connection {
    MD_OBJ_NODE link;  // node of the manager's list
    uint32_t nMagic;
    MD_HANDLE hNet;
    NetManager* pMgr;
    int32_t nState;
    MD_OBJ_LINK sockets;
    MP_NET_CONN* pPort;
};

// One socket, owned by the connection it was created on or accepted through.
struct Socket {
    MD_OBJ_NODE link;  // node of the connection's list
    uint32_t nMagic;
    MD_HANDLE hSocket;
    Connection* pConn;
    int32_t nType;
    int32_t nState;
    MP_NET_SOCKET* pPort;
};

// Each pool is set up over its one-element static array in mfcNetwork_init.
NetManager g_managerStatic[1];
MD_OBJ_POOL g_managerPool;
Connection g_connStatic[1];
MD_OBJ_POOL g_connPool;
Socket g_socketStatic[1];
MD_OBJ_POOL g_socketPool;
NetManager* g_moduleMgr;  // for code outside any process
int32_t g_errWord;        // used when a caller passes no error word
int g_exitKey;            // its address keys the process exit handler

// Zeroes the caller's error word, or the shared g_errWord when none is given, so every public call
// starts from no error and can write through the result without a null test.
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

// Closes an object's port, if it has one, whatever the port layer answers.
template <typename Object, typename Port>
void closePort(Object* object, int (*close)(Port*, int32_t*))
{
    // The close error is discarded; the port pointer is cleared either way.
    int32_t err = 0;
    if (object->pPort)
        close(object->pPort, &err);
    object->pPort = nullptr;
}

// Takes a connection or socket out of its list and gives its handle and its
// pool entry back.
template <typename Object>
void releaseObject(MD_OBJ_LINK* list, Object* object, MD_HANDLE handle, MD_OBJ_POOL& pool)
{
    mfcObjLink_remove(list, object);
    // Clearing the magic makes any later lookup of the same record fail the magic check in
    // resolveHandle and in the notify calls.
    object->nMagic = 0;
    mfcHandle_free(handle);
    mfcObjPool_free(&pool, object);
}

void releaseSocket(Socket* s)
{
    releaseObject(&s->pConn->sockets, s, s->hSocket, g_socketPool);
}

void releaseConnection(Connection* c)
{
    // Always takes the head, because each releaseSocket removes it from the list; the loop ends
    // when the list is empty.
    while (auto* s = static_cast<Socket*>(mfcObjLink_getAt(&c->sockets, 0))) {
        closePort(s, mpNet_socketClose);
        releaseSocket(s);
    }
    // The connection's own port is not closed here; callers close it or clear pPort first.
    releaseObject(&c->pMgr->conns, c, c->hNet, g_connPool);
}

void destroyManager(NetManager* m)
{
    // Each connection has its port closed, then its sockets and itself released, so the list
    // shrinks until empty.
    while (auto* c = static_cast<Connection*>(mfcObjLink_getAt(&m->conns, 0))) {
        closePort(c, mpNet_close);
        releaseConnection(c);
    }
    // g_moduleMgr is not cleared here; mfcNetwork_term does that.
    m->nMagic = 0;
    mfcObjPool_free(&g_managerPool, m);
}

void onProcessExit(intptr_t arg)
{
    auto* m = reinterpret_cast<NetManager*>(arg);
    // The magic check skips a manager that is already destroyed.
    if (m && m->nMagic == kManagerMagic)
        destroyManager(m);
}

// A new object from a pool, or null after reporting fullText.
template <typename Object>
Object* takeFromPool(MD_OBJ_POOL& pool, const char* fullText)
{
    auto* object = static_cast<Object*>(mfcObjPool_alloc(&pool));
    if (!object)
        MFC_REPORT(fullText, MD_ERR_MEMORY_FULL);
    return object;
}

// Gives a new connection or socket its handle; without one the object goes
// back to its pool, fullText is reported and the answer is false.
template <typename Object>
bool giveHandle(Object* object, MD_HANDLE& handle, MD_OBJ_POOL& pool, const char* fullText)
{
    handle = mfcHandle_alloc(object);
    if (handle)
        return true;
    object->nMagic = 0;
    mfcObjPool_free(&pool, object);
    MFC_REPORT(fullText, MD_ERR_MEMORY_FULL);
    return false;
}

// A new manager starts with no connections and is not registered anywhere here; currentManager
// does that.
NetManager* newManager(MD_HANDLE hProc)
{
    auto* m = takeFromPool<NetManager>(g_managerPool, "No more available network manager");
    if (!m)
        return nullptr;
    m->nMagic = kManagerMagic;
    m->hProc = hProc;
    mfcObjLink_init(&m->conns, 0);
    return m;
}

// The calling process's manager; created on first use when asked.
NetManager* currentManager(bool create)
{
    // With no current process, the shared module manager is used, created only when asked.
    MD_HANDLE hProc = mfcProcess_getCurrent();
    if (!hProc) {
        if (!g_moduleMgr && create)
            g_moduleMgr = newManager(0);
        return g_moduleMgr;
    }
    // A process's manager is the argument of the exit handler keyed by g_exitKey's address, so
    // finding that handler finds the manager.
    auto* m = reinterpret_cast<NetManager*>(mfcProcess_findExitHandler(reinterpret_cast<intptr_t>(&g_exitKey)));
    if (m || !create)
        return m;
    m = newManager(hProc);
    // Registering the handler ties the manager to the process's exit; if registering fails, the
    // new manager is destroyed at once, so no manager exists that process exit would not clean up.
    if (m && !mfcProcess_addExitHandler(reinterpret_cast<intptr_t>(&g_exitKey), reinterpret_cast<intptr_t>(m),
                                        onProcessExit)) {
        destroyManager(m);
        m = nullptr;
    }
    return m;
}

NetManager* managerOf(const Connection* c)
{
    return c->pMgr;
}
NetManager* managerOf(const Socket* s)
{
    return s->pConn->pMgr;
}

// The live connection or socket behind a handle (its magic number checked),
// owned by the calling process's manager; null after reporting.
template <typename Object>
Object* resolveHandle(MD_HANDLE h, uint32_t magic, const char* invalidText)
{
    auto* object = static_cast<Object*>(mfcHandle_peek(h));
    if (!object || object->nMagic != magic) {
        MFC_REPORT(invalidText, MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    // create is false, so a lookup never makes a manager; an object reached from another process,
    // or from a process that has none, is refused.
    if (managerOf(object) != currentManager(false)) {
        MFC_REPORT("Network manager info is not correct", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

Connection* resolveConn(MD_HANDLE h)
{
    return resolveHandle<Connection>(h, kConnMagic, "Invalid network handle");
}

Socket* resolveSocket(MD_HANDLE h)
{
    return resolveHandle<Socket>(h, kSocketMagic, "Invalid socket handle");
}

void postToOwner(NetManager* m, MD_HANDLE h, int32_t code)
{
    // The module manager has no process, so its events are not posted.
    if (m->hProc)
        mfcEvent_post(m->hProc, MD_EVENT_NETWORK, static_cast<intptr_t>(h), code, 0);
}

// Each state number becomes one bit, so a set of allowed states is a mask tested with one AND.
constexpr unsigned stateBit(int32_t state)
{
    return 1u << state;
}
// The states in which close is accepted; closing and closed are left out.
constexpr unsigned kOpenStates = stateBit(kNetStateCreated) | stateBit(kNetStateConnected) |
                                 stateBit(kNetStateConnecting);

// A resolved connection or socket when its state is one of states, else null
// after reporting refusedText with code.
template <typename Object>
Object* inState(Object* object, unsigned states, const char* refusedText, uint32_t code)
{
    // A null object passes through unchanged, so this chains after resolveConn or resolveSocket,
    // which have already reported.
    if (object && !(stateBit(object->nState) & states)) {
        MFC_REPORT(refusedText, code);
        return nullptr;
    }
    return object;
}

// A port-layer step that failed unless pending: a pending one moves the state
// on to pendingState, any other failure is reported. Always 0.
int pendingOrReport(int32_t& state, int32_t pendingState, const int32_t* err, const char* failText, int line)
{
    if (*err == kNetErrPending)
        state = pendingState;
    else
        reportPort(failText, *err, line);
    return 0;
}

// The result of a port-layer step that answers 0 on failure: reported with
// failText, 1 or 0.
int portStep(int result, const int32_t* err, const char* failText, int line)
{
    if (!result)
        reportPort(failText, *err, line);
    return result ? 1 : 0;
}

// What a data transfer asks of its socket and buffer.
struct TransferRule {
    const char* nullText;   // reported for a null buffer
    int32_t state;          // the state the socket must be in, -1 for any
    const char* stateText;  // reported for another state
    uint32_t stateCode;     // its code; kNetErrNotConnected also goes back in the error word
};
// Send and receive demand a connected socket, sendTo a created one, and receiveFrom accepts any
// state.
constexpr TransferRule kSendRule{"Fail to send. pData is null", kNetStateConnected,
                                 "Fail to send. Socket is not connected", kNetErrNotConnected};
constexpr TransferRule kSendToRule{"Fail to send. pData is null", kNetStateCreated,
                                   "Fail to send. Socket is not created", MD_ERR_ERROR};
constexpr TransferRule kReceiveRule{"Fail to receive. pBuf is null", kNetStateConnected,
                                    "Fail to receive. Socket is not connected", kNetErrNotConnected};
constexpr TransferRule kReceiveFromRule{"Fail to receive. pBuf is null", -1, nullptr, 0};

// The socket of a data transfer, or null after reporting.
Socket* transferSocket(MD_HANDLE h, const void* buffer, const TransferRule& rule, int32_t* err)
{
    Socket* s = resolveSocket(h);
    if (!s)
        return nullptr;
    if (!buffer) {
        MFC_REPORT(rule.nullText, MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    if (rule.state >= 0 && s->nState != rule.state) {
        // Only the not-connected code is also written to the error word; sendTo's refusal leaves
        // it at 0.
        if (rule.stateCode == kNetErrNotConnected)
            *err = kNetErrNotConnected;
        MFC_REPORT(rule.stateText, rule.stateCode);
        return nullptr;
    }
    return s;
}

// A transfer's byte count; a failure other than a pending one is reported.
int32_t transferred(int32_t n, const int32_t* err, const char* failText, int line)
{
    // A pending transfer returns its negative count unreported.
    if (n < 0 && *err != kNetErrPending)
        reportPort(failText, *err, line);
    return n;
}

Socket* newSocket(Connection* c, int32_t type, int32_t state, MP_NET_SOCKET* port)
{
    auto* s = takeFromPool<Socket>(g_socketPool, "Could not allocate memory for socket handle");
    if (!s)
        return nullptr;
    s->nMagic = kSocketMagic;
    s->pConn = c;
    s->nType = type;
    s->nState = state;
    s->pPort = port;
    // On failure giveHandle has already returned the record to its pool.
    if (!giveHandle(s, s->hSocket, g_socketPool, "No more available socket handle"))
        return nullptr;
    // Added to the list only once the handle exists, so a failed allocation leaves the list
    // untouched.
    mfcObjLink_addTail(&c->sockets, s);
    return s;
}

// A socket notification without the event dispatch the port layer's entry
// adds: what the module itself applies when an operation completes at once.
void applySocketNotification(MD_HANDLE hSocket, int32_t nCode);

// The notification codes of connections and of sockets.
struct NotificationCodes {
    int32_t connected;
    int32_t disconnected;
    int32_t closed;
    int32_t lost;
};
constexpr NotificationCodes kConnectionNotices{kNetNotifyConnected, kNetNotifyDisconnected, kNetNotifyClosed,
                                               kNetNotifyLost};
constexpr NotificationCodes kSocketNotices{kSocketNotifyConnected, kSocketNotifyDisconnected, kSocketNotifyClosed,
                                           kSocketNotifyLost};

// Moves a connection's or socket's state on a notification; true when the
// notification ends the object (closed or lost). Other codes change nothing.
bool applyNotification(int32_t code, const NotificationCodes& codes, int32_t& state)
{
    if (code == codes.connected) {
        state = kNetStateConnected;
    } else if (code == codes.disconnected) {
        state = kNetStateCreated;
    } else if (code == codes.closed || code == codes.lost) {
        state = kNetStateClosed;
        return true;
    }
    return false;
}

int32_t textBytes(const void* data)
{
    const auto* w = static_cast<const MD_WCHAR*>(data);
    int32_t n = 0;
    while (w[n])
        ++n;
    // Byte count of a zero-terminated 16-bit text, terminator included: "hi" gives (2 + 1) * 2 =
    // 6.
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
    // Destroyed before the pools are ended, because destroying it returns its connections and
    // sockets to them.
    if (g_moduleMgr)
        destroyManager(g_moduleMgr);
    g_moduleMgr = nullptr;
    // Pools end in the reverse of their init order.
    mfcObjPool_term(&g_socketPool);
    mfcObjPool_term(&g_connPool);
    mfcObjPool_term(&g_managerPool);
}

// ---- connections -----------------------------------------------------------------

MD_HANDLE mfcNet_create(int32_t nType, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    // The calling process's manager is created on its first network call.
    NetManager* m = currentManager(true);
    if (!m) {
        MFC_REPORT("Could not get the network manager", MD_ERR_ERROR);
        return 0;
    }
    auto* c = takeFromPool<Connection>(g_connPool, "Could not allocate memory for network handle");
    if (!c)
        return 0;
    c->nMagic = kConnMagic;
    c->pMgr = m;
    c->nState = kNetStateCreated;
    c->pPort = nullptr;
    mfcObjLink_init(&c->sockets, 0);
    if (!giveHandle(c, c->hNet, g_connPool, "No more available network handle"))
        return 0;
    // The connection must be in the manager's list before the port opens, since releaseConnection
    // on failure removes it from that list.
    mfcObjLink_addTail(&m->conns, c);
    c->pPort = mpNet_open(nType, err);
    if (!c->pPort) {
        // pPort is null here, so releaseConnection closes no port; the report reads the error word
        // that mpNet_open set.
        releaseConnection(c);
        reportPort("Could not create network handle", *err, __LINE__);
        return 0;
    }
    return c->hNet;
}

int mfcNet_connect(MD_HANDLE hNet, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Connection* c = inState(resolveConn(hNet), stateBit(kNetStateCreated),
                            "Fail to connect. Network state is not correct.", MD_ERR_MISMATCH_INFO);
    if (!c)
        return 0;
    // An immediate success leaves nState as it is; a pending connect becomes connecting, and
    // mfcNet_notify moves the state on later.
    if (mpNet_connect(c->pPort, err))
        return 1;
    return pendingOrReport(c->nState, kNetStateConnecting, err, "Fail to connect network device", __LINE__);
}

int mfcNet_close(MD_HANDLE hNet, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Connection* c = inState(resolveConn(hNet), kOpenStates, "Fail to close. Network state is not correct.",
                            MD_ERR_MISMATCH_INFO);
    if (!c)
        return 0;
    // Always the head again: a successful mfcSocket_close releases the socket through its closed
    // notification, and a port-layer failure releases it too, so the list shrinks on each pass.
    while (auto* s = static_cast<Socket*>(mfcObjLink_getAt(&c->sockets, 0))) {
        int32_t socketErr = 0;
        // A close refused before reaching the port layer leaves the socket at the head; releasing
        // it here stops the loop from taking it again.
        if (!mfcSocket_close(s->hSocket, &socketErr) && mfcHandle_peek(s->hSocket) == s)
            releaseSocket(s);  // never leave a socket behind its connection
    }
    // On success the closed notification, sent through mfcNet_notify, releases the connection and
    // posts the event; pPort is cleared first so that release does not close the port again.
    if (mpNet_close(c->pPort, err)) {
        c->pPort = nullptr;
        mfcNet_notify(hNet, kNetNotifyClosed);
        return 1;
    }
    // A pending close keeps the connection, in the closing state, until the port layer notifies.
    if (*err == kNetErrPending) {
        c->nState = kNetStateClosing;
        return 0;
    }
    // Any other failure drops the connection at once; the port pointer is cleared without closing
    // it again.
    c->pPort = nullptr;
    releaseConnection(c);
    reportPort("Fail to close network device", *err, __LINE__);
    return 0;
}

int32_t mfcNet_getState(MD_HANDLE hNet, int32_t* pErr)
{
    // Only zeroes the error word; a bad handle gives -1 after resolveConn reports.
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
    // Host names are narrowed to single bytes; any unit from 0x80 up becomes '?'.
    for (; i < kHostNameBytes - 1 && pcszHostName[i]; ++i)
        name[i] = pcszHostName[i] < 0x80 ? static_cast<char>(pcszHostName[i]) : '?';
    name[i] = 0;
    // A name too long for the buffer leaves pcszHostName[i] nonzero and fails without asking the
    // port layer.
    int64_t address = pcszHostName[i] ? -1 : mpNet_getHostByName(c->pPort, name, err);
    mfcKernel_free(name);
    if (address < 0) {
        MFC_REPORT("Could not get Host name", MD_ERR_DEVICE_ERROR);
        return -1;
    }
    // The address keeps its low 32 bits; a negative port-layer answer was refused above.
    return static_cast<int32_t>(static_cast<uint32_t>(address));
}

uint32_t mfcNet_htonl(uint32_t n)
{
    // Reverses the byte order on every host: 0x0A000001 becomes 0x0100000A. The ntoh forms do the
    // same swap.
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
            // "256" fails on its value and "0001" on its fourth digit, before the value can grow
            // further.
            if (++digits > 3 || value > 255)
                break;
            continue;
        }
        // An empty part, as in "1..2" or an empty string, or any other character, ends in the
        // bad-format report.
        if ((*p != u'.' && *p != 0) || digits == 0)
            break;
        address |= value << (8 * part);
        ++part;
        value = 0;
        digits = 0;
        // Only the terminator after exactly four parts succeeds; "1.2.3" ends here with part at 3
        // and is refused.
        if (*p == 0) {
            if (part == 4)
                return static_cast<int32_t>(address);
            break;
        }
        // "1.2.3.4.5" stops at the fourth dot.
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
        // Leading zeros are dropped: 7 prints as one digit, and 100 and up as three.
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
    // The record and handle come first, with no port; the port opens afterwards, so a failure can
    // release the record through its list.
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
    Socket* s = inState(resolveSocket(hSocket), stateBit(kNetStateCreated),
                        "Fail to connect. Socket state is not correct.", MD_ERR_MISMATCH_INFO);
    if (!s)
        return 0;
    // A pending connect moves the socket to connecting; a later mfcSocket_notify finishes it.
    if (!mpNet_socketConnect(s->pPort, nAddress, nPort, err))
        return pendingOrReport(s->nState, kNetStateConnecting, err, "Fail to connect socket device", __LINE__);
    // Completed at once: the socket becomes connected and the owner is posted the connected event,
    // without a dispatch.
    applySocketNotification(hSocket, kSocketNotifyConnected);
    return 1;
}

int mfcSocket_close(MD_HANDLE hSocket, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = resolveSocket(hSocket);
    if (!s)
        return 0;
    if (s->nState == kNetStateClosed)
        return 1;
    if (!inState(s, kOpenStates, "Fail to connect. Socket state is not correct.", MD_ERR_MISMATCH_INFO))
        return 0;
    MP_NET_SOCKET* port = s->pPort;
    s->pPort = nullptr;  // the port layer frees it, whatever it answers
    if (mpNet_socketClose(port, err)) {
        // The closed notification releases the socket and posts the event; the port is already
        // null, so it is not closed twice.
        applySocketNotification(hSocket, kSocketNotifyClosed);
        return 1;
    }
    // On failure the socket is released anyway, since its port is gone.
    releaseSocket(s);
    reportPort("Fail to close socket device", *err, __LINE__);
    return 0;
}

int32_t mfcSocket_send(MD_HANDLE hSocket, const void* pData, int32_t nSize, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = transferSocket(hSocket, pData, kSendRule, err);
    // A size of 0 sends a zero-terminated 16-bit text with its terminator. A failed or pending
    // count is returned without a report.
    return s ? mpNet_send(s->pPort, pData, nSize == 0 ? textBytes(pData) : nSize, err) : -1;
}

int32_t mfcSocket_sendTo(MD_HANDLE hSocket, const void* pData, int32_t nSize, uint32_t nAddress, uint16_t nPort,
                         int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = transferSocket(hSocket, pData, kSendToRule, err);
    if (!s)
        return -1;
    // Any negative count is reported, a pending one included.
    int32_t n = mpNet_sendTo(s->pPort, pData, nSize == 0 ? textBytes(pData) : nSize, nAddress, nPort, err);
    if (n < 0)
        reportPort("Could not send data on this socket", *err, __LINE__);
    return n;
}

int32_t mfcSocket_receive(MD_HANDLE hSocket, void* pBuf, int32_t nSize, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = transferSocket(hSocket, pBuf, kReceiveRule, err);
    return s ? transferred(mpNet_receive(s->pPort, pBuf, nSize, err), err, "Could not receive data on this socket",
                           __LINE__)
             : -1;
}

int32_t mfcSocket_receiveFrom(MD_HANDLE hSocket, void* pBuf, int32_t nSize, uint32_t* pnAddress, uint16_t* pnPort,
                              int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    // receiveFrom accepts a socket in any state.
    Socket* s = transferSocket(hSocket, pBuf, kReceiveFromRule, err);
    if (!s)
        return -1;
    const int32_t n = mpNet_receiveFrom(s->pPort, pBuf, nSize, pnAddress, pnPort, err);
    return transferred(n, err, "Could not receive data on this socket", __LINE__);
}

int mfcSocket_bind(MD_HANDLE hSocket, uint32_t nAddress, uint16_t nPort, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = inState(resolveSocket(hSocket), stateBit(kNetStateCreated), "Fail to bind. Socket is not created",
                        MD_ERR_ERROR);
    // Bind and listen need a created socket; a zero from the port layer is reported, and the call
    // returns 0.
    return s ? portStep(mpNet_bind(s->pPort, nAddress, nPort, err), err, "Could not bind to this socket", __LINE__) : 0;
}

int mfcSocket_listen(MD_HANDLE hSocket, int32_t nBacklog, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    Socket* s = inState(resolveSocket(hSocket), stateBit(kNetStateCreated), "Fail to listen. Socket is not created",
                        MD_ERR_ERROR);
    return s ? portStep(mpNet_listen(s->pPort, nBacklog, err), err, "Could not listen this socket", __LINE__) : 0;
}

MD_HANDLE mfcSocket_accept(MD_HANDLE hSocket, int32_t* pErr)
{
    int32_t* err = errWord(pErr);
    // listen leaves the socket in the created state, so accept requires that state.
    Socket* s = inState(resolveSocket(hSocket), stateBit(kNetStateCreated), "Fail to accept. Socket is not created",
                        MD_ERR_ERROR);
    if (!s)
        return 0;
    MP_NET_SOCKET* port = mpNet_accept(s->pPort, err);
    if (!port) {
        // Pending means no peer yet; the call returns 0 unreported.
        if (*err != kNetErrPending)
            reportPort("Could not accept this socket", *err, __LINE__);
        return 0;
    }
    // The peer joins the listening socket's connection with the same type, already connected.
    Socket* peer = newSocket(s->pConn, s->nType, kNetStateConnected, port);
    if (!peer) {
        int32_t closeErr = 0;
        // Without a record, the accepted port is closed so it is not left open without a handle.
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
    // 0 for a bad handle or a socket without a port.
    return (s && s->pPort) ? mpNet_localPort(s->pPort) : 0;
}

// ---- notifications -----------------------------------------------------------------

void mfcNet_notify(MD_HANDLE hNet, int32_t nCode)
{
    // Notifications arrive with a bare handle and no process check; only the magic guards against
    // a released record.
    auto* c = static_cast<Connection*>(mfcHandle_peek(hNet));
    if (!c || c->nMagic != kConnMagic)
        return;
    // The manager is read before the notification can release the connection, because the record
    // then goes back to its pool.
    NetManager* m = c->pMgr;
    if (applyNotification(nCode, kConnectionNotices, c->nState)) {
        closePort(c, mpNet_close);
        releaseConnection(c);
    }
    // The owner is posted every code, including codes that change no state.
    postToOwner(m, hNet, nCode);
}

void mfcSocket_notify(MD_HANDLE hSocket, int32_t nCode)
{
    applySocketNotification(hSocket, nCode);
    // Port-layer notifications run the event dispatch after applying; the module's own calls
    // through applySocketNotification do not.
    mfcEvent_dispatch(0, 0, 0);
}

namespace {
void applySocketNotification(MD_HANDLE hSocket, int32_t nCode)
{
    auto* s = static_cast<Socket*>(mfcHandle_peek(hSocket));
    if (!s || s->nMagic != kSocketMagic)
        return;
    // Read before any release, for the same reason as in mfcNet_notify.
    NetManager* m = s->pConn->pMgr;
    if (applyNotification(nCode, kSocketNotices, s->nState)) {
        closePort(s, mpNet_socketClose);
        releaseSocket(s);
    }
    postToOwner(m, hSocket, nCode);
}
}  // namespace
