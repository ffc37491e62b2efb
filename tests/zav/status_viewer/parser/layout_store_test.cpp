/*
 * Tests a LayoutManager that keeps, for each preset name, a list of signal records, graph
 * settings, chart layouts and bar flags, and saves them to one XML file. Each fixture test first
 * loads a path in its own temporary directory; the first test shows this leaves a valid, empty
 * file on disk. The set calls fill the manager and the update calls write the file. A second
 * manager then reloads the file to check the round trip. The helpers read the file back with
 * QDomDocument, so the tests check the XML itself and not only the getters. Two tests cover
 * sortPresetSignals and a writer killed partway through a save.
 */
#include "parser/layout/layoutmanager.h"

#include "store_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QTemporaryDir>

namespace {

using zav::test::readAll;
using zav::test::writeAll;
using zav::test::xmllintAccepts;

// Builds a record of type 0, which the round trip treats as a DBC signal. The key is narrowed to
// quint8, so callers must keep it within 0..255. Only the dbc fields are filled; the calc part
// stays default.
PresetInfo dbcSignal(int key, const QByteArray& msg, const QByteArray& name)
{
    PresetInfo info;
    info.type = 0;
    info.rootName = QStringLiteral("can_1.dat");
    info.manageNum = QStringLiteral("7");
    info.dbc.key = static_cast<quint8>(key);
    info.dbc.chNum = 1;
    info.dbc.msgId = static_cast<qint32>(0x98FEF100u);
    info.dbc.msgName = msg;
    info.dbc.signalName = name;
    return info;
}

// Fills only the calc fields, each with a distinct non-zero value, so the round trip catches any
// field the writer drops or swaps. The dbc part stays default.
PresetInfo calcSignal(int type, int key, const QString& name)
{
    PresetInfo info;
    info.type = type;
    info.rootName = QStringLiteral("ECU");
    info.calc.key = key;
    info.calc.chNum = 2;
    info.calc.canID = 0x7E8;
    info.calc.PID = 3;
    info.calc.name = name;
    info.calc.conversionIdx = 4;
    info.calc.FirstPID = 5;
    return info;
}

// Only name, unit and range vary. msgName and tabType are fixed, and callers that need a distinct
// message overwrite msgName afterwards.
GraphInfo graph(const QString& name, const QString& unit, double min, double max)
{
    GraphInfo g;
    g.signalName = name;
    g.msgName = QStringLiteral("M");
    g.unit = unit;
    g.min = min;
    g.max = max;
    g.tabType = 1;
    return g;
}

class LayoutStoreTest : public ::testing::Test {
protected:
    // The path does not exist yet, and loading it must still succeed. NewFileIsEmptyAndValid shows
    // this creates the file with an XML declaration and an empty layoutPresetData root.
    void SetUp() override { ASSERT_TRUE(manager.loadPresetLayout(path())); }
    QString path() const { return dir.filePath(QStringLiteral("presetLayout.xml")); }
    // Re-reads the file on every call, so each check sees the latest write. The result of
    // setContent is not checked.
    QDomDocument document() const
    {
        QDomDocument doc;
        doc.setContent(readAll(path()));
        return doc;
    }
    // Collects the attribute from every element with this tag, at any depth, in document order. A
    // missing attribute gives an empty string.
    QStringList attributes(const QString& tag, const QString& attribute) const
    {
        QStringList values;
        const QDomNodeList nodes = document().elementsByTagName(tag);
        for (int i = 0; i < nodes.count(); ++i)
            values << nodes.item(i).toElement().attribute(attribute);
        return values;
    }

