/*
 * Tests the handle table that maps 32-bit handles to object pointers, plus the object pool and the
 * intrusive list built on MD_OBJ_NODE headers. The expectations show a handle carrying a
 * generation in its upper 16 bits and a table index in the lower 16. The table grows in blocks of
 * 256 entries, up to 256 blocks, and a freed entry comes back under the next generation. Pools
 * hand out objects from a caller's array first and from the heap after that, and a list set to a
 * pool gives its nodes back to that pool on term. Every test expects a fresh table whose first
 * handle is 0x00010000.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfcobjlink.h"

#include <vector>

namespace {

using HandleTest = KelpTest;

// Only the addresses of these elements are used, each as a distinct object to register.
int g_objects[70000];

TEST_F(HandleTest, FirstHandlesAndGenerations)
{
    // Handles count up from generation 1, index 0, then index 1.
    EXPECT_EQ(mfcHandle_alloc(&g_objects[0]), 0x00010000u);
    EXPECT_EQ(mfcHandle_alloc(&g_objects[1]), 0x00010001u);
    for (int i = 2; i < 8; ++i)
        mfcHandle_alloc(&g_objects[i]);
    ASSERT_EQ(mfcHandle_free(0x00010005), 1);
    // The search starts after the cursor, so entry 5 comes back only after
    // the block has wrapped around.
    MD_HANDLE next = mfcHandle_alloc(&g_objects[100]);
    EXPECT_EQ(next, 0x00010008u);
    // Indices 9 to 255 fill the rest of the first block, so entry 5 is its only free entry.
    for (int i = 9; i < 256; ++i)
        mfcHandle_alloc(&g_objects[i]);
    // Reusing entry 5 raises its generation from 1 to 2, giving 0x00020005; no second block is
    // opened while the first still has a hole.
    EXPECT_EQ(mfcHandle_alloc(&g_objects[200]), 0x00020005u);

    hooks().logLines.clear();
    // The old handle still names index 5, but with generation 1, so the lookup fails with
    // MD_ERR_INVALID_HANDLE and a log line, while the new handle finds the new object.
    EXPECT_EQ(mfcHandle_get(0x00010005), nullptr);
    EXPECT_EQ(mfcKernel_getLastError(), MD_ERR_INVALID_HANDLE);
    EXPECT_NE(lastLog().find("Handle is no more valid handle"), std::string::npos);
    EXPECT_EQ(mfcHandle_get(0x00020005), &g_objects[200]);
}

TEST_F(HandleTest, ReleasedHandleReadsNullSilently)
{
    MD_HANDLE h = mfcHandle_alloc(&g_objects[0]);
    mfcHandle_free(h);
    // Unlike a stale generation, a handle whose entry is simply free yields null with no log line.
    mfcKernel_setLastError(0);
    EXPECT_EQ(mfcHandle_get(h), nullptr);
    EXPECT_TRUE(log().empty());
    mfcKernel_setLastError(77);
    // Handle 0 yields null and leaves the last error untouched, here 77.
    EXPECT_EQ(mfcHandle_get(0), nullptr);
    EXPECT_EQ(mfcKernel_getLastError(), 77u);
}

TEST_F(HandleTest, SecondBlockAndInvalidBlock)
{
    // 256 objects fill block 0 exactly, with indices 0x00 to 0xFF.
    for (int i = 0; i < 256; ++i)
        mfcHandle_alloc(&g_objects[i]);
    // The next handle opens a second block at index 256, which gives 0x00010100.
    EXPECT_EQ(mfcHandle_alloc(&g_objects[256]), 0x00010100u);
    // Index 0x500 lies in a block that was never opened, which logs a different message from the
    // one for a stale generation.
    EXPECT_EQ(mfcHandle_get(0x00010500), nullptr);
    EXPECT_NE(lastLog().find("Invalid handle"), std::string::npos);
}

TEST_F(HandleTest, GenerationWrapsToOne)
{
    MD_HANDLE h = 0;
    for (int i = 0; i < 6; ++i)
        h = mfcHandle_alloc(&g_objects[i]);
    ASSERT_EQ(h, 0x00010005u);
    // mfcHandle_find returns the table entry for an object, which lets the test set a generation
    // that no short loop would reach.
    MD_HANDLE_ENTRY* entry = mfcHandle_find(&g_objects[5]);
    ASSERT_NE(entry, nullptr);
    mfcHandle_free(h);
    // The freed entry is given generation 0x7FFF; once indices 6 to 255 are filled, its reuse
    // wraps to generation 1 rather than going on to 0x8000.
    entry->hHandle = 0x7FFF0005;
    for (int i = 6; i < 256; ++i)
        mfcHandle_alloc(&g_objects[i]);
    EXPECT_EQ(mfcHandle_alloc(&g_objects[300]), 0x00010005u);
}

TEST_F(HandleTest, FindAndNullObject)
{
    MD_HANDLE h = mfcHandle_alloc(&g_objects[3]);
    MD_HANDLE_ENTRY* entry = mfcHandle_find(&g_objects[3]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->hHandle, h);
    mfcKernel_setLastError(5);
    // An object that was never registered yields null and clears the last error to 0, so a miss is
    // not reported as an error.
    EXPECT_EQ(mfcHandle_find(&g_objects[4]), nullptr);
    EXPECT_EQ(mfcKernel_getLastError(), 0u);
    EXPECT_EQ(mfcHandle_alloc(nullptr), 0u);
    EXPECT_NE(lastLog().find("pObj is null"), std::string::npos);
}

TEST_F(HandleTest, MoreThan256BlocksFail)
{
    // 65536 handles are 256 blocks of 256 entries, the whole table; one extra element is kept for
    // the allocation that must be refused.
    std::vector<int> many(65537);
    for (int i = 0; i < 65536; ++i)
        ASSERT_NE(mfcHandle_alloc(&many[static_cast<size_t>(i)]), 0u) << i;
    hooks().logLines.clear();
    // With the table full, allocation returns 0 and sets MD_ERR_MEMORY_FULL.
    EXPECT_EQ(mfcHandle_alloc(&many[65536]), 0u);
    EXPECT_EQ(mfcKernel_getLastError(), MD_ERR_MEMORY_FULL);
    EXPECT_NE(lastLog().find("No more available handle"), std::string::npos);
    // Every handle still finds its own object.
    EXPECT_EQ(mfcHandle_get(0x0001FFFF), &many[65535]);
}

// ---- Pools -------------------------------------------------------------------------------

struct Record {
    // The node header comes first, so the pool and the list can treat a Record pointer as its
    // MD_OBJ_NODE and write nTag there.
    MD_OBJ_NODE link;
    int value;
};

using PoolTest = KelpTest;

TEST_F(PoolTest, OverflowsToTheHeapAndBack)
{
    Record storage[2];
    MD_OBJ_POOL pool;
    // Two array slots of Record size; any later allocation spills to the heap.
    ASSERT_EQ(mfcObjPool_init(&pool, storage, sizeof(Record), 2), 1);
    auto* a = static_cast<Record*>(mfcObjPool_alloc(&pool));
    auto* b = static_cast<Record*>(mfcObjPool_alloc(&pool));
    auto* c = static_cast<Record*>(mfcObjPool_alloc(&pool));
    EXPECT_EQ(a, &storage[0]);
    EXPECT_EQ(b, &storage[1]);
    ASSERT_NE(c, nullptr);
    // nTag records where each object came from, so free can tell an array slot from a heap object.
    EXPECT_EQ(a->link.nTag, kPoolTagArray);
    EXPECT_EQ(c->link.nTag, kPoolTagHeap);
    EXPECT_EQ(mfcObjPool_free(&pool, c), 1);
    EXPECT_EQ(mfcObjPool_free(&pool, a), 1);
    // Freed array objects are reused first, front of the list.
    EXPECT_EQ(mfcObjPool_alloc(&pool), &storage[0]);
    EXPECT_EQ(mfcObjPool_term(&pool), 1);
}

TEST_F(PoolTest, HeapOnlyPoolAndRefusals)
{
    MD_OBJ_POOL pool;
    // With no array and a count of 0 the pool is heap-only, and the object it returns is tagged as
    // a heap object.
    ASSERT_EQ(mfcObjPool_init(&pool, nullptr, 28, 0), 1);
    void* obj = mfcObjPool_alloc(&pool);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(static_cast<Record*>(obj)->link.nTag, kPoolTagHeap);
    EXPECT_EQ(mfcObjPool_free(&pool, obj), 1);

    struct Case {
        const char* text;
        int (*call)();
    };
    // These are static because the cases are captureless lambdas turned into plain function
    // pointers, which can only reach objects with static storage.
    static MD_OBJ_POOL s;
    static Record mem[1];
    // An array no pool handed out, passed to free as if it were an object.
    static uintptr_t junk[4] = {7, 0, 0, 0};
    // Each case must return 0 and leave exactly one log line that contains its text.
    const Case kCases[] = {
        {"Handle of ObjPool is NULL", [] { return mfcObjPool_init(nullptr, nullptr, 8, 1); }},
        {"Size of object should be greater than zero", [] { return mfcObjPool_init(&s, nullptr, 0, 1); }},
        {"ObjNum could not be zero if pMemPool is not NULL", [] { return mfcObjPool_init(&s, mem, 8, 0); }},
        {"Invalid ObjPool handle", [] { return mfcObjPool_free(nullptr, mem); }},
        {"Could not free NULL Object", [] { return mfcObjPool_free(&s, nullptr); }},
        {"pObj is not valid object", [] { return mfcObjPool_free(&s, junk); }},
    };
    // s is set up as a heap-only pool before the cases run, so the free cases pass it in as a pool
    // that was initialised.
    mfcObjPool_init(&s, nullptr, 16, 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Clearing first leaves log() holding only the lines from this call.
        hooks().logLines.clear();
        EXPECT_EQ(c.call(), 0);
        ASSERT_EQ(log().size(), 1u);
        EXPECT_NE(log()[0].find(c.text), std::string::npos);
    }
}

// ---- Lists -------------------------------------------------------------------------------

class ListTest : public KelpTest, public ::testing::WithParamInterface<int> {
protected:
    // The nodes live in the fixture, not in a pool.
    Record nodes[5]{};
    MD_OBJ_LINK list{};
    void SetUp() override
    {
        KelpTest::SetUp();
        // The test parameter, 0 or 1, is passed as the second argument of init, so each list test
        // runs once with each value.
        mfcObjLink_init(&list, static_cast<uint32_t>(GetParam()));
        for (int i = 0; i < 5; ++i) {
            // Each node carries the array tag, as an object handed out from a pool array would.
            nodes[i].link.nTag = kPoolTagArray;
            nodes[i].value = i;
        }
    }
    std::vector<int> values()
    {
        std::vector<int> out;
        // A null current node starts the walk at the head, and next returns null after the tail.
        for (void* n = mfcObjLink_next(&list, nullptr); n; n = mfcObjLink_next(&list, n))
            out.push_back(static_cast<Record*>(n)->value);
        return out;
    }
    std::vector<int> backwards()
    {
        std::vector<int> out;
        // Likewise, prev from null starts at the tail, so this reads the list in reverse and
        // checks the backward links.
        for (void* n = mfcObjLink_prev(&list, nullptr); n; n = mfcObjLink_prev(&list, n))
            out.push_back(static_cast<Record*>(n)->value);
        return out;
    }
};

TEST_P(ListTest, InsertRemoveAndWalk)
{
    // Builds 0..4 through every insertion call: [1], then [0,1], then [0,1,3], then 2 before 3 and
    // 4 after 3.
    mfcObjLink_addTail(&list, &nodes[1]);
    mfcObjLink_addHead(&list, &nodes[0]);
    mfcObjLink_addTail(&list, &nodes[3]);
    mfcObjLink_insertBefore(&list, &nodes[2], &nodes[3]);
    mfcObjLink_insertAfter(&list, &nodes[4], &nodes[3]);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(backwards(), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(mfcObjLink_count(&list), 5);
    EXPECT_EQ(mfcObjLink_indexOf(&list, &nodes[3]), 3);
    EXPECT_EQ(mfcObjLink_getAt(&list, 2), &nodes[2]);

    EXPECT_EQ(mfcObjLink_remove(&list, &nodes[2]), 1);
    // Node 2 is no longer a member, so the second remove returns 0.
    EXPECT_EQ(mfcObjLink_remove(&list, &nodes[2]), 0);
    EXPECT_EQ(mfcObjLink_removeHead(&list), &nodes[0]);
    EXPECT_EQ(mfcObjLink_removeTail(&list), &nodes[4]);
    EXPECT_EQ(values(), (std::vector<int>{1, 3}));
    EXPECT_EQ(backwards(), (std::vector<int>{3, 1}));

    // Insert before the head and after the tail; null bases.
    mfcObjLink_insertBefore(&list, &nodes[0], &nodes[1]);
    mfcObjLink_insertAfter(&list, &nodes[4], &nodes[3]);
    // A null base makes insertBefore append at the tail, so [0,1,3,4] becomes [0,1,3,4,2].
    mfcObjLink_insertBefore(&list, &nodes[2], nullptr);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 3, 4, 2}));
    EXPECT_EQ(backwards(), (std::vector<int>{2, 4, 3, 1, 0}));
}

TEST_P(ListTest, GetAtAndPrevEdges)
{
    for (int i = 0; i < 3; ++i)
        mfcObjLink_addTail(&list, &nodes[i]);
    EXPECT_EQ(mfcObjLink_prev(&list, &nodes[0]), nullptr);
    EXPECT_EQ(mfcObjLink_prev(&list, &nodes[2]), &nodes[1]);
    hooks().logLines.clear();
    // Index 3 equals the count and yields null without a log line; only index 4, past it, is
    // reported as out of range.
    EXPECT_EQ(mfcObjLink_getAt(&list, 3), nullptr);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(mfcObjLink_getAt(&list, 4), nullptr);
    EXPECT_NE(lastLog().find("nIndex is out of range"), std::string::npos);
    // Node 4 is not in the list, so there is nothing to insert before.
    EXPECT_EQ(mfcObjLink_insertBefore(&list, &nodes[3], &nodes[4]), 0);
    EXPECT_NE(lastLog().find("Could not find pBase Object"), std::string::npos);
    mfcKernel_setLastError(9);
    EXPECT_EQ(mfcObjLink_removeHead(&list), &nodes[0]);
    // removeAll empties the list; removeTail on the empty list then returns null and clears the
    // last error that was set to 9 just before.
    mfcObjLink_removeAll(&list);
    mfcKernel_setLastError(9);
    EXPECT_EQ(mfcObjLink_removeTail(&list), nullptr);
    EXPECT_EQ(mfcKernel_getLastError(), 0u);
    EXPECT_EQ(mfcObjLink_count(nullptr), -1);
}

// Runs every ListTest twice, once with 0 and once with 1 as the init argument.
INSTANTIATE_TEST_SUITE_P(SinglyAndDoubly, ListTest, ::testing::Values(0, 1));

TEST_F(KelpTest, SinglyLinkedPrevOfStranger)
{
    Record a{}, b{};
    a.link.nTag = b.link.nTag = kPoolTagArray;
    MD_OBJ_LINK list;
    mfcObjLink_init(&list, 0);
    mfcObjLink_addHead(&list, &a);
    // a is the only member, so b is not found and the call yields null with a membership log line.
    EXPECT_EQ(mfcObjLink_prev(&list, &b), nullptr);
    EXPECT_NE(lastLog().find("pObj is not member of pObjLink"), std::string::npos);
}

TEST_F(KelpTest, TermReturnsNodesToThePool)
{
    Record storage[3];
    MD_OBJ_POOL pool;
    mfcObjPool_init(&pool, storage, sizeof(Record), 3);
    MD_OBJ_LINK list;
    mfcObjLink_init(&list, 1);
    // With a pool attached, term hands each remaining node back to that pool.
    mfcObjLink_setPool(&list, &pool);
    for (int i = 0; i < 3; ++i)
        mfcObjLink_addTail(&list, mfcObjPool_alloc(&pool));
    // All three array slots are taken, so the free list is empty.
    EXPECT_EQ(pool.pFree, nullptr);
    mfcObjLink_term(&list);
    EXPECT_EQ(mfcObjLink_count(&list), 0);
    // After term the list is empty and the slots are back on the pool's free list.
    EXPECT_NE(pool.pFree, nullptr);
}

}  // namespace
