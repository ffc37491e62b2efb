// The preset page against a real application folder: canmatrix's j1939.dbc
// as can_1.dat (and as the extension channel's can_11.dat), the CCP/XCP event
// file and a policy. Signals are pressed in the signal tree as the user
// would, presets saved and launched; canmatrix (an independent DBC reader)
// tells what the tree must hold.

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "gui/images/widgets/widgetresources.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "parser/visualization/dbcparser.h"
#include "services/orva.h"
#include "support/demo_measure_files.h"
#include "viz_test_fixture.h"

#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

#include <functional>

namespace {

// Checks the visualization preset page against a fixture application folder holding the J1939 DBC
// file as can_1.dat and can_11.dat, an event file and a policy. Each test drives the page through
// the same calls the widgets make: onPresetTreeClicked selects a preset, onSigTreeClicked toggles
// a signal in it, and savePresetAll or btnLaunchClicked write to the hub. The hub's stored
// records, graph settings, layouts and alarms are then read back, often after clearing and
// reloading them from the files. The signal tree's expected contents come from canmatrix, run as a
// Python script, and not from the project's own parser.
const QString kSep = FIELD_SEPARATOR;
// Source labels in the signal tree begin with a space, so lookups by label must include it.
const QString kDbcSource = QStringLiteral(" J193 ch1");
const QString kVin = QStringLiteral("KMHVIN0001");

// canmatrix's view of the DBC file: message name -> [identifier with bit 31
// for extended frames, signal count].
QJsonObject canmatrixMessages(const QString& path)
{
    // canmatrix shows long signal names where the file gives them
    // (SystemSignalLongSymbol); the tree shows the SG_ names, and a message
    // whose long names share one SG_ name holds that name once.
    const char* script =
        "import sys, json, re, canmatrix.formats\n"
        "db = canmatrix.formats.loadp_flat(sys.argv[1])\n"
        "short = {}\n"
        "for line in open(sys.argv[1], encoding='latin-1'):\n"
        "    m = re.match(r'BA_ \"SystemSignalLongSymbol\" SG_ (\\d+) (\\S+) \"(.*)\";', line)\n"
        "    if m:\n"
        "        short[(int(m.group(1)), m.group(3))] = m.group(2)\n"
        "out = {}\n"
        "for f in db.frames:\n"
        "    ident = f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0)\n"
        "    names = set(short.get((ident, s.name), s.name) for s in f.signals)\n"
        "    out[f.name] = [ident, len(names)]\n"
        "print(json.dumps(out))\n";
    // The script keys the count on the SG_ name, collapsing long names that map to one SG_ name.
    // For example, two signals whose long names both map to SG_ "X" in one frame count as 1, which
    // matches the single tree row.
    bool ok = false;
    // runPython sets ok, and the failing output is printed so a missing canmatrix install shows in
    // the test log; the JSON object is still parsed, and comes out empty on failure.
    const QString text = zav::test::runPython(QLatin1String(script), {path}, &ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

const QString kPlainIcon = QStringLiteral(":/images/visualization/signal_preset/document.png");
const QString kCheckedIcon = QStringLiteral(":/images/visualization/signal_preset/document_check_icon.png");

bool sameIcon(QTreeWidgetItem* item, const QString& image)
{
    // QIcon has no equality operator, so both icons are rendered at 20 px and compared pixel by
    // pixel.
    return item->icon(0).pixmap(20).toImage() == QIcon(image).pixmap(20).toImage();
}

PresetManageData dataOf(QTreeWidgetItem* item)
{
    // Every tree row carries its PresetManageData in column 0 under Qt::UserRole; this unpacks it.
    return item->data(0, Qt::UserRole).value<PresetManageData>();
}

class PresetPageTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        VizTest::SetUp();
        // The files are put in place before the page is constructed and updateAll runs, so the
        // first build of the signal tree already reads them.
        writePolicy();
        copyInto(viztest::kJ1939Dbc, QStringLiteral("can_1.dat"));
        // The same DBC file as can_11.dat gives the extension channel 11 a source identical to
        // channel 1's, so the two can be compared.
        copyInto(viztest::kJ1939Dbc, QStringLiteral("can_11.dat"));
        copyInto(viztest::kEventFile, QStringLiteral("ccpEvent.evt"));
        page = new CWVisualizationPreset(&host);
        host.show();
        page->updateAll();
        // The two trees are found by object name because the page does not expose them.
        signalTree = page->findChild<QTreeWidget*>(QStringLiteral("treeWSignal"));
        presetTree = page->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
    }

    QTreeWidgetItem* dbcSignal(const QString& message, const QString& name) const
    {
        // Walks source → message → signal and returns the first signal row whose label matches
        // both names; it returns nullptr if the source or either name is absent.
        QTreeWidgetItem* source = page->signalSource(kDbcSource);
        for (int m = 0; source && m < source->childCount(); ++m) {
            if (source->child(m)->text(0) != message)
                continue;
            for (int s = 0; s < source->child(m)->childCount(); ++s) {
                if (source->child(m)->child(s)->text(0) == name)
                    return source->child(m)->child(s);
            }
        }
        return nullptr;
    }
    // The i-th signal of the DBC source, in tree order.
    QTreeWidgetItem* nthDbcSignal(int n) const
    {
        // Counts through messages in tree order, subtracting each message's signal count. For
        // example, with counts 3 and 5, n = 4 skips the first message (n becomes 1) and returns
        // the second message's child(1). There is no null check on the source, so the DBC source
        // must exist.
        QTreeWidgetItem* source = page->signalSource(kDbcSource);
        for (int m = 0; m < source->childCount(); ++m) {
            const int count = source->child(m)->childCount();
            if (n < count)
                return source->child(m)->child(n);
            n -= count;
        }
        return nullptr;
    }
    QTreeWidgetItem* powerSignal(const QString& name) const
    {
        // Power inputs hang directly under the " PWR" source, with no message level between.
        QTreeWidgetItem* source = page->signalSource(QStringLiteral(" PWR"));
        for (int i = 0; source && i < source->childCount(); ++i) {
            if (source->child(i)->text(0) == name)
                return source->child(i);
        }
        return nullptr;
    }
    QTreeWidgetItem* addPreset()
    {
        // The new preset is appended last; it is then made the only selected row and clicked,
        // because signal presses act on the selected preset.
        page->btnAddNewClicked();
        QTreeWidgetItem* item = presetTree->topLevelItem(presetTree->topLevelItemCount() - 1);
        presetTree->clearSelection();
        item->setSelected(true);
        page->onPresetTreeClicked(item, 0);
        return item;
    }
    // Calls the handler the signal tree's click invokes, as a user press would.
    void pressSignal(QTreeWidgetItem* item) { page->onSigTreeClicked(item, 0); }

    widgettest::Host host;
    CWVisualizationPreset* page = nullptr;
    QTreeWidget* signalTree = nullptr;
    QTreeWidget* presetTree = nullptr;
};

}  // namespace

