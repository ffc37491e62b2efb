/*
 * Loads one layout XML file into four in-memory maps keyed by preset name: signal lists,
 * per-signal graph settings, chart layouts and bar flags. It also writes one preset's part back
 * when asked. loadPresetLayout fills the maps through readPresetData and readLayoutData. Callers
 * change the maps with the set functions and save them with updatePresetInfo, updateLayoutInfo or
 * updateLastPresetName, each of which rereads the file, swaps the matching element and writes the
 * whole document again. Updates save whatever the maps hold at that moment, so a set call must
 * come before its update. An empty path on update means the path last given to loadPresetLayout.
 */
#include "parser/layout/layoutmanager.h"

#include "parser/xmlfileio.h"

#include <QDebug>
#include <QDomElement>

using zav::viewer::XmlReadResult;

namespace {

const QString kLayoutRootTag = QStringLiteral("layoutPresetData");
const QString kPresetDataTag = QStringLiteral("presetData");
const QString kLayoutDataTag = QStringLiteral("layoutData");
const QString kLastPresetTag = QStringLiteral("lastPreset");

double doubleAttribute(const QDomElement& e, const QString& name)
{
    return e.attribute(name).toDouble();
}

}  // namespace

LayoutManager::LayoutManager(QObject* parent) : QObject(parent) {}

void LayoutManager::clearLayoutInfo()
{
    // All four maps are emptied together so no preset keeps parts from an earlier file; filePath
    // and lastPresetName are not touched here.
    layoutMap.clear();
    barMap.clear();
    graphMap.clear();
    presetMap.clear();
}

bool LayoutManager::createLayoutFile(const QString& path)
{
    if (!zav::viewer::createEmptyXmlFile(path, kLayoutRootTag)) {
        qDebug() << "LayoutManager::createLayoutFile"
                 << "file open failed";
        return false;
    }
    return true;
}

bool LayoutManager::loadPresetLayout(QString path)
{
    // The path is remembered before any read, so even after a failed load, updates with an empty
    // path go to this file. The maps are emptied first, so a failed load leaves no presets at all.
    filePath = path;
    clearLayoutInfo();

    QDomDocument doc;
    XmlReadResult result = zav::viewer::readXmlDocument(path, &doc);
    // A file that cannot be opened is treated as missing: an empty one holding only the root is
    // created and read again, so a first start succeeds with no presets. Only a second open
    // failure is an error, and the result of createLayoutFile is not checked, since the reread
    // tells the same.
    if (result == XmlReadResult::OpenFailed) {
        createLayoutFile(path);
        result = zav::viewer::readXmlDocument(path, &doc);
        if (result == XmlReadResult::OpenFailed) {
            qDebug() << "LayoutManager::loadPresetLayout"
                     << "layout file read failed.";
            return false;
        }
    }
    // A damaged file is neither replaced nor repaired; the load fails with the maps still empty.
    if (result == XmlReadResult::ParseFailed) {
        qDebug() << "loadPresetLayout layout parse failed";
        return false;
    }

    // elementsByTagName searches the whole document at any depth. A later presetData or layoutData
    // with the same name replaces the earlier one in the maps.
    const QDomNodeList presetNodes = doc.elementsByTagName(kPresetDataTag);
    for (int i = 0; i < presetNodes.count(); ++i)
        readPresetData(presetNodes.item(i).toElement());
    const QDomNodeList layoutNodes = doc.elementsByTagName(kLayoutDataTag);
    for (int i = 0; i < layoutNodes.count(); ++i)
        readLayoutData(layoutNodes.item(i).toElement());
    const QDomNodeList lastNodes = doc.elementsByTagName(kLastPresetTag);
    // Only the first lastPreset element counts; with none, the name becomes an empty string.
    lastPresetName = lastNodes.isEmpty() ? QString() : lastNodes.item(0).toElement().attribute(QStringLiteral("name"));
    return true;
}

