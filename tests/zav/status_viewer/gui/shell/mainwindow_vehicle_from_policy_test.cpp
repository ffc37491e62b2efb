// The main window's start with recorders in place of the engine: the engine
// starts whichever page the window opens on, and settings that lost the
// vehicle take it from policy.info, so the start goes on as one with sound
// settings.
#include "shell_fixture.h"

#include "datahub/datamanager.h"
#include "gui/service/cwupdatefirmware.h"
#include "gui/shell/cwindicator.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/shell/mainwindow.h"
#include "gui/visualization/cwpagevisualization.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "platform/device_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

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

using MainWindowStartupTest = ShellTest;

}  // namespace

// A start whose orva.config lost the vehicle (emptied, removed, cut inside
// or before a vehicle key, or without one of them) while policy.info, as the
// vehicle selection wrote it, names the vehicle: its settings are written as
// its selection would have written them, both keys, over a key left that
// names another vehicle, and the start goes on as a start with sound
// settings (the menu, the engine, the top bar naming the vehicle; the basic
// policy opens on the vehicle selection, as it always does). A damaged file
// is told once, with the vehicle taken.
TEST_F(MainWindowStartupTest, SettingsThatLostTheVehicleTakeItFromThePolicy)
{
    struct Case {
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
        const char* notice;  // a line of the notice, or nullptr for none
    };
    const Case kCases[] = {
        {"emptied, no vehicle list", "", false, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle,
         "|DEMO01|", "KMHDEMO0000000001|DEMO01|1001|",
         "DEMO01 : ", "The vehicle KMHDEMO0000000001 was taken from the policy file,"},
        {"emptied, the list holds the vehicle", "", true, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU,
         kPolicyOfVehicle, "Sedan|DEMO01|2026", "KMHDEMO0000000001|DEMO01|1001|2026", "DEMO01 : 2026",
         "The vehicle KMHDEMO0000000001 was taken from the policy file,"},
        {"removed", std::nullopt, false, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "|DEMO01|",
         "KMHDEMO0000000001|DEMO01|1001|", "DEMO01 : ", nullptr},
        {"emptied, the basic policy", "", false, "All", "All", "All", PAGE_POLICY_SETTING, kPolicyBasic, "",
         "All|All|All|All", "All : All", "The vehicle All was taken from the policy file,"},
        {"emptied, a policy naming no vehicle", "", false, "KMHDEMO0000000001", "DEMO01", "", PAGE_POLICY_SETTING,
         kPolicyUnknown, "", "", " : ", "choose the vehicle and the settings again"},
        {"cut inside the quoted VehcleInfoData", kSoundHead + "VehcleInfoData=\"KMHDEMO0000000001|DEMO01|1001|2026, fa",
         true, "KMHDEMO0000000001", "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "Sedan|DEMO01|2026",
         "KMHDEMO0000000001|DEMO01|1001|2026", "DEMO01 : 2026",
         "The vehicle KMHDEMO0000000001 was taken from the policy file"},
        {"cut inside the line before VehcleInfoData", kSoundHead + "TimeSy", false, "KMHDEMO0000000001", "DEMO01",
         "1001", PAGE_MENU, kPolicyOfVehicle, "|DEMO01|", "KMHDEMO0000000001|DEMO01|1001|", "DEMO01 : ",
         "those settings are back to their defaults (copy: orva.config.bad)\n"
         "The vehicle KMHDEMO0000000001 was taken from the policy file"},
        {"no VehcleInfoData, ActiveVehicleInfo of another vehicle",
         "[ORVA]\nActiveVehicleInfo=Coupe|DEMO01|2025\nBacklight=99\n\n[SYNC]\nport=5553\n", true, "KMHDEMO0000000001",
         "DEMO01", "1001", PAGE_MENU, kPolicyOfVehicle, "Sedan|DEMO01|2026", "KMHDEMO0000000001|DEMO01|1001|2026",
         "DEMO01 : 2026", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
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
            window.show();
            if (c.notice) {
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return startupNotice(window, QStringLiteral("orva.config.bad")); }, 5000));
                EXPECT_TRUE(startupNotice(window, QLatin1String(c.notice)));
            } else {
                QCoreApplication::processEvents();
                EXPECT_EQ(startupNotice(window, QStringLiteral("orva.config")), nullptr);
            }
            window.close();
        }
        // The next start is a sound one: the same page and vehicle, nothing
        // taken or told again.
        ORVA::closeSettingsStore();
        MainWindow again(nullptr, MainWindowOptions{0});
        again.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(again.currentPage(), c.first);
        EXPECT_EQ(topBarVehicle(again).toStdString(), c.label);
        EXPECT_EQ(startupNotice(again, QStringLiteral("orva.config")), nullptr);
        again.close();
        ORVA::closeSettingsStore();
    }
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
    hub->chart(ChartKind::Normal).setUsePwrData(false);
    hub->chart(ChartKind::Normal).clearLayoutInfo();
}
