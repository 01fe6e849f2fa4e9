/*
 * Offers two owner-drawn rows that start something outside this program: the control panel on its
 * Today page, or an options function inside a plug-in library. Fill stores each row's
 * TodayOptionsRow value as its data. A row command reads that value back from the selected row,
 * and RunAction carries it out. Nothing is stored here, so Back simply closes the screen.
 */
#include "DlgTodayOptions.h"

#include <aygshell.h>
#include <shellapi.h>

#include "DialrulesShared.h"
#include "QorDraw.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// Has to match the exported function exactly, as GetProcAddressW checks neither parameters nor
// calling convention.
typedef void (*LaunchOptionsEntry)(HWND owner);

}  // namespace

CDlgTodayOptions::CDlgTodayOptions() = default;

CDlgTodayOptions::~CDlgTodayOptions() = default;

// DrawRow relies on the null answer to leave a row with an unknown or missing value unpainted.
const WCHAR* CDlgTodayOptions::RowText(int value)
{
    switch (value) {
    case TODAYROW_SETTINGS: return u"Add Dorvane today plugin...";
    case TODAYROW_PLUGIN_ITEMS: return u"Add/Remove plugin items...";
    default: return nullptr;
    }
}

LRESULT CDlgTodayOptions::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

void CDlgTodayOptions::Fill()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetDrawCallback(&CDlgTodayOptions::DrawRow, this);
    list.SetDeleteCallback(&DeleteValueRowData);
    // The rows draw their own background.
    list.SetSelectionImage(0);
    list.DeleteAllItems();
    // The loop needs the enum values to run from 0 without gaps up to TODAYROW_COUNT. A new row
    // also needs a text in RowText and a branch in RunAction.
    for (int value = 0; value < TODAYROW_COUNT; ++value) AddValueRow(list, value, IDC_SETTINGS_ROW);
    // A quarter more than the icon height: 32 gives rows of 40 pixels, the same whether selected
    // or not.
    const int h = GetSystemMetrics(SM_CXICON) * 5 / 4;
    list.SetItemHeights(h, h);
    list.SetSelection(0, TRUE);
}

void CDlgTodayOptions::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* userData)
{
    auto* self = static_cast<CDlgTodayOptions*>(userData);
    const WCHAR* text = RowText(RowValue(item, -1));
    if (!self || !buffer || !text) return;
    DrawRowBackground(buffer, selected, rect);
    const int q = GetSystemMetrics(SM_CXSMICON) / 4;
    RECT r{rect.left + 2 * q, rect.top + q, rect.right - 2 * q, rect.bottom - q};
    QorDrawShadowText(buffer->m_hDC, text, &r, DT_CENTER | DT_VCENTER, self->TitleFont(), kWhite, kBlack, TRANSPARENT);
}

bool CDlgTodayOptions::RunAction(int value)
{
    if (value == TODAYROW_SETTINGS) {
        // Brings the taskbar and the input panel button back before the other program takes over
        // the screen.
        SHFullScreen(m_hwnd, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
        SHELLEXECUTEINFO info = {};
        info.cbSize = sizeof(info);
        info.hwnd = m_hwnd;
        info.lpFile = TODAY_CONTROL_PANEL;
        info.lpParameters = TODAY_CONTROL_PANEL_ARGS;
        info.nShow = SW_SHOWNORMAL;
        // Success means the control panel was started; the call does not wait for it to end. No
        // process handle is requested, so there is none to close.
        return ShellExecuteEx(&info) != FALSE;
    }
    if (value != TODAYROW_PLUGIN_ITEMS) return false;
    HMODULE plugin = LoadLibraryW(TODAY_PLUGIN_LIBRARY);
    if (!plugin) return false;
    auto entry =
        reinterpret_cast<LaunchOptionsEntry>(reinterpret_cast<void*>(GetProcAddressW(plugin, TODAY_PLUGIN_OPTIONS)));
    // The taskbar is only brought back once the entry is found, so a library without it leaves the
    // screen's state alone.
    if (entry) {
        SHFullScreen(m_hwnd, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
        entry(m_hwnd);
    }
    // The library is released as soon as the entry returns, so the entry must have finished all
    // its work by then. Afterwards the pointer is only compared with null, never called.
    FreeLibrary(plugin);
    // The plug-in's window may have covered this screen, so all of it is painted again.
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return entry != nullptr;
}

LRESULT CDlgTodayOptions::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return SizeListToContent(hwnd, wParam, lParam);
}

LRESULT CDlgTodayOptions::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1: return EnterCommand();
    case IDC_SETTINGS_ROW: {
        CQorScrollList& list = DialrulesList();
        const int value = RowValue(list.GetItem(list.GetSelection()), -1);
        // Without a selected row the value is -1 and nothing is run.
        if (value >= 0) RunAction(value);
        return 1;
    }
    default: return QorUnhandledDefault();
    }
}

void CDlgTodayOptions::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Today Screen Options");
}

void CDlgTodayOptions::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawBackSoftKey(buffer, dirty);
}

int CDlgTodayOptions::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    return DrawListContent(buffer, client, dirty);
}

void CDlgTodayOptions::OnLeftSoftKey() { Close(1); }
