#include "DlgSelectCategory.h"

#include <strsafe.h>

#include "DialrulesShared.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorStrings.h"
#include "RecordFile.h"
#include "resource.h"

CDlgSelectCategory::CDlgSelectCategory() : m_chosen{} {}

LRESULT CDlgSelectCategory::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

LRESULT CDlgSelectCategory::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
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
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    WCHAR categories[POOM_CATEGORY_CHARS] = {};
    CPoomContacts* store = CPoomContacts::Instance();
    if (!store || store->GetCategoryList(categories) != 1) categories[0] = 0;
    categories[POOM_CATEGORY_CHARS - 1] = 0;
    CQorStrings* s = CQorStrings::Instance();
    for (WCHAR* piece = s ? s->Tokenize(categories, u",") : nullptr; piece; piece = s->Tokenize(nullptr, u",")) {
        WCHAR name[CATEGORY_NAME_CHARS];
        StringCchCopyW(name, CATEGORY_NAME_CHARS, piece);
        s->Trim(name);
        if (name[0]) list.AddItem(name, IDC_SETTINGS_ROW, 0, 0, FALSE);
    }
    if (list.GetCount() > 1) list.SortWith(&CompareRowTexts);
    list.SetSelection(0, TRUE);
    SetCursor(previous);
}

int CDlgSelectCategory::Choose()
{
    CQorScrollList& list = DialrulesList();
    const QorListItem* item = list.GetItem(list.GetSelection());
    if (!item || !item->text || !item->text[0]) return 0;
    StringCchCopyW(m_chosen, 256, item->text);
    return 1;
}

LRESULT CDlgSelectCategory::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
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
