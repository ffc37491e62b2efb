/*
 * Keeps alarm trigger settings per preset in memory, plus one policy setting held only in memory.
 * Each preset is stored as a Preset element with Event and Expr children in a trigger XML file.
 * loadAlarmInfo reads the whole file into a fresh map before installing it, and the set functions
 * change memory. updateAlarmInfo first snapshots the map and target path, then writeUpdate
 * rewrites the file from that snapshot alone. Event indices are checked with isValidTriggerSlot on
 * load and on every insert, so out-of-range slots are never stored.
 */
#include "parser/trigger/alarminfomanager.h"

#include "parser/xmlfileio.h"

#include <QDebug>
#include <QDomElement>
#include <QFile>

using zav::viewer::XmlReadResult;

namespace {

const QString kTriggerRootTag = QStringLiteral("TriggerInfo");
const QString kPresetTag = QStringLiteral("Preset");
const QString kEventTag = QStringLiteral("Event");
const QString kExprTag = QStringLiteral("Expr");

// Integer attribute in base 10; missing or unparsable reads as 0.
}  // namespace

AlarmInfoManager::AlarmInfoManager(QObject* parent) : QObject(parent) {}

void AlarmInfoManager::clearAlarmInfo()
{
    presets.clear();
}

bool AlarmInfoManager::createTriggerFile(const QString& path)
{
    if (!zav::viewer::createEmptyXmlFile(path, kTriggerRootTag)) {
        qDebug() << "AlarmInfoManager::createTriggerFile"
                 << "file open failed";
        return false;
    }
    return true;
}

bool AlarmInfoManager::loadAlarmInfo(QString path)
{
    // The map is installed whatever the outcome. After a failure it is empty, so a failed load
    // still replaces the old presets and remembers path for later updates.
    PresetMap loaded;
    const bool ok = readAlarmFile(path, &loaded);
    installAlarmInfo(path, std::move(loaded));
    return ok;
}

void AlarmInfoManager::installAlarmInfo(const QString& path, PresetMap loaded)
{
    filePath = path;
    presets = std::move(loaded);
}

bool AlarmInfoManager::readAlarmFile(const QString& path, PresetMap* presets)
{
    // The output is cleared first and every failure returns before any insert, so on false the map
    // is empty.
    presets->clear();
    QDomDocument doc;
    XmlReadResult result = zav::viewer::readXmlDocument(path, &doc);
    // As with the layout file, a file that cannot be opened is created empty and read again; a
    // damaged one is left alone.
    if (result == XmlReadResult::OpenFailed) {
        createTriggerFile(path);
        result = zav::viewer::readXmlDocument(path, &doc);
        if (result == XmlReadResult::OpenFailed) {
            qDebug() << "AlarmInfoManager::loadAlarmInfo"
                     << "trigger info read failed.";
            return false;
        }
    }
    if (result == XmlReadResult::ParseFailed) {
        qDebug() << "loadAlarmInfo layout parse failed";
        return false;
    }

    const QDomNodeList presetNodes = doc.elementsByTagName(kPresetTag);
    for (int p = 0; p < presetNodes.count(); ++p) {
        const QDomElement presetElement = presetNodes.item(p).toElement();
        STPresetTriggerSetting setting;
        setting.enabled = zav::viewer::intAttribute(presetElement, QStringLiteral("enabled")) != 0;

        // Every child element of a Preset is read as an event, and every child of an event as an
        // expression item, whatever their tags. Items are pushed in document order; the idx
        // written on each Expr is not read.
        for (QDomElement eventElement = presetElement.firstChildElement(); !eventElement.isNull();
             eventElement = eventElement.nextSiblingElement()) {
            _STAlarmSetting event;
            const int idx = zav::viewer::intAttribute(eventElement, QStringLiteral("idx"));
            event.edgeMode = zav::viewer::intAttribute(eventElement, QStringLiteral("edgeMode"));
            event.durationUnit = zav::viewer::intAttribute(eventElement, QStringLiteral("durationUnit"));
            event.durationVal = zav::viewer::intAttribute(eventElement, QStringLiteral("durationVal"));
            event.enabled = zav::viewer::intAttribute(eventElement, QStringLiteral("enabled")) != 0;
            event.beep = zav::viewer::intAttribute(eventElement, QStringLiteral("beep")) != 0;

            for (QDomElement itemElement = eventElement.firstChildElement(); !itemElement.isNull();
                 itemElement = itemElement.nextSiblingElement()) {
                _ExprItem item;
                item.type = zav::viewer::intAttribute(itemElement, QStringLiteral("event"));
                item.prevState = zav::viewer::intAttribute(itemElement, QStringLiteral("prevState"));
                item.data = itemElement.attribute(QStringLiteral("data"));
                event.expr.push(item);
            }
            // The index is checked only after its items are parsed, and an out-of-range event is
            // dropped whole. A repeated idx replaces the earlier event.
            if (!isValidTriggerSlot(idx)) {
                qDebug() << "AlarmInfoManager::loadAlarmInfo"
                         << "event index out of range, skipped :" << idx;
                continue;
            }
            setting.events.insert(idx, event);
        }
        // A later Preset with the same name replaces an earlier one.
        presets->insert(presetElement.attribute(QStringLiteral("name")), setting);
    }
    return true;
}

