// The archive extractor against archives written by Python's tarfile and
// zipfile modules: good archives land whole, hostile ones fail without
// leaving anything behind and without touching what was there before.
#include "platform/archive_extractor.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using zav::platform::ArchiveLimits;
using zav::platform::cleanArchiveEntryName;
using zav::platform::extractTarGz;
using zav::platform::extractZip;

// Builds one archive kind with tarfile (gzip) at argv[1]; argv[3] is the
// absolute path that the "absolute" kind names.
const char* const kMakeArchive = R"PY(
import io, sys, tarfile
path, kind, absolute = sys.argv[1], sys.argv[2], sys.argv[3]

def add_file(tar, name, data):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    tar.addfile(info, io.BytesIO(data))

def add_special(tar, name, type_, link=""):
    info = tarfile.TarInfo(name)
    info.type = type_
    info.linkname = link
    tar.addfile(info)

with tarfile.open(path, "w:gz", format=tarfile.USTAR_FORMAT) as tar:
    if kind == "good":
        add_special(tar, "pkg", tarfile.DIRTYPE)
        add_file(tar, "pkg/ecu.bin", bytes(range(256)) * 5)
        add_file(tar, "./deep/er/info.txt", b"version 7\n")
        add_file(tar, "a" * 120 + "/long.bin", b"x")
    elif kind == "traversal":
        add_file(tar, "ok.txt", b"fine")
        add_file(tar, "../escaped.txt", b"evil")
    elif kind == "inner-traversal":
        add_file(tar, "pkg/../../escaped.txt", b"evil")
    elif kind == "absolute":
        add_file(tar, absolute, b"evil")
    elif kind == "symlink":
        add_special(tar, "link", tarfile.SYMTYPE, "/etc")
        add_file(tar, "link/passwd", b"evil")
    elif kind == "hardlink":
        add_special(tar, "hard", tarfile.LNKTYPE, "/etc/passwd")
    elif kind == "device":
        add_special(tar, "null", tarfile.CHRTYPE)
    elif kind == "fifo":
        add_special(tar, "pipe", tarfile.FIFOTYPE)
    elif kind == "bomb":
        add_file(tar, "zeros.bin", bytes(4 * 1024 * 1024))
    elif kind == "many":
        for i in range(40):
            add_file(tar, "f%d" % i, b"")
    elif kind == "total":
        for i in range(5):
            add_file(tar, "f%d" % i, bytes(60 * 1024))
    elif kind == "duplicate":
        add_file(tar, "same.txt", b"one")
        add_file(tar, "./same.txt", b"two")
)PY";

