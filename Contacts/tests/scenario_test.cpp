// Contacts on a simulated phone: the device server in this process, Contacts (and for calls the
// phone stand-in) as programs of their own. The user's taps and keys go through the server; what
// Contacts shows is read back from the screen, what it stores from the registry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <regext.h>
#include <snapi.h>

#include "ContactOptions.h"
#include "ContactsScenario.h"
#include "OptionsBlock.h"
#include "ShellRegistration.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "files.h"
#include "registry_values.h"
#include "temp_device.h"

namespace {

using plat::testing::WaitExit;
using plat::testing::WaitFor;

using contactstest::kMainClass;
using plat::testing::FindWindowInfo;
using plat::testing::ReadFile;
using plat::testing::Shown;

const char* const kSchemes[] = {"green", "blue", "orange", "pink", "purple", "red"};

bool MainInFront() { return plat::testing::InFront(kMainClass); }

// The window's own items close the soft-key menu, after whatever the current view adds.
constexpr int kMenuAbout = 0, kMenuHelp = 1, kMenuOptions = 2;

// The window's item `fromEnd` places above the menu's last, chosen by the keys: Right pages to
// the end, whatever number of items the view put first.
void ChooseWindowMenuItem(int fromEnd)
{
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    ASSERT_TRUE(WaitFor([] { return Shown(u"ClassMenu"); }));
    int w = 0, h = 0;
    plat::testing::SettledScreen(200, nullptr, &w, &h);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_RIGHT));
    for (int i = 0; i < fromEnd; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_UP));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
}

DWORD MissedCalls() { return plat::testing::RegistryDword(SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE); }

using contactstest::Block;
using Value = plat::testing::RegistryData;
using plat::testing::TextData;

void Store(HKEY root, const WCHAR* path, const WCHAR* name, const Value& v)
{
    ASSERT_TRUE(plat::testing::SetRegistryData(path, name, v, root));
}

std::optional<Value> ReadValue(HKEY root, const WCHAR* path, const WCHAR* name)
{
    return plat::testing::RegistryValue(path, name, root);
}

class ContactsScenario : public contactstest::ScenarioTest {
protected:
    void TearDown() override
    {
        for (pid_t pid : pids_)
            if (pid) WaitExit(pid, 100);  // earlier starts that ended
        contactstest::ScenarioTest::TearDown();
    }

