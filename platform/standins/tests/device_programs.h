// Starting the device's programs in the tests the way programs of the device start them.
#pragma once

#include <string>

#include <windows.h>

#include "program_scenario.h"

namespace standins_testing {

// CreateProcessW of the image with the command line; false when it could not start.
inline bool Start(const char16_t* image, const char16_t* command_line)
{
    std::u16string line = command_line ? command_line : u"";
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(image, line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &pi))
        return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// Waits for a window of the class in front and answers its title; "" when none came.
inline std::u16string InFront(const char16_t* window_class)
{
    std::u16string title;
    plat::testing::WaitFor([&] {
        HWND w = FindWindowW(window_class, nullptr);
        if (!w || GetForegroundWindow() != w) return false;
        WCHAR buf[128] = {};
        GetWindowTextW(w, buf, 128);
        title = buf;
        return true;
    });
    return title;
}

}  // namespace standins_testing