// Fixture shared by the tar and zip tests. Each test gets a fresh temporary folder in m_dir that
// holds the built archives, the sandbox and the spot an absolute entry name points at. Nothing in
// the sandbox exists until a test or the extractor creates it.
class ArchiveExtractorTest : public ::testing::Test {
protected:
    // Writes the tar.gz for one kind of kMakeArchive into m_dir and returns its path. It returns
    // the path even when Python fails, so the test goes on and fails later on the missing archive.
    // The check is EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in
    // functions that return void.
    QString makeArchive(const QString& kind)
    {
        // The file is named after the kind, so "bomb" becomes bomb.tar.gz. It sits outside the
        // sandbox, so building it never changes what sandboxContents reports.
        const QString path = m_dir.filePath(kind + QStringLiteral(".tar.gz"));
        bool ok = false;
        // m_absolute is always passed as the third argument, even though only the "absolute" kind
        // reads it. On failure the script's output goes into the test message.
        const QString output = zav::test::runPython(QString::fromUtf8(kMakeArchive), {path, kind, m_absolute}, &ok);
        EXPECT_TRUE(ok) << output.toStdString();
        return path;
    }
    // Every path below the sandbox, relative to it.
    QStringList sandboxContents() const
    {
        QStringList names;
        // Hidden and System are included so that a staging folder with a leading dot, or a FIFO or
        // device node the extractor might create, is still listed. Subdirectories makes the walk
        // reach every level.
        QDirIterator it(m_sandbox, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(m_sandbox).relativeFilePath(it.next());
        // Sorting makes the before/after comparison independent of the order in which the
        // directory walk returns entries.
        names.sort();
        return names;
    }

    // Members are initialised in declaration order, so m_dir must come before m_sandbox and
    // m_target, which build their paths from it.
    QTemporaryDir m_dir;
    QString m_sandbox = m_dir.filePath(QStringLiteral("sandbox"));
    // The target sits two levels below the sandbox. Anything written beside it, such as a staging
    // folder or a "../" escape, lands in sandbox/reprogram and so still shows up in
    // sandboxContents.
    QString m_target = m_sandbox + QStringLiteral("/reprogram/tmp");
    // What an entry named by an absolute path would write: outside the
    // target, in this test's own folder, so that nothing another run left
    // can stand there.
    QString m_absolute = m_dir.filePath(QStringLiteral("absolute-escape.txt"));
};

TEST_F(ArchiveExtractorTest, GoodArchiveLandsWhole)
{
    const QString archive = makeArchive(QStringLiteral("good"));
    // The default limits apply here, since no ArchiveLimits is passed.
    const auto result = extractTarGz(archive.toStdString(), m_target.toStdString());
    ASSERT_TRUE(result.ok) << result.error;
    QFile bin(m_target + QStringLiteral("/pkg/ecu.bin"));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    const QByteArray data = bin.readAll();
    // 1280 is 256 bytes repeated five times, so byte i must equal i % 256.
    ASSERT_EQ(data.size(), 1280);
    for (int i = 0; i < data.size(); ++i)
        ASSERT_EQ(quint8(data[i]), quint8(i % 256)) << i;
    QFile info(m_target + QStringLiteral("/deep/er/info.txt"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(info.readAll(), QByteArray("version 7\n"));
    // The 120-character folder name plus "/long.bin" is longer than a ustar name field alone
    // holds, so this entry checks the name survives as written.
    EXPECT_TRUE(
        QFile::exists(m_target + QStringLiteral("/") + QString(120, QLatin1Char('a')) + QStringLiteral("/long.bin")));
    // bytes counts file payloads only: 1280 for ecu.bin, 10 for "version 7\n" and 1 for "x". The
    // "pkg" directory entry adds nothing.
    EXPECT_EQ(result.bytes, 1280u + 10u + 1u);
    // No staging folder is left beside the target.
    EXPECT_EQ(QDir(m_sandbox + QStringLiteral("/reprogram"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("tmp")});
}

TEST_F(ArchiveExtractorTest, ReplacesAnOlderTarget)
{
    // The stale folder is made before extraction. Its absence afterwards shows the target is
    // replaced whole, not merged into.
    ASSERT_TRUE(QDir().mkpath(m_target + QStringLiteral("/stale")));
    const auto result = extractTarGz(makeArchive(QStringLiteral("good")).toStdString(), m_target.toStdString());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(QFile::exists(m_target + QStringLiteral("/stale")));
    EXPECT_TRUE(QFile::exists(m_target + QStringLiteral("/pkg/ecu.bin")));
}

// One hostile archive kind and a piece of text that must appear somewhere in the extractor's error
// message.
struct HostileCase {
    const char* kind;
    const char* errorPart;
};

class HostileArchiveTest : public ArchiveExtractorTest, public ::testing::WithParamInterface<HostileCase> {};

// keep.bin is written before the snapshot, so the comparison proves both that the old target
// survives and that no staging leftovers remain.
TEST_P(HostileArchiveTest, FailsAndLeavesEverythingAsItWas)
{
    // An earlier extraction stands in the target and must survive.
    ASSERT_TRUE(QDir().mkpath(m_target));
    {
        QFile keep(m_target + QStringLiteral("/keep.bin"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("kept");
    }
    const QStringList before = sandboxContents();
    // These limits are tuned to the script's kinds. "bomb" has one 4 MiB file against a 1 MiB cap.
    // "total" has five 60 KiB files, 300 KiB in all against a 256 KiB cap, and none of them alone
    // exceeds the file cap. "many" has 40 entries against a cap of 32.
    ArchiveLimits limits;
    limits.maxFileBytes = 1024 * 1024;
    limits.maxTotalBytes = 256 * 1024;
    limits.maxEntries = 32;
    // The archive is built only after the snapshot. That is harmless because it is written into
    // m_dir, outside the sandbox.
    const auto result = extractTarGz(makeArchive(QString::fromLatin1(GetParam().kind)).toStdString(),
                                     m_target.toStdString(), limits);
    EXPECT_FALSE(result.ok);
    // The test matches a substring, so the extractor may add context, such as the entry name,
    // around the expected phrase.
    EXPECT_NE(result.error.find(GetParam().errorPart), std::string::npos) << result.error;
    // sandboxContents covers everything under the sandbox. The checks that follow cover the spots
    // above it that an escaping name could reach.
    EXPECT_EQ(sandboxContents(), before);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("sandbox/escaped.txt"))));
    EXPECT_FALSE(QFile::exists(m_absolute));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileArchiveTest,
    ::testing::Values(HostileCase{"traversal", "unsafe entry name"},
                      HostileCase{"inner-traversal", "unsafe entry name"}, HostileCase{"absolute", "unsafe entry name"},
                      HostileCase{"symlink", "(symbolic link)"}, HostileCase{"hardlink", "(hard link)"},
                      HostileCase{"device", "(character device)"}, HostileCase{"fifo", "(FIFO)"},
                      HostileCase{"bomb", "file too large"}, HostileCase{"many", "too many entries"},
                      HostileCase{"total", "archive content too large"}, HostileCase{"duplicate", "duplicate entry"}),
    [](const auto& param) {
        // gtest allows only letters, digits and underscores in parameter names, so
        // "inner-traversal" becomes "inner_traversal".
        std::string name = param.param.kind;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

TEST_F(ArchiveExtractorTest, RefusesPlainTarAndTruncatedGzip)
{
    const QString plain = m_dir.filePath(QStringLiteral("plain.tar"));
    bool ok = false;
    // Mode 'w' writes an uncompressed tar, so the extractor must refuse it before reading any
    // entry.
    zav::test::runPython(QStringLiteral("import tarfile,sys,io\n"
                                        "with tarfile.open(sys.argv[1],'w') as t:\n"
                                        "  i=tarfile.TarInfo('a'); i.size=1; t.addfile(i, io.BytesIO(b'x'))\n"),
                         {plain}, &ok);
    ASSERT_TRUE(ok);
    auto result = extractTarGz(plain.toStdString(), m_target.toStdString());
    EXPECT_FALSE(result.ok);
    // Here the whole message is compared, not a substring, so rewording it breaks this test.
    EXPECT_EQ(result.error, "the archive is not gzip-compressed");

    const QString good = makeArchive(QStringLiteral("good"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // Cutting the file to half its length ends the gzip stream partway through. For example, a
    // 600-byte archive keeps only its first 300 bytes.
    file.resize(bytes.size() / 2);
    file.close();
    result = extractTarGz(good.toStdString(), m_target.toStdString());
    EXPECT_FALSE(result.ok);
    // No target existed before this call, and a failed extraction must not leave one behind.
    EXPECT_FALSE(QFile::exists(m_target));
    // Either the sandbox was never populated, or only empty parent folders remain and the
    // reprogram folder holds nothing, so no staging folder is left.
    EXPECT_TRUE(QDir(m_sandbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty() ||
                QDir(m_sandbox + QStringLiteral("/reprogram"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
}

TEST(ArchiveEntryName, Table)
{
    struct Case {
        const char* name;
        bool ok;
        const char* cleaned;
    };
    // The accepted rows show the cleaning rules. A leading "./" and a trailing slash are dropped,
    // and a doubled slash collapses. "..hidden" passes because only a whole ".." component is
    // refused. "./" cleans to nothing and is refused just like the empty name.
    const Case kCases[] = {
        {"a.bin", true, "a.bin"},   {"./a/b/", true, "a/b"},
        {"a//b", true, "a/b"},      {"", false, ""},
        {"/etc/passwd", false, ""}, {"..", false, ""},
        {"a/../../b", false, ""},   {"a/..", false, ""},
        {"./", false, ""},          {"..hidden/x", true, "..hidden/x"},
    };
    for (const Case& c : kCases) {
        std::string cleaned;
        EXPECT_EQ(cleanArchiveEntryName(c.name, &cleaned), c.ok) << c.name;
        // The cleaned output is checked only for accepted names. For refused names this table
        // makes no claim about it.
        if (c.ok) {
            EXPECT_EQ(cleaned, c.cleaned) << c.name;
        }
    }
}

// Builds one zip kind with zipfile at argv[1] (argv[3]: the absolute path
// that the "absolute" kind names). Hostile kinds that zipfile will not write
// directly (lying sizes, damaged CRC) are patched afterwards.
const char* const kMakeZip = R"PY(
import struct, sys, zipfile
path, kind, absolute = sys.argv[1], sys.argv[2], sys.argv[3]

def special(z, name, mode, data=b""):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = mode << 16
    z.writestr(info, data)

def patch(signature, offset_in_header, value, fmt):
    data = bytearray(open(path, "rb").read())
    at = data.rfind(signature)
    struct.pack_into(fmt, data, at + offset_in_header, value)
    open(path, "wb").write(bytes(data))

def patch_central(offset_in_entry, value, fmt):
    patch(b"PK\x01\x02", offset_in_entry, value, fmt)

# The same field in the directory entry and in the local header, as an
# archive that really was written that way carries it.
def patch_both(central_offset, value, fmt):
    patch_central(central_offset, value, fmt)
    patch(b"PK\x03\x04", central_offset - 2, value, fmt)

with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    if kind in ("good", "truncated"):
        z.writestr("pkg/", b"")
        z.writestr("pkg/ecu.bin", bytes(range(256)) * 5)
        z.writestr("./deep/er/info.txt", b"version 7\n")
        z.writestr(zipfile.ZipInfo("stored.bin"), b"plain bytes")
        z.writestr("empty.txt", b"")
        special(z, "script.sh", 0o100755, b"#!/bin/sh\n")
    elif kind == "traversal":
        z.writestr("ok.txt", b"fine")
        z.writestr("../escaped.txt", b"evil")
    elif kind == "absolute":
        z.writestr(absolute, b"evil")
    elif kind == "backslash":
        z.writestr("..\\escaped.txt", b"evil")
    elif kind == "symlink":
        special(z, "link", 0o120777, b"/etc")
    elif kind == "device":
        special(z, "null", 0o020666)
    elif kind == "fifo":
        special(z, "pipe", 0o010644)
    elif kind == "fifo-with-data":
        special(z, "pipe", 0o010644, b"data")  # Info-ZIP's entry read from a pipe
    elif kind == "fifo-in-extra-field":
        # Made on DOS by its directory, a FIFO by its "xl" field.
        info = zipfile.ZipInfo("pipe")
        info.create_system = 0
        info.extra = struct.pack("<HHBHI", 0x6c78, 7, 1 | 4, 3 << 8, 0o010644 << 16)
        z.writestr(info, b"")
    elif kind == "socket":
        special(z, "sock", 0o140644)
    elif kind in ("bomb", "lying-size"):
        z.writestr("zeros.bin", bytes(4 * 1024 * 1024))
    elif kind == "many":
        for i in range(40):
            z.writestr("f%d" % i, b"")
    elif kind == "total":
        for i in range(5):
            z.writestr("f%d" % i, bytes(60 * 1024))
    elif kind == "duplicate":
        z.writestr("same.txt", b"one")
        z.writestr("./same.txt", b"two")
    elif kind in ("crc", "headers-disagree", "encrypted", "method"):
        z.writestr("a.bin", b"some data to check")

if kind == "empty":
    open(path, "wb").close()
elif kind == "not-a-zip":
    open(path, "w").write("these are notes, not an archive\n")
elif kind == "truncated":
    data = open(path, "rb").read()
    open(path, "wb").write(data[: len(data) // 2])
elif kind == "lying-size":
    patch_both(24, 1000, "<I")           # says 1,000 bytes; inflates to 4 MiB
elif kind == "crc":
    patch_both(16, 0x12345678, "<I")
elif kind == "headers-disagree":
    patch_central(16, 0x12345678, "<I")  # the local header keeps the true CRC
elif kind == "encrypted":
    patch_both(8, 1, "<H")
elif kind == "method":
    patch_both(10, 6, "<H")              # imploded
)PY";

// Reuses the tar fixture's folders and helpers. Only the archive builder differs.
class ZipExtractorTest : public ArchiveExtractorTest {
protected:
    // Works like makeArchive, but runs kMakeZip and gives the file a .zip suffix.
    QString makeZip(const QString& kind)
    {
        const QString path = m_dir.filePath(kind + QStringLiteral(".zip"));
        bool ok = false;
        const QString output = zav::test::runPython(QString::fromUtf8(kMakeZip), {path, kind, m_absolute}, &ok);
        EXPECT_TRUE(ok) << output.toStdString();
        return path;
    }
};

TEST_F(ZipExtractorTest, GoodArchiveLandsWhole)
{
    // The default limits apply here, too.
    const auto result = extractZip(makeZip(QStringLiteral("good")).toStdString(), m_target.toStdString());
    ASSERT_TRUE(result.ok) << result.error;
    QFile bin(m_target + QStringLiteral("/pkg/ecu.bin"));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    const QByteArray data = bin.readAll();
    ASSERT_EQ(data.size(), 1280);
    for (int i = 0; i < data.size(); ++i)
        ASSERT_EQ(quint8(data[i]), quint8(i % 256)) << i;
    struct Expected {
        const char* name;
        QByteArray content;
    };
    // stored.bin goes through a bare ZipInfo, whose default is no compression, so both the stored
    // and the deflated read paths run. empty.txt covers a zero-length entry.
    const Expected kFiles[] = {{"deep/er/info.txt", "version 7\n"},
                               {"stored.bin", "plain bytes"},
                               {"empty.txt", ""},
                               {"script.sh", "#!/bin/sh\n"}};
    for (const Expected& expected : kFiles) {
        QFile file(m_target + QLatin1Char('/') + QLatin1String(expected.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << expected.name;
        EXPECT_EQ(file.readAll(), expected.content) << expected.name;
    }
    // Modes come from the extractor, never from the archive.
    EXPECT_FALSE(QFileInfo(m_target + QStringLiteral("/script.sh")).isExecutable());
    // The total is 1280 for ecu.bin, 10 for info.txt, 11 for "plain bytes", 0 for empty.txt and 10
    // for "#!/bin/sh\n". The "pkg/" directory entry counts nothing.
    EXPECT_EQ(result.bytes, 1280u + 10u + 11u + 0u + 10u);
    EXPECT_EQ(QDir(m_sandbox + QStringLiteral("/reprogram"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("tmp")});
}

// Zip counterpart of HostileArchiveTest, with the same snapshot-and-compare pattern.
class HostileZipTest : public ZipExtractorTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileZipTest, FailsAndLeavesEverythingAsItWas)
{
    // As in the tar case, an earlier extraction is planted first and must come through unchanged.
    ASSERT_TRUE(QDir().mkpath(m_target));
    {
        QFile keep(m_target + QStringLiteral("/keep.bin"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("kept");
    }
    const QStringList before = sandboxContents();
    // Same limits as the tar cases, so "bomb", "total" and "many" trip the same caps.
    ArchiveLimits limits;
    limits.maxFileBytes = 1024 * 1024;
    limits.maxTotalBytes = 256 * 1024;
    limits.maxEntries = 32;
    // The zip is written into m_dir after the snapshot, so it is not part of the comparison.
    const auto result = extractZip(makeZip(QString::fromLatin1(GetParam().kind)).toStdString(), m_target.toStdString(),
                                   limits);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(GetParam().errorPart), std::string::npos) << result.error;
    EXPECT_EQ(sandboxContents(), before);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFile::exists(m_absolute));
}

// "empty-zip" matches no branch of kMakeZip, so zipfile closes an archive with no entries at all.
// "empty", "not-a-zip" and "truncated" are rewritten after the zip is closed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileZipTest,
    ::testing::Values(HostileCase{"traversal", "unsafe entry name"}, HostileCase{"absolute", "unsafe entry name"},
                      HostileCase{"backslash", "unsafe entry name"}, HostileCase{"symlink", "(symbolic link)"},
                      HostileCase{"device", "(character device)"}, HostileCase{"bomb", "file too large"},
                      HostileCase{"lying-size", "larger than its declared"}, HostileCase{"many", "too many entries"},
                      HostileCase{"total", "archive content too large"}, HostileCase{"duplicate", "duplicate entry"},
                      HostileCase{"crc", "bad CRC"}, HostileCase{"headers-disagree", "Inconsistent CRC32"},
                      HostileCase{"encrypted", "encrypted entry"}, HostileCase{"method", "compression method"},
                      HostileCase{"fifo", "refused entry (FIFO): pipe"},
                      HostileCase{"fifo-with-data", "refused entry (FIFO): pipe"},
                      HostileCase{"fifo-in-extra-field", "refused entry (FIFO): pipe"},
                      HostileCase{"socket", "refused entry (socket): sock"},
                      HostileCase{"empty-zip", "empty archive (a zip archive without entries)"},
                      HostileCase{"empty", "empty archive (the file holds no byte)"},
                      HostileCase{"truncated", "damaged archive (a zip archive without its end: cut short)"},
                      HostileCase{"not-a-zip", "not a zip archive"}),
    [](const auto& param) {
        // Same renaming as the tar suite: dashes become underscores so gtest accepts the names.
        std::string name = param.param.kind;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

// Every prefix of a good zip must fail. That includes the empty file and cuts that fall inside
// headers, inside compressed data and inside the central directory.
TEST_F(ZipExtractorTest, EveryTruncationFails)
{
    const QString good = makeZip(QStringLiteral("good"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString cut = m_dir.filePath(QStringLiteral("cut.zip"));
    // Prefix lengths run 0, 7, 14 and so on, up to but never including the full length. For
    // example, a 700-byte archive gives 100 attempts.
    for (int size = 0; size < bytes.size(); size += 7) {
        QFile out(cut);
        // Truncate matters because each shorter prefix would otherwise leave bytes from the
        // previous, longer write in place.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.left(size));
        out.close();
        const auto result = extractZip(cut.toStdString(), m_target.toStdString());
        EXPECT_FALSE(result.ok) << size;
        // The target never existed in this test, so after every failed attempt it still must not
        // exist.
        EXPECT_FALSE(QFile::exists(m_target)) << size;
    }
}

}  // namespace
