/*
 * Exercises the read-only ROFS layer on images made by RofsImageWriter and placed in the fixture
 * hooks: path lookup and counting, reads and seeks, directory listing, handle checks, and refusal
 * of damaged images. It then mounts the same sample as drive R beside a host drive C and uses it
 * through the mfcFile API. RofsTest installs the sample in SetUp and destroys whatever MD_ROFS is
 * left in rofs at TearDown. Tests that need a different image call install before creating the
 * next MD_ROFS.
 */
#include "drive_fixture.h"
#include "kelp_fixture.h"
#include "rofs_image_writer.h"

#include "doreriv/code/device/mdrofs.h"
#include "doreriv/code/source/mfcrofs.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace {

using kelp::test::RofsImageWriter;

// Byte i is 'A' + i % 26, so an offset mistake shows up in the text; for example, pattern(30) ends
// in "ABCD".
std::string pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}

// Root with sub-directories a and b and files top.txt, x1 and x2; a holds
// b.txt (120 bytes) and the folder sub.
RofsImageWriter sampleWriter()
{
    RofsImageWriter w;
    // Parent fields refer to directory ids: a and b sit under the root (1), and sub is under a
    // (2), giving /a/sub.
    w.dirs.push_back({2, 1, u"a"});
    w.dirs.push_back({3, 1, u"b"});
    w.dirs.push_back({4, 2, u"sub"});
    w.files.push_back({2, u"b.txt", pattern(120), 0});
    // top.txt carries flags 0xC0000000, the two highest bits.
    w.files.push_back({1, u"top.txt", "top", (1u << 30) | (1u << 31)});
    w.files.push_back({1, u"x1", "1", 0});
    w.files.push_back({1, u"x2", "22", 0});
    // deep.bin, 3000 bytes of 0x5A, is the only file in /a/sub.
    w.files.push_back({4, u"deep.bin", std::string(3000, '\x5A'), 0});
    return w;
}

class RofsTest : public KelpTest {
protected:
    void SetUp() override
    {
        KelpTest::SetUp();
        install(sampleWriter().build());
    }
    void TearDown() override
    {
        // Only a handle still held in rofs is destroyed here; tests that destroy one themselves
        // assign rofs again before returning.
        if (rofs)
            mfcRofs_destroy(rofs);
        KelpTest::TearDown();
    }
    void install(std::vector<uint8_t> image)
    {
        hooks().rofsPresent = true;
        hooks().rofsImage = std::move(image);
    }
    MD_ROFS* rofs = nullptr;
};

// Directory paths resolve with or without a trailing slash, e.g. /a/ and /a/sub.
TEST_F(RofsTest, PathsResolveAsDocumented)
{
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    const MD_ROFS_DIR_ENTRY* root = mfcRofs_findDir(rofs, u"/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->nId, 1u);
    const MD_ROFS_DIR_ENTRY* a = mfcRofs_findDir(rofs, u"/a/");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nId, 2u);
    ASSERT_NE(mfcRofs_findDir(rofs, u"/a/sub"), nullptr);
    EXPECT_EQ(mfcRofs_findDir(rofs, u"/a/sub")->nId, 4u);
    const MD_ROFS_FILE_ENTRY* f = mfcRofs_findFile(rofs, u"/a/b.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nSize, 120u);

    // A missing directory returns null, yet the last error stays MD_ERR_NONE.
    EXPECT_EQ(mfcRofs_findDir(rofs, u"/zz"), nullptr);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_NONE));

    struct Case {
        std::u16string path;
        const char* message;
    };
    // Each path fails for its own reason and must log the given message. The cases are: a relative
    // path, a missing directory, a 256-unit directory name, a missing file, and a different letter
    // case, which shows that names compare case-sensitively.
    const Case kRefused[] = {
        {u"a/b.txt", "Invalid filename"},
        {u"/nodir/b.txt", "Invalid filename"},
        {u"/" + std::u16string(256, u'n') + u"/x", "Invalid filename"},
        {u"/a/missing.txt", "Could not open file"},
        {u"/a/B.TXT", "Could not open file"},
    };
    for (const Case& c : kRefused) {
        EXPECT_EQ(mfcRofs_openFile(rofs, c.path.c_str()), nullptr);
        EXPECT_NE(lastLog().find(c.message), std::string::npos) << lastLog();
    }
    // The root holds directories a and b and the files top.txt, x1 and x2; a missing directory
    // counts as -1.
    EXPECT_EQ(mfcRofs_countDirs(rofs, u"/"), 2);
    EXPECT_EQ(mfcRofs_countFiles(rofs, u"/"), 3);
    EXPECT_EQ(mfcRofs_countFiles(rofs, u"/a/sub/"), 1);
    EXPECT_EQ(mfcRofs_countFiles(rofs, u"/none/"), -1);
    EXPECT_EQ(mfcRofs_getSize(rofs), static_cast<int32_t>(hooks().rofsImage.size()));
}

