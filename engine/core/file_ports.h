#pragma once

// The engine's file-system ports (mpFile_*, declared by the framework in
// doreriv/code/device/mh_hooks.h). The drive device itself is the
// framework's; the engine library does not link the framework, so a program
// that does hands the device's constructor over once, before the engine
// starts (engine_useKelplib does). Without it drive C has no device.

#include "doreriv/code/device/mh_hooks.h"

using DriveDeviceCreate = MD_DRIVE_DEVICE* (*)(int32_t driveIndex, const MD_WCHAR* rootPath);
using DriveDeviceDestroy = void (*)(MD_DRIVE_DEVICE* device);
void mpFile_setHostDriveDevice(DriveDeviceCreate create, DriveDeviceDestroy destroy);
// The database device (the framework's; null until a program that links the
// framework hands it over).
void mpFile_setDbDevice(MD_DB_DEVICE* device);
