/*
 * Drives per-process timers with a fake millisecond tick. tickTo sets hooks().tick and runs one
 * idle step, which counts timers down and delivers expiries as MD_EVENT_TIMER events (p1 the
 * handle, p2 the user data) or as callbacks. Each arming of the wake-up is logged in
 * hooks().setTimerCalls, so the cases check both what fired and how long the framework asks to
 * sleep. A timer belongs to the process current at creation; the cases cover overruns, pause,
 * modes, background, tick wrap-around and cross-process handles.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfctimer.h"

#include <tuple>
#include <utility>
#include <vector>

namespace {

class TimerTest : public KelpTest {
protected:
    std::vector<std::tuple<int32_t, intptr_t, intptr_t>> events;  // of application 1
    MD_HANDLE app = 0;
    MD_HANDLE process = 0;

    void SetUp() override
    {
        KelpTest::SetUp();
        hooks().apps[1] = [this](int32_t e, intptr_t p1, intptr_t p2) {
            events.emplace_back(e, p1, p2);
            return 1;
        };
        app = mfcApp_create(1, 0, 0, 0);
        mfcEvent_dispatch(0, 0, 0);
        process = mfcApp_getProcess(app, 0);
        mfcProcess_setCurrent(process);
        events.clear();
        // The start event and earlier arming calls are cleared so each case sees only its own
        // timer traffic.
        hooks().setTimerCalls.clear();
    }

    void tickTo(uint32_t t)
    {
        hooks().tick = t;
        mfcTimer_idleTick();
        // Timer calls act on the current process, so the fixture's process is made current again
        // after the idle step.
        mfcProcess_setCurrent(process);
    }
    int timerEvents()
    {
        int n = 0;
        for (auto& e : events)
            n += std::get<0>(e) == MD_EVENT_TIMER;
        return n;
    }
};

// By tick 350 the timer was due at 100, 200 and 300: one event is delivered, the two missed
// expiries count as overruns, and the 50 ms to 400 becomes the new wake-up delay.
TEST_F(TimerTest, PeriodicTimerCatchesUpWithOverruns)
{
    MD_HANDLE t = mfcTimer_create(100, 1, nullptr, 77);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(hooks().setTimerCalls.back(), 100);
    tickTo(350);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_tuple(MD_EVENT_TIMER, static_cast<intptr_t>(t), intptr_t{77}));
    EXPECT_EQ(mfcTimer_getOverruns(t), 2);
    EXPECT_EQ(mfcTimer_getRemaining(t), 50);
    EXPECT_EQ(hooks().setTimerCalls.back(), 50);
}

// Clearing logLines makes lastLog come from mfcTimer_getPeriod on the spent handle.
TEST_F(TimerTest, OneShotFiresOnceAndIsGone)
{
    MD_HANDLE t = mfcTimer_create(40, 0, nullptr, 0);
    tickTo(39);
    EXPECT_EQ(timerEvents(), 0);
    tickTo(40);
    EXPECT_EQ(timerEvents(), 1);
    tickTo(200);
    EXPECT_EQ(timerEvents(), 1);
    hooks().logLines.clear();
    EXPECT_EQ(mfcTimer_getPeriod(t), -1);
    EXPECT_NE(lastLog().find("hTimer is not valid handle"), std::string::npos);
    EXPECT_EQ(hooks().setTimerCalls.back(), kTimerNoneRunningMs);
}

TEST_F(TimerTest, IdleStepWithNothingDueMakesNoWakeUpCall)
{
    mfcTimer_create(100, 1, nullptr, 0);
    size_t calls = hooks().setTimerCalls.size();
    for (uint32_t t = 1; t < 100; ++t)
        tickTo(t);
    EXPECT_EQ(hooks().setTimerCalls.size(), calls);
    tickTo(100);
    EXPECT_EQ(hooks().setTimerCalls.size(), calls + 1);
}

// At tick 50 the 10 ms timer is 40 ms overdue, so creating another timer arms the wake-up with 1
// ms.
TEST_F(TimerTest, ArmedWithLimitOrOneMs)
{
    MD_HANDLE t = mfcTimer_create(10, 1, nullptr, 0);
    mfcTimer_kill(t);
    EXPECT_EQ(hooks().setTimerCalls.back(), kTimerNoneRunningMs);
    mfcTimer_create(10, 1, nullptr, 0);
    hooks().tick = 50;  // overdue, no idle step yet
    mfcTimer_create(500, 1, nullptr, 0);
    EXPECT_EQ(hooks().setTimerCalls.back(), 1);
}

// Both timers have 40 ms left at tick 60 when application 2 backgrounds this process. By tick 400
// the mode-1 timer has fallen due at 100, 200, 300 and 400, while the mode-0 one still has 40.
// After application 2 ends, its countdown resumes from tick 400, leaving 1 at 439.
TEST_F(TimerTest, BackgroundStopsModeZeroTimersOnly)
{
    MD_HANDLE modeZero = mfcTimer_create(100, 1, nullptr, 1);
    MD_HANDLE modeOne = mfcTimer_create(100, 1, nullptr, 2);
    mfcTimer_setMode(modeOne, 1);
    tickTo(60);
    hooks().apps[2] = [](int32_t, intptr_t, intptr_t) { return 1; };
    MD_HANDLE other = mfcApp_create(2, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    mfcProcess_setCurrent(process);
    EXPECT_EQ(mfcProcess_getState(process), kProcStateBackground);
    tickTo(400);
    EXPECT_EQ(mfcTimer_getRemaining(modeZero), 40);
    EXPECT_EQ(mfcTimer_getRemaining(modeOne), 100);  // 60 + 3 periods: fired, remaining 100 - 40
    mfcApp_terminate(other, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    mfcProcess_setCurrent(process);
    EXPECT_EQ(mfcProcess_getState(process), kProcStateActive);
    tickTo(439);
    EXPECT_EQ(mfcTimer_getRemaining(modeZero), 1);
}

// The mode-0 timer in application 3's process does not count down from 0 to 100. After mode 1 is
// set at 100 it reads 50 with no overruns at 150, so the earlier 100 ms are never caught up.
TEST_F(TimerTest, ServiceTimersNeedModeOne)
{
    hooks().apps[3] = [](int32_t, intptr_t, intptr_t) { return 0; };
    MD_HANDLE service = mfcApp_create(3, 5, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    MD_HANDLE serviceProc = mfcApp_getProcess(service, 0);
    mfcProcess_setCurrent(serviceProc);
    MD_HANDLE t = mfcTimer_create(50, 1, nullptr, 0);
    hooks().tick = 100;
    mfcTimer_idleTick();
    mfcProcess_setCurrent(serviceProc);
    EXPECT_EQ(mfcTimer_getRemaining(t), 50);
    mfcTimer_setMode(t, 1);
    hooks().tick = 150;
    mfcTimer_idleTick();
    mfcProcess_setCurrent(serviceProc);
    EXPECT_EQ(mfcTimer_getRemaining(t), 50);
    EXPECT_EQ(mfcTimer_getOverruns(t), 0);
}

// A due callback and a timer event are queued by hand; killing each timer removes its queued
// notification, so nothing arrives later.
TEST_F(TimerTest, KillDropsPendingNotifications)
{
    static int calls;
    calls = 0;
    // calls is static because only a captureless lambda converts to MD_TIMER_CALLBACK.
    MD_TIMER_CALLBACK count = [](MD_HANDLE, intptr_t) { ++calls; };
    MD_HANDLE withCallback = mfcTimer_create(10, 1, count, 0);
    MD_HANDLE withEvent = mfcTimer_create(10, 1, nullptr, 5);
    // Count down without dispatching, as the countdown half of the idle step.
    hooks().tick = 10;
    mfcProcess_queueCallback(process, count, withCallback, 0);
    mfcEvent_post(process, MD_EVENT_TIMER, static_cast<intptr_t>(withEvent), 5, 0);
    EXPECT_EQ(mfcTimer_kill(withCallback), 1);
    EXPECT_EQ(mfcTimer_kill(withEvent), 1);
    EXPECT_EQ(mfcEvent_count(), 0);
    tickTo(100);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(timerEvents(), 0);
}

// Even with no process current, the callback runs with the timer's owner current and gets its user
// data.
TEST_F(TimerTest, CallbacksRunWithTheOwnerCurrent)
{
    static MD_HANDLE seenCurrent;
    static intptr_t seenData;
    MD_HANDLE t = mfcTimer_create(
        20, 0,
        [](MD_HANDLE, intptr_t data) {
            seenCurrent = mfcProcess_getCurrent();
            seenData = data;
        },
        1234);
    ASSERT_NE(t, 0u);
    mfcProcess_setCurrent(0);
    hooks().tick = 25;
    mfcTimer_idleTick();
    EXPECT_EQ(seenCurrent, process);
    EXPECT_EQ(seenData, 1234);
}

// At tick 30, setPeriod with last argument 0 keeps the 70 ms left; with 1 it restarts at 200.
// While paused, the 200 ms survive to tick 1000; after resuming it fires at 1200.
TEST_F(TimerTest, PeriodAndPause)
{
    MD_HANDLE t = mfcTimer_create(100, 1, nullptr, 0);
    tickTo(30);
    EXPECT_EQ(mfcTimer_setPeriod(t, 200, 0), 1);
    EXPECT_EQ(mfcTimer_getRemaining(t), 70);
    EXPECT_EQ(mfcTimer_getPeriod(t), 200);
    EXPECT_EQ(mfcTimer_setPeriod(t, 200, 1), 1);
    EXPECT_EQ(mfcTimer_getRemaining(t), 200);
    EXPECT_EQ(mfcTimer_pause(t), 1);
    tickTo(1000);
    EXPECT_EQ(mfcTimer_getRemaining(t), 200);
    EXPECT_EQ(timerEvents(), 0);
    EXPECT_EQ(mfcTimer_resume(t), 1);
    tickTo(1200);
    EXPECT_EQ(timerEvents(), 1);
    EXPECT_EQ(mfcTimer_getUserData(t), 0);
}

TEST_F(TimerTest, OtherProcessesCannotReachMyTimers)
{
    MD_HANDLE t = mfcTimer_create(100, 1, nullptr, 0);
    hooks().apps[2] = [](int32_t, intptr_t, intptr_t) { return 1; };
    MD_HANDLE other = mfcApp_create(2, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    mfcProcess_setCurrent(mfcApp_getProcess(other, 0));
    EXPECT_EQ(mfcTimer_kill(t), 0);
    EXPECT_NE(lastLog().find("hTimer is not valid handle"), std::string::npos);
    mfcProcess_setCurrent(0);
    EXPECT_EQ(mfcTimer_create(10, 0, nullptr, 0), 0u);
    EXPECT_NE(lastLog().find("Could not find current timer manager"), std::string::npos);
}

// 0xFFFFFFF0 + 100 wraps modulo 2^32 to 0x54, so the timer fires once there and restarts a full
// period.
TEST_F(TimerTest, TickCountWrapsAround)
{
    hooks().tick = 0xFFFFFFF0u;
    mfcTimer_idleTick();
    mfcProcess_setCurrent(process);
    MD_HANDLE t = mfcTimer_create(100, 1, nullptr, 0);
    tickTo(0x00000054u);  // 100 ms later across the wrap
    EXPECT_EQ(timerEvents(), 1);
    EXPECT_EQ(mfcTimer_getRemaining(t), 100);
}

// Per-millisecond steps must not drift: the 10 ms one-shot fires at 70; the 30 ms one, paused at
// 80 with 10 left and resumed at 150, fires at 160; the periodic fires at 100 and 200 and has 95
// left at 205.
TEST_F(TimerTest, StepsWithNothingDueKeepTimesExact)
{
    std::vector<std::pair<uint32_t, intptr_t>> fired;  // (tick, user data)
    hooks().apps[1] = [&](int32_t e, intptr_t, intptr_t p2) {
        if (e == MD_EVENT_TIMER)
            fired.emplace_back(hooks().tick, p2);
        return 1;
    };
    MD_HANDLE periodic = mfcTimer_create(100, 1, nullptr, 1);
    for (uint32_t t = 1; t <= 60; ++t)
        tickTo(t);
    EXPECT_EQ(mfcTimer_getRemaining(periodic), 40);
    mfcTimer_create(10, 0, nullptr, 2);
    EXPECT_EQ(hooks().setTimerCalls.back(), 10);
    MD_HANDLE paused = mfcTimer_create(30, 0, nullptr, 3);
    for (uint32_t t = 61; t <= 80; ++t)
        tickTo(t);
    mfcTimer_pause(paused);  // 10 ms left
    EXPECT_EQ(mfcTimer_getRemaining(paused), 10);
    for (uint32_t t = 81; t <= 150; ++t)
        tickTo(t);
    mfcTimer_resume(paused);
    for (uint32_t t = 151; t <= 205; ++t)
        tickTo(t);
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, intptr_t>>{{70, 2}, {100, 1}, {160, 3}, {200, 1}}));
    EXPECT_EQ(mfcTimer_getRemaining(periodic), 95);
}

// Forty one-shots of 10-49 ms all get handles and all fire by tick 100.
TEST_F(TimerTest, ManyTimersOverflowThePool)
{
    std::vector<MD_HANDLE> timers;
    for (int i = 0; i < 40; ++i)
        timers.push_back(mfcTimer_create(10 + i, 0, nullptr, i));
    for (MD_HANDLE t : timers)
        ASSERT_NE(t, 0u);
    tickTo(100);
    EXPECT_EQ(timerEvents(), 40);
}

}  // namespace