// Every child element is taken as one signal whatever its tag, in document order. The type
// attribute picks which sub-record is filled, and the other keeps its defaults.
void LayoutManager::readPresetData(const QDomElement& element)
{
    QList<PresetInfo> list;
    for (QDomElement s = element.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) {
        PresetInfo info;
        info.type = zav::viewer::intAttribute(s, QStringLiteral("type"));
        info.rootName = s.attribute(QStringLiteral("rootName"));
        info.manageNum = s.attribute(QStringLiteral("manageNum"));
        if (info.isDbcSignal()) {
            // The casts keep only the low 8 bits of the DBC key and channel number: a key of 300
            // is stored as 44.
            info.dbc.key = static_cast<quint8>(zav::viewer::intAttribute(s, QStringLiteral("key")));
            info.dbc.chNum = static_cast<quint8>(zav::viewer::intAttribute(s, QStringLiteral("chNum")));
            info.dbc.msgId = zav::viewer::intAttribute(s, QStringLiteral("msgId"));
            // DBC names are kept as UTF-8 bytes, matching the QString::fromUtf8 in
            // buildPresetData.
            info.dbc.msgName = s.attribute(QStringLiteral("msgName")).toUtf8();
            info.dbc.signalName = s.attribute(QStringLiteral("signalName")).toUtf8();
        } else {
            info.calc.key = zav::viewer::intAttribute(s, QStringLiteral("key"));
            info.calc.chNum = zav::viewer::intAttribute(s, QStringLiteral("chNum"));
            info.calc.canID = zav::viewer::intAttribute(s, QStringLiteral("canID"));
            info.calc.PID = zav::viewer::intAttribute(s, QStringLiteral("PID"));
            info.calc.name = s.attribute(QStringLiteral("name"));
            info.calc.conversionIdx = zav::viewer::intAttribute(s, QStringLiteral("conversionIdx"));
            info.calc.FirstPID = zav::viewer::intAttribute(s, QStringLiteral("FirstPID"));
        }
        list.append(info);
    }
    // The list is stored under dataName, replacing any list already stored under that name.
    presetMap.insert(element.attribute(QStringLiteral("dataName")), list);
}

void LayoutManager::readLayoutData(const QDomElement& element)
{
    const QString name = element.attribute(QStringLiteral("name"));

    QMap<int, GraphInfo> graphs;
    // Only the first signalInfo under this element is used. item(0) of an empty list is a null
    // node, so a missing block gives an empty graph map rather than a failure.
    const QDomElement signalInfo = element.elementsByTagName(QStringLiteral("signalInfo")).item(0).toElement();
    if (!signalInfo.isNull()) {
        const QDomNodeList signalNodes = signalInfo.elementsByTagName(QStringLiteral("signal"));
        for (int i = 0; i < signalNodes.count(); ++i) {
            const QDomElement s = signalNodes.item(i).toElement();
            GraphInfo graph;
            graph.signalName = s.attribute(QStringLiteral("signalName"));
            graph.msgName = s.attribute(QStringLiteral("msgName"));
            graph.unit = s.attribute(QStringLiteral("unit"));
            graph.max = doubleAttribute(s, QStringLiteral("max"));
            graph.min = doubleAttribute(s, QStringLiteral("min"));
            graph.tabType = zav::viewer::intAttribute(s, QStringLiteral("tabType"));
            // Settings are keyed by their key attribute, and a repeated key keeps the last signal
            // read.
            graphs.insert(zav::viewer::intAttribute(s, QStringLiteral("key")), graph);
        }
    }

    PresetLayouts layouts;
    const QDomNodeList layoutNodes = element.elementsByTagName(QStringLiteral("layout"));
    for (int i = 0; i < layoutNodes.count(); ++i) {
        const QDomElement layout = layoutNodes.item(i).toElement();
        ChartLayout charts;
        // Each child of a layout is a chart whatever its tag. Its key children give the signal
        // keys in order, and a key text that is not a decimal integer becomes 0.
        for (QDomElement chart = layout.firstChildElement(); !chart.isNull(); chart = chart.nextSiblingElement()) {
            QList<int> keys;
            for (QDomElement key = chart.firstChildElement(QStringLiteral("key")); !key.isNull();
                 key = key.nextSiblingElement(QStringLiteral("key")))
                keys.append(key.text().toInt(nullptr, 10));
            charts.insert(zav::viewer::intAttribute(chart, QStringLiteral("idx")), keys);
        }
        // The type attribute is cast to EN_LAYOUT_TYPE as read, so a type of 7 is kept under key 7
        // like any other.
        layouts.insert(static_cast<EN_LAYOUT_TYPE>(zav::viewer::intAttribute(layout, QStringLiteral("type"))), charts);
    }

    QMap<int, bool> bars;
    const QDomElement barInfo = element.elementsByTagName(QStringLiteral("barInfo")).item(0).toElement();
    if (!barInfo.isNull()) {
        const QDomNodeList barNodes = barInfo.elementsByTagName(QStringLiteral("bar"));
        for (int i = 0; i < barNodes.count(); ++i) {
            const QDomElement bar = barNodes.item(i).toElement();
            // A bar counts as shown only when show is exactly 1; 0, 2 or a missing value all mean
            // hidden.
            bars.insert(zav::viewer::intAttribute(bar, QStringLiteral("key")),
                        zav::viewer::intAttribute(bar, QStringLiteral("show")) == 1);
        }
    }

    // All three maps get an entry for this name even when a block was missing, so every layoutData
    // name has a possibly empty entry in each.
    graphMap.insert(name, graphs);
    layoutMap.insert(name, layouts);
    barMap.insert(name, bars);
}

