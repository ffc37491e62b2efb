/*
 * Keeps intrusive lists whose members begin with an MD_OBJ_NODE, so a member pointer is its own
 * node and adding a member allocates nothing. The public calls check the list and object, then
 * hand off to the static helpers. These keep pHead, pTail and nCount in step and touch pPrev only
 * when bDoubly is set. In a singly linked list, every step that needs a predecessor finds it by
 * walking from the head. Nodes are released only by termination, and only to the pool set with
 * mfcObjLink_setPool.
 */
#include "doreriv/code/source/mfcobjlink.h"

#include "doreriv/code/source/mfckernel.h"

namespace {
const char kSourceModule[] = "mfcobjlink";

MD_OBJ_NODE* node(void* p)
{
    return static_cast<MD_OBJ_NODE*>(p);
}

// Rejects only a null list pointer; it reports MD_ERR_INVALID_HANDLE and the caller returns its
// failure value.
bool checkLink(MD_OBJ_LINK* pLink)
{
    if (pLink)
        return true;
    MFC_REPORT("Invalid ObjLink handle", MD_ERR_INVALID_HANDLE);
    return false;
}

// Returns the zero-based position of target, found by walking from the head, or -1 when target is
// not a member.
int32_t findIndex(MD_OBJ_LINK* pLink, MD_OBJ_NODE* target)
{
    int32_t index = 0;
    for (MD_OBJ_NODE* n = pLink->pHead; n; n = n->pNext, ++index)
        if (n == target)
            return index;
    return -1;
}

// Works on an empty list too: head and tail both become n. In a singly linked list pPrev is left
// untouched, so only doubly linked lists may read it.
void linkHead(MD_OBJ_LINK* pLink, MD_OBJ_NODE* n)
{
    n->pNext = pLink->pHead;
    if (pLink->bDoubly) {
        n->pPrev = nullptr;
        if (pLink->pHead)
            pLink->pHead->pPrev = n;
    }
    pLink->pHead = n;
    if (!pLink->pTail)
        pLink->pTail = n;
    ++pLink->nCount;
}

// n becomes the tail; when the list was empty it also becomes the head.
void linkTail(MD_OBJ_LINK* pLink, MD_OBJ_NODE* n)
{
    n->pNext = nullptr;
    if (pLink->bDoubly)
        n->pPrev = pLink->pTail;
    if (pLink->pTail)
        pLink->pTail->pNext = n;
    else
        pLink->pHead = n;
    pLink->pTail = n;
    ++pLink->nCount;
}

// Links n right after prev (prev is a member and not the tail).
void linkAfter(MD_OBJ_LINK* pLink, MD_OBJ_NODE* n, MD_OBJ_NODE* prev)
{
    n->pNext = prev->pNext;
    prev->pNext = n;
    if (pLink->bDoubly) {
        n->pPrev = prev;
        if (n->pNext)
            n->pNext->pPrev = n;
    }
    ++pLink->nCount;
}

// The member before n by walking from the head (null for the head).
MD_OBJ_NODE* walkPrev(MD_OBJ_LINK* pLink, MD_OBJ_NODE* n)
{
    MD_OBJ_NODE* prev = nullptr;
    for (MD_OBJ_NODE* cur = pLink->pHead; cur; prev = cur, cur = cur->pNext)
        if (cur == n)
            return prev;
    return nullptr;
}

// prev must be n's predecessor, or null when n is the head, because a singly linked list has no
// other way to reattach. n's own links are cleared so a removed node carries no old neighbours.
void unlink(MD_OBJ_LINK* pLink, MD_OBJ_NODE* n, MD_OBJ_NODE* prev)
{
    if (prev)
        prev->pNext = n->pNext;
    else
        pLink->pHead = n->pNext;
    // Removing the tail makes prev the new tail; with prev null the list is now empty.
    if (pLink->pTail == n)
        pLink->pTail = prev;
    if (pLink->bDoubly && n->pNext)
        n->pNext->pPrev = prev;
    n->pNext = nullptr;
    if (pLink->bDoubly)
        n->pPrev = nullptr;
    --pLink->nCount;
}
}  // namespace

