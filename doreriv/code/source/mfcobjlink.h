#pragma once

// Intrusive object lists over pooled records (singly or doubly linked). A node
// begins with MD_OBJ_NODE; removing never frees a node.

#include "doreriv/code/source/mfcobjpool.h"

#include <cstdint>

struct MD_OBJ_LINK {
    uint32_t bDoubly;  // 0 singly, 1 doubly linked
    MD_OBJ_NODE* pHead;
    MD_OBJ_NODE* pTail;
    int32_t nCount;
    MD_OBJ_POOL* pPool;  // the pool nodes return to when the list is emptied
};

int mfcObjLink_init(MD_OBJ_LINK* pLink, uint32_t bDoubly);
int mfcObjLink_term(MD_OBJ_LINK* pLink);
int mfcObjLink_setPool(MD_OBJ_LINK* pLink, MD_OBJ_POOL* pPool);
int mfcObjLink_addHead(MD_OBJ_LINK* pLink, void* pObj);
int mfcObjLink_addTail(MD_OBJ_LINK* pLink, void* pObj);
int mfcObjLink_insertBefore(MD_OBJ_LINK* pLink, void* pObj, void* pBase);
int mfcObjLink_insertAfter(MD_OBJ_LINK* pLink, void* pObj, void* pBase);
void* mfcObjLink_removeHead(MD_OBJ_LINK* pLink);
void* mfcObjLink_removeTail(MD_OBJ_LINK* pLink);
int mfcObjLink_remove(MD_OBJ_LINK* pLink, void* pObj);
int mfcObjLink_removeAll(MD_OBJ_LINK* pLink);
int32_t mfcObjLink_indexOf(MD_OBJ_LINK* pLink, void* pObj);
void* mfcObjLink_next(MD_OBJ_LINK* pLink, void* pObj);
void* mfcObjLink_prev(MD_OBJ_LINK* pLink, void* pObj);
void* mfcObjLink_getAt(MD_OBJ_LINK* pLink, int32_t nIndex);
int32_t mfcObjLink_count(MD_OBJ_LINK* pLink);
