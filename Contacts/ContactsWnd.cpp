/*
 * Runs the program's one main window, from start-up to the release of the shared objects, and
 * answers the free functions through which views and pages reach it. A second start passes its
 * command line to the running copy and ends. The window owns the three views, tab bar, menu,
 * options and back buffer; input goes to the current view first and to the tab bar when the view
 * declines it. Painting composes view, bar and raised tab in the back buffer. Store changes go to
 * all views, while menu commands and options act on the state they share.
 */
#include "ContactsWnd.h"
#include "WaitCursor.h"

#include <aygshell.h>
#include <pimstore.h>

#include <new>

#include "ContactsSkin.h"
#include "ContactsState.h"
#include "DetailPages.h"
#include "DlgAbout.h"
#include "DlgMoreInfo.h"
#include "DlgContactOptions.h"
#include "DlgContactRingtone.h"
#include "DlgConversation.h"
#include "DlgSelectContact.h"
#include "HardwareKeys.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorRegistry.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

// Set by the constructor and cleared by the destructor; the free accessors below test it, so they
// can be called before the window exists and after it is gone.
CContactsWnd* g_main = nullptr;

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
// The soft-key menu's list: wrapping, with its selection shown.
constexpr UINT kMenuStyle = QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION;
// Longest command line a second start hands over; the running copy reads only its start.
constexpr size_t kMaxHandedChars = 4096;
// A kept contact picker list older than this is read afresh at its next run.
constexpr DWORD kPickerListLifeMs = 600000;

// The window with the pop-ups it owns raised over it, the front-most of them that takes input
// active: a screen that runs modally over the window stays in front of it.
void BringForwardWithOwned(HWND window)
{
    // The low bit of the handle is a flag to the system, not part of the window's identity;
    // without it the window would be raised over its own pages.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(window) | 1));
}

bool IsPoomMessage(UINT msg)
{
    // Relies on the created, deleted and changed messages being consecutive numbers in each of the
    // two groups.
    return (msg >= PIM_ITEM_CREATED_LOCAL && msg <= PIM_ITEM_CHANGED_LOCAL) ||
           (msg >= PIM_ITEM_CREATED_REMOTE && msg <= PIM_ITEM_CHANGED_REMOTE);
}

// A buffer of the client's size, filled black when it is made.
void EnsureBuffer(CQorBitmap* buffer, HDC ref, int width, int height)
{
    // A buffer that already fits keeps its pixels, which lets OnDraw call this at every paint and
    // redraw just the part that is due.
    if (!buffer->IsEmpty() && buffer->Width() == width && buffer->Height() == height) return;
    if (SUCCEEDED(buffer->CreateSized(ref, width, height, FALSE, TRUE, FALSE, 0)))
        QorFillRect(buffer->m_hDC, RECT{0, 0, width, height}, RGB(0, 0, 0));
}

}  // namespace

// ---- the program --------------------------------------------------------------------------------

int ViewFromCommandLine(const WCHAR* line)
{
    // The whole line must match: "-c" opens the contacts, but "-c " with a trailing blank falls
    // through to the favourites, as does an empty line.
    if (!line) return VIEW_FAVORITES;
    if (!wcscmp(line, TEXT("-c"))) return VIEW_CONTACTS;
    if (!wcscmp(line, TEXT("-h"))) return VIEW_HISTORY;
    return VIEW_FAVORITES;
}

void CopyDataText(const COPYDATASTRUCT* data, WCHAR* out)
{
    if (!out) return;
    // Clears COPYDATA_CHARS + 1 characters, so `out` must have room for that many. At most
    // COPYDATA_CHARS are copied over them, which leaves the last one as the terminator.
    for (int i = 0; i <= COPYDATA_CHARS; ++i) out[i] = 0;
    if (!data || !data->cbData || !data->lpData) return;
    // Rounds down to whole characters: 5 bytes give 2, and the odd byte is dropped.
    DWORD chars = data->cbData / sizeof(WCHAR);
    if (chars > COPYDATA_CHARS) chars = COPYDATA_CHARS;
    memcpy(out, data->lpData, chars * sizeof(WCHAR));
}

int FileExists(const WCHAR* path) { return GetFileAttributesW(path) != 0xFFFFFFFF ? 1 : 0; }

