/*
 * Runs the screen shown after a call. SetCallInfo copies the call's data and derives title, SMS
 * permission and picture from it; ShowScreen then brings the window forward, builds the option
 * list from that state and starts the timer that hides it again. OnSize fills m_layout, which
 * drawing, hit tests and the slider share. Chosen options come back through OnCommand and end in a
 * call, a message or a new contact, while a finished knob drag blocks or unblocks the caller.
 * Option list and slider are drawn and take input only while the number can be dialled.
 */
#include "PostCallWnd.h"

#include <aygshell.h>
#include <phone.h>

#include "BlockList.h"
#include "CallerInfo.h"
#include "DialcoreSkin.h"
#include "PoomContacts.h"
#include "QorBitmapLoad.h"
#include "QorBitmapTransform.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorSlide.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "ZoneTable.h"
#include "DialcoreScreen.h"
#include "FullScreenWindow.h"
#include "resource.h"

namespace {

const WCHAR kUnknown[] = u"Unknown";
const WCHAR kBlockLabel[] = u"Slide to Block Caller";
const WCHAR kUnblockLabel[] = u"Slide to Unblock";
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kSliderText = 0x888888;
// Caller texts come from the network: '&' is shown as it is.
const UINT kFormatCallerText = QOR_DT_SHORTEN | DT_VCENTER | DT_NOPREFIX;
// The SMS menu's skin pictures and the option list's icon strip.
const UINT kMenuFrame = IDG_MENU_FRAME;
const UINT kMenuSelection = IDG_MENU_SELECTION;
const UINT kIconStrip = 244;

// Null counts as a text of length 0. HasDialableNumber and CopyDigits lean on this: their length
// test turns null away before they walk the text.
UINT TextLength(const WCHAR* text)
{
    UINT n = 0;
    while (text && text[n]) ++n;
    return n;
}

// A number as the message composer gets it: digits and the usual punctuation of a phone
// number only, so that it can never end the quoted argument it stands in.
BOOL IsPlainPhoneNumber(const WCHAR* number)
{
    if (!number || !number[0]) return FALSE;
    int digits = 0;
    // One character outside the list, such as a quotation mark or a letter, refuses the whole
    // number; nothing is filtered out.
    for (const WCHAR* p = number; *p; ++p) {
        const WCHAR c = *p;
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != '+' && c != ' ' && c != '(' && c != ')' && c != '-' && c != '.' && c != '/')
            return FALSE;
    }
    // Punctuation alone, such as "+-()", passes the loop but is no number.
    return digits > 0;
}

}  // namespace

// ---- Numbers ----------------------------------------------------------------------------------

bool HasDialableNumber(const WCHAR* number)
{
    // Fewer than ten characters cannot hold ten digits, and null is refused here too.
    if (TextLength(number) < 10) return false;
    int digits = 0;
    for (const WCHAR* p = number; *p; ++p)
        if (*p >= '0' && *p <= '9') ++digits;
    // Digits decide, not length: "+1 555-0100" has 11 characters but only 8 digits and is refused.
    return digits >= 10;
}

bool CopyDigits(const WCHAR* source, WCHAR* out, UINT chars, BOOL dropOnes)
{
    // On this path `out` is not touched, so callers clear their buffers beforehand and may read
    // them without looking at the result.
    if (!out || chars == 0 || TextLength(source) < 10) return false;
    UINT n = 0;
    for (const WCHAR* p = source; *p && n + 1 < chars; ++p) {
        if (*p < '0' || *p > '9') continue;
        // Ones are skipped until the first other digit is stored: "1 (555) 010-1234" and
        // "555-010-1234" both give 5550101234 and so compare equal.
        if (dropOnes && n == 0 && *p == '1') continue;
        out[n++] = *p;
    }
    out[n] = 0;
    // True does not promise digits: ten characters without one give an empty text, which is why
    // callers also test the first character.
    return true;
}

// Works from the top down to the photo panel and from the soft keys up to the track, and gives the
// options what is left between. With W 240, s 16, L 32, hs 13 and softKeyTop 294, the title spans
// y 17 to 33, the panel 35 to 107, the options 107 to 246 and the track 254 to 286.
void ComputePostCallLayout(int W, int s, int L, int hs, int softKeyTop, PostCallLayout* o)
{
    // Divided before it is doubled, so the margin is always even: s 16 gives 8, and s 23 gives 10.
    const int m = 2 * (s / 4);
    SetRect(&o->statusBar, 0, 0, W, hs);
    const int titleTop = hs + s / 4;
    SetRect(&o->title, m, titleTop, W - m, titleTop + s);
    const int panelTop = o->title.bottom + (s / 4) / 2;
    // The panel's height is the picture's side plus a margin above and below: for s 16, 56 + 8 + 8
    // = 72.
    SetRect(&o->photoPanel, s / 4, panelTop, W - s / 4, panelTop + 9 * s / 2);
    const int pl = o->photoPanel.left + m, pt = o->photoPanel.top + m;
    SetRect(&o->picture, pl, pt, pl + 7 * s / 2, pt + 7 * s / 2);
    SetRect(&o->name, o->picture.right + s / 4, o->picture.top, W - m, o->picture.top + s);
    SetRect(&o->number, o->picture.right + s / 4, o->name.bottom, W - m, o->name.bottom + s);
    const int br = o->photoPanel.right - s / 4, bb = o->photoPanel.bottom - s / 4;
    // Sits in the panel's lower right corner, inside the panel, so it has to be drawn after it.
    SetRect(&o->moreInfo, br - 5 * s, bb - 7 * L / 8, br, bb);
    const int trackBottom = softKeyTop - m;
    SetRect(&o->track, m, trackBottom - 2 * s, W - m, trackBottom);
    SetRect(&o->options, m, o->photoPanel.bottom, W - m, o->track.top - m);
}

