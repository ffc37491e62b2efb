#pragma once

#include "sdcard.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The storage actions of the home page: erase the collected data on internal
// storage, mount, unmount and format the SD card, and delete the logger's
// folder on the card. Plain functions, safe to run on a worker thread: they
// touch files, the SD-card services and device commands (CommandRunner, with
// argument lists), never widgets or the command link.
namespace storage {

// What the home page asks for.
enum StorageOp {
    OpEraseInternal = 0,
    OpMount = 1,
    OpUnmount = 2,
    OpFormat = 3,
    OpClearCardData = 4,
    OpNone = 9,
};

// The outcome of an action; each has its own toast on the home page.
enum StorageResult {
    ResultMounted = 0,
    ResultMountFailed = 1,
    ResultUnmounted = 2,
    ResultUnmountFailed = 3,
    ResultCardDataDeleted = 4,
    ResultCardDataDeleteFailed = 5,
    ResultFormatted = 6,
    ResultFormatFailed = 7,
    ResultInternalErased = 8,
    ResultNone = 9,
    ResultInternalEraseFailed = 10,
};

struct Outcome {
    int result = ResultNone;
    // One line per step and its result, in the order the steps ran.
    QStringList steps;
    // A format whose card could not be mounted again afterwards.
    bool remountFailed = false;
};

// The SD card's partition and the program that formats it.
using sdcard::kCardPartition;
inline constexpr char kFormatProgram[] = "mkfs.vfat";

// Whether the action stops the engine's collection while it runs (the engine
// writes car logs into the folders and onto the card these actions change).
bool pausesCollection(int op);

// Runs one action to its end; the serial number names the logger's folder on
// the card (operation 4 only).
Outcome run(int op, const QString& serialNumber);

// Removes the plain, non-hidden files named "*.*" directly inside the
// engine's "data" and "errorFiles" folders (subfolders stay). A missing
// folder has nothing to erase; a file that cannot be removed is a failure.
Outcome eraseInternalData();
Outcome mountCard();
Outcome unmountCard();
// Unmounts the card, checks that it is no longer mounted, formats the
// partition with mkfs.vfat and mounts it again. Nothing is formatted while
// the card is still mounted.
Outcome formatCard();
// Deletes <mount point>/<serial number> on a mounted card. Refuses a serial
// number that could not name one folder inside the card (empty, "." or "..",
// a separator, characters outside [A-Za-z0-9_-]).
Outcome clearCardData(const QString& serialNumber);

bool isValidSerialNumber(const QString& serialNumber);
// The engine's data folders on this machine.
QString internalDataDir();
QString internalErrorDir();
// The card's partition device on this machine.
using sdcard::cardDevice;

// Used and total space of the file system holding path, in bytes; false when
// it cannot be read.
bool fileSystemUsage(const QString& path, std::uint64_t* usedBytes, std::uint64_t* totalBytes);

}  // namespace storage
