/*
 * Serves memory in two ways, chosen by the heap handle. A pass-through heap (MD_HEAP_PASSTHROUGH
 * or null) takes each block straight from mpSys_alloc and stores the requested length just before
 * the payload. A block heap manages regions of boundary-tagged blocks with one size-ordered free
 * list, splitting blocks on allocation and merging free neighbours on free. When
 * mpSys_useSystemAllocator reports the system allocator at mfcHeapMgr_init, mfcHeap_create returns
 * only pass-through heaps. The system heap, the process heap and the shared-memory records are
 * thin layers over these general operations.
 */
#include "doreriv/code/source/mfcheap.h"

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcheapmgr";

// Pass-through payloads and block-heap payloads both keep this alignment.
constexpr size_t kAlign = alignof(std::max_align_t);
static_assert(kAlign == 16 || kAlign == 8, "block layout assumes 8- or 16-byte alignment");
// The pass-through header is a whole alignment unit, so raw + kPassHeader stays aligned while only
// the first size_t holds the length.
constexpr size_t kPassHeader = kAlign;
static_assert(kPassHeader >= sizeof(size_t), "header holds the length");
constexpr size_t kInitialTotal = 32;
// Size of a heap made with nSize 0, and the unit that growth regions are rounded up to.
constexpr size_t kGrowStep = 4096;

// ---- Block heaps -----------------------------------------------------------------
//
// A block heap is a chain of regions; the handle is the first region's header.
// Each region's area is a run of blocks laid out so that payloads keep
// max_align_t alignment:
//   +0         size_t  header: block size (a multiple of kAlign)
//                      | bit 63 allocated | bit 1 marked | bit 0 slack byte
//   +8         payload (allocated) or previous/next free block (free)
//   size - 9   slack byte: size - requested - 16, when bit 0 is set
//   size - 8   size_t  footer: copy of the header
// Blocks start 8 bytes before an aligned address. Free blocks form one list
// in ascending size (equal sizes in insertion order), kept in the first region.

constexpr size_t kWord = sizeof(size_t);
static_assert(kWord == 8 || kWord == 4, "word size");
constexpr size_t kAllocatedBit = size_t(1) << (kWord * 8 - 1);
// Block sizes are multiples of kAlign, so the low bits are free for the mark and slack flags.
constexpr size_t kMarkBit = 2;
constexpr size_t kSlackBit = 1;
constexpr size_t kFlagBits = kAllocatedBit | kMarkBit | kSlackBit;
constexpr size_t kOverhead = 2 * kWord;  // header + footer
// Smallest block: header, footer and the two free-list links, rounded up to kAlign; on a 64-bit
// build this is 32 bytes.
constexpr size_t kMinBlock = kOverhead + 2 * sizeof(void*) <= kAlign
                                 ? kAlign
                                 : (kOverhead + 2 * sizeof(void*) + kAlign - 1) / kAlign * kAlign;
constexpr uint32_t kRegionOwnsMemory = 1;

struct Block;

// Header placed at the aligned start of a region's memory. The first region is also the heap
// handle and holds the free list for all regions; growth regions leave pFreeHead and pFreeTail
// unused.
struct Region {
    uint8_t* pFirst;  // the block area
    size_t nAreaSize;
    Region* pNext;     // growth regions, newest first
    uint32_t nFlags;   // bit 0: allocated by the heap, may grow
    Block* pFreeHead;  // smallest free block (first region only)
    Block* pFreeTail;  // largest free block (first region only)
    char szName[8];    // not terminated when 8 long
    void* pRaw;        // what the allocator gave (owned regions)
    size_t nRawSize;
};

// Overlays the payload of a free block, which is why kMinBlock leaves room for two pointers.
struct FreeLinks {
    Block* pPrev;
    Block* pNext;
};

size_t roundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

size_t& headerOf(Block* b)
{
    return *reinterpret_cast<size_t*>(b);
}
size_t sizeOf(Block* b)
{
    return headerOf(b) & ~kFlagBits;
}
size_t& footerOf(Block* b)
{
    // Finds the footer from the size in the header, so the header must hold the new size before
    // the footer is written, as setBlock does.
    return *reinterpret_cast<size_t*>(reinterpret_cast<uint8_t*>(b) + sizeOf(b) - kWord);
}
FreeLinks& linksOf(Block* b)
{
    return *reinterpret_cast<FreeLinks*>(reinterpret_cast<uint8_t*>(b) + kWord);
}
void* payloadOf(Block* b)
{
    return reinterpret_cast<uint8_t*>(b) + kWord;
}
Block* blockOf(const void* payload)
{
    return reinterpret_cast<Block*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(payload)) - kWord);
}
uint8_t& slackOf(Block* b)
{
    // The byte just before the footer. The slack is at least 1 whenever its bit is set, so this
    // byte always lies past the requested bytes.
    return *(reinterpret_cast<uint8_t*>(b) + sizeOf(b) - kWord - 1);
}
void setBlock(Block* b, size_t size, size_t flags)
{
    headerOf(b) = size | flags;
    footerOf(b) = size | flags;
}
// Gives back the requested size. For n 10 in a 32-byte block on 64-bit, the slack is 32 - 10 - 16
// = 6 and usable is 32 - 16 - 6 = 10.
size_t usableOf(Block* b)
{
    size_t usable = sizeOf(b) - kOverhead;
    if (headerOf(b) & kSlackBit)
        usable -= slackOf(b);
    return usable;
}

