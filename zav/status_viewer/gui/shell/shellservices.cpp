/*
 * Binds every shell service entry to the product's services object, engine tasks and storage
 * queries, and keeps the set in force in one function-local static. shellServices() hands out that
 * set. ScopedShellServices swaps in a merged set for a scope and puts the earlier one back when it
 * is destroyed. The engine start reads two globals, the live-data port and the demo-traffic
 * switch, at the moment it runs, so the setters only affect starts made after they are called.
 */
#include "gui/shell/shellservices.h"

#include "services/appdir.h"
#include "services/orva.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"
#include "links/deliveruserdata.h"
#include "engine/core/kelp_task.h"
#include "engine/monitor/monitor_task.h"
#include "engine/visual/visual_task.h"
#include "common/server_defaults.h"
#include "lte/ltemanager.h"
#include "platform/device_paths.h"

#include <QStorageInfo>

namespace {

// Used share of the file system holding path, in percent; 0 when unknown.
double usedPercent(const QString& path)
{
    // An invalid storage or a zero total returns 0 rather than dividing by zero; e.g. 1000 bytes
    // total with 250 available gives 750 * 100 / 1000 = 75.
    const QStorageInfo storage(path);
    if (!storage.isValid() || storage.bytesTotal() <= 0)
        return 0.0;
    const double used = double(storage.bytesTotal() - storage.bytesAvailable());
    return used * 100.0 / double(storage.bytesTotal());
}

// Holds kLiveDataLinkPort until setEngineLiveDataPort() changes it; bindEngineLinks() reads it
// when the engine starts.
quint16 g_liveDataPort = kLiveDataLinkPort;  // GUI thread only
bool g_demoTraffic = true;                   // GUI thread only

// Handed to the engine as requestStop, so one stop call from the engine reaches both link tasks.
void stopEngineLinks()
{
    visual_requestStop();
    MonitorTask_requestStop();
}

}  // namespace

void bindEngineLinks()
{
    EngineLinkTasks links;
    links.visualMainTask = VisualMainTask;
    links.monitorTask = MonitorTask;
    links.requestStop = stopEngineLinks;
    // The tasks are registered before their stop requests are cleared and their ports are set; the
    // command monitor takes the port the command server reports through serverPort().
    engine_setLinkTasks(links);
    visual_clearStop();
    MonitorTask_clearStop();
    visual_setPort(g_liveDataPort);
    MonitorTask_setPort(ORVA::getInstance()->commandLink()->serverPort());
}

namespace {

ShellServices& current()
{
    // Built from the standard binding on first use; every later call, including those from
    // ScopedShellServices, works on this same object.
    static ShellServices services = standardShellServices();
    return services;
}

}  // namespace

ShellServices standardShellServices()
{
    ShellServices s;
    s.sendToEngine = [](quint8 type, const QByteArray& payload) {
        // The length goes to sendToZav as a quint16, so a payload over 65535 bytes is logged and
        // dropped instead of being cut short.
        if (payload.size() > 0xFFFF) {
            ZLOG() << "command frame type" << type << "too long:" << payload.size() << "bytes";
            return;
        }
        ORVA::getInstance()->sendToZav(type, payload.constData(), quint16(payload.size()));
    };
    s.loadPolicyInfo = [] {
        // The services answer "not applied" (true) for a missing or broken
        // file; the shell wants to know whether the file was read.
        ORVA* orva = ORVA::getInstance();
        const bool notApplied = orva->loadPolicyInfo();
        // True only when the services report the policy as applied and the last load succeeded.
        return !notApplied && orva->lastPolicyLoadSucceeded();
    };
    s.isSDCardMounted = [] { return ORVA::isSDCardMounted(); };
    s.carLogTargets = [] { return FS_carLogTargets(); };
    s.internalStorageUsedPercent = [] { return usedPercent(zav::viewer::appDir()); };
    s.sdCardUsedPercent = [] {
        // With no card mounted this reads 0 percent and never queries the mount path.
        if (!ORVA::isSDCardMounted())
            return 0.0;
        return usedPercent(QString::fromStdString(zav::platform::DevicePaths::map(zav::platform::kSdCardMount)));
    };
    s.batteryLevel = [] { return int(ORVA::getBatteryLevel()); };
    s.batteryState = [] { return int(ORVA::getBatteryState()); };
    s.currentDateTime = [] { return ORVA::currentDateTime(); };
    s.isInternetConnected = [] { return ORVA::isInternetConnected(); };
    s.isNetConnected = [](int iface) { return ORVA::isNetConnected(iface); };
    s.wifiSignalLevel = [] { return ORVA::getWifiSignalLevel(); };
    s.lteSignalLevel = [] { return ORVA::getLTEManager()->getSignalLevel(); };
    s.isOTAUpdateAvailable = [] { return ORVA::isOTAUpdateAvailable(); };
    s.policyKind = [] { return ORVA::getPolicyKind(); };
    s.setPolicyKind = [](int kind) { ORVA::setPolicyKind(kind); };
    s.isEngineStarted = [] { return ORVA::isEngineStarted(); };
    s.setEngineStarted = [](bool started) { ORVA::setEngineStarted(started); };
    s.serialNumber = [] { return ORVA::getSerialNumber(); };
    s.increaseBootCount = [] { ORVA::increaseBootCount(); };
    s.syncSystemClock = [] { return ORVA::syncSystemClock(); };
    s.removeFile = [](const QString& path) { ORVA::removeFile(path); };
    s.removeStrayMountPointFiles = [] { ORVA::removeStrayMountPointFiles(); };
    s.startEngine = [] {
        // The links are bound on every start, so the port settings current at that moment apply to
        // it.
        bindEngineLinks();
        return engine_startWith(standardEngineOptions());
    };
    s.stopEngine = [] { engine_stop(); };
    return s;
}

