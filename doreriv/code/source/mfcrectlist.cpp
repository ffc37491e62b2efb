/*
 * Keeps lists of rectangles with inclusive edges, taking list headers and nodes from two fixed
 * static pools of 16 and 64 entries, so mfcRectList_init must run before any create. Each list is
 * a singly linked chain pushed at its head. Include, unite and intersect first subtract a
 * rectangle's area from the list and then push it, so rectangles added that way never overlap;
 * addRect pushes without that check. Subtract, clip and the include path rebuild a list through
 * walk, which swaps every node for the pieces an operation makes of it.
 */
#include "doreriv/code/source/mfcrectlist.h"

#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjpool.h"

namespace {
const char kSourceModule[] = "mfcrectlist";

constexpr uint32_t kListPoolSize = 16;
constexpr uint32_t kNodePoolSize = 64;
}  // namespace

// link must stay the first member, because nodes are cast to and from MD_OBJ_NODE pointers for the
// pool and the chain.
struct MD_RECT_NODE {
    MD_OBJ_NODE link;  // pool tag and next node
    MD_RECT rect;
};

struct MD_RECT_LIST {
    MD_OBJ_NODE link;  // pool tag
    MD_RECT_NODE* pHead;
};

namespace {
MD_RECT_LIST g_listStatic[kListPoolSize];
MD_RECT_NODE g_nodeStatic[kNodePoolSize];
MD_OBJ_POOL g_listPool;
MD_OBJ_POOL g_nodePool;

MD_RECT_NODE* next(MD_RECT_NODE* n)
{
    return reinterpret_cast<MD_RECT_NODE*>(n->link.pNext);
}

MD_RECT_NODE* newNode(const MD_RECT& r, MD_RECT_NODE* nextNode)
{
    auto* n = static_cast<MD_RECT_NODE*>(mfcObjPool_alloc(&g_nodePool));
    if (!n)
        return nullptr;
    n->rect = r;
    n->link.pNext = reinterpret_cast<MD_OBJ_NODE*>(nextNode);
    return n;
}

void freeChain(MD_RECT_NODE* n)
{
    while (n) {
        MD_RECT_NODE* following = next(n);
        mfcObjPool_free(&g_nodePool, n);
        n = following;
    }
}

// Edges are inclusive, so a.nRight 5 with b.nLeft 5 overlaps, while a.nRight 4 with b.nLeft 5 does
// not.
bool overlaps(const MD_RECT& a, const MD_RECT& b)
{
    return !(a.nRight < b.nLeft || a.nBottom < b.nTop || b.nRight < a.nLeft || b.nBottom < a.nTop);
}

// Pieces of a that remain after removing b, linked at the head of *chain
// (so they come out bottom, right, left, top).
void subtractPieces(const MD_RECT& a, const MD_RECT& b, MD_RECT_NODE** chain)
{
    if (!overlaps(a, b)) {
        if (MD_RECT_NODE* n = newNode(a, *chain))
            *chain = n;
        return;
    }
    // Example: a {0,0,9,9} minus b {3,4,5,6} gives top {0,0,9,3}, then with top 4 and m 6 left
    // {0,4,2,6} and right {6,4,9,6}, then bottom {0,7,9,9}: four disjoint pieces covering a
    // without b.
    int32_t top = a.nTop;
    auto add = [&](MD_RECT r) {
        if (MD_RECT_NODE* n = newNode(r, *chain))
            *chain = n;
    };
    if (a.nTop < b.nTop) {
        add({a.nLeft, a.nTop, a.nRight, b.nTop - 1});
        top = b.nTop;
    }
    // The side strips stop at the lower of the two bottoms, so they never reach into the bottom
    // piece.
    int32_t m = b.nBottom < a.nBottom ? b.nBottom : a.nBottom;
    if (a.nLeft < b.nLeft)
        add({a.nLeft, top, b.nLeft - 1, m});
    if (b.nRight < a.nRight)
        add({b.nRight + 1, top, a.nRight, m});
    if (b.nBottom < a.nBottom)
        add({a.nLeft, b.nBottom + 1, a.nRight, a.nBottom});
}

bool intersection(const MD_RECT& a, const MD_RECT& b, MD_RECT* out)
{
    MD_RECT r{a.nLeft > b.nLeft ? a.nLeft : b.nLeft, a.nTop > b.nTop ? a.nTop : b.nTop,
              a.nRight < b.nRight ? a.nRight : b.nRight, a.nBottom < b.nBottom ? a.nBottom : b.nBottom};
    if (r.nRight < r.nLeft || r.nBottom < r.nTop)
        return false;
    *out = r;
    return true;
}

// Replaces every node by what op makes of it (a chain of new nodes).
template <typename Op>
void walk(MD_HRECTLIST list, Op op)
{
    // The chain is detached first so that pieces can be pushed onto the now empty head while the
    // old nodes are still read.
    MD_RECT_NODE* old = list->pHead;
    list->pHead = nullptr;
    while (old) {
        MD_RECT_NODE* following = next(old);
        MD_RECT_NODE* pieces = nullptr;
        op(old->rect, &pieces);
        if (pieces) {
            MD_RECT_NODE* tail = pieces;
            while (next(tail))
                tail = next(tail);
            tail->link.pNext = reinterpret_cast<MD_OBJ_NODE*>(list->pHead);
            list->pHead = pieces;
        }
        // The old node is freed only after op has read its rect, so the pool must have room for
        // the new pieces while the old node is still held.
        mfcObjPool_free(&g_nodePool, old);
        old = following;
    }
}

bool checkList(MD_HRECTLIST h, const char* message)
{
    if (h)
        return true;
    MFC_REPORT(message, MD_ERR_INVALID_HANDLE);
    return false;
}

bool checkRect(const MD_RECT* r)
{
    if (r)
        return true;
    MFC_REPORT("pRect is NULL", MD_ERR_INVALID_PARAM);
    return false;
}

int subtractOne(MD_HRECTLIST h, const MD_RECT& b)
{
    walk(h, [&](const MD_RECT& a, MD_RECT_NODE** chain) { subtractPieces(a, b, chain); });
    return 1;
}

int addOne(MD_HRECTLIST h, const MD_RECT& r)
{
    MD_RECT_NODE* n = newNode(r, h->pHead);
    if (!n) {
        MFC_REPORT("Could not create a new rect", MD_ERR_MEMORY_FULL);
        return 0;
    }
    h->pHead = n;
    return 1;
}

int includeOne(MD_HRECTLIST h, const MD_RECT& r)
{
    // Removing r's area before pushing r keeps the list free of overlaps and leaves exactly one
    // copy of any area r covers.
    subtractOne(h, r);
    return addOne(h, r);
}
}  // namespace

