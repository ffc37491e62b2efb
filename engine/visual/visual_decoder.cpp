/*
 * Reads DBC text into one table per CAN channel, keeps three signal tables (display, policy,
 * power) filled from monitor signal lists, and decodes CAN frames into scaled signal values. The
 * parser sorts each signal into a bucket chosen by the first characters of the signal and message
 * names. registerSignal looks a signal up there and copies its layout into a per-channel message
 * slot, so a channel's DBC must be loaded before its signals are registered. visual_decodeFrame
 * then finds the slot by message id and extracts each bit field, including multiplexed and
 * float/double signals. All tables are globals without locking.
 */
#include "engine/visual/visual_decoder.h"

#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/visual/visual_task.h"
#include "common/monitor_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

namespace {

// Channels with a DBC table: 0-7 and 11-14.
constexpr int kDbcTableCount = 12;

// Indexed by dbcTableIndex, not by channel number.
VisualDbcTable g_dbcTables[kDbcTableCount];  // VisualMainTask only
// Indexed directly by VisualSigTableKind through tableOf.
VisualSigTable g_sigTables[3];               // VisualMainTask only
// Counts signals that did not fit their payload; only every 1000th occurrence is logged.
uint64_t g_outsidePayload = 0;               // VisualMainTask only

// Maps channels 0-7 to 0-7 and 11-14 to 8-11; for example channel 12 gives 9. Channels 8-10 and
// anything else give -1.
int dbcTableIndex(int channel)
{
    if (channel >= 0 && channel <= 7)
        return channel;
    if (channel >= 11 && channel <= 14)
        return channel - 3;
    return -1;
}

bool sigChannelValid(int channel)
{
    return (channel >= 0 && channel <= 7) || (channel >= 11 && channel <= 14);
}

// The row comes from the signal's first character and the column from the message's. For example,
// "Rpm" in "Engine" gives row 27 ('R') and column 14 ('E'). An empty name, or a first character
// with no class, gives -1, so such a signal can be neither stored nor found.
int bucketIndex(const std::string& signalName, const std::string& messageName)
{
    if (signalName.empty() || messageName.empty())
        return -1;
    const int row = visual_charClass(signalName[0]);
    const int column = visual_charClass(messageName[0]);
    if (row < 0 || column < 0)
        return -1;
    return row * kVisualDbcBuckets + column;
}

// ---- line reading ---------------------------------------------------------------

struct Cursor {
    // Only moves forward and never past end. Cursor is passed by value, so each handler parses its
    // own copy of the line.
    const char* p;
    const char* end;

    bool atEnd() const { return p >= end; }
    void skipBlanks()
    {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    }
    // A token ending at a blank, a tab, ':' or the end.
    std::string token()
    {
        skipBlanks();
        const char* start = p;
        // Stopping at ':' lets "Rpm:" yield "Rpm" when no blank precedes the colon.
        while (p < end && *p != ' ' && *p != '\t' && *p != ':')
            ++p;
        return std::string(start, p);
    }
    // On success p sits just after c; otherwise p is left at end.
    bool skipPast(char c)
    {
        while (p < end && *p != c)
            ++p;
        if (p >= end)
            return false;
        ++p;
        return true;
    }
    // Checks the limit after every digit; with limits up to 0xFFFFFFFF, value * 10 cannot overflow
    // before the check. For example, limit 64 with "65" fails at 65. On failure p is left
    // part-way, and every caller then gives up on the line.
    bool unsignedNumber(uint64_t* out, uint64_t limit)
    {
        skipBlanks();
        if (p >= end || *p < '0' || *p > '9')
            return false;
        uint64_t value = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<uint64_t>(*p - '0');
            if (value > limit)
                return false;
            ++p;
        }
        *out = value;
        return true;
    }
    bool real(double* out)
    {
        skipBlanks();
        // std::from_chars ignores the C locale, which the viewer may have set.
        const char* start = p;
        // from_chars accepts no leading '+', so it is stepped over here; "+0.5" reads as 0.5.
        if (start < end && *start == '+')
            ++start;
        // from_chars also accepts "inf" and "nan", which signal() rejects afterwards with
        // isfinite.
        const auto result = std::from_chars(start, end, *out);
        if (result.ec != std::errc())
            return false;
        p = result.ptr;
        return true;
    }
    bool expect(char c)
    {
        skipBlanks();
        if (p >= end || *p != c)
            return false;
        ++p;
        return true;
    }
};

bool validName(const std::string& name)
{
    return !name.empty() && name.size() <= kVisualMaxNameBytes;
}

