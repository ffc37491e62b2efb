// ChartDAQThread: sampling, history and pending-list caps, trigger edge and
// hold rules, marks, reset and the thread's life. Ticks are stepped directly
// with tick(); nothing here sleeps.

#include "gui/chartLib/chartdaqthread.h"
#include "support/event_wait.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datahub/datamanager.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString kPreset = QStringLiteral("daq test preset");

_ExprItem item(int type, const QVariant& data)
{
    _ExprItem i;
    i.type = type;
    i.data = data;
    return i;
}

// "key > threshold"
QStack<_ExprItem> above(int key, double threshold)
{
    QStack<_ExprItem> e;
    e.push(item(2, key));
    e.push(item(5, QStringLiteral(">")));
    e.push(item(3, threshold));
    return e;
}

_STAlarmSetting event(int edgeMode, int durationVal = 0, int durationUnit = 0, QStack<_ExprItem> expr = above(5, 0.5))
{
    _STAlarmSetting e;
    e.enabled = true;
    e.edgeMode = edgeMode;
    e.durationVal = durationVal;
    e.durationUnit = durationUnit;
    e.expr = expr;
    return e;
}

class DaqFixture : public ::testing::Test {
protected:
    DaqFixture() : daq(&hub)
    {
        hub.setPresetName(kPreset);
        QObject::connect(&daq, &ChartDAQThread::dataAcquired, [this](QList<int> fired) { emitted.append(fired); });
    }

    void setPresetEvents(const QMap<int, _STAlarmSetting>& events, bool enabled = true)
    {
        STPresetTriggerSetting preset;
        preset.enabled = enabled;
        preset.events = events;
        hub.setAlarmPresetSetting(kPreset, &preset, false);
    }

    // One tick with signal 5 at the given value; returns the fired slots.
    QList<int> tickWith(double value)
    {
        hub.setValue(5, value);
        daq.tick();
        return emitted.last();
    }

    DataManager hub;
    ChartDAQThread daq;
    QList<QList<int>> emitted;
};

TEST_F(DaqFixture, InactiveTicksTakeNoSampleButRunThePolicyClock)
{
    hub.addChartSignalKey(5);
    STPresetTriggerSetting policy;
    policy.enabled = true;
    policy.events.insert(9, event(3));
    hub.loadPolicyAlarmInfo(policy);
    hub.setValue(5, 1.0);
    for (int i = 0; i < 3; ++i)
        daq.tick();
    EXPECT_EQ(daq.getTime(), 0);
    EXPECT_EQ(daq.getHistoryKeyCount(), 0);
    ASSERT_EQ(emitted.size(), 3);
    for (const QList<int>& fired : emitted)
        EXPECT_EQ(fired, QList<int>({9}));  // the level policy trigger fires while true
}

// The chart pages hear of every tick while a chart runs; while none runs,
// only of the ticks that fired a policy trigger.
TEST_F(DaqFixture, TicksAreToldWhileActiveOrWhenAPolicySlotFired)
{
    STPresetTriggerSetting policy;
    policy.enabled = true;
    policy.events.insert(9, event(0));  // rising edge of signal 5 above 0.5
    hub.loadPolicyAlarmInfo(policy);
    struct Step {
        bool active;
        double value;
        bool told;
        QList<int> fired;
    };
    const Step steps[] = {{false, 0.0, false, {}}, {false, 1.0, true, {9}}, {false, 1.0, false, {}},
                          {true, 1.0, true, {}},   {true, 0.0, true, {}},   {false, 0.0, false, {}}};
    for (const Step& step : steps) {
        daq.setActive(step.active);
        hub.setValue(5, step.value);
        const int before = emitted.size();
        daq.tick();
        ASSERT_EQ(emitted.size(), before + (step.told ? 1 : 0)) << step.active << " " << step.value;
        if (step.told) {
            EXPECT_EQ(emitted.last(), step.fired);
        }
    }
}