TEST_F(RofsTest, ReadsStopAtTheFileEndAndSeeksNeverGoNegative)
{
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    MD_ROFS_FILE* f = mfcRofs_openFile(rofs, u"/a/b.txt");
    ASSERT_NE(f, nullptr);
    char buf[128];
    // Origins 0, 1 and 2 count from the start, the current position and the end. Seeking to 90 and
    // asking for 100 bytes returns only the last 30, which leaves the position at 120.
    EXPECT_EQ(mfcRofs_seek(rofs, f, 90, 0), 90);
    EXPECT_EQ(mfcRofs_read(rofs, f, buf, 100), 30);
    EXPECT_EQ(std::string(buf, 30), pattern(120).substr(90));
    EXPECT_EQ(mfcRofs_tell(rofs, f), 120);
    EXPECT_EQ(mfcRofs_read(rofs, f, buf, 100), 0);
    // From the end, -10 gives 120 - 10 = 110; then +5 from the current position gives 115.
    EXPECT_EQ(mfcRofs_seek(rofs, f, -10, 2), 110);
    EXPECT_EQ(mfcRofs_seek(rofs, f, 5, 1), 115);
    // Seeking past the end to 130 succeeds, but a read there returns -1 instead of the 0 returned
    // at 120.
    EXPECT_EQ(mfcRofs_seek(rofs, f, 130, 0), 130);
    EXPECT_EQ(mfcRofs_read(rofs, f, buf, 1), -1);
    EXPECT_NE(lastLog().find("File position is out of bound"), std::string::npos);
    // A negative target, -200 from 130, and 0x7FFFFFFF from the current position are all refused,
    // and the position stays at 130.
    EXPECT_EQ(mfcRofs_seek(rofs, f, -1, 0), -1);
    EXPECT_EQ(mfcRofs_seek(rofs, f, -200, 1), -1);
    EXPECT_EQ(mfcRofs_seek(rofs, f, 0x7FFFFFFF, 1), -1);
    EXPECT_EQ(mfcRofs_tell(rofs, f), 130);
    EXPECT_EQ(mfcRofs_seek(rofs, f, 0, 3), -1);
    EXPECT_NE(lastLog().find("Origin type does not correct"), std::string::npos);
    // A null buffer is refused even though the position is otherwise readable.
    EXPECT_EQ(mfcRofs_read(rofs, f, nullptr, 1), -1);
    EXPECT_EQ(mfcRofs_closeFile(rofs, f), 1);
}

TEST_F(RofsTest, ADirectoryListsFoldersFirstThenFiles)
{
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    MD_ROFS_DIR* d = mfcRofs_openDir(rofs, u"/");
    ASSERT_NE(d, nullptr);
    MD_ROFS_DIR_ITEM items[4];
    // The first four items are folders a and b, then files top.txt and x1 in table order; x2 comes
    // from the next read, and after that the read returns 0.
    ASSERT_EQ(mfcRofs_readDir(rofs, d, items, 4), 4);
    const int32_t kinds[] = {kRofsItemDir, kRofsItemDir, kRofsItemFile, kRofsItemFile};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[i].nKind, kinds[i]);
    MD_WCHAR name[16];
    // copyName turns the name offset stored in an entry into the name, written into the caller's
    // buffer.
    mfcRofs_copyName(rofs, static_cast<const MD_ROFS_DIR_ENTRY*>(items[1].pEntry)->nNameOffset, name, 16);
    EXPECT_EQ(std::u16string(name), u"b");
    mfcRofs_copyName(rofs, static_cast<const MD_ROFS_FILE_ENTRY*>(items[3].pEntry)->nNameOffset, name, 16);
    EXPECT_EQ(std::u16string(name), u"x1");
    EXPECT_EQ(mfcRofs_readDir(rofs, d, items, 4), 1);
    EXPECT_EQ(mfcRofs_readDir(rofs, d, items, 4), 0);
    EXPECT_EQ(mfcRofs_closeDir(rofs, d), 1);
    // After close, the same handle is refused with -1 and a log message.
    EXPECT_EQ(mfcRofs_readDir(rofs, d, items, 4), -1);
    EXPECT_NE(lastLog().find("hDir is not valid handle"), std::string::npos);
}

