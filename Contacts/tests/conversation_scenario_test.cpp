// The Conversation History and SMS Message pages reached as a user reaches them, with the device
// server in this process and Contacts, the phone stand-in and the composer as programs of their
// own: a message of History opens the conversation with every exchange of that contact, newest
// first, and from there the message itself; Back from each shows the page below exactly as it
// was; the pages' menus call, reply and open the contact's page; a contact's page opens its
// conversation too, without the way back to the contact's page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include <pimstore.h>
#include <snapi.h>

#include "ContactsAccess.h"
#include "HistoryData.h"
#include "PoomContacts.h"
#include "TestContacts.h"
#include "device_tool.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "registry_values.h"
#include "device_test.h"

namespace {

using namespace historytest;
using plat::mapi::Folder;
using plat::testing::WaitExit;
using plat::testing::WaitFor;

// The phone's clock stands at 12:34:05 UTC on 15 January 2026.
const uint64_t kToday = Utc(2026, 1, 15, 8, 0);
const char16_t kComposerClass[] = u"ComposerWindow";

// Contacts' visible screens over its main window.
int ScreensOf(pid_t pid)
{
    int n = 0;
    for (const plat::WindowInfo& w : plat::ListWindows()) n += w.class_name == u"Dialog" && w.pid == pid && w.visible;
    return n;
}

bool Shown(const char16_t* className)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == className && w.visible) return true;
    return false;
}

bool MenuOpen() { return Shown(u"ClassMenu"); }

DWORD Unread() { return plat::testing::RegistryDword(SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE); }

