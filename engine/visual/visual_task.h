#pragma once

// The live-view sender: VisualMainTask is a client of the viewer's live-data
// server (127.0.0.1, port 2020 unless set otherwise) and only sends. Other
// engine threads hand it work through the live-view queue; its dispatcher
// turns each command into VisualFrames (common/visual_frame.h), decoding
// signals on the way (visual_decoder.h).
//
// Live-view commands: EN_VISUAL_COMMAND below.
//
// Queue: first in, first out, one lock. Frame commands (5-11, 14) are
// dropped (and counted) while the queue holds kVisualQueueCapacity commands,
// so a viewer that is away cannot make the engine grow without bound. A
// signal list (3, 4, 13) replaces the list of its kind still waiting in the
// queue (only the newest counts), and the other commands are dropped (and
// counted) beyond kVisualControlCapacity, so a flood of commands on the
// command link cannot grow it either. A stop request ends the task between
// two commands, whatever is still queued.
//
// Signal-list marks: the viewer follows a changed signal list with a mark;
// the task answers it (type 12) when it reaches it in the queue, so every
// list of that type posted before it is in force by then (a newer list that
// took an older one's place included). The last mark of each list type is
// told again after every connection, so one lost with a broken connection
// does not leave the viewer waiting.
//
// Connection: the task connects (retrying every second), announces the DBC
// and event files, and drains the queue whenever a post wakes it (it sleeps
// while the queue is empty, checking every 100 ms that the viewer is still
// there). Every frame is
// sent whole (partial sends are completed). When the viewer goes away (a
// send fails, or the socket reports the peer closed) the task reconnects and
// announces its files again before anything else.

#include <cstddef>
#include <cstdint>
#include <string>

// Live-view commands (VISUAL_COMMAND_s.command) and the VisualFrames they
// become (common/visual_frame.h).
enum EN_VISUAL_COMMAND : int32_t {
    VISUAL_CMD_LOAD_DBC = 1,         // value = channel, data = file name -> type 1
    VISUAL_CMD_EVENT_FILE = 2,       // data = "ccpEvent.evt" -> type 2
    VISUAL_CMD_DISPLAY_SIGNALS = 3,  // display signal list
    VISUAL_CMD_POLICY_SIGNALS = 4,   // policy signal list
    VISUAL_CMD_DISPLAY_FRAME = 5,    // frame of the display list -> type 7 per signal, then type 4
    VISUAL_CMD_POLICY_FRAME = 6,     // frame of the policy list -> type 7 per signal, then type 4
    VISUAL_CMD_BOTH_FRAME = 7,       // frame of both lists -> types 7 (display, then policy), then 4
    VISUAL_CMD_J1979_FRAME = 8,      // OBD-II frame -> type 5
    VISUAL_CMD_RXTX_FRAME = 9,       // CAN test frame -> type 9
    VISUAL_CMD_CCP_FRAME = 10,       // CCP frame -> type 6
    VISUAL_CMD_EXT_MODULE = 11,      // extension-module values -> type 8
    VISUAL_CMD_FIRST_PID = 12,       // first-PID table (128 bytes) -> type 10
    VISUAL_CMD_POWER_SIGNALS = 13,   // power signal list
    VISUAL_CMD_POWER_FRAME = 14,     // power frame with min/max tables -> type 11 per signal
    VISUAL_CMD_LIST_MARK = 15,       // value = list type (0x20, 0x21, 0x43), data = u32 mark -> type 12
};

// One live-view command; data is a malloc'ed block that the dispatcher frees.
struct VISUAL_COMMAND_s {
    int32_t command;
    int32_t value;
    int32_t length;
    void* data;
};

