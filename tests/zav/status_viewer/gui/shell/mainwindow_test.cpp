// The main window offscreen in a private root, with recorders in place of
// the engine: start-up routing, the display tick, the policy reload, the
// back map, the power-off flow, focus handling and the hardware keys. Time is
// the test's: the tick and timer slots are called directly.
#include "shell_fixture.h"

#include "common/byte_order.h"
#include "common/monitor_frame.h"
#include "datahub/datamanager.h"
#include "zav/status_viewer/datahub/hub_test_util.h"
#include "engine/policy/policy_info.h"
#include "links/tcpserver.h"
#include "links/tcpserverthread.h"
#include "gui/shell/cwindicator.h"
#include "gui/service/cwpagecanrxtx.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/ecu/cwecureproglistitem.h"
#include "gui/ecu/cwecureprogramhistory.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "ecuReprogram/ecureprogrammanager.h"
#include "gui/settings/cwpageeventlog.h"
#include "gui/service/cwpagehiddenmenu.h"
#include "gui/home/cwpagehome.h"
#include "gui/shell/cwpagelaunch.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/network/cwpagenetwork.h"
#include "gui/settings/cwpagepolicysetting.h"
#include "gui/settings/cwpagesetting.h"
#include "gui/status/cwpagestatus.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/power/cwpagepowermanager.h"
#include "gui/power/cwpowerchart.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/power/cwpowervisualizationchartfragment.h"
#include "gui/visualization/cwrawdataonlyitem.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "gui/service/cwupdatefirmware.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "gui/visualization/cwchart.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "gui/shell/mainwindow.h"
#include "gui/popup/cwexitpopup.h"
#include "gui/status/cwdevstatuspopup.h"
#include "parser/visualization/dbcparser.h"
#include "gui/popup/cwtoastpopup.h"
#include "gui/popup/toastarranger.h"
#include "datahub/powersensingtables.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/popup/cwpageloading.h"
#include "gui/network/cwpasspopup.h"
#include "gui/popup/cwqpopup.h"
#include "gui/popup/cwshutdownafterignitionoff.h"
#include "gui/controls/widgettiming.h"
#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "gui/images/widgets/widgetresources.h"
#include "platform/clock.h"
#include "platform/device_paths.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTranslator>
#include <QLineEdit>
#include <QPushButton>
#include <QHostAddress>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr quint8 kMsgPolicyUpdated = 0x00;
constexpr quint8 kMsgPowerOffSync = 0x09;
constexpr quint8 kMsgDbcSignalList = 0x20;
constexpr quint8 kMsgPwrSignalList = 0x43;
constexpr quint8 kMsgDisplayTick = 0x23;
constexpr quint8 kMsgRecordKey = 0x26;

QString popupText(CWMsgPopup* popup)
{
    auto* label = popup->findChild<QLabel*>(QStringLiteral("labMsg"));
    return label ? label->text() : QString();
}

template <typename Page>
Page* pageOf(MainWindow& window, EN_PAGES index)
{
    return qobject_cast<Page*>(window.page(index));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QByteArray kPolicy =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Vehicle><Version>1</Version><Vin>VIN1</Vin><Cin>CIN7</Cin><VehicleKey>KEY9</VehicleKey>"
    "<PolicyVersion>42</PolicyVersion><PolicyOwner>1</PolicyOwner><TimeZone>9</TimeZone>"
    "<PowerMessageCollectYn>0</PowerMessageCollectYn><GpsMessageCollectYn>0</GpsMessageCollectYn>"
    "<CompressSendYn>0</CompressSendYn><EventName>none</EventName></Vehicle>\n";

// A vehicle whose CAN channel 1 ("Demo bus") carries the demo's engine
// message, EngineSpeed (rpm) and CoolantTemp (degC) in one frame (0x100),
// and whose channel 5 ("Power bus") the power-sensing module's load
// message (0x1001) with the blower's current.
void writeDemoVehicle()
{
    const QString appDir = QString::fromStdString(zav::platform::DevicePaths::appDir());
    writeFile(appDir + QStringLiteral("/policy.info"),
              "<?xml version=\"1.0\"?>\n<Vehicle><Vin>KMHVIN0001</Vin><Cin>CIN1</Cin><CollectionMessageInfo>"
              "<CollectionMessageChannel><CanChannelNo>1</CanChannelNo><ChannelBaudrate>500</ChannelBaudrate>"
              "<CanChannelId>Demo bus</CanChannelId><CollectionType>0</CollectionType></CollectionMessageChannel>"
              "<CollectionMessageChannel><CanChannelNo>5</CanChannelNo><ChannelBaudrate>500</ChannelBaudrate>"
              "<CanChannelId>Power bus</CanChannelId><CollectionType>0</CollectionType></CollectionMessageChannel>"
              "</CollectionMessageInfo></Vehicle>\n");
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

using MainWindowTest = ShellTest;

}  // namespace

TEST_F(MainWindowTest, FormBuildsTheStackInEnumerationOrder)
{
    zav::test::MessageCapture capture;
    MainWindow window(nullptr, MainWindowOptions{0});
    // Every string-based connection found its signal and slot.
    EXPECT_FALSE(capture.contains(QStringLiteral("QObject::connect"))) << capture.lines().join('\n').toStdString();
    const char* containers[kPageCount] = {"pageLaunch",        "pageMenu",
                                          "pageHome",          "pageStatus",
                                          "pageEventLog",      "pageNetwork",
                                          "pageSetting",       "pageInformation",
                                          "pagePolicySetting", "pageVisualization",
                                          "pageHiddenMenu",    "pageExtModuleInfo",
                                          "pageEcuReprogram",  "pageFunctionInspection",
                                          "pageCANRxTx",       "pagePower"};
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stack"));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->count(), kPageCount);
    for (int index = 0; index < kPageCount; ++index) {
        EXPECT_EQ(stack->widget(index)->objectName(), QLatin1String(containers[index]));
        IPage* page = window.page(index);
        ASSERT_NE(page, nullptr) << index;
        EXPECT_EQ(page->geometry(), QRect(0, 0, 1024, 560));
        if (auto* observed = qobject_cast<CWObservedPage*>(page)) {
            EXPECT_EQ(int(observed->page()), index);
        }
    }
    EXPECT_EQ(window.page(-1), nullptr);
    EXPECT_EQ(window.page(kPageCount), nullptr);
    EXPECT_EQ(window.indicator()->geometry(), QRect(0, 0, 1024, 40));
    EXPECT_EQ(window.size(), QSize(1024, 600));
    // The six pages that get the services object.
    for (EN_PAGES withServices : {PAGE_HOME, PAGE_STATUS, PAGE_EVENT_LOG, PAGE_NETWORK, PAGE_SETTING, PAGE_INFORMATION})
        EXPECT_EQ(window.page(withServices)->services(), ORVA::getInstance()) << withServices;
    EXPECT_EQ(window.page(PAGE_MENU)->services(), nullptr);
}

TEST_F(MainWindowTest, EveryStyleSheetParsesOnEveryPageAndChartLaunch)
{
    zav::test::MessageCapture capture;
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    for (int index = 0; index < kPageCount; ++index) {
        window.changePage(EN_PAGES(index));
        QCoreApplication::processEvents();
    }
    // Pages and popups not shown yet are polished as showing them would.
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->ensurePolished();
    window.startLastVisualization();
    window.startPwrLastVisualization();
    QCoreApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->ensurePolished();
    const QStringList css = capture.lines().filter(QStringLiteral("QCss"));
    EXPECT_TRUE(css.isEmpty()) << css.join(QLatin1Char('\n')).toStdString();
}

// Logging never waits for a page: the engine starts on the vehicle
// selection too (it stores nothing until a policy is in force), and the
// firmware checks wait for the menu.
TEST_F(MainWindowTest, NoActiveVehicleGoesToVehicleSelectionAndStartsTheEngineThere)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    EXPECT_EQ(window.currentPage(), PAGE_POLICY_SETTING);
    EXPECT_EQ(window.previousPage(), PAGE_LAUNCH);
    EXPECT_EQ(engineStarts, 1);
    EXPECT_TRUE(engineStartedFlag);
    EXPECT_TRUE(window.updater()->requests().isEmpty());
    auto* policy = pageOf<CWPagePolicySetting>(window, PAGE_POLICY_SETTING);
    EXPECT_EQ(pages.enterCount(policy), 1);
    EXPECT_EQ(pages.lastPrevious(policy), PAGE_LAUNCH);
    // The stored storage mode reaches the setting page after the switch; the
    // engine, not started, stores nothing, and the top bar says so.
    // Server and card stored, no card: the engine is told server only, and
    // the stored setting says the same, whatever the policy kind.
    EXPECT_EQ(framesOf(MSG_SDCARD), QList<QByteArray>{QByteArray(1, '\0')});
    EXPECT_EQ(ORVA::getSetting("ORVA", OrvaKey::Storage).toInt(), 0);
    EXPECT_EQ(window.indicator()->findChild<QLabel*>(QStringLiteral("labStorage"))->text(),
              QStringLiteral("Storage:None"));
    // Back from vehicle selection reached from the launch page: the menu,
    // which starts nothing again.
    window.setChangePage();
    EXPECT_EQ(window.currentPage(), PAGE_MENU);
    EXPECT_EQ(engineStarts, 1);
    EXPECT_EQ(window.updater()->requests(), (QStringList{"0 1", "1 0"}));
}

