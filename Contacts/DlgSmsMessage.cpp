/*
 * Shows one message as a single owner-drawn row as tall as its wrapped text. SetMessage has to
 * come before BuildList, which looks up the contact for the message's address and fills m_summary;
 * the header's number, the menu and the reply number then draw on that summary. The row is
 * measured when the list is built and again whenever the window is resized, since its height
 * depends on the list's width.
 */
#include "DlgSmsMessage.h"

#include <new>

#include "ContactsAccess.h"
#include "DetailPages.h"
#include "QorDraw.h"
#include "QorStrings.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);
// Shared by RowHeight and DrawRow: if they differed, the text could wrap to more lines than its
// row has room for. DT_NOPREFIX shows an ampersand as typed.
const UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX;

bool Empty(const WCHAR* text) { return !text || !text[0]; }

}  // namespace

CDlgSmsMessage::CDlgSmsMessage(int detailsAllowed, CDlgContactDetails* contactDetails)
    : m_detailsAllowed(detailsAllowed), m_contactDetails(contactDetails)
{
}

CDlgSmsMessage::~CDlgSmsMessage() = default;

void CDlgSmsMessage::SetMessage(const SmsRecord* record)
{
    m_message.CopyFrom(record);
    // A message already read causes no write to the store.
    if (!record || m_message.read) return;
    if (CSmsStore* store = CSmsStore::Instance()) store->MarkRead(&m_message);
}

int CDlgSmsMessage::TextWidth()
{
    const RECT& items = QorDetailsList().m_rcItems;
    const int width = items.right - items.left;
    return width > 0 ? width : GetSystemMetrics(SM_CXSCREEN);
}

int CDlgSmsMessage::RowHeight()
{
    // At least the two lines of an item's height that a short message gets; a longer one its
    // text, wrapped as DrawRow wraps it, and half a line below.
    const int unit = GetSystemMetrics(SM_CXICON) * 3 / 4;
    if (Empty(m_message.text)) return 2 * unit;
    HDC dc = GetDC(m_hwnd);
    if (!dc) return 2 * unit;
    HGDIOBJ old = SelectObject(dc, m_titleFont);
    // DT_CALCRECT draws nothing; it keeps this width and moves the bottom down to the wrapped
    // height.
    RECT r{0, 0, TextWidth(), 0};
    DrawTextW(dc, m_message.text, -1, &r, kTextFormat | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(m_hwnd, dc);
    // With 32-pixel icons unit is 24 and the minimum 48: text 100 high gets 100 + 12 = 112, text
    // 30 high would need 42 and gets 48.
    const int needed = int(r.bottom - r.top) + unit / 2;
    return needed > 2 * unit ? needed : 2 * unit;
}

void CDlgSmsMessage::BuildList()
{
    // Emptied also for a message without text, so that no row of the page below stays.
    CQorScrollList& list = CDetailPages::StartPageList(this, DrawRow, this, 0);
    // Only a null text leaves the list empty; an empty string still gets a row of the minimum
    // height.
    if (!m_message.text) return;

    // A message without a sender shows its text all the same, under the base's "Unknown".
    CDetailPages::FindContact(this, m_message.address);
    // Reads the contact that FindContact has just settled for the page, so the two calls must stay
    // in this order.
    CDetailPages::ReadPageContact(this, &m_summary);

    // The value 0 is never looked at by DrawRow, which takes the text from m_message.
    int* data = new (std::nothrow) int(0);
    if (!data) return;
    if (FAILED(list.AddCustomItem(data, IDC_DETAILS_LIST_CHOICE, 0, 0))) {
        delete data;
        return;
    }
    const int h = RowHeight();
    list.SetItemHeights(h, h);
    list.SetSelection(0, 1);
}

LRESULT CDlgSmsMessage::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The base goes first, so that the row is measured in the list's new width.
    const LRESULT result = CQorDetailsWnd::OnSize(hwnd, wParam, lParam);
    CQorScrollList& list = QorDetailsList();
    // The list is shared between pages, so its row is resized only while this page is the one
    // drawing it.
    if (list.GetCount() == 1 && list.m_drawUserData == this) {
        const int h = RowHeight();
        list.SetItemHeights(h, h);
        // The total belonged to the old row height.
        list.m_totalHeight = -1;
    }
    return result;
}

void CDlgSmsMessage::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem*, int, void* page)
{
    auto* self = static_cast<CDlgSmsMessage*>(page);
    if (!self || Empty(self->m_message.text)) return;
    RECT r = rect;
    QorDrawText(buffer->GetDC(), self->m_message.text, &r, kTextFormat, self->m_titleFont, kWhite, TRANSPARENT);
}

void CDlgSmsMessage::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&) { DrawTitleText(buffer, u"SMS Message"); }

// A message received at 9:05 on 3 July 2024 gives "Received: 9:05 - 07/03/24": month before day,
// hour unpadded. If the time cannot be converted the text stays empty, which DrawSubtitle takes as
// nothing to draw.
void CDlgSmsMessage::TimeText(WCHAR* out, int chars) const
{
    if (!out || chars < 1) return;
    out[0] = 0;
    FILETIME local{};
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&m_message.time, &local) || !FileTimeToSystemTime(&local, &t)) return;
    // Two digits of the year whatever the century.
    swprintf(out, size_t(chars), u"%s%d:%02d - %02d/%02d/%02d", m_message.incoming ? u"Received: " : u"Sent: ",
             int(t.wHour), int(t.wMinute), int(t.wMonth), int(t.wDay), int(t.wYear % 100));
}

void CDlgSmsMessage::DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom)
{
    const int middle = top + (bottom - top) / 2;
    HDC dc = buffer->GetDC();
    // Only the contact's mobile number appears here; the message's own address is not used in its
    // place.
    if (!Empty(m_summary.pMobileTelephone)) {
        RECT r{left, top, right, middle};
        QorDrawShadowText(dc, m_summary.pMobileTelephone, &r, DT_VCENTER | DT_NOPREFIX, m_titleFont, kWhite, kBlack,
                          TRANSPARENT);
    }
    WCHAR text[64];
    TimeText(text, 64);
    if (!text[0]) return;
    RECT r{left, middle, right, bottom};
    QorDrawShadowText(dc, text, &r, DT_VCENTER, m_secondFont, kWhite, kBlack, TRANSPARENT);
}

// The pointer refers to the page's own summary or message, so it must not be kept after either is
// replaced.
const WCHAR* CDlgSmsMessage::ReplyNumber() const
{
    if (!Empty(m_summary.pMobileTelephone)) return m_summary.pMobileTelephone;
    return Empty(m_message.address) ? nullptr : m_message.address;
}

void CDlgSmsMessage::OnRightAction()
{
    // Without a number to write or call to (a message without a sender), both are disabled.
    const int canAnswer = IsDialableNumber(ReplyNumber()) ? 1 : 0;
    if (CDetailPages* pages = GetDetailPages())
        pages->ShowMessagePageMenu(this, canAnswer, canAnswer, m_detailsAllowed, m_contactDetails);
}

void CDlgSmsMessage::OnItemAction2(int, QorListItem* item)
{
    const WCHAR* number = ReplyNumber();
    CDetailPages* pages = GetDetailPages();
    // The item's userValue tells which command was chosen; the same number is passed for both
    // number arguments.
    if (item && number && pages)
        pages->RunMessagePageAction(this, item->userValue, number, number, m_detailsAllowed, m_contactDetails);
}
