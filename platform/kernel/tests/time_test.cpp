// The tick count, the device clock and time zone, and the date and time texts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "plat/device.h"
#include "temp_device.h"
#include "wait.h"
#include "windows.h"

namespace {

// These tests check the kernel's tick count, clock, zone and date and time text calls by setting
// device state and comparing results with fixed values. Tests that change settings first create a
// TempDevice, then write the timezone or tick_offset text, or move the clock through
// SetSystemTime, before reading it back through the Windows-style calls. Small helpers build
// SYSTEMTIME records and turn FILETIME into a signed 64-bit number and back, so expectations can
// be written as plain arithmetic from the 1970 epoch. The text tests need no device, because they
// format records they build themselves.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(mo);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    st.wMilliseconds = WORD(ms);
    return st;
}

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined. The
// signed result lets tests subtract the epoch and get negative differences.
int64_t Value(const FILETIME& ft) { return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime); }

// The inverse of Value. Going through uint64_t keeps the bit pattern of negative input, so -1
// fills both words with ones.
FILETIME FromValue(int64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = DWORD(uint64_t(v));
    ft.dwHighDateTime = DWORD(uint64_t(v) >> 32);
    return ft;
}

// The FILETIME of 1970-01-01 00:00 UTC: 134774 days after 1601, times 86400 seconds, times
// 10,000,000 units of 100 ns.
constexpr int64_t kEpoch1970 = 116444736000000000LL;

// Runs `change` in a child process and waits for it to end.
void InAnotherProcess(const std::function<bool()>& change)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves by _exit so that it runs none of the exit handlers inherited from the test
    // program and does not flush its copied output buffers. The result of the change travels back
    // as the exit status.
    if (pid == 0) _exit(change() ? 0 : 1);
    int status = 0;
    // A failed assertion here returns from this helper only; the calling test carries on and is
    // still marked as failed.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The clock and the zone as another process sets them are read by the very next call here,
// after calls that read the settings as they were.
TEST(SystemTime, AnotherProcessSettingTheClockIsSeenAtOnce)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC"));
    SYSTEMTIME now;
    // These reads make this process load and keep the UTC settings. Without them the later reads
    // could pass merely because nothing had been cached yet.
    for (int i = 0; i < 3; ++i) GetLocalTime(&now);

    struct Case {
        SYSTEMTIME set;
        const char* zone;
        int local_hour;
    } cases[] = {
        {Make(2031, 5, 6, 7, 8), "UTC", 7},
        {Make(2031, 5, 6, 7, 8), "UTC+5", 12},
        {Make(2044, 1, 2, 22, 30), "UTC-03:30", 19},
    };
    for (const Case& c : cases) {
        // Both settings are written in the child, so this process can learn of them only through
        // the shared device settings, not through its own memory.
        InAnotherProcess([&] { return plat::SetDeviceSetting("timezone", c.zone) && SetSystemTime(&c.set); });
        SYSTEMTIME local, utc;
        GetLocalTime(&local);
        GetSystemTime(&utc);
        EXPECT_EQ(local.wYear, c.set.wYear) << c.zone;
        EXPECT_EQ(local.wHour, c.local_hour) << c.zone;
        EXPECT_EQ(utc.wHour, c.set.wHour) << c.zone;
        EXPECT_EQ(utc.wMinute, c.set.wMinute) << c.zone;
        TIME_ZONE_INFORMATION tzi;
        GetTimeZoneInformation(&tzi);
        // Bias is UTC minus local in minutes. For UTC+5 that is (7 - 12) * 60 = -300; for
        // UTC-03:30 it is (22 - 19) * 60 + 30 = 210, the half hour being added by the year test
        // because local_hour holds whole hours.
        EXPECT_EQ(tzi.Bias, (c.set.wHour - c.local_hour) * 60 + (c.set.wYear == 2044 ? 30 : 0)) << c.zone;
    }
}