    // A fresh phone at 12:34 UTC with the screen, the orientation and the colour scheme asked
    // for.
    void StartPhone(const char* screen = "qvga", const char* orientation = "portrait", int scheme = 0)
    {
        StartDevice(screen, orientation);
        if (scheme) {
            ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, CONTACTS_OPTIONS_KEY, u"ColorScheme", scheme));
        }
        screen_ = screen;
        I_ = GetSystemMetrics(SM_CXICON);
    }

    // Starts Contacts with a command line; with one it waits for the window in front, without
    // for the hidden window.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::string& stderrPath = "")
    {
        const bool running = FindWindowInfo(kMainClass).has_value();
        const pid_t pid = plat::testing::SpawnProgram(CONTACTS_PROGRAM, args, env, stderrPath);
        EXPECT_NE(pid, 0);
        if (!running) {
            main_ = pid;
            const bool shown = !args.empty() && !args[0].empty();
            EXPECT_TRUE(WaitFor([&] {
                auto w = FindWindowInfo(kMainClass);
                return w && w->visible == shown && (!shown || w->z == 0);
            })) << "Contacts did not start";
        } else {
            pids_.push_back(pid);
        }
        return pid;
    }
    // A second start: it hands its command line over and ends with 0.
    void SecondStart(const std::vector<std::string>& args)
    {
        const pid_t pid = plat::testing::SpawnProgram(CONTACTS_PROGRAM, args);
        ASSERT_NE(pid, 0);
        EXPECT_EQ(0, WaitExit(pid));
    }

    // Tab i of the bar at the bottom (portrait) or the left edge (landscape).
    POINT TabCentre(int i)
    {
        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        const bool hi = I_ > 44;
        if (W > H) return POINT{(hi ? 104 : 52) / 2, H / 4 * i + H / 8};
        return POINT{W / 4 * i + W / 8, H - (hi ? 40 : 20)};
    }
    void Tap(POINT p) { ASSERT_TRUE(plat::InjectTap(p.x, p.y)); }
    // The middle of row i of the Options screen's list.
    POINT OptionRow(int i)
    {
        const int top = I_ / 2 + (I_ > 44 ? 10 : 5) + 1;
        return POINT{GetSystemMetrics(SM_CXSCREEN) / 3, top + i * (I_ * 3 / 4) + I_ * 3 / 8};
    }
    // The middle of choice k of the open value menu (its heading above the choices).
    std::optional<POINT> MenuChoice(int k)
    {
        auto menu = FindWindowInfo(u"ClassMenu");
        if (!menu) return std::nullopt;
        const int row = I_ * 3 / 4;
        return POINT{(menu->rect.left + menu->rect.right) / 2, menu->rect.top + I_ / 4 + row * (k + 1) + row / 2};
    }
    bool MenuOpen() { return Shown(u"ClassMenu"); }
    bool OptionsOpen() { return Shown(u"Dialog"); }
    // Taps within a second of a menu's close are not taken as presses.
    static void MenuGuard() { plat::testing::PassTickGuard(1100); }

    // The soft-key menu's Options, and the screen once it has faded in.
    void OpenOptions()
    {
        ChooseWindowMenuItem(kMenuOptions);
        ASSERT_TRUE(WaitFor([&] { return OptionsOpen() && !MenuOpen(); }));
        Settled();
        MenuGuard();
    }
    // Opens the value menu of row `row` and takes choice `choice`.
    void Choose(int row, int choice)
    {
        Tap(OptionRow(row));
        ASSERT_TRUE(WaitFor([&] { return MenuOpen(); })) << "no value menu for row " << row;
        Settled();
        auto p = MenuChoice(choice);
        ASSERT_TRUE(p.has_value());
        Tap(*p);
        ASSERT_TRUE(WaitFor([&] { return !MenuOpen(); }));
        MenuGuard();
    }
    // Ok on the Options screen, and the soft-reset notice answered when it comes.
    void OkOptions(bool noticeExpected)
    {
        ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
        if (noticeExpected) {
            // The notice is a screen of its own above the Options screen.
            ASSERT_TRUE(WaitFor([&] {
                int dialogs = 0;
                for (const plat::WindowInfo& w : plat::ListWindows()) dialogs += w.class_name == u"Dialog" && w.visible;
                return dialogs == 2;
            })) << "no soft-reset notice";
            Settled();
            ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
        }
        ASSERT_TRUE(WaitFor([&] { return !OptionsOpen() && MainInFront(); }));
        Settled();
        MenuGuard();
    }

    std::vector<pid_t> pids_;
    int I_ = 32;
    std::string screen_;
};

// ---- golden images ------------------------------------------------------------------------------

struct GoldenCase {
    const char* screen;
    const char* orientation;
    int scheme;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.screen << " " << c.orientation << " " << c.scheme; }

class ContactsScreens : public ContactsScenario, public ::testing::WithParamInterface<GoldenCase> {};

// Each tab, the soft-key menu, the Options screen and one value menu.
TEST_P(ContactsScreens, TabsMenuAndOptions)
{
    const GoldenCase& c = GetParam();
    StartPhone(c.screen, c.orientation, c.scheme);
    std::string prefix = std::string(c.screen) + "_";
    if (std::string(c.orientation) == "landscape") prefix += "landscape_";
    prefix += kSchemes[c.scheme];
    Start({"-f"});
    EXPECT_TRUE(ScreenMatches(prefix + "_favorites"));
    Tap(TabCentre(1));
    EXPECT_TRUE(ScreenMatches(prefix + "_contacts"));
    Tap(TabCentre(2));
    EXPECT_TRUE(ScreenMatches(prefix + "_history"));

    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    ASSERT_TRUE(WaitFor([&] { return MenuOpen(); }));
    EXPECT_TRUE(ScreenMatches(prefix + "_menu"));
    // Past the history's own five items to the window's first, Options.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return OptionsOpen() && !MenuOpen(); }));
    EXPECT_TRUE(ScreenMatches(prefix + "_options"));
    MenuGuard();
    Tap(OptionRow(1));  // Color scheme
    ASSERT_TRUE(WaitFor([&] { return MenuOpen(); }));
    EXPECT_TRUE(ScreenMatches(prefix + "_options_scheme"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));  // closes the value menu
    ASSERT_TRUE(WaitFor([&] { return !MenuOpen(); }));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));  // Cancel
    ASSERT_TRUE(WaitFor([&] { return !OptionsOpen() && MainInFront(); }));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ContactsScreens,
                         ::testing::Values(GoldenCase{"qvga", "portrait", 0}, GoldenCase{"qvga", "portrait", 1},
                                           GoldenCase{"qvga", "portrait", 2}, GoldenCase{"qvga", "portrait", 3},
                                           GoldenCase{"qvga", "portrait", 4}, GoldenCase{"qvga", "portrait", 5},
                                           GoldenCase{"vga", "portrait", 0}, GoldenCase{"qvga", "landscape", 0}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.screen) + "_" + info.param.orientation + "_" +
                                    kSchemes[info.param.scheme];
                         });

