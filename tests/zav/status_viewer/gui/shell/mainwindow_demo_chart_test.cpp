// The main window's charts on a demo vehicle, fed live data as the engine
// feeds them: rows, extremes and traces begin at the first value received,
// and a value decoded with one signal list never shows under a signal of
// another.
#include "mainwindow_fixture.h"

#include "common/byte_order.h"
#include "common/monitor_frame.h"
#include "common/visual_frame.h"
#include "datahub/datamanager.h"
#include "zav/status_viewer/datahub/hub_test_util.h"
#include "engine/policy/policy_info.h"
#include "links/tcpserver.h"
#include "links/tcpserverthread.h"
#include "gui/shell/cwindicator.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/chartLib/chartgeometry.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/chartLib/cwvalueaxis.h"
#include "gui/power/cwpagepowermanager.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/power/cwpowervisualizationchartfragment.h"
#include "gui/visualization/cwrawdataonlyitem.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "gui/visualization/cwchart.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "platform/device_paths.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A vehicle whose CAN channel 1 ("Demo bus") carries the demo's engine
// message, EngineSpeed (rpm) and CoolantTemp (degC) in one frame (0x100),
// whose channel 5 ("Power bus") the power-sensing module's load message
// (0x1001) with the blower's current, and which registers an analog
// extension module ("AN0001", two channels); the module is plugged only
// where a test puts it into a slot of the status block.
void writeDemoVehicle()
{
    const QString appDir = QString::fromStdString(zav::platform::DevicePaths::appDir());
    writeFile(appDir + QStringLiteral("/policy.info"),
              "<?xml version=\"1.0\"?>\n<Vehicle><Vin>KMHVIN0001</Vin><Cin>CIN1</Cin><CollectionMessageInfo>"
              "<CollectionMessageChannel><CanChannelNo>1</CanChannelNo><ChannelBaudrate>500</ChannelBaudrate>"
              "<CanChannelId>Demo bus</CanChannelId><CollectionType>0</CollectionType></CollectionMessageChannel>"
              "<CollectionMessageChannel><CanChannelNo>5</CanChannelNo><ChannelBaudrate>500</ChannelBaudrate>"
              "<CanChannelId>Power bus</CanChannelId><CollectionType>0</CollectionType></CollectionMessageChannel>"
              "</CollectionMessageInfo><CollectionExRegistInfo><CollectionExModuleInfo>"
              "<ModuleSerialNumber>AN0001</ModuleSerialNumber><ModuleType>ANALOG</ModuleType>"
              "<ModuleMaxChannel>2</ModuleMaxChannel></CollectionExModuleInfo></CollectionExRegistInfo></Vehicle>\n");
    ASSERT_EQ(ORVA::getPolicyInfo()->load((appDir + QStringLiteral("/policy.info")).toStdString(), 0),
              PolicyInfo::kLoaded);
    writeFile(appDir + QStringLiteral("/can_1.dat"),
              "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: DEMO VIEWER\n\n"
              "BO_ 256 DemoEngine: 8 DEMO\n"
              " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16383.75] \"rpm\" VIEWER\n"
              " SG_ CoolantTemp : 16|8@1+ (1,-40) [-40|215] \"degC\" VIEWER\n");
    writeFile(appDir + QStringLiteral("/can_5.dat"),
              "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: PSM VIEWER\n\n"
              "BO_ 4097 PsmLoads1: 8 PSM\n"
              " SG_ Blower : 0|32@1+ (0.001,0) [0|100] \"A\" VIEWER\n");
}