    // Each test gets its own directory, which is removed together with its files when the fixture
    // is destroyed.
    QTemporaryDir dir;
    LayoutManager manager;
};

TEST_F(LayoutStoreTest, NewFileIsEmptyAndValid)
{
    EXPECT_TRUE(xmllintAccepts(path()));
    EXPECT_EQ(document().documentElement().tagName(), QStringLiteral("layoutPresetData"));
    EXPECT_TRUE(readAll(path()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(manager.getPresetNameList().isEmpty());
    EXPECT_TRUE(manager.getLastPresetName().isEmpty());
}

TEST_F(LayoutStoreTest, FullPresetRoundTrip)
{
    // The name mixes Latin and Hangul characters to show that non-ASCII preset names survive the
    // file.
    const QString name = QStringLiteral("Fahrt 주행");
    QList<PresetInfo> list{dbcSignal(0, "Motor_Drehzahl", QStringLiteral("Drehzahl_ü").toUtf8()),
                           calcSignal(1, 1, QStringLiteral("Boost")), calcSignal(8, 2, QStringLiteral("IGN1")),
                           dbcSignal(3, "X", "Y")};
    // Record 3 keeps the dbc fields from dbcSignal but has type 5. The comparison loop checks
    // whichever field set isDbcSignal picks for it.
    list[3].type = 5;
    QMap<int, GraphInfo> graphs{{0, graph(QStringLiteral("Drehzahl_ü"), QStringLiteral("1/min"), -0.1, 8031.875)},
                                {2, graph(QStringLiteral("IGN1"), QStringLiteral("on/off"), 0, 1)}};
    PresetLayouts layouts;
    // STORED_2 is present but holds no charts. The later checks expect its layout element to still
    // be written and reloaded as an empty entry.
    layouts[EN_LAYOUT_CURRENT] = {{0, {0, 1}}, {2, {2}}};
    layouts[EN_LAYOUT_STORED_2] = {};
    QMap<int, bool> bars{{0, true}, {2, false}};

    // The set calls only hand data to the manager. The three update calls then write the preset,
    // its layout and the last-preset name.
    manager.setPresetInfo(name, &list, false);
    manager.setPresetGraphInfo(name, &graphs, false);
    manager.setLayoutInfo(name, &layouts, false);
    manager.setPresetBarInfo(name, &bars, false);
    ASSERT_TRUE(manager.updatePresetInfo(name, false));
    ASSERT_TRUE(manager.updateLayoutInfo(name, false));
    ASSERT_TRUE(manager.updateLastPresetName(name));
    QString errors;
    // Any xmllint diagnostics are collected into errors and printed if validation fails.
    EXPECT_TRUE(xmllintAccepts(path(), &errors)) << errors.toStdString();
    // The raw bytes must contain the UTF-8 form of the name, not character references.
    EXPECT_TRUE(readAll(path()).contains(QStringLiteral("Drehzahl_ü").toUtf8()));
    // Two layout elements are expected, one per kind, with types "0" and "2", even though the
    // second kind is empty.
    EXPECT_EQ(attributes(QStringLiteral("layout"), QStringLiteral("type")), QStringList({"0", "2"}));

    LayoutManager reloaded;
    ASSERT_TRUE(reloaded.loadPresetLayout(path()));
    EXPECT_EQ(reloaded.getPresetNameList(), QList<QString>({name}));
    EXPECT_EQ(reloaded.getLastPresetName(), name);
    const QList<PresetInfo> read = reloaded.getPresetInfo(name);
    ASSERT_EQ(read.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].type, list[i].type);
        EXPECT_EQ(read[i].rootName, list[i].rootName);
        EXPECT_EQ(read[i].manageNum, list[i].manageNum);
        if (list[i].isDbcSignal()) {
            EXPECT_EQ(read[i].dbc.key, list[i].dbc.key);
            EXPECT_EQ(read[i].dbc.chNum, list[i].dbc.chNum);
            EXPECT_EQ(read[i].dbc.msgId, list[i].dbc.msgId);  // negative as signed 32-bit
            EXPECT_EQ(read[i].dbc.msgName, list[i].dbc.msgName);
            EXPECT_EQ(read[i].dbc.signalName, list[i].dbc.signalName);
        } else {
            EXPECT_EQ(read[i].calc.key, list[i].calc.key);
            EXPECT_EQ(read[i].calc.chNum, list[i].calc.chNum);
            EXPECT_EQ(read[i].calc.canID, list[i].calc.canID);
            EXPECT_EQ(read[i].calc.PID, list[i].calc.PID);
            EXPECT_EQ(read[i].calc.name, list[i].calc.name);
            EXPECT_EQ(read[i].calc.conversionIdx, list[i].calc.conversionIdx);
            EXPECT_EQ(read[i].calc.FirstPID, list[i].calc.FirstPID);
        }
    }
    const QMap<int, GraphInfo> readGraphs = reloaded.getPresetGraphInfo(name);
    ASSERT_EQ(readGraphs.keys(), graphs.keys());
    for (int key : graphs.keys()) {
        EXPECT_EQ(readGraphs[key].signalName, graphs[key].signalName);
        EXPECT_EQ(readGraphs[key].msgName, graphs[key].msgName);
        EXPECT_EQ(readGraphs[key].unit, graphs[key].unit);
        EXPECT_EQ(readGraphs[key].min, graphs[key].min);  // exact: written with 17 digits
        EXPECT_EQ(readGraphs[key].max, graphs[key].max);
        EXPECT_EQ(readGraphs[key].tabType, graphs[key].tabType);
    }
    // The whole layout map is compared, including the empty STORED_2 entry.
    EXPECT_EQ(reloaded.getLayoutInfo(name), layouts);
    EXPECT_EQ(reloaded.getPresetBarInfo(name), bars);
    EXPECT_EQ(reloaded.getLayoutGraphKeys(name, EN_LAYOUT_CURRENT, 0), QList<int>({0, 1}));
}

// The root is named "anything" here, and loading still succeeds, so the reader does not check the
// root tag.
TEST_F(LayoutStoreTest, ReadingRules)
{
    writeAll(path(), R"(<?xml version="1.0" encoding="UTF-8"?>
<anything>
 <presetData dataName="P">
  <signal type="0" key="300" chNum="300" msgId="-5" msgName="M" signalName="S"/>
  <other type="3" key="7" msgId="99" canID="12" name="N"/>
 </presetData>
 <layoutData name="P">
  <signalInfo><signal key="1" signalName="a" max="x"/><signal key="1" signalName="b"/></signalInfo>
  <layout type="1"><chart idx="0"><key>4</key><note>9</note><key>5</key></chart><chart idx="0"><key>6</key></chart></layout>
  <layout type="7"><chart idx="2"><key>1</key></chart></layout>
  <barInfo><bar key="1" show="2"/><bar key="2" show="1"/></barInfo>
 </layoutData>
 <layoutData name="Q"><signalInfo/></layoutData>
</anything>)");
    // Loading into the fixture's manager replaces what SetUp loaded.
    ASSERT_TRUE(manager.loadPresetLayout(path()));
    const QList<PresetInfo> list = manager.getPresetInfo(QStringLiteral("P"));
    ASSERT_EQ(list.size(), 2);
    // key and chNum of 300 read back as 44, which is 300 - 256: both are kept in 8 bits.
    EXPECT_EQ(list[0].dbc.key, 44);
    EXPECT_EQ(list[0].dbc.chNum, 44);
    EXPECT_EQ(list[0].dbc.msgId, -5);
    // The element tag "other" does not matter: every child of presetData becomes a record. Its
    // type decides which field set is read.
    EXPECT_EQ(list[1].type, 3);
    EXPECT_EQ(list[1].calc.key, 7);
    EXPECT_EQ(list[1].calc.canID, 12);
    EXPECT_EQ(list[1].dbc.msgId, 0);  // the other set is not read
    // Key 1 appears twice in signalInfo, and the later element ("b") wins.
    EXPECT_EQ(manager.getGraphInfo(QStringLiteral("P"), 1).signalName, QStringLiteral("b"));
    // Type 1 has two charts with idx 0, and only the later one survives, with its single key 6.
    EXPECT_EQ(manager.getLayoutTypeInfo(QStringLiteral("P"), EN_LAYOUT_STORED_1), ChartLayout({{0, {6}}}));
    // A kind beyond the four known ones is kept as it is.
    EXPECT_EQ(manager.getLayoutTypeInfo(QStringLiteral("P"), static_cast<EN_LAYOUT_TYPE>(7)), ChartLayout({{2, {1}}}));
    // Only show="1" reads as true. "2" reads as false.
    EXPECT_EQ(manager.getPresetBarInfo(QStringLiteral("P")), (QMap<int, bool>{{1, false}, {2, true}}));
    // A layoutData element without barInfo gives an empty map.
    EXPECT_TRUE(manager.getPresetBarInfo(QStringLiteral("Q")).isEmpty());
    EXPECT_TRUE(manager.getLastPresetName().isEmpty());
    // An unknown graph key gives a default GraphInfo with an empty name and zero range.
    const GraphInfo unknown = manager.getGraphInfo(QStringLiteral("P"), 42);
    EXPECT_TRUE(unknown.signalName.isEmpty());
    EXPECT_EQ(unknown.max, 0);
}

TEST_F(LayoutStoreTest, SettersMergeRemoveAndRefuseNull)
{
    const QString p = QStringLiteral("P");
    ChartLayout charts{{0, {1}}};
    manager.setLayoutTypeInfo(p, EN_LAYOUT_CURRENT, &charts, false);
    manager.setLayoutTypeInfo(p, EN_LAYOUT_STORED_1, &charts, false);
    manager.setLayoutTypeInfo(p, EN_LAYOUT_STORED_2, &charts, false);
    EXPECT_EQ(manager.getLayoutInfo(p).keys(),
              QList<EN_LAYOUT_TYPE>({EN_LAYOUT_CURRENT, EN_LAYOUT_STORED_1, EN_LAYOUT_STORED_2}));
    // A null pointer with true clears P's whole layout map, not just STORED_2, as the next line
    // shows.
    manager.setLayoutTypeInfo(p, EN_LAYOUT_STORED_2, nullptr, true);
    EXPECT_TRUE(manager.getLayoutInfo(p).isEmpty());

    GraphInfo g = graph(QStringLiteral("a"), QStringLiteral("V"), 0, 5);
    manager.setGraphInfo(p, 1, &g, false);
    manager.setGraphInfo(p, 2, &g, false);
    EXPECT_EQ(manager.getPresetGraphInfo(p).size(), 2);
    // Graph settings behave the same way: clearing key 1 empties P's whole graph map.
    manager.setGraphInfo(p, 1, nullptr, true);
    EXPECT_TRUE(manager.getPresetGraphInfo(p).isEmpty());

    zav::test::MessageCapture capture;
    // A null list with false is refused. The logged message names the method.
    manager.setPresetInfo(p, nullptr, false);
    EXPECT_TRUE(capture.contains(QStringLiteral("null ptr inserted.")));
    EXPECT_TRUE(capture.lines().join(QLatin1Char('\n')).contains(QStringLiteral("LayoutManager::setPresetInfo")));

    // Getters leave an empty entry behind.
    LayoutManager fresh;
    // This getter on an unknown name leaves nothing in the name list, as the next line shows.
    // getPresetInfo does add the name.
    EXPECT_TRUE(fresh.getLayoutTypeInfo(QStringLiteral("none"), EN_LAYOUT_CURRENT).isEmpty());
    EXPECT_TRUE(fresh.getPresetNameList().isEmpty());
    fresh.getPresetInfo(QStringLiteral("listed"));
    EXPECT_EQ(fresh.getPresetNameList(), QList<QString>({"listed"}));
}

TEST_F(LayoutStoreTest, SavingTwiceAndRemovingElements)
{
    const QString p = QStringLiteral("P");
    QList<PresetInfo> list{calcSignal(1, 0, QStringLiteral("a"))};
    manager.setPresetInfo(p, &list, false);
    // Saving P twice must still leave exactly one presetData and one layoutData element for it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(manager.updatePresetInfo(p, false));
        ASSERT_TRUE(manager.updateLayoutInfo(p, false));
    }
    // Q was never set, yet updating it still writes a presetData element for Q.
    ASSERT_TRUE(manager.updatePresetInfo(QStringLiteral("Q"), false));
    EXPECT_EQ(attributes(QStringLiteral("presetData"), QStringLiteral("dataName")), QStringList({"P", "Q"}));
    EXPECT_EQ(attributes(QStringLiteral("layoutData"), QStringLiteral("name")), QStringList({"P"}));

