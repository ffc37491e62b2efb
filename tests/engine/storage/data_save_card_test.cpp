// The SD card pulled and put back while the engine writes it: the write-outs
// made meanwhile wait for it, one cut by the pull goes onto it whole, and a
// card file someone changed while it was out is not extended.

#include "data_save_fixtures.h"

#include "support/log_lines.h"
#include "support/stepped_clock.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using namespace zav::test;

TEST_F(Storage, CardPulledMidRunLosesNothing)
{
    insertSdCard();
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    for (int i = 0; i < 5; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    // The card goes: only its mount point stays behind, empty.
    std::filesystem::remove_all(host("/media/mmc-mmcblk1p1"));
    std::filesystem::create_directories(host("/media/mmc-mmcblk1p1"));
    for (int i = 5; i < 12; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    EXPECT_EQ(FS_pendingWriteCount(), 1u);
    EXPECT_TRUE(filesIn(host("/media/mmc-mmcblk1p1"), ".bin").empty());
    // The card comes back: the kept write-out goes to it.
    insertSdCard();
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(recordsIn(filesIn(host("/media/mmc-mmcblk1p1"), ".bin")), 7u);
    EXPECT_EQ(recordsIn(internalFiles()), 12u);
}

namespace {

std::vector<uint32_t> idRange(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

}  // namespace

// The card is pulled and put back; meanwhile the viewer switches the card
// off and on. The write-out made while it was away goes onto it once it is
// back, before the next one: the card's file has no hole.
class CardAway : public CardSwap {
protected:
    void SetUp() override
    {
        CardSwap::SetUp();
        insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        writeOut(1, 5);
    }
    // n records with identifiers first.. and rising ticks, then a write-out.
    static void writeOut(uint32_t first, uint32_t n)
    {
        for (uint32_t id = first; id < first + n; ++id)
            FS_fileWrite(makeRecord(1, 100, 10 * id, 0, id, {1}));
        FS_flushAll();
    }
    // A case of its own: an empty card put in and switched on, storage and
    // the basic policy afresh, and the data-saving task's first pass.
    void startOnAnEmptyCard()
    {
        pull();
        std::filesystem::remove_all(away());
        std::filesystem::create_directories(away());
        insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        FS_resetStorage();
        enginePolicy_set(basicPolicy());
        DataSave_pass();
    }
    // Per card file (in name order) the identifiers of its records, read by
    // the layout (the header count, 11-byte heads, the one-byte payloads
    // written above).
    std::vector<std::vector<uint32_t>> cardRecordIds()
    {
        std::vector<std::vector<uint32_t>> files;
        for (const std::string& file : filesIn(mount(), ".bin")) {
            const std::string bytes = readFile(file);
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
            std::vector<uint32_t> ids;
            for (size_t offset = 26; offset + 12 <= bytes.size(); offset += 12)
                ids.push_back(byteOrder_be32(p + offset + 7));
            EXPECT_EQ(byteOrder_be32(p + 6), ids.size()) << file;
            files.push_back(ids);
        }
        return files;
    }
};

TEST_F(CardAway, TheWriteOutMadeWhileTheCardWasOutReachesItInOrder)
{
    pull();
    writeOut(6, 7);
    EXPECT_EQ(recordsIn(internalFiles()), 12u);
    EXPECT_TRUE(logged("the SD card is away; 7 records of type 1 wait for it"));
    EXPECT_EQ(FS_retryPendingWrites(), 1u);  // still away: it waits
    putBack();
    writeOut(13, 4);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 16)}));
    EXPECT_EQ(recordsIn(internalFiles()), 16u);
}