// ---- Window -------------------------------------------------------------------------------------

CPostCallWnd::CPostCallWnd()
    : m_blockList(nullptr), m_detailsOpen(FALSE), m_detailsDismissed(FALSE), m_endReason(END_CLOSED), m_contactId(-1),
      m_startTime(), m_seconds(0), m_smsAllowed(FALSE), m_blocked(FALSE), m_dragging(FALSE), m_knobOffset(0),
      m_dragStartX(0), m_fullScreenCount(0), m_imageModule(nullptr), m_imageWindow(nullptr), m_layout(),
      m_callFont(nullptr), m_durationFont(nullptr), m_keyFont(nullptr), m_smallFont(nullptr)
{
    // These texts stand until SetCallInfo brings others, so the screen has something to show even
    // before the first call.
    CopyText(m_sliderLabel, kBlockLabel);
    CopyText(m_name, kUnknown);
    CopyText(m_number, kUnknown);
    CopyText(m_callNumber, kUnknown);
    m_location[0] = 0;
    m_duration[0] = 0;
    m_numberType[0] = 0;
    m_title[0] = 0;
}

CPostCallWnd::~CPostCallWnd()
{
    if (m_hwnd) {
        KillTimer(m_hwnd, IDT_POSTCALL_CLOSE);
        KillTimer(m_hwnd, IDT_POSTCALL_FULLSCREEN);
    }
    m_smsMenu.Close();
    // The items own the codes BuildOptionList allocated for them; deleting the items here lets the
    // delete callback free those codes.
    m_options.DeleteAllItems();
    m_smsMenu.DeleteAllItems();
    DeleteFonts({&m_callFont, &m_durationFont, &m_keyFont, &m_smallFont});
}

bool CPostCallWnd::Create(HINSTANCE module)
{
    return CreateFullScreenWindow(this, u"PostCall", u"ClassPostCall", module);
}

HRESULT CPostCallWnd::LoadImages(HWND window, HINSTANCE module)
{
    if (!window || !module) return E_INVALIDARG;
    // Kept because the slider's track and knob are not loaded here: DrawSlider loads them on its
    // first draw and needs both handles then.
    m_imageWindow = window;
    m_imageModule = module;
    const int s = SmallIcon(), L = Icon();

    m_options.SetColors(kWhite, kWhite, GetSchemeColor());
    m_options.SetIconStripImage(GetSchemeImageId(kIconStrip));
    m_options.LoadImages(window, module);

    LoadFrame(&m_photoPanel, window, module, IDG_NAME_PANEL, IDG_NAME_PANEL_HI);
    // Button and row use the same picture but are two objects, since each keeps its own size: the
    // More Info button's from OnSize, the option row's from DrawOption.
    LoadFrame(&m_button, window, module, IDG_KEY_FRAME, IDG_KEY_FRAME_HI);
    LoadFrame(&m_row, window, module, IDG_KEY_FRAME, IDG_KEY_FRAME_HI);
    LoadFrame(&m_rowSelected, window, module, IDG_ANSWER_SELECTED, IDG_ANSWER_SELECTED_HI);
    LoadStrip(&m_knobIcons, window, module, IDG_KNOB_ICONS, IDG_KNOB_ICONS_HI);
    m_card.LoadImages(window, module, 7 * s / 2, 7 * s / 2, TRUE);

    // Made once, so that a repeated call does not lose the handles the destructor deletes. For L
    // 32 the heights are 17, 13, 14 and 12 pixels, rounded down.
    if (!m_callFont) m_callFont = MakeFont(L * 17 / 32);
    if (!m_durationFont) m_durationFont = MakeFont(L * 13 / 32);
    if (!m_keyFont) m_keyFont = MakeFont(L * 4 / 9);
    if (!m_smallFont) m_smallFont = MakeFont(L * 2 / 5);

    m_smsMenu.SetColors(kWhite, kWhite, kWhite);
    m_smsMenu.SetFrameImage(kMenuFrame);
    m_smsMenu.SetIconStripImage(GetSchemeImageId(kIconStrip));
    m_smsMenu.SetSelectionImage(kMenuSelection);
    m_smsMenu.LoadImages(window, module);
    return S_OK;
}

// Fetches the contact's summary and photo and hands the photo to the card. Besides the picture,
// this decides where an SMS answer goes, for SendSmsResponse takes its number from m_summary. It
// has to run after m_contactId is set.
void CPostCallWnd::LoadCallerPicture()
{
    const int side = 7 * SmallIcon() / 2;
    m_summary.Free();  // a caller who is no contact keeps nothing of the last one
    // An id of -1 means no contact; store, contact and picture then stay null one after the other.
    CPoomContacts* store = m_contactId != -1 ? CPoomContacts::Instance() : nullptr;
    IContact* contact = store ? store->GetItemByOid(m_contactId) : nullptr;
    CQorBitmap* loaded = nullptr;
    if (contact) {
        store->FillSummary(contact, &m_summary, FALSE, side, side, kWhite);
        loaded = store->LoadPicture(contact, side, side, kWhite, TRUE);
        contact->Release();
    }
    // Runs with null as well, so that the card builds its picture anew for a caller without a
    // photo.
    m_card.BuildPicture(loaded);
    // The loaded bitmap is owned here, and DrawContent shows the card's own picture, so this one
    // ends with the method.
    delete loaded;
}

