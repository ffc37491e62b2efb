// The SD card's desktop stand-in in a private device root: what insert,
// eject, the unmount and the display tick's clean-up make of every state a
// pull, a half-done step or a hand-made change leaves. No step costs a file
// of the card.
#include "services/sdcard.h"

#include "services/orva.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using MountPointState = sdcard::standIn::MountPointState;

// Every file below a folder, by its path inside it, with its bytes.
using Tree = QMap<QString, QByteArray>;

Tree readTree(const QString& folder)
{
    Tree tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return tree;
}

bool writeTree(const QString& folder, const Tree& tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

std::string describe(const Tree& tree)
{
    QStringList files;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        files << QStringLiteral("%1 (%2 bytes)").arg(it.key()).arg(it.value().size());
    return QStringLiteral("{%1}").arg(files.join(QStringLiteral(", "))).toStdString();
}

// Whether folder holds exactly these files, byte for byte.
::testing::AssertionResult holds(const QString& folder, const Tree& expected)
{
    const Tree actual = readTree(folder);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << folder.toStdString() << " holds " << describe(actual) << ", not "
                                         << describe(expected);
}

Tree withMarker(Tree tree)
{
    tree.insert(QLatin1String(sdcard::kMountedMarker), QByteArray());
    return tree;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.append(char(i * 7 % 256));
    return bytes;
}

// A user's card after a session: an ECU package at its top, car logs in the
// logger's folder, a file of theirs in a folder and a hidden one.
const Tree kCard = {
    {"ECU_PKG_0001.zip", allByteValues()},
    {"20260301/00001_20260301_101500_1001_00000001_CAN.bin", QByteArray(700, '\x5a')},
    {"docs/notes.txt", "brake test on the second lap\n"},
    {".hidden", "x"},
};
// What another card in the card's place holds.
const Tree kOtherCard = {{"other.bin", "another card"}};

class SdCardStandIn : public ::testing::Test {
protected:
    QString card() const { return sdcard::standIn::cardFolder(); }
    QString mount() const { return sdcard::mountPoint(); }
    // The card mounted, then its marker removed by hand.
    void markerAloneRemoved()
    {
        ASSERT_TRUE(writeTree(card(), kCard));
        ASSERT_TRUE(sdcard::standIn::insert());
        ASSERT_TRUE(QFile::remove(mount() + QLatin1Char('/') + QLatin1String(sdcard::kMountedMarker)));
        ASSERT_FALSE(ORVA::isSDCardMounted());
    }

    zav::test::ScopedDeviceRoot m_root;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scopedRunner{runner};
};

TEST_F(SdCardStandIn, InsertAndEjectRoundTripsKeepEveryFileByteForByte)
{
    ASSERT_TRUE(writeTree(card(), kCard));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(sdcard::standIn::insert());
        EXPECT_TRUE(ORVA::isSDCardMounted());
        EXPECT_FALSE(QFileInfo::exists(card()));
        EXPECT_TRUE(holds(mount(), withMarker(kCard)));
        EXPECT_TRUE(sdcard::standIn::insert());  // once in, it stays as it is
        EXPECT_TRUE(holds(mount(), withMarker(kCard)));

        ASSERT_TRUE(sdcard::standIn::eject());
        EXPECT_FALSE(ORVA::isSDCardMounted());
        EXPECT_FALSE(QFileInfo::exists(mount()));
        EXPECT_TRUE(holds(card(), withMarker(kCard)));  // the card keeps its marker
        EXPECT_TRUE(sdcard::standIn::eject());
        EXPECT_TRUE(holds(card(), withMarker(kCard)));
    }
}