// ---- start-up and the second start --------------------------------------------------------------

TEST_F(ContactsScenario, ASecondStartBringsTheRunningCopyForwardOnItsView)
{
    StartPhone();
    Start({});  // hidden, on the favourites
    const auto hidden = FindWindowInfo(kMainClass);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_FALSE(hidden->visible);

    // The bar keeps the keyboard focus it starts with: its glow stays on the tab shown.
    SecondStart({"-h"});
    ASSERT_TRUE(WaitFor([] { return MainInFront(); })) << plat::testing::WindowList();
    EXPECT_TRUE(ScreenMatches("qvga_green_history_bar_focus"));
    SecondStart({"-c"});
    EXPECT_TRUE(ScreenMatches("qvga_green_contacts_bar_focus"));
    // Anything else shows the favourites: the capital switch, a quoted one, a very long line.
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"-H"}, std::vector<std::string>{"\"-h\""}, std::vector<std::string>{"-h", "x"},
          std::vector<std::string>{std::string(10000, 'h')}}) {
        SecondStart({"-c"});
        Settled();
        SecondStart(line);
        EXPECT_TRUE(WaitFor([&] {
            std::vector<uint8_t> now = plat::testing::CaptureScreen(width_, height_);
            return plat::testing::MatchesGoldenRgb(width_, height_, now,
                                                   "Contacts/tests/golden/qvga_green_favorites.png");
        })) << line[0].substr(0, 20);
    }
    // "-q" ends the running copy.
    SecondStart({"-q"});
    EXPECT_EQ(0, WaitExit(main_));
    main_ = 0;
    EXPECT_FALSE(FindWindowInfo(kMainClass).has_value());
}

TEST_F(ContactsScenario, TheTabBarSwitchesByTapDragAndKeys)
{
    StartPhone();
    Start({"-f"});
    Tap(TabCentre(2));
    EXPECT_TRUE(ScreenMatches("qvga_green_history"));
    // The highlight dragged from History back to Contacts.
    const POINT from = TabCentre(2), to = TabCentre(1);
    ASSERT_TRUE(plat::InjectPen(plat::PenAction::Down, from.x, from.y));
    for (int x = from.x - 10; x >= to.x; x -= 10) ASSERT_TRUE(plat::InjectPen(plat::PenAction::Move, x, from.y));
    ASSERT_TRUE(plat::InjectPen(plat::PenAction::Up, to.x, from.y));
    EXPECT_TRUE(ScreenMatches("qvga_green_contacts_bar_focus"));  // a drag gives the bar the focus
    // The arrow keys move the focus along the bar and Enter chooses.
    ASSERT_TRUE(plat::InjectKeyPress(VK_LEFT));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    EXPECT_TRUE(ScreenMatches("qvga_green_favorites"));
    // Exit hides the program, which keeps running.
    Tap(TabCentre(3));
    ASSERT_TRUE(WaitFor([] { return !Shown(kMainClass); }));
    EXPECT_TRUE(FindWindowInfo(kMainClass).has_value());
}

// ---- state messages -----------------------------------------------------------------------------

TEST_F(ContactsScenario, AMissedCallRaisesTheCountAndShowingTheHistoryClearsIt)
{
    StartPhone();
    std::string error;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    Start({});
    std::string answer;
    auto missCall = [&](const std::string& number) {
        ASSERT_TRUE(plat::phone::PhoneRequest({"incoming", number, "-", "-", "-", "-"}, &answer)) << answer;
        ASSERT_TRUE(plat::phone::PhoneRequest({"hangup"}, &answer)) << answer;
    };
    missCall("+1 617 555 0100");
    ASSERT_TRUE(WaitFor([] { return MissedCalls() == 1; }));
    // Opening Contacts on the history clears it.
    SecondStart({"-h"});
    EXPECT_TRUE(WaitFor([] { return MissedCalls() == 0; }));

    // On the favourites the count stays until the History tab is chosen.
    SecondStart({"-f"});
    Settled();
    missCall("+1 617 555 0101");
    ASSERT_TRUE(WaitFor([] { return MissedCalls() == 1; }));
    Settled();
    EXPECT_EQ(1u, MissedCalls());
    Tap(TabCentre(2));
    EXPECT_TRUE(WaitFor([] { return MissedCalls() == 0; }));
}