TEST_F(MainWindowTest, ActiveVehicleOpensTheMenuAndStartsTheEngineOnce)
{
    setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
    MainWindow window(nullptr, MainWindowOptions{0});
    EXPECT_EQ(window.currentPage(), PAGE_MENU);
    EXPECT_EQ(engineStarts, 1);
    auto* menu = pageOf<CWPageMenu>(window, PAGE_MENU);
    EXPECT_TRUE(menu->isStarted());
    EXPECT_EQ(window.updater()->requests(), (QStringList{"0 1", "1 0"}));

    window.changePage(PAGE_HOME);
    window.changePage(PAGE_MENU);
    EXPECT_EQ(engineStarts, 1);
    EXPECT_EQ(window.updater()->requests().size(), 2);
    window.close();
}

TEST_F(MainWindowTest, LaunchPageSeesThePowerManagerAsPrevious)
{
    setActiveVehicle(QStringLiteral("x"));
    MainWindow window(nullptr, MainWindowOptions{0});
    // The form left index 15 current; the power page was left once.
    auto* power = qobject_cast<CWObservedPage*>(window.page(PAGE_POWER_MANAGER));
    EXPECT_EQ(pages.enterCount(power), 0);
    EXPECT_EQ(window.previousPage(), PAGE_LAUNCH);
}

TEST_F(MainWindowTest, DisplayTickSendsOneTickAndRefreshesTheCurrentPageOnly)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    EXPECT_TRUE(window.displayTimer()->isActive());
    EXPECT_EQ(window.displayTimer()->interval(), 1000);
    auto* policy = pageOf<CWPagePolicySetting>(window, PAGE_POLICY_SETTING);
    auto* home = pageOf<CWPageHome>(window, PAGE_HOME);
    auto* voltage = home->findChild<QLabel*>(QStringLiteral("labPwr_1"));
    voltage->clear();
    sent.clear();
    const int storageReadings = carLogTargetReadings;
    for (int tick = 0; tick < 3; ++tick)
        window.updateDisplay();
    const QList<QByteArray> ticks = framesOf(kMsgDisplayTick);
    ASSERT_EQ(ticks.size(), 3);
    for (const QByteArray& payload : ticks)
        EXPECT_EQ(payload, QByteArray(1, '\x01'));
    EXPECT_EQ(pages.updateCount(policy), 3);
    // The home page is not current: no refresh of its GPS cell.
    EXPECT_TRUE(home->findChild<QLabel*>(QStringLiteral("labGPS"))->text().isEmpty());
    // Every tick: the top bar reads where the engine stores, the home page's
    // power state is drawn.
    EXPECT_EQ(carLogTargetReadings - storageReadings, 3);
    EXPECT_EQ(voltage->text(), QStringLiteral("0V"));
}

TEST_F(MainWindowTest, LaunchCheckOpensTheMenuOnTheHundredTwentySecondTick)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    for (int tick = 1; tick <= 121; ++tick)
        window.updateDisplay();
    EXPECT_EQ(window.currentPage(), PAGE_POLICY_SETTING);
    window.updateDisplay();  // the 122nd
    EXPECT_EQ(window.currentPage(), PAGE_MENU);
    window.changePage(PAGE_HOME);
    for (int tick = 0; tick < 200; ++tick)
        window.updateDisplay();
    EXPECT_EQ(window.currentPage(), PAGE_HOME);  // fires once per process
}

TEST_F(MainWindowTest, PolicyUpdatedByteReloadsAndReportsTheResult)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    auto* home = pageOf<CWPageHome>(window, PAGE_HOME);

    // No policy.info at all: a failure, never "Policy file updated".
    visualization->rawCanPage();  // resetting the charts would bring back the preset page
    auto* channelName = home->findChild<QLabel*>(QStringLiteral("labCName_0"));
    channelName->setText(QStringLiteral("old"));
    ZAVController::getStatusBlock()->policyUpdated = 1;
    window.updateDisplay();
    EXPECT_EQ(ZAVController::isPolicyUpdated(), 0);
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("ERROR : Failed to update policy file"));
    EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackCanView);
    EXPECT_TRUE(channelName->text().isEmpty());  // pages still refreshed

    // A broken file: the same.
    writeFile(root.map(QStringLiteral("/home/orva/policy.info")), "<Vehicle><Cin>");
    ZAVController::getStatusBlock()->policyUpdated = 1;
    window.updateDisplay();
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("ERROR : Failed to update policy file"));

    // A good file: success, the charts reset, the owner-1 vehicle settings written.
    writeFile(root.map(QStringLiteral("/home/orva/policy.info")), kPolicy);
    ZAVController::getStatusBlock()->policyUpdated = 1;
    window.updateDisplay();
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("Policy file updated"));
    EXPECT_EQ(visualization->currentStackIndex(), CWPageVisualization::kStackPreset);  // charts reset
    EXPECT_TRUE(window.policyPopup()->isVisible());
    const QString sep = QStringLiteral("!#%&(@$^*)");
    EXPECT_EQ(ORVA::getSetting("ORVA", OrvaKey::ActiveVehicleInfo).toString(), "PC" + sep + "PC" + sep + "PC");
    EXPECT_EQ(ORVA::getSetting("ORVA", OrvaKey::VehcleInfoData).toString(),
              "PC" + sep + "CIN7" + sep + "KEY9" + sep + "PC");
    auto* policyVersion = window.indicator()->findChild<QLabel*>(QStringLiteral("labPolicyVer"));
    EXPECT_EQ(policyVersion->text(), QStringLiteral("P.v42"));
    auto* vehicle = window.indicator()->findChild<QLabel*>(QStringLiteral("labCin"));
    EXPECT_EQ(vehicle->text(), QStringLiteral("CIN7 : PC"));

    // The hidden menu's policy update tells the engine first.
    sent.clear();
    emit pageOf<CWPageHiddenMenu>(window, PAGE_HIDDEN_MENU)->policyUpdated();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().type, kMsgPolicyUpdated);
    EXPECT_TRUE(sent.first().payload.isEmpty());
}

TEST_F(MainWindowTest, BackMap)
{
    struct Case {
        EN_PAGES current;
        EN_PAGES enteredFrom;
        int expected;  // -1: stay
    };
    const Case cases[] = {
        {PAGE_MENU, PAGE_HOME, -1},
        {PAGE_HOME, PAGE_MENU, PAGE_MENU},
        {PAGE_STATUS, PAGE_MENU, PAGE_MENU},
        {PAGE_NETWORK, PAGE_MENU, PAGE_MENU},
        {PAGE_SETTING, PAGE_MENU, PAGE_MENU},
        {PAGE_INFORMATION, PAGE_MENU, PAGE_MENU},
        {PAGE_HIDDEN_MENU, PAGE_MENU, PAGE_MENU},
        {PAGE_POWER_MANAGER, PAGE_MENU, PAGE_MENU},
        {PAGE_EVENT_LOG, PAGE_HOME, PAGE_HIDDEN_MENU},
        {PAGE_POLICY_SETTING, PAGE_SETTING, PAGE_SETTING},
        // (entered from the launch page: NoActiveVehicleGoesToVehicleSelection...)
        {PAGE_POLICY_SETTING, PAGE_HOME, -1},
        {PAGE_EXT_MODULE_INFO, PAGE_STATUS, PAGE_STATUS},
        {PAGE_ECU_REPROGRAM, PAGE_HOME, PAGE_STATUS},
        {PAGE_FUNCTION_INSPECTION, PAGE_MENU, PAGE_HIDDEN_MENU},
        {PAGE_CAN_RX_TX, PAGE_MENU, PAGE_HIDDEN_MENU},
    };
    MainWindow window(nullptr, MainWindowOptions{0});
    for (const Case& c : cases) {
        window.changePage(c.enteredFrom);
        window.changePage(c.current);
        ASSERT_EQ(window.previousPage(), c.enteredFrom);
        emit window.indicator()->setchangedPage();  // the back button
        const EN_PAGES expected = c.expected < 0 ? c.current : EN_PAGES(c.expected);
        EXPECT_EQ(window.currentPage(), expected) << "from " << c.current << " entered from " << c.enteredFrom;
        // Going back does not record the previous page.
        EXPECT_EQ(window.previousPage(), c.enteredFrom) << c.current;
    }
}

