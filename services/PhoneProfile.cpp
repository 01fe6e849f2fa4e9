#include "PhoneProfile.h"

#include <regext.h>
#include <snapi.h>

#include <cstring>

#include "CallOptionList.h"
#include "QorRegistry.h"
#include "QorTapi.h"
#include "QorUtils.h"
#include "RecordFile.h"

namespace {

const DWORD kMaxLevel = 5;
const DWORD kLevelStep = 0x33333333;

// The ring sound values are file paths of up to MAX_PATH - 1 characters.
bool ReadSoundText(const WCHAR* name, WCHAR (&out)[MAX_PATH])
{
    WCHAR buffer[MAX_PATH] = {};
    if (FAILED(QorRegGetStringChars(PROFILE_RING_SOUND_KEY, name, buffer, MAX_PATH))) return false;
    memcpy(out, buffer, sizeof(buffer));
    return true;
}

void WriteSoundText(const WCHAR* name, const WCHAR* text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, PROFILE_RING_SOUND_KEY, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR)));
    RegFlushKey(key);
    RegCloseKey(key);
}

bool IsSpecialSound(const WCHAR* sound)
{
    return wcscmp(sound, PROFILE_SOUND_VIBRATE) == 0 || wcscmp(sound, PROFILE_SOUND_NONE) == 0;
}

DWORD SilenceSeconds(DWORD state)
{
    switch (state) {
    case PROFILE_SILENT_1H: return 3600;
    case PROFILE_SILENT_2H: return 7200;
    case PROFILE_SILENT_3H: return 10800;
    default: return 0;
    }
}

}  // namespace

CPhoneProfile::CPhoneProfile(CQorStrings* strings) : m_strings(strings), m_state(PROFILE_NORMAL), m_endKnown(false)
{
    GetLocalTime(&m_endSilence);
    Load();
}

void CPhoneProfile::Load()
{
    // A stored value outside 0..7 counts as Normal and is saved over. The state is read again
    // after the end of silence: a writer changes the two one after the other, and an end read
    // between its two writes belongs to the state read after it.
    DWORD stored = m_state;
    bool endKnown = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD first = m_state, again = m_state;
        QorRegGetDword(DORVANE_REG_KEY, PROFILE_VALUE, &first);
        SYSTEMTIME end = {};
        endKnown = ReadEndOfSilence(&end);
        if (endKnown) m_endSilence = end;
        QorRegGetDword(DORVANE_REG_KEY, PROFILE_VALUE, &again);
        stored = again;
        if (first == again) break;
    }
    // A timed silence without an end that is a valid time is over (see CheckExpiry).
    m_endKnown = endKnown;
    m_state = stored <= PROFILE_SILENT_3H ? stored : PROFILE_NORMAL;
    Derive();
    if (m_state != stored) Save();
}

