#include "CheekGuardWnd.h"

#include <aygshell.h>
#include <snapi.h>

#include "CallTimes.h"
#include "PoomContacts.h"
#include "QorBitmapLoad.h"
#include "QorBitmapTransform.h"
#include "QorDraw.h"
#include "QorSlide.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "StateNotifications.h"
#include "DialcoreScreen.h"
#include "resource.h"

namespace {

const WCHAR kUnknown[] = u"Unknown";
const WCHAR kPhoneClass[] = u"Dialog";
const WCHAR kPhoneIncomingTitle[] = u"Phone - Incoming";
const UINT kHotKeyModifiers = 0x2001;
const BYTE kKeyScan = 0x45;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kLabelColour = 0xEEEEEE;
const COLORREF kMarkerFill = 0x00FFFF;
const COLORREF kPictureBackground = 0x323232;

const UINT kFormatCentred = DT_CENTER | DT_VCENTER;
// Caller texts come from the network: '&' is shown as it is.
const UINT kFormatCallerText = QOR_DT_SHORTEN | DT_CENTER | DT_VCENTER | DT_NOPREFIX;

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
    : m_oid(UNKNOWN_CONTACT_OID), m_state(CALL_IDLE), m_verdict(SCREEN_RING), m_endReason(END_MISSED), m_ringing(FALSE),
      m_lastVerdict(SCREEN_NO_VERDICT), m_lastFlags(0), m_seconds(0), m_connectTick(0), m_startTime(), m_globeFrame(0),
      m_selectedKey(-1), m_guardEngaged(FALSE), m_ringingBit(FALSE), m_answering(FALSE), m_lastEndedCall(),
      m_dragging(FALSE), m_knobOffset(0), m_dragStartX(0), m_imageModule(nullptr), m_imageWindow(nullptr),
      m_stateFont(nullptr), m_nameFont(nullptr), m_smallFont(nullptr), m_keyFont(nullptr),
      // No reading yet: a full battery and no signal, both inside the strips' ten frames.
      m_batteryLevel(9), m_signalLevel(0), m_layout(), m_zonesLoaded(FALSE)
{
    ResetCallerTexts();
    m_operator[0] = 0;
    CopyText(m_guardLabel, u"Unlock Cheek Guard");
    GetLocalTime(&m_startTime);
}

CCheekGuardWnd::~CCheekGuardWnd()
{
    if (m_hwnd) {
        KillTimers();
        KillTimer(m_hwnd, IDT_GLOBE);
    }
    QorDeleteObject(&m_stateFont);
    QorDeleteObject(&m_nameFont);
    QorDeleteObject(&m_smallFont);
    QorDeleteObject(&m_keyFont);
}

int CCheekGuardWnd::Create(HINSTANCE module)
{
    if (m_hwnd) return 1;
    // Made hidden, never shown until a call needs it.
    if (!CQorWindow::Create(u"Cheek Guard", nullptr, module, u"ClassCheekGuard", 0, 0, ScreenWidth(), ScreenHeight(),
                            WS_EX_TOPMOST, 0))
        return 0;
    // The post-call screen shares this window's back buffer and painter; it is made hidden.
    m_postCall.SetSkin(m_backBuffer, m_painter, 0, 1);
    m_postCall.LoadImages(m_imageWindow, m_imageModule);
    m_postCall.Create(module);
    return 1;
}

// ---- Images -------------------------------------------------------------------------------

HRESULT CCheekGuardWnd::LoadImages(HWND window, HINSTANCE module)
{
    if (!window || !module) return E_INVALIDARG;
    m_imageWindow = window;
    m_imageModule = module;
    m_pictureSource.Destroy();  // the frames are loaded again: the next picture is built anew
    const int s = SmallIcon(), L = Icon();

    LoadFrame(&m_namePanel, window, module, IDG_NAME_PANEL, IDG_NAME_PANEL_HI);
    LoadFrame(&m_locationPanel, window, module, IDG_LOCATION_PANEL, IDG_LOCATION_PANEL_HI);
    LoadFrame(&m_pictureMask, window, module, IDG_PICTURE_MASK, IDG_PICTURE_MASK_HI);
    LoadFrame(&m_pictureBorder, window, module, IDG_PICTURE_BORDER, IDG_PICTURE_BORDER_HI);
    LoadFrame(&m_keyFrame, window, module, IDG_KEY_FRAME, IDG_KEY_FRAME_HI);
    LoadFrame(&m_answerSelected, window, module, IDG_ANSWER_SELECTED, IDG_ANSWER_SELECTED_HI);
    LoadFrame(&m_ignoreSelected, window, module, IDG_IGNORE_SELECTED, IDG_IGNORE_SELECTED_HI);
    LoadStrip(&m_keyIcons, window, module, IDG_KEY_ICONS, IDG_KEY_ICONS_HI);
    LoadStrip(&m_knobIcons, window, module, IDG_KNOB_ICONS, IDG_KNOB_ICONS_HI);
    LoadStatusBarImages(&m_statusIcons, &m_signalStrip, &m_batteryStrip, window, module);
    if (m_defaultPicture.IsEmpty()) {
        CQorBitmap picture;
        if (SUCCEEDED(QorBitmapLoadGif(&picture, IsHighRes() ? IDG_DEFAULT_PICTURE_HI : IDG_DEFAULT_PICTURE, window,
                                       module, TRUE)))
            QorBitmapScale(&picture, &m_defaultPicture, 6 * s, 6 * s, FALSE, 0);
    }
    if (m_picture.IsEmpty() && !m_defaultPicture.IsEmpty()) BuildPicture(&m_defaultPicture);

    if (!m_stateFont) m_stateFont = MakeFont(L * 5 / 9);
    if (!m_nameFont) m_nameFont = MakeFont(L * 13 / 32);
    if (!m_smallFont) m_smallFont = MakeFont(L * 2 / 5);
    if (!m_keyFont) m_keyFont = MakeFont(L * 4 / 9);

    if (!m_zonesLoaded) {
        m_zones.SetModule(module);
        if (m_zones.Load()) {
            m_zonesLoaded = TRUE;
            WCHAR own[CALLER_NUMBER_CHARS] = {};
            if (m_screener.GetOwnNumber(own, CALLER_NUMBER_CHARS) && own[0]) m_zones.SetHomeNumber(own);
            m_zones.Select(-1, ZONE_KIND_COUNTRY);  // the home place is not a caller's place
        }
    }
    return S_OK;
}

// The caller picture from `source`: masked to rounded corners, framed, with its reflection.
HRESULT CCheekGuardWnd::BuildPicture(CQorBitmap* source)
{
    // A caller who calls again brings the same pixels: the picture is built already.
    if (!m_picture.IsEmpty() && m_pictureSource.SamePixels(*source)) return S_OK;
    const int w = source->Width(), h = source->Height();
    m_reflection.Destroy();
    m_pictureSource.Destroy();
    HRESULT hr = m_picture.CreateSized(source->GetDC(), w, h, FALSE, TRUE, FALSE, 0);
    if (FAILED(hr)) return hr;
    QorDrawImage(&m_picture, 0, 0, w, h, source, 0, 0, 0, 255);
    if (SUCCEEDED(m_pictureMask.SetSize(w, h))) m_picture.SetAlphaFromMask(*m_pictureMask.Image());
    if (SUCCEEDED(m_pictureBorder.SetSize(w, h))) m_pictureBorder.Draw(&m_picture, 0, 0, 1);
    hr = QorBitmapCreateReflection(&m_reflection, &m_picture);
    if (SUCCEEDED(hr)) m_pictureSource.CopyFrom(*source);
    return hr;
}

int CCheekGuardWnd::LoadCallerPicture(BOOL readOid)
{
    if (readOid) ReadCallerOid();
    CPoomContacts* store = CPoomContacts::Instance();
    if (!store) return 0;  // the store is away: keep the picture shown
    if (IsValidContactOid(m_oid)) {
        IContact* contact = store->GetItemByOid(m_oid);
        if (contact) {
            const int s = SmallIcon();
            m_summary.Free();
            int result = store->FillSummary(contact, &m_summary, TRUE, 6 * s, 9 * s, kPictureBackground);
            contact->Release();
            if (m_summary.pPicture && !m_summary.pPicture->IsEmpty()) {
                BuildPicture(m_summary.pPicture);
            } else {
                m_picture.Destroy();
                m_reflection.Destroy();
                LoadImages(m_imageWindow, m_imageModule);
            }
            delete m_summary.pPicture;
            m_summary.pPicture = nullptr;
            return result;
        }
    }
    m_picture.Destroy();
    m_reflection.Destroy();
    LoadImages(m_imageWindow, m_imageModule);
    return 0;
}

// ---- Caller data ----------------------------------------------------------------------------

void CCheekGuardWnd::ResetCallerTexts()
{
    CopyText(m_name, kUnknown);
    CopyText(m_number, kUnknown);
    CopyText(m_location, kUnknown);
    CopyText(m_localTime, kUnknown);
    m_numberType[0] = 0;
    m_oid = UNKNOWN_CONTACT_OID;
}

void CCheekGuardWnd::ReadCallerNumber()
{
    WCHAR number[CALLER_NUMBER_CHARS] = {};
    if (GetIncomingCallerNumber(number, CALLER_NUMBER_CHARS) || GetCallerNumber(number, CALLER_NUMBER_CHARS))
        CopyText(m_number, number);
    Repaint(m_layout.number);
}

void CCheekGuardWnd::ReadCallerName()
{
    WCHAR name[CALLER_NAME_CHARS] = {};
    if (GetIncomingCallerName(name, CALLER_NAME_CHARS) || GetCallerName(name, CALLER_NAME_CHARS)) {
        CopyText(m_name, name);
    } else {
        CopyText(m_name, kUnknown);
        m_numberType[0] = 0;
    }
    Repaint(m_layout.name);
}

void CCheekGuardWnd::ReadCallerOid()
{
    DWORD oid = 0xFFFFFFFF;
    if (!GetIncomingCallerOid(&oid) && !GetCallerOid(&oid)) return;
    if ((LONG)oid != UNKNOWN_CONTACT_OID) m_oid = (LONG)oid;
}

void CCheekGuardWnd::ReadNumberType()
{
    m_numberType[0] = 0;
    WCHAR type[CALLER_NUMBER_TYPE_CHARS] = {};
    if (GetLastCallerPropName(type, CALLER_NUMBER_TYPE_CHARS)) CopyText(m_numberType, type);
}

void CCheekGuardWnd::LookupLocation()
{
    LookupCallerPlace(&m_zones, m_number, CALLER_NUMBER_CHARS, m_location, CALLER_PLACE_CHARS, m_localTime,
                      CALLER_TIME_CHARS);
}

void CCheekGuardWnd::ReadBattery() { ReadBatteryLevel(&m_batteryLevel); }

void CCheekGuardWnd::ReadSignal()
{
    ReadSignalLevel(&m_signalLevel);
    Repaint(m_layout.statusBar);
}

void CCheekGuardWnd::ReadOperator()
{
    ReadOperatorName(m_operator, OPERATOR_CHARS);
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
        m_screener.StopRing();
        m_ringing = FALSE;
        break;
    case UWM_STATE_BATTERY: ReadBattery(); break;
    case UWM_STATE_SIGNAL: ReadSignal(); break;
    case UWM_STATE_OPERATOR: ReadOperator(); break;
    case UWM_STATE_INCOMINGOID: OnCallerOidChanged(); break;
    case UWM_STATE_CALLEROID:
        if (m_endReason == END_OUTGOING || m_endReason == END_OUTGOING_CONNECTED) {
            // A dialled call: its own contact, never the last incoming caller's.
            DWORD oid = 0xFFFFFFFF;
            if (GetCallerOid(&oid) && (LONG)oid != UNKNOWN_CONTACT_OID) m_oid = (LONG)oid;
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
    GetLocalTime(&m_startTime);
    m_connectTick = GetTickCount();
    if (m_hwnd) {
        KillTimer(m_hwnd, IDT_HIDE_PHONE);
        // The last call's pending post-call start must not take this call for a connected one.
        KillTimer(m_hwnd, IDT_POSTCALL_DELAY);
    }
    ResetCallerTexts();
    m_zones.Select(-1, ZONE_KIND_COUNTRY);
    m_endReason = END_MISSED;
    m_lastVerdict = SCREEN_NO_VERDICT;
    m_guardEngaged = FALSE;
    m_dragging = FALSE;
    m_knobOffset = 0;
    m_verdict = SCREEN_RING;
    m_ringing = FALSE;
    m_lastFlags = 0;
    m_seconds = 0;
    m_selectedKey = -1;  // a key chosen during the last call does not carry over
}

void CCheekGuardWnd::OnIncomingCall()
{
    m_ringingBit = TRUE;
    if (ReadsAboveOne()) {  // a waiting call: the phone program handles it
        Hide();
        return;
    }
    ResetCall();
    const BOOL screenOn = CCallScreener::IsIncomingScreenOn();
    ReadCallerNumber();
    ReadCallerName();
    ReadCallerOid();
    ApplyCallRules(TRUE);
    ReadNumberType();
    LookupLocation();
    LoadCallerPicture();
    if (screenOn && m_verdict != SCREEN_BLOCKED && m_verdict != SCREEN_IGNORED) {
        RegisterHotKey(m_hwnd, HOTKEY_TALK, kHotKeyModifiers, VK_F3);
        m_state = CALL_RINGING;
        ReadOperator();
        if (m_zones.Selected()) {
            FormatLocalTime(&m_zones, m_localTime, CALLER_TIME_CHARS);
            SetTimer(m_hwnd, IDT_GLOBE, 33, nullptr);
        }
        SetTimer(m_hwnd, IDT_HIDE_PHONE, 100, nullptr);
        InvalidateRect(m_hwnd, nullptr, FALSE);
        ShowScreen(TRUE);
    } else {
        Hide();
    }
}

void CCheekGuardWnd::ApplyCallRules(BOOL firstPass)
{
    if (m_hwnd) KillTimer(m_hwnd, IDT_RECHECK_RULES);
    if (m_oid == UNKNOWN_CONTACT_OID) ReadCallerOid();
    m_screener.SetCaller(m_number);
    m_screener.SetCallerName(m_name);
    m_screener.SetCallerOid(m_oid);
    DWORD flags = 0;
    m_verdict = m_screener.Screen(&flags);
    if (firstPass && m_oid == UNKNOWN_CONTACT_OID && m_verdict != SCREEN_BLOCKED) {
        SetTimer(m_hwnd, IDT_RECHECK_RULES, 600, nullptr);  // provisional until the contact is known
        return;
    }
    if (m_verdict == SCREEN_RING) {
        if (!m_ringing || m_verdict != m_lastVerdict || flags != m_lastFlags) {
            m_screener.StopRing();
            m_screener.StartRing(flags);
            m_ringing = TRUE;
        }
    } else {
        if (m_ringing) m_screener.StopRing();
        m_ringing = FALSE;
        RejectCall();
    }
    m_lastVerdict = m_verdict;
    m_lastFlags = flags;
}

void CCheekGuardWnd::OnCallerNameChanged()
{
    if (m_state != CALL_RINGING) return;
    // A name that comes after the ring is shown once it is known, also when the contact was
    // known before it (its picture is already there).
    if (m_oid != UNKNOWN_CONTACT_OID) {
        ReadCallerName();
        return;
    }
    ReadCallerOid();
    if (m_oid == UNKNOWN_CONTACT_OID) return;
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
    const LONG old = m_oid;
    ReadCallerOid();
    if (m_state == CALL_RINGING) ApplyCallRules(FALSE);
    if (old == UNKNOWN_CONTACT_OID && m_oid != UNKNOWN_CONTACT_OID) {
        if (m_state == CALL_RINGING) ReadCallerName();  // the name may have come before the contact
        LoadCallerPicture();
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

int CCheekGuardWnd::RejectCall()
{
    PressKey(VK_F4);
    m_state = CALL_IDLE;
    KillTimers();
    return 1;
}

int CCheekGuardWnd::AnswerCall()
{
    if (m_answering) return 1;
    m_answering = TRUE;
    m_screener.StopRing();
    m_ringing = FALSE;
    if (m_state == CALL_RINGING) {
        m_state = CALL_ANSWERING;
        KillTimers();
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
        if (!wcscmp(title, u"Phone")) break;
    }
    PressKey(VK_F3);
    PressKey(VK_F3);
    m_answering = FALSE;
    return 1;
}

int CCheekGuardWnd::ShowScreen(BOOL reshow)
{
    if (!m_hwnd) return 0;
    if (m_state != CALL_TALKING && !CCallScreener::IsIncomingScreenOn()) return 0;
    m_postCall.Hide();
    SetForegroundWindow(Tagged(m_hwnd));
    SHFullScreen(m_hwnd, kFullScreen);
    MoveWindow(m_hwnd, 0, 0, ScreenWidth(), ScreenHeight(), TRUE);
    ShowWindow(m_hwnd, SW_SHOW);
    int result = SetForegroundWindow(m_hwnd);
    if (reshow) SetTimer(m_hwnd, IDT_RESHOW, 250, nullptr);
    return result;
}

void CCheekGuardWnd::HidePhoneWindow()
{
    HWND phone = FindWindowW(kPhoneClass, kPhoneIncomingTitle);
    if (!phone) return;
    Sleep(250);
    ShowWindow(phone, SW_HIDE);
    KillTimer(m_hwnd, IDT_HIDE_PHONE);
    SetForegroundWindow(Tagged(m_hwnd));
    SHFullScreen(m_hwnd, kFullScreen);
    MoveWindow(m_hwnd, 0, 0, ScreenWidth(), ScreenHeight(), FALSE);
}

void CCheekGuardWnd::OnCallCalling(WPARAM status)
{
    // Only the start of dialling counts; the bit's clearing at the connection is no new call.
    if (!(status & SN_PHONECALLCALLING_BITMASK)) return;
    m_postCall.Hide();
    ResetCallerTexts();
    m_zones.Select(-1, ZONE_KIND_COUNTRY);
    m_endReason = END_OUTGOING;
    m_verdict = SCREEN_RING;
    WCHAR text[CALLER_NAME_CHARS] = {};
    if (GetCallerName(text, CALLER_NAME_CHARS)) CopyText(m_name, text);
    text[0] = 0;
    if (GetCallerNumber(text, CALLER_NUMBER_CHARS)) CopyText(m_number, text);
    DWORD oid = 0xFFFFFFFF;
    if (GetCallerOid(&oid) && (LONG)oid != UNKNOWN_CONTACT_OID) m_oid = (LONG)oid;
    LoadCallerPicture(FALSE);  // the dialled contact, not the last incoming caller
    LookupLocation();
}

void CCheekGuardWnd::OnCallConnected()
{
    KillTimer(m_hwnd, IDT_HIDE_PHONE);
    KillTimer(m_hwnd, IDT_POSTCALL_DELAY);
    KillTimer(m_hwnd, IDT_RECHECK_RULES);  // a connected call is never screened again
    if (ReadsAboveOne()) return;
    m_verdict = SCREEN_RING;
    if (m_endReason == END_MISSED) {
        m_endReason = END_ANSWERED;
    } else {
        m_endReason = END_OUTGOING_CONNECTED;
        m_numberType[0] = 0;
        LookupLocation();
        ZoneEntry* place = m_zones.Selected();
        m_globeFrame = place ? place->globeFrame : 0;
    }
    m_state = CALL_TALKING;
    m_seconds = 0;
    m_selectedKey = -1;
    SetTimer(m_hwnd, IDT_CALL_SECONDS, 1000, nullptr);
    GetLocalTime(&m_startTime);
    m_connectTick = GetTickCount();
    if (CCallScreener::IsCheekGuardOn()) {
        m_guardEngaged = TRUE;
        m_knobOffset = 0;
        m_dragging = FALSE;
        ShowScreen(TRUE);
        InvalidateRect(m_hwnd, nullptr, FALSE);
    } else {
        Hide();
    }
}

void CCheekGuardWnd::OnRingingEnded()
{
    m_ringingBit = FALSE;
    m_screener.StopRing();
    m_ringing = FALSE;
    if (m_state == CALL_TALKING) return;
    m_state = CALL_IDLE;
    KillTimers();
    Hide();
    if (CCallScreener::IsPostCallScreenOn()) SetTimer(m_hwnd, IDT_POSTCALL_DELAY, 300, nullptr);
}

void CCheekGuardWnd::OnCallEnded()
{
    const BOOL wasTalking = m_state == CALL_TALKING;
    if (wasTalking) {
        // The phone's own times of the call, which its end finds logged already; when it gives
        // none, the time since the connection came to be known here.
        SYSTEMTIME start;
        DWORD seconds = 0;
        if (ReadLoggedCallTimes(m_number, &start, &seconds)) {
            m_startTime = start;
            m_seconds = seconds;
        } else {
            m_seconds = CallSeconds();
        }
    }
    KillTimers();
    if (!CCallScreener::IsPostCallScreenOn()) {
        Hide();
    } else if (wasTalking) {
        if (StartPostCall() == 2) return;  // another call goes on as the connected one
    }
    m_endReason = END_CLOSED;
    m_state = CALL_IDLE;
}

int CCheekGuardWnd::StartPostCall()
{
    Hide();
    if (m_verdict == SCREEN_BLOCKED) return 0;
    if (ActiveCallCount() >= 1) {
        OnCallConnected();
        return 2;
    }
    m_lastEndedCall.name = m_name;
    m_lastEndedCall.number = m_number;
    m_lastEndedCall.numberType = m_numberType;
    m_lastEndedCall.location = m_location;
    m_lastEndedCall.contactId = m_oid;
    m_lastEndedCall.startTime = m_startTime;
    m_lastEndedCall.seconds = m_endReason == END_MISSED || m_endReason == END_OUTGOING ? 0 : m_seconds;
    m_lastEndedCall.blockList = m_screener.GetBlockList();
    m_lastEndedCall.endReason = m_endReason;
    m_postCall.SetCallInfo(m_lastEndedCall);
    m_postCall.ShowScreen(TRUE);
    return 1;
}

DWORD CCheekGuardWnd::CallSeconds() const { return (GetTickCount() - m_connectTick) / 1000; }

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
    if (m_state == CALL_TALKING) m_seconds = CallSeconds();
    KillTimers();
    // The duration keeps counting from the connection's tick while the window is away.
    Hide();
}

void CCheekGuardWnd::ShutDown()
{
    // The screener hands the ring sound back to the platform when it is destroyed.
    m_screener.StopRing();
    m_ringing = FALSE;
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
    case IDT_CALL_SECONDS:
        m_seconds = CallSeconds();
        Repaint(m_layout.durationLine);
        return 1;
    case IDT_GLOBE: GlobeStep(); return 1;
    case IDT_HIDE_PHONE: HidePhoneWindow(); return 1;
    case IDT_POSTCALL_DELAY:
        KillTimer(hwnd, IDT_POSTCALL_DELAY);
        StartPostCall();
        return 1;
    case IDT_RESHOW:
        KillTimer(hwnd, IDT_RESHOW);
        // Only a screen that is still wanted comes back.
        if (m_state == CALL_RINGING || (m_state == CALL_TALKING && m_guardEngaged)) ShowScreen(FALSE);
        return 1;
    case IDT_RECHECK_RULES:
        KillTimer(hwnd, IDT_RECHECK_RULES);
        // Screened again only while the call still rings: never once it is answered or over.
        if (m_state == CALL_RINGING || (m_state == CALL_IDLE && m_ringingBit)) ApplyCallRules(FALSE);
        return 1;
    default: return -1;
    }
}

LRESULT CCheekGuardWnd::OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == WA_ACTIVE) {
        CoverScreen(hwnd);
        return 1;
    }
    if (LOWORD(wParam) == WA_INACTIVE && m_state == CALL_RINGING && CCallScreener::IsIncomingScreenOn()) {
        // Only the phone program's incoming-call window is put away; other programs are left.
        HWND phone = FindWindowW(kPhoneClass, kPhoneIncomingTitle);
        if (phone && IsWindowVisible(phone)) {
            ShowWindow(phone, SW_HIDE);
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
    if ((m_state != CALL_RINGING && m_state != CALL_TALKING) || m_answering) return 1;
    AnswerCall();
    return 1;
}

LRESULT CCheekGuardWnd::OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case 'G':
    case 'g':
        m_globeFrame = 0;
        SetTimer(hwnd, IDT_GLOBE, 33, nullptr);
        return 1;
    case 'Q':
    case 'q': PostQuitMessage(0); return 1;
    case 'R':
    case 'r': InvalidateRect(hwnd, nullptr, FALSE); return 1;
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
        else {
            m_screener.StopRing();
            m_ringing = FALSE;
        }
        break;
    case VK_LEFT: m_selectedKey = m_selectedKey == 1 ? 0 : 1; break;
    case VK_RIGHT: m_selectedKey = m_selectedKey == 0 ? 1 : 0; break;
    case VK_UP:
    case VK_DOWN:
        m_selectedKey = -1;
        m_screener.StopRing();
        m_ringing = FALSE;
        break;
    case VK_F3: break;
    default: return CQorSkinWnd::OnKeyUp(hwnd, wParam, lParam);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

void CCheekGuardWnd::OnLeftSoftKey()
{
    if (m_state == CALL_TALKING && m_guardEngaged) {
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
    if (m_state == CALL_TALKING && m_guardEngaged) {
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
    if (m_state == CALL_TALKING && m_guardEngaged) {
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
    if (m_state == CALL_TALKING && m_guardEngaged) {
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

LRESULT CCheekGuardWnd::OnMouseMove(HWND hwnd, const Position* pos)
{
    if (!m_dragging) return -1;
    int offset = (int)pos->x - m_dragStartX;
    const int max = KnobMaxOffset(m_layout.track);
    if (offset < 0) offset = 0;
    if (offset > max) offset = max;
    m_knobOffset = offset;
    Repaint(m_layout.track);
    UpdateWindow(hwnd);
    return 1;
}

// ---- Cheek guard ----------------------------------------------------------------------------

void CCheekGuardWnd::BeginKnobDrag(int x, int y)
{
    RECT knob = KnobRect(m_layout.track, m_knobOffset);
    POINT p = {x, y};
    if (!PtInRect(&knob, p)) return;
    m_dragging = TRUE;
    m_knobOffset = 0;
    m_dragStartX = x;
}

int CCheekGuardWnd::EndKnobDrag(int x, int y)
{
    if (!m_dragging) return 0;
    m_dragging = FALSE;
    if (KnobUnlocks(m_layout.track, m_knobOffset, SmallIcon())) {
        Unlock();
        return 1;
    }
    AnimateSliderBack();
    Repaint(m_layout.track);
    return 1;
}

void CCheekGuardWnd::AnimateSliderBack()
{
    const int o = m_knobOffset;
    if (o <= 0) return;
    SlideKnob(&m_knobOffset, o, -1, SlideBackDuration(o, m_layout.track), [this] {
        Repaint(m_layout.track);
        UpdateWindow(m_hwnd);
    });
    m_knobOffset = 0;
}

// ---- Layout and drawing ---------------------------------------------------------------------

LRESULT CCheekGuardWnd::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    RECT client;
    GetClientRect(hwnd, &client);
    if (client.right != ScreenWidth() || client.bottom != ScreenHeight()) return 0;
    Layout();
    return 1;
}

void CCheekGuardWnd::Layout()
{
    const int W = ScreenWidth(), H = ScreenHeight();
    ComputeInCallLayout(W, H, SmallIcon(), Icon(), IsHighRes() ? 26 : 13, H > W, &m_layout);
    m_namePanel.SetSize(RectWidth(m_layout.namePanel), RectHeight(m_layout.namePanel));
    m_locationPanel.SetSize(RectWidth(m_layout.locationPanel), RectHeight(m_layout.locationPanel));
    m_keyFrame.SetSize(RectWidth(m_layout.answerKey), RectHeight(m_layout.answerKey));
    m_answerSelected.SetSize(RectWidth(m_layout.answerKey), RectHeight(m_layout.answerKey));
    m_ignoreSelected.SetSize(RectWidth(m_layout.ignoreKey), RectHeight(m_layout.ignoreKey));
    if (m_knobOffset > KnobMaxOffset(m_layout.track)) m_knobOffset = KnobMaxOffset(m_layout.track);
}

void CCheekGuardWnd::Repaint(const RECT& rect)
{
    if (m_hwnd) InvalidateRect(m_hwnd, &rect, FALSE);
}

void CCheekGuardWnd::DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawStatusBar(buffer, dirty);
}

void CCheekGuardWnd::DrawStatusBar(CQorBitmap* buffer, const RECT& dirty)
{
    ::DrawStatusBar(buffer, m_layout.statusBar, dirty, m_operator, m_smallFont, &m_statusIcons, &m_signalStrip,
                    &m_batteryStrip, m_signalLevel, m_batteryLevel);
}

int CCheekGuardWnd::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawPicture(buffer, dirty);
    DrawPanels(buffer, dirty);
    DrawTexts(buffer, dirty);
    DrawGlobe(buffer, dirty);
    DrawSoftKeys(buffer, dirty);
    return 1;
}

void CCheekGuardWnd::DrawPicture(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& box = m_layout.picture;
    if (m_picture.IsEmpty() || !QorRectsIntersect(dirty, box)) return;
    const int w = m_picture.Width(), h = m_picture.Height();
    const int x = box.left + (RectWidth(box) - w) / 2;
    const int y = box.top + (RectHeight(box) - h) / 2;
    QorDrawImage(buffer, x, y, w, h, &m_picture, 0, 0, 1, 255);
    if (!m_reflection.IsEmpty())
        QorDrawImage(buffer, x, y + h, m_reflection.Width(), m_reflection.Height(), &m_reflection, 0, 0, 1, 255);
}

void CCheekGuardWnd::DrawPanels(CQorBitmap* buffer, const RECT& dirty)
{
    if (QorRectsIntersect(dirty, m_layout.namePanel))
        m_namePanel.Draw(buffer, m_layout.namePanel.left, m_layout.namePanel.top, 1);
    if (QorRectsIntersect(dirty, m_layout.locationPanel))
        m_locationPanel.Draw(buffer, m_layout.locationPanel.left, m_layout.locationPanel.top, 1);
}

void CCheekGuardWnd::DrawTexts(CQorBitmap* buffer, const RECT& dirty)
{
    HDC dc = buffer->GetDC();
    RECT r;
    if (QorRectsIntersect(dirty, m_layout.stateLine)) {
        const WCHAR* state = m_state == CALL_RINGING   ? u"Incoming call..."
                             : m_state == CALL_TALKING ? u"Connected"
                             : m_state == CALL_IDLE    ? u"Disconnected"
                                                       : u"";
        r = m_layout.stateLine;
        QorDrawShadowText(dc, state, &r, DT_VCENTER, m_stateFont, kWhite, kBlack, TRANSPARENT);
    }
    if (m_state == CALL_TALKING && QorRectsIntersect(dirty, m_layout.durationLine)) {
        WCHAR duration[16];
        FormatDuration(m_seconds, duration, 16);
        r = m_layout.durationLine;
        QorDrawShadowText(dc, duration, &r, DT_VCENTER, m_nameFont, kWhite, kBlack, TRANSPARENT);
    }
    if (QorRectsIntersect(dirty, m_layout.name)) {
        r = m_layout.name;
        QorDrawShadowText(dc, m_name, &r, kFormatCallerText, m_nameFont, kWhite, kBlack, TRANSPARENT);
    }
    if (QorRectsIntersect(dirty, m_layout.number)) {
        r = m_layout.number;
        QorDrawShadowText(dc, m_number, &r, kFormatCallerText, m_nameFont, kWhite, kBlack, TRANSPARENT);
    }
    if (QorRectsIntersect(dirty, m_layout.locationPanel)) {
        r = m_layout.place;
        QorDrawText(dc, m_location, &r, QOR_DT_SHORTEN | kFormatCentred, m_smallFont, kBlack, TRANSPARENT);
        r = m_layout.localTime;
        QorDrawText(dc, m_localTime, &r, QOR_DT_SHORTEN | DT_CENTER, m_smallFont, kBlack, TRANSPARENT);
    }
}

void CCheekGuardWnd::LoadGlobe()
{
    // Most of what a start would cost: decoded when a call first shows it.
    if (!m_globe.IsEmpty() || !m_imageWindow || !m_imageModule) return;
    const int L = Icon();
    CQorBitmap strip;
    if (SUCCEEDED(QorBitmapLoadGif(&strip, IDG_GLOBE, m_imageWindow, m_imageModule, TRUE)))
        QorBitmapScale(&strip, &m_globe, 93 * L, 3 * L, FALSE, 0);
}

void CCheekGuardWnd::DrawGlobe(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& g = m_layout.globe;
    if (!QorRectsIntersect(dirty, g)) return;
    LoadGlobe();
    if (m_globe.IsEmpty()) return;
    const int L = Icon(), side = 3 * L;
    ZoneEntry* place = m_zones.Selected();
    int frame = m_globeFrame;
    if (frame < 0 || frame > 30) frame = 0;
    QorDrawImage(buffer, g.left, g.top, side, side, &m_globe, frame * side, 0, 1, 255);
    if (place && frame == place->globeFrame && place->markerX > 0 && place->markerY > 0) {
        const int cx = g.left + place->markerX * side / 100, cy = g.top + place->markerY * side / 100;
        const int half = L / 8;
        RECT mark = {cx - half, cy - half, cx + half, cy + half};
        QorRoundRect(buffer->GetDC(), mark, kMarkerFill, kBlack, L / 4, L / 4);
    }
}

void CCheekGuardWnd::GlobeStep()
{
    ZoneEntry* place = m_zones.Selected();
    m_globeFrame = m_globeFrame >= 30 ? 0 : m_globeFrame + 1;
    if (!place || m_globeFrame == place->globeFrame) KillTimer(m_hwnd, IDT_GLOBE);
    Repaint(m_layout.globe);
    UpdateWindow(m_hwnd);
}

void CCheekGuardWnd::DrawSoftKeys(CQorBitmap* buffer, const RECT& dirty)
{
    if (m_guardEngaged) {
        DrawCheekGuard(buffer, dirty);
        return;
    }
    if (QorRectsIntersect(dirty, m_layout.answerKey))
        DrawKey(buffer, m_layout.answerKey, u"ANSWER", m_selectedKey == 0, &m_answerSelected, 0);
    if (QorRectsIntersect(dirty, m_layout.ignoreKey))
        DrawKey(buffer, m_layout.ignoreKey, u"IGNORE", m_selectedKey == 1, &m_ignoreSelected, 2);
}

void CCheekGuardWnd::DrawKey(CQorBitmap* buffer, const RECT& key, const WCHAR* label, BOOL selected,
                             CQorFrameImage* selectedFrame, int icon)
{
    const int s = SmallIcon(), keyHeight = RectHeight(key);
    CQorFrameImage* frame = selected ? selectedFrame : &m_keyFrame;
    frame->Draw(buffer, key.left, key.top, 1);
    RECT text = {key.left + s / 4, key.top, key.right - keyHeight, key.bottom};
    QorDrawText(buffer->GetDC(), label, &text, kFormatCentred, m_keyFont, kWhite, TRANSPARENT);
    if (!m_keyIcons.IsEmpty()) {
        const int a = m_keyIcons.Height();
        const int cell = icon + (selected ? 1 : 0);
        QorDrawImage(buffer, key.right - keyHeight, key.top + (2 * s - a) / 2, a, a, &m_keyIcons, cell * a, 0, 1, 255);
    }
}

void CCheekGuardWnd::DrawCheekGuard(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& track = m_layout.track;
    if (!QorRectsIntersect(dirty, track)) return;
    const int s = SmallIcon(), h = RectHeight(track);
    LoadFrame(&m_track, m_imageWindow, m_imageModule, IDG_TRACK, IDG_TRACK_HI);
    LoadFrame(&m_knob, m_imageWindow, m_imageModule, IDG_KNOB, IDG_KNOB_HI);
    m_track.SetSize(RectWidth(track), h);
    m_knob.SetSize(2 * h, h);
    m_track.Draw(buffer, track.left, track.top, 1);
    RECT label = track;
    label.right -= 4 * (s / 4);
    QorDrawText(buffer->GetDC(), m_guardLabel, &label, DT_RIGHT | DT_VCENTER, m_nameFont, kLabelColour, TRANSPARENT);
    RECT knob = KnobRect(track, m_knobOffset);
    m_knob.Draw(buffer, knob.left, knob.top, 1);
    if (!m_knobIcons.IsEmpty()) {
        const int a = m_knobIcons.Height();
        QorDrawImage(buffer, knob.left + (RectWidth(knob) - a) / 2, knob.top + (RectHeight(knob) - a) / 2, a, a,
                     &m_knobIcons, 2 * a, 0, 1, 255);
    }
}
