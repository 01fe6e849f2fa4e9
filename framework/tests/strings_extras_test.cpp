// The string helper's resource, first-character, number and upper-case routines.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "QorStrings.h"

namespace {

std::u16string S(const WCHAR* t) { return t ? std::u16string(t) : std::u16string(u"(null)"); }

class StringsExtrasTest : public ::testing::Test {
protected:
    CQorStrings s;
    HINSTANCE module = GetModuleHandleW(nullptr);
};

}  // namespace

TEST_F(StringsExtrasTest, LoadStringReadsTheTableAndRefusesUnusableArguments)
{
    WCHAR buffer[32];
    EXPECT_EQ(6, s.LoadString(buffer, 112, 32, module));
    EXPECT_EQ(u"Remove", S(buffer));
    // Cut to the buffer, terminator included.
    EXPECT_EQ(3, s.LoadString(buffer, 115, 4, module));
    EXPECT_EQ(u"Add", S(buffer));

    struct Case {
        const char* what;
        WCHAR* buffer;
        int size;
        HINSTANCE module;
    } refused[] = {
        {"size 0", buffer, 0, module},
        {"negative size", buffer, -5, module},
        {"no buffer", nullptr, 32, module},
        {"no module", buffer, 32, nullptr},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        buffer[0] = u'x';
        buffer[1] = 0;
        EXPECT_EQ(0, s.LoadString(c.buffer, 112, c.size, c.module));
        EXPECT_EQ(u"x", S(buffer));  // nothing loaded
    }
    EXPECT_EQ(0, s.LoadString(buffer, 999, 32, module));  // no such string
}

TEST_F(StringsExtrasTest, FirstChar)
{
    EXPECT_EQ(u'1', s.FirstChar(u"1-800"));
    EXPECT_EQ(0, s.FirstChar(u""));
    EXPECT_EQ(0, s.FirstChar(nullptr));
    EXPECT_EQ(char16_t(0xD83D), s.FirstChar(u"\U0001F600"));  // the first UTF-16 unit
}

TEST_F(StringsExtrasTest, FormatIntWritesDecimal)
{
    struct Case {
        int value;
        const WCHAR* text;
    } cases[] = {{0, u"0"}, {42, u"42"}, {-7, u"-7"}, {2147483647, u"2147483647"}, {-2147483647 - 1, u"-2147483648"}};
    for (const Case& c : cases) {
        WCHAR buffer[16] = u"garbage";
        s.FormatInt(buffer, c.value);
        EXPECT_EQ(S(c.text), S(buffer));
    }
    s.FormatInt(nullptr, 5);  // nothing happens
}

TEST_F(StringsExtrasTest, MakeUpperTouchesOnlyAsciiLetters)
{
    WCHAR text[] = u"abc xyz 09 \u00e9\u00e0 ABC {}`";
    EXPECT_EQ(S_OK, s.MakeUpper(text));
    EXPECT_EQ(u"ABC XYZ 09 \u00e9\u00e0 ABC {}`", S(text));
    WCHAR empty[] = u"";
    EXPECT_EQ(E_INVALIDARG, s.MakeUpper(empty));
    EXPECT_EQ(E_INVALIDARG, s.MakeUpper(nullptr));
}
