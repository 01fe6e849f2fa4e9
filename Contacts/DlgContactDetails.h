// The page of one contact: its picture with a rounded frame and a mirror reflection on the left,
// its name as the title, and a finger-scrolled list with a row per number and e-mail address, an
// SMS row and a "More Info" row. A row calls the number or starts a message or a mail; the menu
// edits the contact, sets or takes its picture, sets its ringtone, opens its conversation
// history and the help. The main window owns one page and lends it to the screens that open it.
#pragma once

#include <windows.h>

#include "ContactSummary.h"
#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorScrollList.h"
#include "QorSkinWnd.h"

class CQorPopupMenu;
struct QorListItem;

// Row kinds: the user data of each row of the page's list.
enum ContactDetailsRow : UINT32 {
    DETAILS_ROW_MOBILE = 3,
    DETAILS_ROW_HOME = 4,
    DETAILS_ROW_HOME2 = 5,
    DETAILS_ROW_HOMEFAX = 6,
    DETAILS_ROW_SMS = 7,
    DETAILS_ROW_WORK = 8,
    DETAILS_ROW_WORK2 = 9,
    DETAILS_ROW_WORKFAX = 10,
    DETAILS_ROW_PAGER = 11,
    DETAILS_ROW_CAR = 12,
    DETAILS_ROW_EMAIL = 13,
    DETAILS_ROW_EMAIL2 = 14,
    DETAILS_ROW_EMAIL3 = 15,
    DETAILS_ROW_MOREINFO = 27,
};

// Commands of the page's rows.
#define IDC_DETAILS_ROW 5000
#define IDC_DETAILS_MOREINFO 5001
#define IDM_DETAILS_TAKEN 32778  // taken by the main menu; ignored here

class CDlgContactDetails : public CQorSkinWnd {
public:
    // `nameOrder` 0 titles the page "First Middle Last", otherwise "Last, First Middle".
    explicit CDlgContactDetails(int nameOrder);
    ~CDlgContactDetails() override;

    // Lends the main window's back buffer and pop-up menu and loads the pictures that stay for
    // the program's life (each only once).
    void Init(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorPopupMenu* menu);
    // After a colour-scheme change: the scheme's selected-row frame and back arrow.
    void ReloadSchemeImages(HWND window, HINSTANCE module);
    // The 1-based index in the contacts folder of the contact the next run shows. 1.
    int SetItemIndex(int index);
    int ItemIndex() const { return m_itemIndex; }
    void SetNameOrder(int nameOrder) { m_nameOrder = nameOrder; }
    // 0 disables "Conversation history" for the next run (it is allowed again after each run).
    void SetConversationAllowed(int allowed) { m_conversation = allowed; }
    int ConversationAllowed() const { return m_conversation; }

    // Ends the run with `result` (1 Back, 2 after acting on a row), freeing what it showed.
    void Close(int result);
    // Reads the contact at the item index with its picture and makes the header picture and its
    // reflection: FillSummary's answer, 0 without a store connection or contact.
    int LoadContact();
    void BuildList();
    void DrawRow(CQorBitmap* target, int selected, const RECT& rect, UINT32 kind);
    // Calls, messages or mails the selected row's number or address.
    void ActOnRow();
    void ShowMenu();

    // The label and the shown value of a row kind; both empty for an unknown kind.
    const WCHAR* RowLabel(UINT32 kind) const;
    const WCHAR* RowValue(UINT32 kind) const;

    const ContactSummary& Contact() const { return m_contact; }
    CQorScrollList& List() { return m_list; }
    const RECT& PictureRect() const { return m_rcPicture; }
    const CQorBitmap& HeaderPicture() const { return m_headerPicture; }
    const CQorBitmap& Reflection() const { return m_reflection; }

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

private:
    static void DrawRowProc(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self);
    static void DeleteRowProc(void* userData);

    // The menu's commands.
    void EditContact();
    void SetPicture();
    void TakePicture();
    void Help();
    // Reads the shown contact again (it may have moved in the folder) and rebuilds the list.
    void Reload();
    // Tells the user of a failure on a message box over the page.
    void Notice(const WCHAR* text, const WCHAR* title);
    // Hides or shows this window and the one below.
    void ShowBoth(int show);
    bool MenuBusy() const;
    bool ValidOid() const;
    // After a screen the page opened over itself: a contact deleted meanwhile (by another
    // program) closes the page, as that screen closed; true then.
    bool CloseIfGone();

    CQorBitmap* m_lentBackBuffer;
    CQorPopupMenu* m_menu;
    CQorBitmap m_headerPicture;
    CQorFrameImage m_rowFrame;
    CQorFrameImage m_selectedFrame;
    CQorFrameImage m_maskFrame;
    CQorFrameImage m_overlayFrame;
    CQorBitmap m_backArrow;
    CQorBitmap m_reflection;
    CQorBitmap m_defaultPicture;
    CQorScrollList m_list;
    HFONT m_valueFont;
    RECT m_rcPicture;
    RECT m_rcLeftSoftKey;
    RECT m_rcRightSoftKey;
    int m_nameOrder;
    int m_conversation;
    ContactSummary m_contact;
    int m_itemIndex;
    bool m_rowFrameLoaded = false;
    bool m_selectedFrameLoaded = false;
    bool m_maskLoaded = false;
    bool m_overlayLoaded = false;
};
