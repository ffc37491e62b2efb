/*
 * Tests how AlarmInfoManager keeps trigger presets in an XML file inside a fresh temporary
 * directory: loading, the lenient reading rules, saving and reloading, removal, rebuilding a
 * broken file, refused updates, the in-memory setters and a writer killed mid-save. Most tests
 * call loadAlarmInfo first, because it creates the missing file and supplies the path that later
 * updateAlarmInfo calls fall back on. They then change settings in memory with the set methods and
 * write one preset with updateAlarmInfo. Results are checked through QDom, xmllint, or a second
 * manager that reloads the same file.
 */
#include "parser/trigger/alarminfomanager.h"

#include "store_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>

namespace {

using zav::test::readAll;
using zav::test::writeAll;
using zav::test::xmllintAccepts;

// Builds one expression item; data is a QVariant, so callers can pass an int, a string or a
// double, which all come back as strings after a save and reload.
_ExprItem item(int type, const QVariant& data, int prevState)
{
    _ExprItem i;
    i.type = type;
    i.data = data;
    i.prevState = prevState;
    return i;
}

// Every scalar field is non-zero, so a round trip that dropped any attribute would read back 0 and
// fail; the three items use int, string and double data with prevState 0, 1 and 2.
_STAlarmSetting sampleEvent()
{
    _STAlarmSetting event;
    event.enabled = true;
    event.beep = true;
    event.edgeMode = 2;
    event.durationUnit = 1;
    event.durationVal = 15;
    event.expr.push(item(2, 12, 0));
    event.expr.push(item(5, QStringLiteral(">"), 1));
    event.expr.push(item(3, 5.5, 2));
    return event;
}

// Each test gets its own QTemporaryDir, so triggerInfo.xml never exists when a test starts.
class TriggerStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("triggerInfo.xml")); }
    // If the file does not parse, doc stays empty and the element lookups in the tests find
    // nothing instead of failing here.
    QDomDocument document() const
    {
        QDomDocument doc;
        doc.setContent(readAll(path()));
        return doc;
    }
    QTemporaryDir dir;
};

TEST_F(TriggerStoreTest, MissingFileIsCreatedEmpty)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_TRUE(xmllintAccepts(path()));
    const QByteArray bytes = readAll(path());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << bytes.constData();
    const QDomDocument doc = document();
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("TriggerInfo"));
    EXPECT_FALSE(doc.documentElement().hasChildNodes());
    // An unknown preset name yields an empty event list rather than an error.
    EXPECT_TRUE(manager.getAlarmEventList(QStringLiteral("any")).isEmpty());
}

TEST_F(TriggerStoreTest, ReadingRules)
{
    // The root is not named TriggerInfo, preset A sits inside Group, beep is 7, enabled is "x",
    // idx is missing, 16 or -1, and B's Expr children use other tag names; the test expects every
    // one of these to be read or skipped without failing the load.
    writeAll(path(), R"(<?xml version="1.0" encoding="UTF-8"?>
<Whatever>
 <Group>
  <Preset name="A" enabled="1">
   <Event enabled="1" beep="7" edgeMode="1" durationUnit="2"><Expr event="2" prevState="0" data="3"/></Event>
   <Event idx="2" enabled="x" edgeMode="3"/>
   <Event idx="16" enabled="1"><Expr event="2" data="1"/></Event>
   <Event idx="-1" enabled="1"><Expr event="2" data="1"/></Event>
  </Preset>
 </Group>
 <Preset name="B" enabled="0"/>
 <Preset name="B" enabled="1"><Event idx="4" enabled="1"><Foo event="2" data="9"/><Bar event="5" data="&lt;="/></Event></Preset>
</Whatever>)");
    AlarmInfoManager manager;
    // The capture has to exist before the load so the out-of-range warning is recorded.
    zav::test::MessageCapture capture;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    EXPECT_TRUE(capture.contains(QStringLiteral("event index out of range")));

    const STPresetTriggerSetting a = manager.getAlarmSetting(QStringLiteral("A"));
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.events.keys(), QList<int>({0, 2}));  // no idx reads 0; 16 and -1 skipped
    const _STAlarmSetting e0 = a.events.value(0);
    EXPECT_TRUE(e0.enabled);
    EXPECT_TRUE(e0.beep);
    EXPECT_EQ(e0.edgeMode, 1);
    EXPECT_EQ(e0.durationUnit, 2);
    EXPECT_EQ(e0.durationVal, 0);  // missing attribute reads 0
    ASSERT_EQ(e0.expr.size(), 1);
    // data="3" looks numeric but is still stored as a QString.
    EXPECT_EQ(static_cast<QMetaType::Type>(e0.expr.at(0).data.type()), QMetaType::QString);
    EXPECT_FALSE(a.events.value(2).enabled);  // unparsable reads 0

    const STPresetTriggerSetting b = manager.getAlarmSetting(QStringLiteral("B"));
    EXPECT_TRUE(b.enabled);  // the later preset of the same name wins
    ASSERT_EQ(b.events.value(4).expr.size(), 2);
    // The escaped &lt;= from the file is decoded to the plain string "<=".
    EXPECT_EQ(b.events.value(4).expr.at(1).data.toString(), QStringLiteral("<="));
}

