// The vehicle-list reader: a table of files and what they load to, and loads
// asked for while one runs.
#include "parser/vehicleInfo/vehicleinfo.h"
#include "support/event_wait.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The results of loadFinished, delivered to this thread (queued), as the
// page receives them.
struct LoadResults {
    explicit LoadResults(VehicleInfo* info)
    {
        QObject::connect(info, &VehicleInfo::loadFinished, &receiver, [this](bool result) { results.append(result); });
    }
    // Each load's end is an event of its own: a load of many records takes
    // longer on a busy machine, and loads asked for together run one after
    // the other, so the limit holds for each result.
    bool waitFor(int count)
    {
        while (results.size() < count) {
            const int next = results.size() + 1;
            if (!QTest::qWaitFor([&] { return results.size() >= next; }, zav::test::kEventWaitMs))
                return false;
        }
        return true;
    }
    QObject receiver;
    QList<bool> results;
};

QString sep()
{
    return kVehicleKeySeparator;
}

struct Case {
    const char* name;
    const char* xml;  // null: no file
    bool result;
    int listSize;
    QStringList keys;
};

TEST(VehicleInfo, FilesAndWhatTheyLoad)
{
    const Case kCases[] = {
        {"two records, ascending keys",
         "<List><Record><RecordNo>2</RecordNo><Field1>VIN2</Field1><Field2>team B</Field2><Field3>77</Field3>"
         "<Field4>Car</Field4><Field5>5</Field5></Record>"
         "<Record><RecordNo>1</RecordNo><Field2>team A</Field2><Field3>12</Field3><Field4>Van</Field4></Record></List>",
         true,
         2,
         {QStringLiteral("team A") + sep() + "12" + sep() + "Van",
          QStringLiteral("team B") + sep() + "77" + sep() + "Car"}},
        {"same key twice: the map keeps the second",
         "<r><Record><Field1>first</Field1><Field2>a</Field2></Record><x><Record><Field1>second</Field1>"
         "<Field2>a</Field2></Record></x></r>",
         true,
         2,
         {QStringLiteral("a") + sep() + sep()}},
        {"no key fields: the separator twice",
         "<r><Record><RecordNo>x7</RecordNo></Record></r>",
         true,
         1,
         {sep() + sep()}},
        {"empty element and unknown elements",
         "<r><Record><Field2/><Other>z</Other><Field3>c</Field3></Record></r>",
         true,
         1,
         {sep() + "c" + sep()}},
        {"no records", "<vehicles version=\"1\"/>", true, 0, {}},
        {"cut in a record", "<r><Record><Field2>a</Field2><Field3>b", false, 1, {QStringLiteral("a") + sep() + sep()}},
        {"no file", nullptr, false, 0, {}},
    };
    QTemporaryDir dir;
    for (const Case& c : kCases) {
        const QString path = dir.filePath(QStringLiteral("vehicleInfo.xml"));
        QFile::remove(path);
        if (c.xml) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.xml);
        }
        VehicleInfo info;
        LoadResults finished(&info);
        info.loadVehicleInfo(path);
        ASSERT_TRUE(finished.waitFor(1)) << c.name;
        EXPECT_EQ(finished.results.first(), c.result) << c.name;
        EXPECT_EQ(info.isLoaded(), c.result) << c.name;
        EXPECT_EQ(info.getRecordList().size(), c.listSize) << c.name;
        EXPECT_EQ(info.getKeys(), c.keys) << c.name;
    }
}

TEST(VehicleInfo, RecordFieldsAndMissingKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<r><Record><RecordNo>42</RecordNo><Field1>KMH123</Field1><Field2>T</Field2><Field3>C1</Field3>"
        "<Field4>M</Field4><Field5>9001</Field5></Record></r>");
    file.close();
    VehicleInfo info;
    LoadResults finished(&info);
    info.loadVehicleInfo(path);
    ASSERT_TRUE(finished.waitFor(1));
    const VehicleInfoRecord record = info.getRecord(QStringLiteral("T") + sep() + "C1" + sep() + "M");
    EXPECT_EQ(record.getRecordNo(), 42);
    EXPECT_EQ(record.getField1(), QStringLiteral("KMH123"));
    EXPECT_EQ(record.getField5(), QStringLiteral("9001"));
    const VehicleInfoRecord none = info.getRecord(QStringLiteral("nothing"));
    EXPECT_EQ(none.getRecordNo(), 0);
    EXPECT_TRUE(none.getField1().isEmpty() && none.getField2().isEmpty() && none.getField5().isEmpty());
    info.clear();
    EXPECT_FALSE(info.isLoaded());
    EXPECT_TRUE(info.getKeys().isEmpty());
}