// The engine's side of the live data for the demo message: it decodes with
// the last signal list the window sent it and hands the values to the real
// live-data reader, as the live-view sender does.
class DemoEngineFeed {
public:
    explicit DemoEngineFeed(const QList<SentFrame>* sent)
        : m_sent(sent), m_reader(0, nullptr, DataManager::getInstance(), std::make_shared<RawCanRelay>())
    {}
    // Takes the signal lists sent since the last call, in order, and
    // answers their marks: the newest list of each kind is in force.
    void takeLists()
    {
        for (; m_taken < m_sent->size(); ++m_taken) {
            const SentFrame& frame = m_sent->at(m_taken);
            if (frame.type == MSG_SIGNAL_LIST_MARK) {
                ASSERT_EQ(frame.payload.size(), 5);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.payload.constData());
                std::vector<std::uint8_t> answer;
                zav::visual::appendSignalListMark(answer, bytes[0], byteOrder_be32(bytes + 1));
                feed(answer);
                continue;
            }
            if (frame.type != kMsgDbcSignalList && frame.type != kMsgPwrSignalList)
                continue;
            std::vector<MonitorSignalEntry> entries;
            ASSERT_TRUE(monitorSignalList_decode(reinterpret_cast<const std::uint8_t*>(frame.payload.constData()),
                                                 std::size_t(frame.payload.size()), entries));
            QMap<int, QString>& list = frame.type == kMsgDbcSignalList ? m_list : m_powerList;
            list.clear();
            for (const MonitorSignalEntry& entry : entries)
                list.insert(entry.key, QString::fromStdString(entry.signalName));
        }
    }
    // One frame of an extension module with these channel values.
    void sendModule(std::uint32_t moduleId, const std::vector<zav::visual::ExtModuleEntry>& entries)
    {
        std::vector<std::uint8_t> bytes;
        zav::visual::appendExtModuleData(bytes, moduleId, entries.data(), std::uint32_t(entries.size()));
        feed(bytes);
    }
    // The signal lists in force, by key.
    QMap<int, QString> list() const { return m_list; }
    QMap<int, QString> powerList() const { return m_powerList; }
    // One demo frame with these values, decoded by the list in force.
    void send(double rpm, double coolant)
    {
        std::vector<std::uint8_t> bytes;
        for (auto it = m_list.cbegin(); it != m_list.cend(); ++it)
            zav::visual::appendSignalValue(bytes, 0x100, std::uint8_t(it.key()),
                                           it.value() == QLatin1String("EngineSpeed") ? rpm : coolant);
        feed(bytes);
    }
    // One power-module frame: the blower's current with the module's minimum
    // and maximum, decoded by the power list in force.
    void sendPower(double blower, float minimum, float maximum)
    {
        std::vector<std::uint8_t> bytes;
        for (auto it = m_powerList.cbegin(); it != m_powerList.cend(); ++it)
            zav::visual::appendPwrSignalValue(bytes, 0x1001, std::uint8_t(it.key()), blower, minimum, maximum);
        feed(bytes);
    }

private:
    void feed(const std::vector<std::uint8_t>& bytes)
    {
        m_reader.processBytes(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }

    const QList<SentFrame>* m_sent;
    int m_taken = 0;
    QMap<int, QString> m_list;
    QMap<int, QString> m_powerList;
    TcpServerThread m_reader;
};

// The texts of one raw-data-only row: signal, value, unit, minimum, maximum.
QStringList rowTexts(CWRawDataOnlyItem* row)
{
    QStringList texts;
    for (const char* name : {"labSignalName", "labValue", "labUnit", "labMin", "labMax"})
        texts << row->findChild<QLabel*>(QLatin1String(name))->property("text").toString();
    return texts;
}

// The values a chart series' points go through, oldest first, a value
// repeated by consecutive samples once (the acquisition thread also samples
// on its own between the test's steps).
QList<double> traceValues(const ChartSeries* series)
{
    QList<double> values;
    for (int i = 0; series && i < series->getPointCount(); ++i)
        if (values.isEmpty() || values.last() != series->getPoint(i).value)
            values << series->getPoint(i).value;
    return values;
}

}  // namespace

