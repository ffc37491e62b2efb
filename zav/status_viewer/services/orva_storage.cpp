// Storage services and the process-wide state the pages share.
//
// Deletion works on file descriptors (openat/unlinkat with O_NOFOLLOW), so
// a recursive delete never follows a symbolic link and never leaves the
// folder it was given, even when the tree changes while it runs. Device
// commands (umount, reboot) go through the platform's CommandRunner with an
// argument list; every device path goes through DevicePaths.
#include "orva.h"

#include "common/storage_mode.h"
#include "lte/ltemanager.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "sdcard.h"
#include "viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kUnmountAttempts = 30;
constexpr int kUnmountPauseMs = 20;
constexpr int kMaxTreeDepth = 256;
constexpr int kRecordFileNameBytes = 38;  // 37 characters and the terminator

// The engine's data files in the home folder.
const char* const kEngineDataFiles[] = {"ccp.dat", "j1979.dat", "diag.dat", "ccpEvent.evt", "ccpEvent.xml"};
// User data: files, then folders, in the home folder.
const char* const kUserDataFiles[] = {"orva.config", "vehicleInfo.xml", "policy.info", "presetLayout.xml",
                                      "rootCount.txt"};
const char* const kUserDataFolders[] = {"wav_tmp", "data", "alive_ack_temp"};

QString homeDir()
{
    return QString::fromStdString(zav::platform::DevicePaths::map(zav::platform::kHomeDir));
}

// Shared state (GUI thread only).
struct SharedState {
    int wifiSignalLevel = 0;
    int ethStatus = kNetStatusOff;
    bool netConnected[3] = {false, false, false};
    QString wifiInterface;
    bool internetConnected = false;
    bool engineStarted = false;
    bool cardWanted = false;
    bool j1979ListShown = true;
    bool otaUpdateAvailable = false;
    int recordFileCount = 0;
    quint64 recordFileSize = 0;
    int recordFileNumber = 0;
};

SharedState& state()
{
    static SharedState shared;
    return shared;
}

LTEManager* g_lteManager = nullptr;  // GUI thread; lives for the process

// Removes everything inside the open folder dirFd. Directories first, then
// the rest; the first failure stops with false.
bool removeContents(int dirFd, int depth)
{
    if (depth > kMaxTreeDepth)
        return false;
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    std::vector<std::pair<bool, std::string>> entries;  // (is a directory, name)
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status;
        if (::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            ::closedir(dir);
            return false;
        }
        entries.emplace_back(S_ISDIR(status.st_mode), name);
    }
    ::closedir(dir);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first && !b.first; });
    for (const auto& [isDir, name] : entries) {
        if (isDir) {
            const int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                return false;
            const bool emptied = removeContents(child, depth + 1);
            ::close(child);
            if (!emptied || ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                return false;
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            return false;
        }
    }
    return true;
}

// After an unmount the mount point is never emptied: on the device it then
// holds only what was written there without a card, on the desktop it may
// still be the card (its marker gone), and either way it is not this
// program's to throw away. On the desktop an unmarked card goes back to the
// card's place; the mount-point folder itself goes only when it is empty.
void releaseMountPoint(const QString& mount)
{
    if (!zav::platform::DevicePaths::isDevice() &&
        sdcard::standIn::returnUnmarkedCard() == sdcard::standIn::MountPointState::Left)
        return;  // told by the stand-in
    const QFileInfo folder(mount);
    if (folder.isSymLink() || !folder.isDir())
        return;
    if (::rmdir(QFile::encodeName(mount).constData()) == 0 || errno == ENOENT)
        return;
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    ZLOG() << QStringLiteral("unmount: %1 stays (%2)").arg(mount, why);
}

}  // namespace

// ---------------------------------------------------------------------------
// SD card

bool ORVA::isSDCardMounted()
{
    return sdcard::isMounted();
}

bool ORVA::hasImageDir()
{
    return QFileInfo::exists(QString::fromStdString(zav::platform::DevicePaths::map("/image")));
}

bool ORVA::hasSDCard()
{
    return isSDCardMounted() || hasImageDir() || QFileInfo::exists(sdcard::standIn::cardFolder());
}

