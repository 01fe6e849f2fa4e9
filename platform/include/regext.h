// State and Notifications Broker: registry reads and writes, and window messages when a
// registry value changes (in any process of the device).
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winreg.h"

DECLARE_HANDLE(HREGNOTIFY);

typedef enum tagREG_COMPARISONTYPE {
    REG_CT_ANYCHANGE,
    REG_CT_EQUAL,
    REG_CT_NOT_EQUAL,
    REG_CT_GREATER,
    REG_CT_GREATER_OR_EQUAL,
    REG_CT_LESS,
    REG_CT_LESS_OR_EQUAL,
    REG_CT_CONTAINS,
    REG_CT_STARTS_WITH,
    REG_CT_ENDS_WITH
} REG_COMPARISONTYPE;

// When to post. REG_CT_ANYCHANGE: a change of the bits in dwMask (a DWORD value; a missing
// value counts as 0; mask 0 means every bit); for other types any change of the bytes.
// REG_CT_EQUAL / REG_CT_NOT_EQUAL: a change to a value equal / not equal to TargetValue.
// TargetValue is a text (psz, copied at registration) when the value is a text, or when it is
// missing, dwMask is 0 and psz is set; otherwise (and always when psz, read as a pointer, is
// below 0x10000: a number was set) a DWORD compared under dwMask. The other
// comparison types are not supported (E_NOTIMPL).
typedef struct tagNOTIFICATIONCONDITION {
    REG_COMPARISONTYPE ctComparisonType;
    DWORD dwMask;
    union {
        LPCWSTR psz;
        DWORD dw;
    } TargetValue;
} NOTIFICATIONCONDITION;

// Posts msg to hWnd whenever the value changes and the condition (none: every change) holds:
// wParam is the new value when it is a DWORD (else 0), lParam is dwUserData. Nothing is posted
// at registration. The registration ends with RegistryCloseNotification, or when its window
// or its process is gone.
HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd, UINT msg, DWORD dwUserData,
                             NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify);

// S_OK with the value, or a failure (missing value, wrong type, text that does not fit with
// its terminator in cchData characters); outputs are untouched on failure.
HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData);
HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData);
// Writes a REG_DWORD value, creating the key when needed.
HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData);
