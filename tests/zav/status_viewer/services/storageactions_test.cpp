// The home page's storage actions in a private device root, with a recording
// command runner; the format also with the real mkfs.vfat on an image file.
#include "services/storageactions.h"

#include "services/orva.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "services/sdcard.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::platform::SystemRunner;

// Same helper as in the services test: it creates parent folders, then writes the bytes. The
// ASSERT only leaves the helper.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Reduces a command's program to its file name, so "/bin/umount" and "umount" compare equal in the
// checks.
QString programOf(const Command& command)
{
    return QFileInfo(QString::fromStdString(command.program)).fileName();
}

// Fixture with a private device root, a recording runner installed for the test's lifetime, and a
// folder outside the root for link targets.
class StorageActions : public ::testing::Test {
protected:
    void SetUp() override { ORVA::closeSettingsStore(); }
    void TearDown() override { ORVA::closeSettingsStore(); }

    // Lists the file names of every command the runner recorded, in the order they ran.
    QStringList programs() const
    {
        QStringList names;
        for (const Command& command : runner->commands())
            names << programOf(command);
        return names;
    }

    zav::test::ScopedDeviceRoot m_root;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scopedRunner{runner};
    QTemporaryDir outside;  // a folder outside the device root
};

// The engine's data and error folders both sit under workDir. Only files whose name has a dot
// leave data (20260101_CAN.bin, old.bin.gz); the file without an extension, the hidden file and
// the subfolder stay. errorFiles is emptied completely.
TEST_F(StorageActions, EraseUsesTheEnginesDataFolderAndKeepsSubfoldersAndHiddenFiles)
{
    const QString work = QString::fromStdString(zav::platform::DevicePaths::workDir());
    EXPECT_EQ(storage::internalDataDir(), work + "/data");
    EXPECT_EQ(storage::internalErrorDir(), work + "/errorFiles");
    touch(work + "/data/20260101_CAN.bin");
    touch(work + "/data/old.bin.gz");
    touch(work + "/data/noextension");
    touch(work + "/data/.hidden.bin");
    touch(work + "/data/sub/keep.bin");
    touch(work + "/errorFiles/bad.bin");
    const storage::Outcome outcome = storage::eraseInternalData();
    EXPECT_EQ(outcome.result, storage::ResultInternalErased);
    EXPECT_EQ(QDir(work + "/data").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".hidden.bin", "noextension", "sub"}));
    EXPECT_TRUE(QFileInfo::exists(work + "/data/sub/keep.bin"));
    EXPECT_TRUE(QDir(work + "/errorFiles").isEmpty());
    // There is one step per folder. The first step's tally, "2 removed, 0 failed", counts only the
    // two dotted files. No external command runs during an erase.
    ASSERT_EQ(outcome.steps.size(), 2);
    EXPECT_TRUE(outcome.steps[0].endsWith("2 removed, 0 failed")) << outcome.steps[0].toStdString();
    EXPECT_TRUE(runner->commands().empty());
}

TEST_F(StorageActions, EraseReportsAFolderItCannotErase)
{
    const QString work = QString::fromStdString(zav::platform::DevicePaths::workDir());
    touch(work + "/data/a.bin");
    // A folder named like a data file is skipped, and the erase still reports success.
    QDir().mkpath(work + "/data/c.bin");  // a folder named like a data file is not a data file
    EXPECT_EQ(storage::eraseInternalData().result, storage::ResultInternalErased);
    EXPECT_TRUE(QFileInfo(work + "/data/c.bin").isDir());
    // An error folder that is a plain file cannot be erased: reported, never
    // success by default.
    touch(work + "/errorFiles");
    // With errorFiles a plain file, the outcome is a failure, and the last step ends with "not a
    // folder".
    const storage::Outcome broken = storage::eraseInternalData();
    EXPECT_EQ(broken.result, storage::ResultInternalEraseFailed);
    EXPECT_TRUE(broken.steps.last().endsWith("not a folder"));
}

