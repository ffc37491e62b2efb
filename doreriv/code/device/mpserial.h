#pragma once

// Port-layer serial helpers and named-device operations of this platform.
//
// Serial ports are host terminal devices opened with given line settings.
// Reads wait at most kSerialReadTimeoutMs and answer 0 bytes on a time-out or
// a failure, never -1. The helpers keep no state between calls, so the
// framework's serial module (main task) and the GPS reader (its own thread)
// may use them at the same time on ports of their own.
//
// Port lookup: the device registry of the original platform has no Linux
// counterpart. mpSerial_lookupRegistry asks a replaceable locator instead;
// the default locator knows one value, "\\DEVICE\\USBSER000", the serial port
// of the GPS receiver, taken from the environment variable ZAV_GPS_DEVICE
// (no default: without it no port is found). The LTE modem's port is never
// given out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kSerialReadTimeoutMs = 2000;
inline constexpr const char* kGpsPortValue = "\\DEVICE\\USBSER000";
inline constexpr const char* kGpsPortValueSecond = "\\DEVICE\\USBSER001";
inline constexpr const char* kGpsDeviceEnv = "ZAV_GPS_DEVICE";

// Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space. Stop bits: 0 one,
// 1 one and a half (taken as two), 2 two.
// Opens an existing device (read-write, or read-only when that is all it
// grants), exclusively, with the line settings;
// the port handle (a descriptor + 1, so 0 means failure) after logging the
// reason at error level.
intptr_t mpSerial_open(const char* path, uint32_t baudRate, uint32_t parity, uint32_t byteSize, uint32_t stopBits,
                       uint32_t unused);
int mpSerial_close(intptr_t port);
// One write: the bytes written, 0 on failure.
int mpSerial_write(intptr_t port, const void* data, int size);
// One read, waiting at most timeoutMs: the bytes read; 0 on failure, time-out
// or a null buffer.
int mpSerial_read(intptr_t port, void* buffer, int size, int timeoutMs = kSerialReadTimeoutMs);
int mpSerial_purge(intptr_t port);
int mpSerial_isEmpty(intptr_t port);
int mpSerial_control(intptr_t port, intptr_t a, intptr_t b, intptr_t c);
// The device path of a registry value name into buffer (size in characters):
// 1 found, 0 not.
int mpSerial_lookupRegistry(const char* valueName, char* buffer, size_t size);

// The locator behind mpSerial_lookupRegistry: the device path for a value
// name, empty for none. An empty function restores the default.
using SerialPortLocator = std::function<std::string(const std::string& valueName)>;
void mpSerial_setLocator(SerialPortLocator locator);

// Named devices of the port layer: only "dev/compass" exists, and every
// operation answers its constant of this platform.
int mpDevice_isAvailable(const char* name);
intptr_t mpDevice_open(const char* name, intptr_t a, intptr_t b, int32_t* error);
int mpDevice_close(intptr_t device, int32_t* error);
intptr_t mpDevice_operation(int operation, intptr_t device, intptr_t a, intptr_t b, intptr_t c, int32_t* error);
