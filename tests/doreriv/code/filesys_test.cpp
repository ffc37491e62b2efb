/*
 * Tests the framework's file layer through its mfcFile_* calls on the real host folders that
 * DriveTest sets up. Results are checked against direct host reads, mfcKernel_getLastError codes
 * and the last log line. Case tables cover path resolution and name splitting. The other tests
 * follow one operation through success and refusal and check that a refused call leaves host files
 * as they were. Subclasses add a second drive on its own device, a small tmpfs mount over drive D,
 * and two running applications so per-process current folders and open files can be compared.
 */
#include "drive_fixture.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcprocess.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

std::u16string fullPath(const std::u16string& path)
{
    // sizeof gives the buffer's size in bytes, kFilePathUnits times the unit size, and every
    // buffer below is passed to mfcFile calls this way.
    MD_WCHAR buf[kFilePathUnits];
    if (!mfcFile_getFullPath(path.c_str(), buf, sizeof(buf)))
        return u"<fails>";
    return buf;
}

std::string readAll(MD_FILE* f)
{
    std::string out;
    char block[64];
    int32_t n;
    // Both 0 and -1 end the loop, so a read error looks like the end of the file here.
    while ((n = mfcFile_read(f, block, sizeof(block))) > 0)
        out.append(block, static_cast<size_t>(n));
    return out;
}

using FileSysTest = DriveTest;

TEST_F(FileSysTest, PathResolutionTable)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/DB"), 1);
    struct Case {
        const char16_t* currentDir;  // changed to first (null: stays at the root)
        const char16_t* path;
        const char16_t* expected;  // "<fails>" when resolution is refused
    };
    const std::u16string longPath = u"/" + std::u16string(1100, u'x');
    // Each case resolves against the folder made current just before it. For example,
    // "C:/a/./b/../c.txt" drops "." and cancels "b/.." to give C:/a/c.txt, while ".." above the
    // root is refused rather than clamped. Folders other than C:/DB need not exist for resolution.
    const Case kCases[] = {
        {nullptr, u"C:/a/./b/../c.txt", u"C:/a/c.txt"},
        {nullptr, u"C:/..", u"<fails>"},
        {nullptr, u"C:/a/../..", u"<fails>"},
        {u"C:/DB", u"x.txt", u"C:/DB/x.txt"},
        {u"C:/DB", u"..", u"C:/"},
        {u"C:/DB", u"../../x", u"<fails>"},
        {u"C:/DB", u"/x", u"C:/x"},
        {nullptr, u"c:/x", u"C:/x"},
        {nullptr, u"C:", u"C:"},
        {nullptr, u"/a//b", u"C:/a/"},
        {nullptr, u"/a/b/", u"C:/a/b/"},
        {nullptr, u"Q:/x", u"C:/Q:/x"},  // not a drive: a relative name
        {nullptr, longPath.c_str(), u"<fails>"},
    };
    for (const Case& c : kCases) {
        // Setting the folder on every case keeps the result independent of the order of the cases.
        if (c.currentDir)
            ASSERT_EQ(mfcFile_changeDir(c.currentDir), 1);
        else
            ASSERT_EQ(mfcFile_changeDir(u"C:/"), 1);
        EXPECT_EQ(fullPath(c.path), std::u16string(c.expected)) << narrow(c.path);
    }
    EXPECT_EQ(mfcFile_changeDir(u"C:/missing"), 0);
}

TEST_F(FileSysTest, CreatedFileHoldsFfBytesAndStartsAtZero)
{
    // The last argument sets the created length: 5 bytes of 0xFF, of which the write replaces the
    // first two.
    MD_FILE* f = mfcFile_create(u"C:/new.bin", 0, 5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mfcFile_tell(f), 0);
    EXPECT_EQ(mfcFile_write(f, "ab", 2), 2);
    EXPECT_EQ(mfcFile_flush(f), 1);
    EXPECT_EQ(mfcFile_close(f), 1);
    EXPECT_EQ(readHost("new.bin"), std::string("ab\xFF\xFF\xFF"));

    // Creating a name that already exists is refused and leaves the earlier content in place.
    EXPECT_EQ(mfcFile_create(u"C:/new.bin", 0, 0), nullptr);
    EXPECT_NE(lastLog().find("Could not create file"), std::string::npos);
    EXPECT_EQ(readHost("new.bin"), std::string("ab\xFF\xFF\xFF"));
}

