// The main window's start with recorders in place of the engine: the engine
// starts whichever page the window opens on, and settings that lost the
// vehicle take it from policy.info, so the start goes on as one with sound
// settings.
#include "shell_fixture.h"
#include "support/event_wait.h"

#include "demo_product.h"
#include "zav/status_viewer/datahub/hub_test_util.h"

#include "datahub/datamanager.h"
#include "gui/service/cwupdatefirmware.h"
#include "gui/shell/cwindicator.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/shell/mainwindow.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/images/widgets/widgetresources.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "platform/device_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTranslator>

#include <optional>

namespace {

void writeRootFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Settings texts are written here with "|" for the settings' separator.
QString withSeparator(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('|'), kVehicleKeySeparator);
}

QLabel* startupNotice(MainWindow& window, const QString& text)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text().contains(text))
            return label;
    return nullptr;
}

// Any notice about the settings file: empty, damaged or incomplete, or a
// vehicle taken from the policy.
QLabel* anySettingsNotice(MainWindow& window)
{
    for (const char* text : {"orva.config", "ettings file", "from the policy file"})
        if (QLabel* label = startupNotice(window, QLatin1String(text)))
            return label;
    return nullptr;
}

QByteArray readRootFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of the two vehicle keys in a settings file, as they are written
// (each with its line end).
std::string vehicleLines(const QByteArray& settings)
{
    std::string lines;
    for (const QByteArray& line : settings.split('\n'))
        if (line.startsWith("ActiveVehicleInfo=") || line.startsWith("VehcleInfoData="))
            lines += line.toStdString() + '\n';
    return lines;
}

