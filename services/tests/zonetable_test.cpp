// The area-code and country-code table: loading the shipped table, lookups of real numbers,
// odd numbers, damaged CSV text, the local time at a place and a load from two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ZoneTable.h"
#include "plat/device.h"
#include "plat/text.h"
#include "temp_device.h"

namespace {

std::string Utf8(LPCWSTR text) { return text ? plat::WideToUtf8(text) : std::string("(null)"); }

std::u16string Wide(const std::string& utf8) { return plat::Utf8ToWide(utf8); }

int LoadText(CZoneTable& table, const std::string& csv) { return table.LoadFromBuffer(csv.data(), (DWORD)csv.size()); }

// The table as the programs load it: from the resource compiled into the program.
class ShippedTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(table.Load(), 1); }
    CZoneTable table;
};

TEST_F(ShippedTable, ListsHoldEveryLineAndAreSorted)
{
    // 441 area-code lines; 215 other lines plus the 27 NANP places without a region, which
    // also stand in the country list.
    EXPECT_EQ(table.AreaCount(), 441);
    EXPECT_EQ(table.CountryCount(), 215 + 27);
    for (int i = 1; i < table.AreaCount(); ++i)
        ASSERT_LE(Utf8(table.AreaAt(i - 1)->region), Utf8(table.AreaAt(i)->region)) << i;
    for (int i = 1; i < table.CountryCount(); ++i)
        ASSERT_LE(std::u16string(table.CountryAt(i - 1)->country), std::u16string(table.CountryAt(i)->country)) << i;
    EXPECT_EQ(table.AreaAt(-1), nullptr);
    EXPECT_EQ(table.AreaAt(table.AreaCount()), nullptr);
    EXPECT_EQ(table.CountryAt(table.CountryCount()), nullptr);
    // Every place with a marker has a frame of the globe and a marker inside it.
    for (int i = 0; i < table.CountryCount(); ++i) {
        const ZoneEntry* e = table.CountryAt(i);
        EXPECT_TRUE(e->globeFrame >= 0 && e->globeFrame <= 30) << Utf8(e->country);
        if (e->markerX != -1) {
            EXPECT_TRUE(e->markerX >= 1 && e->markerX <= 99 && e->markerY >= 1 && e->markerY <= 99);
        }
    }
    // Loading again changes nothing.
    EXPECT_EQ(table.Load(), 1);
    EXPECT_EQ(table.AreaCount(), 441);
}

