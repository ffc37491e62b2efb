/*
 * Exercises the record database through its program API and its file device. A database is a file
 * under DB/ with the .razo extension, holding a 32-byte header, a field table and fixed-length
 * records. Records go in directly with mfcDb_addRecord, or through a record set whose insert,
 * update and remove work only inside a transaction that is then committed or rolled back. The
 * header's generation word is odd while a transaction is open and even otherwise, and an open that
 * finds it odd after a killed writer rolls the file back. Further tests cover identifier saving,
 * refused files and names, a full disk, sort keys and copying one field into a buffer.
 */
#include "drive_fixture.h"

#include "doreriv/code/device/mddbfile.h"
#include "doreriv/code/source/mfcdb.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Reads a little-endian 32-bit word from a file's bytes; the top byte is widened to uint32_t
// before its shift because a uint8_t promotes to int, and 0x80 << 24 would overflow an int.
uint32_t word(const std::string& bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// One record: an identifier-like number and a label.
struct Row {
    uint32_t number;
    char label[12];
};
static_assert(sizeof(Row) == 16, "a row is one record of the test database");

// A number at offset 0 and a 12-byte label after it make a 16-byte record; the all-zero entry ends
// the list.
const MD_DB_FIELD_DESC kRowFields[] = {
    {kDbTypeU32, 1, u"number"},
    {kDbTypeChar8, 12, u"label"},
    {0, 0, nullptr},
};

Row row(uint32_t n, const char* label = "")
{
    Row r{};
    r.number = n;
    // Copies at most 11 bytes into the zeroed label, so the last byte stays 0 however long the
    // label is.
    std::strncpy(r.label, label, sizeof(r.label) - 1);
    return r;
}

class DbTest : public DriveTest {
protected:
    std::string dbFile(const char* name) { return host(std::string("DB/") + name + ".razo"); }
    std::string dbBytes(const char* name) { return readHost(std::string("DB/") + name + ".razo"); }

    // Reads each position of the set in its current order and collects the number fields; every
    // read must succeed.
    std::vector<uint32_t> numbers(MD_HANDLE set)
    {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < mfcRecSet_getCount(set); ++i) {
            Row r{};
            EXPECT_EQ(mfcRecSet_read(set, i, &r, sizeof(r)), 1);
            out.push_back(r.number);
        }
        return out;
    }
    MD_HANDLE makeRows(const char* name, std::initializer_list<uint32_t> values)
    {
        // Adds the rows straight to the database, outside any record set, so each counts at once
        // in mfcDb_getRecordCount.
        MD_HANDLE db = mfcDb_create(reinterpret_cast<const MD_WCHAR*>(widen(name).c_str()), kRowFields);
        EXPECT_NE(db, 0u);
        for (uint32_t v : values) {
            Row r = row(v);
            EXPECT_EQ(mfcDb_addRecord(db, &r, sizeof(r)), 1);
        }
        return db;
    }
};

