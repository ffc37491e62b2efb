/*
 * Wraps port-layer serial ports as framework handles owned per process. Each process gets a
 * SerialManager the first time it opens a port. The manager is registered as an exit handler, so
 * the process's end closes its ports, and g_managers lists every live manager. Each handle call
 * goes through resolve, which accepts a handle only if some manager lists it and that manager
 * belongs to the calling process. The named-device functions forward to the port layer after
 * narrowing the UTF-16 name and supplying a default error word.
 */
#include "doreriv/code/device/mfcserial.h"

#include "doreriv/code/device/mpserial.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcprocess.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kSourceModule[] = "mfcserial";

struct SerialManager;

// handle is the framework handle that maps back to this record; port is the port layer's value,
// where 0 means the open failed.
struct SerialHandle {
    SerialManager* manager;
    MD_SERIAL_PARAM param;
    intptr_t port;
    MD_HANDLE handle;
};

// handles lists the open ports the manager closes when its process ends; process receives serial
// notifications.
struct SerialManager {
    MD_HANDLE process;
    std::vector<SerialHandle*> handles;
};

// Main task only.
std::vector<SerialManager*> g_managers;
int32_t g_deviceError = 0;  // the error word of callers that pass none
// Shared by every deviceName call, so the returned name is valid only until the next call.
char g_deviceName[32];      // a name converted for the port layer

// The key under which a process's exit handler finds its manager.
const int g_managerKey = 0;

void release(SerialHandle* serial)
{
    mfcHandle_free(serial->handle);
    delete serial;
}

// Used both as a process exit handler and by mfcSerial_term; removing itself from g_managers is
// what lets term's loop finish.
void destroyManager(intptr_t argument)
{
    auto* manager = reinterpret_cast<SerialManager*>(argument);
    for (SerialHandle* serial : manager->handles) {
        mpSerial_close(serial->port);
        release(serial);
    }
    g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), manager), g_managers.end());
    delete manager;
}