    // true with an empty name removes P's layoutData element and leaves both presetData elements
    // in place.
    ASSERT_TRUE(manager.updateLayoutInfo(p, true, QString()));
    EXPECT_EQ(attributes(QStringLiteral("presetData"), QStringLiteral("dataName")), QStringList({"P", "Q"}));
    EXPECT_TRUE(attributes(QStringLiteral("layoutData"), QStringLiteral("name")).isEmpty());
}

TEST_F(LayoutStoreTest, EveryStaleLastPresetIsRemoved)
{
    // The file holds two lastPreset elements around a preset.
    writeAll(path(),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layoutPresetData><lastPreset name=\"a\"/>"
             "<presetData dataName=\"P\"/><lastPreset name=\"b\"/></layoutPresetData>");
    ASSERT_TRUE(manager.loadPresetLayout(path()));
    // The getter returns the first lastPreset element, "a".
    EXPECT_EQ(manager.getLastPresetName(), QStringLiteral("a"));
    // Writing "c" removes both old elements and appends a single new one as the root's last child.
    ASSERT_TRUE(manager.updateLastPresetName(QStringLiteral("c")));
    EXPECT_EQ(attributes(QStringLiteral("lastPreset"), QStringLiteral("name")), QStringList({"c"}));
    EXPECT_EQ(document().documentElement().lastChildElement().tagName(), QStringLiteral("lastPreset"));
    EXPECT_EQ(manager.getLastPresetName(), QStringLiteral("c"));
}

