// The History tab inside the test process: what the list holds after a load under each of the
// history options, what the state messages add, and what its commands delete and mark, each
// checked against the call log and the SMS store.
#include <gtest/gtest.h>

#include <snapi.h>

#include <memory>
#include <string>
#include <vector>

#include "ContactsState.h"
#include "ContactsWindowTest.h"
#include "HistoryData.h"
#include "HistoryView.h"
#include "QorBitmap.h"
#include "registry_values.h"
#include "resource.h"

namespace {

using namespace historytest;
using plat::mapi::Folder;

// The fixed clock of these tests is 12:34:05 UTC on 15 January 2026.
const uint64_t kNoon = Utc(2026, 1, 15, 12, 0);

// One list row copied out as plain values. The strings are copies, so a vector of rows stays
// usable after a reload or a delete has changed the list it was taken from.
struct Row {
    int kind;
    int icon;
    std::u16string name;
    std::u16string number;
    uint64_t time;
    UINT command;
};

// The tests share one course: AddCall and AddSms fill the stores, Open brings up the list, and
// then options, state messages or commands change it. The helpers read the live list on each call
// and cache nothing, so rows taken before a change have to be taken again after it.
class HistoryTest : public contactstest::HistoryWindowTest {
protected:
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        CQorScrollList& list = view_->List();
        for (int i = 0; i < list.GetCount(); ++i) {
            QorListItem* item = list.GetItem(i);
            // The cast is unchecked: it relies on the userData of every item in this list being a
            // CHistoryEntry.
            auto* e = static_cast<CHistoryEntry*>(item->userData);
            // A null name or number becomes an empty string here, because a std::u16string must
            // not be built from a null pointer.
            rows.push_back({e->m_kind, e->IconKind(), e->Name() ? e->Name() : u"", e->Number() ? e->Number() : u"",
                            U64(e->Time()), item->commandId});
        }
        return rows;
    }
    // The index is not checked and the item is dereferenced at once, so i has to be below
    // GetCount().
    CHistoryEntry* EntryAt(int i) { return static_cast<CHistoryEntry*>(view_->List().GetItem(i)->userData); }
    // The values go straight into the window's options, with no message to the view, so the reload
    // has to follow for the list to be read under them.
    void SetOptions(DWORD sms, DWORD calls, DWORD range)
    {
        ContactOptions* o = window_->Options();
        o->smsHistory = sms;
        o->callHistory = calls;
        o->historyRange = range;
        view_->ReloadAll();
    }
    // Sent, not posted: the window has handled the message by the time the call returns, so the
    // next line can check the result without pumping messages.
    void State(UINT message, WPARAM value = 0) { SendMessageW(hwnd_, message, value, 0); }
    void Command(UINT id) { SendMessageW(hwnd_, WM_COMMAND, id, 0); }
    // Selects the first row with this name and returns its index; with no match it returns -1 and
    // leaves the selection alone. A message from a sender without a name is found by its number,
    // since that fills the name, but a nameless call is called "Unknown" and cannot be found by
    // its number.
    int Select(const std::u16string& name)
    {
        for (int i = 0; i < view_->List().GetCount(); ++i)
            if (EntryAt(i)->Name() && EntryAt(i)->Name() == name) {
                view_->List().SetSelection(i, TRUE);
                return i;
            }
        return -1;
    }
};