TEST_F(MainWindowTest, BackFromTheVisualizationPageFollowsItsInnerState)
{
    // The back-navigation table of page 9, on the real page: its stack index
    // is set through its own slots, acquisition through the chart pages.
    struct Case {
        int chartMode;
        int inner;
        bool daq;
        int expected;    // the page after going back; -1: page 9 stays
        int innerAfter;  // page 9's stack index then (when it stays)
    };
    const Case cases[] = {
        {0, 0, false, PAGE_MENU, -1},
        {0, 0, true, -1, 1},
        {0, 1, false, PAGE_MENU, -1},  // the chart page asks for the menu page
        {0, 2, false, -1, 1},
        {0, 3, false, -1, 1},  // nothing changed on the alarm page: it closes at once
        {1, 0, false, PAGE_POWER_MANAGER, -1},
        {1, 0, true, -1, 1},
        {1, 1, false, PAGE_POWER_MANAGER, -1},
        {1, 2, false, -1, 2},
    };
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    for (const Case& c : cases) {
        DataManager::getInstance()->setChartMode(c.chartMode);
        window.changePage(PAGE_VISUALIZATION);
        if (c.daq) {
            visualization->chartPage()->startDrawing();
            visualization->powerChartPage()->startDrawing();
        } else {
            visualization->chartPage()->initialize();
            visualization->powerChartPage()->initialize();
        }
        switch (c.inner) {
        case 0:
            visualization->showPresetPage();
            break;
        case 1:
            visualization->showChartStack();
            break;
        case 2:
            visualization->rawCanPage();
            break;
        default:
            visualization->alarmSettingPage();
            break;
        }
        ASSERT_EQ(visualization->currentStackIndex(), c.inner);
        window.setChangePage();
        const EN_PAGES expected = c.expected < 0 ? PAGE_VISUALIZATION : EN_PAGES(c.expected);
        EXPECT_EQ(window.currentPage(), expected) << c.chartMode << "/" << c.inner << "/" << c.daq;
        if (c.innerAfter >= 0) {
            EXPECT_EQ(visualization->currentStackIndex(), c.innerAfter) << c.chartMode << "/" << c.inner;
        }
    }
    visualization->chartPage()->initialize();
    visualization->powerChartPage()->initialize();
    DataManager::getInstance()->setChartMode(0);
}

TEST_F(MainWindowTest, FiredChartTriggerReachesTheEngineAsOneCommand)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    sent.clear();
    visualization->chartPage()->dataAcquired({3});
    const QList<QByteArray> triggers = framesOf(MSG_EVENT_TRIGGER);
    ASSERT_EQ(triggers.size(), 1);
    const std::vector<std::uint8_t> frame = monitorFrame_make(MSG_EVENT_TRIGGER, triggers.first().constData(),
                                                              std::size_t(triggers.first().size()));
    EXPECT_EQ(frame, (std::vector<std::uint8_t>{0x04, 0x00, 0x01, 0x03}));
    visualization->chartPage()->initialize();  // writes the pending trigger-log line
}

TEST_F(MainWindowTest, RequestFromAPageSwitchesOnce)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* status = pageOf<CWPageStatus>(window, PAGE_STATUS);
    auto* home = pageOf<CWPageHome>(window, PAGE_HOME);
    window.changePage(PAGE_STATUS);
    auto* gps = home->findChild<QLabel*>(QStringLiteral("labGPS"));
    emit status->reqChangePage(PAGE_HOME);
    EXPECT_EQ(window.currentPage(), PAGE_HOME);
    EXPECT_EQ(window.previousPage(), PAGE_STATUS);
    EXPECT_TRUE(home->updatesEnabled());
    EXPECT_EQ(gps->text(), QStringLiteral("x 0"));  // entered: refreshed at once
    EXPECT_FALSE(status->updatesEnabled());
    // A page asking for itself is left and entered again.
    gps->clear();
    emit home->reqChangePage(PAGE_HOME);
    EXPECT_EQ(window.previousPage(), PAGE_HOME);
    EXPECT_EQ(gps->text(), QStringLiteral("x 0"));
}

TEST_F(MainWindowTest, PowerOffIsSentOnceWhateverStartsIt)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    sent.clear();
    emit window.batteryPopup()->powerOffSignal();
    emit window.ignitionOffPopup()->powerOffSignal();
    emit window.exitPopup()->powerOffSignal();
    emit window.batteryPopup()->powerOffSignal();                    // the 5 % auto-enter repeats every minute
    emit window.exitPopup()->reqSendToZavByte(kMsgPowerOffSync, 1);  // its repeating power-off timer
    const QList<QByteArray> powerOff = framesOf(kMsgPowerOffSync);
    ASSERT_EQ(powerOff.size(), 1);
    EXPECT_EQ(powerOff.first(), QByteArray(1, '\x01'));
    EXPECT_TRUE(window.powerOffStarted());
    EXPECT_FALSE(window.displayTimer()->isActive());
    EXPECT_EQ(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size() > 0, true);
}

TEST_F(MainWindowTest, ExitPopupTimerAloneStartsOnePowerOff)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    sent.clear();
    emit window.exitPopup()->reqSendToZavByte(kMsgPowerOffSync, 1);
    emit window.exitPopup()->reqSendToZavByte(kMsgPowerOffSync, 1);
    emit window.exitPopup()->powerOffSignal();
    EXPECT_EQ(framesOf(kMsgPowerOffSync).size(), 1);
}

TEST_F(MainWindowTest, ShutdownRequestOpensTheExitPopup)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ZAVController::setShutdownRequest(1);
    window.updateDisplay();
    EXPECT_EQ(ZAVController::getShutdownRequest(), 0);
    EXPECT_TRUE(window.exitPopup()->isVisible());
}

TEST_F(MainWindowTest, BatteryFivePercentArmsAutoConfirm)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ZAVController::getStatusBlock()->powerInputs = 0x1;  // ACC on, IGN1 off
    batteryState = 0;
    batteryLevel = 5;
    window.updateDisplay();
    EXPECT_TRUE(window.batteryPopup()->isVisible());
    EXPECT_TRUE(window.batteryPopup()->isAutoEnter());
    EXPECT_TRUE(popupText(window.batteryPopup()).startsWith(QStringLiteral("Battery remaing 5%.")));
    EXPECT_TRUE(window.ignitionOffPopup()->isCounting() || window.warnings().accOffArmed());
    // IGN1 comes on: the warning goes away and auto-confirm is off.
    ZAVController::getStatusBlock()->powerInputs = 0x3;
    window.updateDisplay();
    EXPECT_FALSE(window.batteryPopup()->isVisible());
    EXPECT_FALSE(window.batteryPopup()->isAutoEnter());
    EXPECT_FALSE(window.ignitionOffPopup()->isCounting());
}

TEST_F(MainWindowTest, BatteryFivePercentPowersOffAfterItsMinuteUnlessIgnitionReturns)
{
    // Widget time runs a thousand times faster: the minute is 60 ms.
    zav::gui::ScopedTimeScale fast(0.001);
    for (const bool ignitionReturns : {true, false}) {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        sent.clear();
        ZAVController::getStatusBlock()->powerInputs = 0x1;  // ACC on, IGN1 off
        batteryState = 0;
        batteryLevel = 5;
        window.updateDisplay();
        ASSERT_TRUE(window.batteryPopup()->isAutoEnter());
        if (ignitionReturns) {
            ZAVController::getStatusBlock()->powerInputs = 0x3;
            window.updateDisplay();
        }
        if (ignitionReturns)
            QTest::qWait(300);  // five times the scaled minute
        else
            EXPECT_TRUE(QTest::qWaitFor([this] { return !framesOf(kMsgPowerOffSync).isEmpty(); }, 5000));
        EXPECT_EQ(framesOf(kMsgPowerOffSync).size(), ignitionReturns ? 0 : 1) << ignitionReturns;
        EXPECT_EQ(window.powerOffStarted(), !ignitionReturns);
    }
}

TEST_F(MainWindowTest, NoSecondaryBatteryIgnitionOffCountsDownThreeHundredSeconds)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    ZAVController::getStatusBlock()->powerInputs = 0x0;
    batteryState = 3;
    batteryLevel = 0;
    window.updateDisplay();
    EXPECT_TRUE(window.ignitionOffPopup()->isCounting());
    EXPECT_EQ(window.ignitionOffPopup()->choice(), 7);
    EXPECT_EQ(window.ignitionOffPopup()->total(), 300);
    ZAVController::getStatusBlock()->powerInputs = 0x2;
    window.updateDisplay();
    EXPECT_FALSE(window.ignitionOffPopup()->isCounting());
    EXPECT_FALSE(window.ignitionOffPopup()->isVisible());
}

TEST_F(MainWindowTest, ShutdownTimeChangeStopsARunningCountdown)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    ZAVController::getStatusBlock()->powerInputs = 0x0;  // ACC and IGN1 off
    batteryState = 1;
    batteryLevel = 80;
    window.updateDisplay();
    ASSERT_TRUE(window.ignitionOffPopup()->isCounting());
    emit pageOf<CWPageSetting>(window, PAGE_SETTING)->shutdownTimeChanged(2);
    EXPECT_FALSE(window.ignitionOffPopup()->isCounting());
    EXPECT_FALSE(window.warnings().accOffArmed());
    window.updateDisplay();  // the next detection rearms it with the new code
    EXPECT_TRUE(window.ignitionOffPopup()->isCounting());
    EXPECT_EQ(window.ignitionOffPopup()->choice(), 0);  // from the ShutdownTimeout setting
}

TEST_F(MainWindowTest, StorageWarningShowsOnce)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    internalPercent = 95.0;
    window.updateDisplay();
    EXPECT_TRUE(window.storagePopup()->isVisible());
    EXPECT_EQ(popupText(window.storagePopup()),
              QStringLiteral("The internal memory\n is being used by more than 90%."));
    window.storagePopup()->hidePopup();
    window.updateDisplay();
    EXPECT_FALSE(window.storagePopup()->isVisible());
}

