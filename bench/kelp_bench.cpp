// kelplib hot paths: event post + dispatch, the timer idle step and handle
// lookup. Runs the framework on the recording fake of the engine hooks.

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfctimer.h"
#include "fake_hooks.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Framework {
    MD_HANDLE process = 0;
    Framework()
    {
        kelp::fake::reset();
        kelp::fake::hooks().apps[1] = [](int32_t, intptr_t, intptr_t) { return 1; };
        mfcKernel_init();
        MD_HANDLE app = mfcApp_create(1, 0, 0, 0);
        mfcEvent_dispatch(0, 0, 0);
        process = mfcApp_getProcess(app, 0);
        mfcProcess_setCurrent(process);
    }
    ~Framework() { mfcKernel_term(); }
};

// One event with a private copy of its payload, posted and dispatched.
void BM_EventPostDispatch(benchmark::State& state)
{
    Framework fw;
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        mfcEvent_post(fw.process, 116, reinterpret_cast<intptr_t>(payload.data()),
                      static_cast<intptr_t>(payload.size()), kEventFlagCopy);
        mfcEvent_dispatch(0, 0, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventPostDispatch)->Arg(8)->Arg(64);

// A burst of 256 events queued, then one dispatch.
void BM_EventBurst(benchmark::State& state)
{
    Framework fw;
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i)
            mfcEvent_post(fw.process, 116, reinterpret_cast<intptr_t>(payload.data()),
                          static_cast<intptr_t>(payload.size()), kEventFlagCopy);
        mfcEvent_dispatch(0, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_EventBurst)->Arg(8)->Arg(64);

// The idle step as the main task runs it every millisecond, with nothing due.
void BM_TimerIdleTick(benchmark::State& state)
{
    Framework fw;
    for (int64_t i = 0; i < state.range(0); ++i)
        mfcTimer_create(static_cast<int32_t>(2000000000 + i), 1, nullptr, 0);  // never due here
    size_t wakeUpCalls = kelp::fake::hooks().setTimerCalls.size();
    for (auto _ : state) {
        ++kelp::fake::hooks().tick;
        mfcTimer_idleTick();
    }
    state.counters["wake_up_calls"] = static_cast<double>(kelp::fake::hooks().setTimerCalls.size() - wakeUpCalls);
}
BENCHMARK(BM_TimerIdleTick)->Arg(0)->Arg(10)->Arg(100);

void BM_HandleLookup(benchmark::State& state)
{
    Framework fw;
    auto count = static_cast<size_t>(state.range(0));
    static int objects[65536];
    std::vector<MD_HANDLE> handles;
    for (size_t i = 0; i < count; ++i)
        handles.push_back(mfcHandle_alloc(&objects[i]));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mfcHandle_get(handles[i]));
        i = (i + 7919) % count;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleLookup)->Arg(1000)->Arg(60000);

}  // namespace

BENCHMARK_MAIN();