void CPostCallWnd::ReadStatus()
{
    m_card.ReadBattery();
    m_card.ReadSignal();
    m_card.ReadOperator();
    Repaint(m_layout.statusBar);
}

bool CPostCallWnd::SetCallInfo(const PostCallInfo& info)
{
    ReadStatus();
    // A drag begun under the previous call must not carry over: the knob goes back to the left
    // end, where an unblocked caller's knob rests.
    m_knobOffset = 0;
    m_dragging = FALSE;
    if (info.name) CopyText(m_name, info.name);
    if (info.number) CopyText(m_number, info.number);
    // Without a number of its own to dial, the call uses the displayed one, so m_number has to be
    // copied first.
    CopyText(m_callNumber, info.callNumber ? info.callNumber : m_number);
    if (info.numberType)
        CopyText(m_numberType, info.numberType);
    else
        m_numberType[0] = 0;
    if (info.location)
        CopyText(m_location, info.location);
    else
        m_location[0] = 0;
    m_startTime = info.startTime;
    m_blockList = info.blockList;
    m_endReason = info.endReason;
    m_seconds = info.seconds;
    m_contactId = info.contactId;

    FormatDuration(m_seconds, m_duration, 64);

    // CanSendSms reads m_seconds, m_contactId and m_callNumber, so it must come after all three
    // are set.
    m_smsAllowed = CanSendSms();
    // The block list is not asked here. For a caller who is on it already, BlockCaller accepts the
    // refused duplicate as success.
    m_blocked = FALSE;
    CopyText(m_sliderLabel, kBlockLabel);
    switch (m_endReason) {
    case END_ANSWERED:
    case END_OUTGOING_CONNECTED: CopyText(m_title, u"Call Ended"); break;
    case END_MISSED: CopyText(m_title, u"Missed Call"); break;
    case END_OUTGOING: CopyText(m_title, u"Call Incomplete"); break;
    default: break;
    }
    LoadCallerPicture();
    if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE);
    return true;
}

bool CPostCallWnd::ShowScreen(BOOL fullScreenTimer)
{
    if (!m_hwnd) return false;
    // m_detailsDismissed is left alone, so ShowMoreInfo, whose modal run ends by this, shows the
    // screen once more afterwards.
    if (m_detailsOpen) m_details.CloseScreen(1);
    KillTimer(m_hwnd, IDT_POSTCALL_CLOSE);
    // Needed on each showing, because ShowMoreInfo takes the window out of the top-most band.
    SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    MoveWindow(m_hwnd, 0, 0, ScreenWidth(), ScreenHeight(), TRUE);
    ShowWindow(m_hwnd, SW_SHOW);
    const bool result = SetForegroundWindow(m_hwnd) != 0;
    // Rebuilt in every case: the options must be this call's even when another window stays in front.
    BuildOptionList();
    InvalidateRect(m_hwnd, nullptr, FALSE);
    SetTimer(m_hwnd, IDT_POSTCALL_CLOSE, POSTCALL_CLOSE_MS, nullptr);
    if (fullScreenTimer) {
        // Full screen is asked for again on four ticks, 350 ms apart, so for about 1.4 seconds
        // after showing; OnTimer counts them and stops.
        SetTimer(m_hwnd, IDT_POSTCALL_FULLSCREEN, 350, nullptr);
        m_fullScreenCount = 0;
    }
    return result;
}

// Puts the screen away with whatever stands on it, menu and details included. The window and the
// call's data stay, so ShowScreen can bring the same call back.
void CPostCallWnd::Hide()
{
    if (!m_hwnd) return;
    KillTimer(m_hwnd, IDT_POSTCALL_FULLSCREEN);
    if (m_smsMenu.IsOpen(TRUE)) m_smsMenu.Close();
    if (m_detailsOpen) {
        // Put away with this screen (a new call): no slide back, and it is not shown again.
        m_detailsDismissed = TRUE;
        // The flag is set before this call because ShowMoreInfo tests it as soon as its modal run
        // returns.
        m_details.CloseScreen(0);
    }
    m_dragging = FALSE;
    // Every new call puts the screen away: a hidden one costs no trip to the window server.
    if (IsWindowVisible(m_hwnd)) ShowWindow(m_hwnd, SW_HIDE);
}

// Runs the details as a modal screen and returns when they are closed, then shows this screen
// again unless Hide closed them. Messages are still handled during that run, so Hide and
// ShowScreen can be entered from within it; m_detailsOpen tells them so and also stops a second
// opening.
void CPostCallWnd::ShowMoreInfo()
{
    if (!m_hwnd || m_detailsOpen) return;
    // Left running, the close timer would call Hide and take the details away while they are being
    // read.
    KillTimer(m_hwnd, IDT_POSTCALL_CLOSE);
    KillTimer(m_hwnd, IDT_POSTCALL_FULLSCREEN);
    m_details.SetSkin(m_backBuffer, m_painter, 1, 1);
    const BOOL incoming = m_endReason == END_ANSWERED || m_endReason == END_MISSED;
    // A missed call is passed as both missed and incoming, an answered one as incoming only. The
    // details take 0 for no contact, where this class uses -1.
    m_details.SetDetails(m_name, m_number, m_numberType, m_location, m_endReason == END_MISSED, incoming, m_seconds,
                         m_startTime, m_contactId == -1 ? 0 : m_contactId);
    CQorDetailsWnd::LoadSharedImages(m_hwnd, m_module, m_backBuffer, &m_smsMenu);
    m_detailsOpen = TRUE;
    m_detailsDismissed = FALSE;
    // Out of the top-most band meanwhile, so that the details stand above this screen.
    SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_details.ShowModal(m_hwnd, m_module, 1);
    m_detailsOpen = FALSE;
    if (m_detailsDismissed) return;
    ShowScreen(FALSE);
    RestartCloseTimer();
}

