/*
 * Maps the port layer's serial calls onto host terminal devices and answers its named-device calls
 * with fixed values. A port handle is the descriptor plus one, so 0 can mean failure, and fdOf
 * undoes the shift. mpSerial_open opens the device, locks it and sets up the line. Read waits
 * through poll and then makes one read from the non-blocking descriptor. The only shared state is
 * the locator behind mpSerial_lookupRegistry, which is guarded by a mutex.
 */
#include "doreriv/code/device/mpserial.h"

#include "doreriv/code/device/mh_hooks.h"
#include "platform/device_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_locatorMutex;
SerialPortLocator g_locator;  // guarded by g_locatorMutex

void logError(const char* message)
{
    mhSys_printLog(0x80000000u, "mpSerial", message, nullptr, nullptr, 0);
}

// Handle 1 gives descriptor 0. A handle of 0 or below gives -1, which every caller treats as
// failure.
int fdOf(intptr_t port)
{
    return port > 0 ? static_cast<int>(port - 1) : -1;
}

// Any rate not listed, such as 14400, falls back to B9600 without an error.
speed_t speedOf(uint32_t baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B9600;
    }
}

// Answers only the GPS value name. kGpsPortValueSecond and all other names get an empty path, as
// does an unset variable.
std::string defaultLocator(const std::string& valueName)
{
    if (valueName != kGpsPortValue)
        return {};
    const char* configured = std::getenv(kGpsDeviceEnv);
    return configured ? std::string(configured) : std::string();
}

}  // namespace

intptr_t mpSerial_open(const char* path, uint32_t baudRate, uint32_t parity, uint32_t byteSize, uint32_t stopBits,
                       uint32_t)
{
    // The LTE modem's device is refused before any open, with the same message as a failed open.
    if (!path || !*path || std::string(path) == zav::platform::kLteModemDevice) {
        logError("Invalid hSerial handle value");
        return 0;
    }
    // Read and write, so that send works too; a device that grants reading
    // only is opened for reading.
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        logError("Invalid hSerial handle value");
        return 0;
    }
    // Exclusive access, as the port layer promises.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        logError("Invalid hSerial handle value");
        return 0;
    }
    termios line{};
    if (::tcgetattr(fd, &line) != 0) {
        ::close(fd);
        logError("Error GetCommState");
        return 0;
    }
    ::cfmakeraw(&line);
    ::cfsetispeed(&line, speedOf(baudRate));
    ::cfsetospeed(&line, speedOf(baudRate));
    // Clears size, parity and stop bits so that only the requested ones are set below. CREAD and
    // CLOCAL enable the receiver and ignore the modem control lines.
    line.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR));
    line.c_cflag |= CREAD | CLOCAL;
    line.c_cflag |= byteSize == 5 ? CS5 : byteSize == 6 ? CS6 : byteSize == 7 ? CS7 : CS8;
    // Codes above 4 leave parity off. CMSPAR fixes the parity bit, and PARODD chooses mark over
    // space.
    if (parity == 1)
        line.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        line.c_cflag |= PARENB;
    else if (parity == 3)
        line.c_cflag |= PARENB | PARODD | CMSPAR;
    else if (parity == 4)
        line.c_cflag |= PARENB | CMSPAR;
    // Any nonzero code gives two stop bits, code 1 (one and a half) included.
    if (stopBits != 0)
        line.c_cflag |= CSTOPB;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;  // reads wait through poll with their own time-out
    if (::tcsetattr(fd, TCSANOW, &line) != 0) {
        ::close(fd);
        logError("Error SetCommState");
        return 0;
    }
    return static_cast<intptr_t>(fd) + 1;
}

int mpSerial_close(intptr_t port)
{
    const int fd = fdOf(port);
    if (fd >= 0)
        ::close(fd);
    return 1;
}

int mpSerial_write(intptr_t port, const void* data, int size)
{
    const int fd = fdOf(port);
    if (fd < 0 || !data || size <= 0)
        return 0;
    // This is one write on a non-blocking descriptor: a full output buffer or an error gives 0,
    // and a short count is returned as it is.
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    return n > 0 ? static_cast<int>(n) : 0;
}

int mpSerial_read(intptr_t port, void* buffer, int size, int timeoutMs)
{
    const int fd = fdOf(port);
    if (fd < 0 || !buffer || size <= 0)
        return 0;
    pollfd readable{fd, POLLIN, 0};
    int ready;
    do {
        // A negative time-out waits without limit. An interrupted poll restarts with the full
        // time-out.
        ready = ::poll(&readable, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return 0;
    // A read of 0 bytes after poll reported the descriptor ready, as on a hang-up, is also
    // answered as 0.
    const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size));
    return n > 0 ? static_cast<int>(n) : 0;
}

// This call and the two below ignore the handle and always answer 0.
int mpSerial_purge(intptr_t)
{
    return 0;
}

int mpSerial_isEmpty(intptr_t)
{
    return 0;
}

int mpSerial_control(intptr_t, intptr_t, intptr_t, intptr_t)
{
    return 0;
}

int mpSerial_lookupRegistry(const char* valueName, char* buffer, size_t size)
{
    if (!valueName || !buffer || size == 0)
        return 0;
    // The locator is copied under the lock and called outside it. A slow locator therefore does
    // not hold up mpSerial_setLocator, and a locator may call mpSerial_setLocator itself.
    SerialPortLocator locator;
    {
        std::lock_guard<std::mutex> lock(g_locatorMutex);
        locator = g_locator;
    }
    const std::string path = locator ? locator(valueName) : defaultLocator(valueName);
    // The path must fit with its terminator: a buffer of size 10 takes at most 9 characters. The
    // modem's path is refused whichever locator gives it.
    if (path.empty() || path.size() >= size || path == zav::platform::kLteModemDevice)
        return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

void mpSerial_setLocator(SerialPortLocator locator)
{
    std::lock_guard<std::mutex> lock(g_locatorMutex);
    g_locator = std::move(locator);
}

int mpDevice_isAvailable(const char* name)
{
    return name && std::strcmp(name, "dev/compass") == 0 ? 1 : 0;
}

intptr_t mpDevice_open(const char*, intptr_t, intptr_t, int32_t*)
{
    return 0;
}

int mpDevice_close(intptr_t device, int32_t*)
{
    return device == 1 ? 1 : 0;
}

intptr_t mpDevice_operation(int operation, intptr_t, intptr_t, intptr_t, intptr_t, int32_t*)
{
    // Operations 4 to 6 answer -1 and every other operation answers 0. The error word is never
    // written.
    switch (operation) {
    case 4:
    case 5:
    case 6:
        return -1;
    default:
        return 0;
    }
}