TEST_F(MainWindowTest, UpdateRequestTwoShowsTheQuestionWithYesDisabled)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ZAVController::getStatusBlock()->otaUpdateRequest = 2;
    window.updateDisplay();
    EXPECT_EQ(ZAVController::getOtaUpdateRequest(), 0u);
    EXPECT_TRUE(window.updater()->requests().contains("1 1"));
    EXPECT_TRUE(window.updatePopup()->isVisible());
    auto* yes = window.updatePopup()->findChild<QPushButton*>(QStringLiteral("btnYes"));
    ASSERT_NE(yes, nullptr);
    EXPECT_FALSE(yes->isEnabled());
}

TEST_F(MainWindowTest, EmptySelectionSendsAOneByteSignalList)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    DataManager::getInstance()->clearSelectSignals();
    sent.clear();
    emit pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->reqSendDbcList();
    const QList<QByteArray> lists = framesOf(kMsgDbcSignalList);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first(), QByteArray(1, '\0'));
}

TEST_F(MainWindowTest, EngineFacingOneByteAndWordCommands)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    sent.clear();
    // Through the pages' and popups' signals, as the window wired them.
    emit pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->deliverTriggerData(0x5A);
    emit pageOf<CWPageMenu>(window, PAGE_MENU)->deliverFD(0x01020304u);
    emit window.ignitionOffPopup()->sleepModeSignal(true);
    emit window.ignitionOffPopup()->sleepModeSignal(false);
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].type, 0x04);
    EXPECT_EQ(sent[0].payload, QByteArray("\x5A", 1));
    EXPECT_EQ(sent[1].type, 0x0A);
    EXPECT_EQ(sent[1].payload, QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(sent[2].type, 0x10);
    EXPECT_EQ(sent[2].payload, QByteArray("\x01", 1));
    EXPECT_EQ(sent[3].payload, QByteArray("\x00", 1));

    // The menu's alive request sends the normal chart's signal list.
    sent.clear();
    emit pageOf<CWPageMenu>(window, PAGE_MENU)->requestSendAlive();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].type, kMsgDbcSignalList);
}

TEST_F(MainWindowTest, EcuReprogrammingDisablesTheBackButtonOnlyForStateOne)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* back = window.indicator()->findChild<QPushButton*>(QStringLiteral("btnPageMove"));
    auto* ecu = pageOf<CWPageEcuReprogram>(window, PAGE_ECU_REPROGRAM);
    CWVisualizationPreset* presets = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->presetPage();
    presets->btnAddNewClicked();
    ASSERT_FALSE(presets->presetNames().isEmpty());
    emit ecu->reprogramStarted(2);
    EXPECT_TRUE(back->isEnabled());
    emit ecu->reprogramStarted(1);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION)->presetPage()->presetNames().isEmpty());
    emit ecu->reprogramStopped();
    EXPECT_TRUE(back->isEnabled());
}

// The power chart running a preset of two power inputs, an ECU reprogramming
// run (its start stops the chart), then the power page's Graph button: the
// chart is back with its preset's rows, draws its traces and its clock runs.
TEST_F(MainWindowTest, ThePowerChartComesBackWholeAfterAnEcuRun)
{
    // No presets yet, on disk or in the hub; the layout files of this root.
    DataManager* hub = DataManager::getInstance();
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
        for (const QString& source :
             {QStringLiteral(" Demo ch1"), QStringLiteral(" Powe ch5"), QStringLiteral(" PWR")}) {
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

TEST_F(MainWindowTest, VehicleChangeRemovesTriggerAndPresetFilesOnly)
{
    const QString app = root.map(QStringLiteral("/home/orva"));
    // One ECU package from the server and one from an SD card.
    const QByteArray descriptor =
        "<?xml version=\"1.0\"?>\n<Reprogram>\n<Name>BCM</Name>\n<Menu>\n<ID>1</ID>\n"
        "<Name>Erase</Name>\n<AreaNumber>1</AreaNumber>\n</Menu>\n</Reprogram>\n";
    writeFile(app + "/reprogram/server/12/reprogram_policy.xml", descriptor);
    writeFile(app + "/reprogram/sd/0/reprogram_policy.xml", descriptor);
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* ecu = pageOf<CWPageEcuReprogram>(window, PAGE_ECU_REPROGRAM);
    ASSERT_EQ(ecu->manager().reprogInfoMap().keys(), (QStringList{"sd/0", "server/12"}));
    writeFile(app + "/pwrPresetLayout.xml", "<keep/>");
    QStringList removed;
    ShellServices recording = shellServices();
    recording.removeFile = [&removed](const QString& path) {
        removed << QFileInfo(path).fileName();
        QFile::remove(path);
    };
    ScopedShellServices scoped(recording);
    emit pageOf<CWPageHiddenMenu>(window, PAGE_HIDDEN_MENU)->vehicleChanged();
    EXPECT_EQ(removed, (QStringList{"triggerInfo.xml", "presetLayout.xml"}));
    EXPECT_TRUE(QFile::exists(app + "/pwrPresetLayout.xml"));
    // The ECU page drops the server's packages and keeps the others.
    EXPECT_EQ(ecu->manager().reprogInfoMap().keys(), QStringList{"sd/0"});
    EXPECT_FALSE(QFileInfo::exists(app + "/reprogram/server/12"));
    EXPECT_TRUE(QFileInfo::exists(app + "/reprogram/sd/0/reprogram_policy.xml"));
    EXPECT_EQ(ecu->packageList()->count(), 1);
}

// The top bar tells where the engine writes car logs, read from the engine
// on every tick, in the language shown.
TEST_F(MainWindowTest, TheTopBarShowsWhereTheEngineStores)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* storage = window.indicator()->findChild<QLabel*>(QStringLiteral("labStorage"));
    struct Case {
        CarLogTargets targets;
        const char* english;
        const char* korean;
    };
    const Case kCases[] = {
        {{true, false}, "Storage:Server", "저장:서버"},
        {{true, true}, "Storage:Server+SD Card", "저장:서버+SD 카드"},
        {{false, true}, "Storage:SD Card", "저장:SD 카드"},
        {{false, false}, "Storage:None", "저장:없음"},
    };
    zav::gui::initWidgetResources();
    QTranslator korean;
    ASSERT_TRUE(korean.load(zav::gui::translationResource(0)));
    for (const Case& c : kCases) {
        engineTargets = c.targets;
        window.updateDisplay();
        EXPECT_EQ(storage->text(), QLatin1String(c.english));
        QCoreApplication::installTranslator(&korean);
        QCoreApplication::processEvents();
        EXPECT_EQ(storage->text(), QString::fromUtf8(c.korean));
        QCoreApplication::removeTranslator(&korean);
        QCoreApplication::processEvents();
    }
}

TEST_F(MainWindowTest, MenuEventsReachTheEventLog)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    pageOf<CWPageMenu>(window, PAGE_MENU)->recvLogFormEventlog(QStringLiteral("one"));
    QFile log(root.map(QStringLiteral("/home/orva/ORVA.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.endsWith("] one\r\n")) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 1);
}

TEST_F(MainWindowTest, EventsOfTheMenuAndPagesReachTheLogInOrder)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* menu = pageOf<CWPageMenu>(window, PAGE_MENU);
    menu->recvLogFormEventlog(QStringLiteral("menu one"));
    pageOf<CWPageHome>(window, PAGE_HOME)->btnInternalMemClicked();
    window.changePage(PAGE_SETTING);
    window.findChild<QComboBox*>(QStringLiteral("cmbShutdown"))->setCurrentIndex(2);
    menu->recvLogFormEventlog(QStringLiteral("menu two"));
    QFile log(root.map(QStringLiteral("/home/orva/ORVA.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList texts;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            texts << QString::fromUtf8(line.mid(line.indexOf("] ") + 2)).chopped(1);
    }
    EXPECT_EQ(texts,
              (QStringList{"menu one", "Home: erase internal data asked", "Setting: ShutdownTimeout = 2", "menu two"}));
}

TEST_F(MainWindowTest, FocusDrivesTheKeyboard)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    auto* network = pageOf<CWPageNetwork>(window, PAGE_NETWORK);
    auto* frame = new QWidget(network);
    frame->setObjectName(QStringLiteral("frmPassword"));
    auto* password = new QLineEdit(frame);
    password->setObjectName(QStringLiteral("editPassword"));
    auto* other = new QLineEdit(network);
    auto* button = new QPushButton(network);

    auto* addPanel = network->addWifiPopup()->findChild<QWidget*>(QStringLiteral("panAddwifi"));
    auto* passPanel = network->passPopup()->findChild<QWidget*>(QStringLiteral("panPassNet"));
    window.focusChanged(button, password);
    EXPECT_TRUE(window.keyboard()->isVisible());
    EXPECT_EQ(window.keyboard()->targetEdit(), password);
    EXPECT_EQ(addPanel->pos(), QPoint(290, -86));  // above the keyboard
    EXPECT_EQ(passPanel->pos(), QPoint(297, 149));

    window.focusChanged(password, other);  // edit to edit: retarget only
    EXPECT_TRUE(window.keyboard()->isVisible());
    EXPECT_EQ(window.keyboard()->targetEdit(), other);

    window.focusChanged(other, button);
    EXPECT_FALSE(window.keyboard()->isVisible());

    EXPECT_EQ(addPanel->pos(), QPoint(290, -86));  // the focus left another edit: no move back
    frame->setObjectName(QStringLiteral("frmEdit"));
    window.focusChanged(nullptr, password);
    EXPECT_EQ(passPanel->pos(), QPoint(297, 10));
    window.focusChanged(password, nullptr);
    EXPECT_EQ(passPanel->pos(), QPoint(297, 149));
    EXPECT_EQ(addPanel->pos(), QPoint(290, -86));
}

// The two Wi-Fi popups typed into through the on-screen keyboard, opened on
// the network page as the user opens them: while the keyboard is up, the
// field typed into and every button of the popup stand between the top bar
// and the keyboard, clear of the notice the keyboard shows above itself; when
// the keyboard goes, they are back where they were.
TEST_F(MainWindowTest, TheWifiPopupsButtonsStandAboveTheKeyboard)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    window.changePage(PAGE_NETWORK);
    auto* network = pageOf<CWPageNetwork>(window, PAGE_NETWORK);
    struct Case {
        const char* name;
        QWidget* popup;
        const char* edit;
        QStringList buttons;
    };
    const Case kCases[] = {
        {"password", network->passPopup(), "editPassword", {"btnConnect", "btnCancel", "btnShowPassword"}},
        {"add network, name", network->addWifiPopup(), "editSSID", {"btnOk", "btnCancle", "btnShowPassword"}},
        {"add network, password", network->addWifiPopup(), "editPassword", {"btnOk", "btnCancle", "btnShowPassword"}},
    };
    // Where a widget is drawn in the window, cut to what its parents show.
    const auto shownRect = [&window](QWidget* widget) {
        QRect shown = widget->rect();
        for (QWidget* w = widget; w != &window; w = w->parentWidget())
            shown = shown.translated(w->pos()).intersected(w->parentWidget()->rect());
        return shown;
    };
    const QRect topBar = window.indicator()->geometry();
    for (const Case& c : kCases) {
        c.popup->show();
        c.popup->raise();
        auto* edit = c.popup->findChild<QLineEdit*>(QLatin1String(c.edit));
        ASSERT_NE(edit, nullptr) << c.name;
        QMap<QString, QRect> before;
        for (const QString& name : c.buttons)
            before[name] = shownRect(c.popup->findChild<QPushButton*>(name));

        window.focusChanged(nullptr, edit);
        ASSERT_TRUE(window.keyboard()->isVisible()) << c.name;
        const QRect keyboard = window.keyboard()->geometry();
        const QRect notice = window.keyboard()->fullNotice()->geometry();
        for (QWidget* widget : QList<QWidget*>{edit} + [&] {
                 QList<QWidget*> buttons;
                 for (const QString& name : c.buttons)
                     buttons << c.popup->findChild<QPushButton*>(name);
                 return buttons;
             }()) {
            const QRect full(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            EXPECT_EQ(shownRect(widget), full) << c.name << ": " << widget->objectName().toStdString() << " cut";
            EXPECT_GT(full.top(), topBar.bottom()) << c.name << ": " << widget->objectName().toStdString();
            EXPECT_LT(full.bottom(), keyboard.top()) << c.name << ": " << widget->objectName().toStdString();
            EXPECT_FALSE(full.intersects(notice)) << c.name << ": " << widget->objectName().toStdString();
        }

        window.focusChanged(edit, nullptr);
        EXPECT_FALSE(window.keyboard()->isVisible());
        for (const QString& name : c.buttons)
            EXPECT_EQ(shownRect(c.popup->findChild<QPushButton*>(name)), before[name]) << c.name;
        c.popup->hide();
    }
}

// The window ends while a line edit has the focus, wired to the application
// as main() wires it: the focus changes of its own destruction (the children
// go after its body ran, the keyboard first) no longer reach it. Under ASan
// and UBSan they used to read the deleted keyboard.
TEST_F(MainWindowTest, EndsWhileALineEditHasTheFocus)
{
    auto window = std::make_unique<MainWindow>(nullptr, MainWindowOptions{0});
    window->show();
    QObject::connect(qApp, &QApplication::focusChanged, window.get(), &MainWindow::focusChanged);
    window->changePage(PAGE_NETWORK);
    auto* edit = new QLineEdit(pageOf<CWPageNetwork>(*window, PAGE_NETWORK));
    edit->show();
    QApplication::setActiveWindow(window.get());
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    ASSERT_TRUE(window->keyboard()->isVisible());
    window.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(MainWindowTest, RecordKeyAndSecondKey)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    sent.clear();
    QKeyEvent f1Press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QKeyEvent f1Release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &f1Release);
    EXPECT_TRUE(window.recordKeyTimer()->isActive());
    EXPECT_EQ(window.recordKeyTimer()->interval(), 60000);
    ASSERT_EQ(framesOf(kMsgRecordKey).size(), 1);
    EXPECT_TRUE(framesOf(kMsgRecordKey).first().isEmpty());
    QCoreApplication::sendEvent(&window, &f1Press);
    EXPECT_FALSE(window.recordKeyTimer()->isActive());

    QKeyEvent f2Press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QKeyEvent f2Release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &f2Press);
    EXPECT_TRUE(window.secondKeyTimer()->isActive());
    EXPECT_EQ(window.secondKeyTimer()->interval(), 10000);
    QCoreApplication::sendEvent(&window, &f2Release);
    EXPECT_FALSE(window.secondKeyTimer()->isActive());
}

