// The message parser of the command monitor: one MonitorFrame at a time into
// the engine. Frame layout and the signal-list payload: common/
// monitor_frame.h. Everything here runs on MonitorTask's thread.

#include "engine/apps/ecu_menu.h"
#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_task.h"
#include "engine/core/sys_values.h"
#include "engine/monitor/monitor_task.h"
#include "engine/storage/data_save.h"
#include "engine/visual/visual_task.h"
#include "common/byte_order.h"
#include "common/monitor_frame.h"
#include "common/storage_mode.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

MonitorFrameDecoder g_decoder;  // MonitorTask's thread only
MonitorFrame g_frame;           // MonitorTask's thread only

constexpr size_t kServerTextBytes = 32;
constexpr size_t kCanSendBytes = 17;
constexpr uint32_t kMaxCanSendBytes = 8;

// The least payload each type needs; -1 for types the engine does not know.
int minimumPayload(uint8_t type)
{
    // Each type's minimum covers the highest payload byte its handler reads. The handlers then
    // index the payload without checking again. For example, a standard or extended ID filter
    // reads byte 0, byte 1 and a 32-bit value at bytes 2 to 5, so it needs 6 bytes.
    switch (type) {
    case MSG_POLICY_UPDATED:
    case MSG_UNUSED_8:
    case RECV_STATUS_FD:
    case MSG_ENGINE_PID:
    case MSG_SERVER_IP:
    case MSG_RECORD_KEY:
    case MSG_TEST_TRIGGER:
    case MSG_POWER_START:
    case MSG_POWER_STOP:
    case MSG_POWER_LOAD_CONFIG:
        // These types either ignore the payload or copy exactly the length they were given, so an
        // empty payload is accepted.
        return 0;
    case MSG_SDCARD:
    case MSG_CCP_STARTSTOP:
    case MSG_CCP_TRIGGER:
    case MSG_EVENT_TRIGGER:
    case MSG_J1979_STARTSTOP:
    case MSG_DIAG_STARTSTOP:
    case MSG_TIME_SYNCED:
    case MSG_POWER_OFF_SYNC:
    case MSG_COLLECT_PAUSE:
    case MSG_ECU_MENU:
    case MSG_SLEEP_MODE:
    case MSG_DBC_SIGNAL_LIST:
    case MSG_POLICY_SIGNAL_LIST:
    case MSG_CAN_FILTER_LIST:
    case MSG_DISPLAY_TICK:
    case MSG_PWR_SIGNAL_LIST:
        // Each of these uses at least its first byte: as a value, a flag, a storage mode, or the
        // start of a copied block.
        return 1;
    case MSG_SIGNAL_LIST_MARK:
        // One byte names the list and four bytes hold a big-endian mark.
        return 5;
    case MSG_CAN_BITRATE:
        return 2;
    case MSG_SERVER_PORT:
        // The port arrives as a 32-bit big-endian value.
        return 4;
    case MSG_STD_ID_FILTER:
    case MSG_EXT_ID_FILTER:
        return 6;
    case MSG_CAN_SEND_STD:
    case MSG_CAN_SEND_EXT:
        // 17 bytes: byte 0, a 32-bit id at bytes 1 to 4, a 32-bit data length at bytes 5 to 8, and
        // eight data bytes at 9 to 16.
        return static_cast<int>(kCanSendBytes);
    default:
        return -1;
    }
}

// A zero-filled heap copy of the payload, extra bytes longer (null when empty).
void* copyPayload(const uint8_t* payload, size_t length, size_t extra = 0)
{
    // With length 0 and extra 0 nothing is allocated. The ECU menu path passes extra 1, so an
    // empty payload still yields a single zero byte.
    if (length + extra == 0)
        return nullptr;
    // calloc zero-fills the block, which gives the extra bytes their terminating zero.
    auto* copy = static_cast<uint8_t*>(std::calloc(length + extra, 1));
    if (!copy) {
        engLog("%s(%d): malloc failed", "MonitorTask_parse", __LINE__);
        return nullptr;
    }
    if (length)
        std::memcpy(copy, payload, length);
    return copy;
}

void postSignalList(int command, const uint8_t* payload, size_t length)
{
    // An empty list or a failed copy posts nothing. Otherwise the heap copy goes to the live view
    // together with the payload length.
    void* copy = copyPayload(payload, length);
    if (copy)
        visual_post(command, 0, copy, static_cast<int>(length));
}