void AlarmInfoManager::setAlarmPresetSetting(QString preset, const STPresetTriggerSetting* setting, bool remove)
{
    if (remove) {
        presets.remove(preset);
        return;
    }
    if (setting == nullptr) {
        qDebug() << "AlarmInfoManager::setAlarmPresetSetting"
                 << "null ptr inserted.";
        return;
    }
    // The setting is copied before filtering, so events with invalid slots are logged and dropped
    // without touching the caller's object.
    STPresetTriggerSetting copy = *setting;
    for (auto it = copy.events.begin(); it != copy.events.end();) {
        if (isValidTriggerSlot(it.key())) {
            ++it;
        } else {
            qDebug() << "AlarmInfoManager::setAlarmPresetSetting"
                     << "event index out of range, skipped :" << it.key();
            it = copy.events.erase(it);
        }
    }
    presets.insert(preset, copy);
}

void AlarmInfoManager::setAlarmEventSetting(QString preset, int event, const _STAlarmSetting* setting, bool remove)
{
    // operator[] creates an empty setting for an unknown preset before any check, so even a
    // remove, a null pointer or a bad slot leaves an entry for the preset.
    STPresetTriggerSetting& entry = presets[preset];
    if (remove) {
        entry.events.remove(event);
        return;
    }
    if (setting == nullptr) {
        qDebug() << "AlarmInfoManager::setAlarmEventSetting"
                 << "null ptr inserted.";
        return;
    }
    if (!isValidTriggerSlot(event)) {
        qDebug() << "AlarmInfoManager::setAlarmEventSetting"
                 << "event index out of range, skipped :" << event;
        return;
    }
    entry.events.insert(event, *setting);
}

void AlarmInfoManager::setAlarmEnabled(QString preset, bool enabled)
{
    // Unlike setAlarmEventSetting, an unknown preset is not created here.
    auto it = presets.find(preset);
    if (it == presets.end()) {
        qDebug() << "AlarmInfoManager::setAlarmEnabled"
                 << "cannot find trigger setting";
        return;
    }
    it->enabled = enabled;
}

void AlarmInfoManager::setPolicyAlarmSetting(STPresetTriggerSetting setting)
{
    for (auto it = setting.events.begin(); it != setting.events.end();) {
        if (isValidTriggerSlot(it.key())) {
            ++it;
        } else {
            qDebug() << "AlarmInfoManager::setPolicyAlarmSetting"
                     << "event index out of range, skipped :" << it.key();
            it = setting.events.erase(it);
        }
    }
    policySetting = setting;
}

// Every slot from 0 to the highest key is written, and value() fills gaps with default settings.
// Events {0, 3} give four Event elements, idx 0 to 3, with 1 and 2 default; after a reload those
// gaps become real map entries. With no events, only the Preset element is written.
QDomElement AlarmInfoManager::buildPresetElement(QDomDocument& doc, const QString& name,
                                                 const STPresetTriggerSetting& setting)
{
    QDomElement presetElement = doc.createElement(kPresetTag);
    presetElement.setAttribute(QStringLiteral("name"), name);
    presetElement.setAttribute(QStringLiteral("enabled"), setting.enabled ? 1 : 0);

    const int highest = setting.events.isEmpty() ? -1 : setting.events.lastKey();
    for (int idx = 0; idx <= highest; ++idx) {
        const _STAlarmSetting event = setting.events.value(idx);
        QDomElement eventElement = doc.createElement(kEventTag);
        eventElement.setAttribute(QStringLiteral("idx"), idx);
        eventElement.setAttribute(QStringLiteral("enabled"), event.enabled ? 1 : 0);
        eventElement.setAttribute(QStringLiteral("beep"), event.beep ? 1 : 0);
        eventElement.setAttribute(QStringLiteral("edgeMode"), event.edgeMode);
        eventElement.setAttribute(QStringLiteral("durationUnit"), event.durationUnit);
        eventElement.setAttribute(QStringLiteral("durationVal"), event.durationVal);
        for (int i = 0; i < event.expr.size(); ++i) {
            const _ExprItem& item = event.expr.at(i);
            QDomElement itemElement = doc.createElement(kExprTag);
            // This idx records position only; readAlarmFile relies on document order instead.
            itemElement.setAttribute(QStringLiteral("idx"), i);
            itemElement.setAttribute(QStringLiteral("event"), item.type);
            itemElement.setAttribute(QStringLiteral("prevState"), item.prevState);
            itemElement.setAttribute(QStringLiteral("data"), item.data.toString());
            eventElement.appendChild(itemElement);
        }
        presetElement.appendChild(eventElement);
    }
    return presetElement;
}

