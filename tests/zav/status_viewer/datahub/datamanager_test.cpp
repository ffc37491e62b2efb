// The data hub: value resets, chart mode and presets, trigger settings,
// broken files, the policy signal list and the three decoders.

#include "datahub/datamanager.h"

#include "engine/can/virtual_bus.h"
#include "engine/measure/engine_model.h"
#include "engine/measure/measure_files.h"
#include "engine/measure/scripted_ecus.h"
#include "engine/policy/policy_info.h"

#include "support/demo_measure_files.h"
#include "support/test_support.h"

#include "datahub_fixtures.h"
#include "hub_fixture.h"

#include "common/monitor_frame.h"
#include "common/visual_frame.h"
#include "platform/log_limiter.h"

#include "parser/layout/layoutmanager.h"
#include "parser/trigger/alarminfomanager.h"
#include "parser/visualization/evtparser.h"
#include "parser/xmlfileio.h"
#include "services/damagedfile.h"
#include "zav/status_viewer/parser/store_test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QDebug>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

// Reads the hub's private locks for the tests below.
class DataManagerLockProbe {
public:
    static bool alarmLockFree(DataManager& hub) { return isFree(hub.m_triggers.m_mutex); }
    static bool alarmFileLockFree(DataManager& hub) { return isFree(hub.m_triggers.m_fileMutex); }

private:
    static bool isFree(std::mutex& mutex)
    {
        if (!mutex.try_lock())
            return false;
        mutex.unlock();
        return true;
    }
};

namespace {

using datahub_test::calcEntry;
using datahub_test::dbcSignal;
using datahub_test::HubTest;
using datahub_test::SentFrame;
using datahub_test::sentListsAndMarks;
using datahub_test::sentMarks;

// The first two lines of the notice of a damaged layout file: each names
// its own file.
QString layoutDamageText(const QString& file)
{
    if (file == QLatin1String("pwrPresetLayout.xml"))
        return QStringLiteral("PwrPresetLayout file has an error\nPwrPresetLayout file has been removed");
    return QStringLiteral("PresetLayout file has an error\nPresetLayout file has been removed");
}

}  // namespace

TEST_F(HubTest, ResetChartValuesKeepsThePowerRange)
{
    PolicyAlarmSignal policy;
    policy.type = 0;
    policy.key = 50;
    policy.firstName = QStringLiteral("Msg");
    policy.secondName = QStringLiteral("Sig");
    hub.sendPolicySignalList({policy});
    setChartTable({calcEntry(1, 0), calcEntry(1, 1), calcEntry(3, 2)});
    for (int key = 0; key <= 10; ++key)
        hub.setValue(key, key + 1);
    hub.setValue(25, 7);
    hub.setValue(120, 8);
    hub.resetChartValues();
    const QMap<int, double> expected{{0, 0}, {1, 0}, {2, 0}, {25, 7}, {50, 0}};
    EXPECT_EQ(hub.getValues(), expected);
    // A reset's 0 is no reading: the chart's keys are read afresh, and the
    // power chart's reading stays.
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{25, 7}}));
    hub.values().update({EngineValue{1, -39.0, {}, {}}, EngineValue{7, 4.0, {}, {}}});
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{1, -39}, {25, 7}}));
    hub.resetChartValues();
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{25, 7}}));
    EXPECT_EQ(hub.getValues(), expected);
}

TEST_F(HubTest, ResetPwrChartValues)
{
    hub.setValue(5, 1);
    hub.setValue(25, 2);
    hub.setValue(30, 3);
    hub.lockCalcData();
    hub.measurements().storer().setPwrChartTable({calcEntry(8, 25)});
    hub.unlockCalcData();
    hub.resetChartValues(ChartKind::Power);
    EXPECT_EQ(hub.getValues(), (QMap<int, double>{{5, 1}, {25, 0}}));
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{5, 1}}));

    hub.chart(ChartKind::Power).selectSignals().insert(21, PresetDbcSignal());
    hub.setMinValue(3, 1);
    hub.resetMinMaxValues();
    EXPECT_EQ(hub.getMinValues(), (QMap<int, double>{{21, 0}}));
    EXPECT_EQ(hub.getMaxValues(), (QMap<int, double>{{21, 0}}));
    // The reset's 0s are no reported extremes; the engine's are.
    EXPECT_TRUE(hub.getMinReadings().isEmpty());
    EXPECT_TRUE(hub.getMaxReadings().isEmpty());
    hub.setMinValue(21, -2.5);
    hub.setMaxValue(22, 9);
    EXPECT_EQ(hub.getMinReadings(), (QMap<int, double>{{21, -2.5}}));
    EXPECT_EQ(hub.getMaxReadings(), (QMap<int, double>{{22, 9}}));
}

// A read's values go in as one change, each with the extremes it carries:
// an extreme only with a value taken (a key the hub does not hold takes
// none), and the power chart's copy has both.
TEST_F(HubTest, EngineValuesGoInWithTheirExtremes)
{
    hub.setValue(20, 0);
    hub.setValue(21, 0);
    const int taken = hub.takeEngineValues(
        {EngineValue{20, 12.5, 11.0, 14.0}, EngineValue{21, 3.0, {}, {}}, EngineValue{22, 7.0, 1.0, 9.0}});
    EXPECT_EQ(taken, 2);
    const DataManager::PowerReadings readings = hub.getPowerReadings();
    EXPECT_EQ(readings.values, (QMap<int, double>{{20, 12.5}, {21, 3.0}}));
    EXPECT_EQ(readings.minimums, (QMap<int, double>{{20, 11.0}}));
    EXPECT_EQ(readings.maximums, (QMap<int, double>{{20, 14.0}}));
    EXPECT_EQ(hub.getMinReadings(), readings.minimums);
    EXPECT_EQ(hub.getMaxReadings(), readings.maximums);
}

// The pages that choose which chart to show work on the store the chart
// mode names; the hub's preset name is the normal chart's in either mode.
TEST_F(HubTest, ChartModeNamesTheStoreThePagesWorkOn)
{
    hub.loadLayoutInfo();
    EXPECT_TRUE(toasts.isEmpty());
    hub.setChartMode(1);
    ChartStore& shown = hub.chart(chartKindOfMode(hub.getChartMode()));
    shown.setPresetInfo(QStringLiteral("Power A"), {calcEntry(8, 20)}, false);
    shown.setPresetName(QStringLiteral("Power A"));
    EXPECT_EQ(shown.getPresetNameList(), QList<QString>{QStringLiteral("Power A")});
    EXPECT_EQ(hub.chart(ChartKind::Power).getPresetName(), QStringLiteral("Power A"));
    EXPECT_EQ(hub.getPresetName(), QString());
    hub.setChartMode(0);
    EXPECT_TRUE(hub.chart(chartKindOfMode(hub.getChartMode())).getPresetNameList().isEmpty());
    EXPECT_EQ(hub.chart(ChartKind::Power).getPresetNameList(), QList<QString>{QStringLiteral("Power A")});
    // Written to the power layout file.
    QFile file(root.path() + QStringLiteral("/pwrPresetLayout.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Power A"));
}

// Both kinds start with a preset named "Test Set #1": whichever chart mode
// the pages are in, each chart reads and writes its own store under its own
// preset name, and a change of one never reaches the other.
TEST_F(HubTest, EachChartKindKeepsItsOwnPresetOfTheSameName)
{
    hub.loadLayoutInfo();
    const QString name = QStringLiteral("Test Set #1");
    GraphInfo speed;
    speed.signalName = QStringLiteral("EngineSpeed");
    GraphInfo supply;
    supply.signalName = QStringLiteral("B plus");
    hub.chart(ChartKind::Normal).setPresetGraphInfo(name, {{0, speed}}, false);
    hub.chart(ChartKind::Normal).setPresetName(name);
    hub.chart(ChartKind::Power).setPresetGraphInfo(name, {{20, supply}}, false);
    hub.chart(ChartKind::Power).setPresetName(name);

    struct Case {
        const char* name;
        ChartKind kind;
        int key;
        const char* signal;
        QList<int> layout;
        ChartKind other;
    };
    const Case kCases[] = {
        {"normal chart", ChartKind::Normal, 0, "EngineSpeed", {0}, ChartKind::Power},
        {"power chart", ChartKind::Power, 20, "B plus", {20}, ChartKind::Normal},
    };
    for (int mode : {0, 1}) {
        hub.setChartMode(mode);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " in chart mode " + std::to_string(mode));
            EXPECT_EQ(hub.chart(c.kind).getPresetName(), name);
            EXPECT_EQ(hub.chart(c.kind).getGraphInfo(name, c.key).signalName, QLatin1String(c.signal));
            EXPECT_EQ(hub.chart(c.kind).getPresetGraphInfo(name).keys(), QList<int>{c.key});

            // A layout and a bar flag of this chart land in its own store only.
            const ChartLayout before = hub.chart(c.other).getLayoutTypeInfo(name, EN_LAYOUT_CURRENT);
            const QMap<int, bool> barsBefore = hub.chart(c.other).getPresetBarInfo(name);
            hub.chart(c.kind).setLayoutTypeInfo(name, EN_LAYOUT_CURRENT, {{0, c.layout}}, false);
            hub.chart(c.kind).setPresetBarInfo(name, {{c.key, mode == 1}}, false);
            hub.chart(c.kind).updateLayoutInfo(name, false);
            EXPECT_EQ(hub.chart(c.kind).getLayoutTypeInfo(name, EN_LAYOUT_CURRENT).value(0), c.layout);
            EXPECT_EQ(hub.chart(c.kind).getPresetBarInfo(name), (QMap<int, bool>{{c.key, mode == 1}}));
            EXPECT_EQ(hub.chart(c.other).getLayoutTypeInfo(name, EN_LAYOUT_CURRENT), before);
            EXPECT_EQ(hub.chart(c.other).getPresetBarInfo(name), barsBefore);
        }
    }
    // As a restart reads them back.
    for (ChartKind kind : {ChartKind::Normal, ChartKind::Power})
        hub.chart(kind).clearLayoutInfo();
    hub.loadLayoutInfo();
    EXPECT_EQ(hub.chart(ChartKind::Normal).getLayoutTypeInfo(name, EN_LAYOUT_CURRENT).value(0), QList<int>{0});
    EXPECT_EQ(hub.chart(ChartKind::Power).getLayoutTypeInfo(name, EN_LAYOUT_CURRENT).value(0), QList<int>{20});
    EXPECT_EQ(hub.chart(ChartKind::Power).getPresetBarInfo(name), (QMap<int, bool>{{20, true}}));
    hub.setChartMode(0);
}