// A count of one record reads as one: the waiting and the missing lines.
TEST_F(CardAway, AWriteOutOfOneRecordIsToldInTheSingular)
{
    pull();
    writeOut(6, 1);
    EXPECT_EQ(logCount("): the SD card is away; 1 record of type 1 waits for it"), 1);
    putBackSwitchedOff();
    writeOut(7, 1);
    EXPECT_EQ(logCount("): the SD card is not switched on; 1 record of type 1 waits for it"), 1);
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    writeOut(8, 1);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    // Switched off while in: the write-out made then is missed.
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);
    writeOut(9, 1);
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    writeOut(10, 1);
    EXPECT_EQ(logCount("): the SD card misses 1 record of type 1 (the card is switched off)"), 1);
    EXPECT_EQ(logCount(" records of type"), 0);
}

TEST_F(CardAway, ACardSwitchedOffWhileInEndsItsFile)
{
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);
    writeOut(6, 7);
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    writeOut(13, 4);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_TRUE(logged("the SD card misses 7 records of type 1 (the card is switched off)"));
    EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 5), idRange(13, 16)}));
}

TEST_F(CardAway, AWriteOutWhoseInternalCopyIsGoneEndsTheCardFile)
{
    pull();
    writeOut(6, 7);
    for (const std::string& file : internalFiles())
        if (countOf(readFile(file)) == 7u)
            std::filesystem::remove(file);
    putBack();
    writeOut(13, 4);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_TRUE(logged("the SD card misses 7 records of type 1 (its internal copy is gone)"));
    EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 5), idRange(13, 16)}));
}

namespace {

// The card pulled in the middle of a write-out, at its first write to the
// card (a write gate sees every write before it is made): the card's folder
// moves to the card's place, as a pull does on a desktop. Then the write
// goes on, through the file already open, into the card that is away
// (the temporary of a new file is written whole, its rename into place finds
// no folder), or the card refuses it (an extension: the file goes back to
// its old length through the open file, and the marker, removed by its
// name, stays beside it on the card).
struct CardPullAtWrite {
    std::string mount;  // host paths
    std::string away;
    bool armed = false;
    bool refuse = false;
};
CardPullAtWrite g_pullAtWrite;

bool pullAtCardWrite(const char* path, size_t)
{
    if (!g_pullAtWrite.armed || !std::strstr(path, "/media/mmc-mmcblk1p1/"))
        return true;
    g_pullAtWrite.armed = false;
    std::filesystem::rename(g_pullAtWrite.mount, g_pullAtWrite.away);
    return !g_pullAtWrite.refuse;
}

}  // namespace

// A card pulled in the middle of a write-out: the write-out waits, and once
// the card is back it goes onto it whole, once. What the cut left on the
// card (a new file's temporary, or records past an extended file's count
// beside its marker) is never kept beside it: the card file reads back in
// time order with every record once.
class CardPulledMidWriteOut : public CardAway {
protected:
    void SetUp() override { CardSwap::SetUp(); }  // each case begins with empty storage
    // Empty storage, the card in and switched on, the pull armed.
    void fresh()
    {
        for (const std::string& folder : {host("./data"), mount(), away()})
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(host("./data"));
        FS_resetStorage();
        enginePolicy_set(basicPolicy());
        insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        DataSave_pass();
        clearLog();
        g_pullAtWrite = CardPullAtWrite{mount(), away()};
        msFile_setWriteGate(pullAtCardWrite);
    }
    // The bytes of the internal file that holds n records.
    std::string internalCopyOf(uint32_t n)
    {
        for (const std::string& file : internalFiles())
            if (countOf(readFile(file)) == n)
                return readFile(file);
        ADD_FAILURE() << "no internal file of " << n << " records";
        return {};
    }
};

