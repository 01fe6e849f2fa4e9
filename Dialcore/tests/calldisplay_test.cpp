// The in-call screen's texts and geometry: number forms, place lookup, duration, levels,
// layout and the cheek-guard slider.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <string>

#include <plat/device.h>
#include <plat/text.h>

#include "CallDisplay.h"
#include "ZoneTable.h"
#include "temp_device.h"
#include "geometry.h"

namespace {
// Copies the characters into a string object, so EXPECT_EQ compares contents; two bare WCHAR
// pointers would be compared by address.
std::u16string Text(const WCHAR* t) { return std::u16string(t); }

TEST(FormatNanpNumber, FormsAndCounts)
{
    // The number is rewritten in place, so each case gives the buffer's text afterwards as well as
    // the result. A refused number must come back exactly as it went in.
    struct Case {
        const char16_t* in;
        int result;
        const char16_t* text;
        const char16_t* area;
    } cases[] = {
        {u"2015550123", 1, u"+1 (201) 555-0123", u"201"},
        {u"12015550123", 1, u"+1 (201) 555-0123", u"201"},
        {u"+1 (201) 555-0123", 1, u"+1 (201) 555-0123", u"201"},
        {u"22015550123", 0, u"22015550123", u""},  // 11 digits not starting with 1
        {u"201555012", 0, u"201555012", u""},
        {u"", 0, u"", u""},
    };
    for (const Case& c : cases) {
        WCHAR text[CALLER_NUMBER_CHARS];
        wcscpy(text, c.in);
        // Starts filled so that the refused cases prove something: they expect an empty area,
        // which holds only if FormatNanpNumber clears it even when it returns 0.
        WCHAR area[4] = u"xx";
        EXPECT_EQ(FormatNanpNumber(text, CALLER_NUMBER_CHARS, area), c.result);
        EXPECT_EQ(Text(text), c.text);
        EXPECT_EQ(Text(area), c.area);
    }
}

TEST(FormatNanpNumber, RefusesABufferTooSmallForTheForm)
{
    // "+1 (201) 555-0123" takes 17 characters and a terminator, 18 in all. Twelve hold the plain
    // digits but not the form, so the text must stay untouched.
    WCHAR text[12] = u"2015550123";
    WCHAR area[4];
    EXPECT_EQ(FormatNanpNumber(text, 12, area), 0);
    EXPECT_EQ(Text(text), u"2015550123");
}

class PlaceLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Device clock at 12:34 UTC on 15 January 2026, zone UTC: local times are fixed (winter
        // in the north, summer in the south).
        time_t now = time(nullptr);
        // Zeroing leaves tm_mon at 0, which is January; the year field counts from 1900.
        struct tm day = {};
        day.tm_year = 2026 - 1900;
        day.tm_mday = 15;
        day.tm_hour = 12;
        day.tm_min = 34;
        // Five seconds past the minute leaves 55 seconds before the device clock reaches 12:35, so
        // the expected texts do not depend on how fast a test runs.
        day.tm_sec = 5;
        // timegm reads the fields as UTC, so the time zone of the host running the tests has no
        // influence.
        time_t target = timegm(&day);
        ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC"));
        // The device clock is set as a distance in seconds from the host's clock, and so keeps
        // running during the test.
        ASSERT_TRUE(plat::SetDeviceSetting("clock_offset", std::to_string((long long)(target - now))));
        table.SetModule(GetModuleHandleW(nullptr));
        ASSERT_EQ(table.Load(), 1);
        // A failed lookup leaves both texts alone, so they need a known content before the first
        // call.
        wcscpy(place, u"Unknown");
        wcscpy(localTime, u"Unknown");
    }

    // Only the number is replaced on each call. The place and the local time still hold the
    // previous call's result, so a test that expects "Unknown" after a successful lookup has to
    // put it back first. The text must fit CALLER_NUMBER_CHARS with its terminator.
    int Lookup(const char16_t* in)
    {
        wcscpy(number, in);
        return LookupCallerPlace(&table, number, CALLER_NUMBER_CHARS, place, CALLER_PLACE_CHARS, localTime,
                                 CALLER_TIME_CHARS);
    }

    // Declared before the table, so the device exists when the table is constructed and is still
    // there when it is destroyed.
    plat::testing::TempDevice device;
    CZoneTable table;
    WCHAR number[CALLER_NUMBER_CHARS];
    WCHAR place[CALLER_PLACE_CHARS];
    WCHAR localTime[CALLER_TIME_CHARS];
};

TEST_F(PlaceLookup, KnownAreaCodeIsWrittenInTheNorthAmericanForm)
{
    ASSERT_EQ(Lookup(u"12015550123"), 1);
    EXPECT_EQ(Text(number), u"+1 (201) 555-0123");
    EXPECT_EQ(Text(place), u"New Jersey");
    // New Jersey is five hours behind UTC in January: 12:34 becomes 07:34.
    EXPECT_EQ(Text(localTime), u"Local Time: 07:34");
    EXPECT_EQ(table.Selected()->areaCode, 201);
}

