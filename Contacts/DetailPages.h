// What the detail pages of Contacts share, as one object the main window owns: their pictures and
// back arrow, the main window's back buffer, painter and pop-up menu, and the steps every page
// takes alike: its title, its menu's place and items, opening the contact's details screen, the
// call and reply actions, and running a page over another screen. The history opens its rows on
// the pages through it.
#pragma once

#include <windows.h>

#include "QorDetailsWnd.h"
#include "QorScrollList.h"

class CCallEntry;
class CDlgContactDetails;
class CHistoryEntry;
class CQorBitmap;
class CQorPopupMenu;
class CQorSkinPainter;
class CQorSkinWnd;
struct ContactOptions;
struct ContactSummary;
struct SmsRecord;

// The command of every page-menu item; the action is the item's user value.
#define IDC_PAGE_MENU_ITEM 5002

// Actions of the menu of the conversation and message pages.
#define MESSAGE_PAGE_CALL 6000
#define MESSAGE_PAGE_SMS_REPLY 6001
#define MESSAGE_PAGE_CONTACT 6002

// The header's first line: a copy of `text`, or none for an empty or null text.
void SetPageTitle(CQorDetailsWnd* page, const WCHAR* text);
// A number that can be called or written to: not empty and not the call log's mark for none.
bool IsDialableNumber(const WCHAR* number);

class CDetailPages {
public:
    CDetailPages() = default;
    ~CDetailPages();
    CDetailPages(const CDetailPages&) = delete;
    CDetailPages& operator=(const CDetailPages&) = delete;

    // Once, when the main window is made: the pages' pictures, and the window, back buffer,
    // painter and menu the pages and the history's pages use. From then on the history opens its
    // rows on the pages over `window`.
    void Init(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorSkinPainter* painter, CQorPopupMenu* menu);
    // A page made on its own: the pictures not loaded yet, with the shared menu.
    void LoadImages(HWND page) const;
    // After a colour-scheme change: the back arrow of the new scheme.
    void ReloadScheme() const;

    // The main window's back buffer and pop-up menu, lent to every page and the screens it opens.
    CQorBitmap* BackBuffer() const { return m_backBuffer; }
    CQorPopupMenu* Menu() const { return m_menu; }

    // Runs a screen modally over `parent` (the main window when null) on the shared back buffer
    // with `painter` (the main window's when null); its result.
    INT_PTR Run(CQorSkinWnd* screen, HWND parent, CQorSkinPainter* painter = nullptr, int animated = 1) const;

    // The shared menu emptied, for a page to add its items to.
    CQorPopupMenu* StartPageMenu() const;
    // "Contact details" with its separator at the end of the page menu, enabled as
    // CanOpenContactDetails says.
    void AddContactDetailsItem(const CQorDetailsWnd* page, int allowed, const CDlgContactDetails* screen,
                               UINT32 action) const;
    // Opens the shared menu, holding the items the page added, over the right three quarters of
    // the screen above the page's soft-key bar.
    void ShowPageMenu(CQorDetailsWnd* page) const;

    // The shared details list made ready for the page's rows: emptied, drawn by `draw` with
    // `drawData`, each row's id (an int the list owns) deleted with its row, `selectionImage` (0
    // none) as its selection bar.
    static CQorScrollList& StartPageList(CQorDetailsWnd* page, QorDrawItemProc draw, void* drawData,
                                         UINT selectionImage);
    // A page that shows no contact yet takes the one at that 1-based folder index (none below 1)
    // and its picture; whether it did.
    static bool TakeContact(CQorDetailsWnd* page, int index);
    // The same for the contact the store finds by `name` (a name or a number; none when empty).
    static bool FindContact(CQorDetailsWnd* page, const WCHAR* name);
    // The page's contact from the store (numbers, company; no picture) into `summary`, which is
    // emptied when the page shows no contact of the store.
    static void ReadPageContact(const CQorDetailsWnd* page, ContactSummary* summary);
    // Whether a page may open its contact's details screen: it has one, may use it and shows a
    // contact of the store.
    static bool CanOpenContactDetails(const CQorDetailsWnd* page, int allowed, const CDlgContactDetails* screen);
    // Opens the contact's details screen over the page with "Conversation history" disabled for
    // this run; its result, or 0 when it could not be opened. A result of 1 (Back) leaves the page
    // open: its list, which the screens opened meanwhile may have used, is then built again.
    INT_PTR OpenContactDetails(CQorDetailsWnd* page, int allowed, CDlgContactDetails* screen) const;
    // The contact's details screen over the page; the page closes with 2 unless the screen could
    // not be opened or came back with Back.
    void RunContactDetailsAction(CQorDetailsWnd* page, int allowed, CDlgContactDetails* screen) const;

    // The menu of the conversation and message pages: "SMS Reply" (disabled without `canReply`),
    // "Call" (disabled without `canCall`), a separator and "Contact details" (enabled as
    // CanOpenContactDetails says), shown.
    void ShowMessagePageMenu(CQorDetailsWnd* page, int canReply, int canCall, int allowed,
                             const CDlgContactDetails* screen) const;
    // What an item of that menu does. Call dials `callNumber` and SMS Reply starts the composer
    // for `replyNumber` (a beep when the composer refuses it), each then closing the page with 2;
    // Contact details opens the contact's page over it, which closes it too unless it came back
    // with Back. Nothing for a number that is empty or the call log's mark for none.
    void RunMessagePageAction(CQorDetailsWnd* page, UINT32 action, const WCHAR* callNumber, const WCHAR* replyNumber,
                              int allowed, CDlgContactDetails* screen) const;

    // The Call Details page of a call, the SMS Message page of a message (headed by `title`, the
    // message's address when null) and the Conversation History page of an entry's caller or
    // correspondent, each run over `parent` with `painter` (see Run); the pages open the
    // contact's page through `screen`.
    void ShowCallPage(HWND parent, CQorSkinPainter* painter, const CCallEntry* entry, CDlgContactDetails* screen) const;
    void ShowSmsPage(HWND parent, CQorSkinPainter* painter, const SmsRecord* record, const WCHAR* title,
                     CDlgContactDetails* screen) const;
    void ShowConversationPage(HWND parent, CQorSkinPainter* painter, const CHistoryEntry* entry,
                              ContactOptions* options, CDlgContactDetails* screen) const;

private:
    HWND m_window = nullptr;
    HINSTANCE m_module = nullptr;
    CQorBitmap* m_backBuffer = nullptr;
    CQorSkinPainter* m_painter = nullptr;
    CQorPopupMenu* m_menu = nullptr;
    bool m_historyInstalled = false;
};
