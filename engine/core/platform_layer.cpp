/*
 * Implements the platform hooks over POSIX, zlib and the platform clock: log lines and hexadecimal
 * dumps, CRC-32, millisecond ticks, the framework's wake-up timer, the device clock, logging-only
 * power hooks, lazily initialised locks, flag semaphores and thin socket wrappers. The timer state
 * is shared between threads under g_timerMutex. Any thread arms it through mpSys_createTimer or
 * mhSys_setTimer, while the waiting thread reads mpSys_timerDeadline and calls mpSys_timerExpire.
 * The wake function must be set (mhSys_setTimerFunction) and the waiter registered
 * (mpSys_setTimerWaiter) before arming for the wake-up to reach the right thread.
 */
#include "engine/core/platform_layer.h"

#include "engine/core/engine_log.h"
#include "platform/clock.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

// ---- util ---------------------------------------------------------------

namespace {
// Caps the dump text; util_hexDump's buffer of this size plus two holds the capped text and its
// terminator.
constexpr int kHexDumpMaxChars = 1022;
}

// Writes whole bytes only: a byte whose three characters (four at a line end) would pass the limit
// stops the dump. Returns the characters written, without the terminator. For 16 bytes: 48
// characters, a line end after the 16th byte, then the closing line end, so 50. Null data gives
// just "\n"; an outSize of 1 gives "" and 0.
int util_formatHexDump(const void* data, int length, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int used = 0;
    out[0] = '\0';
    // One character is kept back for the terminator.
    const int limit = outSize - 1 < kHexDumpMaxChars ? outSize - 1 : kHexDumpMaxChars;
    for (int i = 0; bytes && i < length; ++i) {
        const bool lineEnd = (i + 1) % 16 == 0;
        const int needed = 3 + (lineEnd ? 1 : 0);
        if (used + needed > limit)
            break;
        // The terminator snprintf adds is overwritten by the next write or by the final one at the
        // end.
        std::snprintf(out + used, static_cast<size_t>(outSize - used), "%02X ", bytes[i]);
        used += 3;
        if (lineEnd)
            out[used++] = '\n';
    }
    // The closing line end is added only if it still fits under the limit.
    if (used < limit)
        out[used++] = '\n';
    out[used] = '\0';
    return used;
}

void util_hexDump(const void* data, int length)
{
    char text[kHexDumpMaxChars + 2];
    int used = util_formatHexDump(data, length, text, sizeof text);
    // util_print appends the final line end itself.
    if (used > 0 && text[used - 1] == '\n')
        text[used - 1] = '\0';
    engLog("%s", text);
}

const char* util_strerror(int errorNumber)
{
    return std::strerror(errorNumber);
}

// The zlib seed call gives the CRC of no bytes, which is also the result for null data or a length
// of 0 or less.
uint32_t util_crc32(int length, const void* data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    if (data && length > 0)
        crc = crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(length));
    return static_cast<uint32_t>(crc);
}

int util_checkCrc(int length, const void* data, uint32_t expected)
{
    return util_crc32(length, data) == expected ? 1 : 0;
}

// ---- mhSys ------------------------------------------------------------------

int mhSys_printLog(uint32_t level, const char* processName, const char* text, const char*, const char* sourceFile,
                   int line)
{
    // Only an exact match of a level constant selects WAR or ERR; any other value, including both
    // bits set, prints MSG.
    const char* levelText = level == kLogLevelWarning ? "WAR" : level == kLogLevelError ? "ERR" : "MSG";
    char buffer[1024];
    int n;
    // The line is cut at 1,023 characters, but n is the length snprintf wanted, so it can exceed
    // what was logged.
    if (sourceFile)
        n = std::snprintf(buffer, sizeof buffer, "[%s][%s]%s(%s:%d)", levelText, processName ? processName : "",
                          text ? text : "", sourceFile, line);
    else
        n = std::snprintf(buffer, sizeof buffer, "[%s][%s]%s", levelText, processName ? processName : "",
                          text ? text : "");
    engLog("%s", buffer);
    return n;
}

namespace {
// Atomic so that a test can swap the source while other threads read ticks.
std::atomic<uint32_t (*)()> g_tickSource{nullptr};
}  // namespace

