/*
 * Merges the phone's calls and text messages into one list, newest first, and handles its drawing,
 * input, menus and deletions. Reload empties and refills whole parts, while LoadNewer adds what is
 * newer than the marks kept for calls, received and outgoing messages. Both pass entries through
 * Insert, which sorts them in, and end in Finish, which trims the list. Phone state messages reach
 * OnUserMessage, which compares record counts and newest times with the stored ones to choose
 * between the two. The list owns its entries; a source that failed to read is flagged, announced
 * above the list and tried again.
 */
#include "HistoryView.h"

#include <snapi.h>

#include <new>

#include "Composer.h"
#include "ContactsState.h"
#include "ContactsAccess.h"
#include "PhoneCall.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorMessageBox.h"
#include "QorPopupMenu.h"
#include "QorSkinPainter.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "TabBar.h"
#include "resource.h"

namespace {

// Set by the constructor and cleared by the destructor, so Instance and GetHistoryList answer null
// while no view exists.
CHistoryView* g_history = nullptr;
// Only the pointer is kept, so the table must live as long as the view can open a page. The Open
// methods do nothing while it is null.
const HistoryPages* g_pages = nullptr;

constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
// A list this long shows its arrows and scroll bar.
constexpr int kScrollingItems = 20;
// The pop-up menu opens again only this long after its last close.
constexpr DWORD kMenuReopenMs = 500;
// What the call log's reader answers past its last record.
const HRESULT kNoMoreCalls = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);

// What the view says of the parts it could not read.
const WCHAR kCallsUnreadable[] = TEXT("The calls could not be read");
const WCHAR kMessagesUnreadable[] = TEXT("The messages could not be read");
const WCHAR kListUnreadable[] = TEXT("The list could not be read");

// A zero time stands for "none": no newest record known yet, or no range limit.
bool IsZero(const FILETIME& t) { return t.dwLowDateTime == 0 && t.dwHighDateTime == 0; }

// Strict: a time equal to the mark is not newer, so a record already counted does not trigger
// another load.
bool Newer(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) > 0; }

// Goes from the local clock back to UTC, the reverse of ToLocal, so the result can be compared
// with the marks.
FILETIME UtcNow()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    FILETIME localFt{0, 0}, utc{0, 0};
    SystemTimeToFileTime(&local, &localFt);
    LocalFileTimeToFileTime(&localFt, &utc);
    return utc;
}

// Zero passes through unchanged, because shifting it by the time zone would turn "no limit" into a
// real time.
FILETIME ToLocal(const FILETIME& utc)
{
    if (IsZero(utc)) return utc;
    FILETIME local{0, 0};
    FileTimeToLocalFileTime(&utc, &local);
    return local;
}

// The month runs from 1 to 12. February has 29 days in 2024 and 2000 but 28 in 1900, since a
// century year is a leap year only when 400 divides it.
int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[(month - 1) % 12];
}

// Runs `work` with the wait cursor, restoring the previous cursor after.
template <typename F>
void WithWaitCursor(F work)
{
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    work();
    SetCursor(previous);
}

// The user data must have been stored as a CHistoryEntry pointer, as Insert does, for this cast
// back from void to be valid. Items of other types give null, which the callers skip.
CHistoryEntry* EntryOf(const QorListItem* item)
{
    if (!item || item->type != QOR_ITEM_OWNERDRAW) return nullptr;
    return static_cast<CHistoryEntry*>(item->userData);
}

// The list item's value of a call: the object id of the contact whose name the row shows (0:
// the log's).
constexpr UINT32 kBoundOid = 0x7FFFFFFFu;

}  // namespace

// Brings a call row's name in line with the contact that has its number. Returns true only when
// the shown name or the add flag changed, so the caller knows whether to redraw. Message rows and
// calls without a number are left alone.
bool CHistoryView::FollowContact(QorListItem* item)
{
    CHistoryEntry* e = EntryOf(item);
    if (!e || e->m_kind != HISTORY_CALL) return false;
    CCallEntry* call = static_cast<CCallEntry*>(e);
    if (!call->m_number || !CQorStrings::Instance()->Compare(call->m_number, HISTORY_NO_NUMBER)) return false;
    const CCallerIndex::Caller caller = m_callers.Find(call->m_number);
    // A contact without a name does not count: the row then falls back to the log's name, and
    // after that to "Unknown".
    const bool named = caller.oid > 0 && !caller.name.empty();
    // Without a contact, what the log holds.
    const WCHAR* name = named ? caller.name.c_str() : call->m_logName ? call->m_logName : HISTORY_UNKNOWN_NAME;
    // Set before the early return below, so the row records its contact even when the name it
    // shows stays the same.
    item->userValue = named ? UINT32(caller.oid) & kBoundOid : 0;
    // Adding to the contacts is offered only when neither a contact nor the log names the caller.
    // A number the log named "Bob" gives 0 even without a contact.
    const int canAdd = named || call->m_logName ? 0 : 1;
    if (call->m_name && std::u16string(call->m_name) == name && call->m_canAdd == canAdd) return false;
    // The copy is made before the old name is freed, so a failed allocation leaves the row with
    // the name it had.
    WCHAR* copy = CQorStrings::Instance()->Duplicate(name);
    if (!copy) return false;
    CQorStrings::Instance()->Free(&call->m_name);
    call->m_name = copy;
    call->m_canAdd = canAdd;
    return true;
}

namespace {

// For lists whose records were never handed to an entry. Where entries have taken the records, the
// array is emptied with RemoveAll alone.
void FreeRecords(CQorPtrArray* list)
{
    for (int i = 0; i < list->GetCount(); ++i) delete static_cast<SmsRecord*>(list->GetAt(i));
    list->RemoveAll();
}

}  // namespace

void SetHistoryPages(const HistoryPages* pages) { g_pages = pages; }

CQorScrollList* GetHistoryList() { return g_history ? &g_history->List() : nullptr; }

CHistoryView* CHistoryView::Instance() { return g_history; }

// The list calls this for the data of an item it drops. The virtual destructor makes the delete
// right for both calls and messages.
void DeleteHistoryItemData(void* entry) { delete static_cast<CHistoryEntry*>(entry); }

namespace {

// A count of the process-wide store object; 0 and *ok FALSE when it cannot be read.
UINT StoreCount(HRESULT (CSmsStore::*read)(DWORD*), BOOL* ok)
{
    DWORD count = 0;
    CSmsStore* store = CSmsStore::Instance();
    // A missing store counts as a failed read, so *ok becomes FALSE and the 0 returned is not
    // mistaken for an emptied store.
    const HRESULT hr = store ? (store->*read)(&count) : E_FAIL;
    if (ok) *ok = SUCCEEDED(hr);
    return SUCCEEDED(hr) ? UINT(count) : 0;
}

}  // namespace

