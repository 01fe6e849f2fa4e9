// Shell: starting a program by its file with parameters.
#pragma once

#include "windef.h"

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

// hInstApp after a failure.
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// The layer's own size: cbSize must be sizeof(SHELLEXECUTEINFO).
typedef struct _SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFO, *LPSHELLEXECUTEINFO;

// Starts the device program that lpFile names (found only among the device's programs) with
// lpParameters as its command line, never through a command interpreter. Only the verb "open"
// (or none) is known; a file that is no program fails with hInstApp SE_ERR_NOASSOC. With
// SEE_MASK_NOCLOSEPROCESS, hProcess receives the process (to be closed by the caller).
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);