// The hub's kindless preset entry points are the active chart's: what one
// of them stores in a chart mode, another reads back in that mode, from the
// chart of that mode and its layout file, and the other chart's preset,
// store and file stay as they were. The preset name's getter stays the
// normal chart's in either mode.
TEST_F(HubTest, KindlessPresetEntryPointsAreTheActiveCharts)
{
    hub.loadLayoutInfo();
    for (int mode : {0, 1}) {
        SCOPED_TRACE("chart mode " + std::to_string(mode));
        const ChartKind kind = chartKindOfMode(mode);
        const ChartKind other = kind == ChartKind::Normal ? ChartKind::Power : ChartKind::Normal;
        hub.chart(other).setPresetName(QStringLiteral("Other"));
        const QString otherFile = root.path() + QLatin1Char('/') + ChartStore::layoutFileName(other);
        const QByteArray otherBytes = zav::test::readAll(otherFile);
        const QList<QString> otherPresets = hub.chart(other).getPresetNameList();
        hub.setChartMode(mode);
        const QString name = QStringLiteral("Preset %1").arg(mode);
        hub.setPresetName(name);
        hub.setPresetInfo(name, {calcEntry(8, mode == 0 ? 0 : 20)}, false);
        hub.updateLastPresetName(name);
        EXPECT_EQ(hub.chart(kind).getPresetName(), name);
        EXPECT_TRUE(hub.getPresetNameList().contains(name));
        EXPECT_EQ(hub.getLastPresetName(), name);
        EXPECT_EQ(hub.getPresetInfo(name).size(), 1);
        EXPECT_EQ(hub.getPresetName(), kind == ChartKind::Normal ? name : QStringLiteral("Other"));
        EXPECT_TRUE(zav::test::readAll(root.path() + QLatin1Char('/') + ChartStore::layoutFileName(kind))
                        .contains(name.toUtf8()));
        EXPECT_EQ(hub.chart(other).getPresetName(), QStringLiteral("Other"));
        EXPECT_EQ(hub.chart(other).getPresetNameList(), otherPresets);
        EXPECT_EQ(zav::test::readAll(otherFile), otherBytes);
    }
    hub.setChartMode(0);
}

