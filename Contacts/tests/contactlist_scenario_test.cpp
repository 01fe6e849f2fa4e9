// The contact list on a simulated phone: the device server in this process, Contacts (with the
// platform's contact card and editor) and the device tool as programs of their own. Taps and
// keys go through the server; what the list shows is read back from the screen, what it changes
// from the contacts store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "ContactOptions.h"
#include "device_tool.h"
#include "golden.h"
#include "pim_device.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "registry_values.h"
#include "device_test.h"
#include "test_contacts.h"

namespace {

using plat::testing::WaitFor;

bool Shown(const char16_t* className)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == className && w.visible) return true;
    return false;
}

class ContactListScenario : public plat::testing::DeviceTest {
protected:
    ContactListScenario()
        : DeviceTest({.screen = "qvga", .orientation = "portrait", .fixedClock = true, .stateDefaults = true})
    {
    }
    void TearDown() override
    {
        Quit();
        DeviceTest::TearDown();
    }
    void Samples()
    {
        std::string error;
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    }
    void NameOrder(int order)
    {
        ContactOptions o;
        ContactOptionsSetDefaults(&o);
        o.sortOrder = DWORD(order);
        plat::testing::RegistryData v{REG_BINARY, {}};
        v.bytes.resize(sizeof o);
        std::memcpy(v.bytes.data(), &o, sizeof o);
        ASSERT_TRUE(plat::testing::SetRegistryData(CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE, v, HKEY_CURRENT_USER));
    }
    // Contacts on its contact list, in front.
    void StartContacts()
    {
        pid_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-c"});
        ASSERT_NE(0, pid_);
        ASSERT_TRUE(WaitFor([] { return Shown(u"ClassContacts"); })) << "Contacts did not start";
    }
    void Quit()
    {
        if (!pid_) return;
        if (HWND running = FindWindowW(u"ClassContacts", nullptr)) PostMessageW(running, WM_QUIT, 0, 0);
        EXPECT_EQ(0, plat::testing::WaitExit(pid_));
        pid_ = 0;
    }
    // The screen, once settled, is the golden image; looked at until it is (a picture fades in
    // on the worker's time).
    ::testing::AssertionResult ScreenBecomes(const std::string& name)
    {
        ::testing::AssertionResult last = ::testing::AssertionFailure();
        WaitFor([&] {
            int w = 0, h = 0;
            std::vector<uint8_t> rgb = plat::testing::SettledScreen(200, nullptr, &w, &h);
            last = plat::testing::MatchesGoldenRgb(w, h, rgb, "Contacts/tests/golden/" + name + ".png");
            return bool(last);
        });
        return last;
    }
    // The index bar at the height of a letter (QVGA portrait: a 280-pixel view, 10-pixel cells
    // from y 10).
    void TapLetter(char letter) { ASSERT_TRUE(plat::InjectTap(232, 10 + (letter - 'A') * 10 + 5)); }
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p) ASSERT_TRUE(plat::InjectChar(char16_t(*p)));
    }
    void Key(UINT vk) { ASSERT_TRUE(plat::InjectKeyPress(vk)); }
    // The soft-key menu's item `row` (New 0, Edit 1, Delete 2).
    void MenuItem(int row)
    {
        // A press that reached no window (the editor still closing) is made again.
        for (int i = 0; i < 10 && !Shown(u"ClassMenu"); ++i) {
            Key(VK_F1);
            if (WaitFor([] { return Shown(u"ClassMenu"); }, 2000)) break;
        }
        ASSERT_TRUE(Shown(u"ClassMenu"));
        for (int i = 0; i < row; ++i) Key(VK_DOWN);
        Key(VK_RETURN);
    }

    pid_t pid_ = 0;
};

TEST_F(ContactListScenario, TheSampleContactsAppearInEveryNameOrder)
{
    Samples();
    const char* names[] = {"first_name", "last_name", "email", "company"};
    for (int order = SORT_FIRST_NAME; order <= SORT_COMPANY; ++order) {
        SCOPED_TRACE(names[order]);
        NameOrder(order);
        StartContacts();
        EXPECT_TRUE(ScreenBecomes(std::string("scenario_list_") + names[order]));
        Quit();
    }
}