// Feeds the same text through FIFOs, one after the other, each to the load
// that opens it, and counts the bytes the loads took: each piece a load reads
// is a step of its work. (A FIFO of its own for each load: a load that reads
// a FIFO which the next load's text is written into would read both.)
class FifoFeeder {
public:
    FifoFeeder(const QStringList& paths, QByteArray text) : m_text(std::move(text))
    {
        for (const QString& path : paths)
            m_paths.append(QFile::encodeName(path));
        m_writer = std::thread([this] { feed(); });
    }
    ~FifoFeeder()
    {
        m_stop = true;
        m_writer.join();
    }
    quint64 bytesTaken() const { return m_taken.load(); }

private:
    void feed()
    {
        // A load that stops reading ends its write with an error, not the
        // process with SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (const QByteArray& path : m_paths) {
            // Opened without blocking once a load has opened it to read.
            int fd = -1;
            while (!m_stop && (fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd < 0)
                return;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            for (qsizetype done = 0; done < m_text.size() && !m_stop;) {
                const ssize_t written = ::write(fd, m_text.constData() + done, size_t(m_text.size() - done));
                if (written <= 0)
                    break;
                done += written;
                m_taken += quint64(written);
            }
            ::close(fd);
        }
    }

    QList<QByteArray> m_paths;
    const QByteArray m_text;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_taken{0};  // the writer adds, the test reads
    std::thread m_writer;
};

// Three loads of 20,000 records asked for at once: they run one after the
// other, each to its end, and the last one's records are kept. Each file is a
// FIFO the test feeds, so the other two loads are asked for while the first
// runs, and the limit of a wait holds for each piece of a file a load takes (a
// load under a sanitizer on a busy machine takes minutes), not for a whole load.
TEST(VehicleInfo, LoadsAskedForDuringALoadAreSerialised)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"first.xml", "second.xml", "third.xml"}) {
        paths.append(dir.filePath(QLatin1String(name)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(paths.last()).constData(), 0600), 0);
    }
    QByteArray text("<r>");
    for (int i = 0; i < 20000; ++i)
        text +=
            QStringLiteral("<Record><Field2>t%1</Field2><Field3>c</Field3><Field4>m</Field4></Record>").arg(i).toUtf8();
    text += "</r>";
    FifoFeeder feeder(paths, text);
    VehicleInfo info;
    LoadResults finished(&info);
    for (const QString& path : paths)
        info.loadVehicleInfo(path);
    ASSERT_TRUE(zav::test::runEventsWhileProgressing([&] { return finished.results.size() >= 3; },
                                                     [&] { return feeder.bytesTaken() + finished.results.size(); }));
    EXPECT_EQ(finished.results, (QList<bool>{true, true, true}));
    EXPECT_EQ(feeder.bytesTaken(), 3 * quint64(text.size()));
    EXPECT_TRUE(info.isLoaded());
    EXPECT_EQ(info.path(), paths.last());
    EXPECT_EQ(info.getKeys().size(), 20000);
    EXPECT_EQ(info.getRecordList().size(), 20000);
}

TEST(VehicleInfo, NeitherALoadNorAClearWaitsForARunningLoad)
{
    QTemporaryDir dir;
    // A load that cannot end on its own: its file is a pipe nobody writes yet.
    const QString stalled = dir.filePath(QStringLiteral("stalled.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(stalled).constData(), 0600), 0);
    const QString fresh = dir.filePath(QStringLiteral("fresh.xml"));
    QFile file(fresh);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<r><Record><Field2>new</Field2></Record><Record><Field2>newer</Field2></Record></r>");
    file.close();

    // The writer feeds the pipe once the calls below returned, or when they
    // did not return within the limit of a wait (they waited for the stalled
    // load, which only the writer ends).
    std::mutex mutex;
    std::condition_variable returned;
    bool callsReturned = false;
    bool callsBlocked = false;
    std::thread writer([&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            callsBlocked = !returned.wait_for(lock, std::chrono::milliseconds(zav::test::kEventWaitMs),
                                              [&] { return callsReturned; });
        }
        if (FILE* pipe = std::fopen(QFile::encodeName(stalled).constData(), "w")) {
            std::fputs("<r><Record><Field2>stale</Field2></Record></r>", pipe);
            std::fclose(pipe);
        }
    });

    VehicleInfo info;
    LoadResults finished(&info);
    info.loadVehicleInfo(stalled);
    info.clear();
    info.loadVehicleInfo(fresh);
    {
        std::lock_guard<std::mutex> lock(mutex);
        callsReturned = true;
    }
    returned.notify_one();
    writer.join();
    EXPECT_FALSE(callsBlocked) << "clear() or loadVehicleInfo() waited for the running load";

    ASSERT_TRUE(finished.waitFor(2));
    // The overtaken load's records never show.
    EXPECT_TRUE(info.isLoaded());
    EXPECT_EQ(info.getRecordList().size(), 2);
    EXPECT_EQ(info.getKeys(),
              (QStringList{QStringLiteral("new") + sep() + sep(), QStringLiteral("newer") + sep() + sep()}));
    EXPECT_EQ(info.path(), fresh);
}

}  // namespace