// The English translation installed for a scope, over whatever the window
// loads (a root without translation files loads none).
class ScopedEnglish {
public:
    ScopedEnglish()
    {
        zav::gui::initWidgetResources();
        m_loaded = m_translator.load(zav::gui::translationResource(1));
        QCoreApplication::installTranslator(&m_translator);
    }
    ~ScopedEnglish() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

QString topBarVehicle(MainWindow& window)
{
    return window.indicator()->findChild<QLabel*>(QStringLiteral("labCin"))->text();
}

// The vehicle list with the demo vehicle, and one that differs from it only
// in its vehicle key.
const QByteArray kVehicleList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VehicleInfo>\n"
    "<Record><RecordNo>1</RecordNo><Field1>KMHDEMO0000000001</Field1><Field2>Coupe</Field2><Field3>DEMO01</Field3>"
    "<Field4>2025</Field4><Field5>1002</Field5></Record>\n"
    "<Record><RecordNo>2</RecordNo><Field1>KMHDEMO0000000001</Field1><Field2>Sedan</Field2><Field3>DEMO01</Field3>"
    "<Field4>2026</Field4><Field5>1001</Field5></Record>\n"
    "</VehicleInfo>\n";

// orva.config as the product writes it, up to its last line in group ORVA
// (with "|" for the settings' separator).
const QByteArray kSoundHead =
    "[NETWORK]\nEthernet=true\nLTE=false\nWi-Fi=false\n\n[ORVA]\nActiveVehicleInfo=Sedan|DEMO01|2026\n"
    "Backlight=99\nLanguage=0\nRetransData=true\nScreenTimeout=3\nShutdownTimeout=0\nSkipPolicy=false\n"
    "Storage=1\nTimeSync=1\n";

// The notices of a take-back (English), and the rest of a sound file.
const char* const kEmptiedTaken =
    "Settings file was empty\nThe vehicle KMHDEMO0000000001 was taken from the policy file,\n"
    "the other settings are back to their defaults\nIts contents were saved as orva.config.bad";
const char* const kOneLineDropped =
    "The settings file was damaged: 1 unreadable line dropped,\n"
    "that setting is back to its default (copy: orva.config.bad)\n"
    "The vehicle KMHDEMO0000000001 was taken from the policy file";
const char* const kIncomplete =
    "Settings file was incomplete\nThe vehicle KMHDEMO0000000001 was taken from the policy file";
const QByteArray kSoundData = "VehcleInfoData=KMHDEMO0000000001|DEMO01|1001|2026\n";
const QByteArray kSoundTail = "\n[SYNC]\nip=127.0.0.1\nport=5553\n";

struct LostVehicleCase {
    const char* name;
    std::optional<QByteArray> config;  // orva.config as found; none: not there at all
    bool withList;
    const char* vin;
    const char* cin;
    const char* vehicleKey;
    EN_PAGES first;
    int policyKind;
    const char* active;  // the settings afterwards
    const char* data;
    const char* label;   // the top bar's vehicle
    const char* notice;  // the notice on screen (English), or nullptr for none
};

// Starts the window on a root whose settings lost the vehicle as c says,
// and checks what it took back, showed and told; with thenASoundStart the
// next start too, which finds sound settings.
class MainWindowStartupTest : public ShellTest {
protected:
    void startWithSettingsThatLostTheVehicle(const LostVehicleCase& c, bool thenASoundStart)
    {
        zav::test::ScopedDeviceRoot caseRoot;
        zav::platform::DevicePaths::prepareRoot();
        const QString app = caseRoot.map(QStringLiteral("/home/orva"));
        ASSERT_TRUE(ORVA::savePolicyfile(app + QStringLiteral("/policy.info"), QLatin1String(c.vin),
                                         QLatin1String(c.cin), QLatin1String(c.vehicleKey)));
        if (c.withList)
            writeRootFile(app + QStringLiteral("/vehicleInfo.xml"), kVehicleList);
        if (c.config)
            writeRootFile(app + QStringLiteral("/orva.config"),
                          QByteArray(*c.config).replace('|', kVehicleKeySeparator.toUtf8()));
        ORVA::closeSettingsStore();
        engineStarts = 0;
        engineStartedFlag = false;
        policyKind = kPolicyUnknown;
        {
            MainWindow window(nullptr, MainWindowOptions{0});
            EXPECT_EQ(window.currentPage(), c.first);
            EXPECT_EQ(engineStarts, 1);
            EXPECT_EQ(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo).toString(),
                      withSeparator(c.active));
            EXPECT_EQ(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData).toString(), withSeparator(c.data));
            EXPECT_EQ(policyKind, c.policyKind);
            EXPECT_EQ(topBarVehicle(window).toStdString(), c.label);
            EXPECT_EQ(anySettingsNotice(window), nullptr) << "told before anyone can see it";
            window.show();
            if (c.notice) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return anySettingsNotice(window); }, zav::test::kEventWaitMs));
                const QLabel* notice = anySettingsNotice(window);
                EXPECT_EQ(notice ? notice->text().toStdString() : std::string(), c.notice);
                EXPECT_TRUE(notice && notice->isVisible());
            } else {
                QCoreApplication::processEvents();
                EXPECT_EQ(anySettingsNotice(window), nullptr);
            }
            window.close();
        }
        if (!thenASoundStart) {
            ORVA::closeSettingsStore();
            return;
        }
        // The next start is a sound one: the same page and vehicle, nothing
        // taken or told again.
        ORVA::closeSettingsStore();
        MainWindow again(nullptr, MainWindowOptions{0});
        again.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(again.currentPage(), c.first);
        EXPECT_EQ(topBarVehicle(again).toStdString(), c.label);
        EXPECT_EQ(anySettingsNotice(again), nullptr);
        again.close();
        ORVA::closeSettingsStore();
    }
};

}  // namespace

