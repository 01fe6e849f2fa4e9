/*
 * Has the system's state broker send window messages when chosen registry values change, and reads
 * phone state values on request. Registration walks a table whose rows pair a value with a
 * message, and keeps each resulting handle in the slot with the row's number. The handles are
 * shared by the whole process, so registering a second window ends the notifications of the first.
 * The readers need no registration; they query the registry at each call.
 */
#include "StateNotifications.h"

#include <snapi.h>

namespace {

HREGNOTIFY g_handles[STATE_NOTIFICATION_SLOTS];

struct Binding {
    UINT message;
    HKEY root;
    const WCHAR* key;
    const WCHAR* value;
    // When false, the broker is given no condition at all, so the comparison and mask of such a
    // row have no effect.
    bool has_condition;
    REG_COMPARISONTYPE comparison;
    DWORD mask;
};

const WCHAR kPhone[] = SN_PHONE_PATH;
const WCHAR kSuite[] = TEXT("SOFTWARE\\Quillmark\\Dorvane");

// A row's place is its slot number. Three rows watch the same phone status value and differ in
// their mask, so each message stands for one bit of it. The change counters are watched through
// their low four bits: a step from 15 to 16 turns 1111 into 0000 and is noticed, while a jump of
// exactly 16 would not be.
const Binding kBindings[STATE_NOTIFICATION_COUNT] = {
    {UWM_STATE_INCOMINGCALL, SN_PHONE_ROOT, kPhone, SN_PHONESTATUS_VALUE, true, REG_CT_ANYCHANGE,
     SN_PHONEINCOMINGCALL_BITMASK},
    {UWM_STATE_INCOMINGNAME, SN_PHONE_ROOT, kPhone, SN_PHONEINCOMINGCALLERNAME_VALUE, true, REG_CT_NOT_EQUAL, 0},
    {UWM_STATE_BLOCKLIST, HKEY_CURRENT_USER, kSuite, TEXT("Blocklistchanged"), true, REG_CT_ANYCHANGE, 0x0000000F},
    {UWM_STATE_RINGTONERULES, HKEY_CURRENT_USER, kSuite, TEXT("Ringtonerulechanged"), true, REG_CT_ANYCHANGE,
     0x0000000F},
    {UWM_STATE_CALLRULES, HKEY_CURRENT_USER, kSuite, TEXT("Dialruleschanged"), true, REG_CT_ANYCHANGE, 0x0000000F},
    {UWM_STATE_CALLING, SN_PHONE_ROOT, kPhone, SN_PHONESTATUS_VALUE, true, REG_CT_ANYCHANGE,
     SN_PHONECALLCALLING_BITMASK},
    {UWM_STATE_TALKING, SN_PHONE_ROOT, kPhone, SN_PHONESTATUS_VALUE, true, REG_CT_ANYCHANGE,
     SN_PHONECALLTALKING_BITMASK},
    {UWM_STATE_BATTERY, SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH, SN_POWERBATTERYSTATE_VALUE, true,
     REG_CT_ANYCHANGE, SN_POWERBATTERYSTRENGTH_BITMASK},
    {UWM_STATE_SIGNAL, SN_PHONE_ROOT, kPhone, SN_PHONESIGNALSTRENGTH_VALUE, false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_OPERATOR, SN_PHONE_ROOT, kPhone, SN_PHONEOPERATORNAME_VALUE, false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_RINGVOLUME, HKEY_CURRENT_USER, TEXT("ControlPanel\\SoundCategories\\Ring"), TEXT("InitVol"), false,
     REG_CT_ANYCHANGE, 0},
    {UWM_STATE_RINGSOUND, HKEY_CURRENT_USER, TEXT("ControlPanel\\Sounds\\RingTone0"), TEXT("Sound"), false,
     REG_CT_ANYCHANGE, 0},
    {UWM_STATE_CLOCK, SN_TIME_ROOT, SN_TIME_PATH, SN_TIME_VALUE, false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_INCOMINGOID, SN_PHONE_ROOT, kPhone, SN_PHONEINCOMINGCALLERCONTACT_VALUE, false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_CALLEROID, SN_PHONE_ROOT, kPhone, SN_PHONECALLERCONTACT_VALUE, false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_GENERALOPTIONS, HKEY_CURRENT_USER, kSuite, TEXT("GeneralOptions"), false, REG_CT_ANYCHANGE, 0},
};

bool ReadText(const WCHAR* value, WCHAR* buffer, UINT chars)
{
    return SUCCEEDED(RegistryGetString(SN_PHONE_ROOT, kPhone, value, buffer, chars));
}

bool ReadDword(const WCHAR* value, DWORD* out)
{
    // Read into a local first, so that a failed read leaves the caller's value as it was.
    DWORD v = 0;
    if (!out || FAILED(RegistryGetDWORD(SN_PHONE_ROOT, kPhone, value, &v))) return false;
    *out = v;
    return true;
}

}  // namespace

