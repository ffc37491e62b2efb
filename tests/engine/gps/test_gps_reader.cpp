// The GPS reader: NMEA lines to system values and 16-byte GPS records, and
// the reader thread on a pseudo-terminal standing in for the receiver.

#include "doreriv/code/device/mpgps.h"
#include "doreriv/code/device/mpserial.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One value handed to the sink's value callback, stored with the identifier it came under.
struct Published {
    int32_t id;
    int64_t value;   // the pointed-to 64-bit value for the GPS time
};

// The reader thread fills both vectors in the pseudo-terminal tests while the test thread reads
// them, so every access holds this mutex.
std::mutex g_mutex;
std::vector<Published> g_values;                 // guarded by g_mutex
std::vector<std::vector<uint8_t>> g_records;     // guarded by g_mutex

// Value callback of the recording sink: for id 1012 the argument is an address and the 64-bit time
// it points to is stored; for every other id the integer argument itself is stored. It answers 1
// each time.
int recordValue(int32_t id, int32_t, intptr_t value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_values.push_back({id, id == 1012 ? *reinterpret_cast<const int64_t*>(value) : static_cast<int64_t>(value)});
    return 1;
}

// Event callback: keeps only events of type 0 on channel 6 with id 0 and exactly 16 bytes, copying
// those bytes so they outlive the call; any other event is dropped but still answered with 1.
int recordEvent(int32_t type, int32_t channel, int32_t id, int32_t size, const void* data, intptr_t, intptr_t,
                intptr_t, intptr_t)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (type == 0 && channel == 6 && id == 0 && size == 16) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        g_records.emplace_back(bytes, bytes + size);
    }
    return 1;
}

// SetUp installs this sink with mhGps_setSink, so every value and record the reader publishes
// lands in the globals above.
const GpsReaderSink kRecorder{recordValue, recordEvent};