int RunContactsWindow(int show, HINSTANCE instance, int initialView)
{
    // The window object lives on this stack frame, so it is destroyed, and g_main cleared, before
    // ContactsMain releases the shared objects.
    CContactsWnd window(initialView);
    // A hidden start is never hidden afterwards: a second start may already have shown it.
    const DWORD style = show == SW_HIDE ? 0 : WS_VISIBLE;
    if (!window.Create(CONTACTS_TITLE, nullptr, instance, CONTACTS_CLASS, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                       GetSystemMetrics(SM_CYSCREEN), 0, style))
        return 0;
    if (show != SW_HIDE) ShowWindow(window.GetHwnd(), show);
    MSG msg{};
    // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1 and would loop forever
    // under a plain non-zero test.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

int ContactsMain(HINSTANCE instance, const WCHAR* commandLine)
{
    // Comes before any window is made, since OnCreate already picks its pictures by scheme.
    QorSetSkinProgram(&ContactsSkin);
    const WCHAR* line = commandLine ? commandLine : TEXT("");
    if (HWND running = FindWindowW(CONTACTS_CLASS, CONTACTS_TITLE)) {
        // A shown window is not raised alone: a page open over it would go behind it.
        if (!IsWindowVisible(running)) ShowWindow(running, SW_SHOW);
        BringForwardWithOwned(running);
        size_t length = wcslen(line);
        if (length > kMaxHandedChars) length = kMaxHandedChars;
        // The size is in bytes and leaves out the terminator, which CopyDataText supplies on the
        // other side: "-h" travels as 4 bytes.
        COPYDATASTRUCT data{0, DWORD(length * sizeof(WCHAR)), const_cast<WCHAR*>(line)};
        // Sent, not posted: the call waits until the running copy has taken the text, so `line`
        // stays valid for as long as it is read.
        SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        return 0;
    }
    // Without arguments the program starts hidden and waits for a later start to show it; with
    // "-c" it is shown at once on the contacts.
    const int result = RunContactsWindow(line[0] ? SW_SHOW : SW_HIDE, instance, ViewFromCommandLine(line));
    // The window is gone by now, so its views and pages no longer use what is released here.
    CHardwareKeys::Destroy();
    CPoomContacts::Release();
    QorDetailsReleaseShared();
    QorScrollListReleaseShared();
    CQorStrings::ReleaseInstance();
    return result;
}

ContactOptions* GetContactOptions() { return g_main ? g_main->Options() : nullptr; }
HFONT GetNormalFont() { return g_main ? g_main->NormalFont() : nullptr; }
HFONT GetBoldFont() { return g_main ? g_main->BoldFont() : nullptr; }
CQorBitmap* GetTypeIconStrip() { return g_main ? g_main->GetTypeIconStrip() : nullptr; }
CDlgContactDetails* GetContactDetails() { return g_main ? &g_main->ContactDetails() : nullptr; }
CQorBitmap* GetFocusGlow() { return g_main ? g_main->GetFocusGlow() : nullptr; }
int GetCurrentViewIndex() { return g_main ? g_main->GetCurrentViewIndex() : VIEW_FAVORITES; }

void AddDirtyRectToView(const RECT& rect)
{
    if (g_main) g_main->AddDirtyRectToView(rect);
}

void KillViewFocus(int flag)
{
    if (g_main) g_main->KillViewFocus(flag);
}

void ShowMainMenu()
{
    if (g_main) g_main->ShowMainMenu();
}

void DrawViewArea(const RECT& clip)
{
    if (g_main) g_main->DrawViewArea(clip);
}

void DrawTabOverView(CQorBitmap* target, const RECT& clip, int flag)
{
    if (!g_main) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(g_main->GetHwnd(), &client);
    g_main->TabBar().DrawOverView(target, client, clip, flag);
}

void VisitListedContacts(void (*visit)(const ContactSummary& contact, void* context), void* context)
{
    if (!g_main || !visit) return;
    CContactListView& list = g_main->ContactList();
    // The count is read again on each pass, and an index for which the list has no contact is
    // skipped.
    for (int i = 0; i < list.GetCount(); ++i)
        if (const ContactSummary* contact = list.ContactAt(i)) visit(*contact, context);
}

CQorBitmap* GetMainBackBuffer() { return g_main ? &g_main->BackBuffer() : nullptr; }
CQorSkinPainter* GetMainPainter() { return g_main ? &g_main->Painter() : nullptr; }
CDetailPages* GetDetailPages() { return g_main ? &g_main->DetailPages() : nullptr; }

INT_PTR ShowContactDetails(int itemIndex, int conversationAllowed)
{
    return g_main ? g_main->ShowContactDetails(itemIndex, conversationAllowed) : 0;
}

void ShowMoreInfo(HWND parent, int itemIndex)
{
    if (g_main) g_main->ShowMoreInfo(parent, itemIndex);
}

void ShowContactRingtone(HWND parent, int itemIndex)
{
    if (g_main) g_main->ShowContactRingtone(parent, itemIndex);
}

void ShowConversation(HWND parent, ContactSummary* contact)
{
    if (g_main) g_main->ShowConversation(parent, contact);
}

// ---- the window ---------------------------------------------------------------------------------

CContactsWnd::CContactsWnd(int initialView)
    : m_current(nullptr),
      m_normalFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON), FW_NORMAL, TRUE, TEXT("Tahoma"), 0, 0, FALSE)),
      m_boldFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON), FW_BOLD, TRUE, TEXT("Tahoma"), 0, 0, FALSE)),
      m_rcLaidOut{0, 0, 0, 0}, m_details(1)
{
    // Set first, so that the accessors already find this window while the rest of it is being set
    // up.
    g_main = this;
    // Gives the options valid values before OnCreate reads the stored ones.
    ContactOptionsSetDefaults(&m_options);
    m_current = ViewAt(initialView);
    // An unknown index falls back to the favourites. From here on m_current is not null: its one
    // later assignment, in OnUserMessage, takes a view that ViewAt found. The input and paint
    // handlers rely on this and use it unchecked.
    if (!m_current) m_current = &m_favorites;
    m_current->SetCurrent(true);
    InitStateNotifications();
}