UINT GetReceivedSmsCount(BOOL* ok) { return StoreCount(&CSmsStore::GetInboxCount, ok); }

UINT GetOutgoingSmsCount(BOOL* ok) { return StoreCount(&CSmsStore::GetOutgoingCount, ok); }

// The same time of day one calendar month back, in UTC. 15 January 2024 gives 15 December 2023,
// and 31 March 2023 gives 28 February 2023.
FILETIME HistoryMonthLimit()
{
    SYSTEMTIME t{};
    GetSystemTime(&t);
    if (t.wMonth <= 1) {
        t.wMonth = 12;
        --t.wYear;
    } else {
        --t.wMonth;
    }
    // The 31st of March goes back to the last day of February, not to no limit at all.
    const int days = DaysInMonth(t.wYear, t.wMonth);
    if (t.wDay > days) t.wDay = WORD(days);
    FILETIME limit{0, 0};
    SystemTimeToFileTime(&t, &limit);
    return limit;
}

// ---- the view -----------------------------------------------------------------------------------

void CHistoryView::CHistoryList::DrawSelection(CQorBitmap* buffer, const RECT& rect)
{
    m_view->DrawSelection(this, buffer, rect);
}

CHistoryView::CHistoryView()
    : m_list(this), m_details(nullptr), m_penDown{0, 0}, m_rowUnit(GetSystemMetrics(SM_CXSMICON)), m_callCount(0),
      m_outgoingCount(0),
      m_receivedCount(0), m_newestCall{0, 0}, m_newestReceived{0, 0}, m_newestOutgoing{0, 0}, m_rangeLimit{0, 0},
      m_callers(&VisitListedContacts)
{
    g_history = this;
}

// The global is cleared first, so the free functions answer null during the teardown, and only if
// it still points to this view. The message store ends with the view, and the entries are deleted
// before the list itself is destroyed.
CHistoryView::~CHistoryView()
{
    if (g_history == this) g_history = nullptr;
    CSmsStore::Destroy();
    m_list.DeleteAllItems();
    m_list.Destroy();
}

// The order matters: Init sets the parent, module and options that the later steps read, and both
// callbacks are in place before Reload adds the first entry. The result is 1 even when a source
// could not be read; UnreadableNotice tells that.
int CHistoryView::Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                         CQorSkinPainter* painter, ContactOptions* options, CDlgContactDetails* details)
{
    Init(parent, module, backBuffer, tabBarBuffer, painter, options);
    m_details = details;
    m_list.Initialize(parent, parent, module, 0, FALSE);
    m_list.SetDrawCallback(&CHistoryView::DrawItem, this);
    m_list.SetDeleteCallback(&DeleteHistoryItemData);
    m_list.SetSelectionImage(IDG_LIST_SELECTION);
    ApplySkin(parent, module);
    Reload(1, 1, 1);
    return 1;
}

// A null window or module falls back to the view's own. The strip's image id depends on the colour
// scheme and is set before the images are loaded.
void CHistoryView::ApplySkin(HWND window, HINSTANCE module)
{
    m_list.SetColors(kWhite, kWhite, GetSchemeColor());
    m_list.SetIconStripImage(GetSchemeImageId(IDG_LIST_ICONS));
    m_list.LoadImages(window ? window : m_parent, module ? module : m_module);
}

void CHistoryView::ReloadAll() { Reload(1, 1, 1); }

// The month range has no count of its own, so it shares the 500 of the default case.
int CHistoryView::SizeLimit() const
{
    if (!m_options) return 500;
    switch (m_options->historyRange) {
    case HISTORY_RANGE_LAST_100: return 100;
    case HISTORY_RANGE_LAST_200: return 200;
    default: return 500;
    }
}

// Also true at the limit itself: with a limit of 100, 100 gives 1 and 101 gives 0. LoadCalls may
// therefore insert one call too many, which Finish trims.
int CHistoryView::IsBelowSizeLimit(int n) { return n < SizeLimit() + 1 ? 1 : 0; }

// Takes the entry in every case: the list owns it afterwards, or it is deleted here when the list
// refuses it. Callers must not touch it after this call. The command chosen by kind is what
// OnCommand receives for the row.
void CHistoryView::Insert(CHistoryEntry* entry)
{
    if (!entry) return;
    const UINT command = entry->m_kind == HISTORY_SMS ? IDC_HISTORY_SMS : IDC_HISTORY_CALL;
    if (FAILED(m_list.AddCustomItem(entry, command, 0, 0))) {
        delete entry;
        return;
    }
    // The caller may be a contact by now, or one of another name.
    FollowContact(m_list.GetItem(m_list.GetCount() - 1));
    SortInLast();
}

// Keeps the list from scrolling on and its timers from running while another view is shown.
void CHistoryView::OnHide()
{
    StopListMotion(m_list);
    KillListTimers();
}

// wParam is the object id of the changed contact. Ids of zero or less are ignored.
LRESULT CHistoryView::OnPoomNotify(UINT, WPARAM wParam, LPARAM)
{
    HiddenListChange change(*this, m_list);
    const LONG oid = LONG(wParam);
    if (oid <= 0) return 1;
    // The contact's numbers may have changed: every number is looked up again.
    m_callers.Clear();
    bool changed = false;
    // FollowContact stands left of the || so that it runs for every row. The other way round, the
    // first change would stop the remaining rows from being looked up.
    for (int i = 0; i < m_list.GetCount(); ++i) changed = FollowContact(m_list.GetItem(i)) || changed;
    if (changed) Invalidate();
    return 1;
}
// One insertion step: the rows before the last must already be newest first. The new row goes in
// front of the first one that is not newer. With rows of 9:00, 8:00 and 7:00, a new 8:00 lands at
// index 1, ahead of the old one; an entry older than all the others stays last.
void CHistoryView::SortInLast()
{
    const int n = m_list.GetCount();
    if (n <= 1) return;
    CHistoryEntry* added = EntryOf(m_list.GetItem(n - 1));
    if (!added) return;
    const FILETIME t = added->Time();
    for (int i = 0; i < n - 1; ++i) {
        CHistoryEntry* e = EntryOf(m_list.GetItem(i));
        if (!e) continue;
        const FILETIME other = e->Time();
        if (CompareFileTime(&t, &other) >= 0) {
            m_list.m_items.Move(n - 1, i);
            return;
        }
    }
}

// Relies on the newest-first order to stop early. For an 8:00 entry and rows of 9:00, 8:00 and
// 7:00 it passes the first, compares the second and stops at the third. Equal times alone do not
// make a duplicate, so two different records of the same moment are both kept. Null counts as a
// duplicate, so it is not inserted.
int CHistoryView::IsDuplicate(const CHistoryEntry* entry)
{
    if (!entry) return 1;
    const FILETIME t = entry->Time();
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CHistoryEntry* e = EntryOf(m_list.GetItem(i));
        if (!e) continue;
        const FILETIME other = e->Time();
        const LONG order = CompareFileTime(&other, &t);
        if (order < 0) break;  // newest first: the rest are older
        if (order == 0 && e->SameAs(*entry)) return 1;
    }
    return 0;
}