// A start whose orva.config lost the vehicle (emptied, removed, cut inside
// or before a vehicle key, or without one of them) while policy.info, as the
// vehicle selection wrote it, names the vehicle: its settings are written as
// its selection would have written them, both keys, over a key left that
// names another vehicle, and the start goes on as a start with sound
// settings (the menu, the engine, the top bar naming the vehicle; the basic
// policy opens on the vehicle selection, as it always does). A file that was
// there is told once, naming the vehicle taken: emptied, with lines dropped,
// or without a vehicle line (whole lines lost to a cut at a line end, or a
// line removed); a removed file is a fresh start, told by the log alone.
TEST_F(MainWindowStartupTest, SettingsThatLostTheVehicleTakeItFromThePolicy)
{
    const LostVehicleCase kCases[] = {
        {"emptied, no vehicle list", "", false, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle,
         "|DEMO01|", "KMHDEMO0000000001|DEMO01|1001|", "DEMO01 : ", kEmptiedTaken},
        {"emptied, the list holds the vehicle", "", true, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU,
         kPolicyOfVehicle, "Sedan|DEMO01|2026", "KMHDEMO0000000001|DEMO01|1001|2026", "DEMO01 : 2026", kEmptiedTaken},
        {"removed", std::nullopt, false, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "|DEMO01|",
         "KMHDEMO0000000001|DEMO01|1001|", "DEMO01 : ", nullptr},
        {"emptied, the basic policy", "", false, "All", "All", "All", PAGE_POLICY_SETTING, kPolicyBasic, "",
         "All|All|All|All", "All : All",
         "Settings file was empty\nThe vehicle All was taken from the policy file,\n"
         "the other settings are back to their defaults\nIts contents were saved as orva.config.bad"},
        {"emptied, a policy naming no vehicle", "", false, "KMHDEMO0000000001", "DEMO01", "", PAGE_POLICY_SETTING,
         kPolicyUnknown, "", "", " : ",
         "Settings file was empty\nAll settings are back to their defaults:\n"
         "choose the vehicle and the settings again\nIts contents were saved as orva.config.bad"},
        {"cut inside the quoted VehcleInfoData", kSoundHead + "VehcleInfoData=\"KMHDEMO0000000001|DEMO01|1001|2026, fa",
         true, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "Sedan|DEMO01|2026",
         "KMHDEMO0000000001|DEMO01|1001|2026", "DEMO01 : 2026", kOneLineDropped},
        {"cut inside the line before VehcleInfoData", kSoundHead + "TimeSy", false, "KMHDEMO0000000001", "DEMO01",
         "1001", PAGE_MENU, kPolicyOfVehicle, "|DEMO01|", "KMHDEMO0000000001|DEMO01|1001|",
         "DEMO01 : ", kOneLineDropped},
        {"no VehcleInfoData, ActiveVehicleInfo of another vehicle",
         "[ORVA]\nActiveVehicleInfo=Coupe|DEMO01|2025\nBacklight=99\n\n[SYNC]\nport=5553\n", true, "KMHDEMO0000000001",
         "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "Sedan|DEMO01|2026", "KMHDEMO0000000001|DEMO01|1001|2026",
         "DEMO01 : 2026", kIncomplete},
    };
    const ScopedEnglish english;
    ASSERT_TRUE(english.loaded());
    for (const LostVehicleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        startWithSettingsThatLostTheVehicle(c, true);
    }
}

// Settings that lost a whole vehicle line (a cut at a line end, a line
// removed) or had both damaged: told, naming the vehicle taken, with the
// count of damaged lines in its singular or plural. What the take-back
// writes is what the rows above write, whose next start is checked there.
TEST_F(MainWindowStartupTest, SettingsThatLostAWholeVehicleLineAreTold)
{
    const LostVehicleCase kCases[] = {
        {"the vehicle's two lines damaged",
         "[ORVA]\nActiveVehicleInfo=\"Sedan|DEMO01|2026\nBacklight=99\nVehcleInfoData=KMH", true, "KMHDEMO0000000001",
         "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "Sedan|DEMO01|2026", "KMHDEMO0000000001|DEMO01|1001|2026",
         "DEMO01 : 2026",
         "The settings file was damaged: 2 unreadable lines dropped,\n"
         "those settings are back to their defaults (copy: orva.config.bad)\n"
         "The vehicle KMHDEMO0000000001 was taken from the policy file"},
        {"cut at the line end before VehcleInfoData", kSoundHead, true, "KMHDEMO0000000001", "DEMO01", "1001",
         PAGE_MENU, kPolicyOfVehicle, "Sedan|DEMO01|2026", "KMHDEMO0000000001|DEMO01|1001|2026", "DEMO01 : 2026",
         kIncomplete},
        {"cut at the line end before VehcleInfoData, no vehicle list", kSoundHead, false, "KMHDEMO0000000001", "DEMO01",
         "1001", PAGE_MENU, kPolicyOfVehicle, "|DEMO01|", "KMHDEMO0000000001|DEMO01|1001|", "DEMO01 : ", kIncomplete},
        {"the ActiveVehicleInfo line removed",
         QByteArray(kSoundHead).replace("ActiveVehicleInfo=Sedan|DEMO01|2026\n", "") + kSoundData + kSoundTail, true,
         "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "Sedan|DEMO01|2026",
         "KMHDEMO0000000001|DEMO01|1001|2026", "DEMO01 : 2026", kIncomplete},
        {"only [ORVA]", "[ORVA]\n", false, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle,
         "|DEMO01|", "KMHDEMO0000000001|DEMO01|1001|", "DEMO01 : ", kIncomplete},
    };
    const ScopedEnglish english;
    ASSERT_TRUE(english.loaded());
    for (const LostVehicleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        startWithSettingsThatLostTheVehicle(c, false);
    }
}

