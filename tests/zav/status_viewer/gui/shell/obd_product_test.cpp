// The running product's measurement rows: the viewer with the real engine
// on the demo vehicle, whose policy runs the CCP/XCP, OBD-II and diagnostic
// applications together, the OBD-II and the diagnostic application asking
// one scripted ECU on channel 2 (engine/measure/scripted_ecus.cpp).
//   - A normal chart of OBD-II rows runs for a minute: every value the data
//     hub holds for a row is one the ECU's model can give. Then the user
//     stops diagnostics on the status page, and the OBD-II values keep coming.
//   - The user stops and starts each application on the status page: a row
//     holds a value only while its application delivers, and takes values
//     again once it is started again, whatever the others do.
#include "datahub/datamanager.h"
#include "datahub/obd2pidtable.h"
#include "running_product_support.h"
#include "support/demo_measure_files.h"
#include "gui/shell/ipage.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "gui/status/cwpagestatus.h"
#include "gui/status/cwstatuspopup.h"
#include "links/deliveruserdata.h"
#include "zavControl/zavcontroller.h"
#include "engine/core/kelp_task.h"
#include "engine/monitor/monitor_task.h"
#include "engine/visual/visual_task.h"
#include "platform/device_paths.h"
#include "common/app_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using running_product::prepareDemoRoot;
using running_product::ProductLines;
using running_product::quickEngineServices;
using running_product::tap;
using zav::test::kEventWaitMs;

namespace {

// How long the chart runs with both applications: the OBD-II application
// asks for each of its rows once in about four seconds (a request every
// 70 ms over the 9 fixed rows and the 46 PIDs the ECU supports in services
// 01 and 02), so each row is asked some fifteen times, and the diagnostic
// application's answers (its VIN, its trouble codes) follow many of them.
constexpr int kObservedMs = 60000;
// How often the test copies the hub's readings, as a chart thread does
// every 100 ms: often enough to see a value that stood for one request.
constexpr int kSampleMs = 10;

// A row of the chart and the values the ECU's model gives it. The model
// (EngineModel::update) moves rpm 1800 + 1000 sin, speed 60 + 40 sin,
// coolant 88 + 4 sin, load 30 + 20 sin, throttle 20 + 15 sin, intake air
// 25 + 5 sin, ambient air 20 + 2 sin, the short term fuel trim 4 sin (in
// OBD-II's 1/128 steps), the oxygen sensor's 90 + 70 sin (in 5 mV steps),
// each cut to a whole number; the timing advance follows the load (10 +
// load / 5 degrees) and the air flow the rpm (rpm / 150 g/s, in 1/100
// steps); DiagEcu::pidValue answers a PID with those (services 01 and 02
// alike), in as many bytes as the row's formula reads.
struct ObdRow {
    int service;
    int pid;
    const char* name;
    std::pair<double, double> range;
};

const ObdRow kRows[] = {
    // 0x0C: rpm x 4 in two bytes, rpm 800 .. 2800.
    {1, 0x0C, "12-Engine RPM", {800.0, 2800.0}},
    // 0x0D: speed, 20 .. 100 km/h.
    {1, 0x0D, "13-Vehicle speed", {20.0, 100.0}},
    // 0x05: coolant + 40, coolant 84 .. 92 C.
    {1, 0x05, "05-Engine coolant temperature", {84.0, 92.0}},
    // 0x10: rpm x 100 / 150 in two bytes: 533 .. 1866.
    {1, 0x10, "16-MAF air flow rate", {5.33, 18.66}},
    // 0x03: fuel system 1 in closed loop (2), no fuel system 2 (0).
    {1, 0x03, "03-Fuel system status #1", {2.0, 2.0}},
    {1, 0x03, "03-Fuel system status #2", {0.0, 0.0}},
    // 0x15: the sensor 20 .. 160 (/ 200 V), then 128 + trim -4 .. 4.
    {1, 0x15, "21-Bank 1, Sensor 2: Oxygen sensor voltage", {0.1, 0.8}},
    {1, 0x15, "21-Bank 1, Sensor 2: Short term fuel trim", {-4 * 100.0 / 128, 4 * 100.0 / 128}},
    // 0x04: load x 255 / 100 (a whole number), load 10 .. 50 %: bytes 25 .. 127.
    {1, 0x04, "04-Calculated engine load value", {25 * 100.0 / 255, 127 * 100.0 / 255}},
    // 0x11: throttle x 255 / 100, throttle 5 .. 35 %: bytes 12 .. 89.
    {1, 0x11, "17-Throttle position", {12 * 100.0 / 255, 89 * 100.0 / 255}},
    // 0x0E: 128 + 2 x (10 + load / 5), load 10 .. 50: 12 .. 20 degrees.
    {1, 0x0E, "14-Timing advance", {12.0, 20.0}},
    // 0x0F: intake air + 40, intake air 20 .. 30 C.
    {1, 0x0F, "15-Intake air temperature", {20.0, 30.0}},
    // 0x1F: seconds since the ECU's first answer, within the test's run.
    {1, 0x1F, "31-Run time since engine start", {0.0, 600.0}},
    // 0x42: a steady 14,200 mV.
    {1, 0x42, "66-Control module voltage", {14.2, 14.2}},
    // 0x46: ambient air + 40, ambient air 18 .. 22 C.
    {1, 0x46, "70-Ambient air temperature", {18.0, 22.0}},
    // 0x06: 128 + trim, trim -4 .. 4: (A - 128) x 100 / 128 %.
    {1, 0x06, "06-Short term fuel % trim-Bank 1", {-4 * 100.0 / 128, 4 * 100.0 / 128}},
    // Service 02 answers the same values after the frame number.
    {2, 0x0C, "12-Engine RPM", {800.0, 2800.0}},
    {2, 0x0D, "13-Vehicle speed", {20.0, 100.0}},
    {2, 0x05, "05-Engine coolant temperature", {84.0, 92.0}},
    {2, 0x10, "16-MAF air flow rate", {5.33, 18.66}},
};
constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);
// The chart key of the Mode 1 RPM row.
constexpr int kRpmKey = 0;