class ConversationScenario : public plat::testing::DeviceTest {
protected:
    ConversationScenario() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}
    void TearDown() override
    {
        if (main_) {
            if (HWND running = FindWindowW(u"ClassContacts", nullptr)) PostMessageW(running, WM_QUIT, 0, 0);
            EXPECT_EQ(0, WaitExit(main_));
        }
        if (HWND w = FindWindowW(kComposerClass, nullptr)) PostMessageW(w, WM_QUIT, 0, 0);
        CPoomContacts::Release();
        DeviceTest::TearDown();
    }

    // A fresh phone with Nora Hollis, her messages in both directions and a call of hers (under
    // another spelling of her number), and a message and a call of strangers in between. History
    // lists her last message first, chosen; unread, when `unreadLast` (the others are read).
    void StartPhone(const std::string& screen, bool unreadLast = false)
    {
        screen_ = screen;
        ASSERT_NO_FATAL_FAILURE(StartDevice({.screen = screen_.c_str(),
                                             .orientation = "portrait",
                                             .fixedClock = true,
                                             .stateDefaults = true,
                                             .phone = true}));
        ASSERT_NE(nullptr, CPoomContacts::Instance());
        nora_ = contactstest::AddContact({{&IContact::put_FirstName, u"Nora"},
                                          {&IContact::put_LastName, u"Hollis"},
                                          {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0147"},
                                          {&IContact::put_CompanyName, u"Hollis Shipping"}});
        ASSERT_GT(nora_, 1);
        AddSms(Folder::kReceived, kToday + 20 * kMinute, u"+15035550147", u"Are we still on for lunch today?", true);
        AddCall(kToday + 40 * kMinute, IOM_MISSED, u"+16175550199");
        AddSms(Folder::kSent, kToday + 60 * kMinute, u"+15035550147", u"Yes, see you at noon.");
        AddCall(kToday + 95 * kMinute, IOM_INCOMING, u"+1 (503) 555-0147", u"Nora Hollis", u"m", 125);
        AddSms(Folder::kReceived, kToday + 130 * kMinute, u"+16175550177",
               u"The parcel will be delivered tomorrow between 9 and 11.", true);
        AddSms(Folder::kReceived, kToday + 170 * kMinute, u"+15035550147",
               u"Running ten minutes late.\nOrder me the soup, please, and a glass of water. The table by the "
               u"window if it is free; otherwise anywhere away from the door.",
               !unreadLast);
    }
    void StartContacts(const char* view)
    {
        main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {view});
        ASSERT_NE(0, main_);
        ASSERT_TRUE(WaitFor([] {
            HWND w = FindWindowW(u"ClassContacts", nullptr);
            return w && IsWindowVisible(w);
        }));
    }
    std::vector<uint8_t> Settled() { return plat::testing::SettledScreen(200, nullptr, &width_, &height_); }
    ::testing::AssertionResult Matches(const std::vector<uint8_t>& screen, const std::string& name)
    {
        return plat::testing::MatchesGoldenRgb(width_, height_, screen,
                                               "Contacts/tests/golden/" + screen_ + "_green_" + name + ".png");
    }
    void Key(UINT vk) { ASSERT_TRUE(plat::InjectKeyPress(vk)); }
    void Keys(UINT vk, int n)
    {
        for (int i = 0; i < n; ++i) Key(vk);
    }
    // Waits for Contacts to show `n` screens over its main window.
    ::testing::AssertionResult ScreensAre(int n)
    {
        if (WaitFor([&] { return ScreensOf(main_) == n; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << ScreensOf(main_) << " screens instead of " << n;
    }
    // History's first row tapped until its page is open (a tap soon after a screen closed is
    // not taken).
    void OpenFirstRow()
    {
        const int U = GetSystemMetrics(SM_CXSMICON);
        const bool hi = GetSystemMetrics(SM_CXICON) > 44;
        const int y = (hi ? 6 : 3) + (2 * U + 8 - (hi ? 0 : 4)) / 2;
        for (int i = 0; i < 10 && ScreensOf(main_) == 0; ++i) {
            plat::testing::PassTickGuard(1100);
            ASSERT_TRUE(plat::InjectTap(GetSystemMetrics(SM_CXSCREEN) / 2, y));
            WaitFor([&] { return ScreensOf(main_) == 1; }, 1500);
        }
        ASSERT_EQ(1, ScreensOf(main_)) << "no SMS Message";
        Settled();
    }
    // Item `index` of the menu that the soft key `vk` opens, chosen with the keys.
    void Choose(UINT vk, int index)
    {
        plat::testing::PassTickGuard(1100);  // a menu opens again only a while after its close
        Key(vk);
        ASSERT_TRUE(WaitFor(MenuOpen)) << "no menu";
        Settled();
        Keys(VK_DOWN, index);
        Key(VK_RETURN);
        ASSERT_TRUE(WaitFor([] { return !MenuOpen(); }));
    }

    pid_t main_ = 0;
    LONG nora_ = 0;
    std::string screen_;
    int width_ = 0, height_ = 0;
};

class ConversationScreens : public ConversationScenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConversationScreens, FromAMessageOfHistoryToItsConversationAndBackAsItWas)
{
    StartPhone(GetParam());
    StartContacts("-h");
    // History, newest first: Nora's long message, chosen; the stranger's message, her call, the
    // reply sent to her, the missed call, her first message. Seen as it is after its menu closed,
    // with the focus on the tab bar.
    Settled();
    plat::testing::PassTickGuard(1100);
    Key(VK_F1);
    ASSERT_TRUE(WaitFor(MenuOpen));
    Settled();
    Key(VK_F2);
    ASSERT_TRUE(WaitFor([] { return !MenuOpen(); }));
    const std::vector<uint8_t> history = Settled();

    // Menu of a message: SMS Reply, Call, Compose SMS, Conversation history.
    Choose(VK_F1, 3);
    ASSERT_TRUE(ScreensAre(1)) << "no Conversation History";
    const std::vector<uint8_t> conversation = Settled();
    EXPECT_TRUE(Matches(conversation, "conversation"));

    // Her first message, the fourth row, opened.
    Keys(VK_DOWN, 3);
    const std::vector<uint8_t> onFirst = Settled();
    Key(VK_RETURN);
    ASSERT_TRUE(ScreensAre(2)) << "no SMS Message";
    EXPECT_TRUE(Matches(Settled(), "sms_message"));

    // Back: the conversation as it was, the same row chosen.
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(1));
    EXPECT_TRUE(Settled() == onFirst) << "the conversation changed under the message";

    // The long message has a row that holds all of its text.
    Keys(VK_UP, 3);
    Settled();
    Key(VK_RETURN);
    ASSERT_TRUE(ScreensAre(2));
    EXPECT_TRUE(Matches(Settled(), "sms_message_long"));
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(1));
    EXPECT_TRUE(Settled() == conversation) << "the conversation changed under the message";

    // Back: History as it was.
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(0));
    EXPECT_TRUE(Settled() == history) << "History changed under the conversation";
}