// Parser state of one file.
struct DbcParse {
    // Points into the table being filled; set before the first line is handled.
    VisualDbcTable* table = nullptr;
    // Cleared by every BO_ line and set only when it parses, so the SG_ lines of a malformed
    // message are ignored.
    bool messageCurrent = false;
    uint32_t messageId = 0;
    uint16_t messageLength = 0;
    std::string messageName;
    std::string transmitter;
    // Multiplexed entries of the current message waiting for the multiplexor.
    std::vector<std::pair<int, size_t>> pendingMultiplexed;
    // A copy of the current message's "M" signal, handed to every pending multiplexed entry.
    std::unique_ptr<VisualDbcEntry> multiplexor;
    // (message id, signal name) -> (bucket, index), for SIG_VALTYPE_ lines.
    std::map<std::pair<uint32_t, std::string>, std::pair<int, size_t>> signalsById;

    // Runs when any non-SG_ line, or the end of the text, closes a message's signal block. Each
    // pending entry gets its own copy of the switch's layout. If the message had no "M" signal,
    // the entries keep no multiplexor, and registerSignal later refuses them.
    void completeMultiplexing()
    {
        for (const auto& [bucket, index] : pendingMultiplexed) {
            VisualDbcEntry& entry = table->buckets[static_cast<size_t>(bucket)][index];
            if (multiplexor) {
                entry.multiplexor = std::make_unique<VisualDbcEntry>();
                entry.multiplexor->signalName = multiplexor->signalName;
                entry.multiplexor->transmitter = multiplexor->transmitter;
                entry.multiplexor->messageName = multiplexor->messageName;
                entry.multiplexor->layout = multiplexor->layout;
                entry.multiplexor->multiplexKind = VISUAL_MUX_SWITCH;
            }
        }
        pendingMultiplexed.clear();
        multiplexor.reset();
    }

