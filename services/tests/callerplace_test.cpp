// What the incoming-call screen names for a caller's number: the number's text (the North
// American form or the text as it came) and the place, with the phone's own number as the home.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "CallerPlace.h"
#include "ZoneTable.h"
#include "plat/text.h"

namespace {

const char16_t kUnknown[] = u"Unknown";
const char16_t kUs[] = u"+1 425 555 0100";
const char16_t kUk[] = u"+44 20 7946 0000";
const char16_t kBahamas[] = u"+1 242 322 1234";

struct Case {
    const char16_t* home;
    const char16_t* number;
    const char16_t* shown;  // null: the number as it came
    const char16_t* place;  // kUnknown: no place
    const char* country;    // of the selected place, null when there is none
};

class CallerPlace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(table.Load(), 1); }

    // The place of a number at a home; `shown` gets the number's text afterwards.
    std::u16string Place(const char16_t* home, const char16_t* number, std::u16string* shown)
    {
        EXPECT_EQ(table.SetHomeNumber(home), 1);
        WCHAR text[LOOKUP_NUMBER_CHARS];
        std::u16string in = number;
        in.resize(LOOKUP_NUMBER_CHARS - 1 < in.size() ? LOOKUP_NUMBER_CHARS - 1 : in.size());
        std::copy(in.begin(), in.end(), text);
        text[in.size()] = 0;
        WCHAR place[256];
        std::char_traits<char16_t>::copy(place, kUnknown, 8);
        int found = LookupCallerPlace(&table, text, LOOKUP_NUMBER_CHARS, place, 256, nullptr, 0);
        EXPECT_EQ(found == 1, table.Selected() != nullptr);
        *shown = text;
        return place;
    }

    // A number's place, text and country.
    void Check(const Case& c)
    {
        SCOPED_TRACE(plat::WideToUtf8(c.number) + " at " + plat::WideToUtf8(c.home));
        std::u16string shown;
        EXPECT_EQ(Place(c.home, c.number, &shown), c.place);
        EXPECT_EQ(shown, c.shown ? c.shown : c.number);
        const ZoneEntry* e = table.Selected();
        if (!c.country) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(plat::WideToUtf8(e->country), c.country);
        }
    }

    CZoneTable table;
};

