// Zonefinder on a simulated phone: the device server in this process and Zonefinder as a program
// of its own. The user's taps and keys go through the server; what Zonefinder shows is read
// back from the screen.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "DlgCodeLookup.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "device_test.h"

namespace {

using plat::testing::WaitExit;
using plat::testing::WaitFor;

// Zonefinder's screen: the visible full-screen window of its process.
std::optional<plat::WindowInfo> ScreenWindow()
{
    plat::ScreenInfo info;
    if (!plat::GetScreenInfo(&info)) return std::nullopt;
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.visible && w.z == 0 && w.rect.right - w.rect.left == info.width) return w;
    return std::nullopt;
}

class ZonefinderScenario : public plat::testing::DeviceTest {
protected:
    ZonefinderScenario() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}
    void TearDown() override
    {
        Stop();
        DeviceTest::TearDown();
    }

    // A fresh phone at 12:34 UTC.
    void StartPhone(const char* screen)
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice({.screen = screen, .fixedClock = true}));
        RECT client = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        ComputeCodeLookupLayout(client, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON),
                                GetSystemMetrics(SM_CXICON) > 44, &layout_);
    }

    // Starts Zonefinder and waits for its first settled picture.
    void Start()
    {
        pid_ = plat::testing::SpawnProgram(ZONEFINDER_PROGRAM);
        ASSERT_NE(pid_, 0);
        ASSERT_TRUE(WaitFor([] { return ScreenWindow().has_value(); })) << "Zonefinder did not show its screen";
        Settled();
    }

    void Stop()
    {
        if (!pid_) return;
        plat::InjectChar(u'q');
        EXPECT_EQ(WaitExit(pid_), 0);
        pid_ = 0;
    }

    // The framebuffer once five looks over a second agree (the globe has stopped).
    std::vector<uint8_t> Settled() { return plat::testing::SettledScreen(200, nullptr, &width_, &height_); }

    ::testing::AssertionResult ScreenMatches(const std::string& name)
    {
        std::vector<uint8_t> rgb = Settled();
        return plat::testing::MatchesGoldenRgb(width_, height_, rgb, "Zonefinder/tests/golden/" + name + ".png");
    }

    void Tap(const RECT& r) { ASSERT_TRUE(plat::InjectTap((r.left + r.right) / 2, (r.top + r.bottom) / 2)); }
    void TapKeys(const char* digits)
    {
        for (const char* p = digits; *p; ++p) Tap(layout_.keys[*p - '0']);
    }
    void SoftKey(bool left) { Tap(left ? layout_.softLeft : layout_.softRight); }
    // Taps within a second of a menu's close are not taken as presses: once the program has
    // handled the close, its tick clock is moved past that second.
    static void MenuGuard() { plat::testing::PassTickGuard(1100); }

    // A pixel of the screen as 0xRRGGBB.
    uint32_t Pixel(int x, int y)
    {
        uint32_t rgb = 0;
        plat::ReadScreenPixel(x, y, &rgb);
        return rgb;
    }
    std::vector<uint8_t> Area(const RECT& r)
    {
        std::vector<uint8_t> all = plat::testing::CaptureScreen(width_, height_), out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                for (int c = 0; c < 3; ++c) out.push_back(all[(size_t(y) * width_ + x) * 3 + c]);
        return out;
    }

    pid_t pid_ = 0;
    CodeLookupLayout layout_{};
    int width_ = 0, height_ = 0;
    std::string programs_;
};

class ZonefinderScreens : public ZonefinderScenario, public ::testing::WithParamInterface<const char*> {};

// The search view, a NANP area code, a country code, the list and the About view, each by the
// user's taps, at both resolutions.
TEST_P(ZonefinderScreens, LookupsByTapsAtBothResolutions)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str());
    Start();
    EXPECT_TRUE(ScreenMatches(screen + "_search"));

    // 201 is no country: the lookup finds New Jersey and switches to area codes.
    const std::vector<uint8_t> rowBefore = Area(layout_.row);
    TapKeys("201");
    Tap(layout_.locate);
    EXPECT_TRUE(ScreenMatches(screen + "_area_201"));

    // Back: the search again, now by area codes (the row changed), with an empty input.
    SoftKey(false);
    Settled();
    EXPECT_NE(Area(layout_.row), rowBefore);

    // A tap on the row switches back to country codes; 64 is New Zealand.
    Tap(layout_.row);
    Settled();
    EXPECT_EQ(Area(layout_.row), rowBefore);
    TapKeys("64");
    Tap(layout_.locate);
    EXPECT_TRUE(ScreenMatches(screen + "_country_64"));
    SoftKey(false);
    Settled();

    // The list of every country code.
    SoftKey(false);
    EXPECT_TRUE(ScreenMatches(screen + "_list"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));  // the soft key under "Cancel" closes the list
    Settled();
    MenuGuard();

    // The menu's About over a dimmed search view.
    SoftKey(true);
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));  // the first item, About
    EXPECT_TRUE(ScreenMatches(screen + "_about"));
    SoftKey(false);
    Settled();
}

INSTANTIATE_TEST_SUITE_P(Screens, ZonefinderScreens, ::testing::Values("qvga", "vga"));

// An entry picked from the list shows what keying in its code shows.
TEST_F(ZonefinderScenario, PickingFromTheListLocatesTheEntry)
{
    StartPhone("qvga");
    Start();
    TapKeys("93");
    Tap(layout_.locate);
    const std::vector<uint8_t> typed = Settled();
    SoftKey(false);  // Back
    Settled();

    SoftKey(false);  // the list; its first entry is Afghanistan (93)
    Settled();
    RECT first = layout_.selector;  // the list's first row lies at the top of the screen
    first.top = GetSystemMetrics(SM_CXSMICON) / 2;
    first.bottom = first.top + GetSystemMetrics(SM_CXSMICON);
    Tap(first);
    EXPECT_EQ(Settled(), typed);
}

// A tap while the menu is open, and the close after it, press no key of the screen below.
TEST_F(ZonefinderScenario, TapsWhileTheMenuIsOpenPressNoKey)
{
    StartPhone("qvga");
    Start();
    const std::vector<uint8_t> before = Settled();
    SoftKey(true);
    Settled();
    Tap(layout_.keys[0]);  // outside the menu, which sits on the lower keys
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // closes the menu if the tap did not
    Settled();
    MenuGuard();
    EXPECT_EQ(Settled(), before);  // no "0" in the input
}

// Help starts the device's help viewer with the program's help file; Quit ends the program.
TEST_F(ZonefinderScenario, HelpStartsTheViewerAndQuitEnds)
{
    programs_ = device_.dir() + "/programs";
    const std::string log = device_.dir() + "/help.log";
    ASSERT_TRUE(plat::testing::InstallArgumentRecorder(programs_, "peghelp", log));
    ASSERT_TRUE(UseProgramsIn(programs_));
    StartPhone("qvga");
    Start();

    // The menu: About, Help, a separator, Quit; the arrow keys move to Help.
    SoftKey(true);
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return access(log.c_str(), F_OK) == 0; })) << "no help viewer started";
    std::string args;
    WaitFor([&] {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        args = ss.str();
        return !args.empty();
    });
    EXPECT_EQ(args, "zonefinderhelp.htm");

    MenuGuard();
    SoftKey(true);
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_UP));  // wraps to Quit
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    EXPECT_EQ(WaitExit(pid_), 0);
    pid_ = 0;
}

}  // namespace
