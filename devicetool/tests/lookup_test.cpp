// The device tool's `lookup` command, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "run_program.h"
#include "temp_device.h"

namespace {

using Result = plat::testing::ProgramResult;

Result Lookup(const std::string& device, const std::string& args)
{
    return plat::testing::RunCommandLine(std::string("'") + DORVANE_DEVICE_TOOL + "' --device '" + device +
                                         "' lookup " + args + " 2>&1");
}

TEST(LookupTool, ShowsPlaceCodesAndLocalTime)
{
    plat::testing::TempDevice device;
    Result r = Lookup(device.dir(), "'+1 (416) 555-0123'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("match:       area code 416"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("country:     Canada"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("region:      Ontario"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("UTC offset:  -5 h"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("local time:  "), std::string::npos) << r.out;

    r = Lookup(device.dir(), "01181312345678 --home '+1 201 555 0100'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("match:       country code 81"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("capital:     Tokyo"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("population:  126,529,100 (2018)"), std::string::npos) << r.out;
}

TEST(LookupTool, NoMatchAndWrongUseHaveTheirExitCodes)
{
    plat::testing::TempDevice device;
    Result r = Lookup(device.dir(), "999");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("match:       none"), std::string::npos) << r.out;
    EXPECT_EQ(Lookup(device.dir(), "").code, 2);
    EXPECT_EQ(Lookup(device.dir(), "1 2").code, 2);
    // A mistyped option is not taken for the number.
    r = Lookup(device.dir(), "--hom 12015550100");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("--hom"), std::string::npos) << r.out;
    r = Lookup(device.dir(), "12015550100 --table /nonexistent/table.csv");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("/nonexistent/table.csv"), std::string::npos) << r.out;
    // A file that is no table, however long, is refused.
    r = Lookup(device.dir(), "12015550100 --table /dev/zero");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("too large"), std::string::npos) << r.out;
    // A number of 300 digits is read without harm.
    EXPECT_EQ(Lookup(device.dir(), "1201" + std::string(296, '5')).code, 0);
}

}  // namespace
