// The running product's OBD-II rows: the viewer with the real engine on the
// demo vehicle, whose policy runs the CCP/XCP, OBD-II and diagnostic
// applications together, the OBD-II and the diagnostic application asking
// one scripted ECU on channel 2 (engine/measure/scripted_ecus.cpp). A normal
// chart of OBD-II rows runs for a minute: every value the data hub holds for
// a row is one the ECU's model can give. Then the user stops diagnostics on
// the status page, and the OBD-II values keep coming.
#include "datahub/datamanager.h"
#include "datahub/obd2pidtable.h"
#include "running_product_support.h"
#include "gui/shell/ipage.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "links/deliveruserdata.h"
#include "zavControl/zavcontroller.h"
#include "engine/core/kelp_task.h"
#include "engine/monitor/monitor_task.h"
#include "engine/visual/visual_task.h"
#include "platform/device_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using running_product::prepareDemoRoot;
using running_product::ProductLines;
using running_product::quickEngineServices;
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
// coolant 88 + 4 sin, load 30 + 20 sin and throttle 20 + 15 sin, each cut to
// a whole number, and counts its updates; DiagEcu::pidValue answers a PID
// with those (services 01 and 02 alike), and any other PID it supports with
// the one byte PID x 3. No range: the answer holds fewer bytes than the
// row's formula reads, so no value is right.
struct ObdRow {
    int service;
    int pid;
    const char* name;
    std::optional<std::pair<double, double>> range;
};