// A step that cannot be done leaves the card where it was, marked as it was:
// never its files at the mount point without the marker.
TEST_F(SdCardStandIn, AStepThatCannotBeDoneLeavesTheCardAsItWas)
{
    // Eject while the card's place holds another card: the card stays in.
    ASSERT_TRUE(writeTree(card(), kCard));
    ASSERT_TRUE(sdcard::standIn::insert());
    ASSERT_TRUE(writeTree(card(), kOtherCard));
    EXPECT_FALSE(sdcard::standIn::eject());
    EXPECT_TRUE(ORVA::isSDCardMounted());
    EXPECT_TRUE(holds(mount(), withMarker(kCard)));
    EXPECT_TRUE(holds(card(), kOtherCard));

    // Insert while the marker cannot be written into the card (a folder
    // under its name): the card stays out.
    QDir(mount()).removeRecursively();
    QDir(card()).removeRecursively();
    ASSERT_TRUE(writeTree(card(), kCard));
    ASSERT_TRUE(QDir().mkpath(card() + QLatin1Char('/') + QLatin1String(sdcard::kMountedMarker)));
    EXPECT_FALSE(sdcard::standIn::insert());
    EXPECT_FALSE(ORVA::isSDCardMounted());
    EXPECT_FALSE(QFileInfo::exists(mount()) && !QDir(mount()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_TRUE(holds(card(), kCard));
}

// Files at the mount point without the marker (the marker alone removed, or
// files put there by hand) are never removed: where the card's place is free
// they go back there, else they stay; one line says which.
struct UnmarkedCase {
    const char* name;
    bool cardPlaceTaken;         // the card's place holds another card
    bool cardPlaceEmptyFolder;   // the card's place is an empty folder
    std::function<bool()> step;  // what meets the files
    bool stepResult;             // what it answers
    const char* told;            // the line it logs
};

const UnmarkedCase kUnmarkedCases[] = {
    {"display_tick_card_place_free", false, false, ORVA::removeStrayMountPointFiles, true, "moved back"},
    {"display_tick_card_place_empty_folder", false, true, ORVA::removeStrayMountPointFiles, true, "moved back"},
    {"display_tick_card_place_taken", true, false, ORVA::removeStrayMountPointFiles, false, "left as it is"},
    {"unmount_card_place_free", false, false, ORVA::unmountSDCard, true, "moved back"},
    {"unmount_card_place_taken", true, false, ORVA::unmountSDCard, true, "left as it is"},
};

class UnmarkedMountPoint : public SdCardStandIn, public ::testing::WithParamInterface<UnmarkedCase> {};

TEST_P(UnmarkedMountPoint, LosesNoFile)
{
    const UnmarkedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(markerAloneRemoved());
    if (c.cardPlaceTaken) {
        ASSERT_TRUE(writeTree(card(), kOtherCard));
    }
    if (c.cardPlaceEmptyFolder) {
        ASSERT_TRUE(QDir().mkpath(card()));
    }

    zav::test::MessageCapture log;
    EXPECT_EQ(c.step(), c.stepResult);
    EXPECT_EQ(c.step(), c.stepResult);  // the next tick, or a second unmount
    EXPECT_FALSE(ORVA::isSDCardMounted());
    if (c.cardPlaceTaken) {
        EXPECT_TRUE(holds(mount(), kCard));
        EXPECT_TRUE(holds(card(), kOtherCard));
    } else {
        EXPECT_FALSE(QFileInfo::exists(mount()));
        EXPECT_TRUE(holds(card(), kCard));
    }
    const QStringList told = log.lines().filter(QStringLiteral("without the mounted marker"));
    ASSERT_EQ(told.size(), 1) << log.lines().join('\n').toStdString();  // told once
    EXPECT_TRUE(told[0].contains(QLatin1String(c.told))) << told[0].toStdString();
    EXPECT_TRUE(log.lines().filter(QStringLiteral(" stays (")).isEmpty()) << log.lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(SdCardStandIn, UnmarkedMountPoint, ::testing::ValuesIn(kUnmarkedCases),
                         [](const ::testing::TestParamInfo<UnmarkedCase>& instance) { return instance.param.name; });

// Insert takes files left without the marker for the card they are: mounted
// with them where the card's place is free, refused where it is not.
TEST_F(SdCardStandIn, InsertMountsACardWhoseMarkerWentAndRefusesWhereTheCardsPlaceIsTaken)
{
    ASSERT_NO_FATAL_FAILURE(markerAloneRemoved());
    ASSERT_TRUE(writeTree(card(), kOtherCard));
    EXPECT_FALSE(sdcard::standIn::insert());
    EXPECT_TRUE(holds(mount(), kCard));
    EXPECT_TRUE(holds(card(), kOtherCard));

    QDir(card()).removeRecursively();
    EXPECT_TRUE(sdcard::standIn::insert());
    EXPECT_TRUE(ORVA::isSDCardMounted());
    EXPECT_TRUE(holds(mount(), withMarker(kCard)));
}

// After an unmount the mount point goes only when it is empty.
TEST_F(SdCardStandIn, AfterAnUnmountAnEmptyMountPointGoesAndTheTickLeavesItAlone)
{
    ASSERT_TRUE(QDir().mkpath(mount()));
    EXPECT_EQ(sdcard::standIn::returnUnmarkedCard(), MountPointState::NoFiles);
    EXPECT_TRUE(ORVA::removeStrayMountPointFiles());
    EXPECT_TRUE(QFileInfo(mount()).isDir());
    EXPECT_FALSE(QFileInfo::exists(card()));
    EXPECT_TRUE(ORVA::unmountSDCard());
    EXPECT_FALSE(QFileInfo::exists(mount()));

    ASSERT_TRUE(writeTree(card(), kCard));
    ASSERT_TRUE(sdcard::standIn::insert());
    EXPECT_EQ(sdcard::standIn::returnUnmarkedCard(), MountPointState::Mounted);
    EXPECT_TRUE(holds(mount(), withMarker(kCard)));
}

// What the device asks of the mount point's folder before it removes stray
// files there: that nothing is mounted on it, whatever the mount table says.
TEST(SdCardFolders, AFolderWithAFileSystemMountedOnItIsNeverUnmounted)
{
    QTemporaryDir folder;
    EXPECT_TRUE(sdcard::isUnmountedFolder(folder.path()));
    EXPECT_FALSE(sdcard::isUnmountedFolder(QStringLiteral("/proc")));  // proc is mounted there
    EXPECT_FALSE(sdcard::isUnmountedFolder(folder.filePath(QStringLiteral("missing"))));
    ASSERT_TRUE(QFile::link(folder.path(), folder.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(sdcard::isUnmountedFolder(folder.filePath(QStringLiteral("link"))));
}

}  // namespace
