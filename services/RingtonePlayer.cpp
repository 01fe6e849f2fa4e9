/*
 * Rings by writing a sound and a pattern script into the registry key of a sound category and then
 * having a library loaded at run time start that category by name. Play and Stop belong together:
 * Play may switch the phone's profile for the ring and notes the state that Stop puts back.
 * Previews go the same way through a key of their own and leave the profile alone.
 * TakeOverRingTone0 and RestoreRingTone0 form a second pair, which passes the platform's script
 * along in backup values beside it, so the pair needs no member state.
 */
#include "RingtonePlayer.h"

#include <soundfile.h>
#include <strsafe.h>

#include <cstring>

#include "QorRegistry.h"
#include "QorUtils.h"
#include "RingtoneRuleList.h"

namespace {

const WCHAR kLibrary[] = TEXT("\\windows\\ossvcs.dll");
const WCHAR kScriptBackup[] = TEXT("KuvoScriptBackup");
const WCHAR kSoundBackup[] = TEXT("KuvoSoundBackup");

bool IsSpecialOrEmpty(const WCHAR* sound)
{
    return !sound[0] || wcscmp(sound, PROFILE_SOUND_VIBRATE) == 0 || wcscmp(sound, PROFILE_SOUND_NONE) == 0;
}

// Any state numbered between the two bounds counts as silent, so a state added there would mute
// the ring in Play.
bool IsSilentProfile(DWORD state) { return state >= PROFILE_SILENT && state <= PROFILE_SILENT_3H; }

// RING_NONE has no case and gets the default pattern; its silence comes from the sound Play or
// Preview writes. For RING_VIBRATE with silent set the pattern is empty, which leaves a script of
// the prefix alone.
const WCHAR* RingPattern(DWORD ringType, DWORD silent)
{
    switch (ringType) {
    case RING_NORMAL: return TEXT("apw3r");
    case RING_INCREASING: return TEXT("c50apw1c100w1c150w2r");
    case RING_ONCE: return TEXT("p");
    case RING_VIBRATE: return silent ? TEXT("") : TEXT("av3w3r");
    case RING_VIBRATE_AND_RING: return silent ? TEXT("apw3r") : TEXT("av0pw3r");
    case RING_VIBRATE_THEN_RING: return silent ? TEXT("w3apw3r") : TEXT("v3w3apw3r");
    default: return TEXT("w3r");
    }
}

}  // namespace

CRingtonePlayer::CRingtonePlayer(CQorStrings* strings)
    : m_strings(strings), m_library(nullptr), m_play(nullptr), m_stop(nullptr), m_pendingState(PROFILE_NONE),
      m_pendingProfile(nullptr)
{
    // Without the library both entries stay null, and the methods that play or stop return false
    // before touching the registry or the profile.
    m_library = LoadLibraryW(kLibrary);
    if (m_library) {
        // The entries take (category, 0) and (category).
        m_play =
            reinterpret_cast<PlayEntry>(reinterpret_cast<void (*)()>(GetProcAddressW(m_library, MAKEINTRESOURCEW(84))));
        m_stop =
            reinterpret_cast<StopEntry>(reinterpret_cast<void (*)()>(GetProcAddressW(m_library, MAKEINTRESOURCEW(86))));
    }
}

CRingtonePlayer::~CRingtonePlayer()
{
    if (m_library) FreeLibrary(m_library);
}

void CRingtonePlayer::BuildScript(DWORD ringType, DWORD silent, WCHAR* out, size_t chars)
{
    if (!out || chars == 0) return;
    // The longest pattern has 20 characters, so with the three of the prefix and the terminator 24
    // of the 64 are used; a longer pattern must still fit, as wcscat checks nothing. RING_NORMAL
    // gives "f15apw3r".
    WCHAR script[64];
    StringCchCopyW(script, 64, RINGPLAYER_SCRIPT_PREFIX);
    wcscat(script, RingPattern(ringType, silent));
    StringCchCopyW(out, chars, script);
}

