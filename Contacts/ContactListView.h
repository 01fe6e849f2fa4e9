// The Contacts tab: every contact of the store in one finger-scrolled list, sorted by the chosen
// name order under letter or company headings, with an A-Z index bar and its letter bubble,
// type-ahead shown in big letters, the selected contact's picture faded in, New, Edit and
// Delete, and the changes other programs make to the store followed as they are reported.
#pragma once

#include "ContactSummary.h"
#include "PictureLoader.h"
#include "QorImageFont.h"
#include "QorScrollList.h"
#include "TabView.h"
#include "TypeAheadText.h"

class CDlgContactDetails;
class CPoomContacts;

// Timer of the main window that clears the typed text.
#define IDT_TYPEAHEAD 1224
#define TYPEAHEAD_MS 1000
// Timer of the main window, once, soon after the list's first paint: the bubble and the big
// letters are loaded then, while nothing else is waiting.
#define IDT_LIST_IMAGES 1225
#define LIST_IMAGES_MS 10
// Command of the contact rows (the list opens the contact itself).
#define IDC_CONTACT_ITEM 5000
// Characters, with the terminator, of display names and sort keys.
#define CONTACT_KEY_CHARS 256

class CContactListView : public CTabView, public CQorScrollList {
public:
    CContactListView();
    ~CContactListView() override;

    int Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
               CQorSkinPainter* painter, ContactOptions* options, CDlgContactDetails* details);

    // View operations.
    int SetRect(int left, int top, int right, int bottom) override;
    int OnDraw(HDC dc, const RECT& view, const RECT& clip) override;
    LRESULT OnLButtonDown(int x, int y) override;
    LRESULT OnLButtonUp(int x, int y) override;
    LRESULT OnMouseMove(int x, int y) override;
    LRESULT OnTimer(UINT_PTR id, LPARAM lParam) override;
    LRESULT OnChar(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(HWND window, UINT key, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND window, UINT key, LPARAM lParam) override;
    LRESULT OnActivate(HWND window, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(UINT id, LPARAM lParam) override;
    int BuildMenu() override;
    LRESULT OnPoomNotify(UINT message, WPARAM wParam, LPARAM lParam) override;
    int HasFocus() override;
    void OnHide() override;

    // List operations.
    bool ChooseItem(int index) override;
    void DrawSelection(CQorBitmap* buffer, const RECT& rect) override;

    // Opens the contact at the list index on the contact details screen; 0 without one.
    int OpenContact(int index);
    // Everything read again (after a change of the name order or the detail mode).
    void Reload();
    // After a colour-scheme change: the list's colours and pictures again.
    void ApplySkin();

    // Store changes, by object id.
    HRESULT AddContact(LONG oid);
    HRESULT RemoveContact(LONG oid);
    HRESULT UpdateContact(LONG oid);

    // Letter jumps and type-ahead.
    void JumpToLetter(WCHAR letter);
    void FindTypedPrefix(const WCHAR* text);
    void ShowLetterBubble(int x, int y);

    // The contact of the oid and its list index (-1 and null when absent).
    ContactSummary* FindByOid(LONG oid, int* index);
    int HasHeading(const WCHAR* text);
    // The first non-empty of home, mobile and business telephone and e-mail address, or "".
    const WCHAR* SecondLine(const ContactSummary* summary);
    // The contact at a list index, or null for headings and indexes outside the list.
    ContactSummary* ContactAt(int index) const;
    // The key the contact sorts by in this pass (0 to 2) of the name order.
    void FormatSortKey(WCHAR* buffer, const ContactSummary* summary, int pass);
    // The name a row shows.
    void FormatDisplayName(WCHAR* buffer, const ContactSummary* summary);

    const WCHAR* TypedText() const { return m_typeAhead.Text(); }
    bool TypedTextShown() const { return m_typedShown != 0; }
    const RECT& IndexBarRect() const { return m_rcIndexBar; }
    const RECT& LettersRect() const { return m_rcLetters; }
    int LetterHeight() const { return m_letterHeight; }
    int PictureSize() const { return m_pictureSize; }
    // How many pictures have been faded in (each shown whole afterwards).
    int PicturesShown() const { return m_picturesShown; }
    // Whether the letter bubble and the big letters are loaded.
    bool ImagesLoaded() const { return !m_bubble.IsEmpty() && m_letterFont.IsLoaded(); }
    CPictureLoader& Loader() { return m_loader; }

private:
    static void DrawRowProc(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self);
    static void DeleteSummary(void* summary);
    static int CompareContacts(const void* a, const void* b);

    void LoadContacts();
    void AddGroupHeading(const ContactSummary* summary);
    // The heading the contact goes under in the name order, "" without one.
    void GroupHeadingText(const ContactSummary* summary, WCHAR* text);
    // Sorts, drops headings without contacts and sets the item heights.
    void SortItems();
    void RemoveOrphanHeadings();
    void SetHeights();
    void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected);
    void DrawIndexBar();
    void LoadImagesOnce();
    // Selects the item and scrolls it to the top at once.
    void SelectAtTop(int index);
    // The selected contact's oid, 0 without one.
    LONG SelectedOid() const;
    void Repaint();
    WCHAR LetterAt(int y) const;

    CDlgContactDetails* m_details;
    CPoomContacts* m_store;
    CQorBitmap m_indexBar;
    CQorBitmap m_bubble;
    HFONT m_nameFont;
    HFONT m_boldFont;
    HFONT m_plainFont;
    CQorImageFont m_letterFont;
    CPictureLoader m_loader;
    CTypeAheadText m_typeAhead;
    int m_rowHeight;
    int m_pictureSize;
    RECT m_rcIndexBar;
    RECT m_rcLetters;
    int m_letterHeight;
    int m_indexDrag;
    int m_pictureReady;
    int m_typedShown;
    POINT m_penDown;
    int m_bubbleTop;
    bool m_bubbleShown;
    int m_picturesShown;
    bool m_imagesTimer;
};