// Key presses, taps and releases come through here, so the countdown starts over with each of them
// and an unused screen goes away after POSTCALL_CLOSE_MS.
void CPostCallWnd::RestartCloseTimer()
{
    if (!m_hwnd) return;
    KillTimer(m_hwnd, IDT_POSTCALL_CLOSE);
    SetTimer(m_hwnd, IDT_POSTCALL_CLOSE, POSTCALL_CLOSE_MS, nullptr);
}

void CPostCallWnd::Repaint(const RECT& rect) { RepaintRect(m_hwnd, rect); }

// ---- Window operations ------------------------------------------------------------------------

LRESULT CPostCallWnd::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Does an activation's work by hand, so that the new window covers the task bar without
    // waiting for its first activation message.
    OnActivate(hwnd, WA_ACTIVE, 0);
    ReadStatus();
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

LRESULT CPostCallWnd::OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Losing the activation changes nothing, and neither does WA_CLICKACTIVE, which is a different
    // value from WA_ACTIVE.
    if (LOWORD(wParam) != WA_ACTIVE) return -1;
    CoverScreen(hwnd);
    return 1;
}

LRESULT CPostCallWnd::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The base class goes first, since the layout below is built on its m_rcSoftKeyBar.
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    // While the window is smaller than the display the last full layout stays in force.
    if (!ClientCoversScreen(hwnd)) return 0;
    ComputePostCallLayout(ScreenWidth(), SmallIcon(), Icon(), IsHighRes() ? 26 : 13, m_rcSoftKeyBar.top, &m_layout);
    m_photoPanel.SetSize(RectWidth(m_layout.photoPanel), RectHeight(m_layout.photoPanel));
    m_button.SetSize(RectWidth(m_layout.moreInfo), RectHeight(m_layout.moreInfo));
    const RECT& o = m_layout.options;
    m_options.SetRect(o.left, o.top, RectWidth(o), RectHeight(o));
    // A rotated display gives the track another length, so an offset from the old track is fitted
    // to the new one.
    m_knobOffset = ClampKnobOffset(m_knobOffset, m_layout.track);
    return 1;
}

LRESULT CPostCallWnd::OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (wParam == IDT_POSTCALL_CLOSE) {
        // A window timer repeats until it is killed; this one is meant to fire once.
        KillTimer(hwnd, IDT_POSTCALL_CLOSE);
        Hide();
        return 1;
    }
    if (wParam == IDT_POSTCALL_FULLSCREEN) {
        ++m_fullScreenCount;
        SHFullScreen(hwnd, kFullScreen);
        if (m_fullScreenCount >= 4) KillTimer(hwnd, IDT_POSTCALL_FULLSCREEN);
    }
    // Reached by the full-screen tick and by timers unknown here, so that the list can pick out
    // its own.
    m_options.OnTimer(wParam);
    return 1;
}

LRESULT CPostCallWnd::OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (HandleTestKey(hwnd, wParam)) return 1;
    switch (wParam) {
    case 'A':
    case 'a': OnActivate(hwnd, WA_ACTIVE, 0); return 1;
    case 'S':
    case 's': ShowScreen(FALSE); return 1;
    case 'G':
    case 'g':
    case 'T':
    case 't': return 1;
    default: return -1;
    }
}

LRESULT CPostCallWnd::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    RestartCloseTimer();
    // DrawContent shows the list under the same condition, so keys do not act on options that
    // cannot be seen.
    if (NumberDialable()) m_options.OnKeyDown((UINT)wParam);
    return 1;
}

LRESULT CPostCallWnd::OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return CQorSkinWnd::OnKeyUp(hwnd, wParam, lParam);
}

LRESULT CPostCallWnd::OnLButtonDown(HWND hwnd, const Position* pos)
{
    RestartCloseTimer();
    if (!NumberDialable()) return 1;
    POINT p = {(LONG)pos->x, (LONG)pos->y};
    // The list is asked first; only a press it does not take can pick up the knob.
    if (!m_options.OnLButtonDown(p)) BeginKnobDrag(p.x, p.y);
    return 1;
}

LRESULT CPostCallWnd::OnMouseMove(HWND hwnd, const Position* pos)
{
    if (!NumberDialable()) return -1;
    POINT p = {(LONG)pos->x, (LONG)pos->y};
    if (m_options.OnMouseMove(p)) return 1;
    if (!m_dragging) return -1;
    // Counted from the resting place, not from the last move, so rounding and clamping do not add
    // up. Pressed at x 30 and moved to 75, an unblocked knob stands at 45; a blocked one moved 45
    // to the left stands 45 short of its maximum.
    m_knobOffset = ClampKnobOffset(RestOffset() + (p.x - m_dragStartX), m_layout.track);
    RepaintRectNow(hwnd, m_layout.track);
    return 1;
}

