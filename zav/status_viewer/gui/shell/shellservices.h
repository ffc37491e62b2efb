#pragma once

#include "engine/storage/car_log_targets.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// What the shell (main window, top bar, launch and menu pages) asks of the
// services object, the status block and the engine, gathered in one place.
// standardShellServices() binds every entry to the product's own services;
// tests replace entries with ScopedShellServices to feed the shell readings
// (battery, storage use, network) and to catch what it sends to the engine.
struct ShellServices {
    // The command link: one frame of the given type and payload to the engine.
    std::function<void(quint8 type, const QByteArray& payload)> sendToEngine;
    // Loads policy.info into the policy object and announces it
    // (ORVA::policyUpdated). True when the file was read, false when it is
    // missing or broken (the previous policy then stays in force).
    std::function<bool()> loadPolicyInfo;

    std::function<bool()> isSDCardMounted;
    // Where the engine writes car logs now, by its own rule on the policy it
    // holds and the storage mode it was given (FS_carLogTargets).
    std::function<CarLogTargets()> carLogTargets;
    // Used share of the internal storage and of the SD card, in percent.
    std::function<double()> internalStorageUsedPercent;
    std::function<double()> sdCardUsedPercent;
    // Backup battery: level in percent and state byte (3: no secondary battery).
    std::function<int()> batteryLevel;
    std::function<int()> batteryState;

    std::function<QDateTime()> currentDateTime;
    std::function<bool()> isInternetConnected;
    // Interface 0 wired Ethernet, 1 Wi-Fi, 2 LTE.
    std::function<bool(int iface)> isNetConnected;
    std::function<int()> wifiSignalLevel;
    // The LTE modem's signal level as text (the first field of its last reply).
    std::function<QString()> lteSignalLevel;
    std::function<bool()> isOTAUpdateAvailable;

    std::function<int()> policyKind;
    std::function<void(int kind)> setPolicyKind;
    std::function<bool()> isEngineStarted;
    std::function<void(bool started)> setEngineStarted;
    std::function<QString()> serialNumber;
    std::function<void()> increaseBootCount;
    std::function<bool()> syncSystemClock;
    std::function<void(const QString& path)> removeFile;
    // Removes the plain files of the bare SD-card mount folder while no card
    // is mounted (they would be hidden by the next mount).
    std::function<void()> removeStrayMountPointFiles;

    // Starts the logger engine's tasks (once per process) and stops them
    // again, joining every thread after the buffered records are written.
    std::function<int()> startEngine;
    std::function<void()> stopEngine;
};

ShellServices standardShellServices();

// The port the live-data server really listens on; the standard engine start
// points the engine's live-view sender at it (and its command monitor at the
// services' command server).
void setEngineLiveDataPort(quint16 port);
quint16 engineLiveDataPort();
// Whether the standard engine start runs the demo's simulated CAN traffic
// (on unless a desktop run turns it off to measure the engine at rest).
void setEngineDemoTraffic(bool on);
// Registers the engine's two link clients (live-view sender, command
// monitor) with the engine start and points them at the viewer's servers.
// The standard engine start calls it; a program that starts the engine with
// its own options calls it first.
void bindEngineLinks();
// The options of the standard engine start: the demo traffic as set above
// and the storage mode of the settings (engine/core/kelp_task.h).
struct EngineOptions;
EngineOptions standardEngineOptions();

// The services in force (GUI thread only).
ShellServices& shellServices();

// Replaces the services for one scope (tests); entries left empty in the
// replacement keep the standard binding.
class ScopedShellServices {
public:
    explicit ScopedShellServices(ShellServices services);
    ~ScopedShellServices();
    ScopedShellServices(const ScopedShellServices&) = delete;
    ScopedShellServices& operator=(const ScopedShellServices&) = delete;

private:
    ShellServices m_previous;
};