TEST_F(TriggerStoreTest, SaveLintLoadRoundTrip)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    // The name mixes non-ASCII text with a quote, < and &, so the save must escape them and write
    // UTF-8 for xmllint and the byte search below to pass.
    const QString name = QStringLiteral("Prüfung 시험 \"q\" <&>");
    _STAlarmSetting event = sampleEvent();
    manager.setAlarmEventSetting(name, 1, &event, false);
    manager.setAlarmEnabled(name, true);
    ASSERT_TRUE(manager.updateAlarmInfo(name, false));
    QString errors;
    EXPECT_TRUE(xmllintAccepts(path(), &errors)) << errors.toStdString();
    EXPECT_TRUE(readAll(path()).contains(QStringLiteral("Prüfung 시험").toUtf8()));

    AlarmInfoManager reloaded;
    ASSERT_TRUE(reloaded.loadAlarmInfo(path()));
    const STPresetTriggerSetting setting = reloaded.getAlarmSetting(name);
    EXPECT_TRUE(setting.enabled);
    // Only index 1 was set, yet index 0 is present after the reload, because saving writes default
    // events for every lower index.
    EXPECT_EQ(setting.events.keys(), QList<int>({0, 1}));
    const _STAlarmSetting read = setting.events.value(1);
    EXPECT_EQ(read.enabled, event.enabled);
    EXPECT_EQ(read.beep, event.beep);
    EXPECT_EQ(read.edgeMode, event.edgeMode);
    EXPECT_EQ(read.durationUnit, event.durationUnit);
    EXPECT_EQ(read.durationVal, event.durationVal);
    ASSERT_EQ(read.expr.size(), 3);
    // The int 12 and the double 5.5 come back as the strings "12" and "5.5", so the expected
    // values are string variants.
    const char* const texts[] = {"12", ">", "5.5"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.expr.at(i).type, event.expr.at(i).type);
        EXPECT_EQ(read.expr.at(i).prevState, event.expr.at(i).prevState);
        EXPECT_EQ(read.expr.at(i).data, QVariant(QString::fromLatin1(texts[i])));
    }
    // Event 0 was written as a default event.
    const _STAlarmSetting filler = setting.events.value(0);
    EXPECT_FALSE(filler.enabled);
    EXPECT_TRUE(filler.expr.isEmpty());
    // The event list leaves out index 0, since it is disabled and has no expression items.
    EXPECT_EQ(reloaded.getAlarmEventList(name), QList<int>({1}));
}

// Setting index 3 must write four Event elements; indices 0 to 2 are fillers with every attribute
// "0" and no children.
TEST_F(TriggerStoreTest, OnlyEventThreeWritesFillers)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    _STAlarmSetting event = sampleEvent();
    manager.setAlarmEventSetting(QStringLiteral("P"), 3, &event, false);
    ASSERT_TRUE(manager.updateAlarmInfo(QStringLiteral("P"), false));

    const QDomNodeList events = document().elementsByTagName(QStringLiteral("Event"));
    ASSERT_EQ(events.count(), 4);
    for (int i = 0; i < 3; ++i) {
        const QDomElement e = events.item(i).toElement();
        EXPECT_EQ(e.attribute(QStringLiteral("idx")).toInt(), i);
        for (const char* attribute : {"enabled", "beep", "edgeMode", "durationUnit", "durationVal"})
            EXPECT_EQ(e.attribute(QString::fromLatin1(attribute)), QStringLiteral("0")) << attribute;
        EXPECT_FALSE(e.hasChildNodes());
    }
    AlarmInfoManager reloaded;
    ASSERT_TRUE(reloaded.loadAlarmInfo(path()));
    EXPECT_EQ(reloaded.getAlarmSetting(QStringLiteral("P")).events.size(), 4);
    // After the reload all four events exist, but only event 3 counts as a listed event.
    EXPECT_EQ(reloaded.getAlarmEventList(QStringLiteral("P")), QList<int>({3}));
}