// The entries are added out of time order and alternate between the two stores, so the expected
// order, 25, 20, 15, 10, 5 and 0 minutes after noon, comes about only if calls and messages are
// merged by time.
TEST_F(HistoryTest, CallsAndMessagesAreListedNewestFirstWithWhatTheLogLacksFilledIn)
{
    AddCall(kNoon, IOM_MISSED, u"+16175550100");
    AddCall(kNoon + 10 * kMinute, IOM_INCOMING, u"+16175550101", u"Ava Park", u"m");
    AddCall(kNoon + 20 * kMinute, IOM_OUTGOING, u"+16175550102", u"Ben Ode", u"w");
    AddCall(kNoon + 5 * kMinute, IOM_INCOMING, nullptr);
    AddSms(Folder::kReceived, kNoon + 15 * kMinute, u"+16175550103", u"hello");
    AddSms(Folder::kSent, kNoon + 25 * kMinute, u"+16175550104", u"bye");
    Open();
    const std::vector<Row> rows = Rows();
    // This has to stop the test on a mismatch: the loop below runs to rows.size() and would read
    // past the six expected rows if the list held more.
    ASSERT_EQ(6u, rows.size());
    const Row expected[] = {
        {HISTORY_SMS, HISTORY_ICON_SMS_OUTGOING, u"+16175550104", u"+16175550104", kNoon + 25 * kMinute, 5000},
        {HISTORY_CALL, HISTORY_ICON_CALL_OUTGOING, u"Ben Ode", u"+16175550102", kNoon + 20 * kMinute, 5001},
        {HISTORY_SMS, HISTORY_ICON_SMS_RECEIVED, u"+16175550103", u"+16175550103", kNoon + 15 * kMinute, 5000},
        {HISTORY_CALL, HISTORY_ICON_CALL_INCOMING, u"Ava Park", u"+16175550101", kNoon + 10 * kMinute, 5001},
        {HISTORY_CALL, HISTORY_ICON_CALL_INCOMING, u"Unknown", u"# unavailable", kNoon + 5 * kMinute, 5001},
        {HISTORY_CALL, HISTORY_ICON_CALL_MISSED, u"Unknown", u"+16175550100", kNoon, 5001},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].kind, rows[i].kind);
        EXPECT_EQ(expected[i].icon, rows[i].icon);
        EXPECT_EQ(expected[i].name, rows[i].name);
        EXPECT_EQ(expected[i].number, rows[i].number);
        EXPECT_EQ(expected[i].time, rows[i].time);
        EXPECT_EQ(expected[i].command, rows[i].command);
    }
    // Only a caller with a number and without a name can be added to the contacts.
    EXPECT_EQ(0, static_cast<CCallEntry*>(EntryAt(3))->m_canAdd);
    // Row 4 has neither name nor number, row 3 has both, and row 5 has only a number; row 5 alone
    // gives 1.
    EXPECT_EQ(0, static_cast<CCallEntry*>(EntryAt(4))->m_canAdd);
    EXPECT_EQ(1, static_cast<CCallEntry*>(EntryAt(5))->m_canAdd);
    EXPECT_EQ(std::u16string(u"m"), static_cast<CCallEntry*>(EntryAt(3))->m_numberType);
}

// A row of the entry drawn alone, selected or not, into a bitmap of the list's width.
std::vector<COLORREF> RowPixels(CHistoryEntry* entry, int width, int selected)
{
    // The height follows the small icon: two icon widths and 8 pixels more, so 40 for an icon of
    // 16.
    const int height = 2 * GetSystemMetrics(SM_CXSMICON) + 8;
    CQorBitmap row;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a vector.
    EXPECT_EQ(S_OK, row.CreateSized(nullptr, width, height, FALSE, TRUE, FALSE, 16));
    // Filled first, so that pixels Draw leaves untouched are the same in every bitmap and cannot
    // make two rows differ.
    row.FillRect(RECT{0, 0, width, height}, RGB(0, 0, 0));
    EXPECT_EQ(S_OK, entry->Draw(&row, GetTypeIconStrip(), RECT{0, 0, width, height}, selected, RGB(255, 255, 255), 1));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(row.GetPixel(x, y));
    return pixels;
}

