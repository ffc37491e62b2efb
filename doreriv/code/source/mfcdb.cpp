/*
 * Provides databases over the port layer's storage device. Per-process managers own their
 * DbHandles, and every open handle is also on one system-wide list, so a change through any handle
 * marks the others modified and their record sets out of date. A record set is a sorted index over
 * a database: a chain of sort keys and a chunked array of {record position, key value} entries
 * kept in key order, rebuilt by sync. Record-set writes need the database's single transaction.
 * Inserts and removals are staged and folded into the list on commit, or dropped on rollback.
 * Field data copies one field of every listed record into a flat array.
 */
#include "doreriv/code/source/mfcdb.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcdb";

// Each object kind has its own magic, so a resolve function rejects a live handle of another kind.
constexpr uint32_t kHandleMagic = 0x44424844;     // "DBHD"
constexpr uint32_t kManagerMagic = 0x44424D47;    // "DBMG"
constexpr uint32_t kRecSetMagic = 0x52534554;     // "RSET"
constexpr uint32_t kFieldDataMagic = 0x46444154;  // "FDAT"
// Capacity of one chunk. Inserting in the middle moves at most this many entries.
constexpr uint32_t kChunkEntries = 64;

struct RecSet;

struct DbManager {
    uint32_t nMagic;
    MD_OBJ_LINK handles;  // the process's database handles (DbHandle nodes)
};

// One open or create of a database.
struct DbHandle {
    MD_OBJ_NODE link;  // node of the owning manager's list
    uint32_t nMagic;
    MD_HANDLE hDB;
    DbManager* pMgr;
    // newHandle copies at most kDbNameUnits units; the extra unit keeps the terminator.
    MD_WCHAR szName[kDbNameUnits + 1];
    MD_DB_FIELD_INFO fields;  // entries and names in one block
    int32_t nRecordLength;
    MD_DB_INSTANCE* pInstance;
    DbHandle* pNextOpen;  // system-wide list of open handles
    int32_t bModified;
    // Filled by mfcDb_getRecordCount. notifyChain and mfcDb_sync set it back to -1.
    int32_t nCountCache;  // -1 unknown
    // At most one record set per handle holds this. beginTransaction also refuses while another
    // handle on the same database holds one.
    MD_HANDLE hTxOwner;   // the record set holding the transaction, 0 none
    RecSet* pRecSets;     // attached record sets
};

// Newest first. Name matching across this list is how changes reach every process's handles on a
// database.
DbHandle* g_openHandles;  // every open handle of every process
MD_DB_DEVICE* g_device;

MD_DB_DEVICE* device()
{
    // Fetched on first use. If the port layer returns null, the fetch is retried on the next call
    // and callers give up for now.
    if (!g_device)
        g_device = mpFile_getDbDevice();
    return g_device;
}

bool sameDatabase(const DbHandle* a, const DbHandle* b)
{
    // Case-insensitive, so names that differ only in case count as one database.
    return mfcWStr_icmp(a->szName, b->szName) == 0;
}

