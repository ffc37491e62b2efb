#pragma once

#include "parser/layout/presetrecords.h"

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// Holds every preset of one layout file in memory and writes changes back
// one preset at a time. The data hub owns two: presetLayout.xml (ordinary
// charts) and pwrPresetLayout.xml (power charts). The file:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <layoutPresetData>
//    <presetData dataName="P1">
//     <signal type="0" rootName="..." manageNum="..." key="0" chNum="1" msgId="1024"
//             msgName="EngineData" signalName="EngineSpeed"/>          (kinds 0, 5)
//     <signal type="1" rootName="..." manageNum="..." key="1" chNum="0" canID="..."
//             PID="..." name="..." conversionIdx="..." FirstPID="..."/> (other kinds)
//    </presetData>
//    <layoutData name="P1">
//     <signalInfo>
//      <signal key="0" signalName="..." msgName="..." max="..." min="..." unit="..." tabType="0"/>
//     </signalInfo>
//     <layout type="0"><chart idx="0"><key>0</key><key>1</key></chart></layout>
//     <barInfo><bar key="0" show="1"/></barInfo>
//    </layoutData>
//    <lastPreset name="P1"/>
//   </layoutPresetData>
//
// Integers are decimal, doubles as QDomElement writes them, texts in UTF-8
// (DBC message and signal names too, both ways).
//
// The store holds no lock; its owner (the data hub) serialises the calls.
class LayoutManager : public QObject {
    Q_OBJECT

public:
    explicit LayoutManager(QObject* parent = nullptr);

    // Forgets every preset's signals, graph settings, layouts and bar flags
    // (the file stays); a load starts with it.
    void clearLayoutInfo();
    bool loadPresetLayout(QString path);
    bool updatePresetInfo(QString preset, bool remove, QString path = QString());
    bool updateLayoutInfo(QString preset, bool remove, QString path = QString());
    bool updateLastPresetName(QString name, QString path = QString());

    QList<QString> getPresetNameList();
    QList<PresetInfo> getPresetInfo(QString preset);
    QMap<int, GraphInfo> getPresetGraphInfo(QString preset);
    GraphInfo getGraphInfo(QString preset, int key);
    PresetLayouts getLayoutInfo(QString preset);
    ChartLayout getLayoutTypeInfo(QString preset, EN_LAYOUT_TYPE type);
    QList<int> getLayoutGraphKeys(QString preset, EN_LAYOUT_TYPE type, int chart);
    QString getLastPresetName();
    QMap<int, bool> getPresetBarInfo(QString preset);

    void setPresetInfo(QString preset, QList<PresetInfo>* list, bool remove);
    void setPresetGraphInfo(QString preset, QMap<int, GraphInfo>* graphs, bool remove);
    void setGraphInfo(QString preset, int key, GraphInfo* graph, bool remove);
    void setLayoutInfo(QString preset, PresetLayouts* layouts, bool remove);
    void setLayoutTypeInfo(QString preset, EN_LAYOUT_TYPE type, ChartLayout* charts, bool remove);
    void setPresetBarInfo(QString preset, QMap<int, bool>* bars, bool remove);
    bool renamePreset(QString oldName, QString newName);

signals:
    // A change could not be written to the file at path: it cannot be
    // read, it is damaged (and so left as it is), or the write failed.
    void saveFailed(const QString& path);

private:
    enum class ElementKind { PresetData, LayoutData };

    bool createLayoutFile(const QString& path);
    bool updateElement(const char* operation, ElementKind kind, const QString& preset, bool remove,
                       const QString& path);
    bool openDocument(const char* operation, const QString& path, QString* target, QDomDocument* doc);
    void removePresetDataNode(QDomDocument& doc, QString preset);
    void removeLayoutDataNode(QDomDocument& doc, QString preset);
    QDomElement buildPresetData(QDomDocument& doc, const QString& preset);
    QDomElement buildLayoutData(QDomDocument& doc, const QString& preset);
    void readPresetData(const QDomElement& element);
    void readLayoutData(const QDomElement& element);

    QMap<QString, PresetLayouts> layoutMap;
    QMap<QString, QMap<int, bool>> barMap;
    QMap<QString, QMap<int, GraphInfo>> graphMap;
    QMap<QString, QList<PresetInfo>> presetMap;
    QString filePath;
    QString lastPresetName;
};
