// Rings with the suite's own ringtone through its sound category "RingToneKuvo", and takes
// over (and hands back) the platform's ring sound while it does.
#pragma once

#include <windows.h>

#include "PhoneProfile.h"
#include "QorStrings.h"

#define RINGPLAYER_CATEGORY TEXT("RingToneKuvo")
// The previews of the settings screens: a category of their own, heard at the platform's
// default level whatever the ringer profile, so that neither the profile nor a call's ring is
// touched by them.
#define RINGPLAYER_PREVIEW_CATEGORY TEXT("RingToneKuvoPreview")
#define RINGPLAYER_SOUNDS_KEY TEXT("ControlPanel\\Sounds\\")
#define RINGPLAYER_PLATFORM_RING TEXT("RingTone0")
#define RINGPLAYER_SILENT_SCRIPT TEXT("a")
#define RINGPLAYER_DEFAULT_SCRIPT TEXT("apw3r")
#define RINGPLAYER_SCRIPT_PREFIX TEXT("f15")
// Texts of the sound keys: up to MAX_PATH characters with the terminator.
#define RINGPLAYER_VALUE_CHARS MAX_PATH

class CRingtonePlayer {
public:
    typedef HRESULT (*PlayEntry)(LPCWSTR category, DWORD flags);
    typedef HRESULT (*StopEntry)(LPCWSTR category);

    explicit CRingtonePlayer(CQorStrings* strings = CQorStrings::Instance());
    ~CRingtonePlayer();
    CRingtonePlayer(const CRingtonePlayer&) = delete;
    CRingtonePlayer& operator=(const CRingtonePlayer&) = delete;

    // Rings one call: true when the category was started, false without the sound service or the
    // category key. With mute nothing is heard (the ringer-off window).
    bool Play(CPhoneProfile* profile, const WCHAR* path, DWORD ringType, DWORD mute, DWORD silent);
    // Stops the category and puts back a profile state suspended for the ring: false without
    // the sound service.
    bool Stop();
    // Plays a ringtone with a ring type's pattern (never its silent variant) for the user to
    // hear, "f15" in front with prefix: true when started, false without the sound service, the preview's
    // key, or a path (none is needed for Vibrate and None). The profile, the ring volume and
    // the radio stay as they are.
    bool Preview(const WCHAR* path, DWORD ringType, DWORD prefix);
    // Stops a preview: false without the sound service. A call's ring goes on.
    bool StopPreview();
    // Stops the platform's own ring of the current call (a ringer-off window while the
    // platform rings by itself): false without the sound service.
    bool SilencePlatformRing();

    bool CreateCategory();
    bool DeleteCategory();
    // Silences the platform's ring script, keeping a backup once; false without its key.
    bool TakeOverRingTone0();
    // Puts the backed-up script back and drops the backups; false without the key.
    bool RestoreRingTone0();
    // The phone's current ring tone file into path (RINGPLAYER_VALUE_CHARS): whether one was found.
    bool GetSystemRingtone(WCHAR* path);

    // Whether the sound service could be loaded with both entries.
    bool CanRing() const { return m_play && m_stop; }
    DWORD GetPendingState() const { return m_pendingState; }

    // "ControlPanel\Sounds\" + name under HKEY_CURRENT_USER; null for an empty name or on failure.
    static HKEY OpenSoundKey(const WCHAR* name, BOOL create);
    // False for a null key, an empty name or text, or a failed write.
    static bool SetSoundValue(HKEY key, const WCHAR* name, const WCHAR* text);
    // One string value into out (RINGPLAYER_VALUE_CHARS); false when it cannot be read.
    static bool GetSoundValue(HKEY key, const WCHAR* name, WCHAR* out);
    // "f15" and the ring pattern of a ring type.
    static void BuildScript(DWORD ringType, DWORD silent, WCHAR* out, size_t chars);

private:
    CQorStrings* m_strings;
    HMODULE m_library;
    PlayEntry m_play;
    StopEntry m_stop;
    DWORD m_pendingState;
    CPhoneProfile* m_pendingProfile;
};