TEST_F(FileSysTest, ReadOnlyModeRefusesEveryChange)
{
    writeHost("data.txt", "keep");
    MD_FILE* f = mfcFile_open(u"C:/data.txt", kFileModeRead);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mfcFile_write(f, "x", 1), -1);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_ERROR));
    EXPECT_EQ(mfcFile_flush(f), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_ERROR));
    EXPECT_EQ(mfcFile_truncate(f, 0), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_ERROR));
    // readAll starts at the current position, so getting all of "keep" shows that the refused
    // write, flush and truncate left the position at 0.
    EXPECT_EQ(readAll(f), "keep");
    EXPECT_EQ(mfcFile_seek(f, -1, 0), -1);  // a negative position is refused
    EXPECT_EQ(mfcFile_close(f), 1);
    EXPECT_EQ(readHost("data.txt"), "keep");
}

TEST_F(FileSysTest, EachModeRefusesTheOtherOperationsByName)
{
    writeHost("data.txt", "keep");
    char buf[4] = {};
    const struct {
        int32_t mode;
        const char* text;
        std::function<bool(MD_FILE*)> refused;
    } cases[] = {
        {kFileModeRead, "Write operation is not allowed", [](MD_FILE* f) { return mfcFile_write(f, "x", 1) == -1; }},
        {kFileModeRead, "Flush operation is not allowed", [](MD_FILE* f) { return mfcFile_flush(f) == 0; }},
        {kFileModeRead, "Truncate operation is not allowed", [](MD_FILE* f) { return mfcFile_truncate(f, 0) == 0; }},
        {kFileModeWrite, "Read operation is not allowed", [&buf](MD_FILE* f) { return mfcFile_read(f, buf, 4) == -1; }},
    };
    // Each case opens a fresh handle so one refusal cannot affect the next. The read lambda
    // captures buf by reference, and buf outlives the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MD_FILE* f = mfcFile_open(u"C:/data.txt", c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(c.refused(f));
        EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_ERROR));
        // The log names the refused operation, so each mode's refusal can be told apart.
        EXPECT_NE(lastLog().find(c.text), std::string::npos);
        EXPECT_EQ(mfcFile_close(f), 1);
    }
    EXPECT_EQ(readHost("data.txt"), "keep");
}

TEST_F(FileSysTest, HandlesAreCheckedNotTrusted)
{
    writeHost("a.txt", "a");
    MD_FILE* f = mfcFile_open(u"C:/a.txt", kFileModeRead);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(mfcFile_close(f), 1);

    char made[4096] = {};
    // There are three kinds of bad handle: one already closed, a zero-filled block the framework
    // never returned, and null. Each must be detected, not used.
    MD_FILE* const bogus[] = {f, reinterpret_cast<MD_FILE*>(made), nullptr};
    for (MD_FILE* h : bogus) {
        char buf[4];
        EXPECT_EQ(mfcFile_read(h, buf, 1), -1);
        EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_INVALID_HANDLE));
        // Closing an already-closed handle fails instead of acting a second time.
        EXPECT_EQ(mfcFile_close(h), 0);
        EXPECT_NE(lastLog().find("Invalid file handle"), std::string::npos);
    }

    MD_DIR* d = mfcFile_openDir(u"C:/");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(mfcFile_closeDir(d), 1);
    MD_DIR_ENTRY entry{};
    // A closed directory handle is rejected in the same way.
    EXPECT_EQ(mfcFile_readDir(d, &entry, 1), -1);
    EXPECT_EQ(mfcFile_closeDir(reinterpret_cast<MD_DIR*>(made)), 0);
    EXPECT_NE(lastLog().find("Invalid dir handle"), std::string::npos);
}

