// The History tab on a simulated phone: the device server in this process; Contacts, Dialcore,
// the phone stand-in and the composer as programs of their own. Calls are played and messages
// delivered with the device tool, as the network would; the user's keys and taps go through
// the server; what History shows is read back from the screen, what it changes from the stores.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <regext.h>
#include <snapi.h>

#include "ContactOptions.h"
#include "ContactsScenario.h"
#include "HistoryData.h"
#include "OptionsBlock.h"
#include "PoomContacts.h"
#include "device_tool.h"
#include "golden.h"
#include "pim_device.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/state.h"
#include "plat/text.h"
#include "program_scenario.h"
#include "registry_values.h"
#include "temp_device.h"

namespace {

using namespace historytest;
using plat::mapi::Folder;
using plat::testing::WaitExit;
using plat::testing::WaitFor;
using plat::testing::WindowList;

using contactstest::kMainClass;
using plat::testing::FindWindowInfo;
using plat::testing::Shown;

const char16_t kComposerClass[] = u"ComposerWindow";
// The phone's clock starts at 12:34:05 UTC on 15 January 2026.
const uint64_t kToday = Utc(2026, 1, 15, 8, 0);

// Contacts is the topmost shown window (Dialcore keeps hidden windows above it).
bool MainInFront() { return plat::testing::FrontShown(kMainClass); }

DWORD PhoneStatus() { return plat::testing::RegistryDword(u"System\\State\\Phone", u"Status", 0, HKEY_LOCAL_MACHINE); }

DWORD Unread() { return plat::testing::RegistryDword(SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE); }

// Calls of every kind and messages in both directions, at fixed times of the day.
void SeedMixedHistory()
{
    AddCall(kToday, IOM_INCOMING, u"+1 (617) 555-0155", u"Ava Thompson", u"m");
    AddCall(kToday + 40 * kMinute, IOM_MISSED, u"+16175550199");
    AddCall(kToday + 95 * kMinute, IOM_OUTGOING, u"+1 (604) 555-0153", u"Mia Anderson", u"w");
    AddCall(kToday + 130 * kMinute, IOM_INCOMING, nullptr);
    AddSms(Folder::kReceived, kToday + 20 * kMinute, u"+16175550188", u"Are we still on for lunch today?", true);
    AddSms(Folder::kSent, kToday + 60 * kMinute, u"+16175550188", u"Yes, see you at noon.");
    AddSms(Folder::kReceived, kToday + 180 * kMinute, u"+16175550177",
           u"The parcel will be delivered tomorrow between 9 and 11. Reply STOP to end these messages.");
}

class HistoryScenario : public contactstest::ScenarioTest {
protected:
    void TearDown() override
    {
        QuitContacts();
        QuitDialcore();
        if (HWND w = FindWindowW(kComposerClass, nullptr)) PostMessageW(w, WM_QUIT, 0, 0);
        contactstest::ScenarioTest::TearDown();
    }