// Every active tick advances the clock and takes one point per charted key
// that was read since the chart's launch. A key the launch only reset (its
// 0 is no reading), or one the hub does not know, has no point: a trace
// begins with the first value received.
TEST_F(DaqFixture, ActiveTicksSampleTheChartKeysReadAndAdvanceTheClock)
{
    for (int key : {5, 6, 7})
        hub.addChartSignalKey(key);
    hub.values().reset(nullptr, {5, 6});  // the chart's launch
    daq.setActive(true);
    daq.tick();  // nothing read yet
    ASSERT_TRUE(hub.values().update(5, 2.5));
    daq.tick();
    daq.tick();
    EXPECT_EQ(daq.getTime(), 300);
    EXPECT_EQ(daq.getLastLiveTime(), 200);
    daq.lockHistory();
    const QMap<int, QList<ChartPoint>> history = daq.getHistoryData();
    daq.unlockHistory();
    EXPECT_EQ(history.keys(), QList<int>{5});
    const QList<ChartPoint> points = history.value(5);
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].timeMs, 100);
    EXPECT_DOUBLE_EQ(points[0].value, 2.5);
    EXPECT_EQ(points[1].timeMs, 200);
    daq.lockLiveData();
    EXPECT_EQ(daq.getLiveData().keys(), QList<int>{5});
    EXPECT_EQ(daq.getLiveData().value(5).size(), 2);
    daq.clearLiveData(5);
    EXPECT_TRUE(daq.getLiveData().value(5).isEmpty());
    daq.unlockLiveData();
}

// The triggers read the same readings: a condition the launch's 0 would
// meet (signal 5 below 100) fires first on the tick after a value came.
TEST_F(DaqFixture, ALaunchsZeroFiresNoTrigger)
{
    QStack<_ExprItem> below100;
    below100.push(item(2, 5));
    below100.push(item(5, QStringLiteral("<")));
    below100.push(item(3, 100.0));
    setPresetEvents({{3, event(3, 0, 0, below100)}});
    daq.setTriggerEnabled(true);
    hub.values().reset(nullptr, {5});  // the chart's launch
    daq.setActive(true);
    daq.tick();
    EXPECT_EQ(emitted.last(), QList<int>{});
    ASSERT_TRUE(hub.values().update(5, 50.0));
    daq.tick();
    EXPECT_EQ(emitted.last(), QList<int>{3});
}

TEST_F(DaqFixture, HistoryAndUndrainedPendingListsStayWithinTenMinutes)
{
    hub.addChartSignalKey(5);
    daq.setActive(true);
    for (int i = 0; i < ChartDAQThread::kHistoryPoints + 1; ++i)
        tickWith(i);
    daq.lockHistory();
    const QList<ChartPoint> history = daq.getHistoryData().value(5);
    daq.unlockHistory();
    ASSERT_EQ(history.size(), ChartDAQThread::kHistoryPoints);
    EXPECT_EQ(history.first().timeMs, 100);  // the 6001st sample pushed out the first
    // Nobody drained the pending list: it is held to the same bound.
    for (int i = 0; i < 50; ++i)
        tickWith(i);
    daq.lockLiveData();
    EXPECT_EQ(daq.getLiveData().value(5).size(), ChartDAQThread::kHistoryPoints);
    daq.unlockLiveData();
}

TEST_F(DaqFixture, PausedChartKeepsHistoryGrowingAndPendingListsStill)
{
    hub.addChartSignalKey(5);
    daq.setActive(true);
    tickWith(1);
    daq.setLiveUpdate(false);
    tickWith(2);
    tickWith(3);
    EXPECT_EQ(daq.getLastLiveTime(), 0);
    daq.lockLiveData();
    EXPECT_EQ(daq.getLiveData().value(5).size(), 1);
    daq.unlockLiveData();
    daq.lockHistory();
    EXPECT_EQ(daq.getHistoryData().value(5).size(), 3);
    daq.unlockHistory();
}

