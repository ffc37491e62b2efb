#pragma once

// The database device: RAZO100 database files ("<root><name>.razo", the root
// from mpFile_getDbRoot) read and written through the framework's file
// system.
//
// File layout (all integers u32 little-endian):
//   +0   "RAZO100" and a zero byte
//   +8   creation time (packed time word)
//   +12  next record identifier, saved once every 256 identifiers
//   +16  generation (0x100 in a new file; odd while a transaction runs)
//   +20  record length (a multiple of 4)
//   +24  field count
//   +28  field table size in bytes
//   +32  field table: field count entries of 16 bytes
//          +0 type code  +4 element count
//          +8 name offset in the string area  +12 byte offset in the record
//        then the string area: the UTF-16 names with terminators
//   then record slots of 8 + record length bytes:
//          +0 identifier word (bit 31: deleted)  +4 stamp  +8 data
//
// A slot is visible when it is live with a stamp below the generation, or
// deleted with a stamp at or above it. Begin and commit each raise the
// generation; rollback turns every slot stamped in the open transaction back
// and raises it once more. The position of a record is the file offset of
// its slot (never 0).
//
// The file is outside input: open checks the header, the field table and the
// record length before anything else reads them. Every write is checked; the
// in-memory slot index changes only after its slot reached the file.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

constexpr uint32_t kDbHeaderBytes = 32;
constexpr uint32_t kDbFieldEntryBytes = 16;
constexpr uint32_t kDbSlotHeaderBytes = 8;
constexpr uint32_t kDbDeletedBit = 0x80000000u;
constexpr uint32_t kDbFirstGeneration = 0x100;
constexpr uint32_t kDbIdSaveInterval = 256;
constexpr int kDbNameUnits = 63;
// Limits a file must keep to be opened (far above what the framework makes).
constexpr uint32_t kDbMaxRecordLength = 1u << 20;
constexpr uint32_t kDbMaxFieldTableBytes = 1u << 16;

// A field entry in memory: the name as an address.
struct MD_DB_FIELD {
    uint32_t nType;
    uint32_t nCount;
    const MD_WCHAR* pcszName;
    uint32_t nOffset;
};

// Field information: the entries followed in the same block by the names.
struct MD_DB_FIELD_INFO {
    int32_t nCount;
    int32_t nTableBytes;  // count * 16 + the names' bytes with terminators
    MD_DB_FIELD* pFields;
};

struct MD_DB_INSTANCE;

// The database device record: its operations in the fixed order.
struct MD_DB_DEVICE {
    MD_DB_INSTANCE* (*create)(MD_DB_DEVICE* dev, const MD_WCHAR* name, const MD_DB_FIELD_INFO* fields,
                              int32_t recordLength);
    MD_DB_INSTANCE* (*open)(MD_DB_DEVICE* dev, const MD_WCHAR* name);
    int (*close)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    int (*exists)(MD_DB_DEVICE* dev, const MD_WCHAR* name);
    int (*remove)(MD_DB_DEVICE* dev, const MD_WCHAR* name);
    int32_t (*fieldTableSize)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    // Fills out with the field table in its in-memory form: one block from
    // the system heap (entries, then names) that the caller frees.
    int (*readFieldTable)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, MD_DB_FIELD_INFO* out);
    int32_t (*count)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    int32_t (*recordLength)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    int (*creationTime)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, MD_DATETIME* out);
    uint32_t (*readFirst)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, void* buf);
    uint32_t (*readNext)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, void* buf);
    void* (*readAt)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, uint32_t position, void* buf);
    // The slot's identifier word (deleted bit included), -1 out of range.
    int64_t (*identifier)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, uint32_t position);
    // Position of the new record, 0 when it could not be written.
    uint32_t (*insert)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, const void* data, int inTransaction);
    int (*erase)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, uint32_t position);
    int (*begin)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    int (*commit)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    int (*rollback)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    // 1 when no transaction is open (even generation).
    int (*idle)(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db);
    int (*ready)(MD_DB_DEVICE* dev);
};

// The one device record; init and term are the port layer's to call.
MD_DB_DEVICE* mdDbDiFile_get();
void mdDbDiFile_init();
void mdDbDiFile_term();
// The generation and next identifier as the device holds them (tests).
uint32_t mdDbDiFile_generation(MD_DB_INSTANCE* db);
uint32_t mdDbDiFile_nextId(MD_DB_INSTANCE* db);
