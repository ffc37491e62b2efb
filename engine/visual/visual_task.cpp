#include "engine/visual/visual_task.h"

#include "engine/can/can_hub.h"
#include "engine/core/engine_link.h"
#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"
#include "engine/visual/visual_decoder.h"
#include "platform/device_paths.h"
#include "common/server_defaults.h"
#include "common/visual_frame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::mutex g_queueMutex;
std::deque<VISUAL_COMMAND_s> g_queue;  // guarded by g_queueMutex
size_t g_frameCommands = 0;            // guarded by g_queueMutex
size_t g_controlCommands = 0;          // guarded by g_queueMutex
std::atomic<uint64_t> g_dropped{0};
// The queue-full line repeats with every command dropped, the retry line
// with every failed attempt.
zav::platform::LogLimiter g_dropLines;
zav::platform::LogLimiter g_retryLines;

EngineWake g_wake;  // stopped by visual_requestStop
std::atomic<uint16_t> g_port{kLiveDataLinkPort};
std::atomic<int> g_retryMs{1000};
std::atomic<bool> g_connected{false};
std::atomic<uint64_t> g_connects{0};

// Frames of one command collect here and leave in one send (VisualMainTask only).
std::vector<uint8_t> g_out;
std::vector<VisualDecodedValue> g_values;
// Set when a send failed; the task reconnects (VisualMainTask only).
bool g_broken = false;
// While VisualMainTask drains its queue, frames collect in g_out and leave
// in sends of about kBatchBytes, not one send per frame (VisualMainTask only).
bool g_batching = false;
// The last signal-list mark answered, by list type (VisualMainTask only).
std::map<uint8_t, uint32_t> g_listMarks;

constexpr size_t kBatchBytes = 64 * 1024;
// Taken commands processed between two updates of the queue's bounds.
constexpr size_t kReleaseEvery = 256;

constexpr int kSendTimeoutSeconds = 10;
// A viewer that went away while nothing was sent is noticed within this.
constexpr int kPeerCheckMs = 1000;
// After a send the task rests this long before it takes the next batch: the
// viewer, whose charts take their points every 100 ms, is woken at most 10
// times a second however often the bus delivers (an application's requests
// and answers each wake the bus at once).
constexpr int kSendPaceMs = 100;

bool isFrameCommand(int command)
{
    return (command >= VISUAL_CMD_DISPLAY_FRAME && command <= VISUAL_CMD_EXT_MODULE) ||
           command == VISUAL_CMD_POWER_FRAME;
}

// A signal list stands for the whole state of its kind: a newer one makes a
// queued older one pointless.
bool isSignalList(int command)
{
    return command == VISUAL_CMD_DISPLAY_SIGNALS || command == VISUAL_CMD_POLICY_SIGNALS ||
           command == VISUAL_CMD_POWER_SIGNALS;
}

void freeCommandData(VISUAL_COMMAND_s& command)
{
    if (command.command == VISUAL_CMD_POWER_FRAME && command.data) {
        auto* record = static_cast<VISUAL_FRAME_RECORD*>(command.data);
        std::free(record->minimum);
        std::free(record->maximum);
    }
    std::free(command.data);
    command.data = nullptr;
}

void push(VISUAL_COMMAND_s command, bool front)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (isFrameCommand(command.command))
        ++g_frameCommands;
    else
        ++g_controlCommands;
    if (front)
        g_queue.push_front(command);
    else
        g_queue.push_back(command);
}

int sendAll(int socket, const uint8_t* data, size_t length)
{
    if (socket < 0)
        return -1;
    size_t sent = 0;
    while (sent < length) {
        const int chunk = static_cast<int>(std::min<size_t>(length - sent, 1 << 20));
        const int n = msNet_send(socket, data + sent, chunk);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{socket, POLLOUT, 0};
            if (::poll(&writable, 1, 10000) > 0)
                continue;
        }
        return -1;
    }
    return 0;
}