// The main window on the demo vehicle with a live feed of the demo's
// engine message, driven as the running product drives its charts.
class DemoChartTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        writeDemoVehicle();
        const QString appDir = QString::fromStdString(zav::platform::DevicePaths::appDir());
        hub = DataManager::getInstance();
        zav::test::forgetChartSelections(hub);  // and the lists an earlier case left unanswered
        for (int mode : {0, 1}) {
            hub->setChartMode(mode);
            hub->chart(chartKindOfMode(mode)).clearLayoutInfo();
        }
        hub->setChartMode(0);
        QFile::remove(appDir + QStringLiteral("/presetLayout.xml"));
        QFile::remove(appDir + QStringLiteral("/pwrPresetLayout.xml"));
        hub->loadLayoutInfo();
        window = std::make_unique<MainWindow>(nullptr, MainWindowOptions{0});
        window->show();
        // The test makes every step of the running product itself (frames,
        // B plus values, samples): no display tick of the window's own may
        // start the power values' timer in the middle of a case that takes
        // longer than a tick on a busy machine.
        window->displayTimer()->stop();
        visualization = pageOf<CWPageVisualization>(*window, PAGE_VISUALIZATION);
        presets = visualization->presetPage();
        chartPage = visualization->chartPage();
        tree = presets->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
        engine = std::make_unique<DemoEngineFeed>(&sent);
        ZAVController::getStatusBlock()->bPlusVoltage = 13.8;
        window->changePage(PAGE_MENU);  // the engine starts
    }

    void TearDown() override
    {
        chartPage->initialize();
        for (int mode : {1, 0}) {
            hub->setChartMode(mode);
            hub->chart(chartKindOfMode(mode)).clearLayoutInfo();
        }
        zav::test::forgetChartSelections(hub);
        ORVA::getPolicyInfo()->setRecord(PolicyInfoRecord());
        engine.reset();
        window.reset();
        ShellTest::TearDown();
    }

    // A signal of the preset page's signal tree, which is built anew
    // whenever the page is shown.
    QTreeWidgetItem* signalItem(const QString& name) const
    {
        for (const QString& source : {QStringLiteral(" Demo ch1"), QStringLiteral(" Powe ch5"),
                                      QStringLiteral(" Extend Module"), QStringLiteral(" PWR")}) {
            QTreeWidgetItem* group = presets->signalSource(source);
            if (group && source != QStringLiteral(" PWR"))
                group = group->child(0);  // the message
            for (int i = 0; group && i < group->childCount(); ++i)
                if (group->child(i)->text(0) == name)
                    return group->child(i);
        }
        return nullptr;
    }
    void selectPreset(QTreeWidgetItem* preset)
    {
        ASSERT_NE(preset, nullptr);
        tree->clearSelection();
        preset->setSelected(true);
        presets->onPresetTreeClicked(preset, 0);
    }
    // A new preset of these signals, in this order, launched from the
    // preset page of the normal chart (the menu's chart button) or of the
    // power chart (the power page's Graph button); its name.
    QString launchNewPreset(const QStringList& signalNames, ChartKind kind = ChartKind::Normal)
    {
        if (kind == ChartKind::Power) {
            window->changePage(PAGE_POWER_MANAGER);
            pageOf<CWPagePowerManager>(*window, PAGE_POWER_MANAGER)
                ->findChild<QPushButton*>(QStringLiteral("btnGraph"))
                ->click();
        } else {
            window->changePage(PAGE_VISUALIZATION);
        }
        visualization->updatePresets();
        visualization->showPresetPage();
        presets->btnAddNewClicked();
        QTreeWidgetItem* added = tree->topLevelItem(tree->topLevelItemCount() - 1);
        const QString name = added->text(0);
        selectPreset(added);
        for (const QString& signal : signalNames) {
            EXPECT_NE(signalItem(signal), nullptr) << signal.toStdString();
            presets->onSigTreeClicked(signalItem(signal), 0);
        }
        presets->btnLaunchClicked();
        EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
        engine->takeLists();
        return name;
    }
    // The acquisition thread's sample and the chart's redraw.
    void sampleAndDraw()
    {
        ChartDAQThread::getInstance()->tick();
        QCoreApplication::processEvents();  // the thread's report reaches the chart page
        chartPage->drawGraph();
    }
    // One step of the running product: a demo frame, the B plus value, a
    // sample and a redraw.
    void step(double rpm, double coolant)
    {
        engine->send(rpm, coolant);
        window->updateChartPwrData();
        sampleAndDraw();
    }
    // The power acquisition thread's sample and the power chart's redraw.
    void samplePowerAndDraw()
    {
        ChartPowerDAQThread::getInstance()->tick();
        QCoreApplication::processEvents();  // the thread's report reaches the power chart page
        visualization->powerChartPage()->drawGraph();
    }
    // Launches the preset again from the preset page, as the user does.
    void relaunch(const QString& name)
    {
        visualization->showPresetPage();
        selectPreset(presets->presetItem(name));
        presets->btnLaunchClicked();
        ASSERT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
        engine->takeLists();
    }
    CWRawDataOnlyItem* row(int key) const { return chartPage->fragment()->rawDataOnlyItem(key); }
    QList<int> rowKeys() const
    {
        QList<int> keys;
        for (int key = 0; key < 8; ++key)
            if (row(key))
                keys << key;
        return keys;
    }
    ChartSeries* series(int key) const { return chartPage->fragment()->chart(0)->graph()->getSeries(key); }

    DataManager* hub = nullptr;
    std::unique_ptr<MainWindow> window;
    CWPageVisualization* visualization = nullptr;
    CWVisualizationPreset* presets = nullptr;
    CWVisualizationChart* chartPage = nullptr;
    QTreeWidget* tree = nullptr;
    std::unique_ptr<DemoEngineFeed> engine;
};

