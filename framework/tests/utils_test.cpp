// Resolution test, trace sink and seconds since 1970 in the device's zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "QorUtils.h"
#include "plat/device.h"
#include "temp_device.h"

namespace {

// Checks the screen resolution test, the trace sink and the conversion between local time and
// seconds since 1970. Tests that depend on settings make a temporary device first and change its
// screen or time zone before they call. Make builds the local times for them and leaves the
// weekday and milliseconds at zero. Each time in the table is converted in both directions.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(mo);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    return st;
}

TEST(Utils, HighResolutionFollowsTheIconSize)
{
    {
        plat::testing::TempDevice device;  // QVGA: 32-pixel icons
        EXPECT_EQ(IsHighRes(), 0);
    }
    {
        // The first device has ended with its block, so the change of screen applies to this new
        // one only.
        plat::testing::TempDevice device;
        ASSERT_TRUE(plat::SetDeviceSetting("screen", "vga"));  // 64-pixel icons
        EXPECT_EQ(GetSystemMetrics(SM_CXICON), 64);
        EXPECT_EQ(IsHighRes(), 1);
    }
}

TEST(Utils, TraceAnswersZeroAndStaysQuiet)
{
    const char* trace = std::getenv("DORVANE_TRACE");
    // With tracing switched on, the check for an empty error stream could not hold, so the test is
    // skipped.
    if (trace && std::string(trace) == "1") GTEST_SKIP() << "tracing is on";
    testing::internal::CaptureStderr();
    std::u16string long_name(5000, u'n');
    EXPECT_EQ(Trace(u"trouble writing file %s", long_name.c_str()), 0);
    EXPECT_EQ(Trace(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Utils, SecondsSince1970InAZoneTwoHoursAhead)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC+2"));
    // UTC is two hours behind the local time given: midnight on 1 January 1970 is 7200 seconds
    // before the epoch, and 02:00 is 0. In the same way 05:14:07 is 03:14:07 UTC, the last second
    // that a signed 32-bit count can hold.
    struct Case {
        SYSTEMTIME local;
        INT64 seconds;
    } cases[] = {
        {Make(1970, 1, 1), -7200},
        {Make(1970, 1, 1, 2), 0},
        {Make(2038, 1, 19, 5, 14, 7), 2147483647},
        {Make(2038, 1, 19, 5, 14, 8), 2147483648LL},  // past the 32-bit limit, not wrapped
        {Make(2100, 3, 1, 2), 4107542400LL},
        {Make(1901, 12, 13, 22, 45, 52), -2147483648LL},
    };
    for (const auto& c : cases) {
        // Starts at 1, which no case expects, so a call that answers success without storing a
        // result is noticed.
        INT64 seconds = 1;
        ASSERT_EQ(SystemTimeToSeconds(c.local, &seconds), S_OK);
        EXPECT_EQ(seconds, c.seconds) << c.local.wYear;
        SYSTEMTIME back{};
        // Converts back from the expected number and not from the computed one, so each direction
        // is checked on its own.
        ASSERT_EQ(SecondsToSystemTime(c.seconds, &back), S_OK);
        EXPECT_EQ(back.wYear, c.local.wYear);
        EXPECT_EQ(back.wMonth, c.local.wMonth);
        EXPECT_EQ(back.wDay, c.local.wDay);
        EXPECT_EQ(back.wHour, c.local.wHour);
        EXPECT_EQ(back.wMinute, c.local.wMinute);
        EXPECT_EQ(back.wSecond, c.local.wSecond);
    }
    SYSTEMTIME zero{};
    ASSERT_EQ(SecondsToSystemTime(0, &zero), S_OK);
    EXPECT_EQ(zero.wYear, 1970);
    EXPECT_EQ(zero.wHour, 2);

    // Times the platform rejects leave the result alone.
    INT64 untouched = 42;
    // November has 30 days, so this date does not exist.
    EXPECT_EQ(SystemTimeToSeconds(Make(2026, 11, 31), &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(SystemTimeToSeconds(Make(2026, 1, 1), nullptr), E_INVALIDARG);
    SYSTEMTIME st = Make(1999, 1, 1);
    // This many seconds is about 634 years, which leads back to the fourteenth century.
    EXPECT_EQ(SecondsToSystemTime(-20000000000LL, &st), E_INVALIDARG);  // before 1601
    EXPECT_EQ(st.wYear, 1999);
}

}  // namespace
