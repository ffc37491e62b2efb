#include "orva.h"

#include "deliveruserdata.h"
#include "devctl.h"
#include "viewerlog.h"
#include "platform/device_paths.h"
#include "common/server_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

struct SettingKey {
    const char* name;
    QVariant defaultValue;
};

const QString kGroupOrva = QStringLiteral("ORVA");
const QString kGroupNetwork = QStringLiteral("NETWORK");
const QString kGroupSync = QStringLiteral("SYNC");

const std::vector<SettingKey>& networkKeys()
{
    static const std::vector<SettingKey> keys = {
        {"Ethernet", true},
        {"Wi-Fi", false},
        {"LTE", false},
    };
    return keys;
}

const std::vector<SettingKey>& syncKeys()
{
    static const std::vector<SettingKey> keys = {
        {"ip", QString::fromLatin1(kDefaultCollectionServerAddress)},
        {"port", int(kDefaultCollectionServerPort)},
    };
    return keys;
}

const std::vector<SettingKey>& orvaKeys()
{
    static const std::vector<SettingKey> keys = {
        {"SkipPolicy", false},
        {"RetransData", true},
        {"ScreenTimeout", 3},
        {"ShutdownTimeout", 0},
        {"Storage", 1},
        {"Backlight", 99},
        {"TimeSync", 1},
        {"Language", 0},
        {"ActiveVehicleInfo", QString()},
        {"VehcleInfoData", QString()},
    };
    return keys;
}

// The key table of a group, or null for an unknown group.
const std::vector<SettingKey>* keysOf(const QString& group)
{
    if (group == kGroupOrva)
        return &orvaKeys();
    if (group == kGroupNetwork)
        return &networkKeys();
    if (group == kGroupSync)
        return &syncKeys();
    return nullptr;
}

ORVA* g_instance = nullptr;             // GUI thread only
std::unique_ptr<QSettings> g_settings;  // GUI thread only

// Writes the default of every key the file does not hold yet, in key-table
// order, and flushes. A fresh file gets all fifteen; a partial file keeps
// what it has and gains the defaults of the rest.
void completeWithDefaults(QSettings& settings)
{
    bool added = false;
    for (const QString& group : {kGroupNetwork, kGroupSync, kGroupOrva}) {
        settings.beginGroup(group);
        for (const SettingKey& key : *keysOf(group)) {
            if (!settings.contains(QLatin1String(key.name))) {
                settings.setValue(QLatin1String(key.name), key.defaultValue);
                added = true;
            }
        }
        settings.endGroup();
    }
    if (added)
        settings.sync();
}

// True when the file is plain INI text: UTF-8 without NUL bytes, every line
// empty, a comment, a "[group]" header or a "key=value" pair.
bool looksLikeIni(const QByteArray& content)
{
    if (content.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(content.constData(), content.size(), &state);
    if (state.invalidChars > 0)
        return false;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return false;
            continue;
        }
        if (line.indexOf('=') <= 0)
            return false;
    }
    return true;
}

QSettings& settingsStore()
{
    if (!g_settings) {
        const QString path = ORVA::settingsPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            file.close();
            if (!looksLikeIni(content)) {
                // Keep the unreadable file beside the new one; start from defaults.
                ZLOG() << "settings file has an error, recreated with defaults:" << path;
                QFile::remove(path + QStringLiteral(".bad"));
                QFile::rename(path, path + QStringLiteral(".bad"));
            }
        }
        g_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        g_settings->setIniCodec("UTF-8");
        // Every sync writes a temporary file and renames it over orva.config,
        // so a power cut leaves the old or the new file, never a torn one.
        g_settings->setAtomicSyncRequired(true);
        completeWithDefaults(*g_settings);
    }
    return *g_settings;
}

}  // namespace

ORVA* ORVA::getInstance()
{
    if (!g_instance)
        new ORVA();
    return g_instance;
}

ORVA::ORVA() : QObject(nullptr)
{
    g_instance = this;
    m_deliverUserData = new DeliverUserData(this, commandLinkPort());
    m_deliverUserData->start();
    m_screenOffTimer = new QTimer(this);
    m_screenOffTimer->setObjectName(QStringLiteral("screenOffTimer"));
    connect(m_screenOffTimer, &QTimer::timeout, this, &ORVA::screenOff);
    m_screenOn = false;
    restartScreenOffTimer();
}

QString ORVA::settingsPath()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/orva.config");
}

void ORVA::closeSettingsStore()
{
    g_settings.reset();
}

QVariant ORVA::getSetting(const QString& group, int index)
{
    const std::vector<SettingKey>* keys = keysOf(group);
    if (!keys) {
        ZLOG() << "error get setting";
        return {};
    }
    if (index < 0 || index >= int(keys->size())) {
        ZLOG() << "error get setting: no key" << index << "in group" << group;
        return {};
    }
    QSettings& settings = settingsStore();
    settings.beginGroup(group);
    const QVariant value = settings.value(QLatin1String((*keys)[index].name), QVariant());
    settings.endGroup();
    return value;
}

void ORVA::updateSetting(const QString& group, int index, const QVariant& value)
{
    const std::vector<SettingKey>* keys = keysOf(group);
    if (!keys) {
        ZLOG() << "error update setting";
        return;
    }
    if (index < 0 || index >= int(keys->size())) {
        ZLOG() << "error update setting: no key" << index << "in group" << group;
        return;
    }
    QSettings& settings = settingsStore();
    settings.beginGroup(group);
    settings.setValue(QLatin1String((*keys)[index].name), value);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        ZLOG() << "settings file could not be written:" << settings.fileName();
}

bool ORVA::restartScreenOffTimer()
{
    m_screenOffTimer->stop();
    bool result = true;
    if (!m_screenOn) {
        m_screenOn = true;
        result = false;
    }
    switch (getSetting(kGroupOrva, OrvaKey::ScreenTimeout).toInt()) {
    case 0:
        m_screenOffTimer->start(60000);
        break;
    case 1:
        m_screenOffTimer->start(300000);
        break;
    case 2:
        m_screenOffTimer->start(600000);
        break;
    default:
        break;  // never turns off
    }
    return result;
}

void ORVA::wakeScreen()
{
    beep();
    restartScreenOffTimer();
}

void ORVA::screenOff()
{
    m_screenOn = false;
    m_screenOffTimer->stop();
}

void ORVA::beep()
{
    devCtl_beep();
}

quint8 ORVA::backlightValue(int level, bool on)
{
    if (!on)
        return 255;
    return static_cast<quint8>(std::abs(level - 180));
}

void ORVA::setBacklight(int level, bool on)
{
    devCtl_backlight(backlightValue(level, on));
}

bool ORVA::syncSystemClock()
{
    // Network time is not available to the device: the clock stays as it is.
    return false;
}
