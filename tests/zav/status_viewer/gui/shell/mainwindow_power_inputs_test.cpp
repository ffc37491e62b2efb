// The device's power inputs (B plus, ACC, IGN1, IGN2) on the charts: the values
// they are given, whichever preset page was used last, and the power chart
// that shows them after an ECU reprogramming run.
#include "mainwindow_fixture.h"

#include "common/status_block.h"
#include "datahub/datamanager.h"
#include "zav/status_viewer/datahub/hub_test_util.h"
#include "engine/policy/policy_info.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/power/cwpagepowermanager.h"
#include "gui/power/cwpowerchart.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/power/cwpowervisualizationchartfragment.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "platform/device_paths.h"

#include <QFile>
#include <QPushButton>
#include <QTreeWidget>
#include <QTimer>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <climits>

// The power chart running a preset of two power inputs, an ECU reprogramming
// run (its start stops the chart), then the power page's Graph button: the
// chart is back with its preset's rows, draws its traces and its clock runs.
TEST_F(MainWindowTest, ThePowerChartComesBackWholeAfterAnEcuRun)
{
    // No presets yet, on disk or in the hub, and no chart running: the
    // process's power acquisition at rest, as a start finds it (an earlier
    // case's window may have brought a power preset back); the layout files
    // of this root.
    DataManager* hub = DataManager::getInstance();
    zav::test::forgetChartSelections(hub);
    ChartPowerDAQThread::getInstance()->init();
    for (int mode : {0, 1}) {
        hub->setChartMode(mode);
        hub->chart(chartKindOfMode(mode)).clearLayoutInfo();
    }
    hub->setChartMode(0);
    const QString appDir = QString::fromStdString(zav::platform::DevicePaths::appDir());
    QFile::remove(appDir + QStringLiteral("/presetLayout.xml"));
    QFile::remove(appDir + QStringLiteral("/pwrPresetLayout.xml"));
    hub->loadLayoutInfo();
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* power = pageOf<CWPagePowerManager>(window, PAGE_POWER_MANAGER);
    auto* graph = power->findChild<QPushButton*>(QStringLiteral("btnGraph"));
    ASSERT_NE(graph, nullptr);
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    CWPowerVisualizationChart* chartPage = visualization->powerChartPage();
    ChartPowerDAQThread* daq = ChartPowerDAQThread::getInstance();
    CWVisualizationPreset* presets = visualization->presetPage();
    visualization->updatePresets();

    window.changePage(PAGE_POWER_MANAGER);
    graph->click();
    ASSERT_EQ(window.currentPage(), PAGE_VISUALIZATION);
    ASSERT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackPreset);
    presets->btnAddNewClicked();
    auto* tree = presets->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
    QTreeWidgetItem* preset = tree->topLevelItem(tree->topLevelItemCount() - 1);
    tree->clearSelection();
    preset->setSelected(true);
    presets->onPresetTreeClicked(preset, 0);
    QTreeWidgetItem* inputs = presets->signalSource(QStringLiteral(" PWR"));
    ASSERT_NE(inputs, nullptr);
    QStringList chosen;
    for (int i = 0; i < inputs->childCount(); ++i) {
        const QString name = inputs->child(i)->text(0);
        if (name == QStringLiteral("B plus") || name == QStringLiteral("ACC")) {
            presets->onSigTreeClicked(inputs->child(i), 0);
            chosen << name;
        }
    }
    ASSERT_EQ(chosen.size(), 2);
    presets->btnLaunchClicked();

    // Rows of the value panel, points of each trace, and the chart's clock.
    struct Drawn {
        QStringList rows;
        int fewestPoints = 0;
        int clock = 0;
    };
    const auto drawn = [&] {
        for (int i = 0; i < 3; ++i) {
            window.updateChartPwrData();  // the power-value timer's tick: the inputs' values
            daq->tick();
        }
        chartPage->drawGraph();
        Drawn d;
        CWPowerChart* values = chartPage->fragment()->powerChart(0);
        d.fewestPoints = values->getSignalKeys().isEmpty() ? 0 : INT_MAX;
        for (CWRawDataPanelItem* row : values->rawDataItems()) {
            d.rows << row->getName();
            const ChartSeries* series = values->graph()->getSeries(row->getKey());
            d.fewestPoints = std::min(d.fewestPoints, series ? series->getPointCount() : 0);
        }
        d.rows.sort();
        d.clock = chartPage->timeAxis()->getMaxTime();
        return d;
    };
    chosen.sort();
    const Drawn before = drawn();
    ASSERT_EQ(before.rows, chosen);
    ASSERT_GT(before.fewestPoints, 0);

    auto* ecu = pageOf<CWPageEcuReprogram>(window, PAGE_ECU_REPROGRAM);
    window.changePage(PAGE_ECU_REPROGRAM);
    emit ecu->reprogramStarted(1);
    EXPECT_FALSE(daq->isActive()) << "the run stops the power chart";
    emit ecu->reprogramStopped();

    window.changePage(PAGE_POWER_MANAGER);
    graph->click();
    ASSERT_EQ(window.currentPage(), PAGE_VISUALIZATION);
    EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
    EXPECT_FALSE(chartPage->isHidden());
    EXPECT_TRUE(visualization->chartPage()->isHidden()) << "the normal chart page lies over the power chart";
    const Drawn after = drawn();
    EXPECT_EQ(after.rows, chosen);
    EXPECT_GT(after.fewestPoints, 0);
    EXPECT_GT(after.clock, 0);

    chartPage->initialize();
    visualization->chartPage()->initialize();
    for (int mode : {1, 0}) {
        hub->setChartMode(mode);
        hub->chart(chartKindOfMode(mode)).clearLayoutInfo();
    }
    zav::test::forgetChartSelections(hub);
}

