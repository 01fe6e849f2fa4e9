// The SMS Message page: one text message in full under a header with the correspondent's
// picture and name, the contact's mobile number and when the message was received or sent.
// Opening it marks a received message read. Its menu replies, calls or opens the contact's page.
#pragma once

#include <windows.h>

#include "ContactSummary.h"
#include "QorDetailsWnd.h"
#include "SmsStore.h"

class CDlgContactDetails;

class CDlgSmsMessage : public CQorDetailsWnd {
public:
    CDlgSmsMessage(int detailsAllowed, CDlgContactDetails* contactDetails);
    ~CDlgSmsMessage() override;

    // The page's own copy of the message; an unread received message is marked read in the store.
    void SetMessage(const SmsRecord* record);
    const SmsRecord& Message() const { return m_message; }

    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void BuildList() override;
    void OnItemAction2(int index, QorListItem* item) override;
    void OnRightAction() override;
    void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom) override;
    // The text's row measured again in the list's final width.
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // The header's second line: "Received: " or "Sent: " and the local delivery time.
    void TimeText(WCHAR* out, int chars) const;
    // The number Call and SMS Reply use: the contact's mobile number, else the message's address;
    // null when there is neither.
    const WCHAR* ReplyNumber() const;
    // The height the text's row needs in the list's width.
    int RowHeight();

private:
    static void DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* page);
    // The width the text is drawn in: the list's rows, or the screen before the list is placed.
    static int TextWidth();

    SmsRecord m_message;
    int m_detailsAllowed;
    CDlgContactDetails* m_contactDetails;
    ContactSummary m_summary;  // the page's contact: its mobile number
};