// A preset is renamed in its own chart's store: the chart running it runs it
// under the new name, the other chart's preset of the same name stays, and
// only the normal chart's presets carry trigger settings along.
TEST_F(HubTest, ARenameStaysInItsChartsStore)
{
    hub.loadLayoutInfo();
    hub.loadAlarmInfo();
    const QString name = QStringLiteral("Test Set #1");
    const QString renamed = QStringLiteral("Renamed");
    struct Case {
        const char* name;
        ChartKind kind;
        ChartKind other;
        bool triggersMove;
    };
    const Case kCases[] = {
        {"normal chart", ChartKind::Normal, ChartKind::Power, true},
        {"power chart", ChartKind::Power, ChartKind::Normal, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (ChartKind kind : {ChartKind::Normal, ChartKind::Power}) {
            hub.chart(kind).clearLayoutInfo();
            hub.chart(kind).setPresetInfo(name, {calcEntry(1, kind == ChartKind::Normal ? 0 : 20)}, false);
            hub.chart(kind).setPresetName(name);
        }
        _STAlarmPreset triggers;
        triggers.enabled = true;
        hub.setAlarmPresetSetting(name, &triggers, false);
        hub.setAlarmPresetSetting(renamed, nullptr, true);

        EXPECT_TRUE(hub.renamePreset(c.kind, name, renamed));
        EXPECT_EQ(hub.chart(c.kind).getPresetName(), renamed);
        EXPECT_EQ(hub.chart(c.kind).getPresetNameList(), QList<QString>{renamed});
        EXPECT_EQ(hub.chart(c.other).getPresetName(), name);
        EXPECT_EQ(hub.chart(c.other).getPresetNameList(), QList<QString>{name});
        // The trigger settings follow the normal chart's running preset.
        EXPECT_EQ(hub.getAlarmSetting().enabled, true);
        hub.chart(ChartKind::Normal).setPresetName(name);
        EXPECT_EQ(hub.getAlarmSetting().enabled, !c.triggersMove);
        hub.chart(ChartKind::Normal).setPresetName(renamed);
        EXPECT_EQ(hub.getAlarmSetting().enabled, c.triggersMove);
    }
}

namespace {

template <typename T>
QString asText(const T& value)
{
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

QString graphNames(const QMap<int, GraphInfo>& graphs)
{
    QStringList names;
    for (auto it = graphs.cbegin(); it != graphs.cend(); ++it)
        names << QStringLiteral("%1=%2").arg(it.key()).arg(it->signalName);
    return names.join(QLatin1Char(','));
}

QString presetKeys(const QList<PresetInfo>& presets)
{
    QList<int> keys;
    for (const PresetInfo& preset : presets)
        keys << preset.signalKey();
    return asText(keys);
}

// Everything one chart's store holds, as text.
QString chartState(ChartStore& store)
{
    QString text = store.getPresetName() + QLatin1Char('|') + asText(store.getSignalKeys()) + QLatin1Char('|') +
                   asText(store.selectSignals().keys()) + QLatin1Char('|') + asText(store.isUsePwrData()) +
                   QLatin1Char('|') + store.getLastPresetName();
    for (const QString& preset : store.getPresetNameList()) {
        text += QLatin1Char('|') + preset + QLatin1Char(':') + presetKeys(store.getPresetInfo(preset)) +
                graphNames(store.getPresetGraphInfo(preset)) + asText(store.getPresetBarInfo(preset));
        for (EN_LAYOUT_TYPE type : {EN_LAYOUT_CURRENT, EN_LAYOUT_STORED_1, EN_LAYOUT_STORED_2, EN_LAYOUT_STORED_3})
            text += asText(store.getLayoutTypeInfo(preset, type));
    }
    return text;
}

// A hub of its own, in a folder of its own, whose two charts each run a
// preset of their own, with keys, selections, layouts, bar flags and values
// that tell the two apart; the pages are in the given chart mode.
struct TwoChartHub {
    explicit TwoChartHub(int mode)
    {
        DataManagerServices services;
        services.appDir = [this] { return folder.path(); };
        services.showToast = [](const QString&, int) {};
        hub.setServices(services);
        hub.loadLayoutInfo();
        struct Chart {
            ChartKind kind;
            const char* preset;
            QList<int> keys;
            QStringList names;
            int bar;
        };
        const Chart charts[] = {
            {ChartKind::Normal, "Drive", {0, 1}, {QStringLiteral("EngineSpeed"), QStringLiteral("B plus")}, 0},
            {ChartKind::Power, "Supply", {20, 21}, {QStringLiteral("B plus"), QStringLiteral("ACC")}, 21},
        };
        for (const Chart& c : charts) {
            ChartStore& store = hub.chart(c.kind);
            const QString preset = QLatin1String(c.preset);
            QList<PresetInfo> signalList;
            QMap<int, GraphInfo> graphs;
            for (int i = 0; i < c.keys.size(); ++i) {
                signalList << calcEntry(i == 0 && c.kind == ChartKind::Normal ? 1 : 8, c.keys[i]);
                graphs[c.keys[i]].signalName = c.names[i];
            }
            store.setPresetInfo(preset, signalList, false);
            store.setPresetGraphInfo(preset, graphs, false);
            store.setLayoutTypeInfo(preset, EN_LAYOUT_CURRENT, {{0, c.keys}}, false);
            store.setLayoutTypeInfo(preset, EN_LAYOUT_STORED_1, {{0, {c.keys[1]}}, {1, {c.keys[0]}}}, false);
            store.setPresetBarInfo(preset, {{c.bar, true}}, false);
            store.updateLayoutInfo(preset, false);
            store.setPresetInfo(preset + QStringLiteral(" spare"), signalList.mid(0, 1), false);
            store.setPresetName(preset);
            store.updateLastPresetName(preset);
            for (int key : c.keys)
                store.addSignalKey(key);
            store.selectSignals().insert(c.keys[0], PresetDbcSignal());
            for (int key : c.keys)
                hub.setValue(key, key + 100);
        }
        hub.setValue(50, 150);
        hub.setChartMode(mode);
    }

    // The preset each chart runs, its keys and its signals' names.
    static QString preset(ChartKind kind)
    {
        return kind == ChartKind::Normal ? QStringLiteral("Drive") : QStringLiteral("Supply");
    }
    static QString sparePreset(ChartKind kind) { return preset(kind) + QStringLiteral(" spare"); }
    static QList<int> keys(ChartKind kind) { return kind == ChartKind::Normal ? QList<int>{0, 1} : QList<int>{20, 21}; }
    static QString firstSignal(ChartKind kind)
    {
        return kind == ChartKind::Normal ? QStringLiteral("EngineSpeed") : QStringLiteral("B plus");
    }

    // A preset's layouts and bar flags as the chart's layout file gives them back.
    QString layoutFile(ChartKind kind) { return folder.path() + QLatin1Char('/') + ChartStore::layoutFileName(kind); }
    QMap<int, bool> barsInFile(ChartKind kind, const QString& name)
    {
        LayoutManager file;
        file.loadPresetLayout(layoutFile(kind));
        return file.getPresetBarInfo(name);
    }
    ChartLayout layoutInFile(ChartKind kind, const QString& name, EN_LAYOUT_TYPE type)
    {
        LayoutManager file;
        file.loadPresetLayout(layoutFile(kind));
        return file.getLayoutTypeInfo(name, type);
    }

    // The value store's two chart tables, by key: "normal|power".
    QString chartTables()
    {
        std::lock_guard<MeasurementStore> locker(hub.measurements());
        const CanCalcDataStorer& store = hub.measurements().storer();
        return presetKeys(store.getChartTable()) + QLatin1Char('|') + presetKeys(store.getPwrChartTable());
    }

    QTemporaryDir folder;
    DataManager hub;
};

}  // namespace

// Each named entry point of the hub reaches the store that holds what it
// names, in either chart mode: a getter answers what that store holds, a
// setter changes that store, and the other chart's store stays as it was.
// One named "Pwr" reaches the power chart's store, the kindless preset name,
// keys, selections and value reset the normal chart's, and the other
// kindless ones the active chart's: the normal chart's in chart mode 0, the
// power chart's in mode 1. Each case is given the chart it should reach,
// returns what that chart's store should answer after the call, then asks
// the store itself.
TEST_F(HubTest, EachNamedEntryPointReachesItsStore)
{
    using Ask = std::function<QString(TwoChartHub&, ChartKind)>;
    enum class Reaches { Normal, Power, Active };
    struct Case {
        const char* name;
        Reaches reaches;
        Ask throughHub;
        Ask fromStore;
    };
    using T = TwoChartHub;
    const auto presetName = [](TwoChartHub& t, ChartKind kind) { return t.hub.chart(kind).getPresetName(); };
    const auto signalKeys = [](TwoChartHub& t, ChartKind kind) { return asText(t.hub.chart(kind).getSignalKeys()); };
    const auto selections = [](TwoChartHub& t, ChartKind kind) {
        return asText(t.hub.chart(kind).selectSignals().keys());
    };
    const auto lastPreset = [](TwoChartHub& t, ChartKind kind) { return t.hub.chart(kind).getLastPresetName(); };
    const auto presetNames = [](TwoChartHub& t, ChartKind kind) {
        return asText(t.hub.chart(kind).getPresetNameList());
    };
    const Case kCases[] = {
        // The power chart's.
        {"getPwrPresetName", Reaches::Power, [](TwoChartHub& t, ChartKind) { return t.hub.getPwrPresetName(); },
         presetName},
        {"setPwrPresetName", Reaches::Power,
         [](TwoChartHub& t, ChartKind) {
             t.hub.setPwrPresetName(QStringLiteral("Supply spare"));
             return QStringLiteral("Supply spare");
         },
         presetName},
        {"getPwrChartSignalKeys", Reaches::Power,
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.getPwrChartSignalKeys()); }, signalKeys},
        {"addPwrChartSignalKey", Reaches::Power,
         [](TwoChartHub& t, ChartKind) {
             t.hub.addPwrChartSignalKey(22);
             return asText(QList<int>{20, 21, 22});
         },
         signalKeys},
        {"clearPwrChartSignalKeys", Reaches::Power,
         [](TwoChartHub& t, ChartKind) {
             t.hub.clearPwrChartSignalKeys();
             return asText(QList<int>());
         },
         signalKeys},
        {"clearPwrSelectSignals", Reaches::Power,
         [](TwoChartHub& t, ChartKind) {
             t.hub.clearPwrSelectSignals();
             return asText(QList<int>());
         },
         selections},
        {"getPwrPresetNameList", Reaches::Power,
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.getPwrPresetNameList()); }, presetNames},
        {"getPwrPresetInfo", Reaches::Power,
         [](TwoChartHub& t, ChartKind) { return presetKeys(t.hub.getPwrPresetInfo(QStringLiteral("Supply"))); },
         [](TwoChartHub& t, ChartKind kind) {
             return presetKeys(t.hub.chart(kind).getPresetInfo(QStringLiteral("Supply")));
         }},
        {"getPwrPresetGraphInfo", Reaches::Power,
         [](TwoChartHub& t, ChartKind) { return graphNames(t.hub.getPwrPresetGraphInfo()); },
         [](TwoChartHub&, ChartKind) { return QStringLiteral("20=B plus,21=ACC"); }},
        {"getPwrLayoutTypeInfo", Reaches::Power,
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.getPwrLayoutTypeInfo(EN_LAYOUT_STORED_1)); },
         [](TwoChartHub&, ChartKind) {
             return asText(ChartLayout{{0, {21}}, {1, {20}}});
         }},
        {"pwrSelectSignals", Reaches::Power,
         [](TwoChartHub& t, ChartKind) {
             t.hub.pwrSelectSignals().insert(23, PresetDbcSignal());
             return asText(QList<int>{20, 23});
         },
         selections},
        {"getPwrLastPresetName", Reaches::Power, [](TwoChartHub& t, ChartKind) { return t.hub.getPwrLastPresetName(); },
         lastPreset},
        // The value store's tables and values for the power chart.
        {"loadPwrSignalTable", Reaches::Power,
         [](TwoChartHub& t, ChartKind) {
             t.hub.loadPwrSignalTable();
             return QStringLiteral("()|(20, 21)");
         },
         [](TwoChartHub& t, ChartKind) { return t.chartTables(); }},
        {"resetPwrChartValues", Reaches::Power,
         [](TwoChartHub& t, ChartKind) {
             t.hub.loadPwrSignalTable();
             t.hub.resetPwrChartValues();
             return asText(QMap<int, double>{{0, 100}, {1, 101}, {20, 0}, {21, 0}});
         },
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.values().copy()); }},
        // The normal chart's in either chart mode: its running preset's name,
        // keys, selections and values.
        {"getPresetName", Reaches::Normal, [](TwoChartHub& t, ChartKind) { return t.hub.getPresetName(); }, presetName},
        {"getChartSignalKeys", Reaches::Normal,
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.getChartSignalKeys()); }, signalKeys},
        {"addChartSignalKey", Reaches::Normal,
         [](TwoChartHub& t, ChartKind) {
             t.hub.addChartSignalKey(2);
             return asText(QList<int>{0, 1, 2});
         },
         signalKeys},
        {"clearChartSignalKeys", Reaches::Normal,
         [](TwoChartHub& t, ChartKind) {
             t.hub.clearChartSignalKeys();
             return asText(QList<int>());
         },
         signalKeys},
        {"selectSignals", Reaches::Normal,
         [](TwoChartHub& t, ChartKind) {
             t.hub.selectSignals().insert(3, PresetDbcSignal());
             return asText(QList<int>{0, 3});
         },
         selections},
        {"clearSelectSignals", Reaches::Normal,
         [](TwoChartHub& t, ChartKind) {
             t.hub.clearSelectSignals();
             return asText(QList<int>());
         },
         selections},
        {"resetChartValues", Reaches::Normal,
         [](TwoChartHub& t, ChartKind) {
             t.hub.loadChartSignalTable(ChartKind::Normal);
             t.hub.resetChartValues();
             return asText(QMap<int, double>{{0, 0}, {1, 0}, {20, 120}, {21, 121}, {50, 150}});
         },
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.values().copy()); }},
        // The active chart's: its running preset's name, its presets and
        // their graphs, layouts and bar flags, and its power-input flag.
        {"setPresetName", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             t.hub.setPresetName(T::sparePreset(kind));
             return T::sparePreset(kind);
         },
         presetName},
        {"getPresetNameList", Reaches::Active,
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.getPresetNameList()); }, presetNames},
        {"getPresetInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) { return presetKeys(t.hub.getPresetInfo(T::preset(kind))); },
         [](TwoChartHub& t, ChartKind kind) { return presetKeys(t.hub.chart(kind).getPresetInfo(T::preset(kind))); }},
        {"getLastPresetName", Reaches::Active, [](TwoChartHub& t, ChartKind) { return t.hub.getLastPresetName(); },
         lastPreset},
        {"updateLastPresetName", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             t.hub.updateLastPresetName(T::sparePreset(kind));
             return T::sparePreset(kind);
         },
         lastPreset},
        {"setPresetInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             t.hub.setPresetInfo(T::sparePreset(kind), {calcEntry(8, T::keys(kind)[1])}, false);
             return asText(QList<int>{T::keys(kind)[1]});
         },
         [](TwoChartHub& t, ChartKind kind) {
             return presetKeys(t.hub.chart(kind).getPresetInfo(T::sparePreset(kind)));
         }},
        {"setPresetGraphInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             GraphInfo graph;
             graph.signalName = QStringLiteral("Spare");
             t.hub.setPresetGraphInfo(T::sparePreset(kind), {{T::keys(kind)[0], graph}}, false);
             return QStringLiteral("%1=Spare").arg(T::keys(kind)[0]);
         },
         [](TwoChartHub& t, ChartKind kind) {
             return graphNames(t.hub.chart(kind).getPresetGraphInfo(T::sparePreset(kind)));
         }},
        {"setLayoutInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             const ChartLayout layout{{0, {T::keys(kind)[1]}}};
             t.hub.setLayoutInfo(T::preset(kind), {{EN_LAYOUT_STORED_3, layout}}, false);
             return asText(ChartLayout()) + asText(layout);
         },
         [](TwoChartHub& t, ChartKind kind) {
             return asText(t.hub.chart(kind).getLayoutTypeInfo(T::preset(kind), EN_LAYOUT_CURRENT)) +
                    asText(t.hub.chart(kind).getLayoutTypeInfo(T::preset(kind), EN_LAYOUT_STORED_3));
         }},
        {"updateLayoutInfo, written", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             const ChartLayout layout{{1, {T::keys(kind)[0]}}};
             t.hub.chart(kind).setLayoutTypeInfo(T::preset(kind), EN_LAYOUT_STORED_3, layout, false);
             t.hub.updateLayoutInfo(T::preset(kind), false);
             return asText(layout);
         },
         [](TwoChartHub& t, ChartKind kind) {
             return asText(t.layoutInFile(kind, T::preset(kind), EN_LAYOUT_STORED_3));
         }},
        {"clearLayoutInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind) {
             t.hub.clearLayoutInfo();
             return asText(QList<QString>());
         },
         presetNames},
        {"getPresetGraphInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind) { return graphNames(t.hub.getPresetGraphInfo()); },
         [](TwoChartHub& t, ChartKind kind) {
             return graphNames(t.hub.chart(kind).getPresetGraphInfo(T::preset(kind)));
         }},
        {"getGraphInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) { return t.hub.getGraphInfo(T::keys(kind)[0]).signalName; },
         [](TwoChartHub&, ChartKind kind) { return T::firstSignal(kind); }},
        {"getLayoutTypeInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.getLayoutTypeInfo(EN_LAYOUT_STORED_1)); },
         [](TwoChartHub& t, ChartKind kind) {
             return asText(t.hub.chart(kind).getLayoutTypeInfo(T::preset(kind), EN_LAYOUT_STORED_1));
         }},
        {"setLayoutTypeInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             const ChartLayout layout{{0, {T::keys(kind)[1]}}};
             t.hub.setLayoutTypeInfo(EN_LAYOUT_STORED_2, layout, false);
             return asText(layout);
         },
         [](TwoChartHub& t, ChartKind kind) {
             return asText(t.hub.chart(kind).getLayoutTypeInfo(T::preset(kind), EN_LAYOUT_STORED_2));
         }},
        {"getPresetBarInfo", Reaches::Active,
         [](TwoChartHub& t, ChartKind) { return asText(t.hub.getPresetBarInfo()); },
         [](TwoChartHub&, ChartKind kind) {
             return asText(QMap<int, bool>{{kind == ChartKind::Normal ? 0 : 21, true}});
         }},
        {"setPresetBarInfo of the running preset, written", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             const QMap<int, bool> bars{{T::keys(kind)[1], true}};
             t.hub.setPresetBarInfo(bars, false);
             return asText(bars);
         },
         [](TwoChartHub& t, ChartKind kind) { return asText(t.barsInFile(kind, T::preset(kind))); }},
        {"setPresetBarInfo of a named preset, written", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             const QMap<int, bool> bars{{T::keys(kind)[0], true}};
             t.hub.setPresetBarInfo(T::sparePreset(kind), bars, false);
             return asText(bars);
         },
         [](TwoChartHub& t, ChartKind kind) { return asText(t.barsInFile(kind, T::sparePreset(kind))); }},
        {"setUsePwrData", Reaches::Active,
         [](TwoChartHub& t, ChartKind) {
             t.hub.setUsePwrData(true);
             return asText(true);
         },
         [](TwoChartHub& t, ChartKind kind) { return asText(t.hub.chart(kind).isUsePwrData()); }},
        {"setChartSignalTable loads", Reaches::Active,
         [](TwoChartHub& t, ChartKind kind) {
             t.hub.setChartSignalTable(false);
             return kind == ChartKind::Normal ? QStringLiteral("(0, 1)|()") : QStringLiteral("()|(20, 21)");
         },
         [](TwoChartHub& t, ChartKind) { return t.chartTables(); }},
    };
    for (const Case& c : kCases) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + " in chart mode " + std::to_string(mode));
            const ChartKind kind = c.reaches == Reaches::Active   ? chartKindOfMode(mode)
                                   : c.reaches == Reaches::Normal ? ChartKind::Normal
                                                                  : ChartKind::Power;
            const ChartKind other = kind == ChartKind::Normal ? ChartKind::Power : ChartKind::Normal;
            TwoChartHub t(mode);
            const QString otherBefore = chartState(t.hub.chart(other));
            const QString expected = c.throughHub(t, kind);
            EXPECT_EQ(c.fromStore(t, kind).toStdString(), expected.toStdString());
            EXPECT_EQ(chartState(t.hub.chart(other)).toStdString(), otherBefore.toStdString());
        }
    }
}