CContactsWnd::~CContactsWnd()
{
    QorDeleteObject(&m_normalFont);
    QorDeleteObject(&m_boldFont);
    m_menu.DeleteAllItems();
    // Ends the bindings so that the broker stops posting to a window that no longer exists.
    CloseStateNotifications();
    if (g_main == this) g_main = nullptr;
}

CContactsWnd* CContactsWnd::Instance() { return g_main; }

CTabView* CContactsWnd::ViewAt(int index)
{
    switch (index) {
    case VIEW_FAVORITES: return &m_favorites;
    case VIEW_CONTACTS: return &m_contactList;
    case VIEW_HISTORY: return &m_history;
    // Also the answer for VIEW_HIDE, by which OnUserMessage tells hiding from switching.
    default: return nullptr;
    }
}

int CContactsWnd::GetCurrentViewIndex() const
{
    if (m_current == &m_contactList) return VIEW_CONTACTS;
    if (m_current == &m_history) return VIEW_HISTORY;
    return VIEW_FAVORITES;
}

CQorBitmap* CContactsWnd::GetFocusGlow()
{
    // Loaded on first use and again after ApplyColorScheme has destroyed it. The address handed
    // out stays the same, so the tab bar and the favourites need not be given the glow anew.
    if (m_focusGlow.IsEmpty()) m_focusGlow.LoadGif(GetSchemeImageId(IDG_FOCUS_GLOW), m_hwnd, m_module, TRUE);
    return &m_focusGlow;
}

CQorBitmap* CContactsWnd::GetTypeIconStrip()
{
    // Chosen by resolution and not by colour scheme, which is why ApplyColorScheme leaves this
    // strip alone.
    if (m_typeIcons.IsEmpty())
        m_typeIcons.LoadGif(IsHighRes() ? IDG_TYPE_ICONS_HI : IDG_TYPE_ICONS, m_hwnd, m_module, TRUE);
    return &m_typeIcons;
}

void CContactsWnd::AddDirtyRectToView(const RECT& rect)
{
    if (m_current) m_current->AddDirtyRect(rect);
}

void CContactsWnd::KillViewFocus(int flag)
{
    if (flag && m_current) m_current->KillFocus(flag);
}

void CContactsWnd::SkinMenu()
{
    // The scheme's colours and picture numbers are set first, and LoadImages comes last. This runs
    // again after a change of scheme.
    m_menu.SetColors(kWhite, kWhite, GetSchemeColor());
    m_menu.SetIconStripImage(GetSchemeImageId(IDG_LIST_ICONS));
    m_menu.SetSelectionImage(GetSchemeImageId(IDG_MENU_SELECTION));
    m_menu.SetFrameImage(IDG_MENU_FRAME);
    m_menu.LoadImages(m_hwnd, m_module);
}

