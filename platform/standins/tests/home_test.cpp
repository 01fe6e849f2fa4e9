// The home screen on a device: what it shows, how it follows the phone's state, and what its
// soft keys and its program list start. The device's programs are a folder of this test's
// making, so that the list shows the same programs whatever else has been built.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "device_programs.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/state.h"
#include "plat/today.h"
#include "program_scenario.h"
#include "regext.h"
#include "sms_store.h"
#include "temp_device.h"

namespace {

using plat::testing::WaitFor;

class HomeScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plat::SetDeviceSetting("screen", GetParam()));
        ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC"));
        SYSTEMTIME t{2026, 3, 0, 14, 9, 41, 0, 0};
        ASSERT_TRUE(SetSystemTime(&t));
        std::string error;
        ASSERT_TRUE(plat::EnsureStateDefaults(&error)) << error;
        ASSERT_TRUE(plat::today::EnsureDefaults(&error)) << error;
        // The device's programs: the home screen, Zonefinder, and a contacts program that
        // writes down how it was started.
        programs_ = device_.dir() + "/programs";
        mkdir(programs_.c_str(), 0700);
        ASSERT_EQ(0, symlink(HOME_PROGRAM, (programs_ + "/home").c_str()));
        ASSERT_EQ(0, symlink(ZONEFINDER_PROGRAM, (programs_ + "/Zonefinder").c_str()));
        {
            std::ofstream script(programs_ + "/kuvocontacts");
            script << "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$DORVANE_DEVICE/fs/started.txt\"\n";
        }
        chmod((programs_ + "/kuvocontacts").c_str(), 0700);
        setenv("DORVANE_PROGRAMS", programs_.c_str(), 1);
        ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
    }
    void TearDown() override
    {
        for (const auto& w : plat::ListWindows())
            if (w.visible) PostMessageW(w.hwnd, WM_QUIT, 0, 0);
        WaitFor([] { return !FindWindowW(u"DesktopExplorerWindow", nullptr); });
        plat::StopInProcessServer();
        unsetenv("DORVANE_PROGRAMS");
    }
    void StartHome()
    {
        ASSERT_TRUE(standins_testing::Start(u"home", nullptr));
        ASSERT_TRUE(WaitFor([] { return FindWindowW(u"DesktopExplorerWindow", nullptr) != nullptr; }))
            << "the home screen did not show";
    }
    std::string Started()
    {
        std::ifstream in(device_.fs("started.txt"));
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    ::testing::AssertionResult Matches(const std::string& name)
    {
        return plat::testing::SettledScreenMatches("platform/standins/tests/golden/" + name + "_" + GetParam() +
                                                   ".png");
    }
    static void SetText(HKEY root, const std::u16string& path, const char16_t* name, const char16_t* value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        std::u16string v = value;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                                                DWORD((v.size() + 1) * 2)));
        RegCloseKey(key);
    }
    static uint32_t Pixel(int x, int y)
    {
        uint32_t rgb = 0;
        plat::ReadScreenPixel(x, y, &rgb);
        return rgb;
    }

    plat::testing::TempDevice device_;
    std::string programs_;
};

INSTANTIATE_TEST_SUITE_P(Resolutions, HomeScreen, ::testing::Values("qvga", "vga"));

TEST_P(HomeScreen, ShowsTheClockThePhoneAndFollowsTheirChanges)
{
    StartHome();
    EXPECT_TRUE(Matches("home"));
    // A text message arrives and the suite's item is switched on: the screen follows at once.
    int64_t id = 0;
    ASSERT_EQ(S_OK, plat::mapi::DeliverIncoming(u"+16175550155", u"Hello", &id));
    ASSERT_EQ(S_OK, RegistrySetDWORD(HKEY_CURRENT_USER, u"System\\State\\Phone", u"Missed Call Count", 2));
    ASSERT_TRUE(plat::today::SetItemEnabled(plat::today::kPluginItem, true));
    EXPECT_TRUE(Matches("home_changed"));
}

TEST_P(HomeScreen, TheSoftKeysStartTheProgramsRegisteredForThem)
{
    // As Contacts registers itself for the right soft key, and for the shell's contacts entry
    // that the left one names here.
    SetText(HKEY_CURRENT_USER, plat::today::SoftKeyPath(plat::today::kRightSoftKey), nullptr, u"Favorites");
    SetText(HKEY_CURRENT_USER, plat::today::SoftKeyPath(plat::today::kRightSoftKey), u"Open",
            u"\"\\windows\\kuvocontacts.exe\"");
    SetText(HKEY_CURRENT_USER, plat::today::SoftKeyPath(plat::today::kLeftSoftKey), nullptr, u"People");
    SetText(HKEY_CURRENT_USER, plat::today::SoftKeyPath(plat::today::kLeftSoftKey), u"Open", u":MSCONTACTS");
    SetText(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Rai\\:MSCONTACTS", u"1",
            u"\"\\windows\\kuvocontacts.exe\" -c");
    StartHome();
    EXPECT_TRUE(Matches("home_softkeys"));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor([this] { return !Started().empty(); })) << "the right soft key started nothing";
    EXPECT_EQ("|", Started()) << "started without arguments";
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    ASSERT_TRUE(WaitFor([this] { return Started() == "|-c|"; })) << Started();

    // A target that is not among the device's programs starts nothing and says so.
    SetText(HKEY_CURRENT_USER, plat::today::SoftKeyPath(plat::today::kRightSoftKey), u"Open",
            u"\"\\windows\\nothere.exe\" -x");
    ASSERT_TRUE(plat::SetDeviceSetting("messagebox_answer", "ok"));
    size_t boxes = plat::RecordedMessageBoxes().size();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor([&] { return plat::RecordedMessageBoxes().size() > boxes; }));
    EXPECT_NE(std::u16string::npos, plat::RecordedMessageBoxes().back().text.find(u"not on this device"));
    EXPECT_EQ("|-c|", Started());
}

TEST_P(HomeScreen, ItsListStartsZonefinder)
{
    StartHome();
    HWND home = FindWindowW(u"DesktopExplorerWindow", nullptr);
    // The list has Contacts and Zonefinder (no Dialrules on this device); Zonefinder is second.
    ASSERT_TRUE(WaitFor([home] { return GetForegroundWindow() == home; }));
    ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    auto zonefinder = [home] {
        for (const auto& w : plat::ListWindows())
            if (w.visible && w.hwnd != home && w.foreground) return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(zonefinder)) << "Zonefinder did not start";
    EXPECT_EQ("", Started());
    plat::InjectChar(u'q');
    EXPECT_TRUE(WaitFor([&] { return !zonefinder(); }));
}

}  // namespace
