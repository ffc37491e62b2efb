// Storage services with a recording command runner in a private device root.
#include "services/orva.h"
#include "services/sdcard.h"

#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;

// Creates any missing parent folders first, so a test can write a nested path in one call. The
// ASSERT only returns from this helper, not from the calling test, so a failed open shows up later
// as a missing file.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets a fresh private device root and a recording runner, so every command the services
// issue is recorded or scripted instead of run.
class StorageServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings store is closed before and after each test, so each test starts and ends
        // with it closed, whatever an earlier test left open.
        ORVA::closeSettingsStore();
        // home is the home folder mapped into the private root. It is created up front because
        // several tests write into it directly.
        home = QString::fromStdString(zav::platform::DevicePaths::map(zav::platform::kHomeDir));
        QDir().mkpath(home);
    }
    void TearDown() override { ORVA::closeSettingsStore(); }

    // Members are built in declaration order: the root first, then the runner, then the scope that
    // installs it. Destruction runs in reverse, so the runner is removed before the root goes
    // away.
    zav::test::ScopedDeviceRoot m_root;
    // Tests read what ran through runner->commands() and steer results through runner->script().
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scopedRunner{runner};
    QString home;
    QTemporaryDir outside;  // a folder outside the device root
};

TEST_F(StorageServices, MountStateComesFromTheMarkerNeverFromAnEmptyFolder)
{
    EXPECT_FALSE(ORVA::isSDCardMounted());
    QDir().mkpath(sdcard::mountPoint());
    EXPECT_FALSE(ORVA::isSDCardMounted());
    touch(sdcard::mountPoint() + "/images", "mmc-mmcblk1p1");  // no stale text file decides either
    EXPECT_FALSE(ORVA::isSDCardMounted());
    // The marker-like file is removed so insert starts from a clean mount point.
    QFile::remove(sdcard::mountPoint() + "/images");
    ASSERT_TRUE(sdcard::standIn::insert());
    EXPECT_TRUE(ORVA::isSDCardMounted());
}

// Matching works on whole mount-point fields. "\040" in the table reads as a space. A prefix such
// as "/media/mmc-mmcblk1" or a deeper path ending in "/sub" does not match.
TEST(SdCardMountTable, ExactMountPointsOnly)
{
    const QByteArray mounts =
        "/dev/root / ext4 rw 0 0\n"
        "/dev/mmcblk1p1 /media/mmc-mmcblk1p1 vfat rw,relatime 0 0\n"
        "/dev/sda1 /media/with\\040space vfat rw 0 0\n";
    EXPECT_TRUE(sdcard::mountTableHasMountPoint(mounts, "/media/mmc-mmcblk1p1"));
    EXPECT_TRUE(sdcard::mountTableHasMountPoint(mounts, "/media/with space"));
    EXPECT_FALSE(sdcard::mountTableHasMountPoint(mounts, "/media/mmc-mmcblk1"));
    EXPECT_FALSE(
        sdcard::mountTableHasMountPoint("/dev/x /media/mmc-mmcblk1p1/sub vfat rw 0 0\n", "/media/mmc-mmcblk1p1"));
}

TEST_F(StorageServices, UnmountRunsUmountWithAnArgumentListAndKeepsTheCardsFiles)
{
    ASSERT_TRUE(sdcard::standIn::insert());
    touch(sdcard::mountPoint() + "/data/log1.bin", "card data");
    ASSERT_TRUE(ORVA::unmountSDCard());
    const std::vector<Command> commands = runner->commands();
    ASSERT_EQ(commands.size(), 1u);
    // The command is compared as program plus argument vector, so the mount point goes to umount
    // as one argument and is never split by a shell.
    EXPECT_EQ(commands[0], (Command{"/bin/umount", {"-l", sdcard::mountPoint().toStdString()}}));
    EXPECT_FALSE(ORVA::isSDCardMounted());
    // After unmounting, the mount-point folder itself no longer exists in the private root.
    EXPECT_FALSE(QFileInfo::exists(sdcard::mountPoint()));
    // The card's files went with the card, nothing was deleted.
    QFile log(sdcard::standIn::cardFolder() + "/data/log1.bin");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("card data"));
}

// Every umount is scripted to fail. unmountSDCard stops after exactly 30 attempts and returns
// false, and the card and its files stay where they were.
TEST_F(StorageServices, UnmountGivesUpAfterThirtyFailures)
{
    ASSERT_TRUE(sdcard::standIn::insert());
    touch(sdcard::mountPoint() + "/keep.bin");
    runner->script("/bin/umount", CommandResult{true, 32, "target is busy"});
    EXPECT_FALSE(ORVA::unmountSDCard());
    EXPECT_EQ(runner->commands().size(), 30u);
    EXPECT_TRUE(ORVA::isSDCardMounted());
    EXPECT_TRUE(QFileInfo::exists(sdcard::mountPoint() + "/keep.bin"));
}