TEST_F(HistoryTest, HugeNamesAndTextsDrawAsTheirStartsWhileTheStoresKeepThemWhole)
{
    // The longest texts each store takes: the call log any, the SMS store 40,000 characters of
    // text and 256 of address.
    std::u16string name, text, sender(256, u'5');
    while (name.size() < 100000) name += u"Bartholomew Montgomery-Fitzwilliam ";
    // The loop above overshoots by part of a phrase; the cut makes the length exactly 100,000.
    name.resize(100000);
    // The high half becomes the last character within kDisplayLineChars and the low half the first
    // one beyond it. The name therefore has to be cut one character earlier, which is why
    // kDisplayLineChars - 1 characters are expected further down.
    name[kDisplayLineChars - 1] = 0xD83D;  // a pair cut in half would end the kept name
    name[kDisplayLineChars] = 0xDE00;
    while (text.size() < 40000) text += u"The train is late again, see you at the station. ";
    text.resize(40000);
    sender[0] = u'+';
    AddCall(kNoon, IOM_INCOMING, u"+16175550101", name.c_str(), u"m");
    AddSms(Folder::kReceived, kNoon + kMinute, sender, text);
    Open();
    ASSERT_EQ(2, view_->List().GetCount());
    // The message is a minute newer than the call, so it is row 0 and the call row 1. The kinds
    // are asserted before any member of the derived types is read, as static_cast would not notice
    // a wrong one.
    auto* call = static_cast<CCallEntry*>(EntryAt(1));
    auto* sms = static_cast<CSmsEntry*>(EntryAt(0));
    ASSERT_EQ(HISTORY_CALL, call->m_kind);
    ASSERT_EQ(HISTORY_SMS, sms->m_kind);
    EXPECT_EQ(name.substr(0, kDisplayLineChars - 1), call->Name());
    // A message is kept whole for its page.
    EXPECT_EQ(sender, sms->Name());
    EXPECT_EQ(text, sms->m_record->text);
    // The call log and the SMS store keep every character.
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ(name, Calls()[0].name);
    ASSERT_EQ(1u, Messages(Folder::kReceived).size());
    EXPECT_EQ(text, Messages(Folder::kReceived)[0].subject);

    // Each row shows what a row of far shorter texts with the same starts shows.
    const size_t shown = 300;
    CALLLOGENTRY record{};
    record.cbSize = sizeof record;
    // The same start as the stored call, so that the two rows can differ only in the length of
    // their names.
    record.ftStartTime = record.ftEndTime = Ft(kNoon);
    record.iom = IOM_INCOMING;
    // 300 characters have to be more than a row of the screen's width can show. If the short text
    // ended within sight, its row would differ from that of the long one.
    const std::u16string shortName = name.substr(0, shown);
    record.pszNumber = const_cast<PWSTR>(u"+16175550101");
    record.pszName = const_cast<PWSTR>(shortName.c_str());
    record.pszNameType = const_cast<PWSTR>(u"m");
    std::unique_ptr<CCallEntry> shortCall(CCallEntry::FromRecord(record));
    ASSERT_NE(nullptr, shortCall);
    auto* shortRecord = new SmsRecord();
    ASSERT_EQ(1, shortRecord->CopyFrom(sms->m_record));
    // The copy's long strings are freed before their pointers are overwritten. The listed entry's
    // own record is not touched, since that entry is drawn for comparison below.
    delete[] shortRecord->address;
    delete[] shortRecord->text;
    // Both strings are bounded by 300: the sender's 256 characters are below that, the text's
    // 40,000 far above it.
    shortRecord->address = DuplicateBounded(sender.c_str(), shown);
    shortRecord->text = DuplicateBounded(text.c_str(), shown);
    CSmsEntry shortSms(shortRecord);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    for (int selected : {0, 1}) {
        SCOPED_TRACE(selected);
        EXPECT_TRUE(RowPixels(call, width, selected) == RowPixels(shortCall.get(), width, selected));
        EXPECT_TRUE(RowPixels(sms, width, selected) == RowPixels(&shortSms, width, selected));
    }
    // And the screen is painted.
    InvalidateRect(hwnd_, nullptr, FALSE);
    Pump();
}