TEST_F(DbTest, FieldLayoutAndANewFile)
{
    const MD_DB_FIELD_DESC fields[] = {
        {kDbTypeU8, 3, u"a"}, {kDbTypeU32, 1, u"b"}, {kDbTypeU16, 1, u"c"}, {kDbTypeChar8, 5, u"d"}, {0, 0, nullptr}};
    MD_HANDLE db = mfcDb_create(u"Layout", fields);
    ASSERT_NE(db, 0u);
    // b goes to 4 rather than 3 and c to 8, each at a multiple of its own size; d's 5 bytes run
    // from 10 to 15, which rounds the record to 16.
    const uint32_t offsets[] = {0, 4, 8, 10};
    ASSERT_EQ(mfcDb_getFieldCount(db), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mfcDb_getField(db, i)->nOffset, offsets[i]);
    EXPECT_EQ(std::u16string(mfcDb_getField(db, 3)->pcszName), u"d");
    EXPECT_EQ(mfcDb_getField(db, 4), nullptr);
    EXPECT_EQ(mfcDb_getRecordLength(db), 16);

    const std::string bytes = dbBytes("Layout");
    const uint32_t tableBytes = 4 * 16 + 4 * 4;  // entries and four one-letter names
    // A 32-byte header comes before the table: 32 + 80 = 112 bytes for a file with no records yet.
    ASSERT_EQ(bytes.size(), 32u + tableBytes);
    EXPECT_EQ(bytes.substr(0, 8), std::string("RAZO100\0", 8));
    // Header words: 12 is zero for a new file, 16 holds the generation, 20 the record length, 24
    // the field count and 28 the table size in bytes.
    EXPECT_EQ(word(bytes, 12), 0u);
    EXPECT_EQ(word(bytes, 16), kDbFirstGeneration);
    EXPECT_EQ(word(bytes, 20), 16u);
    EXPECT_EQ(word(bytes, 24), 4u);
    EXPECT_EQ(word(bytes, 28), tableBytes);
    EXPECT_EQ(word(bytes, 32 + 16 + 8), 4u);  // the second name's offset in the string area
    EXPECT_EQ(mfcDb_close(db), 1);

    MD_HANDLE again = mfcDb_open(u"Layout");
    ASSERT_NE(again, 0u);
    EXPECT_EQ(mfcDb_getField(again, 2)->nType, static_cast<uint32_t>(kDbTypeU16));
    EXPECT_EQ(std::u16string(mfcDb_getField(again, 1)->pcszName), u"b");
    EXPECT_EQ(mfcDb_getField(again, 3)->nCount, 5u);
    // Creating over an existing name fails; removal is refused while a handle is open and works
    // once the last one is closed.
    EXPECT_EQ(mfcDb_create(u"Layout", fields), 0u);
    EXPECT_EQ(mfcDb_remove(u"Layout"), 0);
    EXPECT_NE(lastLog().find("DB is open"), std::string::npos);
    EXPECT_EQ(mfcDb_close(again), 1);
    EXPECT_EQ(mfcDb_remove(u"Layout"), 1);
    EXPECT_EQ(mfcDb_exists(u"Layout"), 0);
}

TEST_F(DbTest, RecordSizesRoundUpWithoutReadingPastTheCaller)
{
    MD_HANDLE db = mfcDb_create(u"Sizes", kRowFields);
    ASSERT_NE(db, 0u);
    // Exactly 14 bytes of the caller's: the last two bytes of the record are 0.
    std::vector<uint8_t> fourteen(14, 0xAB);
    // 14 bytes are accepted and padded with zeros to the 16-byte record, while 12 are refused and
    // the refusal is logged.
    EXPECT_EQ(mfcDb_addRecord(db, fourteen.data(), 14), 1);
    EXPECT_EQ(mfcDb_addRecord(db, fourteen.data(), 12), 0);
    EXPECT_NE(lastLog().find("Could not add the record"), std::string::npos);
    MD_HANDLE set = mfcRecSet_create(db, nullptr);
    ASSERT_EQ(mfcRecSet_getCount(set), 1);
    uint8_t back[16];
    ASSERT_EQ(mfcRecSet_read(set, 0, back, sizeof(back)), 1);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 14), fourteen);
    EXPECT_EQ(back[14], 0);
    EXPECT_EQ(back[15], 0);
    // A 15-byte buffer is shorter than the record and is refused, as is position 1 when the set
    // holds a single record.
    EXPECT_EQ(mfcRecSet_read(set, 0, back, 15), 0);
    EXPECT_NE(lastLog().find("Buffer size is small"), std::string::npos);
    EXPECT_EQ(mfcRecSet_read(set, 1, back, 16), 0);

    // Inside a transaction, insert and update accept the same 14 bytes; after commit the set holds
    // two records.
    ASSERT_EQ(mfcRecSet_beginTransaction(set), 1);
    EXPECT_EQ(mfcRecSet_insert(set, fourteen.data(), 14), 1);
    EXPECT_EQ(mfcRecSet_update(set, 0, fourteen.data(), 14), 1);
    ASSERT_EQ(mfcRecSet_commit(set), 1);
    EXPECT_EQ(mfcRecSet_getCount(set), 2);
}

