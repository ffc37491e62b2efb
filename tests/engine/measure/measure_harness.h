#pragma once

// The measurement applications on the real framework, the CAN hub, the
// user-space bus and the scripted ECUs, all driven from the test's thread by
// one manual clock: advance(ms) moves time a millisecond at a time, delivers
// the bus frames due, serves the engine command queue and the framework's
// timers. Every frame on the bus is recorded with its bus time.

#include "engine_test_support.h"

#include "common/app_state.h"

#include "doreriv/code/device/mpgps.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfctimer.h"
#include "engine/apps/engine_apps.h"
#include "engine/can/virtual_bus.h"
#include "engine/core/kelp_binding.h"
#include "engine/core/platform_layer.h"
#include "engine/measure/scripted_ecus.h"
#include "engine/visual/visual_task.h"

#include <cstring>
#include <string>
#include <vector>

namespace zav::test {

struct BusRecord {
    int64_t atMs;
    int channel;
    uint32_t id;
    std::vector<uint8_t> data;
};

inline int64_t g_clockUs = 0;  // the test thread only
inline int64_t manualClockUs()
{
    return g_clockUs;
}
inline uint32_t manualTickMs()
{
    return static_cast<uint32_t>(g_clockUs / 1000);
}

class MeasureTest : public EngineTest {
protected:
    static constexpr int kCcpChannel = 2;
    static constexpr int kDtcChannel = 3;
    static constexpr int64_t kStartUs = 1'700'000'000LL * 1'000'000LL;

    void SetUp() override
    {
        EngineTest::SetUp();
        g_clockUs = kStartUs;
        VirtualBus_reset();
        VirtualBus_setClock(manualClockUs);
        mhSys_setTickSource(manualTickMs);
        VirtualBus_attach();
        engine_useKelplib();
        sysValues_setPolicySource([](int index) -> SysValue {
            switch (index) {
            case POLICY_CCP1_CHANNEL:
                return kCcpChannel;
            case POLICY_CCP2_CHANNEL:
                return 255;
            case POLICY_DTC_CHANNEL:
                return kDtcChannel;
            default:
                return 0;
            }
        });
        const int64_t seconds = kStartUs / 1'000'000;
        const auto low = static_cast<uint32_t>(seconds);
        mhCan_updateEvent(0, 7, 0, 4, &low, seconds, 1, 0, 0);  // the session base
        m_recorder = VirtualBus_addListener(record, this);
        // Ignition known and off: the log engine's ignition watch sees no
        // edge and leaves the applications running.
        m_status->powerInputs = 0;
        _LogEngine_reset();
        GpsReaderTiming timing;
        timing.warmupMs = 600000;
        mhGps_setTiming(timing);
        mpFile_init();
        mfcKernel_init();
        mfcKernel_boot();
        mfcEvent_dispatch(0, 0, 0);
        pump();
    }

    void TearDown() override
    {
        for (int type : {2, 3, 4})
            stopApp(type);  // the applications keep their state across framework restarts
        mfcKernel_term();
        mpFile_term();
        _LogEngine_reset();
        mhGps_setTiming(GpsReaderTiming{});
        ScriptedEcu_removeAll();
        VirtualBus_reset();
        mhSys_setTickSource(nullptr);
        mhCan_setBackend(CanBackend{});
        sysValues_setPolicySource(enginePolicy_value);
        engine_setFramework(EngineFramework{});
        visual_clearQueue();  // live-view records nobody sent
        EngineTest::TearDown();
    }

    static void record(const CanBusFrame& frame, void* context)
    {
        auto* self = static_cast<MeasureTest*>(context);
        self->m_frames.push_back({(g_clockUs - kStartUs) / 1000, frame.channel, frame.id,
                                  std::vector<uint8_t>(frame.data, frame.data + frame.length)});
    }

    // Everything due now: bus frames, queued commands, framework timers.
    static void pump()
    {
        for (int round = 0; round < 100; ++round) {
            int work = VirtualBus_runDue();
            KELP_COMMAND_s command{};
            while (KelpTask_pop(&command) > 0) {
                KelpTask_process(&command);
                ++work;
            }
            mfcTimer_idleTick();
            if (!work && VirtualBus_nextDueUs() != g_clockUs)
                break;
        }
    }

    static void advance(int64_t ms)
    {
        for (int64_t i = 0; i < ms; ++i) {
            g_clockUs += 1000;
            pump();
        }
    }

    static void startApp(int collectionType)
    {
        mfcEvent_post(MD_PROC_ALL, LOGENGINE_EVENT_APP_STARTSTOP, collectionType, 1, 0);
        mfcEvent_dispatch(0, 0, 0);
        pump();
    }
    static void stopApp(int collectionType)
    {
        mfcEvent_post(MD_PROC_ALL, LOGENGINE_EVENT_APP_STARTSTOP, collectionType, 0, 0);
        mfcEvent_dispatch(0, 0, 0);
        pump();
    }

    void writeWorkFile(const std::string& name, const std::string& bytes) { writeFile(host("./" + name), bytes); }

    // Frames with an identifier (transmitted by anyone), in bus order.
    std::vector<BusRecord> framesWithId(uint32_t id) const
    {
        std::vector<BusRecord> out;
        for (const BusRecord& frame : m_frames)
            if (frame.id == id)
                out.push_back(frame);
        return out;
    }
    static std::vector<uint8_t> bytes8(std::vector<uint8_t> v)
    {
        v.resize(8, 0);
        return v;
    }

    std::vector<BusRecord> m_frames;  // the test thread only
    int m_recorder = 0;
};

}  // namespace zav::test
