#include "platform/device_paths.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using zav::platform::DevicePaths;

TEST(DevicePaths, MapsEveryDevicePathBelowTheRoot)
{
    zav::test::ScopedDeviceRoot root;
    const std::string base = root.path().toStdString();

    struct Case {
        const char* devicePath;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/orva", base + "/home/orva"},
        {"/media/mmc-mmcblk1p1", base + "/media/mmc-mmcblk1p1"},
        {"/usr/local/quarn/bin/facreset", base + "/usr/local/quarn/bin/facreset"},
        {"/dev/ttyACM0", base + "/dev/ttyACM0"},
        {"/var/run/wpa_supplicant/wlan0", base + "/var/run/wpa_supplicant/wlan0"},
        {"./data", base + "/home/orva/data"},
        {"data/x.bin", base + "/home/orva/data/x.bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DevicePaths::map(c.devicePath), c.expected) << c.devicePath;

    EXPECT_EQ(DevicePaths::appDir(), base + "/home/orva");
    EXPECT_EQ(DevicePaths::workDir(), DevicePaths::appDir());
    EXPECT_FALSE(DevicePaths::isDevice());
}

// What the user reads is the device's path: a path below the root loses the
// root, and is the device path it was mapped from; nothing else changes.
TEST(DevicePaths, DevicePathTakesTheRootOffWhatLiesBelowIt)
{
    zav::test::ScopedDeviceRoot root;
    const std::string base = root.path().toStdString();

    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {base + "/home/orva/reprogram/sd/0/history.log", "/home/orva/reprogram/sd/0/history.log"},
        {base + "/media/mmc-mmcblk1p1", "/media/mmc-mmcblk1p1"},
        {base, "/"},
        {base + "/", "/"},
        {base + "-other/home/orva", base + "-other/home/orva"},  // a neighbour of the root
        {base + "x", base + "x"},
        {"/home/orva/ORVA.log", "/home/orva/ORVA.log"},  // outside the root
        {"relative/name", "relative/name"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DevicePaths::devicePath(c.path), c.expected) << c.path;

    for (const char* devicePath : {"/home/orva", "/home/orva/reprogram/server/12/3.log", "/dev/ttyACM0"})
        EXPECT_EQ(DevicePaths::devicePath(DevicePaths::map(devicePath)), devicePath);
}

TEST(DevicePaths, PrepareRootCreatesTheDeviceFoldersInsideTheRoot)
{
    zav::test::ScopedDeviceRoot root;
    ASSERT_TRUE(DevicePaths::prepareRoot());
    for (const char* dir : {"/home/orva", "/media", "/usr/local/quarn/bin", "/var/run/wpa_supplicant"})
        EXPECT_TRUE(QFileInfo(root.map(dir)).isDir()) << dir;
    // The SD card is not "inserted" by preparing the root.
    EXPECT_FALSE(QFileInfo::exists(root.map("/media/mmc-mmcblk1p1")));
}

TEST(DevicePaths, RootFollowsTheScope)
{
    const std::string before = DevicePaths::root();
    {
        zav::test::ScopedDeviceRoot root;
        EXPECT_EQ(DevicePaths::root(), root.path().toStdString());
    }
    EXPECT_EQ(DevicePaths::root(), before);
}

// A relative root is kept as the folder it names at the moment it is set,
// whatever the working folder is afterwards (a desktop start moves into the
// root once it has read it).
TEST(DevicePaths, ARelativeRootIsTakenAgainstTheWorkingFolderWhenSet)
{
    zav::test::ScopedDeviceRoot scope;
    QTemporaryDir start;
    const QString elsewhere = start.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(start.path()));
    DevicePaths::setRoot("relative/root/");
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    const std::string expected = QDir(start.path()).canonicalPath().toStdString() + "/relative/root";
    EXPECT_EQ(DevicePaths::root(), expected);
    EXPECT_EQ(DevicePaths::appDir(), expected + "/home/orva");
    EXPECT_EQ(DevicePaths::map("./data"), expected + "/home/orva/data");
    QDir::setCurrent(before);
}
