#include "orva.h"

#include "services/damagedfile.h"

#include "links/deliveruserdata.h"
#include "devctl.h"
#include "viewerlog.h"
#include "platform/device_paths.h"
#include "common/server_defaults.h"
#include "common/storage_mode.h"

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

// Secrets: the file holds them only when someone sets them; the readers
// fall back to their own defaults (the SEED file key: SeedCrypto).
const std::vector<SettingKey>& securityKeys()
{
    static const std::vector<SettingKey> keys = {
        {"SeedKey", QVariant()},
    };
    return keys;
}

// The storage mode of a file without one: the server and the SD card (a
// start without a card turns it to the server alone).
constexpr int kDefaultStorageMode = kStorageModeAlsoCard;

const std::vector<SettingKey>& orvaKeys()
{
    static const std::vector<SettingKey> keys = {
        {"SkipPolicy", false},
        {"RetransData", true},
        {"ScreenTimeout", 3},
        {"ShutdownTimeout", 0},
        {"Storage", kDefaultStorageMode},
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
    if (group == OrvaKey::kGroupOrva)
        return &orvaKeys();
    if (group == OrvaKey::kGroupNetwork)
        return &networkKeys();
    if (group == OrvaKey::kGroupSync)
        return &syncKeys();
    if (group == OrvaKey::kGroupSecurity)
        return &securityKeys();
    return nullptr;
}

ORVA* g_instance = nullptr;             // GUI thread only
std::unique_ptr<QSettings> g_settings;  // GUI thread only
ORVA::SettingsDamage g_settingsDamage;  // GUI thread only; found since it was last reported to the user

// Writes the default of every key the file does not hold yet, in key-table
// order, and flushes. A fresh file gets all fifteen; a partial file keeps
// what it has and gains the defaults of the rest.
void completeWithDefaults(QSettings& settings)
{
    bool added = false;
    for (const char* name : {OrvaKey::kGroupNetwork, OrvaKey::kGroupSync, OrvaKey::kGroupOrva}) {
        const QString group = QLatin1String(name);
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

bool isUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0;
}

// Whether a "key=value" line reads as QSettings wrote it. QSettings' line
// reader takes a backslash as the escape of the character after it (a line
// end too: the next line goes on the value), a '"' that is not escaped as
// the start or end of a quoted part (in which a line end, ';' and '=' are
// text), ';' outside quotes as the start of a comment and the first '='
// outside quotes as the end of the key. Every line QSettings writes has
// such an '=' after its first character and closes each of its quotes and
// escapes on the line itself ("\"" and "\\" inside a value are escapes);
// a line that does not (a cut inside a quoted value, or in an escape) would
// take the lines after it into its value, so it is damage.
bool keyLineReads(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);  // a CRLF file's line end
    int start = 0;
    while (start < line.size() && (line.at(start) == ' ' || line.at(start) == '\t'))
        ++start;
    bool quoted = false;
    int equals = -1;
    for (int i = start; i < line.size(); ++i) {
        const char ch = line.at(i);
        if (ch == '\\') {
            if (++i == line.size())
                return false;  // an escape cut off: it would join the next line
        } else if (ch == '"') {
            quoted = !quoted;
        } else if (ch == '=' && !quoted && equals < 0) {
            equals = i;
        } else if (ch == ';' && !quoted) {
            break;  // the rest of the line is a comment
        }
    }
    return !quoted && equals > start;
}

// The lines of an INI text that still read: every line must be UTF-8
// without NUL bytes and empty, a comment, a "[group]" header or a
// "key=value" pair that reads (keyLineReads). A key's line without its line
// end at the end of the text is one a cut went through (QSettings ends every
// line it writes), so its value may be cut short: it is damage too. A
// damaged line is dropped on its own; after a damaged header the lines up to
// the next good header are dropped too, since their group is unknown.
// droppedLines receives the numbers (from 1) of the lines dropped.
QByteArray readableIniLines(const QByteArray& content, QList<int>* droppedLines)
{
    QByteArray kept;
    bool groupReadable = true;
    const QList<QByteArray> lines = content.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        const QByteArray& rawLine = lines.at(index);
        const QByteArray line = rawLine.trimmed();
        const bool lastWithoutLineEnd = index == lines.size() - 1;
        bool good = !line.contains('\0') && isUtf8(line);
        if (good && line.startsWith('[')) {
            good = line.endsWith(']');
            groupReadable = good;
        } else if (good && !line.isEmpty() && !line.startsWith(';') && !line.startsWith('#')) {
            good = groupReadable && keyLineReads(rawLine) && !lastWithoutLineEnd;
        }
        if (good) {
            if (!lastWithoutLineEnd || !line.isEmpty()) {
                kept += rawLine;
                kept += '\n';
            }
        } else {
            droppedLines->append(index + 1);
        }
    }
    return kept;
}