bool AlarmInfoManager::updateAlarmInfo(QString preset, bool remove, QString path)
{
    FileUpdate update;
    // The write runs only when the snapshot succeeds, and it uses only what FileUpdate holds, not
    // the live members.
    return snapshotUpdate(preset, remove, path, &update) && writeUpdate(update);
}

bool AlarmInfoManager::snapshotUpdate(const QString& preset, bool remove, const QString& path, FileUpdate* update)
{
    if (preset.isEmpty()) {
        qDebug() << "AlarmInfoManager::updateAlarmInfo"
                 << "no preset name";
        return false;
    }
    if (path.isEmpty() && filePath.isEmpty()) {
        qDebug() << "AlarmInfoManager::updateAlarmInfo"
                 << "cannot find file path";
        return false;
    }
    // A preset saved before any setting was made gets a default-constructed entry, so the file
    // gets a Preset element for it.
    if (!remove && !presets.contains(preset))
        presets.insert(preset, STPresetTriggerSetting());
    update->path = path.isEmpty() ? filePath : path;
    update->preset = preset;
    update->remove = remove;
    update->presets = presets;  // shared until either side changes it
    return true;
}

bool AlarmInfoManager::writeUpdate(const FileUpdate& update)
{
    const QString& target = update.path;
    const QString& preset = update.preset;
    QDomDocument doc;
    QStringList names;
    const XmlReadResult result = zav::viewer::readXmlDocument(target, &doc);
    if (result == XmlReadResult::OpenFailed) {
        qDebug() << "AlarmInfoManager::updateAlarmInfo"
                 << "trigger info read failed.";
        return false;
    }
    // A readable file has only this preset's element replaced; other presets keep what is on disk,
    // even if memory differs.
    if (result == XmlReadResult::Ok) {
        names.append(preset);
    } else {
        // Recovery: the file is rebuilt from memory. The broken file stays on
        // disk until the rebuilt one replaces it in one step below, or goes
        // aside first when the owner keeps damaged files.
        qDebug() << "AlarmInfoManager::updateAlarmInfo"
                 << "trigger info parsing failed";
        // setAsideDamaged is optional. When it is set and returns an empty path, the damaged file
        // is kept and nothing is written.
        if (update.setAsideDamaged && update.setAsideDamaged(target).isEmpty()) {
            qDebug() << "AlarmInfoManager::updateAlarmInfo"
                     << "the damaged trigger info is left as it is; nothing written";
            return false;
        }
        doc = zav::viewer::emptyXmlDocument(kTriggerRootTag);
        // Recovery writes every preset in the snapshot, including empty entries that lookups such
        // as getAlarmSetting created.
        names = update.presets.keys();
    }

    for (const QString& name : qAsConst(names)) {
        qDebug() << "AlarmInfoManager::updateAlarmInfo"
                 << "update trigger info : " << name;
        zav::viewer::removeElementByAttribute(doc, kPresetTag, QStringLiteral("name"), name);
        // A removed preset is skipped after its element was dropped, both on the single-preset
        // path and on the rebuild path.
        if (update.remove && name == preset)
            continue;
        zav::viewer::placeAfterLastOfTag(doc, buildPresetElement(doc, name, update.presets.value(name)));
    }

    if (!zav::viewer::writeXmlDocument(target, doc)) {
        qDebug() << "AlarmInfoManager::updateAlarmInfo"
                 << "write failed";
        return false;
    }
    return true;
}

STPresetTriggerSetting AlarmInfoManager::getAlarmSetting(QString preset)
{
    // operator[] adds an empty setting for an unknown preset; the same holds in getAlarmEvent,
    // getAlarmEventList and isAlarmEnabled.
    return presets[preset];
}

STPresetTriggerSetting AlarmInfoManager::getPolicyAlarmSetting()
{
    return policySetting;
}

_STAlarmSetting AlarmInfoManager::getAlarmEvent(QString preset, int event)
{
    return presets[preset].events.value(event);
}

_STAlarmSetting AlarmInfoManager::getPolicyAlarmEvent(int event)
{
    return policySetting.events.value(event);
}

QList<int> AlarmInfoManager::getAlarmEventList(QString preset)
{
    QList<int> list;
    const STPresetTriggerSetting& setting = presets[preset];
    for (auto it = setting.events.cbegin(); it != setting.events.cend(); ++it) {
        // Only enabled events with at least one expression item are listed, in ascending slot
        // order.
        if (it->enabled && !it->expr.isEmpty())
            list.append(it.key());
    }
    return list;
}

bool AlarmInfoManager::isAlarmEnabled(QString preset)
{
    return presets[preset].enabled;
}