SerialManager* currentManager(bool create)
{
    if (auto* manager = reinterpret_cast<SerialManager*>(
            mfcProcess_findExitHandler(reinterpret_cast<intptr_t>(&g_managerKey))))
        return manager;
    if (!create)
        return nullptr;
    // When registering the exit handler fails, the new manager is deleted and no manager is
    // returned.
    auto* manager = new (std::nothrow) SerialManager{mfcProcess_getCurrent(), {}};
    if (!manager) {
        MFC_REPORT("No more available serial manager", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    if (!mfcProcess_addExitHandler(reinterpret_cast<intptr_t>(&g_managerKey), reinterpret_cast<intptr_t>(manager),
                                   destroyManager)) {
        delete manager;
        return nullptr;
    }
    g_managers.push_back(manager);
    return manager;
}

SerialHandle* resolve(MD_HANDLE hSerial)
{
    auto* serial = static_cast<SerialHandle*>(hSerial ? mfcHandle_get(hSerial) : nullptr);
    // Membership is checked before serial is dereferenced, so a handle that maps to an unrelated
    // pointer is refused.
    const bool known = serial && std::any_of(g_managers.begin(), g_managers.end(), [serial](SerialManager* m) {
                           return std::find(m->handles.begin(), m->handles.end(), serial) != m->handles.end();
                       });
    if (!known) {
        MFC_REPORT("Invalid serial handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    // A handle from another process's manager is refused, even though it is valid.
    if (serial->manager != currentManager(false)) {
        MFC_REPORT("Serial manager info is not correct", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return serial;
}

std::string narrow(const MD_WCHAR* text)
{
    std::string out;
    for (const MD_WCHAR* p = text; p && *p; ++p)
        out += *p < 0x80 ? static_cast<char>(*p) : '?';
    return out;
}

const char* deviceName(const MD_WCHAR* name)
{
    const std::string text = narrow(name);
    // Names longer than 31 characters are cut to fit the buffer.
    const size_t n = std::min(text.size(), sizeof g_deviceName - 1);
    text.copy(g_deviceName, n);
    g_deviceName[n] = 0;
    return g_deviceName;
}

int32_t* errorWord(int32_t* pErr)
{
    return pErr ? pErr : &g_deviceError;
}

}  // namespace

void mfcSerial_init()
{
    g_managers.clear();
}

void mfcSerial_term()
{
    // Processes end before the modules; whatever is left is closed here.
    while (!g_managers.empty())
        destroyManager(reinterpret_cast<intptr_t>(g_managers.back()));
}

MD_HANDLE mfcSerial_open(const MD_SERIAL_PARAM* pParam)
{
    if (!pParam || !pParam->pcszDevice) {
        MFC_REPORT("Could not open serial device", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    SerialManager* manager = currentManager(true);
    if (!manager) {
        MFC_REPORT("Could not get the serial manager", MD_ERR_ERROR);
        return 0;
    }
    // The caller's record is copied, including the device name pointer.
    auto* serial = new (std::nothrow) SerialHandle{manager, *pParam, 0, 0};
    if (!serial) {
        MFC_REPORT("Could not allocate memory for serial handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    serial->handle = mfcHandle_alloc(serial);
    if (!serial->handle) {
        delete serial;
        MFC_REPORT("No more available Serial handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // The handle is listed before the port opens, so on failure pop_back removes exactly this
    // entry.
    manager->handles.push_back(serial);
    const std::string path = narrow(pParam->pcszDevice);
    serial->port = mpSerial_open(path.c_str(), pParam->nBaudRate, pParam->nParity, pParam->nByteSize, pParam->nStopBits,
                                 pParam->nReserved);
    if (!serial->port) {
        manager->handles.pop_back();
        release(serial);
        MFC_REPORT("Could not open serial device", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return serial->handle;
}

int mfcSerial_close(MD_HANDLE hSerial)
{
    SerialHandle* serial = resolve(hSerial);
    if (!serial)
        return 0;
    // The handle is dropped and freed even when the port layer fails to close, and that result is
    // returned.
    const int result = mpSerial_close(serial->port);
    if (!result)
        MFC_REPORT("Fail to close serial device", MD_ERR_DEVICE_ERROR);
    auto& handles = serial->manager->handles;
    handles.erase(std::remove(handles.begin(), handles.end(), serial), handles.end());
    release(serial);
    return result;
}

int32_t mfcSerial_send(MD_HANDLE hSerial, const void* pData, int32_t nSize)
{
    SerialHandle* serial = resolve(hSerial);
    // Answers -1 for a bad handle, the same value a port failure gives.
    if (!serial)
        return -1;
    const int32_t sent = mpSerial_write(serial->port, pData, nSize);
    if (sent == -1)
        MFC_REPORT("Could not send serial data", MD_ERR_DEVICE_ERROR);
    return sent;
}

int32_t mfcSerial_receive(MD_HANDLE hSerial, void* pBuf, int32_t nSize)
{
    SerialHandle* serial = resolve(hSerial);
    if (!serial)
        return -1;
    const int32_t received = mpSerial_read(serial->port, pBuf, nSize);
    if (received == -1)
        MFC_REPORT("Could not receive the serial data", MD_ERR_DEVICE_ERROR);
    return received;
}

int mfcSerial_emptyBuffer(MD_HANDLE hSerial)
{
    SerialHandle* serial = resolve(hSerial);
    if (!serial)
        return 0;
    if (!mpSerial_purge(serial->port)) {
        MFC_REPORT("Could not empty serial buffer", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

int32_t mfcSerial_isEmpty(MD_HANDLE hSerial)
{
    SerialHandle* serial = resolve(hSerial);
    if (!serial)
        return -1;
    const int32_t empty = mpSerial_isEmpty(serial->port);
    if (empty == -1)
        MFC_REPORT("Fail to get whether empty or not", MD_ERR_DEVICE_ERROR);
    return empty;
}

int mfcSerial_control(MD_HANDLE hSerial, intptr_t a, intptr_t b, intptr_t c)
{
    if (!hSerial)
        mpSerial_control(0, a, b, c);
    SerialHandle* serial = resolve(hSerial);
    if (!serial)
        return 0;
    if (!mpSerial_control(serial->port, a, b, c)) {
        MFC_REPORT("Fail to control the serial", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

void mfcSerial_notify(MD_HANDLE hSerial, int32_t nCode)
{
    // The handle is looked up directly, without resolve's ownership check, so this works from
    // whichever process runs it.
    auto* serial = static_cast<SerialHandle*>(hSerial ? mfcHandle_get(hSerial) : nullptr);
    if (!serial)
        return;
    mfcEvent_post(serial->manager->process, MD_EVENT_SERIAL, static_cast<intptr_t>(hSerial), nCode, 0);
    // Dispatching right after posting runs the owner's event before returning.
    mfcEvent_dispatch(0, 0, 0);
}

int mfcDevice_isAvailable(const MD_WCHAR* pcszName)
{
    return mpDevice_isAvailable(deviceName(pcszName));
}

intptr_t mfcDevice_open(const MD_WCHAR* pcszName, intptr_t a, intptr_t b, int32_t* pErr)
{
    return mpDevice_open(deviceName(pcszName), a, b, errorWord(pErr));
}

int mfcDevice_close(intptr_t hDevice, int32_t* pErr)
{
    return mpDevice_close(hDevice, errorWord(pErr));
}

intptr_t mfcDevice_operation(int nOperation, intptr_t hDevice, intptr_t a, intptr_t b, intptr_t c, int32_t* pErr)
{
    return mpDevice_operation(nOperation, hDevice, a, b, c, errorWord(pErr));
}