    // A fresh phone at 12:34 UTC with the sample contacts; Dialcore screens calls but shows no
    // screens of its own, so that History stays in front.
    void StartPhone(const char* screen = "qvga")
    {
        StartDevice(screen);
        std::string error;
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
        ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"GeneralOptions", 0));
        screen_ = screen;
    }
    void StartCallPrograms()
    {
        std::string error;
        ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
        StartDialcore();
        ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    }
    void StartContacts()
    {
        main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-h"});
        ASSERT_NE(main_, 0);
        ASSERT_TRUE(WaitFor([] { return MainInFront(); })) << "Contacts did not start: " << WindowList();
    }
    void Tool(const std::string& args)
    {
        plat::testing::ProgramResult r = plat::testing::RunDeviceToolLine(device_.dir(), args);
        ASSERT_EQ(0, r.code) << args << ": " << r.out;
    }
    // The screen once settled; with `hideTimes` the column of the rows' times is left out (for
    // calls and messages made while the test runs).
    ::testing::AssertionResult ScreenMatches(const std::string& name, bool hideTimes = false)
    {
        const int W = GetSystemMetrics(SM_CXSCREEN), U = GetSystemMetrics(SM_CXSMICON);
        const RECT times{W - U * 11 / 2, 0, W, GetSystemMetrics(SM_CYSCREEN) - U * 5 / 2};
        return contactstest::ScenarioTest::ScreenMatches(name, hideTimes ? &times : nullptr);
    }
    void Settle() { Settled(); }
    void Key(UINT vk) { ASSERT_TRUE(plat::InjectKeyPress(vk)); }
    void Keys(UINT vk, int times)
    {
        for (int i = 0; i < times; ++i) Key(vk);
    }
    // The soft-key menu, open.
    void OpenMenu()
    {
        // Taps within a second of a menu's close are not taken as presses.
        plat::testing::PassTickGuard(1100);
        Key(VK_F1);
        ASSERT_TRUE(WaitFor([] { return Shown(u"ClassMenu"); })) << "no menu";
        Settle();
    }
    // Item `index` of the soft-key menu chosen with the keys.
    void Choose(int index)
    {
        OpenMenu();
        Keys(VK_DOWN, index);
        Key(VK_RETURN);
        ASSERT_TRUE(WaitFor([] { return !Shown(u"ClassMenu"); }));
    }
    // The middle of row i of the list (rows before the selected one are normal height).
    POINT Row(int i, int selected = 0)
    {
        const int U = GetSystemMetrics(SM_CXSMICON);
        const bool hi = GetSystemMetrics(SM_CXICON) > 44;
        const int normal = 2 * U + 8 - (hi ? 0 : 4), tall = 3 * U + 8 - (hi ? 0 : 4);
        int y = hi ? 6 : 3;
        for (int r = 0; r < i; ++r) y += r == selected ? tall : normal;
        return POINT{GetSystemMetrics(SM_CXSCREEN) / 2, y + normal / 2};
    }
    void Tap(POINT p)
    {
        plat::testing::PassTickGuard(1100);
        ASSERT_TRUE(plat::InjectTap(p.x, p.y));
        Settle();
    }
    // A call's row tapped: its Call Details page opens over History, and Back leaves the row
    // selected.
    void SelectCallRow(int i)
    {
        Tap(Row(i));
        ASSERT_TRUE(WaitFor([] { return !MainInFront(); })) << "no Call Details";
        Settle();
        Key(VK_F1);  // Back
        ASSERT_TRUE(WaitFor([] { return MainInFront(); })) << "Back left no History";
        Settle();
    }
    // The minute tick of the device's clock, as the server sends it each minute.
    void MinuteTick()
    {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        ++tick_;
        t.wMilliseconds = WORD(tick_);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&t);
        ASSERT_TRUE(plat::testing::SetRegistryData(
            SN_TIME_PATH, SN_TIME_VALUE,
            plat::testing::RegistryData{REG_BINARY, std::vector<BYTE>(bytes, bytes + sizeof t)}, HKEY_LOCAL_MACHINE));
    }

    std::string screen_;
    int tick_ = 0;
};

// ---- golden images ------------------------------------------------------------------------------

class HistoryScreens : public HistoryScenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(HistoryScreens, MixedEntriesAndTheMenu)
{
    StartPhone(GetParam());
    SeedMixedHistory();
    StartContacts();
    const std::string prefix = std::string(GetParam()) + "_history";
    EXPECT_TRUE(ScreenMatches(prefix + "_mixed"));
    OpenMenu();
    EXPECT_TRUE(ScreenMatches(prefix + "_menu"));
    // The Delete sub-menu, with its heading and the entry to delete.
    Keys(VK_DOWN, 5);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([] { return Shown(u"ClassMenu"); })) << "no Delete menu";
    EXPECT_TRUE(ScreenMatches(prefix + "_delete_menu"));
    Key(VK_F2);
    ASSERT_TRUE(WaitFor([] { return !Shown(u"ClassMenu"); }));
}

INSTANTIATE_TEST_SUITE_P(Screens, HistoryScreens, ::testing::Values("qvga", "vga"));

// A selected message shows two lines of its text; a word wider than a line, a long number say,
// ends in "..." where the line does, whether it starts the text or follows other words.
TEST_F(HistoryScenario, ASelectedMessageShortensAWordWiderThanItsLine)
{
    StartPhone();
    AddSms(Folder::kReceived, kToday, u"+16175550177", u"271828182845904523536028747135266249775724709369995");
    AddSms(Folder::kReceived, kToday + 30 * kMinute, u"+16175550188",
           u"Your code is 31415926535897932384626433832795028841971693993751", true);
    StartContacts();
    EXPECT_TRUE(ScreenMatches("qvga_history_long_word_after_words"));
    // The first key may only take the keyboard focus from the tab bar; the list ends at the
    // second row.
    Keys(VK_DOWN, 2);
    EXPECT_TRUE(ScreenMatches("qvga_history_long_word"));
}

