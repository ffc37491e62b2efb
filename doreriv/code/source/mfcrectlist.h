#pragma once

// Rectangle lists: sets of integer rectangles (all edges inclusive) kept free
// of overlap, with union, subtraction and intersection. New nodes are linked
// at the head, so a list is newest first.

#include <cstdint>

struct MD_RECT {
    int32_t nLeft;
    int32_t nTop;
    int32_t nRight;
    int32_t nBottom;
};

struct MD_RECT_NODE;
struct MD_RECT_LIST;
typedef MD_RECT_LIST* MD_HRECTLIST;

void mfcRectList_init();
void mfcRectList_term();
MD_HRECTLIST mfcRectList_create(const MD_RECT* pRect);
int mfcRectList_destroy(MD_HRECTLIST hRL);
int mfcRectList_empty(MD_HRECTLIST hRL);
int mfcRectList_copy(MD_HRECTLIST hRL, MD_HRECTLIST hCpyRL);
int mfcRectList_unite(MD_HRECTLIST hRL, MD_HRECTLIST hUniRL);
int mfcRectList_subtract(MD_HRECTLIST hRL, MD_HRECTLIST hSubRL);
int mfcRectList_intersect(MD_HRECTLIST hRL, MD_HRECTLIST hIntRL);
int mfcRectList_addRect(MD_HRECTLIST hRL, const MD_RECT* pRect);
int mfcRectList_includeRect(MD_HRECTLIST hRL, const MD_RECT* pRect);
int mfcRectList_subtractRect(MD_HRECTLIST hRL, const MD_RECT* pRect);
int mfcRectList_clipRect(MD_HRECTLIST hRL, const MD_RECT* pRect);
// The index-th rectangle from the head, or null.
const MD_RECT* mfcRectList_getAt(MD_HRECTLIST hRL, int32_t nIndex);
