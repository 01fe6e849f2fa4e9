/*
 * Runs the program from start to exit around one main menu. DialrulesRun prepares the shared
 * resources, RunMainWindow creates the window and pumps messages until the quit message, and the
 * resources are released once the menu is gone. A row or digit key leads to RunEntryScreen, which
 * runs a settings screen modally and then rebuilds the menu's rows, because the screens share one
 * list. Help is the exception: it starts another process and does not wait for it.
 */
#include "DlgPhoneOptions.h"

#include <aygshell.h>

#include <new>

#include "DialrulesShared.h"
#include "DialrulesSkin.h"
#include "DlgBlockList.h"
#include "DlgCallingRules.h"
#include "DlgGeneralOptions.h"
#include "DlgRingtones.h"
#include "DlgTodayOptions.h"
#include "DlgSelectContact.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorMessageBox.h"
#include "QorStrings.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

const WCHAR kSuiteVersion[] = u"1.4.5";
const WCHAR kProgramVersion[] = u"1.2.5";

}  // namespace

CDlgPhoneOptions::CDlgPhoneOptions()
    : m_rowFont(QorCreateFont(GetSystemMetrics(SM_CXICON) / 2, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE))
{
}

CDlgPhoneOptions::~CDlgPhoneOptions() { QorDeleteObject(&m_rowFont); }

// Indexed by PhoneOptionsEntry, whose order is also the row order; a new entry needs its text at
// the same position.
const WCHAR* CDlgPhoneOptions::EntryText(int value)
{
    static const WCHAR* const kTexts[ENTRY_COUNT] = {
        u"General Options", u"Phone Block List", u"Calling Rules", u"Ringtones", u"Today Screen", u"Help",
    };
    return value >= 0 && value < ENTRY_COUNT ? kTexts[value] : nullptr;
}

// The digits do not follow the rows throughout: 2 opens Calling Rules, the third row, and 3 opens
// the block list, the second.
int CDlgPhoneOptions::EntryOfKey(WCHAR key)
{
    switch (key) {
    case '1': return ENTRY_GENERAL;
    case '2': return ENTRY_CALLING_RULES;
    case '3': return ENTRY_BLOCK_LIST;
    case '4': return ENTRY_RINGTONES;
    default: return -1;
    }
}

// Leaves text empty when there is no strings instance.
void CDlgPhoneOptions::AboutText(WCHAR (&text)[512])
{
    CQorStrings* s = CQorStrings::Instance();
    text[0] = 0;
    if (s)
        s->Format(text,
                  u"Dorvane\r\n%s\r\n\r\nRingala\r\n%s\r\n\r\nCalling rules, block list and ringtones for "
                  u"the suite's call manager.\r\nCopyright Quillmark. All rights reserved.",
                  kSuiteVersion, kProgramVersion);
}

LRESULT CDlgPhoneOptions::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill(0);
    return 1;
}

void CDlgPhoneOptions::Fill(int index)
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetDrawCallback(&CDlgPhoneOptions::DrawRow, this);
    list.SetDeleteCallback(&DeleteValueRowData);
    // No selection image is set, since DrawRow paints the background of selected and unselected
    // rows itself.
    list.SetSelectionImage(0);
    list.DeleteAllItems();
    for (int value = 0; value < ENTRY_COUNT; ++value) AddValueRow(list, value, IDC_SETTINGS_ROW);
    const int I = GetSystemMetrics(SM_CXICON);
    list.SetItemHeights(I, I);
    list.SetSelection(index, TRUE);
}

LRESULT CDlgPhoneOptions::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    const int I = GetSystemMetrics(SM_CXICON);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    const int bar = m_rcSoftKeyBar.bottom - m_rcSoftKeyBar.top;
    const int available = client.bottom - client.top - 2 * bar - I / 2;
    // Drops rows from the visible height until the rest fit, but keeps at least one. With a client
    // height of 240, bars of 26 and I = 32, 172 is available: six rows need 192, so five are shown
    // in 160. On a screen 320 wide the list then starts at x = 80.
    int n = ENTRY_COUNT;
    while (n > 1 && available < n * I) --n;
    DialrulesList().SetRect((GetSystemMetrics(SM_CXSCREEN) - 5 * I) / 2, I, 5 * I, n * I);
    return 1;
}

// Draws the background first, then the arrow and the text over it. A missing arrow picture counts
// as width 0, which gives its room to the text.
void CDlgPhoneOptions::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData)
{
    auto* self = static_cast<CDlgPhoneOptions*>(userData);
    if (!self || !item || !item->userData || !buffer) return;
    DrawRowBackground(buffer, selected, rect);
    const int q = GetSystemMetrics(SM_CXSMICON) / 4;
    CQorBitmap& arrow = DialrulesResources().rowArrow;
    const int arrowWidth = arrow.IsEmpty() ? 0 : arrow.Width();
    if (!arrow.IsEmpty()) {
        const int x = rect.right - 2 * q - arrowWidth, y = (rect.top + rect.bottom - arrow.Height()) / 2;
        QorDrawImage(buffer, x, y, arrowWidth, arrow.Height(), &arrow, 0, 0, 1, 255);
    }
    const WCHAR* text = EntryText(RowValue(item, -1));
    if (!text) return;
    RECT r = rect;
    // Keeps the centred text clear of the arrow: with q = 4 and an arrow 10 wide, the right edge
    // moves in by 18.
    r.right -= 2 * q + arrowWidth;
    QorDrawShadowText(buffer->m_hDC, text, &r, DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS, self->m_rowFont, kWhite,
                      kBlack, TRANSPARENT);
}

