/*
 * Shows one logged call as a list of labelled rows under its number and time. SetEntry copies the
 * call and must come before BuildList, which finds the contact, works out the duration and adds a
 * row for each text there is. A row holds only its number; DrawRow passes that to RowTexts again
 * to get the words. The menu is filled in OnRightAction, and OnItemAction2 carries out the chosen
 * item by its user value.
 */
#include "DlgCallDetails.h"

#include <strsafe.h>

#include <new>

#include "CallLog.h"
#include "CallText.h"
#include "ContactsAccess.h"
#include "DetailPages.h"
#include "DlgContactDetails.h"
#include "HistoryEntry.h"
#include "PhoneCall.h"
#include "PoomContacts.h"
#include "QorDraw.h"
#include "QorPopupMenu.h"
#include "QorStrings.h"
#include "QorUtils.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);
const UINT kRowCommand = 5000;  // rows act on nothing
const int kRowCount = 5;
// Indexed by row, so the order has to match the cases in RowTexts.
const WCHAR* const kLabels[kRowCount] = {u"Type:", u"Phone:", u"Duration:", u"Call status:", u"In-call roaming:"};

bool Empty(const WCHAR* text) { return !text || !text[0]; }

// Seconds of a UTC time counted in local time, as the page shows it.
LONGLONG LocalSeconds(const FILETIME& utc)
{
    FILETIME local{};
    SYSTEMTIME st{};
    INT64 seconds = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st) ||
        FAILED(SystemTimeToSeconds(st, &seconds)))
        return 0;
    return seconds;
}

}  // namespace

CDlgCallDetails::CDlgCallDetails(int detailsAllowed, CDlgContactDetails* contactDetails)
    : m_duration(0), m_detailsAllowed(detailsAllowed), m_contactDetails(contactDetails), m_name(nullptr),
      m_number(nullptr), m_numberType(nullptr), m_start{0, 0}, m_end{0, 0}, m_roaming(0), m_missed(0), m_connected(0),
      m_ended(0), m_incoming(0), m_canAdd(0)
{
}

// Frees only the copied strings; the contact details screen is borrowed from the caller.
CDlgCallDetails::~CDlgCallDetails() { FreeStrings(); }

void CDlgCallDetails::FreeStrings()
{
    if (CQorStrings* strings = CQorStrings::Instance()) {
        strings->Free(&m_name);
        strings->Free(&m_number);
        strings->Free(&m_numberType);
    }
}

void CDlgCallDetails::SetEntry(const CCallEntry* entry)
{
    // Freeing first lets the page take another entry without leaking the old texts.
    FreeStrings();
    m_roaming = m_missed = m_connected = m_ended = m_incoming = m_canAdd = 0;
    CQorStrings* strings = CQorStrings::Instance();
    if (!entry || !strings) return;
    // The page keeps its own copies, so the entry's strings need not outlive this call.
    if (entry->m_name) m_name = strings->Duplicate(entry->m_name);
    if (entry->m_number) m_number = strings->Duplicate(entry->m_number);
    if (entry->m_numberType) m_numberType = strings->Duplicate(entry->m_numberType);
    m_roaming = entry->m_roaming;
    m_missed = entry->m_missed;
    m_connected = entry->m_connected;
    m_ended = entry->m_ended;
    m_incoming = entry->m_incoming;
    m_canAdd = entry->m_canAdd;
    m_start = entry->m_start;
    m_end = entry->m_end;
}

