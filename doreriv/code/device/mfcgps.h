#pragma once

// mfcgps: the framework's GPS interface for applications: power, the power
// state, and the parsing of one NMEA sentence of a chosen kind (taken from
// the port layer) into a per-receiver GPS data record. Main task only.
//
// GPS data record (268 bytes per receiver, all fields u32):
//   +0 power state   +4 unused    +8 year (2000 + yy)  +12 month  +16 day
//   +20 hour  +24 minute  +28 second  +32 fraction digits of the second
//   +36 north flag  +40 east flag (1 = N / E)
//   +44 latitude  +48 longitude, packed degrees << 24 | minutes << 16 |
//       seconds << 8 | hundredths of a second
//   +52 satellites used  +56 HDOP x 100  +60 altitude x 100
//   +64 speed in knots x 100  +68 course in degrees x 100
//   +72 satellites in view  +76 12 rows of {PRN, elevation, azimuth, SNR}
// A shared 128-byte sentence buffer precedes the records.

#include <cstddef>
#include <cstdint>

enum enGpsCode : int32_t {
    GPS_CODE_VTG = 0,
    GPS_CODE_GGA = 1,
    GPS_CODE_GLL = 2,
    GPS_CODE_ANY = 3,  // accepted without parsing
    GPS_CODE_GSV1 = 4,
    GPS_CODE_GSV2 = 5,
    GPS_CODE_GSV3 = 6,
    GPS_CODE_RMC = 7,
};

struct MD_GPS_DATA {
    uint32_t nPower;
    uint32_t nUnused;
    uint32_t nYear, nMonth, nDay;
    uint32_t nHour, nMinute, nSecond, nFraction;
    uint32_t bNorth, bEast;
    uint32_t nLatitude, nLongitude;
    uint32_t nSatellitesUsed;
    uint32_t nHdop;
    uint32_t nAltitude;
    uint32_t nSpeed;
    uint32_t nCourse;
    uint32_t nSatellitesInView;
    uint32_t aSatellites[12][4];
};
static_assert(sizeof(MD_GPS_DATA) == 268, "GPS data record layout");

inline constexpr size_t kGpsSentenceBytes = 128;

void mfcGps_init();
void mfcGps_term();
int32_t mfcGps_getCount();
int mfcGps_power(int32_t nGpsID, int32_t bOn);
int32_t mfcGps_getPower(int32_t nGpsID);
int mfcGps_update(int32_t nGpsID, int32_t enCode);
int mfcGps_readRaw(int32_t nGpsID, int32_t enCode, char* rBuf, int32_t nSize);
// The record's fix part (from offset 8) / satellites in view and table
// (offset 72); null for a bad id.
const uint32_t* mfcGps_getData(int32_t nGpsID);
const uint32_t* mfcGps_getSatellites(int32_t nGpsID);
intptr_t mfcGps_control(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e);

// Parses one sentence of a kind into a record: 1, or 0 when the sentence is
// invalid (the record may be partly filled then, as fields are stored on the
// way). Exposed for tests.
int mfcGps_parseSentence(const char* sentence, int32_t enCode, MD_GPS_DATA* pData);
