// The lookup screen's state without a window: keyed input, lookups in both lists, the globe's
// turn, code-list commands, and the layout and text formats it draws with.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <windows.h>

#include "DlgCodeLookup.h"
#include "QorBitmap.h"
#include "QorColorScheme.h"
#include "QorRegistry.h"
#include "resource.h"
#include "plat/device.h"
#include "temp_device.h"
#include "geometry.h"

namespace {

// Two NANP areas (one without a region, listed among the countries as 1000 + code) and three
// countries; globe frames and markers as the table writes them.
const char kTable[] =
    "1,201,011,1,United States,New Jersey,-5,26,53,17,Trenton,US dollar ($)(USD),English,8682661,2008\r\n"
    "1,242,011,1,Bahamas,,-5,27,50,30,Nassau,Bahamian dollar,English,303000,2008\r\n"
    "64,,00,0,New Zealand,,12,18,45,81,Wellington,New Zealand dollar (NZD),English/Maori,4280000,2008\r\n"
    "44,,00,0,United Kingdom,,0,0,40,20,London,Pound (GBP),English,61000000,2008\r\n"
    "7,,8-10,,Russia,,3,4,0,-1,Moscow,Rouble,Russian,142000000,2008\r\n";

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, screen_.Table().LoadFromBuffer(kTable, DWORD(sizeof kTable - 1)));
        RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        ASSERT_EQ(1, screen_.Layout(screen));
    }

    // A pen release on the "Search By:" row flips the kind.
    void TapRow()
    {
        const RECT& r = screen_.Rects().row;
        CQorWindow::Position p = {UINT32((r.left + r.right) / 2), UINT32((r.top + r.bottom) / 2)};
        screen_.OnLButtonUp(nullptr, &p);
    }

    void Key(const char* digits)
    {
        for (const char* p = digits; *p; ++p) screen_.AddDigit(*p - '0');
    }
    std::u16string Input() const { return screen_.Input(); }

    // Runs the globe's timer until the result shows; the steps it took, or -1.
    int TurnGlobe()
    {
        for (int step = 1; step <= 64; ++step) {
            screen_.OnTimer(nullptr, LOOKUP_TIMER_GLOBE, 0);
            if (screen_.View() == LOOKUP_VIEW_RESULT) return step;
        }
        return -1;
    }

    plat::testing::TempDevice device_;
    CDlgCodeLookup screen_;
};

TEST_F(LookupTest, DigitsStopAtThreeUnlessTheCodeBeginsWithOne)
{
    const struct {
        const char* keys;
        const char16_t* input;
    } cases[] = {
        {"1242", u"1242"},
        {"4420", u"442"},
        {"12345", u"1234"},
        {"7", u"7"},
    };
    for (const auto& c : cases) {
        screen_.ClearInput();
        Key(c.keys);
        EXPECT_EQ(Input(), c.input) << c.keys;
    }
    EXPECT_EQ(0, screen_.AddDigit(10));
    EXPECT_EQ(0, screen_.AddDigit(-1));
}

TEST_F(LookupTest, ACodeFoundOnlyInTheOtherListSwitchesTheKind)
{
    ASSERT_EQ(ZONE_KIND_COUNTRY, screen_.Kind());
    Key("201");
    EXPECT_EQ(1, screen_.Locate());
    EXPECT_EQ(ZONE_KIND_AREA, screen_.Kind());
    ASSERT_NE(screen_.Table().Selected(), nullptr);
    EXPECT_EQ(std::u16string(screen_.Table().Selected()->region), u"New Jersey");
    EXPECT_EQ(26, TurnGlobe());
    EXPECT_EQ(26, screen_.GlobeFrame());

    // Back to the search; a country code now switches back to country codes.
    screen_.OnRightSoftKey();
    EXPECT_EQ(LOOKUP_VIEW_SEARCH, screen_.View());
    EXPECT_EQ(Input(), u"");
    Key("64");
    screen_.Locate();
    EXPECT_EQ(ZONE_KIND_COUNTRY, screen_.Kind());
    EXPECT_EQ(18 + 31 - 26, TurnGlobe());  // 27 ... 30, 0 ... 18
}

TEST_F(LookupTest, TheFrameAlreadyShownTurnsAFullRound)
{
    Key("44");  // globe frame 0, the frame shown at start
    screen_.Locate();
    EXPECT_EQ(1, screen_.GlobeFrame());
    EXPECT_EQ(30, TurnGlobe());
    EXPECT_EQ(0, screen_.GlobeFrame());
}

