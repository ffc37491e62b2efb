// A race between this program's own code and a Qt container, the shape of a
// hand-over between threads that forgot its lock: one thread appends to a
// QList while the other reads it. Under ThreadSanitizer it must be reported
// whatever suppressions are in force (tsan_reports_our_races.sh); a
// suppression that names a container internal (QListData::realloc_grow) drops
// the report, since a suppression matches either side of a race.
//
// The read comes after the appends on every run, so the report is the same
// data race however the threads are scheduled: the reader waits on a relaxed
// flag, which orders nothing for ThreadSanitizer, and then reads the list's
// last buffer, written by the appender's realloc. A read racing the appends
// themselves could land on a buffer realloc had just freed and be reported as
// a use after free instead.
#include <QList>

#include <atomic>
#include <cstdio>
#include <thread>

int main()
{
    QList<int> values{0};
    std::atomic<bool> appended{false};
    std::thread writer([&values, &appended] {
        for (int i = 0; i < 1000; ++i)
            values.append(i);  // grows the list's buffer inside libQt5Core
        appended.store(true, std::memory_order_relaxed);
    });
    while (!appended.load(std::memory_order_relaxed))
        std::this_thread::yield();
    const int size = values.size();  // our unlocked read
    writer.join();
    std::printf("%d\n", size);
    return 0;
}