TEST_F(LayoutStoreTest, BrokenFileFailsAndWritersLeaveIt)
{
    // The XML is cut off before its closing tags, so it cannot parse.
    const QByteArray broken = "<layoutPresetData><presetData dataName=\"P\">";
    writeAll(path(), broken);
    zav::test::MessageCapture capture;
    EXPECT_FALSE(manager.loadPresetLayout(path()));
    EXPECT_TRUE(capture.contains(QStringLiteral("loadPresetLayout layout parse failed")));
    // Both writers fail on the unparsable file, and the file bytes stay exactly as written.
    EXPECT_FALSE(manager.updatePresetInfo(QStringLiteral("P"), false));
    EXPECT_FALSE(manager.updateLastPresetName(QStringLiteral("P")));
    EXPECT_EQ(manager.getLastPresetName(), QStringLiteral("P"));  // set before the file is read
    EXPECT_EQ(readAll(path()), broken);

    // A manager that never loaded a file has no path, so its writers fail and log "cannot find
    // file path".
    LayoutManager fresh;
    EXPECT_FALSE(fresh.updateLayoutInfo(QStringLiteral("P"), false));
    EXPECT_TRUE(capture.contains(QStringLiteral("cannot find file path")));
}

TEST_F(LayoutStoreTest, RenameCarriesTheBarFlags)
{
    const QString p = QStringLiteral("P");
    QList<PresetInfo> list{calcSignal(1, 0, QStringLiteral("a"))};
    QMap<int, bool> bars{{0, true}};
    manager.setPresetInfo(p, &list, false);
    manager.setPresetBarInfo(p, &bars, false);
    // Renaming moves the records and bar flags to R and drops P from the name list and from the
    // bar map.
    EXPECT_TRUE(manager.renamePreset(p, QStringLiteral("R")));
    EXPECT_EQ(manager.getPresetNameList(), QList<QString>({"R"}));
    EXPECT_EQ(manager.getPresetInfo(QStringLiteral("R")).size(), 1);
    EXPECT_EQ(manager.getPresetBarInfo(QStringLiteral("R")), bars);
    EXPECT_TRUE(manager.getPresetBarInfo(p).isEmpty());
}