TEST_F(MainWindowTest, CalibrationFileIsRemovedOnlyInsideTheRoot)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const QString inside = root.map(QStringLiteral("/etc/pointercal"));
    writeFile(inside, "calibration");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/pointercal");
    writeFile(outside, "not ours");
    QFile::link(outside, root.map(QStringLiteral("/etc/linkcal")));

    const struct {
        QByteArray variable;
        QString file;
        bool removed;
    } cases[] = {
        {"/etc/linkcal", outside, false},                                            // a link leading out
        {"/etc/../../../../../../.." + QFile::encodeName(outside), outside, false},  // climbing out
        {"/etc/pointercal", inside, true},
    };
    for (const auto& c : cases) {
        qputenv("TSLIB_CALIBFILE", c.variable);
        window.recBtnLongPressEvent();
        EXPECT_EQ(QFile::exists(c.file), !c.removed) << c.variable.constData();
        EXPECT_EQ(popupText(window.calibrationPopup()), QStringLiteral("calibration file has been removed"));
    }
    qunsetenv("TSLIB_CALIBFILE");
    window.recBtnLongPressEvent();  // unset: nothing to remove, the message still shows
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(MainWindowTest, BareSdMountFolderIsCleanedWhileNoCardIsMounted)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const QString mount = root.map(QStringLiteral("/media/mmc-mmcblk1p1"));
    writeFile(mount + "/stray.bin", "x");
    writeFile(mount + "/sub/kept.bin", "y");
    window.updateDisplay();
    EXPECT_FALSE(QFile::exists(mount + "/stray.bin"));
    EXPECT_TRUE(QFile::exists(mount + "/sub/kept.bin"));
}

TEST_F(MainWindowTest, ExtensionModulesThatLeaveAreDropped)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    EXT_MODULE_INFO_s* slot = &ZAVController::getStatusBlock()->extModules[0];
    std::memcpy(slot->sn, "TC-0001", 7);
    slot->id = 77;
    window.updateDisplay();
    ExtModuleData group;
    group.channels.insert(0, ExtModuleValue());
    DataManager::getInstance()->setExtModuleData(77, group);
    window.updateDisplay();
    EXPECT_EQ(DataManager::getInstance()->getExtModuleData(77).channels.size(), 1);
    std::memset(slot, 0, sizeof(*slot));
    window.updateDisplay();
    EXPECT_TRUE(DataManager::getInstance()->getExtModuleData(77).channels.isEmpty());
}

TEST_F(MainWindowTest, PowerModulesApplyTheLoadConfigurationOnTheirRisingEdge)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* power = qobject_cast<CWObservedPage*>(window.page(PAGE_POWER_MANAGER));
    pages.clearCalls(power);
    window.activeKIVOMenu();
    ZAVController::getStatusBlock()->pwrModulesActive = 1;
    window.activeKIVOMenu();
    window.activeKIVOMenu();
    EXPECT_EQ(pages.calls(power), QStringList{"applyLoadConfig"});
    ZAVController::getStatusBlock()->pwrModulesActive = 0;
    window.activeKIVOMenu();
    ZAVController::getStatusBlock()->pwrModulesActive = 1;
    window.activeKIVOMenu();
    EXPECT_EQ(pages.calls(power).size(), 2);
}

// A clock that stands still, so the next screenshot's name is known.
class StillClock : public zav::platform::Clock {
public:
    explicit StillClock(const zav::platform::LocalDateTime& time) : m_time(time) {}
    zav::platform::LocalDateTime now() const override { return m_time; }
    bool setNow(const zav::platform::LocalDateTime&) override { return false; }

private:
    zav::platform::LocalDateTime m_time;
};

