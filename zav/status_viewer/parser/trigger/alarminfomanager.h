#pragma once

#include "parser/trigger/triggersetting.h"

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QDomElement;

// Keeps the trigger settings of the user's presets (and the policy's) in
// memory and writes them, one preset at a time, to triggerInfo.xml:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <TriggerInfo>
//    <Preset name="P1" enabled="1">
//     <Event idx="0" enabled="1" beep="0" edgeMode="2" durationUnit="0" durationVal="0">
//      <Expr idx="0" event="2" prevState="0" data="12"/>
//      <Expr idx="1" event="5" prevState="1" data="&gt;"/>
//      <Expr idx="2" event="3" prevState="2" data="5"/>
//     </Event>
//    </Preset>
//   </TriggerInfo>
//
// Integers are decimal; data is QVariant::toString of the item's value and is
// read back as text. Every Event index from 0 up to the highest one held is
// written (missing ones as all-zero events). Event indices outside the
// trigger slots 0..15 are never stored.
//
// The manager holds no lock; its owner (the data hub) serialises the calls.
// An owner that must not hold its lock across file I/O splits a load into
// readAlarmFile (no member touched) and installAlarmInfo, and an update into
// snapshotUpdate (a copy of memory) and writeUpdate (no member touched); it
// keeps the file steps of two updates from interleaving itself.
class AlarmInfoManager : public QObject {
    Q_OBJECT

public:
    using PresetMap = QMap<QString, STPresetTriggerSetting>;

    // One preset's change to the file, copied from memory.
    struct FileUpdate {
        QString path;
        QString preset;
        bool remove = false;
        PresetMap presets;  // every preset, for rebuilding a broken file
        // When set, a file that does not parse is handed to it before it is
        // rebuilt: it moves the damaged file aside and returns where to, or
        // returns empty when it could not, and the file is then left as it
        // is and nothing is written.
        std::function<QString(const QString& path)> setAsideDamaged;
    };

    explicit AlarmInfoManager(QObject* parent = nullptr);

    void clearAlarmInfo();
    bool loadAlarmInfo(QString path);
    // Reads path into *presets (cleared first), creating an empty file when
    // there is none; false when it cannot be read or parsed.
    static bool readAlarmFile(const QString& path, PresetMap* presets);
    // Takes over what readAlarmFile read and the path later updates write.
    void installAlarmInfo(const QString& path, PresetMap presets);

    void setAlarmPresetSetting(QString preset, const STPresetTriggerSetting* setting, bool remove);
    void setAlarmEventSetting(QString preset, int event, const _STAlarmSetting* setting, bool remove);
    void setAlarmEnabled(QString preset, bool enabled);
    void setPolicyAlarmSetting(STPresetTriggerSetting setting);

    // Writes one preset's settings (or its removal) to path, by default the
    // loaded file. A file that does not parse is rebuilt from every preset
    // in memory; the file is replaced in one step.
    bool updateAlarmInfo(QString preset, bool remove, QString path = QString());
    // The first half of updateAlarmInfo: false (nothing to write) for an
    // empty preset name or no file; a preset written that memory does not
    // hold is added to memory as a disabled one, as the file will show it.
    bool snapshotUpdate(const QString& preset, bool remove, const QString& path, FileUpdate* update);
    // The second half: reads, patches and replaces the file; false when
    // nothing was written.
    static bool writeUpdate(const FileUpdate& update);

    STPresetTriggerSetting getAlarmSetting(QString preset);
    STPresetTriggerSetting getPolicyAlarmSetting();
    _STAlarmSetting getAlarmEvent(QString preset, int event);
    _STAlarmSetting getPolicyAlarmEvent(int event);
    QList<int> getAlarmEventList(QString preset);
    bool isAlarmEnabled(QString preset);

private:
    static bool createTriggerFile(const QString& path);
    static QDomElement buildPresetElement(QDomDocument& doc, const QString& name,
                                          const STPresetTriggerSetting& setting);

    PresetMap presets;
    STPresetTriggerSetting policySetting;
    QString filePath;
};