int flush(int socket)
{
    if (g_out.empty() || (g_batching && g_out.size() < kBatchBytes))
        return 0;
    const int result = sendAll(socket, g_out.data(), g_out.size());
    g_out.clear();
    if (result != 0 && !g_broken) {
        g_broken = true;
        engLog("VISUAL: send failed (%d)", errno);
    }
    return result;
}

VisualMsgType frameType(int command)
{
    switch (command) {
    case VISUAL_CMD_J1979_FRAME:
        return VISUAL_J1979_FRAME;
    case VISUAL_CMD_RXTX_FRAME:
        return VISUAL_CAN_RXTX_FRAME;
    case VISUAL_CMD_CCP_FRAME:
        return VISUAL_CCP_FRAME;
    default:
        return VISUAL_CAN_FRAME;
    }
}

bool appendCanFrame(const VISUAL_FRAME_RECORD* record, int command)
{
    if (command < VISUAL_CMD_DISPLAY_FRAME || command > VISUAL_CMD_CCP_FRAME) {
        engLog("%s(%d), unknown cmd", "visual_candata_send", __LINE__);
        return false;
    }
    const uint32_t id = record->canInfo == CAN_INFO_EXTENDED ? (record->id | kVisualExtendedFlag) : record->id;
    if (!zav::visual::appendCanRecord(g_out, frameType(command), record->channel, id, record->payload(),
                                      record->length)) {
        engLog("%s(%d), frame of %u bytes not sent", "visual_candata_send", __LINE__, record->length);
        return false;
    }
    return true;
}

void appendDecoded(VisualSigTableKind kind, const VISUAL_FRAME_RECORD* record)
{
    if (!visual_decodeFrame(kind, record->canInfo, record->channel, record->id, record->payload(), record->length,
                            &g_values))
        return;
    const uint32_t id = record->canInfo == CAN_INFO_EXTENDED ? (record->id | kVisualExtendedFlag) : record->id;
    for (const VisualDecodedValue& value : g_values) {
        if (kind != VISUAL_TABLE_POWER) {
            zav::visual::appendSignalValue(g_out, id, value.key, value.value);
            continue;
        }
        const int element = value.startBit / 32;
        const bool inTable = element < kVisualMinMaxEntries;
        const float minimum = record->minimum && inTable ? record->minimum[element] : zav::visual::kNoMinimum;
        const float maximum = record->maximum && inTable ? record->maximum[element] : zav::visual::kNoMaximum;
        zav::visual::appendPwrSignalValue(g_out, id, value.key, value.value, minimum, maximum);
    }
}

// The DBC files of the working folder as VISUAL_CMD_LOAD_DBC commands.
std::vector<VISUAL_COMMAND_s> findDbcFiles()
{
    std::vector<VISUAL_COMMAND_s> found;
    const std::filesystem::path folder(zav::platform::DevicePaths::workDir());
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        if (name.size() < 9 || name.compare(0, 4, "can_") != 0 || name.compare(name.size() - 4, 4, ".dat") != 0)
            continue;
        const std::string digits = name.substr(4, name.size() - 8);
        if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
            engLog("%s(%d): %s names no channel", "visual_findDbcFiles", __LINE__, name.c_str());
            continue;
        }
        engLog("file name : %s, file size:%d", name.c_str(), static_cast<int>(std::filesystem::file_size(path, error)));
        char* copy = strdup(name.c_str());
        if (!copy) {
            engLog("dbc file alloc error.");
            continue;
        }
        found.push_back({VISUAL_CMD_LOAD_DBC, std::atoi(digits.c_str()), static_cast<int32_t>(name.size()), copy});
    }
    return found;
}

// The event description file as a VISUAL_CMD_EVENT_FILE command, if it can be opened.
bool findEventFile(VISUAL_COMMAND_s* command)
{
    const std::filesystem::path eventFile = std::filesystem::path(zav::platform::DevicePaths::workDir()) /
                                            kVisualEventFile;
    std::FILE* file = std::fopen(eventFile.c_str(), "rb");
    if (!file) {
        engLog("There is not ccpEvent.evt");
        return false;
    }
    std::fclose(file);
    char* copy = strdup(kVisualEventFile);
    if (!copy) {
        engLog("evt file alloc error.");
        return false;
    }
    *command = {VISUAL_CMD_EVENT_FILE, 0, static_cast<int32_t>(std::strlen(kVisualEventFile)), copy};
    return true;
}