TEST_F(DbTest, TransactionsCommitAndRollBack)
{
    MD_HANDLE db = makeRows("Tx", {1, 2, 3});
    MD_HANDLE set = mfcRecSet_create(db, nullptr);
    ASSERT_NE(set, 0u);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{1, 2, 3}));

    Row r = row(4);
    EXPECT_EQ(mfcRecSet_insert(set, &r, sizeof(r)), 0);  // no transaction yet
    EXPECT_NE(lastLog().find("Could not insert the record"), std::string::npos);

    // Taken before any transaction, so the growth checked at the end covers both transactions.
    const size_t sizeBefore = dbBytes("Tx").size();
    ASSERT_EQ(mfcRecSet_beginTransaction(set), 1);
    EXPECT_EQ(mfcRecSet_isTransactionFree(set), 0);
    EXPECT_EQ(mfcRecSet_insert(set, &r, sizeof(r)), 1);
    EXPECT_EQ(mfcRecSet_remove(set, 0), 1);
    EXPECT_EQ(mfcRecSet_remove(set, 0), 0);            // already removed
    EXPECT_EQ(mfcDb_getRecordCount(db), 3);            // 1 still counts, 4 not yet
    EXPECT_EQ(mfcDb_addRecord(db, &r, sizeof(r)), 0);  // the transaction belongs to the record set
    // Rollback drops both the insert and the removal, leaving 1, 2, 3 in the list and in the
    // count.
    ASSERT_EQ(mfcRecSet_rollback(set), 1);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(mfcDb_getRecordCount(db), 3);

    // The rolled-back insert's slot is reused.
    ASSERT_EQ(mfcRecSet_beginTransaction(set), 1);
    Row five = row(5);
    EXPECT_EQ(mfcRecSet_insert(set, &five, sizeof(five)), 1);
    // Position 1 holds number 2 here.
    EXPECT_EQ(mfcRecSet_remove(set, 1), 1);
    ASSERT_EQ(mfcRecSet_commit(set), 1);
    // Only one slot was appended over both transactions, 24 bytes: the 16-byte record plus 8 more,
    // because the second insert took the slot the rolled-back one had left.
    EXPECT_EQ(dbBytes("Tx").size(), sizeBefore + 24);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{1, 3, 5}));
    // An even generation means no transaction is open in the file.
    EXPECT_EQ(word(dbBytes("Tx"), 16) % 2, 0u);
    // One record added and one removed: the count stays at three.
    EXPECT_EQ(mfcDb_getRecordCount(db), 3);
}

TEST_F(DbTest, IdentifiersAreSavedEvery256AndNeverReused)
{
    MD_HANDLE db = mfcDb_create(u"Ids", kRowFields);
    ASSERT_NE(db, 0u);
    for (uint32_t i = 0; i < 300; ++i) {
        Row r = row(i);
        ASSERT_EQ(mfcDb_addRecord(db, &r, sizeof(r)), 1);
    }
    // The header holds 257 after 300 adds because the identifier is saved only every 256;
    // reopening then starts at 512, skipping every identifier that might have been handed out
    // after that save.
    EXPECT_EQ(word(dbBytes("Ids"), 12), 257u);
    ASSERT_EQ(mfcDb_close(db), 1);
    // Goes below the API to the file device to work with slot positions and identifiers directly.
    MD_DB_DEVICE* dev = mdDbDiFile_get();
    MD_DB_INSTANCE* inst = dev->open(dev, u"Ids");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(mdDbDiFile_nextId(inst), 512u);
    Row r = row(1);
    uint32_t position = dev->insert(dev, inst, &r, 0);
    ASSERT_NE(position, 0u);
    EXPECT_EQ(dev->identifier(dev, inst, position), 512);
    EXPECT_EQ(dev->erase(dev, inst, position), 1);
    EXPECT_EQ(dev->erase(dev, inst, position), 0);
    // An erased slot keeps its identifier with kDbDeletedBit set, a second erase of it fails, and
    // a position past the last slot gives -1.
    EXPECT_EQ(dev->identifier(dev, inst, position), static_cast<int64_t>(512 | kDbDeletedBit));
    EXPECT_EQ(dev->identifier(dev, inst, position + 1), -1);
    EXPECT_EQ(dev->close(dev, inst), 1);
}