TEST_F(ContactsScenario, AnSmsArrivalReachesContactsAsItsStateMessage)
{
    StartPhone();
    const std::string trace = device_.dir() + "/contacts-trace.log";
    Start({"-f"}, {"DORVANE_TRACE=1"}, trace);
    // Hidden, as it usually runs, it still hears of every change.
    Tap(TabCentre(3));
    ASSERT_TRUE(WaitFor([] { return !Shown(kMainClass); }));
    // The message store counts a new message as unread (the phone's state value it publishes).
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, 2));
    EXPECT_TRUE(WaitFor([&] {
        return ReadFile(trace).find("History: state message 1527, value 2") != std::string::npos;
    })) << ReadFile(trace);
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, 3));
    EXPECT_TRUE(
        WaitFor([&] { return ReadFile(trace).find("History: state message 1527, value 3") != std::string::npos; }));
}

// ---- options ------------------------------------------------------------------------------------

TEST_F(ContactsScenario, SortOrderAndSchemeChosenOnTheOptionsScreenHoldAfterARestart)
{
    StartPhone();
    Start({"-f"});
    OpenOptions();
    Choose(8, 0);  // Sort contact list by: First name
    Choose(1, 4);  // Color scheme: Purple (the choices are Blue, Green, Orange, Pink, Purple, Red)
    // The preview shows in the screen's own list and menu only.
    EXPECT_TRUE(ScreenMatches("qvga_green_options_purple_preview"));
    OkOptions(false);

    const auto stored = ReadValue(HKEY_CURRENT_USER, CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(DWORD(REG_BINARY), stored->type);
    EXPECT_EQ(Block({1, 0, 0, 0, 0, 0, 4, 0}), stored->bytes);
    EXPECT_EQ(4u, plat::testing::RegistryDword(CONTACTS_OPTIONS_KEY, CONTACTS_COLOR_SCHEME_VALUE));
    EXPECT_TRUE(ScreenMatches("qvga_purple_favorites"));  // at once, without a restart

    SecondStart({"-q"});
    EXPECT_EQ(0, WaitExit(main_));
    main_ = 0;
    Start({"-f"});
    EXPECT_TRUE(ScreenMatches("qvga_purple_favorites"));
    OpenOptions();
    EXPECT_TRUE(ScreenMatches("qvga_purple_options_first_name"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));  // Cancel
    ASSERT_TRUE(WaitFor([&] { return !OptionsOpen(); }));
}

TEST_F(ContactsScenario, CancelAfterAPreviewKeepsTheProgramsColours)
{
    StartPhone();
    Start({"-f"});
    OpenOptions();
    Choose(1, 4);  // Purple, previewed
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor([&] { return !OptionsOpen() && MainInFront(); }));
    EXPECT_TRUE(ScreenMatches("qvga_green_favorites"));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE).has_value());
}

TEST_F(ContactsScenario, ADamagedOptionsBlockIsReadAsDefaultsAndWrittenBackSound)
{
    StartPhone();
    // Twenty bytes: the sort order by company and an unknown SMS filter, and no more fields.
    Store(HKEY_CURRENT_USER, CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE, Value{REG_BINARY, Block({1, 3, 7, 2, 1})});
    Start({});
    EXPECT_TRUE(WaitFor([] {
        auto v = ReadValue(HKEY_CURRENT_USER, CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE);
        return v && v->bytes == Block({1, 3, 0, 2, 1, 0, 4, 0});
    }));
}