// After a reconnect the viewer starts afresh: tell it the files before
// anything else.
void announceFilesFirst()
{
    std::vector<VISUAL_COMMAND_s> files = findDbcFiles();
    VISUAL_COMMAND_s event{};
    if (findEventFile(&event))
        files.push_back(event);
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        push(*it, true);
}

// The viewer never writes on this link: a readable socket means it closed.
bool peerClosed(int socket)
{
    pollfd state{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&state, 1, 0) <= 0)
        return false;
    if (state.revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    char byte;
    const ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

// ---- queue ------------------------------------------------------------------------------

int visual_post(int command, int value, void* data, int length)
{
    VISUAL_COMMAND_s record{command, value, length, data};
    bool wasEmpty = false;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        if (isSignalList(command)) {
            for (VISUAL_COMMAND_s& waiting : g_queue) {
                if (waiting.command == command) {
                    std::swap(waiting, record);  // the newer list takes the older one's place
                    freeCommandData(record);
                    return 1;
                }
            }
        }
        const bool frame = isFrameCommand(command);
        if (frame ? g_frameCommands < kVisualQueueCapacity : g_controlCommands < kVisualControlCapacity) {
            ++(frame ? g_frameCommands : g_controlCommands);
            wasEmpty = g_queue.empty();
            g_queue.push_back(record);
            queued = true;
        }
    }
    if (queued) {
        // The task drains the queue before it waits, so only the first
        // command after an empty queue needs to wake it (once per batch of
        // a producer that holds its wake-ups).
        if (wasEmpty)
            engineWake_defer([] { engineWake_notify(g_wake); });
        return 1;
    }
    const uint64_t dropped = ++g_dropped;
    engLogLimited(g_dropLines, "%s(%d): live-view queue full, %llu commands dropped", "visual_post", __LINE__,
                  static_cast<unsigned long long>(dropped));
    freeCommandData(record);
    return 0;
}

int visual_popQueue(VISUAL_COMMAND_s* out)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_queue.empty())
        return 0;
    *out = g_queue.front();
    g_queue.pop_front();
    if (isFrameCommand(out->command))
        --g_frameCommands;
    else
        --g_controlCommands;
    return 1;
}

namespace {

// Everything queued, in order, under one short lock. The taken commands
// still count against the queue's bounds until release() (VisualMainTask).
void takeAll(std::deque<VISUAL_COMMAND_s>* out)
{
    out->clear();
    std::lock_guard<std::mutex> lock(g_queueMutex);
    out->swap(g_queue);
}

// Taken commands that were processed no longer count against the bounds.
void release(size_t frames, size_t controls)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_frameCommands -= std::min(frames, g_frameCommands);
    g_controlCommands -= std::min(controls, g_controlCommands);
}

// Taken commands not processed go back to the front, in order, as if never
// taken; they are still counted (VisualMainTask).
void putBack(std::deque<VISUAL_COMMAND_s>& taken, size_t from)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.insert(g_queue.begin(), taken.begin() + static_cast<std::ptrdiff_t>(from), taken.end());
}

}  // namespace

size_t visual_queueLength()
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    return g_queue.size();
}

uint64_t visual_droppedCount()
{
    return g_dropped.load();
}

void visual_clearQueue()
{
    std::deque<VISUAL_COMMAND_s> queue;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        queue.swap(g_queue);
        g_frameCommands = 0;
        g_controlCommands = 0;
    }
    for (VISUAL_COMMAND_s& command : queue)
        freeCommandData(command);
}

