#pragma once

// The configuration files of the measurement applications, read whole from
// the working directory. Readers take the file's bytes and never read past
// them: a short file is read as if zero-filled to its full size, and every
// count that indexes a table is checked against the table before use.

#include <cstddef>
#include <cstdint>

// ---- ccp.dat (94,607 bytes; numbers unsigned, LE little-endian, BE big-endian) --------
//   +0       128   Ch1 header           +128   128  Ch2 header
//   header: +0 u8 enable (1 = used; 0xF0/0xF1 in Ch1 mark an OBD-II/diagnostic file)
//           +1 u32 LE bit rate (1,000,000 = 1,000 kbit/s, else 500)
//           +7 u8 transmit id count (<= 5)   +8 5 x u16 LE transmit ids
//           +18 u8 receive id count (<= 50)  +19 50 x u16 LE receive ids
//           +119 u8 protocol flags: bit 0 CCP, bit 3 XCP
//   +512     21,728  Ch1 CCP setting     +22,240  Ch2 CCP setting
//   +50,144  21,728  Ch1 XCP setting     +71,872  Ch2 XCP setting
//   setting: +0 u16 LE item count (<= 1,800), +128 1,800 items of 12 bytes:
//            2 unused, u16 BE CAN identifier, 8 data bytes
//   +93,600  50  Ch1 DAQ table   +93,650  50  Ch2 DAQ table
//   DAQ table: 2 unused, then A1..A6, four u16 LE each (0 = unused entry)
//   +93,892  64  object name (shown with the "Downloading" state)
inline constexpr size_t kCcpFileBytes = 94607;
inline constexpr int kCcpMaxTxIds = 5;
inline constexpr int kCcpMaxRxIds = 50;
inline constexpr int kCcpMaxItems = 1800;
inline constexpr int kCcpDaqEntries = 4;
inline constexpr int kCcpNameBytes = 64;
inline constexpr uint8_t kCcpFlagCcp = 0x01;
inline constexpr uint8_t kCcpFlagXcp = 0x08;
inline constexpr uint32_t kCcpFastBitRate = 1000000;

// The four (channel, protocol) combinations, in the order they are set up.
enum CcpCombination { CCP_CH1_CCP = 0, CCP_CH1_XCP = 1, CCP_CH2_CCP = 2, CCP_CH2_XCP = 3, CCP_COMBINATIONS = 4 };

struct CcpChannelHeader {
    uint8_t enable = 0;
    uint32_t bitRate = 0;
    int txCount = 0;
    uint16_t txIds[kCcpMaxTxIds] = {};
    int rxCount = 0;
    uint16_t rxIds[kCcpMaxRxIds] = {};
    uint8_t protocolFlags = 0;
};

struct CcpItem {
    uint16_t id = 0;
    uint8_t data[8] = {};
};

struct CcpSetting {
    int count = 0;
    CcpItem items[kCcpMaxItems];
};

// DAQ table arrays: A1 stop parameters, A2 unused, A3/A5 CCP identifiers,
// A4/A6 XCP identifiers.
enum CcpDaqArray { DAQ_A1 = 0, DAQ_A2, DAQ_A3, DAQ_A4, DAQ_A5, DAQ_A6, DAQ_ARRAYS };

struct CcpFile {
    CcpChannelHeader channels[2];
    CcpSetting settings[CCP_COMBINATIONS];  // by CcpCombination
    uint16_t daq[2][DAQ_ARRAYS][kCcpDaqEntries] = {};
    char objectName[kCcpNameBytes + 1] = {};
};

enum MeasureFileResult {
    MEASURE_FILE_OK = 0,
    MEASURE_FILE_WRONG_KIND = 1,  // the file is of another application
    MEASURE_FILE_OVERFLOW = 2,    // a count exceeds its table: the file is refused
};
// A file shorter than its size is read as if zero-filled; the caller logs
// the read error and goes on.

// Parses ccp.dat. WRONG_KIND and OVERFLOW leave out untouched past the
// header checks; the caller must not use it then. *overflowWhat names the
// offending count for the log line.
MeasureFileResult ccpFile_parse(const uint8_t* bytes, size_t size, CcpFile* out, const char** overflowWhat = nullptr);
// The setting offset of a combination in ccp.dat.
size_t ccpFile_settingOffset(CcpCombination combination);

// ---- diag.dat (48,693 bytes) ------------------------------------------------------------
//   +0     u8    file kind: 0xF1 diagnostic (0xF0 OBD-II, else a CCP file)
//   +1     u8    request count n (0-200)
//   +3     2,000 200 rows of 10 bytes: u16 BE CAN identifier, 8 data bytes
//   +2,603 128   ECU name text (shown with the "Downloading" state)
//   +2,731 u16 LE protocol id     +2,733 u16 LE data rate
inline constexpr size_t kDiagFileBytes = 48693;
inline constexpr uint8_t kDiagFileKind = 0xF1;
inline constexpr uint8_t kJ1979FileKind = 0xF0;
inline constexpr int kDiagMaxRequests = 200;
inline constexpr int kDiagNameBytes = 128;

struct DiagRequest {
    uint16_t id = 0;
    uint8_t data[8] = {};
};

struct DiagFile {
    uint8_t kind = 0;
    int count = 0;
    DiagRequest rows[kDiagMaxRequests];
    char ecuName[kDiagNameBytes + 1] = {};
    uint16_t protocolId = 0;
    uint16_t dataRate = 0;
};

// Parses diag.dat: WRONG_KIND for a kind other than 0xF1, OVERFLOW for a
// request count above 200 (out then holds an empty table).
MeasureFileResult diagFile_parse(const uint8_t* bytes, size_t size, DiagFile* out);

// ---- j1979.dat (48,693 bytes; only the kind byte is used) -------------------------------
inline constexpr size_t kJ1979FileBytes = 48693;
MeasureFileResult j1979File_parse(const uint8_t* bytes, size_t size);
