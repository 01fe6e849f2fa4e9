// The times of an ended call as the phone's call log holds them.
#include <gtest/gtest.h>

#include <string>

#include "CallTimes.h"
#include "phone.h"
#include "plat/phone_standin.h"
#include "temp_device.h"

namespace {

using plat::phone::CallRecord;

// FILETIME counts in steps of 100 nanoseconds, so ten million of them make one second.
constexpr uint64_t kSecond = 10000000ull;

class CallTimesTest : public ::testing::Test {
protected:
    // The phone's record of a call connected at 2026-12-15 12:34:05.5 UTC that lasted `seconds`.
    static void Log(const char16_t* number, uint32_t flags, double seconds)
    {
        // The third field is the day of the week (2, a Tuesday), not the day of the month;
        // SystemTimeToFileTime ignores it.
        SYSTEMTIME at = {2026, 12, 2, 15, 12, 34, 5, 500};
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&at, &ft));
        CallRecord r;
        r.start = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        // The product is taken in double before the cast, so a part of a second survives in the
        // record: 1.2 gives 12,000,000 steps, not 10,000,000.
        r.end = r.start + uint64_t(seconds * double(kSecond));
        r.iom = IOM_INCOMING;
        r.flags = flags;
        r.has_number = number != nullptr;
        if (number) r.number = number;
        ASSERT_EQ(S_OK, plat::phone::AppendCall(&r));
    }

    // Made anew with the fixture for each test; the first lookup below counts on a log with no
    // calls in it.
    plat::testing::TempDevice device_;
};

TEST_F(CallTimesTest, TheNewestConnectedCallOfTheNumberGivesStartAndLength)
{
    SYSTEMTIME start = {};
    DWORD seconds = 99;
    EXPECT_FALSE(ReadLoggedCallTimes(u"6175550155", &start, &seconds));  // nothing logged

    Log(u"6175550155", plat::phone::kCallConnected, 1.2);
    // The number as Dialcore shows it, with the country code and punctuation.
    ASSERT_TRUE(ReadLoggedCallTimes(u"+1 (617) 555-0155", &start, &seconds));
    EXPECT_EQ(seconds, 1u);
    SYSTEMTIME local;
    FILETIME utc, local_ft;
    SYSTEMTIME at = {2026, 12, 2, 15, 12, 34, 5, 500};
    SystemTimeToFileTime(&at, &utc);
    FileTimeToLocalFileTime(&utc, &local_ft);
    FileTimeToSystemTime(&local_ft, &local);
    EXPECT_EQ(start.wHour, local.wHour);
    // Minutes are compared with the UTC value, which holds where local time is a whole number of
    // hours from UTC; only the hour goes through the conversion.
    EXPECT_EQ(start.wMinute, 34);
    EXPECT_EQ(start.wSecond, 5);

    struct Case {
        const char* what;
        const char16_t* logged;
        uint32_t flags;
        const char16_t* asked;
    } refused[] = {
        {"another number", u"6175550156", plat::phone::kCallConnected, u"6175550155"},
        {"a call never connected", u"6175550155", plat::phone::kCallEnded, u"6175550155"},
        {"a withheld number for a known one", nullptr, plat::phone::kCallConnected, u"6175550155"},
    };
    // The log keeps growing through these cases and still holds the connected 1.2 second call of
    // 6175550155, so each refusal also shows that the lookup does not fall back on that older
    // record.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        Log(c.logged, c.flags, 3);
        EXPECT_FALSE(ReadLoggedCallTimes(c.asked, &start, &seconds));
    }
    // A call without caller id, shown as "Unknown".
    Log(nullptr, plat::phone::kCallConnected, 61.9);
    ASSERT_TRUE(ReadLoggedCallTimes(u"Unknown", &start, &seconds));
    // 61.9 seconds read as 61: the fraction is cut off, not rounded.
    EXPECT_EQ(seconds, 61u);
    // The same call was found just above, so the null start alone causes this refusal.
    EXPECT_FALSE(ReadLoggedCallTimes(u"Unknown", nullptr, &seconds));
}

}  // namespace