LRESULT CPostCallWnd::OnLButtonUp(HWND hwnd, const Position* pos)
{
    RestartCloseTimer();
    // The tap that closed the SMS menu is not the screen's.
    if (m_smsMenu.IsOpen(TRUE)) return 1;
    POINT p = {(LONG)pos->x, (LONG)pos->y};
    if (NumberDialable()) {
        m_options.OnLButtonUp(p);
        EndKnobDrag(p.x, p.y);
    }
    // Outside the dialable test, so details open for an unknown number too. The base class gets
    // this release only after they are closed again.
    if (PtInRect(&m_layout.moreInfo, p)) ShowMoreInfo();
    return CQorSkinWnd::OnLButtonUp(hwnd, pos);
}

LRESULT CPostCallWnd::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        // The confirm key is passed on as Return, so the list acts on its selected option as it
        // would for a key press.
        if (NumberDialable()) m_options.OnKeyDown(VK_RETURN);
        return 1;
    case IDM_CALLBACK: return CallBack();
    case IDM_SMSRESPONSE:
        // Tested again, because the command can arrive without the option having been offered.
        if (m_smsAllowed) ShowSmsMenu();
        return 1;
    case IDM_ADDTOCONTACTS: return AddToContacts();
    case IDM_SMS_CALLBACK: return SendSmsResponse(u"I'm busy, I'll call you back.");
    case IDM_SMS_TRYLATER: return SendSmsResponse(u"I'm busy, try calling later.");
    case IDM_SMS_MEETING: return SendSmsResponse(u"I'm in a meeting.");
    case IDM_SMS_CAR: return SendSmsResponse(u"I'm in the car.");
    // An empty text is a valid message body, unlike null, which SendSmsResponse refuses.
    case IDM_SMS_CUSTOM: return SendSmsResponse(u"");
    default: return 0;
    }
}

// The bar labels this key "Quit", but it only puts the screen away; the program runs on.
void CPostCallWnd::OnLeftSoftKey() { Hide(); }

void CPostCallWnd::OnRightSoftKey() {}

// ---- Actions ----------------------------------------------------------------------------------

bool CPostCallWnd::CanSendSms()
{
    // An SMS answer is offered only when nobody talked and the caller is a known contact.
    if (m_seconds > 0 || m_contactId == -1) return false;
    CPoomContacts* store = CPoomContacts::Instance();
    if (!store) return false;
    WCHAR* mobile = store->GetPropertyByOid(3, m_contactId);
    if (!mobile) return false;
    WCHAR caller[CALLER_NUMBER_CHARS] = {}, stored[CALLER_NUMBER_CHARS] = {};
    // Leading ones are dropped on both sides, so that a number stored without them still matches
    // the one that called.
    CopyDigits(m_callNumber, caller, CALLER_NUMBER_CHARS, TRUE);
    CopyDigits(mobile, stored, CALLER_NUMBER_CHARS, TRUE);
    if (CQorStrings* strings = CQorStrings::Instance()) strings->Free(&mobile);
    // Texts shorter than ten characters leave both buffers empty, and two empty texts would
    // compare equal; the first test rules that out.
    return caller[0] && !wcscmp(caller, stored);
}

// Makes the list anew from m_contactId, m_smsAllowed and the number, so those must belong to the
// current call already. An unknown caller can be added to the contacts, a known one may be
// answered by SMS, and a dialable number can be called back.
void CPostCallWnd::BuildOptionList()
{
    m_options.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    m_options.SetDrawCallback(&CPostCallWnd::DrawOptionCallback, this);
    // Set before the items are deleted, so that the codes held by the previous call's items are
    // freed through it.
    m_options.SetDeleteCallback(&CPostCallWnd::FreeOptionData);
    m_options.DeleteAllItems();
    const RECT& o = m_layout.options;
    m_options.SetRect(o.left, o.top, RectWidth(o), RectHeight(o));
    // Only an upright display spends a row on the heading.
    if (ScreenWidth() < ScreenHeight()) m_options.AddHeading(u"Options");
    // Each item gets its own allocated code: DrawOption reads it to choose the text, and
    // FreeOptionData deletes it with the item.
    auto add = [this](UINT32 code, UINT command) { m_options.AddCustomItem(new UINT32(code), command, 0, code); };
    if (m_contactId == -1) add(OPT_ADD_TO_CONTACTS, IDM_ADDTOCONTACTS);
    if (m_smsAllowed) add(OPT_SMS_RESPONSE, IDM_SMSRESPONSE);
    if (NumberDialable()) add(OPT_CALL_BACK, IDM_CALLBACK);
    const int h = 7 * Icon() / 8;
    m_options.SetItemHeights(h, h);
    // The first selectable row is chosen rather than row 0, which on an upright display is the
    // heading. With no option in the list nothing is selected.
    for (int i = 0; i < m_options.GetCount(); ++i)
        if (m_options.IsSelectable(i)) {
            m_options.SetSelection(i, TRUE);
            break;
        }
}

void CPostCallWnd::FreeOptionData(void* data) { delete static_cast<UINT32*>(data); }

// The list calls a plain function; `self` is the object BuildOptionList registered with it.
void CPostCallWnd::DrawOptionCallback(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self)
{
    static_cast<CPostCallWnd*>(self)->DrawOption(buffer, rect, item, selected);
}