// Right after a launch the raw-data view shows what the vehicle sent and
// nothing else: before the first values no value and no extreme (the
// launch's reset to 0 is no reading), then extremes and traces that begin at
// the first value. CoolantTemp, -39 throughout, keeps an axis around -39.
TEST_F(DemoChartTest, RightAfterALaunchExtremesAndTracesBeginAtTheFirstValueSent)
{
    launchNewPreset({QStringLiteral("B plus"), QStringLiteral("CoolantTemp"), QStringLiteral("EngineSpeed")});
    ASSERT_EQ(engine->list(),
              (QMap<int, QString>{{1, QStringLiteral("CoolantTemp")}, {2, QStringLiteral("EngineSpeed")}}));
    chartPage->toggleViewMode(VIEW_MODE_RAW_DATA);
    ASSERT_EQ(rowKeys(), (QList<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i)
        sampleAndDraw();  // the chart runs before the first frame and the first B plus value
    for (int key : {0, 1, 2}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(rowTexts(row(key)).mid(1, 1) + rowTexts(row(key)).mid(3), (QStringList{"", "", ""}));
        EXPECT_EQ(traceValues(series(key)), QList<double>{});
    }
    EXPECT_EQ(row(1)->getBarValue(), -4001);  // CoolantTemp's bar (-40 to 215 degC) empty, not drawn to 0

    step(800, -39);
    step(812, -39);
    step(806, -39);
    struct Expected {
        int key;
        QStringList texts;  // signal, value, unit, minimum, maximum
        QList<double> trace;
    };
    const Expected expected[] = {
        {0, {"B plus", "13.8", "V", "13.8", "13.8"}, {13.8}},
        {1, {"CoolantTemp", "-39", "degC", "-39", "-39"}, {-39}},
        {2, {"EngineSpeed", "806", "rpm", "800", "812"}, {800, 812, 806}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(rowTexts(row(e.key)), e.texts);
        EXPECT_EQ(traceValues(series(e.key)), e.trace);
    }
    // A constant signal's automatic range is its value and one either side.
    EXPECT_DOUBLE_EQ(series(1)->getAutoScaleMin(), -40.0);
    EXPECT_DOUBLE_EQ(series(1)->getAutoScaleMax(), -38.0);
}

// The power chart likewise: right after its launch B plus and the blower
// (a load of the power-sensing module) have no point and no extreme until
// their first values; then every value, minimum and maximum point is one
// received: the module's reported extremes for the blower, and for B plus,
// which comes with none, its value.
TEST_F(DemoChartTest, ThePowerChartsPointsAndExtremesAreValuesReceived)
{
    launchNewPreset({QStringLiteral("B plus"), QStringLiteral("Blower")}, ChartKind::Power);
    ChartPowerDAQThread* daq = ChartPowerDAQThread::getInstance();
    CWPowerVisualizationChart* powerPage = visualization->powerChartPage();
    ASSERT_FALSE(powerPage->isHidden());
    ASSERT_EQ(engine->powerList(), (QMap<int, QString>{{21, QStringLiteral("Blower")}}));
    constexpr int kSupply = 20;
    constexpr int kBlower = 21;
    powerPage->toggleViewMode(VIEW_MODE_RAW_DATA);
    CWVisualizationChartFragment* fragment = powerPage->fragment();
    const auto sample = [&] {
        daq->tick();
        QCoreApplication::processEvents();
        powerPage->drawGraph();
    };
    const auto history = [daq] {
        PowerHistoryLock locked(daq);
        return std::array<QMap<int, QList<ChartPoint>>, 3>{daq->values(), daq->minValues(), daq->maxValues()};
    };
    for (int i = 0; i < 3; ++i)
        sample();  // before the first frame and the first B plus value
    for (const QMap<int, QList<ChartPoint>>& list : history())
        EXPECT_EQ(list.value(kSupply).size() + list.value(kBlower).size(), 0);
    for (int key : {kSupply, kBlower}) {
        ASSERT_NE(fragment->rawDataOnlyItem(key), nullptr) << key;
        const QStringList texts = rowTexts(fragment->rawDataOnlyItem(key));
        EXPECT_EQ(texts.mid(1, 1) + texts.mid(3), (QStringList{"", "", ""})) << key;
    }

    for (int i = 0; i < 3; ++i) {
        engine->sendPower(2.5 + i, 1.0f, 4.5f);
        window->updateChartPwrData();
        sample();
    }
    struct Expected {
        int key;
        double value, minimum, maximum;  // of the first point
        QStringList texts;               // signal, value, unit, minimum, maximum
    };
    const Expected expected[] = {
        {kSupply, 13.8, 13.8, 13.8, {"B plus", "13.8", "V", "13.8", "13.8"}},
        {kBlower, 2.5, 1.0, 4.5, {"Blower", "4.5", "A", "2.5", "4.5"}},
    };
    const std::array<QMap<int, QList<ChartPoint>>, 3> lists = history();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const double first[3] = {e.value, e.minimum, e.maximum};
        for (int list = 0; list < 3; ++list) {
            ASSERT_FALSE(lists[list].value(e.key).isEmpty()) << list;
            EXPECT_DOUBLE_EQ(lists[list].value(e.key).first().value, first[list]) << list;
        }
        EXPECT_EQ(rowTexts(fragment->rawDataOnlyItem(e.key)), e.texts);
        EXPECT_EQ(traceValues(fragment->chart(0)->graph()->getSeries(e.key)).value(0), e.value);
    }
    powerPage->initialize();
}

// A preset of B plus, CoolantTemp and EngineSpeed (keys 0, 1, 2) runs; on
// the preset page CoolantTemp is taken out (EngineSpeed moves to key 1), an
// ECU reprogramming run stops the chart, and the menu's chart button opens
// it again. The engine is given the edited preset's signals, and no row,
// extreme or trace of the chart shows CoolantTemp's -39 under EngineSpeed.
TEST_F(DemoChartTest, ASignalTakenOutOfThePresetLendsItsValueToNoOtherAfterAnEcuRun)
{
    const QString name = launchNewPreset(
        {QStringLiteral("B plus"), QStringLiteral("CoolantTemp"), QStringLiteral("EngineSpeed")});
    ASSERT_EQ(engine->list(),
              (QMap<int, QString>{{1, QStringLiteral("CoolantTemp")}, {2, QStringLiteral("EngineSpeed")}}));
    for (int i = 0; i < 3; ++i)
        step(800 + i, -39);

    visualization->showPresetPage();
    selectPreset(presets->presetItem(name));
    presets->onSigTreeClicked(signalItem(QStringLiteral("CoolantTemp")), 0);
    // Back saves the preset and shows the chart, which runs on; back again
    // goes to the menu.
    auto* back = window->indicator()->findChild<QPushButton*>(QStringLiteral("btnPageMove"));
    back->click();
    ASSERT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
    back->click();
    ASSERT_EQ(window->currentPage(), PAGE_MENU);
    auto* ecu = pageOf<CWPageEcuReprogram>(*window, PAGE_ECU_REPROGRAM);
    window->changePage(PAGE_ECU_REPROGRAM);
    emit ecu->reprogramStarted(1);
    ASSERT_FALSE(ChartDAQThread::getInstance()->isActive());
    emit ecu->reprogramStopped();
    window->changePage(PAGE_MENU);
    window->changePage(PAGE_VISUALIZATION);  // the menu's chart button
    ASSERT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
    ASSERT_TRUE(ChartDAQThread::getInstance()->isActive());

    engine->takeLists();
    EXPECT_EQ(engine->list(), (QMap<int, QString>{{1, QStringLiteral("EngineSpeed")}}));
    chartPage->toggleViewMode(VIEW_MODE_RAW_DATA);
    sampleAndDraw();  // before the first frame
    for (int i = 0; i < 3; ++i)
        step(1000 + i, -39);
    EXPECT_EQ(rowKeys(), (QList<int>{0, 1}));
    ASSERT_NE(row(1), nullptr);
    EXPECT_EQ(rowTexts(row(1)), (QStringList{"EngineSpeed", "1002", "rpm", "1000", "1002"}));
    EXPECT_EQ(traceValues(series(1)), (QList<double>{1000, 1001, 1002}));
    EXPECT_EQ(rowTexts(row(0)), (QStringList{"B plus", "13.8", "V", "13.8", "13.8"}));
}

// The running chart's preset is edited (CoolantTemp out, EngineSpeed to key
// 1) and launched again from the preset page while the engine still decodes
// with the old list: the frames it sends before it takes the new one carry
// CoolantTemp's -39 under key 1. None of them reaches EngineSpeed's row,
// extremes or trace: its values begin with the first the new list decoded.
TEST_F(DemoChartTest, ValuesTheEngineDecodedWithTheOldListReachNoSignalOfTheNewOne)
{
    const QString name = launchNewPreset(
        {QStringLiteral("B plus"), QStringLiteral("CoolantTemp"), QStringLiteral("EngineSpeed")});
    for (int i = 0; i < 3; ++i)
        step(800 + i, -39);

    visualization->showPresetPage();
    selectPreset(presets->presetItem(name));
    presets->onSigTreeClicked(signalItem(QStringLiteral("CoolantTemp")), 0);
    presets->btnLaunchClicked();
    ASSERT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackChart);
    chartPage->toggleViewMode(VIEW_MODE_RAW_DATA);
    for (int i = 0; i < 3; ++i)
        step(900 + i, -39);  // the engine has not taken the new list yet
    engine->takeLists();
    ASSERT_EQ(engine->list(), (QMap<int, QString>{{1, QStringLiteral("EngineSpeed")}}));
    for (int i = 0; i < 3; ++i)
        step(1000 + i, -39);
    EXPECT_EQ(rowKeys(), (QList<int>{0, 1}));
    EXPECT_EQ(rowTexts(row(1)), (QStringList{"EngineSpeed", "1002", "rpm", "1000", "1002"}));
    EXPECT_EQ(traceValues(series(1)), (QList<double>{1000, 1001, 1002}));
}

