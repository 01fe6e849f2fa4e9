// The Call Details page of one call of the history: its type, number type, duration, status and
// roaming under a header with the caller's picture, name, number and start time. Its menu adds
// the number to the contacts, calls it back or opens the caller's contact page.
#pragma once

#include <windows.h>

#include "QorDetailsWnd.h"

class CCallEntry;
class CDlgContactDetails;

// Actions of the page's menu items (their user values).
#define PAGE_ACTION_CALL 6000
#define PAGE_ACTION_CONTACT 6001
#define PAGE_ACTION_ADD_CONTACT 6004

class CDlgCallDetails : public CQorDetailsWnd {
public:
    CDlgCallDetails(int detailsAllowed, CDlgContactDetails* contactDetails);
    ~CDlgCallDetails() override;

    // Copies the call (none: a cleared page).
    void SetEntry(const CCallEntry* entry);

    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void BuildList() override;
    void OnItemAction2(int index, QorListItem* item) override;
    void OnRightAction() override;
    void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom) override;

    // The label and value of a row id (0 type, 1 number type, 2 duration, 3 status, 4 roaming);
    // false for a row the page does not list.
    bool RowTexts(int row, const WCHAR** label, WCHAR* value, int valueChars) const;
    // Seconds from the start to the end of the call; 0 when it ended before it started.
    DWORD Duration() const { return m_duration; }

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* page);
    void FreeStrings();
    // The caller's 1-based index in the contacts folder, -1 for none: the contact the call log
    // holds for the call, else the one of its number, else the one of its name.
    int FindCaller() const;

    DWORD m_duration;
    int m_detailsAllowed;
    CDlgContactDetails* m_contactDetails;
    WCHAR* m_name;
    WCHAR* m_number;
    WCHAR* m_numberType;
    FILETIME m_start;
    FILETIME m_end;
    int m_roaming, m_missed, m_connected, m_ended, m_incoming, m_canAdd;
};
