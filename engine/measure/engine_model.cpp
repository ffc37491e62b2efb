/*
 * Simulates engine values as sine waves of the bus time, so that a given time yields the same rpm,
 * speed and the other waves for every model. update() stores those values together with a running
 * time, a driven distance and a call counter. read() then serves some of them as single bytes of a
 * memory map.
 */
#include "engine/measure/engine_model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kUsPerSecond = 1000000;
// The model's waves repeat every ten minutes of bus time.
constexpr int64_t kCycleUs = 600 * kUsPerSecond;
constexpr double kUsPerHour = 3600.0 * kUsPerSecond;

// Seconds into the model's cycle.
double cycleSeconds(int64_t nowUs)
{
    return static_cast<double>(nowUs % kCycleUs) / kUsPerSecond;
}

}  // namespace

uint8_t EngineModel::speedAt(int64_t nowUs)
{
    // Ranges from 20 to 100 km/h; at the start of a cycle sin(0) is 0, which gives 60.
    return static_cast<uint8_t>(60 + 40 * std::sin(cycleSeconds(nowUs) / 17.0));
}

void EngineModel::update(int64_t nowUs)
{
    const double t = cycleSeconds(nowUs);
    rpm = static_cast<uint16_t>(1800 + 1000 * std::sin(t / 5.0));
    speed = speedAt(nowUs);
    coolant = static_cast<uint8_t>(88 + 4 * std::sin(t / 60.0));
    load = static_cast<uint8_t>(30 + 20 * std::sin(t / 3.0));
    throttle = static_cast<uint8_t>(20 + 15 * std::sin(t / 3.0));
    intakeAir = static_cast<uint8_t>(25 + 5 * std::sin(t / 90.0));
    ambientAir = static_cast<uint8_t>(20 + 2 * std::sin(t / 120.0));
    fuelTrim = static_cast<int8_t>(4 * std::sin(t / 2.0));
    // Derived from the load just computed, so it must follow that line; a load of 50 gives 20.
    timingAdvance = static_cast<uint8_t>(10 + load / 5);
    // An rpm of 1800 gives 1800 * 100 / 150 = 1200.
    airFlow = static_cast<uint16_t>(rpm * 100 / 150);
    oxygenSensor = static_cast<uint8_t>(90 + 70 * std::sin(t * 2.0));
    // The first call fixes the origin of both runSeconds and the distance.
    if (m_startUs < 0) {
        m_startUs = nowUs;
        m_drivenUntilUs = nowUs;
    }
    runSeconds = static_cast<uint16_t>(std::min<int64_t>((nowUs - m_startUs) / kUsPerSecond, 0xFFFF));
    // Adds whole 100 ms steps up to nowUs, so the distance does not depend on how often update()
    // runs; at 60 km/h one step adds 60 * 0.1 / 3600, about 0.0017 km.
    for (; m_drivenUntilUs + kDistanceStepUs <= nowUs; m_drivenUntilUs += kDistanceStepUs)
        distanceKm += speedAt(m_drivenUntilUs) * (kDistanceStepUs / kUsPerHour);
    ++counter;
}

uint8_t EngineModel::read(uint32_t address) const
{
    switch (address) {
    case kRpmAddress:
        return static_cast<uint8_t>(rpm & 0xFF);
    case kRpmAddress + 1:
        return static_cast<uint8_t>(rpm >> 8);
    case kSpeedAddress:
        return speed;
    case kCoolantAddress:
        return coolant;
    case kLoadAddress:
        return load;
    case kThrottleAddress:
        return throttle;
    case kCounterAddress:
    case kCounterAddress + 1:
    case kCounterAddress + 2:
    case kCounterAddress + 3:
        // The offset 0 to 3 picks the byte, low byte first; a counter of 0x01020304 read at
        // kCounterAddress + 1 gives 0x03.
        return static_cast<uint8_t>(counter >> (8 * (address - kCounterAddress)));
    default:
        return 0;
    }
}
