// The phone as scripts/run.sh starts it (the device tool makes the device and starts its server,
// which starts the home screen and Dialcore from the start-up folder; the build's programs are
// the device's), used from the home screen alone with the device tool's keys and taps: every
// program of the suite and the composer open and show their windows, the home screen's
// Contacts key opens Contacts from the start, and Contacts, hidden by its Exit tab or by its
// Help, comes back on the view it had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "device_windows.h"
#include "home_phone.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/text.h"
#include "program_scenario.h"
#include "temp_device.h"

namespace {

namespace fs = std::filesystem;
using plat::testing::FrontWindow;
using plat::testing::WaitFor;

const char16_t kContacts[] = u"ClassContacts";

std::string Real(const std::string& path)
{
    std::error_code ec;
    return fs::canonical(path, ec).string();
}

// The program file that a process runs.
std::string ExeOf(int pid)
{
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

class HomeScreenScenario : public plat::testing::HomePhoneTest {
protected:
    void SetUp() override { StartPhone("portrait", true); }
    void TearDown() override
    {
        HomePhoneTest::TearDown();
        if (HasFailure()) PrintLogs();
    }
    void PrintLogs()
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(device_.dir() + "/log", ec)) {
            std::ifstream in(e.path());
            std::cout << "---- " << e.path().string() << "\n" << std::string(std::istreambuf_iterator<char>(in), {});
        }
    }