    // Reads "<id> <name>: <length> <node>". For example, "BO_ 100 Engine: 8 ECU" gives id 100,
    // name "Engine", length 8 and transmitter "ECU". The length may be at most 64.
    void message(Cursor line)
    {
        messageCurrent = false;
        // A message of the placeholder node "Vector__XXX" is read like any other.
        uint64_t id = 0;
        if (!line.unsignedNumber(&id, 0xFFFFFFFFu)) {
            engLog("%s(%d): bad message identifier", "visual_dbc_parser_file", __LINE__);
            return;
        }
        line.skipBlanks();
        const char* nameStart = line.p;
        if (!line.skipPast(':')) {
            engLog("%s(%d): bad message line", "visual_dbc_parser_file", __LINE__);
            return;
        }
        // The name runs up to the colon, and the blanks before the colon are trimmed.
        std::string name(nameStart, line.p - 1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        uint64_t length = 0;
        if (!validName(name) || !line.unsignedNumber(&length, 64)) {
            engLog("%s(%d): bad message line", "visual_dbc_parser_file", __LINE__);
            return;
        }
        line.skipBlanks();
        // The node is the rest of the line; trimming '\r' here removes the carriage return of CRLF
        // files.
        std::string node(line.p, line.end);
        while (!node.empty() && (node.back() == '\r' || node.back() == '\n' || node.back() == ' '))
            node.pop_back();
        if (node.size() > kVisualMaxNameBytes)
            node.resize(kVisualMaxNameBytes);
        messageId = static_cast<uint32_t>(id);
        messageLength = static_cast<uint16_t>(length);
        messageName = std::move(name);
        transmitter = std::move(node);
        messageCurrent = true;
    }

    // Reads "<name> [M|m<n>] : <start>|<bits>@<order><sign> (<factor>,<offset>) [<min>|<max>]".
    // For example, "Rpm : 24|16@1+ (0.25,0) [0|16383.75]" gives start bit 24, 16 bits, byte order
    // 1, unsigned, factor 0.25.
    void signal(Cursor line)
    {
        if (!messageCurrent)
            return;
        VisualDbcEntry entry;
        entry.signalName = line.token();
        line.skipBlanks();
        // A token between the name and ':' marks multiplexing: "M" marks the switch and "m3" a
        // signal shown when the switch equals 3. Any other token, including a lone "m", leaves the
        // signal plain.
        if (!line.atEnd() && *line.p != ':') {
            const std::string mux = line.token();
            if (mux == "M") {
                entry.multiplexKind = VISUAL_MUX_SWITCH;
            } else if (mux.size() > 1 && mux[0] == 'm') {
                int value = 0;
                const auto result = std::from_chars(mux.data() + 1, mux.data() + mux.size(), value);
                if (result.ec != std::errc() || value < 0) {
                    engLog("%s(%d): bad multiplexer %s", "visual_dbc_parser_file", __LINE__, mux.c_str());
                    return;
                }
                entry.multiplexKind = VISUAL_MUX_MULTIPLEXED;
                entry.multiplexValue = value;
            }
        }
        uint64_t start = 0, bits = 0;
        double factor = 1, offset = 0, minimum = 0, maximum = 0;
        // The start bit is limited to 511, the last bit of 64 bytes, matching the 64-byte message
        // limit.
        if (!line.skipPast(':') || !line.unsignedNumber(&start, 511) || !line.expect('|') ||
            !line.unsignedNumber(&bits, kVisualMaxBitLength) || !line.expect('@') || line.atEnd() ||
            (*line.p != '0' && *line.p != '1')) {
            engLog("%s(%d): bad signal line %s", "visual_dbc_parser_file", __LINE__, entry.signalName.c_str());
            return;
        }
        // '1' gives byte order 1 (little-endian) and '0' gives 0, which the decoder reads as
        // big-endian.
        entry.layout.byteOrder = static_cast<uint8_t>(*line.p - '0');
        ++line.p;
        // '-' marks a signed signal; anything else (normally '+') an unsigned one.
        entry.layout.isSigned = (!line.atEnd() && *line.p == '-') ? 1 : 0;
        if (!line.skipPast('(') || !line.real(&factor) || !line.expect(',') || !line.real(&offset)) {
            engLog("%s(%d): bad signal line %s", "visual_dbc_parser_file", __LINE__, entry.signalName.c_str());
            return;
        }
        if (!std::isfinite(factor) || !std::isfinite(offset)) {
            engLog("%s(%d): signal %s has no finite scaling", "visual_dbc_parser_file", __LINE__,
                   entry.signalName.c_str());
            return;
        }
        // Minimum and maximum matter only for power frames: a range that
        // does not parse keeps the signal, with [0|0].
        if (!line.skipPast('[') || !line.real(&minimum) || !line.expect('|') || !line.real(&maximum)) {
            engLog("%s(%d): signal %s: range not read", "visual_dbc_parser_file", __LINE__, entry.signalName.c_str());
            minimum = maximum = 0;
        }
        // A zero-bit field is refused only after the range is read, so its log line comes last.
        if (bits == 0) {
            engLog("%s(%d): signal %s has no bits", "visual_dbc_parser_file", __LINE__, entry.signalName.c_str());
            return;
        }
        const int bucket = bucketIndex(entry.signalName, messageName);
        if (bucket < 0 || !validName(entry.signalName)) {
            engLog("%s(%d): signal name %s not usable", "visual_dbc_parser_file", __LINE__, entry.signalName.c_str());
            return;
        }
        entry.messageName = messageName;
        entry.transmitter = transmitter;
        entry.layout.messageId = messageId;
        entry.layout.messageLength = messageLength;
        entry.layout.startBit = static_cast<uint16_t>(start);
        entry.layout.bitLength = static_cast<uint8_t>(bits);
        entry.layout.factor = factor;
        entry.layout.offset = offset;
        entry.layout.minimum = minimum;
        entry.layout.maximum = maximum;
        // The switch signal is both stored as a normal entry and kept as the template for the
        // message's multiplexed signals.
        if (entry.multiplexKind == VISUAL_MUX_SWITCH) {
            multiplexor = std::make_unique<VisualDbcEntry>();
            multiplexor->signalName = entry.signalName;
            multiplexor->messageName = entry.messageName;
            multiplexor->transmitter = entry.transmitter;
            multiplexor->layout = entry.layout;
        }
        auto& list = table->buckets[static_cast<size_t>(bucket)];
        // list.size() is the index the entry takes at the push_back below.
        if (entry.multiplexKind == VISUAL_MUX_MULTIPLEXED)
            pendingMultiplexed.emplace_back(bucket, list.size());
        signalsById.emplace(std::make_pair(messageId, entry.signalName), std::make_pair(bucket, list.size()));
        list.push_back(std::move(entry));
        ++table->entryCount;
    }

    // "SIG_VALTYPE_ <message id> <signal> : <1 float | 2 double> ;"
    void valueType(Cursor line)
    {
        // A SIG_VALTYPE_ line for a signal not read from this same text is skipped without a log
        // line. A type above VISUAL_VALUE_DOUBLE is refused.
        uint64_t id = 0;
        if (!line.unsignedNumber(&id, 0xFFFFFFFFu))
            return;
        const std::string name = line.token();
        uint64_t type = 0;
        if (!line.expect(':') || !line.unsignedNumber(&type, VISUAL_VALUE_DOUBLE)) {
            engLog("%s(%d): bad value type of %s", "visual_dbc_parser_file", __LINE__, name.c_str());
            return;
        }
        const auto found = signalsById.find(std::make_pair(static_cast<uint32_t>(id), name));
        if (found == signalsById.end())
            return;
        VisualSignalLayout& layout =
            table->buckets[static_cast<size_t>(found->second.first)][found->second.second].layout;
        // Float needs exactly 32 bits and double 64; any other accepted type needs no particular
        // length.
        const int needed = type == VISUAL_VALUE_FLOAT ? 32 : type == VISUAL_VALUE_DOUBLE ? 64 : 0;
        if (needed && layout.bitLength != needed) {
            engLog("%s(%d): %s has %d bits, not %d", "visual_dbc_parser_file", __LINE__, name.c_str(), layout.bitLength,
                   needed);
            return;
        }
        layout.valueType = static_cast<uint8_t>(type);
    }

    // Any line other than SG_ first closes the pending multiplexing, so an "M" signal serves only
    // the SG_ lines that follow it directly. Lines with an empty first token change nothing. NS_
    // is only logged, and unknown keywords are otherwise ignored.
    void line(const char* begin, const char* end)
    {
        Cursor cursor{begin, end};
        const std::string first = cursor.token();
        if (first.empty())
            return;
        if (first != "SG_")
            completeMultiplexing();
        if (first == "NS_")
            engLog("5:%s ", "NS_");
        else if (first == "BO_")
            message(cursor);
        else if (first == "SG_")
            signal(cursor);
        else if (first == "SIG_VALTYPE_")
            valueType(cursor);
    }
};

VisualSigTable& tableOf(VisualSigTableKind kind)
{
    return g_sigTables[kind];
}

// Gives the public function name that registerSignal's log lines use.
const char* registerName(VisualSigTableKind kind)
{
    switch (kind) {
    case VISUAL_TABLE_POLICY:
        return "visual_reg_sig_server_data";
    case VISUAL_TABLE_POWER:
        return "visual_reg_pwr_sig_data";
    default:
        return "visual_reg_sig_data";
    }
}

// Returns 1 after adding the signal, else 0 with a log line. The signal must be in the channel's
// DBC table, must fit its declared message length and, when multiplexed, must have a switch that
// fits. It goes into the slot of its message id, and a new slot is taken while the channel has
// fewer than kVisualSlotsPerChannel. Registering the same signal twice adds a second entry, which
// is then decoded twice.
int registerSignal(VisualSigTableKind kind, int channel, uint32_t messageId, const std::string& messageName,
                   const std::string& signalName, uint8_t key)
{
    const char* function = registerName(kind);
    if (!sigChannelValid(channel)) {
        engLog("%s(%d), unknown ch", function, __LINE__);
        return 0;
    }
    if (!validName(messageName) || !validName(signalName)) {
        engLog("%s(%d), bad signal name length", function, __LINE__);
        return 0;
    }
    const uint32_t id = visual_tableId(0, messageId);
    const VisualDbcEntry* dbc = visual_dbcFind(visual_dbcTable(channel), id, messageName, signalName);
    if (!dbc) {
        engLog("There is not dbc data.");
        return 0;
    }
    if (!visual_fitsPayload(dbc->layout, dbc->layout.messageLength)) {
        engLog("%s(%d), signal %s lies outside its message", function, __LINE__, signalName.c_str());
        return 0;
    }
    if (dbc->multiplexKind == VISUAL_MUX_MULTIPLEXED &&
        (!dbc->multiplexor || !visual_fitsPayload(dbc->multiplexor->layout, dbc->layout.messageLength))) {
        engLog("%s(%d), signal %s has no multiplexor", function, __LINE__, signalName.c_str());
        return 0;
    }
    VisualSigChannel& row = tableOf(kind).channels[channel];
    VisualSigSlot* slot = nullptr;
    // A slot id is only added when no slot has it, so at most one slot matches.
    for (int i = 0; i < row.slotCount; ++i)
        if (row.messages[i].messageId == id)
            slot = &row.messages[i];
    if (!slot) {
        if (row.slotCount >= kVisualSlotsPerChannel) {
            engLog("%s(%d), no free message slot on ch %d", function, __LINE__, channel);
            return 0;
        }
        // Slots are only given back by clearTable; there is no per-message removal.
        slot = &row.messages[row.slotCount++];
        slot->messageId = id;
        slot->entries.clear();
    }
    VisualSigEntry entry;
    entry.layout = dbc->layout;
    entry.layout.messageId = id;
    entry.key = key;
    entry.multiplexKind = dbc->multiplexKind;
    entry.multiplexValue = dbc->multiplexValue;
    if (dbc->multiplexKind == VISUAL_MUX_MULTIPLEXED) {
        // Each entry owns its own copy of the switch layout, with the id rewritten like the
        // entry's own.
        entry.multiplexor = std::make_unique<VisualSignalLayout>(dbc->multiplexor->layout);
        entry.multiplexor->messageId = id;
    }
    slot->entries.push_back(std::move(entry));
    return 1;
}

// Resets every slot, not just the slotCount used ones.
void clearTable(VisualSigTableKind kind)
{
    for (VisualSigChannel& row : tableOf(kind).channels) {
        for (VisualSigSlot& slot : row.messages) {
            slot.messageId = 0;
            slot.entries.clear();
        }
        row.slotCount = 0;
    }
}

// Linear search over the used slots of one channel; a channel outside 0..kVisualChannels-1 finds
// nothing.
const VisualSigSlot* findSlot(VisualSigTableKind kind, uint32_t messageId, int channel)
{
    if (channel < 0 || channel >= kVisualChannels)
        return nullptr;
    const VisualSigChannel& row = tableOf(kind).channels[channel];
    for (int i = 0; i < row.slotCount; ++i)
        if (row.messages[i].messageId == messageId)
            return &row.messages[i];
    return nullptr;
}

}  // namespace