TEST_F(CardPulledMidWriteOut, TheWriteOutGoesOntoTheCardWholeOnceItIsBack)
{
    const struct {
        const char* name;
        bool extension;  // the write-out cut extends the card's file, else it begins it
        bool seenAway;   // a pass saw the card away, so the next one recovers the card put back
    } cases[] = {
        {"a new file's temporary written whole, a pass saw the card away", false, true},
        {"a new file's temporary written whole, the card back before a pass", false, false},
        {"an extension cut after 3 of its 7 records, a pass saw the card away", true, true},
        {"an extension cut after 3 of its 7 records, the card back before a pass", true, false},
    };
    constexpr uint32_t kCut = 7;  // records of the write-out cut
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const uint32_t first = c.extension ? 6 : 1;
        if (c.extension)
            writeOut(1, 5);
        g_pullAtWrite.armed = true;
        g_pullAtWrite.refuse = c.extension;
        writeOut(first, kCut);
        ASSERT_FALSE(g_pullAtWrite.armed) << "the card was pulled at the write-out";
        EXPECT_EQ(FS_pendingWriteCount(), 1u);
        if (c.extension) {
            // On the device the card may have taken some of the records
            // before it went, not the raised count: they stand past the
            // count, the marker beside the file.
            const std::vector<std::string> onCard = filesIn(away(), ".bin");
            ASSERT_EQ(onCard.size(), 1u);
            ASSERT_TRUE(std::filesystem::exists(onCard[0] + kCarLogExtendingSuffix));
            std::ofstream(onCard[0], std::ios::binary | std::ios::app) << internalCopyOf(kCut).substr(26, 3 * 12);
        } else {
            ASSERT_EQ(filesIn(away(), ".part").size(), 1u);
        }
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);  // the viewer sees the card away
        if (c.seenAway)
            DataSave_pass();
        putBack();
        g_fakeNow += kRetryFirstPauseMs;
        DataSave_pass();
        writeOut(first + kCut, 4);
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, first + kCut + 3)}));
        EXPECT_EQ(carLogErrors(readCarLogs(filesIn(mount(), ".bin"), {})), "");
        EXPECT_TRUE(filesIn(mount(), ".part").empty());
        EXPECT_TRUE(filesIn(mount(), kCarLogExtendingSuffix).empty());
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        EXPECT_FALSE(logged("put in place"));
        if (c.extension) {
            EXPECT_EQ(logCount(": an extension cut while its write-out waits: 36 bytes after its 5 records cut off"),
                      1);
        } else if (c.seenAway) {
            EXPECT_EQ(logCount(".part: a new file cut before its rename while its write-out waits: removed (the "
                               "write-out writes it whole)"),
                      1);
        }
    }
}