void CPostCallWnd::DrawOption(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected)
{
    if (!item || !item->userData) return;
    const int s = SmallIcon();
    RECT row = {rect.left + s, rect.top, rect.right - s, rect.bottom};
    if (RectWidth(row) <= 0 || RectHeight(row) <= 0) return;
    CQorFrameImage* frame = selected ? &m_rowSelected : &m_row;
    // All rows share these two frames, so the size is set before each draw.
    frame->SetSize(RectWidth(row), RectHeight(row));
    frame->Draw(buffer, row.left, row.top, 1);
    const UINT32 code = *static_cast<UINT32*>(item->userData);
    const WCHAR* text = code == OPT_SMS_RESPONSE      ? u"SMS Response"
                        : code == OPT_ADD_TO_CONTACTS ? u"Add to Contacts"
                                                      : u"Call Back";
    RECT r = {row.left + s / 2, row.top + s / 4, row.right, row.bottom};
    QorDrawShadowText(buffer->GetDC(), text, &r, QOR_DT_SHORTEN | DT_VCENTER, m_keyFont, kWhite, kBlack, TRANSPARENT);
}

void CPostCallWnd::ShowSmsMenu()
{
    // The menu object lives on between showings; without this the five entries would be added
    // again each time.
    m_smsMenu.DeleteAllItems();
    // The quotation marks are for display: OnCommand sends the same sentences without them.
    m_smsMenu.AddItem(u"\"I'm busy, I'll call you back.\"", IDM_SMS_CALLBACK, 0, 0, FALSE);
    m_smsMenu.AddItem(u"\"I'm busy, try calling later.\"", IDM_SMS_TRYLATER, 0, 0, FALSE);
    m_smsMenu.AddItem(u"\"I'm in a meeting.\"", IDM_SMS_MEETING, 0, 0, FALSE);
    m_smsMenu.AddItem(u"\"I'm in the car.\"", IDM_SMS_CAR, 0, 0, FALSE);
    m_smsMenu.AddItem(u"Custom...", IDM_SMS_CUSTOM, 0, 0, FALSE);
    RECT wr = {};
    GetWindowRect(m_hwnd, &wr);
    POINT origin = {0, 0};
    ClientToScreen(m_hwnd, &origin);
    m_smsMenu.Show(m_hwnd, m_module, QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION, wr.left, wr.top, RectWidth(wr),
                   RectHeight(wr), wr.left, wr.bottom + origin.y, wr.right / 2 - wr.left, 0, QOR_MENU_FIT_BOTTOM);
}