void mhSys_setTickSource(uint32_t (*source)())
{
    g_tickSource.store(source);
}

uint32_t mhSys_getTickCount()
{
    // The count wraps after 2^32 ms; callers that subtract ticks as unsigned, as mhSys_delay does,
    // stay correct across the wrap.
    if (uint32_t(*source)() = g_tickSource.load())
        return source();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t mhSys_getTickPeriod()
{
    return 1;
}

namespace {

// The framework's wake-up timer: a deadline on the steady clock and a period,
// no thread of its own. The framework re-arms it after every timer change
// with the time to its next due timer, and the framework task sleeps for
// work until the deadline at the latest (mpSys_timerDeadline): a re-arm is a
// store, and a timer of 1.5 s costs one wake-up per 1.5 s however often the
// applications restart it. A deadline that passes without a re-arm comes
// round again after its period.
std::mutex g_timerMutex;
// time_point::max means disarmed: mpSys_timerExpire never fires it.
std::chrono::steady_clock::time_point g_timerDeadline =
    std::chrono::steady_clock::time_point::max();  // guarded by g_timerMutex
std::chrono::milliseconds g_timerPeriod{1};        // guarded by g_timerMutex
SysTimerFunction g_timerWake = nullptr;            // guarded by g_timerMutex
// A default id matches no thread, so until a waiter is set, every arm that moves the deadline
// earlier calls the wake function.
std::thread::id g_timerWaiter;                     // guarded by g_timerMutex

std::atomic<SysTimerFunction> g_timerFunction{nullptr};

}  // namespace

// ms of 0 or less counts as 1. Example: with the deadline 5 s away, another thread arming 1500 ms
// moves it earlier and calls function. The waiter arming the same is not woken, because it reads
// the new deadline before it next sleeps.
int mpSys_createTimer(int ms, SysTimerFunction function)
{
    SysTimerFunction wake = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_timerMutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 1);
        // The waiting thread sees the new deadline when it next waits; one
        // waiting already is woken only when the deadline moved earlier.
        if (deadline < g_timerDeadline && std::this_thread::get_id() != g_timerWaiter)
            wake = function;
        g_timerPeriod = std::chrono::milliseconds(ms > 0 ? ms : 1);
        g_timerDeadline = deadline;
        g_timerWake = function;
    }
    // Called after the mutex is released, so a wake function that reads the timer does not
    // deadlock.
    if (wake)
        wake();
    return 0;
}

// Keeps the period and the wake function; only disarms.
void mpSys_deleteTimer()
{
    std::lock_guard<std::mutex> lock(g_timerMutex);
    g_timerDeadline = std::chrono::steady_clock::time_point::max();
}

std::chrono::steady_clock::time_point mpSys_timerDeadline()
{
    std::lock_guard<std::mutex> lock(g_timerMutex);
    return g_timerDeadline;
}

bool mpSys_timerExpire(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(g_timerMutex);
    if (now < g_timerDeadline)
        return false;
    // Periods missed while the task was busy are not made up one by one.
    const auto behind = now - g_timerDeadline;
    // Example: deadline at 100 ms, period 30 ms, now 175 ms; behind is 75, 75/30 is 2, so the
    // deadline moves 3 periods to 190, past now. The period is at least 1 ms, so the division is
    // defined.
    g_timerDeadline += (behind / g_timerPeriod + 1) * g_timerPeriod;
    return true;
}

void mpSys_setTimerWaiter(std::thread::id waiter)
{
    std::lock_guard<std::mutex> lock(g_timerMutex);
    g_timerWaiter = waiter;
}

void mhSys_setTimerFunction(SysTimerFunction function)
{
    g_timerFunction.store(function);
}

// Passes null if no timer function was set, in which case nobody is woken early.
int mhSys_setTimer(int32_t ms)
{
    return mpSys_createTimer(ms, g_timerFunction.load());
}

// Returns 1 with time filled, 0 for a null pointer.
int mhSys_getLocalTime(MD_DATETIME* time)
{
    if (!time)
        return 0;
    const zav::platform::LocalDateTime now = zav::platform::Clock::instance().now();
    *time = {now.year, now.month, now.day, now.hour, now.minute, now.second};
    return 1;
}