namespace {

// A power preset as the preset page stores it: the inputs (name, and the
// input number in the PID) sorted by name, keyed from 20 on.
QList<PresetInfo> powerSupplyPreset(std::initializer_list<std::pair<const char*, int>> inputs)
{
    QList<PresetInfo> records;
    int key = 20;
    for (const auto& [name, input] : inputs) {
        PresetInfo record;
        record.type = STORED_TYPE_PWR;
        record.calc.key = key++;
        record.calc.PID = input;
        record.calc.name = QLatin1String(name);
        records << record;
    }
    return records;
}

}  // namespace

TEST_F(MainWindowTest, PowerInputsOfThePowerChartShowTheSupplyAndTheLastPowerPresetFeedsThem)
{
    DataManager* hub = DataManager::getInstance();
    const QList<PresetInfo> records = powerSupplyPreset(
        {{"ACC", PWR_INPUT_ACC}, {"B plus", PWR_INPUT_B_PLUS}, {"IGN1", PWR_INPUT_IGN1}});
    // No chart runs a preset yet, as a start finds the hub: the process's
    // hub keeps the running presets of earlier cases.
    zav::test::forgetChartSelections(hub);
    hub->loadLayoutInfo();  // the layout files of this root
    hub->chart(ChartKind::Power).setPresetInfo(QStringLiteral("Test Set #1"), records, false);
    hub->chart(ChartKind::Power).updateLastPresetName(QStringLiteral("Test Set #1"));
    hub->chart(ChartKind::Normal).setUsePwrData(false);
    hub->chart(ChartKind::Power).setUsePwrData(false);

    // The start brings the last power preset back (on the vehicle selection
    // too), and its inputs need the power values.
    MainWindow window(nullptr, MainWindowOptions{0});
    EXPECT_TRUE(hub->chart(ChartKind::Power).isUsePwrData());
    EXPECT_FALSE(hub->chart(ChartKind::Normal).isUsePwrData());
    EXPECT_EQ(hub->getPwrSignalKeys(), (QList<int>{20, 21, 22}));

    // Before the engine's first power report (the input word not known, B+
    // at the block's initial 0) the inputs get no value: not 0 V, and not
    // "on" for the unknown word's bits.
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    block->bPlusVoltage = 0.0;
    block->powerInputs = kPowerInputsUnknown;
    // The chart's launch on a hub without readings, as a start finds it: the
    // process's hub keeps what earlier cases read for other keys.
    hub->values().reset([](int) { return true; }, {20, 21, 22});
    window.updateChartPwrData();
    EXPECT_TRUE(hub->getReadings().isEmpty()) << hub->getReadings().keys().size();

    block->bPlusVoltage = 13.8;
    block->powerInputs = kPowerInputAcc;
    window.updateChartPwrData();
    const QMap<int, double> values = hub->getReadings();
    EXPECT_DOUBLE_EQ(values.value(21), 13.8);  // B plus: the supply, whatever its chart position
    EXPECT_DOUBLE_EQ(values.value(20), 1.0);   // ACC on
    EXPECT_EQ(values.value(22, -1.0), 0.0);    // IGN1 off
    // The power chart the start brought back stops with the case.
    pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->powerChartPage()->initialize();
    hub->setChartMode(0);
    hub->chart(ChartKind::Normal).clearLayoutInfo();
    hub->chart(ChartKind::Power).setPresetName(QString());
}

