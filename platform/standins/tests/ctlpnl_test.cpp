// The settings program: which settings it opens, and the Today settings on a device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "device_programs.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/text.h"
#include "plat/today.h"
#include "program_scenario.h"
#include "shellapi.h"
#include "device_test.h"
#include "today_settings.h"

namespace {

using plat::testing::WaitFor;

TEST(SettingsCommandLine, NamesAnAppletByFileAndIndex)
{
    // A line can parse and still not be the Today settings: "cplmain.cpl,12,1" and
    // "other.cpl,13,1" give ok but not today, so both the file and the index count. Letter case,
    // outer spaces and quotes make no difference, and the third part may be left out, but 99999
    // there makes the whole line fail.
    struct Case {
        const char16_t* line;
        bool ok;
        bool today;
    } cases[] = {
        {u"cplmain.cpl,13,1", true, true},
        {u"CPLMAIN.CPL,13", true, true},
        {u" \"cplmain.cpl,13,1\" ", true, true},
        {u"cplmain.cpl,12,1", true, false},
        {u"other.cpl,13,1", true, false},
        {u"cplmain.cpl", false, false},
        {u"cplmain.cpl,x,1", false, false},
        {u"", false, false},
        {u",13,1", false, false},
        {u"cplmain.cpl,13,99999", false, false},
    };
    for (const Case& c : cases) {
        ctlpnl::Applet a;
        bool ok = ctlpnl::ParseApplet(c.line, &a);
        EXPECT_EQ(c.ok, ok);
        // The applet is only looked at after a successful parse, so every row with ok false must
        // have today false as well.
        EXPECT_EQ(c.today, ok && ctlpnl::IsTodaySettings(a));
    }
}

// What ShellExecuteEx refuses: it starts nothing and says why.
TEST(ShellExecute, RefusesWhatIsNoDeviceProgram)
{
    plat::testing::TempDevice device;
    // Two kinds of refusal: a well-formed request that can't be met gives an SE_ERR_ code in inst,
    // while a wrong size or an empty file name gives ERROR_INVALID_PARAMETER and leaves inst at 0.
    struct Case {
        DWORD size;
        const char16_t* verb;
        const char16_t* file;
        DWORD error;
        intptr_t inst;
    } cases[] = {
        {sizeof(SHELLEXECUTEINFO), nullptr, u"\\Windows\\nosuchprogram.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {sizeof(SHELLEXECUTEINFO), nullptr, u"..\\..\\bin\\sh", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {sizeof(SHELLEXECUTEINFO), nullptr, u"\\My Documents\\notes.htm", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
        {sizeof(SHELLEXECUTEINFO), u"print", u"\\Windows\\ctlpnl.exe", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
        {sizeof(SHELLEXECUTEINFO) - 4, nullptr, u"\\Windows\\ctlpnl.exe", ERROR_INVALID_PARAMETER, 0},
        {sizeof(SHELLEXECUTEINFO), nullptr, u"", ERROR_INVALID_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        SHELLEXECUTEINFO info{};
        info.cbSize = c.size;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = c.verb;
        info.lpFile = c.file;
        info.lpParameters = u"cplmain.cpl,13,1";
        // Clears the error left by the row before, which could otherwise satisfy the check when
        // two neighbouring rows expect the same code.
        SetLastError(0);
        EXPECT_FALSE(ShellExecuteEx(&info)) << plat::WideToUtf8(c.file);
        EXPECT_EQ(c.error, GetLastError()) << plat::WideToUtf8(c.file);
        EXPECT_EQ(c.inst, reinterpret_cast<intptr_t>(info.hInstApp)) << plat::WideToUtf8(c.file);
        // The mask asks for a process handle, so null here shows that a refused call hands none
        // out.
        EXPECT_EQ(nullptr, info.hProcess);
    }
    EXPECT_FALSE(ShellExecuteEx(nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

// Runs each test once per screen name; the parameter is already set when the constructor reads it.
class TodaySettings : public plat::testing::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    TodaySettings() : DeviceTest({.screen = GetParam()}) {}
    void PrepareDevice() override
    {
        std::string error;
        ASSERT_TRUE(plat::today::EnsureDefaults(&error)) << error;
    }
    // Started as the suite's settings start it: ShellExecuteEx with the applet as parameters.
    std::u16string Open(const char16_t* line)
    {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof(info);
        info.lpFile = u"\\Windows\\ctlpnl.exe";
        info.lpParameters = line;
        info.nShow = SW_SHOWNORMAL;
        EXPECT_TRUE(ShellExecuteEx(&info));
        // ShellExecuteEx reports success in hInstApp as a value above 32; the SE_ERR_ codes lie at
        // or below that.
        EXPECT_EQ(33, int(reinterpret_cast<intptr_t>(info.hInstApp)));
        // fMask stays 0, so no process handle is asked for and there is none to close.
        EXPECT_EQ(nullptr, info.hProcess);
        return standins_testing::InFront(u"TodaySettingsWindow");
    }
    static bool Enabled(const char16_t* name)
    {
        // Reads the items afresh on each call, so a change made by the settings program shows up.
        // A name that isn't listed gives false, just like an item switched off.
        for (const auto& it : plat::today::ReadItems())
            if (it.name == name) return it.enabled;
        return false;
    }
};

// The names also pick the golden image, so a new value needs its own today_settings_ PNG.
INSTANTIATE_TEST_SUITE_P(Resolutions, TodaySettings, ::testing::Values("qvga", "vga"));

TEST_P(TodaySettings, SwitchesTheSuitesItemOnAndCancelKeepsEverything)
{
    // Enter toggles a row, so the item has to start off for the key press below to switch it on.
    ASSERT_FALSE(Enabled(plat::today::kPluginItem));
    EXPECT_EQ(u"Today", Open(u"cplmain.cpl,13,1"));
    // Compared before any key is sent, while the selection and ticks are still as first drawn.
    EXPECT_TRUE(plat::testing::SettledScreenMatches(std::string("platform/standins/tests/golden/today_settings_") +
                                                    GetParam() + ".png"));
    // The fourth row is the suite's item: Enter ticks it, Done keeps it.
    for (int i = 0; i < 3; ++i) plat::InjectKeyPress(VK_DOWN);
    plat::InjectKeyPress(VK_RETURN);
    plat::InjectKeyPress(VK_F1);
    // The choice is read only once the window has gone, and the next Open must not find the old
    // one.
    ASSERT_TRUE(WaitFor([] { return !FindWindowW(u"TodaySettingsWindow", nullptr); }));
    EXPECT_TRUE(Enabled(plat::today::kPluginItem));
    EXPECT_TRUE(Enabled(plat::today::kDateItem));

    // Cancel leaves the choice as it was.
    Open(u"cplmain.cpl,13,1");
    plat::InjectKeyPress(VK_RETURN);  // the first row: Date off
    plat::InjectKeyPress(VK_F2);
    ASSERT_TRUE(WaitFor([] { return !FindWindowW(u"TodaySettingsWindow", nullptr); }));
    EXPECT_TRUE(Enabled(plat::today::kDateItem));

    // Settings the device does not have.
    EXPECT_EQ(u"Settings", Open(u"cplmain.cpl,99"));
    // The page for an unknown applet uses the same window class, and the cancel key closes it too.
    plat::InjectKeyPress(VK_F2);
    EXPECT_TRUE(WaitFor([] { return !FindWindowW(u"TodaySettingsWindow", nullptr); }));
}

}  // namespace