bool CPostCallWnd::SendSmsResponse(const WCHAR* text)
{
    // Only an answer the option list offers for this call, to a number that is a number.
    const WCHAR* to = m_summary.pMobileTelephone;
    if (m_smsAllowed && IsPlainPhoneNumber(to) && text) {
        static const WCHAR kService[] = u"-service \"SMS\" -to \"";
        static const WCHAR kBody[] = u"\" -body \"";
        // The 2 covers the closing quotation mark and the terminator; the copies below are
        // unbounded and rely on this sum.
        const UINT chars = TextLength(kService) + TextLength(to) + TextLength(kBody) + TextLength(text) + 2;
        WCHAR* line = new WCHAR[chars];
        line[0] = 0;
        wcscat(line, kService);
        wcscat(line, to);
        wcscat(line, kBody);
        wcscat(line, text);
        wcscat(line, u"\"");
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(u"tmail.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
            // The message program runs on by itself and is not waited for, so its handles are
            // given back at once.
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        delete[] line;
    } else {
        MessageBeep(MB_ICONHAND);  // refused: no answer goes to a number that is no number
    }
    // The screen goes away in either case, whether the answer was started or refused.
    Hide();
    return true;
}

bool CPostCallWnd::CallBack()
{
    // A number written with its country code is dialled with its "+", so that the call goes
    // to that country from wherever the phone is.
    const int plus = CZoneTable::WrittenWithCountryCode(m_callNumber) ? 1 : 0;
    WCHAR digits[CALLER_NUMBER_CHARS] = {};
    // The digits go in one place further on when a "+" is due, leaving digits[0] free for it. A
    // leading 1 is kept here, since this text is dialled and not compared. Nothing is dialled if
    // no digit came out.
    if (CopyDigits(m_callNumber, digits + plus, CALLER_NUMBER_CHARS - plus, FALSE) && digits[plus]) {
        if (plus) digits[0] = u'+';
        PHONEMAKECALLINFO info = {};
        info.cbSize = sizeof(info);
        info.dwFlags = 0;
        info.pszDestAddress = digits;
        PhoneMakeCall(&info);
    }
    Hide();
    return true;
}

bool CPostCallWnd::AddToContacts()
{
    // Someone who is a contact already needs no new entry, and the screen stays up.
    if (m_contactId != -1) return true;
    // Hidden first because the screen is top-most and would stand over what NewContact opens.
    Hide();
    if (CPoomContacts* store = CPoomContacts::Instance()) store->NewContact(m_hwnd, m_callNumber);
    return true;
}

// The block list's text for the contact: its display name, or for a contact with no name (a
// company entered alone) its company, so that it can be blocked all the same. False when the
// contact is gone.
bool CPostCallWnd::ContactLabel(CPoomContacts* store, WCHAR* name)
{
    if (store->GetDisplayNameByOid(name, m_contactId, TRUE)) return true;
    IContact* contact = store->GetItemByOid(m_contactId);
    if (!contact) return false;
    // Fetched only to learn whether the contact still exists, so the reference is dropped at once.
    contact->Release();
    WCHAR* company = store->GetPropertyByOid(POOM_COMPANY, m_contactId);
    // With no company either, the call's number stands in as the label.
    StringCchCopyW(name, POOM_NAME_CHARS, company && company[0] ? company : m_callNumber);
    if (CQorStrings* strings = CQorStrings::Instance()) strings->Free(&company);
    return name[0] != 0;
}

// Adds the caller to the block list, by contact id for a known contact and by number for others,
// then turns the slider to its unblock state. On false nothing about the slider has changed, and
// EndKnobDrag lets the knob slide back.
bool CPostCallWnd::BlockCaller()
{
    if (!m_blockList) return false;
    BlockEntry* entry = InitBlockEntry(new BlockEntry);
    int result;
    if (IsValidContactOid(m_contactId)) {
        CPoomContacts* store = CPoomContacts::Instance();
        WCHAR name[POOM_NAME_CHARS] = {};
        if (!store || !ContactLabel(store, name)) {
            // Not handed to the list yet, so the entry is still owned here.
            delete entry;
            return false;
        }
        entry->kind = BLOCK_CONTACT;
        CopyText(entry->text, name);
        entry->oid = (DWORD)m_contactId;
        result = m_blockList->Add(entry);
        // Ownership depends on the result: a refused entry stays with this method and is deleted,
        // otherwise the list holds it.
        if (result == REC_REFUSED) {
            delete entry;
            // Refused as a duplicate: the contact is on the list all the same.
            if (!m_blockList->FindContact(m_contactId)) return false;
        }
    } else {
        entry->kind = BLOCK_NUMBER;
        CopyText(entry->text, m_callNumber);
        result = m_blockList->Add(entry);
        if (result == REC_REFUSED) {
            delete entry;
            // As with contacts, a refusal still counts as blocked if the number is found on the
            // list.
            if (!m_blockList->FindNumber(m_callNumber)) return false;
        }
    }
    // REC_KEPT_UNSAVED: the list holds the entry and screens by it; the next save writes it.
    m_blocked = TRUE;
    CopyText(m_sliderLabel, kUnblockLabel);
    Repaint(m_layout.track);
    return true;
}

bool CPostCallWnd::UnblockCaller()
{
    if (!m_blockList) return false;
    const BlockEntry* entry =
        IsValidContactOid(m_contactId) ? m_blockList->FindContact(m_contactId) : m_blockList->FindNumber(m_callNumber);
    // A caller with no entry is simply taken as unblocked; only a refused removal keeps the
    // blocked state.
    if (entry && m_blockList->Remove(entry) == REC_REFUSED) return false;
    m_blocked = FALSE;
    CopyText(m_sliderLabel, kBlockLabel);
    Repaint(m_layout.track);
    return true;
}

// ---- Slider -----------------------------------------------------------------------------------

int CPostCallWnd::RestOffset() const { return m_blocked ? KnobMaxOffset(m_layout.track) : 0; }

RECT CPostCallWnd::GetKnobRect() const { return KnobRect(m_layout.track, m_knobOffset); }

bool CPostCallWnd::BeginKnobDrag(int x, int y)
{
    RECT knob = GetKnobRect();
    POINT p = {x, y};
    if (!PtInRect(&knob, p)) return false;
    m_dragging = TRUE;
    // A drag that blocked the caller may have stopped a few pixels short of the end. Starting from
    // the exact resting place makes the knob agree with the way OnMouseMove counts.
    m_knobOffset = RestOffset();
    m_dragStartX = x;
    return true;
}

bool CPostCallWnd::EndKnobDrag(int x, int y)
{
    if (!m_dragging) return false;
    m_dragging = FALSE;
    const RECT& t = m_layout.track;
    const RECT knob = GetKnobRect();
    const int s = SmallIcon();
    // The knob need not reach the very end, only come within s / 4 of it: with a track from 8 to
    // 232 and s 16, its right edge must pass 228 to block, and its left edge must be under 12 to
    // unblock.
    if (!m_blocked && knob.right > t.right - s / 4) {
        // If the list refuses, control falls through to the slide back, so the knob shows that
        // nothing was changed.
        if (BlockCaller()) return true;
    } else if (m_blocked && knob.left < t.left + s / 4) {
        if (UnblockCaller()) return true;
    }
    AnimateSliderBack();
    Repaint(m_layout.track);
    return true;
}

void CPostCallWnd::AnimateSliderBack()
{
    const int rest = RestOffset();
    // The distance left to the resting place: rightwards for a blocked caller, leftwards
    // otherwise. An unblocked knob let go at 45 has 45 pixels to go.
    const int b = m_blocked ? rest - m_knobOffset : m_knobOffset;
    if (b <= 0) {
        m_knobOffset = rest;
        return;
    }
    // SlideKnob sleeps on this thread and dispatches no messages, so each step must be painted at
    // once; a mere invalidation would show only the end of the slide.
    SlideKnob(&m_knobOffset, b, m_blocked ? 1 : -1, SlideBackDuration(b, m_layout.track),
              [this] { RepaintRectNow(m_hwnd, m_layout.track); });
    m_knobOffset = rest;
}

void CPostCallWnd::DrawSlider(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& track = m_layout.track;
    if (!QorRectsIntersect(dirty, track)) return;
    const int s = SmallIcon();
    DrawSliderTrack(buffer, &m_track, track, m_imageWindow, m_imageModule);
    RECT label = {track.left + 4 * (s / 4), track.top + s / 4, track.right - 4 * (s / 4), track.bottom};
    // The label keeps to the side away from the resting knob: right while the knob is at the left,
    // left once the caller is blocked.
    const UINT format = m_blocked ? DT_VCENTER : DT_RIGHT | DT_VCENTER;
    HDC dc = buffer->GetDC();
    RECT r = label;
    QorDrawText(dc, m_sliderLabel, &r, format, m_keyFont, kBlack, TRANSPARENT);
    r = label;
    r.right -= 1;
    // The text is centred vertically, so taking 2 off the top lifts it by one pixel, and the black
    // copy below shows as an edge.
    r.top -= 2;
    QorDrawText(dc, m_sliderLabel, &r, format, m_keyFont, kSliderText, TRANSPARENT);
    // The left arrow on a blocked caller's knob, the right one otherwise.
    DrawSliderKnob(buffer, &m_knob, GetKnobRect(), &m_knobIcons, m_blocked ? 3 : 2, m_imageWindow, m_imageModule);
}

// ---- Drawing ----------------------------------------------------------------------------------

void CPostCallWnd::DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) {}