TEST_F(DbTest, BadFilesAndNamesAreRefused)
{
    MD_HANDLE db = makeRows("Good", {7});
    ASSERT_EQ(mfcDb_close(db), 1);
    const std::string good = dbBytes("Good");
    // Copies the good file with one little-endian word replaced at the given byte offset.
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case breaks one header or field-table rule; the first table entry starts at 32, its
    // name offset sits at 32 + 8, and its word at 32 + 12 is set to 14 so that the field no longer
    // fits the 16-byte record.
    const Case kCases[] = {
        {"magic", std::string("RAZO101") + good.substr(7)},
        {"header cut short", good.substr(0, 20)},
        {"record length 0", patched(20, 0)},
        {"record length not a multiple of 4", patched(20, 18)},
        {"huge record length", patched(20, 0x7FFFFFF0)},
        {"huge field table", patched(28, 0x40000000)},
        {"field count past the table", patched(24, 1000)},
        {"name offset past the table", patched(32 + 8, 400)},
        {"field past the record", patched(32 + 12, 14)},
    };
    for (const Case& c : kCases) {
        writeHost("DB/Bad.razo", c.bytes);
        // Clears the log so each case's messages are its own.
        hooks().logLines.clear();
        MD_HANDLE h = mfcDb_open(u"Bad");
        EXPECT_EQ(h, 0u) << c.name;
        // Closes any handle that was opened anyway, so the next case can rewrite the file.
        if (h)
            mfcDb_close(h);
    }
    // Names with a separator, a parent reference, a drive-like colon or nothing at all are refused
    // for both create and open.
    for (const char16_t* name : {u"../escape", u"a/b", u"..", u"C:x", u""}) {
        EXPECT_EQ(mfcDb_create(name, kRowFields), 0u);
        EXPECT_EQ(mfcDb_open(name), 0u);
    }
    // escape.razo at the host root is where ../escape would land from DB/, so nothing was written
    // outside the folder.
    EXPECT_FALSE(existsHost("escape.razo"));
}

