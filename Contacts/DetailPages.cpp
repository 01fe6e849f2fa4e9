/*
 * Runs the detail pages over a back buffer, a painter and a pop-up menu that they all share. Init
 * stores those parts and gives the history three openers, which come back here through
 * GetDetailPages. Each opener builds its page on the stack, fills it, and has Run show it modally.
 * A page empties the shared menu, adds its items and shows it; the chosen action then leaves the
 * page open or closes it with 2. The list is shared as well, so a page that comes back to the
 * front has to build its rows again.
 */
#include "DetailPages.h"

#include "Composer.h"
#include "ContactSummary.h"
#include "ContactsAccess.h"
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

// The history's rows open on the main window's pages.
void OpenCallPage(CHistoryView*, const CCallEntry* entry)
{
    // The null parent and painter make Run fall back to the main window and its painter.
    if (CDetailPages* pages = GetDetailPages()) pages->ShowCallPage(nullptr, nullptr, entry, GetContactDetails());
}

// No title is passed, so the page is headed by the message's address.
void OpenSmsPage(CHistoryView*, const SmsRecord* record)
{
    if (CDetailPages* pages = GetDetailPages())
        pages->ShowSmsPage(nullptr, nullptr, record, nullptr, GetContactDetails());
}

void OpenConversationPage(CHistoryView*, const CHistoryEntry* entry)
{
    if (CDetailPages* pages = GetDetailPages())
        pages->ShowConversationPage(nullptr, nullptr, entry, GetContactOptions(), GetContactDetails());
}

// Static storage keeps the table valid for as long as the history holds its address, until the
// destructor takes it out.
const HistoryPages kHistoryPages = {OpenSmsPage, OpenCallPage, OpenConversationPage};

// The cast has to name the type StartPageList's rows were allocated as: deleting through void*
// would be undefined.
void DeleteRowId(void* data) { delete static_cast<int*>(data); }

}  // namespace

void SetPageTitle(CQorDetailsWnd* page, const WCHAR* text)
{
    if (page) page->SetNameText(text && *text ? text : nullptr);
}

// The null and empty tests run first, so wcscmp never gets a null pointer. Only an exact match
// with the mark is refused.
bool IsDialableNumber(const WCHAR* number) { return number && number[0] && wcscmp(number, HISTORY_NO_NUMBER) != 0; }

// ---- set-up -------------------------------------------------------------------------------------

CDetailPages::~CDetailPages()
{
    // An object that never ran Init leaves the history's table alone.
    if (m_historyInstalled) SetHistoryPages(nullptr);
}

void CDetailPages::Init(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorSkinPainter* painter,
                        CQorPopupMenu* menu)
{
    m_window = window;
    m_module = module;
    m_backBuffer = backBuffer;
    m_painter = painter;
    m_menu = menu;
    // Comes after the assignments, because LoadImages reads the module, back buffer and menu from
    // the members.
    LoadImages(window);
    SetHistoryPages(&kHistoryPages);
    m_historyInstalled = true;
}

void CDetailPages::LoadImages(HWND page) const
{
    QorSetDetailsImages(&QorDetailsImagesContacts);
    QorSetDetailsContacts(CPoomDetailsContacts::Instance());
    CQorDetailsWnd::LoadSharedImages(page, m_module, m_backBuffer, m_menu);
}

void CDetailPages::ReloadScheme() const { CQorDetailsWnd::LoadBackArrow(m_window, m_module); }

INT_PTR CDetailPages::Run(CQorSkinWnd* screen, HWND parent, CQorSkinPainter* painter, int animated) const
{
    if (!screen) return 0;
    // The skin has to be set before ShowModal, which answers only when the screen has closed. That
    // wait is also why callers may keep their page on the stack.
    screen->SetSkin(m_backBuffer, painter ? painter : m_painter, 1, 1);
    return screen->ShowModal(parent ? parent : m_window, m_module, animated);
}

// ---- the page menu ------------------------------------------------------------------------------

CQorPopupMenu* CDetailPages::StartPageMenu() const
{
    // Without this the items of the page that used the menu last would show up again. The result
    // is null before Init, so callers test it.
    if (m_menu) m_menu->DeleteAllItems();
    return m_menu;
}

