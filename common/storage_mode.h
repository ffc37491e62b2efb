#pragma once

// The storage mode: where the viewer wants the engine to store, sent as
// MSG_SDCARD's first byte and kept by the engine as SYSVAL_SDCARD_STATE (0
// internal storage only, 1 also the SD card). MSG_SDCARD's payload:
//   +0  u8  storage mode
//   +1  u8  why the viewer sends it (optional; a frame of one byte is
//           kStorageModeChosen): kStorageModeChosen, the user's choice or
//           the settings' value, or kStorageModeCardAway, the viewer
//           switched the card off because it saw the card pulled, a card
//           that was in and switched on (the user wants it).
// The engine trusts no more than this: a frame of another length, another
// mode or another why is refused with one line, and the mode in force stays
// (a mode it cannot act on would stop all storage).
// The engine counts the pulls it is told of, so that a card pulled and put
// back between two of its looks is still seen as pulled, and a switch-off
// that comes from a pull is never taken for the user's "no card". A pull
// also tells the engine that the card is wanted: the switch-on before it
// may never have reached one of the engine's looks (both between two looks,
// or before the command link was up, which holds only the newest mode).
// While a card is pulled and put back the two halves count on each other's
// timing:
//  - the viewer reconciles the mode with the card at every display tick, once
//    every kDisplayTickMs: a card that is gone is switched off, one that is
//    back is switched on again;
//  - the engine takes "switched off" while the card is away only as "away",
//    and a card put back stays wanted for kCardSwitchOnWaitMs from the moment
//    the engine sees it in; only a card still off after that, or one switched
//    off while it is in, is the user's "no card" and gets none of the
//    write-outs that wait for it.
// The wait spans several ticks, so that a late tick on a loaded machine, the
// command link's delivery and the engine's own pass fit in it.

#include <cstddef>
#include <cstdint>

// The storage modes (also the viewer's setting Storage and its combo's rows).
inline constexpr int kStorageModeInternal = 0;  // internal storage (and the server) only
inline constexpr int kStorageModeAlsoCard = 1;  // the SD card too

// Why MSG_SDCARD is sent (its second byte).
inline constexpr std::uint8_t kStorageModeChosen = 0;
inline constexpr std::uint8_t kStorageModeCardAway = 1;
// MSG_SDCARD's payload: the mode alone, or the mode and why.
inline constexpr std::size_t kStorageModeFrameMostBytes = 2;

// The one rule of what the engine acts on, for every door a mode comes
// through (the command link's frame, the engine's start, its store of the
// mode): a mode it can store by, and a why it knows. Anything else would
// stop all storage, or take an unknown why for the user's choice.
constexpr bool isStorageMode(long long mode)
{
    return mode == kStorageModeInternal || mode == kStorageModeAlsoCard;
}
constexpr bool isStorageModeWhy(long long why)
{
    return why == kStorageModeChosen || why == kStorageModeCardAway;
}
// The mode and why as one word, as the engine's command and store carry
// them: the mode in the low byte, why in the next, nothing above.
constexpr long long storageModeWord(int mode, std::uint8_t why)
{
    return static_cast<long long>(mode) | static_cast<long long>(why) << 8;
}
constexpr bool isStorageModeWord(long long word)
{
    return word >= 0 && word <= 0xFFFF && isStorageMode(word & 0xFF) && isStorageModeWhy(word >> 8);
}

// The period of the viewer's display tick (MainWindow): it refreshes the top
// bar and the page in front, raises the battery and storage warnings, sends
// MSG_DISPLAY_TICK and reconciles the storage mode with the card.
inline constexpr int kDisplayTickMs = 1000;
inline constexpr std::int64_t kCardSwitchOnWaitMs = 10000;
static_assert(kCardSwitchOnWaitMs >= 5 * kDisplayTickMs,
              "a card put back must stay wanted over several of the viewer's storage reconciles");
