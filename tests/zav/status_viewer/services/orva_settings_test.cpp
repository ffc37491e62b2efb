#include "services/devctl.h"
#include "services/orva.h"

#include "support/log_lines.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kOrva = QStringLiteral("ORVA");
const QString kNetwork = QStringLiteral("NETWORK");
const QString kSync = QStringLiteral("SYNC");

// Reads orva.config with Python's configparser and prints "group/key=value"
// lines, sorted, so the file is checked by a reader that is not QSettings.
const char* const kDumpIni = R"(
import configparser, sys
parser = configparser.ConfigParser(interpolation=None)
parser.optionxform = str
with open(sys.argv[1], encoding='utf-8') as f:
    parser.read_file(f)
for section in parser.sections():
    for key, value in parser.items(section):
        print(section + '/' + key + '=' + value)
)";

class OrvaSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ORVA::closeSettingsStore(); }
    void TearDown() override { ORVA::closeSettingsStore(); }

    void writeConfig(const QByteArray& text)
    {
        QFile file(ORVA::settingsPath());
        QDir().mkpath(QFileInfo(file).absolutePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QStringList dumpWithPython()
    {
        bool ok = false;
        const QString out = zav::test::runPython(QLatin1String(kDumpIni), {ORVA::settingsPath()}, &ok);
        EXPECT_TRUE(ok) << out.toStdString();
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }

    zav::test::ScopedDeviceRoot root;
};

}  // namespace

TEST_F(OrvaSettingsTest, FreshFileHoldsEveryDefaultReadableByAnIndependentReader)
{
    EXPECT_FALSE(QFile::exists(ORVA::settingsPath()));
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::ScreenTimeout).toInt(), 3);
    ASSERT_TRUE(QFile::exists(ORVA::settingsPath()));
    EXPECT_TRUE(ORVA::settingsPath().startsWith(root.path()));

    QStringList expected = {
        "NETWORK/Ethernet=true",  "NETWORK/Wi-Fi=false",     "NETWORK/LTE=false",     "SYNC/ip=127.0.0.1",
        "SYNC/port=5553",         "ORVA/SkipPolicy=false",   "ORVA/RetransData=true", "ORVA/ScreenTimeout=3",
        "ORVA/ShutdownTimeout=0", "ORVA/Storage=1",          "ORVA/Backlight=99",     "ORVA/TimeSync=1",
        "ORVA/Language=0",        "ORVA/ActiveVehicleInfo=", "ORVA/VehcleInfoData=",
    };
    expected.sort();
    EXPECT_EQ(dumpWithPython(), expected);
}

TEST_F(OrvaSettingsTest, DefaultsAreTypedValues)
{
    struct Case {
        const QString& group;
        int index;
        QVariant expected;
    };
    const Case cases[] = {
        {kNetwork, OrvaKey::Ethernet, true},
        {kNetwork, OrvaKey::WiFi, false},
        {kNetwork, OrvaKey::LTE, false},
        {kSync, OrvaKey::Ip, QStringLiteral("127.0.0.1")},
        {kSync, OrvaKey::Port, 5553},
        {kOrva, OrvaKey::SkipPolicy, false},
        {kOrva, OrvaKey::RetransData, true},
        {kOrva, OrvaKey::ScreenTimeout, 3},
        {kOrva, OrvaKey::ShutdownTimeout, 0},
        {kOrva, OrvaKey::Storage, 1},
        {kOrva, OrvaKey::Backlight, 99},
        {kOrva, OrvaKey::TimeSync, 1},
        {kOrva, OrvaKey::Language, 0},
        {kOrva, OrvaKey::ActiveVehicleInfo, QString()},
        {kOrva, OrvaKey::VehcleInfoData, QString()},
    };
    for (const Case& c : cases) {
        const QVariant value = ORVA::getSetting(c.group, c.index);
        ASSERT_TRUE(value.isValid()) << c.group.toStdString() << c.index;
        if (c.expected.type() == QVariant::Bool) {
            EXPECT_EQ(value.toBool(), c.expected.toBool()) << c.group.toStdString() << c.index;
        } else if (c.expected.type() == QVariant::Int) {
            EXPECT_EQ(value.toInt(), c.expected.toInt()) << c.group.toStdString() << c.index;
        } else {
            EXPECT_EQ(value.toString(), c.expected.toString()) << c.group.toStdString() << c.index;
        }
    }
}