// Gives the row's present index, or -1 when the record is no longer listed. It scans the whole
// list and does not depend on its order.
int CHistoryView::FindSame(const CHistoryEntry& entry)
{
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CHistoryEntry* e = EntryOf(m_list.GetItem(i));
        if (e && e->SameAs(entry)) return i;
    }
    return -1;
}

// Runs from the end, because deleting a row shifts those after it; a forward loop would skip the
// row that moves up.
void CHistoryView::RemoveCalls()
{
    for (int i = m_list.GetCount() - 1; i >= 0; --i) {
        CHistoryEntry* e = EntryOf(m_list.GetItem(i));
        if (e && e->m_kind == HISTORY_CALL) m_list.DeleteItem(i);
    }
}

void CHistoryView::RemoveSms(int received, int outgoing)
{
    for (int i = m_list.GetCount() - 1; i >= 0; --i) {
        CHistoryEntry* e = EntryOf(m_list.GetItem(i));
        if (!e || e->m_kind != HISTORY_SMS) continue;
        const SmsRecord* r = static_cast<CSmsEntry*>(e)->m_record;
        // A row without a record counts as outgoing, so it goes when the outgoing messages are
        // removed.
        const bool in = r && r->incoming;
        if ((received && in) || (outgoing && !in)) m_list.DeleteItem(i);
    }
}

// The common end of Reload and LoadNewer, run once the entries are in. With a row unit of 16 the
// two heights are 36 and 52 on a low-resolution screen; with 32 they are 72 and 104 on a
// high-resolution one.
void CHistoryView::Finish()
{
    const int less = IsHighRes() ? 0 : 4;
    m_list.SetItemHeights(2 * m_rowUnit + 8 - less, 3 * m_rowUnit + 8 - less);
    const int limit = SizeLimit();
    // The list is sorted newest first, so trimming at the end drops the oldest. The limit covers
    // calls and messages together: 80 of each with a limit of 100 leave the newest 100 of the 160.
    while (m_list.GetCount() > limit) {
        const int last = m_list.GetCount() - 1;
        // The item must be freed while its index is still valid, before its slot goes.
        m_list.FreeItem(last);
        m_list.m_items.RemoveAt(last);
    }
    m_list.Initialize(m_parent, m_parent, m_module,
                      m_list.GetCount() > kScrollingItems ? QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR : 0, TRUE);
    // Rows may have moved or gone, so the old selection and scroll position could mean other
    // entries. Both go back to the top.
    m_list.SetSelection(0, TRUE);
    m_list.m_offset = 0;
}

// Each argument says whether that part is read again from its source. The parts not asked for keep
// their rows, marks, counts and flags.
void CHistoryView::Reload(int calls, int received, int outgoing)
{
    HiddenListChange change(*this, m_list);
    m_callers.Clear();
    // Three requests are in use: everything, calls alone, and messages alone in one or both
    // directions. Each has its branch here.
    if (!calls)
        RemoveSms(received, outgoing);
    else if (received && outgoing)
        m_list.DeleteAllItems();
    else
        RemoveCalls();
    // A zero mark lets the loading below take the first record's time as the newest, whatever it
    // is.
    if (calls) m_newestCall = FILETIME{0, 0};
    if (received) m_newestReceived = FILETIME{0, 0};
    if (outgoing) m_newestOutgoing = FILETIME{0, 0};
    // Cleared before loading, which sets them again if the source still fails.
    if (calls) m_callsUnreadable = false;
    if (received) m_receivedUnreadable = false;
    if (outgoing) m_outgoingUnreadable = false;
    if (m_options) {
        // Worked out anew at each load, because the limit moves with the clock.
        m_rangeLimit = m_options->historyRange == HISTORY_RANGE_LAST_MONTH ? HistoryMonthLimit() : FILETIME{0, 0};
        if (calls && m_options->callHistory != CALL_HISTORY_OFF) LoadCalls();
        if ((received || outgoing) && m_options->smsHistory != SMS_HISTORY_OFF) LoadSms(received, outgoing);
    }
    // The counts a later deletion elsewhere is noticed by; one that cannot be read notices none.
    BOOL ok = FALSE;
    if (calls) {
        m_callCount = GetCallLogCount(&ok);
        // With 0 stored, no later count can be lower, so an unreadable log does not look like one
        // with deletions.
        if (!ok) m_callCount = 0;
    }
    if (received) m_receivedCount = GetReceivedSmsCount();
    if (outgoing) m_outgoingCount = GetOutgoingSmsCount();
    Finish();
    CTabBar* bar = CTabBar::Instance();
    // The missed calls count as seen only while the History tab is the one shown.
    if (bar && bar->GetCurrentView() == VIEW_HISTORY && m_options && m_options->callHistory != CALL_HISTORY_OFF)
        ResetMissedCallCount();
    LayoutList();
    InvalidateAll();
}

// Adds to the list without emptying it. The caller passes nonzero for the parts where it found
// something newer than the mark. Like Reload it ends in Finish, so the selection returns to the
// first row.
void CHistoryView::LoadNewer(int calls, int received, int outgoing)
{
    if (!m_options) return;
    HiddenListChange change(*this, m_list);
    m_rangeLimit = m_options->historyRange == HISTORY_RANGE_LAST_MONTH ? HistoryMonthLimit() : FILETIME{0, 0};
    if (calls && m_options->callHistory != CALL_HISTORY_OFF) LoadNewCalls();
    const DWORD sms = m_options->smsHistory;
    if (received && (sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_INCOMING)) LoadNewSms(1);
    if (outgoing && (sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_OUTGOING)) LoadNewSms(0);
    Finish();
    LayoutList();
    InvalidateAll();
}

// The case of both sources failing is tested first, since either single test would also match it.
// The texts are constants the caller must not free; null means nothing is missing.
const WCHAR* CHistoryView::UnreadableNotice() const
{
    if (m_callsUnreadable && MessagesUnreadable()) return kListUnreadable;
    if (m_callsUnreadable) return kCallsUnreadable;
    if (MessagesUnreadable()) return kMessagesUnreadable;
    return nullptr;
}

