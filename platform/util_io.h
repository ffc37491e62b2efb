#pragma once

// Platform hooks of the device board and the plain log output of the engine
// and the framework.

// Sets up the board's I/O lines; returns 0. Nothing to set up off the device.
int util_ioInit();
// The board's I/O lines.
inline constexpr int kIoLineFileWrite = 2;  // 1 while a whole file is being written

// Sets one board I/O line; off the device nothing happens.
void util_ioSet(int id, int value);
// Releases the board's I/O lines; safe to call from a signal handler.
void util_ioExit();

// Prints one log line (printf-style) to standard error with a line break
// appended. Lines from different threads never interleave.
void util_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
