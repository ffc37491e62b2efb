// What the two chart acquisition threads share: list capping, the paced
// loop's stop and idling, and the trigger evaluation's line for an unknown edge mode.

#include "gui/chartLib/chartacquisition.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datahub/datamanager.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/chartpowerdaqthread.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

TEST(ChartAcquisition, CapFrontDropsTheOldestEntriesOnly)
{
    const struct {
        int size;
        int cap;
        int first;  // the first entry kept
    } cases[] = {{0, 3, -1}, {3, 3, 0}, {5, 3, 2}, {6000, 1, 5999}, {4, 0, -1}};
    for (const auto& c : cases) {
        QList<int> list;
        for (int i = 0; i < c.size; ++i)
            list.append(i);
        capFront(list, c.cap);
        EXPECT_EQ(list.size(), std::min(c.size, c.cap)) << c.size << " capped at " << c.cap;
        if (c.first >= 0) {
            EXPECT_EQ(list.first(), c.first) << c.size << " capped at " << c.cap;
            EXPECT_EQ(list.last(), c.size - 1) << c.size << " capped at " << c.cap;
        }
    }
}

TEST(ChartAcquisition, PacerSleepsUntilStoppedAndNeverAfter)
{
    TickPacer pacer;
    EXPECT_FALSE(pacer.sleepUnlessStopped(1));
    pacer.stop();
    // A whole minute asked for: returns at once, and keeps doing so.
    EXPECT_TRUE(pacer.sleepUnlessStopped(60000));
    EXPECT_TRUE(pacer.sleepUnlessStopped(60000));
}

// An idle loop sleeps past its tick until it has work again or is stopped;
// each of those ends the sleep. The pacer's sleeps on another thread, so a
// missed notification hangs the test rather than passing it.
TEST(ChartAcquisition, IdlePacerSleepsUntilWorkOrStop)
{
    const struct {
        const char* name;
        std::function<void(TickPacer&)> end;
        bool stopped;
    } cases[] = {
        {"work again", [](TickPacer& p) { p.setIdle(false); }, false},
        {"stop", [](TickPacer& p) { p.stop(); }, true},
    };
    for (const auto& c : cases) {
        TickPacer pacer;
        pacer.setIdle(true);
        std::atomic<int> result{-1};
        std::thread loop([&] { result.store(pacer.sleepUnlessStopped(1) ? 1 : 0); });
        // Long past the tick, the loop still sleeps.
        constexpr int kPastTheTickMs = 30;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPastTheTickMs));
        EXPECT_EQ(result.load(), -1) << c.name;
        c.end(pacer);
        loop.join();
        EXPECT_EQ(result.load(), c.stopped ? 1 : 0) << c.name;
    }
}

QStringList g_debugLines;

void keepDebugLine(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        g_debugLines.append(text);
}

TEST(ChartAcquisition, UnknownEdgeModeNeverFiresAndEachThreadNamesItself)
{
    DataManager hub;
    ChartDAQThread chart(&hub);
    ChartPowerDAQThread power(&hub);
    using Check = std::function<QMap<int, bool>(int, QMap<int, double>&, STPresetTriggerSetting)>;
    const struct {
        const char* line;
        Check check;
    } cases[] = {
        {"ChartDAQThread::checkIsTriggered unknown case",
         [&](int t, QMap<int, double>& v, STPresetTriggerSetting p) { return chart.checkIsTriggered(t, v, p); }},
        {"ChartPowerDAQThread::checkIsTriggered unknown case",
         [&](int t, QMap<int, double>& v, STPresetTriggerSetting p) { return power.checkIsTriggered(t, v, p); }},
    };
    for (const auto& c : cases) {
        STPresetTriggerSetting preset;
        preset.enabled = true;
        _STAlarmSetting event;
        event.enabled = true;
        event.edgeMode = 4;
        event.expr.push({2, 5, 0});
        event.expr.push({5, QStringLiteral(">"), 0});
        event.expr.push({3, 0.5, 0});
        preset.events.insert(2, event);
        QMap<int, double> values{{5, 1.0}};

        g_debugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepDebugLine);
        const QMap<int, bool> first = c.check(100, values, preset);
        const QMap<int, bool> second = c.check(200, values, preset);
        qInstallMessageHandler(previous);

        EXPECT_EQ(first, (QMap<int, bool>{{2, false}})) << c.line;
        EXPECT_EQ(second, (QMap<int, bool>{{2, false}})) << c.line;
        EXPECT_EQ(g_debugLines, QStringList({QString::fromLatin1(c.line), QString::fromLatin1(c.line)}));
    }
}

}  // namespace
