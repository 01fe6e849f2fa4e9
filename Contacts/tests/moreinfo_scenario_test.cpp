// More Info reached as a user reaches it, with Contacts a program of its own on a simulated
// phone: the contact page's "More Info" row opens the page with every further field of the
// contact; a row chosen is copied to the clipboard the other programs read; Back shows the
// contact page exactly as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <pimstore.h>

#include "ContactsScenario.h"
#include "ContactsAccess.h"
#include "PoomContacts.h"
#include "TestContacts.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "temp_device.h"

namespace {

using plat::testing::WaitExit;
using plat::testing::WaitFor;

// Contacts' visible screens over its main window, front first.
std::vector<plat::WindowInfo> Screens(pid_t pid) { return plat::testing::ShownWindowsOf(pid, u"Dialog"); }

std::u16string Clipboard()
{
    if (!OpenClipboard(nullptr)) return u"<not opened>";
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    std::u16string text = h ? static_cast<const char16_t*>(LocalLock(HLOCAL(h))) : u"<none>";
    CloseClipboard();
    return text;
}

class MoreInfoScenario : public contactstest::ScenarioFixture<::testing::WithParamInterface<const char*>> {};

TEST_P(MoreInfoScenario, FromTheContactPageAndBackAsItWas)
{
    const std::string screen = GetParam();
    StartDevice(screen.c_str());
    CPoomContacts* store = CPoomContacts::Instance();
    ASSERT_NE(nullptr, store);
    const LONG oid = contactstest::AddContact({{&IContact::put_FirstName, u"Nora"},
                                               {&IContact::put_LastName, u"Hollis"},
                                               {&IContact::put_MobileTelephoneNumber, u"+1 503 555 0147"},
                                               {&IContact::put_CompanyName, u"Hollis Shipping"},
                                               {&IContact::put_JobTitle, u"Harbour Master"},
                                               {&IContact::put_Department, u"Logistics"},
                                               {&IContact::put_Categories, u"Business"},
                                               {&IContact::put_HomeAddressStreet, u"12 Elm Street"},
                                               {&IContact::put_HomeAddressCity, u"Springfield"},
                                               {&IContact::put_BusinessAddressStreet, u"400 Pier Road"},
                                               {&IContact::put_WebPage, u"http://www.hollis.example/team"},
                                               {&IContact::put_Body, u"Prefers calls after six."}});
    ASSERT_GT(oid, 1);
    main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-c"});
    ASSERT_NE(0, main_);
    ASSERT_TRUE(WaitFor([] {
        HWND w = FindWindowW(u"ClassContacts", nullptr);
        return w && IsWindowVisible(w);
    }));
    HWND mainWindow = FindWindowW(u"ClassContacts", nullptr);
    ASSERT_TRUE(PostMessageW(mainWindow, UWM_SHOWCONTACT, WPARAM(store->IndexOfOid(oid)), 0));
    ASSERT_TRUE(WaitFor([&] { return Screens(main_).size() == 1 && Screens(main_)[0].z == 0; }));
    const std::vector<uint8_t> page = Settled();

    // Mobile, SMS, More Info: the third row, chosen by the keys.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    const std::vector<uint8_t> onMoreInfo = Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return Screens(main_).size() == 2; })) << "More Info did not open";
    EXPECT_TRUE(ScreenMatches(screen + "_green_more_info_page"));

    // The first row, Category, chosen with Enter: copied for every program.
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return Screens(main_).size() == 3; })) << "no message";
    EXPECT_EQ(u"Business", Clipboard());
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Ok
    ASSERT_TRUE(WaitFor([&] { return Screens(main_).size() == 2; }));
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Back
    ASSERT_TRUE(WaitFor([&] { return Screens(main_).size() == 1; }));
    EXPECT_TRUE(Settled() == onMoreInfo) << "the contact page changed under More Info";
    EXPECT_FALSE(page == onMoreInfo);
}

INSTANTIATE_TEST_SUITE_P(Screens, MoreInfoScenario, ::testing::Values("qvga", "vga"));

}  // namespace