TEST_F(DbTest, AWriteThatFailsLeavesTheIndexAsTheFileIs)
{
    // The database folder on a 16 KiB tmpfs: inserts fail once it is full.
    makeHostDirs(host("DB"));
    // Mounting needs privileges the test may not have, so it skips instead of failing.
    if (::mount("tmpfs", host("DB").c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // Declared after the mount so the folder is detached at scope end; MNT_DETACH lets that
    // succeed while database files are still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{host("DB")};
    MD_HANDLE db = mfcDb_create(u"Full", kRowFields);
    ASSERT_NE(db, 0u);
    int added = 0;
    // Adds until the first failure; the bounds below confirm the disk filled partway through.
    for (uint32_t i = 0; i < 5000; ++i) {
        Row r = row(i);
        if (!mfcDb_addRecord(db, &r, sizeof(r)))
            break;
        ++added;
    }
    EXPECT_GT(added, 10);
    EXPECT_LT(added, 5000);
    EXPECT_NE(lastLog().find("Could not add the record"), std::string::npos);
    bool writeReported = false;
    // The write error need not be the last line logged, so every line is searched.
    for (const std::string& line : hooks().logLines)
        writeReported = writeReported || line.find("Could not write the record") != std::string::npos;
    EXPECT_TRUE(writeReported);
    // The failed record is counted neither by the handle, nor by a new record set, nor by a fresh
    // open after closing.
    EXPECT_EQ(mfcDb_getRecordCount(db), added);
    MD_HANDLE set = mfcRecSet_create(db, nullptr);
    EXPECT_EQ(mfcRecSet_getCount(set), added);
    ASSERT_EQ(mfcDb_close(db), 1);
    MD_HANDLE again = mfcDb_open(u"Full");
    ASSERT_NE(again, 0u);
    EXPECT_EQ(mfcDb_getRecordCount(again), added);
    ASSERT_EQ(mfcDb_close(again), 1);
}

// A process killed in the middle of a transaction: the next open rolls it
// back, and only what was committed is there.
TEST_F(DbTest, ATransactionCutShortByAKillIsRolledBackOnOpen)
{
    MD_HANDLE db = makeRows("Crash", {1, 2});
    ASSERT_EQ(mfcDb_close(db), 1);
    // The pipe tells the parent when the child has done its writes, so the kill lands inside the
    // open transaction.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens the file itself, inserts ten rows and removes one inside a transaction,
    // signals, then waits forever so it never closes the file.
    if (child == 0) {
        MD_HANDLE h = mfcDb_open(u"Crash");
        MD_HANDLE set = mfcRecSet_create(h, nullptr);
        mfcRecSet_beginTransaction(set);
        for (uint32_t i = 100; i < 110; ++i) {
            Row r = row(i);
            mfcRecSet_insert(set, &r, sizeof(r));
        }
        mfcRecSet_remove(set, 0);
        char one = 1;
        (void)!::write(ready[1], &one, 1);
        for (;;)
            ::pause();
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(word(dbBytes("Crash"), 16) % 2, 1u);  // left inside the transaction

    // This open, with no live writer left, rolls the transaction back: the generation turns even
    // and only 1 and 2 remain.
    MD_HANDLE after = mfcDb_open(u"Crash");
    ASSERT_NE(after, 0u);
    EXPECT_EQ(word(dbBytes("Crash"), 16) % 2, 0u);
    MD_HANDLE set = mfcRecSet_create(after, nullptr);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{1, 2}));
    // The slots of the rolled-back inserts are reused.
    const size_t size = dbBytes("Crash").size();
    Row r = row(3);
    // Added straight to the database, outside any record set.
    EXPECT_EQ(mfcDb_addRecord(after, &r, sizeof(r)), 1);
    EXPECT_EQ(dbBytes("Crash").size(), size);
}

TEST_F(DbTest, AnOpenNeverRollsBackALiveTransaction)
{
    MD_HANDLE db = makeRows("Live", {1});
    MD_HANDLE set = mfcRecSet_create(db, nullptr);
    ASSERT_EQ(mfcRecSet_beginTransaction(set), 1);
    Row r = row(2);
    ASSERT_EQ(mfcRecSet_insert(set, &r, sizeof(r)), 1);
    // A second handle opened while the first handle's transaction is live must not roll it back;
    // its record set is neither transaction-free nor able to begin one.
    MD_HANDLE second = mfcDb_open(u"Live");
    ASSERT_NE(second, 0u);
    MD_HANDLE other = mfcRecSet_create(second, nullptr);
    EXPECT_EQ(mfcRecSet_isTransactionFree(other), 0);
    EXPECT_EQ(mfcRecSet_beginTransaction(other), 0);
    ASSERT_EQ(mfcRecSet_commit(set), 1);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{1, 2}));
    // After the commit the second handle sees the file changed; a begin on its stale set fails
    // with MD_ERR_MISMATCH_INFO until sync rereads the list, and mfcDb_sync clears the modified
    // flag.
    EXPECT_EQ(mfcDb_isModified(second), 1);
    EXPECT_EQ(mfcRecSet_isOutOfDate(other), 1);
    EXPECT_EQ(mfcRecSet_beginTransaction(other), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_MISMATCH_INFO));
    EXPECT_EQ(mfcRecSet_sync(other), 1);
    EXPECT_EQ(numbers(other), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(mfcDb_sync(second), 1);
    EXPECT_EQ(mfcDb_isModified(second), 0);
}