// The power-input flag is kept per kind: saving one kind's presets without
// power inputs leaves the other's power values flowing.
TEST_F(HubTest, PowerInputFlagsAreKeptPerKind)
{
    struct Case {
        bool normal;
        bool power;
        bool either;
    };
    const Case kCases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : kCases) {
        for (int mode : {0, 1}) {
            hub.setChartMode(mode);  // the pages' mode plays no part
            hub.chart(ChartKind::Normal).setUsePwrData(c.normal);
            hub.chart(ChartKind::Power).setUsePwrData(c.power);
            EXPECT_EQ(hub.chart(ChartKind::Normal).isUsePwrData(), c.normal);
            EXPECT_EQ(hub.chart(ChartKind::Power).isUsePwrData(), c.power);
            EXPECT_EQ(hub.isUsePwrData(), c.either) << c.normal << c.power << " mode " << mode;
        }
    }
    hub.setChartMode(0);
}

// What a chart thread copies out of the hub shares no data with what the
// reader or the GUI thread goes on writing.
TEST_F(HubTest, CopiesForTheChartThreadsShareNothingWithTheHub)
{
    hub.setValue(3, 1.5);
    hub.setMinValue(20, 11.0);
    hub.setMaxValue(20, 14.0);
    hub.addChartSignalKey(0);
    hub.chart(ChartKind::Power).addSignalKey(20);
    DaqListInfo list;
    list.firstPid = 0x10;
    hub.daqLists().add(list);
    QMap<int, double> values = hub.getValues();
    QMap<int, double> minimum = hub.getMinValues();
    QMap<int, double> maximum = hub.getMaxValues();
    QMap<int, double> readings = hub.getReadings();
    QMap<int, double> minimumReadings = hub.getMinReadings();
    QMap<int, double> maximumReadings = hub.getMaxReadings();
    QList<int> keys = hub.getChartSignalKeys();
    QList<int> powerKeys = hub.chart(ChartKind::Power).getSignalKeys();
    QList<DaqListInfo> daqLists = hub.daqLists().lists();
    _STAlarmSetting event;
    event.enabled = true;
    event.expr.push(_ExprItem{2, 3, 0});
    hub.setAlarmEventSetting(1, &event, false);
    STPresetTriggerSetting policy;
    policy.events.insert(9, event);
    hub.loadPolicyAlarmInfo(policy);
    _STAlarmPreset triggers = hub.getAlarmSetting();
    _STAlarmPreset policyTriggers = hub.getPolicyAlarmSetting();
    EXPECT_TRUE(triggers.events.isDetached());
    EXPECT_TRUE(policyTriggers.events.isDetached());
    EXPECT_EQ(triggers.events.keys(), QList<int>{1});
    EXPECT_TRUE(values.isDetached());
    EXPECT_TRUE(minimum.isDetached());
    EXPECT_TRUE(maximum.isDetached());
    EXPECT_TRUE(readings.isDetached());
    EXPECT_TRUE(minimumReadings.isDetached());
    EXPECT_TRUE(maximumReadings.isDetached());
    EXPECT_TRUE(keys.isDetached());
    EXPECT_TRUE(powerKeys.isDetached());
    EXPECT_TRUE(daqLists.isDetached());
    EXPECT_EQ(minimum.value(20), 11.0);
    EXPECT_EQ(maximum.value(20), 14.0);
    EXPECT_EQ(readings, (QMap<int, double>{{3, 1.5}}));
    EXPECT_EQ(minimumReadings, minimum);
    EXPECT_EQ(maximumReadings, maximum);
    EXPECT_EQ(powerKeys, QList<int>{20});
}

