#pragma once

// Growing a card file: the append of a write-out's records to the card file
// its type extends now.
//
// A new car log appears whole or not at all (msFile_saveFile writes it under
// a temporary name and renames it into place). A card file that grows is
// extended in place, so while it grows a marker stands beside it: the empty
// file path + kCarLogExtendingSuffix (car_log.h), made (its folder synced)
// before the first record is appended and removed once the raised count is
// synced. A marker found later means the extension was cut between the two:
// the file may hold more records than its count says, the last one torn;
// the recovery (car_log_recovery.h) makes it agree with its records at a
// start. A card file grows only in the run that began it, so a marker found
// before it grows again is that of its write-out cut by a pull, which is
// being retried: the records past the count are cut off (FS_cutBackCarLog)
// and the write-out is appended whole.
//
// The dependency goes one way: this append uses the recovery's repair, the
// recovery uses the car-log format (car_log.h), and neither of those uses
// this.

#include <cstdint>

// Appends the records of a car-log buffer (header + records, writeLen bytes)
// to the file at path and adds count to its record count: the marker, the
// records (synced), the count (synced), the marker's removal. A file whose
// last extension was cut is cut back to its count first. Only the logger's
// own file is extended: a regular file with one link whose header has the
// type, and beside it no marker name taken by anything but a marker;
// anything else (a link, a FIFO, a folder, another file) is left as it is,
// logged, and the type's card file ends there, so that the write-out goes
// into a new one. So is a card file that is not as the logger left it
// (FS_cardFileLeft: its length, its header, the end of its last write-out):
// someone changed it while the card was out, and the logger writes nothing
// after bytes it did not write.
// On any failure the file is truncated back to its old length and -1 is
// returned; 0 on success.
int FS_appendCarLogData(const char* path, const uint8_t* buffer, int writeLen, int count, int type);