    // The row of the home screen's Programs list started with the keys.
    void StartFromList(int row)
    {
        ASSERT_TRUE(WaitFor([] { return plat::testing::FrontShown(kHome); })) << "the home screen is not in front";
        Settle();
        for (int i = 0; i < 4; ++i) Key("up");
        for (int i = 0; i < row; ++i) Key("down");
        Key("enter");
    }
    // The front-most window is shown by `program` (a build's program), of `window_class` when
    // one is given.
    ::testing::AssertionResult ShowsWindowOf(const std::string& program, const char16_t* window_class = nullptr)
    {
        const std::string want = Real(program);
        std::optional<plat::WindowInfo> w;
        if (WaitFor([&] {
                w = FrontWindow();
                return w && ExeOf(w->pid) == want && (!window_class || w->class_name == window_class);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no window of " << program << " in front (front: "
               << (w ? plat::WideToUtf8(w->class_name.c_str()) + " of " + ExeOf(w->pid) : std::string("none")) << ")";
    }
    static bool HomeInFront() { return plat::testing::FrontShown(kHome); }
    // What Contacts' view shows once the screen has settled: the screen above the tab bar and
    // the selected tab's rise into the view (the keyboard focus that the tab bar may show or not
    // is no part of the view).
    std::vector<uint8_t> View()
    {
        Settle();
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = plat::testing::SettledScreen(200, nullptr, &w, &h);
        rgb.resize(std::min(rgb.size(), size_t(w) * 3 * size_t(std::max(0, h - 60))));
        return rgb;
    }
    // The tab bar of Contacts at the foot of the QVGA portrait screen: 0 Favorites, 1 Contacts,
    // 2 History, 3 Exit.
    void ContactsTab(int tab) { Tap(240 / 4 * tab + 240 / 8, 320 - 20); }
};

TEST_F(HomeScreenScenario, OpensEveryProgramAndTheComposer)
{
    // The suite is installed on a fresh device with Contacts as the phone's contacts program:
    // the home screen's right soft key ("Contacts") opens it, on its contact list.
    Settle();
    Key("right");
    ASSERT_TRUE(ShowsWindowOf(CONTACTS_PROGRAM, kContacts)) << "the Contacts soft key did not open Contacts";
    // Its Options say so ("Replace default contacts app:" On, "Set today screen menu:" Off), and
    // Ok without a change leaves it so, with no soft-reset notice.
    Key("left");  // the menu; up goes round to About, Help, then Options
    Settle();
    for (int i = 0; i < 3; ++i) Key("up");
    Key("enter");
    ASSERT_TRUE(WaitFor([] { return plat::testing::FrontShown(u"Dialog"); })) << "no Options screen";
    EXPECT_TRUE(plat::testing::SettledScreenMatches("scripts/tests/golden/qvga_fresh-device-options.png"));
    Key("left");  // Ok
    ASSERT_TRUE(WaitFor([] { return !plat::testing::Shown(u"Dialog") && plat::testing::FrontShown(kContacts); }))
        << "the Options screen did not close by itself";
    plat::testing::ProgramResult entry = plat::testing::RunDeviceTool(
        device_.dir(), {"registry", "get", "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCONTACTS", "1"});
    EXPECT_EQ("\"\\windows\\kuvocontacts.exe\" -c\n", entry.out);
    // Exit hides it; the tab takes no tap within a second of the menu's close.
    plat::testing::PassTickGuard(1100);
    ContactsTab(3);
    ASSERT_TRUE(WaitFor(HomeInFront)) << "Exit did not hide Contacts";

    // Contacts, first in the list, opens on its favourites.
    StartFromList(0);
    ASSERT_TRUE(ShowsWindowOf(CONTACTS_PROGRAM, kContacts));
    const std::vector<uint8_t> favorites = View();
    // Its Exit tab hides it; the list brings it back as it was.
    ContactsTab(3);
    ASSERT_TRUE(WaitFor(HomeInFront)) << "Exit did not hide Contacts";
    StartFromList(0);
    ASSERT_TRUE(ShowsWindowOf(CONTACTS_PROGRAM, kContacts));
    EXPECT_TRUE(View() == favorites) << "Contacts came back otherwise than on its favourites";

    // On its contact list, hidden by Exit, the soft key brings it back there.
    ContactsTab(1);
    const std::vector<uint8_t> list = View();
    EXPECT_TRUE(list != favorites) << "the Contacts tab did not show the contact list";
    ContactsTab(3);
    ASSERT_TRUE(WaitFor(HomeInFront)) << "Exit did not hide Contacts";
    Settle();
    Key("right");
    ASSERT_TRUE(ShowsWindowOf(CONTACTS_PROGRAM, kContacts)) << "the Contacts soft key did not open Contacts";
    EXPECT_TRUE(View() == list) << "Contacts came back otherwise than on its contact list";

    // Help: Contacts hides itself behind the help viewer; once that closes, the soft key brings
    // Contacts back.
    Key("left");  // the menu, its first item selected; up goes round to About, then Help
    Settle();
    Key("up");
    Key("up");
    Key("enter");
    ASSERT_TRUE(ShowsWindowOf(PEGHELP_PROGRAM, u"HelpViewerWindow")) << "Help did not open the help viewer";
    EXPECT_FALSE(plat::testing::Shown(kContacts));
    Settle();
    Key("right");  // Close
    ASSERT_TRUE(WaitFor(HomeInFront)) << "the help viewer did not close";
    Settle();
    Key("right");
    ASSERT_TRUE(ShowsWindowOf(CONTACTS_PROGRAM, kContacts)) << "the soft key did not bring Contacts back after Help";
    EXPECT_TRUE(View() == list) << "Contacts came back otherwise than on its contact list";

    // The composer, from the first contact's page: its second row is SMS. Contacts takes no tap
    // within a second of its menu's close (Help was chosen there), however fast the steps since.
    plat::testing::PassTickGuard(1100);
    Tap(240 / 3, 3 + 16 + 22);
    Settle();
    Key("down");
    Key("enter");
    ASSERT_TRUE(ShowsWindowOf(TMAIL_PROGRAM, u"ComposerWindow")) << "SMS did not open the composer";
    Settle();
    Key("escape");
    ASSERT_TRUE(ShowsWindowOf(CONTACTS_PROGRAM, kContacts)) << "the composer did not close";
    ASSERT_TRUE(WaitFor([] { return FrontWindow() && FrontWindow()->class_name == kContacts; }));
    ContactsTab(3);
    ASSERT_TRUE(WaitFor(HomeInFront)) << "Exit did not hide Contacts";

    // Dialrules, third, opens on its main menu; its Exit soft key ends it.
    StartFromList(2);
    ASSERT_TRUE(ShowsWindowOf(DIALRULES_PROGRAM, u"DialrulesClass"));
    Settle();
    Key("left");
    ASSERT_TRUE(WaitFor(HomeInFront)) << "Dialrules did not end";

    // Zonefinder, fourth; q ends it.
    StartFromList(3);
    ASSERT_TRUE(ShowsWindowOf(ZONEFINDER_PROGRAM));
    Settle();
    Tool({"type", "q"});
    ASSERT_TRUE(WaitFor(HomeInFront)) << "Zonefinder did not end";

    // Dialcore, second: it runs already, so its second start asks whether to close it; No
    // leaves it running.
    const int dialcore = plat::testing::FindWindowInfo(kDialcore)->pid;
    StartFromList(1);
    ASSERT_TRUE(ShowsWindowOf(DIALCORE_PROGRAM));
    EXPECT_EQ(u"Ringala", FrontWindow()->title);
    Settle();
    Key("escape");  // No
    ASSERT_TRUE(WaitFor(HomeInFront)) << "the question stayed";
    auto still = plat::testing::FindWindowInfo(kDialcore);
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(dialcore, still->pid);
}

}  // namespace