// Resolves the target path, where an explicit path wins over the remembered filePath, and reads it
// into doc. target is set before the read, so after a read or parse failure the caller still knows
// which file to report. It stays empty only when neither path is known. Unlike loadPresetLayout, a
// missing file is not created here.
bool LayoutManager::openDocument(const char* operation, const QString& path, QString* target, QDomDocument* doc)
{
    if (path.isEmpty() && filePath.isEmpty()) {
        qDebug() << operation << "cannot find file path";
        return false;
    }
    *target = path.isEmpty() ? filePath : path;
    const XmlReadResult result = zav::viewer::readXmlDocument(*target, doc);
    if (result == XmlReadResult::OpenFailed) {
        qDebug() << operation << "layout file read failed.";
        return false;
    }
    if (result == XmlReadResult::ParseFailed) {
        qDebug() << operation << "layout parse failed";
        return false;
    }
    return true;
}

// presetData is matched by its dataName attribute, while layoutData below is matched by name.
void LayoutManager::removePresetDataNode(QDomDocument& doc, QString preset)
{
    zav::viewer::removeElementByAttribute(doc, kPresetDataTag, QStringLiteral("dataName"), preset);
}

void LayoutManager::removeLayoutDataNode(QDomDocument& doc, QString preset)
{
    zav::viewer::removeElementByAttribute(doc, kLayoutDataTag, QStringLiteral("name"), preset);
}

// Builds the presetData element from the in-memory signal list. getPresetInfo uses QMap's
// operator[], so building for an unknown preset adds an empty list to presetMap and writes a
// presetData with no signals.
QDomElement LayoutManager::buildPresetData(QDomDocument& doc, const QString& preset)
{
    QDomElement element = doc.createElement(kPresetDataTag);
    element.setAttribute(QStringLiteral("dataName"), preset);
    const QList<PresetInfo> list = getPresetInfo(preset);
    for (const PresetInfo& info : list) {
        QDomElement s = doc.createElement(QStringLiteral("signal"));
        s.setAttribute(QStringLiteral("type"), info.type);
        s.setAttribute(QStringLiteral("rootName"), info.rootName);
        s.setAttribute(QStringLiteral("manageNum"), info.manageNum);
        // The attributes written mirror the branch in readPresetData, so each record reloads into
        // the same sub-record.
        if (info.isDbcSignal()) {
            s.setAttribute(QStringLiteral("key"), info.dbc.key);
            s.setAttribute(QStringLiteral("chNum"), info.dbc.chNum);
            s.setAttribute(QStringLiteral("msgId"), info.dbc.msgId);
            s.setAttribute(QStringLiteral("msgName"), QString::fromUtf8(info.dbc.msgName));
            s.setAttribute(QStringLiteral("signalName"), QString::fromUtf8(info.dbc.signalName));
        } else {
            s.setAttribute(QStringLiteral("key"), info.calc.key);
            s.setAttribute(QStringLiteral("chNum"), info.calc.chNum);
            s.setAttribute(QStringLiteral("canID"), info.calc.canID);
            s.setAttribute(QStringLiteral("PID"), info.calc.PID);
            s.setAttribute(QStringLiteral("name"), info.calc.name);
            s.setAttribute(QStringLiteral("conversionIdx"), info.calc.conversionIdx);
            s.setAttribute(QStringLiteral("FirstPID"), info.calc.FirstPID);
        }
        element.appendChild(s);
    }
    return element;
}

