#include "support/test_support.h"

#include "platform/device_paths.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <signal.h>
#include <unistd.h>

#ifndef ZAV_SANITIZED
#include <malloc.h>
#endif

#ifdef ZAV_SANITIZED
// The sanitizer runtimes' allocator statistics and hooks (declared in
// clang's <sanitizer/allocator_interface.h>, which GCC does not ship; both
// compilers' runtimes have them).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

namespace zav::test {

namespace {
// A std::mutex rather than a QMutex: ThreadSanitizer sees its hand-over
// (the reader and chart threads log while a test reads the lines).
std::mutex g_captureMutex;
QStringList g_captured;  // guarded by g_captureMutex

void captureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_captured.append(message);
}
}  // namespace

ScopedDeviceRoot::ScopedDeviceRoot() : m_previousRoot(platform::DevicePaths::root())
{
    platform::DevicePaths::setRoot(m_dir.path().toStdString());
}

ScopedDeviceRoot::~ScopedDeviceRoot()
{
    platform::DevicePaths::setRoot(m_previousRoot);
}

QString ScopedDeviceRoot::map(const QString& devicePath) const
{
    return QString::fromStdString(platform::DevicePaths::map(devicePath.toStdString()));
}

MessageCapture::MessageCapture()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_captured.clear();
    m_previous = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageCapture::lines() const
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    return QStringList(g_captured.begin(), g_captured.end());  // a deep copy, taken under the lock
}

bool MessageCapture::contains(const QString& text) const
{
    const QStringList all = lines();
    for (const QString& line : all) {
        if (line.contains(text))
            return true;
    }
    return false;
}

QString runPython(const QString& script, const QStringList& args, bool* ok)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    const bool finished = process.waitForFinished(kEventWaitMs);
    const bool good = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? QString::fromUtf8(process.readAllStandardOutput())
                : QString::fromUtf8(process.readAllStandardError());
}

long memoryInUseKiB()
{
#ifdef ZAV_SANITIZED
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
#endif
}

#ifdef ZAV_SANITIZED
namespace {

// The tally of the HeapCount that counts on this thread, if one does. Read
// and written by the allocator's hooks on this thread only; a constant
// initializer, so reaching it never allocates.
thread_local long long* t_heapTally = nullptr;

void countMalloc(const volatile void*, std::size_t size)
{
    if (t_heapTally)
        *t_heapTally += static_cast<long long>(size);
}

void countFree(const volatile void* pointer)
{
    if (t_heapTally && pointer)
        *t_heapTally -= static_cast<long long>(__sanitizer_get_allocated_size(pointer));
}

}  // namespace

HeapCount::HeapCount()
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) != 0;
    EXPECT_TRUE(hooked) << "the allocator took no hooks";
    t_heapTally = &m_tally;
}

HeapCount::~HeapCount()
{
    t_heapTally = nullptr;
}

long long HeapCount::heldBytes() const
{
    return m_tally;
}
#else
namespace {

long long processHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

}  // namespace

HeapCount::HeapCount() : m_tally(processHeapBytes()) {}

HeapCount::~HeapCount() = default;

long long HeapCount::heldBytes() const
{
    return processHeapBytes() - m_tally;
}
#endif

namespace {

// Ends the program when one case runs longer than its limit: the case's
// line, then an abort, so that a hung case fails within its own limit, not
// after the limit of every case its ctest test holds. The limit is
// ZAV_TEST_CASE_TIMEOUT seconds (ctest sets it from the program's case
// limit; a program started by hand without it runs unwatched). What the case
// started is ended by the keeper ctest runs the program below once the abort
// ended this process (case_keeper.cpp): the handler itself only writes and
// aborts, both safe in a signal handler.
//
// The watch is the process's alarm, not a thread of its own: a case that
// forks a child (which has no other thread, and whose allocator a thread of
// the parent may have held at the fork) must find the child's end as it
// would without the watch; a child has no alarm.
class CaseWatchdog : public ::testing::EmptyTestEventListener {
public:
    explicit CaseWatchdog(int limitSeconds) : m_limitSeconds(limitSeconds)
    {
        struct sigaction action {};
        action.sa_handler = &CaseWatchdog::onAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
    }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        // The line is written before the alarm is set, and the handler only
        // reads it.
        const int length = std::snprintf(s_line, sizeof s_line,
                                         "%s.%s ran longer than its limit of %d s (ZAV_TEST_CASE_TIMEOUT): stopped\n",
                                         info.test_suite_name(), info.name(), m_limitSeconds);
        s_lineLength = length < 0 ? 0 : std::min<int>(length, sizeof s_line - 1);
        ::alarm(static_cast<unsigned>(m_limitSeconds));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { ::alarm(0); }

private:
    static void onAlarm(int)
    {
        if (::write(STDERR_FILENO, s_line, static_cast<std::size_t>(s_lineLength)) < 0) {
            // Nothing more to tell: the abort still ends the case.
        }
        std::abort();
    }

    const int m_limitSeconds;
    static char s_line[512];  // the main thread writes it between alarms
    static volatile std::sig_atomic_t s_lineLength;
};

char CaseWatchdog::s_line[512];
volatile std::sig_atomic_t CaseWatchdog::s_lineLength = 0;

}  // namespace

int runAllTests()
{
    bool limited = false;
    const int limitSeconds = qEnvironmentVariableIntValue("ZAV_TEST_CASE_TIMEOUT", &limited);
    if (limited && limitSeconds > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWatchdog(limitSeconds));
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kAllSkippedExitCode;
    return result;
}

namespace {

// Connects (each connection waited for as long as the tests wait for an
// event), reports "connected", waits for a line on standard input, then
// prints the bytes each connection received before it was closed.
const char kNeighbourScript[] = R"PY(
import socket, sys
port, count, wait = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
held = []
for _ in range(count):
    try:
        held.append(socket.create_connection(('127.0.0.1', port), wait))
    except OSError:
        pass
print('connected', len(held), flush=True)
sys.stdin.readline()
got = []
for s in held:
    s.setblocking(False)
    n = 0
    try:
        while True:
            data = s.recv(65536)
            if not data:
                break
            n += len(data)
    except OSError:
        pass
    s.close()
    got.append(str(n))
print(' '.join(got), flush=True)
)PY";

}  // namespace

Neighbour::Neighbour(quint16 port, int connections)
{
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QString::fromLatin1(kNeighbourScript), QString::number(port),
                     QString::number(connections), QString::number(kEventWaitMs / 1000.0)});
}

Neighbour::~Neighbour()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kEventWaitMs);
    }
}

bool Neighbour::waitConnected()
{
    if (!m_process.waitForStarted(kEventWaitMs))
        return false;
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(kEventWaitMs))
            return false;
    return m_process.readLine().startsWith("connected");
}

QList<int> Neighbour::finish()
{
    m_process.write("done\n");
    m_process.closeWriteChannel();
    QList<int> received;
    if (!m_process.waitForFinished(kEventWaitMs))
        return received;
    for (const QByteArray& count : m_process.readAllStandardOutput().trimmed().split(' '))
        if (!count.isEmpty())
            received << count.toInt();
    return received;
}

}  // namespace zav::test