TEST_F(PresetPageTest, SignalTreeHoldsEveryMessageAndSignalOfTheDbcFile)
{
    // The 357 guard makes a change in the fixture file fail here, rather than as a confusing
    // per-message mismatch below.
    const QJsonObject expected = canmatrixMessages(viztest::kJ1939Dbc);
    ASSERT_EQ(expected.size(), 357);
    QTreeWidgetItem* source = page->signalSource(kDbcSource);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(dataOf(source).kind, PRESET_KIND_SOURCE);
    EXPECT_EQ(dataOf(source).chNum, 1);
    // The source's children are messages, one per canmatrix frame.
    ASSERT_EQ(source->childCount(), expected.size());
    int total = 0;
    QString previous;
    for (int m = 0; m < source->childCount(); ++m) {
        QTreeWidgetItem* message = source->child(m);
        // previous starts empty, so the first name only needs to be non-empty; afterwards each
        // message name must sort strictly after the one before.
        EXPECT_LT(previous, message->text(0));  // name order
        previous = message->text(0);
        const QJsonArray want = expected.value(message->text(0)).toArray();
        ASSERT_EQ(want.size(), 2) << message->text(0).toStdString();
        EXPECT_EQ(message->childCount(), want.at(1).toInt()) << message->text(0).toStdString();
        total += message->childCount();
        for (int s = 0; s < message->childCount(); ++s) {
            const PresetManageData d = dataOf(message->child(s));
            EXPECT_EQ(d.kind, PRESET_KIND_SIGNAL);
            EXPECT_EQ(d.type, EN_TYPE_DBC);
            EXPECT_EQ(d.chNum, 1);
            EXPECT_EQ(d.firstKey, 1);
            EXPECT_EQ(static_cast<quint32>(d.secondKey), static_cast<quint32>(want.at(0).toDouble()));
            EXPECT_EQ(d.parentName, message->text(0));
        }
    }
    // The bound is loose because deduplicated SG_ names make the exact total depend on the file.
    EXPECT_GT(total, 2300);  // 2,390 signal lines, a few sharing an SG_ name within a message

    // The extension channel's copy sits under the CAN/LIN group, unregistered.
    QTreeWidgetItem* group = nullptr;
    // The last top-level item labelled " CAN/LIN" wins; the test expects exactly one.
    for (int i = 0; i < signalTree->topLevelItemCount(); ++i) {
        if (signalTree->topLevelItem(i)->text(0) == QStringLiteral(" CAN/LIN"))
            group = signalTree->topLevelItem(i);
    }
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 1);
    EXPECT_EQ(group->child(0)->text(0), QStringLiteral(" EXT CAN 11 ch11"));
    // The extension channel lists the same 357 messages, but under the group rather than as its
    // own registered source.
    EXPECT_EQ(group->child(0)->childCount(), 357);

    // CCP and XCP sources from the event file, J1979 and the power inputs.
    bool ccp = false, xcp = false;
    for (int i = 0; i < signalTree->topLevelItemCount(); ++i) {
        const PresetManageData d = dataOf(signalTree->topLevelItem(i));
        // A CCP or XCP source counts only if its first child (the ECU) has signals, so an empty
        // source built from a missing event file would fail.
        ccp = ccp || (d.type == EN_TYPE_CCP && signalTree->topLevelItem(i)->child(0)->childCount() > 0);
        xcp = xcp || (d.type == EN_TYPE_XCP && signalTree->topLevelItem(i)->child(0)->childCount() > 0);
    }
    EXPECT_TRUE(ccp);
    EXPECT_TRUE(xcp);
    ASSERT_NE(page->signalSource(QStringLiteral(" PWR")), nullptr);
    // The power source has 4 inputs; "B plus", "ACC" and "IGN1" are used by later tests.
    EXPECT_EQ(page->signalSource(QStringLiteral(" PWR"))->childCount(), 4);
    EXPECT_NE(page->signalSource(QStringLiteral(" J1979")), nullptr);
}

TEST_F(PresetPageTest, RebuildingUnderTheEventLoopNeverReentersItself)
{
    // A timer that keeps asking for rebuilds while updateAll lets the event
    // loop run between files.
    int nested = 0;
    QTimer poke;
    // An interval of 0 fires whenever the event loop gets control, so each time updateAll yields
    // between files, the lambda calls all three rebuilders again.
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        ++nested;
        page->updateAll();
        page->updatePwrList();
        page->initPresetTree();
    });
    poke.start();
    page->updateAll();
    poke.stop();
    // nested > 0 proves the timer really ran inside updateAll; otherwise the reentrancy case would
    // not have been exercised.
    EXPECT_GT(nested, 0);
    ASSERT_NE(page->signalSource(kDbcSource), nullptr);
    EXPECT_EQ(page->signalSource(kDbcSource)->childCount(), 357);
    int powerSources = 0;
    // A rebuild that re-entered and appended would leave duplicate PWR sources or a different
    // message count; exactly one PWR top-level item and 357 messages show it did not.
    for (int i = 0; i < signalTree->topLevelItemCount(); ++i)
        powerSources += dataOf(signalTree->topLevelItem(i)).type == EN_TYPE_PWR;
    EXPECT_EQ(powerSources, 1);
}

