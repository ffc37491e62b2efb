#pragma once

// Typed record databases (the database manager) and record sets over them.
//
// A database is a file of fixed-length records with a field table, made and
// read by the database device (device/mddbfile.h). Callers get framework
// handles; every handle open on the same name sees the changes of the others
// as "modified", and their record sets as out of date. Records are changed
// through record sets inside a transaction that the record set holds; the
// manager itself only appends.

#include "doreriv/code/device/mddbfile.h"
#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

// Field type codes: element size and ordering.
enum : int32_t {
    kDbTypeU8 = 1,
    kDbTypeU16 = 2,
    kDbTypeU32 = 3,
    kDbTypeS8 = 4,
    kDbTypeS16 = 5,
    kDbTypeS32 = 6,
    kDbTypeChar8 = 7,   // ordered as unsigned bytes
    kDbTypeChar16 = 8,  // ordered as unsigned 16-bit
};

// One field descriptor of mfcDb_create; an array ends with type code 0.
struct MD_DB_FIELD_DESC {
    int32_t nType;
    int32_t nCount;
    const MD_WCHAR* pcszName;
};

// Sort key of a record set: a field and its direction (non-zero ascending).
struct MD_DB_SORT_KEY {
    int32_t nFieldIndex;
    int32_t bAscending;
};

void mfcDb_init();
void mfcDb_term();
// Per-process database manager (made on first use, closed with the process).
void* mfcDb_createContext();
void mfcDb_destroyContext(void* pContext);

MD_HANDLE mfcDb_create(const MD_WCHAR* pcszDBName, const MD_DB_FIELD_DESC* pFields);
MD_HANDLE mfcDb_open(const MD_WCHAR* pcszDBName);
int mfcDb_close(MD_HANDLE hDB);
int mfcDb_exists(const MD_WCHAR* pcszDBName);
int mfcDb_remove(const MD_WCHAR* pcszDBName);
int mfcDb_isModified(MD_HANDLE hDB);
int mfcDb_sync(MD_HANDLE hDB);
// nSize rounded up to 4 must equal the record length; only nSize bytes of
// pData are read (the rest of the record is zero).
int mfcDb_addRecord(MD_HANDLE hDB, const void* pData, int32_t nSize);
const MD_WCHAR* mfcDb_getName(MD_HANDLE hDB);
int32_t mfcDb_getFieldCount(MD_HANDLE hDB);
const MD_DB_FIELD* mfcDb_getField(MD_HANDLE hDB, int32_t nFieldIndex);
int32_t mfcDb_getRecordCount(MD_HANDLE hDB);
int32_t mfcDb_getRecordLength(MD_HANDLE hDB);
int mfcDb_getCreationTime(MD_HANDLE hDB, MD_DATETIME* rTime);

void mfcRecSet_init();
void mfcRecSet_term();

// Sort key record of a record set (field index -1: the record identifier).
struct MD_DB_SORT_KEY_INFO {
    int32_t nFieldIndex;
    int32_t bAscending;
    int32_t nType;
    uint32_t nOffset;
    uint32_t nCount;
};

MD_HANDLE mfcRecSet_create(MD_HANDLE hDB, const MD_DB_SORT_KEY* pDBSortKey);
int mfcRecSet_reselect(MD_HANDLE hRecSet, const MD_DB_SORT_KEY* pDBSortKey);
int mfcRecSet_destroy(MD_HANDLE hRecSet);
int mfcRecSet_isTransactionFree(MD_HANDLE hRecSet);
int mfcRecSet_beginTransaction(MD_HANDLE hRecSet);
int mfcRecSet_commit(MD_HANDLE hRecSet);
int mfcRecSet_rollback(MD_HANDLE hRecSet);
int mfcRecSet_isOutOfDate(MD_HANDLE hRecSet);
int mfcRecSet_sync(MD_HANDLE hRecSet);
int32_t mfcRecSet_getCount(MD_HANDLE hRecSet);
const MD_DB_SORT_KEY_INFO* mfcRecSet_getSortKey(MD_HANDLE hRecSet, int32_t nDepth);
int mfcRecSet_read(MD_HANDLE hRecSet, int32_t nRecIndex, void* pBuf, int32_t nBufSize);
int mfcRecSet_insert(MD_HANDLE hRecSet, const void* pData, int32_t nSize);
int mfcRecSet_update(MD_HANDLE hRecSet, int32_t nRecIndex, const void* pData, int32_t nSize);
int mfcRecSet_remove(MD_HANDLE hRecSet, int32_t nRecIndex);
int mfcRecSet_removeAll(MD_HANDLE hRecSet);

MD_HANDLE mfcFieldData_create(MD_HANDLE hRecSet, int32_t nFieldIndex, int32_t nFieldNum);
int mfcFieldData_refresh(MD_HANDLE hFieldData);
int mfcFieldData_destroy(MD_HANDLE hFieldData);
const void* mfcFieldData_getBuffer(MD_HANDLE hFieldData);