const J1979SignalDef* tableLine(const char* name)
{
    const J1979SignalDef* lines = j1979SignalDefs();
    for (int i = 0; i < kJ1979SignalCount; ++i) {
        if (std::strcmp(lines[i].name, name) == 0)
            return &lines[i];
    }
    return nullptr;
}

// One row of a stored preset, as the preset page writes it: its signal
// (presetData) and its look (signalInfo).
struct PresetRow {
    QString signal;
    QString info;
};

// An OBD-II row of the chart at key, with its name, unit and limits from
// the PID table.
PresetRow obdPresetRow(int key, const ObdRow& row)
{
    const QString name = QString::fromLatin1(row.name).toHtmlEscaped();
    PresetRow preset;
    preset.signal = QStringLiteral(
                        "<signal type=\"3\" rootName=\"J1979\" manageNum=\"\" key=\"%1\" chNum=\"0\" "
                        "canID=\"%2\" PID=\"%3\" name=\"%4\" conversionIdx=\"0\" FirstPID=\"0\"/>")
                        .arg(key)
                        .arg(row.service)
                        .arg(row.pid)
                        .arg(name);
    const J1979SignalDef* line = tableLine(row.name);
    EXPECT_NE(line, nullptr) << row.name;
    if (line == nullptr)
        return preset;
    preset.info = QStringLiteral(
                      "<signal key=\"%1\" signalName=\"%2\" msgName=\"Mode %3\" max=\"%4\" min=\"%5\" "
                      "unit=\"%6\" tabType=\"0\"/>")
                      .arg(key)
                      .arg(name)
                      .arg(row.service)
                      .arg(line->upper)
                      .arg(line->lower)
                      .arg(QString::fromLatin1(line->unit).toHtmlEscaped());
    return preset;
}

// A CCP or XCP row of the demo's description (its n-th measurement, whose
// conversion is the description's n-th + 1) at key.
PresetRow daqPresetRow(int key, int n)
{
    const zav::test::DemoDaqSignal& signal = zav::test::kDemoDaqSignals[n];
    const QString ecu = QString::fromLatin1(signal.ecu);
    PresetRow preset;
    preset.signal = QStringLiteral(
                        "<signal type=\"%1\" rootName=\"%2\" manageNum=\"KMHDEMO0000000001\" key=\"%3\" "
                        "chNum=\"%4\" canID=\"%5\" PID=\"%6\" name=\"%7\" conversionIdx=\"%8\" FirstPID=\"-1\"/>")
                        .arg(signal.xcp ? 2 : 1)
                        .arg(ecu)
                        .arg(key)
                        .arg(zav::test::kDemoCcpXcpChannel)
                        .arg(signal.canId)
                        .arg(signal.pid)
                        .arg(QLatin1String(signal.name))
                        .arg(n + 1);
    preset.info = QStringLiteral(
                      "<signal key=\"%1\" signalName=\"%2\" msgName=\"%3 ch%4\" max=\"%5\" min=\"%6\" "
                      "unit=\"%7\" tabType=\"0\"/>")
                      .arg(key)
                      .arg(QLatin1String(signal.name))
                      .arg(ecu)
                      .arg(zav::test::kDemoCcpXcpChannel)
                      .arg(signal.upper)
                      .arg(signal.lower)
                      .arg(QString::fromLatin1(signal.unit).toHtmlEscaped());
    return preset;
}