TEST(TickCount, FarFromZeroAndWrapsIn32Bits)
{
    plat::testing::TempDevice device;
    // Taken before the first tick reading, so the measured wall time covers at least the span
    // between the two tick readings.
    const auto wall_start = std::chrono::steady_clock::now();
    DWORD start = GetTickCount();
    EXPECT_GT(start, 60u * 60 * 1000);  // not near 0 at start
    // The count moves on with real time, never ahead of it.
    ASSERT_TRUE(plat::testing::WaitFor([&] { return DWORD(GetTickCount() - start) >= 20u; }));
    const DWORD ticked = DWORD(GetTickCount() - start);
    const auto wall_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall_start);
    // Both clocks are cut to whole milliseconds, so the tick difference can exceed the truncated
    // wall time by one; the allowance of 2 covers that.
    EXPECT_LE(ticked, DWORD(wall_ms.count()) + 2u);

    // Move the count to a second before the wrap; differences stay right across it. A machine
    // that stalls past the wrap between the reading and the setting has it set again.
    DWORD before = 0;
    ASSERT_TRUE(plat::testing::WaitFor([&] {
        const uint64_t offset = std::strtoull(plat::GetDeviceSetting("tick_offset", "0").c_str(), nullptr, 0);
        // Adding to_wrap to the offset would bring the count to exactly 2^32; taking 1000 off
        // leaves it one second short. From a count of 1073741824 with offset 0, to_wrap is
        // 3221225472, the new offset 3221224472 and the count 4294966296. The mask keeps the sum
        // right modulo 2^32 even when to_wrap is below 1000.
        const uint64_t to_wrap = 0x100000000ULL - GetTickCount();
        if (!plat::SetDeviceSetting("tick_offset", std::to_string((offset + to_wrap - 1000) & 0xFFFFFFFFULL)))
            return false;
        before = GetTickCount();
        // If the count has already wrapped, before is a small number, the condition is false and
        // the whole setting is tried again.
        return before > 0xFFFFFFFFu - 1000u;
    }));
    DWORD after = before;
    EXPECT_TRUE(plat::testing::WaitFor([&] { return (after = GetTickCount()) < before; }));  // wrapped
    // Unsigned subtraction gives the elapsed time across the wrap: from 4294966296 to 5 it yields
    // 1005.
    EXPECT_LT(DWORD(after - before), 60000u);
}

TEST(SystemTime, RoundTripsAndRefusesDatesThatDoNotExist)
{
    FILETIME ft;
    SYSTEMTIME st = Make(1970, 1, 1);
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(Value(ft), kEpoch1970);

    // The rows cover the first representable day, a leap day in a century year, and seconds counts
    // past the signed and unsigned 32-bit limits.
    struct Case {
        SYSTEMTIME st;
        int weekday;
    } cases[] = {
        {Make(1601, 1, 1), 1},
        {Make(2000, 2, 29, 23, 59, 59, 999), 2},
        {Make(2038, 1, 19, 3, 14, 8), 2},
        {Make(2038, 1, 19, 3, 14, 9), 2},
        {Make(2106, 2, 7, 6, 28, 16), 0},
        {Make(2026, 12, 15, 17, 0, 0), 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        // Make leaves wDayOfWeek at 0, so the weekday has to be worked out from the date and
        // cannot be carried over from the input.
        EXPECT_EQ(back.wDayOfWeek, c.weekday) << c.st.wYear;
    }
    // 2038-01-19 03:14:08 UTC is 2^31 seconds after 1970.
    st = Make(2038, 1, 19, 3, 14, 8);
    SystemTimeToFileTime(&st, &ft);
    EXPECT_EQ((Value(ft) - kEpoch1970) / 10000000, 2147483648LL);

    // Each record breaks one limit: day of month, leap day in a common year, month, day zero,
    // year, hour, minute and millisecond.
    SYSTEMTIME bad[] = {
        Make(2026, 11, 31), Make(2025, 2, 29),    Make(2026, 13, 1),       Make(2026, 1, 0),
        Make(1600, 12, 31), Make(2026, 1, 1, 24), Make(2026, 1, 1, 0, 60), Make(2026, 1, 1, 0, 0, 0, 1000)};
    for (const auto& b : bad) {
        // Cleared first so that the error code checked below comes from this call and not from the
        // previous row.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&b, &ft)) << b.wYear << "-" << b.wMonth << "-" << b.wDay;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // A value with its top bit set lies outside the range that can be turned into a date.
    FILETIME negative = FromValue(-1);
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));

    FILETIME a = FromValue(5), b = FromValue(7);
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(TimeZone, FixedZoneTwoHoursAhead)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC+2"));
    FILETIME utc = FromValue(kEpoch1970), local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    SYSTEMTIME st;
    FileTimeToSystemTime(&local, &st);
    EXPECT_EQ(st.wYear, 1970);
    EXPECT_EQ(st.wHour, 2);

    SYSTEMTIME midnight = Make(1970, 1, 1);
    FILETIME lft, back;
    SystemTimeToFileTime(&midnight, &lft);
    ASSERT_TRUE(LocalFileTimeToFileTime(&lft, &back));
    // Midnight local time two hours ahead of UTC is 22:00 UTC on the previous day, hence minus
    // 7200 seconds.
    EXPECT_EQ((Value(back) - kEpoch1970) / 10000000, -7200);

    TIME_ZONE_INFORMATION tzi;
    EXPECT_EQ(GetTimeZoneInformation(&tzi), DWORD(TIME_ZONE_ID_UNKNOWN));
    // Bias has the opposite sign to the setting: local time plus Bias gives UTC. The name is also
    // rebuilt in a fixed form with two-digit hours and minutes.
    EXPECT_EQ(tzi.Bias, -120);
    EXPECT_EQ(std::u16string(tzi.StandardName), u"UTC+02:00");

    // Local and system time are two hours apart.
    SYSTEMTIME now_utc, now_local;
    GetSystemTime(&now_utc);
    GetLocalTime(&now_local);
    // The remainder carries the hour over midnight: 23 UTC becomes 25 % 24 = 1 local.
    EXPECT_EQ((now_utc.wHour + 2) % 24, now_local.wHour);
}

