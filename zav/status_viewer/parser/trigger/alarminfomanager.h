#pragma once

#include "parser/trigger/triggersetting.h"

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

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
class AlarmInfoManager : public QObject {
    Q_OBJECT

public:
    explicit AlarmInfoManager(QObject* parent = nullptr);

    void clearAlarmInfo();
    bool loadAlarmInfo(QString path);

    void setAlarmPresetSetting(QString preset, const STPresetTriggerSetting* setting, bool remove);
    void setAlarmEventSetting(QString preset, int event, const _STAlarmSetting* setting, bool remove);
    void setAlarmEnabled(QString preset, bool enabled);
    void setPolicyAlarmSetting(STPresetTriggerSetting setting);

    bool updateAlarmInfo(QString preset, bool remove, QString path = QString());

    STPresetTriggerSetting getAlarmSetting(QString preset);
    STPresetTriggerSetting getPolicyAlarmSetting();
    _STAlarmSetting getAlarmEvent(QString preset, int event);
    _STAlarmSetting getPolicyAlarmEvent(int event);
    QList<int> getAlarmEventList(QString preset);
    bool isAlarmEnabled(QString preset);

private:
    bool createTriggerFile(const QString& path);
    void removePresetNode(QDomDocument& doc, QString preset);
    QDomElement buildPresetElement(QDomDocument& doc, const QString& name);

    QMap<QString, STPresetTriggerSetting> presets;
    STPresetTriggerSetting policySetting;
    QString filePath;
};