// The chart's preset "OBD", stored as the one used last: the chart opens
// with it at the start.
void storePreset(const QList<PresetRow>& rows)
{
    QString presetData;
    QString signalInfo;
    for (const PresetRow& row : rows) {
        presetData += row.signal;
        signalInfo += row.info;
    }
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layoutPresetData>") +
                        QStringLiteral("<presetData dataName=\"OBD\">") + presetData +
                        QStringLiteral("</presetData><layoutData name=\"OBD\"><signalInfo>") + signalInfo +
                        QStringLiteral("</signalInfo></layoutData><lastPreset name=\"OBD\"/></layoutPresetData>\n");
    QFile file(QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/presetLayout.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
}

// The chart of every row of kRows, key = the row's place there.
void storeObdPreset()
{
    QList<PresetRow> rows;
    for (int key = 0; key < kRowCount; ++key)
        rows << obdPresetRow(key, kRows[key]);
    storePreset(rows);
}

// What the samples saw of each row.
struct RowSeen {
    int readings = 0;  // samples that held a value
    double minimum = 0;
    double maximum = 0;
    int strays = 0;  // samples that held a value the model cannot give
    double firstStray = 0;
};

// The hub stores a value as a single-precision number: a bound is compared
// as that number too.
double stored(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

class RowSampler {
public:
    void sample(const QMap<int, double>& readings)
    {
        for (int key = 0; key < kRowCount; ++key) {
            if (!readings.contains(key))
                continue;
            const double value = readings.value(key);
            RowSeen& seen = m_seen[key];
            seen.minimum = seen.readings == 0 ? value : std::min(seen.minimum, value);
            seen.maximum = seen.readings == 0 ? value : std::max(seen.maximum, value);
            ++seen.readings;
            const std::pair<double, double>& range = kRows[key].range;
            if (value < stored(range.first) || value > stored(range.second)) {
                if (seen.strays++ == 0)
                    seen.firstStray = value;
            }
        }
    }
    const RowSeen& seen(int key) const { return m_seen[key]; }

private:
    RowSeen m_seen[kRowCount];
};

// The status page with its measurement popup open, and taps on its buttons.
class StatusPopupUser {
public:
    explicit StatusPopupUser(MainWindow* window) : m_window(window) {}

    void open()
    {
        m_window->changePage(PAGE_STATUS);
        m_status = qobject_cast<CWPageStatus*>(m_window->page(PAGE_STATUS));
        ASSERT_NE(m_status, nullptr);
        m_popup = m_status->statusPopup();
        if (!m_popup->isVisible()) {
            ASSERT_NO_FATAL_FAILURE(tap(m_window, m_status->findChild<QPushButton*>(QStringLiteral("btnDiag"))));
        }
        ASSERT_TRUE(m_popup->isVisible());
    }
    // Taps the named button once the application's last request is over.
    void press(CWStatusPopup::App app, const char* button)
    {
        SCOPED_TRACE(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_popup->isBusy(app); }, kEventWaitMs));
        ASSERT_NO_FATAL_FAILURE(tap(m_window, m_popup->findChild<QPushButton*>(QLatin1String(button))));
    }

private:
    MainWindow* m_window;
    CWPageStatus* m_status = nullptr;
    CWStatusPopup* m_popup = nullptr;
};

// Waits until the rows' values changed `times` times in all (new values
// arrive).
::testing::AssertionResult rowsTakeNewValues(DataManager* hub, const QList<int>& keys, int times)
{
    QMap<int, double> last = hub->getReadings();
    int changes = 0;
    const bool came = QTest::qWaitFor(
        [&] {
            const QMap<int, double> now = hub->getReadings();
            for (int key : keys)
                if (now.contains(key) && now.value(key) != last.value(key, now.value(key) - 1))
                    ++changes;
            last = now;
            return changes >= times;
        },
        kEventWaitMs);
    if (came)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the rows changed " << changes << " times";
}

}  // namespace

