// The Call Details page over the main window in this process: which contact it finds for the
// call (the one the call log holds, else the one of the number, else the one of the name) and
// the way to that contact's page in its menu.
#include <gtest/gtest.h>

#include <pimstore.h>

#include <string>
#include <vector>

#include "ContactsWindowTest.h"
#include "DetailPages.h"
#include "DlgCallDetails.h"
#include "HistoryData.h"
#include "HistoryView.h"
#include "QorPopupMenu.h"
#include "TestContacts.h"
#include "modal_steps.h"

namespace {

using namespace historytest;
using contactstest::Field;

// Runs the Call Details page modally over a real History window and checks which contact it ties
// to a logged call. A test makes a decoy contact and the case's own, appends one call to the
// phone's log, reloads History and hands the resulting row to the page. As the modal call blocks
// the test, a timer plays the user meanwhile: it opens the menu, reads whether "Contact details"
// is enabled and closes both again. The contact id the page holds and the state of that item must
// then agree with the case.
const uint64_t kNoon = Utc(2026, 1, 15, 12, 0);

// A timer procedure gets no context argument, so the running script reaches it through this
// global. It is non-null only during the modal run in RunAndReadMenu.
modalsteps::StepRunner* g_runner = nullptr;
void CALLBACK TickRunner(HWND, UINT, UINT_PTR, DWORD)
{
    // A tick that comes while no script is set does nothing.
    if (g_runner) g_runner->Tick();
}

// A call of the log as the phone writes it: the name and number it showed and the contact it
// matched (0 for none).
void LogCall(const char16_t* name, const char16_t* number, LONG contact)
{
    plat::phone::CallRecord r;
    r.start = kNoon;
    // Ninety seconds in FILETIME units of 100 ns, which makes 900,000,000.
    r.end = kNoon + 90 * 10000000ull;
    r.iom = IOM_INCOMING;
    r.flags = plat::phone::kCallConnected;
    // The has_ flags tell a missing number or name from an empty one. The stranger's call, for
    // instance, is logged with has_name false.
    r.has_number = number != nullptr;
    if (number) r.number = number;
    r.has_name = name != nullptr;
    if (name) r.name = name;
    r.contact = uint32_t(contact > 0 ? contact : 0);
    // A failure here returns from LogCall alone; the test itself carries on and then stops at its
    // check for one row in History.
    ASSERT_EQ(S_OK, plat::phone::AppendCall(&r));
}

// One row of the table: the contact to make, the call as logged, and the outcome. `found` stands
// for two expectations, that the page holds this contact's id and that its menu item is enabled.
struct CallerCase {
    const char* what;
    std::vector<Field> contact;
    const char16_t* renamedFirst;  // the contact's first name changed after the call, or null
    const char16_t* logName;
    const char16_t* logNumber;
    // When false the log gets contact 0, so the page has only the number and the name to go by.
    bool logHoldsContact;
    bool found;
};

// GoogleTest finds this by argument lookup and prints the case's label in failures instead of its
// raw bytes.
void PrintTo(const CallerCase& c, std::ostream* os) { *os << c.what; }

class CallDetailsCaller : public contactstest::HistoryWindowTest, public ::testing::WithParamInterface<CallerCase> {
protected:
    // Runs the page as the history does and reads its menu: whether "Contact details" is enabled.
    bool RunAndReadMenu(CDlgCallDetails& page)
    {
        // The steps write these by reference while ShowModal runs. `listed` is kept apart so that
        // a menu without the item fails the test instead of passing for a disabled one.
        bool enabled = false, listed = false;
        std::vector<modalsteps::Step> steps = {
            modalsteps::StepShown([&] { return page.GetHwnd(); }),
            [] {
                // The tick clock moves on 1100 ms first, so the key comes more than a second of
                // tick time after the page was shown.
                plat::testing::AdvanceTickClock(1100);
                plat::InjectKeyPress(VK_F2);
            },
            modalsteps::StepUntil([] { return CQorDetailsWnd::SharedMenu()->IsOpen(FALSE) != 0; }),
            [&] {
                CQorPopupMenu* menu = CQorDetailsWnd::SharedMenu();
                for (int i = 0; i < menu->GetCount(); ++i) {
                    QorListItem* item = menu->GetItem(i);
                    // The null test comes first because a string can't be built from a null
                    // pointer.
                    if (item->text && std::u16string(item->text) == u"Contact details") {
                        listed = true;
                        enabled = !(item->flags & QOR_ITEM_DISABLED);
                    }
                }
                // The same key closes the menu. The next step waits until it is really closed, so
                // that the F1 after it goes to the page and ends the modal run.
                plat::InjectKeyPress(VK_F2);
            },
            modalsteps::StepUntil([] { return CQorDetailsWnd::SharedMenu()->IsOpen(FALSE) == 0; }),
            [] { plat::InjectKeyPress(VK_F1); }};
        // The second function closes the page with result 99, a way out of ShowModal that doesn't
        // depend on the F1 step.
        modalsteps::StepRunner runner(std::move(steps), [&] { page.CloseScreen(99); });
        g_runner = &runner;
        // With no window, the timer belongs to this thread and fires from whatever loop dispatches
        // its messages, here the page's modal one. The id passed in is ignored, so the returned
        // one must be kept for KillTimer.
        const UINT_PTR timer = SetTimer(nullptr, 0, 80, TickRunner);
        EXPECT_EQ(1, page.SetSkin(&window_->BackBuffer(), &window_->Painter(), 1, 1));
        page.ShowModal(hwnd_, GetModuleHandleW(nullptr), 1);
        // The timer stops before the global is cleared and before `runner`, a local, goes away.
        KillTimer(nullptr, timer);
        g_runner = nullptr;
        // Without this a script that broke off early could leave `enabled` false and look like a
        // correct "not found".
        EXPECT_TRUE(runner.AllRan());
        EXPECT_TRUE(listed);
        return enabled;
    }
};

TEST_P(CallDetailsCaller, IsTheContactTheLogHoldsElseTheNumbersElseTheNames)
{
    const CallerCase& c = GetParam();
    // Comes first, as it starts the device that the contacts and the call are then stored on.
    Open();
    // A contact of another name before it, so that a wrong match shows.
    ASSERT_GT(contactstest::AddContact({{&IContact::put_FirstName, u"Aaron"},
                                        {&IContact::put_LastName, u"Abbot"},
                                        {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0199"}}),
              1);
    const LONG oid = contactstest::AddContact(c.contact);
    ASSERT_GT(oid, 1);
    // Logged before the rename below, so the log keeps the old name: "Sam Cole" in the log against
    // Samuel Cole in the store.
    LogCall(c.logName, c.logNumber, c.logHoldsContact ? oid : 0);
    if (c.renamedFirst) {
        IContact* contact = CPoomContacts::Instance()->GetItemByOid(oid);
        ASSERT_NE(nullptr, contact);
        BSTR name = SysAllocString(c.renamedFirst);
        EXPECT_EQ(S_OK, contact->put_FirstName(name));
        SysFreeString(name);
        EXPECT_EQ(S_OK, contact->Save());
        contact->Release();
    }
    // The view was opened before the call existed and has to read the log again. The device is
    // new, so exactly one row is expected.
    view_->ReloadAll();
    ASSERT_EQ(1, view_->List().GetCount());
    // The page works on the list's own entry, so the list must not be reloaded while the page is
    // in use.
    auto* entry = static_cast<CCallEntry*>(view_->List().GetItem(0)->userData);
    ASSERT_EQ(HISTORY_CALL, entry->m_kind);

    CDlgCallDetails page(1, &window_->ContactDetails());
    page.SetEntry(entry);
    SetPageTitle(&page, entry->Name());
    const bool canOpen = RunAndReadMenu(page);
    // Read after the page has closed; 0 means no contact. For the stranger, neither +16175550143
    // nor the absent name leads anywhere, so 0 and a disabled item are expected.
    EXPECT_EQ(c.found ? oid : 0, page.ContactOid());
    EXPECT_EQ(c.found, canOpen);
}

// The first four cases log the contact's id, with names that may differ from the full one, such as
// "John Aaa" for John Peter Aaa. The fifth logs no id and writes the number as +1 (503) 555-0105
// where the contact has +1 503 555 0105, so digits must match despite the punctuation. In the
// sixth the contact has no number at all, which leaves only the name.
INSTANTIATE_TEST_SUITE_P(Cases, CallDetailsCaller,
                         ::testing::Values(CallerCase{"middle name",
                                                      {{&IContact::put_FirstName, u"John"},
                                                       {&IContact::put_MiddleName, u"Peter"},
                                                       {&IContact::put_LastName, u"Aaa"},
                                                       {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0101"}},
                                                      nullptr,
                                                      u"John Aaa",
                                                      u"+15035550101",
                                                      true,
                                                      true},
                                           CallerCase{"suffix",
                                                      {{&IContact::put_FirstName, u"Robert"},
                                                       {&IContact::put_LastName, u"Baker Jr."},
                                                       {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0102"}},
                                                      nullptr,
                                                      u"Robert Baker",
                                                      u"+15035550102",
                                                      true,
                                                      true},
                                           CallerCase{"company only",
                                                      {{&IContact::put_CompanyName, u"Acme Rentals"},
                                                       {&IContact::put_BusinessTelephoneNumber, u"+1 503 555 0103"}},
                                                      nullptr,
                                                      u"Acme Rentals",
                                                      u"+15035550103",
                                                      true,
                                                      true},
                                           CallerCase{"renamed after the call",
                                                      {{&IContact::put_FirstName, u"Sam"},
                                                       {&IContact::put_LastName, u"Cole"},
                                                       {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0104"}},
                                                      u"Samuel",
                                                      u"Sam Cole",
                                                      u"+15035550104",
                                                      true,
                                                      true},
                                           CallerCase{"no contact in the log: its number",
                                                      {{&IContact::put_FirstName, u"John"},
                                                       {&IContact::put_MiddleName, u"Peter"},
                                                       {&IContact::put_LastName, u"Aaa"},
                                                       {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0105"}},
                                                      nullptr,
                                                      u"John Aaa",
                                                      u"+1 (503) 555-0105",
                                                      false,
                                                      true},
                                           CallerCase{
                                               "no contact in the log, a number of none: its name",
                                               {{&IContact::put_FirstName, u"Ann"}, {&IContact::put_LastName, u"Lee"}},
                                               nullptr,
                                               u"Ann Lee",
                                               u"+16175550142",
                                               false,
                                               true},
                                           CallerCase{"a stranger",
                                                      {{&IContact::put_FirstName, u"Zed"},
                                                       {&IContact::put_LastName, u"Zulu"},
                                                       {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0106"}},
                                                      nullptr,
                                                      nullptr,
                                                      u"+16175550143",
                                                      false,
                                                      false}),
                         [](const ::testing::TestParamInfo<CallerCase>& info) {
                             // Test names can't hold spaces or punctuation, so only letters and
                             // digits stay: "middle name" becomes "middlename". Labels must still
                             // differ once stripped, as duplicate names are refused.
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
