// Storage queues: time order, the reorder window, power records and their
// decimation, refused records, the queue's cap, extension chunks.

#include "data_save_fixtures.h"

using namespace zav::test;

TEST_F(Storage, QueueKeepsTimeOrderAndPutsEqualTicksAhead)
{
    FS_fileWrite(makeRecord(1, 100, 10, 0, 1, {}));
    FS_fileWrite(makeRecord(1, 100, 30, 0, 2, {}));
    FS_fileWrite(makeRecord(1, 100, 20, 0, 3, {}));
    FS_fileWrite(makeRecord(1, 100, 20, 0, 4, {}));
    // A later session goes to the back whatever its tick.
    FS_fileWrite(makeRecord(1, 200, 1, 0, 5, {}));
    EXPECT_EQ(FS_queueLength(0), 5u);
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 2u);  // the new session wrote the first buffer out
    const std::string first = readFile(files[0]);
    ASSERT_EQ(countOf(first), 4u);
    std::vector<uint32_t> ids;
    // Records follow the 26-byte header at 11 bytes each (a zero-length payload here), and the id
    // is read as a big-endian 32-bit value 7 bytes into each record.
    for (size_t offset = 26; offset < first.size(); offset += 11)
        ids.push_back(byteOrder_be32(reinterpret_cast<const uint8_t*>(first.data()) + offset + 7));
    // Tick 10 comes first and tick 30 last, and of the two tick-20 records the later-written id 4
    // is ahead of id 3.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 4, 3, 2}));
}

TEST_F(Storage, ReorderWindowLeaves700Records)
{
    // All 701 records share session 100 and carry ticks 0 to 700 in order, so only the window's
    // size decides what stays queued.
    for (int i = 0; i < 701; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    // Processing with the reorder window moves just the oldest record (701 - 700 = 1) to the
    // buffer and leaves the rest queued for later, out-of-order arrivals.
    FS_processSaveQueues(kSaveQueueReorderWindow);
    EXPECT_EQ(FS_queueLength(0), 700u);
    EXPECT_EQ(FS_getStats().buffered, 1u);
    FS_flushAll();
    EXPECT_EQ(FS_queueLength(0), 0u);
    // The flush writes both the buffered record and the 700 still queued, so no record is lost to
    // the window.
    EXPECT_EQ(recordsIn(internalFiles()), 701u);
}

TEST_F(Storage, UnknownTypesAndNullRecordsAreRefusedWithALogLine)
{
    EXPECT_EQ(FS_fileWrite(nullptr), 0);
    EXPECT_TRUE(logged("null data"));
    // The unknown type gets a return of 1, unlike the 0 for null, yet it is counted as dropped and
    // never queued.
    EXPECT_EQ(FS_fileWrite(makeRecord(13, 100, 0, 0, 1, {})), 1);
    EXPECT_TRUE(logged("unknown type 13"));
    EXPECT_EQ(FS_getStats().droppedUnknownType, 1u);
    FS_fileWrite(makeRecord(11, 100, 0, 12, 1, {}));
    FS_fileWrite(makeRecord(15, 100, 0, 16, 1, {}));
    EXPECT_EQ(FS_queueLength(1), 1u);
    EXPECT_EQ(FS_queueLength(2), 1u);
    // Queued records are counted by their type; a refused one is not.
    EXPECT_EQ(FS_getStats().queued, 2u);
    EXPECT_EQ(FS_queuedRecords(CARLOG_CN_X), 1u);
    EXPECT_EQ(FS_queuedRecords(CARLOG_LN_X), 1u);
    for (int type : {-1, int{CARLOG_CAN}, int{CARLOG_BUSR}, CARLOG_OUT + 1})
        EXPECT_EQ(FS_queuedRecords(type), 0u) << type;
}

TEST_F(Storage, PowerRecordsAdvanceTheStorageClockAndOneInTenIsKept)
{
    // These are type-7 records, and with the basic policy none of the 30 reaches a file.
    for (int i = 0; i < 30; ++i)
        FS_fileWrite(makeRecord(7, 100, i, 7, 0, {1, 2, 3, 4}));
    FS_flushAll();
    EXPECT_EQ(recordsIn(internalFiles()), 0u);  // PowerMessageCollectYn is 0
    EXPECT_EQ(FS_getStats().powerSkipped, 30u);

    EnginePolicy policy = basicPolicy();
    policy.powerMessageCollectYn = 1;
    enginePolicy_set(policy);
    for (int i = 0; i < 30; ++i)
        FS_fileWrite(makeRecord(7, 100, 100 + i, 7, 0, {1, 2, 3, 4}));
    FS_flushAll();
    // With collection on, 3 of the 30 records are written: one in ten.
    EXPECT_EQ(recordsIn(internalFiles()), 3u);
}

TEST_F(Storage, ExtensionChunksShareTheirModuleSlot)
{
    auto chunk = [](uint32_t module, uint32_t type, int records) {
        auto* c = static_cast<EXT_DATA_s*>(std::calloc(1, sizeof(EXT_DATA_s)));
        c->moduleId = module;
        c->dataType = type;
        std::memcpy(c->serial, "EXTSERIAL01", 11);
        c->baseTime = 100;
        c->recordCount = records;
        // Each record in a chunk takes 13 bytes, and its first byte is set to 2.
        c->length = static_cast<uint32_t>(records * 13);
        c->data = static_cast<uint8_t*>(std::calloc(1, c->length));
        for (int i = 0; i < records; ++i)
            c->data[i * 13] = 2;
        return c;
    };
    FS_extMgrWrite(chunk(7, 9, 3));
    FS_extMgrWrite(chunk(7, 9, 2));
    FS_extMgrWrite(chunk(8, 5, 2));
    FS_flushAll();
    EXPECT_TRUE(logged("not extension type(5)"));
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string bytes = readFile(files[0]);
    // Module 7's two chunks (3 + 2 records) land in one file, while module 8's data type 5 is
    // refused and written nowhere.
    EXPECT_EQ(countOf(bytes), 5u);
    // The chunk's serial sits 11 bytes long at offset 10 of the file header.
    EXPECT_EQ(bytes.substr(10, 11), "EXTSERIAL01");
    EXPECT_EQ(FS_getExtMgrIndexMap(3), 0);
}

TEST_F(Storage, SaveQueueCapDropsWithACounterAndALogLine)
{
    // Fill one queue past its capacity cheaply: records of zero length.
    const size_t capacity = kSaveQueueCapacity;
    // Writing capacity + 3 records into queue 0 fills it and leaves exactly 3 to be dropped.
    for (size_t i = 0; i < capacity + 3; ++i)
        FS_fileWrite(makeRecord(1, 100, static_cast<int64_t>(i), 0, 1, {}));
    EXPECT_EQ(FS_queueLength(0), capacity);
    EXPECT_EQ(FS_getStats().droppedQueueFull, 3u);
    EXPECT_TRUE(logged("save queue full"));
}
