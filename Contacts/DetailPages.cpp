#include "DetailPages.h"

#include "PoomDetailsContacts.h"
#include "QorPopupMenu.h"

namespace {

CQorBitmap* g_backBuffer = nullptr;
CQorPopupMenu* g_menu = nullptr;

}  // namespace

void InitDetailPages(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorPopupMenu* menu)
{
    g_backBuffer = backBuffer;
    g_menu = menu;
    QorSetDetailsImages(&QorDetailsImagesContacts);
    QorSetDetailsContacts(CPoomDetailsContacts::Instance());
    CQorDetailsWnd::LoadSharedImages(window, module, backBuffer, menu);
}

void ReloadDetailPagesScheme(HWND window, HINSTANCE module) { CQorDetailsWnd::LoadBackArrow(window, module); }

CQorBitmap* DetailPagesBackBuffer() { return g_backBuffer; }

CQorPopupMenu* DetailPagesMenu() { return g_menu; }

void SetPageTitle(CQorDetailsWnd* page, const WCHAR* text)
{
    if (page) page->SetNameText(text && *text ? text : nullptr);
}

void ShowPageMenu(CQorDetailsWnd* page)
{
    CQorPopupMenu* menu = CQorDetailsWnd::SharedMenu();
    if (!page || !menu) return;
    menu->SetSelection(0, 1);
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const RECT& bar = page->SoftKeyBarRect();
    menu->Show(page->GetHwnd(), page->GetModule(), 12, W / 4, 0, W * 3 / 4, H - (bar.bottom - bar.top), 0, 0, 10, 10,
               1);
}
