// The device's programs: started by their device names, found only among the programs of the
// device (the build's programs folder unless $DORVANE_PROGRAMS names others).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include <windows.h>

#include "plat/process.h"
#include "temp_device.h"

namespace {

std::string Real(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::canonical(path, ec).string();
}

TEST(DevicePrograms, AreFoundByTheirDeviceNamesAndNothingElseIs)
{
    plat::testing::TempDevice device;
    unsetenv("DORVANE_PROGRAMS");
    for (const char16_t* name : {u"phone", u"PHONE.EXE", u"\\windows\\phone.exe"})
        EXPECT_EQ(Real(DORVANE_PHONE_PROGRAM), Real(plat::FindDeviceProgram(name)));
    // The test programs built beside the device's are not the device's, nor is the host's shell.
    for (const char16_t* name : {u"standins_programs_test", u"sh", u"", u"phone/x", u"phone:x"})
        EXPECT_EQ("", plat::FindDeviceProgram(name));

    PROCESS_INFORMATION pi{};
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(u"\\windows\\nosuchprogram.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, &pi));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, pi.hProcess);
}

}  // namespace