TEST_F(FileSysTest, OpenFilesCannotBeRemovedRenamedOrResized)
{
    writeHost("log.txt", "0123456789");
    MD_FILE* f = mfcFile_open(u"C:/log.txt", kFileModeReadWrite);
    ASSERT_NE(f, nullptr);
    int32_t mode = 0;
    // The lookup ignores case, so "c:/LOG.TXT" finds the file opened as "C:/log.txt", and it
    // reports the open mode.
    EXPECT_EQ(mfcFile_isOpen(u"c:/LOG.TXT", &mode), 1);
    EXPECT_EQ(mode, kFileModeReadWrite);

    // While the handle is open, remove, move and resize each fail with MISMATCH_INFO and leave the
    // host file unchanged.
    EXPECT_EQ(mfcFile_remove(u"C:/log.txt"), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_MISMATCH_INFO));
    EXPECT_EQ(mfcFile_move(u"C:/log.txt", u"C:/other.txt"), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_MISMATCH_INFO));
    EXPECT_EQ(mfcFile_resize(u"C:/log.txt", 2), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_MISMATCH_INFO));
    EXPECT_EQ(readHost("log.txt"), "0123456789");
    EXPECT_FALSE(existsHost("other.txt"));

    ASSERT_EQ(mfcFile_close(f), 1);
    EXPECT_EQ(mfcFile_isOpen(u"C:/log.txt", nullptr), 0);
    // Once the file is closed, resizing to 2 cuts the ten bytes down to "01".
    EXPECT_EQ(mfcFile_resize(u"C:/log.txt", 2), 1);
    EXPECT_EQ(readHost("log.txt"), "01");
    EXPECT_EQ(mfcFile_remove(u"C:/log.txt"), 1);
    EXPECT_FALSE(existsHost("log.txt"));
}

TEST_F(FileSysTest, MoveRenamesAndNeverReplacesATarget)
{
    writeHost("a.txt", "alpha");
    writeHost("b.txt", "beta");
    struct stat before {};
    ASSERT_EQ(::stat(host("a.txt").c_str(), &before), 0);

    // An existing target makes the move fail, and both files keep their content.
    EXPECT_EQ(mfcFile_move(u"C:/a.txt", u"C:/b.txt"), 0);
    EXPECT_EQ(readHost("a.txt"), "alpha");
    EXPECT_EQ(readHost("b.txt"), "beta");

    EXPECT_EQ(mfcFile_move(u"C:/a.txt", u"C:/c.txt"), 1);
    struct stat after {};
    ASSERT_EQ(::stat(host("c.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // a rename, not a copy
    EXPECT_FALSE(existsHost("a.txt"));

    // Copy follows the same rule: an existing target is refused, and a new name gets the content.
    EXPECT_EQ(mfcFile_copy(u"C:/c.txt", u"C:/b.txt"), 0);
    EXPECT_EQ(readHost("b.txt"), "beta");
    EXPECT_EQ(mfcFile_copy(u"C:/c.txt", u"C:/d.txt"), 1);
    EXPECT_EQ(readHost("d.txt"), "alpha");
}

TEST_F(FileSysTest, NamesAndExtensions)
{
    struct Case {
        const char16_t* path;
        const char16_t* name;  // copied name without extension
        const char16_t* ext;   // null: no extension
    };
    const Case kCases[] = {
        {u"C:/DB/x.razo", u"x", u"razo"},
        {u"C:/dir.old/file", u"file", nullptr},
        {u"C:name.tar.gz", u"name.tar", u"gz"},
        {u"plain", u"plain", nullptr},
    };
    for (const Case& c : kCases) {
        MD_WCHAR buf[64];
        // The name drops the folder part and only the last extension. So "name.tar.gz" gives
        // "name.tar", and the dot in "dir.old" is not taken as an extension.
        ASSERT_NE(mfcFile_getName(c.path, buf, sizeof(buf)), nullptr);
        EXPECT_EQ(std::u16string(buf), std::u16string(c.name));
        const MD_WCHAR* ext = mfcFile_getExt(c.path, buf, sizeof(buf));
        if (c.ext) {
            ASSERT_NE(ext, nullptr);
            EXPECT_EQ(std::u16string(buf), std::u16string(c.ext));
        } else {
            // A path with no extension returns null with MD_ERR_NONE, which tells it apart from a
            // failed call.
            EXPECT_EQ(ext, nullptr);
            EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_NONE));
        }
    }
    MD_WCHAR tiny[3];
    // Three units cannot hold "xyz" and its terminator, so the call fails with OVERFLOW instead of
    // truncating.
    EXPECT_EQ(mfcFile_getName(u"C:/DB/xyz.razo", tiny, sizeof(tiny)), nullptr);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_OVERFLOW));
}

