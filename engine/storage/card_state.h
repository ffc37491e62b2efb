#pragma once

// What the data-saving task knows of the SD card, what waits for it and what
// it misses: the card's state and the card's lines.
//
// The card is to get every record stored while the user wants it there: from
// the moment the user has it in and switched on (SYSVAL_SDCARD_STATE 1),
// seen by the viewer from the product's launch on (the engine's start is told
// so), by the engine at one of its looks, or told by the viewer's switch-off
// for its pull (a card in and switched on that no look saw so), until the
// user switches it off while it is in. While the card is away the viewer
// switches it off and says why (common/storage_mode.h): a switch-off for a
// pull the viewer saw, or any switch-off while the card is away, says only
// that the card is away, and the card stays wanted.
//  - A write-out made while the card is wanted but cannot take it (away, or
//    back in and not switched on yet) waits for it (data_save.h), told in
//    a line that says why.
//  - A card put back is given kCardSwitchOnWaitMs for the viewer to switch it
//    on again; a pull the viewer told of since the last look counts as the
//    card put back now, so a pull and a put-back between two looks are seen
//    for what they are. One that stays off longer, or that the user switches
//    off while it is in, is no longer wanted: its waiting write-outs are
//    given up.
//  - Every record the card does not get is a line that says how many
//    records of which type it misses and why, counted for the stop's totals:
//    a waiting write-out given up (the card no longer wanted, a bound of the
//    retry list, its internal copy gone, the engine's stop), and a write-out
//    that does not go onto the card once the user has wanted it this run
//    (switched off by the user, no storage target); a card the user never
//    switched on this run misses nothing. A miss ends the card file of its
//    type, whichever run of the engine began it (the name cache alone knows
//    which file is open: FS_cardFileOpen in car_log.h), so that the next
//    card write-out begins a new file instead of leaving a silent hole. At
//    the stop every type the card missed records of has one line with its
//    total, and what the lines' limit held back is told. The totals tell apart what only the card
//    missed (internal storage holds it) from what no medium got (no storage
//    target at all, or a card write-out kept in memory because internal
//    storage keeps nothing under the policy).
//
// All of it is the data-saving task's own state: its thread only (the
// engine's start sets it before the task runs).

#include "engine/core/sys_values.h"

#include <cstdint>
#include <string>

// ---- wanted, in, switched on ----------------------------------------------------

// The engine's first look, at its start, which begins the run's card state
// and accounting afresh (what the card misses is told per run):
// wantedByViewer says that the user has wanted the card since before this
// start (the viewer saw it in with the storage setting naming it, and has
// not seen the user switch it off while in since), so that a card pulled
// before the start is waited for as one pulled later.
void FS_cardLookAtStart(bool wantedByViewer, int64_t nowMs);
// A look at the card as it is now (every pass of the task, every
// write-out), at nowMs of the storage's monotonic clock. Returns why the
// write-outs waiting for the card are given up (it is no longer wanted), or
// null.
const char* FS_cardLook(int64_t nowMs);
// Whether the card is to get the write-outs (above).
bool FS_cardWanted();
// The card is in and switched on: a write-out goes onto it now.
bool FS_cardWritable();
// A card put in (or in at the start) may hold car logs that a power cut left
// half written while it was in this device: they are recovered before the
// card takes a write-out (only this device's folder; another logger's files
// on the card are not ours to mend). Every pass of the task asks.
void FS_cardRecoverWhenPutIn();

// ---- what the card waits for and misses -----------------------------------------

// A card write-out waits for the card: one line (limited) that says how many
// records of which type wait, and whether the card is away or in and not
// switched on yet.
void FS_cardWriteOutWaits(int type, int records);

// The card will not get these records (a waiting write-out given up): one
// line (limited, but for the stop's, atStop), counted, and the type's card
// file ends; a line during the run says that the type's next card
// write-out begins a new file (at the stop there is none). storedNowhere
// of them no medium got: the write-outs had no internal target either.
void FS_cardMisses(int type, uint64_t records, uint64_t storedNowhere, const char* why, bool atStop = false);
// A write-out that does not go onto the card: a miss once the card has been
// wanted since the start, else nothing (the user never asked for the card).
void FS_cardMissesWriteOut(int type, uint64_t records, uint64_t storedNowhere, const char* why);
// At the stop: what the limit of the miss lines held back, and one line per
// type with the records the card missed over the run, and how many of them
// no medium got.
void FS_cardTellMissTotals();
// Records the card missed since the last reset, and those of them that no
// medium got.
uint64_t FS_cardMissedRecords();
uint64_t FS_cardMissedStoredNowhere();
// What the totals of the card's misses add to tell those that no medium
// got: nothing when internal storage holds every one, " (not stored
// anywhere)" when it holds none, else " (M of them not stored anywhere)".
std::string FS_cardStoredNowhereNote(uint64_t missed, uint64_t storedNowhere);

// Forgets everything (each engine start, tests).
void FS_cardReset();