LRESULT CContactsWnd::OnCreate(HWND hwnd, WPARAM, LPARAM)
{
    WaitCursor wait;
    // Needed before anything below: loading the glow and skinning the menu both use m_hwnd.
    m_hwnd = hwnd;
    // The store session tells this window of created, changed and deleted contacts; without it
    // the program goes on without those messages.
    new (std::nothrow) CPoomContacts(hwnd);
    if (m_strings) m_strings->SetModule(m_module);
    // Must come before the painter, views and menu are set up, because it sets QorColorScheme, by
    // which their pictures are chosen, and fills the options they are handed.
    LoadOptions();
    m_painter.SetWindow(hwnd, m_module);
    m_painter.Build();

    // The bar and the views are handed the same buffers, painter and options, all members of this
    // window, so they draw into one picture and must not outlive it.
    m_tabBar.Init(hwnd, m_module, &m_backBuffer, &m_tabBarBuffer, &m_painter, &m_options, this);
    m_tabBar.SetGlowImage(GetFocusGlow());
    m_contactList.Create(hwnd, m_module, &m_backBuffer, &m_tabBarBuffer, &m_painter, &m_options, &m_details);
    m_favorites.Create(hwnd, m_module, &m_backBuffer, &m_tabBarBuffer, &m_painter, &m_options, &m_details);
    m_history.Create(hwnd, m_module, &m_backBuffer, &m_tabBarBuffer, &m_painter, &m_options);
    for (CTabView* view : {static_cast<CTabView*>(&m_contactList), static_cast<CTabView*>(&m_favorites),
                           static_cast<CTabView*>(&m_history)})
        view->SetMenu(&m_menu);
    m_favorites.SetGlowImage(GetFocusGlow());
    SkinMenu();
    // The detail pages: their pictures, this window's back buffer and menu.
    m_pages.Init(hwnd, m_module, &m_backBuffer, &m_painter, &m_menu);
    m_details.Init(hwnd, m_module, &m_backBuffer, &m_menu);

    if (CHardwareKeys* keys = CHardwareKeys::Instance()) keys->Install(hwnd, m_module, HWKEY_TALK, HWKEYS_HOTKEYS);

    // Empties the table so that the four bindings below start at its first slot.
    CloseStateNotifications();
    // A refused binding is traced and the window opens all the same; it then just misses that kind
    // of update.
    for (UINT message : {UWM_STATE_TIME, UWM_STATE_UNREADSMS, UWM_STATE_MISSEDCALLS, UWM_STATE_PHONESTATUS})
        if (!RegisterStateMessage(hwnd, message)) Trace(TEXT("Contacts: state message %u not registered"), message);
    return 1;
}