// The script counts calls. Calls 1 to 29 return exit 1 and call 30 returns 0, so success on the
// last allowed attempt still counts. calls == 30 also shows that no 31st attempt is made.
TEST_F(StorageServices, UnmountSucceedingOnTheLastAttempt)
{
    ASSERT_TRUE(sdcard::standIn::insert());
    int calls = 0;
    // ++calls < 30 ? 1 : 0: the 29th call gives 29 < 30, so 1; the 30th call gives 0.
    runner->script([&calls](const Command&) { return CommandResult{true, ++calls < 30 ? 1 : 0, {}}; });
    EXPECT_TRUE(ORVA::unmountSDCard());
    EXPECT_EQ(calls, 30);
}

// The tree holds a nested file, a hidden file, a link to an outside folder and a link to an
// outside file. The delete removes the links themselves and never what they point to.
TEST_F(StorageServices, RecursiveDeleteNeverFollowsLinksOutOfTheTree)
{
    touch(outside.path() + "/precious.txt");
    touch(outside.path() + "/dir/precious2.txt");
    const QString tree = home + "/tree";
    touch(tree + "/a/b/file.txt");
    touch(tree + "/.hidden");
    ASSERT_TRUE(QFile::link(outside.path(), tree + "/a/link_to_dir"));
    ASSERT_TRUE(QFile::link(outside.path() + "/precious.txt", tree + "/link_to_file"));
    EXPECT_TRUE(ORVA::removeDirRecursively(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/dir/precious2.txt"));

    // The folder given is itself a link: only the link goes.
    ASSERT_TRUE(QFile::link(outside.path(), home + "/data"));
    // Here the path passed in is itself a link, so only the link is removed. The outside folder it
    // points to keeps its contents.
    EXPECT_TRUE(ORVA::removeDirRecursively(home + "/data"));
    EXPECT_FALSE(QFileInfo(home + "/data").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/dir/precious2.txt"));

    // A folder that does not exist counts as removed, so the call returns true. clearDir behaves
    // differently on a missing folder.
    EXPECT_TRUE(ORVA::removeDirRecursively(home + "/missing"));
}

TEST_F(StorageServices, RecursiveDeleteStopsAtTheFirstFailure)
{
    // A tree deeper than the delete will descend fails there, whoever runs
    // the test; folders go first, so the file beside the deep branch stays.
    const QString tree = home + "/deep";
    QString branch = tree + "/a";
    // 300 nested "/d" segments add 600 characters and 300 levels under tree/a.
    for (int i = 0; i < 300; ++i)
        branch += "/d";
    ASSERT_TRUE(QDir().mkpath(branch));
    touch(tree + "/z.txt");
    EXPECT_FALSE(ORVA::removeDirRecursively(tree));
    EXPECT_TRUE(QFileInfo::exists(tree + "/z.txt"));
    // The partly removed deep branch stays behind along with z.txt, which shows the delete
    // returned at the failure instead of carrying on.
    EXPECT_TRUE(QFileInfo::exists(tree + "/a"));
}

// clearDir removes only entries directly in the folder whose name has an extension: a.bin, and
// link.bin as a link without touching its target. It keeps noext, .hidden.bin and anything in
// subfolders.
TEST_F(StorageServices, ClearDirRemovesDottedFilesOnly)
{
    const QString dir = home + "/data";
    touch(dir + "/a.bin");
    touch(dir + "/noext");
    touch(dir + "/.hidden.bin");
    touch(dir + "/sub/b.bin");
    touch(outside.path() + "/target.bin");
    ASSERT_TRUE(QFile::link(outside.path() + "/target.bin", dir + "/link.bin"));
    EXPECT_TRUE(ORVA::clearDir(dir));
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.bin"));
    EXPECT_FALSE(QFileInfo(dir + "/link.bin").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/target.bin"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/noext"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/.hidden.bin"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/sub/b.bin"));
    // Unlike removeDirRecursively, a missing folder gives false here.
    EXPECT_FALSE(ORVA::clearDir(home + "/missing"));
}

TEST_F(StorageServices, UserDataResetDeletesOnlyTheUserDataAndReboots)
{
    // These names cover plain files, the can_*.dat pattern and whole folders (wav_tmp, data,
    // alive_ack_temp). The expectation is that every one of them is gone after the reset.
    for (const char* name : {"can_1.dat", "can_12.dat", "ccp.dat", "j1979.dat", "diag.dat", "ccpEvent.evt",
                             "ccpEvent.xml", "orva.config", "vehicleInfo.xml", "policy.info", "presetLayout.xml",
                             "rootCount.txt", "wav_tmp/r.wav", "data/x.bin", "alive_ack_temp/a"})
        touch(home + "/" + name);
    touch(home + "/can.dat");          // no match for can_*.dat
    touch(home + "/triggerInfo.xml");  // not user data
    touch(outside.path() + "/calib");
    ASSERT_TRUE(QFile::link(outside.path(), home + "/data/escape"));
    // The reset is expected to delete the file named by this variable, mapped into the private
    // root. The variable is unset right after the call so later tests never see it.
    qputenv("TSLIB_CALIBFILE", "/etc/pointercal");
    touch(QString::fromStdString(zav::platform::DevicePaths::map("/etc/pointercal")));

    ORVA::userDataReset();
    qunsetenv("TSLIB_CALIBFILE");

    // The reset issues exactly one command, "reboot" with no arguments.
    EXPECT_EQ(runner->commands(), (std::vector<Command>{{"reboot", {}}}));
    // Hidden entries are listed too, so a leftover dotted file would fail the check. The list is
    // sorted because entryList is called without a sort flag.
    QStringList left = QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"can.dat", "triggerInfo.xml"}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(zav::platform::DevicePaths::map("/etc/pointercal"))));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/calib"));
}