TEST_F(ContactListScenario, LetterTapsJumpAndTypingSelectsTheFirstMatch)
{
    Samples();
    NameOrder(SORT_LAST_NAME);
    StartContacts();
    TapLetter('B');
    EXPECT_TRUE(ScreenBecomes("scenario_jump_b"));  // Bennett, Oliver at the top
    TapLetter('B');
    EXPECT_TRUE(ScreenBecomes("scenario_jump_b_again"));  // Brown, Ava: the next of B
    TapLetter('M');
    EXPECT_TRUE(ScreenBecomes("scenario_jump_m"));
    Type("bro");
    // Brown, Ava at the top again, once the typed text has gone after a second.
    EXPECT_TRUE(ScreenBecomes("scenario_jump_b_again"));
}

TEST_F(ContactListScenario, NewEditAndDeleteGoThroughTheEditor)
{
    {
        plat::testing::ContactMaker maker;
        ASSERT_NE(-1, maker.Add(u"Ann", u"Adams", u""));
        ASSERT_NE(-1, maker.Add(u"Carl", u"Cole", u""));
    }
    NameOrder(SORT_FIRST_NAME);
    ASSERT_TRUE(plat::SetDeviceSetting("contact_card", "screen"));  // the card and editor are used
    StartContacts();
    ASSERT_TRUE(ScreenBecomes("scenario_edit_before"));

    MenuItem(0);  // New contact
    ASSERT_TRUE(WaitFor([] { return Shown(u"ContactEditorWindow"); }));
    Type("Bea");
    Key(VK_F1);  // Save
    ASSERT_TRUE(WaitFor([] { return plat::testing::ContactOidByFirstName(u"Bea") != -1; }));
    EXPECT_TRUE(ScreenBecomes("scenario_edit_new"));  // Bea under B, selected

    MenuItem(1);  // Edit contact: the card, then its editor
    ASSERT_TRUE(WaitFor([] { return Shown(u"ContactCardWindow"); }));
    Key(VK_F1);
    ASSERT_TRUE(WaitFor([] { return Shown(u"ContactEditorWindow"); }));
    Key(VK_DOWN);  // Last
    Type("Quill");
    Key(VK_F1);
    EXPECT_TRUE(ScreenBecomes("scenario_edit_changed"));  // "Bea Quill"

    MenuItem(2);  // Delete contact
    ASSERT_TRUE(WaitFor([] { return Shown(u"Dialog"); }));
    EXPECT_TRUE(ScreenBecomes("scenario_edit_confirm"));
    Key(VK_F1);  // Yes
    ASSERT_TRUE(WaitFor([] { return plat::testing::ContactOidByFirstName(u"Bea") == -1; }));
    EXPECT_TRUE(ScreenBecomes("scenario_edit_deleted"));  // the B heading went with her
}

TEST_F(ContactListScenario, ContactsTheDeviceToolAddsOrDeletesComeAndGo)
{
    {
        plat::testing::ContactMaker maker;
        ASSERT_NE(-1, maker.Add(u"Ann", u"Adams", u""));
        ASSERT_NE(-1, maker.Add(u"Carl", u"Cole", u""));
    }
    NameOrder(SORT_FIRST_NAME);
    StartContacts();
    ASSERT_TRUE(ScreenBecomes("scenario_edit_before"));
    plat::testing::ProgramResult added =
        plat::testing::RunDeviceTool(device_.dir(), {"contacts", "add", "first=Bea", "last=Quill"});
    ASSERT_EQ(0, added.code) << added.out;
    EXPECT_TRUE(ScreenBecomes("scenario_edit_changed"));
    const std::string oid = added.out.substr(0, added.out.find_first_of("\r\n"));
    plat::testing::ProgramResult deleted = plat::testing::RunDeviceTool(device_.dir(), {"contacts", "delete", oid});
    ASSERT_EQ(0, deleted.code) << deleted.out;
    EXPECT_TRUE(ScreenBecomes("scenario_edit_deleted"));
}

}  // namespace