void CDetailPages::AddContactDetailsItem(const CQorDetailsWnd* page, int allowed, const CDlgContactDetails* screen,
                                         UINT32 action) const
{
    if (!m_menu) return;
    m_menu->AddSeparator();
    // The item is added even when it can't be used, so the menu keeps its shape and only the
    // disabled state changes.
    m_menu->AddItem(u"Contact details", IDC_PAGE_MENU_ITEM,
                    CanOpenContactDetails(page, allowed, screen) ? 0 : QOR_ITEM_DISABLED, action, FALSE);
}

void CDetailPages::ShowPageMenu(CQorDetailsWnd* page) const
{
    if (!page || !m_menu) return;
    // The selection would otherwise depend on what the previous page left in the shared menu.
    m_menu->SetSelection(0, 1);
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const RECT& bar = page->SoftKeyBarRect();
    // On a 480 by 800 screen with a bar 60 high, the menu starts at x 120, is 360 wide and has 740
    // above the bar.
    m_menu->Show(page->GetHwnd(), page->GetModule(), 12, W / 4, 0, W * 3 / 4, H - (bar.bottom - bar.top), 0, 0, 10, 10,
                 1);
}

// ---- the list and the contact -------------------------------------------------------------------

CQorScrollList& CDetailPages::StartPageList(CQorDetailsWnd* page, QorDrawItemProc draw, void* drawData,
                                            UINT selectionImage)
{
    // A null page still gets a valid reference, but to the list as the last page left it.
    CQorScrollList& list = QorDetailsList();
    if (!page) return list;
    list.Initialize(page->GetHwnd(), page->GetHwnd(), page->GetModule(), 0, FALSE);
    list.SetSelectionImage(selectionImage);
    list.SetDrawCallback(draw, drawData);
    // Rows added after this must carry an int made with new, since DeleteRowId frees them.
    list.SetDeleteCallback(DeleteRowId);
    return list;
}

bool CDetailPages::TakeContact(CQorDetailsWnd* page, int index)
{
    // An index of -1 means no contact yet. A page that has one keeps it, so building the list
    // again can't swap the contact. A failed search, -1, is turned away by the same line.
    if (!page || page->ContactIndex() != -1 || index < 1) return false;
    page->SetContactIndex(index);
    page->LoadContactPicture();
    return true;
}

bool CDetailPages::FindContact(CQorDetailsWnd* page, const WCHAR* name)
{
    // TakeContact would refuse a page that has a contact anyway; testing here as well saves the
    // search in the store.
    if (!page || page->ContactIndex() != -1 || !name || !name[0]) return false;
    CPoomContacts* store = CPoomContacts::Instance();
    return TakeContact(page, store ? store->FindContactByName(name) : -1);
}

void CDetailPages::ReadPageContact(const CQorDetailsWnd* page, ContactSummary* summary)
{
    if (!summary) return;
    // Emptied before the first test that can fail, so no early return leaves the previous
    // contact's data behind.
    summary->Free();
    CPoomContacts* store = CPoomContacts::Instance();
    const LONG oid = page ? page->ContactOid() : 0;
    if (!store || oid == 0 || oid == -1) return;
    IContact* contact = store->GetItemByOid(oid);
    if (!contact) return;
    store->FillSummary(contact, summary, FALSE, 0, 0, RGB(0xFF, 0xFF, 0xFF));
    contact->Release();
}

bool CDetailPages::CanOpenContactDetails(const CQorDetailsWnd* page, int allowed, const CDlgContactDetails* screen)
{
    if (!page || !allowed || !screen) return false;
    // The menu item and the opening itself both ask this, so an item shown as disabled is also
    // refused when run.
    const LONG oid = page->ContactOid();
    return oid != -1 && oid != 0 && oid != 1;
}

