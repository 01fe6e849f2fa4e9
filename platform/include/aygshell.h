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