TEST_F(HubTest, BrokenLayoutFilesAreReplacedWithOneToastEach)
{
    struct Case {
        const char* name;
        QStringList broken;
        int toasts;
    };
    const Case cases[] = {
        {"both fine", {}, 0},
        {"normal broken", {QStringLiteral("presetLayout.xml")}, 1},
        {"power broken", {QStringLiteral("pwrPresetLayout.xml")}, 1},
        {"both broken", {QStringLiteral("presetLayout.xml"), QStringLiteral("pwrPresetLayout.xml")}, 2},
    };
    for (const Case& c : cases) {
        zav::test::ScopedDeviceRoot caseRoot;
        serveFrom(caseRoot);
        for (const QString& name : c.broken) {
            QFile file(caseRoot.path() + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("<layoutPresetData><unclosed>");
        }
        hub.loadLayoutInfo();
        EXPECT_EQ(toasts.size(), c.toasts) << c.name;
        for (int i = 0; i < toasts.size(); ++i)
            EXPECT_EQ(toasts[i], layoutDamageText(c.broken[i]) +
                                     QStringLiteral("\nIts contents were saved as %1.bad").arg(c.broken[i]));
        for (const QString& name : c.broken) {
            QFile file(caseRoot.path() + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_FALSE(file.readAll().contains("unclosed")) << c.name;
            // The damaged file is kept beside it as it was.
            QFile kept(caseRoot.path() + QLatin1Char('/') + name + QStringLiteral(".bad"));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(kept.readAll(), QByteArray("<layoutPresetData><unclosed>")) << c.name;
        }
    }
}

TEST_F(HubTest, BrokenTriggerFileIsKeptBesideItAndReplaced)
{
    const QString path = root.path() + QStringLiteral("/triggerInfo.xml");
    static const char kFirst[] = "not xml at all <\x00\xff";
    const QByteArray first(kFirst, sizeof kFirst - 1);
    const QByteArray second("<triggerInfo><preset name=\"again\"");
    const auto damage = [&path](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto kept = [&path](const char* suffix) {
        QFile file(path + QLatin1String(suffix));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QString removed = QStringLiteral("Trigger info file has an error\nTrigger info file has been removed\n");
    damage(first);
    hub.loadAlarmInfo();
    const QString keptFirst = removed + QStringLiteral("Its contents were saved as triggerInfo.xml.bad");
    EXPECT_EQ(toasts, QStringList{keptFirst});
    EXPECT_EQ(kept(".bad"), first);
    QDomDocument fresh;
    EXPECT_EQ(zav::viewer::readXmlDocument(path, &fresh), zav::viewer::XmlReadResult::Ok);

    // Damaged again: a copy of its own, the first one untouched.
    toasts.clear();
    damage(second);
    hub.loadAlarmInfo();
    const QString keptSecond = removed + QStringLiteral("Its contents were saved as triggerInfo.xml.bad.2");
    EXPECT_EQ(toasts, QStringList{keptSecond});
    EXPECT_EQ(kept(".bad"), first);
    EXPECT_EQ(kept(".bad.2"), second);
}

// Every copy name of a damaged file is taken, so it stays where it is and the
// user is told so. No save writes over it afterwards, and each save that
// fails says so.
TEST_F(HubTest, ADamagedFileLeftInPlaceIsNeverWrittenOverAndAFailedSaveIsTold)
{
    const QList<PresetInfo> chosen = {calcEntry(8, 20)};
    struct Case {
        const char* name;
        const char* file;
        std::function<void(DataManager&)> save;
    };
    const Case kCases[] = {
        {"trigger settings", "triggerInfo.xml",
         [](DataManager& hub) {
             hub.setPresetName(QStringLiteral("P1"));
             _STAlarmSetting event;
             event.enabled = true;
             hub.setAlarmEventSetting(0, &event, false);
             EXPECT_FALSE(hub.updateAlarmInfo(false));
         }},
        {"a chart preset's signals", "presetLayout.xml",
         [&chosen](DataManager& hub) { hub.setPresetInfo(QStringLiteral("P1"), chosen, false); }},
        {"a chart preset's layout", "presetLayout.xml",
         [](DataManager& hub) { hub.updateLayoutInfo(QStringLiteral("P1"), false); }},
        {"the last preset's name", "presetLayout.xml",
         [](DataManager& hub) { hub.updateLastPresetName(QStringLiteral("P1")); }},
        {"a power chart preset's signals", "pwrPresetLayout.xml",
         [&chosen](DataManager& hub) {
             hub.chart(ChartKind::Power).setPresetInfo(QStringLiteral("Power A"), chosen, false);
         }},
    };
    const QByteArray damaged("<damaged><unclosed>");
    for (const Case& c : kCases) {
        zav::test::ScopedDeviceRoot caseRoot;
        serveFrom(caseRoot);
        const QString name = QString::fromLatin1(c.file);
        const QString path = caseRoot.path() + QLatin1Char('/') + name;
        zav::test::writeAll(path, damaged);
        for (int copy = 0; copy < zav::viewer::kMaxDamagedCopies; ++copy)
            zav::test::writeAll(zav::viewer::freeDamagedCopyPath(path), "an earlier damage");
        const bool trigger = name == QLatin1String("triggerInfo.xml");
        if (trigger)
            hub.loadAlarmInfo();
        else
            hub.loadLayoutInfo();
        const QString firstLine = trigger ? QStringLiteral("Trigger info file has an error")
                                          : layoutDamageText(name).section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(toasts, QStringList{firstLine + QStringLiteral("\n%1 could not be set aside and is left as it is;\n"
                                                                 "changes are not saved to it")
                                                      .arg(name)})
            << c.name;

        toasts.clear();
        c.save(hub);
        EXPECT_EQ(zav::test::readAll(path), damaged) << c.name;
        EXPECT_EQ(
            toasts,
            QStringList{QStringLiteral("The change was not saved:\n%1 is damaged or cannot be written").arg(name)})
            << c.name;
    }
}

TEST_F(HubTest, HostileXmlFilesAreSetAsideBeforeTheDomParserSeesThem)
{
    const auto nested = [](int depth) {
        QByteArray text;
        text.reserve(depth * 7);
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    const QByteArray huge = "<triggerInfo><!--" + QByteArray(int(zav::viewer::kMaxXmlFileBytes), 'x') +
                            "--></triggerInfo>";
    const QString triggerToast = QStringLiteral("Trigger info file has an error\nTrigger info file has been removed");
    const QString layoutToast = layoutDamageText(QStringLiteral("presetLayout.xml"));
    const QString powerLayoutToast = layoutDamageText(QStringLiteral("pwrPresetLayout.xml"));
    struct Case {
        const char* name;
        QString file;
        QByteArray content;
        QString toast;
    };
    const Case cases[] = {
        {"trigger file 25,000 deep", QStringLiteral("triggerInfo.xml"), nested(25000), triggerToast},
        {"layout file 25,000 deep", QStringLiteral("presetLayout.xml"), nested(25000), layoutToast},
        {"power layout one level too deep", QStringLiteral("pwrPresetLayout.xml"),
         nested(zav::viewer::kMaxXmlDepth + 1), powerLayoutToast},
        {"trigger file past the size limit", QStringLiteral("triggerInfo.xml"), huge, triggerToast},
    };
    for (const Case& c : cases) {
        zav::test::ScopedDeviceRoot caseRoot;
        serveFrom(caseRoot);
        const QString path = caseRoot.path() + QLatin1Char('/') + c.file;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        if (c.file == QLatin1String("triggerInfo.xml"))
            hub.loadAlarmInfo();
        else
            hub.loadLayoutInfo();
        ASSERT_EQ(toasts.size(), 1) << c.name;
        EXPECT_TRUE(toasts[0].startsWith(c.toast + QLatin1Char('\n'))) << c.name;
        EXPECT_EQ(QFileInfo(path + QStringLiteral(".bad")).size(), c.content.size()) << c.name;
        // The file was replaced by a fresh, readable one.
        QDomDocument fresh;
        EXPECT_EQ(zav::viewer::readXmlDocument(path, &fresh), zav::viewer::XmlReadResult::Ok) << c.name;
        EXPECT_LT(QFileInfo(path).size(), 4096) << c.name;
    }
    // At the limit a file still reads.
    zav::test::ScopedDeviceRoot limitRoot;
    const QString atLimit = limitRoot.path() + QStringLiteral("/limit.xml");
    QFile file(atLimit);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(nested(zav::viewer::kMaxXmlDepth));
    file.close();
    QDomDocument doc;
    EXPECT_EQ(zav::viewer::readXmlDocument(atLimit, &doc), zav::viewer::XmlReadResult::Ok);
    EXPECT_EQ(zav::viewer::xmlNestingDepth(nested(7), 256), 7);
}

TEST_F(HubTest, PolicyEventsAnswerEventsAboveSeven)
{
    _STAlarmPreset policy;
    policy.enabled = true;
    _STAlarmSetting event;
    event.enabled = true;
    event.beep = true;
    event.durationVal = 9;
    policy.events.insert(8, event);
    hub.loadPolicyAlarmInfo(policy);
    EXPECT_EQ(hub.getChartMode(), 0);
    const _STAlarmSetting got = hub.getAlarmEvent(8);
    EXPECT_TRUE(got.beep);
    EXPECT_EQ(got.durationVal, 9);
    EXPECT_FALSE(hub.getAlarmEvent(0).beep);
    EXPECT_TRUE(hub.getPolicyAlarmSetting().enabled);
}

TEST_F(HubTest, PolicySignalList)
{
    hub.sendPolicySignalList({});
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].type, 0x21);
    EXPECT_EQ(sent[0].payload, QByteArray(1, '\0'));

    PolicyAlarmSignal dbc;
    dbc.type = 0;
    dbc.key = 31;
    dbc.channel = 2;
    dbc.firstName = QStringLiteral("EMS1");
    dbc.secondName = QStringLiteral("RPM");
    PolicyAlarmSignal other;
    other.type = 7;
    other.key = 40;
    other.secondName = QStringLiteral("GPS speed");
    hub.setValue(31, 5);
    hub.sendPolicySignalList({other, dbc});
    // The list changed: the engine is asked to mark when it is in force.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].type, 0x21);
    EXPECT_EQ(sent[2].type, 0x44);
    EXPECT_EQ(sent[2].payload, QByteArray("\x21\x00\x00\x00\x01", 5));
    // No DBC description is loaded: message id 0.
    const QByteArray expected(
        "\x01\x02\x00\x00\x00\x00\x04"
        "EMS1"
        "\x03"
        "RPM"
        "\x1F",
        16);
    EXPECT_EQ(sent[1].payload, expected);
    EXPECT_EQ(hub.getPolicySignalName(31), QStringLiteral("RPM"));
    EXPECT_EQ(hub.getPolicySignalName(40), QStringLiteral("GPS speed"));
    EXPECT_EQ(hub.getPolicySignalName(41), QString());
    EXPECT_EQ(hub.getValues().value(31), 0);
    EXPECT_EQ(hub.measurements().storer().getPolicyTable().size(), 2);
}


// The engine's answer to a changed list's mark is lost, or the list went
// with it: once the mark has waited its time-out the list goes again under
// a fresh mark, with a line that names both marks, the list and how long
// the old mark waited, and again each time-out after that, while the list's
// keys stay closed. A newer list of the type takes the old one's place: its
// marks are sent again with it, and the answer to any of them opens the
// keys (the engine has the list), whereas one to the older list's changes
// nothing; after it nothing is sent again. The lines are limited when the
// time-outs go on.
TEST_F(HubTest, TheListOfAnUnansweredMarkIsSentAgainUnderAFreshMarkAfterEachTimeOut)
{
    constexpr int kTimeout = DataManager::kListMarkTimeoutMs;
    qint64 now = 50000;
    DataManagerServices services;
    services.sendToEngine = [this](quint8 type, const QByteArray& payload) { sent.append({type, payload}); };
    services.steadyMs = [&now] { return now; };
    services.commandLinkUpSinceMs = datahub_test::engineConnectedAllAlong;
    hub.setServices(services);
    // The lines' limiter reads a clock held still: after its burst, no line.
    const zav::platform::ScopedLogLimiterClock heldStill(
        [] { return zav::platform::LogLimiter::TimePoint(std::chrono::hours(1)); });
    zav::test::MessageCapture capture;
    const auto linesOf = [&capture](const QString& text) { return capture.lines().filter(text).size(); };
    hub.values().reset(nullptr, {1, 2});

    const QMap<int, PresetDbcSignal> coolant{{1, dbcSignal(1, "CoolantTemp")}};
    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, coolant);
    EXPECT_EQ(sentListsAndMarks(sent), (QStringList{"20", "20:1"}));
    EXPECT_EQ(hub.listMarkTimerInterval(), kTimeout);
    now += kTimeout - 1;
    hub.resendOverdueLists();
    EXPECT_EQ(sentListsAndMarks(sent), (QStringList{"20", "20:1"}));
    EXPECT_EQ(hub.listMarkTimerInterval(), 1);
    now += 1;
    hub.resendOverdueLists();
    EXPECT_EQ(sentListsAndMarks(sent), (QStringList{"20", "20:1", "20", "20:2"}));
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[2].payload, DataManager::buildSignalList(coolant));
    EXPECT_EQ(linesOf("mark 1 of the normal chart's signal list (0x20) not answered in 2000 ms: the list sent again "
                      "under mark 2"),
              1);
    EXPECT_EQ(hub.listMarkTimerInterval(), kTimeout);
    EXPECT_FALSE(hub.values().update(1, 5.0));

    // A newer list: its mark is the one awaited, and its list the one sent
    // again on its own time.
    now += 500;
    const QMap<int, PresetDbcSignal> speed{{1, dbcSignal(1, "EngineSpeed")}};
    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, speed);
    EXPECT_EQ(sentMarks(sent), (QStringList{"20:1", "20:2", "20:3"}));
    now += kTimeout - 500;  // when mark 2 would have been due
    hub.resendOverdueLists();
    EXPECT_EQ(sentMarks(sent).size(), 3);
    now += 500;
    hub.resendOverdueLists();
    now += kTimeout;
    hub.resendOverdueLists();
    EXPECT_EQ(sentListsAndMarks(sent).mid(4), (QStringList{"20", "20:3", "20", "20:4", "20", "20:5"}));
    EXPECT_EQ(sent.last().payload, QByteArray("\x20\x00\x00\x00\x05", 5));
    EXPECT_EQ(sent.at(sent.size() - 2).payload, DataManager::buildSignalList(speed));
    EXPECT_EQ(linesOf("mark 3 of the normal chart's signal list (0x20) not answered in 2000 ms: the list sent again "
                      "under mark 4"),
              1);
    EXPECT_EQ(linesOf("mark 4 of the normal chart's signal list (0x20) not answered in 2000 ms: the list sent again "
                      "under mark 5"),
              1);

    // The answer to the older list's mark opens nothing; a late answer to a
    // mark sent after the newest list does.
    hub.values().listMarked(MSG_DBC_SIGNAL_LIST, 2);
    EXPECT_FALSE(hub.values().update(1, 5.0));
    hub.values().listMarked(MSG_DBC_SIGNAL_LIST, 4);
    EXPECT_TRUE(hub.values().update(1, 5.0));
    now += kTimeout;
    hub.resendOverdueLists();
    EXPECT_EQ(sentMarks(sent).size(), 5);
    EXPECT_EQ(hub.listMarkTimerInterval(), -1);

    // An engine that never answers: the list goes every time-out, its lines
    // stop after the limiter's burst of five.
    hub.sendSignalList(MSG_PWR_SIGNAL_LIST, {{21, dbcSignal(21, "GeneratorCurrent")}});
    for (int i = 0; i < 6; ++i) {
        now += kTimeout;
        hub.resendOverdueLists();
    }
    EXPECT_EQ(sentMarks(sent).filter(QStringLiteral("43:")).size(), 7);
    EXPECT_EQ(sentListsAndMarks(sent).filter(QStringLiteral("43")).size(), 14);
    EXPECT_EQ(linesOf("of the power chart's signal list (0x43) not answered"), 2);
    EXPECT_EQ(linesOf("not answered in"), 5);
}

