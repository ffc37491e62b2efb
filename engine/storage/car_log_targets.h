#pragma once

// Where the data-saving task writes car logs (the functions are defined in
// data_save.cpp); the viewer's top bar shows it.

#include <cstdint>

// Where a car log written out now goes: internal storage (the files sent to
// the server) and the SD card. The policy decides with its vehicle key and
// owner (key 0: no policy loaded, nothing is stored; key -1, the basic
// policy, and owner 1, the vehicle's own, keep nothing internally), the
// storage mode the viewer chose (SYSVAL_SDCARD_STATE: 0 internal only, 1 also
// the card; the store takes no other, common/storage_mode.h) with it. These
// are the targets the mode names; besides them, a write-out made while the
// card is pulled waits for the card as long as the user wants it there (see
// data_save.h).
struct CarLogTargets {
    bool internal = false;
    bool sdCard = false;
};
CarLogTargets FS_carLogTargetsFor(int64_t vehicleKey, int64_t owner, uint8_t sdState);
// The targets by the policy and the storage mode in force now (any thread).
CarLogTargets FS_carLogTargets();
