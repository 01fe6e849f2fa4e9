// Shell extras of the phone: full-screen state of a window.
#pragma once

#include "windef.h"

#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020

// The device has no task bar: the state asked for is recorded per window (see plat/server.h).
BOOL SHFullScreen(HWND hwnd, DWORD state);

// ---- Camera ----

typedef enum {
    CAMERACAPTURE_MODE_STILL = 0,
    CAMERACAPTURE_MODE_VIDEOONLY = 1,
    CAMERACAPTURE_MODE_VIDEOWITHAUDIO = 2,
} CAMERACAPTURE_MODE;

typedef enum {
    CAMERACAPTURE_STILLQUALITY_DEFAULT = 0,
    CAMERACAPTURE_STILLQUALITY_LOW = 1,
    CAMERACAPTURE_STILLQUALITY_NORMAL = 2,
    CAMERACAPTURE_STILLQUALITY_HIGH = 3,
} CAMERACAPTURE_STILLQUALITY;

typedef enum {
    CAMERACAPTURE_VIDEOTYPE_ALL = 0xFFFF,
    CAMERACAPTURE_VIDEOTYPE_STANDARD = 1,
    CAMERACAPTURE_VIDEOTYPE_MESSAGING = 2,
} CAMERACAPTURE_VIDEOTYPES;

// The layer's own size: cbSize must be sizeof(SHCAMERACAPTURE).
typedef struct tagSHCAMERACAPTURE {
    DWORD cbSize;
    HWND hwndOwner;
    WCHAR szFile[MAX_PATH];
    LPCWSTR pszInitialDir;
    LPCWSTR pszDefaultFileName;
    LPCWSTR pszTitle;
    CAMERACAPTURE_STILLQUALITY StillQuality;
    CAMERACAPTURE_VIDEOTYPES VideoTypes;
    DWORD nResolutionWidth;
    DWORD nResolutionHeight;
    DWORD nVideoTimeLimit;
    CAMERACAPTURE_MODE Mode;
} SHCAMERACAPTURE, *PSHCAMERACAPTURE;

// The camera screen. S_OK with szFile naming the new picture (a PNG file that is the caller's
// own: the camera keeps its own copy in \My Documents\My Pictures, so deleting this one loses
// nothing); S_FALSE when the user cancels (szFile empty); E_INVALIDARG for a wrong structure;
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for video, which this camera does not take. The
// picture is saved into pszInitialDir (default \Temp) as pszDefaultFileName (default the
// camera's own name for it).
HRESULT SHCameraCapture(PSHCAMERACAPTURE pshcc);

// ---- Picture picker ----

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

#define OFN_EXFLAG_DETAILSVIEW 0x00000001
#define OFN_EXFLAG_THUMBNAILVIEW 0x00000002
#define OFN_EXFLAG_FILTERDRM 0x00000004
#define OFN_EXFLAG_HIDEDRMPROTECTED 0x00010000
#define OFN_EXFLAG_HIDEDRMFORWARDLOCKED 0x00020000

// The layer's own size: lStructSize must be sizeof(OPENFILENAMEEX).
typedef struct tagOPENFILENAMEEX {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    DWORD dwSortOrder;
    DWORD ExFlags;
} OPENFILENAMEEX, *LPOPENFILENAMEEX;

// The picture picker: the pictures of lpstrInitialDir (default \My Documents\My Pictures)
// that lpstrFilter's first pattern list admits (default: .jpg, .jpeg, .png, .gif), as
// thumbnails with their names. TRUE with the chosen picture's device path in lpstrFile;
// FALSE with ERROR_CANCELLED when the user cancels (lpstrFile left empty),
// ERROR_INSUFFICIENT_BUFFER when the path does not fit nMaxFile, ERROR_INVALID_PARAMETER for a
// wrong structure.
BOOL GetOpenFileNameEx(LPOPENFILENAMEEX lpofnex);