// Heap manager state (framework main task only).
int g_systemAllocator = 1;
size_t g_total = kInitialTotal;
size_t g_peak = kInitialTotal;
MD_HEAP g_sysHeap = nullptr;
bool g_sysHeapGone = false;  // the system block heap was destroyed at shut-down

void account(intptr_t delta)
{
    // The delta is signed so that releases subtract; g_peak only rises until the next
    // mfcHeapMgr_init.
    g_total = static_cast<size_t>(static_cast<intptr_t>(g_total) + delta);
    if (g_total > g_peak)
        g_peak = g_total;
}

bool isPass(MD_HEAP h)
{
    // A null handle, which mfcHeap_create also returns on failure, is treated as pass-through.
    return h == MD_HEAP_PASSTHROUGH || h == nullptr;
}

Region* firstOf(MD_HEAP h)
{
    return static_cast<Region*>(h);
}

// Leaves the removed block's own links as they were.
void freeListRemove(Region* heap, Block* b)
{
    FreeLinks& l = linksOf(b);
    if (l.pPrev)
        linksOf(l.pPrev).pNext = l.pNext;
    else
        heap->pFreeHead = l.pNext;
    if (l.pNext)
        linksOf(l.pNext).pPrev = l.pPrev;
    else
        heap->pFreeTail = l.pPrev;
}

// Walks back from the tail past every larger block, so a new block goes after all blocks of equal
// size. With sizes 32, 64, 64, 128, a new 64 goes between the second 64 and the 128.
void freeListInsert(Region* heap, Block* b)
{
    size_t size = sizeOf(b);
    Block* after = heap->pFreeTail;
    while (after && sizeOf(after) > size)
        after = linksOf(after).pPrev;
    FreeLinks& l = linksOf(b);
    l.pPrev = after;
    l.pNext = after ? linksOf(after).pNext : heap->pFreeHead;
    if (after)
        linksOf(after).pNext = b;
    else
        heap->pFreeHead = b;
    if (l.pNext)
        linksOf(l.pNext).pPrev = b;
    else
        heap->pFreeTail = b;
}

// Linear search of the region chain; null when p lies in no block area of this heap.
Region* regionOf(Region* heap, const void* p)
{
    for (Region* r = heap; r; r = r->pNext)
        if (p >= r->pFirst && p < r->pFirst + r->nAreaSize)
            return r;
    return nullptr;
}

// The allocated block of this heap that holds payload p, or null.
Block* allocatedBlock(Region* heap, const void* p)
{
    if (!p)
        return nullptr;
    Region* r = regionOf(heap, p);
    // A payload less than one word from the area start could not have its header inside the area.
    if (!r || static_cast<const uint8_t*>(p) < r->pFirst + kWord)
        return nullptr;
    Block* b = blockOf(p);
    size_t size = sizeOf(b);
    // Refuses a block whose header is not allocated, whose size is too small, that runs past the
    // area, or whose footer disagrees with its header. Mark bits are set in both tags, so they
    // still match.
    if (!(headerOf(b) & kAllocatedBit) || size < kMinBlock ||
        reinterpret_cast<uint8_t*>(b) + size > r->pFirst + r->nAreaSize || footerOf(b) != headerOf(b))
        return nullptr;
    return b;
}

Block* nextBlock(Region* r, Block* b)
{
    uint8_t* next = reinterpret_cast<uint8_t*>(b) + sizeOf(b);
    // Null at the end of the area, which ends every block walk.
    return next < r->pFirst + r->nAreaSize ? reinterpret_cast<Block*>(next) : nullptr;
}

Block* prevBlock(Region* r, Block* b)
{
    auto* p = reinterpret_cast<uint8_t*>(b);
    if (p <= r->pFirst)
        return nullptr;
    // Reads the previous block's footer, with the flags masked, to step back by its size; this is
    // why every block keeps a footer.
    size_t size = *reinterpret_cast<size_t*>(p - kWord) & ~kFlagBits;
    return reinterpret_cast<Block*>(p - size);
}

// Lays a region's header and one free block over [memory, memory + size).
Region* makeRegion(void* memory, size_t size)
{
    auto address = reinterpret_cast<uintptr_t>(memory);
    uintptr_t header = roundUp(address, kAlign);
    // Blocks start one word before an aligned address.
    uintptr_t area = roundUp(header + sizeof(Region) + kWord, kAlign) - kWord;
    if (area + kMinBlock > address + size)
        return nullptr;
    // Worked example: memory at 0x1000 of 4,096 bytes, with kAlign 16 and a 72-byte Region, gives
    // the area at 0x1048 (payload 0x1050, aligned) and 4,016 bytes of area, rounded down to whole
    // kAlign units.
    size_t areaSize = (address + size - area) / kAlign * kAlign;
    auto* r = reinterpret_cast<Region*>(header);
    r->pFirst = reinterpret_cast<uint8_t*>(area);
    r->nAreaSize = areaSize;
    r->pNext = nullptr;
    r->nFlags = 0;
    r->pFreeHead = r->pFreeTail = nullptr;
    std::memset(r->szName, 0, sizeof r->szName);
    r->pRaw = nullptr;
    r->nRawSize = 0;
    // The whole area starts as one free block. Callers put it on the free list themselves, since
    // the list lives in the first region.
    setBlock(reinterpret_cast<Block*>(r->pFirst), areaSize, 0);
    return r;
}

