// The GPS reader: NMEA lines to system values and 16-byte GPS records, and
// the reader thread on a pseudo-terminal standing in for the receiver.

#include "doreriv/code/device/mpgps.h"
#include "doreriv/code/device/mpserial.h"
#include "support/pseudo_terminal.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One published system value; for id 1012 the callback receives a pointer, so the 64-bit value
// behind it is kept instead.
struct Published {
    int32_t id;
    int64_t value;  // the pointed-to 64-bit value for the GPS time
};

// The reader thread calls the sink, so these vectors are shared with the test thread only under
// g_mutex.
std::mutex g_mutex;
std::vector<Published> g_values;              // guarded by g_mutex
std::vector<std::vector<uint8_t>> g_records;  // guarded by g_mutex

// Value callback: id 1012 carries the address of a 64-bit time, and every other id carries its
// value directly.
int recordValue(int32_t id, int32_t, intptr_t value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_values.push_back({id, id == 1012 ? *reinterpret_cast<const int64_t*>(value) : static_cast<int64_t>(value)});
    return 1;
}

// Event callback: keeps only type 0, channel 6, id 0 events of 16 bytes, which the tests read as
// GPS records.
int recordEvent(int32_t type, int32_t channel, int32_t id, int32_t size, const void* data, intptr_t, intptr_t, intptr_t,
                intptr_t)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (type == 0 && channel == 6 && id == 0 && size == 16) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        g_records.emplace_back(bytes, bytes + size);
    }
    return 1;
}

// Value callback first, event callback second.
const GpsReaderSink kRecorder{recordValue, recordEvent};

// A sentence with its checksum, as a receiver sends it.
std::string sentence(const std::string& body)
{
    // The NMEA checksum is the XOR of every byte between $ and *, written as two uppercase hex
    // digits; tail holds *XX, CR, LF and the terminator.
    uint8_t sum = 0;
    for (char c : body)
        sum ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Records store their words big-endian, most significant byte first.
uint32_t be32(const std::vector<uint8_t>& r, size_t at)
{
    return uint32_t(r[at]) << 24 | uint32_t(r[at + 1]) << 16 | uint32_t(r[at + 2]) << 8 | r[at + 3];
}

class GpsReader : public ::testing::Test {
protected:
    // Each test starts with empty buffers and the recording sink installed.
    void SetUp() override
    {
        clear();
        mhGps_setSink(&kRecorder);
    }
    // Power-off comes first and joins the reader, so no thread calls the sink while it is reset;
    // timing and locator then go back to their defaults.
    void TearDown() override
    {
        mhGps_power(0, 0);
        mhGps_setSink(nullptr);
        mhGps_setTiming(GpsReaderTiming{});
        mpSerial_setLocator(nullptr);
    }
    static void clear()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_values.clear();
        g_records.clear();
    }
    // Hands one line straight to the parser, with no serial port or thread involved.
    static void feed(const std::string& line) { mhGps_handleLine(line.c_str(), line.size()); }
    // A pseudo-terminal that the locator names as the receiver's port, with
    // fast reader timing; returns the master side (the "receiver"), or -1.
    static int pseudoTerminalReceiver()
    {
        zav::test::PseudoTerminal terminal;
        if (!terminal.isOpen())
            return -1;
        const std::string path = terminal.slavePath();  // the reader opens the port itself
        // release() keeps the master open after terminal goes out of scope; the caller closes it.
        const int master = terminal.release();
        // Only the receiver's port value maps to the slave path; any other value maps to an empty
        // string.
        mpSerial_setLocator([path](const std::string& value) { return value == kGpsPortValue ? path : std::string(); });
        GpsReaderTiming timing;
        // No warm-up, so the reader opens the port at once.
        timing.warmupMs = 0;
        timing.searchMs = 5;
        timing.readTimeoutMs = 5000;
        mhGps_setTiming(timing);
        return master;
    }
    static std::vector<std::vector<uint8_t>> records()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_records;
    }
    static std::vector<int64_t> valuesOf(int32_t id)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::vector<int64_t> out;
        for (const Published& p : g_values)
            if (p.id == id)
                out.push_back(p.value);
        return out;
    }
};