TEST_F(RofsTest, HandlesAreChecked)
{
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    MD_ROFS_FILE* f = mfcRofs_openFile(rofs, u"/x1");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(mfcRofs_closeFile(rofs, f), 1);
    char made[64] = {};
    char buf[4];
    // Three handles are each refused the same way: a closed handle, a zeroed 64-byte block and
    // null. read returns -1 with the message, and close returns 0.
    for (MD_ROFS_FILE* h : {f, reinterpret_cast<MD_ROFS_FILE*>(made), static_cast<MD_ROFS_FILE*>(nullptr)}) {
        EXPECT_EQ(mfcRofs_read(rofs, h, buf, 1), -1);
        EXPECT_NE(lastLog().find("hFile is not valid handle"), std::string::npos);
        EXPECT_EQ(mfcRofs_closeFile(rofs, h), 0);
    }
    // A null MD_ROFS is refused as well.
    EXPECT_EQ(mfcRofs_openFile(nullptr, u"/x1"), nullptr);
    EXPECT_NE(lastLog().find("hRofs is not valid handle"), std::string::npos);
}

// Images that are cut short or lie about their own layout are refused whole.
TEST_F(RofsTest, TruncatedAndHostileImagesAreRefused)
{
    const std::vector<uint8_t> good = sampleWriter().build();
    // This reads the little-endian table end that build() stored at header offset 44.
    const uint32_t tableEnd = good[44] | good[45] << 8 | good[46] << 16 | static_cast<uint32_t>(good[47]) << 24;
    // The first file entry follows the header and four directory entries: 48 + 16 * 4 = 112.
    const size_t firstFile = 48 + 16 * 4;
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    // set32 returns an edit that overwrites one 32-bit value, growing the image if the offset lies
    // past its end.
    auto set32 = [](size_t at, uint32_t v) {
        return [at, v](std::vector<uint8_t>& i) { RofsImageWriter::put32(i, at, v); };
    };
    // Offsets follow the writer's layout: 48 + 8 is the root's name, 48 + 16 and 48 + 20 are the
    // id and parent of a, and firstFile + 20 and + 24 are the data offset and size of b.txt. For
    // example, moving the table end to tableEnd - 2 leaves the last name's two zero bytes outside
    // the table area, and id 3 on a repeats b's id.
    const Case kCases[] = {
        {"wrong magic", [](std::vector<uint8_t>& i) { i[0] = 'X'; }},
        {"header cut short", [](std::vector<uint8_t>& i) { i.resize(40); }},
        {"tables cut short", [tableEnd](std::vector<uint8_t>& i) { i.resize(tableEnd - 3); }},
        {"table end before start", set32(44, 40)},
        {"table area past the image", set32(44, 0x00F00000)},
        {"huge directory count", set32(24, 0x10000000)},
        {"huge file count", set32(28, 0xFFFFFFFF)},
        {"entries overflow the tables", set32(28, 200)},
        {"name before the tables", set32(48 + 8, 12)},
        {"name past the tables", set32(48 + 16 + 8, tableEnd + 8)},
        {"name without terminator", set32(44, tableEnd - 2)},
        {"file data past the image", set32(firstFile + 20, static_cast<uint32_t>(good.size()) - 10)},
        {"file size wraps around", set32(firstFile + 24, 0xFFFFFFF0)},
        {"duplicate directory id", set32(48 + 16, 3)},
        {"root id under a parent", set32(48 + 4, 4)},
        {"directory id 0", set32(48 + 16, 0)},
        {"a second directory without a parent", set32(48 + 16 + 4, 0)},
    };
    for (const Case& c : kCases) {
        // Each case starts from a fresh copy of the good image, and the log is cleared so lastLog
        // shows only this create's message.
        std::vector<uint8_t> image = good;
        c.edit(image);
        install(image);
        hooks().logLines.clear();
        MD_ROFS* r = mfcRofs_create(0);
        EXPECT_EQ(r, nullptr) << c.name;
        // An accepted image has already failed the EXPECT above; destroying it keeps the later
        // cases independent.
        if (r)
            mfcRofs_destroy(r);
        else
            EXPECT_NE(lastLog().find("Could not create ROFS drive"), std::string::npos) << c.name;
    }
    // With no image present, create returns null for both 0 and 1.
    hooks().rofsPresent = false;
    EXPECT_EQ(mfcRofs_create(0), nullptr);
    EXPECT_EQ(mfcRofs_create(1), nullptr);
}

