#pragma once

// ROFS drive device: serves a read-only file-system image (mfcrofs.h) as a
// drive. Every changing operation answers failure, so the image cannot be
// changed. Paths go to the reader as the text after the drive's ':'.

#include "doreriv/code/source/mfcfilesys.h"

// A heap instance for drive nDriveIndex over ROFS area nAreaIndex. The image
// is loaded on first use (the reader's pools come up after the ports).
MD_DRIVE_DEVICE* mdRofs_create(int32_t nDriveIndex, int32_t nAreaIndex);
// Closes the reader and frees the instance.
void mdRofs_destroy(MD_DRIVE_DEVICE* pDevice);
