// Phone library: placing a call through the phone program, and reading the call log.
//
// Layer notes:
// - PHONEMAKECALLINFO and CALLLOGENTRY have their natural 64-bit size here; the calls check
//   cbSize == sizeof(...).
// - PhoneMakeCall hands the call to the phone program (started when it does not run) and
//   answers once the call is being dialled: "Caller ..." values written, "Status" 0x20000 set.
// - The call log is read newest first (start time descending, then the later record first).
//   It is the same store that the database-volume calls see as "clog.db" on "\pim.vol".
#pragma once

#include "windef.h"
#include "winerror.h"

// ---- Placing a call --------------------------------------------------------------------------

#define PMCF_DEFAULT 0x00000001
#define PMCF_PROMPTBEFORECALLING 0x00000002

typedef struct tagPHONEMAKECALLINFO {
    DWORD cbSize;
    DWORD dwFlags;          // 0 or PMCF_DEFAULT; asking for a prompt is not supported
    PCWSTR pszDestAddress;  // the number to dial
    PCWSTR pszAppName;      // unused
    PCWSTR pszCalledParty;  // name shown while dialling; null: the phone looks it up
    PCWSTR pszComment;      // unused
} PHONEMAKECALLINFO, *PPHONEMAKECALLINFO;

// 0 on success, else a Win32 error code: ERROR_INVALID_PARAMETER for a bad structure or
// number, ERROR_NOT_SUPPORTED for flags other than PMCF_DEFAULT, ERROR_OPERATION_ABORTED when
// the phone refuses the call (one is already being dialled, or two calls are active),
// ERROR_SERVICE_NOT_ACTIVE when the phone program cannot be reached.
LONG PhoneMakeCall(PHONEMAKECALLINFO* ppmci);

// ---- Call log --------------------------------------------------------------------------------

typedef enum {
    IOM_MISSED = 0,
    IOM_INCOMING = 1,
    IOM_OUTGOING = 2,
} IOM;

typedef enum {
    CALLERIDTYPE_UNAVAILABLE = 0,
    CALLERIDTYPE_BLOCKED = 1,
    CALLERIDTYPE_AVAILABLE = 2,
} CALLERIDTYPE;

typedef enum {
    CALLLOGSEEK_BEGINNING = 2,
    CALLLOGSEEK_END = 4,
} CALLLOGSEEK;

typedef struct {
    DWORD cbSize;
    FILETIME ftStartTime;  // UTC
    FILETIME ftEndTime;    // UTC
    IOM iom;
    DWORD fOutgoing : 1;
    DWORD fConnected : 1;
    DWORD fEnded : 1;  // ended normally, by this phone's user or the other party (not lost by the network)
    DWORD fRoam : 1;
    CALLERIDTYPE cidt;
    PWSTR pszNumber;    // null when the number was not available
    PWSTR pszName;      // null when the number matched no contact and the network gave no name
    PWSTR pszNameType;  // "m", "w", "h"...: the matched contact number; null when none
    PWSTR pszNote;      // null
} CALLLOGENTRY, *PCALLLOGENTRY;

// Opens the log with the read position at the newest record.
HRESULT PhoneOpenCallLog(HANDLE* ph);
// Reads the record at the read position and moves it on. The strings are LocalAlloc'ed: the
// caller frees each with LocalFree. After the last record: HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS).
// pentry->cbSize must be sizeof(CALLLOGENTRY) (E_INVALIDARG otherwise).
HRESULT PhoneGetCallLogEntry(HANDLE h, PCALLLOGENTRY pentry);
// Moves the read position: CALLLOGSEEK_BEGINNING to record iRecord (0 = newest),
// CALLLOGSEEK_END to iRecord records before the oldest. *piRecord receives the 0-based index
// of the new position. On an empty log the answer is E_FAIL and *piRecord is 0xFFFFFFFF, so
// that index + 1 still counts the records.
HRESULT PhoneSeekCallLog(HANDLE h, CALLLOGSEEK seek, DWORD iRecord, LPDWORD piRecord);
HRESULT PhoneCloseCallLog(HANDLE h);