namespace {

// Whether the call log reads now: it opens and gives its newest record or its end.
bool CallLogReads()
{
    CCallLogReader log;
    const HRESULT hr = log.Open();
    if (FAILED(hr)) return false;
    // A success other than S_OK means there is nothing to go through, which is not a failure. An
    // empty log is likewise readable: its first Next answers with the end.
    if (hr != S_OK) return true;
    const HRESULT next = log.Next();
    return SUCCEEDED(next) || next == kNoMoreCalls;
}

// Whether the folders of those directions read now.
bool MessagesRead(int received, int outgoing)
{
    // A probe that asks each folder for at most one record, without a time limit. Outgoing
    // messages lie in two folders, and both must answer.
    CSmsStore* store = CSmsStore::Instance();
    if (!store) return false;
    CQorPtrArray list;
    bool ok = true;
    if (received) ok = SUCCEEDED(store->ListMessages(&list, 1, FILETIME{0, 0}, SMSFOLDER_RECEIVED));
    if (ok && outgoing)
        ok = SUCCEEDED(store->ListMessages(&list, 1, FILETIME{0, 0}, SMSFOLDER_OUTGOING)) &&
             SUCCEEDED(store->ListMessages(&list, 1, FILETIME{0, 0}, SMSFOLDER_SENT));
    // Also needed after a failure, since an earlier folder may already have added its record.
    FreeRecords(&list);
    return ok;
}

}  // namespace

// The sources are probed before anything is reloaded. Otherwise each attempt on a source that
// still fails would empty its part of the list and show the wait cursor for nothing.
void CHistoryView::RecoverUnreadable()
{
    if (!m_options) return;
    if (m_callsUnreadable && CallLogReads()) WithWaitCursor([&] { Reload(1, 0, 0); });
    const int received = m_receivedUnreadable ? 1 : 0, outgoing = m_outgoingUnreadable ? 1 : 0;
    if ((received || outgoing) && MessagesRead(received, outgoing))
        WithWaitCursor([&] { Reload(0, received, outgoing); });
}

// ---- calls --------------------------------------------------------------------------------------

int CHistoryView::PassesCallFilter(const CALLLOGENTRY& record)
{
    if (!m_options) return 0;
    switch (m_options->callHistory) {
    case CALL_HISTORY_INCOMING: return record.iom == IOM_INCOMING;
    case CALL_HISTORY_OUTGOING: return record.iom == IOM_OUTGOING;
    case CALL_HISTORY_MISSED: return record.iom == IOM_MISSED;
    // The setting for no calls at all would pass here too; Reload and LoadNewer test for it before
    // they load.
    default: return 1;
    }
}

// A call that started exactly at the limit is already out of range. If no limit is set yet, it is
// computed once and kept, so all records of a load are measured against the same moment.
int CHistoryView::PassesRangeFilter(const CALLLOGENTRY& record)
{
    if (!m_options) return 0;
    if (m_options->historyRange != HISTORY_RANGE_LAST_MONTH) return 1;
    if (IsZero(m_rangeLimit)) m_rangeLimit = HistoryMonthLimit();
    // Both in UTC.
    return CompareFileTime(&record.ftStartTime, &m_rangeLimit) >= 1 ? 1 : 0;
}

// Fills the calls part from the log, which is read from its newest record backwards. Reload has
// removed the old calls and zeroed the mark beforehand.
HRESULT CHistoryView::LoadCalls()
{
    CCallLogReader log;
    HRESULT hr = log.Open();
    if (FAILED(hr)) m_callsUnreadable = true;
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    int added = 0;
    while (SUCCEEDED(hr = log.Next())) {
        const CALLLOGENTRY& record = log.Entry();
        if (!PassesCallFilter(record)) continue;
        if (!PassesRangeFilter(record)) break;  // every later record is older
        CCallEntry* entry = CCallEntry::FromRecord(record);
        if (!entry) continue;
        // The time is taken from the record and not from the entry, which Insert takes over.
        if (IsZero(m_newestCall) || Newer(record.ftStartTime, m_newestCall)) m_newestCall = record.ftStartTime;
        Insert(entry);
        if (!IsBelowSizeLimit(++added)) break;
    }
    // A read that failed before the log's end leaves calls out: they are read again later.
    if (FAILED(hr) && hr != kNoMoreCalls) m_callsUnreadable = true;
    // With no call listed, the mark becomes the present, so only calls that start later count as
    // new. After a failed read it stays as it was.
    if (added == 0 && !m_callsUnreadable) m_newestCall = UtcNow();
    return log.Close();
}

// Reads from the newest record back to the first one already known. With a mark of 9:00 and a log
// of 9:30, 9:20 and 9:00 it adds two calls and moves the mark to 9:30. There is no count limit in
// the loop, as Finish trims the list.
HRESULT CHistoryView::LoadNewCalls()
{
    CCallLogReader log;
    HRESULT hr = log.Open();
    if (FAILED(hr)) m_callsUnreadable = true;
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    // Stays fixed during the loop. Compared with a mark that moved to 9:30 at once, the 9:20 call
    // would look old and end the loop.
    const FILETIME known = m_newestCall;
    FILETIME newest = known;
    while (SUCCEEDED(hr = log.Next())) {
        const CALLLOGENTRY& record = log.Entry();
        if (CompareFileTime(&record.ftStartTime, &known) < 1) break;
        // Comes before the filters on purpose: a call the settings leave out must still move the
        // mark, or it would seem new again at the next state message.
        if (Newer(record.ftStartTime, newest)) newest = record.ftStartTime;
        if (!PassesCallFilter(record)) continue;
        if (!PassesRangeFilter(record)) break;
        CCallEntry* entry = CCallEntry::FromRecord(record);
        if (!entry) continue;
        if (IsDuplicate(entry))
            delete entry;
        else
            Insert(entry);
    }
    if (FAILED(hr) && hr != kNoMoreCalls) m_callsUnreadable = true;
    m_newestCall = newest;
    return log.Close();
}

// ---- messages -----------------------------------------------------------------------------------