// Returns 1 when the platform clock accepted the time, else 0.
int mhSys_setLocalTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    zav::platform::LocalDateTime wanted;
    wanted.year = year;
    wanted.month = month;
    wanted.day = day;
    wanted.hour = hour;
    wanted.minute = minute;
    wanted.second = second;
    // The device clock is set through the platform clock (a desktop keeps an
    // offset instead of touching the machine's clock).
    return zav::platform::Clock::instance().setNow(wanted) ? 1 : 0;
}

// Busy-waits on the tick count rather than sleeping, capped at 10 s; a negative or zero ms returns
// at once.
void mhSys_delay(int32_t ms)
{
    if (ms > 10000)
        ms = 10000;
    const uint32_t start = mhSys_getTickCount();
    while (ms > 0 && static_cast<int>(mhSys_getTickCount() - start) < ms) {
    }
}

// Like the power and watchdog hooks below, this does nothing but log a line.
void mhSys_reboot()
{
    engLog("call mhSys_reboot");
}

void mhSys_turnOff()
{
    engLog("call mhSys_turnOff");
}

void mhSys_enableSleep(int32_t)
{
    engLog("call mhSys_enableSleep");
}

void mhSys_enableWatchDog(int32_t)
{
    engLog("call mhSys_enableWatchDog");
}

void mhSys_kickDog()
{
    engLog("call mhSys_kickDog");
}

int mhSys_setClock(int32_t)
{
    engLog("call mhSys_setClock");
    return 0;
}

// The remaining hooks below do nothing and report 0.
int mhSys_inputControl(intptr_t, intptr_t, intptr_t)
{
    return 0;
}

void mhSys_setSystemParam(intptr_t) {}

intptr_t mhSys_getSystemParam()
{
    return 0;
}

void mhSys_flushCache() {}

intptr_t mhSys_beginProcessReport()
{
    return 0;
}

void mhSys_writeProcessReport(intptr_t, int32_t, const void*, int32_t) {}

int mhSys_endProcessReport(intptr_t)
{
    return 0;
}

// ---- msSys ------------------------------------------------------------------

void msSys_sleep(int ms)
{
    // A zero or negative ms returns without yielding.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
std::mutex g_lockInitMutex;  // serialises the lazy initialisation of MS_LOCK_s
}

// The mutex is set up before the flag is stored with release, so a thread that sees the flag with
// acquire also sees a ready mutex.
void msSys_initlock(MS_LOCK_s* lock)
{
    if (!lock)
        return;
    pthread_mutex_init(&lock->mutex, nullptr);
    lock->initialised.store(1, std::memory_order_release);
}

// Waits for the mutex just like msSys_lock; the second argument is not read. The flag is checked
// again under g_lockInitMutex, so two first lockers initialise only once. Returns 0, or -1 for
// null.
int msSys_trylock(MS_LOCK_s* lock, int)
{
    if (!lock)
        return -1;
    if (!lock->initialised.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(g_lockInitMutex);
        if (!lock->initialised.load(std::memory_order_relaxed))
            msSys_initlock(lock);
    }
    pthread_mutex_lock(&lock->mutex);
    return 0;
}

int msSys_lock(MS_LOCK_s* lock)
{
    return msSys_trylock(lock, 1);
}

// An uninitialised lock returns -1 without calling the OS.
int msSys_unlock(MS_LOCK_s* lock)
{
    if (!lock || !lock->initialised.load(std::memory_order_acquire))
        return -1;
    pthread_mutex_unlock(&lock->mutex);
    return 0;
}

// Clearing the flag lets the next lock operation initialise the mutex afresh.
void msSys_destroylock(MS_LOCK_s* lock)
{
    if (!lock || !lock->initialised.load(std::memory_order_acquire))
        return;
    pthread_mutex_destroy(&lock->mutex);
    lock->initialised.store(0, std::memory_order_release);
}

// Only a flag at 0 is set to 1; any other value is left as it is.
void msSys_semPost(std::atomic<int>* flag)
{
    if (!flag) {
        engLog("%s(%d) value is NULL", "msSys_semPost", 116);
        return;
    }
    int expected = 0;
    flag->compare_exchange_strong(expected, 1);
}

