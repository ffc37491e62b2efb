/*
 * Drives one process's stack of states. The fixture starts application 1, makes its process
 * current and registers forms 10 and 20 with a handler that logs each message it receives, so each
 * case compares the logged (form, message, p1) sequence. Creating or ending a state queues its
 * messages until mfcMsg_dispatch delivers them. The cases check suspension, results handed to the
 * state below, broadcast order, ending every state at once, and states and queued messages
 * vanishing with their process.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstatem.h"

#include <tuple>
#include <vector>

namespace {

// (form id, message, p1) of every delivered state message.
std::vector<std::tuple<uint32_t, int32_t, intptr_t>> g_messages;
// The two values from the last MD_STATE_RESULTS message, copied out of p2 by record.
std::vector<intptr_t> g_results;

// Handler shared by forms 10 and 20; the template argument tags each entry with its form. On
// MD_STATE_RESULTS it reads exactly two values through p2, matching the endWithResults(7, 9) call
// below, and it returns 1 for every message.
template <uint32_t kForm>
int32_t record(intptr_t* data, int32_t message, intptr_t p1, intptr_t p2)
{
    g_messages.emplace_back(kForm, message, p1);
    if (message == MD_STATE_RESULTS) {
        auto* results = reinterpret_cast<const intptr_t*>(p2);
        g_results.assign(results, results + 2);
    }
    (void)data;
    return 1;
}

class StateTest : public KelpTest {
protected:
    MD_HANDLE process = 0;
    void SetUp() override
    {
        KelpTest::SetUp();
        // The globals outlive each test, so they are emptied before every case.
        g_messages.clear();
        g_results.clear();
        hooks().apps[1] = [](int32_t, intptr_t, intptr_t) { return 1; };
        MD_HANDLE app = mfcApp_create(1, 0, 0, 0);
        // Runs the queued start of application 1 before its process handle is taken.
        mfcEvent_dispatch(0, 0, 0);
        process = mfcApp_getProcess(app, 0);
        // The process is made current before forms are registered and states created; with no
        // current process mfcState_create returns 0, as the last case shows.
        mfcProcess_setCurrent(process);
        ASSERT_EQ(mfcState_registerForm(10, record<10>, 1, 0, 0), 1);
        ASSERT_EQ(mfcState_registerForm(20, record<20>, 1, 2, 64), 1);
    }
};

// Activating b over a delivers a's suspension before b's activation. Afterwards find(0, 0) gives
// the top state b, and lookup code 6 is rejected with 0 and a log line.
TEST_F(StateTest, ActivatingOverAnotherSuspendsIt)
{
    MD_HANDLE a = mfcState_createAndActivate(10, 1, intptr_t{5});
    mfcMsg_dispatch();
    MD_HANDLE b = mfcState_create(20);
    mfcState_activateWith(b, intptr_t{6});
    mfcMsg_dispatch();
    using M = std::tuple<uint32_t, int32_t, intptr_t>;
    EXPECT_EQ(g_messages, (std::vector<M>{{10, MD_STATE_CREATED, 0},
                                          {10, MD_STATE_ACTIVATED, 0},
                                          {20, MD_STATE_CREATED, 0},
                                          {10, MD_STATE_SUSPENDED, 0},
                                          {20, MD_STATE_ACTIVATED, 0}}));
    // a was created with 5, which its data holds at index 2; index 0 of b's data is b's own
    // handle.
    EXPECT_EQ(mfcState_getData(a)[1], 0);
    EXPECT_EQ(mfcState_getData(a)[2], 5);
    EXPECT_EQ(mfcState_getData(b)[0], static_cast<intptr_t>(b));
    EXPECT_EQ(mfcState_find(0, 0), b);
    EXPECT_EQ(mfcState_find(0, 3), a);
    EXPECT_EQ(mfcState_find(b, 5), a);
    EXPECT_EQ(mfcState_find(a, 4), b);
    EXPECT_EQ(mfcState_findByForm(10, 0), a);
    EXPECT_EQ(mfcState_findByForm(10, 1), 0u);
    EXPECT_EQ(mfcState_getFormId(b), 20);
    EXPECT_EQ(mfcState_find(0, 6), 0u);
    EXPECT_NE(lastLog().find("enFind is invalid"), std::string::npos);
}

// Form 30 ends its own state while handling message 200, passing 7 and 9. The state below (form
// 10) then gets only MD_STATE_RESULTS, with p1 the ended form's id 30 and p2 pointing at both
// results. The ended state keeps results at data indices 3 and 4 until mfcState_close and a
// dispatch free it.
TEST_F(StateTest, EndingWithResultsWakesTheStateBelow)
{
    MD_HANDLE a = mfcState_createAndActivate(10, 1, intptr_t{1});
    static MD_HANDLE s_b;
    s_b = 0;
    mfcState_registerForm(
        30,
        [](intptr_t*, int32_t message, intptr_t, intptr_t) {
            if (message == 200) {
                EXPECT_EQ(mfcState_endWithResults(7, intptr_t{9}), 1);
            }
            return 1;
        },
        1, 2, 0);
    s_b = mfcState_createAndActivate(30, 1, intptr_t{2});
    mfcMsg_dispatch();
    g_messages.clear();
    mfcMsg_postUser(200, 0, 0);
    mfcMsg_dispatch();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(std::get<1>(g_messages[0]), MD_STATE_RESULTS);
    EXPECT_EQ(std::get<2>(g_messages[0]), 30);
    EXPECT_EQ(g_results, (std::vector<intptr_t>{7, 9}));
    EXPECT_EQ(mfcState_getData(s_b)[3], 7);
    EXPECT_EQ(mfcState_getData(s_b)[4], 9);
    EXPECT_EQ(mfcState_getData(a)[1], 1);
    EXPECT_EQ(mfcState_find(0, 0), a);  // B left the stack but stays until closed
    EXPECT_EQ(mfcState_close(s_b), 1);
    mfcMsg_dispatch();
    EXPECT_EQ(mfcState_getData(s_b), nullptr);
}

TEST_F(StateTest, EndingTheOnlyStateIsRefused)
{
    static int32_t result;
    // result is static because a captureless lambda, the only kind usable as a form handler here,
    // cannot reach a local.
    mfcState_registerForm(
        40,
        [](intptr_t*, int32_t message, intptr_t, intptr_t) {
            if (message == 150)
                result = mfcState_endWithResults(0);
            return 1;
        },
        0, 0, 0);
    mfcState_createAndActivate(40, 1);
    mfcMsg_dispatch();
    mfcMsg_postUser(150, 0, 0);
    mfcMsg_dispatch();
    EXPECT_EQ(result, 0);
    EXPECT_NE(lastLog().find("Could not terminate unique state"), std::string::npos);
    // Outside any handler there is no current state, so this call also returns 0, with a different
    // log line.
    EXPECT_EQ(mfcState_endWithResults(0), 0);
    EXPECT_NE(lastLog().find("There is no current state"), std::string::npos);
}

// User message 400 reaches neither recorded form, while a post to MD_STATE_BROADCAST reaches every
// state, top (form 20) first, each with the same p1.
TEST_F(StateTest, UserMessagesAndBroadcast)
{
    mfcState_createAndActivate(10, 1, intptr_t{0});
    mfcState_createAndActivate(20, 1, intptr_t{0});
    mfcMsg_dispatch();
    g_messages.clear();
    mfcMsg_postUser(400, 0, 0);
    mfcMsg_dispatch();
    EXPECT_TRUE(g_messages.empty());
    mfcMsg_post(MD_STATE_BROADCAST, 300, 1, 0);
    mfcMsg_dispatch();
    using M = std::tuple<uint32_t, int32_t, intptr_t>;
    EXPECT_EQ(g_messages, (std::vector<M>{{20, 300, 1}, {10, 300, 1}}));
}

// mfcState_endAll needs no dispatch: both messages of each state are logged before it returns, top
// of the stack first, and afterwards no state is found.
TEST_F(StateTest, EndAllDeliversEndAndDestroyTopFirst)
{
    mfcState_createAndActivate(10, 1, intptr_t{0});
    mfcState_createAndActivate(20, 1, intptr_t{0});
    mfcState_createAndActivate(10, 1, intptr_t{0});
    mfcMsg_dispatch();
    g_messages.clear();
    EXPECT_NE(mfcState_endAll(), nullptr);
    using M = std::tuple<uint32_t, int32_t, intptr_t>;
    EXPECT_EQ(g_messages, (std::vector<M>{{10, MD_STATE_ENDED, 0},
                                          {10, MD_STATE_DESTROY, 0},
                                          {20, MD_STATE_ENDED, 0},
                                          {20, MD_STATE_DESTROY, 0},
                                          {10, MD_STATE_ENDED, 0},
                                          {10, MD_STATE_DESTROY, 0}}));
    EXPECT_EQ(mfcState_find(0, 0), 0u);
}

// State a is never activated, yet the message posted to it is dropped once application 1
// terminates.
TEST_F(StateTest, StatesGoWithTheirProcess)
{
    MD_HANDLE a = mfcState_create(10);  // never activated
    mfcState_createAndActivate(20, 1, intptr_t{0});
    mfcMsg_post(a, 300, 0, 0);
    mfcApp_terminate(0, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    g_messages.clear();
    mfcMsg_dispatch();  // the queued messages of the process's states are gone
    EXPECT_TRUE(g_messages.empty());
    mfcProcess_setCurrent(0);
    EXPECT_EQ(mfcState_create(10), 0u);
    EXPECT_NE(lastLog().find("Could not find current state manager"), std::string::npos);
}

}  // namespace