// Trigger rules: signal 5 per tick (1 = the expression "5 > 0.5" holds) and
// the acquisition times at which the event in slot 2 fires.
TEST_F(DaqFixture, EdgeAndHoldRules)
{
    struct Case {
        const char* name;
        _STAlarmSetting event;
        std::vector<int> signal;  // one value per tick, 100 ms apart
        std::vector<int> firedAt;
    };
    std::vector<int> trueFrom200(40, 1);
    trueFrom200[0] = trueFrom200[1] = 0;
    std::vector<int> falseFrom200(40, 0);
    falseFrom200[0] = falseFrom200[1] = 1;
    const Case kCases[] = {
        {"rising fires on the edge only", event(0), {0, 0, 1, 1, 0, 1, 1}, {200, 500}},
        {"rising with a 2 s hold fires once, 2000 ms after the edge", event(0, 2, 1), trueFrom200, {2200}},
        {"rising with a 300 ms hold", event(0, 300, 0), {0, 0, 1, 1, 1, 1, 0, 1, 1, 1}, {500}},
        {"falling fires on the edge only", event(1), {1, 1, 0, 0, 1, 0}, {200, 500}},
        {"falling with a 1 s hold", event(1, 1, 1), falseFrom200, {1200}},
        {"change fires on both edges", event(2), {0, 0, 1, 1, 0, 0}, {200, 400}},
        {"level fires on every true tick", event(3), {0, 1, 1, 0, 1}, {100, 200, 400}},
        {"unknown mode never fires", event(4), {0, 1, 1, 0, 1}, {}},
    };
    for (const Case& c : kCases) {
        daq.reset();
        daq.setActive(true);
        daq.setTriggerEnabled(true);
        setPresetEvents({{2, c.event}});
        std::vector<int> fired;
        for (size_t i = 0; i < c.signal.size(); ++i) {
            const int time = daq.getTime();
            if (tickWith(c.signal[i]).contains(2))
                fired.push_back(time);
        }
        EXPECT_EQ(fired, c.firedAt) << c.name;
    }
}

TEST_F(DaqFixture, MarksRecordEveryEvaluationAndFiredSlotsAscend)
{
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    setPresetEvents({{4, event(3)}, {1, event(3)}, {6, event(3, 0, 0, above(5, 100))}});
    STPresetTriggerSetting policy;
    policy.enabled = true;
    policy.events.insert(12, event(3));
    policy.events.insert(8, event(3));
    hub.loadPolicyAlarmInfo(policy);
    EXPECT_EQ(tickWith(1), QList<int>({1, 4, 8, 12}));
    daq.lockTriggerMarkHistory();
    const QMap<int, QList<TriggerMark>> marks = daq.getTriggerMarkHistory();
    daq.unlockTriggerMarkHistory();
    EXPECT_EQ(marks.keys(), QList<int>({1, 4, 6}));  // policy results leave no marks
    EXPECT_TRUE(marks.value(1).first().state);
    EXPECT_FALSE(marks.value(6).first().state);
    daq.lockLiveTriggerMarks();
    EXPECT_EQ(daq.getLiveTriggerMarks().keys(), QList<int>({1, 4, 6}));
    daq.unlockLiveTriggerMarks();
}

TEST_F(DaqFixture, DisabledPresetGivesNoSlotsAndNoMarks)
{
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    setPresetEvents({{0, event(3)}}, false);
    EXPECT_TRUE(tickWith(1).isEmpty());
    daq.lockTriggerMarkHistory();
    EXPECT_TRUE(daq.getTriggerMarkHistory().isEmpty());
    daq.unlockTriggerMarkHistory();
}

TEST_F(DaqFixture, SlotsOutsideTheSixteenAreIgnored)
{
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    setPresetEvents({{-1, event(3)}, {16, event(3)}, {200, event(3)}, {7, event(3)}});
    EXPECT_EQ(tickWith(1), QList<int>({7}));
    QMap<int, double> values{{5, 1.0}};
    STPresetTriggerSetting preset;
    preset.enabled = true;
    preset.events.insert(16, event(3));
    EXPECT_TRUE(daq.checkIsTriggered(100, values, preset).isEmpty());
}