TEST_F(TriggerStoreTest, UnknownNameIsWrittenAsDisabledPreset)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    // A name that was never set is still written, as a disabled preset with no events.
    ASSERT_TRUE(manager.updateAlarmInfo(QStringLiteral("New"), false));
    const QDomNodeList presets = document().elementsByTagName(QStringLiteral("Preset"));
    ASSERT_EQ(presets.count(), 1);
    EXPECT_EQ(presets.item(0).toElement().attribute(QStringLiteral("enabled")), QStringLiteral("0"));
    EXPECT_FALSE(presets.item(0).hasChildNodes());
}

TEST_F(TriggerStoreTest, RemoveKeepsOthersAndSavingTwiceKeepsOneElement)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    _STAlarmSetting event = sampleEvent();
    for (const char* name : {"A", "B", "C"}) {
        manager.setAlarmEventSetting(QString::fromLatin1(name), 0, &event, false);
        ASSERT_TRUE(manager.updateAlarmInfo(QString::fromLatin1(name), false));
    }
    // Saving B a second time must not add another Preset element; the removal at the next line
    // then drops it entirely.
    ASSERT_TRUE(manager.updateAlarmInfo(QStringLiteral("B"), false));
    // true removes the preset from the file; the empty path falls back to the one given to
    // loadAlarmInfo, and A and C stay in the order they were first saved.
    ASSERT_TRUE(manager.updateAlarmInfo(QStringLiteral("B"), true, QString()));
    const QDomNodeList presets = document().elementsByTagName(QStringLiteral("Preset"));
    QStringList names;
    for (int i = 0; i < presets.count(); ++i)
        names << presets.item(i).toElement().attribute(QStringLiteral("name"));
    EXPECT_EQ(names, QStringList({"A", "C"}));
}

TEST_F(TriggerStoreTest, BrokenFileIsRebuiltFromMemory)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    _STAlarmSetting event = sampleEvent();
    for (const char* name : {"A", "B", "C"})
        manager.setAlarmEventSetting(QString::fromLatin1(name), 0, &event, false);
    // All three presets exist only in memory when the file is cut short, so the update can rebuild
    // them from memory alone.
    writeAll(path(), "<TriggerInfo><Preset name=\"A\"");  // cut short

    zav::test::MessageCapture capture;
    // Parsing the truncated file fails and is logged, yet the update succeeds by writing the
    // presets held in memory without B.
    ASSERT_TRUE(manager.updateAlarmInfo(QStringLiteral("B"), true));
    EXPECT_TRUE(capture.contains(QStringLiteral("trigger info parsing failed")));
    EXPECT_TRUE(xmllintAccepts(path()));
    AlarmInfoManager reloaded;
    ASSERT_TRUE(reloaded.loadAlarmInfo(path()));
    EXPECT_EQ(reloaded.getAlarmEventList(QStringLiteral("A")), QList<int>({0}));
    EXPECT_TRUE(reloaded.getAlarmEventList(QStringLiteral("B")).isEmpty());
    EXPECT_EQ(reloaded.getAlarmEventList(QStringLiteral("C")), QList<int>({0}));
}

TEST_F(TriggerStoreTest, BrokenFileFailsToLoad)
{
    writeAll(path(), "<TriggerInfo><Preset name=\"A\">");
    AlarmInfoManager manager;
    zav::test::MessageCapture capture;
    // Unlike a missing file, a malformed file makes the load fail instead of being replaced.
    EXPECT_FALSE(manager.loadAlarmInfo(path()));
    EXPECT_TRUE(capture.contains(QStringLiteral("loadAlarmInfo layout parse failed")));
}

TEST_F(TriggerStoreTest, RefusedUpdatesLeaveTheFileUntouched)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    const QByteArray before = readAll(path());
    zav::test::MessageCapture capture;
    // An empty name is refused, and the byte comparison proves nothing was rewritten.
    EXPECT_FALSE(manager.updateAlarmInfo(QString(), false));
    EXPECT_TRUE(capture.contains(QStringLiteral("no preset name")));
    EXPECT_EQ(readAll(path()), before);

    AlarmInfoManager fresh;
    // This manager never loaded a file, so with no path argument it has nowhere to write.
    EXPECT_FALSE(fresh.updateAlarmInfo(QStringLiteral("A"), false));
    EXPECT_TRUE(capture.contains(QStringLiteral("cannot find file path")));
    // An explicit path to a missing file fails at the read step.
    EXPECT_FALSE(fresh.updateAlarmInfo(QStringLiteral("A"), false, dir.filePath(QStringLiteral("absent.xml"))));
    EXPECT_TRUE(capture.contains(QStringLiteral("trigger info read failed.")));
}

