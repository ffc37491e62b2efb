#pragma once

// The public function table: the framework's whole interface for loaded
// programs. 33 group pointers, each to a table of function pointers in a
// fixed slot order (the binary interface of every program file). A
// program's init function receives the table's address.
//
//   1 handles 4          12 databases 14        23 events 11
//   2 kernel 30          13 record sets 20      24 process information 5
//   3 trigonometry 4     14 registry 4          25 timers 10
//   4 language strings 5 15 device calls 11     26 files 43 (last empty)
//   5 8-bit strings 30   16 GPS 8               27 process heap 20 (last empty)
//   6 lists 16           17 network 11          28 heaps 24
//   7 pools 4            18 serial 7            29 shared memory 5
//   8 rectangle lists 12 19 sockets 11          30 system heap 18 (2 empty)
//   9 code-page strings 37  20 power, clock, system values 11
//  10 16-bit strings 35  21 CAN 6               31 state messages 4
//  11 UTF-8 4            22 applications 10     32 state machines 10
//                                               33 modules 6

#include <cstdint>

// A slot: any framework function, called through its own type.
using MD_API_FN = void (*)();

constexpr int kApiGroupCount = 33;

extern const MD_API_FN* const mfcApiTable[kApiGroupCount];
// Slots per group, in group order.
extern const int32_t mfcApiGroupSizes[kApiGroupCount];
