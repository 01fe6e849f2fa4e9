// The home screen on a device: what it shows, how it follows the phone's state, and what its
// soft keys and its program list start. The device's programs are the build's: the list shows
// the suite's four programs, and its keys start the real ones.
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
#include "device_test.h"

namespace {

using plat::testing::WaitFor;

class HomeScreen : public plat::testing::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    HomeScreen() : DeviceTest({.screen = GetParam()}) {}
    void PrepareDevice() override
    {
        ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC"));
        SYSTEMTIME t{2026, 3, 0, 14, 9, 41, 0, 0};
        ASSERT_TRUE(SetSystemTime(&t));
        std::string error;
        ASSERT_TRUE(plat::EnsureStateDefaults(&error)) << error;
        ASSERT_TRUE(plat::today::EnsureDefaults(&error)) << error;
        unsetenv("DORVANE_PROGRAMS");
    }
    void TearDown() override
    {
        // Every program the test started ends, Contacts (which may be hidden) among them.
        for (const auto& w : plat::ListWindows())
            if (w.visible || w.class_name == kContacts) PostMessageW(w.hwnd, WM_QUIT, 0, 0);
        WaitFor([] { return !FindWindowW(u"DesktopExplorerWindow", nullptr) && !FindWindowW(kContacts, nullptr); });
        DeviceTest::TearDown();
    }
    void StartHome()
    {
        ASSERT_TRUE(standins_testing::Start(u"home", nullptr));
        ASSERT_TRUE(WaitFor([] { return FindWindowW(u"DesktopExplorerWindow", nullptr) != nullptr; }))
            << "the home screen did not show";
    }
    // Contacts' Exit tab: it hides itself and the home screen is in front again.
    static void ExitContacts(HWND contacts)
    {
        PostMessageW(contacts, WM_USER + 100, 3, 0);
        ASSERT_TRUE(WaitFor([] { return GetForegroundWindow() == FindWindowW(u"DesktopExplorerWindow", nullptr); }))
            << "Contacts did not hide itself";
    }
    // The screen once it has settled.
    static std::vector<uint8_t> Screen()
    {
        int w = 0, h = 0;
        return plat::testing::SettledScreen(200, nullptr, &w, &h);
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

    static constexpr char16_t kContacts[] = u"ClassContacts";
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
    // The right key starts Contacts without a command line: it runs hidden.
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor([] { return FindWindowW(kContacts, nullptr) != nullptr; }))
        << "the right soft key started nothing";
    EXPECT_FALSE(IsWindowVisible(FindWindowW(kContacts, nullptr)));
    // The left one names the shell's contacts entry: the running copy shows its contact list.
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    HWND contacts = FindWindowW(kContacts, nullptr);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == contacts; }))
        << "the left soft key did not bring Contacts up";
    const std::vector<uint8_t> list = Screen();
    // Hidden by its Exit tab, Contacts comes back on its favourites by the right key and on its
    // contact list by the left one.
    ExitContacts(contacts);
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == contacts; }));
    EXPECT_TRUE(Screen() != list) << "the right soft key showed the contact list";
    ExitContacts(contacts);
    ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == contacts; }));
    EXPECT_TRUE(Screen() == list) << "the left soft key showed another view";
    ExitContacts(contacts);

    // A target that is not among the device's programs starts nothing and says so.
    SetText(HKEY_CURRENT_USER, plat::today::SoftKeyPath(plat::today::kRightSoftKey), u"Open",
            u"\"\\windows\\nothere.exe\" -x");
    ASSERT_TRUE(plat::SetDeviceSetting("messagebox_answer", "ok"));
    size_t boxes = plat::RecordedMessageBoxes().size();
    ASSERT_TRUE(plat::InjectKeyPress(VK_F2));
    ASSERT_TRUE(WaitFor([&] { return plat::RecordedMessageBoxes().size() > boxes; }));
    EXPECT_NE(std::u16string::npos, plat::RecordedMessageBoxes().back().text.find(u"not on this device"));
    EXPECT_FALSE(IsWindowVisible(contacts));
}

TEST_P(HomeScreen, ItsListStartsTheSuitesPrograms)
{
    StartHome();
    HWND home = FindWindowW(u"DesktopExplorerWindow", nullptr);
    // The list has the four programs: Contacts, Dialcore, Dialrules and Zonefinder.
    ASSERT_TRUE(WaitFor([home] { return GetForegroundWindow() == home; }));
    auto front = [home]() -> std::u16string {
        HWND w = GetForegroundWindow();
        if (!w || w == home || !IsWindowVisible(w)) return u"";
        WCHAR cls[64] = {};
        GetClassNameW(w, cls, 64);
        return cls;
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::InjectKeyPress(VK_DOWN));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    ASSERT_TRUE(WaitFor([&] { return !front().empty(); })) << "Zonefinder did not start";
    plat::InjectChar(u'q');
    EXPECT_TRUE(WaitFor([&] { return front().empty(); }));
    ASSERT_TRUE(plat::InjectKeyPress(VK_UP));
    ASSERT_TRUE(plat::InjectKeyPress(VK_RETURN));
    EXPECT_EQ(u"Dialrules", standins_testing::InFront(u"DialrulesClass")) << "Dialrules did not start";
}

}  // namespace