// The five kinds get the different counts 3, 4, 5, 6 and 7, so an option that lists the wrong kind
// shows up as a wrong number and not just as a wrong total.
TEST_F(HistoryTest, TheHistoryOptionsChooseWhatIsListed)
{
    for (int i = 0; i < 3; ++i) AddCall(kNoon + uint64_t(i) * kMinute, IOM_MISSED, u"+1555");
    for (int i = 0; i < 4; ++i) AddCall(kNoon + uint64_t(10 + i) * kMinute, IOM_INCOMING, u"+1556");
    for (int i = 0; i < 5; ++i) AddCall(kNoon + uint64_t(20 + i) * kMinute, IOM_OUTGOING, u"+1557");
    // Times count in units of 100 nanoseconds, so the + 1 here and the + 2 below keep messages of
    // the same minute apart from each other and from the calls.
    for (int i = 0; i < 6; ++i) AddSms(Folder::kReceived, kNoon + uint64_t(i) * kMinute + 1, u"+1558", u"r");
    for (int i = 0; i < 7; ++i) AddSms(Folder::kSent, kNoon + uint64_t(i) * kMinute + 2, u"+1559", u"s");
    Open();
    const struct {
        DWORD sms, calls;
        int missed, incoming, outgoing, received, sent;
    } cases[] = {
        {SMS_HISTORY_ALL, CALL_HISTORY_ALL, 3, 4, 5, 6, 7},
        {SMS_HISTORY_ALL, CALL_HISTORY_INCOMING, 0, 4, 0, 6, 7},  // a missed call is no incoming one
        {SMS_HISTORY_ALL, CALL_HISTORY_OUTGOING, 0, 0, 5, 6, 7},
        {SMS_HISTORY_ALL, CALL_HISTORY_MISSED, 3, 0, 0, 6, 7},
        {SMS_HISTORY_INCOMING, CALL_HISTORY_OFF, 0, 0, 0, 6, 0},
        {SMS_HISTORY_OUTGOING, CALL_HISTORY_ALL, 3, 4, 5, 0, 7},
        {SMS_HISTORY_OFF, CALL_HISTORY_OFF, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sms " << c.sms << " calls " << c.calls);
        // Each case sets both options and reloads, so no case depends on the one before it.
        SetOptions(c.sms, c.calls, HISTORY_RANGE_ALL);
        // Indexed by the icon kind, which therefore has to lie between 0 and 4.
        int counts[5] = {};
        // The largest value there is, so the first row passes the order check; equal times pass as
        // well.
        uint64_t previous = UINT64_MAX;
        for (const Row& r : Rows()) {
            ++counts[r.icon];
            EXPECT_LE(r.time, previous);
            previous = r.time;
        }
        EXPECT_EQ(c.received, counts[HISTORY_ICON_SMS_RECEIVED]);
        EXPECT_EQ(c.sent, counts[HISTORY_ICON_SMS_OUTGOING]);
        EXPECT_EQ(c.incoming, counts[HISTORY_ICON_CALL_INCOMING]);
        EXPECT_EQ(c.outgoing, counts[HISTORY_ICON_CALL_OUTGOING]);
        EXPECT_EQ(c.missed, counts[HISTORY_ICON_CALL_MISSED]);
    }
}

// Calls lie 0, 3, 6 and so on minutes before noon, received messages 1, 4, 7 and sent ones 2, 5,
// 8, so the first 360 minutes have one entry each. The newest hundred are minutes 0 to 99, made up
// of 34 calls, 33 received and 33 sent messages. A limit applied to each kind separately would
// leave 300 rows.
TEST_F(HistoryTest, LastHundredKeepsTheNewestHundredOfTheMergedList)
{
    // Calls, received and sent messages interleaved, one a minute.
    for (int i = 0; i < 150; ++i) AddCall(kNoon - uint64_t(3 * i) * kMinute, IOM_INCOMING, u"+1555");
    for (int i = 0; i < 120; ++i) AddSms(Folder::kReceived, kNoon - uint64_t(3 * i + 1) * kMinute, u"+1556", u"r");
    for (int i = 0; i < 120; ++i) AddSms(Folder::kSent, kNoon - uint64_t(3 * i + 2) * kMinute, u"+1557", u"s");
    Open();
    EXPECT_EQ(390, view_->List().GetCount());
    for (auto [range, size] : {std::pair<DWORD, int>{HISTORY_RANGE_LAST_100, 100}, {HISTORY_RANGE_LAST_200, 200}}) {
        SetOptions(SMS_HISTORY_ALL, CALL_HISTORY_ALL, range);
        const std::vector<Row> rows = Rows();
        // Asserted before front() and back(), which must not be called on an empty vector.
        ASSERT_EQ(size_t(size), rows.size());
        EXPECT_EQ(kNoon, rows.front().time);
        // With one entry a minute the oldest row kept is size - 1 minutes back: 99 for a hundred
        // rows, 199 for two hundred.
        EXPECT_EQ(kNoon - uint64_t(size - 1) * kMinute, rows.back().time);
    }
}

TEST_F(HistoryTest, LastMonthIsTheCalendarMonthBeforeInUtcWhateverTheZone)
{
    // The 31st of March: the month before has no 31st, so the limit is the end of February.
    ASSERT_TRUE(plat::testing::SetUtcClock(12, 0, 0, 2026, 3, 31));
    // Five hours behind UTC. A limit worked out from local time, 07:00, and taken as UTC would lie
    // five hours early and let in the entries that are only 20 or 30 minutes too old.
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "EST5"));
    const uint64_t limit = Utc(2026, 2, 28, 12, 0);
    AddCall(limit + 30 * kMinute, IOM_INCOMING, u"+1 kept");
    AddCall(limit - 30 * kMinute, IOM_INCOMING, u"+1 too old");
    AddSms(Folder::kReceived, limit + 30 * kMinute, u"+1 kept", u"r");
    AddSms(Folder::kReceived, limit - 30 * kMinute, u"+1 too old", u"r");
    AddSms(Folder::kSent, limit + 20 * kMinute, u"+1 kept", u"s");
    AddSms(Folder::kSent, limit - 20 * kMinute, u"+1 too old", u"s");
    Open();
    // Opened without a range limit, the list has all six, so the three that go missing next are
    // the work of the range option.
    EXPECT_EQ(6, view_->List().GetCount());
    SetOptions(SMS_HISTORY_ALL, CALL_HISTORY_ALL, HISTORY_RANGE_LAST_MONTH);
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(3u, rows.size());
    for (const Row& r : rows) EXPECT_EQ(u"+1 kept", r.number);
    // The clock runs on from its start.
    EXPECT_GE(U64(HistoryMonthLimit()), limit);
    // 60 * 10,000,000 units of 100 nanoseconds are one minute, so the test has to get here within
    // a minute of setting the clock.
    EXPECT_LT(U64(HistoryMonthLimit()), limit + 60 * 10000000ull);
}