// Each power-supply row shows its own input of the status block: B plus the
// voltage, ACC, IGN1 and IGN2 bits 0, 1 and 2 of the power-input word (IGN2
// alone, never ACC and IGN1 together). A stored row whose input is none of
// the four (a damaged layout file) has no value, and loses one it had.
TEST_F(MainWindowTest, EachPowerSupplyRowShowsItsOwnInput)
{
    DataManager* hub = DataManager::getInstance();
    const QList<PresetInfo> records = powerSupplyPreset({{"ACC", PWR_INPUT_ACC},
                                                         {"B plus", PWR_INPUT_B_PLUS},
                                                         {"IGN1", PWR_INPUT_IGN1},
                                                         {"IGN2", PWR_INPUT_IGN2},
                                                         {"Stray", 7}});
    constexpr int kAcc = 20, kBPlus = 21, kIgn1 = 22, kIgn2 = 23, kStray = 24;
    zav::test::forgetChartSelections(hub);
    hub->loadLayoutInfo();  // the layout files of this root
    hub->chart(ChartKind::Power).setPresetInfo(QStringLiteral("Inputs"), records, false);
    hub->chart(ChartKind::Power).updateLastPresetName(QStringLiteral("Inputs"));
    MainWindow window(nullptr, MainWindowOptions{0});  // brings the last power preset back
    ASSERT_EQ(hub->getPwrSignalKeys(), (QList<int>{kAcc, kBPlus, kIgn1, kIgn2, kStray}));
    hub->values().reset([](int) { return true; }, {kAcc, kBPlus, kIgn1, kIgn2, kStray});
    hub->setValue(kStray, 1.0);  // a value it had: the row must not keep it

    struct Case {
        quint16 inputs;
        double acc, ign1, ign2;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {kPowerInputAcc, 1, 0, 0},
        {kPowerInputIgn1, 0, 1, 0},
        {kPowerInputIgn2, 0, 0, 1},
        {kPowerInputAcc | kPowerInputIgn1, 1, 1, 0},
        {kPowerInputIgn1 | kPowerInputIgn2, 0, 1, 1},
        {kPowerInputAcc | kPowerInputIgn1 | kPowerInputIgn2, 1, 1, 1},
    };
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    block->bPlusVoltage = 12.6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs);
        block->powerInputs = c.inputs;
        window.updateChartPwrData();
        const QMap<int, double> readings = hub->getReadings();
        EXPECT_DOUBLE_EQ(readings.value(kBPlus, -1), 12.6);
        EXPECT_EQ(readings.value(kAcc, -1), c.acc);
        EXPECT_EQ(readings.value(kIgn1, -1), c.ign1);
        EXPECT_EQ(readings.value(kIgn2, -1), c.ign2);
        EXPECT_FALSE(readings.contains(kStray)) << readings.value(kStray);
    }
    pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->powerChartPage()->initialize();
    hub->setChartMode(0);
    hub->chart(ChartKind::Power).setPresetName(QString());
    zav::test::forgetChartSelections(hub);
}

