// The in-call window's call: its states from the first ring to the post-call screen, the
// caller's data, the screening and the ring, the answer and the rejection by the phone's keys,
// and the window's input. The incoming-call screen is drawn in CheekGuardIncomingDraw.cpp, the
// cheek guard's slider in CheekGuardSlider.cpp.
#include "CheekGuardWnd.h"

#include <aygshell.h>
#include <snapi.h>

#include "CallTimes.h"
#include "DialcoreScreen.h"
#include "FullScreenWindow.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "StateNotifications.h"

namespace {

const WCHAR kPhoneClass[] = u"Dialog";
const WCHAR kPhoneIncomingTitle[] = u"Phone - Incoming";
const WCHAR kPhoneCallTitle[] = u"Phone";
const UINT kHotKeyModifiers = 0x2001;
const BYTE kKeyScan = 0x45;

void PressKey(BYTE vk)
{
    keybd_event(vk, kKeyScan, KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(vk, kKeyScan, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

HWND Tagged(HWND hwnd) { return (HWND)((UINT_PTR)hwnd | 1); }

DWORD ActiveCallCount()
{
    DWORD count = 0;
    return GetActiveCallCount(&count) ? count : 0;
}

bool ReadsAboveOne()
{
    DWORD count = 0;
    return GetActiveCallCount(&count) && count > 1;
}

}  // namespace

CCheekGuardWnd::CCheekGuardWnd()
    : m_call(&m_screener), m_globeFrame(0), m_selectedKey(-1), m_guardEngaged(FALSE), m_answering(FALSE),
      m_waiting(FALSE), m_lastEndedCall(m_call.Record()), m_dragging(FALSE), m_knobOffset(0), m_dragStartX(0),
      m_imageModule(nullptr), m_imageWindow(nullptr), m_skinCacheTried(FALSE), m_stateFont(nullptr),
      m_nameFont(nullptr), m_smallFont(nullptr), m_keyFont(nullptr), m_layout(), m_zonesLoaded(FALSE), m_covered(FALSE)
{
    CopyText(m_guardLabel, u"Unlock Cheek Guard");
}

CCheekGuardWnd::~CCheekGuardWnd()
{
    if (m_hwnd) {
        KillTimers();
        KillTimer(m_hwnd, IDT_GLOBE);
    }
    DeleteFonts({&m_stateFont, &m_nameFont, &m_smallFont, &m_keyFont});
}

bool CCheekGuardWnd::Create(HINSTANCE module)
{
    if (m_hwnd) return true;
    if (!CreateFullScreenWindow(this, u"Cheek Guard", u"ClassCheekGuard", module)) return false;
    // The post-call screen shares this window's back buffer and painter; it is made hidden.
    m_postCall.SetSkin(m_backBuffer, m_painter, 0, 1);
    m_postCall.LoadImages(m_imageWindow, m_imageModule);
    m_postCall.Create(module);
    return true;
}

// ---- Caller data ----------------------------------------------------------------------------

void CCheekGuardWnd::ReadCallerNumber()
{
    WCHAR number[CALLER_NUMBER_CHARS] = {};
    if (GetIncomingCallerNumber(number, CALLER_NUMBER_CHARS) || GetCallerNumber(number, CALLER_NUMBER_CHARS))
        m_call.SetNumber(number);
    Repaint(m_layout.number);
}

void CCheekGuardWnd::ReadCallerName()
{
    WCHAR name[CALLER_NAME_CHARS] = {};
    // A name longer than the record holds is the caller's all the same: it is cut, and the
    // screens shorten it to fit.
    if (ReadPhoneText(SN_PHONEINCOMINGCALLERNAME_VALUE, name, CALLER_NAME_CHARS) ||
        ReadPhoneText(SN_PHONECALLERNAME_VALUE, name, CALLER_NAME_CHARS))
        m_call.SetName(name);
    else
        m_call.SetName(nullptr);
    Repaint(m_layout.name);
}

bool CCheekGuardWnd::ReadCallerOid()
{
    DWORD oid = 0xFFFFFFFF;
    if (!GetIncomingCallerOid(&oid) && !GetCallerOid(&oid)) return false;
    return m_call.SetContactId((LONG)oid);
}

void CCheekGuardWnd::ReadNumberType()
{
    WCHAR type[CALLER_NUMBER_TYPE_CHARS] = {};
    m_call.SetNumberType(GetLastCallerPropName(type, CALLER_NUMBER_TYPE_CHARS) ? type : nullptr);
}

void CCheekGuardWnd::LookupLocation() { m_call.LookUpPlace(&m_zones); }

void CCheekGuardWnd::UpdateLocalTime() { m_call.UpdateLocalTime(&m_zones); }

void CCheekGuardWnd::ReadBattery() { m_card.ReadBattery(); }

void CCheekGuardWnd::ReadSignal()
{
    m_card.ReadSignal();
    Repaint(m_layout.statusBar);
}

void CCheekGuardWnd::ReadOperator()
{
    m_card.ReadOperator();
    Repaint(m_layout.statusBar);
}

// ---- Call state machine ---------------------------------------------------------------------

LRESULT CCheekGuardWnd::OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return OnStateNotify(hwnd, msg, wParam, lParam);
}

LRESULT CCheekGuardWnd::OnStateNotify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const DWORD value = (DWORD)wParam;
    switch (msg) {
    case UWM_STATE_INCOMINGCALL:
        if (value & SN_PHONEINCOMINGCALL_BITMASK)
            OnIncomingCall();
        else
            OnRingingEnded();
        break;
    case UWM_STATE_INCOMINGNAME: OnCallerNameChanged(); break;
    case UWM_STATE_CALLING: OnCallCalling(value); break;
    case UWM_STATE_TALKING:
        if (value & SN_PHONECALLTALKING_BITMASK)
            OnCallConnected();
        else
            OnCallEnded();
        m_call.StopRing();
        break;
    case UWM_STATE_BATTERY: ReadBattery(); break;
    case UWM_STATE_SIGNAL: ReadSignal(); break;
    case UWM_STATE_OPERATOR: ReadOperator(); break;
    case UWM_STATE_INCOMINGOID: OnCallerOidChanged(); break;
    case UWM_STATE_CALLEROID:
        // Only the call that rings or is dialled takes what the phone tells of its caller.
        if (!m_call.TakesCallerData()) break;
        if (!m_call.Record().incoming) {
            // A dialled call: its own contact, never the last incoming caller's.
            DWORD oid = 0xFFFFFFFF;
            if (GetCallerOid(&oid)) m_call.SetContactId((LONG)oid);
        } else {
            ReadCallerOid();
        }
        ReadNumberType();
        break;
    case UWM_STATE_BLOCKLIST:
    case UWM_STATE_RINGTONERULES:
    case UWM_STATE_CALLRULES:
    case UWM_STATE_RINGVOLUME:
    case UWM_STATE_RINGSOUND:
    case UWM_STATE_CLOCK:
    case UWM_STATE_GENERALOPTIONS: m_screener.OnSettingChanged(msg, wParam, lParam); break;
    default: break;
    }
    return -1;
}

void CCheekGuardWnd::ResetCall()
{
    m_postCall.Hide();
    if (m_hwnd) {
        KillTimer(m_hwnd, IDT_HIDE_PHONE);
        // The last call's pending post-call start must not take this call for a connected one.
        KillTimer(m_hwnd, IDT_POSTCALL_DELAY);
    }
    m_call.BeginIncoming();
    m_zones.Select(-1, ZONE_KIND_COUNTRY);
    m_guardEngaged = FALSE;
    m_dragging = FALSE;
    m_knobOffset = 0;
    m_selectedKey = -1;  // a key chosen during the last call does not carry over
}

void CCheekGuardWnd::OnIncomingCall()
{
    if (ReadsAboveOne()) {
        // A waiting call: the phone program shows it. The call that goes on keeps its record;
        // what the phone tells of the waiting caller is not this call's.
        m_waiting = TRUE;
        m_guardHidden = IsWindowVisible(m_hwnd) && m_call.State() == CALL_TALKING && m_guardEngaged;
        Hide();
        return;
    }
    m_waiting = FALSE;
    m_guardHidden = FALSE;
    ResetCall();
    const BOOL screenOn = CCallScreener::IsIncomingScreenOn();
    ReadCallerNumber();
    ReadCallerName();
    ReadCallerOid();
    // The verdict comes first; a call that rings starts its ring once its screen is painted.
    ApplyCallRules(TRUE, TRUE);
    ReadNumberType();
    LookupLocation();
    const ScreenVerdict verdict = m_call.Record().verdict;
    const bool shown = screenOn && verdict != SCREEN_BLOCKED && verdict != SCREEN_IGNORED;
    // The picture is made for a screen that shows it; a call without one gets it when its
    // cheek guard shows.
    if (shown) {
        LoadCallerPicture();
        m_call.ShowRinging();
        ReadOperator();
        if (m_call.Record().place) {
            UpdateLocalTime();
            SetTimer(m_hwnd, IDT_GLOBE, 33, nullptr);
        }
        SetTimer(m_hwnd, IDT_HIDE_PHONE, 100, nullptr);
        InvalidateRect(m_hwnd, nullptr, FALSE);
        // Painted as soon as it shows, ahead of the timers that are due meanwhile; what the
        // screen does not need follows the paint (AfterIncomingPaint).
        if (BringUp(TRUE)) UpdateWindow(m_hwnd);
        SetTimer(m_hwnd, IDT_AFTER_PAINT, 1, nullptr);
        return;
    }
    Hide();
    m_call.StartPendingRing();
}

void CCheekGuardWnd::AfterIncomingPaint()
{
    KillTimer(m_hwnd, IDT_AFTER_PAINT);
    // The windows it owns come in front with the screen (ShowScreen), while it is still up.
    if (m_call.State() == CALL_RINGING && IsWindowVisible(m_hwnd)) SetForegroundWindow(Tagged(m_hwnd));
    RegisterHotKey(m_hwnd, HOTKEY_TALK, kHotKeyModifiers, VK_F3);
    // A ring that was due starts now that its screen is up.
    m_call.StartPendingRing();
    // The phone program's window that shows already goes at once.
    HidePhoneWindow();
}

void CCheekGuardWnd::ApplyCallRules(BOOL firstPass, BOOL deferRing)
{
    if (m_hwnd) KillTimer(m_hwnd, IDT_RECHECK_RULES);
    if (m_call.Record().contactId == UNKNOWN_CONTACT_OID) ReadCallerOid();
    switch (m_call.Screen(firstPass, deferRing)) {
    case SCREENING_WAIT_FOR_CONTACT:
        SetTimer(m_hwnd, IDT_RECHECK_RULES, 600, nullptr);  // provisional until the contact is known
        break;
    case SCREENING_REJECT: RejectCall(); break;
    case SCREENING_RINGS: break;
    }
}

void CCheekGuardWnd::OnCallerNameChanged()
{
    if (!m_call.TakesCallerData() || m_call.State() != CALL_RINGING) return;
    // A name that comes after the ring is shown once it is known, also when the contact was
    // known before it (its picture is already there).
    if (m_call.Record().contactId != UNKNOWN_CONTACT_OID) {
        ReadCallerName();
        return;
    }
    ReadCallerOid();
    if (m_call.Record().contactId == UNKNOWN_CONTACT_OID) return;
    ReadCallerName();
    ReadCallerNumber();
    ReadNumberType();
    LookupLocation();  // the number is read afresh: its shown form comes back
    ApplyCallRules(FALSE);
    LoadCallerPicture();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CCheekGuardWnd::OnCallerOidChanged()
{
    // A waiting caller's contact, or one the phone tells of after the call stopped ringing, is
    // not this call's.
    if (!m_call.TakesCallerData()) return;
    const bool known = ReadCallerOid();
    if (m_call.State() == CALL_RINGING) ApplyCallRules(FALSE);
    if (known) {
        if (m_call.State() == CALL_RINGING) ReadCallerName();  // the name may have come before the contact
        ReadNumberType();                                      // written by the phone just before the contact id
        LoadCallerPicture();
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

bool CCheekGuardWnd::RejectCall()
{
    PressKey(VK_F4);
    m_call.Reject();
    KillTimers();
    return true;
}

bool CCheekGuardWnd::AnswerCall()
{
    if (m_answering) return true;
    m_answering = TRUE;
    if (m_call.Answer()) KillTimers();
    // During a connected call TALK puts the cheek guard away: the phone's call screen shows,
    // and the re-show of the guard's coming up does not bring it back.
    if (m_call.State() == CALL_TALKING) {
        KillTimer(m_hwnd, IDT_RESHOW);
        ShowPhoneCallScreen();
    }
    Hide();
    PressKey(VK_F3);
    CQorStrings* strings = CQorStrings::Instance();
    for (int i = 0; i < 10; ++i) {
        Sleep(50);
        WCHAR title[64] = {};
        HWND front = GetForegroundWindow();
        if (front) GetWindowTextW(front, title, 64);
        if (strings) strings->Trim(title);
        if (!wcscmp(title, kPhoneCallTitle)) break;
    }
    PressKey(VK_F3);
    PressKey(VK_F3);
    m_answering = FALSE;
    return true;
}

bool CCheekGuardWnd::ShowScreen(BOOL reshow)
{
    if (!BringUp(reshow)) return false;
    // The windows it owns come in front with it.
    return SetForegroundWindow(Tagged(m_hwnd)) != 0;
}

bool CCheekGuardWnd::BringUp(BOOL reshow)
{
    if (!m_hwnd) return false;
    if (m_call.State() != CALL_TALKING && !CCallScreener::IsIncomingScreenOn()) return false;
    m_postCall.Hide();
    Cover();
    // Showing it (SW_SHOW activates) puts it in front and makes it the foreground window.
    ShowWindow(m_hwnd, SW_SHOW);
    if (reshow) SetTimer(m_hwnd, IDT_RESHOW, 250, nullptr);
    return true;
}

void CCheekGuardWnd::Cover()
{
    // Only this program moves the window or sets its full-screen state: once both are done,
    // a show or an activation needs no trip to the window server for them, and no repaint.
    if (m_covered && ClientCoversScreen(m_hwnd)) return;
    CoverScreen(m_hwnd);
    m_covered = TRUE;
}

void CCheekGuardWnd::HidePhoneWindow()
{
    // The phone program makes its incoming-call window before a call and shows it as the call
    // comes in: it is put away once it shows, the thread never blocked meanwhile.
    HWND phone = FindWindowW(kPhoneClass, kPhoneIncomingTitle);
    if (!phone || !IsWindowVisible(phone)) return;
    ShowWindow(phone, SW_HIDE);
    KillTimer(m_hwnd, IDT_HIDE_PHONE);
    SetForegroundWindow(Tagged(m_hwnd));
    // Repainted: what the phone program drew while its window came up goes with it.
    CoverScreen(m_hwnd, TRUE);
}

void CCheekGuardWnd::ShowPhoneCallScreen()
{
    // In front of every other program's window before this one goes, so that nothing else
    // comes up between: the call goes on with the phone's own screen.
    HWND phone = FindWindowW(kPhoneClass, kPhoneCallTitle);
    if (phone && IsWindowVisible(phone)) SetForegroundWindow(phone);
}

void CCheekGuardWnd::OnCallCalling(WPARAM status)
{
    // Only the start of dialling counts; the bit's clearing at the connection is no new call.
    if (!(status & SN_PHONECALLCALLING_BITMASK)) return;
    m_postCall.Hide();
    m_call.BeginOutgoing();
    m_zones.Select(-1, ZONE_KIND_COUNTRY);
    WCHAR text[CALLER_NAME_CHARS] = {};
    if (ReadPhoneText(SN_PHONECALLERNAME_VALUE, text, CALLER_NAME_CHARS)) m_call.SetName(text);
    text[0] = 0;
    if (GetCallerNumber(text, CALLER_NUMBER_CHARS)) m_call.SetNumber(text);
    DWORD oid = 0xFFFFFFFF;
    if (GetCallerOid(&oid)) m_call.SetContactId((LONG)oid);
    LoadCallerPicture(FALSE);  // the dialled contact, not the last incoming caller
    LookupLocation();
}

void CCheekGuardWnd::OnCallConnected()
{
    KillTimer(m_hwnd, IDT_HIDE_PHONE);
    KillTimer(m_hwnd, IDT_POSTCALL_DELAY);
    KillTimer(m_hwnd, IDT_RECHECK_RULES);  // a connected call is never screened again
    if (ReadsAboveOne()) return;
    const bool answered = m_call.Record().endReason == END_MISSED;
    m_call.Connect();
    if (!answered) {
        LookupLocation();
        const ZoneEntry* place = m_call.Record().place;
        m_globeFrame = place ? place->globeFrame : 0;
    }
    m_selectedKey = -1;
    SetTimer(m_hwnd, IDT_CALL_SECONDS, 1000, nullptr);
    if (CCallScreener::IsCheekGuardOn()) {
        if (!m_call.PictureRead()) LoadCallerPicture();
        m_guardEngaged = TRUE;
        m_knobOffset = 0;
        m_dragging = FALSE;
        ShowScreen(TRUE);
        // The phone connects on the TALK press it sees itself; that press's hot key may come
        // only after the connection. Whatever the server routed before the guard came to the
        // front (its answer is in hand by now) was pressed before it: it does not put it away.
        MSG talk;
        while (PeekMessageW(&talk, m_hwnd, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {}
        InvalidateRect(m_hwnd, nullptr, FALSE);
    } else {
        ShowPhoneCallScreen();
        Hide();
    }
}

void CCheekGuardWnd::OnRingingEnded()
{
    if (m_waiting) {
        // The waiting call stopped ringing. When it is gone (not answered), the call that went
        // on gets its cheek guard back.
        m_waiting = FALSE;
        const bool back = m_guardHidden && !ReadsAboveOne() && m_call.State() == CALL_TALKING;
        m_guardHidden = FALSE;
        if (back) ShowScreen(FALSE);
        return;
    }
    if (!m_call.EndRinging()) return;  // connected: the call goes on
    KillTimers();
    Hide();
    if (CCallScreener::IsPostCallScreenOn()) SetTimer(m_hwnd, IDT_POSTCALL_DELAY, 300, nullptr);
}

void CCheekGuardWnd::OnCallEnded()
{
    m_waiting = FALSE;
    m_guardHidden = FALSE;
    const BOOL wasTalking = m_call.State() == CALL_TALKING;
    // The phone's own times of the call, which its end finds logged already; when it gives
    // none, the time since the connection came to be known here.
    SYSTEMTIME start;
    DWORD seconds = 0;
    if (wasTalking && ReadLoggedCallTimes(m_call.Record().number, &start, &seconds))
        m_call.EndConnection(&start, seconds);
    else
        m_call.EndConnection();
    KillTimers();
    if (!CCallScreener::IsPostCallScreenOn()) {
        Hide();
    } else if (wasTalking) {
        if (StartPostCall() == 2) return;  // another call goes on as the connected one
    }
    m_call.Close();
}

int CCheekGuardWnd::StartPostCall()
{
    Hide();
    if (m_call.Record().verdict == SCREEN_BLOCKED) {
        m_call.Close();
        return 0;
    }
    if (ActiveCallCount() >= 1) {
        OnCallConnected();
        return 2;
    }
    m_lastEndedCall = m_call.Record();
    const CallEndReason reason = m_lastEndedCall.endReason;
    m_lastEndedCall.seconds = reason == END_MISSED || reason == END_OUTGOING ? 0 : m_call.Seconds();
    m_call.Close();
    const CallRecord& r = m_lastEndedCall;
    PostCallInfo info = {r.name,      r.shownNumber, r.numberType, r.location,
                         r.contactId, r.startTime,   r.seconds,    m_screener.GetBlockList(),
                         r.endReason, r.number};
    m_postCall.SetCallInfo(info);
    m_postCall.ShowScreen(TRUE);
    return 1;
}

void CCheekGuardWnd::KillTimers()
{
    if (!m_hwnd) return;
    for (UINT_PTR id : {IDT_CALL_SECONDS, IDT_GLOBE, IDT_HIDE_PHONE, IDT_POSTCALL_DELAY, IDT_RESHOW, IDT_RECHECK_RULES})
        KillTimer(m_hwnd, id);
    KillTimer(m_hwnd, 3);
    KillTimer(m_hwnd, 5);
}

void CCheekGuardWnd::Hide()
{
    if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
}

void CCheekGuardWnd::Unlock()
{
    // The duration keeps counting from the connection's tick while the window is away.
    KillTimers();
    ShowPhoneCallScreen();
    Hide();
}

void CCheekGuardWnd::ShutDown()
{
    // The screener hands the ring sound back to the platform when it is destroyed.
    m_call.StopRing();
    KillTimers();
}

// ---- Window operations ----------------------------------------------------------------------

LRESULT CCheekGuardWnd::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    ReadBattery();
    ReadSignal();
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

LRESULT CCheekGuardWnd::OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case IDT_CALL_SECONDS: Repaint(m_layout.durationLine); return 1;
    case IDT_GLOBE: GlobeStep(); return 1;
    case IDT_HIDE_PHONE: HidePhoneWindow(); return 1;
    case IDT_AFTER_PAINT: AfterIncomingPaint(); return 1;
    case IDT_POSTCALL_DELAY:
        KillTimer(hwnd, IDT_POSTCALL_DELAY);
        StartPostCall();
        return 1;
    case IDT_RESHOW:
        KillTimer(hwnd, IDT_RESHOW);
        // Only a screen that is still wanted comes back.
        if (m_call.State() == CALL_RINGING || (m_call.State() == CALL_TALKING && m_guardEngaged)) ShowScreen(FALSE);
        return 1;
    case IDT_RECHECK_RULES:
        KillTimer(hwnd, IDT_RECHECK_RULES);
        // Screened again only while the call still rings: never once it is answered or over.
        if (m_call.State() == CALL_RINGING || (m_call.State() == CALL_IDLE && m_call.TakesCallerData()))
            ApplyCallRules(FALSE);
        return 1;
    default: return -1;
    }
}

LRESULT CCheekGuardWnd::OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == WA_ACTIVE) {
        Cover();
        return 1;
    }
    if (LOWORD(wParam) == WA_INACTIVE && m_call.State() == CALL_RINGING && CCallScreener::IsIncomingScreenOn()) {
        // Only the phone program's incoming-call window is put away; other programs are left.
        // It may take the foreground once more after it was hidden: the screen takes it back.
        HWND phone = FindWindowW(kPhoneClass, kPhoneIncomingTitle);
        if (phone && (HWND(lParam) == phone || IsWindowVisible(phone))) {
            ShowWindow(phone, SW_HIDE);
            KillTimer(hwnd, IDT_HIDE_PHONE);  // put away already
            ShowScreen(FALSE);
        }
    }
    return -1;
}

LRESULT CCheekGuardWnd::OnHotKey(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(lParam) != VK_F3) return -1;
    // TALK answers a ringing call and puts the cheek guard away during a connected one. Without
    // a call no TALK presses are sent into whatever program is in front, and the answer's own
    // presses never start it again.
    if ((m_call.State() != CALL_RINGING && m_call.State() != CALL_TALKING) || m_answering) return 1;
    AnswerCall();
    return 1;
}

LRESULT CCheekGuardWnd::OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (HandleTestKey(hwnd, wParam)) return 1;
    switch (wParam) {
    case 'G':
    case 'g':
        m_globeFrame = 0;
        SetTimer(hwnd, IDT_GLOBE, 33, nullptr);
        return 1;
    case 'S':
    case 's': ShowScreen(FALSE); return 1;
    case 'T':
    case 't': SetTimer(hwnd, IDT_CALL_SECONDS, 1000, nullptr); return 1;
    default: return -1;
    }
}

