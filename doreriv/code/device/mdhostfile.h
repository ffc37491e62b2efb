#pragma once

// Host-file drive device: a drive of the framework's file system mapped onto
// a folder of the host file system. "C:/DB/x.razo" on a drive rooted at
// "/data/" is the host file "/data/DB/x.razo".
//
// Device file handles are the host descriptor + 1 (0 means failure).
// Symbolic links are never followed at the last component: opening one
// fails, a directory read reports it as a file, removing it removes the link,
// so no tree walk leaves the drive's folder through a link. A rename never
// replaces an existing target.

#include "doreriv/code/source/mfcfilesys.h"

// A heap instance of the device for drive nDriveIndex. The root path is set
// from the drive description when the drive table is built; pcszRootPath (a
// host folder ending in '/') may preset it.
MD_DRIVE_DEVICE* mdHostFile_create(int32_t nDriveIndex, const MD_WCHAR* pcszRootPath);
void mdHostFile_destroy(MD_DRIVE_DEVICE* pDevice);