LRESULT CContactsWnd::OnSize(HWND hwnd, WPARAM, LPARAM)
{
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    // The remembered rectangle starts empty, so the first real size is laid out, while repeated
    // messages of the same size cost nothing.
    if (EqualRect(&client, &m_rcLaidOut)) return 1;
    WaitCursor wait;
    m_rcLaidOut = client;
    const int width = client.right - client.left, height = client.bottom - client.top;
    HDC dc = GetDC(hwnd);
    EnsureBuffer(&m_backBuffer, dc, width, height);
    EnsureBuffer(&m_tabBarBuffer, dc, width, height);
    ReleaseDC(hwnd, dc);

    const bool hi = IsHighRes() != 0;
    const RECT& c = client;
    RECT bar, views;
    // Wider than high puts the bar on the left, otherwise it lies at the bottom. At normal
    // resolution a client of 320x240 gets a bar 52 wide and views from x = 52 to 320; one of
    // 240x320 gets a bar from y = 280 to 320 with the views above it.
    if (c.right > c.bottom) {
        const int w = hi ? 104 : 52;
        bar = RECT{c.left, c.top, w, c.bottom};
        views = RECT{w, c.top, c.right, c.bottom};
    } else {
        const int h = hi ? 80 : 40;
        bar = RECT{c.left, c.bottom - h, c.right, c.bottom};
        views = RECT{c.left, c.top, c.right, c.bottom - h};
    }
    m_tabBar.SetRect(bar.left, bar.top, bar.right, bar.bottom);
    for (CTabView* view : {static_cast<CTabView*>(&m_contactList), static_cast<CTabView*>(&m_favorites),
                           static_cast<CTabView*>(&m_history)}) {
        // All three views are laid out, not just the current one, so that switching to another
        // needs no further layout.
        view->SetRect(views.left, views.top, views.right, views.bottom);
        view->InvalidateAll();
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

LRESULT CContactsWnd::OnDraw(HWND hwnd, HDC dc, const RECT* client)
{
    if (!client) return 0;
    // Makes the buffer here too, in case a paint arrives before OnSize or the earlier attempt
    // failed.
    EnsureBuffer(&m_backBuffer, dc, client->right - client->left, client->bottom - client->top);
    if (m_backBuffer.IsEmpty()) return 1;
    // The highlight being dragged is drawn straight onto the screen.
    if (m_tabBar.IsDragging()) return 0;
    RECT clip{0, 0, 0, 0};
    GetClipBox(dc, &clip);
    // The raised tab lies over the view: whenever part of it is due, all of it and what lies
    // under it are drawn again, so that it is never blended twice.
    const RECT raised = m_tabBar.ThicknessRect();
    // If the tab covers y 270 to 320 and just y 300 to 310 is due, the clip grows to the whole
    // tab.
    if (QorRectsIntersect(clip, raised)) UnionRect(&clip, &clip, &raised);

    // The order matters: the view lays the ground, the bar goes beside it, and the raised tab is
    // blended last over both. Drawing the view later would wipe out the tab.
    m_current->OnDraw(m_backBuffer.m_hDC, m_current->ViewRect(), clip);
    m_tabBar.Paint(m_backBuffer.m_hDC, *client, clip);
    m_tabBar.DrawOverView(&m_backBuffer, *client, clip, 1);
    // The whole buffer is offered and the clipping of `dc` limits what reaches the screen. Outside
    // `clip` the buffer still holds what earlier paints left there.
    BitBlt(dc, client->left, client->top, client->right - client->left, client->bottom - client->top,
           m_backBuffer.m_hDC, client->left, client->top, SRCCOPY);
    return 1;
}

void CContactsWnd::DrawViewArea(const RECT& clip)
{
    if (m_current && !m_backBuffer.IsEmpty()) m_current->OnDraw(m_backBuffer.m_hDC, m_current->ViewRect(), clip);
}

// ---- input --------------------------------------------------------------------------------------

LRESULT CContactsWnd::OnLButtonDown(HWND, const Position* pos)
{
    // While the menu is open, pointer input is swallowed so that it does not act on the view
    // beneath.
    if (m_menu.IsOpen(TRUE) || !pos) return 1;
    // Focus belongs to one side at a time: a press the view takes removes it from the tab bar, and
    // one it declines is offered to the bar.
    if (m_current->OnLButtonDown(int(pos->x), int(pos->y)))
        m_tabBar.KillFocus(1);
    else
        m_tabBar.OnLButtonDown(int(pos->x), int(pos->y));
    return 1;
}

LRESULT CContactsWnd::OnLButtonUp(HWND, const Position* pos)
{
    if (m_menu.IsOpen(TRUE) || !pos) return 1;
    // Same order as for the press, but the focus is left where the press put it.
    if (!m_current->OnLButtonUp(int(pos->x), int(pos->y))) m_tabBar.OnLButtonUp(int(pos->x), int(pos->y));
    return 1;
}

LRESULT CContactsWnd::OnMouseMove(HWND, const Position* pos)
{
    if (m_menu.IsOpen(TRUE) || !pos) return 1;
    if (!m_current->OnMouseMove(int(pos->x), int(pos->y))) m_tabBar.OnMouseMove(int(pos->x), int(pos->y));
    return 1;
}

LRESULT CContactsWnd::OnChar(HWND, WPARAM wParam, LPARAM lParam) { return m_current->OnChar(wParam, lParam); }

LRESULT CContactsWnd::OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const UINT key = UINT(wParam);
    // A key follows the path of a pointer press: the view first, then the bar if the view has no
    // use for it.
    if (m_current->OnKeyDown(hwnd, key, lParam))
        m_tabBar.KillFocus(1);
    else
        m_tabBar.OnKeyDown(hwnd, key, lParam);
    return 1;
}

LRESULT CContactsWnd::OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const UINT key = UINT(wParam);
    // Both soft keys open the same menu, and the view is not asked. This happens on release, so
    // the view and the bar see the press through OnKeyDown.
    if (key == VK_F1 || key == VK_F2) {
        m_tabBar.SetFocus(1);
        ShowMainMenu();
    } else if (m_current->OnKeyUp(hwnd, key, lParam)) {
        m_tabBar.KillFocus(1);
    } else {
        m_tabBar.OnKeyUp(hwnd, key, lParam);
    }
    return 1;
}