bool CPhoneProfile::ReadEndOfSilence(SYSTEMTIME* end)
{
    HKEY key = nullptr;
    if (!end || RegOpenKeyExW(HKEY_CURRENT_USER, DORVANE_REG_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    SYSTEMTIME value = {};
    DWORD type = 0, size = sizeof(value);
    const bool read = RegQueryValueExW(key, PROFILE_END_SILENT_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                       &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    INT64 seconds = 0;
    if (!read || type != REG_BINARY || size != sizeof(value) || FAILED(SystemTimeToSeconds(value, &seconds)))
        return false;
    *end = value;
    return true;
}

void CPhoneProfile::Save()
{
    // The end is in place before a timed state names it, and goes only after the state that
    // needs none: a reader never finds a timed state without its end.
    if (IsTimedState(m_state)) {
        QorRegSetBinary(DORVANE_REG_KEY, PROFILE_END_SILENT_VALUE, &m_endSilence, sizeof(m_endSilence));
        QorRegSetDword(DORVANE_REG_KEY, PROFILE_VALUE, m_state);
    } else {
        QorRegSetDword(DORVANE_REG_KEY, PROFILE_VALUE, m_state);
        QorRegDeleteValue(DORVANE_REG_KEY, PROFILE_END_SILENT_VALUE);
    }
}

void CPhoneProfile::Derive()
{
    if (IsRadioOff()) {
        m_state = PROFILE_AIRPLANE;
        return;
    }
    if (m_state == PROFILE_AIRPLANE) m_state = PROFILE_NORMAL;
    const DWORD level = GetRingVolume();
    if (level != 0) {
        m_state = level == kMaxLevel ? PROFILE_LOUD : PROFILE_NORMAL;
        return;
    }
    WCHAR sound[MAX_PATH];
    if (!ReadSoundText(TEXT("Sound"), sound)) {
        if (m_state != PROFILE_VIBRATE && !IsSilentState(m_state)) m_state = PROFILE_SILENT;
        return;
    }
    if (wcscmp(sound, PROFILE_SOUND_VIBRATE) == 0)
        m_state = PROFILE_VIBRATE;
    else if (wcscmp(sound, PROFILE_SOUND_NONE) == 0 && !IsSilentState(m_state))
        m_state = PROFILE_SILENT;
}

void CPhoneProfile::SwitchRadio(int off)
{
    CQorTapi tapi;
    if (tapi.Initialize(nullptr, 0) == 0) tapi.SetRadio(off);
}

void CPhoneProfile::Apply(DWORD state)
{
    if (state > PROFILE_SILENT_3H) return;
    const bool radioWasOff = m_state == PROFILE_AIRPLANE || IsRadioOff();
    m_state = state;
    if (IsTimedState(state)) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        INT64 seconds = 0;
        m_endKnown = SUCCEEDED(SystemTimeToSeconds(now, &seconds)) &&
                     SUCCEEDED(SecondsToSystemTime(seconds + SilenceSeconds(state), &m_endSilence));
    }
    // The new state is stored before the volume and sound change: another program that
    // re-derives the profile on those changes then keeps it instead of saving its own guess.
    Save();
    switch (state) {
    case PROFILE_NORMAL:
    case PROFILE_AIRPLANE:
        SetRingVolume(3);
        SetRingSound(nullptr);
        break;
    case PROFILE_LOUD:
        SetRingVolume(5);
        SetRingSound(nullptr);
        break;
    case PROFILE_VIBRATE:
        SetRingVolume(0);
        SetRingSound(PROFILE_SOUND_VIBRATE);
        break;
    default:
        SetRingVolume(0);
        SetRingSound(PROFILE_SOUND_NONE);
        break;
    }
    if (state == PROFILE_AIRPLANE)
        SwitchRadio(1);
    else if (radioWasOff)
        SwitchRadio(0);
    Save();
}

DWORD CPhoneProfile::CheckExpiry(int rederive)
{
    if (rederive) Derive();
    if (IsTimedState(m_state)) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        INT64 nowSeconds = 0, endSeconds = 0;
        const bool haveNow = SUCCEEDED(SystemTimeToSeconds(now, &nowSeconds));
        // An end that cannot be read is over: a damaged or missing value never silences the
        // phone for good.
        const bool haveEnd = m_endKnown && SUCCEEDED(SystemTimeToSeconds(m_endSilence, &endSeconds));
        if (haveNow && (!haveEnd || nowSeconds > endSeconds)) {
            Trace(TEXT("timed silence over, back to normal profile"));
            // The ring volume and sound come back with the state, or the next re-derivation
            // would read the silence as lasting.
            Apply(PROFILE_NORMAL);
        }
    }
    return m_state;
}

void CPhoneProfile::CallFlags(DWORD* flags)
{
    if (!flags) return;
    switch (CheckExpiry(0)) {
    case PROFILE_NORMAL:
    case PROFILE_LOUD: *flags |= RINGFLAG_RING; break;
    case PROFILE_AIRPLANE:
        m_state = PROFILE_NORMAL;
        Save();
        *flags |= RINGFLAG_RING;
        break;
    case PROFILE_VIBRATE: *flags |= RINGFLAG_RING | RINGFLAG_MUTE; break;
    case PROFILE_SILENT:
    case PROFILE_SILENT_1H:
    case PROFILE_SILENT_2H:
    case PROFILE_SILENT_3H: *flags |= RINGFLAG_MUTE | RINGFLAG_SILENT; break;
    default: break;
    }
}

DWORD CPhoneProfile::GetRingVolume()
{
    DWORD level = 3;
    if (FAILED(QorRegGetDword(PROFILE_RING_VOLUME_KEY, TEXT("InitVol"), &level))) return 3;
    return level > kMaxLevel ? kMaxLevel : level;
}

void CPhoneProfile::SetRingVolume(DWORD level)
{
    if (level > kMaxLevel) level = kMaxLevel;
    QorRegSetDword(PROFILE_RING_VOLUME_KEY, TEXT("InitVol"), level);
    const DWORD volume = level * kLevelStep;
    QorRegSetDword(PROFILE_VOLUME_KEY, TEXT("Volume"), volume);
    QorRegSetDword(PROFILE_VOLUME_KEY, TEXT("Ringer"), volume);
}

void CPhoneProfile::SetRingSound(const WCHAR* special)
{
    WCHAR sound[MAX_PATH];
    if (!ReadSoundText(TEXT("Sound"), sound)) return;
    if (special) {
        if (!IsSpecialSound(sound)) WriteSoundText(TEXT("SavedSound"), sound);
        WriteSoundText(TEXT("Sound"), special);
        return;
    }
    if (!IsSpecialSound(sound)) return;
    WCHAR saved[MAX_PATH];
    if (!ReadSoundText(TEXT("SavedSound"), saved)) return;
    WriteSoundText(TEXT("Sound"), saved);
}

bool CPhoneProfile::IsRadioOff()
{
    DWORD status = 0;
    if (FAILED(RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status))) return false;
    return (status & SN_PHONERADIOOFF_BITMASK) != 0;
}
