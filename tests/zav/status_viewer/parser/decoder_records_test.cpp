/*
 * Exercises the record tree the decoder works from: a DataRecord lists CanIdRecord entries per CAN
 * id, a CanIdRecord keeps PidRecord entries per PID, and each PidRecord maps signal names to
 * DataInfo descriptions. Watch hands out descriptions as shared pointers and keeps weak ones, so
 * after inserts, replacements, deletions, copies and scope exits each test can count how many
 * descriptions some record still owns. The checks show that ownership is shared: a copied
 * PidRecord or DataRecord keeps descriptions alive after the original lets go.
 */
#include "parser/visualization/datarecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Descriptions handed over as shared pointers, watched through weak ones,
// to see which the records keep alive and which they free.
class Watch {
public:
    // Keeps a weak reference to each description it creates, so live can later tell whether that
    // description was freed.
    std::shared_ptr<DataInfo> make()
    {
        auto info = std::make_shared<DataInfo>();
        watched.push_back(info);
        return info;
    }
    // Counts the descriptions created here that are not yet freed.
    int live() const
    {
        int count = 0;
        for (const auto& w : watched)
            count += w.expired() ? 0 : 1;
        return count;
    }

private:
    std::vector<std::weak_ptr<DataInfo>> watched;
};

// The id list keeps one entry per insert, sorted, duplicates included. For an id inserted twice,
// getCanIdRecord returns the later record and getCanIdRecordList returns both in insert order.
TEST(DecoderRecords, CanIdListAndLastFiledRecord)
{
    DataRecord record;
    auto* first = new CanIdRecord;
    auto* second = new CanIdRecord;
    record.insertCanIdRecord(0x7E0, first);
    record.insertCanIdRecord(0x100, new CanIdRecord);
    record.insertCanIdRecord(0x7E0, second);
    EXPECT_EQ(record.getCanIdList(), QList<int>({0x100, 0x7E0, 0x7E0}));
    EXPECT_EQ(record.getCanIdRecord(0x7E0), second);
    EXPECT_EQ(record.getCanIdRecordList(0x7E0), QList<CanIdRecord*>({first, second}));
    EXPECT_EQ(record.getCanIdRecord(0x555), nullptr);
    EXPECT_EQ(record.getCanIdList().count(0x555), 0);
}

// Shows the defaults that reset returns to: -1 for channel and baudrate, 2 for display type and
// byte order, and 0 for protocol id. getName here echoes the ECU type.
TEST(DecoderRecords, DataRecordDefaultsAndReset)
{
    DataRecord record;
    EXPECT_EQ(record.getPhysicalChannel(), -1);
    EXPECT_EQ(record.getBaudrate(), -1);
    EXPECT_EQ(record.getDisplayType(), 2);
    EXPECT_EQ(record.getByteOrder(), 2);
    EXPECT_EQ(record.getProtocolId(), 0);
    record.setEcuType(QStringLiteral("EMS"));
    record.setPhysicalChannel(3);
    record.insertCanIdRecord(1, new CanIdRecord);
    EXPECT_EQ(record.getName(), QStringLiteral("EMS"));
    record.reset();
    EXPECT_TRUE(record.getEcuType().isEmpty());
    EXPECT_EQ(record.getPhysicalChannel(), -1);
    EXPECT_TRUE(record.getCanIdList().isEmpty());
}