LRESULT CContactsWnd::OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The contact list's own timers reach it whichever view is current, so that they end.
    if (wParam == IDT_PICTURE_REQUEST || wParam == IDT_TYPEAHEAD || wParam == IDT_LIST_IMAGES)
        return m_contactList.OnTimer(wParam, lParam);
    // Every other timer goes to the current view, whose zero answer means that it did not know the
    // timer.
    const LRESULT answer = m_current->OnTimer(wParam, lParam);
    // A list's timer that the current view has no list for belongs to no one: it ends.
    if (!answer && (wParam == IDT_QORLIST_SCROLL || wParam == IDT_QORLIST_HOLD)) KillTimer(hwnd, wParam);
    return answer;
}

LRESULT CContactsWnd::OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Disabled, the window has a screen of its own running over it: that screen comes in front
    // again, so that the window never covers what alone takes input.
    if (LOWORD(wParam) != WA_INACTIVE && !IsWindowEnabled(hwnd)) {
        BringForwardWithOwned(hwnd);
        return 0;
    }
    // Covers the whole screen again. The size is read afresh, so a screen turned while another
    // program was in front is filled correctly; the move then brings OnSize if the size differs.
    if (LOWORD(wParam) == WA_ACTIVE) {
        SHFullScreen(hwnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
        MoveWindow(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
    }
    return m_current->OnActivate(hwnd, wParam, lParam);
}

LRESULT CContactsWnd::OnHotKey(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The high word of lParam is the virtual key of the hot key; keys other than VK_F3 are left to
    // the default handling.
    if (HIWORD(lParam) != VK_F3) return QorUnhandledDefault();
    if (CHardwareKeys* keys = CHardwareKeys::Instance()) keys->OnHotKey(hwnd, wParam, lParam);
    return 1;
}

LRESULT CContactsWnd::OnMessage3FF(HWND, WPARAM, LPARAM) { return QorHandledDefault(); }

LRESULT CContactsWnd::OnClose(HWND, WPARAM, LPARAM) { return QorHandledDefault(); }

LRESULT CContactsWnd::OnCopyData(HWND hwnd, WPARAM, LPARAM lParam)
{
    // One more than COPYDATA_CHARS, as CopyDataText requires.
    WCHAR text[COPYDATA_CHARS + 1];
    CopyDataText(reinterpret_cast<const COPYDATASTRUCT*>(lParam), text);
    // Shown again by a second start while a page runs over the window: the page stays in front,
    // and the view asked for shows once it closes.
    if (!IsWindowEnabled(hwnd)) BringForwardWithOwned(hwnd);
    // Quitting is tested first, because ViewFromCommandLine would turn "-q" into the favourites.
    // The view change is posted, so the second start gets its answer without waiting for the
    // switch.
    if (!wcscmp(text, TEXT("-q")))
        PostQuitMessage(0);
    else
        PostMessageW(hwnd, UWM_SHOWVIEW, WPARAM(ViewFromCommandLine(text)), 0);
    return QorUnhandledDefault();
}

// ---- commands -----------------------------------------------------------------------------------

void CContactsWnd::ShowMainMenu()
{
    if (m_menu.IsOpen(TRUE)) return;
    // The menu is built anew at each opening because its first part comes from the current view.
    // The separator is added when that part is not empty, so the menu does not begin with one.
    m_menu.DeleteAllItems();
    m_current->BuildMenu();
    if (m_menu.GetCount() > 0) m_menu.AddSeparator();
    m_menu.AddItemFromResource(IDS_MENU_OPTIONS, m_module, IDM_MAIN_OPTIONS, 0, 0, FALSE);
    m_menu.AddItemFromResource(IDS_MENU_HELP, m_module, IDM_MAIN_HELP, 0, 0, FALSE);
    m_menu.AddItemFromResource(IDS_MENU_ABOUT, m_module, IDM_MAIN_ABOUT, 0, 0, FALSE);
    m_menu.SetSelection(0, TRUE);
    const RECT& v = m_current->ViewRect();
    // With W = 240 the sixths come to 40 and the two thirds to 160, which leaves equal margins at
    // both sides of the view.
    const int W = v.right - v.left;
    // Over the view: in landscape the view starts right of the tab bar.
    m_menu.Show(m_hwnd, m_module, kMenuStyle, v.left + W / 6, 10, 2 * W / 3, v.bottom - 10, v.left, v.bottom - 10,
                W / 6, 10, QOR_MENU_FIT_BOTTOM);
}

LRESULT CContactsWnd::OnCommand(HWND, WPARAM wParam, LPARAM lParam)
{
    const UINT id = UINT(LOWORD(wParam));
    switch (id) {
    case IDM_MAIN_OPTIONS: DoOptions(); return QorUnhandledDefault();
    case IDM_MAIN_HELP: ShowHelp(); return QorUnhandledDefault();
    case IDM_MAIN_ABOUT: ShowAbout(); return QorUnhandledDefault();
    // Other commands belong to the view, which put its own items into the menu in BuildMenu.
    default: return m_current->OnCommand(id, lParam);
    }
}

void CContactsWnd::ShowHelp()
{
    WCHAR arguments[] = TEXT("contactshelp.htm");
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(TEXT("peghelp"), arguments, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process)) {
        // No help viewer: the window stays and says so.
        MessageBeep(MB_ICONHAND);
        return;
    }
    // Closing the two handles does not end the help viewer; it just gives up this program's hold
    // on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Hidden, not closed: the program runs on, and the next start finds the window and shows it.
    ShowWindow(m_hwnd, SW_HIDE);
}