// ---- DBC tables ----------------------------------------------------------------------

int visual_charClass(char c)
{
    // Digits map to 0-9, 'A'-'Z' to 10-35, codes 91-96 to 36-41 and 'a'-'z' to 42-67. For example,
    // 'a' gives 42; anything else gives -1.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return 10 + (c - 'A');
    if (c >= 91 && c <= 96)
        return 36 + (c - 91);
    if (c >= 'a' && c <= 'z')
        return 42 + (c - 'a');
    return -1;
}

VisualDbcTable* visual_dbcTable(int channel)
{
    const int index = dbcTableIndex(channel);
    return index < 0 ? nullptr : &g_dbcTables[index];
}

namespace {

// The whole of a regular file; false, with a log line, for anything else (a
// directory, a pipe, a device) or a read error. Opened without blocking so a
// pipe under a DBC name cannot stall the task, and read without the stream
// library, whose read of a directory throws.
bool readRegularFile(const char* path, std::string* text)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting. fstat on the opened descriptor checks the
    // object actually opened, not the name.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        engLog("%s: %s is not a file, refused", "visual_dbc_parser_file", path);
        ::close(fd);
        return false;
    }
    text->clear();
    // Reserving the reported size avoids growth for a regular file; a negative size reserves
    // nothing.
    text->reserve(static_cast<size_t>(std::max<off_t>(info.st_size, 0)));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text->append(buffer, static_cast<size_t>(n));
            continue;
        }
        // An interrupted read is retried. n == 0 is end of file and means success, while a read
        // error returns false after its log line.
        if (n < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (n < 0)
            engLog("%s: reading %s failed: %s", "visual_dbc_parser_file", path, std::strerror(errno));
        return n == 0;
    }
}

