// Hebrew, Arabic and mixed Arabic-Latin names on a simulated phone, with Contacts a program of
// its own: the contact list, a contact's page and History show them in their reading order, the
// Arabic letters joined, a long name shortened at its logical end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include <pimstore.h>

#include "ContactOptions.h"
#include "ContactsScenario.h"
#include "HistoryData.h"
#include "OptionsBlock.h"
#include "PoomContacts.h"
#include "TestContacts.h"
#include "golden.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "registry_values.h"

namespace {

using namespace historytest;
using plat::mapi::Folder;
using plat::testing::WaitFor;

// Contacts' visible screens over its main window, front first.
std::vector<plat::WindowInfo> Screens(pid_t pid) { return plat::testing::ShownWindowsOf(pid, u"Dialog"); }

// The phone's clock reads 12:34:05 UTC on 15 January 2026.
const uint64_t kMorning = Utc(2026, 1, 15, 8, 0);

const char16_t kDavid[] = u"\u05D3\u05D5\u05D3";                                             // David
const char16_t kCohen[] = u"\u05DB\u05D4\u05DF";                                             // Cohen
const char16_t kFatima[] = u"\u0641\u0627\u0637\u0645\u0629";                                // Fatima
const char16_t kHaddad[] = u"\u062D\u062F\u0627\u062F";                                      // Haddad
const char16_t kOmar[] = u"\u0639\u0645\u0631";                                              // Omar
const char16_t kAbdulrahman[] = u"\u0639\u0628\u062F \u0627\u0644\u0631\u062D\u0645\u0646";  // Abdulrahman
// Bin Abdulaziz bin Abdulrahman Al Saud: longer than a row.
const char16_t kLongFamily[] =
    u"\u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0639\u0632\u064A\u0632 \u0628\u0646 \u0639\u0628\u062F "
    u"\u0627\u0644\u0631\u062D\u0645\u0646 \u0622\u0644 \u0633\u0639\u0648\u062F";

class RightToLeftNames : public contactstest::ScenarioFixture<::testing::WithParamInterface<const char*>> {
protected:
    // The contacts, and calls and messages of theirs in the call log and the SMS store.
    void Seed()
    {
        CPoomContacts* store = CPoomContacts::Instance();
        ASSERT_NE(nullptr, store);
        const struct {
            std::u16string first, last, mobile, company;
        } contacts[] = {
            {kDavid, kCohen, u"+972 52 555 0101", u""},
            {kFatima, kHaddad, u"+20 10 5550 1234", u""},
            {kOmar, u"Khalil", u"+961 3 555 012", u"Beirut Trading"},
            {kAbdulrahman, kLongFamily, u"+966 50 555 0199", u""},
        };
        for (const auto& c : contacts) {
            std::vector<contactstest::Field> fields = {{&IContact::put_FirstName, c.first},
                                                       {&IContact::put_LastName, c.last},
                                                       {&IContact::put_MobileTelephoneNumber, c.mobile}};
            if (!c.company.empty()) fields.push_back({&IContact::put_CompanyName, c.company});
            ASSERT_GT(contactstest::AddContact(fields), 1);
        }
        const std::u16string david = std::u16string(kDavid) + u" " + kCohen;
        const std::u16string omar = std::u16string(kOmar) + u" Khalil";
        const std::u16string abdulrahman = std::u16string(kAbdulrahman) + u" " + kLongFamily;
        AddCall(kMorning - 30 * kMinute, IOM_OUTGOING, u"+966 50 555 0199", abdulrahman.c_str(), u"m");
        AddCall(kMorning, IOM_INCOMING, u"+972 52 555 0101", david.c_str(), u"m");
        AddCall(kMorning + 30 * kMinute, IOM_MISSED, u"+961 3 555 012", omar.c_str(), u"m");
        AddSms(
            Folder::kReceived, kMorning + 60 * kMinute, u"+20 10 5550 1234",
            u"\u0645\u0631\u062D\u0628\u0627\u060C \u0647\u0644 \u0646\u0644\u062A\u0642\u064A "
            u"\u063A\u062F\u0627\u064B \u0627\u0644\u0633\u0627\u0639\u0629 10\u061F",  // "Hello, shall we meet tomorrow at 10?"
            true);
        AddSms(
            Folder::kReceived, kMorning + 90 * kMinute, u"+972 52 555 0101",
            u"\u05E0\u05EA\u05E8\u05D0\u05D4 \u05DE\u05D7\u05E8 \u05D1-10 \u05D1\u05DE\u05E9\u05E8\u05D3",  // "See you tomorrow at 10 in the office"
            false);
    }
    ::testing::AssertionResult Matches(const std::string& what)
    {
        return ScreenMatches(std::string(GetParam()) + "_rtl_" + what);
    }
};

TEST_P(RightToLeftNames, InTheListOnTheContactPageAndInHistory)
{
    StartDevice(GetParam());
    ASSERT_NO_FATAL_FAILURE(Seed());
    // First-name order: the Hebrew name, then the Arabic ones.
    ASSERT_TRUE(
        plat::testing::SetRegistryData(CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE,
                                       {REG_BINARY, contactstest::Block({1, SORT_FIRST_NAME, 0, 0, 0, 0, 4, 0})}));
    main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-c"});
    ASSERT_NE(0, main_);
    ASSERT_TRUE(WaitFor([] { return plat::testing::FrontShown(contactstest::kMainClass); }))
        << "Contacts did not start";
    EXPECT_TRUE(Matches("list"));

    // The first contact's page: a tap on the row below the first letter's heading.
    const int I = GetSystemMetrics(SM_CXICON);
    ASSERT_TRUE(plat::InjectTap(GetSystemMetrics(SM_CXSCREEN) / 3, I / 8 + I * 3 / 4 + I / 4));
    ASSERT_TRUE(WaitFor([&] { return Screens(main_).size() == 1 && Screens(main_)[0].z == 0; })) << "no contact page";
    EXPECT_TRUE(Matches("contact_page"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Back
    ASSERT_TRUE(WaitFor([&] { return Screens(main_).empty(); }));
    Settled();

    // History, over the second start's command line.
    const pid_t second = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-h"});
    ASSERT_NE(0, second);
    EXPECT_EQ(0, plat::testing::WaitExit(second));
    EXPECT_TRUE(Matches("history"));
}

INSTANTIATE_TEST_SUITE_P(Screens, RightToLeftNames, ::testing::Values("qvga", "vga"));

}  // namespace