INSTANTIATE_TEST_SUITE_P(Screens, ConversationScreens, ::testing::Values("qvga", "vga"));

TEST_F(ConversationScenario, TheMessagePageRepliesAndCallsItsContact)
{
    StartPhone("qvga", true);
    StartContacts("-h");
    ASSERT_EQ(1u, Unread());
    const std::vector<uint8_t> unread = Settled();
    // Nora's long message, the first row, tapped: its own page straight from History. Opened, it
    // is read, in the store and in History.
    OpenFirstRow();
    EXPECT_TRUE(WaitFor([] { return Unread() == 0; }));
    const std::vector<plat::mapi::Message> received = Messages(Folder::kReceived);
    ASSERT_EQ(3u, received.size());
    EXPECT_NE(0u, received[0].flags & MSGFLAG_READ);
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(0));
    const std::vector<uint8_t> read = Settled();
    EXPECT_TRUE(Matches(read, "history_message_read"));
    EXPECT_FALSE(read == unread) << "the row is still shown unread";

    OpenFirstRow();
    // The menu, its first item: SMS Reply, to her mobile number as her card gives it.
    Choose(VK_F2, 0);
    ASSERT_TRUE(WaitFor([] { return Shown(kComposerClass); })) << "no composer";
    EXPECT_TRUE(ScreensAre(0)) << "the page stayed";
    Settled();
    for (const char* p = "On my way"; *p; ++p) ASSERT_TRUE(plat::InjectChar(char16_t(*p)));
    Key(VK_F1);  // Send
    ASSERT_TRUE(WaitFor([] { return !Shown(kComposerClass); })) << "the composer stayed";
    const std::vector<plat::mapi::Message> sent = Messages(Folder::kSent);
    ASSERT_EQ(2u, sent.size());
    ASSERT_EQ(1u, sent[0].recipients.size());
    EXPECT_EQ(u"+1 503 555 0147", sent[0].recipients[0].address);
    EXPECT_EQ(u"On my way", sent[0].subject);
    ASSERT_TRUE(WaitFor([] {
        HWND w = FindWindowW(u"ClassContacts", nullptr);
        return w && GetForegroundWindow() == w;
    }));

    // Again, and Call: the phone dials her.
    OpenFirstRow();
    Choose(VK_F2, 1);
    EXPECT_TRUE(ScreensAre(0));
    std::string status;
    EXPECT_TRUE(WaitFor([&] {
        return plat::phone::PhoneRequest({"status"}, &status) && status.find("outgoing") != std::string::npos;
    })) << status;
    EXPECT_NE(std::string::npos, status.find("+1 503 555 0147")) << status;
}

TEST_F(ConversationScenario, AContactPageOpensItsConversationWithoutTheWayBack)
{
    StartPhone("qvga");
    StartContacts("-c");
    HWND mainWindow = FindWindowW(u"ClassContacts", nullptr);
    ASSERT_TRUE(PostMessageW(mainWindow, UWM_SHOWCONTACT, WPARAM(CPoomContacts::Instance()->IndexOfOid(nora_)), 0));
    ASSERT_TRUE(ScreensAre(1)) << "no contact page";
    const std::vector<uint8_t> page = Settled();

    // Edit contact, Set contact picture, Set contact ringtone, Take picture, Conversation history.
    Choose(VK_F2, 4);
    ASSERT_TRUE(ScreensAre(2)) << "no Conversation History";
    // Her messages and her call, whatever spelling of her number they came under.
    EXPECT_TRUE(Matches(Settled(), "conversation_of_contact"));
    // Its menu: "Contact details" is not offered, the contact's page being below.
    plat::testing::PassTickGuard(1100);
    Key(VK_F2);
    ASSERT_TRUE(WaitFor(MenuOpen));
    EXPECT_TRUE(Matches(Settled(), "conversation_menu"));
    Key(VK_F2);
    ASSERT_TRUE(WaitFor([] { return !MenuOpen(); }));

    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(1));
    EXPECT_TRUE(Settled() == page) << "the contact page changed under its conversation";
}