// A card file someone changed while the card was out (lengthened by a
// writer of their own, cut short, its count or its last record rewritten in
// place, or replaced by a copy of another car log of the run cut to its
// length): the logger writes nothing after bytes it did not write. The file
// stays as it is, one line says why, and the write-out goes into a new file
// at once; the card misses nothing. A file left as it was is extended, also
// when the engine stopped and started again while the card was out.
TEST_F(CardAway, ACardFileChangedWhileOutIsLeftAsItIsAndTheWriteOutBeginsANewFile)
{
    const std::string changedWhileOut = ": changed while the card was out";
    const std::string header = ": its header is not the one the logger wrote" + changedWhileOut;
    const std::string lastRecord = ": its last record is not the one the logger wrote" + changedWhileOut;
    const auto setCount = [](std::string& bytes, uint32_t count) {
        byteOrder_putBe32(reinterpret_cast<uint8_t*>(bytes.data()) + 6, count);
    };
    // Another car log of this run's CAN records, from the identifier first
    // on, as the logger writes them (the card file's header, whose count
    // says count), cut to the card file's length.
    const auto otherCarLog = [&](std::string& bytes, uint32_t count, uint32_t first) {
        const size_t length = bytes.size();
        bytes.resize(26);
        setCount(bytes, count);
        for (uint32_t id = first; bytes.size() < length; ++id) {
            S_CANDATA_BASE* record = makeRecord(1, 100, 10 * id, 0, id, {1});
            std::string encoded(static_cast<size_t>(FS_encodedSize(1)), '\0');
            FS_encodeRecord(reinterpret_cast<uint8_t*>(encoded.data()), record);
            FS_freeRecord(record);
            bytes += encoded;
        }
        bytes.resize(length);
    };
    const struct {
        const char* name;
        std::function<void(std::string& bytes)> change;  // the card file's bytes, while the card is out
        bool restart;                                    // the engine stops and starts again while it is out
        std::string line;                                // empty: left as it was, and extended
    } cases[] = {
        {"5,000 bytes added", [](std::string& bytes) { bytes += std::string(5000, 'x'); }, false,
         ": 5086 bytes long, not the 86 the logger left it at" + changedWhileOut},
        {"its last record cut off", [](std::string& bytes) { bytes.resize(bytes.size() - 12); }, false,
         ": 74 bytes long, not the 86 the logger left it at" + changedWhileOut},
        {"its record count raised in place", [&](std::string& bytes) { setCount(bytes, 6); }, false, header},
        {"its last record rewritten in place", [](std::string& bytes) { bytes.back() = '\x7F'; }, false, lastRecord},
        {"a copy of another car log of the run, cut to its length",
         [&](std::string& bytes) { otherCarLog(bytes, 7, 6); }, false, header},
        {"that copy with its count set to the records it holds", [&](std::string& bytes) { otherCarLog(bytes, 5, 6); },
         false, lastRecord},
        {"its record count raised, the engine restarted meanwhile", [&](std::string& bytes) { setCount(bytes, 6); },
         true, header},
        {"left as it was", nullptr, false, ""},
        {"left as it was, the engine restarted meanwhile", nullptr, true, ""},
    };
    QByteArray printed;  // every line, for the lines' page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A card of five records, in a file of its own.
        startOnAnEmptyCard();
        writeOut(1, 5);
        clearLog();
        ASSERT_EQ(filesIn(mount(), ".bin").size(), 1u);
        const std::string name = filesIn(mount(), ".bin")[0].substr(mount().size());
        pull();
        const std::string file = away() + name;
        std::string bytes = readFile(file);
        ASSERT_EQ(bytes.size(), 86u);
        if (c.change) {
            c.change(bytes);
            writeFile(file, bytes);
        }
        if (c.restart) {
            DataSave_requestStop();
            DataSaveTask(nullptr);
            DataSave_clearStop();
        }
        putBack();
        DataSave_pass();  // the card put in is recovered: the change is not a cut's
        writeOut(6, 7);
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        printed += printedLog();
        if (c.line.empty()) {
            EXPECT_FALSE(logged("left as it is"));
            EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 12)}));
            continue;
        }
        EXPECT_EQ(readFile(mount() + name), bytes);
        EXPECT_EQ(logCount(c.line + ": left as it is; this write-out of type 1 goes into a new file"), 1);
        const std::vector<std::string> files = filesIn(mount(), ".bin");
        EXPECT_EQ(files.size(), 2u);
        if (files.size() != 2u)
            continue;
        EXPECT_EQ(carLogErrors(readCarLogs({files[1]}, {})), "");
        const std::string fresh = readFile(files[1]);
        EXPECT_EQ(countOf(fresh), 7u);
        EXPECT_EQ(byteOrder_be32(reinterpret_cast<const uint8_t*>(fresh.data()) + 26 + 7), 6u);
    }
    EXPECT_TRUE(everyLineHasItsRow(printed));
}

namespace {

// The local clock of the card tests that name files and folders: one
// second of one day, so that no new day's folder comes in between.
std::shared_ptr<SteppedClock> oneSecondOfOneDay()
{
    return std::make_shared<SteppedClock>(int64_t{1797000000} * 1000000, 0);
}

}  // namespace