TEST_F(DaqFixture, DisablingTriggersEmptiesTheMarkHistoryButNotThePendingMarks)
{
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    setPresetEvents({{0, event(3)}});
    tickWith(1);
    daq.setTriggerEnabled(false);
    daq.lockTriggerMarkHistory();
    EXPECT_TRUE(daq.getTriggerMarkHistory().isEmpty());
    daq.unlockTriggerMarkHistory();
    daq.lockLiveTriggerMarks();
    EXPECT_EQ(daq.getLiveTriggerMarks().value(0).size(), 1);
    daq.unlockLiveTriggerMarks();
    EXPECT_TRUE(tickWith(1).isEmpty());
}

TEST_F(DaqFixture, UndrainedPendingMarksStayBounded)
{
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    setPresetEvents({{0, event(3)}});
    for (int i = 0; i < ChartDAQThread::kHistoryPoints + 10; ++i)
        tickWith(1);
    daq.lockLiveTriggerMarks();
    EXPECT_EQ(daq.getLiveTriggerMarks().value(0).size(), ChartDAQThread::kHistoryPoints);
    daq.unlockLiveTriggerMarks();
    daq.lockTriggerMarkHistory();
    EXPECT_EQ(daq.getTriggerMarkHistory().value(0).size(), ChartDAQThread::kHistoryPoints);
    daq.unlockTriggerMarkHistory();
}

TEST_F(DaqFixture, ResetClearsTheChartSideAndKeepsThePolicyClock)
{
    hub.addChartSignalKey(5);
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    setPresetEvents({{0, event(3)}});
    for (int i = 0; i < 5; ++i)
        tickWith(1);
    daq.setFirstCheck(false);
    daq.reset();
    EXPECT_FALSE(daq.isActive());
    EXPECT_FALSE(daq.isLiveUpdate());
    EXPECT_TRUE(daq.isFirstCheck());
    EXPECT_EQ(daq.getTime(), 0);
    EXPECT_EQ(daq.getLastLiveTime(), 0);
    EXPECT_EQ(daq.getHistoryKeyCount(), 0);
    daq.lockLiveData();
    EXPECT_TRUE(daq.getLiveData().isEmpty());
    daq.unlockLiveData();
    daq.lockTriggerMarkHistory();
    EXPECT_TRUE(daq.getTriggerMarkHistory().isEmpty());
    daq.unlockTriggerMarkHistory();
    daq.lockLiveTriggerMarks();
    EXPECT_TRUE(daq.getLiveTriggerMarks().isEmpty());
    daq.unlockLiveTriggerMarks();
}

TEST_F(DaqFixture, TheChartEvaluatorsChangeHistoryIsItsOwn)
{
    // A lone signal fires when it changes; the power thread evaluating the
    // same slot with other values must not disturb the chart's history.
    QStack<_ExprItem> lone;
    lone.push(item(2, 5));
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    setPresetEvents({{3, event(3, 0, 0, lone)}});
    AlarmTriggerFSM::clearChangeHistory(TRIGGER_EVALUATOR_CHART);
    EXPECT_EQ(tickWith(4), QList<int>({3}));  // 0 -> 4
    QMap<int, double> powerValues{{5, 9.0}};
    AlarmTriggerFSM::isTriggered(&lone, &powerValues, TRIGGER_EVALUATOR_POWER, 3);
    EXPECT_TRUE(tickWith(4).isEmpty());  // unchanged for the chart thread
}

TEST(ChartDaqThreadLife, RunningThreadStopsAndJoinsPromptly)
{
    DataManager hub;
    hub.addChartSignalKey(5);
    QElapsedTimer clock;
    {
        ChartDAQThread daq(&hub);
        daq.setActive(true);
        daq.start();
        ASSERT_TRUE(daq.isRunning());
        clock.start();
        daq.reset();  // waits only for a tick under way, never sleeps
        EXPECT_FALSE(daq.isActive());
        EXPECT_EQ(daq.getTime(), 0);
    }  // the destructor stops and joins the loop
    EXPECT_LT(clock.elapsed(), zav::test::kEventWaitMs);
}

