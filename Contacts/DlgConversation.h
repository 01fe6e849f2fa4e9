// The Conversation History page: every call and text message of the history exchanged with one
// contact or number, newest first, under a header with the contact's picture, name and company.
// A message row opens the SMS Message page, a call row the Call Details page; the menu replies
// by SMS, calls the number or opens the contact's page.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "ContactSummary.h"
#include "QorDetailsWnd.h"

class CDlgContactDetails;
class CHistoryEntry;
struct ContactOptions;

class CDlgConversation : public CQorDetailsWnd {
public:
    // `contactDetails` null: the page cannot open the contact's page (it was opened from there).
    CDlgConversation(int detailsAllowed, CDlgContactDetails* contactDetails);
    ~CDlgConversation() override;

    // The exchanges with the entry's caller or correspondent (the history's command).
    void SetFromEntry(const CHistoryEntry* entry, ContactOptions* options);
    // The exchanges with a contact of the store (the contact page's command).
    void SetFromContact(const ContactSummary* summary, ContactOptions* options);

    // 5000 a message row chosen, 5001 a call row; other commands go to the base.
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void BuildList() override;
    void OnItemAction2(int index, QorListItem* item) override;
    void OnRightAction() override;
    void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom) override;

    const WCHAR* Name() const { return m_name; }
    const WCHAR* Number() const { return m_number; }
    // The entry of a row of the page's list, null for none.
    static CHistoryEntry* EntryAt(int index);
    // Whether a history entry belongs on the page: its name or number is the page's title, or its
    // number reaches the page's contact.
    bool Belongs(const CHistoryEntry& entry);

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* page);
    CHistoryEntry* SelectedEntry() const;
    void OpenSms();
    void OpenCall();

    int m_detailsAllowed;
    CDlgContactDetails* m_contactDetails;
    WCHAR* m_name;
    WCHAR* m_number;
    ContactOptions* m_options;
    int m_selected;  // the row to select when the list is built again; -1 for the first
    int m_offset;    // and the list's scroll offset then
    ContactSummary m_summary;
    int m_noName;  // the contact had no name to match: the page lists nothing
    // Numbers of the history looked up while the list is built, and whether each is the contact's.
    std::vector<std::pair<std::u16string, bool>> m_numberOwners;
};
