// The Options screen of Contacts: the options as rows under four headings, a value pop-up per
// row, a preview of a colour-scheme choice in the screen's own list and menu, and the two shell
// switches. Ok hands the edited block and scheme back to the main window.
#pragma once

#include <windows.h>

#include "ContactOptions.h"
#include "QorPopupMenu.h"
#include "QorScrollList.h"
#include "QorSkinWnd.h"
#include "ShellRegistration.h"

// Row ids: they select a row's label, value and choices.
enum ContactOptionRow {
    OPTION_SORT_ORDER = 1,
    OPTION_SMS_HISTORY = 2,
    OPTION_CALL_HISTORY = 3,
    OPTION_COLOR_SCHEME = 4,
    OPTION_PICTURE_SIZE = 5,
    OPTION_HISTORY_RANGE = 6,
    OPTION_REPLACE_CONTACTS = 7,
    OPTION_TODAY_SOFTKEY = 8,
    OPTION_ALWAYS_SHOW_NAME = 9,
    OPTION_DETAIL_MODE = 10,
};

#define IDC_OPTION_ROW 5000
#define IDC_OPTION_VALUE 5001

struct ContactOptionChoice {
    DWORD value;
    const WCHAR* text;
};

class CDlgContactOptions : public CQorSkinWnd {
public:
    CDlgContactOptions();
    ~CDlgContactOptions() override;

    void SetOptions(const ContactOptions& options, int scheme);
    const ContactOptions& Options() const { return m_options; }
    int Scheme() const { return m_scheme; }

    // The row's label, its value's text ("" when the value is none of its choices) and choices.
    static const WCHAR* RowLabel(int row);
    const WCHAR* ValueText(int row) const;
    static const ContactOptionChoice* RowChoices(int row, int* count);
    DWORD RowValue(int row) const;
    void SetRowValue(int row, DWORD value);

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

    void BuildList();
    void ShowValuePopup();
    void ApplyValue();

    CQorScrollList& List() { return m_list; }
    CQorPopupMenu& ValueMenu() { return m_menu; }
    // The row id of the list's selected row, 0 for none.
    int SelectedRow() const;

private:
    static void DrawRowProc(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self);
    void DrawRow(CQorBitmap* buffer, const RECT& rect, int row, int selected);
    // The list and the value menu in the colours and pictures of the current scheme.
    void SkinLists();

    CQorScrollList m_list;
    CQorPopupMenu m_menu;
    CShellRegistration m_shell;
    ContactOptions m_options;
    int m_scheme = 0;
    HFONT m_valueFont;
    int m_firstPaint = 0;
    int m_replaceContacts = 0;
    int m_todaySoftKey = 0;
};