void mfcRectList_init()
{
    mfcObjPool_init(&g_listPool, g_listStatic, sizeof(MD_RECT_LIST), kListPoolSize);
    mfcObjPool_init(&g_nodePool, g_nodeStatic, sizeof(MD_RECT_NODE), kNodePoolSize);
}

void mfcRectList_term()
{
    mfcObjPool_term(&g_nodePool);
    // Nodes are released before the list headers, the reverse of init.
    mfcObjPool_term(&g_listPool);
}

MD_HRECTLIST mfcRectList_create(const MD_RECT* pRect)
{
    auto* list = static_cast<MD_RECT_LIST*>(mfcObjPool_alloc(&g_listPool));
    if (!list) {
        MFC_REPORT("Could not create RectList", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    list->pHead = nullptr;
    // A null pRect yields an empty list; if the first node cannot be allocated, the header goes
    // back to the pool.
    if (pRect && !addOne(list, *pRect)) {
        mfcObjPool_free(&g_listPool, list);
        MFC_REPORT("Could not add a rect", MD_ERR_ERROR);
        return nullptr;
    }
    return list;
}

int mfcRectList_destroy(MD_HRECTLIST hRL)
{
    if (!checkList(hRL, "hRL is not valid handle"))
        return 0;
    freeChain(hRL->pHead);
    hRL->pHead = nullptr;
    mfcObjPool_free(&g_listPool, hRL);
    return 1;
}

int mfcRectList_empty(MD_HRECTLIST hRL)
{
    if (!checkList(hRL, "hRL is not valid handle"))
        return 0;
    freeChain(hRL->pHead);
    hRL->pHead = nullptr;
    return 1;
}

int mfcRectList_copy(MD_HRECTLIST hRL, MD_HRECTLIST hCpyRL)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkList(hCpyRL, "hCpyRL is not valid handle"))
        return 0;
    if (hRL == hCpyRL)
        return 1;
    // addOne pushes at the head, so a source chain A, B, C is copied as C, B, A. If the node pool
    // runs out partway, the copy stays partial and 0 is returned.
    mfcRectList_empty(hRL);
    for (MD_RECT_NODE* n = hCpyRL->pHead; n; n = next(n))
        if (!addOne(hRL, n->rect))
            return 0;
    return 1;
}