TEST_F(GpsReader, RmcFixGivesTheRecordInIntegerArithmetic)
{
    // Latitude 4807.500 is 48 degrees 7.5 minutes, 48.125 degrees, stored as 481250000; 01130.000
    // gives 11.5 degrees, 115000000.
    feed(sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"));
    const auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(be32(got[0], 0), 481250000u);
    EXPECT_EQ(be32(got[0], 4), 115000000u);
    // Course 084.5 x 10 = 845; speed 22.5 knots x 1.8 = 40.5, truncated to 40.
    EXPECT_EQ((got[0][8] << 8) | got[0][9], 845);
    EXPECT_EQ(got[0][10], 40);
    // Bytes 13 to 15 of the record stay zero.
    EXPECT_EQ(std::vector<uint8_t>(got[0].begin() + 13, got[0].end()), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(valuesOf(1012), (std::vector<int64_t>{3920186119}));  // 2094-03-23 12:35:19 UTC (year + 2000)
}

TEST_F(GpsReader, SouthWestAndTheRealSentenceChecksum)
{
    // A classic receiver sentence with its own checksum (6A).
    feed("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    feed(sentence("GPRMC,000001,A,3351.000,S,15112.000,W,0.0,359.9,010120,,"));
    const auto got = records();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(be32(got[0], 0), 481173000u);  // 48 + 7.038 / 60
    // South and west set the top bit over 33 + 51/60 = 33.85 and 151 + 12/60 = 151.2 degrees;
    // course 359.9 gives 3599.
    EXPECT_EQ(be32(got[1], 0), 0x80000000u | 338500000u);
    EXPECT_EQ(be32(got[1], 4), 0x80000000u | 1512000000u);
    EXPECT_EQ((got[1][8] << 8) | got[1][9], 3599);
}

TEST_F(GpsReader, InvalidLinesChangeNothing)
{
    const std::string good = sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W");
    std::string badSum = good;
    // Changes the last checksum digit, just before CR LF, to a different digit.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    // Each line fails one check: void status, wrong checksum, no checksum, a bad digit, or too few
    // fields.
    const std::string cases[] = {
        sentence("GPRMC,123519,V,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"),  // status V
        badSum,
        "$GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W\r\n",       // no checksum
        sentence("GPRMC,123519,A,48x7.500,N,01130.000,E,022.5,084.5,230394,003.1,W"),  // not a number
        sentence("GPRMC,12"),
    };
    for (const std::string& line : cases)
        feed(line);
    // None of them yields a record or a time.
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(valuesOf(1012).empty());
}

TEST_F(GpsReader, GgaSatellitesAndAltitude)
{
    feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    // GGA field 7 gives the satellite count, published as value 1010.
    EXPECT_EQ(valuesOf(1010), (std::vector<int64_t>{8}));
    feed(sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"));
    feed(sentence("GPGGA,123520,4807.038,N,01131.000,E,1,05,0.9,-12.5,M,46.9,M,,"));
    feed(sentence("GPRMC,123520,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"));
    const auto got = records();
    ASSERT_EQ(got.size(), 2u);
    // Each RMC record carries the altitude of the last GGA: 545.4 truncates to 545, and a negative
    // -12.5 is stored as 0.
    EXPECT_EQ((got[0][11] << 8) | got[0][12], 545);
    EXPECT_EQ((got[1][11] << 8) | got[1][12], 0);
    EXPECT_EQ(valuesOf(1010), (std::vector<int64_t>{8, 5}));
}

TEST_F(GpsReader, SatelliteCountsAndDatesAreRangeChecked)
{
    // 120 and -3 satellites are out of range and publish nothing.
    feed(sentence("GPGGA,123519,4807.038,N,01131.000,E,1,120,0.9,545.4,M,46.9,M,,"));
    feed(sentence("GPGGA,123519,4807.038,N,01131.000,E,1,-3,0.9,545.4,M,46.9,M,,"));
    EXPECT_TRUE(valuesOf(1010).empty());
    feed(sentence("GPGGA,123519,4807.038,N,01131.000,E,1,12,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(valuesOf(1010), (std::vector<int64_t>{12}));

    // 31 February is no date: the fix is stored, the clock is not set from it.
    feed(sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,310294,003.1,W"));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_TRUE(valuesOf(1012).empty());
    // 29 February of a leap year is.
    feed(sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,290296,003.1,W"));
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(valuesOf(1012), (std::vector<int64_t>{3981357319}));  // 2096-02-29 12:35:19 UTC
}

TEST_F(GpsReader, ReaderOnAPseudoTerminalAndCleanStop)
{
    const int master = pseudoTerminalReceiver();
    ASSERT_GE(master, 0);
    ASSERT_EQ(mhGps_power(0, 1), 1);
    EXPECT_EQ(mhGps_power(0, 1), 1);  // one reader only
    // Writing waits until value 1031 shows the reader has the port open.
    ASSERT_TRUE(zav::test::sleepUntil([] { return !valuesOf(1031).empty(); }));
    // A GGA, a full RMC, then the first 20 characters of another RMC with no line end.
    const std::string lines =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n" +
        sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W") +
        sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W").substr(0, 20);
    ASSERT_EQ(::write(master, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ASSERT_TRUE(zav::test::sleepUntil([] { return !records().empty(); }));
    // The first record holds the full RMC's fix.
    EXPECT_EQ(be32(records()[0], 0), 481250000u);
    EXPECT_EQ(valuesOf(1010).back(), 8);
    // Power-off wakes the reader from its wait and joins it.
    EXPECT_EQ(mhGps_power(0, 0), 1);
    EXPECT_FALSE(mhGps_running());
    EXPECT_EQ(valuesOf(1031).back(), 0);  // no longer connected
    ::close(master);
}

TEST_F(GpsReader, LostPortClearsConnectedAndPowerOffInterruptsTheWarmUp)
{
    const int master = pseudoTerminalReceiver();
    ASSERT_GE(master, 0);
    ASSERT_EQ(mhGps_power(0, 1), 1);
    ASSERT_TRUE(zav::test::sleepUntil([] { return !valuesOf(1031).empty(); }));
    ::close(master);  // the receiver goes away
    // Closing the master takes the port away; the reader then publishes 1031 as 0.
    ASSERT_TRUE(zav::test::sleepUntil([] {
        const auto connected = valuesOf(1031);
        return !connected.empty() && connected.back() == 0;
    }));
    EXPECT_EQ(mhGps_power(0, 0), 1);

    // A reader in its (long) warm-up stops at once.
    GpsReaderTiming timing;
    timing.warmupMs = 600000;
    timing.searchMs = 5;
    timing.readTimeoutMs = 5000;
    mhGps_setTiming(timing);
    ASSERT_EQ(mhGps_power(0, 1), 1);
    // Power-off right after power-on must not wait out the ten-minute warm-up.
    EXPECT_EQ(mhGps_power(0, 0), 1);
    EXPECT_FALSE(mhGps_running());
    EXPECT_EQ(mhGps_power(1, 1), 0);  // receiver 0 only
}

// pynmea2 (python3-nmea2) writes random RMC and GGA sentences with their
// checksums, parses them back, and prints each with its parsed values and the
// record the reader must build from the sentence text (integer arithmetic on
// the decimal digits: degrees x 1e7, knots x 1.8 and degrees x 10 truncated).
//   G <sentence> <satellites: pynmea2> <satellites: field 7>
//   R <sentence> <status> <latitude> <longitude> <yy mm dd hh mi ss: pynmea2>
//     <latitude word> <longitude word> <course> <speed> <altitude> <time_t>
// pynmea2 reads two-digit years 69-99 as 19yy; the reader adds 2000 to every
// year, so only the two digits are compared with pynmea2's date.
const char kNmeaOracle[] = R"PY(
import calendar, random, sys
from fractions import Fraction
import pynmea2

rng = random.Random(int(sys.argv[1]))

def number(whole, fraction_digits):
    if fraction_digits == 0:
        return whole
    return whole + "." + "".join(rng.choice("0123456789") for _ in range(fraction_digits))

def angle(text):
    # degrees = integer part / 100, plus (integer part mod 100 + fraction) / 60
    value = Fraction(text)
    whole = int(text.split(".")[0])
    return int((whole // 100) * 10**7 + (whole % 100 + (value - whole)) * 10**7 / 60)

def scaled(text, numerator, denominator):
    return int(Fraction(text) * numerator / denominator)

altitude = 0
for _ in range(int(sys.argv[2])):
    if rng.random() < 0.35:
        text = number("%d" % rng.randint(-300, 9000), rng.randint(0, 2))
        msg = pynmea2.GGA("GP", "GGA", (
            "%02d%02d%02d" % (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)),
            number("%02d%02d" % (rng.randint(0, 89), rng.randint(0, 59)), rng.randint(1, 5)), rng.choice("NS"),
            number("%03d%02d" % (rng.randint(0, 179), rng.randint(0, 59)), rng.randint(1, 5)), rng.choice("EW"),
            rng.choice("12"), "%02d" % rng.randint(0, 24), "0.9", text, "M", "46.9", "M", "", ""))
        parsed = pynmea2.parse(str(msg))
        altitude = 0 if text.startswith("-") else int(text.split(".")[0])
        print("G", str(msg), int(parsed.num_sats), int(str(msg).split(",")[7]))
        continue
    status = "V" if rng.random() < 0.15 else "A"
    time = "%02d%02d%02d" % (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
    if rng.random() < 0.3:
        time += ".%02d" % rng.randint(0, 99)
    date = "%02d%02d%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(0, 99))
    lat = number("%02d%02d" % (rng.randint(0, 89), rng.randint(0, 59)), rng.randint(1, 5))
    lon = number("%03d%02d" % (rng.randint(0, 179), rng.randint(0, 59)), rng.randint(1, 5))
    speed = number("%d" % rng.randint(0, 250), rng.randint(0, 3))
    course = number("%d" % rng.randint(0, 359), rng.randint(0, 2))
    msg = pynmea2.RMC("GP", "RMC", (time, status, lat, rng.choice("NS"), lon, rng.choice("EW"),
                                     speed, course, date, "", ""))
    p = pynmea2.parse(str(msg))
    d, t = p.datestamp, p.timestamp
    field = str(msg).split("*")[0].split(",")
    word_lat = angle(field[3]) | (0x80000000 if field[4] == "S" else 0)
    word_lon = angle(field[5]) | (0x80000000 if field[6] == "W" else 0)
    when = calendar.timegm((2000 + int(date[4:6]), int(date[2:4]), int(date[0:2]),
                            int(time[0:2]), int(time[2:4]), int(time[4:6])))
    print("R", str(msg), p.status, repr(p.latitude), repr(p.longitude),
          d.year % 100, d.month, d.day, t.hour, t.minute, t.second,
          word_lat, word_lon, scaled(field[8], 10, 1) & 0xFFF, scaled(field[7], 18, 10) & 0xFF,
          altitude & 0xFFFF, when)
)PY";

TEST_F(GpsReader, RandomSentencesFromPynmea2ThroughThePseudoTerminal)
{
    bool ok = false;
    // Runs the script with a fixed seed and 400 sentences, so every run sees the same sentences;
    // ok reports whether Python and pynmea2 ran.
    const QString output = zav::test::runPython(QString::fromLatin1(kNmeaOracle), {"20261212", "400"}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();

    // Expected values for one RMC line, in the order the script prints them.
    struct Fix {
        std::string line;
        double latitude, longitude;
        int date[3], clock[3];  // pynmea2's yy mm dd and hh mm ss
        uint32_t latWord, lonWord, course, speed, altitude;
        int64_t time;
    };
    std::string stream;
    std::vector<int64_t> satellites;
    std::vector<Fix> fixes;
    size_t rejected = 0;
    std::istringstream lines(output.toStdString());
    for (std::string text; std::getline(lines, text);) {
        std::istringstream in(text);
        std::string kind, line;
        in >> kind >> line;
        // Every sentence goes into the stream, void fixes included, so the reader has to reject
        // those on its own.
        stream += line + "\r\n";
        if (kind == "G") {
            int fromPynmea2 = -1, fromText = -2;
            in >> fromPynmea2 >> fromText;
            // pynmea2's satellite count must match the count read from field 7 of the text.
            ASSERT_EQ(fromPynmea2, fromText) << line;
            satellites.push_back(fromText);
            continue;
        }
        ASSERT_EQ(kind, "R") << text;
        std::string status;
        Fix fix;
        fix.line = line;
        in >> status >> fix.latitude >> fix.longitude >> fix.date[0] >> fix.date[1] >> fix.date[2] >> fix.clock[0] >>
            fix.clock[1] >> fix.clock[2] >> fix.latWord >> fix.lonWord >> fix.course >> fix.speed >> fix.altitude >>
            fix.time;
        ASSERT_FALSE(in.fail()) << text;
        // Only status A fixes should produce a record and a time; V lines are just counted.
        if (status == "A")
            fixes.push_back(fix);
        else
            ++rejected;
    }
    // Lower bounds make sure the random mix holds enough fixes, GGA lines and void lines for the
    // comparison to count.
    ASSERT_GT(fixes.size(), 150u);
    ASSERT_GT(satellites.size(), 80u);
    ASSERT_GT(rejected, 20u);

    const int master = pseudoTerminalReceiver();
    ASSERT_GE(master, 0);
    ASSERT_EQ(mhGps_power(0, 1), 1);
    ASSERT_TRUE(zav::test::sleepUntil([] { return !valuesOf(1031).empty(); }));
    clear();  // the port is open: from here on only the sentences publish
    // write may take only part of the stream at a time, so the loop resumes from done until all of
    // it is written.
    for (size_t done = 0; done < stream.size();) {
        const ssize_t n = ::write(master, stream.data() + done, stream.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
    const size_t wanted = fixes.size();
    const size_t wantedSatellites = satellites.size();
    // Waits until as many records and satellite values have arrived as the script produced.
    ASSERT_TRUE(
        zav::test::sleepUntil([&] { return records().size() >= wanted && valuesOf(1010).size() >= wantedSatellites; }));
    EXPECT_EQ(mhGps_power(0, 0), 1);
    ::close(master);

    // Satellite counts in order, then for each fix the record's words, course, speed, altitude,
    // zero tail and time.
    EXPECT_EQ(valuesOf(1010), satellites);
    const auto got = records();
    const auto times = valuesOf(1012);
    ASSERT_EQ(got.size(), fixes.size());
    ASSERT_EQ(times.size(), fixes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        const Fix& fix = fixes[i];
        SCOPED_TRACE(fix.line);
        const std::vector<uint8_t>& r = got[i];
        EXPECT_EQ(be32(r, 0), fix.latWord);
        EXPECT_EQ(be32(r, 4), fix.lonWord);
        EXPECT_EQ(uint32_t(r[8] << 8 | r[9]), fix.course);
        EXPECT_EQ(r[10], fix.speed);
        EXPECT_EQ(uint32_t(r[11] << 8 | r[12]), fix.altitude);
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 13, r.end()), (std::vector<uint8_t>{0, 0, 0}));
        EXPECT_EQ(times[i], fix.time);
        // pynmea2's own degrees agree within the record's 1e-7 degree unit
        // (the record truncates), and so do its hemisphere, date and time.
        const double latitude = double(be32(r, 0) & 0x7FFFFFFFu) / 1e7;
        const double longitude = double(be32(r, 4) & 0x7FFFFFFFu) / 1e7;
        EXPECT_EQ(fix.latitude < 0, (r[0] & 0x80) != 0);
        EXPECT_EQ(fix.longitude < 0, (r[4] & 0x80) != 0);
        // Truncation keeps the record at or below the true value and less than one unit under it;
        // 1e-9 absorbs double rounding.
        EXPECT_GE(std::fabs(fix.latitude) - latitude, -1e-9);
        EXPECT_LT(std::fabs(fix.latitude) - latitude, 1e-7 + 1e-9);
        EXPECT_GE(std::fabs(fix.longitude) - longitude, -1e-9);
        EXPECT_LT(std::fabs(fix.longitude) - longitude, 1e-7 + 1e-9);
        const time_t published = static_cast<time_t>(times[i]);
        std::tm utc{};
        ASSERT_NE(::gmtime_r(&published, &utc), nullptr);
        // The reader adds 2000 to the two-digit year, so only the last two digits are compared.
        EXPECT_EQ(utc.tm_year + 1900 - 2000, fix.date[0]);
        EXPECT_EQ(utc.tm_mon + 1, fix.date[1]);
        EXPECT_EQ(utc.tm_mday, fix.date[2]);
        EXPECT_EQ(utc.tm_hour, fix.clock[0]);
        EXPECT_EQ(utc.tm_min, fix.clock[1]);
        EXPECT_EQ(utc.tm_sec, fix.clock[2]);
    }
}

TEST(GpsPortLocator, TheLteModemIsNeverUsed)
{
    // A locator that names /dev/ttyACM0 for any value still yields no port, and opening that path
    // directly fails too.
    mpSerial_setLocator([](const std::string&) { return std::string("/dev/ttyACM0"); });
    char buffer[65];
    EXPECT_EQ(mpSerial_lookupRegistry(kGpsPortValue, buffer, sizeof buffer), 0);
    mpSerial_setLocator(nullptr);
    EXPECT_EQ(mpSerial_open("/dev/ttyACM0", 9600, 0, 8, 0, 0), 0);
    // Without a configured device there is no port.
    ::unsetenv(kGpsDeviceEnv);
    // With the locator reset and the environment variable unset, no port is found.
    EXPECT_EQ(mpSerial_lookupRegistry(kGpsPortValue, buffer, sizeof buffer), 0);
    ::setenv(kGpsDeviceEnv, "/dev/ttyUSB7", 1);
    // The environment variable names the first receiver's port; the second port value gets none.
    ASSERT_EQ(mpSerial_lookupRegistry(kGpsPortValue, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/dev/ttyUSB7");
    EXPECT_EQ(mpSerial_lookupRegistry(kGpsPortValueSecond, buffer, sizeof buffer), 0);
    ::unsetenv(kGpsDeviceEnv);
}

}  // namespace
