/*
 * Drives applications and processes through the framework's event queue, with a recording handler
 * registered for each application id so the tests see every delivery in order. A created
 * application stays in the created state until mfcEvent_dispatch delivers its start, which is why
 * the fixture's start() does both steps. The tests check the hand-over between foreground and
 * background, how a user event passes from services to the front application, the ordering of
 * services by priority, sub-processes, exit handlers and the process report. They also check the
 * queue itself: front insertion, copied payloads, nested dispatch, removal by wildcard, touch
 * calibration and key repeat, whose events arrive within the key, touch and timer calls without an
 * explicit dispatch.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"
#include "doreriv/code/source/mfctimer.h"

#include <cstring>
#include <tuple>
#include <map>
#include <vector>

namespace {

// One delivered event: (application id, event, p1, p2).
using Delivery = std::tuple<int, int32_t, intptr_t, intptr_t>;

class ProcessTest : public KelpTest {
protected:
    std::vector<Delivery> deliveries;
    std::map<int, int32_t> userResult;  // what each application answers to user events

    void SetUp() override
    {
        KelpTest::SetUp();
        // Ids -1 to 6 each get a recording handler; user events return the configured answer (0
        // when none is set, as the map default), and all other events return 1.
        for (int id : {-1, 1, 2, 3, 4, 5, 6})
            hooks().apps[id] = [this, id](int32_t e, intptr_t p1, intptr_t p2) {
                deliveries.emplace_back(id, e, p1, p2);
                return e >= MD_EVENT_USER ? userResult[id] : 1;
            };
    }

    // Dispatching right away delivers the start event, so the new application is running when
    // start() returns.
    MD_HANDLE start(int id, int32_t priority = 0)
    {
        MD_HANDLE app = mfcApp_create(id, priority, 0, 0);
        mfcEvent_dispatch(0, 0, 0);
        return app;
    }
    // The application's first process.
    MD_HANDLE proc(MD_HANDLE app) { return mfcApp_getProcess(app, 0); }
    // Returns everything recorded so far and leaves the list empty.
    std::vector<Delivery> take()
    {
        std::vector<Delivery> out;
        out.swap(deliveries);
        return out;
    }
};

TEST_F(ProcessTest, NewFrontApplicationSendsTheOldOneToTheBackground)
{
    MD_HANDLE a = start(1);
    MD_HANDLE procA = proc(a);
    mfcProcess_setCurrent(procA);
    // The timer belongs to process A, which is current, and is set for 100 ms at tick 0.
    MD_HANDLE timer = mfcTimer_create(100, 1, nullptr, 0);
    ASSERT_NE(timer, 0u);
    take();

    hooks().tick = 30;
    MD_HANDLE b = start(2);
    MD_HANDLE procB = proc(b);
    // A hears of the new foreground process before B gets its start; p1 of the background event is
    // the process taking the front.
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_BACKGROUND, procB, 0}, {2, MD_EVENT_START, 0, 0}}));
    EXPECT_EQ(mfcProcess_getState(procA), kProcStateBackground);
    EXPECT_EQ(mfcProcess_getState(procB), kProcStateActive);
    // mfcProcess_find(0, 0) yields the foreground process, now B.
    EXPECT_EQ(mfcProcess_find(0, 0), procB);

    // A's mode-0 timer stopped with 70 ms left and does not count on.
    hooks().tick = 500;
    mfcTimer_idleTick();
    mfcProcess_setCurrent(procA);
    EXPECT_EQ(mfcTimer_getRemaining(timer), 70);
    EXPECT_TRUE(take().empty());

    // Terminating B brings A back with event 7, and its timer runs again.
    mfcApp_terminate(b, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    // B's terminate is delivered first, then A is brought to the front with B's process as p1.
    EXPECT_EQ(take(), (std::vector<Delivery>{{2, MD_EVENT_TERMINATE, 0, 0}, {1, MD_EVENT_FOREGROUND, procB, 0}}));
    EXPECT_EQ(mfcProcess_getState(procA), kProcStateActive);
    // A terminated process reports state 0.
    EXPECT_EQ(mfcProcess_getState(procB), 0);
    EXPECT_EQ(mfcProcess_find(0, 0), procA);
    // A was resumed at tick 500 with 70 ms left, so its timer fires at 570.
    hooks().tick = 570;
    mfcTimer_idleTick();
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_TIMER, timer, 0}}));
}

TEST_F(ProcessTest, StartDataReachesTheStartEvent)
{
    static const char kData[] = "start";
    mfcApp_create(4, 0, reinterpret_cast<intptr_t>(kData), 5);
    mfcEvent_dispatch(0, 0, 0);
    // The data pointer and its length arrive unchanged as p1 and p2 of the start event.
    EXPECT_EQ(take(), (std::vector<Delivery>{{4, MD_EVENT_START, reinterpret_cast<intptr_t>(kData), 5}}));
}

TEST_F(ProcessTest, ActivateAndDeactivate)
{
    MD_HANDLE a = start(1);
    MD_HANDLE b = start(2);
    take();
    // Deactivating B (front) hands the foreground to A.
    mfcApp_deactivate(b, 11, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{2, MD_EVENT_DEACTIVATE, 11, 0}, {1, MD_EVENT_FOREGROUND, proc(b), 0}}));
    EXPECT_EQ(mfcProcess_find(0, 0), proc(a));
    EXPECT_EQ(mfcProcess_getState(proc(b)), kProcStateBackground);
    // Activating B again brings it back to the front.
    mfcApp_activate(b, 12, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_BACKGROUND, proc(b), 0}, {2, MD_EVENT_ACTIVATE, 12, 0}}));
    EXPECT_EQ(mfcProcess_find(0, 0), proc(b));
    // Activating the foreground again does nothing.
    mfcApp_activate(b, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(ProcessTest, DeactivatingTheOnlyApplicationDoesNothing)
{
    MD_HANDLE a = start(1);
    take();
    mfcApp_deactivate(a, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_TRUE(take().empty());
    // With no other application to take the front, the only one stays active and gets no event.
    EXPECT_EQ(mfcProcess_getState(proc(a)), kProcStateActive);
}

TEST_F(ProcessTest, UserEventsGoToAcceptingServicesFirst)
{
    MD_HANDLE front = start(1);
    // Priority 5 makes application 3 a service rather than the front application.
    MD_HANDLE service = start(3, 5);
    EXPECT_EQ(mfcProcess_getState(proc(service)), kProcStateService);
    take();

    userResult[3] = 1;
    // A user event posted to target 0 is offered to the service first; by answering 1 the service
    // keeps it from the front application.
    mfcEvent_post(0, 200, 7, 8, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{3, 200, 7, 8}}));

    userResult[3] = 0;
    // Answering 0 passes the same event on to the front application.
    mfcEvent_post(0, 200, 7, 8, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{3, 200, 7, 8}, {1, 200, 7, 8}}));

    // Target 1 reaches every service and every application.
    mfcEvent_post(1, 110, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{3, 110, 0, 0}, {1, 110, 0, 0}}));
    (void)front;
}

TEST_F(ProcessTest, ServicesAreOrderedByFallingPriority)
{
    // Three services with priorities 5, 7 and 5: lookups return the 7 first, then the earlier 5,
    // then the later 5, which is also the last.
    MD_HANDLE five = start(2, 5);
    MD_HANDLE seven = start(3, 7);
    MD_HANDLE fiveAgain = start(4, 5);
    MD_HANDLE first = mfcProcess_find(0, 2);
    EXPECT_EQ(first, proc(seven));
    EXPECT_EQ(mfcProcess_find(first, 9), proc(five));
    EXPECT_EQ(mfcProcess_find(proc(five), 9), proc(fiveAgain));
    EXPECT_EQ(mfcProcess_find(0, 3), proc(fiveAgain));
    EXPECT_EQ(mfcProcess_count(0, 0), 3);
    // A negative priority makes a module instead of a service.
    MD_HANDLE module = start(5, -2);
    EXPECT_EQ(mfcProcess_getState(proc(module)), kProcStateModule);
    EXPECT_EQ(mfcProcess_find(0, 4), proc(module));
    EXPECT_EQ(mfcProcess_findByName(u"VUT_DIAG"), proc(module));
    EXPECT_EQ(mfcProcess_findByName(u"nothing"), 0u);
}

TEST_F(ProcessTest, QueuedEventsOfATerminatedProcessAreGone)
{
    MD_HANDLE a = start(1);
    MD_HANDLE procA = proc(a);
    take();
    // The terminate and the post are queued together; delivering the terminate removes the event
    // queued for the process, so only the terminate arrives and the queue ends empty.
    mfcApp_terminate(a, 0, 0);
    mfcEvent_post(procA, 300, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_TERMINATE, 0, 0}}));
    EXPECT_EQ(mfcEvent_count(), 0);
    // A later post with the stale handle is dropped at delivery.
    mfcEvent_post(procA, 300, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_TRUE(take().empty());
    // The application record is gone too, so its handle is refused with -1 and a log line.
    EXPECT_EQ(mfcApp_getArg(a), -1);
    EXPECT_NE(lastLog().find("hApp is not valid handle"), std::string::npos);
}

TEST_F(ProcessTest, UnknownIdFailsCleanly)
{
    // Capturing stderr collects the message the loader prints for an unknown id.
    testing::internal::CaptureStderr();
    for (intptr_t id : {0, 7, 1000, -5}) {
        SCOPED_TRACE(id);
        hooks().logLines.clear();
        // Each failed creation must return 0, leave MD_ERR_ERROR as the last error and queue
        // nothing.
        EXPECT_EQ(mfcApp_create(id, 0, 0, 0), 0u);
        EXPECT_EQ(mfcKernel_getLastError(), MD_ERR_ERROR);
        EXPECT_NE(lastLog().find("Could not load applcation"), std::string::npos);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mpSys_checkStaticApp"), std::string::npos);
    EXPECT_EQ(mfcEvent_count(), 0);
    // Nothing was left behind: all eight application records are still free.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(mfcApp_create(1, 0, 0, 0), 0u);
}

TEST_F(ProcessTest, ProgramFileWithoutFileSystemFails)
{
    // Loading from a path fails here with the same log line as an unknown id.
    EXPECT_EQ(mfcApp_createFromFile(u"C:/apps/demo.elf", 0, 0, 0), 0u);
    EXPECT_NE(lastLog().find("Could not load applcation"), std::string::npos);
}

TEST_F(ProcessTest, ApplicationQueries)
{
    MD_HANDLE a = mfcApp_create(6, 0, 0, 0);
    // Created without a start argument, so getArg gives 0.
    EXPECT_EQ(mfcApp_getArg(a), 0);
    EXPECT_EQ(mfcWStr_cmp(mfcApp_getName(a), u"VUT_J1979"), 0);
    EXPECT_EQ(mfcApp_getProcessCount(a), 1);
    EXPECT_EQ(mfcApp_getProcessIndex(a, proc(a)), 0);
    // The application has a single process, so index 1 is out of range.
    EXPECT_EQ(mfcApp_getProcess(a, 1), 0u);
    EXPECT_NE(lastLog().find("nIndex is out of range"), std::string::npos);
    // No dispatch has run, so the process is still in the created state.
    EXPECT_EQ(mfcProcess_getState(proc(a)), kProcStateCreated);
    EXPECT_EQ(mfcProcess_getInfo(proc(a), 1), static_cast<intptr_t>(a));
    EXPECT_EQ(mfcProcess_getInfo(proc(a), 7), 0);
    // An unsupported selector returns -1 with a log line, which sets it apart from a supported
    // selector that yields 0.
    EXPECT_EQ(mfcProcess_getInfo(proc(a), 9), -1);
    EXPECT_NE(lastLog().find("enProcInfo is not supported"), std::string::npos);
    EXPECT_EQ(mfcProcess_count(proc(a), 7), -1);
    EXPECT_NE(lastLog().find("enProcNum is not supported"), std::string::npos);
    EXPECT_EQ(mfcProcess_count(proc(a), 5), 0);
    EXPECT_EQ(mfcProcess_count(proc(a), 6), 0);
}

TEST_F(ProcessTest, SubProcessCounts)
{
    MD_HANDLE a = start(1);
    MD_HANDLE owner = proc(a);
    // The sub-process counts as part of the owner's application, at index 1.
    MD_HANDLE sub = mfcProcess_create(0, owner, u"sub", nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(sub, 0u);
    EXPECT_EQ(mfcProcess_count(sub, 5), 1);
    EXPECT_EQ(mfcProcess_count(sub, 6), 0);
    EXPECT_EQ(mfcProcess_count(owner, 6), 1);
    EXPECT_EQ(mfcApp_getProcessCount(a), 2);
    EXPECT_EQ(mfcApp_getProcess(a, 1), sub);
    EXPECT_EQ(mfcProcess_find(sub, 10), owner);
    EXPECT_EQ(mfcProcess_find(owner, 13), sub);
    // A second sub-process for the same owner still gets a handle, but the framework logs that the
    // owner already has one.
    EXPECT_NE(mfcProcess_create(0, owner, u"second", nullptr, nullptr, nullptr, nullptr, 0), 0u);
    EXPECT_NE(lastLog().find("hOwner already has a sub process"), std::string::npos);
}

TEST_F(ProcessTest, TerminatingAnOwnerEndsItsSubProcessFirst)
{
    MD_HANDLE a = start(1);
    MD_HANDLE owner = proc(a);
    static std::vector<int32_t> subEvents;
    subEvents.clear();
    // The handler is a captureless lambda turned into a function pointer, so it records into a
    // static vector.
    MD_HANDLE sub = mfcProcess_create(
        0, owner, u"sub", nullptr, nullptr, nullptr,
        [](int32_t e, intptr_t, intptr_t) {
            subEvents.push_back(e);
            return 1;
        },
        0);
    ASSERT_NE(sub, 0u);
    take();
    // Starting the sub-process tells the owner twice, first that it started and then that the
    // owner moved to the background; the sub-process becomes the foreground.
    mfcEvent_post(sub, MD_EVENT_START, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(),
              (std::vector<Delivery>{{1, MD_EVENT_SUBPROCESS_STARTED, sub, 0}, {1, MD_EVENT_BACKGROUND, sub, 0}}));
    EXPECT_EQ(mfcProcess_find(0, 0), sub);
    EXPECT_EQ(mfcProcess_count(0, 1), 2);  // the foreground process and its owner
    take();
    // Terminating the application ends the sub-process first: it gets its terminating notice
    // before the owner gets its terminate, and the event queued for it is removed.
    mfcApp_terminate(a, 0, 0);
    mfcEvent_post(sub, 300, 0, 0, 0);  // removed with the sub-process
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(subEvents, (std::vector<int32_t>{MD_EVENT_START, MD_EVENT_SUBPROCESS_TERMINATING}));
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_TERMINATE, 0, 0}}));
    EXPECT_EQ(mfcProcess_getState(sub), 0);
    EXPECT_EQ(mfcProcess_find(0, 0), 0u);
    EXPECT_EQ(mfcEvent_count(), 0);
}

TEST_F(ProcessTest, ExitHandlersRunNewestFirst)
{
    static std::vector<intptr_t> ran;
    ran.clear();
    MD_HANDLE a = start(1);
    mfcProcess_setCurrent(proc(a));
    // The first number identifies the handler and the second is the argument it is called with;
    // findExitHandler returns that argument for a given identifier, or 0 for an unknown one.
    mfcProcess_addExitHandler(1, 10, [](intptr_t arg) { ran.push_back(arg); });
    mfcProcess_addExitHandler(2, 20, [](intptr_t arg) { ran.push_back(arg); });
    EXPECT_EQ(mfcProcess_findExitHandler(1), 10);
    EXPECT_EQ(mfcProcess_findExitHandler(3), 0);
    mfcApp_terminate(a, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    // At termination the handlers run in reverse order of registration.
    EXPECT_EQ(ran, (std::vector<intptr_t>{20, 10}));
}

TEST_F(ProcessTest, ProcessReportWritesOneRecordPerProcess)
{
    start(1);
    start(3, 4);
    // The report hook returns this value, and mfcProcess_report passes it back.
    hooks().processReportValue = 9;
    const char tail[] = "xy";
    EXPECT_EQ(mfcProcess_report(tail, 2), 9);
    // One record for each process, service 3 first and then application 1, followed by the tail
    // bytes as given.
    ASSERT_EQ(hooks().processReport.size(), 3u);
    const auto& service = hooks().processReport[0];
    // The service's record holds its kind in byte 0 and its name as a string starting at byte 12.
    ASSERT_EQ(service.size(), 44u);
    EXPECT_EQ(service[0], 1);  // kind 1: service
    EXPECT_STREQ(reinterpret_cast<const char*>(&service[12]), "_PolicyEngine");
    EXPECT_EQ(hooks().processReport[1][0], 2);
    EXPECT_EQ(hooks().processReport[2], (std::vector<uint8_t>{'x', 'y'}));
    hooks().processReportValue = 0;
    hooks().processReport.clear();
    // With the hook answering 0, the call returns 0 and nothing is recorded.
    EXPECT_EQ(mfcProcess_report(tail, 2), 0);
    EXPECT_TRUE(hooks().processReport.empty());
}

// ---- Events ------------------------------------------------------------------------------

using EventTest = ProcessTest;

TEST_F(EventTest, FrontInsertionAndCopies)
{
    MD_HANDLE a = start(1);
    take();
    char buffer[16];
    std::memset(buffer, 'A', sizeof buffer);
    // Three posts: 200 plain, 201 with a 16-byte payload to copy, and 202 at the front of the
    // queue.
    mfcEvent_post(proc(a), 200, 1, 0, 0);
    mfcEvent_post(proc(a), 201, reinterpret_cast<intptr_t>(buffer), 16, kEventFlagCopy);
    mfcEvent_post(proc(a), 202, 3, 0, kEventFlagFront);
    std::memset(buffer, 'B', sizeof buffer);  // the poster may reuse its buffer at once
    intptr_t copied = 0;
    std::string seen;
    // The handler is replaced after posting; p1 of event 201 is recorded as 0 because the copy's
    // address is not fixed.
    hooks().apps[1] = [&](int32_t e, intptr_t p1, intptr_t p2) {
        deliveries.emplace_back(1, e, e == 201 ? 0 : p1, p2);
        if (e == 201) {
            copied = p1;
            seen.assign(reinterpret_cast<const char*>(p1), static_cast<size_t>(p2));
        }
        return 1;
    };
    EXPECT_EQ(mfcEvent_count(), 3);
    MD_HANDLE target = 0;
    int32_t event = 0;
    // Slot 0 holds 202, the front insertion; the out-pointers left null are not written.
    EXPECT_EQ(mfcEvent_getAt(0, &target, &event, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(event, 202);
    EXPECT_EQ(target, proc(a));
    // Only three events are queued, so index 3 is refused.
    EXPECT_EQ(mfcEvent_getAt(3, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, 202, 3, 0}, {1, 200, 1, 0}, {1, 201, 0, 16}}));
    // The handler got a copy made at post time: a different address that still holds the A's.
    EXPECT_NE(copied, reinterpret_cast<intptr_t>(buffer));
    EXPECT_EQ(seen, std::string(16, 'A'));
}

TEST_F(EventTest, NestedDispatchDoesNotDrainTheQueue)
{
    MD_HANDLE a = start(1);
    take();
    // While handling 300, the handler dispatches 400; the nested call delivers 400 at once and
    // leaves 301 queued for the outer loop.
    hooks().apps[1] = [&](int32_t e, intptr_t p1, intptr_t p2) {
        deliveries.emplace_back(1, e, p1, p2);
        if (e == 300)
            mfcEvent_dispatch(400, 0, 0);
        return 1;
    };
    mfcEvent_post(proc(a), 300, 0, 0, 0);
    mfcEvent_post(proc(a), 301, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, 300, 0, 0}, {1, 400, 0, 0}, {1, 301, 0, 0}}));
}

TEST_F(EventTest, ForegroundTargetIsResolvedWhenPosted)
{
    MD_HANDLE a = start(1);
    take();
    // The foreground target is fixed to A when posted, so the event reaches A even though B takes
    // the front before the dispatch.
    mfcEvent_post(MD_PROC_FOREGROUND, 250, 0, 0, 0);
    MD_HANDLE b = mfcApp_create(2, 0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    auto got = take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), (Delivery{1, 250, 0, 0}));
    EXPECT_EQ(mfcProcess_find(0, 0), proc(b));
    (void)a;
}

TEST_F(EventTest, RemoveByWildcards)
{
    MD_HANDLE a = start(1);
    MD_HANDLE b = start(2);
    mfcEvent_post(proc(a), 104, 0, 0, 0);
    mfcEvent_post(proc(b), 104, 0, 0, 0);
    mfcEvent_post(proc(b), 105, 0, 0, 0);
    // MD_PROC_INVALID matches any target, so both 104 events are removed and 2 is returned.
    EXPECT_EQ(mfcEvent_remove(MD_PROC_INVALID, 104), 2);
    EXPECT_EQ(mfcEvent_count(), 1);
    // -1 matches any event for proc(b), which removes the remaining 105.
    EXPECT_EQ(mfcEvent_remove(proc(b), -1), 1);
    EXPECT_EQ(mfcEvent_count(), 0);
}

TEST_F(EventTest, TouchCalibration)
{
    start(1);
    take();
    mfcEvent_setCalibration(2, 0, 0, 0, 2, 0, 0);  // D = 0: ignored
    // Uncalibrated, 10 and 20 pass through unchanged.
    mfcEvent_touch(5, 10, 20);
    // A scale of 2 on both axes gives 20 and 40.
    mfcEvent_setCalibration(2, 0, 0, 0, 2, 0, 1);
    mfcEvent_touch(5, 10, 20);
    // x = -1 * 10 comes out as 0, while y stays 20.
    mfcEvent_setCalibration(-1, 0, 0, 0, 1, 0, 1);
    mfcEvent_touch(5, 10, 20);
    // Mode 1 delivers raw coordinates, 7 and 9, even though a calibration is still set.
    mfcEvent_setTouchMode(1);
    mfcEvent_touch(5, 7, 9);
    // p2 packs x into the low 16 bits and y above them; p1 is the first touch argument.
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_TOUCH, 5, 10 | 20 << 16},
                                             {1, MD_EVENT_TOUCH, 5, 20 | 40 << 16},
                                             {1, MD_EVENT_TOUCH, 5, 0 | 20 << 16},
                                             {1, MD_EVENT_TOUCH, 5, 7 | 9 << 16}}));
}

TEST_F(EventTest, KeyRepeatPostsCountsUntilRelease)
{
    start(1);
    hooks().apps[1] = [&](int32_t e, intptr_t p1, intptr_t p2) {
        deliveries.emplace_back(1, e, p1, p2);
        if (e == MD_EVENT_KEY_PRESSED) {
            // Repeat can only be set while a key is down, so it is armed from the handler of the
            // press.
            EXPECT_EQ(mfcEvent_setRepeat(500, 100, nullptr, 0), 1);
        }
        return 1;
    };
    take();
    EXPECT_EQ(mfcEvent_setRepeat(500, 100, nullptr, 0), 0);
    EXPECT_NE(lastLog().find("Currently there is no pressed key"), std::string::npos);
    mfcEvent_key(9, 1);
    // Delay 500, period 100: nothing at 499, then counts 1, 2 and 3 at 500, 600 and 700.
    for (uint32_t t : {499u, 500u, 600u, 700u}) {
        hooks().tick = t;
        mfcTimer_idleTick();
    }
    // Releasing the key stops the repeat, so tick 800 posts nothing.
    mfcEvent_key(9, 0);
    hooks().tick = 800;
    mfcTimer_idleTick();
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_KEY_PRESSED, 9, 0},
                                             {1, MD_EVENT_KEY_REPEAT, 9, 1},
                                             {1, MD_EVENT_KEY_REPEAT, 9, 2},
                                             {1, MD_EVENT_KEY_REPEAT, 9, 3},
                                             {1, MD_EVENT_KEY_RELEASED, 9, 0}}));
}

TEST_F(EventTest, LongPressPostsOnce)
{
    start(1);
    hooks().apps[1] = [&](int32_t e, intptr_t p1, intptr_t p2) {
        deliveries.emplace_back(1, e, p1, p2);
        // A 300 ms long press is armed from the press handler.
        if (e == MD_EVENT_KEY_PRESSED)
            mfcEvent_setLongPress(300, nullptr, 0);
        return 1;
    };
    take();
    mfcEvent_key(4, 1);
    // At 300 the long press arrives once, with the duration as p2; tick 900 adds nothing.
    hooks().tick = 300;
    mfcTimer_idleTick();
    hooks().tick = 900;
    mfcTimer_idleTick();
    mfcEvent_key(4, 0);
    EXPECT_EQ(take(), (std::vector<Delivery>{{1, MD_EVENT_KEY_PRESSED, 4, 0},
                                             {1, MD_EVENT_LONG_PRESS, 4, 300},
                                             {1, MD_EVENT_KEY_RELEASED, 4, 0}}));
}

}  // namespace