const ObdRow kRows[] = {
    // 0x0C: rpm x 4 in two bytes, rpm 800 .. 2800.
    {1, 0x0C, "12-Engine RPM", std::make_pair(800.0, 2800.0)},
    // 0x0D: speed, 20 .. 100 km/h.
    {1, 0x0D, "13-Vehicle speed", std::make_pair(20.0, 100.0)},
    // 0x05: coolant + 40, coolant 84 .. 92 C.
    {1, 0x05, "05-Engine coolant temperature", std::make_pair(84.0, 92.0)},
    // 0x10: one byte (0x30); the MAF formula reads two.
    {1, 0x10, "16-MAF air flow rate", std::nullopt},
    // 0x03: one byte, 9; status #2 is byte B.
    {1, 0x03, "03-Fuel system status #1", std::make_pair(9.0, 9.0)},
    {1, 0x03, "03-Fuel system status #2", std::nullopt},
    // 0x15: one byte, 63: 63 / 200 V; the trim is byte B.
    {1, 0x15, "21-Bank 1, Sensor 2: Oxygen sensor voltage", std::make_pair(0.315, 0.315)},
    {1, 0x15, "21-Bank 1, Sensor 2: Short term fuel trim", std::nullopt},
    // 0x04: load x 255 / 100 (a whole number), load 10 .. 50 %: bytes 25 .. 127.
    {1, 0x04, "04-Calculated engine load value", std::make_pair(25 * 100.0 / 255, 127 * 100.0 / 255)},
    // 0x11: throttle x 255 / 100, throttle 5 .. 35 %: bytes 12 .. 89.
    {1, 0x11, "17-Throttle position", std::make_pair(12 * 100.0 / 255, 89 * 100.0 / 255)},
    // 0x0E: one byte, 42: (42 - 128) / 2 degrees.
    {1, 0x0E, "14-Timing advance", std::make_pair(-43.0, -43.0)},
    // 0x0F: one byte, 45: 45 - 40 C.
    {1, 0x0F, "15-Intake air temperature", std::make_pair(5.0, 5.0)},
    // 0x1F and 0x42: the update count in two bytes.
    {1, 0x1F, "31-Run time since engine start", std::make_pair(0.0, 65535.0)},
    {1, 0x42, "66-Control module voltage", std::make_pair(0.0, 65.535)},
    // 0x46: one byte, 210: 210 - 40 C.
    {1, 0x46, "70-Ambient air temperature", std::make_pair(170.0, 170.0)},
    // 0x06: one byte, 18: (18 - 128) x 100 / 128 %.
    {1, 0x06, "06-Short term fuel % trim-Bank 1", std::make_pair(-85.9375, -85.9375)},
    // Service 02 answers the same values after the frame number.
    {2, 0x0C, "12-Engine RPM", std::make_pair(800.0, 2800.0)},
    {2, 0x0D, "13-Vehicle speed", std::make_pair(20.0, 100.0)},
    {2, 0x05, "05-Engine coolant temperature", std::make_pair(84.0, 92.0)},
    {2, 0x10, "16-MAF air flow rate", std::nullopt},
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

// The chart's preset, stored as the one used last, as the preset page
// stores it (each row's name, unit and limits from the PID table): the
// chart opens with it at the start, key = the row's place in kRows.
void storeObdPreset()
{
    QString presetData;
    QString signalInfo;
    for (int key = 0; key < kRowCount; ++key) {
        const ObdRow& row = kRows[key];
        const QString name = QString::fromLatin1(row.name).toHtmlEscaped();
        presetData += QStringLiteral(
                          "<signal type=\"3\" rootName=\"J1979\" manageNum=\"\" key=\"%1\" chNum=\"0\" "
                          "canID=\"%2\" PID=\"%3\" name=\"%4\" conversionIdx=\"0\" FirstPID=\"0\"/>")
                          .arg(key)
                          .arg(row.service)
                          .arg(row.pid)
                          .arg(name);
        const J1979SignalDef* line = tableLine(row.name);
        ASSERT_NE(line, nullptr) << row.name;
        signalInfo += QStringLiteral(
                          "<signal key=\"%1\" signalName=\"%2\" msgName=\"Mode %3\" max=\"%4\" min=\"%5\" "
                          "unit=\"%6\" tabType=\"0\"/>")
                          .arg(key)
                          .arg(name)
                          .arg(row.service)
                          .arg(line->upper)
                          .arg(line->lower)
                          .arg(QString::fromLatin1(line->unit).toHtmlEscaped());
    }
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layoutPresetData>") +
                        QStringLiteral("<presetData dataName=\"OBD\">") + presetData +
                        QStringLiteral("</presetData><layoutData name=\"OBD\"><signalInfo>") + signalInfo +
                        QStringLiteral("</signalInfo></layoutData><lastPreset name=\"OBD\"/></layoutPresetData>\n");
    QFile file(QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/presetLayout.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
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
            const auto& range = kRows[key].range;
            if (!range || value < stored(range->first) || value > stored(range->second)) {
                if (seen.strays++ == 0)
                    seen.firstStray = value;
            }
        }
    }
    const RowSeen& seen(int key) const { return m_seen[key]; }

private:
    RowSeen m_seen[kRowCount];
};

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
        if (row.range)
            EXPECT_GT(seen.readings, 0) << "the ECU answers this row";
    }

    // Diagnostics stopped as the user stops it: the status page's
    // diagnostics button, then Diag Stop in its popup.
    window.changePage(PAGE_STATUS);
    QWidget* status = window.page(PAGE_STATUS);
    auto* diag = status->findChild<QPushButton*>(QStringLiteral("btnDiag"));
    ASSERT_NE(diag, nullptr);
    QTest::mouseClick(diag, Qt::LeftButton);
    auto* stop = status->findChild<QPushButton*>(QStringLiteral("btnDiagStop"));
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isVisible());
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZAVController::isDiagRunning(); }, kEventWaitMs));
    EXPECT_TRUE(ZAVController::isJ1979Running());
    sampler = &afterTheStop;

    // The OBD-II application goes on: the RPM row takes new values, one after
    // another, each one the model can give.
    double last = hub->getReadings().value(kRpmKey, -1);
    int changes = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const double now = hub->getReadings().value(kRpmKey, -1);
            if (now != last) {
                last = now;
                ++changes;
            }
            return changes >= 3;
        },
        kEventWaitMs))
        << "the RPM row changed " << changes << " times after the diagnostic stop";
    sampling.stop();
    for (int key = 0; key < kRowCount; ++key)
        EXPECT_EQ(afterTheStop.seen(key).strays, 0) << kRows[key].name << " after the diagnostic stop";
    EXPECT_TRUE(lines.documented());
}