TEST_F(StorageActions, EraseNeverFollowsALinkOutOfTheDataFolder)
{
    const QString work = QString::fromStdString(zav::platform::DevicePaths::workDir());
    touch(outside.path() + "/precious.bin");
    QDir().mkpath(work);
    ASSERT_TRUE(QFile::link(outside.path(), work + "/data"));
    // When data is itself a link leading outside, the erase fails and the target's file survives.
    EXPECT_EQ(storage::eraseInternalData().result, storage::ResultInternalEraseFailed);
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/precious.bin"));
}

TEST_F(StorageActions, ClearCardDataRefusesSerialNumbersThatAreNotOnePlainName)
{
    ASSERT_TRUE(sdcard::standIn::insert());
    touch(sdcard::mountPoint() + "/card.bin");
    touch(sdcard::mountPoint() + "/SN01/data/log.bin");
    // The refused names cover: empty, ".", "..", path traversal, a slash, the root, a space and a
    // trailing newline. Each one must fail with "refused" in its first step.
    for (const char* serial : {"", ".", "..", "../x", "a/b", "/", "SN 01", "SN01\n", "../../home"}) {
        const storage::Outcome outcome = storage::clearCardData(QString::fromUtf8(serial));
        EXPECT_EQ(outcome.result, storage::ResultCardDataDeleteFailed) << serial;
        // value(0) gives an empty string when there are no steps, so an outcome without steps
        // fails this check instead of crashing.
        EXPECT_TRUE(outcome.steps.value(0).contains("refused")) << serial;
    }
    EXPECT_TRUE(QFileInfo::exists(sdcard::mountPoint() + "/card.bin"));
    EXPECT_TRUE(QFileInfo::exists(sdcard::mountPoint() + "/SN01/data/log.bin"));
    EXPECT_TRUE(ORVA::isSDCardMounted());
}

// Only the SN01 folder goes, including its link but not the link's target. SN02, the card's root
// files and the mount itself stay.
TEST_F(StorageActions, ClearCardDataDeletesOnlyTheSerialFolderOfAMountedCard)
{
    ASSERT_TRUE(sdcard::standIn::insert());
    touch(sdcard::mountPoint() + "/card.bin");
    touch(sdcard::mountPoint() + "/SN01/data/log.bin");
    touch(sdcard::mountPoint() + "/SN02/data/log.bin");
    touch(outside.path() + "/precious.bin");
    ASSERT_TRUE(QFile::link(outside.path(), sdcard::mountPoint() + "/SN01/escape"));
    const storage::Outcome outcome = storage::clearCardData("SN01");
    EXPECT_EQ(outcome.result, storage::ResultCardDataDeleted);
    EXPECT_FALSE(QFileInfo::exists(sdcard::mountPoint() + "/SN01"));
    EXPECT_TRUE(QFileInfo::exists(sdcard::mountPoint() + "/SN02/data/log.bin"));
    EXPECT_TRUE(QFileInfo::exists(sdcard::mountPoint() + "/card.bin"));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/precious.bin"));
    EXPECT_TRUE(ORVA::isSDCardMounted());

    // No card mounted: refused, the waiting card's files untouched.
    ASSERT_TRUE(sdcard::standIn::eject());
    EXPECT_EQ(storage::clearCardData("SN02").result, storage::ResultCardDataDeleteFailed);
    EXPECT_TRUE(QFileInfo::exists(sdcard::standIn::cardFolder() + "/SN02/data/log.bin"));
}