bool ORVA::mountSDCard()
{
    ZLOG() << "sd card mount..";
    const QString mount = sdcard::mountPoint();
    if (isSDCardMounted())
        return true;
    QDir().mkpath(mount);
    const zav::platform::CommandResult result = zav::platform::CommandRunner::instance().run(
        "/bin/mount", {"-t", "vfat", sdcard::cardDevice().toStdString(), mount.toStdString()});
    if (result.ok() && !zav::platform::DevicePaths::isDevice())
        sdcard::standIn::insert();  // what mount does to the simulated card
    const bool mounted = isSDCardMounted();
    ZLOG() << (mounted ? QStringLiteral("mount succeed : %1") : QStringLiteral("mount failed : %1")).arg(mount);
    return mounted;
}

void ORVA::lookAtCardAtLaunch(bool cardIn)
{
    state().cardWanted = cardIn && getSetting(OrvaKey::kGroupOrva, OrvaKey::Storage).toInt() == kStorageModeAlsoCard;
    if (state().cardWanted)
        ZLOG() << "the SD card is in at the launch and the storage setting names it: it gets every record from now on";
}

void ORVA::setCardWanted(bool wanted)
{
    state().cardWanted = wanted;
}

bool ORVA::isCardWanted()
{
    return state().cardWanted;
}

bool ORVA::unmountSDCard()
{
    const QString mount = sdcard::mountPoint();
    for (int attempt = 0; attempt < kUnmountAttempts; ++attempt) {
        const zav::platform::CommandResult result = zav::platform::CommandRunner::instance().run(
            "/bin/umount", {"-l", mount.toStdString()});
        bool unmounted = false;
        if (result.ok()) {
            if (!zav::platform::DevicePaths::isDevice())
                sdcard::standIn::eject();  // what umount does to the simulated card
            unmounted = !isSDCardMounted();
            if (unmounted) {
                ZLOG() << QStringLiteral("unmount succeed : %1").arg(mount);
                releaseMountPoint(mount);
            } else {
                ZLOG() << "umount reported success but the card is still mounted:" << mount;
            }
        }
        QThread::msleep(kUnmountPauseMs);
        if (unmounted)
            return true;
    }
    ZLOG() << QStringLiteral("unmount failed : %1").arg(mount);
    return false;
}

bool ORVA::removeStrayMountPointFiles()
{
    const QString mount = sdcard::mountPoint();
    if (isSDCardMounted())
        return true;
    // On the desktop files without the marker may still be the card: they
    // go back to the card's place (or stay), none is removed.
    if (!zav::platform::DevicePaths::isDevice())
        return sdcard::standIn::returnUnmarkedCard() != sdcard::standIn::MountPointState::Left;
    // On the device only a folder that nothing is mounted on holds stray
    // files: asked of the folder too, as a mount table that cannot be read
    // says "not mounted".
    if (!sdcard::isUnmountedFolder(mount))
        return true;
    bool ok = true;
    const QDir dir(mount);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        // Checked again before every file: a card mounted meanwhile is left alone.
        if (isSDCardMounted() || !sdcard::isUnmountedFolder(mount))
            return ok;
        ok = QFile::remove(dir.filePath(name)) && ok;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Deletion

void ORVA::removeFile(const QString& path)
{
    ZLOG() << "remove file : " << path;
    if (!QFile::remove(path))
        ZLOG() << "ORVA::removeFile"
               << "remove file failed";
}

bool ORVA::removeDirRecursively(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat status;
        if (::lstat(local.constData(), &status) != 0)
            return errno == ENOENT;  // nothing there: nothing to do
        if (S_ISLNK(status.st_mode))
            return ::unlink(local.constData()) == 0;  // the link goes, never what it points to
        return true;                                  // not a folder
    }
    const bool emptied = removeContents(fd, 0);
    ::close(fd);
    return emptied && ::rmdir(local.constData()) == 0;
}

bool ORVA::clearDir(const QString& path)
{
    const QDir dir(path);
    if (!dir.exists())
        return false;
    for (const QString& name : dir.entryList({QStringLiteral("*.*")}, QDir::Files))
        QFile::remove(dir.filePath(name));  // a link is removed as a link
    return true;
}

void ORVA::removeEngineDataFiles()
{
    const QString home = homeDir();
    const QDir dir(home);
    for (const QString& name : dir.entryList({QStringLiteral("can_*.dat")}, QDir::Files))
        removeFile(home + QLatin1Char('/') + name);
    for (const char* name : kEngineDataFiles)
        removeFile(home + QLatin1Char('/') + QLatin1String(name));
}

QString ORVA::recordTempDir()
{
    return homeDir() + QStringLiteral("/wav_tmp");
}