// ---- the options --------------------------------------------------------------------------------

TEST_F(HistoryScenario, TheHistoryOptionsHideCallsMessagesOrOlderEntries)
{
    StartPhone();
    SeedMixedHistory();
    // Older than the calendar month before 15 January.
    AddCall(Utc(2025, 12, 14, 9, 0), IOM_INCOMING, u"+1 (617) 555-0155", u"Ava Thompson", u"m");
    AddSms(Folder::kReceived, Utc(2025, 12, 10, 9, 0), u"+16175550166", u"Happy holidays!", true);
    const struct {
        const char* golden;
        DWORD sms, calls, range;
    } cases[] = {
        {"qvga_history_no_calls", SMS_HISTORY_ALL, CALL_HISTORY_OFF, HISTORY_RANGE_ALL},
        {"qvga_history_no_messages", SMS_HISTORY_OFF, CALL_HISTORY_ALL, HISTORY_RANGE_ALL},
        {"qvga_history_missed_and_received", SMS_HISTORY_INCOMING, CALL_HISTORY_MISSED, HISTORY_RANGE_ALL},
        {"qvga_history_last_month", SMS_HISTORY_ALL, CALL_HISTORY_ALL, HISTORY_RANGE_LAST_MONTH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        ASSERT_TRUE(plat::testing::SetRegistryData(
            CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE,
            plat::testing::RegistryData{REG_BINARY, contactstest::Block({1, 1, c.sms, c.calls, c.range, 0, 4, 0})}));
        StartContacts();
        EXPECT_TRUE(ScreenMatches(c.golden));
        QuitContacts();
    }
}

// ---- calls and messages from outside -------------------------------------------------------------

TEST_F(HistoryScenario, CallsAndMessagesAppearWhileHistoryIsOpen)
{
    StartPhone();
    StartCallPrograms();
    StartContacts();
    EXPECT_TRUE(ScreenMatches("qvga_history_empty"));  // "no entries"

    // Answered, from a contact.
    Tool("call incoming '+1 (617) 555-0155'");
    ASSERT_TRUE(WaitFor([] { return Shown(u"Dialog"); })) << "the phone does not ring";
    Tool("call answer");
    Tool("call end");
    // Missed, from an unknown number.
    Tool("call incoming +16175550199");
    Tool("call hangup");
    // Outgoing.
    Tool("call outgoing +16045550153 --answer-after 100");
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
    Tool("call end");
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 3; }));
    Tool("sms incoming +16175550188 Call me when you land");
    ASSERT_TRUE(WaitFor([] { return MainInFront(); })) << WindowList();
    EXPECT_TRUE(ScreenMatches("qvga_history_live", true));
}