bool CRingtonePlayer::Play(CPhoneProfile* profile, const WCHAR* path, DWORD ringType, DWORD mute, DWORD silent)
{
    if (!m_play) return false;
    m_pendingState = PROFILE_NONE;
    m_pendingProfile = nullptr;
    if (profile) {
        if (profile->CheckExpiry(0) == PROFILE_VIBRATE) {
            // The platform's sound and volume come back for the ring; Stop puts Vibrate back.
            m_pendingState = PROFILE_VIBRATE;
            // The profile is borrowed, not owned: it must stay alive until Stop has used it.
            m_pendingProfile = profile;
            profile->Apply(PROFILE_NORMAL);
            ringType = RING_VIBRATE;
        }
        // The ring volume stays as the user set it: only a change of profile sets it.
        if (IsSilentProfile(profile->CheckExpiry(0))) ringType = RING_NONE;
    }
    // The ringer off: nothing is heard, whatever sound the last call left in the category.
    if (mute && ringType != RING_VIBRATE) ringType = RING_NONE;

    // The key is opened but not made here, so CreateCategory must have run before the first ring.
    HKEY key = OpenSoundKey(RINGPLAYER_CATEGORY, FALSE);
    // The profile may already have been switched when this fails; the pending state is kept for
    // Stop to put back.
    if (!key) return false;
    // For a ring type that sounds but comes without a path nothing is written, and the category
    // rings with the sound it already holds.
    if (ringType == RING_VIBRATE)
        SetSoundValue(key, TEXT("Sound"), PROFILE_SOUND_VIBRATE);
    else if (ringType == RING_NONE)
        SetSoundValue(key, TEXT("Sound"), PROFILE_SOUND_NONE);
    else if (path && path[0] && !mute)
        SetSoundValue(key, TEXT("Sound"), path);
    WCHAR script[64];
    BuildScript(ringType, silent, script, 64);
    SetSoundValue(key, TEXT("Script"), script);
    RegFlushKey(key);
    RegCloseKey(key);
    // The call passes only the category's name, so the sound and the script have to be in the key
    // before it.
    m_play(RINGPLAYER_CATEGORY, 0);
    return true;
}

bool CRingtonePlayer::Preview(const WCHAR* path, DWORD ringType, DWORD prefix)
{
    if (!m_play) return false;
    const WCHAR* sound = ringType == RING_VIBRATE ? PROFILE_SOUND_VIBRATE
                         : ringType == RING_NONE  ? PROFILE_SOUND_NONE
                                                  : path;
    if (!sound || !sound[0]) return false;
    HKEY key = OpenSoundKey(RINGPLAYER_PREVIEW_CATEGORY, TRUE);
    if (!key) return false;
    WCHAR script[64];
    BuildScript(ringType, 0, script, 64);
    // Skipping the prefix's length turns "f15apw3r" into "apw3r". The script was built with silent
    // 0, for which no pattern is empty; an empty one would be refused by SetSoundValue and the
    // preview would fail.
    const bool written =
        SetSoundValue(key, TEXT("Sound"), sound) &&
        SetSoundValue(key, TEXT("Script"), prefix ? script : script + wcslen(RINGPLAYER_SCRIPT_PREFIX));
    RegFlushKey(key);
    RegCloseKey(key);
    if (!written) return false;
    m_play(RINGPLAYER_PREVIEW_CATEGORY, 0);
    return true;
}

bool CRingtonePlayer::StopPreview()
{
    if (!m_stop) return false;
    m_stop(RINGPLAYER_PREVIEW_CATEGORY);
    return true;
}

bool CRingtonePlayer::Stop()
{
    if (!m_stop) return false;
    m_stop(RINGPLAYER_CATEGORY);
    // The ring is stopped before the profile returns to its earlier state. Clearing the pair
    // afterwards keeps a second Stop from applying that state again.
    if (m_pendingState != PROFILE_NONE && m_pendingProfile) m_pendingProfile->Apply(m_pendingState);
    m_pendingState = PROFILE_NONE;
    m_pendingProfile = nullptr;
    return true;
}

bool CRingtonePlayer::SilencePlatformRing()
{
    if (!m_stop) return false;
    m_stop(RINGPLAYER_PLATFORM_RING);
    return true;
}

// Can be repeated: an existing key is opened and keeps its other values. Sound and Script are left
// for Play to write.
bool CRingtonePlayer::CreateCategory()
{
    HKEY key = OpenSoundKey(RINGPLAYER_CATEGORY, TRUE);
    if (!key) return false;
    SetSoundValue(key, TEXT("Category"), TEXT("Ring"));
    RegFlushKey(key);
    RegCloseKey(key);
    return true;
}

bool CRingtonePlayer::DeleteCategory()
{
    WCHAR path[64];
    StringCchCopyW(path, 64, RINGPLAYER_SOUNDS_KEY);
    wcscat(path, RINGPLAYER_CATEGORY);
    QorRegDeleteTree(HKEY_CURRENT_USER, path);
    return true;
}

bool CRingtonePlayer::TakeOverRingTone0()
{
    HKEY key = OpenSoundKey(RINGPLAYER_PLATFORM_RING, FALSE);
    if (!key) return false;
    WCHAR value[RINGPLAYER_VALUE_CHARS];
    // An existing backup is kept: after a first take-over Script holds our silent one, and saving
    // that would lose the platform's own.
    if (!GetSoundValue(key, kScriptBackup, value)) {
        if (GetSoundValue(key, TEXT("Script"), value)) {
            SetSoundValue(
                key, kScriptBackup,
                (!value[0] || wcscmp(value, RINGPLAYER_SILENT_SCRIPT) == 0) ? RINGPLAYER_DEFAULT_SCRIPT : value);
        } else {
            // No script of its own: an empty backup, so that the hand-back removes ours again.
            const WCHAR empty[1] = {0};
            // Written directly because SetSoundValue refuses empty text; only the terminator is
            // stored.
            RegSetValueExW(key, kScriptBackup, 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof(empty));
        }
    }
    if (!GetSoundValue(key, kSoundBackup, value) && GetSoundValue(key, TEXT("Sound"), value)) {
        bool have = true;
        // A special or empty sound is replaced in value by the path of a ring tone file; when none
        // is found, no sound backup is made.
        if (IsSpecialOrEmpty(value)) have = GetSystemRingtone(value) != 0;
        if (have) SetSoundValue(key, kSoundBackup, value);
    }
    SetSoundValue(key, TEXT("Script"), RINGPLAYER_SILENT_SCRIPT);
    RegFlushKey(key);
    RegCloseKey(key);
    return true;
}

