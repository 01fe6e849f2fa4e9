// The More Info page of a contact: category, birthday, home address, department, business
// address, website and notes, each a row with its label, under a header with the contact's
// picture, name, company and job title. Choosing a row copies its value to the clipboard.
#pragma once

#include <windows.h>

#include "QorDetailsWnd.h"

// Copies the text (an empty one for null) to the clipboard as CF_UNICODETEXT: 1 when it is
// there, 0 when the clipboard could not be opened or did not take it.
int CopyTextToClipboard(const WCHAR* text, HWND window);

class CDlgMoreInfo : public CQorDetailsWnd {
public:
    CDlgMoreInfo();
    ~CDlgMoreInfo() override;

    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    // "Back" only: the page has no menu.
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void BuildList() override;
    // Copies the chosen row's value and says whether it worked.
    void OnItemAction1(int index, QorListItem* item) override;
    void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom) override;

    // The value shown for a property index of the rows (null when the contact has none), and
    // the row label and the label of the clipboard message (null outside the rows).
    const WCHAR* Value(int property) const;
    static const WCHAR* RowLabel(int property);
    static const WCHAR* CopyLabel(int property);
    // The property index of each row, top to bottom.
    int RowProperty(int row) const;

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* page);
    void FreeStrings();
    // Where the value of a row's property is kept; null outside the rows.
    WCHAR** Slot(int property);
    // Adds the row of `property` with `lines` text lines and a separator below it.
    void AddRow(int property, int lines);
    // The lines a value wraps to (at least 1), in the width the page gives values.
    int MeasureLines(const WCHAR* value);

    WCHAR* m_jobTitle;
    WCHAR* m_birthday;
    WCHAR* m_department;
    WCHAR* m_category;
    WCHAR* m_website;
    WCHAR* m_homeAddress;
    WCHAR* m_businessAddress;
    WCHAR* m_notes;
    WCHAR* m_company;
};