TEST_F(LookupTest, AnUnknownCodeShowsUnknownUntilItsTimerClearsIt)
{
    Key("999");
    EXPECT_EQ(1, screen_.Locate());
    EXPECT_EQ(Input(), u"unknown");
    EXPECT_EQ(nullptr, screen_.Table().Selected());
    EXPECT_EQ(ZONE_KIND_COUNTRY, screen_.Kind());
    EXPECT_EQ(0, screen_.AddDigit(1));  // nothing is appended to the word
    screen_.OnTimer(nullptr, LOOKUP_TIMER_UNKNOWN, 0);
    EXPECT_EQ(Input(), u"");
    EXPECT_EQ(0, screen_.Locate());  // an empty input locates nothing
}

TEST_F(LookupTest, InputIsRefusedOutsideTheSearchView)
{
    Key("64");
    screen_.Locate();
    ASSERT_GT(TurnGlobe(), 0);
    EXPECT_EQ(0, screen_.AddDigit(3));
    EXPECT_EQ(0, screen_.ClearInput());
    EXPECT_EQ(0, screen_.Locate());
    EXPECT_EQ(Input(), u"64");
    screen_.OnCommand(nullptr, IDM_LOOKUP_ABOUT, 0);
    EXPECT_EQ(LOOKUP_VIEW_ABOUT, screen_.View());
    screen_.OnRightSoftKey();
    EXPECT_EQ(LOOKUP_VIEW_SEARCH, screen_.View());
}

TEST_F(LookupTest, CodeListCommandsWriteTheEntrysCodeAndLocateIt)
{
    // The area list is sorted by region: "" (Bahamas' line) before "New Jersey".
    TapRow();
    ASSERT_EQ(ZONE_KIND_AREA, screen_.Kind());
    int jersey = -1;
    for (int i = 0; i < screen_.Table().AreaCount(); ++i)
        if (screen_.Table().AreaAt(i)->areaCode == 201) jersey = i;
    ASSERT_GE(jersey, 0);
    EXPECT_EQ(1, screen_.OnCommand(nullptr, IDM_LOOKUP_ENTRY + jersey, 0));
    EXPECT_EQ(Input(), u"201");
    EXPECT_EQ(26, TurnGlobe());

    // A country-list entry of a NANP place is found again under 1000 + its area code.
    screen_.OnRightSoftKey();
    TapRow();
    ASSERT_EQ(ZONE_KIND_COUNTRY, screen_.Kind());
    int bahamas = -1;
    for (int i = 0; i < screen_.Table().CountryCount(); ++i)
        if (screen_.Table().CountryAt(i)->countryCode == 1242) bahamas = i;
    ASSERT_GE(bahamas, 0);
    screen_.OnCommand(nullptr, IDM_LOOKUP_ENTRY + bahamas, 0);
    EXPECT_EQ(Input(), u"1242");
    EXPECT_EQ(1, TurnGlobe());  // frame 26 to 27

    // An index past the list does nothing; ids outside the range are not handled.
    screen_.OnRightSoftKey();
    EXPECT_EQ(1, screen_.OnCommand(nullptr, IDM_LOOKUP_ENTRY + 400, 0));
    EXPECT_EQ(Input(), u"");
    EXPECT_EQ(0, screen_.OnCommand(nullptr, IDM_LOOKUP_ENTRY_LAST + 1, 0));
}

TEST_F(LookupTest, PenPressesAndReleasesOfTheKeys)
{
    auto pen = [&](const RECT& r, bool down) {
        CQorWindow::Position p = {UINT32((r.left + r.right) / 2), UINT32((r.top + r.bottom) / 2)};
        return down ? screen_.OnLButtonDown(nullptr, &p) : screen_.OnLButtonUp(nullptr, &p);
    };
    const CodeLookupLayout& l = screen_.Rects();
    for (int d : {6, 4}) {
        EXPECT_EQ(1, pen(l.keys[d], true));
        EXPECT_EQ(1, pen(l.keys[d], false));
    }
    EXPECT_EQ(Input(), u"64");
    // A press on one key released over another enters nothing.
    pen(l.keys[1], true);
    pen(l.keys[2], false);
    EXPECT_EQ(Input(), u"64");
    // A release without a press on the key enters nothing either.
    pen(l.keys[3], false);
    EXPECT_EQ(Input(), u"64");
    pen(l.clear, true);
    pen(l.clear, false);
    EXPECT_EQ(Input(), u"");
    pen(l.keys[6], true);
    pen(l.keys[6], false);
    pen(l.keys[4], true);
    pen(l.keys[4], false);
    pen(l.locate, true);
    pen(l.locate, false);
    EXPECT_EQ(18, TurnGlobe());
    EXPECT_EQ(QorUnhandledDefault(), pen(l.keys[1], true));  // result view: no keypad
}