TEST_F(HistoryScenario, CommandsCallBackAnswerMarkReadAndDelete)
{
    StartPhone();
    AddCall(kToday, IOM_MISSED, u"+16175550199");
    AddSms(Folder::kReceived, kToday + 30 * kMinute, u"+16175550188", u"Are you coming?");
    StartCallPrograms();
    StartContacts();
    ASSERT_EQ(1u, Unread());

    // Mark All as Read (the fifth item for a message): the phone's unread count falls.
    Choose(4);
    EXPECT_TRUE(WaitFor([] { return Unread() == 0; }));

    // SMS Reply starts the composer for the sender; the message sent appears in History.
    Choose(0);
    ASSERT_TRUE(WaitFor([] { return Shown(kComposerClass); })) << "no composer";
    Settle();
    for (const char* p = "On my way"; *p; ++p) ASSERT_TRUE(plat::InjectChar(char16_t(*p)));
    Key(VK_F1);
    ASSERT_TRUE(WaitFor([] { return !Shown(kComposerClass); })) << "the composer stayed";
    auto sent = Messages(Folder::kSent);
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(1u, sent[0].recipients.size());
    EXPECT_EQ(u"+16175550188", sent[0].recipients[0].address);
    EXPECT_EQ(u"On my way", sent[0].subject);
    ASSERT_TRUE(WaitFor([] { return MainInFront(); }));
    MinuteTick();
    EXPECT_TRUE(ScreenMatches("qvga_history_after_reply", true));

    // Call back the missed caller, the third row: the phone dials the number.
    SelectCallRow(2);
    Choose(1);  // "Add to Contacts", then "Call"
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 2 || (PhoneStatus() & 0x20000) != 0; })) << "no call placed";
    Tool("call end");
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 2; }));
    EXPECT_EQ(u"+16175550199", Calls()[0].number);
    EXPECT_EQ(uint32_t(IOM_OUTGOING), Calls()[0].iom);
    ASSERT_TRUE(WaitFor([] { return MainInFront(); }));
    Settle();

    // Delete entry on the newest row, the call just made: exactly that call leaves the log.
    SelectCallRow(0);
    Choose(5);  // "Delete" of an unnamed call's menu
    ASSERT_TRUE(WaitFor([] { return Shown(u"ClassMenu"); })) << "no Delete menu";
    Settle();
    Key(VK_RETURN);  // "Delete entry"
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 1; }));
    EXPECT_EQ(uint32_t(IOM_MISSED), Calls()[0].iom);
    EXPECT_EQ(2u, Messages(Folder::kSent).size() + Messages(Folder::kReceived).size());

    // Delete all, after its question: both stores and the list are empty.
    Choose(5);  // "Delete" of a message's menu: the newest row is now the reply
    ASSERT_TRUE(WaitFor([] { return Shown(u"ClassMenu"); })) << "no Delete menu";
    Settle();
    Keys(VK_DOWN, 3);
    Key(VK_RETURN);  // "Delete all"
    ASSERT_TRUE(WaitFor([] { return Shown(u"Dialog"); })) << "no question";
    Settle();
    Key(VK_F1);  // Yes
    ASSERT_TRUE(WaitFor([] { return Calls().empty(); }));
    EXPECT_TRUE(Messages(Folder::kReceived).empty());
    EXPECT_TRUE(Messages(Folder::kSent).empty());
    ASSERT_TRUE(WaitFor([] { return MainInFront(); }));
    EXPECT_TRUE(ScreenMatches("qvga_history_empty"));
}

// A caller the log has no name for shows "Unknown" until another program makes a contact of the
// number; the row then shows the contact's name, follows its new name and shows "Unknown" again
// once it is deleted. A call the log named keeps its name throughout.
TEST_F(HistoryScenario, CallerNamesFollowContactsAddedChangedAndDeleted)
{
    StartPhone();
    AddCall(kToday, IOM_MISSED, u"+1 (415) 555-0194");
    AddCall(kToday + 30 * kMinute, IOM_INCOMING, u"+1 (212) 555-0110", u"Grace Hopper", u"w");
    StartContacts();
    EXPECT_TRUE(ScreenMatches("qvga_history_follow_unknown"));
    // Becomes the next settled screen that differs from `before`.
    auto changedFrom = [&](const std::vector<uint8_t>& before) { return WaitFor([&] { return Settled() != before; }); };

    std::vector<uint8_t> before = Settled();
    plat::testing::ProgramResult added = plat::testing::RunDeviceTool(
        device_.dir(), {"contacts", "add", "first=Zoe", "last=Quinn", "mobile=4155550194"});
    ASSERT_EQ(0, added.code) << added.out;
    const LONG oid = std::stol(added.out);
    ASSERT_TRUE(changedFrom(before)) << "the call still shows Unknown";
    EXPECT_TRUE(ScreenMatches("qvga_history_follow_added"));

    before = Settled();
    {
        IContact* c = CPoomContacts::Instance() ? CPoomContacts::Instance()->GetItemByOid(oid) : nullptr;
        ASSERT_NE(nullptr, c);
        BSTR first = SysAllocString(u"Zoey");
        EXPECT_EQ(S_OK, c->put_FirstName(first));
        SysFreeString(first);
        EXPECT_EQ(S_OK, c->Save());
        c->Release();
    }
    ASSERT_TRUE(changedFrom(before)) << "the row kept the old name";
    EXPECT_TRUE(ScreenMatches("qvga_history_follow_changed"));

    before = Settled();
    Tool("contacts delete " + std::to_string(oid));
    ASSERT_TRUE(changedFrom(before)) << "the row kept the deleted contact's name";
    EXPECT_TRUE(ScreenMatches("qvga_history_follow_unknown"));
}