TEST_F(OrvaSettingsTest, PartialFileKeepsItsValuesAndGainsTheMissingDefaults)
{
    writeConfig("[ORVA]\nLanguage=1\n");

    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Language).toInt(), 1);
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::ScreenTimeout).toInt(), 3);
    EXPECT_EQ(ORVA::getSetting(kSync, OrvaKey::Port).toInt(), 5553);
    EXPECT_TRUE(ORVA::getSetting(kNetwork, OrvaKey::Ethernet).toBool());

    // The completed file reads the same after a restart.
    ORVA::closeSettingsStore();
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Language).toInt(), 1);
    EXPECT_EQ(dumpWithPython().size(), 15);
}

TEST_F(OrvaSettingsTest, DamagedFileKeepsEveryKeyThatStillReadsAndACopyOfItself)
{
    static const char kBinary[] = "\xff\xfe\x00garbage[[[\n=\x01\x02";
    const QByteArray vehicle = "[ORVA]\nActiveVehicleInfo=PC!#%&(@$^*)PC\nBacklight=50\n";
    struct Case {
        const char* name;
        QByteArray content;
        int backlight;    // what the damaged file leaves of Backlight
        QString vehicle;  // and of ActiveVehicleInfo
    };
    const Case cases[] = {
        {"binary, with a NUL byte", QByteArray(kBinary, sizeof kBinary - 1), 99, QString()},
        {"one line not UTF-8", QByteArray("[ORVA]\nBacklight=50\n\xc3\x28\n"), 50, QString()},
        {"torn section header", QByteArray("[ORVA\nBacklight=50\n"), 99, QString()},
        {"the key's own line without a value", QByteArray("[ORVA]\nBacklight\n"), 99, QString()},
        {"a bad line beside the vehicle", vehicle + "Language\n[SYNC]\nport=6000\n", 50,
         QStringLiteral("PC!#%&(@$^*)PC")},
        {"a NUL in another group", QByteArray("[SYNC]\nip=1.2.3\0.4\n", 19) + vehicle, 50,
         QStringLiteral("PC!#%&(@$^*)PC")},
    };
    for (const Case& c : cases) {
        ORVA::closeSettingsStore();
        QFile::remove(ORVA::settingsPath() + ".bad");
        writeConfig(c.content);
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Backlight).toInt(), c.backlight) << c.name;
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::ActiveVehicleInfo).toString(), c.vehicle) << c.name;
        // The keys lost with the damaged lines have their defaults; the file
        // reads cleanly to an independent reader.
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Language).toInt(), 0) << c.name;
        EXPECT_EQ(dumpWithPython().size(), 15) << c.name;
        // The damaged file is kept, as found, beside the repaired one.
        QFile bad(ORVA::settingsPath() + ".bad");
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(bad.readAll(), c.content) << c.name;
    }
    // The repaired file survives a restart unchanged.
    ORVA::closeSettingsStore();
    EXPECT_EQ(ORVA::getSetting(kSync, OrvaKey::Port).toInt(), 5553);
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::ActiveVehicleInfo).toString(), QStringLiteral("PC!#%&(@$^*)PC"));
}

// A settings file that is there with nothing in it lost every setting: it is
// copied as found and told, and every key takes its default.
TEST_F(OrvaSettingsTest, AnEmptiedFileIsCopiedAndTold)
{
    for (const QByteArray& content : {QByteArray(), QByteArray("\n\n  \r\n")}) {
        ORVA::closeSettingsStore();
        QFile::remove(ORVA::settingsPath() + ".bad");
        writeConfig(content);
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Storage).toInt(), 1);
        EXPECT_EQ(dumpWithPython().size(), 15);
        QFile bad(ORVA::settingsPath() + ".bad");
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), content);
        const ORVA::SettingsDamage damage = ORVA::takeSettingsDamage();
        EXPECT_TRUE(damage.emptied);
        EXPECT_EQ(damage.droppedLines, 0);
        EXPECT_EQ(damage.copyName, QStringLiteral("orva.config.bad"));
        // Told once.
        EXPECT_FALSE(ORVA::takeSettingsDamage().emptied);
    }
    // A file that is not there yet is made, not told.
    ORVA::closeSettingsStore();
    QFile::remove(ORVA::settingsPath());
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Storage).toInt(), 1);
    const ORVA::SettingsDamage none = ORVA::takeSettingsDamage();
    EXPECT_FALSE(none.emptied);
    EXPECT_EQ(none.droppedLines, 0);
    EXPECT_TRUE(none.copyName.isEmpty());
}