TEST_F(FileSysTest, DirectoryReadSkipsDotEntriesAndDriveFacts)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/d"), 1);
    ASSERT_EQ(mfcFile_makeDir(u"C:/d/sub"), 1);
    writeHost("d/f1", "1");
    writeHost("d/f2", "22");
    MD_DIR* d = mfcFile_openDir(u"C:/d");
    ASSERT_NE(d, nullptr);
    std::set<std::string> seen;
    MD_DIR_ENTRY entries[8];
    // Entries arrive in batches of up to 8 until readDir returns 0 or -1. A trailing slash marks
    // folders, so the set records kinds as well as names.
    for (int32_t n; (n = mfcFile_readDir(d, entries, 8)) > 0;)
        for (int32_t i = 0; i < n; ++i)
            seen.insert(narrow(entries[i].info.szName) + (entries[i].nKind == kElemDirectory ? "/" : ""));
    EXPECT_EQ(mfcFile_closeDir(d), 1);
    // The "." and ".." entries never appear, and the counts agree: two files and one folder.
    EXPECT_EQ(seen, (std::set<std::string>{"sub/", "f1", "f2"}));
    EXPECT_EQ(mfcFile_countFiles(u"C:/d"), 2);
    EXPECT_EQ(mfcFile_countDirs(u"C:/d"), 1);

    int32_t unit = -1;
    // 4194304 matches the 0x400000 that the fake port layer puts in each drive's info.
    EXPECT_EQ(mfcFile_getDriveSpace(u"C:", 0, &unit), 4194304);
    EXPECT_EQ(unit, 1);
    writeHost("big", std::string(3000, 'b'));
    // A drive named without its colon is accepted too.
    EXPECT_EQ(mfcFile_getDriveSpace(u"C", 3, &unit), 2);  // 3000 / 1024, the small files count 0
    // The figure for 1 equals the figure for 0 minus the figure for 3: 4194304 - 2.
    EXPECT_EQ(mfcFile_getDriveSpace(u"C:", 1, &unit), 4194304 - 2);

    MD_DIR_ENTRY info{};
    ASSERT_EQ(mfcFile_getInfo(u"C:", &info), 1);
    EXPECT_EQ(info.nKind, kElemDrive);
    EXPECT_EQ(info.info.nAttributes, kFileAttrDrive);
    // For a drive, nTime2 carries the same 4194304 figure.
    EXPECT_EQ(info.info.nTime2, 4194304u);
    ASSERT_EQ(mfcFile_getInfo(u"C:/d/f2", &info), 1);
    EXPECT_EQ(info.nKind, kElemFile);
    EXPECT_EQ(info.info.nSize, 2u);
    EXPECT_EQ(narrow(info.info.szName), "f2");
}

int32_t g_stopOnCall;
std::vector<int32_t> g_progressCalls;
// Records each count and returns 0, asking to stop, when the count equals g_stopOnCall. -1 matches
// none of the counts seen, which start at 1.
int32_t recordProgress(int32_t count)
{
    g_progressCalls.push_back(count);
    return count == g_stopOnCall ? 0 : 1;
}