TEST_F(RofsTest, AnImageWithoutFilesOrWithEmptyFilesLoads)
{
    RofsImageWriter w;
    // The root-only image has no files, and it must still load.
    install(w.build());
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    EXPECT_EQ(mfcRofs_countFiles(rofs, u"/"), 0);
    mfcRofs_destroy(rofs);
    w.files.push_back({1, u"empty", "", 0});
    install(w.build());
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    MD_ROFS_FILE* f = mfcRofs_openFile(rofs, u"/empty");
    char c;
    // An empty file opens, and a read from it returns 0 bytes.
    EXPECT_EQ(mfcRofs_read(rofs, f, &c, 1), 0);
}

// Images from an independent writer (scripts/make_rofs_seeds.py, the fuzz
// seeds) read as that writer meant them.
TEST_F(RofsTest, ImagesFromThePythonWriterRead)
{
    std::ifstream in(std::string(ZAV_SOURCE_DIR) + "/fuzz/corpus/rofs_image/sample.rofs", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());
    install(image);
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    MD_ROFS_FILE* f = mfcRofs_openFile(rofs, u"/a/b.txt");
    ASSERT_NE(f, nullptr);
    uint8_t buf[200];
    // The seed's b.txt holds the bytes 0..119 rather than pattern(120), and its deep.bin is 300
    // bytes, so these checks pass only on that file.
    ASSERT_EQ(mfcRofs_read(rofs, f, buf, sizeof(buf)), 120);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(buf[i], i);
    ASSERT_NE(mfcRofs_findFile(rofs, u"/a/sub/deep.bin"), nullptr);
    EXPECT_EQ(mfcRofs_findFile(rofs, u"/a/sub/deep.bin")->nSize, 300u);
    EXPECT_EQ(mfcRofs_findFile(rofs, u"/top.txt")->nFlags, 0xC0000000u);
    mfcRofs_destroy(rofs);

    in = std::ifstream(std::string(ZAV_SOURCE_DIR) + "/fuzz/corpus/rofs_image/names.rofs", std::ios::binary);
    install(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    rofs = mfcRofs_create(0);
    ASSERT_NE(rofs, nullptr);
    // Names outside ASCII must match unit for unit in UTF-16.
    EXPECT_NE(mfcRofs_findFile(rofs, u"/\uac00\ub098/\u00e9t\u00e9.txt"), nullptr);
}

// The ROFS drive device behind the file system, beside a host drive C.
class RofsDriveTest : public DriveTest {
protected:
    void SetUp() override
    {
        kelp::fake::reset();
        // The device and image are prepared before DriveTest::SetUp, and the device is destroyed
        // only after DriveTest::TearDown has run.
        rofsDevice = mdRofs_create(1, 0);
        image = sampleWriter().build();
        DriveTest::SetUp();
    }
    void TearDown() override
    {
        DriveTest::TearDown();
        mdRofs_destroy(rofsDevice);
    }
    std::vector<std::pair<char, std::string>> driveFolders() const override { return {{'C', "c"}}; }

    // DriveTest::SetUp resets the hooks; the ROFS drive joins afterwards,
    // before the kernel builds its drive table.
    void addRofsDrive()
    {
        mfcKernel_term();
        hooks().drives.push_back({'R', u"", rofsDevice});
        hooks().rofsPresent = true;
        // The image member is copied here, so a test may replace it before calling addRofsDrive,
        // as NamesThatLeaveTheTreeStopACopy does.
        hooks().rofsImage = image;
        mfcKernel_init();
        hooks().logLines.clear();
    }
    MD_DRIVE_DEVICE* rofsDevice = nullptr;
    std::vector<uint8_t> image;
};

TEST_F(RofsDriveTest, FilesReadAndNothingChanges)
{
    addRofsDrive();
    MD_FILE* f = mfcFile_open(u"R:/a/b.txt", kFileModeRead);
    ASSERT_NE(f, nullptr);
    char buf[200];
    EXPECT_EQ(mfcFile_read(f, buf, sizeof(buf)), 120);
    EXPECT_EQ(std::string(buf, 120), pattern(120));
    // A seek to -1 from the start is also refused through the file layer.
    EXPECT_EQ(mfcFile_seek(f, -1, 0), -1);
    MD_ELEM_INFO state{};
    ASSERT_EQ(mfcFile_getState(f, &state), 1);
    EXPECT_EQ(state.nSize, 120u);
    EXPECT_EQ(narrow(state.szName), "R:/a/b.txt");
    EXPECT_EQ(mfcFile_close(f), 1);

    // Every request to write or change something on R fails, and x1 still exists afterwards.
    EXPECT_EQ(mfcFile_open(u"R:/a/b.txt", kFileModeReadWrite), nullptr);
    EXPECT_EQ(mfcFile_create(u"R:/new", 0, 0), nullptr);
    EXPECT_EQ(mfcFile_remove(u"R:/x1"), 0);
    EXPECT_EQ(mfcFile_makeDir(u"R:/newdir"), 0);
    EXPECT_EQ(mfcFile_removeDir(u"R:/a", nullptr), 0);
    EXPECT_EQ(mfcFile_move(u"R:/x1", u"R:/x3"), 0);
    EXPECT_EQ(mfcFile_exists(u"R:/x1"), 1);

    MD_DIR_ENTRY info{};
    ASSERT_EQ(mfcFile_getInfo(u"R:/top.txt", &info), 1);
    EXPECT_EQ(info.nKind, kElemFile);
    // top.txt was written with flags 0xC0000000; the expected attributes are the file bit,
    // read-only and 0x00800000, and the time is unknown.
    EXPECT_EQ(info.info.nAttributes, kFileAttrFile | kFileAttrReadOnly | 0x00800000u);
    EXPECT_EQ(info.info.nTime1, kFileTimeUnknown);
    EXPECT_EQ(info.info.nSize, 3u);
    ASSERT_EQ(mfcFile_getInfo(u"R:/a/sub", &info), 1);
    EXPECT_EQ(info.nKind, kElemDirectory);
    EXPECT_EQ(narrow(info.info.szName), "sub");
    ASSERT_EQ(mfcFile_getInfo(u"R:", &info), 1);
    EXPECT_EQ(info.nKind, kElemDrive);

    const MD_ROFS_FILE_ENTRY* entry = nullptr;
    {
        // A separate MD_ROFS on the same hook image supplies the data offset that getAddress must
        // return for the file; a missing file gives -1.
        MD_ROFS* probe = mfcRofs_create(0);
        ASSERT_NE(probe, nullptr);
        entry = mfcRofs_findFile(probe, u"/a/b.txt");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(mfcFile_getAddress(u"R:/a/b.txt"), static_cast<intptr_t>(entry->nDataOffset));
        mfcRofs_destroy(probe);
    }
    EXPECT_EQ(mfcFile_getAddress(u"R:/none"), -1);

    int32_t unit = -1;
    // With 0, the reported space is the image size and the unit is set to 0; 2 gives 0, and 9 is
    // refused with -1.
    EXPECT_EQ(mfcFile_getDriveSpace(u"R:", 0, &unit), static_cast<int32_t>(image.size()));
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(mfcFile_getDriveSpace(u"R:", 2, &unit), 0);
    EXPECT_EQ(mfcFile_getDriveSpace(u"R:", 9, &unit), -1);
}

TEST_F(RofsDriveTest, AFolderCopiesOntoTheHostDrive)
{
    addRofsDrive();
    // Copying /a brings b.txt and the nested sub/deep.bin over byte for byte to C:/copy.
    EXPECT_EQ(mfcFile_copyDir(u"R:/a", u"C:/copy", nullptr), 1);
    EXPECT_EQ(readHost("copy/b.txt"), pattern(120));
    EXPECT_EQ(readHost("copy/sub/deep.bin"), std::string(3000, '\x5A'));
    EXPECT_EQ(mfcFile_countDirs(u"R:/a"), 1);
    EXPECT_EQ(mfcFile_countFiles(u"R:/"), 3);
}

TEST_F(RofsDriveTest, NamesThatLeaveTheTreeStopACopy)
{
    RofsImageWriter w;
    w.dirs.push_back({2, 1, u"a"});
    // Under a, a file named ".." would resolve to a's parent. The copy must fail, log the message
    // and leave no file anywhere on C.
    w.files.push_back({2, u"..", "escape", 0});
    image = w.build();
    addRofsDrive();
    ASSERT_EQ(mfcFile_makeDir(u"C:/dst"), 1);
    EXPECT_EQ(mfcFile_copyDir(u"R:/a", u"C:/dst/in", nullptr), 0);
    EXPECT_NE(lastLog().find("Could not read source directory"), std::string::npos);
    EXPECT_EQ(mfcFile_countFiles(u"C:/"), 0);
    EXPECT_EQ(mfcFile_countFiles(u"C:/dst"), 0);
}

}  // namespace