void CHistoryView::LoadSms(int received, int outgoing)
{
    CSmsStore* store = CSmsStore::Instance();
    if (!store || !m_options) return;
    // The limit applies to each folder, so more may arrive than the list keeps; Finish makes the
    // final cut.
    const int maximum = SizeLimit();
    // The store compares local times.
    const FILETIME limit =
        m_options->historyRange == HISTORY_RANGE_LAST_MONTH ? ToLocal(HistoryMonthLimit()) : FILETIME{0, 0};
    const DWORD sms = m_options->smsHistory;
    CQorPtrArray in, out;
    if (received && (sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_INCOMING) &&
        FAILED(store->ListMessages(&in, maximum, limit, SMSFOLDER_RECEIVED)))
        m_receivedUnreadable = true;
    if (outgoing && (sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_OUTGOING)) {
        // Both folders are read even if the first fails, so that whatever can be read is shown
        // beside the notice.
        const HRESULT queued = store->ListMessages(&out, maximum, limit, SMSFOLDER_OUTGOING);
        const HRESULT sent = store->ListMessages(&out, maximum, limit, SMSFOLDER_SENT);
        if (FAILED(queued) || FAILED(sent)) m_outgoingUnreadable = true;
    }
    // Only the directions loaded have their newest time set: the other keeps what it knows.
    struct Direction {
        int asked;
        CQorPtrArray* records;
        FILETIME* newest;
        bool unreadable;
    } directions[] = {{received, &in, &m_newestReceived, m_receivedUnreadable},
                      {outgoing, &out, &m_newestOutgoing, m_outgoingUnreadable}};
    for (Direction& d : directions) {
        const int count = d.records->GetCount();
        for (int i = 0; i < count; ++i) {
            SmsRecord* r = static_cast<SmsRecord*>(d.records->GetAt(i));
            if (!r) continue;
            if (IsZero(*d.newest) || Newer(r->time, *d.newest)) *d.newest = r->time;
            // The entry takes the record over. Only when the entry cannot be allocated does the
            // record have to be deleted here.
            CSmsEntry* entry = new (std::nothrow) CSmsEntry(r);
            if (!entry) {
                delete r;
                continue;
            }
            Insert(entry);
        }
        // Just empties the array: its records now belong to the entries.
        d.records->RemoveAll();
        // An empty folder sets the mark to the present, as LoadCalls does. The asked test matters
        // because a direction that was not requested also has an empty array, and its mark must
        // not jump ahead.
        if (d.asked && count == 0 && !d.unreadable) *d.newest = UtcNow();
    }
}

// Loads one direction, chosen by the argument. The store gets the mark in local time as its lower
// limit; a zero mark stays zero and so sets no limit.
void CHistoryView::LoadNewSms(int received)
{
    CSmsStore* store = CSmsStore::Instance();
    if (!store || !m_options) return;
    FILETIME* newest = received ? &m_newestReceived : &m_newestOutgoing;
    const FILETIME limit = ToLocal(*newest);
    const DWORD sms = m_options->smsHistory;
    CQorPtrArray records;
    // 500 is the largest limit the list can have, so asking for more would bring nothing that
    // Finish keeps.
    if (received && (sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_INCOMING) &&
        FAILED(store->ListMessages(&records, 500, limit, SMSFOLDER_RECEIVED)))
        m_receivedUnreadable = true;
    if (!received && (sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_OUTGOING)) {
        const HRESULT queued = store->ListMessages(&records, 500, limit, SMSFOLDER_OUTGOING);
        const HRESULT sent = store->ListMessages(&records, 500, limit, SMSFOLDER_SENT);
        if (FAILED(queued) || FAILED(sent)) m_outgoingUnreadable = true;
    }
    for (int i = 0; i < records.GetCount(); ++i) {
        SmsRecord* r = static_cast<SmsRecord*>(records.GetAt(i));
        if (!r) continue;
        // Only the mark moves here; the limit given to the store was fixed before.
        if (Newer(r->time, *newest)) *newest = r->time;
        CSmsEntry* entry = new (std::nothrow) CSmsEntry(r);
        if (!entry) {
            delete r;
            continue;
        }
        if (IsDuplicate(entry))
            delete entry;
        else
            Insert(entry);
    }
    records.RemoveAll();
}

// Asks the store for one message past the mark. If there is none, or the read fails, the mark
// itself comes back, which OnUserMessage does not take as newer.
FILETIME CHistoryView::GetNewestReceivedSmsTime()
{
    FILETIME answer = m_newestReceived;
    CSmsStore* store = CSmsStore::Instance();
    if (!store) return answer;
    CQorPtrArray list;
    store->ListMessages(&list, 1, ToLocal(m_newestReceived), SMSFOLDER_RECEIVED);
    if (list.GetCount() > 0) answer = static_cast<SmsRecord*>(list.GetAt(0))->time;
    FreeRecords(&list);
    return answer;
}

FILETIME CHistoryView::GetNewestOutgoingSmsTime()
{
    FILETIME answer = m_newestOutgoing;
    CSmsStore* store = CSmsStore::Instance();
    if (!store) return answer;
    CQorPtrArray list;
    const FILETIME limit = ToLocal(m_newestOutgoing);
    store->ListMessages(&list, 1, limit, SMSFOLDER_OUTGOING);
    store->ListMessages(&list, 1, limit, SMSFOLDER_SENT);
    // The first record of either folder is enough, since the answer is used only to tell whether
    // something is newer than the mark. LoadNewSms then finds the real newest time.
    if (list.GetCount() > 0) answer = static_cast<SmsRecord*>(list.GetAt(0))->time;
    FreeRecords(&list);
    return answer;
}

void CHistoryView::RefreshReadFlags()
{
    CSmsStore* store = CSmsStore::Instance();
    if (!store) return;
    // Borrows the records of the rows, which stay their owners. That is why the array is emptied
    // at the end and its records are not deleted.
    CQorPtrArray unread;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        CHistoryEntry* e = EntryOf(m_list.GetItem(i));
        if (e && e->m_kind == HISTORY_SMS) {
            SmsRecord* r = static_cast<CSmsEntry*>(e)->m_record;
            if (r && !r->read) unread.Add(r);
        }
    }
    if (unread.GetCount() > 0) store->MarkReadList(&unread);
    unread.RemoveAll();
}

// ---- state messages -----------------------------------------------------------------------------

LRESULT CHistoryView::OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    Trace(TEXT("History: state message %u, value %u"), message, DWORD(wParam));
    if (!m_options) return 1;
    // What could not be read is tried again at every change the phone reports.
    const bool unreadable = m_callsUnreadable || MessagesUnreadable();
    RecoverUnreadable();
    if (unreadable && m_parent) InvalidateRect(m_parent, &m_rcView, FALSE);
    // Taken after the recovery, which may have moved the marks. The cases below replace only the
    // times they ask for; the others stay equal to their marks and load nothing.
    FILETIME call = m_newestCall, received = m_newestReceived, outgoing = m_newestOutgoing;
    const DWORD sms = m_options->smsHistory;
    const bool calls = m_options->callHistory != CALL_HISTORY_OFF;
    const bool smsIn = sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_INCOMING;
    const bool smsOut = sms == SMS_HISTORY_ALL || sms == SMS_HISTORY_OUTGOING;
    switch (message) {
    case UWM_STATE_TIME: {
        // A hidden window skips the counting and the searches.
        if (!IsWindowVisible(m_parent ? m_parent : window)) return 1;
        // Deletions made elsewhere lower a count; a count that cannot be read says nothing.
        BOOL ok = FALSE;
        UINT n = GetCallLogCount(&ok);
        // Only a drop matters here: 12 calls stored and 11 counted means a deletion, and the part
        // is read again. Additions are found by their times below.
        if (calls && ok && n < m_callCount) WithWaitCursor([&] { Reload(1, 0, 0); });
        n = GetReceivedSmsCount(&ok);
        if (smsIn && ok && n < m_receivedCount) WithWaitCursor([&] { Reload(0, 1, 0); });
        n = GetOutgoingSmsCount(&ok);
        if (smsOut && ok && n < m_outgoingCount) WithWaitCursor([&] { Reload(0, 0, 1); });
        // Asked after the reloads above, so that they are compared with the marks those have just
        // set.
        if (smsIn) received = GetNewestReceivedSmsTime();
        if (smsOut) outgoing = GetNewestOutgoingSmsTime();
        if (calls) call = GetNewestCallTime(m_newestCall);
        break;
    }
    case UWM_STATE_PHONESTATUS:
        // While a call is being talked the times stay as they are, so nothing is loaded. Other
        // phone states look for a new call just as the missed-call message does.
        if (DWORD(wParam) & SN_PHONECALLTALKING_BITMASK) break;
        [[fallthrough]];
    case UWM_STATE_MISSEDCALLS:
        if (calls) call = GetNewestCallTime(m_newestCall);
        break;
    case UWM_STATE_UNREADSMS:
        if (smsIn) received = GetNewestReceivedSmsTime();
        if (smsOut) outgoing = GetNewestOutgoingSmsTime();
        // Messages may have been read elsewhere without a new one arriving, so the flags are
        // refreshed and the rows redrawn in any case.
        RefreshReadFlags();
        InvalidateAll();
        break;
    default: break;
    }
    const bool newCall = Newer(call, m_newestCall), newIn = Newer(received, m_newestReceived),
               newOut = Newer(outgoing, m_newestOutgoing);
    if (!newCall && !newIn && !newOut) return 1;
    WithWaitCursor([&] { LoadNewer(newCall, newIn, newOut); });
    InvalidateRect(m_parent ? m_parent : window, &m_list.m_rcItems, FALSE);
    return 1;
}