TEST(DecoderRecords, PidRecordsAndDataInfos)
{
    Watch watch;
    {
        CanIdRecord record;
        EXPECT_TRUE(record.isEmpty());
        record.insertDataInfo(5, QStringLiteral("speed"), watch.make());
        EXPECT_FALSE(record.isEmpty());
        // The pointer that make returns is a temporary, so this description is freed at the end of
        // the statement; b is set again below before it is used.
        DataInfo* b = watch.make().get();
        // An empty pointer still replaces the entry under PID 5 and "speed", freeing the first
        // description, so no watched description is live.
        record.insertDataInfo(5, QStringLiteral("speed"), std::shared_ptr<DataInfo>());
        EXPECT_EQ(watch.live(), 0);
        record.insertDataInfo(5, QStringLiteral("speed"), new DataInfo);  // a plain pointer is owned too
        auto held = watch.make();
        b = held.get();
        record.insertDataInfo(5, QStringLiteral("speed"), std::move(held));  // replaces; the former is freed
        EXPECT_EQ(watch.live(), 1);
        EXPECT_EQ(record.getDataInfo(5, QStringLiteral("speed")), b);
        EXPECT_EQ(record.getDataInfo(6, QStringLiteral("speed")), nullptr);
        EXPECT_EQ(record.getDataInfo(5, QStringLiteral("rpm")), nullptr);
        EXPECT_EQ(record.getPidList(), QList<int>({5}));

        // "speed" now sits under PIDs 3 and 5, and findPid answers 3.
        record.insertDataInfo(3, QStringLiteral("speed"), watch.make());
        record.insertDataInfo(3, QStringLiteral("temp"), watch.make());
        EXPECT_EQ(record.findPid(QStringLiteral("speed")), 3);
        EXPECT_EQ(record.findPid(QStringLiteral("temp")), 3);
        EXPECT_EQ(record.findPid(QStringLiteral("none")), -1);

        // getPidCount is read after updatePidCount; with PIDs 3 and 5 it gives 2.
        record.updatePidCount();
        EXPECT_EQ(record.getPidCount(), 2);
        EXPECT_FALSE(record.isPidEnabled(9));  // creates PID 9
        record.setPidEnabled(9, true);
        EXPECT_TRUE(record.isPidEnabled(9));
        EXPECT_EQ(record.getPidList(), QList<int>({3, 5, 9}));

        // PidRecord copies share their descriptions.
        PidRecord copy = record.getPidRecord(3);
        // deleteDataInfo frees PID 3's descriptions in this record but keeps the PID itself
        // listed.
        record.deleteDataInfo(3);
        EXPECT_EQ(record.getPidList(), QList<int>({3, 5, 9}));
        EXPECT_EQ(record.getDataInfo(3, QStringLiteral("temp")), nullptr);
        EXPECT_EQ(watch.live(), 3);  // the copy still holds two
        // Dropping the copy frees PID 3's two descriptions, leaving only b's.
        copy = PidRecord();
        EXPECT_EQ(watch.live(), 1);

        CanIdRecord other;
        // other receives a PidRecord copy that shares b's description with record.
        other.insertPidRecord(5, record.getPidRecord(5));
        record.clear();
        EXPECT_TRUE(record.getPidList().isEmpty());
        EXPECT_EQ(watch.live(), 1);  // still held by the other record
        EXPECT_EQ(other.getDataInfo(5, QStringLiteral("speed")), b);
    }
    // Leaving the scope destroys record and other, the last owners, so every watched description
    // is freed.
    EXPECT_EQ(watch.live(), 0);
}

// With two CanIdRecords under one id, getCanIdRecordOfPid picks the one that holds the PID.
// findSignal reports the first record's PID 2 for "a", not the second's PID 1.
TEST(DecoderRecords, SearchesAcrossCanIds)
{
    Watch watch;
    {
        DataRecord record;
        auto first = std::make_shared<CanIdRecord>();
        first->insertDataInfo(2, QStringLiteral("a"), watch.make());
        auto second = std::make_shared<CanIdRecord>();
        second->insertDataInfo(4, QStringLiteral("b"), watch.make());
        second->insertDataInfo(1, QStringLiteral("a"), watch.make());
        record.insertCanIdRecord(0x200, first);
        record.insertCanIdRecord(0x200, second);
        EXPECT_EQ(record.getCanIdRecordOfPid(0x200, 4), second.get());
        EXPECT_EQ(record.getCanIdRecordOfPid(0x200, 2), first.get());
        EXPECT_EQ(record.getCanIdRecordOfPid(0x200, 7), nullptr);
        int canId = 0;
        int pid = 0;
        ASSERT_TRUE(record.findSignal(QStringLiteral("a"), &canId, &pid));
        EXPECT_EQ(canId, 0x200);
        EXPECT_EQ(pid, 2);
        EXPECT_FALSE(record.findSignal(QStringLiteral("z"), &canId, &pid));

        // A member-wise copy (the store's OBD-II record) shares the records.
        DataRecord copy = record;
        // After the original and both local pointers let go, the three descriptions live on
        // through copy alone.
        record.reset();
        first.reset();
        second.reset();
        EXPECT_EQ(watch.live(), 3);
        ASSERT_NE(copy.getCanIdRecord(0x200), nullptr);
        EXPECT_EQ(copy.getCanIdRecord(0x200)->findPid(QStringLiteral("b")), 4);
    }
    EXPECT_EQ(watch.live(), 0);
}

TEST(DecoderRecords, DaqListInfoDefaults)
{
    const DaqListInfo info;
    EXPECT_TRUE(info.name.isEmpty());
    EXPECT_EQ(info.firstPid, 0);
    EXPECT_EQ(info.reportedFirstPid, 0);
}

}  // namespace
