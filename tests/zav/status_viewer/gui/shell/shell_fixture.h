#pragma once

// A private device root, fresh settings and recorders in place of the engine
// for each test of the shell.
#include "engine/policy/policy_info.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "support/test_support.h"
#include "zavControl/zavcontroller.h"
#include "zav/status_viewer/gui/page_call_recorder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPair>
#include <QWidget>

#include <cstring>
#include <memory>

// Counts the paint events of one widget (a render of the window paints it too).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct SentFrame {
    quint8 type;
    QByteArray payload;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORVA::closeSettingsStore();
        zav::platform::DevicePaths::prepareRoot();  // the folders a device root has
        // A zeroed block, but for the PC package number: 0 would announce a
        // package from a PC, which the ECU page's tick would pick up in the
        // middle of any test that runs longer than a tick.
        std::memset(ZAVController::getStatusBlock(), 0, sizeof(SHARED_STATUS_s));
        ZAVController::getStatusBlock()->pcEcuFileId = kNoPcEcuFileId;
        ZAVController::resetBatteryRing();
        // No policy of an earlier case is in force: a window's start acts on
        // the one in force (one describing its own vehicle names it active).
        PolicyInfo::getInstance()->setRecord(PolicyInfoRecord());
        ShellServices fakes;
        fakes.sendToEngine = [this](quint8 type, const QByteArray& payload) { sent.append({type, payload}); };
        fakes.startEngine = [this] {
            ++engineStarts;
            return 0;
        };
        fakes.stopEngine = [this] { ++engineStops; };
        fakes.batteryLevel = [this] { return batteryLevel; };
        fakes.batteryState = [this] { return batteryState; };
        fakes.internalStorageUsedPercent = [this] { return internalPercent; };
        fakes.sdCardUsedPercent = [this] { return sdPercent; };
        fakes.isEngineStarted = [this] { return engineStartedFlag; };
        fakes.setEngineStarted = [this](bool on) { engineStartedFlag = on; };
        fakes.policyKind = [this] { return policyKind; };
        fakes.setPolicyKind = [this](int kind) { policyKind = kind; };
        fakes.carLogTargets = [this] {
            ++carLogTargetReadings;
            return engineTargets;
        };
        services = std::make_unique<ScopedShellServices>(std::move(fakes));
    }

    void TearDown() override
    {
        services.reset();
        ORVA::closeSettingsStore();
    }

    // Frames sent of one type.
    QList<QByteArray> framesOf(quint8 type) const
    {
        QList<QByteArray> out;
        for (const SentFrame& frame : sent)
            if (frame.type == type)
                out << frame.payload;
        return out;
    }

    static void setActiveVehicle(const QString& value)
    {
        ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::ActiveVehicleInfo, value);
    }

    zav::test::ScopedDeviceRoot root;
    PageCallRecorder pages;  // what the window did to the observed pages
    std::unique_ptr<ScopedShellServices> services;
    QList<SentFrame> sent;
    int engineStarts = 0;
    int engineStops = 0;
    int batteryLevel = 0;
    int batteryState = 0;
    double internalPercent = 10.0;
    double sdPercent = 0.0;
    bool engineStartedFlag = false;
    int policyKind = 2;
    // Where the stand-in engine writes car logs (nowhere, as before it starts).
    CarLogTargets engineTargets;
    int carLogTargetReadings = 0;
};