// A card file the logger was extending that is gone at its type's next
// write-out (removed, or renamed, at a PC while the card was out, or on the
// desktop while it is in): it is not written anew under its name, where a
// file of the later records alone would pass for the one the user took
// away. One line says so, and where the card was, and the write-out begins
// a new file, which the type's next write-outs extend; a renamed file stays
// as it is. The card misses nothing.
TEST_F(CardAway, ACardFileGoneIsToldAndTheWriteOutBeginsANewFile)
{
    ScopedDeviceClock clock(oneSecondOfOneDay());
    const struct {
        const char* name;
        const char* renamedTo;  // null: removed
        bool out;               // the card is pulled and put back meanwhile
        bool restart;           // the engine stops and starts again while the card is out
    } cases[] = {
        {"removed while the card was out", nullptr, true, false},
        {"renamed while the card was out", "trip-to-the-coast.bin", true, false},
        {"removed while the card was out, the engine restarted meanwhile", nullptr, true, true},
        {"removed while the card is in", nullptr, false, false},
        {"renamed while the card is in", "trip-to-the-coast.bin", false, false},
    };
    QByteArray printed;  // every line, for the lines' page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A card of five records, in a file of its own.
        startOnAnEmptyCard();
        writeOut(1, 5);
        clearLog();
        ASSERT_EQ(filesIn(mount(), ".bin").size(), 1u);
        const std::string name = filesIn(mount(), ".bin")[0].substr(mount().size());
        const std::string folder = std::filesystem::path(name).parent_path().string();
        if (c.out)
            pull();
        const std::string card = c.out ? away() : mount();
        const std::string bytes = readFile(card + name);
        if (c.renamedTo)
            std::filesystem::rename(card + name, card + folder + "/" + c.renamedTo);
        else
            std::filesystem::remove(card + name);
        if (c.restart) {
            DataSave_requestStop();
            DataSaveTask(nullptr);
            DataSave_clearStop();
        }
        if (c.out)
            putBack();
        DataSave_pass();
        writeOut(6, 7);
        writeOut(13, 2);
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        printed += printedLog();
        EXPECT_EQ(logCount(name + ": gone: removed or renamed while the card was " + (c.out ? "out" : "in") +
                           "; this write-out of type 1 begins a new file"),
                  1);
        EXPECT_EQ(logCount(": gone"), 1);
        EXPECT_FALSE(std::filesystem::exists(mount() + name)) << "written anew under the name of the file gone";
        std::vector<std::string> written = filesIn(mount(), ".bin");
        if (c.renamedTo) {
            const std::string renamed = mount() + folder + "/" + c.renamedTo;
            EXPECT_EQ(readFile(renamed), bytes);
            written.erase(std::remove(written.begin(), written.end(), renamed), written.end());
        }
        ASSERT_EQ(written.size(), 1u) << "one new file for the type";
        EXPECT_EQ(carLogErrors(readCarLogs(written, {})), "");
        const std::string fresh = readFile(written[0]);
        ASSERT_EQ(fresh.size(), 26u + 9u * 12u);
        EXPECT_EQ(countOf(fresh), 9u);
        std::vector<uint32_t> ids;
        for (size_t offset = 26; offset < fresh.size(); offset += 12)
            ids.push_back(byteOrder_be32(reinterpret_cast<const uint8_t*>(fresh.data()) + offset + 7));
        EXPECT_EQ(ids, idRange(6, 14));
    }
    EXPECT_TRUE(everyLineHasItsRow(printed));
}