void CHistoryView::OnShow()
{
    RecoverUnreadable();
    if (m_options && m_options->callHistory != CALL_HISTORY_OFF) ResetMissedCallCount();
}

// ---- layout, drawing and input ------------------------------------------------------------------

int CHistoryView::SetRect(int left, int top, int right, int bottom)
{
    const RECT r{left, top, right, bottom};
    if (EqualRect(&r, &m_rcView)) return 1;
    CTabView::SetRect(left, top, right, bottom);
    // Forced, because LayoutList otherwise does nothing as long as the notice neither appears nor
    // goes.
    LayoutList(true);
    return 1;
}

// One and a half small-icon widths high, below a margin. With an icon width of 16 on a
// low-resolution screen it runs from 3 to 27 pixels below the view's top.
RECT CHistoryView::NoticeRect() const
{
    const int U = GetSystemMetrics(SM_CXSMICON);
    const int margin = IsHighRes() ? 6 : 3;
    return RECT{m_rcView.left, m_rcView.top + margin, m_rcView.right, m_rcView.top + margin + U + U / 2};
}

// Moves the list only when the notice appears or goes, unless forced. The list gets a width and a
// height, not a right and bottom edge. In a low-resolution view 240 wide with a 24-pixel notice it
// starts 6 pixels in and 27 down and is 228 wide.
void CHistoryView::LayoutList(bool always)
{
    const bool notice = UnreadableNotice() != nullptr;
    if (notice == m_noticeShown && !always) return;
    m_noticeShown = notice;
    const RECT& v = m_rcView;
    // Below the notice while a part could not be read.
    const int below = notice ? NoticeRect().bottom - NoticeRect().top : 0;
    if (IsHighRes())
        m_list.SetRect(v.left + 12, v.top + 6 + below, v.right - v.left - 24, v.bottom - v.top - 6 - below);
    else
        m_list.SetRect(v.left + 6, v.top + 3 + below, v.right - v.left - 12, v.bottom - v.top - 3 - below);
    InvalidateAll();
}

// Everything is composed in the back buffer and then copied to the given DC, so the window does
// not flicker. Nothing is done when the clip misses the view.
int CHistoryView::OnDraw(HDC dc, const RECT& view, const RECT& clip)
{
    if (!QorRectsIntersect(clip, m_rcView) || !m_backBuffer || m_backBuffer->IsEmpty()) return 1;
    RECT area = clip;
    if (area.left < view.left) area.left = view.left;
    if (area.right > view.right) area.right = view.right;
    if (area.bottom > view.bottom) area.bottom = view.bottom;
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (m_painter) m_painter->DrawBackground(m_backBuffer, area, screen, 0);
    const WCHAR* notice = UnreadableNotice();
    if (m_list.GetCount() > 0) {
        m_list.Draw(m_backBuffer, view, clip);
    } else if (!notice) {
        RECT items = m_list.m_rcItems;
        QorDrawText(m_backBuffer->GetDC(), TEXT("no entries"), &items, DT_CENTER, GetNormalFont(), m_list.m_colorNormal,
                    TRANSPARENT);
    }
    // What is missing is said above what could be read.
    if (notice) {
        RECT r = NoticeRect();
        QorDrawShadowText(m_backBuffer->GetDC(), notice, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                          GetNormalFont(), kWhite, RGB(0, 0, 0), TRANSPARENT);
    }
    // Drawn after the list, so it stays on top.
    if (m_painter) m_painter->DrawTitleLine(m_backBuffer, area, screen);
    // The main window lends its back buffer's DC: nothing to copy then.
    if (dc && dc != m_backBuffer->GetDC()) {
        const int left = clip.left > view.left ? clip.left : view.left;
        const int bottom = clip.bottom < view.bottom ? clip.bottom : view.bottom;
        BitBlt(dc, left, clip.top, clip.right - left, bottom - clip.top, m_backBuffer->GetDC(), left, clip.top,
               SRCCOPY);
    }
    return 1;
}

// The list's draw callback; the last argument is the view that Create registered. The right edge
// is pulled in by a sixteenth of the icon width, 1 pixel at 16 and 2 at 32.
void CHistoryView::DrawItem(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* view)
{
    CHistoryView* self = static_cast<CHistoryView*>(view);
    CHistoryEntry* entry = EntryOf(item);
    if (!self || !entry) return;
    RECT r = rect;
    r.right -= GetSystemMetrics(SM_CXSMICON) / 16;
    const COLORREF color = selected ? self->m_list.m_colorSelected : self->m_list.m_colorNormal;
    entry->Draw(buffer, GetTypeIconStrip(), r, selected, color, 1);
}

void CHistoryView::DrawSelection(CQorScrollList* list, CQorBitmap* buffer, const RECT& rect)
{
    const int U = GetSystemMetrics(SM_CXSMICON);
    CQorBitmap* strip = GetTypeIconStrip();
    RECT r = rect;
    // The selection starts right of the type icon, so the icon stays uncovered. A strip 80 wide
    // has five cells of 16; with an icon width of 16 the start moves by 16 + 2 = 18 pixels.
    r.left += (strip && !strip->IsEmpty() ? strip->Width() / 5 : 0) + U / 8;
    if (list->m_style & QOR_LIST_SCROLLBAR) r.right += U / 16;
    r.top += U / 16;
    r.bottom -= U / 8;
    // The qualified name calls the base class's drawing directly. A plain call would reach the
    // override in CHistoryList, which leads back here without end.
    list->CQorScrollList::DrawSelection(buffer, r);
}

