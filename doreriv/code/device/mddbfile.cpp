/*
 * Stores fixed-length records in one file per database name under the database root and serves
 * them through the MD_DB_DEVICE function table. A file holds a fixed header, a field table
 * (entries, then UTF-16LE names) and then slots, each a slot header (identifier word, generation
 * stamp) followed by one record; a record's position is its slot's file offset. Every instance
 * opened on a name shares one DbFile, which is kept in g_openFiles and freed when its last
 * instance closes; each DbFile keeps an in-memory index of all slot headers, so counting and
 * visibility tests need no reads. Transactions work through the generation: even means idle,
 * dbBegin and dbCommit each raise it by one, and a slot's stamp measured against the generation
 * decides whether the slot is visible.
 */
#include "doreriv/code/device/mddbfile.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcstring.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mddbfile";

// The first 8 bytes of every file: dbCreate writes them and dbOpen refuses a file whose first 8
// bytes differ.
const uint8_t kMagic[8] = {'R', 'A', 'Z', 'O', '1', '0', '0', 0};
// The slot index grows in steps of this many bytes rather than one header at a time, so appends
// seldom reallocate.
constexpr uint32_t kIndexStepBytes = 1024;

// In-memory copy of a slot's first 8 bytes: the record identifier, whose kDbDeletedBit marks a
// deletion, and the generation in which the slot was last stamped.
struct SlotHeader {
    uint32_t nIdWord;
    uint32_t nStamp;
};
}  // namespace

// One open database file, shared by every instance on its name.
struct DbFile {
    // Must stay the first member: findOpen and the list calls treat a list node pointer as the
    // DbFile itself.
    MD_OBJ_NODE link;  // node of the open-file list
    uint32_t nCreationTime;
    // The file's word at offset 12 is saved only once every kDbIdSaveInterval identifiers, so
    // dbOpen rounds it up instead of taking it as is.
    uint32_t nNextId;
    // Even while idle, odd while a transaction is open; written to offset 16 before this copy
    // changes.
    uint32_t nGeneration;
    uint32_t nRecordLength;
    uint32_t nFieldCount;
    uint32_t nTableBytes;
    MD_FILE* pFile;
    // File offset of slot 0: the fixed header plus the whole field table.
    uint32_t nSlotStart;
    // One whole slot image, filled by dbInsert and written with a single call.
    uint8_t* pWork;  // 8 + record length
    // The name as given, with no root or extension, matched case-insensitively by findOpen.
    MD_WCHAR szName[kDbNameUnits + 1];
    // Instances sharing this file; the dbClose that brings it to zero frees the file.
    int32_t nOpenCount;
    // Grown by growIndex and filled by buildIndex; an entry is changed only after the matching
    // write to the file succeeded.
    SlotHeader* pIndex;  // one header per slot, mirrors the file
    uint32_t nSlots;
    uint32_t nIndexCapacity;  // slots
};

// One caller's handle: many handles can share a DbFile, each with its own read cursor.
struct MD_DB_INSTANCE {
    DbFile* pFile;
    uint32_t nCursor;  // file offset of the next slot to read
};