// The power chart runs in its default view while B plus moves between 13.6
// and 13.9 V and the blower between 4.527 and 5.277 A; then the raw-data-only
// view is opened. Its minimum and maximum are those of the whole run, not of
// the time since the view was opened.
TEST_F(DemoChartTest, ThePowerChartsRawDataOnlyViewShowsTheExtremesOfTheWholeRun)
{
    launchNewPreset({QStringLiteral("B plus"), QStringLiteral("Blower")}, ChartKind::Power);
    CWPowerVisualizationChart* powerPage = visualization->powerChartPage();
    constexpr int kSupply = 20;
    constexpr int kBlower = 21;
    const struct {
        double supply;
        double blower;
    } run[] = {{13.6, 4.9}, {13.9, 4.527}, {13.7, 5.277}, {13.8, 5.0}};
    for (const auto& values : run) {
        ZAVController::getStatusBlock()->bPlusVoltage = values.supply;
        window->updateChartPwrData();
        engine->sendPower(values.blower, float(values.blower), float(values.blower));
        samplePowerAndDraw();
    }
    powerPage->toggleViewMode(VIEW_MODE_RAW_DATA);
    samplePowerAndDraw();
    CWVisualizationChartFragment* fragment = powerPage->fragment();
    ASSERT_NE(fragment->rawDataOnlyItem(kSupply), nullptr);
    ASSERT_NE(fragment->rawDataOnlyItem(kBlower), nullptr);
    EXPECT_EQ(rowTexts(fragment->rawDataOnlyItem(kSupply)), (QStringList{"B plus", "13.8", "V", "13.6", "13.9"}));
    EXPECT_EQ(rowTexts(fragment->rawDataOnlyItem(kBlower)), (QStringList{"Blower", "5", "A", "4.527", "5.277"}));
}

