// The Call Details page opened from History, with Contacts a program of its own on a simulated
// phone and the call in the device's call log: its type, number, time and a duration that keeps
// its hours; Back shows History exactly as before; its Call action dials through the phone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "ContactsScenario.h"
#include "ContactsAccess.h"
#include "HistoryData.h"
#include "PoomContacts.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "temp_device.h"

namespace {

using plat::testing::WaitExit;
using plat::testing::WaitFor;

int ScreensOf(pid_t pid) { return int(plat::testing::ShownWindowsOf(pid, u"Dialog").size()); }

bool MenuOpen()
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == u"ClassMenu" && w.visible) return true;
    return false;
}

class CallDetailsScenario : public contactstest::ScenarioFixture<::testing::WithParamInterface<const char*>> {};

TEST_P(CallDetailsScenario, AnHourLongCallFromHistoryKeepsItsHours)
{
    const std::string screen = GetParam();
    StartDevice(screen.c_str());
    std::string error;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    // One hour, two minutes and five seconds, from a number of no contact's.
    historytest::AddCall(historytest::Utc(2026, 1, 15, 9, 41), IOM_INCOMING, u"+1 (303) 555-0147", nullptr, u"w", 3725);

    main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-h"});
    ASSERT_NE(0, main_);
    ASSERT_TRUE(WaitFor([] {
        HWND w = FindWindowW(u"ClassContacts", nullptr);
        return w && IsWindowVisible(w);
    }));
    const int I = GetSystemMetrics(SM_CXICON), W = GetSystemMetrics(SM_CXSCREEN);
    // The first row, the call, tapped until its page opens (a tap within a second of a closed
    // screen is not taken).
    auto openPage = [&] {
        for (int i = 0; i < 10 && ScreensOf(main_) == 0; ++i) {
            ASSERT_TRUE(plat::InjectTap(W / 2, I / 2));
            WaitFor([&] { return ScreensOf(main_) == 1; }, 1500);
        }
        ASSERT_EQ(1, ScreensOf(main_)) << "no Call Details";
    };
    // Twice: Back shows History as it was the first time, with the call selected.
    std::vector<uint8_t> history;
    for (int round = 0; round < 2; ++round) {
        openPage();
        EXPECT_TRUE(ScreenMatches(screen + "_green_call_details"));
        ASSERT_TRUE(plat::InjectKeyPress(VK_F1));  // Back
        ASSERT_TRUE(WaitFor([&] { return ScreensOf(main_) == 0; }));
        if (round == 0)
            history = Settled();
        else
            EXPECT_TRUE(Settled() == history) << "History changed under the page";
        plat::testing::PassTickGuard(1100);
    }

    // Call, from the page's menu: the phone dials the number and the page closes.
    openPage();
    Settled();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor(MenuOpen));
    EXPECT_TRUE(ScreenMatches(screen + "_green_call_details_menu"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));    // below "Add to contacts", for a caller of no name
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));  // "Call"
    EXPECT_TRUE(WaitFor([&] { return ScreensOf(main_) == 0; }));
    std::string status;
    EXPECT_TRUE(WaitFor([&] {
        return plat::phone::PhoneRequest({"status"}, &status) && status.find("outgoing") != std::string::npos;
    })) << status;
    EXPECT_NE(std::string::npos, status.find("+1 (303) 555-0147")) << status;
}

INSTANTIATE_TEST_SUITE_P(Screens, CallDetailsScenario, ::testing::Values("qvga", "vga"));

}  // namespace