// True unless the path exists and is something other than a regular file.
bool mayBeDbcFile(const char* path)
{
    // A path that cannot be examined passes here, and the open in readRegularFile then decides.
    struct stat info {};
    if (::stat(path, &info) != 0)
        return true;
    return S_ISREG(info.st_mode);
}

}  // namespace

// An existing path that is not a regular file is refused, and the old table stays. Otherwise the
// old table is emptied first, so the new file's entries do not mix with the old ones.
int visual_dbc_load(int channel, const char* path)
{
    VisualDbcTable* table = visual_dbcTable(channel);
    if (!table)
        return -1;
    if (!path || !mayBeDbcFile(path)) {
        engLog("%s: %s is not a file, the table of channel %d is kept", "visual_dbc_load", path ? path : "", channel);
        return -1;
    }
    if (table->loaded)
        visual_sig_data_destroy(table);
    visual_dbc_parser_file(path, table);
    table->loaded = true;
    return 1;
}

int visual_dbc_parser_file(const char* path, VisualDbcTable* table)
{
    engLog("%s: %s", "visual_dbc_parser_file", path ? path : "");
    std::string text;
    if (!path || !readRegularFile(path, &text)) {
        engLog("Can not't open %s file.", path ? path : "");
        return -1;
    }
    return visual_dbc_parser_text(text.data(), text.size(), table);
}