TEST_F(PlaceLookup, CountryWithoutRegionShowsTheCountry)
{
    ASSERT_EQ(Lookup(u"+64 21 555 0199"), 1);
    EXPECT_EQ(Text(number), u"+64 21 555 0199");  // not a North American length: left as given
    EXPECT_EQ(Text(place), u"New Zealand");
    // 12:34 plus 13 hours is 25:34, shown as 01:34; the text does not tell that it is already the
    // next day there.
    EXPECT_EQ(Text(localTime), u"Local Time: 01:34");  // New Zealand's summer time, 13 hours ahead
}

TEST_F(PlaceLookup, TenDigitsWithAnUnknownAreaCodeKeepTheirText)
{
    // FormatNanpNumber receives no zone table and cannot tell that 999 is unknown. The lookup must
    // therefore keep the caller's text unless the area code is found.
    Lookup(u"(999) 555-0123");
    EXPECT_EQ(Text(number), u"(999) 555-0123");
}

TEST_F(PlaceLookup, ShortAndPrivateNumbersKeepUnknownAndDropTheLastPlace)
{
    // A successful lookup first, so that a row is selected. Without it the null checks below would
    // hold even if a failed lookup cleared nothing.
    ASSERT_EQ(Lookup(u"2015550123"), 1);
    wcscpy(place, u"Unknown");
    wcscpy(localTime, u"Unknown");
    for (const char16_t* in : {u"555012", u"Unknown", u""}) {
        EXPECT_EQ(Lookup(in), 0);
        EXPECT_EQ(Text(place), u"Unknown");
        EXPECT_EQ(Text(localTime), u"Unknown");
        EXPECT_EQ(table.Selected(), nullptr) << "the previous caller's place stays selected";
    }
}

