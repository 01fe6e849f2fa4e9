// The suite's Today plug-in as programs reach it: a built-in library found by its name, whose
// options screen keeps what the user ticks.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <windows.h>

#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "regext.h"
#include "device_test.h"
#include "today_plugin.h"

namespace {

using plat::testing::WaitFor;

// Loads the library by its device path, with no such file created here, and asks for entries by
// name. DllMain is not among the names its lookup answers, so it comes back null.
TEST(TodayPlugin, IsABuiltInLibraryAndNoFileIsEverLoaded)
{
    plat::testing::TempDevice device;
    HMODULE lib = LoadLibraryW(u"\\windows\\kuvophonetoday.dll");
    ASSERT_NE(nullptr, lib);
    EXPECT_NE(nullptr, GetProcAddressW(lib, u"LaunchOptions"));
    EXPECT_NE(nullptr, GetProcAddressW(lib, u"PaintTodayItem"));
    EXPECT_EQ(nullptr, GetProcAddressW(lib, u"DllMain"));
    EXPECT_TRUE(FreeLibrary(lib));
    // A file on the device with a library's name is no library.
    {
        std::ofstream f(device.fs("windows/evil.dll"), std::ios::binary);
        // The literal is split because a hex escape takes in all hex digits that follow it, and
        // the E would be one.
        f << "\x7f"
             "ELF not really";
    }
    // Clears the error left by earlier calls, so the code checked below must come from this load.
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(u"\\windows\\evil.dll"));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(TodayPlugin, TheItemShowsWhatItsOptionsChoose)
{
    plat::testing::TempDevice device;
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"PhoneProfile", 3));
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, u"System\\State\\Phone", u"Missed Call Count", 1));
    // No options are stored yet, so all three lines show. Profile 3 is Vibrate, a count of 1 takes
    // the singular, and the unread count, which was not set, reads as 0.
    EXPECT_EQ((std::vector<std::u16string>{u"Profile: Vibrate", u"1 missed call", u"0 unread messages"}),
              today_plugin::ItemLines());
    ASSERT_TRUE(today_plugin::WriteOptions(today_plugin::kShowUnread));
    EXPECT_EQ((std::vector<std::u16string>{u"0 unread messages"}), today_plugin::ItemLines());
    // An odd stored value keeps only the known bits; a strange profile counts as Normal.
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane\\Today", u"Items", 0xFFFFFFF9));
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"PhoneProfile", 77));
    // 0xFFFFFFF9 & 7 is 1, which leaves only the profile line; 77 lies outside the eight names and
    // falls back to the first.
    EXPECT_EQ((std::vector<std::u16string>{u"Profile: Normal"}), today_plugin::ItemLines());
}

// Runs each test once per screen size, since the picture it compares with is specific to a
// resolution.
class TodayPluginOptions : public plat::testing::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    TodayPluginOptions() : DeviceTest({.screen = GetParam()}) {}
};
INSTANTIATE_TEST_SUITE_P(Resolutions, TodayPluginOptions, ::testing::Values("qvga", "vga"));

TEST_P(TodayPluginOptions, LaunchOptionsShowsItsScreenAndKeepsTheChoice)
{
    HMODULE lib = LoadLibraryW(u"\\windows\\kuvophonetoday.dll");
    ASSERT_NE(nullptr, lib);
    using Launch = BOOL (*)(HWND);
    // GetProcAddressW returns a generic function pointer, which must be cast back to the entry's
    // real signature before the call.
    auto launch = reinterpret_cast<Launch>(reinterpret_cast<void (*)()>(GetProcAddressW(lib, u"LaunchOptions")));
    bool matched = false;
    // The options screen is modal and holds this thread inside launch, so a second thread plays
    // the user.
    std::thread user([&] {
        if (!WaitFor([] {
                HWND w = FindWindowW(u"DorvaneTodayOptions", nullptr);
                return w && GetForegroundWindow() == w;
            }))
            return;
        // Compared before any key is sent, while all three rows are still ticked; the result is
        // read only after the join.
        matched = plat::testing::SettledScreenMatches(std::string("platform/today/tests/golden/today_options_") +
                                                      GetParam() + ".png");
        plat::InjectKeyPress(VK_DOWN);    // Missed calls
        plat::InjectKeyPress(VK_RETURN);  // off
        plat::InjectKeyPress(VK_F1);      // Done
    });
    EXPECT_TRUE(launch(nullptr));
    user.join();
    EXPECT_TRUE(matched);
    // Of the default 7, unticking missed calls takes away 2, so 5 must be stored.
    EXPECT_EQ(today_plugin::kShowProfile | today_plugin::kShowUnread, today_plugin::ReadOptions());
    FreeLibrary(lib);
}

}  // namespace