TEST_F(PresetPageTest, NewPresetsAreNumberedAndNamesStayUnique)
{
    for (int i = 0; i < 3; ++i)
        page->btnAddNewClicked();
    // Default names are numbered in creation order starting at 1.
    EXPECT_EQ(page->presetNames(), (QStringList{QStringLiteral("Test Set #1"), QStringLiteral("Test Set #2"),
                                                QStringLiteral("Test Set #3")}));
    presetTree->clearSelection();
    // Removal acts on the selected preset, so #2 is selected alone first.
    page->presetItem(QStringLiteral("Test Set #2"))->setSelected(true);
    page->btnRemoveClicked();
    page->btnAddNewClicked();
    // The freed "#2" is not reused: the new default name clashes with the existing "Test Set #3"
    // and gets "[2]" appended, and the unsaved change marks the page as changed.
    EXPECT_TRUE(page->presetNames().contains(QStringLiteral("Test Set #3[2]")));
    EXPECT_TRUE(page->isPresetChanged());
}

TEST_F(PresetPageTest, PressingASignalTogglesItAndTheIconFollows)
{
    QTreeWidgetItem* preset = addPreset();
    QTreeWidgetItem* signal = nthDbcSignal(0);
    pressSignal(signal);
    const QString name = preset->text(0);
    ASSERT_EQ(page->presetSignalIds(name).size(), 1);
    // A signal's identity is source label, message, signal name and the vehicle identifier, joined
    // with FIELD_SEPARATOR; saved presets are matched back to tree rows by this string.
    EXPECT_EQ(page->presetSignalIds(name).first(),
              QStringList({kDbcSource, signal->parent()->text(0), signal->text(0), kVin}).join(kSep));
    EXPECT_EQ(preset->childCount(), 1);
    EXPECT_TRUE(sameIcon(signal, kCheckedIcon));
    // Pressing an already contained signal removes it and restores the plain icon, so the press
    // toggles.
    pressSignal(signal);
    EXPECT_TRUE(page->presetSignalIds(name).isEmpty());
    EXPECT_EQ(preset->childCount(), 0);
    EXPECT_TRUE(sameIcon(signal, kPlainIcon));

    // A signal child selected acts on its preset.
    pressSignal(nthDbcSignal(1));
    presetTree->clearSelection();
    // With only a signal row of the preset selected, the press is applied to that row's parent
    // preset.
    preset->child(0)->setSelected(true);
    pressSignal(nthDbcSignal(2));
    EXPECT_EQ(preset->childCount(), 2);

    // Nothing selected: nothing happens.
    presetTree->clearSelection();
    // With no preset row selected the press is ignored.
    pressSignal(nthDbcSignal(3));
    EXPECT_EQ(preset->childCount(), 2);
}

TEST_F(PresetPageTest, PresetsHoldTwentySignalsOrTenForThePowerChart)
{
    struct Case {
        int chartMode;
        int limit;
        const char* message;
    };
    // Chart mode 0 is the ordinary chart, limited to 20 signals; mode 1 is the power chart,
    // limited to 10. Each message is checked as a substring of lastMessage.
    const Case cases[] = {{0, 20, "최대 20개 까지 가능합니다."}, {1, 10, "최대 10개 까지 가능합니다."}};
    for (const Case& c : cases) {
        hub->setChartMode(c.chartMode);
        // A fresh preset per case, since the limit changes with the mode.
        QTreeWidgetItem* preset = addPreset();
        for (int i = 0; i < c.limit; ++i)
            pressSignal(nthDbcSignal(i));
        ASSERT_EQ(preset->childCount(), c.limit);
        // The signal pressed at the limit is refused and the preset stays at the limit, while a
        // removal at the limit still goes through.
        pressSignal(nthDbcSignal(c.limit));
        EXPECT_EQ(preset->childCount(), c.limit);
        EXPECT_TRUE(page->lastMessage().contains(QString::fromUtf8(c.message))) << page->lastMessage().toStdString();
        EXPECT_TRUE(page->lastMessage().contains(QString::fromUtf8("더이성 시그널을 추가 할 수 없습니다.")));
        pressSignal(nthDbcSignal(0));  // taking one out still works
        EXPECT_EQ(preset->childCount(), c.limit - 1);
    }
}

TEST_F(PresetPageTest, SavingSortsRecordsAndGraphSettingsTogether)
{
    QTreeWidgetItem* preset = addPreset();
    // Three signals of one message in reverse name order.
    QTreeWidgetItem* source = page->signalSource(kDbcSource);
    QTreeWidgetItem* message = nullptr;
    // Takes the first message in tree order with at least three signals.
    for (int m = 0; m < source->childCount() && !message; ++m) {
        if (source->child(m)->childCount() >= 3)
            message = source->child(m);
    }
    ASSERT_NE(message, nullptr);
    // Pressing 2, 0, 1 adds them out of name order, so the sort on save is exercised.
    for (int s : {2, 0, 1})
        pressSignal(message->child(s));
    pressSignal(powerSignal(QStringLiteral("B plus")));
    // Saving clears the changed flag; the stored records are then read by preset name, and the
    // graph settings under the preset made current.
    page->savePresetAll();
    EXPECT_FALSE(page->isPresetChanged());

    const QList<PresetInfo> records = hub->getPresetInfo(preset->text(0));
    hub->setPresetName(preset->text(0));
    const QMap<int, GraphInfo> stored = storedGraphs(ChartKind::Normal);
    ASSERT_EQ(records.size(), 4);
    ASSERT_EQ(stored.size(), 4);
    const DbcMessages dbc = DBCParser::getInstance()->getDbcData(1);
    for (int k = 0; k < records.size(); ++k) {
        // After saving, the records are ordered by case-insensitive signal name and renumbered 0,
        // 1, 2, … in that order. The power input takes whatever place its name gives it.
        EXPECT_EQ(records[k].signalKey(), k);
        if (k > 0) {
            EXPECT_LE(records[k - 1].signalName().toLower(), records[k].signalName().toLower());
        }
        // Graph settings are keyed by the same numbers, so they were reordered with the records
        // and each still names its own signal.
        EXPECT_EQ(stored.value(k).signalName, records[k].signalName());  // each keeps its own settings
        if (records[k].isDbcSignal()) {
            const DbcSignal sig = dbc.value(message->text(0)).signalMap.value(records[k].signalName());
            // A DBC signal's unit and maximum are taken from the parsed DBC message of channel 1.
            EXPECT_EQ(stored.value(k).unit, sig.unit);
            EXPECT_EQ(stored.value(k).max, sig.maximum);
        } else {
            EXPECT_EQ(records[k].type, STORED_TYPE_PWR);
            // A power input gets a fixed unit "V" and a maximum of 50.
            EXPECT_EQ(stored.value(k).unit, QStringLiteral("V"));
            EXPECT_EQ(stored.value(k).max, 50);
        }
    }
    // Only the chart kind whose preset holds a power input is flagged as using power data.
    EXPECT_TRUE(hub->chart(ChartKind::Normal).isUsePwrData());
    EXPECT_FALSE(hub->chart(ChartKind::Power).isUsePwrData());
}