// A line QSettings would not read as written: a cut inside a quoted value
// (whose open quote would take the lines after it into the value), inside an
// escape, or anywhere in the last key line (QSettings ends every line it
// writes). Each is damage where it is: the line is dropped, told with its
// number, the file kept as found, and every other key reads as it stood.
TEST_F(OrvaSettingsTest, ALineCutInItsValueIsDamageWhereItIs)
{
    const QByteArray head = "[ORVA]\nActiveVehicleInfo=Demo sedan!#%&(@$^*)DEMO01\nBacklight=50\n";
    struct Case {
        const char* name;
        QByteArray content;
        const char* where;  // the log's "(line N)"
        const char* data;   // VehcleInfoData afterwards
        int port;           // SYNC/port afterwards
    };
    const Case kCases[] = {
        {"the file ends inside the quoted VehcleInfoData",
         head + "VehcleInfoData=\"DEMO!#%&(@$^*)KMHDEMO0000000001!#%&(@$^*)Demo sed", "1 damaged line (line 4)", "",
         5553},
        {"an open quote before more lines", head + "VehcleInfoData=\"DEMO!#%&(@$^*)KM\n\n[SYNC]\nport=6000\n",
         "1 damaged line (line 4)", "", 6000},
        {"an escaped quote does not close it", head + "VehcleInfoData=\"a, b \\\"\n[SYNC]\nport=6000\n",
         "1 damaged line (line 4)", "", 6000},
        {"cut inside an escape", head + "VehcleInfoData=a\\\n[SYNC]\nport=6000\n", "1 damaged line (line 4)", "", 6000},
        {"the file ends inside an unquoted value", head + "[SYNC]\nport=6000\n[ORVA]\nVehcleInfoData=DEMO!#%&(@$^*)K",
         "1 damaged line (line 7)", "", 6000},
        {"the only '=' inside quotes", head + "\"VehcleInfoData=x\"\n[SYNC]\nport=6000\n", "1 damaged line (line 4)",
         "", 6000},
        {"two damaged lines", head + "VehcleInfoData=\"x\n[SYNC]\nport=6\"000\n", "2 damaged lines (lines 4, 6)", "",
         5553},
        {"a sound quoted value with a comment after it",
         head + "VehcleInfoData=\"a;b, c\" ; said \" once\n[SYNC]\nport=6000\n", nullptr, "a;b, c", 6000},
        {"a sound line ending in an escaped backslash", head + "VehcleInfoData=a\\\\\n[SYNC]\nport=6000\n", nullptr,
         "a\\", 6000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ORVA::closeSettingsStore();
        QFile::remove(ORVA::settingsPath() + ".bad");
        writeConfig(c.content);
        zav::test::MessageCapture log;
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::VehcleInfoData).toString(), QString::fromUtf8(c.data));
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::ActiveVehicleInfo).toString(),
                  QStringLiteral("Demo sedan!#%&(@$^*)DEMO01"));
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Backlight).toInt(), 50);
        EXPECT_EQ(ORVA::getSetting(kSync, OrvaKey::Port).toInt(), c.port);
        const ORVA::SettingsDamage damage = ORVA::takeSettingsDamage();
        if (!c.where) {
            EXPECT_EQ(damage.droppedLines, 0);
            EXPECT_FALSE(QFile::exists(ORVA::settingsPath() + ".bad"));
            continue;
        }
        EXPECT_EQ(damage.droppedLines, QString::fromLatin1(c.where).count(',') + 1);
        EXPECT_EQ(damage.copyName, QStringLiteral("orva.config.bad"));
        EXPECT_TRUE(log.contains(QStringLiteral("settings file has ") + QLatin1String(c.where)))
            << log.lines().join('\n').toStdString();
        QFile bad(ORVA::settingsPath() + ".bad");
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), c.content);
        // What is left reads whole to an independent reader, and again.
        EXPECT_EQ(dumpWithPython().size(), 15);
        ORVA::closeSettingsStore();
        EXPECT_EQ(ORVA::getSetting(kSync, OrvaKey::Port).toInt(), c.port);
        EXPECT_EQ(ORVA::takeSettingsDamage().droppedLines, 0);
    }
}

