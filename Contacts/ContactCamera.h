// The camera screen for a contact's picture: the photo taken is stored as the contact's picture,
// and only once it is stored is the photo file removed.
#pragma once

#include <windows.h>

// Runs the camera over `owner` titled with the contact's FileAs. S_OK: the photo is the contact's
// picture (and its file is gone); S_FALSE: cancelled; E_ABORT: no contact or no title (a beep,
// no camera); E_FAIL: the photo could not be stored and stays as `keptFile` (MAX_PATH, may be
// null).
HRESULT CaptureContactPicture(HWND owner, LONG oid, WCHAR* keptFile);