// Nothing but the event loop runs: the hub's own timer sends the list again
// under a fresh mark until the engine answers one of them, and then stops.
TEST_F(HubTest, TheHubsTimerSendsTheListOfAnUnansweredMarkAgainUntilItIsAnswered)
{
    hub.setListMarkTimeoutMs(1);
    hub.sendSignalList(MSG_POLICY_SIGNAL_LIST, {{50, dbcSignal(50, "DoorOpen")}});
    ASSERT_TRUE(zav::test::runEventsUntil([this] { return sentMarks(sent).size() >= 2; }));
    const QStringList traffic = sentListsAndMarks(sent);
    EXPECT_EQ(traffic.mid(0, 4), (QStringList{"21", "21:1", "21", "21:2"}));
    EXPECT_EQ(traffic.filter(QStringLiteral("21:")).size() * 2, traffic.size());
    hub.values().listMarked(MSG_POLICY_SIGNAL_LIST, 1);
    ASSERT_TRUE(zav::test::runEventsUntil([this] { return hub.listMarkTimerInterval() == -1; }));
}

TEST(SignalList, LongNamesAreCutNotCorrupted)
{
    QMap<int, PresetDbcSignal> map;
    PresetDbcSignal signal;
    signal.key = 1;
    signal.chNum = 1;
    signal.msgId = static_cast<qint32>(0x80000100u);
    signal.msgName = QByteArray(300, 'm');
    signal.signalName = "s";
    map.insert(1, signal);
    const QByteArray list = DataManager::buildSignalList(map);
    ASSERT_EQ(list.size(), 1 + 1 + 4 + 1 + 255 + 1 + 1 + 1);
    EXPECT_EQ(static_cast<quint8>(list[6]), 255);
    EXPECT_EQ(list.mid(2, 4), QByteArray("\x00\x01\x00\x80", 4));
    EXPECT_EQ(list.right(3), QByteArray("\x01s\x01", 3));
}

// The engine sends its first-PID list with every CCP car log; the viewer
// reads the event description (the DAQ-list table) only when the preset page
// loads its sources, and a vehicle without one never does. Until then the
// list waits, and applies to the table once it is loaded.
TEST_F(HubTest, EngineFirstPidsWaitForTheDaqListTable)
{
    const quint8 engineFirstPids[] = {0x30, 0x40};
    int tableCount = -1;
    EXPECT_TRUE(hub.daqLists().setEngineFirstPids(engineFirstPids, 1, &tableCount));
    EXPECT_EQ(tableCount, 0);
    EXPECT_FALSE(hub.daqLists().useFirstPid());

    DaqListInfo list;
    list.firstPid = 0x10;
    hub.replaceDaqList({list});
    ASSERT_EQ(hub.daqLists().count(), 1);
    EXPECT_EQ(hub.daqLists().lists()[0].reportedFirstPid, 0x30);
    EXPECT_TRUE(hub.daqLists().useFirstPid());

    // Once a table is loaded, a list of another size is refused.
    EXPECT_FALSE(hub.daqLists().setEngineFirstPids(engineFirstPids, 2, &tableCount));
    EXPECT_EQ(tableCount, 1);
    EXPECT_FALSE(hub.daqLists().useFirstPid());
    // A table of that size, loaded later, takes it.
    hub.replaceDaqList({list, list});
    EXPECT_EQ(hub.daqLists().lists()[1].reportedFirstPid, 0x40);
    EXPECT_TRUE(hub.daqLists().useFirstPid());
}

namespace {

// One CCP measurement: "temp" of ECU "ECU" on channel 0, a byte at PID 0x12
// of DAQ identifier 0x200, and its chart row (key 4, first PID 0x10).
void installCcpTemperature(DataManager& hub)
{
    CcpEventData data;
    auto record = std::make_unique<DataRecord>();
    record->setEcuType(QStringLiteral("ECU"));
    record->setPhysicalChannel(0);
    auto idRecord = std::make_shared<CanIdRecord>();
    auto info = std::make_shared<DataInfo>();
    info->setStartByte(0);
    info->setDataType(E_UBYTE);
    info->setConversion(3);
    idRecord->insertDataInfo(0x12, QStringLiteral("temp"), info);
    record->insertCanIdRecord(0x200, idRecord);
    data.records.push_back(std::move(record));
    ConversionMethod identical;
    identical.setConversionType(E_IDENTICAL);
    data.methods.insert(3, identical);
    hub.installCcpData(std::move(data));
}

const PresetInfo kCcpTemperatureRow = calcEntry(1, 4, 0, 0x200, 0x12, QStringLiteral("temp"), QStringLiteral("ECU"),
                                                0x10);

}  // namespace

TEST_F(HubTest, CcpDecodingWithAndWithoutFirstPidCorrection)
{
    DaqListInfo list;
    list.firstPid = 0x10;
    hub.replaceDaqList({list});
    const quint8 engineFirstPid = 0x30;
    ASSERT_TRUE(hub.daqLists().setEngineFirstPids(&engineFirstPid, 1));
    ASSERT_TRUE(hub.daqLists().useFirstPid());

    installCcpTemperature(hub);
    setChartTable({kCcpTemperatureRow});

    const uchar value[] = {77};
    hub.decodeCCPData(0x200, 0x12, value, 1);
    EXPECT_FALSE(hub.getValues().contains(4));
    hub.decodeCCPData(0x201, 0x32, value, 1);
    EXPECT_FALSE(hub.getValues().contains(4));
    hub.decodeCCPData(0x200, 0x32, value, 1);
    EXPECT_EQ(hub.getValues().value(4), 77);

    hub.setUseFirstPid(false);
    const uchar other[] = {5};
    hub.decodeCCPData(0x200, 0x32, other, 1);
    EXPECT_EQ(hub.getValues().value(4), 77);
    hub.decodeCCPData(0x200, 0x12, other, 1);
    EXPECT_EQ(hub.getValues().value(4), 5);
    // A packet too short for the value stores nothing.
    hub.decodeCCPData(0x200, 0x12, other, 0);
    EXPECT_EQ(hub.getValues().value(4), 5);
}

// The user-space bus on a clock of the test's own, with the demo's scripted
// ECUs on it and no engine behind it: what goes on the bus is delivered
// when the test moves the clock. Records the DAQ messages of the demo's
// CCP and XCP ECUs with the bus time at which they went.
class DemoEcuBus {
public:
    struct Message {
        int64_t atUs;
        uint32_t id;
        std::vector<uint8_t> data;
    };
    static constexpr int64_t kStartUs = 1'700'000'000LL * 1'000'000LL;

    DemoEcuBus()
    {
        s_nowUs = kStartUs;
        VirtualBus_reset();
        VirtualBus_setClock(now);
        VirtualBus_setHubDelivery(false);
        m_listener = VirtualBus_addListener(record, this);
        ScriptedEcu_addDemoSet();
    }
    ~DemoEcuBus()
    {
        ScriptedEcu_removeAll();
        VirtualBus_removeListener(m_listener);
        VirtualBus_reset();
    }
    // Sends the items of a setting of the demo's ccp.dat, one a millisecond.
    void send(const CcpSetting& setting)
    {
        for (int i = 0; i < setting.count; ++i) {
            VirtualBus_transmit(kDemoCcpChannel, setting.items[i].id, false, setting.items[i].data, 8);
            advanceMs(1);
        }
    }
    void advanceMs(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            s_nowUs += 1000;
            while (VirtualBus_runDue() > 0) {
            }
        }
    }
    std::vector<Message> daq;

