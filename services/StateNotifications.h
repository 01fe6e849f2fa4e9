// Dialcore's state notifications and the readers of the phone's state values.
#pragma once

#include <windows.h>

#include <regext.h>

// Messages of Dialcore's state notifications (1524 is WM_USER + 500); 1534 and 1535 are unused.
#define UWM_STATE_INCOMINGCALL 1524
#define UWM_STATE_INCOMINGNAME 1525
#define UWM_STATE_BLOCKLIST 1526
#define UWM_STATE_RINGTONERULES 1527
#define UWM_STATE_CALLRULES 1528
#define UWM_STATE_CALLING 1529
#define UWM_STATE_TALKING 1530
#define UWM_STATE_BATTERY 1531
#define UWM_STATE_SIGNAL 1532
#define UWM_STATE_OPERATOR 1533
#define UWM_STATE_RINGVOLUME 1536
#define UWM_STATE_RINGSOUND 1537
#define UWM_STATE_CLOCK 1538
#define UWM_STATE_INCOMINGOID 1539
#define UWM_STATE_CALLEROID 1540
#define UWM_STATE_GENERALOPTIONS 1541

#define STATE_NOTIFICATION_SLOTS 20
#define STATE_NOTIFICATION_COUNT 16

// Closes the handles of the process-wide table, then binds the sixteen values to messages of
// hwnd (slots 0 to 15 in table order; a failed registration leaves its slot null).
void RegisterStateNotifications(HWND hwnd);
// The handle in one slot of the table (null when free or failed); for tests.
HREGNOTIFY StateNotificationHandle(int slot);

// Readers of HKLM "System\State\Phone": whether the read succeeded. Text readers leave
// the buffer as the broker left it on failure; the OID readers do not touch the output then.
bool GetIncomingCallerNumber(WCHAR* buffer, UINT chars);
bool GetIncomingCallerName(WCHAR* buffer, UINT chars);
bool GetIncomingCallerOid(DWORD* oid);
bool GetCallerNumber(WCHAR* buffer, UINT chars);
bool GetCallerName(WCHAR* buffer, UINT chars);
bool GetCallerOid(DWORD* oid);
bool GetSignalStrength(DWORD* strength);
bool GetOperatorName(WCHAR* buffer, UINT chars);
// The number-type code of the last incoming caller's number, as the phone program stores it.
bool GetLastCallerPropName(WCHAR* buffer, UINT chars);
bool GetActiveCallCount(DWORD* count);
// Whether HKCU "System\State\Appointments\Current" "Busy Status" was read and is non-zero.
bool IsCalendarBusy();
