#pragma once

// The engine's door to the operating system: log lines, time, the periodic
// wake-up timer, locks and flag semaphores, sockets and the board's hardware
// controls (which only log off the device). Plain functions grouped by prefix:
//   util_   log helpers, hexadecimal dumps, error texts, CRC-32
//   mhSys_  services the framework calls back (log, ticks, timer, clock, power)
//   msSys_  sleep, locks, semaphores and local time for the engine's tasks
//   msNet_  TCP sockets
// Device actions go through the platform layer (platform/): the clock through
// zav::platform::Clock.

#include "doreriv/code/device/mh_hooks.h"

#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

// ---- util ---------------------------------------------------------------

// Prints the bytes as "%02X " each with a line end after every 16th byte and
// one more line end at the end; the text stops at 1,022 characters.
void util_hexDump(const void* data, int length);
// The same text as util_hexDump prints (exposed for tests).
int util_formatHexDump(const void* data, int length, char* out, int outSize);
const char* util_strerror(int errorNumber);
// 1 when the CRC-32 of the data equals expected, else 0.
int util_checkCrc(int length, const void* data, uint32_t expected);
uint32_t util_crc32(int length, const void* data);

// ---- mhSys: framework services --------------------------------------------
// The hooks the framework calls (log line, ticks, wake-up timer, clock, power
// stubs, process report) are declared by the framework in
// doreriv/code/device/mh_hooks.h and defined here.

inline constexpr uint32_t kLogLevelWarning = 0x40000000u;
inline constexpr uint32_t kLogLevelError = 0x80000000u;

// Replaces the millisecond tick source of mhSys_getTickCount (tests drive the
// framework's timers with a manual clock); nullptr restores the steady clock.
void mhSys_setTickSource(uint32_t (*source)());

using SysTimerFunction = void (*)();
// The framework's wake-up timer is a deadline and a period (ms), not a
// thread: mpSys_createTimer arms it ms from now and, when a thread other than
// the waiter (mpSys_setTimerWaiter) moves the deadline earlier, calls
// function to wake the waiter. The waiter sleeps until mpSys_timerDeadline()
// at the latest and then calls mpSys_timerExpire, which moves a passed
// deadline on by whole periods and says whether it had passed. Returns 0.
int mpSys_createTimer(int ms, SysTimerFunction function);
void mpSys_deleteTimer();
std::chrono::steady_clock::time_point mpSys_timerDeadline();
bool mpSys_timerExpire(std::chrono::steady_clock::time_point now);
void mpSys_setTimerWaiter(std::thread::id waiter);
// The function that wakes the waiter (the engine command queue's signal).
void mhSys_setTimerFunction(SysTimerFunction function);

// ---- msSys: sleep, locks, semaphores ---------------------------------------

void msSys_sleep(int ms);

// A lock: a flag and an operating-system mutex. A lock that was never
// initialised is initialised by its first lock operation (static locks are
// zero-initialised and need no set-up).
struct MS_LOCK_s {
    std::atomic<int> initialised{0};
    pthread_mutex_t mutex;
};

void msSys_initlock(MS_LOCK_s* lock);
int msSys_trylock(MS_LOCK_s* lock, int unused);
int msSys_lock(MS_LOCK_s* lock);
int msSys_unlock(MS_LOCK_s* lock);
void msSys_destroylock(MS_LOCK_s* lock);

// Flag semaphores: set and cleared, never waited on (consumers poll).
void msSys_semPost(std::atomic<int>* flag);
void msSys_semWait(std::atomic<int>* flag);
void msSys_semDestroy(std::atomic<int>* flag);

// Seconds since 1970 to the local date and time; returns record.
MD_DATETIME* msSys_localTime(time_t seconds, MD_DATETIME* record);

// ---- msNet: TCP sockets ---------------------------------------------------

int msNet_startup();
int msNet_cleanup();
int msNet_socket(int family, int type, int protocol);
int msNet_bind(int socket, const sockaddr* address, socklen_t length);
int msNet_listen(int socket, int backlog);
int msNet_accept(int socket, sockaddr* address, socklen_t* length);
int msNet_close(int socket);
int msNet_send(int socket, const void* data, int length);
int msNet_recv(int socket, void* buffer, int size);
int msNet_shutdown(int socket, int how);
int msNet_setsockopt(int socket, int option, const void* value, socklen_t length);
// Connects with a time-out of the given seconds; 0 connected, -1 failed.
int msNet_connect(int socket, const sockaddr* address, socklen_t length, int seconds);
