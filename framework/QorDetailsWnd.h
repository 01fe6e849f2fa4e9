// The base of the list-with-header screens: a header with the contact's picture, a name line and
// a second line drawn by the derived screen, over the program's one shared details list, whose
// rows the derived screen builds. "Back" closes the screen; "Menu" calls the derived action.
// List choices arrive as command 5001, pop-up menu choices as command 5002.
#pragma once

#include <windows.h>

#include "QorBitmap.h"
#include "QorDetailsContacts.h"
#include "QorFrameImage.h"
#include "QorScrollList.h"
#include "QorSkinWnd.h"

class CQorPopupMenu;

#define IDC_DETAILS_LIST_CHOICE 5001
#define IDC_DETAILS_MENU_CHOICE 5002

// The program's ids of the details screens' shared pictures (low / high resolution). A back
// arrow id of -1 means the program has none; `backArrowScheme` 1 maps it through the program's
// scheme image table.
struct QorDetailsImageIds {
    UINT header, headerHi;    // nine-piece header background
    UINT mask, maskHi;        // nine-piece picture mask (green channel = alpha)
    UINT border, borderHi;    // nine-piece picture border
    UINT picture, pictureHi;  // default picture
    int backArrow;
    int backArrowScheme;
};

inline constexpr QorDetailsImageIds QorDetailsImagesDialcore = {136, 137, 149, 150, 147, 148, 145, 146, -1, 0};
inline constexpr QorDetailsImageIds QorDetailsImagesContacts = {275, 276, 142, 308, 143, 144, 158, 159, 155, 1};

// Names the program's picture ids; not copied. Until a program names its own, none loads.
void QorSetDetailsImages(const QorDetailsImageIds* ids);
// The one list every details screen of the program fills (made on first use).
CQorScrollList& QorDetailsList();
// Releases the shared list, pictures and the menu pointer: at program exit, and in tests
// between devices.
void QorDetailsReleaseShared();

class CQorDetailsWnd : public CQorSkinWnd {
public:
    CQorDetailsWnd();
    ~CQorDetailsWnd() override;

    // Remembers the pop-up menu and loads each shared picture not loaded yet.
    static void LoadSharedImages(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorPopupMenu* menu);
    static CQorPopupMenu* SharedMenu();
    // Loads the back arrow again, from the colour scheme now chosen.
    static void LoadBackArrow(HWND window, HINSTANCE module);

    // The contact at m_contactIndex and its header picture, read afresh through the program's
    // contacts; no contact and an empty picture without one.
    void LoadContactPicture();
    // Takes a copy of the name line's text (null: the contact's name).
    void SetNameText(const WCHAR* text);
    void SetContactIndex(int index) { m_contactIndex = index; }
    int ContactIndex() const { return m_contactIndex; }
    const RECT& PictureRect() const { return m_rcPicture; }
    const RECT& HeaderRect() const { return m_rcHeader; }
    const CQorBitmap& HeaderPicture() const { return m_headerPicture; }
    // The shown contact's object id; 0 without contact.
    LONG ContactOid() const { return m_contactOid; }

    // The six operations of the details screens.
    virtual void CloseScreen(int result);
    virtual void BuildList();
    virtual void OnItemAction2(int index, QorListItem* item);
    virtual void OnItemAction1(int index, QorListItem* item);
    virtual void OnRightAction();
    virtual void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom);

    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;

    // Shows the screen's contact on the platform's contact card, with this screen and its
    // parent hidden meanwhile.
    virtual void OpenContactCard();

protected:
    // Draws "Back" (and the back arrow) into the left half of the soft-key bar when dirty.
    void DrawBackLabel(CQorBitmap* buffer, const RECT& client, const RECT& dirty);

    CQorBitmap m_headerPicture;
    HFONT m_secondFont;  // for the derived screens' second line
    WCHAR* m_nameText;
    RECT m_rcPicture;
    RECT m_rcHeader;
    LONG m_contactOid;                            // 0 without contact
    WCHAR m_contactName[QOR_DETAILS_NAME_CHARS];  // empty when the contact has no name
    int m_contactIndex;                           // 1-based in the contacts folder, -1 without contact
};
