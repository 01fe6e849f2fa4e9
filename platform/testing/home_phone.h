// The phone as scripts/run.sh starts it, for tests that use it as a person does: the device tool
// makes the device and starts its server, which starts the home screen and Dialcore from the
// start-up folder (the build's programs are the device's); keys, taps and waits go through the
// tool. The test program names the tool in its CMake NEEDS (see device_tool.h).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device_tool.h"
#include "device_windows.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "temp_device.h"

namespace plat::testing {

class HomePhoneTest : public ::testing::Test {
protected:
    static constexpr const char16_t* kHome = u"DesktopExplorerWindow";
    static constexpr const char16_t* kDialcore = u"ClassDialcore";

    // A QVGA phone in `orientation` ("portrait" or "landscape") with the home screen in front and
    // Dialcore running; with `boxesOnScreen` message boxes are shown for the user to answer, as
    // on a desktop.
    void StartPhone(const std::string& orientation, bool boxesOnScreen = false)
    {
        // Headless, as scripts/run.sh runs where there is no display; the build's programs
        // folder is the device's.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DORVANE_PROGRAMS");
        Tool({"create", "--replace", "--screen", "qvga", "--orientation", orientation});
        if (boxesOnScreen) {
            ASSERT_TRUE(plat::SetDeviceSetting("messagebox_answer", "screen"));
        }
        Tool({"server", "start"});
        ASSERT_TRUE(WaitFor([] { return FrontShown(kHome); })) << "the home screen did not come up";
        ASSERT_TRUE(WaitFor([] { return FindWindowInfo(kDialcore).has_value(); })) << "Dialcore did not start";
    }
    void TearDown() override
    {
        ProgramResult r = RunDeviceTool(device_.dir(), {"server", "stop"});
        EXPECT_EQ(0, r.code) << r.out;
    }

    // A command of the tool, which must succeed.
    void Tool(const std::vector<std::string>& args)
    {
        ProgramResult r = RunDeviceTool(device_.dir(), args);
        ASSERT_EQ(0, r.code) << args[0] << ": " << r.out;
    }
    void Key(const std::string& name) { Tool({"key", name}); }
    void Tap(int x, int y) { Tool({"tap", std::to_string(x), std::to_string(y)}); }
    // The screen has settled: nothing left to repaint or handle, no animation running.
    void Settle() { Tool({"wait"}); }

    TempDevice device_;
};

}  // namespace plat::testing
