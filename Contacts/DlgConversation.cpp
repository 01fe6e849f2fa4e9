/*
 * Shows the calls and messages shared with one correspondent by copying the matching entries of
 * the history list into the details list. SetFromEntry or SetFromContact comes first and settles
 * the name, number and, where known, the contact; BuildList then puts each entry to Belongs.
 * Activating a row remembers its place, opens the message or call page and builds the list again
 * on return. The rebuild is needed because the details list is shared between pages. Entries shown
 * are clones, so the history list keeps its own.
 */
#include "DlgConversation.h"

#include "ContactsAccess.h"
#include "DetailPages.h"
#include "HistoryEntry.h"
#include "HistoryView.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "WaitCursor.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);
// Above this many rows the list shows its arrows and scroll bar.
const int kPlainRows = 20;

bool Empty(const WCHAR* text) { return !text || !text[0]; }

// The copy belongs to the caller and is given back with CQorStrings::Free. Null text, or no string
// pool, gives null.
WCHAR* Copy(const WCHAR* text)
{
    CQorStrings* strings = CQorStrings::Instance();
    return strings && text ? strings->Duplicate(text) : nullptr;
}

}  // namespace

CDlgConversation::CDlgConversation(int detailsAllowed, CDlgContactDetails* contactDetails)
    : m_detailsAllowed(detailsAllowed), m_contactDetails(contactDetails), m_name(nullptr), m_number(nullptr),
      m_options(nullptr), m_selected(-1), m_offset(0), m_noName(0)
{
}

CDlgConversation::~CDlgConversation()
{
    // The rows are clones owned by the shared list: they go before the page's strings.
    QorDetailsList().DeleteAllItems();
    // The pool is asked for again and may be gone by now, in which case there is nothing to call.
    if (CQorStrings* strings = CQorStrings::Instance()) {
        strings->Free(&m_name);
        strings->Free(&m_number);
    }
}

void CDlgConversation::SetFromEntry(const CHistoryEntry* entry, ContactOptions* options)
{
    // Only the pointer is kept, so the options have to outlive their use by this page.
    m_options = options;
    // Drops the strings of an earlier call, so the page can be set again without leaking them.
    if (CQorStrings* strings = CQorStrings::Instance()) {
        strings->Free(&m_name);
        strings->Free(&m_number);
    }
    if (!entry) return;
    m_name = Copy(entry->Name());
    m_number = Copy(entry->Number());
    // The placeholder for an unknown caller is no use as a title, so the number stands in for it,
    // as it does for an empty name.
    if (!Empty(m_name) && wcscmp(m_name, HISTORY_UNKNOWN_NAME) != 0)
        SetPageTitle(this, m_name);
    else
        SetPageTitle(this, m_number);
    // The summary is read only when the name leads to a contact.
    if (CDetailPages::FindContact(this, entry->Name())) CDetailPages::ReadPageContact(this, &m_summary);
}

void CDlgConversation::SetFromContact(const ContactSummary* summary, ContactOptions* options)
{
    m_options = options;
    CPoomContacts* store = CPoomContacts::Instance();
    if (!summary || !store) {
        MessageBeep(MB_ICONHAND);
        // m_noName makes Belongs turn down every entry, so the page comes up empty instead of
        // matching on a missing name.
        m_noName = 1;
        return;
    }
    // The index is set before the picture and the summary are read, as both work on the page's
    // current contact.
    m_contactIndex = store->IndexOfOid(summary->oid);
    LoadContactPicture();
    CDetailPages::ReadPageContact(this, &m_summary);
    CQorStrings* strings = CQorStrings::Instance();
    if (strings) {
        strings->Free(&m_name);
        strings->Free(&m_number);
    }
    // Kept as received, without Copy: m_name takes it over, and it is later freed through
    // CQorStrings like the others.
    m_name = store->GetPropertyByOid(POOM_FILEAS, summary->oid);
    if (Empty(m_name)) {
        MessageBeep(MB_ICONHAND);
        m_noName = 1;
        return;
    }
    // The first number present wins, in the order home, business, mobile. A contact with only
    // business and mobile numbers gets the business one. With none, m_number stays null.
    for (const WCHAR* number : {m_summary.pHomeTelephone, m_summary.pBusinessTelephone, m_summary.pMobileTelephone}) {
        if (Empty(number)) continue;
        m_number = Copy(number);
        break;
    }
    if (wcscmp(m_name, HISTORY_UNKNOWN_NAME) != 0)
        SetPageTitle(this, m_name);
    else
        SetPageTitle(this, m_number);
}

