// The base of every Dialrules screen but the message box and the contact picker: picks up the
// colour scheme, runs modally with the program's back buffer and painter, and hands pens, keys
// and timers to the shared main list (the pen is swallowed while the shared pop-up menu is open
// or has just closed). It also holds the drawing and layout pieces the screens share.
#pragma once

#include <windows.h>

#include "QorImageButton.h"
#include "QorScrollList.h"
#include "QorSkinWnd.h"

// Commands of the shared main list's rows and of a value chooser's choices.
#define IDC_SETTINGS_ROW 5000
#define IDC_SETTINGS_CHOICE 5001

// Menu commands of the settings screens.
#define IDM_BACK 32780
#define IDM_MENU 32782
#define IDM_ADD 32783
#define IDM_REMOVE 32784
#define IDM_EDIT 32786
#define IDM_ADDNEW 32787
#define IDM_ADDCONTACT 32788

// Shown by a list screen in place of its rows when its record file is there but cannot be read.
#define SETTINGS_LIST_UNREADABLE u"The list could not be read"

// Contacts' settings key, whose "ColorScheme" every screen follows.
#define DIALRULES_SCHEME_KEY TEXT("SOFTWARE\\Quillmark\\Dorvane\\Contacts")

class CDlgSettingsBase : public CQorSkinWnd {
public:
    CDlgSettingsBase();
    ~CDlgSettingsBase() override;

    // Lends the shared back buffer and painter and runs the screen on the program's template:
    // 1 or 2 as the screen closed itself, other values when the run failed.
    INT_PTR RunModal(HWND parent, HINSTANCE module, int animate);
    INT_PTR ShowModal(HWND parent, HINSTANCE module, int animate) override;

    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override;
    LRESULT OnMouseMove(HWND hwnd, const Position* pos) override;
    // 1 when the pop-up guard or the list took the pen; 0 otherwise, after a tap in the
    // soft-key bar has run its soft key.
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;

    // A row's frame: the selected or the normal settings-row frame stretched to the row.
    static void DrawRowBackground(CQorBitmap* buffer, int selected, const RECT& row);
    // The value arrow at the row's right edge (icon strip cell 2 selected, 3 otherwise); answers
    // the cell's width.
    static int DrawValueArrow(CQorBitmap* buffer, int selected, const RECT& row);
    // The font of the shared pieces' texts.
    HFONT TitleFont() const { return m_titleFont; }

protected:
    // The shared list alone. Both answer true: the paint goes on.
    bool DrawListContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty);
    // The shared list when it has items, else `empty` below the content's top; while the list
    // could not be read, SETTINGS_LIST_UNREADABLE in its place.
    bool DrawListOrEmpty(CQorBitmap* buffer, const RECT& client, const RECT& dirty, const WCHAR* empty);
    // True, with a beep and a repaint, while the screen's list could not be read: no change is
    // taken then.
    bool RefuseWhileUnreadable();
    // "Back" and the back arrow in the left half of the soft-key bar.
    void DrawBackSoftKey(CQorBitmap* buffer, const RECT& dirty);
    // "Ok" and "Cancel"; with `hideOkWithMenu` "Ok" is left out while the pop-up menu is open.
    void DrawOkCancel(CQorBitmap* buffer, const RECT& dirty, BOOL hideOkWithMenu);
    // The content-sized list: at full screen the shared list gets the content rectangle and the
    // answer is 1; otherwise 0 and the list keeps its place.
    LRESULT SizeListToContent(HWND hwnd, WPARAM wParam, LPARAM lParam);
    // The Enter command: Return to the shared list, which chooses its selected row.
    LRESULT EnterCommand();
    // Creates a button with the standard faces, posting `id` to this screen.
    HRESULT CreateStandardButton(CQorImageButton* button, const RECT& rect, const WCHAR* label, UINT id);
    // Opens the value chooser: `heading`, then one choice per label (flag on `current`) with
    // the values as user values, in a list of `style` (by default with scroll arrows).
    void ShowValueChooser(const WCHAR* heading, const WCHAR* const* labels, const UINT32* values, int count,
                          UINT32 current, UINT style = QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION | QOR_LIST_ARROWS);
    // The chosen value of the open or just closed value chooser; false without one.
    bool ChosenValue(UINT32* value);
    // Whether the full-screen client area is laid out.
    bool IsFullScreen(HWND hwnd) const;
    // Three buttons side by side in the bottom SM_CYICON of the content, posting `firstId` and
    // the two ids after it, and the shared list above them. False (nothing laid out) unless the
    // screen is full screen.
    bool LayoutButtonRow(HWND hwnd, CQorImageButton* (&buttons)[3], const WCHAR* const (&labels)[3], UINT firstId);
    // Hands the pen to the buttons in turn until one takes it.
    static void PenToButtons(CQorImageButton* const* buttons, int count, const Position* pos, bool down);
    static void DrawButtons(CQorImageButton* const* buttons, int count, HFONT font, CQorBitmap* buffer);

    // Set by a list screen's fill: its record file is there but could not be read.
    bool m_listUnreadable = false;
};

// wcscmp order of the rows' texts; an empty text sorts first.
int CompareRowTexts(const void* a, const void* b);
// Rows that carry a record's index in their user value: after the record at `removed` left its
// list, the rows of the records after it name them again.
void RenumberRowsAfterRemoval(CQorScrollList& list, UINT32 removed);

// Owner-drawn rows of the screens carry a heap integer as user data.
HRESULT AddValueRow(CQorScrollList& list, int value, UINT command);
int RowValue(const QorListItem* item, int fallback);
void DeleteValueRowData(void* data);