// The mark after a signal list goes through the live view's queue behind the
// list, which answers it once the list is in force.
void postListMark(const uint8_t* payload)
{
    // The minimum of 5 bytes guarantees that payload[0] to payload[4] exist here.
    const uint8_t list = payload[0];
    if (list != MSG_DBC_SIGNAL_LIST && list != MSG_POLICY_SIGNAL_LIST && list != MSG_PWR_SIGNAL_LIST) {
        engLog("MONITOR: mark of unknown list type 0x%x", static_cast<unsigned>(list));
        return;
    }
    // The mark is decoded from big-endian and posted in host order as a 4-byte block.
    const uint32_t mark = byteOrder_be32(payload + 1);
    void* copy = copyPayload(reinterpret_cast<const uint8_t*>(&mark), sizeof mark);
    if (copy)
        visual_post(VISUAL_CMD_LIST_MARK, list, copy, static_cast<int>(sizeof mark));
}

// MSG_SDCARD: the storage mode and, above it, why the viewer sends it
// (common/storage_mode.h). Only what the viewer sends becomes a command: a
// mode the engine cannot store by would stop all storage, so any other
// frame is refused with one line and the mode in force stays.
void storageMode(KELP_COMMAND_s& record, const uint8_t* payload, size_t length)
{
    if (length > kStorageModeFrameMostBytes) {
        engLog("MONITOR: msg type 0x%02x too long : %zu bytes", MSG_SDCARD, length);
        return;
    }
    // The minimum of 1 byte guarantees the mode byte. The reason byte is optional and defaults to
    // kStorageModeChosen when the frame has only one byte.
    const uint8_t mode = payload[0];
    const uint8_t why = length > 1 ? payload[1] : kStorageModeChosen;
    if (!isStorageMode(mode)) {
        engLog("MONITOR: storage mode %u refused: the mode in force stays", static_cast<unsigned>(mode));
        return;
    }
    if (!isStorageModeWhy(why)) {
        engLog("MONITOR: storage mode %u with an unknown reason %u refused: the mode in force stays",
               static_cast<unsigned>(mode), static_cast<unsigned>(why));
        return;
    }
    // On any refusal above, record.id stays 0, and MonitorTask_handleFrame then posts nothing.
    record.id = EVENT_SDCARD;
    // The mode and the reason are packed into one integer word carried in the pointer field. No
    // memory is allocated.
    record.data = reinterpret_cast<void*>(static_cast<intptr_t>(storageModeWord(mode, why)));
}

void ecuMenu(KELP_COMMAND_s& record, const uint8_t* payload, size_t length)
{
    // Only a one-byte frame holding 0xFF or 0xFE skips menu parsing. A longer frame that starts
    // with 0xFF must still parse as a menu.
    const bool control = length == 1 && (payload[0] == 0xFF || payload[0] == 0xFE);
    if (!control) {
        std::string folder;
        std::string error;
        int menuId = 0;
        // The folder, menu id and error are only used to validate the block here. The command
        // carries the raw bytes.
        if (!EcuMenu_parse(reinterpret_cast<const char*>(payload), length, &folder, &menuId, &error)) {
            engLog("MONITOR: ECU menu refused : %s", error.c_str());
            return;
        }
    }
    // The block is read as text: one byte longer, ending with a zero.
    void* copy = copyPayload(payload, length, 1);
    if (!copy)
        return;
    record.id = EVENT_ECU_MENU;
    record.len = 0;
    record.data = copy;
}

}  // namespace

void MonitorTask_parse(const uint8_t* buffer, int count)
{
    // A null buffer or a count of zero or less is ignored, and the decoder is left untouched.
    if (!buffer || count <= 0)
        return;
    g_decoder.feed(buffer, static_cast<size_t>(count));
    // One receive can complete several frames, and all of them are handled before returning. A
    // trailing partial frame stays in g_decoder for the next call.
    while (g_decoder.next(g_frame))
        MonitorTask_handleFrame(g_frame.type, g_frame.payload.data(), g_frame.payload.size());
}

void MonitorTask_resetParser()
{
    // Called before each new connection is used, so bytes left from a dropped stream never join
    // the new stream.
    g_decoder.clear();
}

size_t MonitorTask_pendingBytes()
{
    return g_decoder.pending();
}