bool grow(Region* heap, size_t n)
{
    // Heaps built over caller memory cannot grow.
    if (!(heap->nFlags & kRegionOwnsMemory))
        return false;
    // Adds room for the region header and alignment losses, rounded up to 4 KiB. For n 10,000 with
    // a 72-byte Region and kAlign 16, the request is 10,000 + 16 + 72 + 48 = 10,136 bytes, rounded
    // up to 12,288.
    size_t bytes = roundUp(n + kOverhead + sizeof(Region) + 3 * kAlign, kGrowStep);
    void* raw = mpSys_alloc(bytes);
    Region* r = raw ? makeRegion(raw, bytes) : nullptr;
    if (!r) {
        mpSys_free(raw);
        MFC_REPORT("Heap memory is not enough to allocate memory", MD_ERR_MEMORY_FULL);
        return false;
    }
    r->nFlags = kRegionOwnsMemory;
    r->pRaw = raw;
    r->nRawSize = bytes;
    r->szName[0] = '-';
    // A growth region is named '-' followed by the first seven name bytes of the heap.
    std::memcpy(r->szName + 1, heap->szName, 7);
    // The new region goes right after the first one, so the pNext chain lists growth regions
    // newest first.
    r->pNext = heap->pNext;
    heap->pNext = r;
    freeListInsert(heap, reinterpret_cast<Block*>(r->pFirst));
    account(static_cast<intptr_t>(bytes));
    return true;
}

size_t blockSizeFor(size_t n)
{
    // For n 100 on 64-bit, 116 is rounded up to 128; for n 10, 26 is rounded up to 32, which is
    // also kMinBlock.
    size_t need = roundUp(n + kOverhead, kAlign);
    return need < kMinBlock ? kMinBlock : need;
}

// Cuts block b (out of the free list) to hold n bytes; the rest, when big
// enough, becomes a free block.
void carve(Region* heap, Block* b, size_t n)
{
    size_t size = sizeOf(b);
    size_t need = blockSizeFor(n);
    // A remainder smaller than kMinBlock could not hold its links, so it stays in the block as
    // slack. For example, a 256-byte block for n 100 splits into 128 allocated bytes and 128 free
    // bytes.
    if (size >= need + kMinBlock) {
        auto* rest = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(b) + need);
        setBlock(rest, size - need, 0);
        freeListInsert(heap, rest);
        size = need;
    }
    // The slack flag is set whenever the block is larger than header, footer and exactly n bytes;
    // the mark bit is cleared here.
    size_t flags = kAllocatedBit | (size != n + kOverhead ? kSlackBit : 0);
    setBlock(b, size, flags);
    if (flags & kSlackBit)
        slackOf(b) = static_cast<uint8_t>(size - n - kOverhead);
}

void* blockAlloc(Region* heap, size_t n)
{
    // Keeps n + kOverhead and its rounding from overflowing.
    if (n > SIZE_MAX / 2)
        return nullptr;
    size_t need = blockSizeFor(n);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The list is in ascending size, so the first fit is the smallest free block that is big
        // enough.
        for (Block* b = heap->pFreeHead; b; b = linksOf(b).pNext) {
            if (sizeOf(b) >= need) {
                freeListRemove(heap, b);
                carve(heap, b, n);
                return payloadOf(b);
            }
        }
        // At most one growth per call. The second pass finds the new region's block; a heap that
        // cannot grow fails here.
        if (attempt == 0 && !grow(heap, n))
            return nullptr;
    }
    return nullptr;
}

void blockFree(Region* heap, void* p)
{
    // Pointers that fail allocatedBlock are ignored without a report.
    Block* b = allocatedBlock(heap, p);
    if (!b)
        return;
    Region* r = regionOf(heap, b);
    size_t size = sizeOf(b);
    // Each free neighbour leaves the list before its size is merged, so no listed block is
    // overwritten. When the previous neighbour is free, the merged block starts there.
    if (Block* next = nextBlock(r, b); next && !(headerOf(next) & kAllocatedBit)) {
        freeListRemove(heap, next);
        size += sizeOf(next);
    }
    if (Block* prev = prevBlock(r, b); prev && !(headerOf(prev) & kAllocatedBit)) {
        freeListRemove(heap, prev);
        size += sizeOf(prev);
        b = prev;
    }
    setBlock(b, size, 0);
    freeListInsert(heap, b);
}