TEST_F(ShippedTable, QuotedLinesAreReadByTheColumnTable)
{
    ASSERT_EQ(table.Select(201, ZONE_KIND_AREA), 1);
    const ZoneEntry* nj = table.Selected();
    EXPECT_EQ(Utf8(nj->region), "New Jersey");
    EXPECT_EQ(Utf8(nj->country), "United States");
    EXPECT_EQ(Utf8(nj->capital), "Trenton");
    EXPECT_EQ(Utf8(nj->currency), "US dollar ($)(USD)");
    EXPECT_EQ(nj->utcOffset, -5);
    EXPECT_EQ(nj->globeFrame, 26);
    EXPECT_EQ(nj->markerX, 53);
    EXPECT_EQ(nj->markerY, 17);
    EXPECT_EQ(nj->population, 8682661);
    EXPECT_EQ(nj->populationYear, 2008);

    // North America: empty offset is unknown (-1), empty capital is null.
    ASSERT_EQ(table.Select(1, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(Utf8(table.Selected()->country), "North America");
    EXPECT_EQ(table.Selected()->utcOffset, -1);
    EXPECT_EQ(table.Selected()->capital, nullptr);
    EXPECT_EQ(table.Selected()->region, nullptr);

    // Only whole lines are trimmed: the languages keep their trailing blank.
    ASSERT_EQ(table.Select(7, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(Utf8(table.Selected()->languages), "Russian ");
    EXPECT_EQ(Utf8(table.Selected()->exitPrefix), "8-10*");
}

TEST_F(ShippedTable, SelectByCodeAndKind)
{
    EXPECT_EQ(table.Select(1201, ZONE_KIND_AREA), 1);
    EXPECT_EQ(Utf8(table.Selected()->region), "New Jersey");
    // The Bahamas' line has no region: its area entry is named by the country, and its
    // country entry carries 1000 + the area code.
    ASSERT_EQ(table.Select(242, ZONE_KIND_AREA), 1);
    EXPECT_EQ(Utf8(table.Selected()->region), "Bahamas");
    ASSERT_EQ(table.Select(1242, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(Utf8(table.Selected()->country), "Bahamas");
    EXPECT_EQ(table.Selected()->areaCode, 0);
    EXPECT_EQ(table.Selected()->region, nullptr);
    EXPECT_EQ(Utf8(table.Selected()->capital), "Nassau");
    EXPECT_EQ(table.Select(44, ZONE_KIND_AREA), 0);
    EXPECT_EQ(table.Selected(), nullptr);
    // Any kind but 1 names the area list, for the search and for Selected alike.
    ASSERT_EQ(table.Select(201, 2), 1);
    EXPECT_EQ(Utf8(table.Selected()->region), "New Jersey");
    EXPECT_EQ(table.Select(999, ZONE_KIND_COUNTRY), 0);
    EXPECT_EQ(table.Selected(), nullptr);
}

struct NumberCase {
    const char* home;    // the phone's own number, as the phone gives it
    const char* number;  // the caller as dialled (its digits are matched)
    int code, kind;
    const char* country;
    const char* region;  // null: none
    const char* capital;
    const char* currency;  // part of the currency text
    int offset;
};

const NumberCase kNumbers[] = {
    // NANP numbers seen from a phone in New Jersey.
    {"+1 201 555-0100", "12125551234", 212, ZONE_KIND_AREA, "United States", "New York", "Albany", "USD", -5},
    {"+1 201 555-0100", "14155550100", 415, ZONE_KIND_AREA, "United States", "California", "Sacramento", "USD", -8},
    {"+1 201 555-0100", "13125550100", 312, ZONE_KIND_AREA, "United States", "Illinois", "Springfield", "USD", -6},
    {"+1 201 555-0100", "13035550100", 303, ZONE_KIND_AREA, "United States", "Colorado", "Denver", "USD", -7},
    {"+1 201 555-0100", "16053315555", 605, ZONE_KIND_AREA, "United States", "South Dakota", "Pierre", "USD", -6},
    {"+1 201 555-0100", "19155550100", 915, ZONE_KIND_AREA, "United States", "Texas", "Austin", "USD", -7},
    {"+1 201 555-0100", "19075550100", 907, ZONE_KIND_AREA, "United States", "Alaska", "Juneau", "USD", -9},
    {"+1 201 555-0100", "18085550100", 808, ZONE_KIND_AREA, "United States", "Hawaii", "Honolulu", "USD", -10},
    {"+1 201 555-0100", "14165550123", 416, ZONE_KIND_AREA, "Canada", "Ontario", nullptr, "CAD", -5},
    {"+1 201 555-0100", "16045550123", 604, ZONE_KIND_AREA, "Canada", "British Columbia", nullptr, "CAD", -8},
    {"+1 201 555-0100", "15145550123", 514, ZONE_KIND_AREA, "Canada", "Quebec", nullptr, "CAD", -5},
    {"+1 201 555-0100", "17805550123", 780, ZONE_KIND_AREA, "Canada", "Alberta", nullptr, "CAD", -7},
    {"+1 201 555-0100", "17095550123", 709, ZONE_KIND_AREA, "Canada", "Newfoundland and Labrador", nullptr, "CAD", -3},
    // Caribbean NANP countries: their four-digit codes are found before the NANP rule.
    {"+1 201 555-0100", "12425551234", 1242, ZONE_KIND_COUNTRY, "Bahamas", nullptr, "Nassau", "BSD", -5},
    {"+1 201 555-0100", "18765550100", 1876, ZONE_KIND_COUNTRY, "Jamaica", nullptr, "Kingston", "JMD", -5},
    {"+1 201 555-0100", "18095550100", 1809, ZONE_KIND_COUNTRY, "Dominican Republic", nullptr, "Santo Domingo", "DOP",
     -4},
    {"+1 201 555-0100", "17875550100", 1787, ZONE_KIND_COUNTRY, "Puerto Rico", nullptr, "San Juan", "USD", -4},
    {"+1 201 555-0100", "12465550100", 1246, ZONE_KIND_COUNTRY, "Barbados", nullptr, "Bridgetown", "BBD", -4},
    {"+1 201 555-0100", "18685550100", 1868, ZONE_KIND_COUNTRY, "Trinidad and Tobago", nullptr, "Port of Spain", "TTD",
     -4},
    // Other countries dialled with the NANP exit prefix 011.
    {"+1 201 555-0100", "011442079460123", 44, ZONE_KIND_COUNTRY, "United Kingdom", nullptr, "London", "GBP", 0},
    {"+1 201 555-0100", "01133142868200", 33, ZONE_KIND_COUNTRY, "France", nullptr, "Paris", "EUR", 1},
    {"+1 201 555-0100", "0114930123456", 49, ZONE_KIND_COUNTRY, "Germany", nullptr, "Berlin", "EUR", 1},
    {"+1 201 555-0100", "01134912345678", 34, ZONE_KIND_COUNTRY, "Spain", nullptr, "Madrid", "EUR", 1},
    {"+1 201 555-0100", "01139061234567", 39, ZONE_KIND_COUNTRY, "Italy", nullptr, "Rome", "EUR", 1},
    {"+1 201 555-0100", "0113531234567", 353, ZONE_KIND_COUNTRY, "Ireland", nullptr, "Dublin", "EUR", 0},
    {"+1 201 555-0100", "01181312345678", 81, ZONE_KIND_COUNTRY, "Japan", nullptr, "Tokyo", "JPY", 9},
    {"+1 201 555-0100", "01182212345678", 82, ZONE_KIND_COUNTRY, "South Korea", nullptr, "Seoul", "KRW", 9},
    {"+1 201 555-0100", "011861012345678", 86, ZONE_KIND_COUNTRY, "China", nullptr, "Beijing", "CNY", 8},
    {"+1 201 555-0100", "0119122123456789", 91, ZONE_KIND_COUNTRY, "India", nullptr, "New Delhi", "INR", 5},
    {"+1 201 555-0100", "0116129876543", 61, ZONE_KIND_COUNTRY, "Australia", nullptr, "Canberra", "AUD", 10},
    {"+1 201 555-0100", "0115511912345678", 55, ZONE_KIND_COUNTRY, "Brazil", nullptr,
     "Bras\xC3\xAD"
     "lia",
     "BRL", -3},
    {"+1 201 555-0100", "0115255123456789", 52, ZONE_KIND_COUNTRY, "Mexico", nullptr, "Mexico City", "MXN", -6},
    {"+1 201 555-0100", "0115411123456789", 54, ZONE_KIND_COUNTRY, "Argentina", nullptr, "Buenos Aires", "ARS", -3},
    {"+1 201 555-0100", "01127211234567", 27, ZONE_KIND_COUNTRY, "South Africa", nullptr, "Pretoria", "ZAR", 2},
    {"+1 201 555-0100", "01120212345678", 20, ZONE_KIND_COUNTRY, "Egypt", nullptr, "Cairo", "EGP", 2},
    {"+1 201 555-0100", "011254201234567", 254, ZONE_KIND_COUNTRY, "Kenya", nullptr, "Nairobi", "KES", 3},
    {"+1 201 555-0100", "011971412345678", 971, ZONE_KIND_COUNTRY, "United Arab Emirates", nullptr, "Abu Dhabi", "AED",
     4},
    // Russia keeps its line as shipped, with the offset of its capital's time.
    {"+1 201 555-0100", "01174951234567", 7, ZONE_KIND_COUNTRY, "Russia", nullptr, "Moscow", "RUB", 3},
    {"+1 201 555-0100", "0116441234567", 64, ZONE_KIND_COUNTRY, "New Zealand", nullptr, "Wellington", "NZD", 12},
    // A phone in the United Kingdom: exit prefix 00; national numbers are at home, also
    // those dialled with the trunk prefix 0.
    {"+44 20 7946 0000", "0033142868200", 33, ZONE_KIND_COUNTRY, "France", nullptr, "Paris", "EUR", 1},
    {"+44 20 7946 0000", "0012125551234", 212, ZONE_KIND_AREA, "United States", "New York", "Albany", "USD", -5},
    {"+44 20 7946 0000", "2079460123", 44, ZONE_KIND_COUNTRY, "United Kingdom", nullptr, "London", "GBP", 0},
    {"+44 20 7946 0000", "02079460123", 44, ZONE_KIND_COUNTRY, "United Kingdom", nullptr, "London", "GBP", 0},
    {"+44 20 7946 0000", "447700900123", 44, ZONE_KIND_COUNTRY, "United Kingdom", nullptr, "London", "GBP", 0},
    // Numbers abroad dialled with the exit prefix, whatever the length of what follows:
    // Singapore (8-digit numbers), Iceland (7), Niue (4), Luxembourg (6).
    {"+44 20 7946 0000", "00 65 6123 4567", 65, ZONE_KIND_COUNTRY, "Singapore", nullptr, "Singapore", "SGD", 8},
    {"+44 20 7946 0000", "00 354 551 2345", 354, ZONE_KIND_COUNTRY, "Iceland", nullptr, "Reykjavik", "ISK", 0},
    {"+44 20 7946 0000", "00 683 4002", 683, ZONE_KIND_COUNTRY, "Niue", nullptr, "Alofi", "NZD", -11},
    {"+44 20 7946 0000", "00 352 123 456", 352, ZONE_KIND_COUNTRY, "Luxembourg", nullptr, "Luxembourg", "EUR", 1},
    // A phone in Germany.
    {"+49 30 1234567", "00390612345678", 39, ZONE_KIND_COUNTRY, "Italy", nullptr, "Rome", "EUR", 1},
    {"+49 30 1234567", "03012345678", 49, ZONE_KIND_COUNTRY, "Germany", nullptr, "Berlin", "EUR", 1},
    {"+49 30 1234567", "0065 6123 4567", 65, ZONE_KIND_COUNTRY, "Singapore", nullptr, "Singapore", "SGD", 8},
    {"+49 30 1234567", "00354 551 2345", 354, ZONE_KIND_COUNTRY, "Iceland", nullptr, "Reykjavik", "ISK", 0},
    // A phone in the United States: a local number of seven digits is in the home area.
    {"+1 (617) 555-0100", "555-0123", 617, ZONE_KIND_AREA, "United States", "Massachusetts", "Boston", "USD", -5},
    {"+1 (416) 555-0100", "555 0123", 416, ZONE_KIND_AREA, "Canada", "Ontario", nullptr, "CAD", -5},
    // The area codes that the table once lacked.
    {"+1 201 555-0100", "12035550123", 203, ZONE_KIND_AREA, "United States", "Connecticut", "Hartford", "USD", -5},
    {"+1 201 555-0100", "13105550123", 310, ZONE_KIND_AREA, "United States", "California", "Sacramento", "USD", -8},
    {"+1 201 555-0100", "17135550123", 713, ZONE_KIND_AREA, "United States", "Texas", "Austin", "USD", -6},
    {"+1 201 555-0100", "17185550123", 718, ZONE_KIND_AREA, "United States", "New York", "Albany", "USD", -5},
    {"+1 201 555-0100", "19055550123", 905, ZONE_KIND_AREA, "Canada", "Ontario", nullptr, "CAD", -5},
};

TEST_F(ShippedTable, RealNumbersFindTheirPlaces)
{
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(std::string("home ") + c.home + ", number " + c.number);
        ASSERT_EQ(table.SetHomeNumber(Wide(c.home).c_str()), 1);
        std::u16string digits = Wide(c.number);
        digits.resize((size_t)CZoneTable::StripNonDigits(digits.data()));
        int code = -99, kind = -99;
        ASSERT_EQ(table.MatchNumber(digits.c_str(), &code, &kind), 1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(kind, c.kind);
        ASSERT_EQ(table.Select(code, kind), 1);
        const ZoneEntry* e = table.Selected();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Utf8(e->country), c.country);
        if (c.kind == ZONE_KIND_AREA) {
            EXPECT_EQ(Utf8(e->region), c.region ? c.region : c.country);
        }
        EXPECT_EQ(Utf8(e->capital), c.capital ? c.capital : "(null)");
        EXPECT_NE(Utf8(e->currency).find(c.currency), std::string::npos) << Utf8(e->currency);
        EXPECT_EQ(e->utcOffset, c.offset);
    }
}

TEST_F(ShippedTable, HomeNumberGivesHomeCodeKindAndPrefixes)
{
    ASSERT_EQ(table.SetHomeNumber(u"+1 (201) 555-0100"), 1);
    EXPECT_EQ(Utf8(table.HomeNumber()), "12015550100");
    EXPECT_EQ(table.HomeCode(), 201);
    EXPECT_EQ(table.HomeKind(), ZONE_KIND_AREA);
    EXPECT_EQ(Utf8(table.HomeExitPrefix()), "011");
    ASSERT_EQ(table.SetHomeNumber(u"+64 4 123 4567"), 1);
    EXPECT_EQ(table.HomeCode(), 64);
    EXPECT_EQ(table.HomeKind(), ZONE_KIND_COUNTRY);
    EXPECT_EQ(Utf8(table.HomeExitPrefix()), "00");
    // A Russian phone: the exit prefix "8-10*" is dialled as 8 10.
    ASSERT_EQ(table.SetHomeNumber(u"+7 495 123-45-67"), 1);
    EXPECT_EQ(Utf8(table.HomeExitPrefix()), "8-10*");
    int code = 0, kind = 0;
    ASSERT_EQ(table.MatchNumber(u"81044207946012", &code, &kind), 1);
    EXPECT_EQ(code, 44);
    // No own number: the home is cleared.
    EXPECT_EQ(table.SetHomeNumber(nullptr), 0);
    EXPECT_EQ(Utf8(table.HomeNumber()), "");
    EXPECT_EQ(Utf8(table.HomeExitPrefix()), "");
}

TEST_F(ShippedTable, NanpHomeScansCountriesForTenDigitNumbers)
{
    ASSERT_EQ(table.SetHomeNumber(u"12015550100"), 1);
    int code = 0, kind = -1;
    // No prefix to remove, 44 is the United Kingdom.
    ASSERT_EQ(table.MatchNumber(u"442079460123", &code, &kind), 1);
    EXPECT_EQ(code, 44);
    EXPECT_EQ(kind, ZONE_KIND_COUNTRY);
    // Ten digits starting with 1 and no country: the three digits after the 1.
    ASSERT_EQ(table.MatchNumber(u"1905555010", &code, &kind), 1);
    EXPECT_EQ(code, 905);
    EXPECT_EQ(kind, ZONE_KIND_AREA);
}

TEST_F(ShippedTable, OddNumbersNeverReadOrWriteBeyondThem)
{
    ASSERT_EQ(table.SetHomeNumber(u"+1 201 555 0100"), 1);
    std::u16string digits64(64, u'5');
    digits64.replace(0, 2, u"44");
    std::u16string digits300(300, u'9');
    digits300.replace(0, 4, u"1201");
    std::u16string all_sevens(300, u'7');
    struct Case {
        std::u16string number;
        int result, code, kind;
    } cases[] = {
        {u"", 0, -99, -99},
        {u"4", 0, 0, -99},
        {u"1", 0, 0, -99},
        {u"7", 1, 7, ZONE_KIND_COUNTRY},
        {u"44", 1, 44, ZONE_KIND_COUNTRY},
        {u"120", 0, 0, -99},
        {digits64, 1, 44, ZONE_KIND_COUNTRY},
        {digits300, 1, 201, ZONE_KIND_AREA},
        {all_sevens, 1, 7, ZONE_KIND_COUNTRY},
        {u"+442079460123", 0, 0, -99},
        {u"1-800-FLOWERS", 0, 0, -99},
        {u"ABCDEFGHIJKLMNOP", 0, 0, -99},
        {u"44ABC", 1, 44, ZONE_KIND_COUNTRY},
        {u"00000000000000000000", 0, 0, -99},
        {u"#31#*21*", 0, 0, -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.number.c_str()));
        // The number lives in a buffer of exactly its size, so the sanitizer sees any read
        // beyond it.
        std::vector<WCHAR> exact(c.number.begin(), c.number.end());
        exact.push_back(0);
        int code = -99, kind = -99;
        EXPECT_EQ(table.MatchNumber(exact.data(), &code, &kind), c.result);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(kind, c.kind);
        // As an own number too: the home number keeps at most 63 characters.
        table.SetHomeNumber(exact.data());
        EXPECT_LE(std::u16string(table.HomeNumber()).size(), 63u);
        table.SetHomeNumber(u"12015550100");
    }
    int code = -99;
    EXPECT_EQ(table.MatchNumber(nullptr, &code, nullptr), 0);
    EXPECT_EQ(code, -99);
}

// The committed resource file: the format the loader reads, one line per code, and the lines
// that must stay as they are.
TEST(ZoneTableFile, KeepsItsFormatAndItsFixedLines)
{
    const char* root = std::getenv("DORVANE_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/services/data/zonefinders.csv", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string csv = bytes.str();
    ASSERT_FALSE(csv.empty());
    ASSERT_EQ(csv.substr(csv.size() - 2), "\r\n");
    std::set<std::pair<int, int>> codes;
    std::set<std::string> lines;
    size_t start = 0;
    while (start < csv.size()) {
        size_t end = csv.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = csv.substr(start, end - start);
        start = end + 2;
        ASSERT_EQ(line.find('\n'), std::string::npos) << line;
        ASSERT_LT(line.size(), 256u) << line;
        ASSERT_EQ(std::count(line.begin(), line.end(), ','), 14) << line;
        int country = std::atoi(line.c_str());
        int area = std::atoi(line.c_str() + line.find(',') + 1);
        EXPECT_TRUE(codes.insert({country, area}).second) << "code given twice: " << line;
        lines.insert(line);
    }
    const char* fixed[] = {
        "1,,011,1,North America,,,25,44,19,,USD/CAD ($),English/Spanish/French,529000000,2008",
        "1,201,011,1,United States,New Jersey,-5,26,53,17,Trenton,US dollar ($)(USD),English,8682661,2008",
        "1,242,011,1,Bahamas,,-5,27,43,30,Nassau,Bahamian dollar ($) (BSD),English,330549,2007",
        // Corrected: Russia's offset (8), New Zealand's population (42,800,005 in 2008).
        "7,,8-10*,8,Russia,,3,12,45,8,Moscow,Ruble (RUB),Russian ,142008838,2008",
        "64,,00,0,New Zealand,,12,18,45,81,Wellington,New Zealand dollar (NZD),English/Maori ,4885500,2018",
    };
    for (const char* line : fixed) EXPECT_EQ(lines.count(line), 1u) << line;
}

TEST(ZoneTable, StripNonDigits)
{
    struct Case {
        const char16_t* text;
        const char* left;
        int kept;
    } cases[] = {
        {u"+1 (201) 555-0100", "12015550100", 11},
        {u"", "", 0},
        {u"abc", "", 0},
        {u"0", "0", 1},
        {u"\u0661\u0662 12", "12", 2},  // other scripts' digits are not kept
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(CZoneTable::StripNonDigits(text.data()), c.kept);
        EXPECT_EQ(Utf8(text.c_str()), c.left);
    }
    EXPECT_EQ(CZoneTable::StripNonDigits(nullptr), 0);
}

TEST(ZoneTable, MissingResourceLeavesTheTableEmpty)
{
    CZoneTable table;
    table.SetModule((HMODULE)(ULONG_PTR)0x5000);  // no such module
    EXPECT_EQ(table.Load(), 0);
    EXPECT_EQ(table.AreaCount(), 0);
    EXPECT_EQ(table.CountryCount(), 0);
    EXPECT_EQ(table.Select(201, ZONE_KIND_AREA), 0);
    int code = -99, kind = -99;
    EXPECT_EQ(table.MatchNumber(u"12015550100", &code, &kind), 1);  // the NANP rule needs no table
    EXPECT_EQ(code, 201);
}

const char kFixture[] =
    "1,201,011,1,United States,New Jersey,-5,26,53,17,Trenton,US dollar ($)(USD),English,8682661,2008\r\n"
    "1,242,011,1,Bahamas,,-5,27,43,30,Nassau,Bahamian dollar ($) (BSD),English,330549,2007\r\n"
    "44,,00,0,United Kingdom,,0,2,48,9,London,Pound Sterling (GBP),English,66460344,2018\r\n";

TEST(ZoneTableCsv, MalformedLineEndsTheLoadAndKeepsWhatWasRead)
{
    CZoneTable table;
    std::string csv = std::string(kFixture) +
                      "33,,00,0,France,,1,2,50,14,Paris,Euro (EUR),French,66977107\r\n"  // 13 commas
                      "49,,00,0,Germany,,1,3,47,11,Berlin,Euro (EUR),German,82905782,2018\r\n";
    EXPECT_EQ(LoadText(table, csv), 1);
    EXPECT_EQ(table.AreaCount(), 2);
    EXPECT_EQ(table.CountryCount(), 2);  // the Bahamas and the United Kingdom
    EXPECT_EQ(table.Select(33, ZONE_KIND_COUNTRY), 0);
    EXPECT_EQ(table.Select(49, ZONE_KIND_COUNTRY), 0);
    EXPECT_EQ(table.Select(44, ZONE_KIND_COUNTRY), 1);
    // The table loads once: later text is not read.
    EXPECT_EQ(LoadText(table, kFixture), 1);
    EXPECT_EQ(table.CountryCount(), 2);
}

TEST(ZoneTableCsv, OddTextGivesDefaultsAndNeverOverruns)
{
    CZoneTable table;
    std::string long_name(600, 'x');
    std::string csv =
        "\r\n"  // blank lines are skipped
        "   \r\n"
        "\n\n"
        "34,,00,,Espa\xF1"
        "a,,+1,2,46,17,Madrid,Euro (EUR),Spanish,46796540,2018\r\n"  // 8-bit text
        "99,,,,,,,,,,,,,,\r\n"                                       // every field empty
        "98,,00,0," +
        long_name +
        ",,1,2,3,4,,,,1,2018\r\n"  // longer than a line may be
        "95,,00,0," +
        std::string(255 - 28, 'y') +
        ",,1,2,3,4,,,,1,2018\r\n"                               // 255 characters and CR
        "97,,00,0,Big,,5,2,3,4,,,,99999999999999999999,2018\n"  // LF only; number too large
        "96,,00,0,Extra,,5,2,3,4,,,,1,2018,,,\r\n";             // more than 15 fields: the rest is the 15th
    EXPECT_EQ(LoadText(table, csv), 1);
    ASSERT_EQ(table.Select(34, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(Utf8(table.Selected()->country),
              "Espa\xC3\xB1"
              "a");
    EXPECT_EQ(table.Selected()->utcOffset, 1);
    ASSERT_EQ(table.Select(99, ZONE_KIND_COUNTRY), 1);
    const ZoneEntry* e = table.Selected();
    EXPECT_EQ(e->country, nullptr);
    EXPECT_EQ(e->exitPrefix, nullptr);
    EXPECT_EQ(e->utcOffset, -1);
    EXPECT_EQ(e->globeFrame, 0);
    EXPECT_EQ(e->markerX, -1);
    EXPECT_EQ(e->markerY, -1);
    EXPECT_EQ(e->population, 0);
    EXPECT_EQ(table.Select(98, ZONE_KIND_COUNTRY), 0);  // skipped, and the load goes on
    ASSERT_EQ(table.Select(95, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(std::u16string(table.Selected()->country).size(), 255u - 28);
    EXPECT_EQ(table.Selected()->populationYear, 2018);
    ASSERT_EQ(table.Select(97, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(table.Selected()->population, 2147483647);
    ASSERT_EQ(table.Select(96, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(Utf8(table.Selected()->country), "Extra");
    EXPECT_EQ(table.Selected()->populationYear, 2018);  // "2018,,," reads as 2018
    // A country without a name sorts first.
    EXPECT_EQ(table.CountryAt(0)->country, nullptr);
}

TEST(ZoneTableCsv, EmptyOrTruncatedBuffers)
{
    {
        CZoneTable table;
        EXPECT_EQ(table.LoadFromBuffer("", 0), 1);
        EXPECT_EQ(table.CountryCount(), 0);
    }
    {
        CZoneTable table;
        EXPECT_EQ(table.LoadFromBuffer(nullptr, 10), 0);
    }
    {
        // The size counts, not a terminator: the buffer ends inside the third line.
        CZoneTable table;
        std::string csv = kFixture;
        EXPECT_EQ(table.LoadFromBuffer(csv.data(), (DWORD)(csv.size() - 20)), 1);
        EXPECT_EQ(table.AreaCount(), 2);
        EXPECT_EQ(table.CountryCount(), 1);  // the cut line has fewer than 14 commas
    }
}

// Numbers out of their ranges: codes that name no place skip their line, other numbers read as
// their empty fields, and nothing is computed with them (the sanitizer build sees overflows).
TEST(ZoneTableCsv, NumbersOutOfRangeNeverReachArithmetic)
{
    CZoneTable table;
    const std::string big = "2147483647";
    std::string csv = "1," + big + ",011,1,Overflowland,,-5,26,53,17,,,,0,0\r\n" +  // no region: 1000 + area
                      "1," + big + ",011,1,United States,Overflow,-5,26,53,17,,,,0,0\r\n" +
                      "1,1201,011,1,United States,Too Long,-5,26,53,17,,,,0,0\r\n" +
                      "1,-201,011,1,United States,Negative,-5,26,53,17,,,,0,0\r\n" + big +
                      ",,00,0,Bigland,,1,2,3,4,,,,0,0\r\n" + "-44,,00,0,Negland,,1,2,3,4,,,,0,0\r\n" +
                      "41,,00,0,Switzerland," + ("," + big) + ("," + big) + ("," + big) + ("," + big) + ",Bern,,,-5," +
                      big + "\r\n" + "1,345,011,1,Cayman Islands,,-5,27,45,32,George Town,,,65000,2018\r\n" +
                      "33,,00,0,France,,-13,31,101,-2,Paris,,,-2147483648,-1\r\n";
    ASSERT_EQ(LoadText(table, csv), 1);
    // The lines with codes out of range are skipped; the load goes on after them.
    EXPECT_EQ(table.AreaCount(), 1);
    EXPECT_EQ(table.CountryCount(), 3);  // Switzerland, the Cayman Islands (1345), France
    for (int i = 0; i < table.CountryCount(); ++i) {
        EXPECT_GE(table.CountryAt(i)->countryCode, 0);
        EXPECT_LE(table.CountryAt(i)->countryCode, 9999);
    }
    ASSERT_EQ(table.Select(41, ZONE_KIND_COUNTRY), 1);
    const ZoneEntry* e = table.Selected();
    EXPECT_EQ(e->utcOffset, -1);
    EXPECT_EQ(e->globeFrame, 0);
    EXPECT_EQ(e->markerX, -1);
    EXPECT_EQ(e->markerY, -1);
    EXPECT_EQ(e->population, 0);  // -5
    EXPECT_EQ(e->populationYear, 0);
    ASSERT_EQ(table.Select(33, ZONE_KIND_COUNTRY), 1);
    e = table.Selected();
    EXPECT_EQ(e->utcOffset, -1);
    EXPECT_EQ(e->globeFrame, 0);
    EXPECT_EQ(e->markerX, -1);
    EXPECT_EQ(e->markerY, -1);
    EXPECT_EQ(e->population, 0);
    EXPECT_EQ(e->populationYear, 0);
    ASSERT_EQ(table.Select(1345, ZONE_KIND_COUNTRY), 1);
    EXPECT_EQ(table.Selected()->population, 65000);

    // The time zones' codes too: only the Cayman Islands' line names a place (both entries).
    std::string zones = "1," + big + ",America/New_York,EST5EDT,M3.2.0,M11.1.0\n" + big +
                        ",0,Europe/Zurich,CET-1CEST,M3.5.0,M10.5.0/3\n" + "-1,-1,Etc/UTC,UTC0\n" +
                        "1,345,America/Cayman,EST5\n";
    EXPECT_EQ(table.LoadZoneTimes(zones.data(), (DWORD)zones.size()), 2);
    ASSERT_EQ(table.Select(345, ZONE_KIND_AREA), 1);
    EXPECT_EQ(Utf8(table.Selected()->timeZone), "America/Cayman");
}

// The home exit prefix comes from the home entry; only an area 391 without one dials "011".
TEST(ZoneTableCsv, HomeExitPrefixOfArea391)
{
    struct Case {
        const char* name;
        std::string csv;
        const char16_t* exit;
    } cases[] = {
        {"no entry for 391", "1,201,011,1,United States,New Jersey,-5,26,53,17,Trenton,,,0,0\r\n", u"011"},
        {"391 with its own prefix", "1,391,00,1,Testland,Test Region,-5,26,53,17,,,,0,0\r\n", u"00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZoneTable table;
        ASSERT_EQ(LoadText(table, c.csv), 1);
        ASSERT_EQ(table.SetHomeNumber(u"+1 391 555 0100"), 1);
        EXPECT_EQ(table.HomeCode(), 391);
        EXPECT_EQ(table.HomeKind(), ZONE_KIND_AREA);
        EXPECT_EQ(std::u16string(table.HomeExitPrefix()), c.exit);
    }
}

TEST(ZoneTableCsv, ClearingListsDropsEntriesAndSelection)
{
    CZoneTable table;
    ASSERT_EQ(LoadText(table, kFixture), 1);
    ASSERT_EQ(table.Select(201, ZONE_KIND_AREA), 1);
    table.ClearAreaList();
    EXPECT_EQ(table.AreaCount(), 0);
    EXPECT_EQ(table.Selected(), nullptr);
    EXPECT_EQ(table.CountryCount(), 2);
    ASSERT_EQ(table.Select(44, ZONE_KIND_COUNTRY), 1);
    table.ClearLists();
    EXPECT_EQ(table.CountryCount(), 0);
    EXPECT_EQ(table.Selected(), nullptr);
}

TEST(ZoneTableCsv, TwoThreadsLoadingAtOnceLoadOnce)
{
    std::string csv;
    for (int i = 0; i < 200; ++i)
        csv += "1," + std::to_string(200 + i) + ",011,1,United States,Somewhere,-5,26,53,17,,,,0,0\r\n";
    for (int round = 0; round < 20; ++round) {
        CZoneTable table;
        std::thread a([&] { LoadText(table, csv); });
        std::thread b([&] { LoadText(table, csv); });
        a.join();
        b.join();
        ASSERT_EQ(table.AreaCount(), 200);
    }
}

class ZoneLocalTime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(LoadText(table, csv), 1); }
    void SetClock(const char* zone, WORD year, WORD month, WORD day, WORD hour, WORD minute)
    {
        ASSERT_TRUE(plat::SetDeviceSetting("timezone", zone));
        SYSTEMTIME st = {};
        st.wYear = year;
        st.wMonth = month;
        st.wDay = day;
        st.wHour = hour;
        st.wMinute = minute;
        ASSERT_TRUE(SetSystemTime(&st));
    }
    plat::testing::TempDevice device;
    CZoneTable table;
    std::string csv =
        "61,,0011,0,Australia,,10,13,53,72,Canberra,,,0,0\r\n"
        "51,,00,0,Peru,,-5,26,53,58,Lima,,,0,0\r\n"
        "800,,,,International Freephone,,,,,,,,,0,0\r\n";
};

TEST_F(ZoneLocalTime, PlaceWithoutRuleIsUtcPlusItsOffsetWithItsOwnDate)
{
    SetClock("UTC", 2026, 1, 15, 14, 30);
    SYSTEMTIME st = {};
    ASSERT_EQ(table.Select(61, ZONE_KIND_COUNTRY), 1);
    table.LocalTime(&st);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wDay, 16);  // past midnight there
    SetClock("UTC", 2026, 1, 15, 2, 0);
    ASSERT_EQ(table.Select(51, ZONE_KIND_COUNTRY), 1);
    table.LocalTime(&st);
    EXPECT_EQ(st.wHour, 21);
    EXPECT_EQ(st.wMinute, 0);
}

TEST_F(ZoneLocalTime, DeviceDaylightTimeSaysNothingOfThePlace)
{
    SetClock("America/New_York", 2026, 7, 15, 14, 30);  // daylight time on the device
    SYSTEMTIME st = {};
    ASSERT_EQ(table.Select(51, ZONE_KIND_COUNTRY), 1);
    table.LocalTime(&st);
    EXPECT_EQ(st.wHour, 9);  // Lima keeps UTC-5
}

TEST_F(ZoneLocalTime, UnknownOffsetOrNoSelectionGivesDeviceLocalTime)
{
    SetClock("UTC+2", 2026, 1, 15, 14, 30);
    SYSTEMTIME st = {};
    table.Select(0, ZONE_KIND_COUNTRY);
    table.LocalTime(&st);
    EXPECT_EQ(st.wHour, 16);
    ASSERT_EQ(table.Select(800, ZONE_KIND_COUNTRY), 1);
    table.LocalTime(&st);
    EXPECT_EQ(st.wHour, 16);
}

// The shipped table with its time zones, at fixed device clocks in winter and summer of the
// north: each place's own daylight saving and half-hour offsets, on both hemispheres. The
// expected times are those of the places' official clocks.
class ShippedZoneTimes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plat::SetDeviceSetting("timezone", "Europe/Berlin"));
        ASSERT_EQ(table.Load(), 1);
    }
    void SetUtc(WORD month, WORD day, WORD hour, WORD minute)
    {
        SYSTEMTIME st = {};
        st.wYear = 2026;
        st.wMonth = month;
        st.wDay = day;
        st.wHour = hour;
        st.wMinute = minute;
        ASSERT_TRUE(SetSystemTime(&st));
    }
    plat::testing::TempDevice device;
    CZoneTable table;
};

TEST_F(ShippedZoneTimes, EachPlaceKeepsItsOwnClock)
{
    struct Case {
        int code, kind;
        WORD day, hour, minute;  // local time there
    };
    // 15 January 2026, 12:00 UTC.
    const Case winter[] = {
        {201, ZONE_KIND_AREA, 15, 7, 0},       // New Jersey, EST
        {602, ZONE_KIND_AREA, 15, 5, 0},       // Arizona, MST all year
        {709, ZONE_KIND_AREA, 15, 8, 30},      // Newfoundland, UTC-3:30
        {808, ZONE_KIND_AREA, 15, 2, 0},       // Hawaii
        {44, ZONE_KIND_COUNTRY, 15, 12, 0},    // United Kingdom, GMT
        {49, ZONE_KIND_COUNTRY, 15, 13, 0},    // Germany, CET
        {91, ZONE_KIND_COUNTRY, 15, 17, 30},   // India, UTC+5:30
        {977, ZONE_KIND_COUNTRY, 15, 17, 45},  // Nepal, UTC+5:45
        {98, ZONE_KIND_COUNTRY, 15, 15, 30},   // Iran, UTC+3:30
        {61, ZONE_KIND_COUNTRY, 15, 23, 0},    // Australia (Sydney), summer time
        {64, ZONE_KIND_COUNTRY, 16, 1, 0},     // New Zealand, summer time: the next day
        {56, ZONE_KIND_COUNTRY, 15, 9, 0},     // Chile, summer time
        {55, ZONE_KIND_COUNTRY, 15, 9, 0},     // Brazil, no daylight saving
        {1242, ZONE_KIND_COUNTRY, 15, 7, 0},   // the Bahamas
        {7, ZONE_KIND_COUNTRY, 15, 15, 0},     // Russia (Moscow)
    };
    // 15 July 2026, 12:00 UTC.
    const Case summer[] = {
        {201, ZONE_KIND_AREA, 15, 8, 0},      // New Jersey, EDT
        {602, ZONE_KIND_AREA, 15, 5, 0},      // Arizona
        {709, ZONE_KIND_AREA, 15, 9, 30},     // Newfoundland, UTC-2:30
        {44, ZONE_KIND_COUNTRY, 15, 13, 0},   // United Kingdom, BST
        {49, ZONE_KIND_COUNTRY, 15, 14, 0},   // Germany, CEST
        {972, ZONE_KIND_COUNTRY, 15, 15, 0},  // Israel, IDT
        {91, ZONE_KIND_COUNTRY, 15, 17, 30},  // India
        {61, ZONE_KIND_COUNTRY, 15, 22, 0},   // Australia (Sydney), standard time
        {64, ZONE_KIND_COUNTRY, 16, 0, 0},    // New Zealand, standard time
        {56, ZONE_KIND_COUNTRY, 15, 8, 0},    // Chile, standard time
        {1242, ZONE_KIND_COUNTRY, 15, 8, 0},  // the Bahamas, summer time
    };
    const struct {
        WORD month;
        const Case* cases;
        size_t count;
    } seasons[] = {{1, winter, std::size(winter)}, {7, summer, std::size(summer)}};
    for (const auto& season : seasons) {
        SetUtc(season.month, 15, 12, 0);
        for (size_t i = 0; i < season.count; ++i) {
            const Case& c = season.cases[i];
            SCOPED_TRACE("month " + std::to_string(season.month) + ", code " + std::to_string(c.code));
            ASSERT_EQ(table.Select(c.code, c.kind), 1);
            ASSERT_NE(table.Selected()->timeZone, nullptr);
            SYSTEMTIME st = {};
            table.LocalTime(&st);
            EXPECT_EQ(st.wMonth, season.month);
            EXPECT_EQ(st.wDay, c.day);
            EXPECT_EQ(st.wHour, c.hour);
            EXPECT_EQ(st.wMinute, c.minute);
        }
    }
}

TEST_F(ShippedZoneTimes, ChangesHappenAtTheirLocalHour)
{
    struct Case {
        int code, kind;
        WORD month, day, hour, minute;  // UTC
        WORD localHour, localMinute;
    };
    const Case cases[] = {
        // New Jersey: 8 March 2026 at 2:00 EST (7:00 UTC) the clock goes to 3:00 EDT.
        {201, ZONE_KIND_AREA, 3, 8, 6, 59, 1, 59},
        {201, ZONE_KIND_AREA, 3, 8, 7, 0, 3, 0},
        // ... and back on 1 November at 2:00 EDT (6:00 UTC).
        {201, ZONE_KIND_AREA, 11, 1, 5, 59, 1, 59},
        {201, ZONE_KIND_AREA, 11, 1, 6, 0, 1, 0},
        // New Zealand leaves summer time on 5 April 2026 at 3:00 NZDT (14:00 UTC on the 4th).
        {64, ZONE_KIND_COUNTRY, 4, 4, 13, 59, 2, 59},
        {64, ZONE_KIND_COUNTRY, 4, 4, 14, 0, 2, 0},
        // Israel goes to summer time on Friday 27 March 2026 at 2:00 (0:00 UTC).
        {972, ZONE_KIND_COUNTRY, 3, 26, 23, 59, 1, 59},
        {972, ZONE_KIND_COUNTRY, 3, 27, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.month) + "/" + std::to_string(c.day) + " " +
                     std::to_string(c.hour) + ":" + std::to_string(c.minute) + " UTC");
        SetUtc(c.month, c.day, c.hour, c.minute);
        ASSERT_EQ(table.Select(c.code, c.kind), 1);
        SYSTEMTIME st = {};
        table.LocalTime(&st);
        EXPECT_EQ(st.wHour, c.localHour);
        EXPECT_EQ(st.wMinute, c.localMinute);
    }
}

}  // namespace