TEST(RunningProductObd, ObdRowsHoldOnlyTheEcusValuesAndKeepComingAfterTheDiagnosticStop)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ASSERT_NO_FATAL_FAILURE(storeObdPreset());
    ProductLines lines;
    ScopedShellServices scoped(quickEngineServices());
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ASSERT_TRUE(engine_running());
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return visual_connected() && MonitorTask_connected() && ORVA::getInstance()->commandLink()->isConnected();
        },
        kEventWaitMs));
    DataManager* hub = DataManager::getInstance();
    ASSERT_EQ(hub->chart(ChartKind::Normal).getPresetName(), QStringLiteral("OBD"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZAVController::isJ1979Running() && ZAVController::isDiagRunning(); },
                                kEventWaitMs));

    RowSampler withDiagnostics;
    RowSampler afterTheStop;
    RowSampler* sampler = &withDiagnostics;
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, [&] { sampler->sample(hub->getReadings()); });
    sampling.start(kSampleMs);
    QTest::qWait(kObservedMs);

    for (int key = 0; key < kRowCount; ++key) {
        const ObdRow& row = kRows[key];
        const RowSeen& seen = withDiagnostics.seen(key);
        SCOPED_TRACE(QStringLiteral("Mode %1 %2").arg(row.service).arg(QLatin1String(row.name)).toStdString());
        std::printf("[ figure ] Mode %d %s: %d samples with a value, %g .. %g, %d not the ECU's\n", row.service,
                    row.name, seen.readings, seen.minimum, seen.maximum, seen.strays);
        EXPECT_EQ(seen.strays, 0) << "first " << seen.firstStray << ", seen " << seen.minimum << " .. " << seen.maximum
                                  << " in " << seen.readings << " samples";
        EXPECT_GT(seen.readings, 0) << "the ECU answers this row";
    }

    // Diagnostics stopped as the user stops it: the status page's
    // diagnostics button, then Diag Stop in its popup.
    StatusPopupUser user(&window);
    ASSERT_NO_FATAL_FAILURE(user.open());
    ASSERT_NO_FATAL_FAILURE(user.press(CWStatusPopup::AppDiag, "btnDiagStop"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZAVController::isDiagRunning(); }, kEventWaitMs));
    EXPECT_TRUE(ZAVController::isJ1979Running());
    sampler = &afterTheStop;

    // The OBD-II application goes on: the RPM row takes new values, one after
    // another, each one the model can give.
    EXPECT_TRUE(rowsTakeNewValues(hub, {kRpmKey}, 3)) << "after the diagnostic stop";
    sampling.stop();
    for (int key = 0; key < kRowCount; ++key)
        EXPECT_EQ(afterTheStop.seen(key).strays, 0) << kRows[key].name << " after the diagnostic stop";
    EXPECT_TRUE(lines.documented());
}

namespace {

// A row of the stopping chart: its application and the chart key.
struct AppRow {
    CWStatusPopup::App app;
    int key;
};

// The stopping chart: three OBD-II rows (keys 0..2: RPM, vehicle speed and
// coolant, the first rows of kRows) and the demo's four CCP/XCP rows (keys
// 3..6).
const AppRow kAppRows[] = {
    {CWStatusPopup::AppJ1979, 0}, {CWStatusPopup::AppJ1979, 1}, {CWStatusPopup::AppJ1979, 2},
    {CWStatusPopup::AppCcp, 3},   {CWStatusPopup::AppCcp, 4},   {CWStatusPopup::AppCcp, 5},
    {CWStatusPopup::AppCcp, 6},
};
constexpr int kFirstDaqKey = 3;

QList<int> rowsOf(CWStatusPopup::App app)
{
    QList<int> keys;
    for (const AppRow& row : kAppRows)
        if (row.app == app)
            keys << row.key;
    return keys;
}

void storeStoppingPreset()
{
    QList<PresetRow> rows;
    for (const AppRow& row : kAppRows)
        rows << (row.app == CWStatusPopup::AppJ1979 ? obdPresetRow(row.key, kRows[row.key])
                                                    : daqPresetRow(row.key, row.key - kFirstDaqKey));
    storePreset(rows);
}

// Whether every row of the application holds a value (held) or none does.
bool rowsHoldValues(const QMap<int, double>& readings, CWStatusPopup::App app, bool held)
{
    for (const AppRow& row : kAppRows)
        if (row.app == app && readings.contains(row.key) != held)
            return false;
    return true;
}

}  // namespace