void ORVA::userDataReset()
{
    ZLOG() << "userDataReset Start";
    const QString calibration = qEnvironmentVariable("TSLIB_CALIBFILE");
    if (!calibration.isEmpty())
        removeFile(QString::fromStdString(zav::platform::DevicePaths::map(calibration.toStdString())));
    removeEngineDataFiles();
    const QString home = homeDir();
    for (const char* name : kUserDataFiles)
        removeFile(home + QLatin1Char('/') + QLatin1String(name));
    for (const char* name : kUserDataFolders)
        removeDirRecursively(home + QLatin1Char('/') + QLatin1String(name));
    closeSettingsStore();  // orva.config is gone; the next access starts from the defaults
    if (!zav::platform::CommandRunner::instance().run("reboot", {}).ok())
        ZLOG() << QStringLiteral("%1 : reboot failed").arg(QStringLiteral("ORVA::userDataReset"));
}

// ---------------------------------------------------------------------------
// Signals to the main window and small helpers

void ORVA::setLoadingState(bool on, const QString& msg)
{
    emit loadingStateChange(on, msg);
}

void ORVA::showToast(const QString& text, int intervalT)
{
    emit showPopupToast(text, intervalT);
}

int ORVA::getRecordFileName(char* buffer, bool trigger)
{
    if (!buffer)
        return 0;
    const int written = std::snprintf(buffer, kRecordFileNameBytes, "windows_sound_%d_%s.%s",
                                      state().recordFileNumber++, trigger ? "TRIGGER" : "SOUND",
                                      trigger ? "trg" : "wav");
    return std::min(written, kRecordFileNameBytes - 1);
}

QString ORVA::stripExtension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void ORVA::convByteArrToCharArr(QByteArray* source, char* destination, int capacity)
{
    if (!source || !destination)
        return;
    if (source->size() > capacity) {
        ZLOG() << "convByteArrToCharArr faild";
        return;
    }
    std::memcpy(destination, source->constData(), std::size_t(source->size()));
}

QDateTime ORVA::currentDateTime()
{
    return QDateTime::currentDateTime();
}

qint64 ORVA::getTickCount()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LTEManager* ORVA::getLTEManager()
{
    if (!g_lteManager)
        g_lteManager = new LTEManager(nullptr);
    return g_lteManager;
}

quint8 ORVA::getBatteryState()
{
    return ZAVController::getBackupBatteryState();
}

quint16 ORVA::getBatteryLevel()
{
    return ZAVController::getBackupBatteryLevel();
}

// ---------------------------------------------------------------------------
// Shared state

int ORVA::getWifiSignalLevel()
{
    return state().wifiSignalLevel;
}

void ORVA::setWifiSignalLevel(int level)
{
    state().wifiSignalLevel = qBound(0, level, 3);
}

void ORVA::setEthStatus(int status)
{
    state().ethStatus = status;
}

int ORVA::getEthStatus()
{
    return state().ethStatus;
}

void ORVA::setNetConnected(int iface, bool connected)
{
    if (iface >= 0 && iface < 3)
        state().netConnected[iface] = connected;
    else
        ZLOG() << "no network interface" << iface;
}

bool ORVA::isNetConnected(int iface)
{
    return iface >= 0 && iface < 3 && state().netConnected[iface];
}
void ORVA::setWifiInterface(const QString& name)
{
    state().wifiInterface = name;
}
QString ORVA::getWifiInterface()
{
    return state().wifiInterface;
}
void ORVA::setInternetConnected(bool connected)
{
    state().internetConnected = connected;
}
bool ORVA::isInternetConnected()
{
    return state().internetConnected;
}
void ORVA::setEngineStarted(bool started)
{
    state().engineStarted = started;
}
bool ORVA::isEngineStarted()
{
    return state().engineStarted;
}
void ORVA::setJ1979ListShown(bool shown)
{
    state().j1979ListShown = shown;
}
bool ORVA::isJ1979ListShown()
{
    return state().j1979ListShown;
}
void ORVA::setOTAUpdateAvailable(bool available)
{
    state().otaUpdateAvailable = available;
}
bool ORVA::isOTAUpdateAvailable()
{
    return state().otaUpdateAvailable;
}
int ORVA::increaseRecordFileCount()
{
    return ++state().recordFileCount;
}
int ORVA::getRecordFileCount()
{
    return state().recordFileCount;
}
quint64 ORVA::addRecordFileSize(quint64 size)
{
    return state().recordFileSize += size;
}
quint64 ORVA::getRecordFileSize()
{
    return state().recordFileSize;
}