// What the product writes reads back as it wrote it, however hostile the
// value (quotes, backslashes, the settings' separator, commas, ';', '=',
// blanks at either end, control characters, Hangul): no line of its own is
// called damage. And cut anywhere in such a value or at a line's either end,
// the file never yields a value the product did not write: each key reads as
// written, or takes its default.
TEST_F(OrvaSettingsTest, TheProductsOwnWritesReadBackAndACutNeverYieldsAValueItDidNotWrite)
{
    struct Write {
        const QString& group;
        int index;
        QVariant value;
        const char* defaultText;
    };
    const Write kWrites[] = {
        {kOrva, OrvaKey::ActiveVehicleInfo, QStringLiteral("Sedan, \"GT\"!#%&(@$^*)차량 1!#%&(@$^*)2026"), ""},
        {kOrva, OrvaKey::VehcleInfoData, QStringLiteral("KMH\\DEMO!#%&(@$^*)a;b=c!#%&(@$^*)1001!#%&(@$^*) 2026 "), ""},
        {kOrva, OrvaKey::Backlight, 42, "99"},
        {kOrva, OrvaKey::Storage, 0, "1"},
        {kNetwork, OrvaKey::WiFi, true, "false"},
        {kSync, OrvaKey::Ip, QStringLiteral("\"10.0.0.1\\\"\t\x01\\"), "127.0.0.1"},
        {kSync, OrvaKey::Port, 6001, "5553"},
    };
    for (const Write& w : kWrites)
        ORVA::updateSetting(w.group, w.index, w.value);
    ORVA::closeSettingsStore();
    QFile file(ORVA::settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    ASSERT_TRUE(written.contains("\"Sedan, \\\"GT\\\"")) << written.constData();  // a quoted value among them
    for (const Write& w : kWrites)
        EXPECT_EQ(ORVA::getSetting(w.group, w.index).toString(), w.value.toString()) << written.constData();
    EXPECT_EQ(ORVA::takeSettingsDamage().droppedLines, 0);
    EXPECT_FALSE(QFile::exists(ORVA::settingsPath() + ".bad"));

    // Cuts at every byte of the lines of the texts above, and at both ends
    // of every other line.
    QList<int> cuts;
    int lineStart = 0;
    for (const QByteArray& line : written.split('\n')) {
        const bool text = line.startsWith("ActiveVehicleInfo=") || line.startsWith("VehcleInfoData=") ||
                          line.startsWith("ip=");
        for (int offset = 0; offset <= line.size(); offset += text ? 1 : qMax(1, line.size()))
            cuts << lineStart + offset;
        lineStart += line.size() + 1;
    }
    ASSERT_GT(cuts.size(), 100);
    for (int size : cuts) {
        ORVA::closeSettingsStore();
        const QDir folder = QFileInfo(ORVA::settingsPath()).dir();
        for (const QString& copy : folder.entryList({QStringLiteral("orva.config.bad*")}))
            QFile::remove(folder.filePath(copy));
        writeConfig(written.left(size));
        for (const Write& w : kWrites) {
            const QString value = ORVA::getSetting(w.group, w.index).toString();
            EXPECT_TRUE(value == w.value.toString() || value == QLatin1String(w.defaultText))
                << "cut at " << size << ": " << value.toStdString() << "\n"
                << written.left(size).constData();
        }
    }
}

// A Storage word that names no storage mode (another number, a word,
// nothing, a list) is read as a missing one when the file is opened: the
// default, 1, takes its place, with one line in the log that quotes the word
// as the file holds it; the file holds the default afterwards, for an
// independent reader and for the next start, which tells nothing more, and
// every other key keeps its value. So a card in at the launch is wanted from
// the launch, as with a file that has no Storage line. The two modes stay as
// they are, untold.
TEST_F(OrvaSettingsTest, ADamagedStorageWordIsReadAsAMissingOne)
{
    struct Case {
        const char* name;
        const char* line;  // the file's Storage line; null: none
        const char* after;
        const char* told;  // the line's quote of the word; null: nothing told
    };
    const Case kCases[] = {
        {"a number above the modes", "Storage=2", "1", "(\"2\")"},
        {"another number above them", "Storage=5", "1", "(\"5\")"},
        {"a number below them", "Storage=-1", "1", "(\"-1\")"},
        {"a word", "Storage=x", "1", "(\"x\")"},
        {"nothing", "Storage=", "1", "(\"\")"},
        {"a list", "Storage=1,2", "1", "(\"1,2\")"},
        {"a list with a blank", "Storage=1, 1", "1", "(\"1, 1\")"},
        {"blanks around the word", "Storage = 5 ", "1", "(\"5\")"},
        {"no Storage line", nullptr, "1", nullptr},
        {"the server alone", "Storage=0", "0", nullptr},
        {"the server and the card", "Storage=1", "1", nullptr},
    };
    const QString line = QStringLiteral("settings file has a damaged Storage word ");
    QByteArray printed;  // every line told, for the lines' page
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ORVA::closeSettingsStore();
        writeConfig(QByteArray("[ORVA]\nLanguage=1\n") + (c.line ? QByteArray(c.line) + '\n' : QByteArray()) +
                    "Backlight=50\n");
        {
            zav::test::MessageCapture log;
            EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Language).toInt(), 1);
            const QStringList told = log.lines().filter(line);
            for (const QString& text : told)
                printed += text.toUtf8() + '\n';
            if (c.told) {
                ASSERT_EQ(told.size(), 1) << log.lines().join('\n').toStdString();
                EXPECT_TRUE(told.first().endsWith(line + QLatin1String(c.told) +
                                                  QStringLiteral("; the default 1 takes its place")))
                    << told.first().toStdString();
            } else {
                EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            }
        }
        const QStringList lines = dumpWithPython();
        EXPECT_TRUE(lines.contains(QStringLiteral("ORVA/Storage=") + QLatin1String(c.after)))
            << lines.join(' ').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("ORVA/Backlight=50")));
        EXPECT_EQ(lines.size(), 15);
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Storage).toString(), QLatin1String(c.after));
        EXPECT_FALSE(QFile::exists(ORVA::settingsPath() + ".bad"));
        ORVA::lookAtCardAtLaunch(true);
        EXPECT_EQ(ORVA::isCardWanted(), c.after == QLatin1String("1")) << "a card in at the launch";
        // The next start finds a mode and tells nothing.
        ORVA::closeSettingsStore();
        zav::test::MessageCapture again;
        EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Storage).toString(), QLatin1String(c.after));
        EXPECT_TRUE(again.lines().filter(line).isEmpty());
    }
    EXPECT_TRUE(zav::test::everyLineHasItsRow(printed));
}