namespace {
// Every DbFile currently open, searched by name so that a second open of a name shares the first.
MD_OBJ_LINK g_openFiles;

// The last byte is widened first, so the shift into bit 31 is not done on a signed int.
uint32_t le32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Little-endian store, the counterpart of le32, used for every word written to the file.
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t slotBytes(const DbFile* f)
{
    return kDbSlotHeaderBytes + f->nRecordLength;
}

// Slots are never moved, only reused by dbInsert, so a slot's position stays the same for the life
// of the file.
uint32_t positionOf(const DbFile* f, uint32_t slot)
{
    return f->nSlotStart + slot * slotBytes(f);
}

// The slot at a position; false for a position that is not a slot start.
bool slotAt(const DbFile* f, uint32_t position, uint32_t* slot)
{
    // Example: with slot start 100 and 40-byte slots, 180 gives slot 2, while 170 and 60 are
    // refused; a slot at or beyond nSlots is refused too.
    if (position < f->nSlotStart || (position - f->nSlotStart) % slotBytes(f) != 0)
        return false;
    *slot = (position - f->nSlotStart) / slotBytes(f);
    return *slot < f->nSlots;
}

bool visible(const DbFile* f, const SlotHeader& h)
{
    // A live slot is visible once its stamp is below the generation; a deleted slot stays visible
    // until the generation passes its stamp. Example at generation 7: a slot inserted with stamp 7
    // is hidden until dbCommit raises it to 8, and a slot erased with stamp 7 stays visible until
    // then.
    return (h.nIdWord & kDbDeletedBit) ? h.nStamp >= f->nGeneration : h.nStamp < f->nGeneration;
}

bool readAt(DbFile* f, uint32_t offset, void* buf, uint32_t size)
{
    // A seek that lands anywhere else, or a short read, counts as failure.
    return mfcFile_seek(f->pFile, static_cast<int32_t>(offset), 0) == static_cast<int32_t>(offset) &&
           mfcFile_read(f->pFile, buf, static_cast<int32_t>(size)) == static_cast<int32_t>(size);
}

// Writes and flushes; false when any byte did not reach the file.
bool writeAt(DbFile* f, uint32_t offset, const void* data, uint32_t size)
{
    return mfcFile_seek(f->pFile, static_cast<int32_t>(offset), 0) == static_cast<int32_t>(offset) &&
           mfcFile_write(f->pFile, data, static_cast<int32_t>(size)) == static_cast<int32_t>(size) &&
           mfcFile_flush(f->pFile) == 1;
}

// Rewrites one header word in place: offset 12 holds the saved next identifier, offset 16 the
// generation.
bool writeWord(DbFile* f, uint32_t offset, uint32_t value)
{
    uint8_t b[4];
    put32(b, value);
    return writeAt(f, offset, b, 4);
}

bool writeSlotHeader(DbFile* f, uint32_t slot, const SlotHeader& h)
{
    uint8_t b[8];
    put32(b, h.nIdWord);
    put32(b + 4, h.nStamp);
    return writeAt(f, positionOf(f, slot), b, 8);
}

// Makes room for one more slot in the index.
bool growIndex(DbFile* f)
{
    // Example with 8-byte headers: 128 slots at capacity 128 need 129 × 8 = 1032 bytes, rounded up
    // to 2048, which gives room for 256 headers.
    if (f->nSlots < f->nIndexCapacity)
        return true;
    uint32_t bytes = (f->nSlots + 1) * static_cast<uint32_t>(sizeof(SlotHeader));
    bytes = (bytes + kIndexStepBytes - 1) / kIndexStepBytes * kIndexStepBytes;
    auto* grown = static_cast<SlotHeader*>(mfcKernel_realloc(f->pIndex, bytes));
    // f->pIndex is replaced only when the reallocation returns a block.
    if (!grown)
        return false;
    f->pIndex = grown;
    f->nIndexCapacity = bytes / static_cast<uint32_t>(sizeof(SlotHeader));
    return true;
}

// Reads every slot header of the file. A last slot that the file holds only
// in part (an append cut short) is not a slot.
bool buildIndex(DbFile* f)
{
    MD_ELEM_INFO state{};
    if (!mfcFile_getState(f->pFile, &state) || state.nSize < f->nSlotStart)
        return false;
    // Whole slots only: if the file holds two slots plus 10 bytes after the slot start, slots is 2
    // and the 10 bytes are ignored.
    uint32_t slots = (state.nSize - f->nSlotStart) / slotBytes(f);
    // Counted up as headers are read, so nSlots always matches the headers loaded so far.
    f->nSlots = 0;
    for (uint32_t i = 0; i < slots; ++i) {
        uint8_t b[8];
        if (!growIndex(f) || !readAt(f, positionOf(f, i), b, 8))
            return false;
        f->pIndex[f->nSlots++] = SlotHeader{le32(b), le32(b + 4)};
    }
    return true;
}

// Builds root + name + ".razo" into out, which must hold kFilePathUnits units; false for a null or
// empty name, one longer than kDbNameUnits, one containing a separator or colon, or "." or "..".
bool fullName(const MD_WCHAR* name, MD_WCHAR* out)
{
    if (!name)
        return false;
    int32_t n = mfcWStr_len(name);
    if (n == 0 || n > kDbNameUnits)
        return false;
    // The name is a file name inside the root, never a path.
    for (int32_t i = 0; i < n; ++i)
        if (name[i] == u'/' || name[i] == u'\\' || name[i] == u':')
            return false;
    if (name[0] == u'.' && (n == 1 || (n == 2 && name[1] == u'.')))
        return false;
    const MD_WCHAR* root = mpFile_getDbRoot();
    // Five units for the extension; >= keeps one more unit free for the terminator.
    if (mfcWStr_len(root) + n + 5 >= kFilePathUnits)
        return false;
    mfcWStr_cpy(out, root);
    mfcWStr_cat(out, name);
    mfcWStr_cat(out, u".razo");
    return true;
}

DbFile* findOpen(const MD_WCHAR* name)
{
    // The comparison ignores case, so "Log" and "log" share one DbFile.
    for (MD_OBJ_NODE* n = g_openFiles.pHead; n; n = n->pNext)
        if (mfcWStr_icmp(reinterpret_cast<DbFile*>(n)->szName, name) == 0)
            return reinterpret_cast<DbFile*>(n);
    return nullptr;
}

// Does not touch the open list: callers remove a listed file from it before freeing.
void freeFile(DbFile* f)
{
    if (f->pFile)
        mfcFile_close(f->pFile);
    mfcKernel_free(f->pIndex);
    mfcKernel_free(f->pWork);
    mfcKernel_free(f);
}

// A new handle's cursor starts at slot 0.
MD_DB_INSTANCE* newInstance(DbFile* f)
{
    auto* db = static_cast<MD_DB_INSTANCE*>(mfcKernel_alloc(sizeof(MD_DB_INSTANCE)));
    if (!db) {
        MFC_REPORT("Could not allocate memory for DB Device", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    db->pFile = f;
    db->nCursor = f->nSlotStart;
    return db;
}

// The first instance of a file just created or opened, which joins the open
// files with it; the file is freed when no instance can be made.
MD_DB_INSTANCE* firstInstance(DbFile* f)
{
    MD_DB_INSTANCE* db = newInstance(f);
    if (!db) {
        freeFile(f);
        return nullptr;
    }
    f->nOpenCount = 1;
    // From here on, findOpen finds the file and later opens share it.
    mfcObjLink_addTail(&g_openFiles, f);
    return db;
}

DbFile* newFile(const MD_WCHAR* name)
{
    auto* f = static_cast<DbFile*>(mfcKernel_alloc(sizeof(DbFile)));
    if (!f) {
        MFC_REPORT("Could not allocate memory for DB Device", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    // Zeroes counts, pointers and the index, so freeFile can run on a file that is only partly
    // built.
    std::memset(f, 0, sizeof(*f));
    mfcWStr_ncpy(f->szName, name, kDbNameUnits);
    f->szName[kDbNameUnits] = 0;
    return f;
}

// Checks a field table read from a file: every entry's name lies in the
// string area and ends there, every field lies inside the record.
bool fieldTableFits(const uint8_t* table, uint32_t count, uint32_t bytes, uint32_t recordLength)
{
    // The product is taken in 64 bits so that a huge count cannot wrap to a value below bytes.
    if (static_cast<uint64_t>(count) * kDbFieldEntryBytes > bytes)
        return false;
    uint32_t strings = count * kDbFieldEntryBytes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table + i * kDbFieldEntryBytes;
        uint32_t nameOffset = le32(e + 8);
        // Name offsets count from the start of the string area, which follows the entries.
        uint64_t at = static_cast<uint64_t>(strings) + nameOffset;
        // An even offset keeps each name aligned on its 16-bit units.
        if (nameOffset % 2 != 0 || at >= bytes)
            return false;
        bool terminated = false;
        // Looks for a 16-bit zero unit that ends the name before the table's end.
        for (; at + 1 < bytes; at += 2)
            if (table[at] == 0 && table[at + 1] == 0) {
                terminated = true;
                break;
            }
        if (!terminated)
            return false;
        // Element size by field type: types 2, 5 and 8 take 2 bytes, types 3 and 6 take 4, and any
        // other type takes 1.
        uint64_t elementBytes = (le32(e) == 2 || le32(e) == 5 || le32(e) == 8) ? 2
                                : (le32(e) == 3 || le32(e) == 6)               ? 4
                                                                               : 1;
        // Example: a field of type 3 with count 4 at offset 16 ends at 32, which fits a 32-byte
        // record.
        if (static_cast<uint64_t>(le32(e + 12)) + elementBytes * le32(e + 4) > recordLength)
            return false;
    }
    return true;
}

// ---- operations -------------------------------------------------------------------------

MD_DB_INSTANCE* dbCreate(MD_DB_DEVICE*, const MD_WCHAR* name, const MD_DB_FIELD_INFO* fields, int32_t recordLength)
{
    MD_WCHAR path[kFilePathUnits];
    // The record length must be a positive multiple of 4 that is not above kDbMaxRecordLength.
    if (!name || !fields || recordLength <= 0 || recordLength % 4 != 0 ||
        static_cast<uint32_t>(recordLength) > kDbMaxRecordLength || fields->nCount < 0 ||
        static_cast<uint32_t>(fields->nTableBytes) > kDbMaxFieldTableBytes) {
        MFC_REPORT("Could not create DB File", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    // Only names already open in this process are checked here.
    if (findOpen(name)) {
        MFC_REPORT("DB already exists", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    if (!fullName(name, path)) {
        MFC_REPORT("Could not make DB full name", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    DbFile* f = newFile(name);
    if (!f)
        return nullptr;
    f->nFieldCount = static_cast<uint32_t>(fields->nCount);
    f->nTableBytes = static_cast<uint32_t>(fields->nTableBytes);
    f->nCreationTime = mfcKernel_packTime(nullptr);
    f->nNextId = 0;
    f->nGeneration = kDbFirstGeneration;
    f->nRecordLength = static_cast<uint32_t>(recordLength);
    f->nSlotStart = kDbHeaderBytes + f->nTableBytes;
    f->pWork = static_cast<uint8_t*>(mfcKernel_alloc(slotBytes(f)));
    // This buffer covers the fixed header and the whole field table, i.e. everything that comes
    // before slot 0.
    auto* header = static_cast<uint8_t*>(mfcKernel_alloc(f->nSlotStart));
    if (!f->pWork || !header) {
        mfcKernel_free(header);
        freeFile(f);
        MFC_REPORT("Could not allocate memory for temp buffer", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    // The folder of the databases is made on first use.
    mfcFile_makeDir(mpFile_getDbRoot());
    // The file is created, closed, then opened again for reading and writing.
    MD_FILE* created = mfcFile_create(path, 0, static_cast<int32_t>(f->nSlotStart));
    if (created)
        mfcFile_close(created);
    f->pFile = created ? mfcFile_open(path, kFileModeReadWrite | kFileModeSystem) : nullptr;
    if (!f->pFile) {
        mfcKernel_free(header);
        freeFile(f);
        MFC_REPORT("Could not create DB File", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    std::memcpy(header, kMagic, 8);
    put32(header + 8, f->nCreationTime);
    // The first insert saves 1 here before it writes its slot.
    put32(header + 12, f->nNextId);
    put32(header + 16, f->nGeneration);
    put32(header + 20, f->nRecordLength);
    put32(header + 24, f->nFieldCount);
    put32(header + 28, f->nTableBytes);
    // Entries with name offsets into the string area, then the names.
    uint8_t* entry = header + kDbHeaderBytes;
    // Names are stored as 16-bit little-endian units, each followed by its terminating zero unit.
    uint8_t* strings = entry + f->nFieldCount * kDbFieldEntryBytes;
    uint32_t stringOffset = 0;
    bool fits = true;
    for (uint32_t i = 0; i < f->nFieldCount && fits; ++i, entry += kDbFieldEntryBytes) {
        const MD_DB_FIELD& field = fields->pFields[i];
        put32(entry, field.nType);
        put32(entry + 4, field.nCount);
        put32(entry + 8, stringOffset);
        put32(entry + 12, field.nOffset);
        uint32_t units = static_cast<uint32_t>(mfcWStr_len(field.pcszName)) + 1;
        // Stops before any name byte would land past the buffer; the header is then not written at
        // all.
        fits = (strings - header) + stringOffset + units * 2 <= f->nSlotStart;
        for (uint32_t u = 0; fits && u < units; ++u) {
            strings[stringOffset + 2 * u] = static_cast<uint8_t>(field.pcszName[u]);
            strings[stringOffset + 2 * u + 1] = static_cast<uint8_t>(field.pcszName[u] >> 8);
        }
        stringOffset += units * 2;
    }
    bool written = fits && writeAt(f, 0, header, f->nSlotStart);
    mfcKernel_free(header);
    if (!written) {
        freeFile(f);
        // A failed header write leaves no half-made file behind.
        mfcFile_remove(path);
        MFC_REPORT("Could not write DB File", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    return firstInstance(f);
}

MD_DB_INSTANCE* dbOpen(MD_DB_DEVICE*, const MD_WCHAR* name)
{
    MD_WCHAR path[kFilePathUnits];
    if (!fullName(name, path)) {
        MFC_REPORT("Could not make DB full name", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    // A second open shares the first one's DbFile and index; nOpenCount rises only when the handle
    // was made.
    if (DbFile* shared = findOpen(name)) {
        MD_DB_INSTANCE* db = newInstance(shared);
        if (db)
            ++shared->nOpenCount;
        return db;
    }
    DbFile* f = newFile(name);
    if (!f)
        return nullptr;
    f->pFile = mfcFile_open(path, kFileModeReadWrite | kFileModeSystem);
    if (!f->pFile) {
        freeFile(f);
        MFC_REPORT("Could not create DB File", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    uint8_t header[kDbHeaderBytes];
    if (!readAt(f, 0, header, kDbHeaderBytes) || std::memcmp(header, kMagic, 8) != 0) {
        freeFile(f);
        MFC_REPORT("File header is not correct", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    f->nCreationTime = le32(header + 8);
    // At most 255 identifiers were handed out since the last save.
    f->nNextId = (le32(header + 12) + (kDbIdSaveInterval - 1)) & 0x7FFFFF00u;
    f->nGeneration = le32(header + 16);
    f->nRecordLength = le32(header + 20);
    f->nFieldCount = le32(header + 24);
    f->nTableBytes = le32(header + 28);
    // The header's numbers are checked against the same limits as in dbCreate before they size any
    // buffer.
    bool sane = f->nRecordLength > 0 && f->nRecordLength % 4 == 0 && f->nRecordLength <= kDbMaxRecordLength &&
                f->nTableBytes <= kDbMaxFieldTableBytes;
    uint8_t* table = sane ? static_cast<uint8_t*>(mfcKernel_alloc(f->nTableBytes + 1)) : nullptr;
    sane = table && readAt(f, kDbHeaderBytes, table, f->nTableBytes) &&
           fieldTableFits(table, f->nFieldCount, f->nTableBytes, f->nRecordLength);
    mfcKernel_free(table);
    if (!sane) {
        freeFile(f);
        MFC_REPORT("File header is not correct", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    f->nSlotStart = kDbHeaderBytes + f->nTableBytes;
    f->pWork = static_cast<uint8_t*>(mfcKernel_alloc(slotBytes(f)));
    if (!f->pWork) {
        freeFile(f);
        MFC_REPORT("Could not allocate memory for temp buffer", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    // A partial last slot is ignored, but a failing read refuses the whole file.
    if (!buildIndex(f)) {
        freeFile(f);
        MFC_REPORT("File header is not correct", MD_ERR_DEVICE_ERROR);
        return nullptr;
    }
    return firstInstance(f);
}

int dbClose(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    if (!db)
        return 0;
    DbFile* f = db->pFile;
    // The file goes only with its last instance; the other handles keep using it.
    if (--f->nOpenCount == 0) {
        mfcObjLink_remove(&g_openFiles, f);
        freeFile(f);
    }
    mfcKernel_free(db);
    return 1;
}

int dbExists(MD_DB_DEVICE*, const MD_WCHAR* name)
{
    MD_WCHAR path[kFilePathUnits];
    // An invalid name counts as not existing.
    return fullName(name, path) ? mfcFile_exists(path) : 0;
}

int dbRemove(MD_DB_DEVICE*, const MD_WCHAR* name)
{
    MD_WCHAR path[kFilePathUnits];
    if (!fullName(name, path)) {
        MFC_REPORT("Could not make DB full name", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // A file is never removed while instances are open on it.
    if (findOpen(name)) {
        MFC_REPORT("Could not remove an open DB", MD_ERR_INVALID_PARAM);
        return 0;
    }
    return mfcFile_remove(path);
}

int32_t dbFieldTableSize(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    return static_cast<int32_t>(db->pFile->nTableBytes);
}

// The field table in its in-memory form, in one block from the system heap
// (entries, then the names); the caller frees out->pFields.
int dbReadFieldTable(MD_DB_DEVICE*, MD_DB_INSTANCE* db, MD_DB_FIELD_INFO* out)
{
    DbFile* f = db->pFile;
    auto* raw = static_cast<uint8_t*>(mfcKernel_alloc(f->nTableBytes + 1));
    // In the file, the names start after count entries of kDbFieldEntryBytes; in memory, after
    // count MD_DB_FIELD structs.
    uint32_t fileStrings = f->nFieldCount * kDbFieldEntryBytes;
    uint32_t memStrings = f->nFieldCount * static_cast<uint32_t>(sizeof(MD_DB_FIELD));
    // This cannot wrap for a file opened here, because fieldTableFits checked that the count
    // entries fit in the table.
    uint32_t stringBytes = f->nTableBytes - fileStrings;
    auto* block = static_cast<uint8_t*>(mfcKernel_alloc(memStrings + stringBytes + 2));
    if (!raw || !block || !readAt(f, kDbHeaderBytes, raw, f->nTableBytes)) {
        mfcKernel_free(raw);
        mfcKernel_free(block);
        return 0;
    }
    // The names keep their offsets, so each entry's name offset points into this copy.
    std::memcpy(block + memStrings, raw + fileStrings, stringBytes);
    auto* fields = reinterpret_cast<MD_DB_FIELD*>(block);
    for (uint32_t i = 0; i < f->nFieldCount; ++i) {
        const uint8_t* e = raw + i * kDbFieldEntryBytes;
        // Checked at open: the name lies in the string area and ends there.
        fields[i] = MD_DB_FIELD{le32(e), le32(e + 4),
                                reinterpret_cast<const MD_WCHAR*>(block + memStrings + le32(e + 8)), le32(e + 12)};
    }
    mfcKernel_free(raw);
    out->nCount = static_cast<int32_t>(f->nFieldCount);
    out->nTableBytes = static_cast<int32_t>(f->nTableBytes);
    // out->pFields is the start of the block, so freeing it frees the names too.
    out->pFields = fields;
    return 1;
}

int32_t dbCount(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    DbFile* f = db->pFile;
    int32_t n = 0;
    // Counted from the index alone, without reading the file.
    for (uint32_t i = 0; i < f->nSlots; ++i)
        n += visible(f, f->pIndex[i]) ? 1 : 0;
    return n;
}

int32_t dbRecordLength(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    return static_cast<int32_t>(db->pFile->nRecordLength);
}

int dbCreationTime(MD_DB_DEVICE*, MD_DB_INSTANCE* db, MD_DATETIME* out)
{
    return mfcKernel_unpackTime(db->pFile->nCreationTime, out);
}

// Copies the data of one visible slot; false when it cannot be read.
bool readSlotData(DbFile* f, uint32_t slot, void* buf)
{
    return readAt(f, positionOf(f, slot) + kDbSlotHeaderBytes, buf, f->nRecordLength);
}

uint32_t dbReadNext(MD_DB_DEVICE*, MD_DB_INSTANCE* db, void* buf)
{
    DbFile* f = db->pFile;
    if (db->nCursor < f->nSlotStart)
        db->nCursor = f->nSlotStart;
    // Rounds the cursor up to a slot boundary: with slot start 100 and 40-byte slots, a cursor of
    // 141 resumes at slot 2.
    for (uint32_t slot = (db->nCursor - f->nSlotStart + slotBytes(f) - 1) / slotBytes(f); slot < f->nSlots; ++slot) {
        if (!visible(f, f->pIndex[slot]))
            continue;
        // A failed read returns 0, just like the end, and leaves the cursor where it was.
        if (!readSlotData(f, slot, buf))
            return 0;
        db->nCursor = positionOf(f, slot + 1);
        // Never 0, since every slot lies after the header, which lets 0 mean the end.
        return positionOf(f, slot);
    }
    // At the end, the cursor rests past the last slot, so slots appended later are read by the
    // next call.
    db->nCursor = positionOf(f, f->nSlots);
    return 0;
}

// Resets only this handle's cursor; other handles on the file keep theirs.
uint32_t dbReadFirst(MD_DB_DEVICE* dev, MD_DB_INSTANCE* db, void* buf)
{
    db->nCursor = db->pFile->nSlotStart;
    return dbReadNext(dev, db, buf);
}

void* dbReadAt(MD_DB_DEVICE*, MD_DB_INSTANCE* db, uint32_t position, void* buf)
{
    DbFile* f = db->pFile;
    uint32_t slot = 0;
    // Reads only an exact slot start of a visible slot.
    if (!slotAt(f, position, &slot) || !visible(f, f->pIndex[slot]) || !readSlotData(f, slot, buf))
        return nullptr;
    return buf;
}

int64_t dbIdentifier(MD_DB_DEVICE*, MD_DB_INSTANCE* db, uint32_t position)
{
    uint32_t slot = 0;
    // Returns the whole identifier word, kDbDeletedBit included, for any indexed slot, visible or
    // not; -1 for a position that is no slot, which the 64-bit result keeps apart from every word.
    return slotAt(db->pFile, position, &slot) ? static_cast<int64_t>(db->pFile->pIndex[slot].nIdWord) : -1;
}

uint32_t dbInsert(MD_DB_DEVICE*, MD_DB_INSTANCE* db, const void* data, int inTransaction)
{
    DbFile* f = db->pFile;
    // The first slot whose deletion is final, else a new slot at the end.
    uint32_t slot = f->nSlots;
    for (uint32_t i = 0; i < f->nSlots; ++i)
        if ((f->pIndex[i].nIdWord & kDbDeletedBit) && f->pIndex[i].nStamp < f->nGeneration) {
            slot = i;
            break;
        }
    if (slot == f->nSlots && !growIndex(f)) {
        MFC_REPORT("Could not allocate memory for temp buffer", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // Identifiers must stay below kDbDeletedBit so that they never carry the deleted mark.
    if (f->nNextId >= kDbDeletedBit) {
        MFC_REPORT("No more record identifier", MD_ERR_OVERFLOW);
        return 0;
    }
    // Every 256th identifier first saves the next one, so that an identifier
    // is never handed out twice even when the slot write is the last thing
    // that happens before a crash.
    if (f->nNextId % kDbIdSaveInterval == 0 && !writeWord(f, 12, f->nNextId + 1)) {
        MFC_REPORT("Could not write the record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // In a transaction, the stamp is the current generation, which hides the record until
    // dbCommit; otherwise it is generation - 1, so the record is visible at once.
    SlotHeader h{f->nNextId, inTransaction ? f->nGeneration : f->nGeneration - 1};
    put32(f->pWork, h.nIdWord);
    put32(f->pWork + 4, h.nStamp);
    std::memcpy(f->pWork + kDbSlotHeaderBytes, data, f->nRecordLength);
    if (!writeAt(f, positionOf(f, slot), f->pWork, slotBytes(f))) {
        // An append cut short is cut off again; a reused slot keeps its
        // (final) deleted header, so it stays invisible either way.
        if (slot == f->nSlots)
            mfcFile_truncate(f->pFile, static_cast<int32_t>(positionOf(f, slot)));
        MFC_REPORT("Could not write the record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // Memory changes only after the slot is on file, so a failed write hands out no identifier.
    ++f->nNextId;
    f->pIndex[slot] = h;
    if (slot == f->nSlots)
        ++f->nSlots;
    return positionOf(f, slot);
}

int dbErase(MD_DB_DEVICE*, MD_DB_INSTANCE* db, uint32_t position)
{
    DbFile* f = db->pFile;
    uint32_t slot = 0;
    // A slot already marked deleted, whether final or not, is refused.
    if (!slotAt(f, position, &slot) || (f->pIndex[slot].nIdWord & kDbDeletedBit))
        return 0;
    // Stamped with the current generation: the record stays visible until the generation is
    // raised, and dbRollback turns the deletion back while the transaction is open.
    SlotHeader h{f->pIndex[slot].nIdWord | kDbDeletedBit, f->nGeneration};
    if (!writeSlotHeader(f, slot, h)) {
        MFC_REPORT("Could not write the record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    f->pIndex[slot] = h;
    return 1;
}

bool raiseGeneration(DbFile* f)
{
    // The file is written first, so memory never holds a generation the file lacks.
    if (!writeWord(f, 16, f->nGeneration + 1)) {
        MFC_REPORT("Could not write the record", MD_ERR_DEVICE_ERROR);
        return false;
    }
    ++f->nGeneration;
    return true;
}

int dbBegin(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    // Only from idle (even): for example, 6 becomes 7.
    return (db->pFile->nGeneration % 2 == 0 && raiseGeneration(db->pFile)) ? 1 : 0;
}

int dbCommit(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    // Only while a transaction is open (odd): 7 becomes 8, which makes insertions stamped 7
    // visible and deletions stamped 7 final.
    return (db->pFile->nGeneration % 2 == 1 && raiseGeneration(db->pFile)) ? 1 : 0;
}

// Turns back every slot stamped in the open transaction, then closes it. A
// rollback cut short leaves the generation odd; running it again finishes
// it (a turned slot is stamped below the generation and is not met again).
int dbRollback(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    DbFile* f = db->pFile;
    if (f->nGeneration % 2 == 0)
        return 0;
    for (uint32_t i = 0; i < f->nSlots; ++i) {
        // Only slots stamped in the open generation belong to the transaction.
        if (f->pIndex[i].nStamp < f->nGeneration)
            continue;
        // Flipping the deleted bit undoes either change: an insertion becomes a final deletion and
        // a deletion becomes visible again, both now stamped below the generation.
        SlotHeader h{f->pIndex[i].nIdWord ^ kDbDeletedBit, f->pIndex[i].nStamp - 1};
        if (!writeSlotHeader(f, i, h)) {
            MFC_REPORT("Could not write the record", MD_ERR_DEVICE_ERROR);
            return 0;
        }
        f->pIndex[i] = h;
    }
    return raiseGeneration(f) ? 1 : 0;
}

int dbIdle(MD_DB_DEVICE*, MD_DB_INSTANCE* db)
{
    // 1 when no transaction is open.
    return db->pFile->nGeneration % 2 == 0 ? 1 : 0;
}

int dbReady(MD_DB_DEVICE*)
{
    return 1;
}

// Aggregate initialisation: each function fills the next member of MD_DB_DEVICE in declaration
// order, so this order must match that structure.
MD_DB_DEVICE g_device = {
    dbCreate, dbOpen,         dbClose,        dbExists,    dbRemove,   dbFieldTableSize, dbReadFieldTable,
    dbCount,  dbRecordLength, dbCreationTime, dbReadFirst, dbReadNext, dbReadAt,         dbIdentifier,
    dbInsert, dbErase,        dbBegin,        dbCommit,    dbRollback, dbIdle,           dbReady,
};
}  // namespace

MD_DB_DEVICE* mdDbDiFile_get()
{
    return &g_device;
}

void mdDbDiFile_init()
{
    mfcObjLink_init(&g_openFiles, 1);
}

void mdDbDiFile_term()
{
    // Frees every file still open, whatever its open count.
    while (auto* f = static_cast<DbFile*>(mfcObjLink_removeHead(&g_openFiles)))
        freeFile(f);
}

uint32_t mdDbDiFile_generation(MD_DB_INSTANCE* db)
{
    // 0 for a null handle, and likewise in mdDbDiFile_nextId.
    return db ? db->pFile->nGeneration : 0;
}

uint32_t mdDbDiFile_nextId(MD_DB_INSTANCE* db)
{
    return db ? db->pFile->nNextId : 0;
}