// Builds the layoutData element from memory. QMap iterates in ascending key order, so signals,
// layout types, charts and bars appear sorted by key in the file. signalInfo and barInfo are
// always written, even when empty, and readLayoutData reads them back as empty maps.
QDomElement LayoutManager::buildLayoutData(QDomDocument& doc, const QString& preset)
{
    QDomElement element = doc.createElement(kLayoutDataTag);
    element.setAttribute(QStringLiteral("name"), preset);

    QDomElement signalInfo = doc.createElement(QStringLiteral("signalInfo"));
    const QMap<int, GraphInfo> graphs = getPresetGraphInfo(preset);
    for (auto it = graphs.cbegin(); it != graphs.cend(); ++it) {
        QDomElement s = doc.createElement(QStringLiteral("signal"));
        s.setAttribute(QStringLiteral("key"), it.key());
        s.setAttribute(QStringLiteral("signalName"), it->signalName);
        s.setAttribute(QStringLiteral("msgName"), it->msgName);
        s.setAttribute(QStringLiteral("max"), it->max);
        s.setAttribute(QStringLiteral("min"), it->min);
        s.setAttribute(QStringLiteral("unit"), it->unit);
        s.setAttribute(QStringLiteral("tabType"), it->tabType);
        signalInfo.appendChild(s);
    }
    element.appendChild(signalInfo);

    const PresetLayouts layouts = getLayoutInfo(preset);
    for (auto layout = layouts.cbegin(); layout != layouts.cend(); ++layout) {
        QDomElement layoutElement = doc.createElement(QStringLiteral("layout"));
        layoutElement.setAttribute(QStringLiteral("type"), static_cast<int>(layout.key()));
        for (auto chart = layout->cbegin(); chart != layout->cend(); ++chart) {
            QDomElement chartElement = doc.createElement(QStringLiteral("chart"));
            chartElement.setAttribute(QStringLiteral("idx"), chart.key());
            for (int key : chart.value()) {
                QDomElement keyElement = doc.createElement(QStringLiteral("key"));
                keyElement.appendChild(doc.createTextNode(QString::number(key)));
                chartElement.appendChild(keyElement);
            }
            layoutElement.appendChild(chartElement);
        }
        element.appendChild(layoutElement);
    }

    QDomElement barInfo = doc.createElement(QStringLiteral("barInfo"));
    const QMap<int, bool> bars = getPresetBarInfo(preset);
    for (auto it = bars.cbegin(); it != bars.cend(); ++it) {
        QDomElement bar = doc.createElement(QStringLiteral("bar"));
        bar.setAttribute(QStringLiteral("key"), it.key());
        // Written as 1 or 0; readLayoutData treats only 1 as shown.
        bar.setAttribute(QStringLiteral("show"), it.value() ? 1 : 0);
        barInfo.appendChild(bar);
    }
    element.appendChild(barInfo);
    return element;
}