TEST_F(HistoryTest, StateMessagesAddWhatIsNewOnceAndTellEqualTimesApart)
{
    // The call and the message share one time, which also puts the order of equal times to the
    // test at the end of the list.
    AddCall(kNoon, IOM_INCOMING, u"+1555");
    AddSms(Folder::kReceived, kNoon, u"+1556", u"r");
    Open();
    ASSERT_EQ(2, view_->List().GetCount());
    // Two senders in the same second, and a call.
    AddSms(Folder::kReceived, kNoon + kMinute, u"+1601", u"same text");
    AddSms(Folder::kReceived, kNoon + kMinute, u"+1602", u"same text");
    AddCall(kNoon + 2 * kMinute, IOM_MISSED, u"+1603");
    State(UWM_STATE_UNREADSMS, 3);
    State(UWM_STATE_MISSEDCALLS, 1);
    EXPECT_EQ(5, view_->List().GetCount());
    // The same two messages again, with nothing new in the stores: an entry whose time equals the
    // newest one listed must not be added a second time.
    State(UWM_STATE_UNREADSMS, 3);
    State(UWM_STATE_MISSEDCALLS, 1);
    EXPECT_EQ(5, view_->List().GetCount());
    std::vector<std::u16string> names;
    for (const Row& r : Rows()) names.push_back(r.name);
    // Of equal times the later arrival comes first: the message loaded after the call.
    ASSERT_EQ(5u, names.size());
    EXPECT_EQ(u"Unknown", names[0]);
    // The two messages have the same time and come from one folder, so either order is accepted.
    EXPECT_TRUE((names[1] == u"+1601" && names[2] == u"+1602") || (names[1] == u"+1602" && names[2] == u"+1601"));
    EXPECT_EQ(u"+1556", names[3]);
    EXPECT_EQ(u"Unknown", names[4]);

    // While a call is connected nothing is read; once it has ended, the call is added.
    AddCall(kNoon + 3 * kMinute, IOM_OUTGOING, u"+1604");
    State(UWM_STATE_PHONESTATUS, 0x20000000);
    // The log already holds the sixth entry at this point; the count stays at 5 because this
    // status keeps the view from reading it.
    EXPECT_EQ(5, view_->List().GetCount());
    State(UWM_STATE_PHONESTATUS, 0);
    EXPECT_EQ(6, view_->List().GetCount());
    // Compared by number, because the name of a call without one is "Unknown".
    EXPECT_EQ(u"+1604", Rows().front().number);
}