LRESULT CCheekGuardWnd::OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case VK_RETURN:
        if (m_selectedKey == 0)
            AnswerCall();
        else if (m_selectedKey == 1)
            RejectCall();
        else
            m_call.StopRing();
        break;
    case VK_LEFT: m_selectedKey = m_selectedKey == 1 ? 0 : 1; break;
    case VK_RIGHT: m_selectedKey = m_selectedKey == 0 ? 1 : 0; break;
    case VK_UP:
    case VK_DOWN:
        m_selectedKey = -1;
        m_call.StopRing();
        break;
    case VK_F3: break;
    default: return CQorSkinWnd::OnKeyUp(hwnd, wParam, lParam);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

void CCheekGuardWnd::OnLeftSoftKey()
{
    if (m_call.State() == CALL_TALKING && m_guardEngaged) {
        Unlock();
        return;
    }
    m_selectedKey = 0;
    Repaint(m_layout.answerKey);
    UpdateWindow(m_hwnd);
    m_selectedKey = -1;
    AnswerCall();
    Repaint(m_layout.answerKey);
}

void CCheekGuardWnd::OnRightSoftKey()
{
    if (m_call.State() == CALL_TALKING && m_guardEngaged) {
        Unlock();
        return;
    }
    m_selectedKey = 1;
    Repaint(m_layout.ignoreKey);
    UpdateWindow(m_hwnd);
    m_selectedKey = -1;
    RejectCall();
    Repaint(m_layout.ignoreKey);
}

LRESULT CCheekGuardWnd::OnLButtonDown(HWND hwnd, const Position* pos)
{
    POINT p = {(LONG)pos->x, (LONG)pos->y};
    if (m_call.State() == CALL_TALKING && m_guardEngaged) {
        BeginKnobDrag(p.x, p.y);
        return 1;
    }
    if (PtInRect(&m_layout.answerKey, p)) {
        m_selectedKey = 0;
        Repaint(m_layout.answerKey);
    } else if (PtInRect(&m_layout.ignoreKey, p)) {
        m_selectedKey = 1;
        Repaint(m_layout.ignoreKey);
    }
    return 1;
}

LRESULT CCheekGuardWnd::OnLButtonUp(HWND hwnd, const Position* pos)
{
    POINT p = {(LONG)pos->x, (LONG)pos->y};
    if (m_call.State() == CALL_TALKING && m_guardEngaged) {
        EndKnobDrag(p.x, p.y);
        return 1;
    }
    if (PtInRect(&m_layout.answerKey, p))
        AnswerCall();
    else if (PtInRect(&m_layout.ignoreKey, p))
        RejectCall();
    m_selectedKey = -1;
    Repaint(m_layout.answerKey);
    Repaint(m_layout.ignoreKey);
    return 1;
}