// The supply voltage (B plus) of one chart keeps following the device
// whichever kind's preset page was used last: both charts run presets named
// "Test Set #1", B plus in one of them, and the other chart's preset, without
// power inputs, is saved and launched after it. Both orders.
TEST_F(MainWindowTest, BPlusKeepsMovingOnItsChartWhicheverPresetPageWasUsedLast)
{
    // A vehicle with a DBC file on channel 1 beside the power inputs.
    const QString appDir = QString::fromStdString(zav::platform::DevicePaths::appDir());
    writeFile(appDir + QStringLiteral("/policy.info"),
              "<?xml version=\"1.0\"?>\n<Vehicle><Vin>KMHVIN0001</Vin><Cin>CIN1</Cin><CollectionMessageInfo>"
              "<CollectionMessageChannel><CanChannelNo>1</CanChannelNo><ChannelBaudrate>250</ChannelBaudrate>"
              "<CanChannelId>J1939 bus</CanChannelId><CollectionType>0</CollectionType></CollectionMessageChannel>"
              "</CollectionMessageInfo></Vehicle>\n");
    ASSERT_EQ(ORVA::getPolicyInfo()->load((appDir + QStringLiteral("/policy.info")).toStdString(), 0),
              PolicyInfo::kLoaded);
    QFile::remove(appDir + QStringLiteral("/can_1.dat"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/lib/python3/dist-packages/canmatrix/j1939.dbc"),
                            appDir + QStringLiteral("/can_1.dat")));
    DataManager* hub = DataManager::getInstance();
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();

    struct Case {
        const char* name;
        ChartKind supplied;  // the chart whose preset holds B plus; the other's is launched after it
    };
    const Case kCases[] = {
        {"B plus on the normal chart, the power chart's preset page used last", ChartKind::Normal},
        {"B plus on the power chart, the normal chart's preset page used last", ChartKind::Power},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // No presets yet, on disk or in the hub.
        for (int mode : {0, 1}) {
            hub->setChartMode(mode);
            hub->chart(chartKindOfMode(mode)).clearLayoutInfo();
        }
        QFile::remove(appDir + QStringLiteral("/presetLayout.xml"));
        QFile::remove(appDir + QStringLiteral("/pwrPresetLayout.xml"));
        hub->loadLayoutInfo();
        MainWindow window(nullptr, MainWindowOptions{0});
        auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
        CWVisualizationPreset* presets = visualization->presetPage();
        visualization->updatePresets();
        auto* tree = presets->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
        QTreeWidgetItem* dbc = presets->signalSource(QStringLiteral(" J193 ch1"))->child(0)->child(0);
        QTreeWidgetItem* supply = nullptr;
        QTreeWidgetItem* inputs = presets->signalSource(QStringLiteral(" PWR"));
        for (int i = 0; inputs && i < inputs->childCount(); ++i)
            if (inputs->child(i)->text(0) == QStringLiteral("B plus"))
                supply = inputs->child(i);
        ASSERT_NE(supply, nullptr);

        const ChartKind other = c.supplied == ChartKind::Normal ? ChartKind::Power : ChartKind::Normal;
        for (ChartKind kind : {c.supplied, other}) {
            hub->setChartMode(kind == ChartKind::Power ? 1 : 0);
            window.changePage(PAGE_VISUALIZATION);
            visualization->showPresetPage();
            presets->btnAddNewClicked();
            QTreeWidgetItem* preset = tree->topLevelItem(tree->topLevelItemCount() - 1);
            ASSERT_EQ(preset->text(0), QStringLiteral("Test Set #1"));
            tree->clearSelection();
            preset->setSelected(true);
            presets->onPresetTreeClicked(preset, 0);
            presets->onSigTreeClicked(dbc, 0);
            if (kind == c.supplied)
                presets->onSigTreeClicked(supply, 0);
            presets->btnLaunchClicked();
            ASSERT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
        }
        int supplyKey = -1;
        for (const PresetInfo& record : hub->chart(c.supplied).getPresetInfo(QStringLiteral("Test Set #1")))
            if (record.type == STORED_TYPE_PWR)
                supplyKey = record.calc.key;
        ASSERT_GE(supplyKey, 0);

        window.updateDisplay();  // the display tick decides on the power values
        EXPECT_TRUE(window.powerValueTimer()->isActive());
        for (double volts : {13.7, 13.9}) {
            block->bPlusVoltage = volts;
            window.updateChartPwrData();  // the power-value timer's tick
            EXPECT_DOUBLE_EQ(hub->getValues().value(supplyKey), volts);
        }
        visualization->chartPage()->initialize();
        visualization->powerChartPage()->initialize();
    }
    for (int mode : {1, 0}) {
        hub->setChartMode(mode);
        hub->chart(chartKindOfMode(mode)).clearLayoutInfo();
    }
    zav::test::forgetChartSelections(hub);
    ORVA::getPolicyInfo()->setRecord(PolicyInfoRecord());
}