TEST_F(FileSysTest, RemoveDirDeletesTheTreeAndStopsWhenAsked)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/t"), 1);
    ASSERT_EQ(mfcFile_makeDir(u"C:/t/inner"), 1);
    for (const char* name : {"t/1", "t/2", "t/3", "t/4", "t/inner/5"})
        writeHost(name, name);

    g_stopOnCall = 3;
    g_progressCalls.clear();
    // Stopping on the third call makes removeDir return 0 with MD_ERR_WARNING and leave the folder
    // in place.
    EXPECT_EQ(mfcFile_removeDir(u"C:/t", recordProgress), 0);
    EXPECT_EQ(g_progressCalls, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_NE(lastLog().find("Stopped by the App."), std::string::npos);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_WARNING));
    EXPECT_TRUE(existsHost("t"));

    g_stopOnCall = -1;
    // With no stop requested, whatever the first run left of the tree is removed whole.
    EXPECT_EQ(mfcFile_removeDir(u"C:/t", recordProgress), 1);
    EXPECT_FALSE(existsHost("t"));
}

TEST_F(FileSysTest, TheDriveRootIsNeverRemoved)
{
    writeHost("precious", "p");
    // Four spellings of the root. "C:/sub/.." resolves to it even though sub does not exist, and
    // removeDir and moveDir refuse every one.
    for (const char16_t* path : {u"C:/", u"C:", u"/", u"C:/sub/.."}) {
        EXPECT_EQ(mfcFile_removeDir(path, nullptr), 0) << narrow(path);
        EXPECT_EQ(mfcFile_moveDir(path, u"C:/elsewhere", nullptr), 0) << narrow(path);
    }
    EXPECT_EQ(readHost("precious"), "p");
}

TEST_F(FileSysTest, CopyDirRefusesItsOwnSubfolderAndCopiesIntoAnExistingFolder)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/src"), 1);
    ASSERT_EQ(mfcFile_makeDir(u"C:/src/deep"), 1);
    writeHost("src/a", "A");
    writeHost("src/deep/b", "B");
    // A destination inside the source is refused with its own log message.
    EXPECT_EQ(mfcFile_copyDir(u"C:/src", u"C:/src/deep/copy", nullptr), 0);
    EXPECT_NE(lastLog().find("Destination directory path is sub-directory of source directory"), std::string::npos);

    ASSERT_EQ(mfcFile_makeDir(u"C:/dst"), 1);
    // Into an existing folder, the source is copied as a child (dst/src). A name that does not
    // exist becomes the copy itself (fresh/deep).
    EXPECT_EQ(mfcFile_copyDir(u"C:/src", u"C:/dst", nullptr), 1);
    EXPECT_EQ(readHost("dst/src/a"), "A");
    EXPECT_EQ(readHost("dst/src/deep/b"), "B");
    EXPECT_EQ(mfcFile_copyDir(u"C:/src", u"C:/fresh", nullptr), 1);
    EXPECT_EQ(readHost("fresh/deep/b"), "B");
    // Copying again into the same place meets the earlier copy: refused, and
    // nothing of the earlier copy is replaced.
    writeHost("src/a", "changed");
    EXPECT_EQ(mfcFile_copyDir(u"C:/src", u"C:/dst", nullptr), 0);
    EXPECT_EQ(readHost("dst/src/a"), "A");
}

TEST_F(FileSysTest, MoveDirOnOneDriveRenamesAndNeverReplaces)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/m"), 1);
    writeHost("m/f", "F");
    ASSERT_EQ(mfcFile_makeDir(u"C:/taken"), 1);
    writeHost("taken/g", "G");
    // A move onto an existing folder is refused, and both trees keep their files.
    EXPECT_EQ(mfcFile_moveDir(u"C:/m", u"C:/taken", nullptr), 0);
    EXPECT_EQ(readHost("m/f"), "F");
    EXPECT_EQ(readHost("taken/g"), "G");
    EXPECT_EQ(mfcFile_moveDir(u"C:/m", u"C:/m/inner", nullptr), 0);
    // On one drive the move is a rename: n appears and m is gone.
    EXPECT_EQ(mfcFile_moveDir(u"C:/m", u"C:/n", nullptr), 1);
    EXPECT_EQ(readHost("n/f"), "F");
    EXPECT_FALSE(existsHost("m"));
}