void setEngineLiveDataPort(quint16 port)
{
    g_liveDataPort = port;
}

void setEngineDemoTraffic(bool on)
{
    g_demoTraffic = on;
}

quint16 engineLiveDataPort()
{
    return g_liveDataPort;
}

EngineOptions standardEngineOptions()
{
    EngineOptions options;
    options.startCanSim = g_demoTraffic;
    // The storage mode the settings hold: in force before the command link
    // delivers it, and with a card in at the start, the card is wanted from
    // the start.
    options.storageMode = ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::Storage).toInt();
    // A card the user has wanted since the launch stays wanted though a pull
    // took it before this start.
    options.cardWanted = ORVA::isCardWanted();
    return options;
}

ShellServices& shellServices()
{
    return current();
}

// m_previous copies the set that was in force before the swap.
ScopedShellServices::ScopedShellServices(ShellServices services) : m_previous(current())
{
    // The merge starts from the standard binding, not from the set in force, so in nested scopes
    // an entry the inner replacement leaves empty falls back to the standard one rather than the
    // outer scope's.
    ShellServices merged = standardShellServices();
    auto take = [](auto& into, auto& from) {
        // Only non-empty replacements move in; an empty std::function counts as not given.
        if (from)
            into = std::move(from);
    };
    take(merged.sendToEngine, services.sendToEngine);
    take(merged.loadPolicyInfo, services.loadPolicyInfo);
    take(merged.isSDCardMounted, services.isSDCardMounted);
    take(merged.carLogTargets, services.carLogTargets);
    take(merged.internalStorageUsedPercent, services.internalStorageUsedPercent);
    take(merged.sdCardUsedPercent, services.sdCardUsedPercent);
    take(merged.batteryLevel, services.batteryLevel);
    take(merged.batteryState, services.batteryState);
    take(merged.currentDateTime, services.currentDateTime);
    take(merged.isInternetConnected, services.isInternetConnected);
    take(merged.isNetConnected, services.isNetConnected);
    take(merged.wifiSignalLevel, services.wifiSignalLevel);
    take(merged.lteSignalLevel, services.lteSignalLevel);
    take(merged.isOTAUpdateAvailable, services.isOTAUpdateAvailable);
    take(merged.policyKind, services.policyKind);
    take(merged.setPolicyKind, services.setPolicyKind);
    take(merged.isEngineStarted, services.isEngineStarted);
    take(merged.setEngineStarted, services.setEngineStarted);
    take(merged.serialNumber, services.serialNumber);
    take(merged.increaseBootCount, services.increaseBootCount);
    take(merged.syncSystemClock, services.syncSystemClock);
    take(merged.removeFile, services.removeFile);
    take(merged.removeStrayMountPointFiles, services.removeStrayMountPointFiles);
    take(merged.startEngine, services.startEngine);
    take(merged.stopEngine, services.stopEngine);
    current() = std::move(merged);
}

ScopedShellServices::~ScopedShellServices()
{
    // Restores the set saved at construction, so scopes must end in the reverse order of their
    // creation for the outermost one to leave the standard set in force.
    current() = std::move(m_previous);
}