// Sets a zero flag to 1 exactly as msSys_semPost does and returns at once; it neither waits nor
// clears.
void msSys_semWait(std::atomic<int>* flag)
{
    if (!flag) {
        engLog("%s(%d) value is NULL", "msSys_semWait", 147);
        return;
    }
    int expected = 0;
    flag->compare_exchange_strong(expected, 1);
}

void msSys_semDestroy(std::atomic<int>* flag)
{
    if (!flag) {
        engLog("%s(%d) value is NULL", "msSys_semDestroy", 177);
        return;
    }
    flag->store(0);
}

// Uses the process's local time zone; tm_year counts from 1900 and tm_mon from 0, hence the
// offsets.
MD_DATETIME* msSys_localTime(time_t seconds, MD_DATETIME* record)
{
    if (!record)
        return nullptr;
    std::tm broken{};
    localtime_r(&seconds, &broken);
    *record = {broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec};
    return record;
}

// ---- msNet ------------------------------------------------------------------

int msNet_startup()
{
    return 0;  // POSIX sockets need no library start-up
}

int msNet_cleanup()
{
    return 0;
}

int msNet_socket(int family, int type, int protocol)
{
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return -1;
    // Linger on with zero time makes close reset the connection and drop unsent data. A failure is
    // only logged, and the socket is still returned.
    linger off{1, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off) != 0)
        engLog("%s(%d): setsockopt error", "msNet_socket", 73);
    return fd;
}

// SO_REUSEADDR lets a restart bind a port still in TIME_WAIT; its result is not checked.
int msNet_bind(int socket, const sockaddr* address, socklen_t length)
{
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return ::bind(socket, address, length);
}

int msNet_listen(int socket, int backlog)
{
    return ::listen(socket, backlog);
}

int msNet_accept(int socket, sockaddr* address, socklen_t* length)
{
    return ::accept(socket, address, length);
}

int msNet_close(int socket)
{
    // A negative descriptor returns -1 without calling close.
    return socket < 0 ? -1 : ::close(socket);
}

int msNet_send(int socket, const void* data, int length)
{
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    return static_cast<int>(::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL));
}

int msNet_recv(int socket, void* buffer, int size)
{
    return static_cast<int>(::recv(socket, buffer, static_cast<size_t>(size), 0));
}

int msNet_shutdown(int socket, int how)
{
    return ::shutdown(socket, how);
}

int msNet_setsockopt(int socket, int option, const void* value, socklen_t length)
{
    return ::setsockopt(socket, SOL_SOCKET, option, value, length);
}

int msNet_connect(int socket, const sockaddr* address, socklen_t length, int seconds)
{
    // The socket is switched to non-blocking so that poll can bound the connect by the time-out;
    // the original flags are put back on success.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        engLog("FIONBIO error");
        return -1;
    }
    if (::connect(socket, address, length) != 0) {
        if (errno != EINPROGRESS) {
            // A refused connection is the ordinary "nothing listens yet" case.
            if (errno != ECONNREFUSED)
                engLog("connect error : %d", errno);
            return -1;
        }
        pollfd waitFor{socket, POLLOUT, 0};
        // A time-out (0) or a poll error both fail the connect.
        const int ready = ::poll(&waitFor, 1, seconds * 1000);
        if (ready <= 0)
            return -1;
        // POLLERR and POLLHUP are accepted too, because SO_ERROR below reports how the connect
        // ended.
        if (!(waitFor.revents & (POLLOUT | POLLERR | POLLHUP))) {
            engLog("socket not set");
            return -1;
        }
        int pending = 0;
        socklen_t pendingLength = sizeof pending;
        // SO_ERROR holds the deferred connect result; a refusal fails silently, like an immediate
        // one.
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &pendingLength) != 0)
            return -1;
        if (pending != 0) {
            if (pending != ECONNREFUSED)
                engLog("socket error %d", pending);
            return -1;
        }
    }
    if (::fcntl(socket, F_SETFL, flags) < 0) {
        engLog("FIONBIO error");
        return -1;
    }
    return 0;
}