TEST(RunningProductObd, EachApplicationsRowsFollowItsStopsAndStarts)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    ASSERT_NO_FATAL_FAILURE(storeStoppingPreset());
    ProductLines lines;
    ScopedShellServices scoped(quickEngineServices());
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ASSERT_TRUE(engine_running());
    DataManager* hub = DataManager::getInstance();
    // The log engine's ignition watch starts the applications again a second
    // after their first start: the user's taps come after that.
    const auto startedTwice = [&](const char* entry) {
        return lines.engineCount(QStringLiteral("==== %1() start ====").arg(QLatin1String(entry))) >= 2;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return startedTwice("mxfEventEntry_VUT_DIAG") && startedTwice("mxfEventEntry_VUT_J1979") &&
                   startedTwice("mxfEventEntry_VUT_CCP") && ZAVController::getJ1979State() == APP_STATE_OPERATING &&
                   ZAVController::getDiagState() == APP_STATE_OPERATING &&
                   ZAVController::getCcpState() == APP_STATE_ACQUISITION;
        },
        kEventWaitMs));
    ASSERT_TRUE(rowsTakeNewValues(hub, rowsOf(CWStatusPopup::AppJ1979), 2));
    ASSERT_TRUE(rowsTakeNewValues(hub, rowsOf(CWStatusPopup::AppCcp), 2));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowsHoldValues(hub->getReadings(), CWStatusPopup::AppCcp, true); }, kEventWaitMs));

    StatusPopupUser user(&window);
    ASSERT_NO_FATAL_FAILURE(user.open());

    // J1979 stopped: its rows go to no value and stay so.
    ASSERT_NO_FATAL_FAILURE(user.press(CWStatusPopup::AppJ1979, "btnJ1979Stop"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZAVController::getJ1979State() == APP_STATE_STOP; }, kEventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsHoldValues(hub->getReadings(), CWStatusPopup::AppJ1979, false); },
                                kEventWaitMs))
        << "the OBD-II rows keep a value after the J1979 stop";
    QTest::qWait(2000);
    EXPECT_TRUE(rowsHoldValues(hub->getReadings(), CWStatusPopup::AppJ1979, false));
    EXPECT_TRUE(rowsHoldValues(hub->getReadings(), CWStatusPopup::AppCcp, true)) << "CCP/XCP runs on";

    // J1979 started again beside the running diagnostics: values again.
    ASSERT_NO_FATAL_FAILURE(user.press(CWStatusPopup::AppJ1979, "btnJ1979Start"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZAVController::getJ1979State() == APP_STATE_OPERATING; }, kEventWaitMs));
    EXPECT_TRUE(ZAVController::isDiagRunning());
    EXPECT_TRUE(rowsTakeNewValues(hub, rowsOf(CWStatusPopup::AppJ1979), 3)) << "after the J1979 start";
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsHoldValues(hub->getReadings(), CWStatusPopup::AppJ1979, true); },
                                kEventWaitMs));

    // Diagnostics stopped and started: the OBD-II values keep coming.
    ASSERT_NO_FATAL_FAILURE(user.press(CWStatusPopup::AppDiag, "btnDiagStop"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZAVController::getDiagState() == APP_STATE_STOP; }, kEventWaitMs));
    EXPECT_TRUE(rowsTakeNewValues(hub, rowsOf(CWStatusPopup::AppJ1979), 3)) << "after the diagnostic stop";
    ASSERT_NO_FATAL_FAILURE(user.press(CWStatusPopup::AppDiag, "btnDiagStart"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZAVController::getDiagState() == APP_STATE_OPERATING; }, kEventWaitMs));
    EXPECT_TRUE(rowsTakeNewValues(hub, rowsOf(CWStatusPopup::AppJ1979), 3)) << "after the diagnostic start";

    // CCP/XCP stopped: its rows go to no value, the OBD-II rows go on; started
    // again, its rows take values again.
    ASSERT_NO_FATAL_FAILURE(user.press(CWStatusPopup::AppCcp, "btnCCPStop"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZAVController::getCcpState() == APP_STATE_STOP; }, kEventWaitMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowsHoldValues(hub->getReadings(), CWStatusPopup::AppCcp, false); }, kEventWaitMs))
        << "the CCP/XCP rows keep a value after the CCP/XCP stop";
    EXPECT_TRUE(rowsTakeNewValues(hub, rowsOf(CWStatusPopup::AppJ1979), 2)) << "after the CCP/XCP stop";
    EXPECT_TRUE(rowsHoldValues(hub->getReadings(), CWStatusPopup::AppCcp, false));
    ASSERT_NO_FATAL_FAILURE(user.press(CWStatusPopup::AppCcp, "btnCCPStart"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZAVController::getCcpState() == APP_STATE_ACQUISITION; }, kEventWaitMs));
    EXPECT_TRUE(rowsTakeNewValues(hub, rowsOf(CWStatusPopup::AppCcp), 3)) << "after the CCP/XCP start";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowsHoldValues(hub->getReadings(), CWStatusPopup::AppCcp, true); }, kEventWaitMs));
    EXPECT_TRUE(lines.documented());
}