TEST_F(HistoryTest, ReloadingOneDirectionKeepsTheOtherDirectionsNewestTime)
{
    AddSms(Folder::kReceived, kNoon, u"+1556", u"r");
    AddSms(Folder::kSent, kNoon + kMinute, u"+1557", u"s");
    Open();
    const uint64_t outgoing = U64(view_->NewestOutgoingTime());
    EXPECT_EQ(kNoon + kMinute, outgoing);
    // A message sent meanwhile, then a reload of the received messages alone.
    AddSms(Folder::kSent, kNoon + 2 * kMinute, u"+1558", u"later");
    view_->Reload(0, 1, 0);
    // The time must stay at one minute past noon although the store now holds a message from two
    // minutes past. Were it moved on by a reload that did not list that message, the next state
    // message could take it for known and leave it out.
    EXPECT_EQ(outgoing, U64(view_->NewestOutgoingTime()));
    State(UWM_STATE_UNREADSMS, 0);
    // Three rows rule out both errors: two would mean the later message was missed, four that one
    // already listed was added again.
    ASSERT_EQ(3, view_->List().GetCount());
    EXPECT_EQ(u"+1558", Rows().front().number);
}

// The two messages have the same time and folder, so deleting the right one takes more than its
// time to identify it.
TEST_F(HistoryTest, DeleteEntryDeletesExactlyTheSelectedMessageOrCall)
{
    AddSms(Folder::kReceived, kNoon, u"+1601", u"keep");
    AddSms(Folder::kReceived, kNoon, u"+1602", u"delete");
    AddCall(kNoon + kMinute, IOM_INCOMING, u"+1603");
    AddCall(kNoon + 2 * kMinute, IOM_INCOMING, u"+1604");
    Open();
    ASSERT_EQ(4, view_->List().GetCount());
    ASSERT_GE(Select(u"+1602"), 0);
    Command(IDM_DELETE_ENTRY);
    auto left = Messages(Folder::kReceived);
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(u"+1601", left[0].sender_name);
    // Select finding nothing shows that the row has left the list as well as the store.
    EXPECT_EQ(-1, Select(u"+1602"));
    EXPECT_EQ(3, view_->List().GetCount());

    // A call: the one selected goes from the log.
    view_->List().SetSelection(1, TRUE);
    // Row 1 is now the call from +1603, one minute past noon, behind the one from +1604. Its start
    // is read before the command, since afterwards row 1 is another entry.
    const uint64_t start = U64(EntryAt(1)->Time());
    Command(IDM_DELETE_ENTRY);
    const auto calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_NE(start, calls[0].start);
    EXPECT_EQ(2, view_->List().GetCount());

    // A message deleted elsewhere meanwhile: the delete fails and the entry stays.
    auto store = plat::mapi::MessageStore::Current();
    size_t gone = 0;
    // This goes past the view, straight to the store, with the id read from it earlier, so the row
    // is still listed when the command runs.
    ASSERT_EQ(S_OK, store->Delete(plat::mapi::kSmsStore, Folder::kReceived, {left[0].id}, &gone));
    ASSERT_GE(Select(u"+1601"), 0);
    Command(IDM_DELETE_ENTRY);
    // The call from +1604 and the message from +1601 remain.
    EXPECT_EQ(2, view_->List().GetCount());
}