TEST(TimeZone, DaylightRulesUseTheBiasInForceNow)
{
    plat::testing::TempDevice device;
    // The zone is one hour east, with daylight time from the last Sunday of March at 02:00
    // standard time to the last Sunday of October at 03:00 daylight time. Both changes fall at
    // 01:00 UTC, which the rows approach from either side.
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "CET-1CEST,M3.5.0,M10.5.0/3"));

    struct Case {
        SYSTEMTIME utc_now;
        DWORD id;
        int hours_ahead;
    } cases[] = {
        {Make(2026, 1, 15, 12), TIME_ZONE_ID_STANDARD, 1},    {Make(2026, 7, 15, 12), TIME_ZONE_ID_DAYLIGHT, 2},
        {Make(2026, 3, 29, 0, 59), TIME_ZONE_ID_STANDARD, 1},  // change at 01:00 UTC
        {Make(2026, 3, 29, 1, 0), TIME_ZONE_ID_DAYLIGHT, 2},  {Make(2026, 10, 25, 0, 59), TIME_ZONE_ID_DAYLIGHT, 2},
        {Make(2026, 10, 25, 1, 0), TIME_ZONE_ID_STANDARD, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetSystemTime(&c.utc_now));
        TIME_ZONE_INFORMATION tzi;
        EXPECT_EQ(GetTimeZoneInformation(&tzi), c.id) << c.utc_now.wMonth << "/" << c.utc_now.wDay;
        // Bias stays at the standard value in summer too; DaylightBias holds the extra hour, and
        // the return value tells which applies.
        EXPECT_EQ(tzi.Bias, -60);
        EXPECT_EQ(tzi.DaylightBias, -60);
        EXPECT_EQ(tzi.DaylightDate.wMonth, 3);
        // In these rule records wDay is the week of the month, with 5 meaning the last one, not a
        // calendar day.
        EXPECT_EQ(tzi.DaylightDate.wDay, 5);
        EXPECT_EQ(tzi.StandardDate.wMonth, 10);
        EXPECT_EQ(tzi.StandardDate.wHour, 3);
        // The conversions use the bias of now, whatever the date converted.
        FILETIME winter = FromValue(kEpoch1970), local;
        FileTimeToLocalFileTime(&winter, &local);
        // The divisor is one hour in 100 ns units.
        EXPECT_EQ((Value(local) - kEpoch1970) / 36000000000LL, c.hours_ahead);
    }

    // SetLocalTime goes through the same zone, with the bias in force when it is called.
    SYSTEMTIME summer = Make(2026, 6, 1);
    // The loop leaves the clock on 25 October in standard time, where local noon would become
    // 11:00 UTC. Moving it to June first puts the two-hour offset in force, so the expected hour
    // is 10.
    ASSERT_TRUE(SetSystemTime(&summer));
    SYSTEMTIME local_noon = Make(2026, 7, 1, 12, 0, 0);
    ASSERT_TRUE(SetLocalTime(&local_noon));
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wHour, 10);
    EXPECT_EQ(utc.wDay, 1);
    SYSTEMTIME bad = Make(2026, 2, 30);
    EXPECT_FALSE(SetLocalTime(&bad));
}