private:
    static int64_t now() { return s_nowUs; }
    static void record(const CanBusFrame& frame, void* context)
    {
        // A DAQ message opens with its PID; an answer with 0xFF.
        if ((frame.id == 0x701 || frame.id == 0x711) && frame.length == 8 && frame.data[0] != 0xFF)
            static_cast<DemoEcuBus*>(context)->daq.push_back(
                {VirtualBus_nowUs(), frame.id, std::vector<uint8_t>(frame.data, frame.data + 8)});
    }
    static inline int64_t s_nowUs = 0;  // the test's thread only
    int m_listener = 0;
};

// The demo's CCP/XCP measurement from end to end: the scripted ECUs, set up
// by the demo root's ccp.dat, send their DAQ messages, and the hub decodes
// each, with the demo root's ccpEvent.evt, into the value the ECU's engine
// model held when it sent it.
TEST_F(HubTest, TheDemoEcusDaqMessagesDecodeToTheirModelsValues)
{
    QTemporaryDir demo;
    ASSERT_EQ(zav::test::writeDemoMeasureFiles(demo.path()), QString());
    const QString description = demo.filePath(QStringLiteral("ccpEvent.evt"));
    EvtParser parser(&hub);
    parser.initCCPParser(description);
    parser.UseDaqList(description);
    QFile ccpDat(demo.filePath(QStringLiteral("ccp.dat")));
    ASSERT_TRUE(ccpDat.open(QIODevice::ReadOnly));
    const QByteArray bytes = ccpDat.readAll();
    auto setup = std::make_unique<CcpFile>();
    ASSERT_EQ(ccpFile_parse(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), setup.get()),
              MEASURE_FILE_OK);

    // What each signal is in the ECU's engine model, by name.
    const QMap<QString, double (*)(const EngineModel&)> model{
        {QStringLiteral("EngineSpeed"), [](const EngineModel& e) { return double(e.rpm); }},
        {QStringLiteral("VehicleSpeed"), [](const EngineModel& e) { return double(e.speed); }},
        {QStringLiteral("CoolantTemp"), [](const EngineModel& e) { return double(e.coolant); }},
        {QStringLiteral("EngineLoad"), [](const EngineModel& e) { return double(e.load); }},
    };
    constexpr int kCcpKind = 1;  // a preset's signal kinds (PresetInfo::type)
    constexpr int kXcpKind = 2;
    const auto& rows = zav::test::kDemoDaqSignals;
    constexpr int kRows = int(std::size(zav::test::kDemoDaqSignals));
    QList<PresetInfo> chart;
    for (int key = 0; key < kRows; ++key)
        chart << calcEntry(rows[key].xcp ? kXcpKind : kCcpKind, key, zav::test::kDemoCcpXcpChannel, rows[key].canId,
                           rows[key].pid, QLatin1String(rows[key].name), QLatin1String(rows[key].ecu), -1);
    setChartTable(chart);

    DemoEcuBus bus;
    bus.send(setup->settings[CCP_CH1_CCP]);
    bus.send(setup->settings[CCP_CH1_XCP]);
    bus.advanceMs(2000);
    ASSERT_GE(bus.daq.size(), 300u);  // each ECU one a 10 ms
    int checked[kRows] = {};
    for (const DemoEcuBus::Message& message : bus.daq) {
        hub.decodeCCPData(message.id, message.data[0], message.data.data() + 1, 7);
        EngineModel engine;
        engine.update(message.atUs);
        const QMap<int, double> values = hub.getValues();
        for (int key = 0; key < kRows; ++key) {
            if (uint32_t(rows[key].canId) != message.id)
                continue;
            ASSERT_TRUE(values.contains(key)) << rows[key].name;
            ASSERT_EQ(values.value(key), model.value(QLatin1String(rows[key].name))(engine))
                << rows[key].name << " at " << (message.atUs - DemoEcuBus::kStartUs) << " us";
            ++checked[key];
        }
    }
    // Every message of both ECUs was decoded and held to the model.
    for (int key = 0; key < kRows; ++key)
        EXPECT_GE(checked[key], 150) << rows[key].name;
}

// A channel the module's record leaves out of its mask has no value: 0
// without a reading, whatever it read before.
TEST_F(HubTest, ExtensionModuleMaskZeroesMissingChannels)
{
    setChartTable({calcEntry(4, 10, 1, 9), calcEntry(4, 11, 2, 9), calcEntry(4, 12, 1, 8)});
    const quint8 channels[] = {1, 2};
    const float values[] = {1.5f, 2.5f};
    hub.decodeExtModuleData(9, channels, 2, 0x1, values);
    EXPECT_EQ(hub.getValues(), (QMap<int, double>{{10, 1.5}, {11, 0}}));
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{10, 1.5}}));
    hub.decodeExtModuleData(9, channels, 2, 0x3, values);
    EXPECT_EQ(hub.getValues(), (QMap<int, double>{{10, 1.5}, {11, 2.5}}));
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{10, 1.5}, {11, 2.5}}));
    hub.decodeExtModuleData(9, channels, 2, 0x1, values);
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{10, 1.5}}));
}

TEST_F(HubTest, J1979ResponsesForUnusedPidsChangeNothing)
{
    setChartTable({calcEntry(3, 0, 0, 1, 0x0D, QStringLiteral("13-Vehicle speed"))});
    const uchar speed[] = {88};
    hub.decodeJ1979(1, 0x0C, speed, 1);
    hub.decodeJ1979(2, 0x0D, speed, 1);
    EXPECT_TRUE(hub.getValues().isEmpty());
    hub.decodeJ1979(1, 0x0D, speed, 1);
    EXPECT_EQ(hub.getValues().value(0), 88);
    hub.decodeJ1979(1, 0x0D, speed, 0);  // no value bytes: kept
    EXPECT_EQ(hub.getValues().value(0), 88);
}

// A measurement row holds a value only while its source delivers: the
// CCP/XCP application while it acquires, the OBD-II application while it is
// Operating, an extension module while it holds a slot. A source that stops
// takes its rows' values with it at the next withdrawal (the display tick),
// a value that comes while it does not deliver is not taken, and the rows
// of the other sources keep theirs. Delivering again, a row takes the next
// value at once.
TEST_F(HubTest, ARowHoldsAValueOnlyWhileItsSourceDelivers)
{
    installCcpTemperature(hub);
    constexpr int kObdKey = 0;
    constexpr int kModuleKey = 10;
    constexpr int kModule = 9;
    setChartTable({calcEntry(3, kObdKey, 0, 1, 0x0D, QStringLiteral("13-Vehicle speed")), kCcpTemperatureRow,
                   calcEntry(4, kModuleKey, 1, kModule)});
    struct Source {
        const char* name;
        int key;
        bool delivers = true;
        std::function<void(uchar value)> decode;
    };
    Source sources[] = {
        {"OBD-II", kObdKey, true, [&](uchar value) { hub.decodeJ1979(1, 0x0D, &value, 1); }},
        {"CCP/XCP", kCcpTemperatureRow.calc.key, true, [&](uchar value) { hub.decodeCCPData(0x200, 0x12, &value, 1); }},
        {"extension module", kModuleKey, true,
         [&](uchar value) {
             const quint8 channel = 1;
             const float reading = value;
             hub.decodeExtModuleData(kModule, &channel, 1, 0x1, &reading);
         }},
    };
    MeasurementSources asked;
    asked.j1979Delivers = [&] { return sources[0].delivers; };
    asked.ccpDelivers = [&] { return sources[1].delivers; };
    asked.moduleAttached = [&](int module) { return module == kModule && sources[2].delivers; };
    hub.measurements().setSources(asked);

    uchar next = 10;
    const auto decodeAll = [&] {
        ++next;
        for (Source& source : sources)
            source.decode(next);
    };
    decodeAll();
    for (Source& stopped : sources) {
        SCOPED_TRACE(stopped.name);
        stopped.delivers = false;
        hub.measurements().withdrawSilentRows();
        decodeAll();
        for (const Source& source : sources)
            EXPECT_EQ(hub.getReadings().value(source.key, -1), source.delivers ? next : -1) << source.name;
        stopped.delivers = true;
        decodeAll();
        hub.measurements().withdrawSilentRows();
        for (const Source& source : sources)
            EXPECT_EQ(hub.getReadings().value(source.key, -1), next) << source.name << " delivers again";
    }
    hub.measurements().setSources({});
}

// The live-data link lost, every value it brought goes (no reading, the
// extremes kept) and the power-supply items, which the status block feeds,
// keep theirs; the link's next values are taken.
TEST_F(HubTest, ALostLiveDataLinkTakesItsValuesWithIt)
{
    setChartTable({calcEntry(0, 3), calcEntry(8, 5)});
    hub.setPresetName(QStringLiteral("N"));
    ASSERT_EQ(hub.getPwrSignalKeys(), QList<int>{5});
    hub.resetChartValues();
    hub.setValue(3, 42);
    hub.setValue(5, 13.8);
    hub.setMinValue(3, 40);
    hub.setMaxValue(3, 44);
    hub.liveLinkLost();
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{5, 13.8}}));
    EXPECT_TRUE(hub.getValueKeys().contains(3)) << "the row stays, without a value";
    EXPECT_EQ(hub.getMinReadings().value(3), 40);
    EXPECT_EQ(hub.getMaxReadings().value(3), 44);
    EngineValue next;
    next.key = 3;
    next.value = 43;
    EXPECT_EQ(hub.takeEngineValues({next}), 1);
    EXPECT_EQ(hub.getReadings(), (QMap<int, double>{{3, 43}, {5, 13.8}}));
}