// The frame record of commands 5-10 and 14, allocated by
// visual_makeFrameRecord as one block with the payload after the header.
// minimum and maximum (command 14 only) are separate malloc'ed tables of
// kVisualMinMaxEntries floats, freed by the dispatcher.
struct VISUAL_FRAME_RECORD {
    uint8_t canInfo;  // 1 = extended identifier
    uint8_t channel;
    uint32_t id;     // bit 31 set for extended identifiers
    uint8_t length;  // payload bytes (at most 64)
    float* minimum;
    float* maximum;

    uint8_t* payload() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* payload() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

inline constexpr size_t kVisualQueueCapacity = 8192;
inline constexpr size_t kVisualControlCapacity = 256;
inline constexpr int kVisualFirstPidBytes = 128;
inline constexpr const char* kVisualEventFile = "ccpEvent.evt";

// ---- queue ------------------------------------------------------------------------------

// Appends a command; the data block passes to the queue. 1, or 0 when a frame
// command was dropped because the queue is full (the block is freed then).
int visual_post(int command, int value, void* data, int length);
// Copies the front command into out and removes it: 1, or 0 when empty.
int visual_popQueue(VISUAL_COMMAND_s* out);
size_t visual_queueLength();
uint64_t visual_droppedCount();
// Frees every queued command.
void visual_clearQueue();

// A frame record with a copy of length payload bytes (null, logged, when
// memory is short or length is above 64).
VISUAL_FRAME_RECORD* visual_makeFrameRecord(int canInfo, int channel, uint32_t id, int length, const void* data);

// ---- sending -----------------------------------------------------------------------------

// Sends one VisualFrame whole; 0, or -1 when the connection failed.
int visual_Send(int socket, int type, const void* data, int length);
int visual_dbc_send(int socket, int channel, const char* name);
int visual_evt_send(int socket, const char* name);
int visual_candata_send(int socket, const VISUAL_FRAME_RECORD* record, int command);
int visual_candata_decode(int socket, const VISUAL_FRAME_RECORD* record, int command);
int visual_pwr_candata_decode(int socket, const VISUAL_FRAME_RECORD* record, int command);
// Carries out one command on the socket and frees its data.
void visual_process(int socket, VISUAL_COMMAND_s* command);

// ---- the task ----------------------------------------------------------------------------

// Clears the display table, then looks for the DBC files ("can_<n>.dat") and
// the event file in the working folder and posts commands 1 and 2 for them.
void visual_init();
void visual_findDbcFiles();
void visual_findEventFile();

void VisualMainTask(void* unused);
// Makes VisualMainTask return (engine stop); clearStop before a new start.
void visual_requestStop();
void visual_clearStop();
// The viewer's port (default 2020) and the pause between connection
// attempts (default 1,000 ms); set before the task starts.
void visual_setPort(uint16_t port);
void visual_setRetryMs(int ms);
// True while the task has a connection.
bool visual_connected();
// Connections made since the last reset (the first one counts).
uint64_t visual_connectCount();
// Forgets the queue, the tables and the counters (engine restart, tests).
void visual_reset();

// ---- the CAN hub's live-view feeds -------------------------------------------------------
// Called by the CAN hub's receive path (mhCan_receiveFrame) with each
// received frame. They classify the frame against the hub's lists and post
// the matching live-view command.

// info 99: a power frame; data holds the payload followed, at data + 64 and
// data + 128, by the 64-byte minimum and maximum tables. Any other frame
// goes to every consumer that wants it now, each by its own wish: the CAN
// test page (command 9) a pair of its list; each measurement application
// that registered the identifier its feed (CCP/XCP command 10, OBD-II
// command 8; diagnostics and ECU update have none); the charts a pair of
// the policy or display list (7 both, 6 the policy's, 5 the display's).
void mhCan_updateVisual(int canInfo, int channel, int32_t id, int length, const void* data);
void mhCan_updateKIVOVisual(int canInfo, int channel, int32_t id, int length, const void* data, const float* minimum,
                            const float* maximum);
void mhCan_updateKIVOPwrVisual(int canInfo, int channel, int32_t id, int length, const void* data, const float* minimum,
                               const float* maximum);
