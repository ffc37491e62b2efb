/*
 * Keeps one data record per GPS receiver and fills it by parsing NMEA sentences that the port
 * layer reads. mfcGps_init allocates a single zeroed block: a shared sentence buffer followed by
 * the records. mfcGps_update reads one sentence of the requested kind into that buffer, then
 * mfcGps_parseSentence checks it and copies fields into the receiver's record. Reader walks a
 * sentence's comma-separated fields, turning digits into fixed-point and packed-angle values.
 * Receiver ids are checked against the clamped count, and power state is kept in the record so
 * mfcGps_term can switch off receivers still running.
 */
#include "doreriv/code/device/mfcgps.h"

#include "doreriv/code/device/mpgps.h"
#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfckernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char kSourceModule[] = "mfcgps";

// Receivers beyond this count are ignored, even when the port layer reports more.
constexpr int kMaxReceivers = 4;

// Main task only: the sentence buffer followed by the records.
uint8_t* g_block = nullptr;
// Zero when init found no receivers or the allocation failed; every id check fails then.
int32_t g_count = 0;

char* sentenceBuffer()
{
    return reinterpret_cast<char*>(g_block);
}

MD_GPS_DATA* record(int32_t id)
{
    return reinterpret_cast<MD_GPS_DATA*>(g_block + kGpsSentenceBytes) + id;
}

// A null block means init has not run, found no receivers or failed to allocate, so any id is
// refused.
bool validId(int32_t id)
{
    return g_block && id >= 0 && id < g_count;
}

// ---- field readers -------------------------------------------------------------------
// Each reads from *p and leaves *p after the field's terminating character.

struct Reader {
    const char* p;

    bool atEnd() const { return !*p; }
    char next() { return *p ? *p++ : 0; }
    // Stops at the first non-digit, then consumes one more character, normally the comma; an empty
    // field answers 0.
    uint32_t integer()
    {
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9')
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        next();
        return value;
    }
    // Digits x 100 plus up to two decimals.
    uint32_t fixed()
    {
        const bool negative = *p == '-';
        if (negative)
            ++p;
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9')
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        // Example: "3.456" gives 300, then 40 and 5; the scale reaches 0, so a third decimal adds
        // nothing and the result is 345.
        value *= 100;
        if (*p == '.') {
            ++p;
            uint32_t scale = 10;
            while (*p >= '0' && *p <= '9') {
                value += static_cast<uint32_t>(*p++ - '0') * scale;
                scale /= 10;
            }
        }
        next();
        // A negative value wraps as an unsigned two's complement: "-12.5" gives 0u - 1250.
        return negative ? 0u - value : value;
    }
    // Reads hhmmss[.f]. A missing digit counts as 0, and the fraction is the digits' plain integer
    // value: "123519.50" gives 12, 35, 19 and 50. RMC also uses this to read a ddmmyy date.
    void time(uint32_t* hour, uint32_t* minute, uint32_t* second, uint32_t* fraction)
    {
        uint32_t digits[6] = {};
        for (uint32_t& d : digits) {
            if (*p < '0' || *p > '9')
                break;
            d = static_cast<uint32_t>(*p++ - '0');
        }
        *hour = digits[0] * 10 + digits[1];
        *minute = digits[2] * 10 + digits[3];
        *second = digits[4] * 10 + digits[5];
        *fraction = 0;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                *fraction = *fraction * 10 + static_cast<uint32_t>(*p++ - '0');
        }
        next();
    }
    // dddmm.ffff packed as degrees << 24 | minutes << 16 | seconds << 8 | hundredths.
    uint32_t angle()
    {
        uint32_t whole = 0;
        while (*p >= '0' && *p <= '9')
            whole = whole * 10 + static_cast<uint32_t>(*p++ - '0');
        uint64_t fraction = 0;
        int digits = 0;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') {
                if (digits < 4) {
                    fraction = fraction * 10 + static_cast<uint64_t>(*p - '0');
                    ++digits;
                }
                ++p;
            }
        }
        while (digits++ < 4)
            fraction *= 10;  // four fraction digits of a minute
        next();
        const uint32_t a = static_cast<uint32_t>((fraction * 60 + 50) / 100);
        const uint32_t degrees = whole / 100;
        const uint32_t minutes = whole % 100;
        // Example: "12345.6789" gives whole 12345 and fraction 6789; a = (6789*60+50)/100 = 4073,
        // so degrees 123, minutes 45, seconds 40 and hundredths 73.
        return (degrees & 0xFF) << 24 | (minutes & 0xFF) << 16 | ((a / 100) & 0xFF) << 8 | (a % 100);
    }
    // Answers 0 for an empty field without consuming the comma itself; next() then consumes it.
    char letter()
    {
        const char c = (*p && *p != ',' && *p != '*') ? *p++ : 0;
        next();
        return c;
    }
    // Moves past this many commas. It stops early at '*' or at the end of the text.
    void skip(int fields)
    {
        while (fields > 0 && *p) {
            const char c = *p++;
            if (c == '*')
                return;
            if (c == ',')
                --fields;
        }
    }
    // Looks at the current field without advancing, so GGA can test the quality field and then
    // skip it.
    std::string_view field() const
    {
        const char* end = p;
        while (*end && *end != ',' && *end != '*')
            ++end;
        return std::string_view(p, static_cast<size_t>(end - p));
    }
};