int mfcObjLink_init(MD_OBJ_LINK* pLink, uint32_t bDoubly)
{
    if (!pLink) {
        MFC_REPORT("Handle of ObjLink is NULL", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    pLink->bDoubly = bDoubly ? 1 : 0;
    pLink->pHead = pLink->pTail = nullptr;
    pLink->nCount = 0;
    pLink->pPool = nullptr;
    return 1;
}

// next is read before the node goes back to its pool, because the pool may free a heap node at
// once. Without a pool the nodes are only dropped from the list.
int mfcObjLink_term(MD_OBJ_LINK* pLink)
{
    if (!checkLink(pLink))
        return 0;
    MD_OBJ_NODE* n = pLink->pHead;
    while (n) {
        MD_OBJ_NODE* next = n->pNext;
        if (pLink->pPool)
            mfcObjPool_free(pLink->pPool, n);
        n = next;
    }
    pLink->pHead = pLink->pTail = nullptr;
    pLink->nCount = 0;
    return 1;
}

// Same as term; the list stays usable afterwards because its doubly flag and pool are kept.
int mfcObjLink_removeAll(MD_OBJ_LINK* pLink)
{
    return mfcObjLink_term(pLink);
}

int mfcObjLink_setPool(MD_OBJ_LINK* pLink, MD_OBJ_POOL* pPool)
{
    if (!checkLink(pLink))
        return 0;
    pLink->pPool = pPool;
    return 1;
}

int mfcObjLink_addHead(MD_OBJ_LINK* pLink, void* pObj)
{
    if (!checkLink(pLink))
        return 0;
    if (!pObj) {
        MFC_REPORT("Could not add NULL object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    linkHead(pLink, node(pObj));
    return 1;
}

int mfcObjLink_addTail(MD_OBJ_LINK* pLink, void* pObj)
{
    if (!checkLink(pLink))
        return 0;
    if (!pObj) {
        MFC_REPORT("Could not add NULL object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    linkTail(pLink, node(pObj));
    return 1;
}

// A null pBase appends at the tail, and the head goes through linkHead because linkAfter needs a
// predecessor. Example: with list A, B, C and pBase C, prev is B, so pObj lands between B and C.
int mfcObjLink_insertBefore(MD_OBJ_LINK* pLink, void* pObj, void* pBase)
{
    if (!checkLink(pLink))
        return 0;
    if (!pObj) {
        MFC_REPORT("Could not insert NULL object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    if (!pBase) {
        linkTail(pLink, node(pObj));
        return 1;
    }
    if (pBase == pLink->pHead) {
        linkHead(pLink, node(pObj));
        return 1;
    }
    if (findIndex(pLink, node(pBase)) < 0) {
        MFC_REPORT("Could not find pBase Object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    MD_OBJ_NODE* prev = pLink->bDoubly ? node(pBase)->pPrev : walkPrev(pLink, node(pBase));
    linkAfter(pLink, node(pObj), prev);
    return 1;
}

// Mirrors insertBefore: a null pBase puts pObj at the head, and inserting after the tail goes
// through linkTail so that pTail moves.
int mfcObjLink_insertAfter(MD_OBJ_LINK* pLink, void* pObj, void* pBase)
{
    if (!checkLink(pLink))
        return 0;
    if (!pObj) {
        MFC_REPORT("Could not insert NULL object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    if (!pBase) {
        linkHead(pLink, node(pObj));
        return 1;
    }
    if (pBase == pLink->pTail) {
        linkTail(pLink, node(pObj));
        return 1;
    }
    if (findIndex(pLink, node(pBase)) < 0) {
        MFC_REPORT("Could not find pBase Object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    linkAfter(pLink, node(pObj), node(pBase));
    return 1;
}

void* mfcObjLink_removeHead(MD_OBJ_LINK* pLink)
{
    if (!checkLink(pLink))
        return nullptr;
    MD_OBJ_NODE* n = pLink->pHead;
    // An empty list returns null with the error cleared, which tells it apart from a bad list.
    if (!n) {
        MFC_CLEAR_ERROR();
        return nullptr;
    }
    unlink(pLink, n, nullptr);
    return n;
}

void* mfcObjLink_removeTail(MD_OBJ_LINK* pLink)
{
    if (!checkLink(pLink))
        return nullptr;
    MD_OBJ_NODE* n = pLink->pTail;
    if (!n) {
        MFC_CLEAR_ERROR();
        return nullptr;
    }
    // A singly linked list walks from the head to find the node before the tail, so this costs a
    // full pass.
    unlink(pLink, n, pLink->bDoubly ? n->pPrev : walkPrev(pLink, n));
    return n;
}

// Always walks from the head, even in a doubly linked list, so prev is found together with the
// match. Returns 0 without a report when pObj is not a member.
int mfcObjLink_remove(MD_OBJ_LINK* pLink, void* pObj)
{
    if (!checkLink(pLink))
        return 0;
    if (!pObj) {
        MFC_REPORT("Could not remove NULL Object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    MD_OBJ_NODE* prev = nullptr;
    for (MD_OBJ_NODE* cur = pLink->pHead; cur; prev = cur, cur = cur->pNext) {
        if (cur == pObj) {
            unlink(pLink, cur, prev);
            return 1;
        }
    }
    return 0;
}

int32_t mfcObjLink_indexOf(MD_OBJ_LINK* pLink, void* pObj)
{
    if (!checkLink(pLink))
        return -1;
    if (!pObj) {
        MFC_REPORT("Could not find NULL Object", MD_ERR_INVALID_PARAM);
        return -1;
    }
    // -1 means either a bad argument, which is reported, or a non-member, which clears the error.
    int32_t index = findIndex(pLink, node(pObj));
    if (index < 0)
        MFC_CLEAR_ERROR();
    return index;
}

void* mfcObjLink_next(MD_OBJ_LINK* pLink, void* pObj)
{
    if (!checkLink(pLink))
        return nullptr;
    MFC_CLEAR_ERROR();
    // A null pObj starts iteration at the head and the last member yields null, so a loop from
    // null back to null visits every member.
    return pObj ? node(pObj)->pNext : pLink->pHead;
}

// A null pObj starts backward iteration at the tail. In a singly linked list each step back walks
// from the head.
void* mfcObjLink_prev(MD_OBJ_LINK* pLink, void* pObj)
{
    if (!checkLink(pLink))
        return nullptr;
    if (!pObj) {
        MFC_CLEAR_ERROR();
        return pLink->pTail;
    }
    if (pLink->bDoubly) {
        MFC_CLEAR_ERROR();
        return node(pObj)->pPrev;
    }
    MD_OBJ_NODE* prev = nullptr;
    for (MD_OBJ_NODE* cur = pLink->pHead; cur; prev = cur, cur = cur->pNext) {
        if (cur == pObj) {
            MFC_CLEAR_ERROR();
            return prev;
        }
    }
    MFC_REPORT("pObj is not member of pObjLink", MD_ERR_INVALID_PARAM);
    return nullptr;
}

// Walks nIndex steps from the head. Example: with three members, index 2 is the tail and index 3
// yields null.
void* mfcObjLink_getAt(MD_OBJ_LINK* pLink, int32_t nIndex)
{
    if (!checkLink(pLink))
        return nullptr;
    if (nIndex < 0 || nIndex > pLink->nCount) {
        MFC_REPORT("nIndex is out of range", MD_ERR_OUT_OF_RANGE);
        return nullptr;
    }
    MD_OBJ_NODE* n = pLink->pHead;
    for (int32_t i = 0; i < nIndex && n; ++i)
        n = n->pNext;
    return n;
}

int32_t mfcObjLink_count(MD_OBJ_LINK* pLink)
{
    if (!checkLink(pLink))
        return -1;
    return pLink->nCount;
}