TEST_F(DbTest, ClosingAHandleRollsBackItsOpenTransaction)
{
    MD_HANDLE db = makeRows("Closing", {1});
    MD_HANDLE set = mfcRecSet_create(db, nullptr);
    ASSERT_EQ(mfcRecSet_beginTransaction(set), 1);
    Row r = row(2);
    ASSERT_EQ(mfcRecSet_insert(set, &r, sizeof(r)), 1);
    // Closing the database rolls back the set's open transaction and leaves the file with an even
    // generation.
    ASSERT_EQ(mfcDb_close(db), 1);
    EXPECT_EQ(mfcRecSet_getCount(set), -1);  // gone with its handle
    EXPECT_EQ(word(dbBytes("Closing"), 16) % 2, 0u);
    MD_HANDLE again = mfcDb_open(u"Closing");
    // Only the committed row 1 remains.
    EXPECT_EQ(mfcDb_getRecordCount(again), 1);
}

TEST_F(DbTest, RemoveAllEmptiesTheListOnCommit)
{
    MD_HANDLE db = makeRows("All", {1, 2, 3});
    MD_HANDLE set = mfcRecSet_create(db, nullptr);
    ASSERT_EQ(mfcRecSet_beginTransaction(set), 1);
    // removeAll inside the transaction already covers every record, so removing position 0 after
    // it still succeeds; reads show the committed list until the commit.
    EXPECT_EQ(mfcRecSet_removeAll(set), 1);
    EXPECT_EQ(mfcRecSet_remove(set, 0), 1);  // nothing more to do
    Row r = row(9);
    EXPECT_EQ(mfcRecSet_insert(set, &r, sizeof(r)), 1);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{1, 2, 3}));
    ASSERT_EQ(mfcRecSet_commit(set), 1);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{9}));
    EXPECT_EQ(mfcDb_getRecordCount(db), 1);
}