void RegisterStateNotifications(HWND hwnd)
{
    // All old handles are closed and cleared before any new one is made, so none is overwritten
    // while still open or closed twice.
    for (HREGNOTIFY& h : g_handles) {
        if (h) RegistryCloseNotification(h);
        h = nullptr;
    }
    for (int slot = 0; slot < STATE_NOTIFICATION_COUNT; ++slot) {
        const Binding& b = kBindings[slot];
        NOTIFICATIONCONDITION condition{};
        condition.ctComparisonType = b.comparison;
        condition.dwMask = b.mask;
        // TargetValue is a union: a text comparison reads psz, a numeric one dw.
        if (b.comparison == REG_CT_NOT_EQUAL)
            condition.TargetValue.psz = TEXT("");
        else
            condition.TargetValue.dw = 0;
        HREGNOTIFY h = nullptr;
        if (FAILED(RegistryNotifyWindow(b.root, b.key, b.value, hwnd, b.message, 0,
                                        b.has_condition ? &condition : nullptr, &h)))
            h = nullptr;
        g_handles[slot] = h;
    }
}

// Slots 16 to 19 are valid but stay null, as the table fills only 16 of 20. The handle still
// belongs to the table, which closes it at the next registration, so callers must not close it.
HREGNOTIFY StateNotificationHandle(int slot)
{
    return slot >= 0 && slot < STATE_NOTIFICATION_SLOTS ? g_handles[slot] : nullptr;
}

bool GetIncomingCallerNumber(WCHAR* buffer, UINT chars)
{
    return ReadText(SN_PHONEINCOMINGCALLERNUMBER_VALUE, buffer, chars);
}
bool GetIncomingCallerName(WCHAR* buffer, UINT chars)
{
    return ReadText(SN_PHONEINCOMINGCALLERNAME_VALUE, buffer, chars);
}
bool GetIncomingCallerOid(DWORD* oid) { return ReadDword(SN_PHONEINCOMINGCALLERCONTACT_VALUE, oid); }
bool GetCallerNumber(WCHAR* buffer, UINT chars) { return ReadText(SN_PHONECALLERNUMBER_VALUE, buffer, chars); }
bool GetCallerName(WCHAR* buffer, UINT chars) { return ReadText(SN_PHONECALLERNAME_VALUE, buffer, chars); }
bool GetCallerOid(DWORD* oid) { return ReadDword(SN_PHONECALLERCONTACT_VALUE, oid); }
bool GetSignalStrength(DWORD* strength) { return ReadDword(SN_PHONESIGNALSTRENGTH_VALUE, strength); }
bool GetOperatorName(WCHAR* buffer, UINT chars) { return ReadText(SN_PHONEOPERATORNAME_VALUE, buffer, chars); }
bool GetLastCallerPropName(WCHAR* buffer, UINT chars)
{
    return ReadText(SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE, buffer, chars);
}
bool GetActiveCallCount(DWORD* count) { return ReadDword(SN_PHONEACTIVECALLCOUNT_VALUE, count); }

bool IsCalendarBusy()
{
    DWORD busy = 0;
    // This value has its own root and path, so ReadDword cannot serve here. A failed read counts
    // as not busy.
    if (FAILED(RegistryGetDWORD(SN_APPOINTMENTSCURRENT_ROOT, SN_APPOINTMENTSCURRENT_PATH,
                                SN_APPOINTMENTSCURRENTBUSYSTATUS_VALUE, &busy)))
        return false;
    return busy != 0;
}