TEST_F(StorageActions, MountAndUnmountRunTheirCommandsWithArgumentLists)
{
    QDir().mkpath(sdcard::standIn::cardFolder());
    const storage::Outcome mounted = storage::mountCard();
    EXPECT_EQ(mounted.result, storage::ResultMounted);
    ASSERT_EQ(runner->commands().size(), 1u);
    EXPECT_EQ(
        runner->commands()[0],
        (Command{"/bin/mount",
                 {"-t", "vfat", sdcard::standIn::cardFolder().toStdString(), sdcard::mountPoint().toStdString()}}));
    EXPECT_TRUE(ORVA::isSDCardMounted());

    // The record is cleared, so programs() sees only the unmount's commands.
    runner->clear();
    EXPECT_EQ(storage::unmountCard().result, storage::ResultUnmounted);
    EXPECT_EQ(programs(), QStringList{"umount"});
    EXPECT_FALSE(ORVA::isSDCardMounted());

    // A failing mount command: reported, the card stays unmounted.
    runner->script("/bin/mount", CommandResult{true, 32, "wrong fs type"});
    EXPECT_EQ(storage::mountCard().result, storage::ResultMountFailed);
    EXPECT_FALSE(ORVA::isSDCardMounted());
}

// One row of the format table: which of the three programs fails, the programs expected to run in
// order, the expected result and whether the remount is reported as failed.
struct FormatCase {
    const char* name;
    bool umountFails;
    bool mkfsFails;
    bool mountFails;
    QStringList programs;
    int result;
    bool remountFailed;
};

TEST_F(StorageActions, FormatSequenceReportsEveryStep)
{
    const FormatCase cases[] = {
        {"all good", false, false, false, {"umount", "mkfs.vfat", "mount"}, storage::ResultFormatted, false},
        {"mkfs fails", false, true, false, {"umount", "mkfs.vfat", "mount"}, storage::ResultFormatFailed, false},
        {"remount fails", false, false, true, {"umount", "mkfs.vfat", "mount"}, storage::ResultFormatted, true},
        // Still mounted after 30 unmount tries: never formatted.
        {"busy card", true, false, false, QStringList(), storage::ResultFormatFailed, false},
    };
    // All cases share one fixture, so the card state carries over between cases. A card is
    // inserted again only when the previous case, such as "remount fails", left it unmounted.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!ORVA::isSDCardMounted()) {
            QDir().mkpath(sdcard::standIn::cardFolder());
            ASSERT_TRUE(sdcard::standIn::insert());
        }
        // old.bin marks whether the format wiped the card.
        touch(sdcard::mountPoint() + "/old.bin");
        runner->clear();
        // The lambda decides each command's exit code from its program name and the current row. c
        // stays valid for the whole iteration.
        runner->script([&c](const Command& command) {
            const QString program = programOf(command);
            const bool fail = (program == "umount" && c.umountFails) || (program == "mkfs.vfat" && c.mkfsFails) ||
                              (program == "mount" && c.mountFails);
            return CommandResult{true, fail ? 1 : 0, {}};
        });
        const storage::Outcome outcome = storage::formatCard();
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.remountFailed, c.remountFailed);
        QStringList ran = programs();
        // A card still busy after 30 umount tries is never formatted. The last step says
        // "refused", and the remaining checks do not apply.
        if (c.umountFails) {
            EXPECT_EQ(ran.count("umount"), 30);
            EXPECT_FALSE(ran.contains("mkfs.vfat"));
            EXPECT_TRUE(outcome.steps.last().contains("refused"));
            continue;
        }
        // Even when mkfs fails, mount still runs, so the order is always umount, mkfs.vfat, mount.
        EXPECT_EQ(ran, c.programs);
        for (const Command& command : runner->commands()) {
            if (programOf(command) == "mkfs.vfat") {
                // mkfs.vfat gets exactly one argument: the card's device path.
                EXPECT_EQ(command.args, std::vector<std::string>{storage::cardDevice().toStdString()});
            }
        }
        EXPECT_EQ(outcome.steps.size(), c.mkfsFails ? 3 : 4);  // umount, mkfs, [empty stand-in], mount
        // A formatted card comes back empty; a failed format keeps its files.
        const QString folder = ORVA::isSDCardMounted() ? sdcard::mountPoint() : sdcard::standIn::cardFolder();
        EXPECT_EQ(QFileInfo::exists(folder + "/old.bin"), c.mkfsFails);
    }
}

