#pragma once

// The simulated engine behind the scripted ECUs (scripted_ecus.h): values
// that move with the bus time, so that what the ECUs measure is not
// constant. Each ECU keeps a model of its own and brings it up to the bus
// time whenever it answers or sends a DAQ message; a test computes from a
// model what an ECU sends at a time.
//
// Threads: a model belongs to the thread that updates it (an ECU's, the
// bus's delivering thread).

#include <cstdint>

struct EngineModel {
    // The memory map of the CCP/XCP slaves, little-endian values:
    //   0x1000 u16 rpm   0x1002 u8 speed (km/h)   0x1003 u8 coolant (deg C)
    //   0x1004 u8 load (%)   0x1005 u8 throttle (%)   0x1008 u32 counter
    // Anything else reads 0.
    static constexpr uint32_t kRpmAddress = 0x1000;
    static constexpr uint32_t kSpeedAddress = 0x1002;
    static constexpr uint32_t kCoolantAddress = 0x1003;
    static constexpr uint32_t kLoadAddress = 0x1004;
    static constexpr uint32_t kThrottleAddress = 0x1005;
    static constexpr uint32_t kCounterAddress = 0x1008;
    // The distance is driven in steps of this much bus time, each at the
    // speed the model shows at its start.
    static constexpr int64_t kDistanceStepUs = 100000;

    uint16_t rpm = 800;
    uint8_t speed = 0;     // km/h
    uint8_t coolant = 80;  // deg C (+ 40 in OBD-II)
    uint8_t load = 20;     // %
    uint8_t throttle = 12;
    uint8_t intakeAir = 25;      // deg C
    uint8_t ambientAir = 20;     // deg C
    int8_t fuelTrim = 0;         // short term, % x 128 / 100 (OBD-II's unit)
    uint8_t timingAdvance = 10;  // degrees before top dead centre
    uint16_t airFlow = 500;      // g/s x 100
    uint8_t oxygenSensor = 90;   // V x 200 (bank 1, sensor 2)
    uint16_t runSeconds = 0;     // since the first look at the engine
    // Driven since the first look at the engine (the trouble codes count as
    // cleared then): the speed shown, over the bus time, whatever the
    // number of looks.
    double distanceKm = 0;
    uint32_t counter = 0;  // looks at the engine

    // Brings the values to the bus time nowUs (microseconds).
    void update(int64_t nowUs);
    // One byte of the memory map.
    uint8_t read(uint32_t address) const;

    // The vehicle speed the model shows at the bus time nowUs.
    static uint8_t speedAt(int64_t nowUs);

private:
    int64_t m_startUs = -1;
    int64_t m_drivenUntilUs = -1;  // the bus time distanceKm counts to
};