TEST_F(FileSysTest, SymbolicLinksAreNeverFollowed)
{
    // outside/ lies beside the drive's folder; the link inside the drive
    // points at it.
    std::string outside = folders[0] + "../outside/";
    makeHostDirs(outside);
    std::ofstream(outside + "keep.txt") << "outside";
    ASSERT_EQ(mfcFile_makeDir(u"C:/tree"), 1);
    writeHost("tree/own.txt", "own");
    ASSERT_EQ(::symlink(outside.c_str(), host("tree/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "keep.txt").c_str(), host("tree/filelink").c_str()), 0);

    // Neither a link to a file nor a link to a folder can be opened.
    EXPECT_EQ(mfcFile_open(u"C:/tree/filelink", kFileModeRead), nullptr);
    EXPECT_EQ(mfcFile_openDir(u"C:/tree/link"), nullptr);
    EXPECT_EQ(mfcFile_countDirs(u"C:/tree"), 0);  // the link is no folder
    // The three are own.txt and both links: the links count among the files, not the folders.
    EXPECT_EQ(mfcFile_countFiles(u"C:/tree"), 3);

    // A copy cannot take a link along: it fails and the source stays whole.
    EXPECT_EQ(mfcFile_copyDir(u"C:/tree", u"C:/copy", nullptr), 0);

    // Removing the tree removes the links themselves; the file they point to outside the drive is
    // read back unchanged.
    EXPECT_EQ(mfcFile_removeDir(u"C:/tree", nullptr), 1);
    EXPECT_FALSE(existsHost("tree"));
    std::ifstream in(outside + "keep.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "outside");
}

// Two drives on two devices: a directory move between them copies and removes.
class TwoDriveTest : public DriveTest {
protected:
    // Drive D gets its own folder and its own device, so a move between C and D cannot be a
    // rename.
    std::vector<std::pair<char, std::string>> driveFolders() const override { return {{'C', "c"}, {'D', "d"}}; }
};

TEST_F(TwoDriveTest, MoveDirAcrossDrivesCopiesThenRemoves)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/mv"), 1);
    ASSERT_EQ(mfcFile_makeDir(u"C:/mv/sub"), 1);
    writeHost("mv/a", "A");
    writeHost("mv/sub/b", std::string(5000, 'b'));
    // Across devices the folder move copies the whole tree, including the 5000-byte file, then
    // removes the source.
    EXPECT_EQ(mfcFile_moveDir(u"C:/mv", u"D:/mv", nullptr), 1);
    EXPECT_FALSE(existsHost("mv", 0));
    EXPECT_EQ(readHost("mv/a", 1), "A");
    EXPECT_EQ(readHost("mv/sub/b", 1), std::string(5000, 'b'));
    EXPECT_EQ(mfcFile_move(u"D:/mv/a", u"C:/a"), 1);
    EXPECT_EQ(readHost("a", 0), "A");
    EXPECT_FALSE(existsHost("mv/a", 1));
}

TEST_F(TwoDriveTest, AFailedCopyKeepsTheSourceAndLeavesNoPartialCopy)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/mv"), 1);
    writeHost("mv/a", "A");
    writeHost("mv/b", "B");
    // A FIFO cannot be copied (and opening it must not hang the framework).
    ASSERT_EQ(::mkfifo(host("mv/pipe").c_str(), 0644), 0);
    // The pipe makes the copy fail, so the move keeps every source file and leaves no D:/mv
    // behind.
    EXPECT_EQ(mfcFile_moveDir(u"C:/mv", u"D:/mv", nullptr), 0);
    EXPECT_NE(lastLog().find("Could not copy directory"), std::string::npos);
    EXPECT_EQ(readHost("mv/a"), "A");
    EXPECT_EQ(readHost("mv/b"), "B");
    EXPECT_FALSE(existsHost("mv", 1));

    // A target that is already a folder where a file must go.
    ::unlink(host("mv/pipe").c_str());
    ASSERT_EQ(mfcFile_makeDir(u"D:/x"), 1);
    ASSERT_EQ(mfcFile_makeDir(u"D:/x/a"), 1);
    // A file cannot be moved onto a path that is already a folder, and the source stays.
    EXPECT_EQ(mfcFile_move(u"C:/mv/a", u"D:/x/a"), 0);
    EXPECT_EQ(readHost("mv/a"), "A");
}

// A drive device whose file copy fails for one name: the file "vanishes"
// between the listing and the copy.
int failingCopy(MD_DRIVE_DEVICE* dev, MD_DRIVE_DEVICE* dst, const MD_WCHAR* src, const MD_WCHAR* dstPath);
int (*g_realCopy)(MD_DRIVE_DEVICE*, MD_DRIVE_DEVICE*, const MD_WCHAR*, const MD_WCHAR*);
std::string g_vanishingHostPath;
// Stands in for the device's copy. For a source path ending in "vanishing" (9 units), it deletes
// the host file first and then calls the real copy.
int failingCopy(MD_DRIVE_DEVICE* dev, MD_DRIVE_DEVICE* dst, const MD_WCHAR* src, const MD_WCHAR* dstPath)
{
    std::u16string s(src);
    if (s.size() >= 9 && s.compare(s.size() - 9, 9, u"vanishing") == 0)
        ::unlink(g_vanishingHostPath.c_str());
    return g_realCopy(dev, dst, src, dstPath);
}

TEST_F(TwoDriveTest, AFileThatVanishesMidMoveKeepsTheRestOfTheSource)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/mv"), 1);
    writeHost("mv/keep", "K");
    writeHost("mv/vanishing", "V");
    g_vanishingHostPath = host("mv/vanishing");
    // The real pointer is saved before the swap so it can be restored after the move; devices[0]
    // is drive C's device.
    g_realCopy = devices[0]->copy;
    devices[0]->copy = failingCopy;
    // The failure part-way leaves keep on C and no partial copy on D.
    EXPECT_EQ(mfcFile_moveDir(u"C:/mv", u"D:/mv", nullptr), 0);
    devices[0]->copy = g_realCopy;
    EXPECT_EQ(readHost("mv/keep"), "K");
    EXPECT_FALSE(existsHost("mv", 1));
}

// Drive D on a 64 KiB tmpfs: a move that does not fit fails part-way and
// keeps the source. Needs mount (root); skipped where that is not allowed.
class FullDriveTest : public TwoDriveTest {
protected:
    void SetUp() override
    {
        TwoDriveTest::SetUp();
        // The mount goes over D's folder, which the base SetUp has already created. If mounting is
        // not allowed, mounted stays false and the test skips.
        mounted = ::mount("tmpfs", folders[1].c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    void TearDown() override
    {
        // The kernel stops before the unmount; MNT_DETACH lets the unmount go ahead even if
        // something still holds the folder.
        TwoDriveTest::TearDown();
        if (mounted)
            ::umount2(folders[1].c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_F(FullDriveTest, AMoveOntoAFullDriveKeepsTheSource)
{
    if (!mounted)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    ASSERT_EQ(mfcFile_makeDir(u"C:/big"), 1);
    writeHost("big/small", "s");
    // 200 KiB cannot fit in the 64 KiB tmpfs, so both the folder move and the later single-file
    // move fail, and the source stays whole.
    writeHost("big/large", std::string(200 * 1024, 'L'));
    EXPECT_EQ(mfcFile_moveDir(u"C:/big", u"D:/big", nullptr), 0);
    EXPECT_EQ(readHost("big/small"), "s");
    EXPECT_EQ(readHost("big/large").size(), 200u * 1024);
    EXPECT_FALSE(existsHost("big", 1));
    EXPECT_EQ(mfcFile_move(u"C:/big/large", u"D:/large"), 0);
    EXPECT_EQ(readHost("big/large").size(), 200u * 1024);
    EXPECT_FALSE(existsHost("large", 1));
}

// Per-process file managers: each process has its own current drive and
// folder; code outside any process uses the system manager.
class FileProcessTest : public TwoDriveTest {
protected:
    void SetUp() override
    {
        TwoDriveTest::SetUp();
        // Apps 1 and 2 answer every event with 1; their event entries reach these handlers through
        // callApp.
        for (int id : {1, 2})
            hooks().apps[id] = [](int32_t, intptr_t, intptr_t) { return 1; };
    }
    // Creates the application, runs one dispatch round so its process starts, and returns its
    // first process.
    MD_HANDLE startProcess(int id)
    {
        MD_HANDLE app = mfcApp_create(id, 0, 0, 0);
        mfcEvent_dispatch(0, 0, 0);
        return mfcApp_getProcess(app, 0);
    }
    std::u16string currentDir()
    {
        MD_WCHAR buf[kFilePathUnits];
        return mfcFile_getCurrentDir(buf, sizeof(buf)) ? std::u16string(buf) : u"<fails>";
    }
    std::u16string currentDrive()
    {
        // Three units hold a drive name such as "D:" plus its terminator.
        MD_WCHAR buf[3];
        return mfcFile_getCurrentDrive(buf, sizeof(buf)) ? std::u16string(buf) : u"<fails>";
    }
};

TEST_F(FileProcessTest, CurrentDrivesAndFoldersArePerProcess)
{
    ASSERT_EQ(mfcFile_makeDir(u"C:/DB"), 1);
    ASSERT_EQ(mfcFile_makeDir(u"D:/logs"), 1);
    MD_HANDLE a = startProcess(1);
    MD_HANDLE b = startProcess(2);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);

    mfcProcess_setCurrent(a);
    ASSERT_EQ(mfcFile_changeDir(u"C:/DB"), 1);
    // Switching drive keeps each drive's own current folder. Afterwards "C:x" still resolves
    // against C:/DB, while a plain "x" uses D:/logs/.
    ASSERT_EQ(mfcFile_setCurrentDrive(u"D:"), 1);
    ASSERT_EQ(mfcFile_changeDir(u"logs"), 1);
    EXPECT_EQ(currentDrive(), u"D:");
    EXPECT_EQ(currentDir(), u"D:/logs/");
    EXPECT_EQ(fullPath(u"x"), u"D:/logs/x");
    EXPECT_EQ(fullPath(u"C:x"), u"C:/DB/x");

    // Process b changed nothing, so it sees the defaults: drive C and its root.
    mfcProcess_setCurrent(b);
    EXPECT_EQ(currentDrive(), u"C:");
    EXPECT_EQ(currentDir(), u"C:/");
    EXPECT_EQ(fullPath(u"x"), u"C:/x");
    // E is not a declared drive and "DX" is not a drive name, so both are refused.
    EXPECT_EQ(mfcFile_setCurrentDrive(u"E:"), 0);
    EXPECT_EQ(mfcFile_setCurrentDrive(u"DX"), 0);

    // Handle 0 means no process, so the system manager's current folder is used.
    mfcProcess_setCurrent(0);
    EXPECT_EQ(currentDir(), u"C:/");
    MD_WCHAR small[2];
    // Two units cannot hold "C:" and its terminator, so the call fails with OVERFLOW.
    EXPECT_EQ(mfcFile_getCurrentDrive(small, sizeof(small)), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_OVERFLOW));
}

TEST_F(FileProcessTest, AProcessEndClosesItsFilesAndOthersSeeTheLock)
{
    writeHost("shared.txt", "s");
    MD_HANDLE a = startProcess(1);
    MD_HANDLE b = startProcess(2);
    mfcProcess_setCurrent(a);
    MD_FILE* f = mfcFile_open(u"C:/shared.txt", kFileModeRead);
    ASSERT_NE(f, nullptr);
    mfcProcess_setCurrent(b);
    // A file that process a has open blocks removal from process b.
    EXPECT_EQ(mfcFile_remove(u"C:/shared.txt"), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_MISMATCH_INFO));

    mfcProcess_setCurrent(a);
    mfcApp_terminate(mfcProcess_getApp(a), 0, 0);
    // The dispatch after mfcApp_terminate ends process a. Its handle is then no longer valid, and
    // the file can be removed.
    mfcEvent_dispatch(0, 0, 0);
    mfcProcess_setCurrent(b);
    EXPECT_EQ(mfcFile_close(f), 0);  // gone with its process
    EXPECT_EQ(mfcFile_remove(u"C:/shared.txt"), 1);
}

}  // namespace