LRESULT CHistoryView::OnLButtonDown(int x, int y)
{
    const POINT p{x, y};
    if (!PtInRect(&m_rcView, p)) {
        // Forgets an earlier press, so that the release of this one is not taken for the list's.
        m_list.m_penZone = QOR_PEN_NONE;
        return 0;
    }
    m_penDown = p;
    return m_list.OnLButtonDown(p);
}

LRESULT CHistoryView::OnLButtonUp(int x, int y)
{
    const POINT p{x, y};
    // A release outside the view still goes to the list if the press began in it, so the list can
    // end its drag.
    if (!PtInRect(&m_rcView, p) && m_list.m_penZone == QOR_PEN_NONE) return 0;
    // Read before the list handles the release, which may reset it.
    const int zone = m_list.m_penZone;
    LRESULT r = m_list.OnLButtonUp(p);
    if (zone == QOR_PEN_ITEMS) r |= 1;
    return r;
}

LRESULT CHistoryView::OnMouseMove(int x, int y) { return m_list.OnMouseMove(POINT{x, y}); }

LRESULT CHistoryView::OnTimer(UINT_PTR id, LPARAM)
{
    m_list.OnTimer(id);
    return -1;
}

LRESULT CHistoryView::OnChar(WPARAM, LPARAM) { return -1; }

// While the tab bar has the focus the keys belong to it, and 0 leaves them unhandled here.
LRESULT CHistoryView::OnKeyDown(HWND, UINT key, LPARAM)
{
    if (!HasFocus()) return 0;
    return m_list.OnKeyDown(key);
}

// The view has the focus whenever the tab bar does not, so also when there is no tab bar.
int CHistoryView::HasFocus()
{
    CTabBar* bar = CTabBar::Instance();
    return bar && bar->HasFocus() ? 0 : 1;
}

void CHistoryView::Invalidate()
{
    if (m_parent) InvalidateRect(m_parent, &m_rcView, FALSE);
    InvalidateAll();
}

// ---- menu and commands --------------------------------------------------------------------------

CHistoryEntry* CHistoryView::SelectedEntry()
{
    // The index is checked against the present count, as the list may be empty or have shrunk. The
    // entry returned still belongs to the list and lasts only as long as its row.
    const int i = m_list.GetSelection();
    if (i < 0 || i >= m_list.GetCount()) return nullptr;
    return EntryOf(m_list.GetItem(i));
}

const WCHAR* CHistoryView::GetSelectedNumber()
{
    CHistoryEntry* e = SelectedEntry();
    return e ? e->Number() : nullptr;
}

// Replying is offered for a message, and adding to the contacts for a call that nobody could name.
// The other items do not depend on the selected row.
int CHistoryView::BuildMenu()
{
    if (!m_menu) return 1;
    CHistoryEntry* e = SelectedEntry();
    if (e && e->m_kind == HISTORY_SMS) m_menu->AddItem(TEXT("SMS Reply"), IDM_HISTORY_SMS_REPLY, 0, 0, FALSE);
    if (e && e->m_kind == HISTORY_CALL && static_cast<CCallEntry*>(e)->m_canAdd)
        m_menu->AddItem(TEXT("Add to Contacts"), IDM_HISTORY_ADD_CONTACT, 0, 0, FALSE);
    m_menu->AddItem(TEXT("Call"), IDM_HISTORY_CALL, 0, 0, FALSE);
    m_menu->AddItem(TEXT("Compose SMS"), IDM_HISTORY_COMPOSE_SMS, 0, 0, FALSE);
    m_menu->AddItemFromResource(IDS_CONVERSATION_HISTORY, m_module, IDM_CONVERSATION, 0, 0, FALSE);
    m_menu->AddItem(TEXT("Mark All as Read"), IDM_MARK_ALL_READ, 0, 0, FALSE);
    m_menu->AddItem(TEXT("Delete"), IDM_DELETE_MENU, 0, 0, FALSE);
    m_menu->AddSeparator();
    return 1;
}

void CHistoryView::ShowDeleteMenu()
{
    if (!m_menu) return;
    // The same menu object is used again, so the items of the menu that led here must go first.
    m_menu->DeleteAllItems();
    m_menu->AddHeading(TEXT("Delete"));
    m_menu->AddItem(TEXT("Delete entry"), IDM_DELETE_ENTRY, SelectedEntry() ? 0 : QOR_ITEM_DISABLED, 0, FALSE);
    m_menu->AddItem(TEXT("Delete all calls"), IDM_DELETE_ALL_CALLS, 0, 0, FALSE);
    m_menu->AddItem(TEXT("Delete all SMS"), IDM_DELETE_ALL_SMS, 0, 0, FALSE);
    m_menu->AddItem(TEXT("Delete all"), IDM_DELETE_ALL, 0, 0, FALSE);
    m_menu->SetSelection(0, TRUE);
    // The menu just closed opens again only after its guard time, counted from its close.
    const DWORD since = GetTickCount() - m_menu->m_closeTick;
    if (m_menu->m_closeTick && since <= kMenuReopenMs) Sleep(kMenuReopenMs + 1 - since);
    const RECT& v = m_rcView;
    const int W = v.right - v.left;
    m_menu->Show(m_parent, m_module, QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION, v.left + W / 6, 10, 2 * W / 3,
                 v.bottom - 10, v.left, v.bottom - 10, W / 6, 10, QOR_MENU_FIT_BOTTOM);
}