// A sentence with its checksum, as a receiver sends it.
std::string sentence(const std::string& body)
{
    uint8_t sum = 0;
    for (char c : body)
        sum ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Reads four bytes of a record as a big-endian unsigned value, the order the latitude and
// longitude checks below expect.
uint32_t be32(const std::vector<uint8_t>& r, size_t at)
{
    return uint32_t(r[at]) << 24 | uint32_t(r[at + 1]) << 16 | uint32_t(r[at + 2]) << 8 | r[at + 3];
}

class GpsReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals are static and outlive each test, so they are emptied before the sink is
        // installed.
        clear();
        mhGps_setSink(&kRecorder);
    }
    void TearDown() override
    {
        // Powering receiver 0 off stops any reader thread before the sink goes away; default
        // timing and no locator are put back so the next test starts without either.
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
    static void feed(const std::string& line) { mhGps_handleLine(line.c_str(), line.size()); }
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
    template <typename Condition>
    static bool waitFor(Condition condition)
    {
        // Polls once a millisecond for up to 5000 tries, about five seconds, and returns the
        // condition's final value so the caller can assert on it.
        for (int i = 0; i < 5000 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    }
};

TEST_F(GpsReader, RmcFixGivesTheRecordInIntegerArithmetic)
{
    feed(sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"));
    const auto got = records();
    ASSERT_EQ(got.size(), 1u);
    // 4807.500 is degrees and minutes: 48 + 7.5 / 60 = 48.125, kept as 481250000 in units of 1e-7
    // degree; 01130.000 gives 11.5 and 115000000; course 084.5 becomes 845 tenths.
    EXPECT_EQ(be32(got[0], 0), 481250000u);
    EXPECT_EQ(be32(got[0], 4), 115000000u);
    EXPECT_EQ((got[0][8] << 8) | got[0][9], 845);
    EXPECT_EQ(got[0][10], 40);
    EXPECT_EQ(std::vector<uint8_t>(got[0].begin() + 13, got[0].end()), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(valuesOf(1012), (std::vector<int64_t>{3920186119}));   // 2094-03-23 12:35:19 UTC (year + 2000)
}

TEST_F(GpsReader, SouthWestAndTheRealSentenceChecksum)
{
    // A classic receiver sentence with its own checksum (6A).
    feed("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    feed(sentence("GPRMC,000001,A,3351.000,S,15112.000,W,0.0,359.9,010120,,"));
    const auto got = records();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(be32(got[0], 0), 481173000u);             // 48 + 7.038 / 60
    // South and West set the top bit over the magnitude: 3351.000 is 33 + 51 / 60 = 33.85, so
    // 338500000; 15112.000 is 151.2, so 1512000000; course 359.9 becomes 3599.
    EXPECT_EQ(be32(got[1], 0), 0x80000000u | 338500000u);
    EXPECT_EQ(be32(got[1], 4), 0x80000000u | 1512000000u);
    EXPECT_EQ((got[1][8] << 8) | got[1][9], 3599);
}

TEST_F(GpsReader, InvalidLinesChangeNothing)
{
    const std::string good = sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W");
    std::string badSum = good;
    // Replaces the last checksum digit, the character just before CR LF, with a different digit so
    // the sum no longer matches.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    // Each line fails one check: status V instead of A, a wrong sum, no '*' part, a latitude that
    // is not a number, and a body cut short; none may publish a record or a time.
    const std::string cases[] = {
        sentence("GPRMC,123519,V,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"),   // status V
        badSum,
        "$GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W\r\n",        // no checksum
        sentence("GPRMC,123519,A,48x7.500,N,01130.000,E,022.5,084.5,230394,003.1,W"),   // not a number
        sentence("GPRMC,12"),
    };
    for (const std::string& line : cases)
        feed(line);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(valuesOf(1012).empty());
}

TEST_F(GpsReader, GgaSatellitesAndAltitude)
{
    // GGA publishes its satellite count, 08 here, as id 1010 at once but makes no record; its
    // altitude waits for the next RMC.
    feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    EXPECT_EQ(valuesOf(1010), (std::vector<int64_t>{8}));
    feed(sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"));
    feed(sentence("GPGGA,123520,4807.038,N,01131.000,E,1,05,0.9,-12.5,M,46.9,M,,"));
    feed(sentence("GPRMC,123520,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W"));
    const auto got = records();
    ASSERT_EQ(got.size(), 2u);
    // The altitude goes into bytes 11-12 as whole metres, 545.4 giving 545; the second GGA's
    // negative -12.5 gives 0.
    EXPECT_EQ((got[0][11] << 8) | got[0][12], 545);
    EXPECT_EQ((got[1][11] << 8) | got[1][12], 0);
    EXPECT_EQ(valuesOf(1010), (std::vector<int64_t>{8, 5}));
}

TEST_F(GpsReader, ReaderOnAPseudoTerminalAndCleanStop)
{
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);   // the reader opens the port itself
    const std::string path = name;
    // The locator answers only the GPS port value, with the pseudo-terminal's name, so the reader
    // opens that terminal and nothing else.
    mpSerial_setLocator([path](const std::string& value) { return value == kGpsPortValue ? path : std::string(); });
    // No warm-up and a 5 ms search keep the test quick; the 5 s read time-out outlasts the waits
    // below, so stopping relies on power-off waking the read wait.
    GpsReaderTiming timing;
    timing.warmupMs = 0;
    timing.searchMs = 5;
    timing.readTimeoutMs = 5000;
    mhGps_setTiming(timing);
    ASSERT_EQ(mhGps_power(0, 1), 1);
    EXPECT_EQ(mhGps_power(0, 1), 1);   // one reader only
    // Waits until the reader has published id 1031, the connected flag, before writing to the
    // master side.
    ASSERT_TRUE(waitFor([] { return !valuesOf(1031).empty(); }));
    // A full GGA and RMC, then the first 20 characters of another RMC with no line end, so the
    // reader still holds a partial line when it is powered off.
    const std::string lines = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n" +
                              sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W") +
                              sentence("GPRMC,123519,A,4807.500,N,01130.000,E,022.5,084.5,230394,003.1,W").substr(0, 20);
    ASSERT_EQ(::write(master, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ASSERT_TRUE(waitFor([] { return !records().empty(); }));
    EXPECT_EQ(be32(records()[0], 0), 481250000u);
    EXPECT_EQ(valuesOf(1010).back(), 8);
    // Power-off wakes the reader from its wait and joins it.
    EXPECT_EQ(mhGps_power(0, 0), 1);
    EXPECT_FALSE(mhGps_running());
    EXPECT_EQ(valuesOf(1031).back(), 0);   // no longer connected
    ::close(master);
}

TEST_F(GpsReader, LostPortClearsConnectedAndPowerOffInterruptsTheWarmUp)
{
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    const std::string path = name;
    mpSerial_setLocator([path](const std::string& value) { return value == kGpsPortValue ? path : std::string(); });
    GpsReaderTiming timing;
    timing.warmupMs = 0;
    timing.searchMs = 5;
    timing.readTimeoutMs = 5000;
    mhGps_setTiming(timing);
    ASSERT_EQ(mhGps_power(0, 1), 1);
    ASSERT_TRUE(waitFor([] { return !valuesOf(1031).empty(); }));
    ::close(master);   // the receiver goes away
    // Closing the master makes reads on the port fail, and the reader then publishes 1031 as 0.
    ASSERT_TRUE(waitFor([] {
        const auto connected = valuesOf(1031);
        return !connected.empty() && connected.back() == 0;
    }));
    EXPECT_EQ(mhGps_power(0, 0), 1);

    // A reader in its (long) warm-up stops at once.
    timing.warmupMs = 600000;
    mhGps_setTiming(timing);
    ASSERT_EQ(mhGps_power(0, 1), 1);
    EXPECT_EQ(mhGps_power(0, 0), 1);
    EXPECT_FALSE(mhGps_running());
    EXPECT_EQ(mhGps_power(1, 1), 0);   // receiver 0 only
}

// A locator answer of /dev/ttyACM0 is refused and opening that path fails; with no locator the
// device comes from kGpsDeviceEnv, and only the first GPS port value resolves.
TEST(GpsPortLocator, TheLteModemIsNeverUsed)
{
    mpSerial_setLocator([](const std::string&) { return std::string("/dev/ttyACM0"); });
    char buffer[65];
    EXPECT_EQ(mpSerial_lookupRegistry(kGpsPortValue, buffer, sizeof buffer), 0);
    mpSerial_setLocator(nullptr);
    EXPECT_EQ(mpSerial_open("/dev/ttyACM0", 9600, 0, 8, 0, 0), 0);
    // Without a configured device there is no port.
    ::unsetenv(kGpsDeviceEnv);
    EXPECT_EQ(mpSerial_lookupRegistry(kGpsPortValue, buffer, sizeof buffer), 0);
    ::setenv(kGpsDeviceEnv, "/dev/ttyUSB7", 1);
    ASSERT_EQ(mpSerial_lookupRegistry(kGpsPortValue, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/dev/ttyUSB7");
    EXPECT_EQ(mpSerial_lookupRegistry(kGpsPortValueSecond, buffer, sizeof buffer), 0);
    ::unsetenv(kGpsDeviceEnv);
}

}  // namespace