// Real numbers as they reach phones at home in North America and in Europe.
TEST_F(PlaceLookup, HomeDecidesLocalAndInternationalNumbers)
{
    // Every place in the table differs from the one before it, so a text left over from the
    // previous case cannot pass. The two numbers dialled with 00 to Singapore and Iceland have ten
    // digits once the 00 is gone: 6561234567 would read as area code 656 if the length were judged
    // before the prefix. The German 0301234567 also has ten digits, and there the home number
    // decides.
    struct Case {
        const char16_t* home;
        const char16_t* number;
        const char16_t* place;
        const char16_t* time;  // 12:34 UTC on 15 January
    } cases[] = {
        // A local call of seven digits is from the home area, not from abroad (55 Brazil).
        {u"+1 617 555 0100", u"555-0123", u"Massachusetts", u"Local Time: 07:34"},
        {u"+1 416 555 0100", u"555 0199", u"Ontario", u"Local Time: 07:34"},
        {u"+1 617 555 0100", u"011 44 20 7946 0123", u"United Kingdom", u"Local Time: 12:34"},
        // Dialled with 00 from Europe: the country dialled, whatever the number's length.
        {u"+44 20 7946 0000", u"00 65 6123 4567", u"Singapore", u"Local Time: 20:34"},
        {u"+44 20 7946 0000", u"00 354 551 2345", u"Iceland", u"Local Time: 12:34"},
        {u"+49 30 1234567", u"0091 22 2345 6789", u"India", u"Local Time: 18:04"},
        {u"+49 30 1234567", u"030 1234567", u"Germany", u"Local Time: 13:34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.home) + " " + plat::WideToUtf8(c.number));
        // Has to come before the lookup, and replaces the home number of the previous case in the
        // same table.
        ASSERT_EQ(table.SetHomeNumber(c.home), 1);
        ASSERT_EQ(Lookup(c.number), 1);
        EXPECT_EQ(Text(place), c.place);
        EXPECT_EQ(Text(localTime), c.time);
    }
}

TEST_F(PlaceLookup, NumberLongerThanTheWorkBufferIsCut)
{
    // 63 characters of caller id: only the first 31 are looked at, nothing overflows.
    std::u16string longNumber(63, u'4');
    longNumber[0] = u'6';
    longNumber[1] = u'4';
    // The cut applies to the lookup's working copy only: 64 at the front still selects New
    // Zealand, and the caller's own text keeps all 63 characters.
    ASSERT_EQ(Lookup(longNumber.c_str()), 1);
    EXPECT_EQ(Text(place), u"New Zealand");
    EXPECT_EQ(Text(number), longNumber);
}

TEST(FormatDuration, MinutesThenHours)
{
    // The hours field appears at exactly 3600 seconds and grows when needed: 3725 is 3600 + 2 * 60
    // + 5, and 360000 is 100 hours, which takes three digits.
    struct Case {
        DWORD seconds;
        const char16_t* text;
    } cases[] = {{0, u"00:00"},       {59, u"00:59"},      {3599, u"59:59"},
                 {3600, u"01:00:00"}, {3725, u"01:02:05"}, {360000, u"100:00:00"}};
    for (const Case& c : cases) {
        WCHAR text[16];
        FormatDuration(c.seconds, text, 16);
        EXPECT_EQ(Text(text), c.text) << c.seconds;
    }
}

TEST(StatusLevels, StayWithinTheTenFrames)
{
    EXPECT_EQ(BatteryLevelFromPercent(0), 0);
    EXPECT_EQ(BatteryLevelFromPercent(57), 5);
    // A tenth of 100 would be frame 10, one past the last, so full charge shares frame 9 with 90
    // percent.
    EXPECT_EQ(BatteryLevelFromPercent(100), 9);
    EXPECT_EQ(BatteryLevelFromPercent(255), 9);  // unknown
    EXPECT_EQ(BatteryLevelFromPercent(-20), 0);
    EXPECT_EQ(SignalLevelFromRaw(0), 0);
    EXPECT_EQ(SignalLevelFromRaw(45), 4);
    // The raw value has to be treated as unsigned. Taken as a signed int it would be -1 and end at
    // level 0 instead of 9.
    EXPECT_EQ(SignalLevelFromRaw(0xFFFFFFFF), 9);
    EXPECT_EQ(ClampLevel(50), 9);
    EXPECT_EQ(ClampLevel(75), 9);
}

TEST(InCallLayout, QvgaPortrait)
{
    InCallLayout l;
    // The right column runs from 112 to 232, 120 wide. The globe is 96 wide and centred in it, 12
    // in from each side: 124 to 220. The keys end 8 above the bottom edge, 320 - 8 = 312, and are
    // 32 high. The track covers both keys and the gap between them.
    ComputeInCallLayout(240, 320, 16, 32, 13, TRUE, &l);
    EXPECT_EQ((RECT{0, 0, 240, 13}), l.statusBar);
    EXPECT_EQ((RECT{8, 17, 104, 161}), l.picture);
    EXPECT_EQ((RECT{112, 21, 232, 37}), l.stateLine);
    EXPECT_EQ((RECT{112, 37, 232, 53}), l.durationLine);
    EXPECT_EQ((RECT{112, 61, 232, 109}), l.namePanel);
    EXPECT_EQ((RECT{112, 61, 232, 85}), l.name);
    EXPECT_EQ((RECT{112, 85, 232, 109}), l.number);
    EXPECT_EQ((RECT{124, 117, 220, 213}), l.globe);
    EXPECT_EQ((RECT{112, 221, 232, 253}), l.locationPanel);
    EXPECT_EQ((RECT{8, 280, 112, 312}), l.answerKey);
    EXPECT_EQ((RECT{128, 280, 232, 312}), l.ignoreKey);
    EXPECT_EQ((RECT{8, 280, 232, 312}), l.track);
}

TEST(InCallLayout, LandscapeTrackStaysBelowTheLocationPanel)
{
    InCallLayout l;
    ComputeInCallLayout(320, 240, 16, 32, 13, FALSE, &l);
    EXPECT_EQ(l.globe.right, 312);
    EXPECT_EQ(l.globe.left, 312 - 96);
    EXPECT_EQ(l.locationPanel.left, 8);
    EXPECT_EQ(l.locationPanel.top, 169);
    EXPECT_EQ(l.locationPanel.right, l.globe.left - 8);
    EXPECT_EQ(l.answerKey.top, 200);
    // Only the top moves; the bottom stays at 232, so the track gets thinner. The answer key keeps
    // its top at 200. With a panel 32 high, as in portrait, the panel ends at 201 and the track
    // starts at 205.
    EXPECT_EQ(l.track.top, l.locationPanel.bottom + 4);  // pushed down from 200
    EXPECT_EQ(l.track.bottom, 232);
}

TEST(CheekGuardSlider, KnobRangeUnlockPointAndSlideBack)
{
    RECT track = {10, 100, 210, 120};  // 200 wide, 20 high
    // The knob is 40 wide on this track, which leaves 200 - 40 = 160 of travel.
    EXPECT_EQ(KnobMaxOffset(track), 160);
    RECT knob = KnobRect(track, 30);
    EXPECT_EQ(knob.left, 40);
    EXPECT_EQ(knob.right, 80);
    EXPECT_EQ(knob.top, 100);
    EXPECT_EQ(knob.bottom, 120);
    // s = 16: the right edge must pass 210 - 4 = 206; at offset 156 it is exactly there.
    EXPECT_FALSE(KnobUnlocks(track, 156, 16));
    // The right edge is at 10 + 157 + 40 = 207, past 206. The travel goes on to 160, so the slider
    // unlocks 3 pixels before its end.
    EXPECT_TRUE(KnobUnlocks(track, 157, 16));
    EXPECT_FLOAT_EQ(SlideBackDuration(160, track), 740.0f);
    // Even without any distance to cover the duration stays at 100, never zero; the full travel of
    // 160 adds 640 to it.
    EXPECT_FLOAT_EQ(SlideBackDuration(0, track), 100.0f);
    RECT narrow = {0, 0, 30, 20};
    // A knob 40 wide does not fit into 30. The difference of -10 must be held at 0, or the knob
    // would be placed left of the track.
    EXPECT_EQ(KnobMaxOffset(narrow), 0);
}

}  // namespace