// Files from an independent writer (scripts/make_razo_seeds.py, the fuzz
// seeds) read as that writer meant them; the one left inside a transaction
// is rolled back on open.
TEST_F(DbTest, FilesFromThePythonWriterRead)
{
    makeHostDirs(host("DB"));
    for (const char* seed : {"rows", "open_transaction"}) {
        // The seed files are copied from the source tree into the test's DB folder under the same
        // names.
        std::ifstream in(std::string(ZAV_SOURCE_DIR) + "/fuzz/corpus/db_file/" + seed + ".razo", std::ios::binary);
        writeHost(std::string("DB/") + seed + ".razo",
                  std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    MD_HANDLE db = mfcDb_open(u"rows");
    ASSERT_NE(db, 0u);
    EXPECT_EQ(mfcDb_getFieldCount(db), 2);
    EXPECT_EQ(std::u16string(mfcDb_getField(db, 1)->pcszName), u"label");
    // Sort key on field 0 with 1 for ascending, as opposed to the {0, 0} descending key in a later
    // test.
    const MD_DB_SORT_KEY byNumber{0, 1};
    MD_HANDLE set = mfcRecSet_create(db, &byNumber);
    EXPECT_EQ(numbers(set), (std::vector<uint32_t>{26, 27, 28, 29, 30}));
    Row first{};
    ASSERT_EQ(mfcRecSet_read(set, 0, &first, sizeof(first)), 1);
    // The smallest number, 26, carries the label row4.
    EXPECT_STREQ(first.label, "row4");

    MD_HANDLE open = mfcDb_open(u"open_transaction");
    ASSERT_NE(open, 0u);
    // The file left inside a transaction opens with five records, and its generation word is even
    // after the rollback.
    EXPECT_EQ(mfcDb_getRecordCount(open), 5);
    EXPECT_EQ(word(dbBytes("open_transaction"), 16), 0x102u);
}

// ---- ordering ---------------------------------------------------------------------------

TEST_F(DbTest, SixByteKeysBreakTiesByTheWholeField)
{
    const MD_DB_FIELD_DESC fields[] = {{kDbTypeU8, 6, u"bytes"}, {0, 0, nullptr}};
    MD_HANDLE db = mfcDb_create(u"Bytes", fields);
    ASSERT_NE(db, 0u);
    // Six bytes round up to an 8-byte record; only the first six belong to the field.
    const uint8_t records[][8] = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 5}, {0, 9, 9, 9, 9, 9}};
    for (const auto& rec : records)
        ASSERT_EQ(mfcDb_addRecord(db, rec, 8), 1);
    const MD_DB_SORT_KEY key{0, 1};
    MD_HANDLE set = mfcRecSet_create(db, &key);
    ASSERT_EQ(mfcRecSet_getCount(set), 3);
    // Ascending by the whole 6-byte field: record 2 leads on its first byte, and records 1 and 0
    // differ only in the sixth byte, 5 before 6.
    const int expected[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        uint8_t got[8];
        ASSERT_EQ(mfcRecSet_read(set, i, got, 8), 1);
        EXPECT_EQ(std::memcmp(got, records[expected[i]], 6), 0) << i;
    }
    EXPECT_EQ(mfcRecSet_getSortKey(set, 0)->nFieldIndex, 0);
    // Only one key was given, so index 1 has none.
    EXPECT_EQ(mfcRecSet_getSortKey(set, 1), nullptr);
}

TEST_F(DbTest, DescendingSignedKeysAndTheIdentifierKey)
{
    const MD_DB_FIELD_DESC fields[] = {{kDbTypeS16, 1, u"v"}, {0, 0, nullptr}};
    MD_HANDLE db = mfcDb_create(u"Signed", fields);
    for (int16_t v : {int16_t(-1), int16_t(5), int16_t(-300), int16_t(0)}) {
        int16_t rec[2] = {v, 0};
        ASSERT_EQ(mfcDb_addRecord(db, rec, 4), 1);
    }
    // Field 0 with 0: descending.
    const MD_DB_SORT_KEY down{0, 0};
    MD_HANDLE set = mfcRecSet_create(db, &down);
    std::vector<int16_t> order;
    for (int i = 0; i < mfcRecSet_getCount(set); ++i) {
        int16_t rec[2];
        mfcRecSet_read(set, i, rec, 4);
        order.push_back(rec[0]);
    }
    // The comparison is signed; an unsigned one would put -1 and -300 ahead of 5.
    EXPECT_EQ(order, (std::vector<int16_t>{5, 0, -1, -300}));

    MD_HANDLE byId = mfcRecSet_create(db, nullptr);
    // A set without a key has no sort key at index 0, and that is not an error.
    EXPECT_EQ(mfcRecSet_getSortKey(byId, 0), nullptr);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_NONE));
    ASSERT_EQ(mfcRecSet_beginTransaction(byId), 1);
    int16_t rec[2] = {-7, 0};
    ASSERT_EQ(mfcRecSet_insert(byId, rec, 4), 1);
    ASSERT_EQ(mfcRecSet_commit(byId), 1);
    int16_t last[2];
    // With no key the order is by identifier, so the new record is last, at position 4.
    ASSERT_EQ(mfcRecSet_read(byId, 4, last, 4), 1);
    EXPECT_EQ(last[0], -7);  // appended in identifier order
    EXPECT_EQ(mfcRecSet_isOutOfDate(set), 1);
    ASSERT_EQ(mfcRecSet_sync(set), 1);
    // In descending order -7 falls between -1 and -300: 5, 0, -1, -7, -300.
    ASSERT_EQ(mfcRecSet_read(set, 3, last, 4), 1);
    EXPECT_EQ(last[0], -7);
}

