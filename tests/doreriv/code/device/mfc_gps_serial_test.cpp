// The framework's GPS interface (sentence parsers, power through the port
// layer) and serial module (handles per process, open, receive, close) and
// the named devices.

#include "doreriv/code/device/mfcgps.h"
#include "doreriv/code/device/mfcserial.h"
#include "doreriv/code/device/mpgps.h"
#include "doreriv/code/source/mfckernel.h"
#include "kelp_fixture.h"
#include "support/pseudo_terminal.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

std::string checksummed(const std::string& body)
{
    uint8_t sum = 0;
    for (char c : body)
        sum ^= static_cast<uint8_t>(c);
    // Room for "*", two digits and the terminating NUL.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// True when any captured log line contains the text anywhere, not only as the whole line.
bool logged(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

using MfcGps = KelpTest;

TEST_F(MfcGps, SentenceParsers)
{
    MD_GPS_DATA data{};
    ASSERT_EQ(
        mfcGps_parseSentence(checksummed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W").c_str(),
                             GPS_CODE_RMC, &data),
        1);
    // 123519 is read as hh mm ss, so the hour is 12 and the second is 19.
    EXPECT_EQ(data.nHour, 12u);
    EXPECT_EQ(data.nSecond, 19u);
    EXPECT_EQ(data.nLatitude, (48u << 24) | (7u << 16) | (2u << 8) | 28u);  // 7.038' = 7' 2.28"
    EXPECT_EQ(data.bNorth, 1u);
    // Speed and course are kept in hundredths: 022.4 becomes 2240, and 084.4 becomes 8440.
    EXPECT_EQ(data.nSpeed, 2240u);
    EXPECT_EQ(data.nCourse, 8440u);
    // The two-digit year 94 of 230394 is stored as 2094.
    EXPECT_EQ(data.nYear, 2094u);
    EXPECT_EQ(data.nMonth, 3u);
    // A warning status in its field refuses the sentence wherever it stands.
    EXPECT_EQ(mfcGps_parseSentence(checksummed("GPRMC,123519.50,V,4807.038,N,01131.000,E,,,230394,,").c_str(),
                                   GPS_CODE_RMC, &data),
              0);
    // The checksum is checked.
    EXPECT_EQ(mfcGps_parseSentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*00", GPS_CODE_RMC,
                                   &data),
              0);

    MD_GPS_DATA gsv{};
    // Message 3 of 3 with 9 satellites in view. Its one satellite fills slot 8, so each message
    // covers four slots starting at (message - 1) * 4.
    ASSERT_EQ(mfcGps_parseSentence(checksummed("GPGSV,3,3,09,32,40,211,42").c_str(), GPS_CODE_GSV3, &gsv), 1);
    EXPECT_EQ(gsv.nSatellitesInView, 9u);
    // Slot columns 0, 2 and 3 hold the number 32, the azimuth 211 and the signal 42; column 1 is
    // not checked here.
    EXPECT_EQ(gsv.aSatellites[8][0], 32u);
    EXPECT_EQ(gsv.aSatellites[8][2], 211u);
    EXPECT_EQ(gsv.aSatellites[8][3], 42u);
    EXPECT_EQ(gsv.aSatellites[9][0], 0u);
    // The code GSV3 accepts only message number 3, so the same satellites sent as message 2 are
    // refused.
    EXPECT_EQ(mfcGps_parseSentence(checksummed("GPGSV,3,2,09,32,40,211,42").c_str(), GPS_CODE_GSV3, &gsv), 0);

    MD_GPS_DATA gga{};
    // Fix quality 0 (no fix) refuses a GGA sentence even with a correct checksum.
    EXPECT_EQ(mfcGps_parseSentence(checksummed("GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,").c_str(),
                                   GPS_CODE_GGA, &gga),
              0);
    ASSERT_EQ(
        mfcGps_parseSentence("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", GPS_CODE_GGA, &gga),
        1);
    EXPECT_EQ(gga.nSatellitesUsed, 8u);
    // HDOP 0.9 and altitude 545.4 are scaled by 100, giving 90 and 54540.
    EXPECT_EQ(gga.nHdop, 90u);
    EXPECT_EQ(gga.nAltitude, 54540u);
    EXPECT_EQ(gga.bEast, 1u);

    MD_GPS_DATA vtg{};
    ASSERT_EQ(mfcGps_parseSentence("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48", GPS_CODE_VTG, &vtg), 1);
    EXPECT_EQ(vtg.nCourse, 5470u);
    // The speed comes from the knots field 005.5, not from the km/h field 010.2.
    EXPECT_EQ(vtg.nSpeed, 550u);
}

// Sentences with a correct checksum but missing fields, or an impossible
// date, are refused: the checksum digits are never read as data.
TEST_F(MfcGps, TruncatedSentencesAndImpossibleDatesAreRefused)
{
    EXPECT_EQ(checksummed("GPRMC,123519,A"), "$GPRMC,123519,A*07");
    struct Case {
        std::string line;
        int32_t code;
        int result;
    };
    const Case cases[] = {
        {checksummed("GPRMC,123519,A"), GPS_CODE_RMC, 0},
        {checksummed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4"), GPS_CODE_RMC, 0},                 // no date
        {checksummed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,310294,003.1,W"), GPS_CODE_RMC, 0},  // 31 Feb
        {checksummed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,300494,003.1,W"), GPS_CODE_RMC, 1},
        {checksummed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,290296,003.1,W"), GPS_CODE_RMC, 1},  // leap
        {checksummed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,291394,003.1,W"), GPS_CODE_RMC, 0},  // month 13
        {checksummed("GPGGA,123519,4807.038,N"), GPS_CODE_GGA, 0},
        {checksummed("GPGLL,4807.038,N"), GPS_CODE_GLL, 0},
        {checksummed("GPVTG,054.7,T"), GPS_CODE_VTG, 0},
        {checksummed("GPGSV,3"), GPS_CODE_GSV1, 0},
    };
    for (const Case& c : cases) {
        MD_GPS_DATA data{};
        EXPECT_EQ(mfcGps_parseSentence(c.line.c_str(), c.code, &data), c.result) << c.line;
        if (c.result == 0) {
            // A refused sentence leaves no latitude behind, even when the latitude field was
            // present before the missing part.
            EXPECT_EQ(data.nLatitude, 0u) << c.line;
        }
    }
}

TEST_F(MfcGps, PowerUpdateAndErrors)
{
    // One GPS unit exists, so ID 1 is out of range and power returns 0 with a log line.
    ASSERT_EQ(mfcGps_getCount(), 1);
    EXPECT_EQ(mfcGps_power(1, 1), 0);
    EXPECT_TRUE(logged(log(), "nGpsID is out of range"));
    GpsReaderTiming timing;
    timing.warmupMs = 600000;  // the reader waits; power-off must end it at once
    mhGps_setTiming(timing);
    EXPECT_EQ(mfcGps_power(0, 1), 1);
    EXPECT_EQ(mfcGps_getPower(0), 1);
    // mhGps_running reports the reader started by power-on; it must stop before mfcGps_power(0, 0)
    // returns.
    EXPECT_TRUE(mhGps_running());
    EXPECT_EQ(mfcGps_power(0, 0), 1);
    EXPECT_FALSE(mhGps_running());
    EXPECT_EQ(mfcGps_getPower(0), 0);
    // Default timing is restored so later tests do not inherit the long warm-up.
    mhGps_setTiming(GpsReaderTiming{});
    // This platform's port layer has no sentences of its own.
    EXPECT_EQ(mfcGps_update(0, GPS_CODE_RMC), 0);
    EXPECT_TRUE(logged(log(), "Could not read GPS data"));
    char buffer[16];
    EXPECT_EQ(mfcGps_readRaw(0, GPS_CODE_RMC, nullptr, 16), 0);
    EXPECT_TRUE(logged(log(), "rBuf is null"));
    // With a valid buffer the read still gives 0, because no sentence source is set yet.
    EXPECT_EQ(mfcGps_readRaw(0, GPS_CODE_RMC, buffer, sizeof buffer), 0);
    // Every request, whatever the unit and code, gets the same valid GGA sentence.
    mpGps_setSentenceSource([](int32_t, int32_t) {
        return std::string("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
    });
    EXPECT_EQ(mfcGps_update(0, 9), 0);
    EXPECT_TRUE(logged(log(), "enGpsCode is invalid"));
    ASSERT_EQ(mfcGps_update(0, GPS_CODE_GGA), 1);
    // A GGA sentence carries no satellite slots, so the satellite list stays zero.
    EXPECT_EQ(mfcGps_getSatellites(0)[0], 0u);
    // Word (52 - 8) / 4 = 11 of the returned data holds the satellites used, 8 in the GGA above.
    EXPECT_EQ(mfcGps_getData(0)[(52 - 8) / 4], 8u);  // satellites used, offset 52
    EXPECT_EQ(mfcGps_getData(3), nullptr);
    // Clearing the source keeps this canned sentence out of later tests.
    mpGps_setSentenceSource(nullptr);
}

// Serial calls need a framework process: they run inside the boot
// application's start event.
class MfcSerial : public KelpTest {
protected:
    void inProcess(std::function<void()> body)
    {
        // The hook sits on the application with ID -1. The body runs only on the start event, and
        // returning 1 answers every event.
        hooks().apps[-1] = [body](int32_t event, intptr_t, intptr_t) {
            if (event == MD_EVENT_START)
                body();
            return 1;
        };
        // The test reads the lambda's results after this call, so they come from the start event
        // that ran during boot.
        mfcKernel_boot();
    }
};

TEST_F(MfcSerial, OpenReceiveCloseAndHandles)
{
    zav::test::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    // The test takes over the master end: it writes input into it, reads back what was sent, and
    // closes it at the end.
    const int master = terminal.release();
    std::u16string path;
    // Widens each byte to char16_t, which keeps the path unchanged only while it is ASCII.
    for (const char* p = terminal.slavePath().c_str(); *p; ++p)
        path += static_cast<char16_t>(*p);
    MD_HANDLE handle = 0;
    // The starting values differ from every expected result, so a body that never ran fails each
    // check.
    int32_t received = -2, receivedAgain = -2;
    int closed = -1, closedTwice = -1;
    int32_t sent = -2;
    MD_HANDLE missing = 1;
    char buffer[16] = {};
    inProcess([&] {
        const MD_SERIAL_PARAM absent{u"/dev/zav-no-such-port", 9600, 0, 8, 0, 0};
        missing = mfcSerial_open(&absent);
        const MD_SERIAL_PARAM param{path.c_str(), 9600, 2, 7, 2, 0};
        handle = mfcSerial_open(&param);
        // Inside the lambda, ASSERT_EQ returns only from the lambda, not from the test.
        ASSERT_EQ(::write(master, "hello", 5), 5);
        received = mfcSerial_receive(handle, buffer, sizeof buffer);
        receivedAgain = mfcSerial_receive(handle, buffer + 5, sizeof buffer - 5);  // nothing: 0 after the time-out
        sent = mfcSerial_send(handle, "ok", 2);
        closed = mfcSerial_close(handle);
        // Closing a handle that is already closed returns 0 and logs "Invalid serial handle".
        closedTwice = mfcSerial_close(handle);
    });
    EXPECT_EQ(missing, 0u);
    EXPECT_TRUE(logged(log(), "Invalid hSerial handle value"));
    EXPECT_TRUE(logged(log(), "Could not open serial device"));
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(received, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(receivedAgain, 0);
    EXPECT_EQ(sent, 2);
    char echoed[2] = {};
    EXPECT_EQ(::read(master, echoed, 2), 2);
    EXPECT_EQ(std::string(echoed, 2), "ok");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(closedTwice, 0);
    EXPECT_TRUE(logged(log(), "Invalid serial handle"));
    ::close(master);
}

TEST_F(MfcSerial, NamedDevices)
{
    EXPECT_EQ(mfcDevice_isAvailable(u"dev/compass"), 1);
    // Device names are matched case-sensitively, and "dev/gps" is not one of the named devices.
    EXPECT_EQ(mfcDevice_isAvailable(u"dev/Compass"), 0);
    EXPECT_EQ(mfcDevice_isAvailable(u"dev/gps"), 0);
    EXPECT_EQ(mfcDevice_open(u"dev/compass", 0, 0, nullptr), 0);
    // Close gives 1 for handle 1 and 0 for handle 2.
    EXPECT_EQ(mfcDevice_close(1, nullptr), 1);
    EXPECT_EQ(mfcDevice_close(2, nullptr), 0);
    int32_t error = 0;
    // With an error pointer the operation returns -1; operation 9 without one returns 0.
    EXPECT_EQ(mfcDevice_operation(4, 1, 0, 0, 0, &error), -1);
    EXPECT_EQ(mfcDevice_operation(9, 1, 0, 0, 0, nullptr), 0);
}

}  // namespace
