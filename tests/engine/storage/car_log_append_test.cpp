// Growing a card file: the append, its marker, the repair it runs first
// (whose cases are tested with the recovery), and what it leaves alone.

#include "car_log_fixtures.h"

#include "engine/storage/car_log_append.h"
#include "support/log_lines.h"

#include <sys/stat.h>

#include <functional>

using namespace zav::test;

class CarLogAppend : public EngineTest {};

TEST_F(CarLogAppend, AppendAddsRecordsAndRaisesTheCount)
{
    writeFile(host("./data/a.bin"), carLogFile(1, 5, 5));
    const std::string buffer = carLogFile(1, 10, 10);
    ASSERT_EQ(FS_appendCarLogData("./data/a.bin", reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 10, 1),
              0);
    const std::string file = readFile(host("./data/a.bin"));
    EXPECT_EQ(countOf(file), 15u);
    EXPECT_EQ(file.size(), carLogFile(1, 5, 5).size() + buffer.size() - 26);
}

TEST_F(CarLogAppend, AppendToACxcpFileSkipsTheLongHeader)
{
    writeFile(host("./data/c.bin"), carLogFile(2, 1, 1));
    const std::string buffer = carLogFile(2, 3, 3);
    ASSERT_EQ(FS_appendCarLogData("./data/c.bin", reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 2),
              0);
    const std::string file = readFile(host("./data/c.bin"));
    EXPECT_EQ(countOf(file), 4u);
    EXPECT_EQ(file.size(), 154u + 4u * 13u);
}