// With no traffic at all, both charts show that they run: the time bar goes
// on from the launch, sample after sample, and after a pause from the newest
// sample, while the rows, traces and extremes stay empty (no value is
// invented to draw).
TEST_F(DemoChartTest, WithoutTrafficBothChartsRunTheirTimeBarFromTheLaunch)
{
    struct Kind {
        const char* name;
        std::function<void()> launch;
        std::function<void()> sample;  // one acquisition step
        std::function<int()> newestSample;
        std::function<void()> draw;
        std::function<QWidget*()> page;
        std::function<CWVisualizationChartFragment*()> fragment;
        std::function<CWTimeAxisScrollBar*()> timeAxis;
        int key;
    };
    const Kind kinds[] = {
        {"normal", [&] { launchNewPreset({QStringLiteral("EngineSpeed")}); },
         [] { ChartDAQThread::getInstance()->tick(); },
         [] { return ChartDAQThread::getInstance()->newestSampleTime(); }, [&] { chartPage->drawGraph(); },
         [&] { return chartPage; }, [&] { return chartPage->fragment(); }, [&] { return chartPage->timeAxis(); }, 0},
        {"power", [&] { launchNewPreset({QStringLiteral("Blower")}, ChartKind::Power); },
         [] { ChartPowerDAQThread::getInstance()->tick(); },
         [] { return ChartPowerDAQThread::getInstance()->newestSampleTime(); },
         [&] { visualization->powerChartPage()->drawGraph(); }, [&] { return visualization->powerChartPage(); },
         [&] { return static_cast<CWVisualizationChartFragment*>(visualization->powerChartPage()->fragment()); },
         [&] { return visualization->powerChartPage()->timeAxis(); }, 20},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.launch();
        CWVisualizationChartFragment* fragment = kind.fragment();
        EXPECT_EQ(kind.timeAxis()->getEndTime(), 0);
        // The bar and the graph above it end at the newest sample (or one
        // the thread took since).
        const auto expectAtNewestSample = [&](int newest, int step) {
            EXPECT_GE(kind.timeAxis()->getEndTime(), newest) << step;
            EXPECT_LE(kind.timeAxis()->getEndTime(), kind.newestSample()) << step;
            EXPECT_EQ(fragment->chart(0)->getEndTime(), kind.timeAxis()->getEndTime()) << step;
        };
        for (int i = 0; i < 5; ++i) {
            kind.sample();
            QCoreApplication::processEvents();
            const int newest = kind.newestSample();
            kind.draw();
            expectAtNewestSample(newest, i);
        }
        EXPECT_GE(kind.timeAxis()->getEndTime(), 4 * 100);  // five samples from 0
        // Paused for three samples, then played again with the page's button.
        auto* play = kind.page()->findChild<QCheckBox*>(QStringLiteral("chkPlay"));
        ASSERT_NE(play, nullptr);
        play->click();
        ASSERT_FALSE(play->isChecked());
        for (int i = 0; i < 3; ++i)
            kind.sample();
        const int newest = kind.newestSample();
        play->click();
        expectAtNewestSample(newest, 5);
        EXPECT_EQ(traceValues(fragment->chart(0)->graph()->getSeries(kind.key)), QList<double>{});
        fragment->setViewMode(VIEW_MODE_RAW_DATA);
        kind.draw();
        ASSERT_NE(fragment->rawDataOnlyItem(kind.key), nullptr);
        const QStringList texts = rowTexts(fragment->rawDataOnlyItem(kind.key));
        EXPECT_EQ(texts.mid(1, 1) + texts.mid(3), (QStringList{"", "", ""}));
        window->changePage(PAGE_MENU);
    }
}

