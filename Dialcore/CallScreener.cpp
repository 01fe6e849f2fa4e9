#include "CallScreener.h"

#include <soundfile.h>
#include <strsafe.h>

#include <cstring>

#include "QorTapi.h"
#include "QorUtils.h"
#include "RecordFile.h"
#include "StateNotifications.h"

namespace {

// "GeneralOptions" masked with bit (every bit set when the value is missing).
bool GeneralOption(DWORD bit) { return (ReadGeneralOptions() & bit) != 0; }

}  // namespace

CCallScreener::CCallScreener()
    : m_profile(CQorStrings::Instance()), m_player(CQorStrings::Instance()), m_blockList(CQorStrings::Instance()),
      m_callOptions(CQorStrings::Instance()), m_strings(CQorStrings::Instance()), m_tookOver(false)
{
    memset(&m_caller, 0, sizeof(m_caller));
    m_blockList.Load();
    m_callOptions.Load();
    m_ringtoneRules.Load();
    ApplyRingTakeover();
}

CCallScreener::~CCallScreener()
{
    // The phone must ring again once the suite is gone.
    StopRing();
    if (m_tookOver) {
        m_player.RestoreRingTone0();
        m_player.DeleteCategory();
        m_tookOver = false;
    }
}

void CCallScreener::SetCaller(const WCHAR* number)
{
    m_caller.name[0] = 0;
    m_caller.number[0] = 0;
    m_caller.oid = 0;
    StringCchCopyW(m_caller.number, CALLER_TEXT_CHARS, number);
    m_callerContact.Reset();
}

void CCallScreener::SetCallerName(const WCHAR* name) { StringCchCopyW(m_caller.name, CALLER_TEXT_CHARS, name); }

void CCallScreener::SetCallerOid(LONG oid)
{
    m_caller.oid = oid;
    m_callerContact.Reset();
}

ScreenVerdict CCallScreener::Screen(DWORD* flags)
{
    DWORD local = 0;
    if (!flags) flags = &local;
    *flags = 0;
    if (m_blockList.IsBlocked(&m_caller)) {
        Trace(TEXT("blocking call because the caller is on the block list"));
        return SCREEN_BLOCKED;
    }
    m_callOptions.Evaluate(&m_caller, flags, &m_callerContact);
    if (*flags == 0) return SCREEN_IGNORED;
    m_profile.CallFlags(flags);
    if (*flags == 0) {
        Trace(TEXT("ignoring call because of the ringer profile"));
        return SCREEN_IGNORED;
    }
    return SCREEN_RING;
}

void CCallScreener::MutePlatformRing(DWORD flags)
{
    // Vibrate and the silent profiles keep the platform quiet already; a rule's ringer-off
    // window under Normal or Loud must stop its ring.
    const DWORD state = m_profile.GetState();
    if ((flags & RINGFLAG_MUTE) && (state == PROFILE_NORMAL || state == PROFILE_LOUD)) {
        Trace(TEXT("ringer off: stopping the phone's own ring"));
        m_player.SilencePlatformRing();
    }
}

bool CCallScreener::StartRing(DWORD flags)
{
    if (!IsRingtoneHandlingEnabled() || !m_tookOver) {
        // The platform rings by itself.
        MutePlatformRing(flags);
        return true;
    }
    RingtoneRule rule;
    memset(&rule, 0, sizeof(rule));
    WCHAR path[MAX_PATH] = {};
    DWORD ringType = RING_NORMAL;
    DWORD mute = flags & RINGFLAG_MUTE;
    if (ChooseRingtone(&rule)) {
        ringType = rule.ring_type;
        if (rule.sound.sstType == SND_SOUNDTYPE_FILE && rule.sound.szPathName[0]) {
            StringCchCopyW(path, MAX_PATH, rule.sound.szPathName);
            // A ringtone file that is gone would ring unheard: the phone's ring tone instead.
            if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
                Trace(TEXT("ringtone %s is missing: ringing the phone's ring tone"), path);
                if (!m_player.GetSystemRingtone(path)) path[0] = 0;
            }
        } else {
            // A rule without a sound file: nothing to be heard, rather than the last call's sound.
            mute = RINGFLAG_MUTE;
        }
    } else if (!m_player.GetSystemRingtone(path)) {
        // The platform's ring is silenced while the suite rings: without any ring tone the
        // call would go unheard, so the category keeps ringing its last sound.
        path[0] = 0;
        Trace(TEXT("no ringtone rule and no ring tone: ringing the last sound"));
    } else {
        Trace(TEXT("no ringtone rule: ringing the phone's ring tone"));
    }
    const DWORD silent = flags & RINGFLAG_SILENT;
    if (!m_player.Play(&m_profile, path, ringType, mute, silent)) {
        // The category went missing (another program deleted it): make it again once.
        m_player.CreateCategory();
        if (!m_player.Play(&m_profile, path, ringType, mute, silent)) {
            Trace(TEXT("cannot ring: handing the ring back to the phone"));
            m_player.RestoreRingTone0();
            m_tookOver = false;
        }
    }
    return true;
}

bool CCallScreener::ChooseRingtone(RingtoneRule* out) const
{
    return m_ringtoneRules.Choose(&m_caller, out, &m_callerContact);
}

void CCallScreener::StopRing() { m_player.Stop(); }

bool CCallScreener::GetOwnNumber(WCHAR* buffer, int size)
{
    if (!buffer || size <= 0) return false;
    return QorGetOwnNumber(buffer, size, 1) == S_OK;
}

void CCallScreener::ReloadProfile()
{
    m_profile.Load();
    m_profile.CheckExpiry(1);
}

void CCallScreener::OnSettingChanged(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UWM_STATE_BLOCKLIST: m_blockList.Load(); break;
    case UWM_STATE_RINGTONERULES: m_ringtoneRules.Load(); break;
    case UWM_STATE_CALLRULES:
        m_callOptions.Load();
        ReloadProfile();
        break;
    case UWM_STATE_RINGVOLUME:
    case UWM_STATE_RINGSOUND:
    case UWM_STATE_CLOCK: ReloadProfile(); break;
    case UWM_STATE_GENERALOPTIONS: ApplyRingTakeover(); break;
    default: break;
    }
}

void CCallScreener::ApplyRingTakeover()
{
    // The platform's ring is silenced only while the suite can ring in its place.
    if (IsRingtoneHandlingEnabled() && m_player.CanRing() && m_player.CreateCategory()) {
        m_player.TakeOverRingTone0();
        m_tookOver = true;
        return;
    }
    m_player.RestoreRingTone0();
    m_player.DeleteCategory();
    m_tookOver = false;
}

bool CCallScreener::IsIncomingScreenOn() { return GeneralOption(GO_SHOW_INCOMING_SCREEN); }

bool CCallScreener::IsPostCallScreenOn() { return GeneralOption(GO_SHOW_POSTCALL_SCREEN); }

bool CCallScreener::IsCheekGuardOn() { return GeneralOption(GO_SHOW_CHEEK_GUARD); }

bool CCallScreener::IsRingtoneHandlingEnabled() { return GeneralOption(GO_RINGTONE_HANDLING); }
