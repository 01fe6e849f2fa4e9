// Database-volume calls over the device's pim.vol: the call-log database "clog.db".
//
// Layer notes:
// - "\pim.vol" is the only volume and "clog.db" the only database; both are the call log that
//   the phone library reads (phone.h), so a record deleted here is gone there too.
// - The database's order is the call log's: newest call first. Each record has these
//   properties, in this order:
//     0 number (CEVT_LPWSTR)      1 start time, UTC (CEVT_FILETIME)   2 end time (CEVT_FILETIME)
//     3 iom (CEVT_UI4)            4 flags (CEVT_UI4; bit 0 outgoing, 1 connected, 2 ended, 3 roam)
//     5 caller-id type (CEVT_UI4) 6 name (CEVT_LPWSTR)                7 name type (CEVT_LPWSTR)
//     8 note (CEVT_LPWSTR)        9 object id of the contact the call was matched to, 0 when
//                                   none (CEVT_UI4)
//   A string the record does not have is reported with CEDB_PROPNOTFOUND in wFlags.
// - Sessions, sort orders, notifications and volume options are not supported: those
//   arguments must be null.
#pragma once

#include "windef.h"
#include "winerror.h"

#include "ceprop.h"

typedef struct _CEGUID {
    DWORD Data1;
    DWORD Data2;
    DWORD Data3;
    DWORD Data4;
} CEGUID, *PCEGUID;

#define CREATE_INVALIDGUID(pguid) ((pguid)->Data1 = (pguid)->Data2 = (pguid)->Data3 = (pguid)->Data4 = 0xFFFFFFFF)
#define CHECK_INVALIDGUID(pguid)                                                                     \
    ((pguid)->Data1 == 0xFFFFFFFF && (pguid)->Data2 == 0xFFFFFFFF && (pguid)->Data3 == 0xFFFFFFFF && \
     (pguid)->Data4 == 0xFFFFFFFF)

typedef CEOID* PCEOID;

#define CEDB_MAXDBASENAMELEN 32

// Open flags.
#define CEDB_AUTOINCREMENT 0x00000001

// Seek types of CeSeekDatabaseEx.
#define CEDB_SEEK_CEOID 0x00000001
#define CEDB_SEEK_BEGINNING 0x00000002
#define CEDB_SEEK_END 0x00000004
#define CEDB_SEEK_CURRENT 0x00000008

// Object types of CEOIDINFOEX.
#define OBJTYPE_INVALID 0
#define OBJTYPE_FILE 1
#define OBJTYPE_DIRECTORY 2
#define OBJTYPE_DATABASE 3
#define OBJTYPE_RECORD 4

typedef struct _CEDBASEINFOEX {
    WORD wVersion;
    WORD wNumSortOrder;
    DWORD dwFlags;
    WCHAR szDbaseName[CEDB_MAXDBASENAMELEN];
    DWORD dwDbaseType;
    DWORD dwNumRecords;
    DWORD dwSize;  // bytes of the records' data
    FILETIME ftLastModified;
} CEDBASEINFOEX;

typedef struct _CEOIDINFOEX {
    WORD wVersion;  // 2
    WORD wObjType;
    union {
        CEDBASEINFOEX infDatabase;
    };
} CEOIDINFOEX;

struct _CEVOLUMEOPTIONS;
struct _SORTORDERSPECEX;
struct _CENOTIFYREQUEST;
typedef struct _CEVOLUMEOPTIONS CEVOLUMEOPTIONS;
typedef struct _SORTORDERSPECEX SORTORDERSPECEX;
typedef struct _CENOTIFYREQUEST CENOTIFYREQUEST;

// Mounts "\pim.vol" (OPEN_EXISTING or OPEN_ALWAYS) and gives its GUID.
BOOL CeMountDBVolEx(PCEGUID pguid, LPWSTR lpszVol, CEVOLUMEOPTIONS* pOptions, DWORD dwFlags);
BOOL CeUnmountDBVol(PCEGUID pguid);
BOOL CeFlushDBVol(PCEGUID pguid);

// Opens "clog.db" by name (*poid 0) or by its object id; *poid receives the database's id.
// INVALID_HANDLE_VALUE on failure. The handle is closed with CloseHandle.
HANDLE CeOpenDatabaseInSession(HANDLE hSession, PCEGUID pguid, PCEOID poid, LPWSTR lpszName, SORTORDERSPECEX* pSort,
                               DWORD dwFlags, CENOTIFYREQUEST* pRequest);

// Information on the database (OBJTYPE_DATABASE with its record count); wVersion must be 2.
BOOL CeOidGetInfoEx2(PCEGUID pguid, CEOID oid, CEOIDINFOEX* oidInfo);

// Moves the position: CEDB_SEEK_BEGINNING to record dwValue (0 the first), CEDB_SEEK_CURRENT
// dwValue records on from the current one, CEDB_SEEK_END dwValue records before the last,
// CEDB_SEEK_CEOID to the record with object id dwValue. Answers the object id of the record at
// the new position, 0 when there is none. lpdwIndex, when given, receives its index.
CEOID CeSeekDatabaseEx(HANDLE hDatabase, DWORD dwSeekType, DWORD dwValue, WORD wNumVals, LPDWORD lpdwIndex);

// Reads every property (rgPropID must be null) of the record at the position and moves the
// position to the next record. The CEPROPVAL array and its strings are one block at *lplpBuffer
// of *lpcbBuffer bytes; with CEDB_ALLOWREALLOC it is allocated or grown with LocalAlloc/LocalReAlloc
// (free it with LocalFree), else a block too small fails with ERROR_INSUFFICIENT_BUFFER.
// Answers the record's object id, 0 on failure (ERROR_NO_MORE_ITEMS past the last record).
CEOID CeReadRecordPropsEx(HANDLE hDbase, DWORD dwFlags, LPWORD lpcPropID, CEPROPID* rgPropID, LPBYTE* lplpBuffer,
                          LPDWORD lpcbBuffer, HANDLE hHeap);

// Deletes a record; when it was the one at the position, the position moves to the next.
BOOL CeDeleteRecord(HANDLE hDatabase, CEOID oidRecord);
