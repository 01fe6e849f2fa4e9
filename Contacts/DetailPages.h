// What the detail pages of Contacts share: their pictures and the main window's back buffer and
// pop-up menu, the page title, and the place of a page's menu.
#pragma once

#include <windows.h>

#include "QorDetailsWnd.h"

class CDlgContactDetails;
class CQorBitmap;
struct ContactSummary;
class CQorPopupMenu;

// The command of every page-menu item; the action is the item's user value.
#define IDC_PAGE_MENU_ITEM 5002

// Actions of the menu of the conversation and message pages.
#define MESSAGE_PAGE_CALL 6000
#define MESSAGE_PAGE_SMS_REPLY 6001
#define MESSAGE_PAGE_CONTACT 6002

// Once, when the main window is made: the pages' pictures and the shared pointers.
void InitDetailPages(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorPopupMenu* menu);
// After a colour-scheme change: the back arrow of the new scheme.
void ReloadDetailPagesScheme(HWND window, HINSTANCE module);
// The main window's back buffer and pop-up menu, lent to every page and the screens it opens.
CQorBitmap* DetailPagesBackBuffer();
CQorPopupMenu* DetailPagesMenu();

// The header's first line: a copy of `text`, or none for an empty or null text.
void SetPageTitle(CQorDetailsWnd* page, const WCHAR* text);
// Opens the shared menu, holding the items the page added, over the right three quarters of the
// screen above the page's soft-key bar.
void ShowPageMenu(CQorDetailsWnd* page);

// The page's contact from the store (numbers, company; no picture) into `summary`, which is
// emptied when the page shows no contact of the store.
void ReadPageContact(const CQorDetailsWnd* page, ContactSummary* summary);

// Whether a page may open its contact's details screen: it has one, may use it and shows a
// contact of the store.
bool CanOpenContactDetails(const CQorDetailsWnd* page, int allowed, const CDlgContactDetails* screen);
// Opens the contact's details screen over the page with "Conversation history" disabled for this
// run; its result, or 0 when it could not be opened. A result of 1 (Back) leaves the page open:
// its list, which the screens opened meanwhile may have used, is then built again.
INT_PTR OpenContactDetails(CQorDetailsWnd* page, int allowed, CDlgContactDetails* screen);

// A number that can be called or written to: not empty and not the call log's mark for none.
bool IsDialableNumber(const WCHAR* number);
// The menu of the conversation and message pages: "SMS Reply" (disabled without `canReply`),
// "Call", a separator and "Contact details" (enabled as CanOpenContactDetails says), shown.
void ShowMessagePageMenu(CQorDetailsWnd* page, int canReply, int allowed, const CDlgContactDetails* screen);
// What an item of that menu does. Call dials `callNumber` and SMS Reply starts the composer for
// `replyNumber` (a beep when the composer refuses it), each then closing the page with 2; Contact
// details opens the contact's page over it, which closes it too unless it came back with Back.
// Nothing for a number that is empty or the call log's mark for none.
void RunMessagePageAction(CQorDetailsWnd* page, UINT32 action, const WCHAR* callNumber, const WCHAR* replyNumber,
                          int allowed, CDlgContactDetails* screen);

// Makes the history open its calls on the Call Details page, its messages on the SMS Message
// page and its conversations on the Conversation History page.
void InstallHistoryPages();
