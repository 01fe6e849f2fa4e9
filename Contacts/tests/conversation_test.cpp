// The Conversation History and SMS Message pages over the main window in this process: which
// history entries a conversation lists and under which title, what its menu offers, the row
// chosen again after a page opened from it; the message page's time line, its row that holds the
// whole text, a message marked read, and a message without text.
#include <gtest/gtest.h>

#include <mapitags.h>
#include <pimstore.h>

#include <functional>
#include <string>
#include <vector>

#include "ContactsWindowTest.h"
#include "DetailPages.h"
#include "DlgConversation.h"
#include "DlgSmsMessage.h"
#include "HistoryData.h"
#include "HistoryView.h"
#include "QorDraw.h"
#include "QorPopupMenu.h"
#include "QorStrings.h"
#include "TestContacts.h"
#include "modal_steps.h"

namespace {

using namespace historytest;
using plat::mapi::Folder;

// The seeded entries lie whole minutes before this moment, each at a time of its own within its
// test, so a time and a number together pick out one entry and the newest-first order has no ties.
const uint64_t kNoon = Utc(2026, 1, 15, 12, 0);

// A timer callback gets no pointer of the caller's, so the running steps are reached through this
// global. Run sets it for the length of one page.
modalsteps::StepRunner* g_runner = nullptr;
void CALLBACK TickRunner(HWND, UINT, UINT_PTR, DWORD)
{
    // KillTimer does not withdraw timer messages already queued, so a tick may still arrive after
    // Run cleared the pointer; the check makes it do nothing.
    if (g_runner) g_runner->Tick();
}

// What a test keeps of one page row. The values are copied out, the number as a string of its own,
// because the page's entries are gone once it closes. An entry without a number gives an empty
// string.
struct Row {
    int kind;
    std::u16string number;
    uint64_t time;
    UINT command;
};

// Fixture that drives real pages with key presses. ShowModal blocks the test until the page
// closes, so everything a test does or reads meanwhile is queued as steps and run from a timer.
// The pages share one list and one menu, which is why their contents have to be read inside a
// step.
class ConversationTest : public contactstest::HistoryWindowTest {
protected:
    // The history's entry with that text as its number and that time.
    CHistoryEntry* HistoryEntry(const std::u16string& number, uint64_t time)
    {
        // Scans the open history, so Open must have run after the entries were added. The number
        // has to match letter for letter, and the time is needed too because one number recurs:
        // +15035550147 stands at 50, 30 and 5 minutes before noon.
        CQorScrollList& list = view_->List();
        for (int i = 0; i < list.GetCount(); ++i) {
            auto* e = static_cast<CHistoryEntry*>(list.GetItem(i)->userData);
            if (e->Number() && e->Number() == number && U64(e->Time()) == time) return e;
        }
        // This failure does not stop the test; the caller goes on with the null result and must
        // check it before using it.
        ADD_FAILURE() << "no entry of that number and time";
        return nullptr;
    }
    // The page's rows.
    static std::vector<Row> Rows()
    {
        // Call this from a step while the page is open. Items without an entry are left out, so an
        // index here equals the list's own index only if no item was left out.
        std::vector<Row> rows;
        CQorScrollList& list = QorDetailsList();
        for (int i = 0; i < list.GetCount(); ++i) {
            CHistoryEntry* e = CDlgConversation::EntryAt(i);
            if (!e) continue;
            rows.push_back({e->m_kind, e->Number() ? e->Number() : u"", U64(e->Time()), list.GetItem(i)->commandId});
        }
        return rows;
    }
    // Runs the page over the main window as the history does; `steps` run once it is in front,
    // one per tick, and the last one's input must close it.
    INT_PTR Run(CQorDetailsWnd& page, std::vector<modalsteps::Step> steps)
    {
        // Waiting for the page's window comes first, so that the first key press of the caller's
        // steps reaches the page and not the window below.
        steps.insert(steps.begin(), modalsteps::StepShown([&] { return page.GetHwnd(); }));
        // The second argument gives the runner its own means of ending the page, with 99 as the
        // result, apart from the key press in the last step.
        modalsteps::StepRunner runner(std::move(steps), [&] { page.CloseScreen(99); });
        g_runner = &runner;
        // Started before ShowModal, which does not return until the page closes; the ticks are
        // delivered by its message loop. With a null window the system picks the timer's id, so
        // the returned value is the one to kill.
        const UINT_PTR timer = SetTimer(nullptr, 0, 80, TickRunner);
        EXPECT_EQ(1, page.SetSkin(&window_->BackBuffer(), &window_->Painter(), 1, 1));
        const INT_PTR result = page.ShowModal(hwnd_, GetModuleHandleW(nullptr), 1);
        // The timer goes first and the pointer next, both before `runner` leaves scope, so no tick
        // can reach a destroyed runner.
        KillTimer(nullptr, timer);
        g_runner = nullptr;
        // Catches a page that closed early: without this, the steps left over would go unnoticed
        // and their results would keep their starting values.
        EXPECT_TRUE(runner.AllRan());
        return result;
    }
    // The page's menu opened with its soft key, read, and closed: the items' texts and whether
    // each is enabled ("-" for a separator).
    static std::vector<modalsteps::Step> ReadMenu(std::vector<std::pair<std::u16string, bool>>* items)
    {
        // The same key opens and closes the menu, and a wait follows each press, so the items are
        // read from an open menu and the step after these finds it closed. The steps run later,
        // inside Run, so `items` must outlive that call.
        return {[] {
                    plat::testing::AdvanceTickClock(1100);
                    plat::InjectKeyPress(VK_F2);
                },
                modalsteps::StepUntil([] { return CQorDetailsWnd::SharedMenu()->IsOpen(FALSE) != 0; }),
                [items] {
                    CQorPopupMenu* menu = CQorDetailsWnd::SharedMenu();
                    for (int i = 0; i < menu->GetCount(); ++i) {
                        QorListItem* item = menu->GetItem(i);
                        // A separator has no text and becomes "-". Its enabled flag is stored as
                        // well, but carries no meaning for the tests.
                        items->push_back({item->text ? item->text : u"-", !(item->flags & QOR_ITEM_DISABLED)});
                    }
                    plat::InjectKeyPress(VK_F2);
                },
                modalsteps::StepUntil([] { return CQorDetailsWnd::SharedMenu()->IsOpen(FALSE) == 0; })};
    }
    // Joins two step lists in order, so that the steps of ReadMenu can stand between a test's own:
    // read the rows, read the menu, press the closing key.
    static std::vector<modalsteps::Step> Then(std::vector<modalsteps::Step> a, std::vector<modalsteps::Step> b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Nora Hollis of the contacts, with her mobile number; her object id.
    LONG AddNora()
    {
        // The mobile number is spelled with spaces, unlike any number in the seeded history, so
        // the two can be matched only by comparing the numbers and not their text.
        return contactstest::AddContact({{&IContact::put_FirstName, u"Nora"},
                                         {&IContact::put_LastName, u"Hollis"},
                                         {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0147"},
                                         {&IContact::put_CompanyName, u"Hollis Shipping"}});
    }
};

// Nora's exchanges under two spellings of her number, with a stranger's in between.
void SeedNora()
{
    // Nora has four entries, at 50, 30, 20 and 5 minutes before noon. The call at 40 and the
    // message at 10 come from two other numbers and must stay out of her conversation. Call this
    // before Open.
    AddSms(Folder::kReceived, kNoon - 50 * kMinute, u"+15035550147", u"first");
    AddCall(kNoon - 40 * kMinute, IOM_MISSED, u"+16175550199");
    AddSms(Folder::kSent, kNoon - 30 * kMinute, u"+15035550147", u"reply");
    AddCall(kNoon - 20 * kMinute, IOM_INCOMING, u"+1 (503) 555-0147", u"Nora Hollis", u"m");
    AddSms(Folder::kReceived, kNoon - 10 * kMinute, u"+16175550177", u"stranger", true);
    AddSms(Folder::kReceived, kNoon - 5 * kMinute, u"+15035550147", u"last", true);
}

TEST_F(ConversationTest, AMessageOpensEveryExchangeWithItsContactNewestFirst)
{
    SeedNora();
    Open();
    ASSERT_GT(AddNora(), 1);
    CDlgConversation page(1, &window_->ContactDetails());
    // The chosen entry is her newest message, which was stored without a name; the title checked
    // below is therefore its number, even though a contact matches.
    page.SetFromEntry(HistoryEntry(u"+15035550147", kNoon - 5 * kMinute), window_->Options());
    std::vector<std::pair<std::u16string, bool>> menu;
    std::vector<Row> rows;
    Run(page, Then({[&] { rows = Rows(); }}, Then(ReadMenu(&menu), {[] { plat::InjectKeyPress(VK_F1); }})));

    EXPECT_EQ(std::u16string(u"+15035550147"), page.Name());
    EXPECT_EQ(std::u16string(u"+15035550147"), page.Number());
    // Her call came under another spelling of her number: the store knows it is hers.
    const std::vector<Row> expected = {
        {HISTORY_SMS, u"+15035550147", kNoon - 5 * kMinute, 5000},
        {HISTORY_CALL, u"+1 (503) 555-0147", kNoon - 20 * kMinute, 5001},
        {HISTORY_SMS, u"+15035550147", kNoon - 30 * kMinute, 5000},
        {HISTORY_SMS, u"+15035550147", kNoon - 50 * kMinute, 5000},
    };
    // Stops the test on a wrong count, since the loop below indexes both vectors by the size of
    // one. The menu comparison further down does not stop, so its loop is bounded by both sizes.
    ASSERT_EQ(expected.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].kind, rows[i].kind);
        EXPECT_EQ(expected[i].number, rows[i].number);
        EXPECT_EQ(expected[i].time, rows[i].time);
        EXPECT_EQ(expected[i].command, rows[i].command);
    }
    // A message chosen: every item, the way to her page too.
    const std::vector<std::pair<std::u16string, bool>> offered = {
        {u"SMS Reply", true}, {u"Call", true}, {u"-", false}, {u"Contact details", true}};
    EXPECT_EQ(offered.size(), menu.size());
    for (size_t i = 0; i < offered.size() && i < menu.size(); ++i) {
        EXPECT_EQ(offered[i].first, menu[i].first) << i;
        if (offered[i].first != u"-") {
            EXPECT_EQ(offered[i].second, menu[i].second) << i;
        }
    }
    // The page's rows are its own copies: the list is empty once it closed.
    EXPECT_EQ(0, QorDetailsList().GetCount());
}

TEST_F(ConversationTest, AnUnknownCallersConversationIsTitledWithTheNumber)
{
    SeedNora();
    AddSms(Folder::kReceived, kNoon - 45 * kMinute, u"+16175550199", u"sorry I missed you", true);
    Open();
    CDlgConversation page(1, &window_->ContactDetails());
    // Opened from the missed call at 40 minutes before noon. The message from the same number is
    // five minutes older, so the call is row 0 and the message row 1; the other stranger's message
    // does not appear.
    page.SetFromEntry(HistoryEntry(u"+16175550199", kNoon - 40 * kMinute), window_->Options());
    std::vector<std::pair<std::u16string, bool>> menu;
    std::vector<Row> rows;
    Run(page, Then({[&] { rows = Rows(); }}, Then(ReadMenu(&menu), {[] { plat::InjectKeyPress(VK_F1); }})));
    // Name() gives the word "Unknown" for this call stored without a name, where the message in
    // the test above gave its number.
    EXPECT_EQ(std::u16string(u"Unknown"), page.Name());
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(HISTORY_CALL, rows[0].kind);
    EXPECT_EQ(HISTORY_SMS, rows[1].kind);
    // A call chosen: no reply by SMS; a number of no contact: no contact page.
    ASSERT_EQ(4u, menu.size());
    // Positions in the menu: 0 is the SMS reply, 1 the call, 2 the separator and 3 the contact
    // details.
    EXPECT_FALSE(menu[0].second);
    EXPECT_TRUE(menu[1].second);
    EXPECT_FALSE(menu[3].second);
}

TEST_F(ConversationTest, AContactsConversationHasItsExchangesButNotTheWayBack)
{
    SeedNora();
    Open();
    const LONG oid = AddNora();
    ASSERT_GT(oid, 1);
    CPoomContacts* store = CPoomContacts::Instance();
    ContactSummary summary;
    IContact* contact = store->GetItemByOid(oid);
    ASSERT_NE(nullptr, contact);
    // The summary is filled while the contact is held; the reference from GetItemByOid is then
    // released, and the page is built from the summary alone.
    store->FillSummary(contact, &summary, FALSE, 0, 0, 0);
    contact->Release();

    // No details page is handed over here. The menu still lists "Contact details" but disabled,
    // while the same newest message offers it enabled when the page is opened from the history.
    CDlgConversation page(0, nullptr);
    page.SetFromContact(&summary, window_->Options());
    EXPECT_EQ(std::u16string(u"Hollis, Nora"), page.Name());
    EXPECT_EQ(std::u16string(u"+1 503 555 0147"), page.Number());  // no home or work number
    std::vector<std::pair<std::u16string, bool>> menu;
    std::vector<Row> rows;
    Run(page, Then({[&] { rows = Rows(); }}, Then(ReadMenu(&menu), {[] { plat::InjectKeyPress(VK_F1); }})));
    // The same four exchanges as when opened from her message, here found from the contact's data
    // instead of an entry.
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(kNoon - 5 * kMinute, rows[0].time);
    EXPECT_EQ(kNoon - 50 * kMinute, rows[3].time);
    ASSERT_EQ(4u, menu.size());
    EXPECT_EQ(std::u16string(u"Contact details"), menu[3].first);
    EXPECT_FALSE(menu[3].second);

    // A contact without any name to match lists nothing.
    const LONG nameless = contactstest::AddContact({{&IContact::put_Body, u"met at the fair"}});
    ASSERT_GT(nameless, 1);
    contact = store->GetItemByOid(nameless);
    ASSERT_NE(nullptr, contact);
    store->FillSummary(contact, &summary, FALSE, 0, 0, 0);
    contact->Release();
    CDlgConversation empty(0, nullptr);
    empty.SetFromContact(&summary, window_->Options());
    // Starts at -1 so that a step that never ran cannot pass for an empty list.
    int count = -1;
    Run(empty, {[&] { count = QorDetailsList().GetCount(); }, [] { plat::InjectKeyPress(VK_F1); }});
    EXPECT_EQ(0, count);
}

TEST_F(ConversationTest, BackFromAMessageChoosesTheSameRowAgain)
{
    SeedNora();
    Open();
    ASSERT_GT(AddNora(), 1);
    CDlgConversation page(1, &window_->ContactDetails());
    page.SetFromEntry(HistoryEntry(u"+15035550147", kNoon - 5 * kMinute), window_->Options());
    HWND sms = nullptr;
    int selected = -1, count = 0;
    Run(page, {[] {
                   // From row 0, two presses lead to row 2, her sent message at 30 minutes before
                   // noon. The wait that follows lets both presses take effect before Return opens
                   // the chosen row.
                   plat::InjectKeyPress(VK_DOWN);
                   plat::InjectKeyPress(VK_DOWN);
               },
               modalsteps::StepUntil([] { return QorDetailsList().GetSelection() == 2; }),
               [] { plat::InjectKeyPress(VK_RETURN); }, modalsteps::StepUntil([&] {
                   // The message page is recognised as a foreground window other than the
                   // conversation. There may be none for a moment during the change, and it must
                   // have painted before it counts as shown.
                   HWND front = GetForegroundWindow();
                   if (front == page.GetHwnd() || !front || !plat::testing::Painted(front)) return false;
                   sms = front;
                   return true;
               }),
               [&] {
                   // The message page holds the list meanwhile.
                   EXPECT_EQ(1, QorDetailsList().GetCount());
                   plat::InjectKeyPress(VK_F1);
               },
               // In front again once the slide back is over and the list is the page's again.
               modalsteps::StepUntil([&] {
                   // Being in front is not enough, because both pages use the one list: its draw
                   // data must point to this page again and its rows must be back, or the
                   // selection read next could belong to the other page.
                   return GetForegroundWindow() == page.GetHwnd() && QorDetailsList().m_drawUserData == &page &&
                          QorDetailsList().GetCount() > 0;
               }),
               [&] {
                   // Read before the closing key, which empties the list.
                   selected = QorDetailsList().GetSelection();
                   count = QorDetailsList().GetCount();
                   plat::InjectKeyPress(VK_F1);
               }});
    // Proves that a second page really opened; otherwise an untouched selection of 2 would pass as
    // a restored one.
    EXPECT_NE(nullptr, sms);
    EXPECT_EQ(2, selected);
    EXPECT_EQ(4, count);
}

// ---- the message page ---------------------------------------------------------------------------

TEST_F(ConversationTest, TheTimeLineSaysReceivedOrSentInTwentyFourHours)
{
    Open();
    // The cases pin the format: no leading zero on the hour but two digits for the minute (0:09),
    // month before day, and a two-digit year on both sides of 2000 (99 and 09).
    const struct {
        int incoming;
        uint64_t time;
        const char16_t* text;
    } cases[] = {
        {0, Utc(2026, 1, 15, 21, 5), u"Sent: 21:05 - 01/15/26"},
        {1, Utc(2026, 1, 15, 0, 9), u"Received: 0:09 - 01/15/26"},
        {1, Utc(2009, 11, 3, 12, 30), u"Received: 12:30 - 11/03/09"},
        {0, Utc(1999, 12, 31, 23, 59), u"Sent: 23:59 - 12/31/99"},
    };
    for (const auto& c : cases) {
        SmsRecord record;
        record.incoming = c.incoming;
        // Marked as read beforehand, because SetMessage marks an unread message read in the store
        // and this record was never stored there.
        record.read = 1;
        record.time = Ft(c.time);
        CDlgSmsMessage page(1, nullptr);
        page.SetMessage(&record);
        WCHAR text[64];
        page.TimeText(text, 64);
        EXPECT_EQ(std::u16string(c.text), std::u16string(text));
    }
}

TEST_F(ConversationTest, OpeningAnUnreadMessageMarksItRead)
{
    AddSms(Folder::kReceived, kNoon - 5 * kMinute, u"+15035550147", u"unread");
    Open();
    // The cast holds because the single entry seeded here is a message.
    auto* entry = static_cast<CSmsEntry*>(HistoryEntry(u"+15035550147", kNoon - 5 * kMinute));
    ASSERT_NE(nullptr, entry);
    ASSERT_EQ(0, entry->m_record->read);
    CDlgSmsMessage page(1, nullptr);
    // SetMessage alone does the marking; the page is never shown. It works on a copy of the
    // record, which is why the page's flag and the stored one change while the history entry's
    // stays 0.
    page.SetMessage(entry->m_record);
    EXPECT_EQ(1, page.Message().read);
    const std::vector<plat::mapi::Message> stored = Messages(Folder::kReceived);
    ASSERT_EQ(1u, stored.size());
    EXPECT_NE(0u, stored[0].flags & MSGFLAG_READ);
    // The history's own entry is the view's to update.
    EXPECT_EQ(0, entry->m_record->read);
}

TEST_F(ConversationTest, TheMessageRowHoldsTheWholeTextAndNothingWithoutText)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        Open(screen);
        // Worked out after Open, anew for each screen. Two of these units are the least height of
        // the row: an icon width of 32 would give a unit of 24 and a least height of 48.
        const int unit = GetSystemMetrics(SM_CXICON) * 3 / 4;
        const std::u16string lines = u"Gate 4.\nBoarding 10:40.\nSeat 12C.\nBring the blue bag.\nCall when you land.";
        const std::u16string words(3 * 40, u'a');  // no space to break at
        std::u16string paragraph;
        for (int i = 0; i < 30; ++i) paragraph += u"word ";
        for (const std::u16string& text : {std::u16string(u"ok"), lines, paragraph, words}) {
            SmsRecord record;
            record.address = CQorStrings::Instance()->Duplicate(u"+15035550147");
            record.text = CQorStrings::Instance()->Duplicate(text.c_str());
            record.incoming = 1;
            record.read = 1;
            CDlgSmsMessage page(1, nullptr);
            page.SetMessage(&record);
            int height = 0, needed = 0;
            Run(page, {[&] {
                           CQorScrollList& list = QorDetailsList();
                           // A failed assertion here leaves this step, not the test. Both heights
                           // then stay 0, and the check against two units fails after the page has
                           // closed.
                           ASSERT_EQ(1, list.GetCount());
                           height = list.GetItem(0)->height;
                           // The text as the row draws it, in the row's width and font.
                           HDC dc = window_->BackBuffer().GetDC();
                           // Width, font and flags must agree with how the row draws, or the
                           // measured height says nothing about clipping. The old font is kept
                           // because a font may not be deleted while it is selected.
                           HGDIOBJ old = SelectObject(dc, QorCreateFont(GetSystemMetrics(SM_CXICON) * 4 / 9, FW_BOLD,
                                                                        TRUE, u"Tahoma", 0, 0, FALSE));
                           RECT r{0, 0, list.m_rcItems.right - list.m_rcItems.left, 0};
                           // DT_CALCRECT draws nothing and extends the rectangle downwards to fit
                           // the wrapped text; its height is what the row needs at least.
                           DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
                           // Selecting the old font back returns the created one, which is then
                           // free to be deleted.
                           DeleteObject(SelectObject(dc, old));
                           needed = r.bottom - r.top;
                       },
                       [] { plat::InjectKeyPress(VK_F1); }});
            EXPECT_GE(height, needed) << "clipped";
            EXPECT_GE(height, 2 * unit);
            // The short text pins the lower limit exactly, and the five lines must exceed it, so a
            // row of fixed height fails one of the two.
            if (text == u"ok") {
                EXPECT_EQ(2 * unit, height);
            }
            if (text == lines) {
                EXPECT_GT(height, 2 * unit) << "five lines in two";
            }
        }

