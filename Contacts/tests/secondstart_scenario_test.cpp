// A second start of Contacts while it shows a page, on the phone as scripts/run.sh starts it.
// Contacts is opened from the home screen's Programs list; the home screen then stays behind
// Contacts' windows, so later starts are made as it makes them: the same program file and the
// command lines its Programs list ("-f") and soft key ("-c") send, and "-h". Whatever is open
// over Contacts' window (a page, a page over a page, a page's pop-up menu) stays in front and
// takes keys and taps, and once it is closed the view the start asked for shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "home_phone.h"
#include "plat/text.h"

namespace {

using plat::testing::FrontWindow;
using plat::testing::WaitFor;

const char16_t kContacts[] = u"ClassContacts";
const char16_t kPage[] = u"Dialog";
const char16_t kMenu[] = u"ClassMenu";

class SecondStartScenario : public plat::testing::HomePhoneTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        StartPhone(GetParam());
        width_ = GetSystemMetrics(SM_CXSCREEN);
        height_ = GetSystemMetrics(SM_CYSCREEN);
        landscape_ = width_ > height_;
    }

    // Contacts from the first row of the home screen's Programs list, on its favourites.
    void OpenFromHomeScreen()
    {
        Settle();
        for (int i = 0; i < 4; ++i) Key("up");
        Key("enter");
        ASSERT_TRUE(WaitFor([] { return plat::testing::FrontShown(kContacts); })) << "Contacts did not open";
        pid_ = plat::testing::FindWindowInfo(kContacts)->pid;
    }
    // Started again as the home screen starts it, with that command line; it has handed the line
    // over and ended.
    void StartAgain(const char16_t* commandLine)
    {
        std::u16string line = commandLine;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(u"\\windows\\kuvocontacts.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, nullptr, &process));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, plat::testing::kWaitLimitMs));
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        Settle();
    }

    // Contacts' pages shown, front first.
    std::vector<plat::WindowInfo> Pages() const { return plat::testing::ShownWindowsOf(pid_, kPage); }
    // The front-most shown window is Contacts' page number `depth` (1 the first) and has the
    // keys: it is the one a person goes on with.
    ::testing::AssertionResult PageInFront(size_t depth)
    {
        std::optional<plat::WindowInfo> front;
        std::vector<plat::WindowInfo> pages;
        if (WaitFor([&] {
                front = FrontWindow();
                pages = Pages();
                return pages.size() == depth && front && front->hwnd == pages.front().hwnd &&
                       GetForegroundWindow() == front->hwnd;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << pages.size() << " pages shown; in front: "
               << (front ? plat::WideToUtf8(front->class_name.c_str()) : std::string("nothing")) << "; "
               << plat::testing::WindowList();
    }
    ::testing::AssertionResult MainInFront()
    {
        if (WaitFor([&] { return Pages().empty() && plat::testing::FrontShown(kContacts); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "Contacts' window is not in front: " << plat::testing::WindowList();
    }

    // The tabs of Contacts' bar: 0 Favorites, 1 Contacts, 2 History.
    void ContactsTab(int tab)
    {
        if (landscape_)
            Tap(26, height_ / 4 * tab + height_ / 8);
        else
            Tap(width_ / 4 * tab + width_ / 8, height_ - 20);
        Settle();
    }
    // The first contact of the contact list (below the first letter's heading) opens its page.
    void OpenFirstContact()
    {
        const int left = landscape_ ? 52 : 0;
        // Taps within a second of a menu's or page's close are not taken.
        plat::testing::PassTickGuard(1100);
        Tap(left + (width_ - left) / 3, 3 + 16 + 22);
        ASSERT_TRUE(PageInFront(1)) << "the contact's page did not open";
        Settle();
    }
    // The page's left soft key, Back, tapped.
    void TapBack()
    {
        plat::testing::PassTickGuard(1100);
        Tap(width_ / 4, height_ - 8);
    }
    // What the view shows once the screen has settled, without the tab bar (whose keyboard focus
    // may show or not).
    std::vector<uint8_t> View()
    {
        Settle();
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = plat::testing::SettledScreen(200, nullptr, &w, &h);
        std::vector<uint8_t> view;
        const int left = landscape_ ? 64 : 0, bottom = landscape_ ? h : h - 64;
        for (int y = 0; y < bottom; ++y)
            view.insert(view.end(), rgb.begin() + (size_t(y) * w + left) * 3, rgb.begin() + (size_t(y) * w + w) * 3);
        return view;
    }

    int pid_ = 0;
    int width_ = 0, height_ = 0;
    bool landscape_ = false;
};

TEST_P(SecondStartScenario, AnOpenPageStaysInFrontAndTheViewAskedForShowsAfterIt)
{
    OpenFromHomeScreen();
    const std::vector<uint8_t> favorites = View();
    ContactsTab(1);
    OpenFirstContact();
    Key("left");  // Back
    ASSERT_TRUE(MainInFront());
    const std::vector<uint8_t> list = View();
    ContactsTab(2);
    const std::vector<uint8_t> history = View();

    // A page: the Programs list's start leaves it in front, where a tap on Back reaches it; the
    // favourites show after it.
    ContactsTab(1);
    OpenFirstContact();
    StartAgain(u"-f");
    ASSERT_TRUE(PageInFront(1)) << "the second start hid the page";
    TapBack();
    ASSERT_TRUE(MainInFront());
    EXPECT_TRUE(View() == favorites) << "Contacts did not show its favourites";

    // A page over a page (the contact's More Info): the soft key's start leaves it in front; each
    // Back closes one, and the contact list shows.
    ContactsTab(1);
    OpenFirstContact();
    // Mobile, SMS, Work, E-mail, More Info: down to the last row, a key at a time.
    for (int i = 0; i < 4; ++i) {
        Key("down");
        Settle();
    }
    Key("enter");
    ASSERT_TRUE(PageInFront(2)) << "More Info did not open";
    Settle();
    StartAgain(u"-c");
    ASSERT_TRUE(PageInFront(2)) << "the second start hid More Info";
    Key("left");
    ASSERT_TRUE(PageInFront(1)) << "Back did not reach More Info";
    Settle();
    Key("left");
    ASSERT_TRUE(MainInFront());
    EXPECT_TRUE(View() == list) << "Contacts did not show its contact list";

    // A page's pop-up menu: after the start the menu or the page under it has the keys; the menu
    // goes, Back closes the page, and the history shows.
    OpenFirstContact();
    Key("right");
    ASSERT_TRUE(WaitFor([] { return plat::testing::Shown(kMenu); })) << "the page's menu did not open";
    Settle();
    StartAgain(u"-h");
    std::optional<plat::WindowInfo> front;
    ASSERT_TRUE(WaitFor([&] {
        front = FrontWindow();
        return front && (front->class_name == kMenu || front->class_name == kPage) &&
               GetForegroundWindow() == front->hwnd;
    })) << plat::testing::WindowList();
    if (front->class_name == kMenu) {
        Key("right");  // the soft key that opened it closes it
        ASSERT_TRUE(WaitFor([] { return !plat::testing::Shown(kMenu); })) << "the menu did not take its key";
    }
    ASSERT_TRUE(PageInFront(1));
    TapBack();
    ASSERT_TRUE(MainInFront());
    EXPECT_TRUE(View() == history) << "Contacts did not show its history";
}

INSTANTIATE_TEST_SUITE_P(Orientations, SecondStartScenario, ::testing::Values("portrait", "landscape"));

}  // namespace
