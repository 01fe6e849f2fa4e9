// The state messages of Contacts: system state values bound to window messages of the main
// window through the broker, the process-wide table of their handles, and two state helpers.
#pragma once

#include <windows.h>

#include <regext.h>

// Messages from 1524 (WM_USER + 500); only 1524, 1526, 1527 and 1531 are registered.
#define UWM_STATE_TIME 1524
#define UWM_STATE_DATE 1525
#define UWM_STATE_MISSEDCALLS 1526
#define UWM_STATE_UNREADSMS 1527
#define UWM_STATE_UNREADVOICEMAIL 1528
#define UWM_STATE_UNREADEMAIL 1529
#define UWM_STATE_PHONESTATUS_UNUSED 1530
#define UWM_STATE_PHONESTATUS 1531

#define CONTACTS_STATE_SLOTS 20

// All slots free, count 0.
void InitStateNotifications();
// Binds the value to `message` of `window` in the next free slot (every change notifies).
// 1; 0 when all 20 slots are used or the broker refused, in which case the slot stays free.
int AddStateNotification(HWND window, HKEY root, const WCHAR* key, const WCHAR* value, UINT message);
// AddStateNotification for a message of the table; 1 without registering for any other message.
int RegisterStateMessage(HWND window, UINT message);
// Closes every registration; the count becomes 0.
void CloseStateNotifications();
// Slots in use; for tests.
UINT StateNotificationCount();

// Sets HKCU "System\State\Phone" "Missed Call Count" to 0: 1 when written, else 0.
int ResetMissedCallCount();
// HKCU "System\State\Messages\SMS\Unread" "Count", or 0 when it cannot be read.
DWORD GetUnreadSmsCount();