bool CDlgCallDetails::RowTexts(int row, const WCHAR** label, WCHAR* value, int valueChars) const
{
    if (row < 0 || row >= kRowCount || !label || !value || valueChars < 1) return false;
    *label = kLabels[row];
    const WCHAR* text = u"";
    switch (row) {
    // Missed is tested first, so a call marked both missed and incoming reads "Missed call".
    case 0: text = m_missed ? u"Missed call" : m_incoming ? u"Incoming call" : u"Outgoing call"; break;
    case 1:
        // Without a number type the row is left out altogether, and the list has four rows instead
        // of five.
        if (Empty(m_numberType)) return false;
        text = CallNumberTypeName(m_numberType);
        break;
    // Written straight into the caller's buffer, past the copy below. The duration is the one
    // BuildList worked out last.
    case 2: FormatCallDuration(m_duration, value, valueChars); return true;
    case 3:
        // Connected and ended gives "Completed", connected but not ended "Call dropped", and not
        // connected "Busy/No answer". A missed call is "None" whatever the other flags say.
        text = m_missed ? u"None" : m_connected ? (m_ended ? u"Completed" : u"Call dropped") : u"Busy/No answer";
        break;
    default: text = m_roaming ? u"Yes" : u"No"; break;
    }
    // A text that is too long is cut and still terminated: with room for two characters, "Yes"
    // becomes "Y".
    StringCchCopyW(value, size_t(valueChars), text);
    return true;
}

int CDlgCallDetails::FindCaller() const
{
    CPoomContacts* store = CPoomContacts::Instance();
    if (!store) return -1;
    // The contact the call was matched to when it was logged, even when its name has changed
    // since or is shown otherwise than the log wrote it.
    const LONG oid = GetCallLogContact(m_start);
    // Oids 0, -1 and 1 count as no contact. Each search below runs only while the index is under
    // 1, so the logged contact outranks the number, and the number the name.
    int index = oid != 0 && oid != -1 && oid != 1 ? store->IndexOfOid(oid) : -1;
    if (index < 1 && IsDialableNumber(m_number)) index = store->FindContactByName(m_number);
    if (index < 1 && !Empty(m_name)) index = store->FindContactByName(m_name);
    return index;
}

void CDlgCallDetails::BuildList()
{
    CQorScrollList& list = CDetailPages::StartPageList(this, DrawRow, this, 0);
    // The search is skipped once the page has a contact, as when the list is built again after
    // Back.
    if (m_contactIndex == -1) CDetailPages::TakeContact(this, FindCaller());
    // A call that ended before it began (a damaged log) counts as none.
    const LONGLONG seconds = LocalSeconds(m_end) - LocalSeconds(m_start);
    // From 10:00:00 to 10:02:05 this gives 125; an end five seconds before the start gives 0
    // instead of wrapping round in the unsigned type.
    m_duration = seconds > 0 ? DWORD(seconds) : 0;

    for (int row = 0; row < kRowCount; ++row) {
        const WCHAR* label = nullptr;
        WCHAR value[2];
        // Asked only to learn whether the row exists; the text is thrown away, so two characters
        // are enough.
        if (!RowTexts(row, &label, value, 2)) continue;
        int* data = new (std::nothrow) int(row);
        if (!data) continue;
        if (FAILED(list.AddCustomItem(data, kRowCommand, 0, 0))) {
            // A row the list refused is still owned here; an accepted one is freed by the list's
            // delete callback.
            delete data;
            continue;
        }
        list.AddSeparator();
    }
    // Multiplying first matters in whole numbers: a 32-pixel icon gives 160 / 7 = 22, while 5 / 7
    // alone would be 0.
    const int h = GetSystemMetrics(SM_CXICON) * 5 / 7;
    list.SetItemHeights(h, h);
    list.SetSelection(0, 1);
}

void CDlgCallDetails::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int, void* page)
{
    auto* self = static_cast<CDlgCallDetails*>(page);
    if (!self || !item || !item->userData) return;
    const WCHAR* label = nullptr;
    WCHAR value[64];
    // Uses the same function as BuildList, so a row that was added finds its text again when
    // drawn.
    if (!self->RowTexts(*static_cast<int*>(item->userData), &label, value, 64)) return;
    const int inset = GetSystemMetrics(SM_CXSMICON) / 8;
    RECT r{rect.left + inset, rect.top, rect.right - inset, rect.bottom};
    HDC dc = buffer->GetDC();
    QorDrawShadowText(dc, label, &r, DT_VCENTER, self->m_titleFont, kWhite, kBlack, TRANSPARENT);
    // Label and value share one rectangle, the label at its left edge and the value at its right.
    QorDrawShadowText(dc, value, &r, DT_RIGHT | DT_VCENTER, self->m_titleFont, kWhite, kBlack, TRANSPARENT);
}

