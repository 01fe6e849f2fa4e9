// Shared set-up of the tests that run Contacts as a program of its own on a simulated phone: the
// device server in the test process with the screen, orientation and clock the test asks for,
// Contacts (and Dialcore) started and ended, and the settled screen compared with golden images.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PoomContacts.h"
#include "device_windows.h"
#include "golden.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "device_test.h"
#include "wait.h"

namespace contactstest {

inline constexpr char16_t kMainClass[] = u"ClassContacts";
inline constexpr char16_t kDialcoreClass[] = u"ClassDialcore";

// `Params` is empty, or a ::testing::WithParamInterface for a parameterised test.
template <typename... Params>
class ScenarioFixture : public plat::testing::DeviceTest, public Params... {
protected:
    ScenarioFixture() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}
    // Contacts and Dialcore ended, the phone stand-in stopped, this process's store session
    // released and the server stopped.
    void TearDown() override
    {
        QuitContacts();
        QuitDialcore();
        if (ServerStarted()) plat::phone::StopPhone();
        CPoomContacts::Release();
        DeviceTest::TearDown();
    }

    // A fresh device with that screen ("qvga", "vga") and orientation, its clock at 12:34:05
    // UTC on 15 January 2026, the server running and the state values at their defaults.
    void StartDevice(const char* screen = "qvga", const char* orientation = "portrait")
    {
        DeviceTest::StartDevice(
            {.screen = screen, .orientation = orientation, .fixedClock = true, .stateDefaults = true});
    }

    // Ends main_ (Contacts, started by the test): it must exit with 0.
    void QuitContacts()
    {
        if (!main_) return;
        EXPECT_EQ(0, plat::testing::QuitProgram(main_, kMainClass)) << "Contacts did not quit cleanly";
        main_ = 0;
    }

    // Starts Dialcore as dialcore_ and waits for its (hidden) window.
    void StartDialcore()
    {
        dialcore_ = plat::testing::SpawnProgram(DIALCORE_PROGRAM);
        ASSERT_NE(0, dialcore_);
        ASSERT_TRUE(plat::testing::WaitFor([] { return plat::testing::FindWindowInfo(kDialcoreClass).has_value(); }))
            << "Dialcore did not start";
    }
    // Ends dialcore_ through its own Exit command.
    void QuitDialcore()
    {
        if (!dialcore_) return;
        if (HWND w = FindWindowW(kDialcoreClass, nullptr)) PostMessageW(w, WM_COMMAND, 32771, 0);
        plat::testing::WaitExit(dialcore_);
        dialcore_ = 0;
    }

    // Programs started by name are looked up in `path` (folders separated by ':') until the test
    // ends; false when it could not be set.
    bool SetProgramsPath(const std::string& path) { return UseProgramsIn(path); }

    // The screen once settled (looks `intervalMs` apart); its size goes to width_, height_.
    std::vector<uint8_t> Settled(int intervalMs = 200, const RECT* blank = nullptr)
    {
        return plat::testing::SettledScreen(intervalMs, blank, &width_, &height_);
    }
    // The settled screen compared with Contacts/tests/golden/NAME.png, pixels in `blank` left out.
    ::testing::AssertionResult ScreenMatches(const std::string& name, const RECT* blank = nullptr)
    {
        std::vector<uint8_t> rgb = Settled(200, blank);
        return plat::testing::MatchesGoldenRgb(width_, height_, rgb, "Contacts/tests/golden/" + name + ".png");
    }

    pid_t main_ = 0, dialcore_ = 0;
    int width_ = 0, height_ = 0;
};

using ScenarioTest = ScenarioFixture<>;

}  // namespace contactstest
