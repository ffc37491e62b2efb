#pragma once

// Car-log recovery after a power cut: what a start (and a card put in) does
// to the car logs a cut left half written, before anything new is written.
//
// A killed process leaves what the page cache held; a supply cut on a FAT
// card can leave more: a file whose new size reached the card before its
// data, the new clusters holding zeros or old bytes of deleted files (often
// records of an older car log), and a header whose count was raised over
// records that never arrived. So a repair keeps a record only while it is
// one the logger could have written next (FS_recordPlausible): its length
// code is one the encoder writes, its time does not go back, and its kind,
// channel and identifier are ones the CAN hub stores under the file's type
// (mhCan_storesRecord, the hub's own rule). Every record is checked, those
// the count covers too: a count the records do not bear out is itself what
// the cut left. The first record that is not plausible ends the file and
// the rest is cut off. An extension adds at most one buffer's records after
// the counted ones, and a new file holds at most one buffer and at most the
// records its header counts (a count of 0, which the logger never writes,
// bounds nothing).
//
// Recovery acts only on the logger's own files: names of the car-log
// pattern (FS_carLogTypeOfName) with their companions (<name>.part,
// <name>.extending, <name>.gz, <name>.gz.part), each of them a regular file
// with one link, looked at without following a link (msFile_kindOf) and
// opened so that no FIFO or device can hold the task (msFile_openOwn), whose
// header has the data type of the name's tag. A link, FIFO, folder, socket,
// device or a file with a second link under such a name is left as it is,
// with one line, and decides nothing about the files beside it. Every other
// file is not looked at.
//
// Every removal the medium refuses (a folder made read-only) and every folder
// that cannot be read is told once, with its path and the error; what it
// concerns stays as it is. Lines about files left as they are, or that could
// not be changed, are limited per run (the first kCarLogRecoveryLineBurst,
// then one per 10 s) and the run ends with a line that counts those left
// out.

#include <cstdint>

inline constexpr int kCarLogRecoveryLineBurst = 32;

// The order of the records taken so far, as the CAN hub stamps them: records
// stamped with the session base (mhCan_stampedWithBase: the GPS channel's
// and local events) carry the tick of the last power record and keep an
// order of their own beside the bus-stamped ones. Times compare modulo 2^32,
// so the wrap of the time field (after 59.65 h) is a step forward.
struct CarLogTimeOrder {
    bool busStamped = false;
    uint32_t busTime = 0;
    bool baseStamped = false;
    uint32_t baseTime = 0;
};
// Whether the record whose head (kCarLogRecordHeadBytes) is at head could be
// the next one the logger wrote into a car log of `type` after those `order`
// has taken: its length code is one the encoder writes, its time does not go
// back, and its CAN-info kind, channel, identifier and length are ones the
// CAN hub stores under that type (mhCan_storesRecord; extension modules'
// records, types 9, 10 and 20, are the modules' own and are checked for
// their time only). An all-zero head is what a cut leaves in clusters the
// card never wrote, never a record.
bool FS_recordPlausible(int type, const uint8_t* head, const CarLogTimeOrder& order);
// Takes the record into the order.
void FS_takeRecordTime(const uint8_t* head, int type, CarLogTimeOrder* order);

// Makes the car log at path, whose extension was cut, agree with its records:
// the whole records (at most one buffer's after those its count covers) are
// counted and whatever follows is cut off; a file shorter than its header is
// removed. Writes one log line when it changed the file. 0 (also for a
// missing file), or -1 when the file could not be read or changed, or is not
// the logger's own car log of its name's type (then it is left as it is).
int FS_repairCarLog(const char* path);
// The same for a card file this run still extends, whose extension a pull
// cut while its write-out waits to be written again: only the records its
// count covers stay (what follows is the write-out's, which goes on whole at
// its retry, so no record is twice in the file).
int FS_cutBackCarLog(const char* path);

// Recovers the car logs of a folder of internal storage (a device path):
//  - the temporary of a new file (<name>.part) is repaired as a cut file is
//    and put in place under its name (never over an existing entry), or
//    removed when nothing whole is in it (shorter than a header, a header of
//    zeros, no whole record); one whose header is of another type stays.
//    On the card, the temporary of the file this run begins for a type
//    (FS_isCardFileInUse) is removed: a pull cut its write-out, which waits
//    and writes the file whole;
//  - a file with a marker is repaired (FS_repairCarLog) and the marker
//    removed (on the card a file this run still extends,
//    FS_isCardFileInUse, is cut back instead: FS_cutBackCarLog);
//  - a car log shorter than its header is removed.
// The logger compresses nothing there: archives (<name>.gz, .gz.part) in
// internal storage are not its own and stay as they are, with the files
// beside them. One log line per file changed or left as it is. Returns how
// many files it changed or removed.
int FS_recoverCarLogFolder(const char* folder);
// The same for every date folder of this device's car logs on the card
// (FS_cardCarLogFolder; the folders themselves must be folders: a link or
// anything else in the place of one is told and not followed; another
// device's folders are not looked at), where the logger also compresses:
//  - an archive cut before its rename (<name>.gz.part) is removed;
//  - a car log beside its archive (<name>.gz: a compression cut after the
//    archive's rename) is removed when the archive reads whole and holds
//    exactly its bytes (every member's CRC-32 and length check, nothing
//    after the last); else the archive is removed and the car log queued
//    for compression again. Only a whole car log of the logger's decides:
//    beside anything else the archive stays;
//  - a car log over the roll-over size (kCarLogRollOverBytes) with no
//    archive, whose compression a cut stopped or never began, is queued for
//    compression (unless its type's write-outs extend it now).
// 0 when no card is mounted.
int FS_recoverCardCarLogs();