VISUAL_FRAME_RECORD* visual_makeFrameRecord(int canInfo, int channel, uint32_t id, int length, const void* data)
{
    if (length < 0 || length > zav::visual::kMaxCanDataBytes || (length > 0 && !data)) {
        engLog("%s(%d): bad frame length %d", "visual_makeFrameRecord", __LINE__, length);
        return nullptr;
    }
    auto* record = static_cast<VISUAL_FRAME_RECORD*>(std::malloc(sizeof(VISUAL_FRAME_RECORD) + 64));
    if (!record) {
        engLog("%s not enough menory", "mhCan_updateVisual");
        return nullptr;
    }
    record->canInfo = static_cast<uint8_t>(canInfo);
    record->channel = static_cast<uint8_t>(channel);
    record->id = id;
    record->length = static_cast<uint8_t>(length);
    record->minimum = nullptr;
    record->maximum = nullptr;
    if (length > 0)
        std::memcpy(record->payload(), data, static_cast<size_t>(length));
    return record;
}

// ---- sending -----------------------------------------------------------------------------

int visual_Send(int socket, int type, const void* data, int length)
{
    if (length < 0 || !zav::visual::appendFrame(g_out, static_cast<uint8_t>(type), static_cast<const uint8_t*>(data),
                                                static_cast<size_t>(length))) {
        engLog("%s(%d) : frame of %d bytes not sent", "visual_Send", __LINE__, length);
        return -1;
    }
    return flush(socket);
}

int visual_dbc_send(int socket, int channel, const char* name)
{
    if (!name || !zav::visual::appendDbcLoaded(g_out, static_cast<uint8_t>(channel), name, std::strlen(name))) {
        engLog("%s(%d), sendData alloc failed", "visual_dbc_send", __LINE__);
        return -1;
    }
    return flush(socket);
}

int visual_evt_send(int socket, const char* name)
{
    if (!name || !zav::visual::appendEventFile(g_out, name, std::strlen(name)))
        return -1;
    return flush(socket);
}

int visual_candata_send(int socket, const VISUAL_FRAME_RECORD* record, int command)
{
    if (!record || !appendCanFrame(record, command))
        return -1;
    return flush(socket);
}

int visual_candata_decode(int socket, const VISUAL_FRAME_RECORD* record, int command)
{
    if (!record)
        return -1;
    if (command == VISUAL_CMD_DISPLAY_FRAME)
        appendDecoded(VISUAL_TABLE_DISPLAY, record);
    else if (command == VISUAL_CMD_POLICY_FRAME)
        appendDecoded(VISUAL_TABLE_POLICY, record);
    else
        engLog("%s(%d): default type", "visual_candata_decode", __LINE__);
    return flush(socket);
}

int visual_pwr_candata_decode(int socket, const VISUAL_FRAME_RECORD* record, int command)
{
    if (!record)
        return -1;
    if (command == VISUAL_CMD_POWER_FRAME)
        appendDecoded(VISUAL_TABLE_POWER, record);
    else
        engLog("%s(%d): default type", "visual_pwr_candata_decode", __LINE__);
    return flush(socket);
}

