#pragma once

// Read-only file system and the drive table. The drive table is built from the
// port layer's drive descriptions; the ROFS reader itself is not in place yet
// (this system has no ROFS area anyway).

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

struct MD_DRIVE_DEVICE;

struct MD_DRIVE {
    uint32_t nAttributes;
    uint32_t nCapacityKiB;
    MD_WCHAR szName[2];
    MD_DRIVE_DEVICE* pDevice;
};

void mfcDrive_init();
void mfcDrive_term();
int32_t mfcDrive_count();
// The drive after pDrive (the first for null), null past the end.
const MD_DRIVE* mfcDrive_next(const MD_DRIVE* pDrive);

void mfcRofs_init();
void mfcRofs_term();