namespace {

// Types that become one engine command for the framework's thread. The
// command's data is a small value, a copied block, or nothing.
bool engineCommand(uint8_t type, const uint8_t* payload, size_t length, KELP_COMMAND_s& record)
{
    // An empty payload reads as 0, which the zero-minimum types here never use.
    const uint8_t first = length ? payload[0] : 0;
    // Stores a plain integer in the pointer field, so no block needs to be freed later.
    auto value = [&](int id, intptr_t data) {
        record.id = id;
        record.data = reinterpret_cast<void*>(data);
    };
    switch (type) {
    case MSG_SDCARD:
        storageMode(record, payload, length);
        // Returns true even when the mode was refused, so no other handler sees the frame. The
        // zero id stops the post.
        return true;
    case MSG_CCP_STARTSTOP:
        value(EVENT_CCP_STARTSTOP, first);
        return true;
    case MSG_CCP_TRIGGER:
        value(C_TRGGR, first);
        return true;
    case MSG_EVENT_TRIGGER:
        value(E_TRGGR, first);
        return true;
    case MSG_J1979_STARTSTOP:
        value(EVENT_J1979_STARTSTOP, first);
        return true;
    case MSG_DIAG_STARTSTOP:
        value(EVENT_DIAG_STARTSTOP, first);
        return true;
    case MSG_ECU_MENU:
        ecuMenu(record, payload, length);
        return true;
    case MSG_RECORD_KEY:
        value(T_TRGGR, 0);
        return true;
    case MSG_TEST_TRIGGER:
        record.id = T_TRGGR;
        record.data = copyPayload(payload, length);
        // An empty payload gives a null block with len 0.
        record.len = record.data ? static_cast<int32_t>(length) : 0;
        return true;
    case MSG_POWER_START:
        value(EVENT_POWER_START, 0);
        return true;
    case MSG_POWER_STOP:
        value(EVENT_POWER_STOP, 0);
        return true;
    case MSG_POWER_LOAD_CONFIG:
        value(EVENT_POWER_LOAD_CONFIG, 0);
        return true;
    default:
        return false;
    }
}

// Types that set a system value directly.
bool systemValue(uint8_t type, const uint8_t* payload, size_t length)
{
    const uint8_t first = length ? payload[0] : 0;
    switch (type) {
    case MSG_TIME_SYNCED:
        mhSys_setValue(SYSVAL_TIME_SYNC, SYSVAL_TIME_SYNC_VALUE, first);
        return true;
    case MSG_POWER_OFF_SYNC:
        // A nonzero byte asks storage for a power-off. Zero clears the shutdown request value
        // instead.
        if (first)
            FS_setPowerOffRequest(1);
        else
            mhSys_setValue(SYSVAL_SHUTDOWN_REQUEST, 0, 0);
        return true;
    case RECV_STATUS_FD:
        engLog("recv [ZAV] RECV_STATUS_FD.");
        // Both this type and MSG_ENGINE_PID publish the engine's own process id.
        mhSys_setValue(SYSVAL_ENGINE_PID, 0, static_cast<SysValue>(getpid()));
        return true;
    case MSG_COLLECT_PAUSE:
        mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, first);
        return true;
    case MSG_ENGINE_PID:
        mhSys_setValue(SYSVAL_ENGINE_PID, 0, static_cast<SysValue>(getpid()));
        return true;
    case MSG_SERVER_IP: {
        char text[kServerTextBytes] = {};
        // At most 31 bytes are copied, so the buffer always ends with a zero. For example, a
        // 40-byte payload keeps its first 31 bytes.
        std::memcpy(text, payload, length < kServerTextBytes - 1 ? length : kServerTextBytes - 1);
        mhSys_setValue(SYSVAL_SERVER_ADDRESS, SYSVAL_SERVER_TEXT, reinterpret_cast<SysValue>(text));
        return true;
    }
    case MSG_SERVER_PORT:
        // Bytes 00 00 07 E5 give port 2021.
        mhSys_setValue(SYSVAL_SERVER_ADDRESS, SYSVAL_SERVER_PORT, static_cast<SysValue>(byteOrder_be32(payload)));
        return true;
    default:
        return false;
    }
}