TEST_F(DbTest, EqualKeysKeepIdentifierOrderAcrossChunks)
{
    MD_HANDLE db = mfcDb_create(u"Chunks", kRowFields);
    MD_HANDLE set = mfcRecSet_create(db, nullptr);
    const MD_DB_SORT_KEY byLabel{1, 1};
    MD_HANDLE sorted = mfcRecSet_create(db, &byLabel);
    ASSERT_EQ(mfcRecSet_beginTransaction(sorted), 1);
    // 65 rows with the same label check that ties keep identifier order over a long run of equal
    // keys.
    for (uint32_t i = 0; i < 65; ++i) {
        Row r = row(i, "same");
        ASSERT_EQ(mfcRecSet_insert(sorted, &r, sizeof(r)), 1);
    }
    Row first = row(1000, "aaa");
    ASSERT_EQ(mfcRecSet_insert(sorted, &first, sizeof(first)), 1);
    ASSERT_EQ(mfcRecSet_commit(sorted), 1);
    std::vector<uint32_t> got = numbers(sorted);
    ASSERT_EQ(got.size(), 66u);
    EXPECT_EQ(got[0], 1000u);
    for (uint32_t i = 0; i < 65; ++i)
        EXPECT_EQ(got[i + 1], i);
    // The unsorted set created before the inserts catches up through sync.
    EXPECT_EQ(mfcRecSet_sync(set), 1);
    EXPECT_EQ(mfcRecSet_getCount(set), 66);

    // A second key orders the equal labels by number, descending.
    const MD_DB_SORT_KEY byNumberDown{0, 0};
    ASSERT_EQ(mfcRecSet_reselect(sorted, &byNumberDown), 1);
    got = numbers(sorted);
    // 1000 keeps first place on its label; the 65 ties now run from 64 down to 0.
    EXPECT_EQ(got[0], 1000u);
    EXPECT_EQ(got[1], 64u);
    EXPECT_EQ(got[65], 0u);
}

TEST_F(DbTest, FieldDataCopiesOneFieldInListOrder)
{
    MD_HANDLE db = makeRows("Fields", {30, 10, 20});
    const MD_DB_SORT_KEY byNumber{0, 1};
    MD_HANDLE set = mfcRecSet_create(db, &byNumber);
    // Copies field 0 of every record, in the set's ascending order, into one buffer.
    MD_HANDLE data = mfcFieldData_create(set, 0, 1);
    ASSERT_NE(data, 0u);
    const auto* values = static_cast<const uint32_t*>(mfcFieldData_getBuffer(data));
    EXPECT_EQ(values[0], 10u);
    EXPECT_EQ(values[1], 20u);
    EXPECT_EQ(values[2], 30u);
    // The last argument accepts 1 but not 0 or 2.
    EXPECT_EQ(mfcFieldData_create(set, 0, 2), 0u);
    EXPECT_EQ(mfcFieldData_create(set, 0, 0), 0u);
    EXPECT_EQ(mfcFieldData_create(set, 2, 1), 0u);  // past the field count
    Row r = row(5);
    ASSERT_EQ(mfcDb_addRecord(db, &r, sizeof(r)), 1);
    // The set is synced before the field data is refreshed, and the buffer pointer is fetched
    // again rather than reused.
    ASSERT_EQ(mfcRecSet_sync(set), 1);
    ASSERT_EQ(mfcFieldData_refresh(data), 1);
    values = static_cast<const uint32_t*>(mfcFieldData_getBuffer(data));
    // 5 is now the smallest number and leads the buffer.
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(mfcFieldData_destroy(data), 1);
    // A destroyed handle is refused the second time.
    EXPECT_EQ(mfcFieldData_destroy(data), 0);
}

}  // namespace
