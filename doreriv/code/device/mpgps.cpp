/*
 * Runs a background thread that reads NMEA sentences from a serial GPS receiver, checks and parses
 * them, and reports the satellite count, UTC time, connection state and a packed position record
 * through a replaceable sink. mhGps_power_on starts the thread with an eventfd that
 * mhGps_power_off writes to after clearing g_run, so both waits in the reader wake early and the
 * thread can be joined. The reader opens the port named in the registry, splits its bytes into
 * lines and passes each to mhGps_handleLine; a GGA line stores the altitude that later RMC records
 * carry. Sink, timing and sentence source are copied out under g_configMutex, so callbacks run
 * without that lock held.
 */
#include "doreriv/code/device/mpgps.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/device/mpserial.h"
#include "doreriv/code/source/mfckernel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// System values the reader sets (ids owned by the engine).
constexpr int32_t kSysGpsSatellites = 1010;
constexpr int32_t kSysGpsTime = 1012;
constexpr int32_t kSysGpsConnected = 1031;
constexpr uint32_t kLevelError = 0x80000000u;
constexpr uint32_t kLevelMessage = 0x20000000u;
// Serves as the thread's start message and in its buffer-full error text.
constexpr const char kThreadName[] = "mhCan_readGpsThread";

std::mutex g_configMutex;
// Starts as the engine's store and event functions; mhGps_setSink with null restores them.
GpsReaderSink g_sink{mhSys_setValue, mhCan_updateEvent};  // guarded by g_configMutex
GpsReaderTiming g_timing;                                 // guarded by g_configMutex
// While null, mpGps_readSentence reports nothing.
GpsSentenceSource g_sentenceSource = nullptr;             // guarded by g_configMutex

// Parse results; the reader thread only.
int g_altitude = 0;

std::mutex g_powerMutex;
// Stays open from power-on to power-off; the reader receives the value as an argument, so it is
// closed only after the join.
int g_wakeFd = -1;  // guarded by g_powerMutex; read by the reader while it runs
// Cleared before the eventfd write, so a woken reader sees it and leaves.
std::atomic<bool> g_run{false};

// The reader thread. A process that ends without powering the receiver off
// still stops and joins it (declared after everything the reader uses, so it
// goes first).
struct ReaderThread {
    std::thread thread;
    ~ReaderThread()
    {
        // Nothing to stop when the receiver was never powered on or was already powered off.
        if (!thread.joinable())
            return;
        g_run.store(false);
        const uint64_t one = 1;
        ssize_t ignored = ::write(g_wakeFd, &one, sizeof one);
        (void)ignored;
        thread.join();
    }
};
ReaderThread g_reader;  // guarded by g_powerMutex

// Returns a copy taken under the lock, so callbacks run without g_configMutex and a concurrent
// mhGps_setSink takes effect at the next call.
GpsReaderSink sink()
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    return g_sink;
}

GpsReaderTiming timing()
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    return g_timing;
}

void log(uint32_t level, const char* text)
{
    mhSys_printLog(level, "GPS", text, nullptr, nullptr, 0);
}