// A chart runs for a while, then its preset is launched again. Before the
// relaunched chart draws, its time bar and graphs are back at the start;
// when its first value is drawn, the value axis beside it is that value's
// scale, not the scale of the chart before any value arrived.
TEST_F(DemoChartTest, ARelaunchsFirstFrameShowsNothingOfThePreviousRun)
{
    struct Kind {
        const char* name;
        QStringList signalNames;
        ChartKind kind;
        int key;
        std::function<void(double)> step;  // a value of the signal, a sample and a draw
        std::function<CWVisualizationChartFragment*()> fragment;
        std::function<CWTimeAxisScrollBar*()> timeAxis;
    };
    const Kind kinds[] = {
        {"normal",
         {QStringLiteral("EngineSpeed")},
         ChartKind::Normal,
         0,
         [&](double v) {
             engine->send(v, 0);
             sampleAndDraw();
         },
         [&] { return chartPage->fragment(); },
         [&] { return chartPage->timeAxis(); }},
        {"power",
         {QStringLiteral("B plus")},
         ChartKind::Power,
         20,
         [&](double v) {
             ZAVController::getStatusBlock()->bPlusVoltage = v;
             window->updateChartPwrData();
             samplePowerAndDraw();
         },
         [&] { return static_cast<CWVisualizationChartFragment*>(visualization->powerChartPage()->fragment()); },
         [&] { return visualization->powerChartPage()->timeAxis(); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString name = launchNewPreset(kind.signalNames, kind.kind);
        for (int i = 0; i < 40; ++i)
            kind.step(kind.kind == ChartKind::Normal ? 800 + 10 * (i % 5) : 13.6 + 0.1 * (i % 4));
        CWVisualizationChartFragment* fragment = kind.fragment();
        ASSERT_GE(kind.timeAxis()->getEndTime(), 3900);

        relaunch(name);
        EXPECT_EQ(kind.timeAxis()->getEndTime(), 0);
        EXPECT_EQ(kind.timeAxis()->getMaxTime(), 0);
        EXPECT_EQ(fragment->getEndTime(), 0);
        EXPECT_EQ(fragment->chart(0)->graph()->getSeries(kind.key)->getPointCount(), 0);

        kind.step(kind.kind == ChartKind::Normal ? 1000 : 13.6);
        const ChartSeries* series = fragment->chart(0)->graph()->getSeries(kind.key);
        ASSERT_GT(series->getPointCount(), 0);
        ASSERT_TRUE(series->isAutoScale());
        const CWValueAxis* axis = fragment->chart(0)->visibleAxis(0);
        EXPECT_EQ(axis->getKey(), kind.key);
        EXPECT_DOUBLE_EQ(axis->getDisplayMin(), series->getAutoScaleMin());
        EXPECT_DOUBLE_EQ(axis->getDisplayMax(), series->getAutoScaleMax());
        window->changePage(PAGE_MENU);
    }
}

// An analog module's channel 1 goes out for a while (its bit leaves the
// module's channel mask) and comes back. Its trace has no points for that
// time, and what it drew before the gap stays on the graph beside what it
// draws after.
TEST_F(DemoChartTest, AModuleChannelsGapEndsItsTraceAndKeepsWhatWasDrawnBefore)
{
    constexpr std::uint32_t kModuleId = 0x51;
    EXT_MODULE_INFO_s& slot = ZAVController::getStatusBlock()->extModules[0];
    std::memset(&slot, 0, sizeof slot);
    std::memcpy(slot.sn, "AN0001", 6);
    slot.id = kModuleId;
    slot.type = 1;  // analog
    slot.channelCount = 2;
    slot.channelMask = 0x3;
    ASSERT_TRUE(presets->updateExtModuleList());
    launchNewPreset({QStringLiteral("1 channel")});
    ASSERT_EQ(rowKeys(), QList<int>{0});
    // Two minutes on the graph (two samples a pixel column): the whole run
    // stays in view, however often the running thread samples on its own.
    chartPage->changeTimeScale(3);
    const auto send = [&](float value) { engine->sendModule(kModuleId, {{1, 0, value}, {2, 0, 0.5f}}); };
    for (int i = 0; i < 30; ++i) {
        send(2.0f + float(i % 3));
        sampleAndDraw();
    }
    slot.channelMask = 0x2;  // channel 1 out
    send(9.0f);
    // From here on channel 1 has no value until it is back.
    const int gapStart = ChartDAQThread::getInstance()->getLastLiveTime() + ChartDAQThread::kTickMs;
    for (int i = 0; i < 20; ++i) {
        sampleAndDraw();
        send(9.0f);
    }
    slot.channelMask = 0x3;
    const int gapEnd = ChartDAQThread::getInstance()->getLastLiveTime();
    for (int i = 0; i < 30; ++i) {
        send(2.0f + float(i % 3));
        sampleAndDraw();
    }

    CWGraph* graph = chartPage->fragment()->chart(0)->graph();
    const ChartSeries* series = graph->getSeries(0);
    QList<int> gapTimes;
    for (int i = 0; i < series->getPointCount(); ++i) {
        const ChartPoint p = series->getPoint(i);
        ASSERT_NE(p.value, 9.0) << p.timeMs;  // the gap's values never reach the trace
        if (p.timeMs >= gapStart && p.timeMs <= gapEnd)
            gapTimes << p.timeMs;
    }
    EXPECT_EQ(gapTimes, QList<int>{});

    // Where a time stands on the graph: its sample column, walked from the
    // right edge as the graph walks it.
    QImage image(graph->size(), QImage::Format_RGB32);
    graph->render(&image);
    const int step = graph->getTimeStep();
    const ChartColumns columns = chartColumns(graph->getTimeSpan(), step, graph->width());
    ASSERT_TRUE(columns.valid);
    const auto xOf = [&](int time) {
        int x = graph->width() - 1;
        int k = chartFirstCountdown(graph->getEndTime(), step, columns.step);
        for (int t = graph->getEndTime(); t > time; t -= step) {
            if (--k == 0) {
                k = columns.step;
                x -= columns.pxPerCol;
            }
        }
        return x;
    };
    const QColor line = chartSelectColors[0];
    const auto inked = [&](int fromTime, int toTime) {
        int n = 0;
        for (int x = std::max(0, xOf(fromTime)); x <= xOf(toTime); ++x)
            for (int y = 0; y < image.height(); ++y)
                n += image.pixelColor(x, y) == line;
        return n;
    };
    // The selected line is 3 px wide: a margin of three pixel columns (six
    // samples) on either side of the gap.
    ASSERT_GT(xOf(gapStart - 2000), 0);  // the time before the gap is in view
    EXPECT_GT(inked(gapStart - 2000, gapStart - 600), 0) << "before the gap";
    EXPECT_EQ(inked(gapStart + 600, gapEnd - 600), 0) << "the gap";
    EXPECT_GT(inked(gapEnd + 1000, graph->getEndTime()), 0) << "after the gap";
    std::memset(&slot, 0, sizeof slot);
}