TEST_F(OrvaSettingsTest, ACleanFileIsNeitherCopiedNorRewritten)
{
    writeConfig("[ORVA]\nLanguage=1\n");
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::Language).toInt(), 1);
    EXPECT_FALSE(QFile::exists(ORVA::settingsPath() + ".bad"));
}

TEST_F(OrvaSettingsTest, UpdatesAreFlushedAtOnceAndRoundTrip)
{
    const QString vehicleData = QStringLiteral("KMH!#%&(@$^*)차량 1!#%&(@$^*)2024");
    ORVA::updateSetting(kOrva, OrvaKey::VehcleInfoData, vehicleData);
    ORVA::updateSetting(kOrva, OrvaKey::ScreenTimeout, 1);
    ORVA::updateSetting(kNetwork, OrvaKey::WiFi, true);
    ORVA::updateSetting(kSync, OrvaKey::Ip, QStringLiteral("10.1.2.3"));

    // Another reader sees the values without any further flush.
    const QStringList lines = dumpWithPython();
    EXPECT_TRUE(lines.contains("ORVA/ScreenTimeout=1"));
    EXPECT_TRUE(lines.contains("NETWORK/Wi-Fi=true"));
    EXPECT_TRUE(lines.contains("SYNC/ip=10.1.2.3"));

    ORVA::closeSettingsStore();
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::VehcleInfoData).toString(), vehicleData);
    EXPECT_EQ(ORVA::getSetting(kOrva, OrvaKey::ScreenTimeout).toInt(), 1);
    EXPECT_TRUE(ORVA::getSetting(kNetwork, OrvaKey::WiFi).toBool());
}