        // Without a sender: the text all the same, under "Unknown".
        {
            SmsRecord anonymous;
            anonymous.text = CQorStrings::Instance()->Duplicate(u"Your parcel is on its way");
            anonymous.incoming = 1;
            anonymous.read = 1;
            CDlgSmsMessage page(1, &window_->ContactDetails());
            page.SetMessage(&anonymous);
            // Takes the address from the page's own copy, so it has to follow SetMessage. This
            // record never got an address.
            SetPageTitle(&page, page.Message().address);
            int rows = -1;
            Run(page, {[&] { rows = QorDetailsList().GetCount(); }, [] { plat::InjectKeyPress(VK_F1); }});
            EXPECT_EQ(1, rows);
            EXPECT_EQ(0, page.ContactOid());
        }

        // Without text: no row, and none of the page below either.
        CQorScrollList& list = QorDetailsList();
        // Plays the part of a page below that left a row in the shared list. The value is
        // allocated because the delete callback frees it when the item is removed.
        list.Initialize(hwnd_, hwnd_, GetModuleHandleW(nullptr), 0, FALSE);
        list.SetDeleteCallback([](void* data) { delete static_cast<int*>(data); });
        ASSERT_EQ(S_OK, list.AddCustomItem(new int(7), 5001, 0, 0));
        SmsRecord empty;
        empty.address = CQorStrings::Instance()->Duplicate(u"+15035550147");
        empty.incoming = 1;
        empty.read = 1;
        CDlgSmsMessage page(1, nullptr);
        page.SetMessage(&empty);
        int count = -1;
        Run(page, {[&] { count = QorDetailsList().GetCount(); }, [] { plat::InjectKeyPress(VK_F1); }});
        // The leftover row must be gone although the message adds none of its own: the page has to
        // clear the list even when it has nothing to show.
        EXPECT_EQ(0, count);
    }
}

}  // namespace