TEST_F(ConversationScenario, PagesOpenedOverThePagesLeaveThemAsTheyWere)
{
    StartPhone("qvga");
    StartContacts("-h");
    Settled();
    Choose(VK_F1, 3);  // Conversation history of Nora's last message
    ASSERT_TRUE(ScreensAre(1)) << "no Conversation History";
    const std::vector<uint8_t> conversation = Settled();

    // SMS Reply, Call, (separator), Contact details: her page, and More Info over it, whose rows
    // take the list the conversation shows.
    Choose(VK_F2, 2);
    ASSERT_TRUE(ScreensAre(2)) << "no contact page";
    Settled();
    Keys(VK_DOWN, 2);  // Mobile, SMS, More Info
    Settled();
    Key(VK_RETURN);
    ASSERT_TRUE(ScreensAre(3)) << "no More Info";
    Settled();
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(2));
    Settled();
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(1));
    EXPECT_TRUE(Settled() == conversation) << "the conversation changed under the contact page";

    // The same from her message's page.
    Key(VK_RETURN);
    ASSERT_TRUE(ScreensAre(2)) << "no SMS Message";
    const std::vector<uint8_t> message = Settled();
    Choose(VK_F2, 2);
    ASSERT_TRUE(ScreensAre(3)) << "no contact page";
    Settled();
    Keys(VK_DOWN, 2);
    Settled();
    Key(VK_RETURN);
    ASSERT_TRUE(ScreensAre(4)) << "no More Info";
    Settled();
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(3));
    Settled();
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(2));
    EXPECT_TRUE(Settled() == message) << "the message changed under the contact page";
    Key(VK_F1);
    ASSERT_TRUE(ScreensAre(1));
    EXPECT_TRUE(Settled() == conversation) << "the conversation changed under the message";
}

// The page of a message without a sender has no number to answer or call: its menu offers
// neither, and choosing them starts nothing.
TEST_F(ConversationScenario, AMessageWithoutASenderOffersNoReplyOrCall)
{
    StartPhone("qvga");
    AddSms(Folder::kReceived, kToday + 200 * kMinute, u"", u"Your code is 4711.", true);
    StartContacts("-h");
    OpenFirstRow();
    plat::testing::PassTickGuard(1100);
    Key(VK_F2);
    ASSERT_TRUE(WaitFor(MenuOpen));
    EXPECT_TRUE(Matches(Settled(), "sms_message_no_sender_menu"));
    // Enter on the menu's chosen item, and on the next.
    Key(VK_RETURN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    Settled();
    EXPECT_FALSE(Shown(kComposerClass));
    std::string status;
    ASSERT_TRUE(plat::phone::PhoneRequest({"status"}, &status));
    EXPECT_EQ(std::string::npos, status.find("outgoing")) << status;
    if (MenuOpen()) Key(VK_F2);
    ASSERT_TRUE(WaitFor([] { return !MenuOpen(); }));
    EXPECT_EQ(1, ScreensOf(main_)) << "the page went";
}

// A contact deleted by another program while its ringtone page is open: the ringtone page
// stores nothing and closes, and the contact's page goes with it.
TEST_F(ConversationScenario, TheContactsPageClosesWithItsRingtonePageOnceTheContactIsGone)
{
    StartPhone("qvga");
    StartContacts("-c");
    const std::vector<uint8_t> list = Settled();
    HWND mainWindow = FindWindowW(u"ClassContacts", nullptr);
    ASSERT_TRUE(PostMessageW(mainWindow, UWM_SHOWCONTACT, WPARAM(CPoomContacts::Instance()->IndexOfOid(nora_)), 0));
    ASSERT_TRUE(ScreensAre(1)) << "no contact page";
    Settled();
    Choose(VK_F2, 2);  // Edit contact, Set contact picture, Set contact ringtone
    ASSERT_TRUE(ScreensAre(2)) << "no ringtone page";
    Settled();
    plat::testing::ProgramResult r =
        plat::testing::RunDeviceTool(device_.dir(), {"contacts", "delete", std::to_string(nora_)});
    ASSERT_EQ(0, r.code) << r.out;
    Key(VK_F1);  // Ok
    EXPECT_TRUE(ScreensAre(0)) << "the page of the deleted contact stayed";
    const std::vector<uint8_t> after = Settled();
    EXPECT_FALSE(after == list) << "the deleted contact is still listed";
}

}  // namespace