// The demo root (scripts/prepare-root.sh, as ./run.sh lays it out) writes
// the demo vehicle's two keys byte for byte as the product writes them: a
// demo start keeps them as they are, and settings that lose the vehicle take
// it back from policy.info and the demo root's vehicle list into the same
// two lines, so the top bar names the vehicle the same way after either. An
// emptied file and one that lost a whole line take the two ways back (every
// setting from its default, or the others kept); the table above has the
// other ways of losing it.
TEST_F(MainWindowStartupTest, TheDemoVehicleReadsTheSameAfterATakeBack)
{
    struct Case {
        const char* name;
        QByteArray (*loseVehicle)(const QByteArray& settings);
    };
    const Case kCases[] = {
        {"emptied", [](const QByteArray&) { return QByteArray(); }},
        {"cut at the line end before VehcleInfoData",
         [](const QByteArray& settings) { return settings.left(settings.indexOf("VehcleInfoData=")); }},
    };
    zav::test::ScopedDeviceRoot demoRoot;
    ASSERT_EQ(zav::test::prepareDemoRoot(demoRoot.path()), QString());
    const QString demoApp = demoRoot.map(QStringLiteral("/home/orva"));
    const std::string prepared = vehicleLines(readRootFile(demoApp + QStringLiteral("/orva.config")));
    EXPECT_EQ(prepared, withSeparator("ActiveVehicleInfo=Demo sedan|DEMO01|2026\n"
                                      "VehcleInfoData=KMHDEMO0000000001|DEMO01|1001|2026\n")
                            .toStdString());

    // A demo start: the product writes the file whole (every default), and
    // the vehicle's lines stay as the demo root wrote them.
    ORVA::closeSettingsStore();
    QString demoLabel;
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_EQ(window.currentPage(), PAGE_MENU);
        demoLabel = topBarVehicle(window);
        window.close();
    }
    ORVA::closeSettingsStore();
    EXPECT_EQ(demoLabel.toStdString(), "DEMO01 : 2026");
    const QByteArray asTheProductWritesIt = readRootFile(demoApp + QStringLiteral("/orva.config"));
    EXPECT_EQ(vehicleLines(asTheProductWritesIt), prepared) << asTheProductWritesIt.constData();
    ASSERT_TRUE(asTheProductWritesIt.contains("[SYNC]")) << asTheProductWritesIt.constData();

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A copy of the demo root whose settings lost the vehicle.
        zav::test::ScopedDeviceRoot caseRoot;
        zav::platform::DevicePaths::prepareRoot();
        const QString app = caseRoot.map(QStringLiteral("/home/orva"));
        for (const QFileInfo& file : QDir(demoApp).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(file.filePath(), app + QLatin1Char('/') + file.fileName()))
                << file.fileName().toStdString();
        const QByteArray lost = c.loseVehicle(asTheProductWritesIt);
        writeRootFile(app + QStringLiteral("/orva.config"), lost);
        ASSERT_NE(vehicleLines(lost), prepared);
        ORVA::closeSettingsStore();
        {
            MainWindow window(nullptr, MainWindowOptions{0});
            EXPECT_EQ(window.currentPage(), PAGE_MENU);
            EXPECT_EQ(topBarVehicle(window).toStdString(), demoLabel.toStdString());
            window.close();
        }
        ORVA::closeSettingsStore();
        EXPECT_EQ(vehicleLines(readRootFile(app + QStringLiteral("/orva.config"))), prepared);
    }
}

