// What the views, pages and screens of Contacts reach of the one main window, without its class:
// the window's messages and view indices, its options, fonts, pictures, drawing surfaces and
// menu, the current view, the detail pages' shared parts and the screens the window opens. Each
// accessor reads the one main window and answers null, 0 or does nothing while there is none.
#pragma once

#include <windows.h>

class CDetailPages;
class CDlgContactDetails;
class CQorBitmap;
class CQorPopupMenu;
class CQorSkinPainter;
struct ContactOptions;
struct ContactSummary;

// Window messages of Contacts.
#define UWM_SHOWVIEW 1124       // wParam: a view index, or VIEW_HIDE
#define UWM_PICTURE_READY 1324  // a requested contact picture is cached
#define UWM_SHOWCONTACT 2200    // wParam: the contact's 1-based folder index; lParam 1: no conversation

enum ContactsView {
    VIEW_FAVORITES = 0,
    VIEW_CONTACTS = 1,
    VIEW_HISTORY = 2,
    VIEW_HIDE = 3,
};

// 1 when the file exists.
int FileExists(const WCHAR* path);

// The main window's options, fonts and type-icon strip (loaded on the first call).
ContactOptions* GetContactOptions();
HFONT GetNormalFont();
HFONT GetBoldFont();
CQorBitmap* GetTypeIconStrip();
// The one contact page the main window lends to the screens that open it.
CDlgContactDetails* GetContactDetails();
// The focus glow, loaded when not loaded.
CQorBitmap* GetFocusGlow();

// The current view: VIEW_FAVORITES, VIEW_CONTACTS or VIEW_HISTORY (VIEW_FAVORITES without a
// main window).
int GetCurrentViewIndex();
// Adds the rectangle to the current view's dirty rectangle.
void AddDirtyRectToView(const RECT& rect);
// A non-zero flag takes the keyboard focus from the current view.
void KillViewFocus(int flag);
// Opens the soft-key pop-up menu.
void ShowMainMenu();
// Draws the current view into the back buffer within `clip`.
void DrawViewArea(const RECT& clip);
// The raised part of the current view's tab over `target` within `clip`, laid out in the main
// window's client area (see CTabBar::DrawOverView).
void DrawTabOverView(CQorBitmap* target, const RECT& clip, int flag);

// Calls `visit` with each contact the contact list holds (read without picture, kept as the
// store reports its changes); nothing without a main window.
void VisitListedContacts(void (*visit)(const ContactSummary& contact, void* context), void* context);

// The surfaces every screen opened over the main window draws with, and the shared parts of the
// detail pages.
CQorBitmap* GetMainBackBuffer();
CQorSkinPainter* GetMainPainter();
CDetailPages* GetDetailPages();

// Opens the page of the contact at that 1-based folder index over the main window and answers its
// result (1 Back, 2 after a call or message was started; 0 without a main window). Without
// `conversationAllowed` its menu offers no conversation history.
INT_PTR ShowContactDetails(int itemIndex, int conversationAllowed);
// The screens the contact's page opens over itself (`parent`).
void ShowMoreInfo(HWND parent, int itemIndex);
void ShowContactRingtone(HWND parent, int itemIndex);
void ShowConversation(HWND parent, ContactSummary* contact);