// Clearing the store, or loading a file in its place, forgets the bar flags
// with everything else kept for the presets: a preset of the same name in
// the next file starts with its own flags, not the last file's.
TEST_F(LayoutStoreTest, ClearingAndLoadingForgetTheBarFlags)
{
    const QString p = QStringLiteral("P");
    QMap<int, bool> bars{{0, true}};
    manager.setPresetBarInfo(p, &bars, false);
    manager.clearLayoutInfo();
    EXPECT_TRUE(manager.getPresetBarInfo(p).isEmpty());

    manager.setPresetBarInfo(p, &bars, false);
    QTemporaryDir other;
    // Loading a path that does not exist, in another directory, creates a new file and clears the
    // bar flags like clearLayoutInfo does.
    ASSERT_TRUE(manager.loadPresetLayout(other.filePath(QStringLiteral("presetLayout.xml"))));
    EXPECT_TRUE(manager.getPresetBarInfo(p).isEmpty());
}

// The expected order alpha, Counter(B), counter(D), Counter(E), speed shows two rules. Names are
// compared without regard to case, and equal names keep their input order. Keys are then
// renumbered from firstKey in the new order, and each graph entry moves with its record.
TEST(PresetRecords, SortKeepsEachRecordWithItsGraphSettings)
{
    // Two "Counter" signals of different messages, with different units and
    // ranges, among others; sorting must keep each record with its settings.
    QList<PresetInfo> records;
    QMap<int, GraphInfo> graphs;
    struct Input {
        const char* name;
        const char* message;
        const char* unit;
        double max;
    };
    const Input inputs[] = {{"speed", "A", "km/h", 250},
                            {"Counter", "B", "rpm", 100},
                            {"alpha", "C", "deg", 90},
                            {"counter", "D", "s", 7},
                            {"Counter", "E", "bar", 3}};
    // Records and graphs both use keys 20..24, matching the input order before sorting.
    const int firstKey = 20;
    for (int j = 0; j < 5; ++j) {
        PresetInfo r = dbcSignal(firstKey + j, inputs[j].message, inputs[j].name);
        records.append(r);
        GraphInfo g = graph(QString::fromLatin1(inputs[j].name), QString::fromLatin1(inputs[j].unit), 0, inputs[j].max);
        g.msgName = QString::fromLatin1(inputs[j].message);
        graphs.insert(firstKey + j, g);
    }
    sortPresetSignals(&records, &graphs, firstKey);

    const char* const expectedMessages[] = {"C", "B", "D", "E", "A"};
    ASSERT_EQ(records.size(), 5);
    // The set of graph keys is unchanged; only their contents moved.
    ASSERT_EQ(graphs.keys(), QList<int>({20, 21, 22, 23, 24}));
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(records[k].dbc.key, firstKey + k);
        EXPECT_EQ(records[k].dbc.msgName, QByteArray(expectedMessages[k]));
        EXPECT_EQ(graphs[firstKey + k].msgName, QString::fromLatin1(expectedMessages[k]));
    }
    // Keys 21 and 23 now hold the two "Counter" records from B and E, and each keeps its own unit.
    EXPECT_EQ(graphs[21].unit, QStringLiteral("rpm"));
    EXPECT_EQ(graphs[23].unit, QStringLiteral("bar"));
    EXPECT_TRUE(records[0] < records[1]);
    EXPECT_FALSE(records[1] < records[2]);  // "Counter" and "counter" are equal
}

TEST_F(LayoutStoreTest, KilledWriterLeavesLoadableFile)
{
    // 10 presets of 200 records each make the file large enough for a save to be stopped partway
    // through.
    QList<PresetInfo> list;
    for (int i = 0; i < 200; ++i)
        list.append(calcSignal(1, i, QStringLiteral("signal %1").arg(i)));
    for (int p = 0; p < 10; ++p) {
        const QString name = QStringLiteral("P%1").arg(p);
        manager.setPresetInfo(name, &list, false);
        ASSERT_TRUE(manager.updatePresetInfo(name, false));
    }
    for (int round = 0; round < 3; ++round) {
        // Each round stops a rewrite of P3 at a different point given by the second argument.
        // Afterwards the file must still load, and the untouched preset P9 must keep all 200
        // records.
        zav::test::killWriterMidway([&] { manager.updatePresetInfo(QStringLiteral("P3"), false); },
                                    5000 + 7000 * round);
        LayoutManager reloaded;
        ASSERT_TRUE(reloaded.loadPresetLayout(path())) << "round " << round;
        EXPECT_EQ(reloaded.getPresetInfo(QStringLiteral("P9")).size(), 200);
    }
}

}  // namespace