TEST_F(LookupTest, CharactersOfTheKeyboard)
{
    screen_.OnChar(nullptr, u'6', 0);
    screen_.OnChar(nullptr, u'4', 0);
    EXPECT_EQ(Input(), u"64");
    screen_.OnChar(nullptr, 8, 0);
    EXPECT_EQ(Input(), u"6");
    screen_.OnChar(nullptr, u'S', 0);
    EXPECT_EQ(LOOKUP_VIEW_RESULT, screen_.View());
    screen_.OnChar(nullptr, u's', 0);
    EXPECT_EQ(LOOKUP_VIEW_SEARCH, screen_.View());
    EXPECT_EQ(QorUnhandledDefault(), screen_.OnChar(nullptr, u'x', 0));
}

// A screen whose table did not load (no CSV resource) answers every code with "unknown".
TEST(LookupWithoutTable, EveryCodeIsUnknown)
{
    plat::testing::TempDevice device;
    CDlgCodeLookup screen;
    screen.LoadImages(nullptr, nullptr);  // no module: nothing loads, nothing breaks
    EXPECT_EQ(0, screen.Table().CountryCount());
    screen.AddDigit(6);
    screen.AddDigit(4);
    EXPECT_EQ(1, screen.Locate());
    EXPECT_EQ(std::u16string(screen.Input()), u"unknown");
    EXPECT_EQ(1, screen.OnCommand(nullptr, IDM_LOOKUP_ENTRY, 0));  // no entry 0: nothing happens
    EXPECT_EQ(std::u16string(screen.Input()), u"unknown");
}

// The colour scheme comes from the Contacts setting; "C" steps through the six schemes.
TEST(LookupScheme, StoredSchemeAndTheCKey)
{
    plat::testing::TempDevice device;
    ASSERT_EQ(S_OK, QorRegSetDword(u"SOFTWARE\\Quillmark\\Dorvane\\Contacts", u"ColorScheme", 4));
    const int saved = QorColorScheme;
    {
        CDlgCodeLookup screen;
        EXPECT_EQ(4, QorColorScheme);
        screen.OnChar(nullptr, u'c', 0);
        EXPECT_EQ(5, QorColorScheme);
        screen.OnChar(nullptr, u'C', 0);
        EXPECT_EQ(0, QorColorScheme);
        DWORD stored = 0;
        ASSERT_EQ(S_OK, QorRegGetDword(u"SOFTWARE\\Quillmark\\Dorvane\\Contacts", u"ColorScheme", &stored));
        EXPECT_EQ(4u, stored);  // not saved
    }
    QorColorScheme = saved;
}

TEST(LookupLayout, QvgaRectangles)
{
    CodeLookupLayout l;
    ComputeCodeLookupLayout(RECT{0, 0, 240, 320}, 32, 16, 0, &l);
    EXPECT_EQ((RECT{8, 8, 232, 32}), l.selector);
    EXPECT_EQ((RECT{132, 8, 232, 108}), l.globe);
    EXPECT_EQ((RECT{8, 40, 232, 125}), l.search);
    EXPECT_EQ((RECT{24, 52, 116, 79}), l.input);
    EXPECT_EQ((RECT{12, 87, 76, 121}), l.clear);
    EXPECT_EQ((RECT{80, 87, 144, 121}), l.locate);
    EXPECT_EQ((RECT{8, 129, 232, 153}), l.row);
    EXPECT_FALSE(l.oneRow);
    EXPECT_EQ((RECT{0, 178, 48, 218}), l.keys[0]);
    EXPECT_EQ((RECT{192, 178, 240, 218}), l.keys[4]);
    EXPECT_EQ((RECT{0, 222, 48, 262}), l.keys[5]);
    EXPECT_EQ((RECT{192, 222, 240, 262}), l.keys[9]);
    EXPECT_EQ((RECT{0, 296, 120, 320}), l.softLeft);
    EXPECT_EQ((RECT{120, 296, 240, 320}), l.softRight);

    // A short screen (landscape) gets one row of ten keys below the row.
    ComputeCodeLookupLayout(RECT{0, 0, 320, 240}, 32, 16, 0, &l);
    EXPECT_TRUE(l.oneRow);
    EXPECT_EQ((RECT{0, 157, 32, 197}), l.keys[0]);
    EXPECT_EQ((RECT{288, 157, 320, 197}), l.keys[9]);
}

TEST(LookupFormat, TwelveHourTimes)
{
    const struct {
        int hour, minute;
        const char16_t* text;
    } cases[] = {
        {0, 5, u"Local Time: 12:05am"},  {11, 59, u"Local Time: 11:59am"}, {12, 5, u"Local Time: 12:05pm"},
        {17, 30, u"Local Time: 5:30pm"}, {23, 0, u"Local Time: 11:00pm"},
    };
    for (const auto& c : cases) {
        SYSTEMTIME t = {};
        t.wHour = WORD(c.hour);
        t.wMinute = WORD(c.minute);
        WCHAR out[40];
        FormatLookupTime(t, out, 40);
        EXPECT_EQ(std::u16string(out), c.text) << c.hour;
    }
}