void CDlgCallDetails::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    RECT r = m_rcTitle;
    r.left += GetSystemMetrics(SM_CXSMICON) / 4;
    QorDrawText(buffer->GetDC(), u"Call Details", &r, DT_VCENTER, m_titleFont, RGB(0x33, 0x33, 0x33), TRANSPARENT);
}

void CDlgCallDetails::DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom)
{
    // The number takes the upper half and the start time the lower: from 10 to 50 they meet at 30.
    // Without a number the upper half stays blank.
    const int middle = top + (bottom - top) / 2;
    HDC dc = buffer->GetDC();
    if (!Empty(m_number)) {
        RECT r{left, top, right, middle};
        QorDrawShadowText(dc, m_number, &r, DT_VCENTER | DT_NOPREFIX, m_titleFont, kWhite, kBlack, TRANSPARENT);
    }
    FILETIME local{};
    SYSTEMTIME st{};
    // A time that can't be converted drops only this line; the number is already drawn.
    if (!FileTimeToLocalFileTime(&m_start, &local) || !FileTimeToSystemTime(&local, &st)) return;
    WCHAR text[64];
    FormatCallTime(st, text, 64);
    RECT r{left, middle, right, bottom};
    QorDrawShadowText(dc, text, &r, DT_VCENTER, m_titleFont, kWhite, kBlack, TRANSPARENT);
}

void CDlgCallDetails::OnRightAction()
{
    CDetailPages* pages = GetDetailPages();
    CQorPopupMenu* menu = pages ? pages->StartPageMenu() : nullptr;
    if (!menu) return;
    // This item is left out when it does not apply, while the two below stay visible and are
    // disabled.
    if (m_canAdd) menu->AddItem(u"Add to contacts", IDC_PAGE_MENU_ITEM, 0, PAGE_ACTION_ADD_CONTACT, FALSE);
    menu->AddItem(u"Call", IDC_PAGE_MENU_ITEM, Empty(m_number) ? QOR_ITEM_DISABLED : 0, PAGE_ACTION_CALL, FALSE);
    pages->AddContactDetailsItem(this, m_detailsAllowed, m_contactDetails, PAGE_ACTION_CONTACT);
    pages->ShowPageMenu(this);
}

void CDlgCallDetails::OnItemAction2(int, QorListItem* item)
{
    if (!item) return;
    switch (item->userValue) {
    case PAGE_ACTION_ADD_CONTACT: {
        HWND parent = GetParent(m_hwnd);
        ShowWindow(m_hwnd, SW_HIDE);
        if (parent) ShowWindow(parent, SW_HIDE);
        if (CPoomContacts* store = CPoomContacts::Instance()) store->NewContact(m_hwnd, m_number);
        // The parent comes back first and the page last, so the page is the window activated last.
        if (parent) ShowWindow(parent, SW_SHOW);
        ShowWindow(m_hwnd, SW_SHOW);
        CloseScreen(2);
        break;
    }
    case PAGE_ACTION_CALL: {
        if (Empty(m_number)) return;
        PlaceCall(m_number);
        CloseScreen(2);
        break;
    }
    case PAGE_ACTION_CONTACT:
        // RunContactDetailsAction decides itself whether the page closes, so there is no
        // CloseScreen here as in the other cases.
        if (CDetailPages* pages = GetDetailPages())
            pages->RunContactDetailsAction(this, m_detailsAllowed, m_contactDetails);
        break;
    default: break;
    }
}