bool CRingtonePlayer::RestoreRingTone0()
{
    HKEY key = OpenSoundKey(RINGPLAYER_PLATFORM_RING, FALSE);
    if (!key) return false;
    WCHAR value[RINGPLAYER_VALUE_CHARS];
    // Without a backup the script is left as it is. An empty backup removes Script, one equal to
    // the silent script gives the default, and another text goes back unchanged.
    if (GetSoundValue(key, kScriptBackup, value)) {
        if (!value[0])
            RegDeleteValueW(key, TEXT("Script"));
        else
            SetSoundValue(key, TEXT("Script"),
                          wcscmp(value, RINGPLAYER_SILENT_SCRIPT) == 0 ? RINGPLAYER_DEFAULT_SCRIPT : value);
    }
    // Only the script was taken over: the ring sound stays what the user or the profile made
    // it. The backups go, so that the next take-over starts from the user's current values.
    RegDeleteValueW(key, kScriptBackup);
    RegDeleteValueW(key, kSoundBackup);
    RegFlushKey(key);
    RegCloseKey(key);
    return true;
}

// Prefers the file set for the ring event and falls back to the first of the event's sound list.
// The path is written only when one is found.
bool CRingtonePlayer::GetSystemRingtone(WCHAR* path)
{
    if (!path) return false;
    SNDFILEINFO info = {};
    if (SUCCEEDED(SndGetSound(SND_EVENT_RINGTONELINE1, &info)) && info.sstType == SND_SOUNDTYPE_FILE) {
        info.szPathName[MAX_PATH - 1] = 0;
        if (info.szPathName[0]) {
            StringCchCopyW(path, RINGPLAYER_VALUE_CHARS, info.szPathName);
            return true;
        }
    }
    SNDFILEINFO* list = nullptr;
    int count = 0;
    int found = 0;
    if (SUCCEEDED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, static_cast<DWORD>(-1), &list, &count)) && list &&
        count > 0) {
        list[0].szPathName[MAX_PATH - 1] = 0;
        if (list[0].szPathName[0]) {
            StringCchCopyW(path, RINGPLAYER_VALUE_CHARS, list[0].szPathName);
            found = 1;
        }
    }
    // The list is allocated by the call for its caller, so it is freed whether or not an entry was
    // used.
    if (list) LocalFree(list);
    return found;
}

HKEY CRingtonePlayer::OpenSoundKey(const WCHAR* name, BOOL create)
{
    // The limit keeps the unchecked wcscat within path: 20 characters of prefix, 128 of name and
    // the terminator make 149 of 160. The caller closes the key it gets.
    if (!name || !name[0] || wcslen(name) > 128) return nullptr;
    WCHAR path[160];
    StringCchCopyW(path, 160, RINGPLAYER_SOUNDS_KEY);
    wcscat(path, name);
    HKEY key = nullptr;
    LONG rc = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0, nullptr, &key, nullptr)
                     : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

bool CRingtonePlayer::SetSoundValue(HKEY key, const WCHAR* name, const WCHAR* text)
{
    if (!key || !name || !name[0] || !text || !text[0]) return false;
    const size_t chars = wcslen(text) + 1;
    // Text that is too long is refused whole, since a cut path would name another file. The
    // terminator counts, so 259 characters are the most.
    if (chars > RINGPLAYER_VALUE_CHARS) return false;
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(chars * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// A value that exists but is empty gives true with empty text, which is how RestoreRingTone0 tells
// an empty backup from a missing one. On failure out is untouched; on success the full
// RINGPLAYER_VALUE_CHARS are copied, so a smaller array would be overrun.
bool CRingtonePlayer::GetSoundValue(HKEY key, const WCHAR* name, WCHAR* out)
{
    if (!key || !name || !out) return false;
    WCHAR buffer[RINGPLAYER_VALUE_CHARS] = {};
    DWORD type = 0, size = sizeof(buffer);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // Registry strings may be stored without a terminator, so the last character is forced to
    // zero.
    buffer[RINGPLAYER_VALUE_CHARS - 1] = 0;
    memcpy(out, buffer, sizeof(buffer));
    return true;
}
