#pragma once

// Object pools: fixed-size records from a static array that overflow to the
// system heap.
//
// Every pooled object begins with one pointer-wide word. While the object is
// in use it holds the pool tag (1 = taken from the array, 2 = taken from the
// heap); while it is free it links to the next free object.

#include <cstddef>
#include <cstdint>

constexpr uintptr_t kPoolTagArray = 1;
constexpr uintptr_t kPoolTagHeap = 2;

// The common head of every pooled record and list node: the pool tag, the next
// node and, in doubly linked lists only, the previous node.
struct MD_OBJ_NODE {
    uintptr_t nTag;
    MD_OBJ_NODE* pNext;
    MD_OBJ_NODE* pPrev;
};

struct MD_OBJ_POOL {
    uint32_t bOwnsMemory;  // 1 when the pool allocated its array itself
    void* pMemory;         // the array of objects
    uint32_t nObjSize;     // bytes per object
    uint32_t nObjCount;    // objects in the array
    void* pFree;           // first free object
};

// memory null and count 0: every object comes from the heap.
int mfcObjPool_init(MD_OBJ_POOL* pPool, void* pMemory, uint32_t nObjSize, uint32_t nObjCount);
int mfcObjPool_term(MD_OBJ_POOL* pPool);
void* mfcObjPool_alloc(MD_OBJ_POOL* pPool);
int mfcObjPool_free(MD_OBJ_POOL* pPool, void* pObj);