// The settings notices in both languages: a count of one reads in the
// singular, any other in the plural (Korean has one form for both).
TEST(SettingsNotice, ACountOfOneReadsInTheSingular)
{
    struct Case {
        int language;
        int droppedLines;
        const char* vehicleTaken;
        const char* notice;
    };
    const Case kCases[] = {
        {1, 1, "",
         "The settings file was damaged: 1 unreadable line dropped,\n"
         "that setting is back to its default (copy: orva.config.bad)"},
        {1, 2, "",
         "The settings file was damaged: 2 unreadable lines dropped,\n"
         "those settings are back to their defaults (copy: orva.config.bad)"},
        {1, 2, "KMHDEMO0000000001",
         "The settings file was damaged: 2 unreadable lines dropped,\n"
         "those settings are back to their defaults (copy: orva.config.bad)\n"
         "The vehicle KMHDEMO0000000001 was taken from the policy file"},
        {0, 1, "",
         "설정 파일이 손상되었습니다: 읽을 수 없는 1줄을 버리고\n해당 설정을 기본값으로 되돌렸습니다 (사본: "
         "orva.config.bad)"},
        {0, 2, "KMHDEMO0000000001",
         "설정 파일이 손상되었습니다: 읽을 수 없는 2줄을 버리고\n해당 설정을 기본값으로 되돌렸습니다 (사본: "
         "orva.config.bad)\n"
         "차량 KMHDEMO0000000001 정보는 정책 파일에서 가져왔습니다"},
        {1, 0, "KMHDEMO0000000001",
         "Settings file was incomplete\nThe vehicle KMHDEMO0000000001 was taken from the policy file"},
        {0, 0, "KMHDEMO0000000001",
         "설정 파일이 완전하지 않았습니다\n차량 KMHDEMO0000000001 정보는 정책 파일에서 가져왔습니다"},
    };
    zav::gui::initWidgetResources();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << ", " << c.droppedLines << " lines");
        QTranslator translator;
        ASSERT_TRUE(translator.load(zav::gui::translationResource(c.language)));
        QCoreApplication::installTranslator(&translator);
        ORVA::SettingsDamage damage;
        damage.droppedLines = c.droppedLines;
        damage.copyName = c.droppedLines > 0 ? QStringLiteral("orva.config.bad") : QString();
        EXPECT_EQ(MainWindow::settingsNotice(damage, QString::fromUtf8(c.vehicleTaken)).toStdString(), c.notice);
        QCoreApplication::removeTranslator(&translator);
    }
}

// What a start tells about the settings file it found, with no translation
// (the texts as written): nothing for a sound file, nor for one that was not
// there, even where the vehicle came from the policy (a fresh start).
TEST(SettingsNotice, ASoundOrNewFileIsNotTold)
{
    ORVA::SettingsDamage sound;
    EXPECT_EQ(MainWindow::settingsNotice(sound, QString()), QString());
    ORVA::SettingsDamage created;
    created.created = true;
    EXPECT_EQ(MainWindow::settingsNotice(created, QString()), QString());
    EXPECT_EQ(MainWindow::settingsNotice(created, QStringLiteral("KMHDEMO0000000001")), QString());
}

// The last chart comes back at start-up whichever page the window opens on:
// in place of the menu, or behind the vehicle selection, which stays in
// front until a vehicle is chosen.
TEST_F(MainWindowStartupTest, TheLastChartComesBackWithoutTakingTheVehicleSelectionAway)
{
    struct Case {
        const char* name;
        const char* activeVehicle;
        EN_PAGES first;
    };
    const Case kCases[] = {
        {"a vehicle is active", "PC|PC|PC", PAGE_VISUALIZATION},
        {"no vehicle", "", PAGE_POLICY_SETTING},
    };
    DataManager* hub = DataManager::getInstance();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PresetInfo supply;  // B plus, which needs no CAN description
        supply.type = 8;
        supply.calc.key = 20;
        supply.calc.PID = 0;
        supply.calc.name = QStringLiteral("B plus");
        hub->loadLayoutInfo();
        hub->chart(ChartKind::Normal).setPresetInfo(QStringLiteral("Test Set #1"), {supply}, false);
        hub->chart(ChartKind::Normal).updateLastPresetName(QStringLiteral("Test Set #1"));
        setActiveVehicle(withSeparator(c.activeVehicle));
        engineStarts = 0;
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_EQ(window.currentPage(), c.first);
        EXPECT_EQ(engineStarts, 1);
        auto* visualization = qobject_cast<CWPageVisualization*>(window.page(PAGE_VISUALIZATION));
        EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
        EXPECT_TRUE(visualization->isDaqActive());
        window.close();
    }
    hub->chart(ChartKind::Normal).clearLayoutInfo();
    zav::test::forgetChartSelections(hub);  // the chart that came back runs no more
}