TEST_F(PresetPageTest, IdentitiesSurviveAReloadForEverySource)
{
    QTreeWidgetItem* preset = addPreset();
    const QString name = preset->text(0);
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < signalTree->topLevelItemCount(); ++i) {
        // The last GROUP-kind top-level item is taken; here that is the CAN/LIN group holding the
        // extension source.
        if (dataOf(signalTree->topLevelItem(i)).kind == PRESET_KIND_GROUP)
            group = signalTree->topLevelItem(i);
    }
    ASSERT_NE(group, nullptr);
    // Group → extension source → first message → first signal.
    QTreeWidgetItem* extSignal = group->child(0)->child(0)->child(0);
    QTreeWidgetItem* ccpSignal = nullptr;
    for (int i = 0; i < signalTree->topLevelItemCount() && !ccpSignal; ++i) {
        if (dataOf(signalTree->topLevelItem(i)).type == EN_TYPE_CCP)
            ccpSignal = signalTree->topLevelItem(i)->child(0)->child(0);
    }
    ASSERT_NE(ccpSignal, nullptr);
    // One signal from each kind of source: channel 1 DBC, extension DBC, CCP and power.
    const QList<QTreeWidgetItem*> pressed{nthDbcSignal(5), extSignal, ccpSignal, powerSignal(QStringLiteral("IGN1"))};
    for (QTreeWidgetItem* item : pressed)
        pressSignal(item);
    ASSERT_EQ(preset->childCount(), 4);
    const QStringList before = page->presetSignalIds(name);
    page->savePresetAll();
    hub->setPresetName(name);
    // initPresetTree rebuilds the preset tree from the hub, so the old item pointers are stale and
    // the preset is fetched again by name.
    page->initPresetTree();
    preset = page->presetItem(name);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->childCount(), 4);
    QStringList after = page->presetSignalIds(name);
    QStringList sortedBefore = before;
    // Both lists are sorted before comparing because saving reorders records by signal name.
    sortedBefore.sort();
    after.sort();
    EXPECT_EQ(after, sortedBefore);
    for (int i = 0; i < preset->childCount(); ++i)
        EXPECT_FALSE(dataOf(preset->child(i)).unavailable) << preset->child(i)->text(0).toStdString();
    // Pressing each again takes it out.
    presetTree->clearSelection();
    preset->setSelected(true);
    // Pressing the original tree items removes all four, which is possible only if each reloaded
    // identity matches its tree row.
    for (QTreeWidgetItem* item : pressed)
        pressSignal(item);
    EXPECT_EQ(preset->childCount(), 0) << page->presetSignalIds(name).join(QLatin1Char('|')).toStdString();
}

// The demo root's CCP/XCP description (scripts/gen_measure_dat.py): its
// four signals are offered under the CCP and the XCP source of channel 1,
// and a preset of them keeps each with its ECU, identifier, PID, unit and
// range, as the layout file then holds them.
TEST_F(PresetPageTest, TheDemoRootsCcpAndXcpSignalsAreOfferedAndStored)
{
    QTemporaryDir demo;
    // An empty return string means the demo files were written.
    ASSERT_EQ(zav::test::writeDemoMeasureFiles(demo.path()), QString());
    copyInto(demo.filePath(QStringLiteral("ccpEvent.evt")), QStringLiteral("ccpEvent.evt"));
    // The event file is replaced, so updateAll must rebuild the CCP/XCP sources from it.
    page->updateAll();
    QTreeWidgetItem* preset = addPreset();
    const QString name = preset->text(0);
    for (const zav::test::DemoDaqSignal& row : zav::test::kDemoDaqSignals) {
        SCOPED_TRACE(row.name);
        // Each row's xcp flag says which source it belongs to; both sources are on channel 1.
        QTreeWidgetItem* source = page->signalSource(row.xcp ? QStringLiteral(" XCP ch1") : QStringLiteral(" CCP ch1"));
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->childCount(), 1);
        QTreeWidgetItem* ecu = source->child(0);
        EXPECT_EQ(ecu->text(0), QLatin1String(row.ecu));
        QTreeWidgetItem* signal = nullptr;
        for (int i = 0; i < ecu->childCount(); ++i)
            if (ecu->child(i)->text(0) == QLatin1String(row.name))
                signal = ecu->child(i);
        ASSERT_NE(signal, nullptr);
        // Each source holds one ECU, and that ECU holds two of the demo's four signals.
        EXPECT_EQ(ecu->childCount(), 2);
        pressSignal(signal);
    }
    ASSERT_EQ(preset->childCount(), 4);
    page->savePresetAll();
    hub->setPresetName(name);
    // The stored records are read directly from the ordinary chart's preset list.
    const QList<PresetInfo> stored = hub->chart(ChartKind::Normal).getPresetInfo(name);
    const QMap<int, GraphInfo> graphs = storedGraphs(ChartKind::Normal);
    ASSERT_EQ(stored.size(), 4);
    for (const zav::test::DemoDaqSignal& row : zav::test::kDemoDaqSignals) {
        SCOPED_TRACE(row.name);
        const auto found = std::find_if(stored.begin(), stored.end(), [&row](const PresetInfo& info) {
            return info.calc.name == QLatin1String(row.name);
        });
        ASSERT_NE(found, stored.end());
        EXPECT_EQ(found->type, row.xcp ? EN_TYPE_XCP : EN_TYPE_CCP);
        EXPECT_EQ(found->rootName, QLatin1String(row.ecu));
        EXPECT_EQ(found->calc.chNum, zav::test::kDemoCcpXcpChannel);
        EXPECT_EQ(found->calc.canID, row.canId);
        EXPECT_EQ(found->calc.PID, row.pid);
        // The graph settings are found by the record's own key, not by position.
        const GraphInfo graph = graphs.value(found->calc.key);
        EXPECT_EQ(graph.signalName, QLatin1String(row.name));
        // The graph's message name is the ECU name with " ch1" appended.
        EXPECT_EQ(graph.msgName, QLatin1String(row.ecu) + QStringLiteral(" ch1"));
        EXPECT_EQ(graph.unit, QString::fromUtf8(row.unit));
        EXPECT_EQ(graph.min, row.lower);
        EXPECT_EQ(graph.max, row.upper);
        EXPECT_EQ(graph.tabType, 0);
    }
}

