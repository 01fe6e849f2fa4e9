#include "StateNotifications.h"

namespace {

HREGNOTIFY g_handles[STATE_NOTIFICATION_SLOTS];

struct Binding {
    UINT message;
    HKEY root;
    const WCHAR* key;
    const WCHAR* value;
    bool has_condition;
    REG_COMPARISONTYPE comparison;
    DWORD mask;
};

const WCHAR kPhone[] = TEXT("System\\State\\Phone");
const WCHAR kSuite[] = TEXT("SOFTWARE\\Quillmark\\Dorvane");

const Binding kBindings[STATE_NOTIFICATION_COUNT] = {
    {UWM_STATE_INCOMINGCALL, HKEY_LOCAL_MACHINE, kPhone, TEXT("Status"), true, REG_CT_ANYCHANGE, 0x00010000},
    {UWM_STATE_INCOMINGNAME, HKEY_LOCAL_MACHINE, kPhone, TEXT("Incoming Caller Name"), true, REG_CT_NOT_EQUAL, 0},
    {UWM_STATE_BLOCKLIST, HKEY_CURRENT_USER, kSuite, TEXT("Blocklistchanged"), true, REG_CT_ANYCHANGE, 0x0000000F},
    {UWM_STATE_RINGTONERULES, HKEY_CURRENT_USER, kSuite, TEXT("Ringtonerulechanged"), true, REG_CT_ANYCHANGE,
     0x0000000F},
    {UWM_STATE_CALLRULES, HKEY_CURRENT_USER, kSuite, TEXT("Dialruleschanged"), true, REG_CT_ANYCHANGE, 0x0000000F},
    {UWM_STATE_CALLING, HKEY_LOCAL_MACHINE, kPhone, TEXT("Status"), true, REG_CT_ANYCHANGE, 0x00020000},
    {UWM_STATE_TALKING, HKEY_LOCAL_MACHINE, kPhone, TEXT("Status"), true, REG_CT_ANYCHANGE, 0x20000000},
    {UWM_STATE_BATTERY, HKEY_LOCAL_MACHINE, TEXT("System\\State\\Battery"), TEXT("Main"), true, REG_CT_ANYCHANGE,
     0xFFFF0000},
    {UWM_STATE_SIGNAL, HKEY_LOCAL_MACHINE, kPhone, TEXT("Signal Strength Raw"), false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_OPERATOR, HKEY_LOCAL_MACHINE, kPhone, TEXT("Current Operator Name"), false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_RINGVOLUME, HKEY_CURRENT_USER, TEXT("ControlPanel\\SoundCategories\\Ring"), TEXT("InitVol"), false,
     REG_CT_ANYCHANGE, 0},
    {UWM_STATE_RINGSOUND, HKEY_CURRENT_USER, TEXT("ControlPanel\\Sounds\\RingTone0"), TEXT("Sound"), false,
     REG_CT_ANYCHANGE, 0},
    {UWM_STATE_CLOCK, HKEY_LOCAL_MACHINE, TEXT("System\\State\\DateTime"), TEXT("Time"), false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_INCOMINGOID, HKEY_LOCAL_MACHINE, kPhone, TEXT("Incoming Caller OID"), false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_CALLEROID, HKEY_LOCAL_MACHINE, kPhone, TEXT("Caller OID"), false, REG_CT_ANYCHANGE, 0},
    {UWM_STATE_GENERALOPTIONS, HKEY_CURRENT_USER, kSuite, TEXT("GeneralOptions"), false, REG_CT_ANYCHANGE, 0},
};

int ReadText(const WCHAR* value, WCHAR* buffer, UINT chars)
{
    return SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, kPhone, value, buffer, chars)) ? 1 : 0;
}

int ReadDword(const WCHAR* value, DWORD* out)
{
    DWORD v = 0;
    if (!out || FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kPhone, value, &v))) return 0;
    *out = v;
    return 1;
}

}  // namespace

void RegisterStateNotifications(HWND hwnd)
{
    for (HREGNOTIFY& h : g_handles) {
        if (h) RegistryCloseNotification(h);
        h = nullptr;
    }
    for (int slot = 0; slot < STATE_NOTIFICATION_COUNT; ++slot) {
        const Binding& b = kBindings[slot];
        NOTIFICATIONCONDITION condition{};
        condition.ctComparisonType = b.comparison;
        condition.dwMask = b.mask;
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

HREGNOTIFY StateNotificationHandle(int slot)
{
    return slot >= 0 && slot < STATE_NOTIFICATION_SLOTS ? g_handles[slot] : nullptr;
}

int GetIncomingCallerNumber(WCHAR* buffer, UINT chars)
{
    return ReadText(TEXT("Incoming Caller Number"), buffer, chars);
}
int GetIncomingCallerName(WCHAR* buffer, UINT chars) { return ReadText(TEXT("Incoming Caller Name"), buffer, chars); }
int GetIncomingCallerOid(DWORD* oid) { return ReadDword(TEXT("Incoming Caller OID"), oid); }
int GetCallerNumber(WCHAR* buffer, UINT chars) { return ReadText(TEXT("Caller Number"), buffer, chars); }
int GetCallerName(WCHAR* buffer, UINT chars) { return ReadText(TEXT("Caller Name"), buffer, chars); }
int GetCallerOid(DWORD* oid) { return ReadDword(TEXT("Caller OID"), oid); }
int GetSignalStrength(DWORD* strength) { return ReadDword(TEXT("Signal Strength Raw"), strength); }
int GetOperatorName(WCHAR* buffer, UINT chars) { return ReadText(TEXT("Current Operator Name"), buffer, chars); }
int GetLastCallerPropName(WCHAR* buffer, UINT chars)
{
    return ReadText(TEXT("Last Incoming Caller PropName"), buffer, chars);
}
int GetActiveCallCount(DWORD* count) { return ReadDword(TEXT("Active Call Count"), count); }

int IsCalendarBusy()
{
    DWORD busy = 0;
    if (FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, TEXT("System\\State\\Appointments\\Current"), TEXT("Busy Status"),
                                &busy)))
        return 0;
    return busy != 0 ? 1 : 0;
}
