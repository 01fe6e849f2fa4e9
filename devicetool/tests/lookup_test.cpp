// The device tool's `lookup` command, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "device_tool.h"
#include "temp_device.h"

namespace {

using Result = plat::testing::ProgramResult;

Result Lookup(const std::string& device, const std::string& args)
{
    return plat::testing::RunDeviceToolLine(device, "lookup " + args);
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

Result Tool(const std::string& device, const std::string& args)
{
    return plat::testing::RunCommandLine(std::string("'") + DORVANE_DEVICE_TOOL + "' --device '" + device + "' " +
                                         args + " 2>&1");
}

// What the incoming-call screen shows, from the device's own number as the home: the number's
// form on the screen and the place line.
TEST(LookupTool, GivesWhatTheIncomingCallScreenShowsFromTheOwnNumber)
{
    plat::testing::TempDevice device;
    ASSERT_EQ(Tool(device.dir(), "tapi own-number +14255550100").code, 0);
    struct Case {
        const char* number;
        const char* shown;
        const char* place;
        const char* zone;
    } cases[] = {
        // Ten digits: a North American number, never Egypt (20...).
        {"2015550123", "+1 (201) 555-0123", "New Jersey", "America/New_York"},
        {"(713) 555-0123", "+1 (713) 555-0123", "Texas", "America/Chicago"},
        {"19055550123", "+1 (905) 555-0123", "Ontario", "America/Toronto"},
        // Seven digits: a local call of the home area (425, Washington).
        {"555-0123", "555-0123", "Washington", "America/Los_Angeles"},
        {"011 65 6123 4567", "011 65 6123 4567", "Singapore", "Asia/Singapore"},
        {"+91 22 2345 6789", "+91 22 2345 6789", "India", "Asia/Kolkata"},
    };
    for (const Case& c : cases) {
        Result r = Lookup(device.dir(), std::string("'") + c.number + "'");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("(shown as ") + c.shown + ")"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("home:        +14255550100 (area code 425, exit prefix 011) the device's own number"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(std::string("place:       ") + c.place + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("time zone:   ") + c.zone + ","), std::string::npos) << r.out;
    }
    // From a home in Europe, numbers abroad dialled with 00 are abroad, whatever their length.
    const struct {
        const char* home;
        const char* number;
        const char* place;
    } abroad[] = {
        {"+44 20 7946 0000", "00 65 6123 4567", "Singapore"},
        {"+44 20 7946 0000", "00 354 551 2345", "Iceland"},
        {"+49 30 1234567", "0065 6123 4567", "Singapore"},
        {"+49 30 1234567", "030 1234567", "Germany"},
    };
    for (const auto& c : abroad) {
        Result r = Lookup(device.dir(), std::string("'") + c.number + "' --home '" + c.home + "'");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("place:       ") + c.place + "\n"), std::string::npos) << r.out;
    }
    // Without an own number the home is none, as on a phone without a SIM number.
    ASSERT_EQ(Tool(device.dir(), "tapi own-number none").code, 0);
    Result r = Lookup(device.dir(), "2015550123");
    EXPECT_NE(r.out.find("home:        none"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("place:       New Jersey"), std::string::npos) << r.out;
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

// Numbers written with their country code stay in their country, whatever their length, and
// keep their text; only numbers of the North American plan take its form.
TEST(LookupTool, NumbersFromAbroadKeepTheirCountry)
{
    plat::testing::TempDevice device;
    ASSERT_EQ(Tool(device.dir(), "tapi own-number +14255550100").code, 0);
    const struct {
        const char* number;
        const char* match;
        const char* shown;
    } cases[] = {
        {"+64 9 309 1234", "country code 64", "+64 9 309 1234"},
        {"+45 32 12 34 56", "country code 45", "+45 32 12 34 56"},
        {"+1 649 946 1234", "area code 649", "+1 (649) 946-1234"},
        {"(617) 253-1000", "area code 617", "+1 (617) 253-1000"},
    };
    for (const auto& c : cases) {
        Result r = Lookup(device.dir(), std::string("'") + c.number + "'");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("match:       ") + c.match + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("(shown as ") + c.shown + ")"), std::string::npos) << r.out;
    }
}

// The places of numbers of many countries, written every way, against libphonenumber's own
// parse of the same numbers (Debian's python3-phonenumbers).
TEST(LookupTool, PlacesAgreeWithLibphonenumber)
{
    plat::testing::TempDevice device;
    const char* root = std::getenv("DORVANE_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    Result r = plat::testing::RunCommandLine(std::string("/usr/bin/python3 '") + root +
                                             "/devicetool/tests/lookup_countries.py' '" + DORVANE_DEVICE_TOOL + "' '" +
                                             device.dir() + "' 2>&1");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(" agree with libphonenumber "), std::string::npos) << r.out;
}

// A table given with --table whose numbers lie outside every range: the lines with such codes
// are passed over, other numbers take their empty fields' values, and the tool reads it whole.
TEST(LookupTool, TableNumbersOutOfRangeAreReadSafely)
{
    plat::testing::TempDevice device;
    const std::string big = "2147483647";
    const std::string table = device.dir() + "/zonefinders.csv";
    {
        std::ofstream csv(table, std::ios::binary);
        csv << "1," << big << ",011,1,Overflowland,,-5,26,53,17,,,,0,0\r\n"
            << "1,345,011,1,Cayman Islands,,-5,27,45,32,George Town,,,65000,2018\r\n"
            << "41,,00,0,Switzerland,," << big << "," << big << "," << big << "," << big << ",Bern,,,-5," << big
            << "\r\n";
        std::ofstream zones(device.dir() + "/zonetimes.csv", std::ios::binary);
        zones << "1," << big << ",America/New_York,EST5EDT,M3.2.0,M11.1.0\n1,345,America/Cayman,EST5\n";
    }
    Result r = Lookup(device.dir(), "'+41 44 668 18 00' --table '" + table + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("UTC offset:  unknown"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("globe:       frame 0, no marker"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("population:  -"), std::string::npos) << r.out;
    r = Lookup(device.dir(), "'+1 345 949 1234' --table '" + table + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("time zone:   America/Cayman"), std::string::npos) << r.out;
}

}  // namespace