// Shared body of updatePresetInfo and updateLayoutInfo. It rereads the file and drops the preset's
// element of the given kind. Unless remove is set, it adds a fresh element built from the maps,
// then writes the whole document back. The maps are not changed here; removing a preset from
// memory is left to the set functions. On a read, parse or write failure saveFailed carries the
// path.
bool LayoutManager::updateElement(const char* operation, ElementKind kind, const QString& preset, bool remove,
                                  const QString& path)
{
    QString target;
    QDomDocument doc;
    if (!openDocument(operation, path, &target, &doc)) {
        // An empty target means neither path was known, so there is no file to name in the signal.
        if (!target.isEmpty())
            emit saveFailed(target);
        return false;
    }

    if (kind == ElementKind::PresetData)
        removePresetDataNode(doc, preset);
    else
        removeLayoutDataNode(doc, preset);
    if (!remove) {
        const QDomElement element = kind == ElementKind::PresetData ? buildPresetData(doc, preset)
                                                                    : buildLayoutData(doc, preset);
        zav::viewer::placeAfterLastOfTag(doc, element);
    }
    if (!zav::viewer::writeXmlDocument(target, doc)) {
        qDebug() << operation << "write failed";
        emit saveFailed(target);
        return false;
    }
    return true;
}

// Rewrites only this preset's presetData element; its layoutData and the lastPreset element stay
// as they are in the file.
bool LayoutManager::updatePresetInfo(QString preset, bool remove, QString path)
{
    return updateElement("LayoutManager::updatePresetInfo", ElementKind::PresetData, preset, remove, path);
}

// Rewrites only this preset's layoutData element, built from the graph, layout and bar maps
// together.
bool LayoutManager::updateLayoutInfo(QString preset, bool remove, QString path)
{
    return updateElement("LayoutManager::updateLayoutInfo", ElementKind::LayoutData, preset, remove, path);
}

bool LayoutManager::updateLastPresetName(QString name, QString path)
{
    const char* operation = "LayoutManager::updateLastPresetName";
    // Checked here as well as in openDocument so that lastPresetName stays unchanged when there is
    // no file to write to.
    if (path.isEmpty() && filePath.isEmpty()) {
        qDebug() << operation << "cannot find file path";
        return false;
    }
    // The name is stored in memory before the file is read, so getLastPresetName returns it even
    // if the write then fails.
    lastPresetName = name;

    QString target;
    QDomDocument doc;
    if (!openDocument(operation, path, &target, &doc)) {
        emit saveFailed(target);
        return false;
    }

    // Every stale lastPreset goes; only the new one remains, last in the root.
    const QDomNodeList stale = doc.elementsByTagName(kLastPresetTag);
    // Nodes are copied out first because the list from elementsByTagName is live: removing nodes
    // while indexing it would shift later items and skip some.
    QList<QDomNode> doomed;
    for (int i = 0; i < stale.count(); ++i)
        doomed.append(stale.item(i));
    for (QDomNode& node : doomed)
        node.parentNode().removeChild(node);

    QDomElement element = doc.createElement(kLastPresetTag);
    element.setAttribute(QStringLiteral("name"), name);
    doc.documentElement().appendChild(element);

    if (!zav::viewer::writeXmlDocument(target, doc)) {
        qDebug() << operation << "write failed";
        emit saveFailed(target);
        return false;
    }
    return true;
}

QList<QString> LayoutManager::getPresetNameList()
{
    // Names come back in ascending QMap order and include empty entries that the operator[]
    // lookups in the getters created for unknown names.
    return presetMap.keys();
}

QList<PresetInfo> LayoutManager::getPresetInfo(QString preset)
{
    // operator[] on the non-const map inserts an empty list for an unknown preset, so merely
    // looking up a name makes it show up in getPresetNameList.
    return presetMap[preset];
}

QMap<int, GraphInfo> LayoutManager::getPresetGraphInfo(QString preset)
{
    return graphMap[preset];
}

GraphInfo LayoutManager::getGraphInfo(QString preset, int key)
{
    // A missing key gives a default GraphInfo with empty texts, min and max 0 and tabType 0. The
    // lookup of an unknown preset still adds an empty graph map through getPresetGraphInfo.
    return getPresetGraphInfo(preset).value(key);
}

PresetLayouts LayoutManager::getLayoutInfo(QString preset)
{
    return layoutMap[preset];
}

ChartLayout LayoutManager::getLayoutTypeInfo(QString preset, EN_LAYOUT_TYPE type)
{
    // An absent layout type gives an empty ChartLayout, and getLayoutGraphKeys below likewise
    // gives an empty list for an absent chart index.
    return getLayoutInfo(preset).value(type);
}

