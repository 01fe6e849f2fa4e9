// Messaging library: start-up, logon and the library's memory blocks.
#pragma once

#include "mapidefs.h"

#define MAPI_LOGON_UI 0x00000001
#define MAPI_NEW_SESSION 0x00000002
#define MAPI_EXTENDED 0x00000020
#define MAPI_NO_MAIL 0x00008000

// Counted per process: every MAPIInitialize is matched by a MAPIUninitialize.
HRESULT MAPIInitialize(LPVOID lpMapiInit);
void MAPIUninitialize();
// A session on the device's message stores (no profiles: the name and password are ignored).
// MAPI_E_NOT_INITIALIZED before MAPIInitialize; MAPI_E_CORRUPT_STORE when the store file is
// damaged (it is left as it is).
HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPTSTR lpszProfileName, LPTSTR lpszPassword, FLAGS flFlags,
                    LPMAPISESSION* lppSession);

// A block of the library's memory; blocks made by MAPIAllocateMore are freed with the block
// they were linked to.
SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer);
SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);
ULONG MAPIFreeBuffer(LPVOID lpBuffer);
