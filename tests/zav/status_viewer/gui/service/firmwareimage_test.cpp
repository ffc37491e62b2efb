/*
 * Tests the firmware image helpers: reading a version text such as "v1.02.r.1444285475" into a
 * cwImageVerInfo with a fixed error text for each kind of failure, judging whether an image is
 * newer than the running version under a VersionOrder, turning an MCU date into an epoch, and
 * screening image file names. The FirmwareSearchTest fixture points DevicePaths at a temporary
 * root for each test. Files touched in its usb folder are listed by extension, and the best image
 * of each kind is chosen from them. An install command is then built whose destination lies under
 * that root, so the expected paths are derived from m_root.
 */
#include "gui/service/firmwareimage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/device_paths.h"

namespace {

// One version text with the expected return value, parsed fields and error text; successful cases
// expect an empty error.
struct ParseCase {
    const char* text;
    bool ok;
    cwImageVerInfo expected;
    const char* error;
};

TEST(FirmwareVersionTest, ParsesVersionTexts)
{
    // The rules these cases pin down: the leading letter is not checked, the major takes one
    // digit, the minor exactly two, the type one letter and the date ten digits. A tail after the
    // date is allowed only after '-'. Without a date the date is 0, and non-digit fields become 0
    // and still succeed, as in "vx.yy.r.abcdefghij".
    const ParseCase kCases[] = {
        {"v1.02.r.1444285475-rc6", true, {1, 2, "r", 1444285475}, ""},
        {"v1.02.r.1444285475", true, {1, 2, "r", 1444285475}, ""},
        {"v1.02.r", true, {1, 2, "r", 0}, ""},
        {"x1.02.r.1444285475", true, {1, 2, "r", 1444285475}, ""},
        {"v10.02.r.1444285475", false, {}, "filename major name error"},
        {"v1.2.r.1444285475", false, {}, "filename minor name error"},
        {"v1.02.rc.1444285475", false, {}, "filename type error"},
        {"v1.02.r.144428547", false, {}, "filename Build date error"},
        {"v1.02.r.1444285475_rc6", false, {}, "filename Build date error"},
        {"v1..02", false, {}, "conversionVerInfo() : filename error"},
        {"vx.yy.r.abcdefghij", true, {0, 0, "r", 0}, ""},
    };
    for (const ParseCase& c : kCases) {
        // Fresh per case, so a failing case is compared against a default cwImageVerInfo and not
        // against the previous case's fields.
        cwImageVerInfo out;
        QString error;
        // Each expectation streams the input text so that a failure names its case.
        EXPECT_EQ(firmware::parseVersionText(QString::fromLatin1(c.text), out, &error), c.ok) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.text;
    }
}

TEST(FirmwareVersionTest, ComparesFieldsInOrder)
{
    struct Case {
        cwImageVerInfo image;
        cwImageVerInfo running;
        VersionOrder order;
        bool newer;
    };
    // The running version that most cases are compared with.
    const cwImageVerInfo running(1, 2, "r", 1444285475);
    // Fields are compared in order and the first difference decides. {1,1} with a later date is
    // not newer, because the minor is checked first, and the type letter never counts ("f" against
    // "r" is false). MajorMinor ignores the date ({2,1,..,0} beats {2,0,..,9}), while DateOnly
    // ignores the numbers (5 beats 4 despite 0.0 against 9.9).
    const Case kCases[] = {
        {{1, 2, "r", 1444285475}, running, VersionOrder::MajorMinorDate, false},  // same
        {{1, 2, "f", 1444285475}, running, VersionOrder::MajorMinorDate, false},  // type only
        {{1, 2, "r", 1500000000}, running, VersionOrder::MajorMinorDate, true},
        {{1, 3, "r", 0}, running, VersionOrder::MajorMinorDate, true},
        {{2, 0, "r", 0}, running, VersionOrder::MajorMinorDate, true},
        {{0, 99, "r", 2000000000}, running, VersionOrder::MajorMinorDate, false},  // downgrade
        {{1, 1, "r", 2000000000}, running, VersionOrder::MajorMinorDate, false},   // downgrade
        {{1, 5, "a", 0}, {2, 0, "a", 0}, VersionOrder::MajorMinor, false},         // extension downgrade
        {{2, 1, "a", 0}, {2, 0, "a", 9}, VersionOrder::MajorMinor, true},
        {{0, 0, "m", 5}, {9, 9, "m", 4}, VersionOrder::DateOnly, true},
        {{0, 0, "d", 1}, {}, VersionOrder::MajorMinorDate, true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(firmware::isNewer(c.image, c.running, c.order), c.newer)
            << c.image.major << "." << c.image.minor << "." << c.image.buildDate;
}

TEST(FirmwareVersionTest, McuDayIsLocalMidnight)
{
    // The expected text is formatted back in local time, so the result must be local midnight in
    // whatever zone the test runs.
    const int epoch = firmware::mcuDateToEpoch(QStringLiteral("2015.10.22"));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(epoch).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
              QStringLiteral("2015-10-22 00:00:00"));
}

// Spaces are accepted. Path separators, control characters (newline, escape), a leading '-', ".."
// and the empty name are refused.
TEST(FirmwareImageNameTest, RefusesHostileNames)
{
    const struct {
        QString name;
        bool ok;
    } kCases[] = {
        {QStringLiteral("v1.02.r.1500000000.tar.bz2"), true},
        {QStringLiteral("v1.02.r.1500000000 copy.tar.bz2"), true},
        {QStringLiteral("../v1.02.r.1500000000.tar.bz2"), false},
        {QStringLiteral("a/b.tar.bz2"), false},
        {QStringLiteral("v1.02.r.15\n00000000.tar.bz2"), false},
        {QStringLiteral("v1.02.r.1500000000\x1b.tar.bz2"), false},
        {QStringLiteral("-rf.tar.bz2"), false},
        {QStringLiteral(".."), false},
        {QString(), false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(firmware::isAcceptableImageName(c.name), c.ok) << c.name.toStdString();
}

// SetUp saves the previous device root and TearDown restores it, so later tests see the root they
// had before. m_usb ends in '/' so that names can be appended directly.
class FirmwareSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previousRoot = zav::platform::DevicePaths::root();
        zav::platform::DevicePaths::setRoot(m_root.path().toStdString());
        m_usb = m_root.path() + QStringLiteral("/usb/");
        QDir().mkpath(m_usb);
    }
    void TearDown() override { zav::platform::DevicePaths::setRoot(m_previousRoot); }
    // Creates an empty file; only the name matters to the search.
    void touch(const QString& name)
    {
        QFile file(m_usb + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_root;
    std::string m_previousRoot;
    QString m_usb;
};

TEST_F(FirmwareSearchTest, PicksTheNewestAndBuildsArgumentLists)
{
    // A mix of kinds and spellings. The upper-case "V...TAR.BZ2" and "notes.txt" test the
    // extension filter, and the "-orva_" name with higher numbers is expected not to win.
    for (const char* name : {"v1.02.r.1444285475.tar.bz2", "v1.02.r.1500000000.tar.bz2", "v0.99.r.1999999999.tar.bz2",
                             "v9.99.r.1999999999-orva_.tar.bz2", "V1.02.b.1500000000.TAR.BZ2", "notes.txt",
                             "v1.03.b.1500000000-rc1 x;rm -rf.tar.bz2"})
        touch(QString::fromLatin1(name));
    const QStringList names = firmware::listImageFiles(m_usb, {QStringLiteral(".tar.bz2"), QStringLiteral(".elf")});
    EXPECT_FALSE(names.contains(QStringLiteral("notes.txt")));

    // Recovery picks 1.02 with date 1500000000 over the older date, and over v0.99 despite its
    // later date, because major and minor are compared first.
    const firmware::FoundImage rm = firmware::findBestImage(FirmwareImageKind::Recovery, 0, names);
    EXPECT_EQ(rm.name, QStringLiteral("v1.02.r.1500000000.tar.bz2"));
    EXPECT_EQ(rm.version, cwImageVerInfo(1, 2, "r", 1500000000));

    const firmware::FoundImage bsp = firmware::findBestImage(FirmwareImageKind::Bsp, 0, names);
    // The name with a space and ';' passes the name screen and is the BSP image found.
    EXPECT_EQ(bsp.name, QStringLiteral("v1.03.b.1500000000-rc1 x;rm -rf.tar.bz2"));
    // The source name travels as one element of args, so its ';' and spaces are not split into
    // further arguments.
    const zav::platform::Command command = firmware::installCommand(FirmwareImageKind::Bsp, 0, m_usb, bsp.name);
    EXPECT_EQ(command.program, "cp");
    ASSERT_EQ(command.args.size(), 3u);
    EXPECT_EQ(command.args[0], "-f");
    EXPECT_EQ(command.args[1], (m_usb + bsp.name).toStdString());
    // The destination is a fixed file name under the device root, whatever the source was called.
    EXPECT_EQ(command.args[2], m_root.path().toStdString() + "/home/orva/update/bsp_img.tar.bz2");

    // Kind Analog with the second argument 1 gives "mv" and keeps the source file name under
    // orva_ext_update.
    const zav::platform::Command ext = firmware::installCommand(FirmwareImageKind::Analog, 1, m_usb,
                                                                QStringLiteral("v1.01.a.tar.gz"));
    EXPECT_EQ(ext.program, "mv");
    EXPECT_EQ(ext.args[2], m_root.path().toStdString() + "/home/orva/orva_ext_update/v1.01.a.tar.gz");
}

TEST_F(FirmwareSearchTest, MissingFolderAndHostileNamesGiveNothing)
{
    // A folder that does not exist yields an empty list.
    EXPECT_TRUE(firmware::listImageFiles(m_root.path() + QStringLiteral("/none"), {QStringLiteral(".elf")}).isEmpty());
    // These names skip listImageFiles, so the empty result shows findBestImage screening names
    // itself.
    const QStringList hostile = {QStringLiteral("v1.05.r.1500000000\n.tar.bz2"), QStringLiteral("-v1.05.r.tar.bz2")};
    EXPECT_TRUE(firmware::findBestImage(FirmwareImageKind::Recovery, 0, hostile).name.isEmpty());
}

TEST_F(FirmwareSearchTest, OverTheAirFixedNamesAreTakenWithoutVersion)
{
    const QStringList names = {QStringLiteral("analog_img.tar.gz"), QStringLiteral("thermo_img.tar.gz")};
    // With the second argument 1, the fixed name is taken as it is, with no version parsed, and
    // otaFixed is set.
    const firmware::FoundImage analog = firmware::findBestImage(FirmwareImageKind::Analog, 1, names);
    EXPECT_TRUE(analog.otaFixed);
    EXPECT_EQ(analog.name, QStringLiteral("analog_img.tar.gz"));
    const firmware::FoundImage thermo = firmware::findBestImage(FirmwareImageKind::Thermocouple, 1, names);
    EXPECT_EQ(thermo.name, QStringLiteral("thermo_img.tar.gz"));
    // With 0 the same fixed names are not recognised, and nothing is found.
    EXPECT_TRUE(firmware::findBestImage(FirmwareImageKind::Analog, 0, names).name.isEmpty());
}

}  // namespace