TEST_F(HubTest, PowerSignalKeysNeedPresetNames)
{
    setChartTable({calcEntry(8, 3)});
    hub.lockCalcData();
    hub.measurements().storer().setPwrChartTable({calcEntry(8, 22), calcEntry(1, 23)});
    hub.unlockCalcData();
    EXPECT_TRUE(hub.getPwrSignalKeys().isEmpty());
    hub.chart(ChartKind::Power).setPresetName(QStringLiteral("P"));
    EXPECT_EQ(hub.getPwrSignalKeys(), QList<int>{22});
    hub.setPresetName(QStringLiteral("N"));
    EXPECT_EQ(hub.getPwrSignalKeys(), (QList<int>{3, 22}));
    EXPECT_EQ(hub.getPwrSignalInfo(22).key, 22);
    EXPECT_EQ(hub.getPwrSignalInfo(23).key, 0);
}

TEST_F(HubTest, ExtensionModuleGroups)
{
    ExtModuleData group;
    group.channels.insert(0, ExtModuleValue{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 100});
    hub.setExtModuleData(4, group);
    // The reader thread's group and the pages' copies share no data with
    // the store, which the reader goes on writing (unsharedcopy.h).
    EXPECT_TRUE(group.channels.isDetached());
    const ExtModuleData copy = hub.getExtModuleData(4);
    EXPECT_TRUE(copy.channels.isDetached());
    EXPECT_EQ(copy.channels.value(0).timeMs, 100);
    EXPECT_TRUE(hub.getExtModuleData(5).channels.isEmpty());
    hub.removeExtModuleData(4);
    EXPECT_TRUE(hub.getExtModuleData(4).channels.isEmpty());
}

TEST_F(HubTest, PolicyRecordBecomesSignalsAndTriggerEvents)
{
    PolicyInfoRecord record;
    AlarmSignal can;
    can.setType(0);
    AlarmCanSignal canSignal;
    canSignal.setKey(30);
    canSignal.setChannel(2);
    canSignal.setName1("EMS1");
    canSignal.setName2("RPM");
    can.setCan(canSignal);
    AlarmSignal ccp;
    ccp.setType(1);
    ccp.setName1("ECU");
    AlarmSignalRef ref;
    ref.setKey(31);
    ref.setChannel(1);
    ref.setName2("Temp");
    ccp.setRef(ref);
    record.getAlarmSignals().push_back(can);
    record.getAlarmSignals().push_back(ccp);
    const QList<PolicyAlarmSignal> signalList = DataManager::policyAlarmSignals(record);
    ASSERT_EQ(signalList.size(), 2);
    EXPECT_EQ(signalList[0].key, 30);
    EXPECT_EQ(signalList[0].channel, 2);
    EXPECT_EQ(signalList[0].firstName, QStringLiteral("EMS1"));
    EXPECT_EQ(signalList[0].secondName, QStringLiteral("RPM"));
    EXPECT_EQ(signalList[1].type, 1);
    EXPECT_EQ(signalList[1].key, 31);
    EXPECT_EQ(signalList[1].firstName, QStringLiteral("ECU"));
    EXPECT_EQ(signalList[1].secondName, QStringLiteral("Temp"));

    record.getAlarmSettings().setEnabled(true);
    _STAlarmSetting_P event;
    event.setEnabledYn(true);
    event.setEdgeMode(2);
    event.setDurationValue(5);
    _ExprItem_P item;
    item.setEvent(2);
    item.setData("30");
    event.addExpr(item);
    item.setEvent(5);
    item.setData(">=");
    item.setPrevState(1);
    event.addExpr(item);
    record.getAlarmSettings().getEvents()[9] = event;
    const _STAlarmPreset preset = DataManager::policyAlarmPreset(record);
    EXPECT_TRUE(preset.enabled);
    ASSERT_TRUE(preset.events.contains(9));
    const _STAlarmSetting& got = preset.events[9];
    EXPECT_EQ(got.edgeMode, 2);
    EXPECT_EQ(got.durationVal, 5);
    ASSERT_EQ(got.expr.size(), 2);
    EXPECT_EQ(got.expr[0].data, QVariant(QStringLiteral("30")));
    EXPECT_EQ(got.expr[1].type, 5);
    EXPECT_EQ(got.expr[1].prevState, 1);

    // Through the process-wide policy: an empty one sends the single byte 00.
    PolicyInfo::getInstance()->setRecord(PolicyInfoRecord());
    hub.sendPolicySignalList();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().type, 0x21);
    EXPECT_EQ(sent.last().payload, QByteArray(1, '\0'));
    PolicyInfo::getInstance()->setRecord(record);
    hub.loadPolicyAlarmInfo();
    EXPECT_EQ(hub.getAlarmEvent(9).durationVal, 5);
}

namespace {

// Runs a trigger-file load or write of the hub on another thread with the
// file replaced by a FIFO: the hub opens and reads the file first and waits
// there until this thread feeds it a file holding only the enabled preset
// "Other". Meanwhile the trigger lock must be free (the chart threads read
// trigger settings every 100 ms) and the file lock held; `during` runs then.
void runWithBlockedTriggerFile(DataManager& hub, const QString& path, const std::function<void()>& fileStep,
                               const std::function<void()>& during)
{
    const QByteArray fifo = QFile::encodeName(path);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    std::thread worker(fileStep);
    const int fd = ::open(fifo.constData(), O_WRONLY);  // returns once the hub has opened it
    EXPECT_GE(fd, 0);
    const bool triggerLockFree = DataManagerLockProbe::alarmLockFree(hub);
    EXPECT_TRUE(triggerLockFree);
    EXPECT_FALSE(DataManagerLockProbe::alarmFileLockFree(hub));
    if (triggerLockFree)  // otherwise `during` would wait for the file step, which waits for this thread
        during();

    const QByteArray stored =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TriggerInfo>\n <Preset name=\"Other\" enabled=\"1\"/>\n</TriggerInfo>\n";
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, stored.constData(), static_cast<size_t>(stored.size())), stored.size());
        ::close(fd);
    }
    worker.join();
}

class TriggerWriteTest : public HubTest {
protected:
    TriggerWriteTest()
    {
        hub.loadLayoutInfo();
        hub.loadAlarmInfo();
        hub.setPresetName(QStringLiteral("P1"));
        _STAlarmSetting event;
        event.enabled = true;
        event.durationVal = 7;
        hub.setAlarmEventSetting(0, &event, false);
        hub.setAlarmEnabled(true);
    }

    // The presets on disk, with the events each holds.
    QMap<QString, QList<int>> onDisk()
    {
        AlarmInfoManager reader;
        EXPECT_TRUE(reader.loadAlarmInfo(path));
        QMap<QString, QList<int>> presets;
        for (const QString& name : {QStringLiteral("Other"), QStringLiteral("P1"), QStringLiteral("P2")}) {
            const STPresetTriggerSetting setting = reader.getAlarmSetting(name);
            if (setting.enabled)
                presets.insert(name, setting.events.keys());
        }
        return presets;
    }

    // Reads event 0 (stored before) and adds event 1 to the current preset.
    void changeDuringTheWrite()
    {
        EXPECT_EQ(hub.getAlarmEvent(0).durationVal, 7);
        _STAlarmSetting later;
        later.enabled = true;
        later.durationVal = 9;
        hub.setAlarmEventSetting(1, &later, false);
    }

    const QString path = root.path() + QStringLiteral("/triggerInfo.xml");
};

}  // namespace

TEST_F(TriggerWriteTest, SavingWritesOutsideTheTriggerLock)
{
    runWithBlockedTriggerFile(
        hub, path, [this] { hub.updateAlarmInfo(false); }, [this] { changeDuringTheWrite(); });
    EXPECT_TRUE(QFileInfo(path).isFile());  // replaced in one step
    // The file holds the snapshot; event 1 came after it.
    const QMap<QString, QList<int>> expected{{QStringLiteral("Other"), {}}, {QStringLiteral("P1"), {0}}};
    EXPECT_EQ(onDisk(), expected);
    hub.updateAlarmInfo(false);
    const QMap<QString, QList<int>> later{{QStringLiteral("Other"), {}}, {QStringLiteral("P1"), {0, 1}}};
    EXPECT_EQ(onDisk(), later);
}

TEST_F(TriggerWriteTest, RenamingWritesOutsideTheTriggerLock)
{
    bool written = false;
    runWithBlockedTriggerFile(
        hub, path,
        [this, &written] { written = hub.renamePreset(ChartKind::Normal, QStringLiteral("P1"), QStringLiteral("P2")); },
        [this] { changeDuringTheWrite(); });
    EXPECT_TRUE(written);
    const QMap<QString, QList<int>> expected{{QStringLiteral("Other"), {}}, {QStringLiteral("P2"), {0}}};
    EXPECT_EQ(onDisk(), expected);
    EXPECT_EQ(hub.getAlarmEvent(1).durationVal, 9);  // the later change went to the new name
}

TEST_F(TriggerWriteTest, LoadingReadsOutsideTheTriggerLock)
{
    runWithBlockedTriggerFile(
        hub, path, [this] { hub.loadAlarmInfo(); },
        [this] { EXPECT_EQ(hub.getAlarmEvent(0).durationVal, 7); });  // the old settings still answer
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(hub.getAlarmSetting().events.isEmpty());
    hub.setPresetName(QStringLiteral("Other"));
    EXPECT_TRUE(hub.getAlarmSetting().enabled);
}

// A trigger file that was read whole and is damaged afterwards: the next
// save keeps the damaged bytes beside it, says where, and rebuilds the file
// from what the viewer holds.
TEST_F(TriggerWriteTest, AFileDamagedSinceItWasReadGoesAsideBeforeASaveRebuildsIt)
{
    toasts.clear();
    const QByteArray damaged("<TriggerInfo><Preset name=\"mine\" enabled=\"1\"><Event idx=\"3\"");
    zav::test::writeAll(path, damaged);

    EXPECT_TRUE(hub.updateAlarmInfo(false));
    EXPECT_EQ(zav::test::readAll(path + QStringLiteral(".bad")), damaged);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Trigger info file has an error\nTrigger info file has been removed\n"
                                                 "Its contents were saved as triggerInfo.xml.bad")});
    const QMap<QString, QList<int>> rebuilt{{QStringLiteral("P1"), {0}}};
    EXPECT_EQ(onDisk(), rebuilt);
}