// "1 damaged line (line 12)", "2 damaged lines (lines 3, 12)": how much of
// the file is damaged and where, for the log; the first kMaxLinesNamed
// numbers of a file that is damaged all over.
QString damagedLinesText(const QList<int>& lines)
{
    constexpr int kMaxLinesNamed = 10;
    QStringList numbers;
    for (int i = 0; i < lines.size() && i < kMaxLinesNamed; ++i)
        numbers << QString::number(lines.at(i));
    if (lines.size() > kMaxLinesNamed)
        numbers << QStringLiteral("…");
    const QString word = lines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines");
    return QStringLiteral("%1 damaged %2 (%2 %3)").arg(lines.size()).arg(word, numbers.join(QStringLiteral(", ")));
}

// Opens a damaged settings file as far as it reads: a copy of the file as
// found goes beside it ("<path>.bad", or the next free name when copies of
// earlier damage are kept there), the readable lines replace it
// (atomically), and the keys lost with the damaged lines get their defaults
// afterwards. A file that is there with nothing in it (a cut at its first
// write, or a card tool that emptied it) is damage too, with every setting
// lost: it is copied and every key takes its default. A file that is not
// there is noted as such: the store makes it with every default.
void salvageSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        g_settingsDamage.created = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    file.close();
    if (content.trimmed().isEmpty()) {
        const QString copy = zav::viewer::copyDamagedFile(path);
        ZLOG() << QStringLiteral("settings file is empty; every setting takes its default; %1")
                      .arg(copy.isEmpty() ? QStringLiteral("no copy could be kept")
                                          : QStringLiteral("a copy is in ") + copy);
        g_settingsDamage.emptied = true;
        g_settingsDamage.copyName = copy.isEmpty() ? QString() : QFileInfo(copy).fileName();
        return;
    }
    QList<int> droppedLines;
    const QByteArray kept = readableIniLines(content, &droppedLines);
    if (droppedLines.isEmpty())
        return;
    const QString damage = damagedLinesText(droppedLines);
    const QString copy = zav::viewer::copyDamagedFile(path);
    if (copy.isEmpty()) {
        // No copy, no rewrite: the damaged lines stay in the file.
        ZLOG() << QStringLiteral("settings file has %1; no copy could be kept, so it is left as it is").arg(damage);
        return;
    }
    ZLOG() << QStringLiteral("settings file has %1; the readable keys are kept, a copy is in %2").arg(damage, copy);
    g_settingsDamage.droppedLines += droppedLines.size();
    g_settingsDamage.copyName = QFileInfo(copy).fileName();
    if (!ORVA::writeFileAtomically(path, kept))
        ZLOG() << "settings file could not be rewritten:" << path;
}

// The text of a key of a group as the INI file holds it: what follows the
// '=' of the key's line, without the blanks around it (of a key given
// twice, the last); empty when no line gives the key. For a line that
// quotes a value: QSettings reads "a,b" as a list, and "a, b" as the same.
QString iniTextOf(const QString& path, const QString& group, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    QString text;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && line.left(equals).trimmed() == key)
            text = line.mid(equals + 1).trimmed();
    }
    return text;
}

// The storage mode the file names (ORVA/Storage) is a word as the product
// writes it, "0" or "1" (common/storage_mode.h). Any other (another number,
// a word, nothing, a list: a hand edit, another version's value) is read as
// a missing one: the default takes its place, with one line that quotes the
// word as the file holds it (read before the store first writes the file,
// which would write a list its own way). A start without a card turns it to
// the server alone as it does the default, and a card in at the launch is
// wanted from the launch on.
void mendStorageWord(QSettings& settings)
{
    const QLatin1String group(OrvaKey::kGroupOrva);
    const QLatin1String key(orvaKeys()[OrvaKey::Storage].name);
    settings.beginGroup(group);
    const bool given = settings.contains(key);
    const QVariant value = settings.value(key);
    settings.endGroup();
    if (!given || (value.type() != QVariant::StringList && (value.toString() == QString::number(kStorageModeInternal) ||
                                                            value.toString() == QString::number(kStorageModeAlsoCard))))
        return;  // a missing word gets the default with the other keys' (completeWithDefaults)
    const QString word = iniTextOf(settings.fileName(), group, key);  // before the default replaces it
    settings.beginGroup(group);
    settings.setValue(key, kDefaultStorageMode);
    settings.endGroup();
    ZLOG() << QStringLiteral("settings file has a damaged Storage word (\"%1\"); the default %2 takes its place")
                  .arg(word, QString::number(kDefaultStorageMode));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        ZLOG() << "settings file could not be written:" << settings.fileName();
}

QSettings& settingsStore()
{
    if (!g_settings) {
        const QString path = ORVA::settingsPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        salvageSettingsFile(path);
        g_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        g_settings->setIniCodec("UTF-8");
        // Every sync writes a temporary file and renames it over orva.config,
        // so a power cut leaves the old or the new file, never a torn one.
        g_settings->setAtomicSyncRequired(true);
        mendStorageWord(*g_settings);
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
    g_settingsDamage = SettingsDamage();  // what the store found goes with it
}

ORVA::SettingsDamage ORVA::takeSettingsDamage()
{
    settingsStore();
    const SettingsDamage damage = g_settingsDamage;
    g_settingsDamage = SettingsDamage();
    return damage;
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
    switch (getSetting(OrvaKey::kGroupOrva, OrvaKey::ScreenTimeout).toInt()) {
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