namespace {

size_t commandBytes(const VISUAL_COMMAND_s& command)
{
    return command.data ? static_cast<size_t>(std::max(command.length, 0)) : 0;
}

std::string commandText(const VISUAL_COMMAND_s& command)
{
    return std::string(static_cast<const char*>(command.data), commandBytes(command));
}

void loadDbc(int socket, const VISUAL_COMMAND_s& command)
{
    if (!command.data)
        return;
    const std::string name = commandText(command);
    const std::string path = zav::platform::DevicePaths::workDir() + "/" + name;
    if (visual_dbc_load(command.value, path.c_str()) == 1)
        visual_dbc_send(socket, command.value, name.c_str());
}

void announceEventFile(int socket, const VISUAL_COMMAND_s& command)
{
    if (command.data)
        visual_evt_send(socket, commandText(command).c_str());
}

void replaceSignalList(const VISUAL_COMMAND_s& command)
{
    if (command.command == VISUAL_CMD_DISPLAY_SIGNALS)
        visual_clearSig();
    else if (command.command == VISUAL_CMD_POLICY_SIGNALS)
        visual_clearServerSig();
    else
        visual_clearPwrSig();
    visual_rcv_data_divided_sig(static_cast<const uint8_t*>(command.data), commandBytes(command), command.command);
}

// A frame of the display list, the policy list or both: its decoded signals,
// then the frame itself, in one send.
void sendListedFrame(int socket, const VISUAL_COMMAND_s& command)
{
    const auto* record = static_cast<const VISUAL_FRAME_RECORD*>(command.data);
    if (!record)
        return;
    if (command.command != VISUAL_CMD_POLICY_FRAME)
        appendDecoded(VISUAL_TABLE_DISPLAY, record);
    if (command.command != VISUAL_CMD_DISPLAY_FRAME)
        appendDecoded(VISUAL_TABLE_POLICY, record);
    appendCanFrame(record, command.command);
    flush(socket);
}

// The lists posted before the mark are in force: tell the viewer.
void answerListMark(int socket, const VISUAL_COMMAND_s& command)
{
    if (!command.data || command.length != static_cast<int32_t>(sizeof(uint32_t)))
        return;
    uint32_t mark = 0;
    std::memcpy(&mark, command.data, sizeof mark);
    const auto list = static_cast<uint8_t>(command.value);
    g_listMarks[list] = mark;
    zav::visual::appendSignalListMark(g_out, list, mark);
    flush(socket);
}

// After a connection: the last mark of each list type, whose answer may have
// gone with the connection before.
void announceListMarks(int socket)
{
    for (const auto& [list, mark] : g_listMarks)
        zav::visual::appendSignalListMark(g_out, list, mark);
    flush(socket);
}

// The CCP/XCP application's first-PID table keeps the first PIDs of each
// CCP/XCP combination (Ch1 CCP, Ch1 XCP, Ch2 CCP, Ch2 XCP) from a row of its
// own on, its unused slots 0xFF (engine/measure/ccp_app.cpp). The viewer
// takes one byte per DAQ list: the table's first PIDs in row order, so a
// Ch1 XCP list counts beside a Ch1 CCP one rather than stopping the list at
// the gap before its row.
void sendFirstPidList(int socket, const VISUAL_COMMAND_s& command)
{
    constexpr uint8_t kUnusedSlot = 0xFF;
    const auto* bytes = static_cast<const uint8_t*>(command.data);
    const size_t limit = std::min(commandBytes(command), static_cast<size_t>(kVisualFirstPidBytes));
    uint8_t firstPids[kVisualFirstPidBytes];
    const size_t count = bytes ? static_cast<size_t>(std::copy_if(bytes, bytes + limit, firstPids,
                                                                  [](uint8_t pid) { return pid != kUnusedSlot; }) -
                                                     firstPids)
                               : 0;
    if (count == 0) {
        engLog("FirstPid size error.");
        return;
    }
    zav::visual::appendFirstPidList(g_out, firstPids, count);
    flush(socket);
}

}  // namespace

void visual_process(int socket, VISUAL_COMMAND_s* command)
{
    if (!command)
        return;
    const auto* record = static_cast<const VISUAL_FRAME_RECORD*>(command->data);
    switch (command->command) {
    case VISUAL_CMD_LOAD_DBC:
        loadDbc(socket, *command);
        break;
    case VISUAL_CMD_EVENT_FILE:
        announceEventFile(socket, *command);
        break;
    case VISUAL_CMD_DISPLAY_SIGNALS:
    case VISUAL_CMD_POLICY_SIGNALS:
    case VISUAL_CMD_POWER_SIGNALS:
        replaceSignalList(*command);
        break;
    case VISUAL_CMD_DISPLAY_FRAME:
    case VISUAL_CMD_POLICY_FRAME:
    case VISUAL_CMD_BOTH_FRAME:
        sendListedFrame(socket, *command);
        break;
    case VISUAL_CMD_J1979_FRAME:
    case VISUAL_CMD_RXTX_FRAME:
    case VISUAL_CMD_CCP_FRAME:
        if (record)
            visual_candata_send(socket, record, command->command);
        break;
    case VISUAL_CMD_EXT_MODULE:
        if (command->data)
            visual_Send(socket, VISUAL_EXT_MODULE_DATA, command->data, command->length);
        break;
    case VISUAL_CMD_FIRST_PID:
        sendFirstPidList(socket, *command);
        break;
    case VISUAL_CMD_POWER_FRAME:
        if (record)
            visual_pwr_candata_decode(socket, record, VISUAL_CMD_POWER_FRAME);
        break;
    case VISUAL_CMD_LIST_MARK:
        answerListMark(socket, *command);
        break;
    default:
        break;
    }
    freeCommandData(*command);
}