// Creates the bucket vectors on first use; entries already in the table are kept and added to.
// Lines end at '\n', and a last line without one is still read. A line longer than
// kVisualMaxLineBytes is cut, and the rest of it is skipped.
int visual_dbc_parser_text(const char* text, size_t length, VisualDbcTable* table)
{
    if (!table)
        return -1;
    if (table->buckets.size() != static_cast<size_t>(kVisualDbcBuckets * kVisualDbcBuckets)) {
        table->buckets.clear();
        table->buckets.resize(static_cast<size_t>(kVisualDbcBuckets * kVisualDbcBuckets));
    }
    DbcParse parse;
    parse.table = table;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* next = lineEnd ? lineEnd + 1 : end;
        const char* stop = lineEnd ? lineEnd : end;
        // A lone carriage return ends nothing; it is trimmed with the line.
        if (static_cast<size_t>(stop - p) > kVisualMaxLineBytes)
            stop = p + kVisualMaxLineBytes;
        parse.line(p, stop);
        p = next;
    }
    // Closes the multiplexing of the last message when the text ends inside its signal block.
    parse.completeMultiplexing();
    return 1;
}

// Empties the buckets but keeps their number, so a later parse does not resize them.
void visual_sig_data_destroy(VisualDbcTable* table)
{
    if (!table)
        return;
    for (auto& bucket : table->buckets)
        bucket.clear();
    table->entryCount = 0;
    table->loaded = false;
}

// Only the bucket uses messageName, through its first character; within the bucket the match is on
// message id and signal name. The first matching entry wins.
const VisualDbcEntry* visual_dbcFind(const VisualDbcTable* table, uint32_t messageId, const std::string& messageName,
                                     const std::string& signalName)
{
    if (!table || table->buckets.empty())
        return nullptr;
    const int bucket = bucketIndex(signalName, messageName);
    if (bucket < 0)
        return nullptr;
    for (const VisualDbcEntry& entry : table->buckets[static_cast<size_t>(bucket)])
        if (visual_tableId(0, entry.layout.messageId) == messageId && entry.signalName == signalName)
            return &entry;
    return nullptr;
}

// ---- signal tables -------------------------------------------------------------------

VisualSigTable* visual_sigTable(VisualSigTableKind kind)
{
    return &tableOf(kind);
}

// Maps the command to a signal table and the CAN hub list command, decodes the list and registers
// each signal into the existing table. Each (channel, id) pair of a registered signal goes into
// the hub list once. Returns the number registered, or -1 for an unknown command or a malformed
// list.
int visual_rcv_data_divided_sig(const uint8_t* payload, size_t length, int command)
{
    VisualSigTableKind kind;
    int listCommand;
    switch (command) {
    case VISUAL_CMD_DISPLAY_SIGNALS:
        kind = VISUAL_TABLE_DISPLAY;
        listCommand = CAN_CMD_SET_DISPLAY_LIST;
        break;
    case VISUAL_CMD_POLICY_SIGNALS:
        kind = VISUAL_TABLE_POLICY;
        listCommand = CAN_CMD_SET_POLICY_LIST;
        break;
    case VISUAL_CMD_POWER_SIGNALS:
        kind = VISUAL_TABLE_POWER;
        listCommand = CAN_CMD_SET_PWR_LIST;
        break;
    default:
        engLog("%s(%d): default type", "visual_rcv_data_divided_sig", __LINE__);
        return -1;
    }
    std::vector<MonitorSignalEntry> items;
    if (!monitorSignalList_decode(payload, length, items)) {
        engLog("%s(%d), malformed signal list (%zu bytes)", "visual_rcv_data_divided_sig", __LINE__, length);
        return -1;
    }
    // The CAN hub's list of (channel, identifier) pairs: one per message, at
    // most as many as the hub's list holds.
    std::vector<MD_CAN_FILTER_ITEM> pairs;
    int registered = 0;
    for (const MonitorSignalEntry& item : items) {
        if (!registerSignal(kind, item.channel, item.messageId, item.messageName, item.signalName, item.key))
            continue;
        ++registered;
        const MD_CAN_FILTER_ITEM pair{item.channel, visual_tableId(0, item.messageId)};
        // Linear duplicate check; the list holds at most kCanListCapacity pairs.
        const bool known = std::any_of(pairs.begin(), pairs.end(), [&](const MD_CAN_FILTER_ITEM& other) {
            return other.nChannel == pair.nChannel && other.nId == pair.nId;
        });
        if (known)
            continue;
        if (pairs.size() >= static_cast<size_t>(kCanListCapacity)) {
            engLog("%s(%d), filter list full: ch %u id 0x%x not listed", "visual_rcv_data_divided_sig", __LINE__,
                   pair.nChannel, pair.nId);
            continue;
        }
        pairs.push_back(pair);
    }
    if (!pairs.empty()) {
        // The list is allocated with malloc and passed to mhCan_command; this function does not
        // free it.
        auto* list = static_cast<MD_CAN_FILTER_ITEM*>(std::malloc(pairs.size() * sizeof(MD_CAN_FILTER_ITEM)));
        if (!list) {
            engLog("%s(%d), filter alloc failed", "visual_rcv_data_divided_sig", __LINE__);
            return registered;
        }
        std::memcpy(list, pairs.data(), pairs.size() * sizeof(MD_CAN_FILTER_ITEM));
        mhCan_command(listCommand, kCanListKind, 0, static_cast<int>(pairs.size()), list);
    }
    return registered;
}