TEST_F(MainWindowTest, CaptureRequestSavesAScreenshotIntoAnExistingFolderOnly)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const QString folder = root.map(QStringLiteral("/home/orva/screenshot"));
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    {
        // No folder: nothing is drawn, written or logged, however often a
        // firing alarm asks.
        PaintCounter counter(&window);
        zav::test::MessageCapture log;
        for (int i = 0; i < 3; ++i)
            emit visualization->captureRequest();
        EXPECT_EQ(counter.paints, 0);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
    EXPECT_FALSE(QDir(folder).exists());
    ASSERT_TRUE(QDir().mkpath(folder));
    emit visualization->captureRequest();
    const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}\\.png$")).match(shots.first()).hasMatch())
        << shots.first().toStdString();
    EXPECT_EQ(QImage(folder + QLatin1Char('/') + shots.first()).size(), QSize(1024, 600));
}

// A picture that cannot be written (here its name is taken by a folder) is
// logged like every repeated fault: five lines, then the limiter's pace.
TEST_F(MainWindowTest, ACaptureThatCannotBeWrittenIsLoggedWithinTheLimit)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const zav::platform::LocalDateTime shotTime{2026, 3, 4, 5, 6, 7};
    const auto previousClock = zav::platform::Clock::setInstance(std::make_shared<StillClock>(shotTime));
    const QString folder = root.map(QStringLiteral("/home/orva/screenshot"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/20260304_050607.png")));
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    zav::test::MessageCapture log;
    for (int i = 0; i < 20; ++i)
        emit visualization->captureRequest();
    zav::platform::Clock::setInstance(previousClock);
    const QStringList lines = log.lines().filter(QStringLiteral("cannot write screenshot/20260304_050607.png"));
    EXPECT_EQ(lines.size(), 5) << log.lines().join('\n').toStdString();
}

// The toasts the window shows now (each is a label of the window).
QStringList toastTexts(const MainWindow& window)
{
    QStringList texts;
    for (QLabel* label : window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

TEST_F(MainWindowTest, TheChartMenusCaptureMakesTheFolderAndTellsWhereThePictureWent)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const QString folder = root.map(QStringLiteral("/home/orva/screenshot"));
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    struct Case {
        const char* chart;
        CWChartMenuPopup* menu;
    };
    const Case cases[] = {{"normal", visualization->chartPage()->menuPopup()},
                          {"power", visualization->powerChartPage()->menuPopup()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        ORVA::removeDirRecursively(folder);
        emit c.menu->captureScreen();
        const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
        ASSERT_EQ(shots.size(), 1);
        EXPECT_EQ(QImage(folder + QLatin1Char('/') + shots.first()).size(), QSize(1024, 600));
        const QString shown = QStringLiteral("screenshot/") + shots.first();
        bool told = false;
        for (const QString& text : toastTexts(window))
            told = told || text.contains(shown);
        EXPECT_TRUE(told) << toastTexts(window).join(QLatin1Char('|')).toStdString();
    }

    // A folder that cannot be made: no picture, and the toast says why.
    ORVA::removeDirRecursively(folder);
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    emit visualization->chartPage()->menuPopup()->captureScreen();
    bool toldFailure = false;
    for (const QString& text : toastTexts(window))
        toldFailure = toldFailure || text.contains(QStringLiteral("not saved"));
    EXPECT_TRUE(toldFailure) << toastTexts(window).join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowTest, PowerInputsOfThePowerChartShowTheSupplyAndTheLastPowerPresetFeedsThem)
{
    DataManager* hub = DataManager::getInstance();
    // A power preset as the preset page stores it: the inputs sorted by
    // name, keyed from 20 on, the input number in the PID.
    struct Input {
        const char* name;
        int pid;
    };
    const Input inputs[] = {{"ACC", 1}, {"B plus", 0}, {"IGN1", 2}};
    QList<PresetInfo> records;
    for (int i = 0; i < 3; ++i) {
        PresetInfo record;
        record.type = 8;
        record.calc.key = 20 + i;
        record.calc.PID = inputs[i].pid;
        record.calc.name = QLatin1String(inputs[i].name);
        records << record;
    }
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
    hub->values().reset(nullptr, {20, 21, 22});  // the chart's launch
    window.updateChartPwrData();
    EXPECT_TRUE(hub->getReadings().isEmpty()) << hub->getReadings().keys().size();

    block->bPlusVoltage = 13.8;
    block->powerInputs = kPowerInputAcc;
    window.updateChartPwrData();
    const QMap<int, double> values = hub->getReadings();
    EXPECT_DOUBLE_EQ(values.value(21), 13.8);  // B plus: the supply, whatever its chart position
    EXPECT_DOUBLE_EQ(values.value(20), 1.0);   // ACC on
    EXPECT_EQ(values.value(22, -1.0), 0.0);    // IGN1 off
    hub->setChartMode(0);
    hub->chart(ChartKind::Normal).clearLayoutInfo();
    hub->chart(ChartKind::Power).setPresetName(QString());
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

TEST_F(MainWindowTest, LanguageFollowsTheSettingPage)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* setting = pageOf<CWPageSetting>(window, PAGE_SETTING);
    {
        zav::test::MessageCapture capture;
        emit setting->languageSettingChanged(1);  // no translation file in the root
        EXPECT_TRUE(capture.contains(QStringLiteral("translator load failed")));
    }
    // The English translation in the application folder under its device name.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_en.qm"), root.map(QStringLiteral("/home/orva/orva_lang_en.qm"))));
    zav::test::MessageCapture capture;
    emit setting->languageSettingChanged(1);
    QCoreApplication::processEvents();  // the language change reaches the window
    EXPECT_FALSE(capture.contains(QStringLiteral("translator load failed")));
}

// The pages are built before the window loads its language, and the status
// page formats its volume lines while it is built: an English start, and a
// change back to Korean, leave none of them in the other language, even on
// a page that was never entered.
TEST_F(MainWindowTest, StatusVolumeLinesFollowTheLanguageBeforeThePageIsEntered)
{
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_en.qm"), root.map(QStringLiteral("/home/orva/orva_lang_en.qm"))));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), root.map(QStringLiteral("/home/orva/orva_lang_kr.qm"))));
    ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, 1);
    MainWindow window(nullptr, MainWindowOptions{0});
    QCoreApplication::processEvents();  // the language change reaches the window
    auto* status = pageOf<CWPageStatus>(window, PAGE_STATUS);
    const auto lines = [status] {
        QStringList texts;
        for (const char* name : {"labDataGather_1", "labDataGather_2", "labDataGather_3"})
            texts << status->findChild<QLabel*>(QLatin1String(name))->text();
        return texts;
    };
    for (const QString& line : lines())
        EXPECT_TRUE(line.endsWith(QStringLiteral(" files)"))) << line.toStdString();

    emit pageOf<CWPageSetting>(window, PAGE_SETTING)->languageSettingChanged(0);
    QCoreApplication::processEvents();
    for (const QString& line : lines())
        EXPECT_TRUE(line.endsWith(QStringLiteral("개)"))) << line.toStdString();
    ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, 0);
}

// A toast label of the window whose text holds the given text, or null.
QLabel* noticeOf(MainWindow& window, const QString& text)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text().contains(text))
            return label;
    return nullptr;
}

TEST_F(MainWindowTest, DroppedSettingsLinesAreToldOnceOnScreen)
{
    writeFile(root.map(QStringLiteral("/home/orva/orva.config")),
              "[ORVA]\nthis line has no equals sign\n\xff\xfe=1\nBacklight=80\n");
    ORVA::closeSettingsStore();
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_EQ(noticeOf(window, QStringLiteral("orva.config.bad")), nullptr) << "told before anyone can see it";
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("orva.config.bad")); }, 5000));
        const QString notice = noticeOf(window, QStringLiteral("orva.config.bad"))->text();
        EXPECT_TRUE(notice.contains(QStringLiteral(": 2 unreadable"))) << notice.toStdString();
        EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::Backlight).toInt(), 80);
    }
    MainWindow again(nullptr, MainWindowOptions{0});
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(noticeOf(again, QStringLiteral("orva.config")), nullptr) << "the file reads whole now";
}