// Example: "054.7,T,034.4,M,005.5" has four commas, so 5 fields.
size_t fieldCount(const std::string& body)
{
    return static_cast<size_t>(std::count(body.begin(), body.end(), ',')) + 1;
}

// Fields each kind reads, after its "$GPxxx," head.
size_t fieldsNeeded(int32_t code)
{
    switch (code) {
    case GPS_CODE_VTG:
        return 5;  // course, T, magnetic course, M, speed
    case GPS_CODE_GGA:
        return 9;  // time, latitude, N/S, longitude, E/W, quality, satellites, HDOP, altitude
    case GPS_CODE_GLL:
        return 6;  // latitude, N/S, longitude, E/W, time, status
    case GPS_CODE_GSV1:
    case GPS_CODE_GSV2:
    case GPS_CODE_GSV3:
        return 3;  // messages, number, satellites in view
    case GPS_CODE_RMC:
        return 9;  // time, status, latitude, N/S, longitude, E/W, speed, course, date
    default:
        return 0;
    }
}

bool checksumOk(const char* sentence)
{
    const size_t length = std::strlen(sentence);
    return mhGps_checksumOk(sentence, length);
}

}  // namespace

int mfcGps_parseSentence(const char* sentence, int32_t code, MD_GPS_DATA* result)
{
    // Seven characters is the "$GPxxx," head that the body skips.
    if (!sentence || !result || std::strlen(sentence) < 7 || !checksumOk(sentence))
        return 0;
    // The fields end at the checksum: its digits are never read as data, and
    // a sentence with fewer fields than its kind has is refused.
    const std::string body(sentence + 7, std::strcspn(sentence + 7, "*"));
    if (fieldCount(body) < fieldsNeeded(code))
        return 0;
    // Reader points into body, which must outlive every field read below.
    Reader in{body.c_str()};
    // Filled in a copy: a sentence refused half-way changes nothing.
    MD_GPS_DATA parsed = *result;
    MD_GPS_DATA* data = &parsed;
    auto accept = [&] {
        *result = parsed;
        return 1;
    };
    switch (code) {
    case GPS_CODE_VTG:
        data->nCourse = in.fixed();
        in.skip(3);
        data->nSpeed = in.fixed();
        return accept();
    case GPS_CODE_GGA: {
        uint32_t h, m, s, f;
        in.time(&h, &m, &s, &f);
        const uint32_t latitude = in.angle();
        const char ns = in.letter();
        const uint32_t longitude = in.angle();
        const char ew = in.letter();
        // A quality field that is empty or starts with '0' refuses the sentence. The GGA time is
        // read only to move past it.
        if (in.field().empty() || in.field()[0] == '0')
            return 0;
        in.skip(1);
        data->nLatitude = latitude;
        data->nLongitude = longitude;
        data->bNorth = ns == 'N' ? 1 : 0;
        data->bEast = ew == 'E' ? 1 : 0;
        // Satellites used, HDOP and altitude follow the quality field that skip(1) consumed.
        data->nSatellitesUsed = in.integer();
        data->nHdop = in.fixed();
        data->nAltitude = in.fixed();
        return accept();
    }
    case GPS_CODE_GLL: {
        const uint32_t latitude = in.angle();
        const char ns = in.letter();
        const uint32_t longitude = in.angle();
        const char ew = in.letter();
        // Time goes straight into the copy, so a 'V' status still leaves the caller's record
        // unchanged.
        in.time(&data->nHour, &data->nMinute, &data->nSecond, &data->nFraction);
        if (in.letter() == 'V')
            return 0;
        data->nLatitude = latitude;
        data->nLongitude = longitude;
        data->bNorth = ns == 'N' ? 1 : 0;
        data->bEast = ew == 'E' ? 1 : 0;
        return accept();
    }
    case GPS_CODE_ANY:
        // Only the length and checksum tests apply to this kind; the record is returned as it was.
        return accept();
    case GPS_CODE_GSV1:
    case GPS_CODE_GSV2:
    case GPS_CODE_GSV3: {
        in.skip(1);  // number of messages
        const uint32_t number = in.integer();
        // The kind fixes which message of the set is expected: GSV1 to GSV3 stand for messages 1
        // to 3 (code - 3).
        if (number != static_cast<uint32_t>(code - 3))
            return 0;
        const uint32_t inView = in.integer();
        data->nSatellitesInView = inView;
        // The last message holds the remainder: with 10 in view, message 3 gets 10 % 4 = 2 rows
        // (rows 8 and 9), while messages 1 and 2 get 4 each.
        const uint32_t entries = inView / 4 < number ? inView % 4 : 4;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t row = (number - 1) * 4 + i;
            if (row >= 12)
                break;
            for (uint32_t& value : data->aSatellites[row])
                value = in.integer();
        }
        return accept();
    }
    case GPS_CODE_RMC: {
        uint32_t h, m, s, f;
        in.time(&h, &m, &s, &f);
        // The status is its own field: "A" valid, "V" warning.
        if (in.letter() != 'A')
            return 0;
        data->nHour = h;
        data->nMinute = m;
        data->nSecond = s;
        data->nFraction = f;
        data->nLatitude = in.angle();
        data->bNorth = in.letter() == 'N' ? 1 : 0;
        data->nLongitude = in.angle();
        data->bEast = in.letter() == 'E' ? 1 : 0;
        data->nSpeed = in.fixed();
        data->nCourse = in.fixed();
        uint32_t day, month, year, unused;
        // The date is read with the time reader: "230394" gives day 23, month 3 and year 94,
        // stored as 2094.
        in.time(&day, &month, &year, &unused);
        // A day the month has; a month outside 1..12 has no days.
        const int32_t days = mfcKernel_getDaysInMonth(static_cast<int32_t>(2000 + year), static_cast<int32_t>(month));
        if (day < 1 || day > static_cast<uint32_t>(days))
            return 0;
        data->nDay = day;
        data->nMonth = month;
        data->nYear = 2000 + year;
        return accept();
    }
    default:
        return 0;
    }
}

