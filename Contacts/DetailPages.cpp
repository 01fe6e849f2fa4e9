#include "DetailPages.h"

#include "Composer.h"
#include "ContactSummary.h"
#include "ContactsWnd.h"
#include "DlgCallDetails.h"
#include "DlgContactDetails.h"
#include "DlgConversation.h"
#include "DlgSmsMessage.h"
#include "HistoryView.h"
#include "PhoneCall.h"
#include "PoomContacts.h"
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

void ReadPageContact(const CQorDetailsWnd* page, ContactSummary* summary)
{
    if (!summary) return;
    summary->Free();
    CPoomContacts* store = CPoomContacts::Instance();
    const LONG oid = page ? page->ContactOid() : 0;
    if (!store || oid == 0 || oid == -1) return;
    IContact* contact = store->GetItemByOid(oid);
    if (!contact) return;
    store->FillSummary(contact, summary, FALSE, 0, 0, RGB(0xFF, 0xFF, 0xFF));
    contact->Release();
}

bool CanOpenContactDetails(const CQorDetailsWnd* page, int allowed, const CDlgContactDetails* screen)
{
    if (!page || !allowed || !screen) return false;
    const LONG oid = page->ContactOid();
    return oid != -1 && oid != 0 && oid != 1;
}

INT_PTR OpenContactDetails(CQorDetailsWnd* page, int allowed, CDlgContactDetails* screen)
{
    if (!CanOpenContactDetails(page, allowed, screen)) return 0;
    CPoomContacts* store = CPoomContacts::Instance();
    const int index = store ? store->IndexOfOid(page->ContactOid()) : -1;
    if (index < 0) return 0;
    screen->SetItemIndex(index);
    screen->SetConversationAllowed(0);
    screen->SetSkin(g_backBuffer, page->Painter(), 1, 1);
    const INT_PTR result = screen->ShowModal(page->GetHwnd(), page->GetModule(), 1);
    if (result == 1) {
        page->BuildList();
        InvalidateRect(page->GetHwnd(), nullptr, FALSE);
    }
    return result;
}

bool IsDialableNumber(const WCHAR* number) { return number && number[0] && wcscmp(number, HISTORY_NO_NUMBER) != 0; }

void ShowMessagePageMenu(CQorDetailsWnd* page, int canReply, int allowed, const CDlgContactDetails* screen)
{
    CQorPopupMenu* menu = CQorDetailsWnd::SharedMenu();
    if (!page || !menu) return;
    menu->DeleteAllItems();
    menu->AddItem(u"SMS Reply", IDC_PAGE_MENU_ITEM, canReply ? 0 : QOR_ITEM_DISABLED, MESSAGE_PAGE_SMS_REPLY, FALSE);
    menu->AddItem(u"Call", IDC_PAGE_MENU_ITEM, 0, MESSAGE_PAGE_CALL, FALSE);
    menu->AddSeparator();
    menu->AddItem(u"Contact details", IDC_PAGE_MENU_ITEM,
                  CanOpenContactDetails(page, allowed, screen) ? 0 : QOR_ITEM_DISABLED, MESSAGE_PAGE_CONTACT, FALSE);
    ShowPageMenu(page);
}

void RunMessagePageAction(CQorDetailsWnd* page, UINT32 action, const WCHAR* callNumber, const WCHAR* replyNumber,
                          int allowed, CDlgContactDetails* screen)
{
    if (!page) return;
    switch (action) {
    case MESSAGE_PAGE_CALL: {
        if (!IsDialableNumber(callNumber)) return;
        PlaceCall(callNumber);
        page->CloseScreen(2);
        break;
    }
    case MESSAGE_PAGE_SMS_REPLY:
        if (!IsDialableNumber(replyNumber)) return;
        if (!StartComposer(u"SMS", replyNumber)) {
            MessageBeep(MB_ICONHAND);
            return;
        }
        page->CloseScreen(2);
        break;
    case MESSAGE_PAGE_CONTACT: {
        const INT_PTR result = OpenContactDetails(page, allowed, screen);
        if (result != 0 && result != 1) page->CloseScreen(2);
        break;
    }
    default: break;
    }
}

namespace {

// A call of the history on its page, over the main window.
void OpenCallPage(CHistoryView*, const CCallEntry* entry)
{
    CContactsWnd* main = CContactsWnd::Instance();
    if (!main || !entry) return;
    CDlgCallDetails page(1, &main->ContactDetails());
    page.SetEntry(entry);
    SetPageTitle(&page, entry->Name());
    page.SetSkin(&main->BackBuffer(), &main->Painter(), 1, 1);
    page.ShowModal(main->GetHwnd(), main->GetModule(), 1);
}

// A message of the history on its page, over the main window.
void OpenSmsPage(CHistoryView*, const SmsRecord* record)
{
    CContactsWnd* main = CContactsWnd::Instance();
    if (!main || !record) return;
    CDlgSmsMessage page(1, &main->ContactDetails());
    page.SetMessage(record);
    SetPageTitle(&page, record->address);
    page.SetSkin(&main->BackBuffer(), &main->Painter(), 1, 1);
    page.ShowModal(main->GetHwnd(), main->GetModule(), 1);
}

// The exchanges with an entry's caller or correspondent, over the main window.
void OpenConversationPage(CHistoryView*, const CHistoryEntry* entry)
{
    CContactsWnd* main = CContactsWnd::Instance();
    if (!main || !entry) return;
    CDlgConversation page(1, &main->ContactDetails());
    page.SetFromEntry(entry, main->Options());
    page.SetSkin(&main->BackBuffer(), &main->Painter(), 1, 1);
    page.ShowModal(main->GetHwnd(), main->GetModule(), 1);
}

const HistoryPages kHistoryPages = {OpenSmsPage, OpenCallPage, OpenConversationPage};

}  // namespace

void InstallHistoryPages() { SetHistoryPages(&kHistoryPages); }