TEST_F(CallerPlace, NumbersWithACountryCodeKeepTheirCountryAndText)
{
    const Case cases[] = {
        // Ten digits after "+", each beginning with a North American area code in the table.
        {kUs, u"+64 9 309 1234", nullptr, u"New Zealand", "New Zealand"},  // 649 Turks and Caicos
        {kUs, u"+65 6123 4567", nullptr, u"Singapore", "Singapore"},       // 656 Florida
        {kUs, u"+47 22 12 34 56", nullptr, u"Norway", "Norway"},           // 472 North Carolina
        {kUs, u"+43 1 234 5678", nullptr, u"Austria", "Austria"},          // 431 Manitoba
        // Not reformatted: the text as it came, not its digits.
        {kUs, u"+45 32 12 34 56", nullptr, u"Denmark", "Denmark"},
        {kUs, u"(+64) 9 309 1234", nullptr, u"New Zealand", "New Zealand"},
        {kUs, u"+354 551 2345", nullptr, u"Iceland", "Iceland"},
        {kUs, u"+7 495 123 45 67", nullptr, u"Russia", "Russia"},
        // With the home's exit prefix.
        {kUs, u"011 64 9 309 1234", nullptr, u"New Zealand", "New Zealand"},
        {kUk, u"00 65 6123 4567", nullptr, u"Singapore", "Singapore"},
        {kUk, u"00 1 212 555 0123", nullptr, u"New York", "United States"},
        // "+1" with ten digits is North American wherever the phone is.
        {kUk, u"+1 212 555 0123", u"+1 (212) 555-0123", u"New York", "United States"},
        {kUs, u"+1 649 946 1234", u"+1 (649) 946-1234", u"Turks and Caicos Islands", "Turks and Caicos Islands"},
        {kUs, u"+1 242 322 1234", u"+1 (242) 322-1234", u"Bahamas", "Bahamas"},
        // "+1" of another length is placed by the code it begins with.
        {kUs, u"+1 242 322 123", nullptr, u"Bahamas", "Bahamas"},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(CallerPlace, NationalNumbersFollowTheHome)
{
    const Case cases[] = {
        // At a North American home, ten digits are a number of the plan, written every way.
        {kUs, u"6172531000", u"+1 (617) 253-1000", u"Massachusetts", "United States"},
        {kUs, u"(617) 253-1000", u"+1 (617) 253-1000", u"Massachusetts", "United States"},
        {kUs, u"617.253.1000", u"+1 (617) 253-1000", u"Massachusetts", "United States"},
        {kUs, u"1-617-253-1000", u"+1 (617) 253-1000", u"Massachusetts", "United States"},
        {kUs, u"1 (416) 555-0123", u"+1 (416) 555-0123", u"Ontario", "Canada"},
        {kBahamas, u"(212) 555-0123", u"+1 (212) 555-0123", u"New York", "United States"},
        // ... and never a country that its digits happen to begin with (800, 888, 999 have no
        // place in the table: International Freephone, UN Humanitarian and nothing).
        {kUs, u"800 555 0123", nullptr, kUnknown, nullptr},
        {kUs, u"(888) 555-0123", nullptr, kUnknown, nullptr},
        {kUs, u"(999) 555-0123", nullptr, kUnknown, nullptr},
        {kUs, u"1 800 555 0123", nullptr, kUnknown, nullptr},
        // Seven digits: a local number of the home area.
        {kUs, u"555-0123", nullptr, u"Washington", "United States"},
        // At a home abroad, ten digits are a national number there, not one of area 207.
        {kUk, u"2079460123", nullptr, u"United Kingdom", "United Kingdom"},
        {kUk, u"020 7946 0123", nullptr, u"United Kingdom", "United Kingdom"},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(CallerPlace, ShortOddAndLongNumbers)
{
    std::u16string shown;
    // Fewer than seven digits, however written: not looked up.
    for (const char16_t* number : {u"+64 9 30", u"555012", u"", u"Unknown", u"+", u"+++++++"}) {
        SCOPED_TRACE(plat::WideToUtf8(number));
        EXPECT_EQ(Place(kUs, number, &shown), kUnknown);
        EXPECT_EQ(shown, number);
    }
    // A "+" after the first digit says nothing of a country code.
    EXPECT_EQ(Place(kUs, u"6172531000+", &shown), u"Massachusetts");
    // 63 characters of caller id: only the first 31 are read, and the text is kept whole.
    std::u16string longNumber = u"+64" + std::u16string(60, u'9');
    EXPECT_EQ(Place(kUs, longNumber.c_str(), &shown), u"New Zealand");
    EXPECT_EQ(shown, longNumber);
    // A country code the table does not know.
    EXPECT_EQ(Place(kUs, u"+999 123 4567", &shown), kUnknown);
    EXPECT_EQ(shown, u"+999 123 4567");
}

TEST_F(CallerPlace, HomeWrittenWithACountryCode)
{
    // A home whose country code the table lacks is taken as a North American home.
    ASSERT_EQ(table.SetHomeNumber(u"+999 123 4567"), 1);
    EXPECT_EQ(table.HomeCode(), 0);
    EXPECT_TRUE(table.HomeIsNorthAmerican());
    ASSERT_EQ(table.SetHomeNumber(u"+44 20 7946 0000"), 1);
    EXPECT_FALSE(table.HomeIsNorthAmerican());
    ASSERT_EQ(table.SetHomeNumber(kBahamas), 1);
    EXPECT_EQ(table.HomeCode(), 1242);
    EXPECT_TRUE(table.HomeIsNorthAmerican());
    EXPECT_TRUE(CZoneTable::WrittenWithCountryCode(u" (+64) 9"));
    EXPECT_FALSE(CZoneTable::WrittenWithCountryCode(u"64+"));
    EXPECT_FALSE(CZoneTable::WrittenWithCountryCode(nullptr));
}

}  // namespace