// ---- the task ----------------------------------------------------------------------------

void visual_init()
{
    visual_clearSig();
    visual_findDbcFiles();
    visual_findEventFile();
}

void visual_findDbcFiles()
{
    for (const VISUAL_COMMAND_s& command : findDbcFiles())
        push(command, false);
}

void visual_findEventFile()
{
    VISUAL_COMMAND_s command{};
    if (findEventFile(&command))
        push(command, false);
}

void VisualMainTask(void*)
{
    engLog("%s", "VisualMainTask");
    visual_init();
    if (msNet_startup() != 0)
        engLog("VISUAL: msNet_startup SOCKET_ERROR");
    EngineLinkOptions options;
    options.tag = "VISUAL";
    options.retryLines = &g_retryLines;
    options.port = g_port.load();
    options.retryMs = g_retryMs.load();
    options.connectTimeoutSeconds = 1;
    // A viewer that stops reading for this long counts as gone.
    options.sendTimeoutSeconds = kSendTimeoutSeconds;
    int socket = -1;
    std::deque<VISUAL_COMMAND_s> taken;
    while (!g_wake.stop.load()) {
        if (socket < 0 || g_broken) {
            const bool again = socket >= 0;
            g_connected.store(false);
            engineLink_drop(socket, options);
            socket = engineLink_connect(g_wake, options);
            if (socket < 0)
                break;
            g_broken = false;
            g_connected.store(true);
            g_connects.fetch_add(1);
            engLog("VISUAL: connected");
            announceListMarks(socket);
            if (again)
                announceFilesFirst();
        }
        bool any = false;
        g_batching = true;
        while (!g_broken && !g_wake.stop.load()) {
            takeAll(&taken);
            if (taken.empty())
                break;
            any = true;
            size_t done = 0;
            size_t frames = 0;
            size_t controls = 0;
            for (; done < taken.size() && !g_broken && !g_wake.stop.load(); ++done) {
                ++(isFrameCommand(taken[done].command) ? frames : controls);
                visual_process(socket, &taken[done]);
                if (frames + controls == kReleaseEvery) {
                    release(frames, controls);
                    frames = controls = 0;
                }
            }
            release(frames, controls);
            // Commands taken but not sent (a broken link or a stop) go back.
            if (done < taken.size())
                putBack(taken, done);
        }
        g_batching = false;
        if (!g_broken)
            flush(socket);
        if (g_broken)
            continue;
        if (any) {
            if (!engineWake_pause(g_wake, kSendPaceMs))
                break;
            continue;
        }
        if (peerClosed(socket)) {
            g_connected.store(false);  // before the line that tells it
            engLog("VISUAL: Server closed");
            g_broken = true;
            continue;
        }
        // Until the next post; at the latest after kPeerCheckMs, to notice a
        // viewer that went away while nothing was sent.
        if (!engineWake_wait(g_wake, kPeerCheckMs))
            break;
    }
    if (socket >= 0)
        msNet_close(socket);
    g_connected.store(false);
}

void visual_requestStop()
{
    engineWake_stop(g_wake);
}

void visual_clearStop()
{
    engineWake_clearStop(g_wake);
}

void visual_setPort(uint16_t port)
{
    g_port.store(port);
}

void visual_setRetryMs(int ms)
{
    g_retryMs.store(std::max(ms, 1));
}

bool visual_connected()
{
    return g_connected.load();
}

uint64_t visual_connectCount()
{
    return g_connects.load();
}

void visual_reset()
{
    visual_clearQueue();
    visual_resetTables();
    g_dropped.store(0);
    g_connects.store(0);
    g_broken = false;
    g_out.clear();
    g_listMarks.clear();
}