void CContactsWnd::ShowAbout()
{
    CDlgAbout about;
    m_pages.Run(&about, m_hwnd, nullptr, 0);
}

// ---- the contact's page ------------------------------------------------------------------------

INT_PTR CContactsWnd::ShowContactDetails(int itemIndex, int conversationAllowed)
{
    // One page object serves every contact, so both settings are made before each run; otherwise
    // the previous contact's would still apply.
    m_details.SetItemIndex(itemIndex);
    m_details.SetConversationAllowed(conversationAllowed);
    const INT_PTR result = m_pages.Run(&m_details, m_hwnd);
    // The page drew into the same back buffer, so the view has to be drawn again in full after it
    // closes.
    if (m_current) m_current->InvalidateAll();
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return result;
}

void CContactsWnd::ShowMoreInfo(HWND parent, int itemIndex)
{
    // A local object is enough because Run returns after the page has closed; the same holds for
    // the pages below.
    CDlgMoreInfo page;
    page.SetContactIndex(itemIndex);
    m_pages.Run(&page, parent);
}

void CContactsWnd::ShowContactRingtone(HWND owner, int itemIndex)
{
    CDlgContactRingtone page;
    page.SetContactIndex(itemIndex);
    m_pages.Run(&page, owner, nullptr, 0);
    if (m_current) m_current->InvalidateAll();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CContactsWnd::ShowConversation(HWND parent, ContactSummary* contact)
{
    // From the contact's page, which it cannot open again.
    CDlgConversation page(0, nullptr);
    page.SetFromContact(contact, &m_options);
    m_pages.Run(&page, parent);
}

// ---- options ------------------------------------------------------------------------------------

HRESULT CContactsWnd::LoadOptions()
{
    // The write is tried just for OPTIONS_REPAIRED. With a missing value the defaults are used and
    // the registry stays as it was.
    if (ContactOptionsRead(&m_options) == OPTIONS_REPAIRED && !ContactOptionsWrite(m_options))
        Trace(TEXT("Contacts: the repaired options could not be saved"));
    DWORD scheme = 0;
    const HRESULT hr = QorRegGetDword(CONTACTS_OPTIONS_KEY, CONTACTS_COLOR_SCHEME_VALUE, &scheme);
    // A scheme that cannot be read leaves QorColorScheme unchanged. The result tells of the scheme
    // alone, not of the options block.
    if (SUCCEEDED(hr)) QorColorScheme = int(scheme);
    return hr;
}

bool CContactsWnd::SaveOptions()
{
    // Both writes are made before their results are joined, so a failure of the block does not
    // keep the scheme from being saved.
    const bool block = ContactOptionsWrite(m_options);
    const bool scheme =
        SUCCEEDED(QorRegSetDword(CONTACTS_OPTIONS_KEY, CONTACTS_COLOR_SCHEME_VALUE, DWORD(QorColorScheme)));
    return block && scheme;
}

void CContactsWnd::ApplyColorScheme()
{
    // QorColorScheme must already hold the new scheme, since every reload here picks its pictures
    // by it.
    SkinMenu();
    // The glow has to be emptied first, because GetFocusGlow loads nothing while a picture is
    // there.
    m_focusGlow.Destroy();
    GetFocusGlow();
    m_favorites.ReloadSchemeImages();
    m_contactList.ApplySkin();
    m_history.ApplySkin();
    m_tabBar.LoadBackgrounds(m_hwnd, m_module);
    m_pages.ReloadScheme();
    m_details.ReloadSchemeImages(m_hwnd, m_module);
}

void CContactsWnd::DoOptions()
{
    CDlgContactOptions dialog;
    dialog.SetOptions(m_options, QorColorScheme);
    // Any result other than 1 leaves options, scheme and registry untouched.
    if (m_pages.Run(&dialog, m_hwnd, nullptr, 0) != 1) return;

    WaitCursor wait;
    const int oldScheme = QorColorScheme;
    // The old values are kept so that the costly reloads run for real changes only. Going from
    // picture size 4 to 5, for example, lays out the favourites again and reloads neither history
    // nor contact list.
    const ContactOptions old = m_options;
    m_options = dialog.Options();
    QorColorScheme = dialog.Scheme();
    if (QorColorScheme != oldScheme) ApplyColorScheme();
    if (m_options.smsHistory != old.smsHistory || m_options.callHistory != old.callHistory ||
        m_options.historyRange != old.historyRange)
        m_history.ReloadAll();
    if (m_options.sortOrder != old.sortOrder || m_options.detailMode != old.detailMode) m_contactList.Reload();
    if (m_options.pictureSize != old.pictureSize) m_favorites.Relayout();
    // The new options stay in effect for this run even if saving fails; the beep tells the user.
    if (!SaveOptions()) MessageBeep(MB_ICONHAND);
    m_current->InvalidateAll();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

// ---- messages from WM_USER up -------------------------------------------------------------------

LRESULT CContactsWnd::OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UWM_SHOWCONTACT) {
        // Returns after the page has closed. lParam 1 becomes conversationAllowed 0, and
        // ShowContactDetails has already asked for the repaint, so the common end is not needed.
        ShowContactDetails(int(wParam), lParam == 1 ? 0 : 1);
        return 1;
    }
    if (msg == UWM_SHOWVIEW) {
        if (CTabView* view = ViewAt(int(wParam))) {
            // Asking for the view already shown skips the two SetCurrent calls but still updates
            // the tab bar and runs OnShow below.
            if (view != m_current) {
                m_current->SetCurrent(false);
                view->SetCurrent(true);
            }
            m_current = view;
            m_tabBar.ShowView(int(wParam));
        } else if (wParam == VIEW_HIDE) {
            ShowWindow(hwnd, SW_HIDE);
        }
        m_current->InvalidateAll();
        m_current->OnShow();
    } else if (IsPoomMessage(msg)) {
        // A kept picker list would go on offering the contacts as they were.
        CDlgSelectContact::DropKeptList(0);
        // All three views are told, whichever is current, so that a hidden one does not show old
        // contacts when it is opened later.
        m_contactList.OnPoomNotify(msg, wParam, lParam);
        m_favorites.OnPoomNotify(msg, wParam, lParam);
        // The history shows the callers' names as the store has them.
        m_history.OnPoomNotify(msg, wParam, lParam);
    } else if (msg == UWM_STATE_TIME || msg == UWM_STATE_MISSEDCALLS || msg == UWM_STATE_UNREADSMS ||
               msg == UWM_STATE_PHONESTATUS) {
        // The time message doubles as a clock: 600000 ms is ten minutes, and a younger list is
        // kept.
        if (msg == UWM_STATE_TIME) CDlgSelectContact::DropKeptList(kPickerListLifeMs);
        // These go to the history even while another view is shown, since its content depends on
        // them.
        m_history.OnUserMessage(hwnd, msg, wParam, lParam);
    } else {
        // The rest, such as UWM_PICTURE_READY, concerns just the view on screen.
        m_current->OnUserMessage(hwnd, msg, wParam, lParam);
    }
    // No erasing is asked for, because OnDraw copies a finished picture over the old one.
    InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}
