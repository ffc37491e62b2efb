// The scripted ECUs' engine model as the OBD-II ECU answers it, on the
// user-space bus with the manual clock.

#include "measure_harness.h"

#include <algorithm>
#include <cmath>

using namespace zav::test;

namespace {

constexpr int kChannel = 3;
constexpr uint32_t kFunctionalRequest = 0x7DF;
constexpr uint32_t kAnswer = 0x7E8;
constexpr uint8_t kDistanceSinceCleared = 0x31;

class ScriptedEcus : public MeasureTest {
protected:
    // Asks for a service 01 PID; the answer's value bytes A and B as one number.
    uint32_t askWord(uint8_t pid)
    {
        const uint8_t request[8] = {0x02, 0x01, pid};
        m_frames.clear();
        VirtualBus_transmit(kChannel, kFunctionalRequest, false, request, 8, 0, BusDelivery::Prompt);
        advance(10);
        for (const BusRecord& frame : framesWithId(kAnswer))
            if (frame.data[1] == 0x41 && frame.data[2] == pid)
                return uint32_t(frame.data[3]) << 8 | frame.data[4];
        ADD_FAILURE() << "no answer to PID " << int(pid);
        return 0;
    }
};

// The distance the model's speed, 60 + 40 sin(s / 17) km/h at s seconds
// into its ten-minute cycle, drives from bus time fromUs to toUs: its
// integral, cycle by cycle.
double drivenKm(int64_t fromUs, int64_t toUs)
{
    constexpr double kCycleSeconds = 600;
    const auto integral = [](double s) { return 60 * s - 40 * 17 * std::cos(s / 17); };
    double km = 0;
    double from = double(fromUs) / 1e6;
    const double to = double(toUs) / 1e6;
    while (from < to) {
        const double cycleStart = std::floor(from / kCycleSeconds) * kCycleSeconds;
        const double end = std::min(to, cycleStart + kCycleSeconds);
        km += (integral(end - cycleStart) - integral(from - cycleStart)) / 3600;
        from = end;
    }
    return km;
}

// "49-Distance traveled since codes cleared" is the distance driven at the
// speed the model shows ("13-Vehicle speed", whole km/h) since the ECU's
// first answer, however often it is asked: nine minutes at 20 to 100 km/h
// are some kilometres.
TEST_F(ScriptedEcus, DistanceSinceCodesClearedIsDrivenAtTheModelsSpeed)
{
    struct Case {
        const char* name;
        int pauseMs;  // between questions; 0: asked at the start and the end only
    };
    const Case cases[] = {{"asked twice", 0}, {"asked after each 100 ms", 100}, {"asked after each 5 ms", 5}};
    constexpr int64_t kDriveMs = 9 * 60 * 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEcu_removeAll();
        ScriptedEcu_addDiagEcu(DiagEcuConfig{});
        const int64_t startUs = g_clockUs;
        EXPECT_EQ(askWord(kDistanceSinceCleared), 0u);
        const int64_t lastUs = startUs + kDriveMs * 1000;
        while (c.pauseMs > 0 && g_clockUs + c.pauseMs * 1000 < lastUs) {
            advance(c.pauseMs);
            askWord(kDistanceSinceCleared);
        }
        advance((lastUs - g_clockUs) / 1000);
        const int64_t endUs = g_clockUs;
        const uint32_t km = askWord(kDistanceSinceCleared);
        // The model's whole km/h lose less than 1 km/h, and it drives in
        // steps of 100 ms: what it reports is the integral, rounded down,
        // or a kilometre less.
        const double expected = drivenKm(startUs, endUs);
        EXPECT_GT(expected, 5.0);
        EXPECT_LE(km, uint32_t(expected)) << expected;
        EXPECT_GE(km + 1, uint32_t(expected)) << expected;
    }
}

}  // namespace