// The real mkfs.vfat (dosfstools) formats an image file standing in for the
// partition, and fsck.vfat finds a clean FAT file system on it.
TEST_F(StorageActions, RealMkfsVfatOnAnImageFilePassesFsck)
{
    // Each tool is looked up in /usr/sbin first, then /sbin. The ASSERT below stops the test with
    // a hint when mkfs.vfat is found in neither.
    const QString mkfs = QFileInfo::exists("/usr/sbin/mkfs.vfat") ? "/usr/sbin/mkfs.vfat" : "/sbin/mkfs.vfat";
    const QString fsck = QFileInfo::exists("/usr/sbin/fsck.vfat") ? "/usr/sbin/fsck.vfat" : "/sbin/fsck.vfat";
    ASSERT_TRUE(QFileInfo::exists(mkfs)) << "dosfstools is not installed (scripts/install-deps.sh)";
    // The partition is a 16 MiB image file in the private root.
    const QString image = storage::cardDevice();
    QDir().mkpath(QFileInfo(image).absolutePath());
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(16 * 1024 * 1024));
    }
    SystemRunner system;
    // mount always fails here, other programs succeed without running, and only mkfs.vfat is
    // passed on to the real tool.
    runner->script([&](const Command& command) {
        // No mount on this machine: the image stays where it is.
        if (programOf(command) == "mount")
            return CommandResult{true, 32, "not on a desktop"};
        if (programOf(command) != "mkfs.vfat")
            return CommandResult{true, 0, {}};
        // Only ever the image inside the private root.
        EXPECT_EQ(command.args, std::vector<std::string>{image.toStdString()});
        EXPECT_TRUE(QFileInfo(QString::fromStdString(command.args.at(0))).isFile());
        // Only the program is swapped for the real mkfs.vfat path; the arguments are kept, so the
        // real tool formats the image file.
        return system.run(Command{mkfs.toStdString(), command.args}, zav::test::kEventWaitMs);
    });
    const storage::Outcome outcome = storage::formatCard();
    EXPECT_EQ(outcome.result, storage::ResultFormatted) << outcome.steps.join(" | ").toStdString();
    // The result is still Formatted with remountFailed set, because mount was scripted to fail.
    // This matches the "remount fails" table case.
    EXPECT_TRUE(outcome.remountFailed);

    QProcess check;
    // -n tells fsck.vfat not to repair anything, so exit code 0 means it found no errors.
    check.start(fsck, {"-n", image});
    ASSERT_TRUE(check.waitForFinished(zav::test::kEventWaitMs));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray boot = file.read(512);
    // Bytes 510 and 511 of the first sector must hold the FAT boot signature 0x55 0xAA.
    EXPECT_EQ(quint8(boot[510]), 0x55);
    EXPECT_EQ(quint8(boot[511]), 0xAA);
    // The file system type label sits at offset 0x36 for FAT12/16 and at 0x52 for FAT32. Any of
    // them is accepted, since mkfs.vfat chooses the type itself.
    EXPECT_TRUE(boot.mid(0x36, 5) == "FAT16" || boot.mid(0x36, 5) == "FAT12" || boot.mid(0x52, 5) == "FAT32");
}

TEST(StorageSerialNumber, PlainNamesOnly)
{
    // Letters, digits, underscore and hyphen pass. A 65-character name and non-ASCII letters are
    // refused.
    EXPECT_TRUE(storage::isValidSerialNumber("SN01"));
    EXPECT_TRUE(storage::isValidSerialNumber("a_b-C9"));
    EXPECT_FALSE(storage::isValidSerialNumber(QString(65, 'a')));
    EXPECT_FALSE(storage::isValidSerialNumber(QStringLiteral("한국")));
}

TEST(StorageUsage, ReadsTheFileSystemOfAFolder)
{
    QTemporaryDir dir;
    std::uint64_t used = 0;
    std::uint64_t total = 0;
    // Used and total come from the file system holding the folder; a path that does not exist
    // gives false.
    ASSERT_TRUE(storage::fileSystemUsage(dir.path(), &used, &total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(used, total);
    EXPECT_FALSE(storage::fileSystemUsage(dir.path() + "/missing", &used, &total));
}

}  // namespace
