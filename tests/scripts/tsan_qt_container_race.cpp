// A race between this program's own code and a Qt container, the shape of a
// hand-over between threads that forgot its lock: one thread appends to a
// QList while the other reads it. Under ThreadSanitizer it must be reported
// whatever suppressions are in force (tsan_reports_our_races.sh); a
// suppression that names a container internal (QListData::realloc_grow) drops
// the report, since a suppression matches either side of a race.
#include <QList>

#include <cstdio>
#include <thread>

int main()
{
    QList<int> values{0};
    std::thread writer([&values] {
        for (int i = 0; i < 1000; ++i)
            values.append(i);  // grows the list's buffer inside libQt5Core
    });
    long sum = 0;
    for (int i = 0; i < 100; ++i)
        sum += values.size();  // our unlocked read
    writer.join();
    std::printf("%ld\n", sum);
    return 0;
}