// The day's folder gone at the next write-out (removed, or renamed, at a PC
// while the card was out, or on the desktop while it is in), with the card
// files of two types the logger was extending in it: one line tells it, and
// where the card was, not one per type or file, and each type's write-out
// begins a new file in the day's folder, made anew, also when an extension
// module's write-out (whose files the logger does not extend) made it. A
// renamed folder stays as it is. The card misses nothing.
TEST_F(CardAway, ADateFolderGoneIsToldOnceAndEveryTypeBeginsANewFile)
{
    ScopedDeviceClock clock(oneSecondOfOneDay());
    const struct {
        const char* name;
        const char* renamedTo;  // null: removed
        bool extensionFirst;    // an extension module's write-out makes the folder again
        bool out;               // the card is pulled and put back meanwhile
    } cases[] = {
        {"removed while the card was out", nullptr, false, true},
        {"renamed while the card was out", "trip-to-the-coast", false, true},
        {"removed while the card was out, an extension module's write-out first", nullptr, true, true},
        {"removed while the card is in", nullptr, false, false},
        {"renamed while the card is in", "trip-to-the-coast", false, false},
    };
    // One record of an extension module (type OUT), written out alone.
    const auto writeOutExtension = [] {
        auto* chunk = static_cast<EXT_DATA_s*>(std::calloc(1, sizeof(EXT_DATA_s)));
        chunk->moduleId = 7;
        chunk->dataType = CARLOG_OUT;
        std::memcpy(chunk->serial, "EXTSERIAL01", 11);
        chunk->baseTime = 100;
        chunk->recordCount = 1;
        chunk->length = 13;
        chunk->data = static_cast<uint8_t*>(std::calloc(1, chunk->length));
        chunk->data[0] = 2;
        FS_bufferedExtMgr(chunk);
        FS_saveAllCarLogs(0);
    };
    const auto writeOutTwoTypes = [](uint32_t first, uint32_t n) {
        for (uint32_t id = first; id < first + n; ++id)
            for (int type : {CARLOG_CAN, CARLOG_GPS})
                FS_fileWrite(makeRecord(type, 100, 10 * id, 0, id, {1}));
        FS_flushAll();
    };
    QByteArray printed;  // every line, for the lines' page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A card of five records of each type, in a file each.
        startOnAnEmptyCard();
        writeOutTwoTypes(1, 5);
        clearLog();
        const std::vector<std::string> before = filesIn(mount(), ".bin");
        ASSERT_EQ(before.size(), 2u);
        const std::string folder = std::filesystem::path(before[0]).parent_path().string().substr(mount().size());
        if (c.out)
            pull();
        const std::string card = c.out ? away() : mount();
        std::vector<std::string> bytes;
        for (const std::string& file : before)
            bytes.push_back(readFile(card + file.substr(mount().size())));
        const std::string movedTo = std::filesystem::path(folder).parent_path().string() + "/" +
                                    (c.renamedTo ? c.renamedTo : "");
        if (c.renamedTo)
            std::filesystem::rename(card + folder, card + movedTo);
        else
            std::filesystem::remove_all(card + folder);
        if (c.out)
            putBack();
        DataSave_pass();
        if (c.extensionFirst)
            writeOutExtension();
        writeOutTwoTypes(6, 7);
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        printed += printedLog();
        EXPECT_EQ(logCount(folder +
                           ": gone with 2 card files the logger was extending: removed or renamed while "
                           "the card was " +
                           (c.out ? "out" : "in") + "; every type's write-out begins a new file"),
                  1);
        EXPECT_EQ(logCount(": gone"), 1);
        if (c.renamedTo) {
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(readFile(mount() + movedTo + "/" + std::filesystem::path(before[i]).filename().string()),
                          bytes[i]);
        }
        // The day's folder holds a new file per type, of the later records.
        EXPECT_EQ(filesIn(mount() + folder, "_OUT.bin").size(), c.extensionFirst ? 1u : 0u);
        std::vector<std::string> fresh = filesIn(mount() + folder, "_CAN.bin");
        for (const std::string& file : filesIn(mount() + folder, "_GPS.bin"))
            fresh.push_back(file);
        ASSERT_EQ(fresh.size(), 2u);
        EXPECT_EQ(carLogErrors(readCarLogs(fresh, {})), "");
        std::vector<int> types;
        for (const std::string& file : fresh) {
            EXPECT_EQ(std::find(before.begin(), before.end(), file), before.end()) << file << " written anew";
            const std::string written = readFile(file);
            ASSERT_EQ(written.size(), 26u + 7u * 12u);
            EXPECT_EQ(countOf(written), 7u);
            EXPECT_EQ(byteOrder_be32(reinterpret_cast<const uint8_t*>(written.data()) + 26 + 7), 6u);
            types.push_back(static_cast<uint8_t>(written[25]));
        }
        std::sort(types.begin(), types.end());
        EXPECT_EQ(types, (std::vector<int>{CARLOG_CAN, CARLOG_GPS}));
    }
    EXPECT_TRUE(everyLineHasItsRow(printed));
}
