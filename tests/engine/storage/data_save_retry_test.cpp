// A write-out that fails is kept and tried again, with growing pauses and
// fault lines at a bounded rate, and nothing is lost.

#include "data_save_fixtures.h"

using namespace zav::test;

namespace {

bool fullDisk(const char*, size_t)
{
    return false;
}

}  // namespace

TEST_F(Storage, AFullDiskKeepsTheWriteOutAndRetriesIt)
{
    msFile_setWriteGate(fullDisk);
    for (int i = 0; i < 10; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    for (int i = 10; i < 20; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    EXPECT_TRUE(internalFiles().empty());
    EXPECT_EQ(FS_pendingWriteCount(), 2u);
    EXPECT_GE(FS_getStats().writeFailures, 1u);
    EXPECT_TRUE(logged("kept for retry"));
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(recordsIn(internalFiles()), 20u);
}

// Four minutes of a full disk with a write-out every minute and a retry
// every second: the repeated fault lines come a few at first, then at most
// one per 10 s each, and nothing is lost.
TEST_F(Storage, AFullDiskForFourMinutesWritesItsFaultLinesAtABoundedRate)
{
    msFile_setWriteGate(fullDisk);
    int records = 0;
    for (int second = 0; second < 240; ++second) {
        if (second % 60 == 0) {
            for (int i = 0; i < 3; ++i, ++records)
                FS_fileWrite(makeRecord(1, 100, records, 0, 1, {1}));
            FS_flushAll();
        }
        FS_retryPendingWrites();
        m_logClock.advance(std::chrono::seconds(1));
    }
    EXPECT_GE(FS_getStats().writeFailures, 240u);
    constexpr int kMostLines = 5 + 240 / 10;
    EXPECT_LE(logCount("write error"), kMostLines);
    EXPECT_GE(logCount("write error"), 240 / 10);  // the fault stays visible
    EXPECT_LE(logCount("kept for retry"), kMostLines);
    EXPECT_TRUE(logged("more since the last line)"));
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(recordsIn(internalFiles()), uint32_t(records));
}

// The task's passes (one a second) through four minutes of a full disk with a
// write-out of four types every minute: each waiting write-out is tried
// again after 1, 2, 4 ... up to 30 s, the "kept for retry" line comes once per
// write-out period after its first ones, and once the disk has room again the
// next write-out that reaches it lets every waiting one follow at the next
// pass, with nothing lost.
TEST_F(Storage, AFullDiskIsRetriedWithGrowingPausesAndLosesNothing)
{
    constexpr int kTypes[] = {CARLOG_CAN, CARLOG_J1979, CARLOG_DIAG, CARLOG_GPS};
    constexpr int kSeconds = 240;
    msFile_setWriteGate(fullDisk);
    int records = 0;
    const auto writeOut = [&records](const std::vector<int>& types) {
        for (int type : types)
            for (int i = 0; i < 3; ++i, ++records)
                FS_fileWrite(makeRecord(type, 100, records, 0, 1, {1}));
        FS_flushAll();
    };
    for (int second = 0; second < kSeconds; ++second) {
        if (second % 60 == 0)
            writeOut({std::begin(kTypes), std::end(kTypes)});
        FS_retryDueWrites();
        g_fakeNow += 1000;
        m_logClock.advance(std::chrono::seconds(1));
    }
    // Per type: the write-out itself, retries after 1, 2, 4, 8 and 16 s, then
    // one per 30 s: 6 + (240 - 31) / 30 = 12 attempts, where a retry every
    // pass made 240.
    const uint64_t attempts = FS_getStats().writeFailures;
    EXPECT_LE(attempts, std::size(kTypes) * 12u);
    EXPECT_GE(attempts, std::size(kTypes) * kSeconds / 30u);  // the target is still tried
    // Five lines, then one per write-out period: the write-outs at 120 and 180 s.
    EXPECT_LE(logCount("kept for retry"), 5 + 2) << "a new burst at every write-out";
    EXPECT_EQ(FS_getStats().droppedRetryFull, 0u);
    EXPECT_TRUE(internalFiles().empty());

    // The disk has room again: the next write-out reaches it and ends every
    // waiting write-out's pause.
    msFile_setWriteGate(nullptr);
    writeOut({CARLOG_ECU});
    EXPECT_EQ(FS_retryDueWrites(), 0u);
    EXPECT_EQ(recordsIn(internalFiles()), uint32_t(records));
    EXPECT_EQ(FS_getStats().droppedRetryFull, 0u);
}