TEST_F(OrvaSettingsTest, UnknownGroupsAndIndexesNeverReachTheStore)
{
    zav::test::MessageCapture capture;
    EXPECT_FALSE(ORVA::getSetting(QStringLiteral("Orva"), 0).isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("error get setting")));
    EXPECT_FALSE(QFile::exists(ORVA::settingsPath()));  // not even opened

    ORVA::updateSetting(QStringLiteral("network"), 0, false);
    EXPECT_TRUE(capture.contains(QStringLiteral("error update setting")));

    EXPECT_FALSE(ORVA::getSetting(kSync, 2).isValid());
    EXPECT_FALSE(ORVA::getSetting(kOrva, -1).isValid());
    ORVA::updateSetting(kNetwork, 3, true);
    ORVA::updateSetting(kOrva, 10, 1);
    EXPECT_FALSE(QFile::exists(ORVA::settingsPath()));

    EXPECT_TRUE(ORVA::getSetting(kSync, OrvaKey::Port).isValid());
    EXPECT_EQ(dumpWithPython().size(), 15);
}

TEST(OrvaDevice, BacklightAndBeepCommands)
{
    struct Case {
        int level;
        bool on;
        quint8 value;
    };
    const Case cases[] = {{99, true, 81},  {180, true, 0},   {0, true, 180},
                          {250, true, 70}, {99, false, 255}, {0, false, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(ORVA::backlightValue(c.level, c.on), c.value) << c.level << c.on;
        ORVA::setBacklight(c.level, c.on);
        const DevCtlCommand sent = devCtl_lastCommand();
        EXPECT_EQ(sent.code, 1);
        EXPECT_EQ(sent.value, c.value);
    }
    ORVA::beep();
    EXPECT_EQ(devCtl_lastCommand().code, 4);
    EXPECT_EQ(devCtl_lastCommand().value, 1);
    EXPECT_EQ(devCtl_command0(true), 0);
    EXPECT_EQ(devCtl_lastCommand().code, 0);
    EXPECT_EQ(devCtl_lastCommand().value, 1);
    EXPECT_FALSE(ORVA::syncSystemClock());
}

TEST_F(OrvaSettingsTest, ScreenOffTimerFollowsTheTimeoutChoice)
{
    ORVA::setCommandLinkPort(0);  // any free port: test programs run side by side
    ORVA* orva = ORVA::getInstance();
    auto* timer = orva->findChild<QTimer*>(QStringLiteral("screenOffTimer"));
    ASSERT_NE(timer, nullptr);

    struct Case {
        int choice;
        bool active;
        int interval;
    };
    const Case cases[] = {{0, true, 60000}, {1, true, 300000}, {2, true, 600000}, {3, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        ORVA::updateSetting(kOrva, OrvaKey::ScreenTimeout, c.choice);
        EXPECT_TRUE(orva->restartScreenOffTimer());  // screen was on
        EXPECT_EQ(timer->isActive(), c.active) << c.choice;
        if (c.active) {
            EXPECT_EQ(timer->interval(), c.interval);
        }
    }

    // Off: the next restart wakes the screen and reports it once, even when
    // the screen never turns off by itself.
    orva->screenOff();
    EXPECT_FALSE(orva->isScreenOn());
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(orva->restartScreenOffTimer());
    EXPECT_TRUE(orva->isScreenOn());
    EXPECT_TRUE(orva->restartScreenOffTimer());

    // A file holding only Language: ScreenTimeout now gets its default (never).
    ORVA::closeSettingsStore();
    writeConfig("[ORVA]\nLanguage=1\n");
    orva->restartScreenOffTimer();
    EXPECT_FALSE(timer->isActive());

    // The timer firing turns the screen off.
    ORVA::updateSetting(kOrva, OrvaKey::ScreenTimeout, 0);
    orva->restartScreenOffTimer();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_FALSE(orva->isScreenOn());
    orva->wakeScreen();
    EXPECT_TRUE(orva->isScreenOn());
    EXPECT_EQ(devCtl_lastCommand().code, 4);
}