TEST(ChartDaqThreadLife, TicksRaceSafelyWithTheChartPagesCalls)
{
    // The acquisition side ticks as fast as it can while the GUI side
    // drains, pauses, resets and clears; every shared list and flag is
    // touched from both threads (run under ThreadSanitizer by the sanitizer
    // stage). Bounded by a tick count, not by time.
    DataManager hub;
    hub.setPresetName(kPreset);
    for (int key = 0; key < 4; ++key)
        hub.addChartSignalKey(key);
    STPresetTriggerSetting preset;
    preset.enabled = true;
    preset.events.insert(0, event(3, 0, 0, above(1, 0.5)));
    hub.setAlarmPresetSetting(kPreset, &preset, false);
    ChartDAQThread daq(&hub);
    daq.setActive(true);
    daq.setTriggerEnabled(true);
    std::atomic<bool> done{false};
    std::thread acquisition([&] {
        for (int i = 0; i < 3000; ++i) {
            hub.setValue(1, i % 2);
            daq.tick();
        }
        done = true;
    });
    int drained = 0;
    for (int round = 0; !done; ++round) {
        daq.lockLiveData();
        for (auto it = daq.getLiveData().cbegin(); it != daq.getLiveData().cend(); ++it)
            drained += it.value().size();
        for (int key = 0; key < 4; ++key)
            daq.clearLiveData(key);
        daq.unlockLiveData();
        daq.lockLiveTriggerMarks();
        daq.clearLiveTriggerMarks();
        daq.unlockLiveTriggerMarks();
        if (round % 50 == 10)
            daq.setLiveUpdate(false);
        if (round % 50 == 20)
            daq.setLiveUpdate(true);
        if (round % 200 == 100) {
            daq.reset();
            daq.setActive(true);
            daq.setTriggerEnabled(true);
        }
        EXPECT_LE(daq.getHistoryKeyCount(), 4);
    }
    acquisition.join();
    daq.lockHistory();
    for (const QList<ChartPoint>& list : daq.getHistoryData())
        EXPECT_LE(list.size(), ChartDAQThread::kHistoryPoints);
    daq.unlockHistory();
    EXPECT_GE(drained, 0);
}

TEST(ChartDaqThreadLife, RunTurnsLiveUpdateOnAndTicks)
{
    DataManager hub;
    ChartDAQThread daq(&hub);
    int ticks = 0;
    QObject::connect(
        &daq, &ChartDAQThread::dataAcquired, &daq, [&ticks](QList<int>) { ++ticks; }, Qt::DirectConnection);
    daq.setActive(true);  // an active tick is told whether it fired or not
    daq.setLiveUpdate(false);
    daq.start();
    daq.stop();
    ASSERT_TRUE(daq.wait(zav::test::kEventWaitMs));
    EXPECT_TRUE(daq.isLiveUpdate());
    EXPECT_GE(ticks, 1);
}

}  // namespace

// The ring behind the histories: the newest entries, oldest first, whether
// it filled or not.
TEST(HistoryRing, KeepsTheNewestEntriesOldestFirst)
{
    struct Case {
        int appended;
        QList<int> expected;
    };
    const Case cases[] = {{0, {}}, {3, {1, 2, 3}}, {4, {1, 2, 3, 4}}, {5, {2, 3, 4, 5}}, {11, {8, 9, 10, 11}}};
    for (const Case& c : cases) {
        HistoryRing<int, 4> ring;
        for (int n = 1; n <= c.appended; ++n)
            ring.append(n);
        EXPECT_EQ(ring.toList(), c.expected) << c.appended;
        EXPECT_EQ(ring.size(), c.expected.size());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(ring.at(0), c.expected.first());
        }
    }
}