TEST(LookupFormat, PopulationGroups)
{
    const struct {
        int value;
        const char16_t* text;
    } cases[] = {
        {1234567, u"1,234,567"}, {123, u"123"}, {1000, u"1,000"}, {0, u"0"}, {2147483647, u"2,147,483,647"},
    };
    for (const auto& c : cases) {
        WCHAR out[32];
        FormatPopulation(c.value, out, 32);
        EXPECT_EQ(std::u16string(out), c.text) << c.value;
    }
    WCHAR small[4];
    FormatPopulation(1234567, small, 4);  // cut, never past the buffer
    EXPECT_EQ(std::u16string(small), u"1,2");
}

TEST(LookupScale, NearestPixelsDoubleTheStripAndKeepAlpha)
{
    plat::testing::TempDevice device;
    CQorBitmap src, dst;
    ASSERT_EQ(S_OK, src.CreateSized(nullptr, 3, 2, FALSE, TRUE, FALSE, 24));
    ASSERT_EQ(S_OK, src.CreateAlpha(FALSE));
    const COLORREF colours[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                    {RGB(10, 20, 30), RGB(255, 0, 255), RGB(200, 200, 200)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.SetPixel(x, y, colours[y][x]);
    src.SetAlpha(2, 1, 0);
    ASSERT_EQ(S_OK, ZfScaleNearest(&src, &dst, 6, 4, FALSE, 0));
    ASSERT_EQ(6, dst.Width());
    ASSERT_EQ(4, dst.Height());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(colours[y / 2][x / 2], dst.GetPixel(x, y)) << x << "," << y;
            EXPECT_EQ(x / 2 == 2 && y / 2 == 1 ? 0 : 255, dst.GetAlpha(x, y)) << x << "," << y;
        }
    // With the key flag, key pixels become black.
    ASSERT_EQ(S_OK, ZfScaleNearest(&src, &dst, 3, 2, TRUE, RGB(255, 0, 255)));
    EXPECT_EQ(RGB(0, 0, 0), dst.GetPixel(1, 1));
    EXPECT_EQ(RGB(0, 255, 0), dst.GetPixel(1, 0));

    CQorBitmap empty;
    EXPECT_EQ(E_INVALIDARG, ZfScaleNearest(&empty, &dst, 6, 4, FALSE, 0));
}

}  // namespace

namespace {

// The place's time is UTC plus its offset, whatever the device's own daylight saving.
TEST(LookupTime, ThePlacesTimeIgnoresTheDevicesDaylightSaving)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "America/New_York"));
    // 1 July of next year, 12:34 UTC: New York keeps summer time.
    time_t now = time(nullptr);
    struct tm t = {};
    gmtime_r(&now, &t);
    t.tm_year += 1;
    t.tm_mon = 6;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_min = 34;
    t.tm_sec = 0;
    const time_t target = timegm(&t);
    ASSERT_TRUE(plat::SetDeviceSetting("clock_offset", std::to_string((long long)(target - now))));
    TIME_ZONE_INFORMATION tzi;
    ASSERT_EQ(DWORD(TIME_ZONE_ID_DAYLIGHT), GetTimeZoneInformation(&tzi));

    // Places of the table without a zone rule: UTC plus the standard offset.
    CZoneTable table;
    const std::string csv =
        "64,,00,0,New Zealand,,12,18,45,81,Wellington,,,0,0\r\n"
        "51,,00,0,Peru,,-5,26,53,58,Lima,,,0,0\r\n"
        "44,,00,0,United Kingdom,,0,2,48,9,London,,,0,0\r\n"
        "689,,00,,French Polynesia,,-10,20,40,60,Papeete,,,0,0\r\n"
        "800,,,,International Freephone,,,,,,,,,0,0\r\n";
    ASSERT_EQ(table.LoadFromBuffer(csv.data(), DWORD(csv.size())), 1);
    const struct {
        int code;
        int hour;
    } cases[] = {{64, 0}, {51, 7}, {44, 12}, {689, 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(table.Select(c.code, ZONE_KIND_COUNTRY), 1);
        SYSTEMTIME st;
        table.LocalTime(&st);
        EXPECT_EQ(c.hour, st.wHour) << c.code;
        EXPECT_EQ(34, st.wMinute);
    }
    // An unknown offset shows the device's own time (New York, 8:34 in summer).
    ASSERT_EQ(table.Select(800, ZONE_KIND_COUNTRY), 1);
    SYSTEMTIME st;
    table.LocalTime(&st);
    EXPECT_EQ(8, st.wHour);
    table.Select(0, ZONE_KIND_COUNTRY);
    table.LocalTime(&st);
    EXPECT_EQ(8, st.wHour);
}

}  // namespace
