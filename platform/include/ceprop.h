// Property values of database records and contact items, shared by the database-volume
// calls (windbase.h) and the contacts object model (pimstore.h).
#pragma once

#include "windef.h"

#define CEVT_I2 2
#define CEVT_UI2 18
#define CEVT_I4 3
#define CEVT_UI4 19
#define CEVT_FILETIME 64
#define CEVT_LPWSTR 31
#define CEVT_BLOB 65
#define CEVT_BOOL 11
#define CEVT_R8 5
#define CEVT_STREAM 100
#define CEVT_RECID 102
#define CEVT_AUTO_I4 103
#define CEVT_AUTO_I8 104

#define TypeFromPropID(propid) LOWORD(propid)
#define PROPIDFromType(type, id) ((CEPROPID)(((DWORD)(id) << 16) | (WORD)(type)))

// wFlags of a value: the property does not exist on the record (reading), or is to be removed
// (writing).
#define CEDB_PROPNOTFOUND 0x0100
#define CEDB_PROPDELETE 0x0200
// Read flag: the callee may allocate (or grow) the value buffer.
#define CEDB_ALLOWREALLOC 0x00000001

typedef struct _CEBLOB {
    DWORD dwCount;
    LPBYTE lpb;
} CEBLOB;

typedef union _CEVALUNION {
    short iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    FILETIME filetime;
    LPWSTR lpwstr;
    CEBLOB blob;
    BOOL boolVal;
    double dblVal;
} CEVALUNION;

typedef struct _CEPROPVAL {
    CEPROPID propid;
    WORD wLenData;
    WORD wFlags;
    CEVALUNION val;
} CEPROPVAL, *PCEPROPVAL;
