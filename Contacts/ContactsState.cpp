/*
 * Binds system state values in the registry to window messages and keeps the handles of those
 * bindings in one fixed table. Slots are filled from the front and given back all together, so
 * g_count is both the number in use and the index of the next free one. A message is looked up in
 * kBindings to find the value it watches.
 */
#include "ContactsState.h"

#include <snapi.h>

namespace {

struct Binding {
    UINT message;
    HKEY root;
    const WCHAR* key;
    const WCHAR* value;
};

const WCHAR kDateTime[] = TEXT("System\\State\\DateTime");
const WCHAR kPhone[] = TEXT("System\\State\\Phone");
const WCHAR kCount[] = TEXT("Count");

const Binding kBindings[] = {
    {UWM_STATE_TIME, HKEY_LOCAL_MACHINE, kDateTime, TEXT("Time")},
    {UWM_STATE_DATE, HKEY_LOCAL_MACHINE, kDateTime, TEXT("Date")},
    {UWM_STATE_MISSEDCALLS, HKEY_CURRENT_USER, kPhone, TEXT("Missed Call Count")},
    {UWM_STATE_UNREADSMS, HKEY_CURRENT_USER, TEXT("System\\State\\Messages\\SMS\\Unread"), kCount},
    {UWM_STATE_UNREADVOICEMAIL, HKEY_CURRENT_USER, TEXT("System\\State\\Messages\\VMail\\Total\\Unread"), kCount},
    {UWM_STATE_UNREADEMAIL, HKEY_CURRENT_USER, TEXT("System\\State\\Messages\\TotalEmail\\Unread"), kCount},
    {UWM_STATE_PHONESTATUS_UNUSED, HKEY_LOCAL_MACHINE, kPhone, TEXT("Status")},
    {UWM_STATE_PHONESTATUS, HKEY_LOCAL_MACHINE, kPhone, TEXT("Status")},
};

HREGNOTIFY g_slots[CONTACTS_STATE_SLOTS];
int g_count = 0;

}  // namespace

void InitStateNotifications()
{
    // Forgets the handles without closing them, so it belongs before the first registration;
    // CloseStateNotifications is the one that ends them.
    for (HREGNOTIFY& h : g_slots) h = nullptr;
    g_count = 0;
}

int AddStateNotification(HWND window, HKEY root, const WCHAR* key, const WCHAR* value, UINT message)
{
    if (g_count >= CONTACTS_STATE_SLOTS) return 0;
    HREGNOTIFY& slot = g_slots[g_count];
    if (slot) RegistryCloseNotification(slot);
    slot = nullptr;
    // The broker's answer goes to a local first, so a refusal leaves the slot null and g_count
    // unchanged, and the next call tries the same slot.
    HREGNOTIFY handle = nullptr;
    if (FAILED(RegistryNotifyWindow(root, key, value, window, message, 0, nullptr, &handle)) || !handle) return 0;
    slot = handle;
    ++g_count;
    return 1;
}

int RegisterStateMessage(HWND window, UINT message)
{
    for (const Binding& b : kBindings)
        if (b.message == message) return AddStateNotification(window, b.root, b.key, b.value, message);
    return 1;
}

void CloseStateNotifications()
{
    for (HREGNOTIFY& h : g_slots) {
        if (h) RegistryCloseNotification(h);
        // Clearing each slot lets this run twice, as it does from OnCreate and the destructor,
        // without closing a handle again.
        h = nullptr;
    }
    g_count = 0;
}

UINT StateNotificationCount() { return UINT(g_count); }

int ResetMissedCallCount()
{
    return SUCCEEDED(RegistrySetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 0)) ? 1
                                                                                                                  : 0;
}

DWORD GetUnreadSmsCount()
{
    DWORD count = 0;
    if (FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, &count)))
        return 0;
    return count;
}
