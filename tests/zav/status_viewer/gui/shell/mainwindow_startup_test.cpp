// The main window's start with recorders in place of the engine: the engine
// starts whichever page the window opens on.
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

using MainWindowStartupTest = ShellTest;

}  // namespace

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