size_t roomOf(Region* heap, Block* b)
{
    // How many bytes past its usable size the block could grow in place: its slack plus any free
    // block right after it.
    size_t room = (headerOf(b) & kSlackBit) ? slackOf(b) : 0;
    Block* next = nextBlock(regionOf(heap, b), b);
    if (next && !(headerOf(next) & kAllocatedBit))
        room += sizeOf(next);
    return room;
}

void* blockRealloc(Region* heap, void* p, size_t n)
{
    Block* b = allocatedBlock(heap, p);
    if (!b)
        return nullptr;
    size_t usable = usableOf(b);
    if (usable == n)
        return p;
    // With too little room in place, the data moves to a new block, copying at most the old usable
    // bytes. On failure p stays allocated and null is returned.
    if (usable + roomOf(heap, b) < n) {
        void* fresh = blockAlloc(heap, n);
        if (!fresh)
            return nullptr;
        std::memcpy(fresh, p, usable < n ? usable : n);
        blockFree(heap, p);
        return fresh;
    }
    // Absorb the free block after it, then cut to the new size in place.
    size_t size = sizeOf(b);
    Block* next = nextBlock(regionOf(heap, b), b);
    if (next && !(headerOf(next) & kAllocatedBit)) {
        freeListRemove(heap, next);
        size += sizeOf(next);
    }
    // The merged size goes into the header so that carve works on the whole run. carve also
    // handles shrinking, cutting off any remainder of at least kMinBlock as a free block; the
    // payload does not move.
    setBlock(b, size, 0);
    carve(heap, b, n);
    return p;
}

template <typename Fn>
void forEachBlock(Region* heap, Fn fn)
{
    // Visits every block of every region in address order, free ones included.
    for (Region* r = heap; r; r = r->pNext)
        for (Block* b = reinterpret_cast<Block*>(r->pFirst); b; b = nextBlock(r, b))
            fn(r, b);
}

size_t& lengthOf(void* payload)
{
    // Valid only for pass-through blocks; reads the length that passAlloc stored.
    return *reinterpret_cast<size_t*>(static_cast<char*>(payload) - kPassHeader);
}

void* passAlloc(size_t nSize)
{
    // The request plus the header must not overflow size_t.
    if (nSize > SIZE_MAX - kPassHeader)
        return nullptr;
    char* raw = static_cast<char*>(mpSys_alloc(nSize + kPassHeader));
    if (!raw)
        return nullptr;
    *reinterpret_cast<size_t*>(raw) = nSize;
    return raw + kPassHeader;
}

void passFree(void* payload)
{
    if (payload)
        mpSys_free(static_cast<char*>(payload) - kPassHeader);
}

MD_HEAP procHeap()
{
    return static_cast<MD_HEAP>(mfcProcess_getResource(0, kProcResourceHeap));
}
}  // namespace

void mfcHeapMgr_init()
{
    // Decides, for every later mfcHeap_create, whether it builds a block heap or returns
    // pass-through.
    g_systemAllocator = mpSys_useSystemAllocator();
    g_total = kInitialTotal;
    g_peak = kInitialTotal;
}

void mfcHeapMgr_term() {}

void mfcSysHeap_init()
{
    g_sysHeapGone = false;
    // Asks for 0xFFE0 bytes from mpSys, owned so the heap may grow; the result is pass-through
    // when the system allocator is in use.
    g_sysHeap = mfcHeap_create(nullptr, 0xFFE0);
    mfcHeap_setName(g_sysHeap, u"SysHeap");
}

void mfcSysHeap_term()
{
    MD_HEAP heap = g_sysHeap;
    // Only a block heap's blocks vanish with its regions; pass-through blocks can still be freed
    // one by one.
    g_sysHeapGone = !isPass(heap);
    // Cleared before the destroy, so mfcSysHeap_get returns pass-through from here on.
    g_sysHeap = nullptr;
    mfcHeap_destroy(heap);
}

MD_HEAP mfcSysHeap_get()
{
    return g_sysHeap ? g_sysHeap : MD_HEAP_PASSTHROUGH;
}

