#pragma once

// Conversion and case tables of the code pages (generated from the
// character-set standards by scripts/gen_kelp_codepage_tables.py).

#include <cstdint>

// Windows-1252 0x80-0x9F to Unicode (63 for unassigned positions).
extern const uint16_t kCp1252High[32];

// ISO 8859 pages: 0xA0-0xFF to Unicode, 0 where the standard assigns nothing.
// Index: kIsoPageIndex order (2, 3, 4, 5, 6, 7 (1987), 9, 15).
constexpr int kIsoPageCount = 8;
extern const int32_t kIsoPageIds[kIsoPageCount];
extern const uint16_t kIsoHigh[kIsoPageCount][96];

// Case tables of the single-byte pages for 0x80-0xFF; 0 = no partner (the
// character stays as it is). Index 0 is page 1, then kIsoPageIds order.
constexpr int kCaseTableCount = kIsoPageCount + 1;
extern const uint8_t kLowerHigh[kCaseTableCount][128];
extern const uint8_t kUpperHigh[kCaseTableCount][128];

// KS X 1001: symbol rows 0xA1-0xAC (94 cells each; 0 = unassigned) and the
// 2,350 Hangul syllables of rows 0xB0-0xC8 in code order (ascending Unicode).
constexpr int kKsSymbolCount = 12 * 94;
constexpr int kKsHangulCount = 2350;
extern const uint16_t kKsSymbols[kKsSymbolCount];
extern const uint16_t kKsHangul[kKsHangulCount];