bool CDlgConversation::Belongs(const CHistoryEntry& entry)
{
    CQorStrings* strings = CQorStrings::Instance();
    if (!strings || m_noName) return false;
    // The cheap test first: the page's title text against both the entry's name and its number,
    // since the title may be either.
    if (m_nameText &&
        (strings->Compare(entry.Name(), m_nameText) == 0 || strings->Compare(entry.Number(), m_nameText) == 0))
        return true;
    // The contact's other numbers and other spellings of them: the store decides whose number it
    // is, once per number.
    const WCHAR* number = entry.Number();
    // Only a page with a known contact can match by owner, and contact indexes count from 1. A
    // number that cannot be dialled is not looked up.
    if (m_contactIndex < 1 || !IsDialableNumber(number)) return false;
    // A remembered "no" is as good as a "yes": both spare the store another search.
    for (const auto& known : m_numberOwners)
        if (known.first == number) return known.second;
    CPoomContacts* store = CPoomContacts::Instance();
    const bool ours = store && store->FindContactByName(number) == m_contactIndex;
    m_numberOwners.emplace_back(number, ours);
    return ours;
}

CHistoryEntry* CDlgConversation::EntryAt(int index)
{
    QorListItem* item = QorDetailsList().GetItem(index);
    // Headings and other items hold no entry, so the type is checked before the cast.
    if (!item || item->type != QOR_ITEM_OWNERDRAW) return nullptr;
    return static_cast<CHistoryEntry*>(item->userData);
}

CHistoryEntry* CDlgConversation::SelectedEntry() const
{
    CQorScrollList& list = QorDetailsList();
    const int index = list.GetSelection();
    // With nothing selected the index is negative and the answer null.
    return index >= 0 && index < list.GetCount() ? EntryAt(index) : nullptr;
}

void CDlgConversation::BuildList()
{
    WaitCursor wait;
    CQorScrollList& list = QorDetailsList();
    // The rows of the page shown before go first, with that page's own delete callback.
    list.Initialize(m_hwnd, m_hwnd, m_module, 0, FALSE);
    list.SetColors(kWhite, kWhite, GetSchemeColor());
    list.SetSelectionImage(IDG_LIST_SELECTION);
    list.SetDrawCallback(DrawRow, this);
    // From here on the list deletes its items' data through this callback, which is why each row
    // needs an entry of its own.
    list.SetDeleteCallback(DeleteHistoryItemData);
    list.SetIconStripImage(GetSchemeImageId(IDG_LIST_ICONS));
    list.LoadImages(m_hwnd, m_module);
    // Read again on each build, so the company line is fresh after a return from another page.
    CDetailPages::ReadPageContact(this, &m_summary);
    // The answers hold for one build only; contacts may have changed since the last.
    m_numberOwners.clear();

    if (CQorScrollList* history = GetHistoryList()) {
        for (int i = 0; i < history->GetCount(); ++i) {
            QorListItem* item = history->GetItem(i);
            if (!item || item->type != QOR_ITEM_OWNERDRAW || !item->userData) continue;
            const CHistoryEntry* entry = static_cast<const CHistoryEntry*>(item->userData);
            if (!Belongs(*entry)) continue;
            // The history list still owns the original. A failed copy just leaves the row out.
            CHistoryEntry* clone = entry->Clone();
            if (!clone) continue;
            // The command follows the entry's kind, and OnCommand uses it to choose which page to
            // open.
            const UINT command = clone->m_kind == HISTORY_SMS ? IDC_HISTORY_SMS : IDC_HISTORY_CALL;
            // A clone the list did not take is still owned here.
            if (FAILED(list.AddCustomItem(clone, command, 0, 0))) delete clone;
        }
    }
    const int U = GetSystemMetrics(SM_CXSMICON), less = IsHighRes() ? 0 : 4;
    // With 16-pixel small icons and no high resolution the heights are 36 and 52; with 32-pixel
    // icons at high resolution they are 72 and 104.
    list.SetItemHeights(2 * U + 8 - less, 3 * U + 8 - less);
    // A second call because the style depends on the final row count: 20 rows stay plain, 21 get
    // arrows and a scroll bar. It passes TRUE where the first call, which drops the old rows,
    // passes FALSE.
    list.Initialize(m_hwnd, m_hwnd, m_module, list.GetCount() > kPlainRows ? QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR : 0,
                    TRUE);
    // The rebuilt list may be shorter than before, for example after a message was deleted; a row
    // past its end falls back to the first.
    const bool remembered = m_selected >= 0 && m_selected < list.GetCount();
    list.SetSelection(remembered ? m_selected : 0, 1);
    if (remembered) {
        // Back from a page opened from a row: the list where it was, that row in view.
        list.ScrollTo(m_offset, TRUE);
        list.EnsureSelectionVisible(FALSE);
    }
}