TEST_F(TriggerStoreTest, SettersAndGetters)
{
    AlarmInfoManager manager;
    zav::test::MessageCapture capture;
    // Enabling an unknown name only logs; the name is not created as enabled.
    manager.setAlarmEnabled(QStringLiteral("none"), true);
    EXPECT_TRUE(capture.contains(QStringLiteral("cannot find trigger setting")));
    EXPECT_FALSE(manager.isAlarmEnabled(QStringLiteral("none")));  // adds a default entry

    // A null event pointer adds no event to X.
    manager.setAlarmEventSetting(QStringLiteral("X"), 2, nullptr, true);
    EXPECT_FALSE(manager.getAlarmSetting(QStringLiteral("X")).enabled);
    EXPECT_TRUE(manager.getAlarmSetting(QStringLiteral("X")).events.isEmpty());

    _STAlarmSetting event = sampleEvent();
    // Index 20 is outside the accepted range, so the event is dropped, as 16 was when loading.
    manager.setAlarmEventSetting(QStringLiteral("X"), 20, &event, false);
    EXPECT_TRUE(manager.getAlarmSetting(QStringLiteral("X")).events.isEmpty());

    STPresetTriggerSetting policy;
    policy.enabled = true;
    policy.events.insert(8, event);
    policy.events.insert(15, event);
    policy.events.insert(16, event);
    policy.events.insert(-3, event);
    // Only keys 8 and 15 are kept: 16 and -3 fall outside the range 0 to 15.
    manager.setPolicyAlarmSetting(policy);
    EXPECT_EQ(manager.getPolicyAlarmSetting().events.keys(), QList<int>({8, 15}));
    EXPECT_EQ(manager.getPolicyAlarmEvent(8).durationVal, 15);
    // Index 9 was never set, so a default event with durationVal 0 is returned.
    EXPECT_EQ(manager.getPolicyAlarmEvent(9).durationVal, 0);

    STPresetTriggerSetting preset;
    preset.enabled = true;
    preset.events.insert(0, event);
    _STAlarmSetting disabled = event;
    disabled.enabled = false;
    preset.events.insert(1, disabled);
    _STAlarmSetting empty = event;
    empty.expr.clear();
    preset.events.insert(2, empty);
    preset.events.insert(5, event);
    manager.setAlarmPresetSetting(QStringLiteral("Y"), &preset, false);
    // Index 1 is disabled and index 2 has no expression items, so only 0 and 5 are listed.
    EXPECT_EQ(manager.getAlarmEventList(QStringLiteral("Y")), QList<int>({0, 5}));
    EXPECT_TRUE(manager.isAlarmEnabled(QStringLiteral("Y")));
    EXPECT_EQ(manager.getAlarmEvent(QStringLiteral("Y"), 5).edgeMode, 2);
    // A null preset with true empties Y's events.
    manager.setAlarmPresetSetting(QStringLiteral("Y"), nullptr, true);
    EXPECT_TRUE(manager.getAlarmEventList(QStringLiteral("Y")).isEmpty());
    manager.clearAlarmInfo();
    // clearAlarmInfo leaves the policy setting alone, so its two events remain.
    EXPECT_EQ(manager.getPolicyAlarmSetting().events.size(), 2);
}

TEST_F(TriggerStoreTest, KilledWriterLeavesLoadableFile)
{
    AlarmInfoManager manager;
    ASSERT_TRUE(manager.loadAlarmInfo(path()));
    _STAlarmSetting event = sampleEvent();
    // Sixty extra items per event make each save big enough that a kill is likely to land
    // mid-write.
    for (int i = 0; i < 60; ++i)
        event.expr.push(item(3, i, 2));
    for (int p = 0; p < 12; ++p) {
        const QString name = QStringLiteral("Preset %1").arg(p);
        for (int e = 0; e < 8; ++e)
            manager.setAlarmEventSetting(name, e, &event, false);
        ASSERT_TRUE(manager.updateAlarmInfo(name, false));
    }
    // The kill delays grow from 5000 to 12000 to 19000 microseconds, so each round interrupts a
    // different point of the repeated save of Preset 7.
    for (int round = 0; round < 3; ++round) {
        zav::test::killWriterMidway([&] { manager.updateAlarmInfo(QStringLiteral("Preset 7"), false); },
                                    5000 + 7000 * round);
        AlarmInfoManager reloaded;
        // Every round requires the file left by the killed child to load, and Preset 11, which the
        // child never saved, must still hold all eight events.
        ASSERT_TRUE(reloaded.loadAlarmInfo(path())) << "round " << round;
        EXPECT_EQ(reloaded.getAlarmEventList(QStringLiteral("Preset 11")).size(), 8);
    }
}

}  // namespace