// Paints from back to front, panel first and then what lies on it, and skips parts the dirty
// rectangle does not meet. Whether the slider and the options appear at all depends on the number,
// as it does in the input handlers.
int CPostCallWnd::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    HDC dc = buffer->GetDC();
    const PostCallLayout& l = m_layout;
    RECT r;
    // The panel lies under the picture: its translucent face must not dim the photo.
    if (QorRectsIntersect(dirty, l.photoPanel)) m_photoPanel.Draw(buffer, l.photoPanel.left, l.photoPanel.top, 1);
    CQorBitmap* picture = const_cast<CQorBitmap*>(&m_card.Picture());
    if (!picture->IsEmpty() && QorRectsIntersect(dirty, l.picture)) {
        const int w = picture->Width(), h = picture->Height();
        // Drawn at its own size and centred, so a photo smaller than its square is not stretched.
        QorDrawImage(buffer, l.picture.left + (RectWidth(l.picture) - w) / 2,
                     l.picture.top + (RectHeight(l.picture) - h) / 2, w, h, picture, 0, 0, 1, 255);
    }
    m_card.DrawStatusBar(buffer, l.statusBar, dirty, m_smallFont);
    if (QorRectsIntersect(dirty, l.title)) {
        r = l.title;
        QorDrawShadowText(dc, m_title, &r, DT_VCENTER, m_callFont, kWhite, kBlack, TRANSPARENT);
        // Only connected calls have a duration worth showing.
        if (m_endReason == END_ANSWERED || m_endReason == END_OUTGOING_CONNECTED) {
            r = l.title;
            QorDrawShadowText(dc, m_duration, &r, DT_RIGHT | DT_VCENTER, m_durationFont, kWhite, kBlack, TRANSPARENT);
        }
    }
    if (QorRectsIntersect(dirty, l.name)) {
        r = l.name;
        QorDrawShadowText(dc, m_name, &r, kFormatCallerText, m_callFont, kWhite, kBlack, TRANSPARENT);
    }
    if (QorRectsIntersect(dirty, l.number)) DrawNumberLine(dc, l.number);
    const BOOL dialable = NumberDialable();
    if (dialable) DrawSlider(buffer, dirty);
    if (QorRectsIntersect(dirty, l.moreInfo)) {
        m_button.Draw(buffer, l.moreInfo.left, l.moreInfo.top, 1);
        r = l.moreInfo;
        QorDrawShadowText(dc, u"More Info", &r, DT_CENTER | DT_VCENTER, m_keyFont, kWhite, kBlack, TRANSPARENT);
    }
    if (dialable) m_options.Draw(buffer, client, dirty);
    return 1;
}

// "%s %s" of number and number type. Where the line is too wide (a long number on a small
// screen) the number is shortened and the type stays whole after it.
void CPostCallWnd::DrawNumberLine(HDC dc, const RECT& line)
{
    RECT r = line;
    if (!m_numberType[0]) {
        QorDrawShadowText(dc, m_number, &r, kFormatCallerText, m_callFont, kWhite, kBlack, TRANSPARENT);
        return;
    }
    // The space is part of the type text, so it is measured with it; the buffer has one character
    // more for it.
    WCHAR type[CALLER_NUMBER_TYPE_CHARS + 1] = u" ";
    wcscat(type, m_numberType);
    // The widths hold only for the font the texts are drawn with, so it is selected for measuring
    // and the old one put back.
    HGDIOBJ old = SelectObject(dc, m_callFont);
    SIZE number = {}, suffix = {};
    GetTextExtentPoint32W(dc, m_number, (int)wcslen(m_number), &number);
    GetTextExtentPoint32W(dc, type, (int)wcslen(type), &suffix);
    SelectObject(dc, old);
    // One pixel more for the shadow.
    const int room = RectWidth(line) - suffix.cx - 1;
    r.right = r.left + (number.cx < room ? number.cx + 1 : room);
    QorDrawShadowText(dc, m_number, &r, kFormatCallerText, m_callFont, kWhite, kBlack, TRANSPARENT);
    r.left = r.right;
    r.right = line.right;
    QorDrawShadowText(dc, type, &r, DT_VCENTER | DT_NOPREFIX, m_callFont, kWhite, kBlack, TRANSPARENT);
}

void CPostCallWnd::DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    RECT key = m_rcSoftKeyBar;
    // Only the left half is drawn, because the right soft key has no action on this screen.
    key.right = key.left + RectWidth(m_rcSoftKeyBar) / 2;
    if (!QorRectsIntersect(dirty, key)) return;
    QorDrawShadowText(buffer->GetDC(), u"Quit", &key, QOR_DT_SHORTEN | DT_CENTER | DT_VCENTER, m_keyFont, kWhite,
                      kBlack, TRANSPARENT);
}
