// The main window of Contacts: one full-screen window of class "ClassContacts" titled "Kuvo
// Contacts" that hosts the three views behind the tab bar, paints them through one back buffer,
// routes the window's messages to the tab bar and the current view, holds the options, the fonts
// and the soft-key menu, and runs Options, Help and About.
#pragma once

#include <windows.h>

#include "ContactListView.h"
#include "ContactOptions.h"
#include "ContactsAccess.h"
#include "DetailPages.h"
#include "DlgContactDetails.h"
#include "FavoritesView.h"
#include "HistoryView.h"
#include "QorBitmap.h"
#include "QorPopupMenu.h"
#include "QorSkinPainter.h"
#include "QorWindow.h"
#include "TabBar.h"

#define CONTACTS_CLASS TEXT("ClassContacts")
#define CONTACTS_TITLE TEXT("Kuvo Contacts")

// The length of the text a second start hands over that is looked at (characters).
#define COPYDATA_CHARS 31

// The view a command line names: "-c" the contact list, "-f" the favourites, "-h" the history,
// compared exactly; anything else the favourites.
int ViewFromCommandLine(const WCHAR* line);
// The second start's text as the window reads it: at most COPYDATA_CHARS characters of the
// payload (cbData / 2 of them), terminated, into out (COPYDATA_CHARS + 1 characters); an empty
// text for a missing payload.
void CopyDataText(const COPYDATASTRUCT* data, WCHAR* out);

// The program: hands the command line to a running copy, or runs the window until WM_QUIT.
int ContactsMain(HINSTANCE instance, const WCHAR* commandLine);
// Constructs the window with the first view, runs its loop and answers WM_QUIT's wParam; 0 when the
// window could not be made.
int RunContactsWindow(int show, HINSTANCE instance, int initialView);
class CContactsWnd : public CQorWindow {
public:
    explicit CContactsWnd(int initialView);
    ~CContactsWnd() override;

    static CContactsWnd* Instance();

    LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnHotKey(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMessage3FF(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCopyData(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    CQorBitmap* GetFocusGlow();
    CQorBitmap* GetTypeIconStrip();
    int GetCurrentViewIndex() const;
    void AddDirtyRectToView(const RECT& rect);
    void KillViewFocus(int flag);
    void ShowMainMenu();
    // Draws the current view into the back buffer within `clip` (what lies under the tab bar's
    // moving highlight).
    void DrawViewArea(const RECT& clip);

    // The options: read at creation (repairing a damaged stored block), saved after Options.
    HRESULT LoadOptions();
    bool SaveOptions();
    void DoOptions();
    void ShowHelp();
    void ShowAbout();

    // Opens the page of the contact at that 1-based folder index over the main window and
    // answers the page's result (1 Back, 2 after a call or message was started). Without
    // `conversationAllowed` its menu offers no conversation history.
    INT_PTR ShowContactDetails(int itemIndex, int conversationAllowed = 1);
    CDlgContactDetails& ContactDetails() { return m_details; }
    // The screens the contact's page opens over itself (`parent`).
    void ShowMoreInfo(HWND parent, int itemIndex);
    void ShowContactRingtone(HWND parent, int itemIndex);
    void ShowConversation(HWND parent, ContactSummary* contact);

    ContactOptions* Options() { return &m_options; }
    HFONT NormalFont() const { return m_normalFont; }
    HFONT BoldFont() const { return m_boldFont; }
    CTabBar& TabBar() { return m_tabBar; }
    CQorPopupMenu& Menu() { return m_menu; }
    CQorSkinPainter& Painter() { return m_painter; }
    CQorBitmap& BackBuffer() { return m_backBuffer; }
    CTabView* CurrentView() const { return m_current; }
    CContactListView& ContactList() { return m_contactList; }
    CDetailPages& DetailPages() { return m_pages; }

private:
    CTabView* ViewAt(int index);
    // The soft-key menu's list in the current scheme's colours and pictures.
    void SkinMenu();
    // After a colour-scheme change: every part that shows the scheme, in a fixed order.
    void ApplyColorScheme();

    CQorBitmap m_backBuffer;
    CQorBitmap m_tabBarBuffer;
    CQorBitmap m_focusGlow;
    CQorBitmap m_typeIcons;
    CTabBar m_tabBar;
    CTabView* m_current;
    CQorSkinPainter m_painter;
    CContactListView m_contactList;
    CFavoritesView m_favorites;
    CHistoryView m_history;
    ContactOptions m_options;
    HFONT m_normalFont;
    HFONT m_boldFont;
    CQorPopupMenu m_menu;
    RECT m_rcLaidOut;
    CDlgContactDetails m_details;
    CDetailPages m_pages;
};