INT_PTR CDetailPages::OpenContactDetails(CQorDetailsWnd* page, int allowed, CDlgContactDetails* screen) const
{
    if (!CanOpenContactDetails(page, allowed, screen)) return 0;
    CPoomContacts* store = CPoomContacts::Instance();
    // The screen takes a folder index while the page is tested by oid, so the index is looked up
    // at the moment of opening.
    const int index = store ? store->IndexOfOid(page->ContactOid()) : -1;
    if (index < 0) return 0;
    screen->SetItemIndex(index);
    screen->SetConversationAllowed(0);
    const INT_PTR result = Run(screen, page->GetHwnd(), page->Painter());
    // Only Back keeps the page in use. The rows must be built before the repaint, as the shared
    // list may hold another screen's rows by now.
    if (result == 1) {
        page->BuildList();
        InvalidateRect(page->GetHwnd(), nullptr, FALSE);
    }
    return result;
}

void CDetailPages::RunContactDetailsAction(CQorDetailsWnd* page, int allowed, CDlgContactDetails* screen) const
{
    const INT_PTR result = OpenContactDetails(page, allowed, screen);
    // A null page gives 0 above and is not touched here. A result of 2, after a call was started,
    // closes this page too, so stacked screens unwind together.
    if (result != 0 && result != 1) page->CloseScreen(2);
}

// ---- the conversation and message pages ---------------------------------------------------------

void CDetailPages::ShowMessagePageMenu(CQorDetailsWnd* page, int canReply, int canCall, int allowed,
                                       const CDlgContactDetails* screen) const
{
    if (!page) return;
    CQorPopupMenu* menu = StartPageMenu();
    if (!menu) return;
    menu->AddItem(u"SMS Reply", IDC_PAGE_MENU_ITEM, canReply ? 0 : QOR_ITEM_DISABLED, MESSAGE_PAGE_SMS_REPLY, FALSE);
    menu->AddItem(u"Call", IDC_PAGE_MENU_ITEM, canCall ? 0 : QOR_ITEM_DISABLED, MESSAGE_PAGE_CALL, FALSE);
    AddContactDetailsItem(page, allowed, screen, MESSAGE_PAGE_CONTACT);
    ShowPageMenu(page);
}

void CDetailPages::RunMessagePageAction(CQorDetailsWnd* page, UINT32 action, const WCHAR* callNumber,
                                        const WCHAR* replyNumber, int allowed, CDlgContactDetails* screen) const
{
    if (!page) return;
    switch (action) {
    case MESSAGE_PAGE_CALL:
        if (!IsDialableNumber(callNumber)) return;
        PlaceCall(callNumber);
        page->CloseScreen(2);
        break;
    case MESSAGE_PAGE_SMS_REPLY:
        if (!IsDialableNumber(replyNumber)) return;
        if (!StartComposer(u"SMS", replyNumber)) {
            MessageBeep(MB_ICONHAND);
            // Returning here leaves the page open after a refusal; only a started composer closes
            // it.
            return;
        }
        page->CloseScreen(2);
        break;
    case MESSAGE_PAGE_CONTACT: RunContactDetailsAction(page, allowed, screen); break;
    default: break;
    }
}

// ---- the pages the history and the conversation open --------------------------------------------

void CDetailPages::ShowCallPage(HWND parent, CQorSkinPainter* painter, const CCallEntry* entry,
                                CDlgContactDetails* screen) const
{
    if (!entry) return;
    CDlgCallDetails page(1, screen);
    page.SetEntry(entry);
    SetPageTitle(&page, entry->Name());
    Run(&page, parent, painter);
}

void CDetailPages::ShowSmsPage(HWND parent, CQorSkinPainter* painter, const SmsRecord* record, const WCHAR* title,
                               CDlgContactDetails* screen) const
{
    if (!record) return;
    CDlgSmsMessage page(1, screen);
    page.SetMessage(record);
    // Only a null title falls back to the address. An empty one is kept, and SetPageTitle turns it
    // into no title.
    SetPageTitle(&page, title ? title : record->address);
    Run(&page, parent, painter);
}

void CDetailPages::ShowConversationPage(HWND parent, CQorSkinPainter* painter, const CHistoryEntry* entry,
                                        ContactOptions* options, CDlgContactDetails* screen) const
{
    if (!entry) return;
    CDlgConversation page(1, screen);
    page.SetFromEntry(entry, options);
    Run(&page, parent, painter);
}