// Types that reach the CAN hub's command dispatcher or the live view's lists.
bool canRequest(uint8_t type, const uint8_t* payload, size_t length)
{
    const uint8_t first = length ? payload[0] : 0;
    switch (type) {
    case MSG_DBC_SIGNAL_LIST:
        postSignalList(VISUAL_CMD_DISPLAY_SIGNALS, payload, length);
        return true;
    case MSG_POLICY_SIGNAL_LIST:
        postSignalList(VISUAL_CMD_POLICY_SIGNALS, payload, length);
        return true;
    case MSG_PWR_SIGNAL_LIST:
        postSignalList(VISUAL_CMD_POWER_SIGNALS, payload, length);
        return true;
    case MSG_SIGNAL_LIST_MARK:
        postListMark(payload);
        return true;
    case MSG_CAN_FILTER_LIST: {
        // The byte after the on/off flag starts whole entries; a trailing partial entry is
        // dropped. A one-byte payload gives count 0 and a null block, and the command is still
        // sent with no entries.
        const size_t count = (length - 1) / kCanRxTxEntryBytes;
        void* entries = copyPayload(payload + 1, count * kCanRxTxEntryBytes);
        // The request is dropped only when there were entries to copy and the copy failed.
        if (count && !entries)
            return true;
        mhCan_command(first ? CAN_CMD_RX_FILTER_LIST_ON : CAN_CMD_RX_FILTER_LIST_OFF, kCanListKind, 0,
                      static_cast<int>(count), entries);
        return true;
    }
    case MSG_DISPLAY_TICK:
        mhCan_control(CAN_CONTROL_ACQUIRE, 0, 0);
        return true;
    case MSG_STD_ID_FILTER:
        mhCan_command(first ? CAN_CMD_STD_FILTER_ON : CAN_CMD_STD_FILTER_OFF, payload[1],
                      static_cast<int>(byteOrder_le32(payload + 2)), 0, nullptr);
        return true;
    case MSG_EXT_ID_FILTER:
        mhCan_command(first ? CAN_CMD_EXT_FILTER_ON : CAN_CMD_EXT_FILTER_OFF, payload[1],
                      static_cast<int>(byteOrder_le32(payload + 2)), 0, nullptr);
        return true;
    case MSG_CAN_SEND_STD:
    case MSG_CAN_SEND_EXT: {
        const uint32_t dataLength = byteOrder_le32(payload + 5);
        // The length is checked before anything is copied. A value of 9 or more is logged and
        // dropped.
        if (dataLength > kMaxCanSendBytes) {
            engLog("MONITOR: CAN send of %u bytes refused", dataLength);
            return true;
        }
        // All eight data bytes are always copied. dataLength tells the CAN hub how many of them
        // count.
        void* data = copyPayload(payload + 9, kMaxCanSendBytes);
        if (!data)
            return true;
        mhCan_command(type == MSG_CAN_SEND_STD ? CAN_CMD_SEND_STD : CAN_CMD_SEND_EXT, static_cast<int8_t>(payload[0]),
                      static_cast<int>(byteOrder_le32(payload + 1)), static_cast<int>(dataLength), data);
        return true;
    }
    case MSG_CAN_BITRATE:
        mhCan_command(CAN_CMD_BITRATE, static_cast<int8_t>(payload[0]), static_cast<int8_t>(payload[1]), 0, nullptr);
        return true;
    default:
        return false;
    }
}

}  // namespace

void MonitorTask_handleFrame(uint8_t type, const uint8_t* payload, size_t length)
{
    // The type is checked first, so the handlers below only ever see types with a known minimum.
    const int minimum = minimumPayload(type);
    if (minimum < 0) {
        // The type byte is signed on the link: 0x9C is logged as ffffff9c.
        engLog("MONITOR: Unknown msg type : 0x%x",
               static_cast<unsigned>(static_cast<int32_t>(static_cast<int8_t>(type))));
        return;
    }
    // For example, a CAN send frame with 16 bytes is logged and dropped here.
    if (length < static_cast<size_t>(minimum)) {
        engLog("MONITOR: msg type 0x%02x too short : %zu bytes", type, length);
        return;
    }
    // Value-initialised, so the id stays 0 unless a handler fills it in.
    KELP_COMMAND_s record{};
    if (engineCommand(type, payload, length, record)) {
        if (record.id != 0) {
            record.module = KELP_MODULE_VIEWER;
            KelpTask_post(&record);
        }
        return;
    }
    // Each type listed in minimumPayload appears in exactly one of the three handler switches or
    // the switch below, so the order of these calls does not change the outcome.
    if (systemValue(type, payload, length) || canRequest(type, payload, length))
        return;
    switch (type) {
    case MSG_POLICY_UPDATED:
        FS_policyUpdated();
        break;
    case MSG_SLEEP_MODE:
        engLog("### monitor recv - SLEEP MODE");
        break;
    // MSG_UNUSED_8 passes the length check and is then ignored.
    default:  // MSG_UNUSED_8
        break;
    }
}