TEST_F(StorageServices, RebootFailureIsLogged)
{
    // With reboot scripted to exit 1, userDataReset logs the failure. The capture object collects
    // messages while it is in scope.
    runner->script("reboot", CommandResult{true, 1, {}});
    zav::test::MessageCapture capture;
    ORVA::userDataReset();
    EXPECT_TRUE(capture.contains(QStringLiteral("ORVA::userDataReset : reboot failed")));
}

TEST(ViewerHelpers, NamesTextsAndSharedState)
{
    // The network state is the process's: what this case sets goes back as
    // it found it, so the case holds in any order and at every repetition.
    struct RestoreNetworkState {
        const int wifiLevel = ORVA::getWifiSignalLevel();
        const int ethStatus = ORVA::getEthStatus();
        const bool wifiConnected = ORVA::isNetConnected(1);
        ~RestoreNetworkState()
        {
            ORVA::setWifiSignalLevel(wifiLevel);
            ORVA::setEthStatus(ethStatus);
            ORVA::setNetConnected(1, wifiConnected);
        }
    } restoreNetworkState;

    // getRecordFileName writes into this buffer and returns the name's length.
    char name[64];
    const int first = ORVA::getRecordFileName(name, false);
    const std::string firstName = name;
    ASSERT_EQ(firstName.rfind("windows_sound_", 0), 0u);
    // The offset 14 is the length of "windows_sound_", so atoi reads the number and stops at "_".
    // For example, "windows_sound_7_SOUND.wav" gives n = 7, and the next call must give
    // "windows_sound_8_TRIGGER.trg".
    const int n = std::atoi(firstName.c_str() + 14);
    EXPECT_EQ(firstName, "windows_sound_" + std::to_string(n) + "_SOUND.wav");
    EXPECT_EQ(first, int(firstName.size()));
    ORVA::getRecordFileName(name, true);
    EXPECT_EQ(std::string(name), "windows_sound_" + std::to_string(n + 1) + "_TRIGGER.trg");

    // Only the part after the last dot is dropped; a name with no dot comes back unchanged.
    EXPECT_EQ(ORVA::stripExtension("a.b.c"), "a.b");
    EXPECT_EQ(ORVA::stripExtension("plain"), "plain");

    QByteArray source("abc");
    char target[4] = {'-', '-', '-', '-'};
    // Two bytes cannot hold the three source bytes, and the test expects target to stay untouched.
    // With room for 4, "abc" is copied.
    ORVA::convByteArrToCharArr(&source, target, 2);
    EXPECT_EQ(target[0], '-');
    ORVA::convByteArrToCharArr(&source, target, 4);
    EXPECT_EQ(std::string(target, 3), "abc");

    // The level is what the network page set, read as often as the top bar
    // likes; out-of-range levels are held to 0..3.
    for (int level : {2, 2, 0, 3}) {
        ORVA::setWifiSignalLevel(level);
        EXPECT_EQ(ORVA::getWifiSignalLevel(), level);
        EXPECT_EQ(ORVA::getWifiSignalLevel(), level);
    }
    // Out-of-range levels are clamped: 9 reads back as 3 and -1 as 0.
    ORVA::setWifiSignalLevel(9);
    EXPECT_EQ(ORVA::getWifiSignalLevel(), 3);
    ORVA::setWifiSignalLevel(-1);
    EXPECT_EQ(ORVA::getWifiSignalLevel(), 0);
    EXPECT_EQ(ORVA::getEthStatus(), kNetStatusOff);
    ORVA::setEthStatus(kNetStatusConnected);
    EXPECT_EQ(ORVA::getEthStatus(), kNetStatusConnected);

    ORVA::setNetConnected(1, true);
    EXPECT_TRUE(ORVA::isNetConnected(1));
    // Index 3 is not stored: isNetConnected(3) stays false after the set.
    ORVA::setNetConnected(3, true);
    EXPECT_FALSE(ORVA::isNetConnected(3));
    // increaseRecordFileCount returns the new count, and addRecordFileSize returns the new running
    // total.
    const int count = ORVA::increaseRecordFileCount();
    EXPECT_EQ(ORVA::getRecordFileCount(), count);
    const quint64 before = ORVA::getRecordFileSize();
    EXPECT_EQ(ORVA::addRecordFileSize(100), before + 100);
    EXPECT_TRUE(ORVA::recordTempDir().endsWith("/home/orva/wav_tmp"));
    // Repeated calls return the same manager object.
    EXPECT_EQ(ORVA::getLTEManager(), ORVA::getLTEManager());
}

}  // namespace