void CDlgConversation::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void*)
{
    CHistoryEntry* entry =
        item && item->type == QOR_ITEM_OWNERDRAW ? static_cast<CHistoryEntry*>(item->userData) : nullptr;
    if (entry) entry->Draw(buffer, GetTypeIconStrip(), rect, selected, kWhite, 0);
}

LRESULT CDlgConversation::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id != IDC_HISTORY_SMS && id != IDC_HISTORY_CALL) return CQorDetailsWnd::OnCommand(hwnd, wParam, lParam);
    CHistoryEntry* entry = SelectedEntry();
    if (!entry) return 1;
    CQorScrollList& list = QorDetailsList();
    // Saved before a page opens, because that page empties the shared list and the position goes
    // with it.
    m_selected = list.GetSelection();
    m_offset = list.GetOffset();
    // Command and kind must agree, as OpenSms and OpenCall cast the entry without checking its
    // kind.
    if (id == IDC_HISTORY_SMS && entry->m_kind == HISTORY_SMS)
        OpenSms();
    else if (id == IDC_HISTORY_CALL && entry->m_kind == HISTORY_CALL)
        OpenCall();
    return 1;
}

void CDlgConversation::OpenSms()
{
    auto* entry = static_cast<CSmsEntry*>(SelectedEntry());
    // The message page is built from the record, so an entry without one opens nothing.
    if (!entry || !entry->m_record) return;
    CDetailPages* pages = GetDetailPages();
    if (!pages) return;
    // The message's own correspondent heads its page; the page's number when it has none. The
    // page is gone before the list is built again: a page empties the shared list as it goes.
    pages->ShowSmsPage(m_hwnd, m_painter, entry->m_record,
                       !Empty(entry->m_record->address) ? entry->m_record->address : m_number, m_contactDetails);
    BuildList();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgConversation::OpenCall()
{
    auto* entry = static_cast<CCallEntry*>(SelectedEntry());
    if (!entry) return;
    CDetailPages* pages = GetDetailPages();
    if (!pages) return;
    pages->ShowCallPage(m_hwnd, m_painter, entry, m_contactDetails);
    // The rows are replaced here, so entry must not be used after this point.
    BuildList();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgConversation::OnRightAction()
{
    CHistoryEntry* entry = SelectedEntry();
    CDetailPages* pages = GetDetailPages();
    if (!entry || !pages) return;
    // Each is offered only with a number it can use (see OnItemAction2).
    const bool sms = entry->m_kind == HISTORY_SMS;
    const int canCall = IsDialableNumber(m_number) ? 1 : 0;
    // A reply needs a message, a page number, and a number that can be dialled, either the
    // message's own or the page's. A message from a sender name can thus still be answered when
    // m_number is dialable.
    const int canReply = sms && !Empty(m_number) && (IsDialableNumber(entry->Number()) || canCall) ? 1 : 0;
    pages->ShowMessagePageMenu(this, canReply, canCall, m_detailsAllowed, m_contactDetails);
}

void CDlgConversation::OnItemAction2(int, QorListItem* item)
{
    // Without a page number no action runs, whichever was chosen.
    if (!item || Empty(m_number)) return;
    if (item->userValue == MESSAGE_PAGE_CONTACT) {
        // Built again at this row when the contact's page comes back.
        CQorScrollList& list = QorDetailsList();
        m_selected = list.GetSelection();
        m_offset = list.GetOffset();
    }
    // The reply goes to the chosen message's correspondent.
    CHistoryEntry* entry = SelectedEntry();
    // Falls back to the page's number when the selected row is a call or its sender cannot be
    // dialled.
    const WCHAR* to =
        entry && entry->m_kind == HISTORY_SMS && IsDialableNumber(entry->Number()) ? entry->Number() : m_number;
    if (CDetailPages* pages = GetDetailPages())
        pages->RunMessagePageAction(this, item->userValue, m_number, to, m_detailsAllowed, m_contactDetails);
}

void CDlgConversation::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Conversation History");
}

void CDlgConversation::DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom)
{
    // The subtitle is the company name, and the space stays empty without one. Long names wrap
    // within the rectangle.
    if (Empty(m_summary.pCompanyName)) return;
    RECT r{left, top, right, bottom};
    QorDrawShadowText(buffer->GetDC(), m_summary.pCompanyName, &r, DT_WORDBREAK | DT_NOPREFIX, m_titleFont, kWhite,
                      kBlack, TRANSPARENT);
}