// An emptied settings file before a start, as the damaged user files are:
// kept beside it under its own name and told once the window is on screen,
// in the language shown (the emptied file lost the language too: Korean when
// its translation is there, else the texts as written).
TEST_F(MainWindowTest, AnEmptiedSettingsFileIsKeptAndToldOnceTheWindowIsShown)
{
    struct Case {
        const char* name;
        bool korean;
        const char* notice;
    };
    const Case kCases[] = {
        {"as written", false,
         "Settings file was empty\nAll settings are back to their defaults:\n"
         "choose the vehicle and the settings again\nIts contents were saved as orva.config.bad"},
        {"Korean", true,
         "설정 파일이 비어 있었습니다\n모든 설정이 기본값으로 돌아갔습니다:\n"
         "차량과 설정을 다시 선택하세요\n파일 내용은 orva.config.bad(으)로 보관했습니다"},
    };
    for (const Case& c : kCases) {
        zav::test::ScopedDeviceRoot caseRoot;
        zav::platform::DevicePaths::prepareRoot();
        const QString app = caseRoot.map(QStringLiteral("/home/orva"));
        if (c.korean)
            ASSERT_TRUE(QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), app + QStringLiteral("/orva_lang_kr.qm")));
        writeFile(app + QStringLiteral("/orva.config"), QByteArray());
        ORVA::closeSettingsStore();
        {
            MainWindow window(nullptr, MainWindowOptions{0});
            EXPECT_EQ(noticeOf(window, QStringLiteral("orva.config.bad")), nullptr) << c.name << ": told unseen";
            window.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("orva.config.bad")); }, 5000))
                << c.name;
            QLabel* notice = noticeOf(window, QStringLiteral("orva.config.bad"));
            EXPECT_TRUE(notice->isVisible()) << c.name;
            EXPECT_EQ(notice->text(), QString::fromUtf8(c.notice)) << c.name;
            EXPECT_GE(notice->geometry().top(), 40) << c.name;
            EXPECT_LE(notice->geometry().right(), 1023) << c.name;
            EXPECT_GE(notice->geometry().left(), 0) << c.name;
            // The copy is the file as found; the file holds every default.
            EXPECT_EQ(QFileInfo(app + QStringLiteral("/orva.config.bad")).size(), 0) << c.name;
            EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("/orva.config.bad"))) << c.name;
            EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::Storage).toInt(), 0) << c.name;  // no card
            window.close();
        }
        ORVA::closeSettingsStore();
        MainWindow again(nullptr, MainWindowOptions{0});
        again.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(noticeOf(again, QStringLiteral("orva.config")), nullptr) << c.name << ": told once";
        ORVA::closeSettingsStore();
    }
}

// A trigger file damaged before a start: the menu page loads it while the
// window is being built, before anyone can see a toast. The damaged bytes
// are kept beside it, and the user is told once the window is on screen.
TEST_F(MainWindowTest, ADamagedTriggerFileIsKeptAndToldOnceTheWindowIsShown)
{
    setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
    const QString path = root.map(QStringLiteral("/home/orva/triggerInfo.xml"));
    static const char kDamaged[] = "<?xml version=\"1.0\"?><triggerInfo><preset name=\"mine\"><event \xff\x00";
    const QByteArray damaged(kDamaged, sizeof kDamaged - 1);
    writeFile(path, damaged);
    MainWindow window(nullptr, MainWindowOptions{0});
    ASSERT_EQ(window.currentPage(), PAGE_MENU);
    QFile kept(path + QStringLiteral(".bad"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_EQ(noticeOf(window, QStringLiteral("triggerInfo.xml.bad")), nullptr) << "told before anyone can see it";

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("triggerInfo.xml.bad")); }, 5000));
    QLabel* notice = noticeOf(window, QStringLiteral("triggerInfo.xml.bad"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Trigger info file has an error\nTrigger info file has been removed\n"
                                             "Its contents were saved as triggerInfo.xml.bad"));
    window.close();
}

// The same in Korean: the notice is made while the window is built, so the
// language must be in place by then.
TEST_F(MainWindowTest, TheDamagedFileNoticeIsInTheLanguageOfTheSettings)
{
    setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), root.map(QStringLiteral("/home/orva/orva_lang_kr.qm"))));
    writeFile(root.map(QStringLiteral("/home/orva/presetLayout.xml")), "<layoutPresetData><unclosed>");
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("presetLayout.xml.bad")); }, 5000));
    const QString notice = noticeOf(window, QStringLiteral("presetLayout.xml.bad"))->text();
    EXPECT_TRUE(notice.endsWith(QString::fromUtf8("\n파일 내용은 presetLayout.xml.bad(으)로 보관했습니다")))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("has an error"))) << notice.toStdString();
    window.close();
}

// The four user files damaged before a start, together: each is kept beside
// it, and each notice reaches the screen once the window is shown, in the
// language of the settings, every box readable. The power page reads its
// file while the window builds its pages.
TEST_F(MainWindowTest, FourDamagedFilesAreEachToldOnScreenInTheLanguageOfTheSettings)
{
    struct Notice {
        const char* file;
        const char* english;
        const char* korean;
    };
    const Notice kNotices[] = {
        {"triggerInfo.xml", "Trigger info file has an error\nTrigger info file has been removed\n",
         "트리거 정보 파일에 오류가 있습니다\n트리거 정보 파일을 삭제했습니다\n"},
        {"presetLayout.xml", "PresetLayout file has an error\nPresetLayout file has been removed\n",
         "프리셋 레이아웃 파일에 오류가 있습니다\n프리셋 레이아웃 파일을 삭제했습니다\n"},
        {"pwrPresetLayout.xml", "PwrPresetLayout file has an error\nPwrPresetLayout file has been removed\n",
         "전력 프리셋 레이아웃 파일에 오류가 있습니다\n전력 프리셋 레이아웃 파일을 삭제했습니다\n"},
        {"kivoLoadInfo.xml", "Power load settings file has an error\nThe load settings are back to their defaults\n",
         "전력 부하 설정 파일에 오류가 있습니다\n부하 설정이 기본값으로 돌아갔습니다\n"},
    };
    struct Language {
        const char* name;
        int setting;
        const char* translation;
    };
    for (const Language& language :
         {Language{"English", 1, "orva_lang_en.qm"}, Language{"Korean", 0, "orva_lang_kr.qm"}}) {
        zav::test::ScopedDeviceRoot caseRoot;
        zav::platform::DevicePaths::prepareRoot();
        ORVA::closeSettingsStore();
        setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
        ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, language.setting);
        const QString app = caseRoot.map(QStringLiteral("/home/orva"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/") + QLatin1String(language.translation),
                                app + QLatin1Char('/') + QLatin1String(language.translation)));
        // The power loads come from the channel-5 description.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZAV_SOURCE_DIR "/tests/zav/status_viewer/gui/power/data/power_ch5.dbc"),
                                app + QStringLiteral("/can_5.dat")));
        const QByteArray damaged("<damaged><unclosed>");
        for (const Notice& notice : kNotices)
            writeFile(app + QLatin1Char('/') + QLatin1String(notice.file), damaged);

        {
            MainWindow window(nullptr, MainWindowOptions{0});
            ASSERT_EQ(window.currentPage(), PAGE_MENU) << language.name;
            window.show();
            const auto allShown = [&] {
                for (const Notice& notice : kNotices)
                    if (!noticeOf(window, QLatin1String(notice.file) + QStringLiteral(".bad")))
                        return false;
                return true;
            };
            ASSERT_TRUE(QTest::qWaitFor(allShown, 5000)) << language.name;
            QList<QRect> boxes;
            for (const Notice& notice : kNotices) {
                const QString copy = QLatin1String(notice.file) + QStringLiteral(".bad");
                QFile kept(app + QLatin1Char('/') + copy);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << copy.toStdString();
                EXPECT_EQ(kept.readAll(), damaged) << copy.toStdString();
                QLabel* shown = noticeOf(window, copy);
                EXPECT_TRUE(shown->isVisible()) << copy.toStdString();
                const QString expected = language.setting == 0
                                             ? QString::fromUtf8(notice.korean) +
                                                   QString::fromUtf8("파일 내용은 %1(으)로 보관했습니다").arg(copy)
                                             : QString::fromUtf8(notice.english) +
                                                   QStringLiteral("Its contents were saved as %1").arg(copy);
                EXPECT_EQ(shown->text(), expected) << language.name;
                boxes << shown->geometry();
            }
            for (int i = 0; i < boxes.size(); ++i) {
                EXPECT_GE(boxes[i].top(), 40) << language.name;
                EXPECT_LE(boxes[i].bottom(), 599) << language.name;
                for (int j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(boxes[i].intersects(boxes[j])) << language.name << ": " << i << " over " << j;
            }
            window.close();
        }
        DBCParser::getInstance()->clearAll();
        powerLoadSettings().clear();
        ORVA::closeSettingsStore();
    }
}