// A preset stores the unit of each of its rows beside it (presetLayout.xml,
// the layout's signal settings). One holding "14-Timing advance" as the
// table once gave it, in "rpm", still loads with its row usable and shows
// the stored unit; the next save of the presets (a launch saves them) takes
// the table's unit again.
TEST_F(PresetPageTest, AStoredTimingAdvanceRowLoadsAndTakesTheTablesUnitAtTheNextSave)
{
    hub->lockCalcData();
    // The hub's calculation data is changed under its lock. Enabling PID 0x0E (14) makes Mode 1
    // offer the "14-Timing advance" row looked up below.
    hub->getCanIdRecord(E_PROTOCOL_J1979, 0, 0, 1)->setPidEnabled(0x0E, true);
    hub->unlockCalcData();
    // j1979Changed must be set or updateJ1979List does not rebuild the J1979 source.
    page->j1979Changed = true;
    page->updateJ1979List();
    QTreeWidgetItem* source = page->signalSource(QStringLiteral(" J1979"));
    ASSERT_NE(source, nullptr);
    QTreeWidgetItem* timing = nullptr;
    for (int m = 0; m < source->childCount(); ++m) {
        if (source->child(m)->text(0) != QStringLiteral("Mode 1"))
            continue;
        for (int s = 0; s < source->child(m)->childCount(); ++s) {
            if (source->child(m)->child(s)->text(0) == QStringLiteral("14-Timing advance"))
                timing = source->child(m)->child(s);
        }
    }
    ASSERT_NE(timing, nullptr);
    QTreeWidgetItem* preset = addPreset();
    const QString name = preset->text(0);
    pressSignal(timing);
    page->savePresetAll();
    hub->setPresetName(name);
    // At the first save the row's unit comes from the J1979 table, as "deg".
    EXPECT_EQ(storedGraphs(ChartKind::Normal).value(0).unit, QStringLiteral("deg"));

    // The file as the earlier table left it.
    QFile file(appFile(QStringLiteral("presetLayout.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray stored = file.readAll();
    file.close();
    // Exactly one "deg" occurrence is required, so the replace below rewrites only this row.
    ASSERT_EQ(stored.count("unit=\"deg\""), 1) << stored.constData();
    stored.replace("unit=\"deg\"", "unit=\"rpm\"");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(stored);
    file.close();
    // Clearing and reloading makes the hub read the edited file instead of its cached layout.
    hub->clearLayoutInfo();
    hub->loadLayoutInfo();
    page->initPresetTree();

    preset = page->presetItem(name);
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(preset->childCount(), 1);
    EXPECT_EQ(preset->child(0)->text(0), QStringLiteral("14-Timing advance"));
    // An unknown stored unit does not make the row unusable; it still matches the tree signal.
    EXPECT_FALSE(dataOf(preset->child(0)).unavailable);
    hub->setPresetName(name);
    EXPECT_EQ(storedGraphs(ChartKind::Normal).value(0).unit, QStringLiteral("rpm"));

    presetTree->clearSelection();
    preset->setSelected(true);
    // The preset is selected and clicked because launching acts on the selected preset.
    page->onPresetTreeClicked(preset, 0);
    QSignalSpy launch(page, &CWVisualizationPreset::launchChart);
    page->btnLaunchClicked();
    EXPECT_EQ(launch.size(), 1);
    // Launching saves the presets, which takes the table's unit again, both in the hub and in
    // presetLayout.xml.
    EXPECT_EQ(storedGraphs(ChartKind::Normal).value(0).unit, QStringLiteral("deg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("unit=\"deg\""), 1);
}

TEST_F(PresetPageTest, LaunchFillsTheSelectionAndSeedsTheValues)
{
    QTreeWidgetItem* preset = addPreset();
    for (int i = 0; i < 3; ++i)
        pressSignal(nthDbcSignal(i));
    pressSignal(powerSignal(QStringLiteral("ACC")));
    QSignalSpy launch(page, &CWVisualizationPreset::launchChart);
    // reqDbcListToZav is what sends the DBC selection, so it is counted separately from
    // launchChart.
    QSignalSpy send(page, &CWVisualizationPreset::reqDbcListToZav);
    page->btnLaunchClicked();
    ASSERT_EQ(launch.size(), 1);
    ASSERT_EQ(send.size(), 1);
    const QMap<int, PresetDbcSignal> selection = hub->selectSignals();
    // The selection holds DBC signals only, keyed by each record's number, while the chart's key
    // list below still covers all four records.
    ASSERT_EQ(selection.size(), 3);  // the power input is not a DBC signal
    const QMap<int, double> values = hub->getValues();
    for (auto it = selection.constBegin(); it != selection.constEnd(); ++it) {
        EXPECT_EQ(it.value().key, it.key());
        EXPECT_EQ(it.value().chNum, 1);
        ASSERT_TRUE(values.contains(it.key()));
        // Each selected key is seeded with the value 0.0 before any data arrives.
        EXPECT_EQ(values.value(it.key()), 0.0);
        // msgName and signalName are Latin-1 byte arrays, and each must name a row in the DBC
        // source.
        EXPECT_NE(dbcSignal(QString::fromLatin1(it.value().msgName), QString::fromLatin1(it.value().signalName)),
                  nullptr);
    }
    EXPECT_EQ(hub->getChartSignalKeys(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(hub->getPresetName(), preset->text(0));
    // The launched preset becomes both the current and the last preset.
    EXPECT_EQ(hub->getLastPresetName(), preset->text(0));
}

TEST_F(PresetPageTest, LaunchRefusalsShowTheirMessages)
{
    QSignalSpy launch(page, &CWVisualizationPreset::launchChart);
    QSignalSpy send(page, &CWVisualizationPreset::reqDbcListToZav);
    // Nothing selected: the empty list is still sent.
    page->btnLaunchClicked();
    EXPECT_EQ(send.size(), 1);
    EXPECT_TRUE(page->lastMessage().contains(QString::fromUtf8("시그널 정보가 없습니다.")));
    // The refusal message is built as rich text with a white colour.
    EXPECT_TRUE(page->lastMessage().contains(QStringLiteral("color:#ffffff")));

    // A preset with one signal whose source is gone and two available.
    PresetInfo gone;
    gone.type = STORED_TYPE_DBC;
    gone.rootName = kDbcSource;
    gone.manageNum = kVin;
    gone.dbc.chNum = 1;
    // This record names a message that the DBC file lacks, so it cannot be resolved to a tree
    // signal.
    gone.dbc.msgName = "NoSuchMessage";
    gone.dbc.signalName = "Nothing";
    PresetInfo first = gone;
    first.dbc.msgName = nthDbcSignal(0)->parent()->text(0).toLatin1();
    first.dbc.signalName = nthDbcSignal(0)->text(0).toLatin1();
    PresetInfo second = first;
    second.dbc.signalName = nthDbcSignal(1)->text(0).toLatin1();
    // The unresolvable record is first, so it holds key 0 and the two valid ones hold 1 and 2.
    hub->setPresetInfo(QStringLiteral("Mixed"), {gone, first, second}, false);
    page->initPresetTree();
    QTreeWidgetItem* mixed = page->presetItem(QStringLiteral("Mixed"));
    ASSERT_NE(mixed, nullptr);
    EXPECT_TRUE(dataOf(mixed->child(0)).unavailable);
    // An unavailable child is drawn in gray.
    EXPECT_EQ(mixed->child(0)->foreground(0).color(), QColor(Qt::gray));
    presetTree->clearSelection();
    mixed->setSelected(true);
    send.clear();
    // A preset with any unavailable signal is refused: neither signal is emitted, yet the chart
    // keys are narrowed to the available records {1, 2}.
    page->btnLaunchClicked();
    EXPECT_TRUE(launch.isEmpty());
    EXPECT_TRUE(send.isEmpty());
    EXPECT_TRUE(page->lastMessage().contains(QString::fromUtf8("포함되어 있습니다.")));
    EXPECT_EQ(hub->getChartSignalKeys(), (QList<int>{1, 2}));

    // A preset whose only signal is unavailable gets a different refusal message from the mixed
    // case.
    hub->setPresetInfo(QStringLiteral("Mixed"), {gone}, false);
    page->initPresetTree();
    presetTree->clearSelection();
    page->presetItem(QStringLiteral("Mixed"))->setSelected(true);
    page->btnLaunchClicked();
    EXPECT_TRUE(page->lastMessage().contains(QString::fromUtf8("사용할 수 없는 시그널입니다.")));
}

TEST_F(PresetPageTest, RenameCarriesLayoutsBarsAndTriggers)
{
    QTreeWidgetItem* preset = addPreset();
    pressSignal(nthDbcSignal(0));
    page->savePresetAll();
    const QString oldName = preset->text(0);
    hub->setPresetName(oldName);
    PresetLayouts layouts;
    layouts[EN_LAYOUT_CURRENT][0] = {0};
    hub->setLayoutInfo(oldName, layouts, false);
    hub->chart(ChartKind::Normal).setPresetBarInfo(oldName, {{0, true}}, false);
    _STAlarmSetting event;
    event.enabled = true;
    event.edgeMode = 2;
    // The alarm's expression refers to signal key 0; setAlarmEventSetting stores it in slot 3.
    event.expr.push(_ExprItem{TE_SIGNAL, 0, 0});
    hub->setAlarmEventSetting(3, &event, false);
    hub->updateAlarmInfo(false);

    // The rename handler needs the old name, which the click records before the double click opens
    // editing.
    page->onPresetTreeClicked(preset, 0);  // remembers the name as pressed
    page->itemDoubleClicked(preset, 0);
    // Setting the item text after the double click is what triggers the rename.
    preset->setText(0, QStringLiteral("Renamed"));
    EXPECT_EQ(page->presetItem(QStringLiteral("Renamed")), preset);
    EXPECT_EQ(hub->getPresetName(), QStringLiteral("Renamed"));
    // Layout, bar and alarm settings are moved to the new name at once, before any save.
    EXPECT_EQ(storedLayout(ChartKind::Normal).value(0), QList<int>{0});
    EXPECT_EQ(storedBars(ChartKind::Normal).value(0), true);
    EXPECT_EQ(hub->getAlarmEvent(3).expr.size(), 1);
    page->savePresetAll();

    // From the files, as after a restart.
    hub->clearLayoutInfo();
    hub->clearAlarmInfo();
    hub->loadLayoutInfo();
    hub->loadAlarmInfo();
    // After reloading from the files only the new name exists, and the old name has no alarm left.
    EXPECT_EQ(hub->getPresetNameList(), QList<QString>{QStringLiteral("Renamed")});
    EXPECT_EQ(storedLayout(ChartKind::Normal).value(0), QList<int>{0});
    EXPECT_EQ(hub->getAlarmEvent(3).expr.size(), 1);
    hub->setPresetName(oldName);
    EXPECT_TRUE(hub->getAlarmEvent(3).expr.isEmpty());

    // Renaming onto another preset's name appends "[2]"; an empty text keeps the name.
    QTreeWidgetItem* other = addPreset();
    page->itemDoubleClicked(other, 0);
    other->setText(0, QStringLiteral("Renamed"));
    // A rename onto an existing name gets "[2]" appended rather than replacing the other preset.
    EXPECT_EQ(other->text(0), QStringLiteral("Renamed[2]"));
    page->onPresetTreeClicked(other, 0);
    page->itemDoubleClicked(other, 0);
    // An empty text is rejected and the current name is kept.
    other->setText(0, QString());
    EXPECT_EQ(other->text(0), QStringLiteral("Renamed[2]"));
}

TEST_F(PresetPageTest, SearchesHideAndFocusShowsAgain)
{
    auto* edit = page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Signal"));
    edit->setText(QStringLiteral("EEC1"));
    page->btnSignalSearch();
    QTreeWidgetItem* source = page->signalSource(kDbcSource);
    int visible = 0;
    // Search hides non-matching messages; the bounds only require that it narrowed the list
    // without emptying it.
    for (int m = 0; m < source->childCount(); ++m)
        visible += !source->child(m)->isHidden();
    EXPECT_GE(visible, 1);
    EXPECT_LT(visible, 20);
    // Focusing the search field clears it and shows every message again.
    page->lineEiditSignalFocussed(true);
    EXPECT_TRUE(edit->text().isEmpty());
    for (int m = 0; m < source->childCount(); ++m)
        EXPECT_FALSE(source->child(m)->isHidden());

    addPreset();
    addPreset();
    auto* presetEdit = page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Preset"));
    presetEdit->setText(QStringLiteral("#2"));
    page->btnPresetSearch();
    // The preset search hides presets whose names do not contain the text.
    EXPECT_TRUE(page->presetItem(QStringLiteral("Test Set #1"))->isHidden());
    EXPECT_FALSE(page->presetItem(QStringLiteral("Test Set #2"))->isHidden());
    page->lineEiditPresetFocussed(true);
    EXPECT_FALSE(page->presetItem(QStringLiteral("Test Set #1"))->isHidden());
}

TEST_F(PresetPageTest, ASignalPressDropsTheKeyedSettingsFromBothFilesOnlyWhenItChangesThePreset)
{
    QTreeWidgetItem* preset = addPreset();
    // The preset is filled exactly to the ordinary chart's limit, so the next press is refused.
    for (int i = 0; i < CWVisualizationPreset::kNormalSignalLimit; ++i)
        pressSignal(nthDbcSignal(i));
    page->savePresetAll();
    const QString name = preset->text(0);
    hub->setPresetName(name);
    // Layout and alarm settings are stored against keys 0 and 1 and written to the files, so that
    // the drops can be checked on disk.
    auto storeKeyedSettings = [&] {
        PresetLayouts layouts;
        layouts[EN_LAYOUT_CURRENT][0] = {0, 1};
        hub->setLayoutInfo(name, layouts, false);
        hub->updateLayoutInfo(name, false);
        _STAlarmSetting event;
        event.enabled = true;
        event.expr.push(_ExprItem{TE_SIGNAL, 1, 0});
        event.edgeMode = 2;
        hub->setAlarmEventSetting(1, &event, false);
        hub->updateAlarmInfo(false);
    };
    auto reloadBothFiles = [&] {
        hub->clearLayoutInfo();
        hub->clearAlarmInfo();
        hub->loadLayoutInfo();
        hub->loadAlarmInfo();
    };

    // Refused at the limit: nothing changed, so nothing is dropped.
    storeKeyedSettings();
    // A refused press changes nothing, so the keyed settings stay in both files.
    pressSignal(nthDbcSignal(CWVisualizationPreset::kNormalSignalLimit));
    reloadBothFiles();
    EXPECT_EQ(storedLayout(ChartKind::Normal).value(0), (QList<int>{0, 1}));
    EXPECT_EQ(hub->getAlarmEvent(1).expr.size(), 1);

    // Taken out: the keys move, so the layout and the triggers go, in both files.
    pressSignal(nthDbcSignal(0));
    reloadBothFiles();
    EXPECT_TRUE(storedLayout(ChartKind::Normal).isEmpty());
    EXPECT_TRUE(hub->getAlarmEvent(1).expr.isEmpty());
}

// A signal added to or taken from a preset drops its alarms (their
// expressions name signals by key); the user is told which, in the
// screen's language, and nothing is said when the preset had none.
TEST_F(PresetPageTest, ChangingAPresetsSignalsNamesTheAlarmsItRemoved)
{
    QSignalSpy toasts(ORVA::getInstance(), &ORVA::showPopupToast);
    QTreeWidgetItem* preset = addPreset();
    pressSignal(nthDbcSignal(0));
    pressSignal(nthDbcSignal(1));
    page->savePresetAll();
    const QString name = preset->text(0);
    // Building and saving a preset with no alarms raises no toast.
    ASSERT_TRUE(toasts.isEmpty()) << toasts.first().first().toString().toStdString();
    const auto storeAlarms = [&] {
        _STAlarmSetting event;
        event.enabled = true;
        event.expr.push(_ExprItem{TE_SIGNAL, 1, 0});
        hub->setPresetName(name);
        // Slots 1 and 5 get a real alarm, and slot 3 gets an empty setting like the file's gaps.
        // The toast lists only "Event #01" and "Event #05", numbered by slot with two digits, so
        // the empty slot is not named.
        for (int slot : {1, 5})
            hub->setAlarmEventSetting(slot, &event, false);
        // An empty slot, as the file keeps below the highest one: no alarm.
        _STAlarmSetting empty;
        hub->setAlarmEventSetting(3, &empty, false);
        hub->updateAlarmInfo(false);
    };
    zav::gui::initWidgetResources();
    QTranslator korean;
    ASSERT_TRUE(korean.load(zav::gui::translationResource(0)));
    struct Case {
        const char* name;
        QTranslator* translator;
        std::function<void()> change;
        const char* told;
    };
    // The first case adds the third signal and the second presses it again, removing it; the third
    // removes the first child with Remove. Each is preceded by storing fresh alarms.
    const Case kChanges[] = {
        {"a signal added", nullptr, [&] { pressSignal(nthDbcSignal(2)); },
         "The signals of Test Set #1 changed,\nso its alarms were removed: Event #01, Event #05"},
        {"a signal taken out, in Korean", &korean, [&] { pressSignal(nthDbcSignal(2)); },
         "Test Set #1의 시그널이 바뀌어\n알람을 삭제했습니다: 이벤트 #01, 이벤트 #05"},
        {"a signal removed with Remove", nullptr,
         [&] {
             presetTree->clearSelection();
             preset->child(0)->setSelected(true);
             page->btnRemoveClicked();
         },
         "The signals of Test Set #1 changed,\nso its alarms were removed: Event #01, Event #05"},
    };
    for (const Case& c : kChanges) {
        storeAlarms();
        // The translator is installed only around the change, so the message is composed in that
        // language while the checks run untranslated.
        if (c.translator)
            QCoreApplication::installTranslator(c.translator);
        toasts.clear();
        c.change();
        if (c.translator)
            QCoreApplication::removeTranslator(c.translator);
        ASSERT_EQ(toasts.size(), 1) << c.name;
        EXPECT_EQ(toasts.first().first().toString().toStdString(), std::string(c.told)) << c.name;
        // The toast is emitted once, and the whole alarm list is empty afterwards.
        EXPECT_TRUE(hub->getAlarmEventList().isEmpty()) << c.name << ": the alarms are dropped";
        // Changed again, with no alarm left to drop: nothing is said.
        toasts.clear();
        // Adding and then removing signal 3 changes the preset twice, but with no alarms left no
        // toast is raised.
        pressSignal(nthDbcSignal(3));
        pressSignal(nthDbcSignal(3));
        EXPECT_TRUE(toasts.isEmpty()) << c.name;
    }
}

TEST_F(PresetPageTest, OnePresetNameInBothChartKindsKeepsTheOrdinaryTriggersAndBothLayouts)
{
    // Both kinds start as "Test Set #1": the ordinary chart's preset with an
    // alarm (RPM-like signal > 1000, on, beep on) and a layout ...
    QTreeWidgetItem* ordinary = addPreset();
    const QString name = ordinary->text(0);
    pressSignal(nthDbcSignal(0));
    // launchSelection returns EN_LAUNCH_OK for a preset with an available signal; it makes this
    // preset the current one for the alarm below.
    ASSERT_EQ(page->launchSelection(), EN_LAUNCH_OK);
    _STAlarmSetting alarm;
    alarm.enabled = true;
    alarm.beep = true;
    alarm.expr.push(_ExprItem{TE_SIGNAL, 0, 0});
    // Expression items are signal key 0, operator ">" and the digit "1000", each with its
    // position.
    alarm.expr.push(_ExprItem{TE_OPERATOR, QStringLiteral(">"), 1});
    alarm.expr.push(_ExprItem{TE_DIGIT, QStringLiteral("1000"), 2});
    hub->setAlarmEventSetting(0, &alarm, false);
    hub->setAlarmEnabled(true);
    hub->updateAlarmInfo(false);
    PresetLayouts ordinaryLayout;
    ordinaryLayout[EN_LAYOUT_CURRENT][0] = {0};
    hub->setLayoutInfo(name, ordinaryLayout, false);
    hub->updateLayoutInfo(name, false);

    // ... then the power chart's preset of the same name is built (signals
    // pressed in and out), saved, given a layout and launched, and renamed
    // back and forth.
    hub->setChartMode(1);
    // Switching to mode 1 and rebuilding shows the power chart's presets, which are numbered apart
    // from the ordinary chart's, so the new preset gets the same default name.
    page->initPresetTree();
    QTreeWidgetItem* power = addPreset();
    ASSERT_EQ(power->text(0), name);
    pressSignal(powerSignal(QStringLiteral("B plus")));
    pressSignal(powerSignal(QStringLiteral("ACC")));
    // ACC is pressed in and out, leaving "B plus" as the only signal.
    pressSignal(powerSignal(QStringLiteral("ACC")));
    ASSERT_EQ(page->launchSelection(), EN_LAUNCH_OK);
    PresetLayouts powerLayout;
    powerLayout[EN_LAYOUT_CURRENT][0] = {20};
    hub->chart(ChartKind::Power).setLayoutInfo(name, powerLayout, false);
    hub->chart(ChartKind::Power).updateLayoutInfo(name, false);
    // Each rename is preceded by a click so the handler knows the name it renames from.
    page->onPresetTreeClicked(power, 0);
    page->itemDoubleClicked(power, 0);
    power->setText(0, QStringLiteral("Power set"));
    page->onPresetTreeClicked(power, 0);
    page->itemDoubleClicked(power, 0);
    power->setText(0, name);
    ASSERT_EQ(page->launchSelection(), EN_LAUNCH_OK);

    // Both kinds as a restart reads them from disk.
    hub->chart(ChartKind::Power).clearLayoutInfo();
    hub->clearAlarmInfo();
    hub->loadLayoutInfo();
    hub->loadAlarmInfo();
    hub->setChartMode(0);
    hub->setPresetName(name);
    const _STAlarmSetting stored = hub->getAlarmEvent(0);
    EXPECT_TRUE(stored.enabled);
    EXPECT_TRUE(stored.beep);
    ASSERT_EQ(stored.expr.size(), 3);
    EXPECT_EQ(stored.expr[2].data.toString(), QStringLiteral("1000"));
    EXPECT_TRUE(hub->getAlarmSetting().enabled);
    EXPECT_EQ(storedLayout(ChartKind::Normal).value(0), QList<int>{0});
    hub->setChartMode(1);
    // The power chart's preset is selected through its own chart object, so
    // storedLayout(ChartKind::Power) reads that preset's layout.
    hub->chart(ChartKind::Power).setPresetName(name);
    EXPECT_EQ(storedLayout(ChartKind::Power).value(0), QList<int>{20});
    EXPECT_EQ(hub->chart(ChartKind::Power).getPresetInfo(name).size(), 1);
}