int visual_reg_sig_data(int channel, uint32_t messageId, const std::string& messageName, const std::string& signalName,
                        uint8_t key)
{
    return registerSignal(VISUAL_TABLE_DISPLAY, channel, messageId, messageName, signalName, key);
}

int visual_reg_sig_server_data(int channel, uint32_t messageId, const std::string& messageName,
                               const std::string& signalName, uint8_t key)
{
    return registerSignal(VISUAL_TABLE_POLICY, channel, messageId, messageName, signalName, key);
}

int visual_reg_pwr_sig_data(int channel, uint32_t messageId, const std::string& messageName,
                            const std::string& signalName, uint8_t key)
{
    return registerSignal(VISUAL_TABLE_POWER, channel, messageId, messageName, signalName, key);
}

// Empties the table and tells the CAN hub to drop the matching list, so no filtered frames stay
// without entries.
void visual_clearSig()
{
    clearTable(VISUAL_TABLE_DISPLAY);
    mhCan_command(CAN_CMD_CLEAR_DISPLAY_LIST, 0, 0, 0, nullptr);
}

void visual_clearServerSig()
{
    clearTable(VISUAL_TABLE_POLICY);
    mhCan_command(CAN_CMD_CLEAR_POLICY_LIST, 0, 0, 0, nullptr);
}

void visual_clearPwrSig()
{
    clearTable(VISUAL_TABLE_POWER);
    mhCan_command(CAN_CMD_CLEAR_PWR_LIST, 0, 0, 0, nullptr);
}

// Unlike the visual_clear functions, this sends no hub command. It also empties all DBC tables, so
// signals cannot be registered again until DBC files are loaded.
void visual_resetTables()
{
    clearTable(VISUAL_TABLE_DISPLAY);
    clearTable(VISUAL_TABLE_POLICY);
    clearTable(VISUAL_TABLE_POWER);
    for (VisualDbcTable& table : g_dbcTables)
        visual_sig_data_destroy(&table);
}

const VisualSigSlot* visual_findSig(uint32_t messageId, int channel)
{
    return findSlot(VISUAL_TABLE_DISPLAY, messageId, channel);
}

// ---- decoding ------------------------------------------------------------------------

// Big-endian (Motorola) signals are read from the payload with its bytes
// reversed: the start bit s (the most significant bit, DBC numbering) then
// becomes (L - 1 - s/8) * 8 + s%8, and the least significant bit lies n - 1
// below it. Both byte orders are then one little-endian bit field.
namespace {

// Gives the lowest bit of the field in the little-endian view. Order 1, start 24, 16 bits, 8
// bytes: lowest 24, and 24 + 16 <= 64 passes. Order 0, start 7, 16 bits, 8 bytes: byte 0, msb
// (8-1-0)*8+7 = 63, lowest 48. That is reversed bytes 6 and 7, which are payload bytes 1 and 0,
// with byte 0 most significant.
bool lowestBit(const VisualSignalLayout& layout, size_t length, size_t* lowest)
{
    const size_t bits = length * 8;
    const size_t n = layout.bitLength;
    if (n == 0 || n > static_cast<size_t>(kVisualMaxBitLength))
        return false;
    if (layout.byteOrder == 1) {
        if (layout.startBit + n > bits)
            return false;
        *lowest = layout.startBit;
        return true;
    }
    const size_t byte = layout.startBit / 8;
    if (byte >= length)
        return false;
    const size_t msb = (length - 1 - byte) * 8 + layout.startBit % 8;
    // The field would reach below bit 0 of the reversed payload.
    if (msb + 1 < n)
        return false;
    *lowest = msb + 1 - n;
    return true;
}

}  // namespace

bool visual_fitsPayload(const VisualSignalLayout& layout, size_t length)
{
    size_t lowest;
    return lowestBit(layout, length, &lowest);
}