// A call shows the current name of the contact its number belongs to, however the log named the
// caller: also after a restart, when the contact was renamed while Contacts did not run. Once
// the contact is gone, the name the log holds comes back.
TEST_F(HistoryScenario, ACallShowsItsContactsCurrentNameAtLoadAndTheLogsOnceItIsGone)
{
    StartPhone();
    AddCall(kToday, IOM_INCOMING, u"+1 (617) 555-0155", u"Ava Brown", u"m");
    AddCall(kToday + 30 * kMinute, IOM_OUTGOING, u"+16045550153", u"Mia");
    CPoomContacts* store = CPoomContacts::Instance();
    ASSERT_NE(nullptr, store);
    const int index = store->FindContactByName(u"+1 (617) 555-0155");
    IContact* ava = index >= 1 ? store->GetItemAt(index) : nullptr;
    ASSERT_NE(nullptr, ava);
    LONG oid = 0;
    ASSERT_EQ(S_OK, ava->get_Oid(&oid));
    // Renamed while Contacts does not run.
    BSTR last = SysAllocString(u"Sinclair");
    EXPECT_EQ(S_OK, ava->put_LastName(last));
    SysFreeString(last);
    EXPECT_EQ(S_OK, ava->Save());
    ava->Release();

    StartContacts();
    // "Ava Sinclair" and "Mia Anderson", as the contacts have them.
    EXPECT_TRUE(ScreenMatches("qvga_history_callers_current"));

    const std::vector<uint8_t> before = Settled();
    Tool("contacts delete " + std::to_string(oid));
    ASSERT_TRUE(WaitFor([&] { return Settled() != before; })) << "the row kept the deleted contact's name";
    // "Ava Brown" again, as the log holds it.
    EXPECT_TRUE(ScreenMatches("qvga_history_caller_gone"));
    QuitContacts();
    StartContacts();
    EXPECT_TRUE(ScreenMatches("qvga_history_caller_gone"));
}

// ---- parts that cannot be read ----------------------------------------------------------------

// With the SMS store unreadable History lists the calls and says the messages could not be
// read; with the call log unreadable, the messages and that the calls could not be read. Nothing
// in the stores changes, and the whole list shows at the next change once they read again.
TEST_F(HistoryScenario, APartThatCannotBeReadIsSaidAndListedOnceItReads)
{
    StartPhone();
    SeedMixedHistory();
    const size_t calls = Calls().size(), received = Messages(Folder::kReceived).size(),
                 sent = Messages(Folder::kSent).size();
    {
        historytest::UnreadableTable messages(device_.dir(), "sms.vol", "messages");
        StartContacts();
        EXPECT_TRUE(ScreenMatches("qvga_history_messages_unreadable"));
        // Read again at every change the phone reports; still unreadable, nothing changes.
        MinuteTick();
        EXPECT_TRUE(ScreenMatches("qvga_history_messages_unreadable"));
        messages.Restore();
        MinuteTick();
        EXPECT_TRUE(ScreenMatches("qvga_history_mixed"));
    }
    QuitContacts();
    {
        historytest::UnreadableTable log(device_.dir(), "pim.vol", "calllog");
        StartContacts();
        EXPECT_TRUE(ScreenMatches("qvga_history_calls_unreadable"));
        log.Restore();
        // Another tab and back: History shows again and reads what it could not.
        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        Tap(POINT{W / 8, H - 20});
        Tap(POINT{W / 4 * 2 + W / 8, H - 20});
        // The whole list, the tab bar without the keyboard focus the taps took from it.
        EXPECT_TRUE(ScreenMatches("qvga_history_mixed_after_tabs"));
    }
    QuitContacts();
    {
        historytest::UnreadableTable messages(device_.dir(), "sms.vol", "messages");
        historytest::UnreadableTable log(device_.dir(), "pim.vol", "calllog");
        StartContacts();
        EXPECT_TRUE(ScreenMatches("qvga_history_unreadable"));
    }
    EXPECT_EQ(calls, Calls().size());
    EXPECT_EQ(received, Messages(Folder::kReceived).size());
    EXPECT_EQ(sent, Messages(Folder::kSent).size());
}

}  // namespace