TEST_F(HistoryTest, DeleteAllOfOneKindEmptiesTheStoreAndTheListOfThatKind)
{
    for (int i = 0; i < 5; ++i) {
        AddCall(kNoon + uint64_t(i) * kMinute, IOM_INCOMING, u"+1555");
        AddSms(Folder::kReceived, kNoon + uint64_t(i) * kMinute + 1, u"+1556", u"r");
        AddSms(Folder::kSent, kNoon + uint64_t(i) * kMinute + 2, u"+1557", u"s");
    }
    Open();
    ASSERT_EQ(15, view_->List().GetCount());
    view_->DeleteAllSms(0);
    EXPECT_TRUE(Messages(Folder::kReceived).empty());
    EXPECT_TRUE(Messages(Folder::kSent).empty());
    // The five calls have to survive in the list and, as the next line checks, in the log too.
    EXPECT_EQ(5, view_->List().GetCount());
    EXPECT_EQ(5u, Calls().size());
    view_->DeleteAllCalls(0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(0, view_->List().GetCount());
    // The minute tick that follows finds nothing to reload and nothing new.
    State(UWM_STATE_TIME, 0);
    EXPECT_EQ(0, view_->List().GetCount());
}

TEST_F(HistoryTest, MarkAllAsReadReadsTheStoreAndClearsTheMissedCalls)
{
    for (int i = 0; i < 3; ++i) AddSms(Folder::kReceived, kNoon + uint64_t(i) * kMinute, u"+1556", u"r");
    Open();
    // Set to 2 by hand, since the test adds no calls; without a value other than 0 the later check
    // for 0 would prove nothing.
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 2));
    // Reads the registry afresh at each call, so the same lambda serves before and after the
    // command.
    const auto unread = [] {
        return plat::testing::RegistryDword(SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE);
    };
    ASSERT_EQ(3u, unread());
    Command(IDM_MARK_ALL_READ);
    EXPECT_EQ(0u, unread());
    EXPECT_EQ(0u, plat::testing::RegistryDword(SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE));
    for (const auto& m : Messages(Folder::kReceived)) EXPECT_TRUE(m.flags & MSGFLAG_READ);
    // The rows turn read once the store tells of it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, static_cast<CSmsEntry*>(EntryAt(i))->m_record->read);
    // The count passed is 0 and no message is new, yet the rows already listed have to take over
    // the read state from the store.
    State(UWM_STATE_UNREADSMS, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(1, static_cast<CSmsEntry*>(EntryAt(i))->m_record->read);
}

TEST_F(HistoryTest, TheMenuOffersWhatTheSelectedEntryAllows)
{
    AddCall(kNoon, IOM_INCOMING, nullptr);                  // "# unavailable"
    AddCall(kNoon + kMinute, IOM_MISSED, u"+16175550100");  // "Unknown": can be added
    AddSms(Folder::kReceived, kNoon + 2 * kMinute, u"+1556", u"r");
    Open();
    // Returns the command ids of the menu built for one row, with 0 standing for a separator. The
    // menu belongs to the window and is reused, so it is emptied first; otherwise the items of the
    // previous call would be counted in.
    const auto menu = [&](int selected) {
        view_->List().SetSelection(selected, TRUE);
        CQorPopupMenu& m = window_->Menu();
        m.DeleteAllItems();
        view_->BuildMenu();
        std::vector<UINT> ids;
        for (int i = 0; i < m.GetCount(); ++i)
            ids.push_back(m.GetItem(i)->type == QOR_ITEM_SEPARATOR ? 0 : m.GetItem(i)->commandId);
        return ids;
    };
    const std::vector<UINT> common = {IDM_HISTORY_CALL,  IDM_HISTORY_COMPOSE_SMS, IDM_CONVERSATION,
                                      IDM_MARK_ALL_READ, IDM_DELETE_MENU,         0};
    std::vector<UINT> sms = {IDM_HISTORY_SMS_REPLY}, add = {IDM_HISTORY_ADD_CONTACT};
    // The one command that depends on the entry goes in front, and the shared ones follow in
    // unchanged order.
    sms.insert(sms.end(), common.begin(), common.end());
    add.insert(add.end(), common.begin(), common.end());
    EXPECT_EQ(sms, menu(0));
    EXPECT_EQ(add, menu(1));
    EXPECT_EQ(common, menu(2));
    // The menu still holds what menu(2) built last, the one without an extra command in front, so
    // item 2 is IDM_CONVERSATION. After menu(0) or menu(1) it would be the compose command.
    EXPECT_EQ(std::u16string(u"Conversation history"), window_->Menu().GetItem(2)->text);
}

}  // namespace