TEST_F(ContactsScenario, TheLauncherSwitchesRegisterContactsAndPutBackExactlyWhatWasThere)
{
    StartPhone();
    // What the phone had before: the home screen's right soft key and the shell's contacts entry.
    const Value label = TextData(u"Calendar"), open = TextData(u"\\windows\\calendar.exe");
    const Value entry = TextData(u"\\windows\\poutlook.exe contacts");
    Store(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, nullptr, label);
    Store(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN, open);
    Store(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, SHELL_CONTACTS_VALUE, entry);
    Start({"-f"});

    OpenOptions();
    Choose(2, 0);  // Replace default contacts app: On
    Choose(3, 0);  // Set today screen menu: On
    OkOptions(true);
    EXPECT_EQ(TextData(u"Favorites"), ReadValue(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, nullptr));
    EXPECT_EQ(TextData(u"\"\\windows\\kuvocontacts.exe\""),
              ReadValue(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN));
    EXPECT_EQ(TextData(u"\"\\windows\\kuvocontacts.exe\" -c"),
              ReadValue(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, SHELL_CONTACTS_VALUE));

    // The screen reads both switches back from the system; turned off, what was there returns.
    OpenOptions();
    EXPECT_TRUE(ScreenMatches("qvga_green_options_switches_on"));
    Choose(2, 1);
    Choose(3, 1);
    OkOptions(true);
    EXPECT_EQ(label, ReadValue(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, nullptr));
    EXPECT_EQ(open, ReadValue(HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY, TODAY_SOFTKEY_OPEN));
    EXPECT_EQ(entry, ReadValue(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, SHELL_CONTACTS_VALUE));
    for (auto [root, path] :
         {std::pair{HKEY_CURRENT_USER, TODAY_SOFTKEY_KEY}, std::pair{HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY}}) {
        EXPECT_FALSE(ReadValue(root, path, BACKUP_NAME_VALUE).has_value());
        EXPECT_FALSE(ReadValue(root, path, BACKUP_LOCATION_VALUE).has_value());
    }
    // Nothing is reported as a failure.
    EXPECT_TRUE(plat::RecordedBeeps().empty());
}

TEST_F(ContactsScenario, ALauncherSwitchTheSystemCannotTakeIsReportedNotPassedOffAsDone)
{
    StartPhone();  // this phone has no shell contacts entry
    Start({"-f"});
    OpenOptions();
    Choose(2, 0);      // Replace default contacts app: On
    OkOptions(false);  // no soft-reset notice: nothing changed
    const std::vector<UINT> beeps = plat::RecordedBeeps();
    ASSERT_EQ(1u, beeps.size());
    EXPECT_EQ(UINT(MB_ICONHAND), beeps[0]);
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, SHELL_CONTACTS_KEY, SHELL_CONTACTS_VALUE).has_value());
}

// ---- Help and About -----------------------------------------------------------------------------

TEST_F(ContactsScenario, HelpStartsTheViewerWithTheHelpFileAndHidesTheProgram)
{
    const std::string programs = device_.dir() + "/programs";
    const std::string log = device_.dir() + "/help.log";
    ASSERT_TRUE(plat::testing::InstallArgumentRecorder(programs, "peghelp", log));
    ASSERT_TRUE(SetProgramsPath(programs));
    StartPhone();
    Start({"-f"});
    ChooseWindowMenuItem(kMenuHelp);
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(log).empty(); })) << "no help viewer started";
    EXPECT_EQ("contactshelp.htm", ReadFile(log));
    EXPECT_TRUE(WaitFor([] { return !Shown(kMainClass); }));
}

TEST_F(ContactsScenario, WithoutAHelpViewerTheProgramStaysAndBeeps)
{
    const std::string programs = device_.dir() + "/programs";
    ASSERT_EQ(0, mkdir(programs.c_str(), 0755));
    ASSERT_TRUE(SetProgramsPath(programs));
    StartPhone();
    Start({"-f"});
    ChooseWindowMenuItem(kMenuHelp);
    ASSERT_TRUE(WaitFor([] { return !plat::RecordedBeeps().empty(); }));
    EXPECT_TRUE(MainInFront());
}

class ContactsAbout : public ContactsScenario, public ::testing::WithParamInterface<const char*> {};

// Both soft keys, and a tap on either half of the bar, close it, although only the left half is
// labelled.
TEST_P(ContactsAbout, ShowsItsScreenAndEitherSoftKeyCloses)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str());
    Start({"-f"});
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const int barY = H - I_ * 3 / 8;
    const std::function<void()> closers[] = {
        [] { ASSERT_TRUE(plat::InjectKeyPress(VK_F1)); },
        [] { ASSERT_TRUE(plat::InjectKeyPress(VK_F2)); },
        [&] {
            Tap(POINT{W / 4, barY});
        },
        [&] {
            Tap(POINT{W * 3 / 4, barY});
        },
    };
    for (const auto& close : closers) {
        ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
        ASSERT_TRUE(WaitFor([&] { return MenuOpen(); }));
        Settled();
        ASSERT_TRUE(plat::InjectKeyPress(VK_UP));  // wraps to About
        ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
        ASSERT_TRUE(WaitFor([&] { return Shown(u"Dialog") && !MenuOpen(); }));
        EXPECT_TRUE(ScreenMatches(screen + "_green_about"));
        MenuGuard();
        close();
        ASSERT_TRUE(WaitFor([&] { return !Shown(u"Dialog") && MainInFront(); }));
        MenuGuard();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ContactsAbout, ::testing::Values("qvga", "vga"));

}  // namespace
