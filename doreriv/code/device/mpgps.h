#pragma once

// The GPS reader of the port layer: a thread started by power-on that finds
// the receiver's serial port (mpSerial_lookupRegistry), reads NMEA 0183
// lines, publishes the satellites in use, the receiver's presence and the
// fix time as system values, and hands a 16-byte GPS record to the CAN hub
// (channel 6, identifier 0).
//
// GPS record (all multi-byte fields big-endian):
//   +0  u32  latitude  in degrees x 10,000,000, bits 0-30; bit 31 set for south
//   +4  u32  longitude in degrees x 10,000,000, bits 0-30; bit 31 set for west
//   +8  u16  course in degrees x 10, low 12 bits
//   +10 u8   speed: knots x 1.8
//   +11 u16  altitude in metres from the last GGA line, 0 when negative
//   +13 3    zero
// Every value is truncated, and computed in integers from the sentence's
// digits.
//
// Lines are accepted only with a correct NMEA checksum ("*HH"). GGA gives the
// satellites in use and the altitude; an RMC line with status "A" gives the
// position, speed, course and the fix time (UTC, published as 64-bit seconds
// since 1970).
//
// Threads: the reader is its own thread; it shares nothing with the
// framework and publishes only through the system values and the CAN hub's
// event entry. Power-on and power-off run on the framework's main task;
// power-off wakes the reader from any wait and joins it, so no second reader
// can ever start beside it.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kGpsRecordBytes = 16;
// The largest satellite count a GGA sentence can carry (two digits).
inline constexpr int kGpsMaxSatellites = 99;
inline constexpr int kGpsLineBytes = 128;  // 127 characters and a terminator
inline constexpr int kGpsEventChannel = 6;

struct GpsFix {
    uint32_t latitude = 0;  // degrees x 1e7
    uint32_t longitude = 0;
    bool south = false;
    bool west = false;
    uint32_t course = 0;  // degrees x 10
    uint32_t speed = 0;   // knots x 1.8
    int64_t time = -1;    // seconds since 1970, -1 when the sentence has none
};

// True when the line (without line end) carries a correct "*HH" checksum.
bool mhGps_checksumOk(const char* line, size_t length);
// Parses the fields of an RMC line; false when it is not a valid fix.
bool mhGps_parseRmc(const char* line, GpsFix* fix);
// Satellites in use and altitude in whole metres (0 when negative) of a GGA
// line; false (nothing to take) when the satellite count is not 0-99.
bool mhGps_parseGga(const char* line, int* satellites, int* altitude);
void mhGps_buildRecord(const GpsFix& fix, int altitude, uint8_t record[kGpsRecordBytes]);
// Handles one received line (with or without its line end).
void mhGps_handleLine(const char* line, size_t length);

// Port-layer entry: receiver 0 only. on = 1 starts the reader unless one
// runs (1 when a reader runs afterwards, 0 when it could not start); any
// other value stops and joins it (1).
int mhGps_power(int index, int on);
int mhGps_power_on();
int mhGps_power_off();
bool mhGps_running();

// What the reader calls: the system values and the CAN hub's event entry
// (the engine's by default; tests record instead). Null restores the default.
struct GpsReaderSink {
    int (*setValue)(int32_t id, int32_t index, intptr_t value);
    int (*updateEvent)(int32_t type, int32_t channel, int32_t id, int32_t size, const void* data, intptr_t a,
                       intptr_t b, intptr_t c, intptr_t d);
};
void mhGps_setSink(const GpsReaderSink* sink);

// Waits of the reader: warm-up after power-on (40 s), the pause before each
// port search (3 s) and the longest wait for a byte (2 s).
struct GpsReaderTiming {
    int warmupMs = 40000;
    int searchMs = 3000;
    int readTimeoutMs = 2000;
};
void mhGps_setTiming(const GpsReaderTiming& timing);

// Port layer's sentence source for the framework's GPS interface: the
// latest sentence of a kind; none in this system (0).
int mpGps_readSentence(int32_t gpsId, int32_t code, char* buffer, size_t size);
using GpsSentenceSource = std::string (*)(int32_t gpsId, int32_t code);
void mpGps_setSentenceSource(GpsSentenceSource source);