DbHandle* resolveDb(MD_HANDLE h)
{
    auto* d = static_cast<DbHandle*>(mfcHandle_peek(h));
    if (!d || d->nMagic != kHandleMagic) {
        MFC_REPORT("Invalid DB handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return d;
}


// ---- Chunked entry arrays ----------------------------------------------------------------
//
// Linked chunks of 64 two-word entries: an insert in the middle moves at
// most one chunk's entries and one entry into the next chunk.

struct ChunkEntry {
    uint32_t w0;  // record position (record list, pending inserts) or list index (pending removals)
    uint32_t w1;  // key value
};

struct Chunk {
    Chunk* pNext;
    Chunk* pPrev;
    // 1 to 64 while linked. chunkRemove unlinks a chunk once it empties, and the append and insert
    // paths fill a new chunk as soon as they link it.
    uint32_t nCount;
    ChunkEntry entries[kChunkEntries];
};

struct ChunkArray {
    Chunk* pFirst;
    Chunk* pLast;
    uint32_t nChunks;
};

Chunk* newChunk()
{
    // Returns null when allocation fails. Every caller then returns false and leaves the array as
    // it was.
    auto* c = static_cast<Chunk*>(mfcKernel_alloc(sizeof(Chunk)));
    if (c) {
        c->pNext = c->pPrev = nullptr;
        c->nCount = 0;
    }
    return c;
}

void chunkClear(ChunkArray* a)
{
    while (Chunk* c = a->pFirst) {
        a->pFirst = c->pNext;
        mfcKernel_free(c);
    }
    a->pLast = nullptr;
    a->nChunks = 0;
}

// With after null, c becomes the first chunk. Neighbors, pFirst, pLast and nChunks are all kept
// consistent.
void linkAfter(ChunkArray* a, Chunk* after, Chunk* c)
{
    c->pPrev = after;
    c->pNext = after ? after->pNext : a->pFirst;
    if (c->pNext)
        c->pNext->pPrev = c;
    else
        a->pLast = c;
    if (after)
        after->pNext = c;
    else
        a->pFirst = c;
    ++a->nChunks;
}

void unlinkChunk(ChunkArray* a, Chunk* c)
{
    (c->pPrev ? c->pPrev->pNext : a->pFirst) = c->pNext;
    (c->pNext ? c->pNext->pPrev : a->pLast) = c->pPrev;
    // The conditional lvalues above rewrite either a neighbor's pointer or the array's pFirst or
    // pLast when c is at an end. The chunk is then freed.
    --a->nChunks;
    mfcKernel_free(c);
}

// Walks every chunk, so its cost grows with the number of chunks, not the number of entries.
uint32_t chunkCount(const ChunkArray* a)
{
    uint32_t n = 0;
    for (const Chunk* c = a->pFirst; c; c = c->pNext)
        n += c->nCount;
    return n;
}

bool chunkAppend(ChunkArray* a, ChunkEntry e)
{
    // A new chunk is linked only when there is no last chunk or it is full.
    if (!a->pLast || a->pLast->nCount == kChunkEntries) {
        Chunk* c = newChunk();
        if (!c)
            return false;
        linkAfter(a, a->pLast, c);
    }
    a->pLast->entries[a->pLast->nCount++] = e;
    return true;
}

// The chunk and index of entry n; false past the end.
bool chunkLocate(const ChunkArray* a, uint32_t n, Chunk** chunk, uint32_t* index)
{
    // Skips whole chunks. With counts 64 and 10, n = 70 skips the first chunk and lands at index 6
    // of the second.
    for (Chunk* c = a->pFirst; c; c = c->pNext) {
        if (n < c->nCount) {
            *chunk = c;
            *index = n;
            return true;
        }
        n -= c->nCount;
    }
    return false;
}

ChunkEntry* chunkAt(const ChunkArray* a, uint32_t n)
{
    Chunk* c = nullptr;
    uint32_t i = 0;
    return chunkLocate(a, n, &c, &i) ? &c->entries[i] : nullptr;
}

// Inserts e so that it becomes entry n (n = count appends).
bool chunkInsert(ChunkArray* a, uint32_t n, ChunkEntry e)
{
    Chunk* c = nullptr;
    uint32_t i = 0;
    // Any n at or past the count appends.
    if (!chunkLocate(a, n, &c, &i)) {
        // At the end: behind the last entry.
        return chunkAppend(a, e);
    }
    // Inserting at index 10 of a full chunk moves entry 63 to the front of the next chunk, then
    // shifts entries 10 to 62 up by one and stores e at 10.
    if (c->nCount == kChunkEntries) {
        // A full chunk hands its last entry to the next chunk (or a new one).
        ChunkEntry last = c->entries[kChunkEntries - 1];
        Chunk* next = c->pNext;
        // If the next chunk is also full, a new chunk is linked in between. It starts with just
        // the one entry handed over.
        if (!next || next->nCount == kChunkEntries) {
            next = newChunk();
            if (!next)
                return false;
            linkAfter(a, c, next);
        }
        std::memmove(&next->entries[1], &next->entries[0], sizeof(ChunkEntry) * next->nCount);
        next->entries[0] = last;
        ++next->nCount;
        --c->nCount;
    }
    std::memmove(&c->entries[i + 1], &c->entries[i], sizeof(ChunkEntry) * (c->nCount - i));
    c->entries[i] = e;
    ++c->nCount;
    return true;
}

bool chunkRemove(ChunkArray* a, uint32_t n)
{
    Chunk* c = nullptr;
    uint32_t i = 0;
    if (!chunkLocate(a, n, &c, &i))
        return false;
    // Shifts the entries after i down by one. A chunk emptied by this is unlinked and freed.
    std::memmove(&c->entries[i], &c->entries[i + 1], sizeof(ChunkEntry) * (c->nCount - i - 1));
    if (--c->nCount == 0)
        unlinkChunk(a, c);
    return true;
}

// Moves src's chunks to the end of dst without copying entries, and leaves src empty. dst's last
// chunk may stay partly filled.
void chunkConcat(ChunkArray* dst, ChunkArray* src)
{
    if (!src->pFirst)
        return;
    if (dst->pLast) {
        dst->pLast->pNext = src->pFirst;
        src->pFirst->pPrev = dst->pLast;
    } else {
        dst->pFirst = src->pFirst;
    }
    dst->pLast = src->pLast;
    dst->nChunks += src->nChunks;
    src->pFirst = src->pLast = nullptr;
    src->nChunks = 0;
}

// ---- Record sets: structures and keys --------------------------------------------------

using KeyValueFn = uint32_t (*)(const uint8_t* field, uint32_t count);
using CompareFn = int (*)(const uint8_t* a, const uint8_t* b, uint32_t count);

// info describes the key to callers. keyValue and compare are chosen from the field type. pNext
// continues the chain from primary to later keys.
struct SortKey {
    MD_DB_SORT_KEY_INFO info;
    KeyValueFn keyValue;
    CompareFn compare;
    SortKey* pNext;
};

struct RecSet {
    uint32_t nMagic;
    MD_HANDLE hRecSet;
    DbHandle* pDb;
    RecSet* pNextOfDb;  // the database handle's record sets
    uint32_t nRecordLength;
    int32_t bOutOfDate;
    // One allocation of twice the record length. pCompare points into its second half and is never
    // freed on its own.
    uint8_t* pCurrent;    // record length
    uint8_t* pCompare;    // record length
    SortKey* pKeys;       // the primary key first
    ChunkArray list;      // {position, key value} in sort order
    ChunkArray inserts;   // {position, key value} in insertion order
    // Indexes refer to the list as it stood when the transaction began. The list does not change
    // until commit.
    ChunkArray removals;  // {list index, 0} ascending
    int32_t bCleared;     // remove-all done in the open transaction
};

struct FieldData {
    uint32_t nMagic;
    MD_HANDLE hFieldData;
    MD_HANDLE hRecSet;
    int32_t nRecords;
    int32_t nFieldIndex;
    // nFieldNum times the field's element size: only the leading elements of the field are copied.
    uint32_t nBytesPerRecord;
    uint32_t nOffset;
    uint8_t* pArray;
};

// memcpy reads unaligned field bytes in native byte order.
uint32_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Packs up to the first four bytes, first byte highest, so comparing key values as unsigned
// numbers follows byte order. Bytes 'A','B' give 0x4142.
uint32_t keyBytes(const uint8_t* f, uint32_t count)
{
    uint32_t v = 0;
    uint32_t n = count < 4 ? count : 4;
    for (uint32_t i = 0; i < n; ++i)
        v = v << 8 | f[i];
    return v;
}
uint32_t keyU16(const uint8_t* f, uint32_t count)
{
    // Two or more elements pack as the first times 65536 plus the second: elements 3 and 7 give
    // 196615. One element gives its value alone.
    return count >= 2 ? load16(f) * 65536u + load16(f + 2) : load16(f);
}
uint32_t keyU32(const uint8_t* f, uint32_t)
{
    return load32(f);
}
uint32_t keyS8(const uint8_t* f, uint32_t count)
{
    // Flips each byte's sign bit so signed order becomes unsigned order. For one byte, -1 gives
    // 0x8080807F and 0 gives 0x80808080, so -1 sorts first.
    return keyBytes(f, count) ^ 0x80808080u;
}
uint32_t keyS16(const uint8_t* f, uint32_t count)
{
    return keyU16(f, count) ^ 0x80008000u;
}
uint32_t keyS32(const uint8_t* f, uint32_t)
{
    // The same as flipping the top bit: INT32_MIN maps to 0, -1 to 0x7FFFFFFF and 0 to 0x80000000.
    return load32(f) - 0x80000000u;
}
uint32_t keyNone(const uint8_t*, uint32_t)
{
    // Every record gets key value 0. Order then rests on the tie walk and chain comparison in
    // sortedInsert.
    return 0;
}

template <typename T>
int compareElements(const uint8_t* a, const uint8_t* b, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        T x, y;
        // memcpy allows unaligned fields. Elements compare in turn and the first difference
        // decides.
        std::memcpy(&x, a + i * sizeof(T), sizeof(T));
        std::memcpy(&y, b + i * sizeof(T), sizeof(T));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void pickKeyFunctions(int32_t type, KeyValueFn* kv, CompareFn* cmp)
{
    switch (type) {
    // Character types sort as unsigned values of their width.
    case kDbTypeU8:
    case kDbTypeChar8:
        *kv = keyBytes;
        *cmp = compareElements<uint8_t>;
        break;
    case kDbTypeU16:
    case kDbTypeChar16:
        *kv = keyU16;
        *cmp = compareElements<uint16_t>;
        break;
    case kDbTypeU32:
        *kv = keyU32;
        *cmp = compareElements<uint32_t>;
        break;
    case kDbTypeS8:
        *kv = keyS8;
        *cmp = compareElements<int8_t>;
        break;
    case kDbTypeS16:
        *kv = keyS16;
        *cmp = compareElements<int16_t>;
        break;
    case kDbTypeS32:
        *kv = keyS32;
        *cmp = compareElements<int32_t>;
        break;
    // Other types get no key value and a byte-wise comparison.
    default:
        *kv = keyNone;
        *cmp = compareElements<uint8_t>;
        break;
    }
}

uint32_t elementSize(int32_t type)
{
    switch (type) {
    case kDbTypeU16:
    case kDbTypeS16:
    case kDbTypeChar16:
        return 2;
    case kDbTypeU32:
    case kDbTypeS32:
        return 4;
    default:
        return 1;
    }
}

void markOutOfDate(RecSet* r)
{
    r->bOutOfDate = 1;
}

void destroyRecSetRecord(RecSet* r);
}  // namespace

// ---- Database manager --------------------------------------------------------------------

namespace {
// Used when there is no current process, or when the process has no database context.
DbManager* g_moduleMgr;  // for code outside any process

DbManager* newManager()
{
    auto* m = static_cast<DbManager*>(mfcKernel_alloc(sizeof(DbManager)));
    if (!m) {
        MFC_REPORT("Could not allocate memory for database manager", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    m->nMagic = kManagerMagic;
    mfcObjLink_init(&m->handles, 1);
    return m;
}

DbManager* currentManager()
{
    // A process's context is its kProcResourceDbCtx resource. The module manager is created on
    // first need.
    if (MD_HANDLE h = mfcProcess_getCurrent())
        if (auto* m = static_cast<DbManager*>(mfcProcess_getResource(h, kProcResourceDbCtx)))
            return m;
    if (!g_moduleMgr)
        g_moduleMgr = newManager();
    return g_moduleMgr;
}

// Field layout of create: offsets by type and alignment, names copied behind
// the entries. The record length is the end rounded up to 4.
bool buildFields(const MD_DB_FIELD_DESC* desc, MD_DB_FIELD_INFO* out, int32_t* recordLength)
{
    // The array ends at an entry with type 0. Any entry with a count of 0 or less, or no name,
    // fails the whole build.
    int32_t count = 0;
    uint32_t nameBytes = 0;
    for (const MD_DB_FIELD_DESC* d = desc; d && d->nType != 0; ++d, ++count) {
        if (d->nCount <= 0 || !d->pcszName)
            return false;
        // Two bytes per unit, terminator included. The names are packed behind the entries in the
        // same block.
        nameBytes += (static_cast<uint32_t>(mfcWStr_len(d->pcszName)) + 1) * 2;
    }
    if (!desc || count == 0)
        return false;
    size_t entryBytes = sizeof(MD_DB_FIELD) * static_cast<size_t>(count);
    auto* block = static_cast<uint8_t*>(mfcKernel_alloc(entryBytes + nameBytes));
    if (!block)
        return false;
    auto* fields = reinterpret_cast<MD_DB_FIELD*>(block);
    auto* names = reinterpret_cast<MD_WCHAR*>(block + entryBytes);
    // 64-bit arithmetic keeps a large count from wrapping before the kDbMaxRecordLength check.
    uint64_t end = 0;
    for (int32_t i = 0; i < count; ++i) {
        const MD_DB_FIELD_DESC& d = desc[i];
        // A field aligns to its element size; one of an unknown type to 4.
        bool known = d.nType >= kDbTypeU8 && d.nType <= kDbTypeChar16;
        uint32_t align = known ? elementSize(d.nType) : 4;
        // With U8×3 then U32×1, the second field starts at 4 and ends at 8, so the record length
        // is 8. With U16×1 then U8×1 the end is 3, rounded to 4.
        uint64_t start = (end + align - 1) / align * align;
        fields[i] = MD_DB_FIELD{static_cast<uint32_t>(d.nType), static_cast<uint32_t>(d.nCount), names,
                                static_cast<uint32_t>(start)};
        mfcWStr_cpy(names, d.pcszName);
        names += mfcWStr_len(d.pcszName) + 1;
        // An unknown type aligns to 4 but still takes one byte per element.
        end = start + static_cast<uint64_t>(elementSize(d.nType)) * static_cast<uint32_t>(d.nCount);
    }
    if (end > kDbMaxRecordLength) {
        mfcKernel_free(block);
        return false;
    }
    out->nCount = count;
    // Entries are counted at kDbFieldEntryBytes each, not at the in-memory sizeof used for the
    // block.
    out->nTableBytes = static_cast<int32_t>(static_cast<uint32_t>(count) * kDbFieldEntryBytes + nameBytes);
    out->pFields = fields;
    *recordLength = static_cast<int32_t>((end + 3) / 4 * 4);
    return true;
}

DbHandle* newHandle(DbManager* m, const MD_WCHAR* name, const char* noMemory)
{
    auto* d = static_cast<DbHandle*>(mfcKernel_alloc(sizeof(DbHandle)));
    if (!d) {
        MFC_REPORT(noMemory, MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    // Zeroing leaves no transaction, no record sets, no field table and no open-list link. The
    // handle joins g_openHandles only through addOpen.
    std::memset(d, 0, sizeof(*d));
    d->nMagic = kHandleMagic;
    d->pMgr = m;
    d->nCountCache = -1;
    d->hDB = mfcHandle_alloc(d);
    if (!d->hDB) {
        mfcKernel_free(d);
        MFC_REPORT("No more available DataBase handle", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    mfcWStr_ncpy(d->szName, name, kDbNameUnits);
    d->szName[kDbNameUnits] = 0;
    mfcObjLink_addTail(&m->handles, d);
    return d;
}

void dropHandle(DbHandle* d)
{
    // Does not touch g_openHandles. closeHandle removes the handle from that list first, and
    // callers before addOpen have nothing to remove.
    mfcObjLink_remove(&d->pMgr->handles, d);
    mfcHandle_free(d->hDB);
    mfcKernel_free(d->fields.pFields);
    d->nMagic = 0;
    mfcKernel_free(d);
}

void addOpen(DbHandle* d)
{
    d->pNextOpen = g_openHandles;
    g_openHandles = d;
}

void removeOpen(DbHandle* d)
{
    // A pointer-to-pointer walk, so unlinking the head needs no special case.
    for (DbHandle** p = &g_openHandles; *p; p = &(*p)->pNextOpen)
        if (*p == d) {
            *p = d->pNextOpen;
            return;
        }
}

// Every handle open on the database learns of a change; the record sets of
// all but the changing record set are out of date.
void notifyChain(const DbHandle* changed, MD_HANDLE key)
{
    // Covers the changing handle as well. Only the record set whose handle equals key is spared,
    // and key 0 spares none.
    for (DbHandle* d = g_openHandles; d; d = d->pNextOpen) {
        if (!sameDatabase(d, changed))
            continue;
        d->bModified = 1;
        d->nCountCache = -1;
        for (RecSet* r = d->pRecSets; r; r = r->pNextOfDb)
            if (r->hRecSet != key)
                markOutOfDate(r);
    }
}

// A transaction of the database that a live handle holds.
bool transactionHeld(const DbHandle* of)
{
    // Looks only at other handles on the same database. The handle passed in is judged by its own
    // hTxOwner.
    for (DbHandle* d = g_openHandles; d; d = d->pNextOpen)
        if (d != of && sameDatabase(d, of) && d->hTxOwner)
            return true;
    return false;
}

// A transaction a closing handle still holds is rolled back first (its
// record set goes with the handle), then the device instance is closed.
int closeHandle(DbHandle* d)
{
    // Destroying each record set rolls back and clears hTxOwner if it held the transaction. The
    // check below then only catches a transaction the list no longer shows.
    while (RecSet* r = d->pRecSets) {
        d->pRecSets = r->pNextOfDb;
        destroyRecSetRecord(r);
    }
    if (d->hTxOwner)
        device()->rollback(device(), d->pInstance);
    // The handle is dropped even when the device close fails. The failure is only reported and
    // returned as 0.
    int closed = device()->close(device(), d->pInstance);
    removeOpen(d);
    dropHandle(d);
    if (!closed)
        MFC_REPORT("Could not close DB", MD_ERR_DEVICE_ERROR);
    return closed ? 1 : 0;
}

// The record, rounded up to the record length, in the device's hands: the
// caller's nSize bytes and zeros behind them (never read past the caller).
bool fitRecord(const DbHandle* d, const void* data, int32_t size, uint8_t* out)
{
    // The size must round up to exactly the record length. With length 8, sizes 5 to 8 are
    // accepted and 4 or 9 are refused.
    if (!data || size <= 0 || (size + 3) / 4 * 4 != d->nRecordLength)
        return false;
    std::memcpy(out, data, static_cast<size_t>(size));
    std::memset(out + size, 0, static_cast<size_t>(d->nRecordLength - size));
    return true;
}

// Stores the caller's bytes as one record, built in `record` (a buffer of
// the record length the caller owns, left holding the record as stored).
uint32_t addRecord(DbHandle* d, MD_HANDLE key, const void* data, int32_t size, uint8_t* record)
{
    // key 0 is a direct add: allowed only when no handle holds a transaction on the database. A
    // nonzero key must be the transaction holder. The device is told whether the insert is
    // transactional.
    if (d->hTxOwner != key || (key == 0 && transactionHeld(d)) || !fitRecord(d, data, size, record))
        return 0;
    uint32_t position = device()->insert(device(), d->pInstance, record, key != 0);
    // Only a direct add notifies at once. Record-set inserts notify at commit.
    if (position && key == 0)
        notifyChain(d, 0);
    return position;
}
}  // namespace

void mfcDb_init()
{
    g_openHandles = nullptr;
    g_moduleMgr = nullptr;
    g_device = nullptr;
}

void mfcDb_term()
{
    // Handles still open (their processes end later) are closed here.
    while (g_openHandles)
        closeHandle(g_openHandles);
    mfcKernel_free(g_moduleMgr);
    g_moduleMgr = nullptr;
}

void* mfcDb_createContext()
{
    return newManager();
}

void mfcDb_destroyContext(void* pContext)
{
    auto* m = static_cast<DbManager*>(pContext);
    if (!m || m->nMagic != kManagerMagic) {
        MFC_REPORT("Invalid DB manager handle", MD_ERR_INVALID_HANDLE);
        return;
    }
    // closeHandle removes the handle from this list, so index 0 advances each time round.
    while (auto* d = static_cast<DbHandle*>(mfcObjLink_getAt(&m->handles, 0)))
        closeHandle(d);
    m->nMagic = 0;
    mfcKernel_free(m);
}

MD_HANDLE mfcDb_create(const MD_WCHAR* pcszDBName, const MD_DB_FIELD_DESC* pFields)
{
    if (!pcszDBName) {
        MFC_REPORT("pcszDBName is null", MD_ERR_INVALID_PARAM);
        return 0;
    }
    DbManager* m = currentManager();
    if (!m || !device())
        return 0;
    DbHandle* d = newHandle(m, pcszDBName, "Could not allocate memory for DataBase handle");
    if (!d)
        return 0;
    if (!buildFields(pFields, &d->fields, &d->nRecordLength)) {
        dropHandle(d);
        MFC_REPORT("Could not create FieldInfo", MD_ERR_INVALID_PARAM);
        return 0;
    }
    d->pInstance = device()->create(device(), pcszDBName, &d->fields, d->nRecordLength);
    if (!d->pInstance) {
        dropHandle(d);
        MFC_REPORT("Could not create DB", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    addOpen(d);
    return d->hDB;
}

MD_HANDLE mfcDb_open(const MD_WCHAR* pcszDBName)
{
    if (!pcszDBName) {
        MFC_REPORT("pcszDBName is null", MD_ERR_INVALID_PARAM);
        return 0;
    }
    DbManager* m = currentManager();
    if (!m || !device())
        return 0;
    DbHandle* d = newHandle(m, pcszDBName, "Could not allocate memory to open DB");
    if (!d)
        return 0;
    d->pInstance = device()->open(device(), pcszDBName);
    if (!d->pInstance) {
        dropHandle(d);
        MFC_REPORT("Could not open DB", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // The field table comes from the device. On failure the device instance is closed, as it was
    // already opened.
    if (!device()->readFieldTable(device(), d->pInstance, &d->fields)) {
        device()->close(device(), d->pInstance);
        dropHandle(d);
        MFC_REPORT("Could not read field info", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // The record length is taken from the device rather than computed, since open has no field
    // descriptions.
    d->nRecordLength = device()->recordLength(device(), d->pInstance);
    // A transaction left open by a crash is rolled back, but never one that
    // a live handle of this database holds right now.
    if (!device()->idle(device(), d->pInstance) && !transactionHeld(d))
        device()->rollback(device(), d->pInstance);
    addOpen(d);
    return d->hDB;
}

int mfcDb_close(MD_HANDLE hDB)
{
    DbHandle* d = resolveDb(hDB);
    return d ? closeHandle(d) : 0;
}

int mfcDb_exists(const MD_WCHAR* pcszDBName)
{
    return (pcszDBName && device()) ? device()->exists(device(), pcszDBName) : 0;
}

int mfcDb_remove(const MD_WCHAR* pcszDBName)
{
    if (!pcszDBName || !device()) {
        MFC_REPORT("pcszDBName is null", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // Refused while any handle of any process has the database open, with names matched
    // case-insensitively.
    for (DbHandle* d = g_openHandles; d; d = d->pNextOpen)
        if (mfcWStr_icmp(d->szName, pcszDBName) == 0) {
            MFC_REPORT("DB is open", MD_ERR_DEVICE_ERROR);
            return 0;
        }
    if (!device()->remove(device(), pcszDBName)) {
        MFC_REPORT("Could not remove DB", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

int mfcDb_isModified(MD_HANDLE hDB)
{
    DbHandle* d = resolveDb(hDB);
    if (!d)
        return 0;
    MFC_CLEAR_ERROR();
    // Set by notifyChain and cleared by mfcDb_sync.
    return d->bModified;
}

int mfcDb_addRecord(MD_HANDLE hDB, const void* pData, int32_t nSize)
{
    DbHandle* d = resolveDb(hDB);
    if (!d)
        return 0;
    // A temporary record-length buffer for fitRecord. Allocation failure is reported as a failed
    // add.
    auto* record = static_cast<uint8_t*>(mfcKernel_alloc(static_cast<size_t>(d->nRecordLength)));
    uint32_t position = record ? addRecord(d, 0, pData, nSize, record) : 0;
    mfcKernel_free(record);
    if (!position) {
        MFC_REPORT("Could not add the record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

const MD_WCHAR* mfcDb_getName(MD_HANDLE hDB)
{
    DbHandle* d = resolveDb(hDB);
    return d ? d->szName : nullptr;
}

int32_t mfcDb_getFieldCount(MD_HANDLE hDB)
{
    DbHandle* d = resolveDb(hDB);
    return d ? d->fields.nCount : -1;
}

const MD_DB_FIELD* mfcDb_getField(MD_HANDLE hDB, int32_t nFieldIndex)
{
    DbHandle* d = resolveDb(hDB);
    if (!d)
        return nullptr;
    if (nFieldIndex < 0 || nFieldIndex >= d->fields.nCount) {
        MFC_REPORT("nFieldIndex is out of range", MD_ERR_OUT_OF_RANGE);
        return nullptr;
    }
    return &d->fields.pFields[nFieldIndex];
}

int32_t mfcDb_getRecordCount(MD_HANDLE hDB)
{
    DbHandle* d = resolveDb(hDB);
    if (!d)
        return -1;
    // Asks the device only when notifyChain or mfcDb_sync has reset the cache.
    if (d->nCountCache < 0)
        d->nCountCache = device()->count(device(), d->pInstance);
    return d->nCountCache;
}

int32_t mfcDb_getRecordLength(MD_HANDLE hDB)
{
    DbHandle* d = resolveDb(hDB);
    return d ? d->nRecordLength : -1;
}

int mfcDb_getCreationTime(MD_HANDLE hDB, MD_DATETIME* rTime)
{
    DbHandle* d = resolveDb(hDB);
    if (!d)
        return 0;
    if (!rTime) {
        MFC_REPORT("rTime is null", MD_ERR_INVALID_PARAM);
        return 0;
    }
    return device()->creationTime(device(), d->pInstance, rTime);
}

// ---- Record sets ------------------------------------------------------------------------

namespace {

RecSet* resolveRecSet(MD_HANDLE h)
{
    auto* r = static_cast<RecSet*>(mfcHandle_peek(h));
    if (!r || r->nMagic != kRecSetMagic) {
        MFC_REPORT("Invalid RecSet handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return r;
}

uint32_t recordId(const RecSet* r, uint32_t position)
{
    int64_t word = device()->identifier(device(), r->pDb->pInstance, position);
    // A negative identifier becomes 0. The deleted flag is masked off, so ids compare without it.
    return word < 0 ? 0 : static_cast<uint32_t>(word) & ~kDbDeletedBit;
}

bool isIdentifierKey(const SortKey* k)
{
    // Only the key made from a null sort key has a negative field index.
    return k->info.nFieldIndex < 0;
}

uint32_t keyValueOf(const RecSet* r, const uint8_t* record, uint32_t position)
{
    const SortKey* k = r->pKeys;
    // An identifier key orders by record id. Other keys compute the value from the field bytes at
    // the key's offset.
    return isIdentifierKey(k) ? recordId(r, position) : k->keyValue(record + k->info.nOffset, k->info.nCount);
}

bool registerKey(RecSet* r, const MD_DB_SORT_KEY* key)
{
    auto* k = static_cast<SortKey*>(mfcKernel_alloc(sizeof(SortKey)));
    if (!k) {
        MFC_REPORT("Could not allocate memory for sort key", MD_ERR_MEMORY_FULL);
        return false;
    }
    k->pNext = nullptr;
    if (!key) {
        // A null key makes an ascending identifier key with field index -1, type 0, offset 0 and
        // count 1.
        k->info = MD_DB_SORT_KEY_INFO{-1, 1, 0, 0, 1};
        k->keyValue = keyNone;
        k->compare = compareElements<uint32_t>;
    } else {
        // A field index outside the database's fields refuses the key, and no chain change is
        // made.
        if (key->nFieldIndex < 0 || key->nFieldIndex >= r->pDb->fields.nCount) {
            mfcKernel_free(k);
            return false;
        }
        const MD_DB_FIELD& f = r->pDb->fields.pFields[key->nFieldIndex];
        k->info = MD_DB_SORT_KEY_INFO{key->nFieldIndex, key->bAscending ? 1 : 0, static_cast<int32_t>(f.nType),
                                      f.nOffset, f.nCount};
        pickKeyFunctions(static_cast<int32_t>(f.nType), &k->keyValue, &k->compare);
    }
    // Appended at the tail: the first call adds the primary key and reselect adds later ones.
    SortKey** tail = &r->pKeys;
    while (*tail)
        tail = &(*tail)->pNext;
    *tail = k;
    return true;
}

// The key the chain comparison starts with: the primary key when its field
// has more than one element (its key value covers only the first ones),
// else the second key.
const SortKey* comparisonStart(const RecSet* r)
{
    // A one-element primary key is fully captured by its key value, so comparison can start at the
    // next key.
    const SortKey* primary = r->pKeys;
    return (!isIdentifierKey(primary) && primary->info.nCount > 1) ? primary : primary->pNext;
}

// Orders record a against record b along the key chain: > 0 when a belongs
// after b, < 0 before, 0 when every key is equal. Directions applied.
int chainCompare(const RecSet* r, const uint8_t* a, const uint8_t* b)
{
    for (const SortKey* k = comparisonStart(r); k; k = k->pNext) {
        if (isIdentifierKey(k))
            continue;
        int c = k->compare(a + k->info.nOffset, b + k->info.nOffset, k->info.nCount);
        if (c != 0)
            return k->info.bAscending ? c : -c;
    }
    return 0;
}

bool readRecord(const RecSet* r, uint32_t position, uint8_t* buf)
{
    return device()->readAt(device(), r->pDb->pInstance, position, buf) != nullptr;
}

// Sorted insertion of {position, key} whose record is in the current buffer.
bool sortedInsert(RecSet* r, uint32_t position, uint32_t key)
{
    // The new record must already be in pCurrent; the chain comparison reads it from there.
    const bool ascending = r->pKeys->info.bAscending != 0;
    uint32_t count = chunkCount(&r->list);
    // First entry whose key value lies past the new one in list order.
    uint32_t lo = 0, hi = count;
    // Upper-bound search in list direction. Ascending keys [1,3,3,5] with a new key 3 give lo = 3,
    // just after the last 3.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t k = chunkAt(&r->list, mid)->w1;
        bool past = ascending ? k > key : k < key;
        if (past)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Tie walk back over entries with the same key value.
    uint32_t at = lo;
    // For an identifier primary key the key value is already the id, so the device is not asked.
    const uint32_t newId = isIdentifierKey(r->pKeys) ? key : recordId(r, position);
    while (at > 0) {
        const ChunkEntry* e = chunkAt(&r->list, at - 1);
        if (e->w1 != key)
            break;
        int c = 0;
        // When the primary is an identifier key, or the read fails, c stays 0 and the ids decide.
        if (!isIdentifierKey(r->pKeys) && readRecord(r, e->w0, r->pCompare))
            c = chainCompare(r, r->pCurrent, r->pCompare);
        if (c > 0)
            break;
        // Within a run of equal keys the walk stops behind records the chain orders first, or,
        // when equal, behind smaller ids. Equal records therefore end in ascending id order.
        if (c == 0 && recordId(r, e->w0) < newId)
            break;
        --at;
    }
    return chunkInsert(&r->list, at, ChunkEntry{position, key});
}

bool buildList(RecSet* r)
{
    chunkClear(&r->list);
    MD_DB_INSTANCE* inst = r->pDb->pInstance;
    // readFirst and readNext leave each record in pCurrent, where keyValueOf and sortedInsert read
    // it.
    for (uint32_t pos = device()->readFirst(device(), inst, r->pCurrent); pos;
         pos = device()->readNext(device(), inst, r->pCurrent)) {
        uint32_t key = keyValueOf(r, r->pCurrent, pos);
        // An identifier key appends in device read order without sorting. Other keys insert
        // sorted.
        if (!(isIdentifierKey(r->pKeys) ? chunkAppend(&r->list, ChunkEntry{pos, key}) : sortedInsert(r, pos, key)))
            return false;
    }
    return true;
}

void detach(RecSet* r)
{
    // Record sets whose creation failed have pDb null and were never linked.
    if (!r->pDb)
        return;
    for (RecSet** p = &r->pDb->pRecSets; *p; p = &(*p)->pNextOfDb)
        if (*p == r) {
            *p = r->pNextOfDb;
            break;
        }
}

void destroyRecSetRecord(RecSet* r)
{
    // Rolls back and releases the transaction if this set holds it. Creation failures set pDb to
    // null first, which skips this.
    if (r->pDb && r->pDb->hTxOwner == r->hRecSet) {
        device()->rollback(device(), r->pDb->pInstance);
        r->pDb->hTxOwner = 0;
    }
    while (SortKey* k = r->pKeys) {
        r->pKeys = k->pNext;
        mfcKernel_free(k);
    }
    chunkClear(&r->list);
    chunkClear(&r->inserts);
    chunkClear(&r->removals);
    // Frees pCompare as well, since it lies in the same block.
    mfcKernel_free(r->pCurrent);
    if (r->hRecSet)
        mfcHandle_free(r->hRecSet);
    r->nMagic = 0;
    mfcKernel_free(r);
}

bool holdsTransaction(const RecSet* r)
{
    return r->pDb->hTxOwner == r->hRecSet;
}

// Inserts pending removal index n in ascending order.
bool addRemoval(RecSet* r, uint32_t n)
{
    uint32_t count = chunkCount(&r->removals);
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        // A lower-bound search keeps the removals ascending. Removing the same index twice stores
        // it twice.
        if (chunkAt(&r->removals, mid)->w0 < n)
            lo = mid + 1;
        else
            hi = mid;
    }
    return chunkInsert(&r->removals, lo, ChunkEntry{n, 0});
}

bool syncRecSet(RecSet* r)
{
    if (!r->bOutOfDate)
        return true;
    if (!buildList(r)) {
        MFC_REPORT("Could not sync this RecSet", MD_ERR_ERROR);
        return false;
    }
    r->bOutOfDate = 0;
    return true;
}
}  // namespace

int mfcDb_sync(MD_HANDLE hDB)
{
    DbHandle* d = resolveDb(hDB);
    if (!d)
        return 0;
    bool ok = true;
    // The sync is called before ok is read, so every record set is tried even after one fails.
    for (RecSet* r = d->pRecSets; r; r = r->pNextOfDb)
        ok = syncRecSet(r) && ok;
    d->bModified = 0;
    d->nCountCache = -1;
    if (!ok) {
        MFC_REPORT("More than one RecSet do not sync", MD_ERR_ERROR);
        return 0;
    }
    return 1;
}

void mfcRecSet_init() {}

void mfcRecSet_term() {}

// The index is built at once, so creation time grows with the database's record count.
MD_HANDLE mfcRecSet_create(MD_HANDLE hDB, const MD_DB_SORT_KEY* pDBSortKey)
{
    auto* d = static_cast<DbHandle*>(mfcHandle_peek(hDB));
    if (!d || d->nMagic != kHandleMagic) {
        MFC_REPORT("hDB is invalid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    auto* r = static_cast<RecSet*>(mfcKernel_alloc(sizeof(RecSet)));
    if (!r) {
        MFC_REPORT("Could not allocate memory for RecSet handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    std::memset(r, 0, sizeof(*r));
    r->nMagic = kRecSetMagic;
    r->pDb = d;
    r->nRecordLength = static_cast<uint32_t>(d->nRecordLength);
    // Room for two records: the current buffer and the comparison buffer.
    r->pCurrent = static_cast<uint8_t*>(mfcKernel_alloc(2 * r->nRecordLength));
    if (!r->pCurrent) {
        // Each failure below clears pDb first, so cleanup neither touches the database's
        // transaction nor searches its list.
        r->pDb = nullptr;
        destroyRecSetRecord(r);
        MFC_REPORT("Could not allocate memory for RecSet buffer", MD_ERR_MEMORY_FULL);
        return 0;
    }
    r->pCompare = r->pCurrent + r->nRecordLength;
    r->hRecSet = mfcHandle_alloc(r);
    if (!r->hRecSet) {
        r->pDb = nullptr;
        destroyRecSetRecord(r);
        MFC_REPORT("Could not create handle for the RecSet", MD_ERR_ERROR);
        return 0;
    }
    if (!registerKey(r, pDBSortKey)) {
        r->pDb = nullptr;
        destroyRecSetRecord(r);
        MFC_REPORT("Fail to register sort key", MD_ERR_ERROR);
        return 0;
    }
    if (!buildList(r)) {
        r->pDb = nullptr;
        destroyRecSetRecord(r);
        MFC_REPORT("Fail to make record list", MD_ERR_ERROR);
        return 0;
    }
    // The set is linked to the handle only after every step has succeeded.
    r->pNextOfDb = d->pRecSets;
    d->pRecSets = r;
    return r->hRecSet;
}

int mfcRecSet_reselect(MD_HANDLE hRecSet, const MD_DB_SORT_KEY* pDBSortKey)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    if (!pDBSortKey) {
        MFC_REPORT("pDBSortKey is NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // Reselect reorders only the list it has, so an out-of-date list is refused.
    if (r->bOutOfDate) {
        MFC_REPORT("Could not reselect asyncronous RecSet", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    if (!registerKey(r, pDBSortKey)) {
        MFC_REPORT("Fail to register sort key", MD_ERR_ERROR);
        return 0;
    }
    // Insertion sort: entries with equal key values move back past entries
    // that the longer chain orders after them; equal ones keep their order.
    uint32_t count = chunkCount(&r->list);
    // Insertion sort that only swaps neighbors with the same key value. The list's order by key
    // value is kept, and only ties are reordered by the longer chain. Each step reads both
    // records. A failed read stops that entry where it is.
    for (uint32_t i = 1; i < count; ++i) {
        for (uint32_t j = i; j > 0; --j) {
            ChunkEntry* prev = chunkAt(&r->list, j - 1);
            ChunkEntry* cur = chunkAt(&r->list, j);
            if (prev->w1 != cur->w1 || !readRecord(r, cur->w0, r->pCurrent) || !readRecord(r, prev->w0, r->pCompare) ||
                chainCompare(r, r->pCurrent, r->pCompare) >= 0)
                break;
            ChunkEntry t = *prev;
            *prev = *cur;
            *cur = t;
        }
    }
    return 1;
}

int mfcRecSet_destroy(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    detach(r);
    destroyRecSetRecord(r);
    return 1;
}

int mfcRecSet_isTransactionFree(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    // Free only when neither this handle nor another handle on the same database holds a
    // transaction.
    return (r->pDb->hTxOwner == 0 && !transactionHeld(r->pDb)) ? 1 : 0;
}

int mfcRecSet_beginTransaction(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    if (r->bOutOfDate) {
        MFC_REPORT("Could not start transaction of unsyncronous RecSet", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    DbHandle* d = r->pDb;
    // Refused if this handle already has an owner or another handle holds one, and then only if
    // the device's begin succeeds.
    if (d->hTxOwner || transactionHeld(d) || !device()->begin(device(), d->pInstance)) {
        MFC_REPORT("Could not start transaction", MD_ERR_ERROR);
        return 0;
    }
    d->hTxOwner = r->hRecSet;
    r->bCleared = 0;
    // Any leftovers of an earlier transaction are dropped before staging starts.
    chunkClear(&r->inserts);
    chunkClear(&r->removals);
    return 1;
}

int mfcRecSet_commit(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    DbHandle* d = r->pDb;
    if (!holdsTransaction(r) || !device()->commit(device(), d->pInstance)) {
        MFC_REPORT("Fail to commit", MD_ERR_ERROR);
        return 0;
    }
    d->hTxOwner = 0;
    // Every other record set on the database goes out of date. This one is spared because it
    // updates its own list below.
    notifyChain(d, r->hRecSet);
    if (r->bCleared) {
        r->bCleared = 0;
        // After removeAll the list is emptied and the staged removals are ignored.
        chunkClear(&r->list);
    } else {
        // Highest index first, so earlier indexes stay valid. With removals [2,5], 5 goes before
        // 2. Removing 2 first would move the old 5 to index 4.
        for (uint32_t n = chunkCount(&r->removals); n-- > 0;)
            chunkRemove(&r->list, chunkAt(&r->removals, n)->w0);
    }
    chunkClear(&r->removals);
    bool ok = true;
    if (isIdentifierKey(r->pKeys)) {
        // Identifier-key sets take the inserts in insertion order, appended behind the list.
        chunkConcat(&r->list, &r->inserts);
    } else {
        for (Chunk* c = r->inserts.pFirst; c && ok; c = c->pNext)
            for (uint32_t i = 0; i < c->nCount && ok; ++i)
                ok = readRecord(r, c->entries[i].w0, r->pCurrent) &&
                     sortedInsert(r, c->entries[i].w0, c->entries[i].w1);
        chunkClear(&r->inserts);
    }
    if (!ok)
        r->bOutOfDate = 1;  // the list is rebuilt by the next sync
    // Returns 1 once the device has committed, even when the list could not be updated.
    return 1;
}

int mfcRecSet_rollback(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    DbHandle* d = r->pDb;
    if (!holdsTransaction(r)) {
        MFC_REPORT("Fail to rollback", MD_ERR_ERROR);
        return 0;
    }
    // Cleared first, so the transaction is released even when the device rollback fails. The list
    // needs no repair, since staged changes never entered it.
    d->hTxOwner = 0;
    int ok = device()->rollback(device(), d->pInstance);
    chunkClear(&r->inserts);
    chunkClear(&r->removals);
    r->bCleared = 0;
    if (!ok)
        MFC_REPORT("Fail to rollback", MD_ERR_ERROR);
    return ok;
}

int mfcRecSet_isOutOfDate(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    MFC_CLEAR_ERROR();
    return r->bOutOfDate;
}

int mfcRecSet_sync(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    return (r && syncRecSet(r)) ? 1 : 0;
}

int32_t mfcRecSet_getCount(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    return r ? static_cast<int32_t>(chunkCount(&r->list)) : -1;
}

const MD_DB_SORT_KEY_INFO* mfcRecSet_getSortKey(MD_HANDLE hRecSet, int32_t nDepth)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return nullptr;
    // An identifier primary key has no key info to give: the result is null with the error
    // cleared, not set.
    if (nDepth == 0 && isIdentifierKey(r->pKeys)) {
        MFC_CLEAR_ERROR();
        return nullptr;
    }
    const SortKey* k = r->pKeys;
    for (int32_t i = 0; k && i < nDepth; ++i)
        k = k->pNext;
    if (!k || nDepth < 0) {
        MFC_REPORT("nDepth is out of range.", MD_ERR_OUT_OF_RANGE);
        return nullptr;
    }
    return &k->info;
}

int mfcRecSet_read(MD_HANDLE hRecSet, int32_t nRecIndex, void* pBuf, int32_t nBufSize)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    // The buffer must hold a whole record of the record-set length.
    if (!pBuf || nBufSize < static_cast<int32_t>(r->nRecordLength)) {
        MFC_REPORT("Buffer size is small", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    const ChunkEntry* e = nRecIndex >= 0 ? chunkAt(&r->list, static_cast<uint32_t>(nRecIndex)) : nullptr;
    if (!e) {
        MFC_REPORT("nRecIndex is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    if (!readRecord(r, e->w0, static_cast<uint8_t*>(pBuf))) {
        MFC_REPORT("Fail to read a record", MD_ERR_ERROR);
        return 0;
    }
    return 1;
}

int mfcRecSet_insert(MD_HANDLE hRecSet, const void* pData, int32_t nSize)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    // The record is built in the current buffer, where its key is read.
    uint32_t position = holdsTransaction(r) ? addRecord(r->pDb, r->hRecSet, pData, nSize, r->pCurrent) : 0;
    if (!position) {
        MFC_REPORT("Could not insert the record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // Staged only. The record does not appear in the list, and reads do not see it, until commit.
    uint32_t key = keyValueOf(r, r->pCurrent, position);
    if (!chunkAppend(&r->inserts, ChunkEntry{position, key})) {
        MFC_REPORT("Could not insert the record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

int mfcRecSet_remove(MD_HANDLE hRecSet, int32_t nRecIndex)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    // After removeAll in the open transaction, further removes succeed without doing anything.
    if (r->bCleared && holdsTransaction(r))
        return 1;
    const ChunkEntry* e = nRecIndex >= 0 ? chunkAt(&r->list, static_cast<uint32_t>(nRecIndex)) : nullptr;
    if (!e) {
        MFC_REPORT("nRecIndex is not valid", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    // Erased at the device at once. The index is staged for commit, when it is taken out of the
    // list.
    if (!holdsTransaction(r) || !device()->erase(device(), r->pDb->pInstance, e->w0) ||
        !addRemoval(r, static_cast<uint32_t>(nRecIndex))) {
        MFC_REPORT("Could not remove record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    return 1;
}

int mfcRecSet_update(MD_HANDLE hRecSet, int32_t nRecIndex, const void* pData, int32_t nSize)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    // Inserts the new record before removing the old one. If the remove fails, the insert stays
    // staged in the open transaction.
    if (!mfcRecSet_insert(hRecSet, pData, nSize) || !mfcRecSet_remove(hRecSet, nRecIndex)) {
        MFC_REPORT("Could not update the record", MD_ERR_ERROR);
        return 0;
    }
    return 1;
}

int mfcRecSet_removeAll(MD_HANDLE hRecSet)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    if (!holdsTransaction(r)) {
        MFC_REPORT("Could not remove record", MD_ERR_DEVICE_ERROR);
        return 0;
    }
    // Erases every listed record at the device and does not check each result. Staged removals are
    // dropped, since commit empties the list anyway.
    for (Chunk* c = r->list.pFirst; c; c = c->pNext)
        for (uint32_t i = 0; i < c->nCount; ++i)
            device()->erase(device(), r->pDb->pInstance, c->entries[i].w0);
    r->bCleared = 1;
    chunkClear(&r->removals);
    return 1;
}

// ---- Field data --------------------------------------------------------------------------

namespace {
FieldData* resolveFieldData(MD_HANDLE h)
{
    auto* f = static_cast<FieldData*>(mfcHandle_peek(h));
    if (!f || f->nMagic != kFieldDataMagic) {
        MFC_REPORT("Invalid FieldData handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return f;
}

bool fillFieldData(FieldData* f)
{
    // Each fill resolves the record set again, so a destroyed record set makes refresh fail.
    RecSet* r = resolveRecSet(f->hRecSet);
    if (!r)
        return false;
    uint32_t count = chunkCount(&r->list);
    size_t bytes = static_cast<size_t>(count) * f->nBytesPerRecord;
    // At least one byte is asked for, so a record set with no records still gets a buffer. After a
    // refresh the buffer may have moved, so mfcFieldData_getBuffer must be called again.
    auto* grown = static_cast<uint8_t*>(mfcKernel_realloc(f->pArray, bytes ? bytes : 1));
    if (!grown) {
        MFC_REPORT("Could not reallocate the FieldData", MD_ERR_MEMORY_FULL);
        return false;
    }
    f->pArray = grown;
    f->nRecords = static_cast<int32_t>(count);
    uint32_t n = 0;
    for (Chunk* c = r->list.pFirst; c; c = c->pNext)
        for (uint32_t i = 0; i < c->nCount; ++i, ++n) {
            // Uses the record set's pCurrent as scratch. A record that cannot be read contributes
            // zero bytes.
            if (!readRecord(r, c->entries[i].w0, r->pCurrent))
                std::memset(r->pCurrent, 0, r->nRecordLength);
            // Copies from the field's offset. For a U16 field of four elements and nFieldNum 2,
            // that is 4 bytes per record: the first two elements.
            std::memcpy(f->pArray + n * f->nBytesPerRecord, r->pCurrent + f->nOffset, f->nBytesPerRecord);
        }
    return true;
}
}  // namespace

MD_HANDLE mfcFieldData_create(MD_HANDLE hRecSet, int32_t nFieldIndex, int32_t nFieldNum)
{
    RecSet* r = resolveRecSet(hRecSet);
    if (!r)
        return 0;
    // The field index is checked against the database's fields.
    if (nFieldIndex < 0 || nFieldIndex >= r->pDb->fields.nCount) {
        MFC_REPORT("nFieldIndex is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    const MD_DB_FIELD& field = r->pDb->fields.pFields[nFieldIndex];
    if (nFieldNum == 0) {
        MFC_REPORT("nFieldNum is zero", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    // nFieldNum must lie between 1 and the field's element count.
    if (nFieldNum < 0 || static_cast<uint32_t>(nFieldNum) > field.nCount) {
        MFC_REPORT("nFieldNum is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    auto* f = static_cast<FieldData*>(mfcKernel_alloc(sizeof(FieldData)));
    if (!f) {
        MFC_REPORT("Could not allocate memory for Field Data", MD_ERR_MEMORY_FULL);
        return 0;
    }
    *f = FieldData{kFieldDataMagic, 0,
                   hRecSet,         0,
                   nFieldIndex,     static_cast<uint32_t>(nFieldNum) * elementSize(static_cast<int32_t>(field.nType)),
                   field.nOffset,   nullptr};
    // The array stays a snapshot of the list in list order until the next refresh.
    f->hFieldData = mfcHandle_alloc(f);
    if (!f->hFieldData) {
        mfcKernel_free(f);
        MFC_REPORT("Could not create handle for the FieldData", MD_ERR_ERROR);
        return 0;
    }
    // Frees whatever the failed fill left behind: the handle, any array and the record.
    if (!fillFieldData(f)) {
        mfcHandle_free(f->hFieldData);
        mfcKernel_free(f->pArray);
        mfcKernel_free(f);
        return 0;
    }
    return f->hFieldData;
}

int mfcFieldData_refresh(MD_HANDLE hFieldData)
{
    FieldData* f = resolveFieldData(hFieldData);
    return (f && fillFieldData(f)) ? 1 : 0;
}

int mfcFieldData_destroy(MD_HANDLE hFieldData)
{
    FieldData* f = resolveFieldData(hFieldData);
    if (!f)
        return 0;
    mfcHandle_free(f->hFieldData);
    mfcKernel_free(f->pArray);
    f->nMagic = 0;
    mfcKernel_free(f);
    return 1;
}

const void* mfcFieldData_getBuffer(MD_HANDLE hFieldData)
{
    FieldData* f = resolveFieldData(hFieldData);
    return f ? f->pArray : nullptr;
}
