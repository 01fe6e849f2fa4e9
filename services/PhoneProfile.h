// The suite's ringer profile: Normal, Loud, Airplane, Vibrate, Silent and three timed
// silences, kept under the suite's registry key and following the platform's ring volume,
// ring sound and radio.
#pragma once

#include <windows.h>

#include "QorStrings.h"

enum ProfileState : DWORD {
    PROFILE_NORMAL = 0,
    PROFILE_LOUD = 1,
    PROFILE_AIRPLANE = 2,
    PROFILE_VIBRATE = 3,
    PROFILE_SILENT = 4,
    PROFILE_SILENT_1H = 5,
    PROFILE_SILENT_2H = 6,
    PROFILE_SILENT_3H = 7,
    PROFILE_NONE = 8,  // the ring player's "no state pending"
};

#define PROFILE_VALUE TEXT("PhoneProfile")
#define PROFILE_END_SILENT_VALUE TEXT("EndSilent")
#define PROFILE_RING_SOUND_KEY TEXT("ControlPanel\\Sounds\\RingTone0")
#define PROFILE_RING_VOLUME_KEY TEXT("ControlPanel\\SoundCategories\\Ring")
#define PROFILE_VOLUME_KEY TEXT("ControlPanel\\Volume")
#define PROFILE_SOUND_VIBRATE TEXT("*vibrate*")
#define PROFILE_SOUND_NONE TEXT("*none*")

class CPhoneProfile {
public:
    // Starts as Normal ending now, then loads.
    explicit CPhoneProfile(CQorStrings* strings = CQorStrings::Instance());

    // Reads the stored state and end of silence, re-derives the state from the platform's
    // settings and saves when that changed it. A stored value outside 0..7 counts as Normal; an
    // end of silence that is missing or no valid time (of another size or type, or a date that
    // does not exist) makes a timed silence one that is over.
    void Load();
    // Writes "PhoneProfile", and "EndSilent" for the timed silences only.
    void Save();
    // Switches to a state: volume, ring sound, end of silence, radio; then saves. A value
    // outside 0..7 is ignored.
    void Apply(DWORD state);
    // With rederive, re-derives first; a timed silence whose end has passed (strictly), or whose
    // end could not be read, goes back to Normal with its volume and ring sound. The state.
    DWORD CheckExpiry(int rederive);
    // Adds the profile's ring flags to the caller's; an Airplane profile goes back to Normal.
    void CallFlags(DWORD* flags);

    // The platform's ring volume level 0..5 ("InitVol"; 3 when unreadable, 5 above 5).
    DWORD GetRingVolume();
    // Writes "InitVol" (at most 5) and the matching "Volume" and "Ringer".
    void SetRingVolume(DWORD level);
    // "*vibrate*" or "*none*" replaces the ring sound, keeping the file in "SavedSound";
    // null puts the saved file back.
    void SetRingSound(const WCHAR* special);
    // Whether the phone's Status says the radio is off.
    bool IsRadioOff();

    DWORD GetState() const { return m_state; }
    const SYSTEMTIME& GetEndOfSilence() const { return m_endSilence; }

private:
    void Derive();
    // The stored "EndSilent": false when it is missing or not a 16-byte binary valid time.
    static bool ReadEndOfSilence(SYSTEMTIME* end);
    static bool IsSilentState(DWORD state) { return state >= PROFILE_SILENT && state <= PROFILE_SILENT_3H; }
    static bool IsTimedState(DWORD state) { return state >= PROFILE_SILENT_1H && state <= PROFILE_SILENT_3H; }
    static void SwitchRadio(int off);

    CQorStrings* m_strings;
    DWORD m_state;
    SYSTEMTIME m_endSilence;
    bool m_endKnown;  // m_endSilence was read as a valid time or set by Apply
};