// Receives both the rows' own commands, set in Insert, and those of the two menus. Unknown ids are
// ignored, and the answer is still 1.
LRESULT CHistoryView::OnCommand(UINT id, LPARAM)
{
    switch (id) {
    case IDC_HISTORY_SMS: OpenSms(); break;
    case IDC_HISTORY_CALL: OpenCall(); break;
    case IDM_HISTORY_CALL: {
        const WCHAR* number = GetSelectedNumber();
        // The text shown for a call without a number must not be dialled.
        if (!number || !number[0] || !wcscmp(number, HISTORY_NO_NUMBER)) break;
        PlaceCall(number);
        break;
    }
    case IDM_HISTORY_SMS_REPLY: {
        const WCHAR* number = GetSelectedNumber();
        // The alert sounds only when the composer fails to start; without a number nothing
        // happens.
        if (number && number[0] && !StartComposer(TEXT("SMS"), number)) MessageBeep(MB_ICONHAND);
        break;
    }
    case IDM_HISTORY_COMPOSE_SMS: StartComposer(TEXT("SMS"), TEXT("")); break;
    case IDM_HISTORY_ADD_CONTACT: {
        CHistoryEntry* e = SelectedEntry();
        if (!e || e->m_kind != HISTORY_CALL || !static_cast<CCallEntry*>(e)->m_canAdd) break;
        // A copy, because the list may change while the new contact is edited, and the entry with
        // its number may be gone by then.
        WCHAR* number = m_strings ? m_strings->Duplicate(e->Number()) : nullptr;
        CPoomContacts* store = CPoomContacts::Instance();
        if (number && store) {
            ShowWindow(m_parent, SW_HIDE);
            store->NewContact(m_parent, number);
            ShowWindow(m_parent, SW_SHOW);
        }
        if (m_strings) m_strings->Free(&number);
        break;
    }
    case IDM_CONVERSATION: OpenConversation(); break;
    case IDM_MARK_ALL_READ: MarkAllAsRead(); break;
    case IDM_DELETE_MENU: ShowDeleteMenu(); break;
    case IDM_DELETE_ENTRY: DeleteEntry(); break;
    case IDM_DELETE_ALL_SMS: DeleteAllSms(1); break;
    case IDM_DELETE_ALL_CALLS: DeleteAllCalls(1); break;
    case IDM_DELETE_ALL: DeleteAll(); break;
    default: break;
    }
    return 1;
}

void CHistoryView::OpenSms()
{
    CHistoryEntry* e = SelectedEntry();
    if (!e || e->m_kind != HISTORY_SMS || !static_cast<CSmsEntry*>(e)->m_record) return;
    if (!g_pages || !g_pages->openSms) return;
    // The page and the nested loop may change the list: what is used afterwards is found again.
    CHistoryEntry* copy = e->Clone();
    if (!copy) return;
    g_pages->openSms(this, static_cast<CSmsEntry*>(copy)->m_record);
    // Searched by identity and not by the old index, since new rows may have shifted it. The page
    // worked on a copy, so the listed record has to be marked as read here.
    const int i = FindSame(*copy);
    if (i >= 0) {
        SmsRecord* r = static_cast<CSmsEntry*>(EntryOf(m_list.GetItem(i)))->m_record;
        if (r) r->read = 1;
    }
    delete copy;
    Invalidate();
}

void CHistoryView::OpenCall()
{
    CHistoryEntry* e = SelectedEntry();
    if (!e || e->m_kind != HISTORY_CALL || !g_pages || !g_pages->openCall) return;
    // The page gets a copy for the same reason as in OpenSms. Nothing has to be carried back to
    // the row, so no search follows.
    CHistoryEntry* copy = e->Clone();
    if (!copy) return;
    g_pages->openCall(this, static_cast<CCallEntry*>(copy));
    delete copy;
    Invalidate();
}

void CHistoryView::OpenConversation()
{
    CHistoryEntry* e = SelectedEntry();
    if (!e || !g_pages || !g_pages->openConversation) return;
    CHistoryEntry* copy = e->Clone();
    if (!copy) return;
    g_pages->openConversation(this, copy);
    delete copy;
    Invalidate();
}

// Handles each source only if its history is switched on. The rows' own flags are not touched
// here; RefreshReadFlags deals with them when the unread count is reported.
void CHistoryView::MarkAllAsRead()
{
    if (!m_options) return;
    if (m_options->callHistory != CALL_HISTORY_OFF) ResetMissedCallCount();
    if (m_options->smsHistory != SMS_HISTORY_OFF)
        if (CSmsStore* store = CSmsStore::Instance()) store->MarkReadCount(int(GetUnreadSmsCount()));
}

// The record is deleted at its source first, and the row goes only if that succeeded, so the list
// does not hide something that still exists. A call is identified in the log by its start time.
void CHistoryView::DeleteEntry()
{
    const int i = m_list.GetSelection();
    CHistoryEntry* e = SelectedEntry();
    if (!e) return;
    if (e->m_kind == HISTORY_SMS) {
        const SmsRecord* r = static_cast<CSmsEntry*>(e)->m_record;
        CSmsStore* store = CSmsStore::Instance();
        if (!r || !store || store->DeleteMessage(r) != S_OK) {
            MessageBeep(MB_ICONHAND);
            return;
        }
        // The stored count follows the deletion. Otherwise the next comparison in OnUserMessage
        // would take it for one made elsewhere and reload the part. The test for zero keeps the
        // unsigned count from wrapping.
        UINT& count = r->incoming ? m_receivedCount : m_outgoingCount;
        if (count) --count;
    } else {
        if (DeleteCallLogRecord(e->Time()) != S_OK) {
            MessageBeep(MB_ICONHAND);
            return;
        }
        if (m_callCount) --m_callCount;
    }
    // Must come last, since the entry and its record are still used above.
    m_list.DeleteItem(i);
    Invalidate();
}

bool CHistoryView::Confirm(const WCHAR* text, const WCHAR* title)
{
    CQorMessageBox box;
    box.SetSkin(m_backBuffer, m_painter, 1, 1);
    const INT_PTR answer = box.Show(text, title, m_parent, m_module, 1);
    // The message box covered part of the view, so it is redrawn whatever the answer. Anything but
    // Yes counts as no.
    Invalidate();
    return answer == IDYES;
}

// DeleteAll passes 0, because it has already asked. After a success the rows are removed without
// reading the store again, and the counts are zeroed to match.
void CHistoryView::DeleteAllSms(int confirm)
{
    if (confirm && !Confirm(TEXT("Are you sure you want to permanently delete your SMS history?"), TEXT("Delete SMS")))
        return;
    CSmsStore* store = CSmsStore::Instance();
    if (store && store->ClearAll() == S_OK) {
        RemoveSms(1, 1);
        m_receivedCount = m_outgoingCount = 0;
    } else {
        // What could not be deleted is shown as it is now in the store.
        MessageBeep(MB_ICONHAND);
        Reload(0, 1, 1);
    }
    Invalidate();
}

void CHistoryView::DeleteAllCalls(int confirm)
{
    if (confirm &&
        !Confirm(TEXT("Are you sure you want to permanently delete your call history?"), TEXT("Delete Call History")))
        return;
    if (DeleteAllCallLogRecords() == S_OK) {
        RemoveCalls();
        m_callCount = 0;
    } else {
        MessageBeep(MB_ICONHAND);
        // Some records may have gone before the failure, so the list is rebuilt from what the log
        // still holds.
        Reload(1, 0, 0);
    }
    Invalidate();
}

// One question covers both sources. They are deleted independently, so a failure with the messages
// does not keep the calls from being deleted.
void CHistoryView::DeleteAll()
{
    if (!Confirm(TEXT("Are you sure you want to permanently delete your history?"), TEXT("Delete History"))) return;
    DeleteAllSms(0);
    DeleteAllCalls(0);
}