// Waits ms or until power-off; false when the reader must end.
bool sleepFor(int wakeFd, int ms)
{
    pollfd wake{wakeFd, POLLIN, 0};
    // The eventfd turns readable on power-off and poll returns early; an interrupted poll is
    // retried, while a time-out or a wake ends the wait.
    while (g_run.load()) {
        const int ready = ::poll(&wake, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        break;
    }
    // The run flag is the result, so a timed-out wait returns true and a power-off false.
    return g_run.load();
}

// The comma-separated fields of a line (without checksum and line end).
std::vector<std::string> fields(const char* line, size_t maxFields)
{
    // Keeps at most 15 characters per field and pads with empty strings up to maxFields, so
    // callers may index any field below maxFields. Example: "$GPRMC,1,A" with 13 gives "$GPRMC",
    // "1", "A" and ten empty fields.
    std::vector<std::string> out;
    std::string current;
    for (const char* p = line; *p && *p != '*' && *p != '\r' && *p != '\n'; ++p) {
        if (*p == ',') {
            out.push_back(current);
            current.clear();
            if (out.size() == maxFields)
                return out;
        } else if (current.size() < 15) {
            current += *p;
        }
    }
    out.push_back(current);
    while (out.size() < maxFields)
        out.emplace_back();
    return out;
}

// A decimal number "123.4567" as an integer of its digits and the count of
// fraction digits (at most 9 are kept); false for anything else.
bool decimal(const std::string& text, int64_t* digits, int* scale)
{
    if (text.empty())
        return false;
    // Signs, exponents and a second point are rejected; fraction digits after the ninth are
    // checked but dropped. Example: "4807.038" gives digits 4807038, scale 3.
    int64_t value = 0;
    int fraction = -1;
    for (char c : text) {
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        if (fraction >= 9)
            continue;
        // At most 12 kept digits are accepted, which keeps value far inside int64_t.
        if (value > 99999999999LL)
            return false;
        value = value * 10 + (c - '0');
        if (fraction >= 0)
            ++fraction;
    }
    *digits = value;
    *scale = fraction < 0 ? 0 : fraction;
    return true;
}

int64_t power10(int n)
{
    int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// "dddmm.mmmm" to degrees x 1e7, truncated.
bool angle(const std::string& text, uint32_t* out)
{
    int64_t digits;
    int scale;
    if (!decimal(text, &digits, &scale))
        return false;
    // Example: "4807.038" gives unit 1000, whole 4807, 48 degrees and minutesScaled 7038, so 48 *
    // 1e7 + 7038 * 1e7 / 60000 = 481173000.
    const int64_t unit = power10(scale);
    const int64_t whole = digits / unit;
    const int64_t degrees = whole / 100;
    const int64_t minutesScaled = (whole % 100) * unit + digits % unit;  // minutes x unit
    const int64_t value = degrees * 10000000 + minutesScaled * 10000000 / (60 * unit);
    // Bit 31 is needed for the hemisphere in mhGps_buildRecord, so larger values are refused.
    if (value > 0x7FFFFFFF)
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// text x numerator / denominator, truncated.
bool scaled(const std::string& text, int64_t numerator, int64_t denominator, uint32_t* out)
{
    int64_t digits;
    int scale;
    if (!decimal(text, &digits, &scale))
        return false;
    *out = static_cast<uint32_t>(digits * numerator / (denominator * power10(scale)));
    return true;
}

bool twoDigits(const std::string& text, size_t at, int* out)
{
    // False when the text is too short or either character is not a digit; e.g. "123519" at 2
    // gives 35.
    if (text.size() < at + 2 || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return false;
    *out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads up to line[6], which the length check of 7 in mhGps_handleLine makes available.
bool sentenceIs(const char* line, const char* kind)
{
    // $GP (GPS) and $GN (combined systems) talkers.
    return line[0] == '$' && line[1] == 'G' && (line[2] == 'P' || line[2] == 'N') &&
           std::strncmp(line + 3, kind, 3) == 0 && line[6] == ',';
}

// Most significant byte first.
void putBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

intptr_t openPort()
{
    char path[65];
    // Tries the first registry value, then the second; 0 means no port name was found.
    if (!mpSerial_lookupRegistry(kGpsPortValue, path, sizeof path) &&
        !mpSerial_lookupRegistry(kGpsPortValueSecond, path, sizeof path))
        return 0;
    // Opens at 9600 baud; a 0 result counts as no port and the reader keeps searching.
    return mpSerial_open(path, 9600, 0, 8, 0, 0);
}

void readerThread(int wakeFd)
{
    log(kLevelMessage, kThreadName);
    // A power-off during the warm-up wait ends the thread before any port is opened.
    if (!sleepFor(wakeFd, timing().warmupMs))
        return;
    intptr_t port = 0;
    char line[kGpsLineBytes];
    size_t used = 0;
    // Each run starts with altitude 0 until a GGA line sets it.
    g_altitude = 0;
    while (g_run.load()) {
        if (!port) {
            // While disconnected the satellite count reads 0, and every open attempt follows a
            // search wait.
            sink().setValue(kSysGpsSatellites, 0, 0);
            if (!sleepFor(wakeFd, timing().searchMs))
                break;
            port = openPort();
            if (!port)
                continue;
            used = 0;
        }
        sink().setValue(kSysGpsConnected, 0, 1);
        // Wait for the port or the power-off, then take what is there.
        pollfd waits[2] = {{static_cast<int>(port - 1), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // The port handle minus one is polled as the file descriptor together with the eventfd, so
        // power-off interrupts the wait.
        const int ready = ::poll(waits, 2, timing().readTimeoutMs);
        if (!g_run.load())
            break;
        char chunk[64];
        int n = 0;
        // Hang-up and error also lead to a read, whose 0 or error result then drops the port.
        if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
            n = static_cast<int>(::read(static_cast<int>(port - 1), chunk, sizeof chunk));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // No byte within the time-out, or the device went away.
            mpSerial_close(port);
            port = 0;
            sink().setValue(kSysGpsConnected, 0, 0);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            // When the buffer fills without a newline, an error is logged and the partial line is
            // handed on as it is before collection restarts.
            if (used == sizeof line - 1) {
                char text[96];
                std::snprintf(text, sizeof text, "Error: %s(%d) Not enough memory", kThreadName, 352);
                log(kLevelError, text);
                line[used] = 0;
                mhGps_handleLine(line, used);
                used = 0;
            }
            line[used++] = chunk[i];
            // A line ends at and includes its '\n'; mhGps_checksumOk strips the line end.
            if (chunk[i] == '\n') {
                line[used] = 0;
                mhGps_handleLine(line, used);
                used = 0;
            }
        }
    }
    // Leaving with an open port closes it and reports the receiver disconnected.
    if (port) {
        mpSerial_close(port);
        sink().setValue(kSysGpsConnected, 0, 0);
    }
}

}  // namespace

bool mhGps_checksumOk(const char* line, size_t length)
{
    // Trailing CR and LF are ignored; the text must start with '$' and end in '*' and two hex
    // digits, and the XOR covers every byte between them. Example: "$A*41" sums 'A' = 0x41 and
    // passes.
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        --length;
    if (length < 4 || line[0] != '$' || line[length - 3] != '*')
        return false;
    uint8_t sum = 0;
    for (size_t i = 1; i < length - 3; ++i)
        sum ^= static_cast<uint8_t>(line[i]);
    const int high = hexDigit(line[length - 2]);
    const int low = hexDigit(line[length - 1]);
    return high >= 0 && low >= 0 && sum == ((high << 4) | low);
}

bool mhGps_parseGga(const char* line, int* satellites, int* altitude)
{
    // GGA field 7 is the satellite count and field 9 the altitude; both outputs are zeroed first,
    // so a rejected line still clears the altitude.
    const std::vector<std::string> f = fields(line, 15);
    *satellites = 0;
    *altitude = 0;
    int64_t digits;
    int scale;
    if (decimal(f[7], &digits, &scale)) {
        // A fractional count is truncated, e.g. "08.5" gives 8.
        const int64_t count = digits / power10(scale);
        if (count < 0 || count > kGpsMaxSatellites)
            return false;  // not a satellite count: the value is left alone
        *satellites = static_cast<int>(count);
    } else if (!f[7].empty()) {
        return false;
    }
    const std::string& height = f[9];
    // A negative or unparsable altitude stays 0 and a fraction is cut, e.g. "545.4" gives 545.
    if (!height.empty() && height[0] != '-' && decimal(height, &digits, &scale))
        *altitude = static_cast<int>(digits / power10(scale));
    return true;
}

bool mhGps_parseRmc(const char* line, GpsFix* fix)
{
    *fix = GpsFix{};
    // Field 2 must be "A"; fields 3 to 6 give latitude, its hemisphere, longitude and its
    // hemisphere. Any latitude letter other than N or n, an empty one included, counts as south.
    const std::vector<std::string> f = fields(line, 13);
    if (f[2] != "A")
        return false;
    if (!angle(f[3], &fix->latitude) || !angle(f[5], &fix->longitude))
        return false;
    fix->south = !(f[4] == "N" || f[4] == "n");
    fix->west = f[6] == "W" || f[6] == "w";
    // Speed and course are optional: an empty field stays 0, a malformed one rejects the line.
    if (!f[7].empty() && !scaled(f[7], 18, 10, &fix->speed))
        return false;
    if (!f[8].empty() && !scaled(f[8], 10, 1, &fix->course))
        return false;
    int hour, minute, second, day, month, year;
    // Time (field 1, hhmmss) and date (field 9, ddmmyy, years 2000-2099) are used only when every
    // check passes, second 60 included; otherwise the time keeps its default and the position is
    // still returned.
    if (twoDigits(f[1], 0, &hour) && twoDigits(f[1], 2, &minute) && twoDigits(f[1], 4, &second) &&
        twoDigits(f[9], 0, &day) && twoDigits(f[9], 2, &month) && twoDigits(f[9], 4, &year) && month >= 1 &&
        month <= 12 && day >= 1 && day <= mfcKernel_getDaysInMonth(2000 + year, month) && hour < 24 && minute < 60 &&
        second < 61) {
        std::tm broken{};
        broken.tm_year = 2000 + year - 1900;
        broken.tm_mon = month - 1;
        broken.tm_mday = day;
        broken.tm_hour = hour;
        broken.tm_min = minute;
        broken.tm_sec = second;
        // timegm reads the broken-down fields as UTC.
        fix->time = static_cast<int64_t>(::timegm(&broken));
    }
    return true;
}

void mhGps_buildRecord(const GpsFix& fix, int altitude, uint8_t record[kGpsRecordBytes])
{
    // Layout: bytes 0-3 latitude and 4-7 longitude big-endian with the hemisphere in bit 31, bytes
    // 8-9 the low 12 bits of course, byte 10 the low byte of speed, bytes 11-12 the altitude's low
    // 16 bits, the rest zero.
    std::memset(record, 0, kGpsRecordBytes);
    putBe32(record, (fix.latitude & 0x7FFFFFFFu) | (fix.south ? 0x80000000u : 0));
    putBe32(record + 4, (fix.longitude & 0x7FFFFFFFu) | (fix.west ? 0x80000000u : 0));
    const uint32_t course = fix.course & 0xFFF;
    record[8] = static_cast<uint8_t>(course >> 8);
    record[9] = static_cast<uint8_t>(course);
    record[10] = static_cast<uint8_t>(fix.speed);
    // Zero or negative altitude is written as 0.
    const uint32_t height = altitude > 0 ? static_cast<uint32_t>(altitude) & 0xFFFF : 0;
    record[11] = static_cast<uint8_t>(height >> 8);
    record[12] = static_cast<uint8_t>(height);
}

void mhGps_handleLine(const char* line, size_t length)
{
    // Seven bytes is the shortest line sentenceIs can read.
    if (!line || length < 7 || !mhGps_checksumOk(line, length))
        return;
    const GpsReaderSink out = sink();
    if (sentenceIs(line, "GGA")) {
        int satellites = 0;
        // g_altitude is written even when the line is rejected, so the next RMC record then
        // carries 0.
        if (mhGps_parseGga(line, &satellites, &g_altitude))
            out.setValue(kSysGpsSatellites, 0, satellites);
        return;
    }
    if (!sentenceIs(line, "RMC"))
        return;
    GpsFix fix;
    if (!mhGps_parseRmc(line, &fix))
        return;
    if (fix.time >= 0) {
        // The store copies the eight bytes during the call.
        const int64_t time = fix.time;
        out.setValue(kSysGpsTime, 0, reinterpret_cast<intptr_t>(&time));
    }
    uint8_t record[kGpsRecordBytes];
    mhGps_buildRecord(fix, g_altitude, record);
    // The record goes out for every accepted RMC line, with or without a time.
    out.updateEvent(0, kGpsEventChannel, 0, kGpsRecordBytes, record, 0, 0, 0, 0);
}

int mhGps_power(int index, int on)
{
    // Only receiver 0 exists; any on value other than 1 powers off.
    if (index != 0)
        return 0;
    return on == 1 ? mhGps_power_on() : mhGps_power_off();
}

int mhGps_power_on()
{
    std::lock_guard<std::mutex> lock(g_powerMutex);
    // A second power-on while running succeeds without starting another thread.
    if (g_reader.thread.joinable())
        return 1;
    // This eventfd is the reader's wake signal for power-off.
    g_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (g_wakeFd < 0) {
        log(kLevelError, "pthread_create mhGps_power_on(502)");
        return 0;
    }
    g_run.store(true);
    // std::thread throws std::system_error when the thread cannot start; flag and descriptor are
    // undone, so a later power-on can retry.
    try {
        g_reader.thread = std::thread(readerThread, g_wakeFd);
    } catch (const std::system_error&) {
        g_run.store(false);
        ::close(g_wakeFd);
        g_wakeFd = -1;
        log(kLevelError, "pthread_create mhGps_power_on(502)");
        return 0;
    }
    return 1;
}

int mhGps_power_off()
{
    std::lock_guard<std::mutex> lock(g_powerMutex);
    if (!g_reader.thread.joinable())
        return 1;
    // The flag is cleared before the wake write so the woken reader leaves its loop; the
    // descriptor is closed only after the join because the reader polls it.
    g_run.store(false);
    const uint64_t one = 1;
    ssize_t ignored = ::write(g_wakeFd, &one, sizeof one);
    (void)ignored;
    g_reader.thread.join();
    ::close(g_wakeFd);
    g_wakeFd = -1;
    return 1;
}

bool mhGps_running()
{
    std::lock_guard<std::mutex> lock(g_powerMutex);
    // True from a successful power-on until power-off joins the thread, even when the reader has
    // already returned.
    return g_reader.thread.joinable();
}

void mhGps_setSink(const GpsReaderSink* replacement)
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    // The reader picks up the change at its next sink() call.
    g_sink = replacement ? *replacement : GpsReaderSink{mhSys_setValue, mhCan_updateEvent};
}

void mhGps_setTiming(const GpsReaderTiming& replacement)
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    // Takes effect at the reader's next wait, since each wait reads timing() again.
    g_timing = replacement;
}

int mpGps_readSentence(int32_t gpsId, int32_t code, char* buffer, size_t size)
{
    GpsSentenceSource source;
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        source = g_sentenceSource;
    }
    // The source is called outside the lock; an unset source, null buffer or zero size returns 0
    // without calling it.
    if (!source || !buffer || size == 0)
        return 0;
    const std::string sentence = source(gpsId, code);
    if (sentence.empty())
        return 0;
    // Copies at most size - 1 characters and always terminates, e.g. a 10-character sentence into
    // size 8 keeps 7.
    const size_t n = sentence.size() < size - 1 ? sentence.size() : size - 1;
    std::memcpy(buffer, sentence.data(), n);
    buffer[n] = 0;
    return 1;
}

void mpGps_setSentenceSource(GpsSentenceSource source)
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    // Null disables mpGps_readSentence.
    g_sentenceSource = source;
}
