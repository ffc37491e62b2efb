// Compression queue and the file services, checked against gzip/zcat.

#include "engine_test_support.h"

#include <sys/stat.h>

#include <QProcess>
#include <QStringList>

#include <random>
#include <thread>

using namespace zav::test;

class Compression : public EngineTest {
protected:
    static QByteArray run(const QString& program, const QStringList& args, int* exitCode)
    {
        // A process that crashes or is still running when the wait ends reports exit code -1, not
        // its own exit code.
        QProcess process;
        process.start(program, args);
        process.waitForFinished(kEventWaitMs);
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return process.readAllStandardOutput();
    }
    static std::string randomishBytes(size_t size)
    {
        std::string bytes(size, '\0');
        // The seed is fixed, so every call with the same size returns the same bytes; the later
        // check on the user's file depends on this.
        std::mt19937 random(7);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 7 == 0 ? random() & 0xFF : i & 0x3F);
        return bytes;
    }
};

TEST_F(Compression, ArchiveIsAcceptedByGzipAndGivesBackTheBytes)
{
    // An odd size over 3 MiB keeps the last block from ending on a round boundary.
    const std::string original = randomishBytes(3 * 1024 * 1024 + 17);
    writeFile(host("./data/a.bin"), original);
    ASSERT_EQ(Comp_makeCompressFile("./data/a.bin"), 0);
    // A successful compression removes the source file.
    EXPECT_FALSE(std::filesystem::exists(host("./data/a.bin")));
    const QString archive = QString::fromStdString(host("./data/a.bin.gz"));
    int exitCode = -1;
    run("gzip", {"-t", archive}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    const QByteArray restored = run("zcat", {archive}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(restored.toStdString(), original);
}

// Car-log-like records (a few identifiers, slowly changing payloads) over
// several compression chunks: the archive holds more than one gzip member,
// Python's gzip reads it to the same bytes as zcat does, and it is no larger
// than gzip -6 makes the same file.
TEST_F(Compression, ChunkedArchiveReadsWholeWithPythonAndIsNoLargerThanGzip6)
{
    std::string original;
    std::mt19937 random(3);
    // Each record is 19 bytes: a length byte of 8, the time in host byte order, two zero bytes, a
    // 4-byte identifier from 32 values, and eight payload bytes, of which only the first four
    // vary, and only in their low nibble. This repeats until past 5 MiB.
    for (uint32_t time = 0; original.size() < 5u * 1024 * 1024 + 333; time += 16) {
        const uint32_t id = 0x100 + random() % 32;
        original.push_back(8);
        original.append(reinterpret_cast<const char*>(&time), 4);
        original.append(2, '\0');
        original.append(reinterpret_cast<const char*>(&id), 4);
        for (int b = 0; b < 8; ++b)
            original.push_back(static_cast<char>(b < 4 ? random() & 0x0F : 0));
    }
    writeFile(host("./data/h.bin"), original);
    // An identical copy is kept for gzip -6 to compress, so the two archive sizes can be compared.
    writeFile(host("./data/reference.bin"), original);
    ASSERT_EQ(Comp_makeCompressFile("./data/h.bin"), 0);
    const QString archive = QString::fromStdString(host("./data/h.bin.gz"));
    int exitCode = -1;
    // The script decodes one gzip member at a time, passing wbits 31 so zlib reads gzip framing,
    // and feeds each member's leftover bytes into the next round to count members. It prints the
    // count on its own line, followed by the whole archive read through Python's gzip module.
    const QByteArray members = run("/usr/bin/python3",
                                   {"-c",
                                    "import sys, gzip, zlib\n"
                                    "data = open(sys.argv[1], 'rb').read()\n"
                                    "members = 0\n"
                                    "while data:\n"
                                    "    d = zlib.decompressobj(31)\n"
                                    "    d.decompress(data)\n"
                                    "    data = d.unused_data\n"
                                    "    members += 1\n"
                                    "sys.stdout.buffer.write(b'%d\\n' % members)\n"
                                    "sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())\n",
                                    archive},
                                   &exitCode);
    ASSERT_EQ(exitCode, 0);
    const int newline = members.indexOf('\n');
    EXPECT_GT(members.left(newline).toInt(), 1);
    EXPECT_EQ(members.mid(newline + 1).toStdString(), original);
    EXPECT_EQ(run("zcat", {archive}, &exitCode).toStdString(), original);
    // The -f flag makes gzip write reference.bin.gz without asking for confirmation.
    run("gzip", {"-6", "-f", QString::fromStdString(host("./data/reference.bin"))}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_LE(std::filesystem::file_size(host("./data/h.bin.gz")),
              std::filesystem::file_size(host("./data/reference.bin.gz")));
}

TEST_F(Compression, AnOlderArchiveIsReplaced)
{
    writeFile(host("./data/b.bin"), "new contents");
    writeFile(host("./data/b.bin.gz"), "stale");
    ASSERT_EQ(Comp_makeCompressFile("./data/b.bin"), 0);
    int exitCode = -1;
    const QByteArray restored = run("zcat", {QString::fromStdString(host("./data/b.bin.gz"))}, &exitCode);
    EXPECT_EQ(restored.toStdString(), "new contents");
}

TEST_F(Compression, EmptyOrMissingFilesAreNotCompressed)
{
    writeFile(host("./data/empty.bin"), "");
    // An empty file is refused because its size cannot be used, and no archive is left behind.
    EXPECT_EQ(Comp_makeCompressFile("./data/empty.bin"), -1);
    EXPECT_TRUE(logged("getSize fail (./data/empty.bin)"));
    EXPECT_EQ(Comp_makeCompressFile("./data/none.bin"), -1);
    EXPECT_FALSE(std::filesystem::exists(host("./data/empty.bin.gz")));
}

// Only the logger's own file is compressed (and then removed): a link to a
// user's file, a FIFO or a file with a second link under a car log's name is
// left as it is, and so is a user's file a link in the temporary's place
// points at.
TEST_F(Compression, OnlyTheLoggersOwnFileIsCompressed)
{
    const std::string user = host("./user/notes.bin");
    writeFile(user, randomishBytes(5000));
    std::filesystem::create_symlink(user, host("./data/link.bin"));
    // The hard link gives the user's file a second link, so second.bin has a link count of 2.
    std::filesystem::create_hard_link(user, host("./data/second.bin"));
    ASSERT_EQ(::mkfifo(host("./data/fifo.bin").c_str(), 0644), 0);
    for (const char* path : {"./data/link.bin", "./data/second.bin", "./data/fifo.bin"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Comp_makeCompressFile(path), -1);
        EXPECT_FALSE(std::filesystem::exists(host(std::string(path) + ".gz")));
        // symlink_status does not follow links, so this shows that the name itself, link or FIFO,
        // is still in place.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(host(path))));
    }
    EXPECT_TRUE(logged("./data/link.bin is a symbolic link, not a car log of the logger's: left as it is"));
    EXPECT_TRUE(logged("./data/second.bin is a file with another link"));
    EXPECT_TRUE(logged("./data/fifo.bin is a FIFO"));

    writeFile(host("./data/own.bin"), randomishBytes(5000));
    // The temporary archive name is a link to the user's file, so writing through it would
    // overwrite that file.
    std::filesystem::create_symlink(user, host("./data/own.bin.gz.part"));
    EXPECT_EQ(Comp_makeCompressFile("./data/own.bin"), -1);
    EXPECT_TRUE(std::filesystem::exists(host("./data/own.bin")));
    // The user's file still holds its original bytes, because the generator's fixed seed
    // reproduces them exactly.
    EXPECT_EQ(readFile(user), randomishBytes(5000));
}

TEST_F(Compression, AFailedWriteKeepsTheOriginalAndNoPartialArchive)
{
    writeFile(host("./data/c.bin"), randomishBytes(600000));
    // The gate turns down every write. It is reset before the checks so that later file work in
    // this test is not blocked.
    msFile_setWriteGate([](const char*, size_t) { return false; });
    EXPECT_EQ(Comp_makeCompressFile("./data/c.bin"), -1);
    msFile_setWriteGate(nullptr);
    EXPECT_TRUE(std::filesystem::exists(host("./data/c.bin")));
    EXPECT_FALSE(std::filesystem::exists(host("./data/c.bin.gz")));
    EXPECT_FALSE(std::filesystem::exists(host("./data/c.bin.gz.part")));
    EXPECT_TRUE(logged("gzwrite error"));
}

TEST_F(Compression, QueueRunsRequestsInOrderAndTheWorkerRuns)
{
    writeFile(host("./data/d.bin"), "d");
    writeFile(host("./data/e.bin"), "e");
    // The queue takes plain values as well as file paths, and handles them in the order they were
    // posted.
    Comp_postValue(12);
    Comp_postFile("./data/d.bin");
    Comp_postFile("./data/e.bin");
    EXPECT_EQ(Comp_queueLength(), 3u);
    // One call handles only the oldest request. Here that is the value, so d.bin is not compressed
    // yet.
    EXPECT_EQ(Comp_process(), 1);  // the number: no effect
    EXPECT_TRUE(std::filesystem::exists(host("./data/d.bin")));
    Comp_setPollIntervalMs(1);
    // The stop flag is cleared before the worker starts; otherwise the worker could see a stop
    // left over and return straight away.
    Comp_clearStop();
    std::thread worker(CompressTask, nullptr);
    // The stop is requested right after the start. The checks below still expect both files
    // compressed and the queue empty.
    Comp_requestStop();
    worker.join();
    EXPECT_EQ(Comp_queueLength(), 0u);
    EXPECT_TRUE(std::filesystem::exists(host("./data/d.bin.gz")));
    EXPECT_TRUE(std::filesystem::exists(host("./data/e.bin.gz")));
}

TEST_F(Compression, FileWrappers)
{
    EXPECT_EQ(msFile_saveFile("./data/f.bin", "abc", 3), 3);
    // Saving refuses to write over an existing file: the second call fails and the first contents
    // stay.
    EXPECT_EQ(msFile_saveFile("./data/f.bin", "xyz", 3), -1);
    EXPECT_TRUE(logged("./data/f.bin open error"));
    EXPECT_EQ(readFile(host("./data/f.bin")), "abc");
    // A zero-length save returns 0 and logs a line, and it does not count as an error.
    EXPECT_EQ(msFile_saveFile("./data/g.bin", "abc", 0), 0);
    EXPECT_TRUE(logged("writeLen == 0"));
    char buffer[8] = {};
    EXPECT_EQ(msFile_loadFile("./data/f.bin", buffer, sizeof buffer), 3);
    EXPECT_EQ(msFile_loadFile("./data/none", buffer, sizeof buffer), -1);
    EXPECT_EQ(msFile_getSize("./data/f.bin"), 3);
    EXPECT_EQ(msFile_remove("./data/f.bin"), 0);
    // Removing a file that no longer exists fails.
    EXPECT_EQ(msFile_remove("./data/f.bin"), -1);
}

TEST_F(Compression, LogFileQueries)
{
    struct Case {
        const char* name;
        const char* extension;
    };
    // The extension is whatever follows the last dot. A name whose only dot comes first, and a
    // name with no dot, have none; a trailing dot gives an empty extension.
    const Case cases[] = {{"log.tar.gz", "gz"}, {".bin", nullptr}, {"name.", ""}, {"plain", nullptr}};
    for (const Case& c : cases) {
        const char* got = LogFile_getFileExtension(c.name);
        if (!c.extension)
            EXPECT_EQ(got, nullptr) << c.name;
        else
            EXPECT_STREQ(got, c.extension) << c.name;
    }
    writeFile(host("./data/x_CAN.bin"), "x");
    char out[256];
    // Index 0 finds the single file in the data folder.
    EXPECT_EQ(LogFile_getFileName(0, out, 0), 0);
    EXPECT_STREQ(out, "./data/x_CAN.bin");
    // Index 1 fails because only one file exists.
    EXPECT_EQ(LogFile_getFileName(1, out, 0), -1);
    // Type 5 as the third argument is refused, and an unknown-type line is logged.
    EXPECT_EQ(LogFile_getFileName(0, out, 5), -1);
    EXPECT_TRUE(logged("unknown type"));
}

TEST_F(Compression, AFullQueueDropsAndCountsFurtherRequests)
{
    // The queue is emptied first, so the capacity count starts from zero and is not affected by
    // entries left from earlier.
    Comp_clearQueue();
    const uint64_t before = Comp_droppedCount();
    // Filling exactly to capacity drops nothing.
    for (size_t i = 0; i < kCompQueueCapacity; ++i)
        Comp_postValue(static_cast<uint32_t>(i));
    EXPECT_EQ(Comp_droppedCount(), before);
    // The first request past capacity is dropped and counted, and the queue length does not
    // change.
    Comp_postFile("./data/late.bin");
    EXPECT_EQ(Comp_droppedCount() - before, 1u);
    EXPECT_EQ(Comp_queueLength(), kCompQueueCapacity);
    // The queue is emptied again so the values posted here do not carry over into later tests.
    Comp_clearQueue();
}