int CDlgPhoneOptions::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    return DrawListContent(buffer, client, dirty);
}

void CDlgPhoneOptions::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Phone Options");
}

void CDlgPhoneOptions::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawSoftKeyLabels(buffer, dirty, u"Exit", u"About");
}

LRESULT CDlgPhoneOptions::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1: return EnterCommand();
    case IDC_SETTINGS_ROW: OpenEntry(); return 1;
    default: return QorUnhandledDefault();
    }
}

// Opens the screen directly without moving the selection, so the row selected before is selected
// again afterwards.
LRESULT CDlgPhoneOptions::OnChar(HWND, WPARAM wParam, LPARAM)
{
    const int entry = EntryOfKey(WCHAR(wParam));
    if (entry >= 0) RunEntryScreen(entry);
    return QorUnhandledDefault();
}

LRESULT CDlgPhoneOptions::OnUserMessage(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == UWM_SET_TITLE && lParam) SetWindowTextW(hwnd, reinterpret_cast<const WCHAR*>(lParam));
    return QorUnhandledDefault();
}

void CDlgPhoneOptions::OpenEntry()
{
    CQorScrollList& list = DialrulesList();
    const int value = RowValue(list.GetItem(list.GetSelection()), -1);
    if (value < 0) return;
    if (value == ENTRY_HELP)
        StartHelp();
    else
        RunEntryScreen(value);
}

// Returns false both for an entry without a screen, such as ENTRY_HELP, and when the screen cannot
// be allocated. In both cases the menu's rows are untouched.
bool CDlgPhoneOptions::RunEntryScreen(int value)
{
    // Read before the screen runs, because the screen fills the same list and changes its
    // selection.
    const int selected = DialrulesList().GetSelection();
    CDlgSettingsBase* screen = nullptr;
    switch (value) {
    case ENTRY_GENERAL: screen = new (std::nothrow) CDlgGeneralOptions(); break;
    case ENTRY_BLOCK_LIST: screen = new (std::nothrow) CDlgBlockList(); break;
    case ENTRY_CALLING_RULES: screen = new (std::nothrow) CDlgCallingRules(); break;
    case ENTRY_RINGTONES: screen = new (std::nothrow) CDlgRingtones(); break;
    case ENTRY_TODAY: screen = new (std::nothrow) CDlgTodayOptions(); break;
    default: break;
    }
    if (!screen) return false;
    screen->RunModal(m_hwnd, m_module, 1);
    delete screen;
    // Puts the menu's own rows and draw callback back once the screen has been deleted.
    Fill(selected);
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return true;
}

void CDlgPhoneOptions::StartHelp()
{
    SHFullScreen(m_hwnd, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
    // A local array, because CreateProcessW takes a writable command line and may change it.
    WCHAR args[] = DIALRULES_HELP_PAGE;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessW(DIALRULES_HELP_VIEWER, args, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        // Closing the handles does not end the viewer; it only gives up this process's references
        // to it.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

void CDlgPhoneOptions::ShowAbout()
{
    WCHAR text[512];
    AboutText(text);
    CQorMessageBox box;
    box.SetSkin(m_backBuffer, m_painter, 1, 1);
    box.Show(text, u"About", m_hwnd, m_module, 0);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

// Ends the loop in RunMainWindow, with 0 as the program's exit code.
void CDlgPhoneOptions::OnLeftSoftKey() { PostQuitMessage(0); }

void CDlgPhoneOptions::OnRightSoftKey() { ShowAbout(); }

// The menu must outlive this call, which neither destroys nor deletes it.
int RunMainWindow(CDlgPhoneOptions* menu, const WCHAR* title, const WCHAR* className, HINSTANCE module)
{
    DialrulesShared& s = DialrulesResources();
    menu->SetSkin(&s.backBuffer, &s.painter, 1, 1);
    if (!menu->Create(title, nullptr, module, className, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                      GetSystemMetrics(SM_CYSCREEN), 0, WS_VISIBLE))
        return 1;
    ShowWindow(menu->GetHwnd(), SW_SHOW);
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 on an error; the comparison ends the loop
    // for both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

// The order matters at both ends. The skin program is set before the menu is built, and the inner
// block makes sure that the menu's destructor has run before the shared resources go.
int DialrulesRun(HINSTANCE module)
{
    QorSetSkinProgram(&DialrulesSkin);
    CDlgSelectContact::SetListImages(IDG_ICON_STRIP, IDG_SELECTION_BAR);
    int code;
    {
        // The menu's base reads the scheme, so the shared pictures load in it.
        CDlgPhoneOptions menu;
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        InitSharedResources(GetDesktopWindow(), module);
        SetCursor(previous);
        code = RunMainWindow(&menu, DIALRULES_TITLE, DIALRULES_CLASS, module);
        // Reached after a failed or refused window creation as well, so both outcomes go through
        // the same release steps.
        menu.Destroy();
    }
    ReleaseSharedResources();
    CDlgSelectContact::ReleaseShared();
    CPoomContacts::Release();
    CQorStrings::ReleaseInstance();
    QorSetSkinProgram(nullptr);
    return code;
}
