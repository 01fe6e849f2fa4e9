// Dialcore's call screening engine: the verdict on an incoming call from the block list, the
// calling rules and the ringer profile, and the suite's own ringing by the ringtone rules.
#pragma once

#include <windows.h>

#include "BlockList.h"
#include "CallOptionList.h"
#include "CallerContact.h"
#include "CallerInfo.h"
#include "GeneralOptions.h"
#include "PhoneProfile.h"
#include "QorStrings.h"
#include "RingtonePlayer.h"
#include "RingtoneRuleList.h"

// Verdicts of CCallScreener::Screen.
enum ScreenVerdict : int {
    SCREEN_RING = 0,
    SCREEN_BLOCKED = 1,
    SCREEN_IGNORED = 2,
    SCREEN_NO_VERDICT = 3,  // no call screened yet (what the in-call window starts each call with)
};

class CCallScreener {
public:
    // Loads the three lists and takes over the ring sound when ringtone handling is on.
    CCallScreener();
    // Stops the ringing and hands the ring sound back to the platform.
    ~CCallScreener();
    CCallScreener(const CCallScreener&) = delete;
    CCallScreener& operator=(const CCallScreener&) = delete;

    // A new caller: the number (cut to CALLER_TEXT_CHARS - 1), no name, object id 0.
    void SetCaller(const WCHAR* number);
    void SetCallerName(const WCHAR* name);
    void SetCallerOid(LONG oid);
    const CallerInfo& GetCaller() const { return m_caller; }

    // The verdict on the current caller, with its ring flags.
    ScreenVerdict Screen(DWORD* flags);
    // The current caller's ringtone rule: false when there is none.
    bool ChooseRingtone(RingtoneRule* out) const;
    // Rings with the caller's ringtone when ringtone handling is on; always true.
    bool StartRing(DWORD flags);
    // Stops the suite's ringing and puts back a profile state suspended for it.
    void StopRing();
    // The phone's own number: false for a missing buffer, a size below 1 or no number.
    bool GetOwnNumber(WCHAR* buffer, int size);
    // Reloads what a state message names (lists, profile, ring-sound take-over).
    void OnSettingChanged(UINT message, WPARAM wParam, LPARAM lParam);

    // "GeneralOptions" bits, read afresh each time; true when on.
    static bool IsIncomingScreenOn();
    static bool IsPostCallScreenOn();
    static bool IsCheekGuardOn();
    static bool IsRingtoneHandlingEnabled();

    CBlockList* GetBlockList() { return &m_blockList; }
    CPhoneProfile* GetProfile() { return &m_profile; }
    CRingtonePlayer* GetPlayer() { return &m_player; }
    // Whether the suite rings itself now (the platform's ring script is silenced).
    bool HasTakenOverRing() const { return m_tookOver; }

private:
    void ApplyRingTakeover();
    void ReloadProfile();
    // A ringer-off window while the platform rings by itself: stop that ring.
    void MutePlatformRing(DWORD flags);

    CPhoneProfile m_profile;
    CRingtonePlayer m_player;
    CBlockList m_blockList;
    CRingtoneRuleList m_ringtoneRules;
    CCallOptionList m_callOptions;
    CQorStrings* m_strings;
    CallerInfo m_caller;
    // What the lists need of the caller's contact, read once per caller.
    mutable CCallerContact m_callerContact;
    bool m_tookOver;
};