int mfcRectList_unite(MD_HRECTLIST hRL, MD_HRECTLIST hUniRL)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkList(hUniRL, "hUniRL is not valid handle"))
        return 0;
    if (hRL == hUniRL)
        return 1;
    for (MD_RECT_NODE* n = hUniRL->pHead; n; n = next(n))
        includeOne(hRL, n->rect);
    return 1;
}

int mfcRectList_subtract(MD_HRECTLIST hRL, MD_HRECTLIST hSubRL)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkList(hSubRL, "hSubRL is not valid handle"))
        return 0;
    // Subtracting a list from itself removes everything, whereas uniting or intersecting a list
    // with itself leaves it as it is.
    if (hRL == hSubRL)
        return mfcRectList_empty(hRL);
    for (MD_RECT_NODE* n = hSubRL->pHead; n; n = next(n))
        subtractOne(hRL, n->rect);
    return 1;
}

int mfcRectList_intersect(MD_HRECTLIST hRL, MD_HRECTLIST hIntRL)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkList(hIntRL, "hIntRL is not valid handle"))
        return 0;
    if (hRL == hIntRL)
        return 1;
    // The temporary header takes a slot from the list pool, so intersect needs a free header as
    // well as free nodes.
    MD_HRECTLIST temp = static_cast<MD_RECT_LIST*>(mfcObjPool_alloc(&g_listPool));
    if (!temp) {
        MFC_REPORT("Could not create a temporary RectList", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // hRL's old nodes move to temp, and each pairwise intersection is included into the now empty
    // hRL. Including removes overlaps between the results, and destroying temp frees the old
    // nodes.
    temp->pHead = hRL->pHead;
    hRL->pHead = nullptr;
    for (MD_RECT_NODE* q = hIntRL->pHead; q; q = next(q))
        for (MD_RECT_NODE* r = temp->pHead; r; r = next(r)) {
            MD_RECT both;
            if (intersection(r->rect, q->rect, &both))
                includeOne(hRL, both);
        }
    mfcRectList_destroy(temp);
    return 1;
}

int mfcRectList_addRect(MD_HRECTLIST hRL, const MD_RECT* pRect)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkRect(pRect))
        return 0;
    return addOne(hRL, *pRect);
}

int mfcRectList_includeRect(MD_HRECTLIST hRL, const MD_RECT* pRect)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkRect(pRect))
        return 0;
    return includeOne(hRL, *pRect);
}

int mfcRectList_subtractRect(MD_HRECTLIST hRL, const MD_RECT* pRect)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkRect(pRect))
        return 0;
    return subtractOne(hRL, *pRect);
}

int mfcRectList_clipRect(MD_HRECTLIST hRL, const MD_RECT* pRect)
{
    if (!checkList(hRL, "hRL is not valid handle") || !checkRect(pRect))
        return 0;
    const MD_RECT clip = *pRect;
    // Each rectangle is replaced by its overlap with clip, or removed when there is none.
    walk(hRL, [&](const MD_RECT& a, MD_RECT_NODE** chain) {
        MD_RECT r;
        if (intersection(a, clip, &r))
            if (MD_RECT_NODE* n = newNode(r, *chain))
                *chain = n;
    });
    return 1;
}

const MD_RECT* mfcRectList_getAt(MD_HRECTLIST hRL, int32_t nIndex)
{
    if (!checkList(hRL, "hRL is not valid handle"))
        return nullptr;
    MD_RECT_NODE* n = hRL->pHead;
    // The walk stops early at the end of the chain, so a large nIndex costs at most the list
    // length.
    for (int32_t i = 0; i < nIndex && n; ++i)
        n = next(n);
    // A negative index or one past the end gives nullptr through MFC_CLEAR_ERROR rather than
    // MFC_REPORT.
    if (!n || nIndex < 0) {
        MFC_CLEAR_ERROR();
        return nullptr;
    }
    return &n->rect;
}