// Two alarms of a preset firing again and again while popups or page-sized
// viewers are open: their toasts never cover an open popup's panel, the
// on-screen keyboard or the text of a viewer. Each is kept once, on screen
// or, where the open panels leave no room for it, waiting until they close;
// on a page with nothing open both are on screen, the first in its own place.
TEST_F(MainWindowTest, RepeatingAlarmToastsKeepClearOfOpenPopupsAndTheKeyboard)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    auto* network = pageOf<CWPageNetwork>(window, PAGE_NETWORK);
    auto* ecu = pageOf<CWPageEcuReprogram>(window, PAGE_ECU_REPROGRAM);
    auto* status = pageOf<CWPageStatus>(window, PAGE_STATUS);
    auto* updater = window.findChild<cwUpdateFirmware*>();
    auto* loading = window.findChild<cwPageLoading*>();
    ASSERT_TRUE(updater && loading);
    auto* password = network->passPopup()->findChild<QLineEdit*>(QStringLiteral("editPassword"));
    ASSERT_NE(password, nullptr);
    const auto panelOf = [](QWidget* popup, const char* name) {
        return popup->findChild<QWidget*>(QLatin1String(name));
    };
    // The ECU page's viewer shows a package's history or an import's
    // summary: its text and the line above it are read.
    CWEcuReprogramHistory* viewer = ecu->historyViewer();
    const QList<QWidget*> viewerText = {panelOf(viewer, "historyTable"), panelOf(viewer, "labFilePath")};
    const auto touch = [](QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    };
    const auto openLongHistory = [&] {
        const QString key = QStringLiteral("sd/1");
        QByteArray lines;
        for (int run = 0; run < 30; ++run)
            lines += QByteArray("Erase               2026-12-12 18:01:07      00:03     Fail      E") +
                     QByteArray::number(run) + '\n';
        writeFile(EcuReprogramManager::getReprogFolderPath(key) + QStringLiteral("/history.log"), lines);
        ReprogInfo info;
        info.name = QStringLiteral("BCM");
        info.source = REPROG_SOURCE_SD;
        info.hasHistory = true;
        ecu->manager().reprogInfoMap() = {{key, info}};
        emit ecu->manager().reprogInfoUpdated();
        auto* row = qobject_cast<CWEcuReprogListItem*>(ecu->packageList()->itemWidget(ecu->packageList()->item(0)));
        ASSERT_NE(row, nullptr);
        row->findChild<QPushButton*>(QStringLiteral("btnHistory"))->click();
    };
    // A longer list of refused files than a toast holds.
    const auto importRefusedFiles = [&] {
        const QString card = QString::fromStdString(
            zav::platform::DevicePaths::map("/media/mmc-mmcblk1p1/ecu_reprogram"));
        for (int file = 0; file < 12; ++file)
            writeFile(card + QStringLiteral("/notes%1.zip").arg(file), "notes\n");
        ecu->findChild<QPushButton*>(QStringLiteral("btnCopyData"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isVisible(); }, 60000));
        ASSERT_EQ(viewer->shownPath(), QStringLiteral("import finished"));
    };
    struct Case {
        const char* name;
        EN_PAGES page;
        std::function<void()> open;
        std::function<void()> close;
        QList<QWidget*> areas;   // what must stay uncovered
        bool leavesRoom = true;  // whether a toast fits beside what is open
    };
    const QList<Case> cases = {
        {"home page", PAGE_HOME, [] {}, [] {}, {}},
        {"Wi-Fi password with the keyboard",
         PAGE_NETWORK,
         [&] {
             network->passPopup()->setName(QStringLiteral("DemoAP"));
             network->passPopup()->show();
             network->passPopup()->raise();
             window.focusChanged(nullptr, password);
         },
         [&] {
             window.focusChanged(password, nullptr);
             network->passPopup()->clearAndHide();
         },
         // The panel and its buttons fill the page above the keyboard.
         {panelOf(network->passPopup(), "panPassNet"), window.keyboard()},
         false},
        {"ECU reprogramming confirmation",
         PAGE_ECU_REPROGRAM,
         [&] {
             ecu->popup()->setText(QStringLiteral("Start reprogramming?"));
             ecu->popup()->showPopup();
         },
         [&] { ecu->popup()->hide(); },
         {panelOf(ecu->popup(), "panPopup")}},
        {"device status",
         PAGE_STATUS,
         [&] { QMetaObject::invokeMethod(status, "btnDevStatusClicked"); },
         [&] { status->devStatusPopup()->hide(); },
         {panelOf(status->devStatusPopup(), "panSDCardPopup")}},
        {"ECU package history", PAGE_ECU_REPROGRAM, openLongHistory, [&] { touch(viewer); }, viewerText, false},
        {"ECU import summary", PAGE_ECU_REPROGRAM, importRefusedFiles, [&] { touch(viewer); }, viewerText, false},
        {"loading overlay",
         PAGE_ECU_REPROGRAM,
         [&] { ORVA::getInstance()->setLoadingState(true, QStringLiteral("importing data (3/10)")); },
         [&] { ORVA::getInstance()->setLoadingState(false, QString()); },
         {panelOf(loading, "labMsg")}},
        {"firmware update outcome",
         PAGE_HOME,
         [&] {
             updater->show();
             updater->rebootMessage();
         },
         [&] { updater->hide(); },
         {panelOf(updater, "labText")}},
    };
    const QStringList alarms = {QStringLiteral("No.0\nEdge : OnTrue, Duration : 0ms\nEngineSpeed > 2000"),
                                QStringLiteral("No.1\nEdge : Disable, Duration : 0ms\nCoolantTemp > 90")};
    const auto toastsOf = [&](const QString& text) {
        QList<CWToastPopup*> alive;
        for (CWToastPopup* toast : window.findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
            if (toast->text() == text && ToastArranger::of(&window)->isLive(toast))
                alive << toast;
        return alive;
    };
    for (const Case& c : cases) {
        window.changePage(c.page);
        c.open();
        for (QWidget* area : c.areas)
            ASSERT_TRUE(area && area->isVisible()) << c.name;
        for (int firing = 0; firing < 8; ++firing) {
            for (const QString& alarm : alarms)
                ORVA::getInstance()->showToast(alarm, 0);  // as a firing trigger does
            QCoreApplication::processEvents();
        }
        int onScreen = 0;
        for (const QString& alarm : alarms) {
            const QList<CWToastPopup*> alive = toastsOf(alarm);
            ASSERT_EQ(alive.size(), 1) << c.name;
            if (ToastArranger::of(&window)->isWaiting(alive.first()))
                continue;
            ++onScreen;
            const QRect box = alive.first()->label()->geometry();
            EXPECT_TRUE(alive.first()->label()->isVisible()) << c.name;
            EXPECT_GE(box.top(), 40) << c.name;
            for (QWidget* area : c.areas) {
                const QRect uncovered(area->mapTo(&window, QPoint(0, 0)), area->size());
                EXPECT_FALSE(box.intersects(uncovered))
                    << c.name << ": the toast at y " << box.y() << "-" << box.bottom() << " over "
                    << area->metaObject()->className() << " at y " << uncovered.y() << "-" << uncovered.bottom();
            }
        }
        if (c.leavesRoom)
            EXPECT_GE(onScreen, 1) << c.name;
        else
            EXPECT_EQ(onScreen, 0) << c.name;
        if (c.areas.isEmpty()) {
            EXPECT_EQ(onScreen, 2) << c.name;
            EXPECT_EQ(toastsOf(alarms.first()).first()->label()->geometry(), CWToastPopup::boxFor(alarms.first()));
        }
        c.close();
        QCoreApplication::processEvents();
        for (const QString& alarm : alarms)
            EXPECT_TRUE(toastsOf(alarm).first()->label()->isVisible()) << c.name << ": after the popup closed";
    }
}

TEST_F(MainWindowTest, ClosingTheWindowStopsTheEngine)
{
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_EQ(engineStops, 0);
    }
    EXPECT_EQ(engineStops, 1);
}

TEST_F(MainWindowTest, AHeldLiveDataPortIsReplacedByAFreeOneOnScreenAndForTheEngine)
{
    // A Korean screen: the notice is in Korean, the log line in English.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), root.map(QStringLiteral("/home/orva/orva_lang_kr.qm"))));
    ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, 0);
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const quint16 held = squatter.serverPort();
    zav::test::MessageCapture capture;
    MainWindow window(nullptr, MainWindowOptions{held});
    const quint16 bound = window.liveDataServer()->serverPort();
    EXPECT_NE(bound, held);
    EXPECT_NE(bound, 0);
    // The engine is pointed at the port really bound, never at the held one.
    EXPECT_EQ(engineLiveDataPort(), bound);
    const QString korean =
        QString::fromUtf8("다른 프로그램이 실시간 데이터 링크의 포트 %1을(를) 사용 중이므로 포트 %2을(를) 사용합니다")
            .arg(held)
            .arg(bound);
    const auto shown = [&] {
        QLabel* notice = noticeOf(window, QString::number(held));
        return notice && notice->text().contains(QString::number(bound)) && notice->isVisible();
    };
    // Told once the window can be seen, not while it is being built.
    EXPECT_FALSE(shown());
    window.show();
    EXPECT_TRUE(QTest::qWaitFor(shown, 5000));
    QLabel* notice = noticeOf(window, QString::number(held));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().toStdString(), korean.toStdString());
    EXPECT_TRUE(
        capture.contains(QStringLiteral("Port %1 of the live-data link is taken by another program; using port %2")
                             .arg(held)
                             .arg(bound)));
    window.close();
}

TEST_F(MainWindowTest, ABrokenPolicyAtStartIsShownAndTheLastGoodPolicyStaysInForce)
{
    const QString policyPath = root.map(QStringLiteral("/home/orva/policy.info"));
    {
        // No policy file yet (a new device): no message.
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_FALSE(window.policyPopup()->isVisible());
    }
    writeFile(policyPath, kPolicy);
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_FALSE(popupText(window.policyPopup()).startsWith(QStringLiteral("ERROR")));
    }
    ASSERT_TRUE(QFile::exists(policyPath + QStringLiteral(".lastgood")));

    // The next start finds the file broken: the error of a failed update, and
    // the policy that loaded last time is the one in force.
    PolicyInfo::getInstance()->setRecord(PolicyInfoRecord());
    writeFile(policyPath, "<Vehicle><Cin>");
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    EXPECT_TRUE(window.policyPopup()->isVisible());
    EXPECT_EQ(popupText(window.policyPopup()), QStringLiteral("ERROR : Failed to update policy file"));
    ASSERT_NE(PolicyInfo::getInstance()->getRecord(), nullptr);
    EXPECT_EQ(PolicyInfo::getInstance()->getRecord()->getCin(), "CIN7");
}
