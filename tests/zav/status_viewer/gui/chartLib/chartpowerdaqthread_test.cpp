// ChartPowerDAQThread: three points per key and tick, the history and
// new-point caps, the clock, init, the drain protocol, its own trigger
// evaluator, and the loop's stop. Ticks are stepped with tick(); only the
// stop test runs the real loop.

#include "gui/chartLib/chartpowerdaqthread.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datahub/datamanager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>


namespace {

class PowerDaq : public ::testing::Test {
protected:
    PowerDaq() : daq(&hub) {}

    // A key on the power chart with a value read for it.
    void plot(int key, double value = 1.0)
    {
        hub.chart(ChartKind::Power).addSignalKey(key);
        hub.setValue(key, value);
    }

    DataManager hub;
    ChartPowerDAQThread daq;
};

// Each tick takes, with one stamp, a value, minimum and maximum point of
// every key read since the power chart's launch: the extremes the engine
// reported, or the value itself where it reported none. A key the launch
// only reset (its 0s are no readings), or one the hub does not know, has no
// point in any list.
TEST_F(PowerDaq, AnActiveTickTakesValueMinimumAndMaximumWithOneStamp)
{
    for (int key : {5, 6, 7, 8, 9})
        hub.chart(ChartKind::Power).addSignalKey(key);
    hub.values().reset(nullptr, {5, 6, 7, 8});  // the power chart's launch
    hub.chart(ChartKind::Power).selectSignals().insert(6, PresetDbcSignal());
    hub.resetMinMaxValues();  // 0 for key 6, no reported extreme
    hub.setValue(7, 12.5);
    hub.setMinValue(7, 1.25);
    hub.setMaxValue(7, 20.0);
    hub.setValue(8, 3.0);  // a power input: no extremes
    hub.setValue(5, 4.0);
    hub.setMinValue(5, 2.0);
    daq.setActive(true);
    daq.tick();
    daq.tick();

    struct Point3 {
        double value, min, max;
    };
    const QMap<int, Point3> expected{{5, {4.0, 2.0, 4.0}}, {7, {12.5, 1.25, 20.0}}, {8, {3.0, 3.0, 3.0}}};
    struct Case {
        const char* list;
        QMap<int, QList<ChartPoint>> map;
        double Point3::*field;
    };
    const Case cases[] = {
        {"values", daq.values(), &Point3::value},           {"minimums", daq.minValues(), &Point3::min},
        {"maximums", daq.maxValues(), &Point3::max},        {"new values", daq.newValues(), &Point3::value},
        {"new minimums", daq.newMinValues(), &Point3::min}, {"new maximums", daq.newMaxValues(), &Point3::max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.map.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            SCOPED_TRACE(it.key());
            const QList<ChartPoint> points = c.map.value(it.key());
            ASSERT_EQ(points.size(), 2);
            EXPECT_EQ(points[0].timeMs, 0);
            EXPECT_EQ(points[1].timeMs, 100);
            EXPECT_DOUBLE_EQ(points[0].value, it.value().*c.field);
            EXPECT_DOUBLE_EQ(points[1].value, it.value().*c.field);
        }
    }
    EXPECT_EQ(daq.getTime(), 200);
    EXPECT_EQ(daq.getLastLiveTime(), 100);
}

TEST_F(PowerDaq, HistoryAndNewPointsKeepExactlySixThousandPoints)
{
    plot(3);
    daq.setActive(true);
    for (int i = 0; i < ChartPowerDAQThread::kHistoryPoints + 25; ++i)
        daq.tick();
    for (const QMap<int, QList<ChartPoint>>& map :
         {daq.values(), daq.minValues(), daq.maxValues(), daq.newValues(), daq.newMinValues(), daq.newMaxValues()}) {
        ASSERT_EQ(map.value(3).size(), 6000);
        // The oldest 25 went; the first kept is stamped 100 ms after the last removed.
        EXPECT_EQ(map.value(3).first().timeMs, 25 * 100);
        EXPECT_EQ(map.value(3).last().timeMs, (6000 + 24) * 100);
    }
}

TEST_F(PowerDaq, InactiveTicksStopTheClockAndPausedLiveKeepsNewPointsStill)
{
    plot(1);
    daq.setActive(true);
    daq.tick();
    daq.setActive(false);
    daq.tick();
    EXPECT_EQ(daq.getTime(), 100);
    EXPECT_EQ(daq.values().value(1).size(), 1);

    daq.setActive(true);  // resumes from the same stamp
    daq.setLiveUpdate(false);
    daq.tick();
    EXPECT_EQ(daq.values().value(1).last().timeMs, 100);
    EXPECT_EQ(daq.newValues().value(1).size(), 1);
    EXPECT_EQ(daq.getLastLiveTime(), 0);
}

TEST_F(PowerDaq, AnEmptyKeyListStillAdvancesTheClock)
{
    daq.setActive(true);
    daq.tick();
    EXPECT_EQ(daq.getTime(), 100);
    EXPECT_EQ(daq.valueSignalCount(), 0);
}

TEST_F(PowerDaq, ClearNewValuesFollowsTheDrainProtocol)
{
    daq.clearNewValues(4);
    EXPECT_TRUE(daq.newValues().isEmpty());  // empty map: nothing added

    plot(1);
    daq.setActive(true);
    daq.tick();
    daq.lockNewPoints();
    daq.clearNewValues(1);
    daq.clearNewValues(4);  // absent key: present and empty afterwards
    daq.unlockNewPoints();
    EXPECT_TRUE(daq.newValues().value(1).isEmpty());
    EXPECT_TRUE(daq.newValues().contains(4));
    EXPECT_EQ(daq.newMinValues().value(1).size(), 1);
}

TEST_F(PowerDaq, InitReturnsToTheCreatedState)
{
    plot(1);
    daq.setActive(true);
    daq.tick();
    daq.setTriggerEnabled(true);
    daq.setFirstCheck(false);
    daq.init();
    EXPECT_FALSE(daq.isActive());
    EXPECT_FALSE(daq.isLiveUpdate());
    EXPECT_TRUE(daq.isFirstCheck());
    EXPECT_EQ(daq.getTime(), 0);
    EXPECT_EQ(daq.getLastLiveTime(), 0);
    EXPECT_TRUE(daq.values().isEmpty());
    EXPECT_TRUE(daq.newMaxValues().isEmpty());
}

TEST_F(PowerDaq, TriggersAreEvaluatedAsThePowerEvaluator)
{
    _ExprItem key;
    key.type = 2;
    key.data = 5;
    _ExprItem op;
    op.type = 5;
    op.data = QStringLiteral(">");
    _ExprItem threshold;
    threshold.type = 3;
    threshold.data = 0.5;
    _STAlarmSetting rising;
    rising.enabled = true;
    rising.edgeMode = 0;
    rising.expr.push(key);
    rising.expr.push(op);
    rising.expr.push(threshold);
    STPresetTriggerSetting preset;
    preset.enabled = true;
    preset.events.insert(2, rising);

    AlarmTriggerFSM::clearChangeHistory(TRIGGER_EVALUATOR_POWER);
    QMap<int, double> low{{5, 0.0}};
    QMap<int, double> high{{5, 1.0}};
    EXPECT_FALSE(daq.checkIsTriggered(100, low, preset).value(2));
    EXPECT_FALSE(daq.isFirstCheck());
    EXPECT_TRUE(daq.checkIsTriggered(200, high, preset).value(2));
    EXPECT_FALSE(daq.checkIsTriggered(300, high, preset).value(2));
}

TEST_F(PowerDaq, StopEndsTheLoopWithoutWaitingForItsSleep)
{
    plot(1);
    daq.setActive(true);
    daq.start();
    ASSERT_TRUE(daq.isRunning());
    daq.stop();
    ASSERT_TRUE(daq.wait(zav::test::kEventWaitMs));
    EXPECT_FALSE(daq.isRunning());
}

TEST_F(PowerDaq, TheClockPassesThirtyTwoBitsAndThePointsStayOnTheTimeline)
{
    const qint64 start = (qint64(1) << 31) - 150;  // the old int clock wrapped here
    plot(1);
    daq.setClockForTest(start);
    daq.setActive(true);
    for (int i = 0; i < 4; ++i)
        daq.tick();
    EXPECT_EQ(daq.getClock(), start + 400);
    EXPECT_GT(daq.getClock(), qint64(INT32_MAX));
    EXPECT_EQ(daq.getTimelineEpoch(), 1);
    const QList<ChartPoint> points = daq.values().value(1);
    ASSERT_EQ(points.size(), 4);
    for (int i = 0; i < points.size(); ++i) {
        EXPECT_GE(points[i].timeMs, 0);
        EXPECT_LE(qint64(points[i].timeMs), ChartPowerDAQThread::kTimelineLimitMs);
        if (i > 0) {
            EXPECT_EQ(points[i].timeMs - points[i - 1].timeMs, 100);
        }
    }
    EXPECT_EQ(daq.getTime(), points.last().timeMs + 100);
}

TEST_F(PowerDaq, AMovedTimelineShiftsHistoryAndNewPointsTogether)
{
    plot(1);
    daq.setTimelineLimitForTest(700000);  // moves every few minutes instead of after 24 days
    daq.setActive(true);
    for (int i = 0; i < 9000; ++i)
        daq.tick();
    EXPECT_EQ(daq.getClock(), 900000);
    EXPECT_GE(daq.getTimelineEpoch(), 1);
    for (const QMap<int, QList<ChartPoint>>& map : {daq.values(), daq.minValues(), daq.maxValues(), daq.newValues()}) {
        const QList<ChartPoint> points = map.value(1);
        ASSERT_EQ(points.size(), ChartPowerDAQThread::kHistoryPoints);
        EXPECT_GE(points.first().timeMs, 0);
        EXPECT_LE(points.last().timeMs, 700000 + 100);
        for (int i = 1; i < points.size(); ++i) {
            ASSERT_EQ(points[i].timeMs - points[i - 1].timeMs, 100) << i;
        }
        // Minute boundaries stay where they were: shifts are whole minutes.
        EXPECT_EQ(points.last().timeMs % 60000, (900000 - 100) % 60000);
    }
    EXPECT_EQ(daq.getLastLiveTime(), daq.values().value(1).last().timeMs);
    daq.init();
    EXPECT_EQ(daq.getClock(), 0);
    EXPECT_EQ(daq.getTime(), 0);
}

TEST_F(PowerDaq, DisablingTriggersEmptiesTheMarkMapsUnderTheirOwnLock)
{
    daq.lockMarks();
    daq.marks()[0].append(TriggerMark{100, true});
    daq.minMarks()[0].append(TriggerMark{100, true});
    daq.maxMarks()[0].append(TriggerMark{100, true});
    daq.unlockMarks();
    daq.lockNewMarks();
    daq.newMarks()[0].append(TriggerMark{200, true});
    // Held by a reader of the new marks: disabling must not need this lock.
    daq.setTriggerEnabled(false);
    daq.unlockNewMarks();
    EXPECT_FALSE(daq.isTriggerEnabled());
    EXPECT_TRUE(daq.marks().isEmpty());
    EXPECT_TRUE(daq.minMarks().isEmpty());
    EXPECT_TRUE(daq.maxMarks().isEmpty());
    EXPECT_EQ(daq.newMarks().value(0).size(), 1);
}

TEST_F(PowerDaq, NewPointsThatNobodyDrainsStayCapped)
{
    plot(2);
    daq.setActive(true);
    for (int i = 0; i < 2 * ChartPowerDAQThread::kHistoryPoints; ++i)
        daq.tick();
    for (auto* map : {&daq.newValues(), &daq.newMinValues(), &daq.newMaxValues()}) {
        EXPECT_EQ(map->value(2).size(), ChartPowerDAQThread::kHistoryPoints);
    }
}

// B plus and four loads charted for twenty minutes, the chart taking its new
// points every other tick: once the ten-minute histories are full, their
// storage is the points they hold and stays that size.
TEST_F(PowerDaq, FullHistoriesKeepTheirStorageWhileSamplingGoesOn)
{
    constexpr int kKeys = 5;
    constexpr int kTicksPerDraw = 2;
    for (int key = DataManager::kFirstPwrKey; key < DataManager::kFirstPwrKey + kKeys; ++key)
        plot(key);
    daq.setActive(true);
    const auto sampleFor = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            daq.tick();
            if (i % kTicksPerDraw != kTicksPerDraw - 1)
                continue;
            PowerNewPointsLock locked(&daq);
            for (int key : hub.chart(ChartKind::Power).getSignalKeys()) {
                daq.clearNewValues(key);
                daq.clearNewMinValues(key);
                daq.clearNewMaxValues(key);
            }
        }
    };
    const zav::test::HeapCount heap;
    sampleFor(ChartPowerDAQThread::kHistoryPoints);
    const long long full = heap.heldBytes();
    sampleFor(ChartPowerDAQThread::kHistoryPoints);
    const long long later = heap.heldBytes() - full;
    ASSERT_EQ(daq.valueSignalCount(), kKeys);

    const long long points = 3LL * kKeys * ChartPowerDAQThread::kHistoryPoints * sizeof(ChartPoint);
    std::printf("[ figures  ] %lld bytes of points: %lld bytes held at ten minutes, %lld more at twenty\n", points,
                full, later);
    // The slack covers the maps' nodes; a list capped at the front grows by
    // tens of kilobytes at a step.
    EXPECT_LE(full, points + 4096);
    EXPECT_LE(later, 1024);
}

}  // namespace
