#pragma once

// The command monitor: MonitorTask is a client of the viewer's command
// server (127.0.0.1, port 2021 unless set otherwise) and only receives. The
// message parser cuts what arrives into MonitorFrames (common/
// monitor_frame.h) and turns each into one of: an engine command (command
// queue, module 2), a system-value write, a live-view command, a storage
// request or a CAN command.
//
// The parser keeps a frame cut across two receives for the next one, checks
// every frame's length against each type's minimum payload, and reads
// nothing beyond a frame. Bad frames are logged and skipped by their length.

#include <cstddef>
#include <cstdint>

inline constexpr int kMonitorReceiveBytes = 2048;
// More failed connections in a row than this make the monitor reboot the device.
inline constexpr int kMonitorMaxFailures = 110;

// Parses count received bytes (the monitor task's thread only). Frames that
// are not complete yet wait for the next call.
void MonitorTask_parse(const uint8_t* buffer, int count);
// Handles one whole frame.
void MonitorTask_handleFrame(uint8_t type, const uint8_t* payload, size_t length);
// Forgets a partial frame (a new connection starts a new stream).
void MonitorTask_resetParser();
size_t MonitorTask_pendingBytes();

void MonitorTask(void* unused);
void MonitorTask_requestStop();
void MonitorTask_clearStop();
// The viewer's port (default 2021) and the pause before each connection
// attempt (default 2,000 ms); set before the task starts.
void MonitorTask_setPort(uint16_t port);
void MonitorTask_setRetryMs(int ms);
// Failed connections since the last successful one.
int MonitorTask_failureCount();
bool MonitorTask_connected();
void MonitorTask_reset();