void mfcGps_init()
{
    // The count is clamped to 0..kMaxReceivers before the block is sized.
    g_count = mpSys_getGpsCount();
    if (g_count > kMaxReceivers)
        g_count = kMaxReceivers;
    if (g_count <= 0) {
        g_count = 0;
        return;
    }
    // calloc zeroes the block, so every record starts powered off with no fix.
    g_block = static_cast<uint8_t*>(std::calloc(1, kGpsSentenceBytes + sizeof(MD_GPS_DATA) * g_count));
    if (!g_block)
        g_count = 0;
}

void mfcGps_term()
{
    // Power-off stops and joins the reader before the records go.
    for (int32_t id = 0; id < g_count; ++id)
        if (record(id)->nPower)
            mhGps_power(id, 0);
    std::free(g_block);
    g_block = nullptr;
    g_count = 0;
}

int32_t mfcGps_getCount()
{
    return g_count;
}

int mfcGps_power(int32_t nGpsID, int32_t bOn)
{
    if (!validId(nGpsID)) {
        MFC_REPORT("nGpsID is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    if (!mhGps_power(nGpsID, bOn)) {
        MFC_REPORT("Could not power on/off", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // Power state is stored only after the port layer succeeds; bOn is kept as given.
    record(nGpsID)->nPower = static_cast<uint32_t>(bOn);
    return 1;
}

int32_t mfcGps_getPower(int32_t nGpsID)
{
    MFC_CLEAR_ERROR();
    // An invalid id answers 0 with no report, so it reads the same as off.
    return validId(nGpsID) ? static_cast<int32_t>(record(nGpsID)->nPower) : 0;
}

int mfcGps_update(int32_t nGpsID, int32_t enCode)
{
    if (!validId(nGpsID)) {
        MFC_REPORT("nGpsID is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    // The sentence lands in the shared buffer and is parsed from there.
    if (!mpGps_readSentence(nGpsID, enCode, sentenceBuffer(), kGpsSentenceBytes)) {
        MFC_REPORT("Could not read GPS data", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    if (enCode < 0 || enCode > GPS_CODE_RMC) {
        MFC_REPORT("enGpsCode is invalid", MD_ERR_INVALID_PARAM);
        return 0;
    }
    if (!mfcGps_parseSentence(sentenceBuffer(), enCode, record(nGpsID))) {
        // A rejected sentence is reported with MD_ERR_NONE; the record keeps its previous
        // contents.
        MFC_REPORT("GPS data is not valid", MD_ERR_NONE);
        return 0;
    }
    return 1;
}

int mfcGps_readRaw(int32_t nGpsID, int32_t enCode, char* rBuf, int32_t nSize)
{
    if (!validId(nGpsID)) {
        MFC_REPORT("nGpsID is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    if (!rBuf) {
        MFC_REPORT("rBuf is null", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // The caller's buffer gets the raw sentence; the shared buffer and the record stay as they
    // were.
    if (nSize <= 0 || !mpGps_readSentence(nGpsID, enCode, rBuf, static_cast<size_t>(nSize))) {
        MFC_REPORT("Could not read GPS data", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

const uint32_t* mfcGps_getData(int32_t nGpsID)
{
    // The caller reads the fix fields that follow the year in order, up to the header's offset 72.
    return validId(nGpsID) ? &record(nGpsID)->nYear : nullptr;
}

const uint32_t* mfcGps_getSatellites(int32_t nGpsID)
{
    return validId(nGpsID) ? &record(nGpsID)->nSatellitesInView : nullptr;
}

intptr_t mfcGps_control(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    return 0;  // the port layer has no GPS controls
}