TEST_F(CarLogAppend, AppendRefusalsLeaveNoHalfWrite)
{
    const std::string buffer = carLogFile(1, 2, 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    EXPECT_EQ(FS_appendCarLogData(nullptr, bytes, 10, 1, 1), -1);
    EXPECT_TRUE(logged("Null pointer access"));
    EXPECT_EQ(FS_appendCarLogData("./data/x.bin", bytes, 0, 1, 1), -1);

    // A file with no records is removed instead of extended.
    writeFile(host("./data/empty.bin"), carLogFile(1, 0, 0));
    EXPECT_EQ(FS_appendCarLogData("./data/empty.bin", bytes, static_cast<int>(buffer.size()), 2, 1), -1);
    EXPECT_FALSE(std::filesystem::exists(host("./data/empty.bin")));
    EXPECT_TRUE(logged("file size is zero"));

    // A full disk: the file stays as it was and the call says so.
    const std::string before = carLogFile(1, 3, 3);
    writeFile(host("./data/full.bin"), before);
    msFile_setWriteGate([](const char*, size_t) { return false; });
    EXPECT_EQ(FS_appendCarLogData("./data/full.bin", bytes, static_cast<int>(buffer.size()), 2, 1), -1);
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(readFile(host("./data/full.bin")), before);
}

// A card file whose last extension was cut (a pull in the middle of it) is
// cut back to its count before it grows again: the records past the count
// are those of the write-out cut, which is retried now and appended whole,
// so none of them is in the file twice.
TEST_F(CarLogAppend, AnAppendCutsOffWhatItsCutExtensionLeftFirst)
{
    const std::string path = "./data/" + carLogName(1, "CAN");
    const std::string marker = path + kCarLogExtendingSuffix;
    writeFile(host(path), carLogFile(1, 5, 8) + std::string(4, '\x08'));
    writeFile(host(marker), "");
    const std::string buffer = carLogFile(1, 3, 3, 0, 5);
    ASSERT_EQ(FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              0);
    const std::string file = readFile(host(path));
    EXPECT_EQ(file, carLogFile(1, 8, 8));
    EXPECT_FALSE(std::filesystem::exists(host(marker)));
    EXPECT_EQ(logCount(path + ": an extension cut while its write-out waits: 43 bytes after its 5 records cut off"), 1);

    // A failed extension leaves the file as it was, and no marker.
    msFile_setWriteGate([](const char*, size_t) { return false; });
    EXPECT_EQ(FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              -1);
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(readFile(host(path)), file);
    EXPECT_FALSE(std::filesystem::exists(host(marker)));

    // A file of another kind under a car log's name is not extended.
    writeFile(host(path), carLogFile(CARLOG_GPS, 5, 8));
    writeFile(host(marker), "");
    EXPECT_EQ(FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              -1);
    EXPECT_EQ(readFile(host(path)), carLogFile(CARLOG_GPS, 5, 8));
    EXPECT_TRUE(logged("its header is not one of a CAN car log: left as it is"));
    EXPECT_TRUE(logged(path + ": its last extension was cut and it could not be repaired: left as it is"));
    // The same without a marker.
    std::filesystem::remove(host(marker));
    EXPECT_EQ(FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              -1);
    EXPECT_EQ(readFile(host(path)), carLogFile(CARLOG_GPS, 5, 8));
    EXPECT_TRUE(logged(path +
                       ": its header is not one of a CAN car log: left as it is; this write-out of type 1 goes into a "
                       "new file"));
    EXPECT_TRUE(everyLineHasItsRow(printedLog()));
}

// A card file is extended only while its name and its marker's hold the
// logger's own files: whatever else stands there (a link to a user's file,
// a FIFO, a folder, a second link) is neither written nor waited on, and the
// type's card file ends, so that the write-out goes into a new file.
TEST_F(CarLogAppend, AnAppendExtendsOnlyTheLoggersOwnFile)
{
    insertSdCard();
    const int64_t saveTime = 0;
    const std::string buffer = carLogFile(1, 3, 3, 0, 8);
    const std::string user = host("./user/notes.bin");
    struct Case {
        const char* what;
        bool onMarker;  // the entry stands under the marker's name, the file is the logger's
        std::function<void(const std::string& hostPath)> lay;
        const char* line;
    };
    const Case cases[] = {
        {"a link to a user's file", false,
         [&](const std::string& at) {
             writeFile(user, carLogFile(1, 5, 5));
             std::filesystem::create_symlink(user, at);
         },
         "a symbolic link, not a file the logger wrote"},
        {"a second link of a user's file", false,
         [&](const std::string& at) {
             writeFile(user, carLogFile(1, 5, 5));
             std::filesystem::create_hard_link(user, at);
         },
         "a file with another link, not a file the logger wrote"},
        {"a FIFO", false, [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
         "a FIFO, not a file the logger wrote"},
        {"a FIFO as its marker", true, [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
         ".extending: a FIFO, not a file the logger wrote"},
        {"a folder as its marker", true, [](const std::string& at) { std::filesystem::create_directories(at); },
         ".extending: a folder, not a file the logger wrote"},
        {"a link as its marker", true,
         [&](const std::string& at) {
             writeFile(user, "a user's text");
             std::filesystem::create_symlink(user, at);
         },
         ".extending: a symbolic link, not a file the logger wrote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(host("./user"));
        FS_clearNameCache();
        clearLog();
        char path[129];
        ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, 0, path, 0), 0);
        std::filesystem::remove_all(host(path));
        std::filesystem::remove_all(host(std::string(path) + kCarLogExtendingSuffix));
        const std::string at = host(std::string(path) + (c.onMarker ? kCarLogExtendingSuffix : ""));
        if (c.onMarker)
            writeFile(host(path), carLogFile(1, 5, 5));
        c.lay(at);
        const std::string before = c.onMarker ? readFile(host(path)) : readFile(user);
        EXPECT_EQ(FS_appendCarLogData(path, reinterpret_cast<const uint8_t*>(buffer.data()),
                                      static_cast<int>(buffer.size()), 3, CARLOG_CAN),
                  -1);
        EXPECT_TRUE(logged(c.line));
        EXPECT_TRUE(logged("left as it is; this write-out of type 1 goes into a new file"));
        EXPECT_EQ(c.onMarker ? readFile(host(path)) : readFile(user), before);
        if (!c.onMarker && std::filesystem::exists(user)) {
            EXPECT_EQ(readFile(user), carLogFile(1, 5, 5));
        }
        // The next write-out of the type goes into a new file.
        char next[129];
        ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, 1, next, 0), 0);
        EXPECT_STRNE(next, path);
    }
}

// A marker a read-only folder will not let go stays beside its file, which
// is cut back and extended (its own mode lets it be written): each refused
// removal is told with the marker's path and the error. Run as a user the
// folder's mode holds.
TEST_F(CarLogAppend, AMarkerTheFolderWillNotLetGoStaysAndIsTold)
{
    const std::string folder = "./data/readonly/";
    const std::string path = folder + carLogName(1, "CAN");
    const std::string marker = path + kCarLogExtendingSuffix;
    writeFile(host(path), carLogFile(1, 5, 8));
    writeFile(host(marker), "");
    ASSERT_EQ(::chmod(host(folder).c_str(), 0555), 0);
    const std::string buffer = carLogFile(1, 3, 3, 0, 5);
    const std::vector<std::string> lines = runAsAUser(host(folder), [&] {
        if (FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                static_cast<int>(buffer.size()), 3, CARLOG_CAN) != 0)
            engLog("the append failed");
    });
    ASSERT_EQ(::chmod(host(folder).c_str(), 0755), 0);
    EXPECT_EQ(readFile(host(path)), carLogFile(1, 8, 8));
    EXPECT_TRUE(std::filesystem::exists(host(marker)));
    const std::string refused = "): " + marker + ": cannot be removed (Permission denied): it stays beside its file";
    // Once after the cut, once after the extension.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return endsWith(line, refused); }), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "the append failed"), 0);
}