QList<int> LayoutManager::getLayoutGraphKeys(QString preset, EN_LAYOUT_TYPE type, int chart)
{
    return getLayoutTypeInfo(preset, type).value(chart);
}

QString LayoutManager::getLastPresetName()
{
    return lastPresetName;
}

QMap<int, bool> LayoutManager::getPresetBarInfo(QString preset)
{
    return barMap[preset];
}

// Changes memory only; the file follows once updatePresetInfo runs. remove wins over list, and a
// null list is logged and ignored, leaving any existing entry in place.
void LayoutManager::setPresetInfo(QString preset, QList<PresetInfo>* list, bool remove)
{
    if (remove) {
        presetMap.remove(preset);
    } else if (list == nullptr) {
        qDebug() << "LayoutManager::setPresetInfo"
                 << "null ptr inserted.";
    } else {
        presetMap.insert(preset, *list);
    }
}

void LayoutManager::setPresetGraphInfo(QString preset, QMap<int, GraphInfo>* graphs, bool remove)
{
    if (remove) {
        graphMap.remove(preset);
    } else if (graphs == nullptr) {
        qDebug() << "LayoutManager::setPresetGraphInfo"
                 << "null ptr inserted.";
    } else {
        graphMap.insert(preset, *graphs);
    }
}

// remove drops the preset's whole graph map, not only the entry under key. Otherwise the map is
// copied, the key set and the copy stored back, which also creates the preset's map if it had
// none.
void LayoutManager::setGraphInfo(QString preset, int key, GraphInfo* graph, bool remove)
{
    if (remove) {
        graphMap.remove(preset);
    } else if (graph == nullptr) {
        qDebug() << "LayoutManager::setGraphInfo"
                 << "null ptr inserted.";
    } else {
        QMap<int, GraphInfo> graphs = graphMap.value(preset);
        graphs.insert(key, *graph);
        graphMap.insert(preset, graphs);
    }
}

void LayoutManager::setLayoutInfo(QString preset, PresetLayouts* layouts, bool remove)
{
    if (remove) {
        layoutMap.remove(preset);
    } else if (layouts == nullptr) {
        qDebug() << "LayoutManager::setLayoutInfo"
                 << "null ptr inserted.";
    } else {
        layoutMap.insert(preset, *layouts);
    }
}

// As in setGraphInfo, remove drops every layout type of the preset; otherwise only the given type
// is replaced, and other types are kept.
void LayoutManager::setLayoutTypeInfo(QString preset, EN_LAYOUT_TYPE type, ChartLayout* charts, bool remove)
{
    if (remove) {
        layoutMap.remove(preset);
    } else if (charts == nullptr) {
        qDebug() << "LayoutManager::setLayoutTypeInfo"
                 << "null ptr inserted.";
    } else {
        PresetLayouts layouts = layoutMap.value(preset);
        layouts.insert(type, *charts);
        layoutMap.insert(preset, layouts);
    }
}

void LayoutManager::setPresetBarInfo(QString preset, QMap<int, bool>* bars, bool remove)
{
    if (remove) {
        barMap.remove(preset);
    } else if (bars == nullptr) {
        qDebug() << "LayoutManager::setPresetBarInfo"
                 << "null ptr inserted.";
    } else {
        barMap.insert(preset, *bars);
    }
}

// Moves all four parts in memory only; the file keeps the old name until the update functions are
// called. take returns empty values for an unknown oldName, so renaming it creates empty entries
// under newName. An existing newName is overwritten. The result is always true.
bool LayoutManager::renamePreset(QString oldName, QString newName)
{
    const PresetLayouts layouts = layoutMap.take(oldName);
    const QMap<int, GraphInfo> graphs = graphMap.take(oldName);
    const QList<PresetInfo> list = presetMap.take(oldName);
    const QMap<int, bool> bars = barMap.take(oldName);
    layoutMap.insert(newName, layouts);
    barMap.insert(newName, bars);
    graphMap.insert(newName, graphs);
    presetMap.insert(newName, list);
    return true;
}