// Assembles the bytes from first to last into a 64-bit window and then shifts and masks. For the
// order-0 example above, first 6 and last 7 read payload[1] as the low byte and payload[0] as the
// high byte. A signed 4-bit value 0b1010 has its top bit set and is extended to -6.
bool visual_rawValue(const uint8_t* payload, size_t length, const VisualSignalLayout& layout, uint64_t* raw)
{
    size_t lowest;
    if (!payload || !lowestBit(layout, length, &lowest))
        return false;
    const size_t n = layout.bitLength;
    const size_t first = lowest / 8;
    const size_t last = (lowest + n - 1) / 8;
    const bool reversed = layout.byteOrder == 0;
    // At most nine bytes: the first eight in low, a ninth in high.
    uint64_t low = 0;
    uint64_t high = 0;
    for (size_t i = first; i <= last; ++i) {
        const uint64_t byte = reversed ? payload[length - 1 - i] : payload[i];
        if (i - first < 8)
            low |= byte << (8 * (i - first));
        else
            high = byte;
    }
    const size_t shift = lowest % 8;
    // A 64-bit field with shift > 0 spans nine bytes; the ninth byte's low bits fill the top of
    // the value.
    uint64_t value = shift ? (low >> shift) | (high << (64 - shift)) : low;
    if (n < 64)
        value &= (uint64_t{1} << n) - 1;
    if (layout.isSigned && n < 64 && (value >> (n - 1)) & 1)
        value |= ~uint64_t{0} << n;
    *raw = value;
    return true;
}

// Returns raw * factor + offset, so raw 4000 with factor 0.25 and offset 0 gives 1000. A 32-bit
// float or 64-bit double signal reinterprets the raw bits instead of converting them. An empty
// payload or a field outside it gives 0.
double visual_realData(const uint8_t* payload, size_t length, const VisualSignalLayout& layout)
{
    if (length == 0) {
        engLog("%s:%d: dlc <= 0", "visual_realData", __LINE__);
        return 0;
    }
    uint64_t raw = 0;
    if (!visual_rawValue(payload, length, layout, &raw)) {
        if (g_outsidePayload++ % 1000 == 0)
            engLog("%s(%d), signal outside the payload (%llu times)", "visual_realData", __LINE__,
                   static_cast<unsigned long long>(g_outsidePayload));
        return 0;
    }
    double scaled;
    if (layout.valueType == VISUAL_VALUE_FLOAT && layout.bitLength == 32) {
        float bits;
        const auto word = static_cast<uint32_t>(raw);
        std::memcpy(&bits, &word, sizeof bits);
        scaled = bits;
    } else if (layout.valueType == VISUAL_VALUE_DOUBLE && layout.bitLength == 64) {
        std::memcpy(&scaled, &raw, sizeof scaled);
    } else {
        scaled = layout.isSigned ? static_cast<double>(static_cast<int64_t>(raw)) : static_cast<double>(raw);
    }
    return scaled * layout.factor + layout.offset;
}

// Looks the slot up with the frame's canInfo in the id. Signals that do not fit this frame's
// actual length are skipped, since it may be shorter than the DBC says. Returns false only when
// the message has no slot.
bool visual_decodeFrame(VisualSigTableKind kind, int canInfo, int channel, uint32_t id, const uint8_t* payload,
                        size_t length, std::vector<VisualDecodedValue>* out)
{
    out->clear();
    const VisualSigSlot* slot = findSlot(kind, visual_tableId(canInfo, id), channel);
    if (!slot) {
        engLog("dbc_mched_data search fail.");
        return false;
    }
    for (const VisualSigEntry& entry : slot->entries) {
        if (!visual_fitsPayload(entry.layout, length)) {
            if (g_outsidePayload++ % 1000 == 0)
                engLog("%s(%d), signal outside the payload (%llu times)", "visual_candata_decode", __LINE__,
                       static_cast<unsigned long long>(g_outsidePayload));
            continue;
        }
        if (entry.multiplexKind == VISUAL_MUX_MULTIPLEXED) {
            if (!entry.multiplexor || !visual_fitsPayload(*entry.multiplexor, length))
                continue;
            // The switch value is scaled by its own factor and offset before the comparison.
            const double selector = visual_realData(payload, length, *entry.multiplexor);
            // The bounds lie inside the int64_t range, so the cast is defined; a NaN fails both
            // comparisons and is skipped.
            if (!(selector > -9.0e18 && selector < 9.0e18) || static_cast<int64_t>(selector) != entry.multiplexValue)
                continue;
        }
        // Each output value carries the signal's key and start bit beside the scaled value.
        out->push_back({entry.key, visual_realData(payload, length, entry.layout), entry.layout.startBit});
    }
    return true;
}
