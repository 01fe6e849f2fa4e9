/*
 * Reads the comma-separated category names from the contacts store, puts one text row per name
 * into the shared main list, sorts them and lets one be taken. OnCreate calls Fill. Tapping a row,
 * pressing Enter or the left soft key all end in OnLeftSoftKey, where Choose copies the selected
 * name into m_chosen. The screen closes with 1 only when that copy succeeded and with 2 otherwise,
 * so Chosen() holds a name only after a result of 1.
 */
#include "DlgSelectCategory.h"

#include <strsafe.h>

#include <string>
#include <string_view>
#include <vector>

#include "CallOptionList.h"
#include "DialrulesShared.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorStrings.h"
#include "RecordFile.h"
#include "RingtoneRuleList.h"
#include "resource.h"

static_assert(CATEGORY_NAME_CHARS == CALLOPTION_TEXT_CHARS && CATEGORY_NAME_CHARS == RINGRULE_NAME_CHARS,
              "a chosen category fits both kinds of rule whole");

CDlgSelectCategory::CDlgSelectCategory() : m_chosen{} {}

LRESULT CDlgSelectCategory::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

LRESULT CDlgSelectCategory::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The base handles the size first because m_rcContent is read right after it. Only the width
    // is tested here, so the list is also placed when the client area is less high than the
    // screen.
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    if (client.right - client.left == GetSystemMetrics(SM_CXSCREEN)) {
        const RECT& c = m_rcContent;
        DialrulesList().SetRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    return 1;
}

void CDlgSelectCategory::Fill()
{
    // No path leaves this method between here and the last line, so the previous cursor is put
    // back in every case.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    // The list is read whole: each row holds its whole name.
    std::u16string categories;
    CPoomContacts* store = CPoomContacts::Instance();
    // A missing store and a failed read both count as no categories: the list stays empty and
    // DrawContent shows its empty text.
    if (!store || store->GetCategoryList(&categories) != 1) categories.clear();
    // Tokenize needs writable, terminated text, hence the copy with an added zero. Without a
    // string helper the loop starts with null and never runs.
    std::vector<WCHAR> text(categories.begin(), categories.end());
    text.push_back(0);
    CQorStrings* s = CQorStrings::Instance();
    for (WCHAR* piece = s ? s->Tokenize(text.data(), u",") : nullptr; piece; piece = s->Tokenize(nullptr, u",")) {
        s->Trim(piece);
        // Tested after trimming, so a piece of nothing but blanks gives no row: "Family, ,Work"
        // gives two.
        if (piece[0]) list.AddItem(piece, IDC_SETTINGS_ROW, 0, 0, FALSE);
    }
    if (list.GetCount() > 1) list.SortWith(&CompareRowTexts);
    // Selected after the sort, so that the first name in sorted order is the one marked.
    list.SetSelection(0, TRUE);
    SetCursor(previous);
}

bool CDlgSelectCategory::Choose()
{
    CQorScrollList& list = DialrulesList();
    const QorListItem* item = list.GetItem(list.GetSelection());
    if (!item || !item->text || !item->text[0]) return false;
    // 255 characters is the longest name accepted, as the terminator takes the last place. The
    // copy below therefore never truncates.
    if (std::u16string_view(item->text).size() >= CATEGORY_NAME_CHARS) {
        // Cut, it would name another category: the rule would match nobody of this one.
        MessageBeep(MB_ICONHAND);
        // The caller treats this like no selection, so the screen closes with 2.
        return false;
    }
    StringCchCopyW(m_chosen, CATEGORY_NAME_CHARS, item->text);
    return true;
}

LRESULT CDlgSelectCategory::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    // Enter becomes a Return key for the list, whose row command then arrives in the next case.
    case 1: return EnterCommand();
    case IDC_SETTINGS_ROW: OnLeftSoftKey(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgSelectCategory::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Select Category");
}

void CDlgSelectCategory::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawOkCancel(buffer, dirty, FALSE);
}

int CDlgSelectCategory::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    return DrawListOrEmpty(buffer, client, dirty, u"No categories found");
}

void CDlgSelectCategory::OnLeftSoftKey() { Close(Choose() ? 1 : 2); }

void CDlgSelectCategory::OnRightSoftKey() { Close(2); }