MD_HEAP mfcHeap_create(void* pMemory, uint32_t nSize)
{
    if (g_systemAllocator)
        return MD_HEAP_PASSTHROUGH;
    // nSize 0 takes kGrowStep bytes.
    size_t size = nSize ? nSize : kGrowStep;
    void* memory = pMemory ? pMemory : mpSys_alloc(size);
    Region* r = memory ? makeRegion(memory, size) : nullptr;
    if (!r) {
        if (!pMemory)
            mpSys_free(memory);
        MFC_REPORT("Heap memory is not enough to allocate memory", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    // Only memory the heap took itself is marked owned, counted and later freed. Caller memory
    // stays the caller's, and the heap cannot grow.
    if (!pMemory) {
        r->nFlags = kRegionOwnsMemory;
        r->pRaw = memory;
        r->nRawSize = size;
        account(static_cast<intptr_t>(size));
    }
    // The first region's single block starts the free list.
    freeListInsert(r, reinterpret_cast<Block*>(r->pFirst));
    return r;
}

void mfcHeap_destroy(MD_HEAP hHeap)
{
    if (isPass(hHeap))
        return;
    Region* heap = firstOf(hHeap);
    // grow marks every growth region as owned, so each is freed here; the first region is freed
    // only when it is owned.
    Region* r = heap->pNext;
    while (r) {
        Region* next = r->pNext;
        account(-static_cast<intptr_t>(r->nRawSize));
        mpSys_free(r->pRaw);
        r = next;
    }
    if (heap->nFlags & kRegionOwnsMemory) {
        account(-static_cast<intptr_t>(heap->nRawSize));
        mpSys_free(heap->pRaw);
    }
}

void* mfcHeap_alloc(MD_HEAP hHeap, size_t nSize)
{
    return isPass(hHeap) ? passAlloc(nSize) : blockAlloc(firstOf(hHeap), nSize);
}

void* mfcHeap_calloc(MD_HEAP hHeap, size_t nSize)
{
    void* block = mfcHeap_alloc(hHeap, nSize);
    // Zeroes the requested nSize bytes, not the whole block.
    if (block)
        std::memset(block, 0, nSize);
    return block;
}

void* mfcHeap_realloc(MD_HEAP hHeap, void* pBlock, size_t nSize)
{
    if (!pBlock)
        return mfcHeap_alloc(hHeap, nSize);
    // A block heap keeps the original block when the realloc fails, as the pass-through path below
    // does.
    if (!isPass(hHeap))
        return blockRealloc(firstOf(hHeap), pBlock, nSize);
    size_t old = lengthOf(pBlock);
    if (old == nSize)
        return pBlock;
    void* fresh = passAlloc(nSize);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, pBlock, old < nSize ? old : nSize);
    passFree(pBlock);
    return fresh;
}

void* mfcHeap_resize(MD_HEAP hHeap, void* pBlock, intptr_t nDelta)
{
    if (!pBlock)
        return nullptr;
    size_t usable = mfcHeap_getSize(hHeap, pBlock);
    if (usable == static_cast<size_t>(-1))
        return nullptr;
    // Usable 100 with delta -30 asks for 70 bytes; a result below 0 fails and leaves pBlock as it
    // is.
    intptr_t size = static_cast<intptr_t>(usable) + nDelta;
    if (size < 0)
        return nullptr;
    return mfcHeap_realloc(hHeap, pBlock, static_cast<size_t>(size));
}

void mfcHeap_free(MD_HEAP hHeap, void* pBlock)
{
    if (isPass(hHeap))
        passFree(pBlock);
    else
        blockFree(firstOf(hHeap), pBlock);
}

size_t mfcHeap_getSize(MD_HEAP hHeap, const void* pBlock)
{
    // size_t(-1) marks a null or unknown block.
    if (!pBlock)
        return static_cast<size_t>(-1);
    if (isPass(hHeap))
        return lengthOf(const_cast<void*>(pBlock));
    Block* b = allocatedBlock(firstOf(hHeap), pBlock);
    // Returns the requested size, not the block size.
    return b ? usableOf(b) : static_cast<size_t>(-1);
}

size_t mfcHeap_getTotal(MD_HEAP hHeap)
{
    if (isPass(hHeap))
        return 0;
    size_t total = 0;
    // Sums the block areas, leaving out region headers and alignment losses.
    for (Region* r = firstOf(hHeap); r; r = r->pNext)
        total += r->nAreaSize;
    return total;
}

size_t mfcHeap_getFree(MD_HEAP hHeap)
{
    if (isPass(hHeap))
        return 0;
    size_t free = 0;
    // The free blocks of all regions are on the first region's list; their sizes include header
    // and footer.
    for (Block* b = firstOf(hHeap)->pFreeHead; b; b = linksOf(b).pNext)
        free += sizeOf(b);
    return free;
}

size_t mfcHeap_getUsed(MD_HEAP hHeap)
{
    // So the used figure counts every allocated block's header, footer and slack as well as its
    // payload.
    return mfcHeap_getTotal(hHeap) - mfcHeap_getFree(hHeap);
}

size_t mfcHeap_getLargestFree(MD_HEAP hHeap)
{
    if (isPass(hHeap) || !firstOf(hHeap)->pFreeTail)
        return 0;
    // The tail of the list is the largest free block. Its size includes the overhead, so a request
    // of that many bytes does not fit in it.
    return sizeOf(firstOf(hHeap)->pFreeTail);
}

size_t mfcHeap_getRoom(MD_HEAP hHeap, const void* pBlock)
{
    if (isPass(hHeap))
        return 0;
    Block* b = allocatedBlock(firstOf(hHeap), pBlock);
    return b ? roomOf(firstOf(hHeap), b) : 0;
}

void* mfcHeap_dupMem(MD_HEAP hHeap, const void* pSource, size_t nSize)
{
    void* block = mfcHeap_alloc(hHeap, nSize);
    // A null source gives an uninitialised block of nSize bytes.
    if (block && pSource)
        std::memcpy(block, pSource, nSize);
    return block;
}

MD_WCHAR* mfcHeap_dupString16(MD_HEAP hHeap, const MD_WCHAR* pcszString)
{
    if (!pcszString)
        return nullptr;
    // The length plus the terminator, in bytes.
    size_t bytes = (static_cast<size_t>(mfcWStr_len(pcszString)) + 1) * sizeof(MD_WCHAR);
    return static_cast<MD_WCHAR*>(mfcHeap_dupMem(hHeap, pcszString, bytes));
}

char* mfcHeap_dupString8(MD_HEAP hHeap, const char* pcszString)
{
    if (!pcszString)
        return nullptr;
    return static_cast<char*>(mfcHeap_dupMem(hHeap, pcszString, std::strlen(pcszString) + 1));
}

void* mfcHeap_loadFile(MD_HEAP, const MD_WCHAR*, size_t)
{
    // Needs the framework's file system, which is not part of this build yet.
    return nullptr;
}

void mfcHeap_mark(MD_HEAP hHeap)
{
    if (isPass(hHeap))
        return;
    // Sets the mark in header and footer alike, so allocatedBlock and prevBlock still see equal
    // tags.
    forEachBlock(firstOf(hHeap), [](Region*, Block* b) {
        if (headerOf(b) & kAllocatedBit) {
            headerOf(b) |= kMarkBit;
            footerOf(b) |= kMarkBit;
        }
    });
}

int mfcHeap_checkMarks(MD_HEAP hHeap)
{
    if (isPass(hHeap))
        return 0;
    int unmarked = 0;
    forEachBlock(firstOf(hHeap), [&](Region*, Block* b) {
        // carve clears the mark, so this finds blocks allocated, or reallocated in place, since
        // the last mark; the result is 1 when any such block exists.
        if ((headerOf(b) & kAllocatedBit) && !(headerOf(b) & kMarkBit))
            unmarked = 1;
    });
    return unmarked;
}

size_t mfcHeap_getPeak()
{
    return g_systemAllocator ? 0 : g_peak;
}

void* mfcHeap_allocDirect(const char*, size_t nSize)
{
    // Always taken from mpSys, whatever the heap mode, and counted by its requested size; the name
    // is not used.
    void* block = passAlloc(nSize);
    if (block)
        account(static_cast<intptr_t>(nSize));
    return block;
}

void mfcHeap_freeDirect(void* pBlock)
{
    if (!pBlock)
        return;
    // Subtracts the stored length, matching what allocDirect added.
    account(-static_cast<intptr_t>(lengthOf(pBlock)));
    passFree(pBlock);
}

void* mfcHeap_fill(MD_HEAP, void* pBlock, int nValue, size_t nSize)
{
    if (pBlock)
        std::memset(pBlock, nValue, nSize);
    return pBlock;
}

void mfcHeap_setName(MD_HEAP hHeap, const MD_WCHAR* pcszName)
{
    if (isPass(hHeap) || !pcszName)
        return;
    Region* heap = firstOf(hHeap);
    std::memset(heap->szName, 0, sizeof heap->szName);
    // Copies at most eight units, turning units above 0xFF into '?' and stopping after the
    // terminator; an eight-unit name fills the field with no terminator.
    for (size_t i = 0; i < sizeof heap->szName; ++i) {
        uint32_t code = mfcStr_fromUnicode(pcszName[i]);
        heap->szName[i] = static_cast<char>(code > 0xFF ? '?' : code);
        if (!pcszName[i])
            break;
    }
}

void mfcHeap_releaseEmptyRegions(MD_HEAP hHeap)
{
    if (isPass(hHeap))
        return;
    Region* heap = firstOf(hHeap);
    // Only growth regions are candidates; the first region carries the handle and the free list.
    Region** link = &heap->pNext;
    while (Region* r = *link) {
        bool empty = true;
        // A region is empty when none of its blocks is allocated.
        for (Block* b = reinterpret_cast<Block*>(r->pFirst); b && empty; b = nextBlock(r, b))
            empty = !(headerOf(b) & kAllocatedBit);
        if (!empty) {
            link = &r->pNext;
            continue;
        }
        // Each free block leaves the shared list before its memory is returned.
        for (Block* b = reinterpret_cast<Block*>(r->pFirst); b; b = nextBlock(r, b))
            freeListRemove(heap, b);
        *link = r->pNext;
        account(-static_cast<intptr_t>(r->nRawSize));
        mpSys_free(r->pRaw);
    }
}

// ---- System heap ----------------------------------------------------------------

void* mfcSysHeap_alloc(size_t nSize)
{
    // System heap group: each call goes to the general operation on mfcSysHeap_get, which is
    // pass-through before mfcSysHeap_init and after shut-down.
    return mfcHeap_alloc(mfcSysHeap_get(), nSize);
}
void* mfcSysHeap_calloc(size_t nSize)
{
    return mfcHeap_calloc(mfcSysHeap_get(), nSize);
}
void* mfcSysHeap_realloc(void* pBlock, size_t nSize)
{
    return mfcHeap_realloc(mfcSysHeap_get(), pBlock, nSize);
}
void* mfcSysHeap_resize(void* pBlock, intptr_t nDelta)
{
    return mfcHeap_resize(mfcSysHeap_get(), pBlock, nDelta);
}
void mfcSysHeap_free(void* pBlock)
{
    // Blocks of a system block heap went away with its regions at shut-down.
    if (g_sysHeapGone)
        return;
    mfcHeap_free(mfcSysHeap_get(), pBlock);
}
size_t mfcSysHeap_getSize(const void* pBlock)
{
    return mfcHeap_getSize(mfcSysHeap_get(), pBlock);
}
size_t mfcSysHeap_getTotal()
{
    return mfcHeap_getTotal(mfcSysHeap_get());
}
size_t mfcSysHeap_getUsed()
{
    return mfcHeap_getUsed(mfcSysHeap_get());
}
size_t mfcSysHeap_getFree()
{
    return mfcHeap_getFree(mfcSysHeap_get());
}
size_t mfcSysHeap_getLargestFree()
{
    return mfcHeap_getLargestFree(mfcSysHeap_get());
}
size_t mfcSysHeap_getRoom(const void* pBlock)
{
    return mfcHeap_getRoom(mfcSysHeap_get(), pBlock);
}
void* mfcSysHeap_dupMem(const void* pSource, size_t nSize)
{
    return mfcHeap_dupMem(mfcSysHeap_get(), pSource, nSize);
}
MD_WCHAR* mfcSysHeap_dupString16(const MD_WCHAR* pcszString)
{
    return mfcHeap_dupString16(mfcSysHeap_get(), pcszString);
}
void* mfcSysHeap_loadFile(const MD_WCHAR* pcszPath, size_t nExtra)
{
    return mfcHeap_loadFile(mfcSysHeap_get(), pcszPath, nExtra);
}
void mfcSysHeap_mark()
{
    mfcHeap_mark(mfcSysHeap_get());
}
int mfcSysHeap_checkMarks()
{
    return mfcHeap_checkMarks(mfcSysHeap_get());
}

// ---- Process heap ----------------------------------------------------------------

void* mfcProcHeap_alloc(size_t nSize)
{
    // Process heap group: each call uses the heap of the current process.
    return mfcHeap_alloc(procHeap(), nSize);
}
void* mfcProcHeap_calloc(size_t nSize)
{
    return mfcHeap_calloc(procHeap(), nSize);
}
void* mfcProcHeap_realloc(void* pBlock, size_t nSize)
{
    return mfcHeap_realloc(procHeap(), pBlock, nSize);
}
void mfcProcHeap_free(void* pBlock)
{
    mfcHeap_free(procHeap(), pBlock);
}
size_t mfcProcHeap_getSize(const void* pBlock)
{
    return mfcHeap_getSize(procHeap(), pBlock);
}
void* mfcProcHeap_dupMem(const void* pSource, size_t nSize)
{
    return mfcHeap_dupMem(procHeap(), pSource, nSize);
}
MD_WCHAR* mfcProcHeap_dupString16(const MD_WCHAR* pcszString)
{
    return mfcHeap_dupString16(procHeap(), pcszString);
}
char* mfcProcHeap_dupString8(const char* pcszString)
{
    return mfcHeap_dupString8(procHeap(), pcszString);
}

// ---- Shared memory ------------------------------------------------------------------

namespace {
const char kShMemSource[] = "mfcshmem";
constexpr uint32_t kShMemMagic = 0x53484D4D;  // "SHMM"

// One named shared block: listed in g_shMemList, reached through its handle, with its name copied
// on the system heap and its memory from mfcKernel_alloc.
struct ShMem {
    MD_OBJ_NODE link;
    uint32_t nMagic;
    MD_HANDLE hHandle;
    MD_WCHAR* pName;
    void* pMemory;
    uint32_t nSize;
};

ShMem g_shMemStatic[1];
MD_OBJ_POOL g_shMemPool;
MD_OBJ_LINK g_shMemList;

ShMem* findByName(const MD_WCHAR* name)
{
    // Linear walk along the list links; names must match exactly.
    for (auto* n = static_cast<ShMem*>(mfcObjLink_next(&g_shMemList, nullptr)); n;
         n = static_cast<ShMem*>(static_cast<void*>(n->link.pNext)))
        if (mfcWStr_cmp(n->pName, name) == 0)
            return n;
    return nullptr;
}

ShMem* shMemOf(MD_HANDLE h)
{
    auto* shm = static_cast<ShMem*>(mfcHandle_get(h));
    // The magic check refuses handles to other kinds of objects.
    return (shm && shm->nMagic == kShMemMagic) ? shm : nullptr;
}

void releaseShMem(ShMem* shm)
{
    mfcKernel_free(shm->pMemory);
    mfcKernel_free(shm->pName);
    // Clearing the magic keeps any later lookup through a handle to this record from accepting it.
    shm->nMagic = 0;
    mfcHandle_free(shm->hHandle);
    mfcObjPool_free(&g_shMemPool, shm);
}
}  // namespace

void mfcShMem_init()
{
    mfcObjPool_init(&g_shMemPool, g_shMemStatic, sizeof(ShMem), 1);
    mfcObjLink_init(&g_shMemList, 0);
}

void mfcShMem_term()
{
    // Releases every record still listed.
    while (auto* shm = static_cast<ShMem*>(mfcObjLink_removeHead(&g_shMemList)))
        releaseShMem(shm);
    mfcObjPool_term(&g_shMemPool);
}

MD_HANDLE mfcShMem_create(const MD_WCHAR* pcszName, uint32_t nSize)
{
    if (!pcszName) {
        MFC_REPORT_AS(kShMemSource, "pcszName is NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // Creating an existing name with a size no larger than its own returns the same handle and
    // memory. No count is kept, so a single destroy removes the record for every creator.
    if (ShMem* existing = findByName(pcszName)) {
        if (existing->nSize < nSize) {
            MFC_REPORT_AS(kShMemSource, "ShMem of this name is smaller than requested", MD_ERR_MISMATCH_INFO);
            return 0;
        }
        return existing->hHandle;
    }
    auto* shm = static_cast<ShMem*>(mfcObjPool_alloc(&g_shMemPool));
    if (!shm) {
        MFC_REPORT_AS(kShMemSource, "Could not create ShMem", MD_ERR_MEMORY_FULL);
        return 0;
    }
    shm->nMagic = kShMemMagic;
    shm->pName = nullptr;
    shm->pMemory = nullptr;
    shm->nSize = nSize;
    // The steps run handle, then name, then memory; any failure hands the partial record to
    // releaseShMem.
    shm->hHandle = mfcHandle_alloc(shm);
    if (!shm->hHandle) {
        mfcObjPool_free(&g_shMemPool, shm);
        MFC_REPORT_AS(kShMemSource, "No more available ShMem handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    shm->pName = mfcSysHeap_dupString16(pcszName);
    if (!shm->pName) {
        releaseShMem(shm);
        MFC_REPORT_AS(kShMemSource, "Could not save pcszName", MD_ERR_MEMORY_FULL);
        return 0;
    }
    shm->pMemory = mfcKernel_alloc(nSize);
    if (!shm->pMemory) {
        releaseShMem(shm);
        MFC_REPORT_AS(kShMemSource, "Could not allocate shared memory", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // The record is listed only once it is complete, so findByName never sees a half-made record.
    mfcObjLink_addHead(&g_shMemList, shm);
    return shm->hHandle;
}

int mfcShMem_destroy(MD_HANDLE hShMem)
{
    void* obj = mfcHandle_get(hShMem);
    if (!obj) {
        MFC_REPORT_AS(kShMemSource, "hShMem is not a valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    auto* shm = static_cast<ShMem*>(obj);
    // Besides having the right magic, the record must still be listed.
    if (shm->nMagic != kShMemMagic || mfcObjLink_indexOf(&g_shMemList, shm) < 0) {
        MFC_REPORT_AS(kShMemSource, "hShMem is not a shared memory handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    mfcObjLink_remove(&g_shMemList, shm);
    releaseShMem(shm);
    return 1;
}

MD_HANDLE mfcShMem_find(const MD_WCHAR* pcszName)
{
    if (!pcszName)
        return 0;
    ShMem* shm = findByName(pcszName);
    // 0 when no record has this name.
    return shm ? shm->hHandle : 0;
}

void* mfcShMem_getMemory(MD_HANDLE hShMem)
{
    ShMem* shm = shMemOf(hShMem);
    return shm ? shm->pMemory : nullptr;
}

int32_t mfcShMem_getSize(MD_HANDLE hShMem)
{
    ShMem* shm = shMemOf(hShMem);
    // -1 for an unknown handle.
    return shm ? static_cast<int32_t>(shm->nSize) : -1;
}

// The rest of the process-heap group of the function table: the current
// process's heap through the general heap operations.
void* mfcProcHeap_resize(void* pBlock, intptr_t nDelta)
{
    return mfcHeap_resize(procHeap(), pBlock, nDelta);
}
size_t mfcProcHeap_getTotal()
{
    return mfcHeap_getTotal(procHeap());
}
size_t mfcProcHeap_getUsed()
{
    return mfcHeap_getUsed(procHeap());
}
size_t mfcProcHeap_getFree()
{
    return mfcHeap_getFree(procHeap());
}
size_t mfcProcHeap_getLargestFree()
{
    return mfcHeap_getLargestFree(procHeap());
}
size_t mfcProcHeap_getRoom(const void* pBlock)
{
    return mfcHeap_getRoom(procHeap(), pBlock);
}
void* mfcProcHeap_loadFile(const MD_WCHAR* pcszPath, size_t nExtra)
{
    return mfcHeap_loadFile(procHeap(), pcszPath, nExtra);
}
void mfcProcHeap_mark()
{
    mfcHeap_mark(procHeap());
}
int mfcProcHeap_checkMarks()
{
    return mfcHeap_checkMarks(procHeap());
}
void* mfcProcHeap_fill(void* pBlock, int nValue, size_t nSize)
{
    return mfcHeap_fill(procHeap(), pBlock, nValue, nSize);
}
