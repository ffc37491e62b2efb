#pragma once

#include "support/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#ifdef ZAV_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace zav::test {

// A private folder that acts as the device root for one test: every device
// path resolves below it, and it is removed when the object goes away.
class ScopedDeviceRoot {
public:
    ScopedDeviceRoot();
    ~ScopedDeviceRoot();
    ScopedDeviceRoot(const ScopedDeviceRoot&) = delete;
    ScopedDeviceRoot& operator=(const ScopedDeviceRoot&) = delete;

    QString path() const { return m_dir.path(); }
    // Absolute path of a device path inside this root.
    QString map(const QString& devicePath) const;

private:
    QTemporaryDir m_dir;
    std::string m_previousRoot;
};

// Captures qDebug/qWarning/qCritical lines while alive.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;

private:
    QtMessageHandler m_previous;
};

// Runs /usr/bin/python3 with the given script text and arguments; returns its
// standard output, or sets *ok to false (and returns stderr) on failure.
QString runPython(const QString& script, const QStringList& args, bool* ok);

// The memory this process holds for its data, in KiB: its resident memory,
// or in a sanitizer build (where freed memory waits in a quarantine and
// shadow memory is resident too) the heap its allocator has handed out and
// not taken back. A bound on its growth holds in every build.
long memoryInUseKiB();

// The heap bytes the calling thread has taken and not given back since the
// count began: exact to the byte where memoryInUseKiB() counts pages, so a
// test that repeats an operation for hours of product time can bound what it
// keeps. In a sanitized build the allocator's hooks count this thread's own
// calls alone: the process-wide figures also move when a thread of the
// runtime, or one an earlier case of the program ended, allocates or is torn
// down meanwhile. Elsewhere it reads glibc's figures for the process. One
// count per thread at a time.
class HeapCount {
public:
    HeapCount();
    ~HeapCount();
    HeapCount(const HeapCount&) = delete;
    HeapCount& operator=(const HeapCount&) = delete;
    long long heldBytes() const;

private:
    // Sanitized builds: the bytes this thread holds, kept by its allocator
    // hooks alone. Other builds: the process's heap bytes at the start.
    long long m_tally = 0;
};

// Runs this thread's event loop until done() holds; false when ms passed
// first. The thread sleeps while no event comes (a timer wakes it every two
// milliseconds to ask done() again, for a condition another thread or
// process changes), so a long wait costs no CPU time.
template <typename Done>
bool runEventsUntil(Done done, int ms = kEventWaitMs)
{
    const QDeadlineTimer limit(ms);
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs this thread's event loop until done() holds, for work of many steps
// whose time grows with the machine's load (a storm of connections, a flood
// of frames): each step is an event of its own, so the limit holds for each,
// not for the whole. progress() tells how far the work got (a count of the
// steps made, or any value that changes with each); false when it stayed
// the same for kEventWaitMs before done() held.
template <typename Done, typename Progress>
bool runEventsWhileProgressing(Done done, Progress progress)
{
    auto seen = progress();
    QDeadlineTimer limit(kEventWaitMs);
    QTimer wake;
    wake.start(2);
    while (!done()) {
        const auto now = progress();
        if (now != seen) {
            seen = now;
            limit.setRemainingTime(kEventWaitMs);
        } else if (limit.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets periods whole periods of intervalMs pass, counted by a timer of that
// interval started now, for a check that something does NOT happen: a timer
// of the code under test with the same interval, started before it, has had
// its turns by then too (timers fire in the order they fall due), however
// slowly a busy machine turns the event loop; a coarse timer may lose the
// last one to its rounding. False when the periods did not pass within the
// limit of a wait.
inline bool letPeriodsPass(int intervalMs, int periods)
{
    int fired = 0;
    QTimer reference;
    QObject::connect(&reference, &QTimer::timeout, [&fired] { ++fired; });
    reference.start(intervalMs);
    return runEventsUntil([&fired, periods] { return fired >= periods; });
}

// RUN_ALL_TESTS() for a test program's main(): its result, or
// kAllSkippedExitCode when cases ran and every one of them skipped itself (a
// tool or a privilege is missing), which ctest then shows as skipped. With
// ZAV_TEST_CASE_TIMEOUT set (ctest sets the program's case limit), a case
// that runs longer than that many seconds ends the program: its name on a
// line, then an abort (the keeper ctest runs the program below then ends
// what the case started, case_keeper.cpp).
constexpr int kAllSkippedExitCode = 77;
int runAllTests();

// Another process on this machine (python3) that opens connections to a
// loopback port and holds them until finish(): what a neighbour of the
// product can do without any privilege.
class Neighbour {
public:
    Neighbour(quint16 port, int connections);
    ~Neighbour();
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;

    // Waits until every connection was made (or failed); false when the
    // process did not report.
    bool waitConnected();
    // Reads what each connection was sent, closes them and ends the process:
    // the bytes received per connection, in connection order.
    QList<int> finish();

private:
    QProcess m_process;
};

// Constructs a test program's Qt application in app. What Qt allocates there
// stays out of the leak check: its offscreen platform never frees the screen
// it makes, and matching a suppression would start the symbolizer at every
// program's exit.
template <typename Application>
void makeApplication(std::optional<Application>& app, int& argc, char** argv)
{
#ifdef ZAV_LEAK_CHECK
    __lsan::ScopedDisabler qtsOwnStart;
#endif
    app.emplace(argc, argv);
}

}  // namespace zav::test