TEST(TimeZone, NamedZonesAndBadSettings)
{
    plat::testing::TempDevice device;
    SYSTEMTIME summer = Make(2026, 7, 1, 12);
    // A July clock puts New York in daylight time, yet Bias must still read 300, its standard
    // offset of five hours west.
    ASSERT_TRUE(SetSystemTime(&summer));
    TIME_ZONE_INFORMATION tzi;
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "America/New_York"));
    EXPECT_EQ(GetTimeZoneInformation(&tzi), DWORD(TIME_ZONE_ID_DAYLIGHT));
    EXPECT_EQ(tzi.Bias, 300);
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC-03:30"));
    GetTimeZoneInformation(&tzi);
    EXPECT_EQ(tzi.Bias, 210);
    // Storing any of these succeeds; the text is judged only when the zone is read, and then UTC
    // is used. The long digit runs check that an oversized rule number is refused instead of
    // overflowing into a valid one.
    for (const char* bad : {"Mars/Olympus", "../../etc/passwd", "UTC+99", "garbage!",
                            "CET-1CEST,M99999999999999.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.99999999999"}) {
        ASSERT_TRUE(plat::SetDeviceSetting("timezone", bad));
        EXPECT_EQ(GetTimeZoneInformation(&tzi), DWORD(TIME_ZONE_ID_UNKNOWN)) << bad;
        EXPECT_EQ(tzi.Bias, 0) << bad;
    }
}

TEST(LocaleTexts, DatesAndTimes)
{
    WCHAR buf[64];
    SYSTEMTIME st = Make(2026, 3, 9, 14, 5, 7);
    // The record's weekday field is 0, which would be Sunday, so "Monday" shows that the name
    // follows the date.
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, buf, 64), 0);
    EXPECT_EQ(std::u16string(buf), u"Monday, March 9, 2026");
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 64), 0);
    EXPECT_EQ(std::u16string(buf), u"3/9/2026");
    // Text between single quotes is copied as it is, and a doubled quote produces one quote
    // character.
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, u"ddd dd MMM yy 'at' ''x''", buf, 64), 0);
    EXPECT_EQ(std::u16string(buf), u"Mon 09 Mar 26 at 'x'");

    // The returned length counts the terminator: seven characters plus one.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, buf, 64), 8);
    EXPECT_EQ(std::u16string(buf), u"2:05 PM");
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, 64);
    EXPECT_EQ(std::u16string(buf), u"2:05:07 PM");
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, &st, nullptr, buf, 64);
    EXPECT_EQ(std::u16string(buf), u"14:05:07");
    // The hour 0 is shown as 12 on the 12-hour clock.
    SYSTEMTIME midnight = Make(2026, 1, 1, 0, 30);
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &midnight, nullptr, buf, 64);
    EXPECT_EQ(std::u16string(buf), u"12:30 AM");

    // The size needed, a buffer too small, and records that are not a time.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, nullptr, 0), 22);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, buf, 5), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Both the date and the time fields are out of range, so one record serves the refusal checks
    // of both functions.
    SYSTEMTIME bogus = Make(2026, 2, 30, 25, 61);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &bogus, nullptr, buf, 64), 0);
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &bogus, nullptr, buf, 64), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
