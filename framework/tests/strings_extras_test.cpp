// The string helper's resource, first-character, number and upper-case routines.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "QorStrings.h"

namespace {

// Runs CQorStrings through a fixture that gives each test its own helper and the handle of the
// running module. The tests with many inputs walk a table of cases, call the helper once per row
// and compare the answer, the text or both. S turns both sides into std::u16string, so texts
// compare by content and not by address, and a null pointer shows as "(null)". The string numbers
// 112 and 115 must exist in the resources of this test program.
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
    // The answer counts the characters copied without the terminator, so "Remove" gives 6.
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
        // The buffer is set to "x" before every call, so a refused call that still wrote
        // something, even just a terminator, fails the second check.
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
    // U+1F600 is stored as the pair D83D DE00, so the answer is half of a pair and not a whole
    // character.
    EXPECT_EQ(char16_t(0xD83D), s.FirstChar(u"\U0001F600"));  // the first UTF-16 unit
}

TEST_F(StringsExtrasTest, FormatIntWritesDecimal)
{
    struct Case {
        int value;
        const WCHAR* text;
    } cases[] = {{0, u"0"}, {42, u"42"}, {-7, u"-7"}, {2147483647, u"2147483647"}, {-2147483647 - 1, u"-2147483648"}};
    for (const Case& c : cases) {
        // The old text shows up a missing terminator: 42 written over it without one would read
        // "42rbage". The longest result, "-2147483648", needs 12 elements and fits in the 16.
        WCHAR buffer[16] = u"garbage";
        s.FormatInt(buffer, c.value);
        EXPECT_EQ(S(c.text), S(buffer));
    }
    s.FormatInt(nullptr, 5);  // nothing happens
}

TEST_F(StringsExtrasTest, MakeUpperTouchesOnlyAsciiLetters)
{
    // The backtick lies just before 'a' and the brace just after 'z' in ASCII, so a range check
    // that is off by one would change them.
    WCHAR text[] = u"abc xyz 09 \u00e9\u00e0 ABC {}`";
    EXPECT_EQ(S_OK, s.MakeUpper(text));
    EXPECT_EQ(u"ABC XYZ 09 \u00e9\u00e0 ABC {}`", S(text));
    // An empty text is refused in the same way as a null pointer, not answered with success.
    WCHAR empty[] = u"";
    EXPECT_EQ(E_INVALIDARG, s.MakeUpper(empty));
    EXPECT_EQ(E_INVALIDARG, s.MakeUpper(nullptr));
}

TEST_F(StringsExtrasTest, FindNoCaseFoldsBothTextsAndHonoursTheStart)
{
    // The offset found is counted from the beginning of the text, not from the start given:
    // "abcabc" searched from 1 gives 3. A start equal to the match still finds it, as in the row
    // with 5 and 5.
    struct Case {
        const WCHAR* text;
        const WCHAR* pattern;
        int start;
        int found;
    } cases[] = {
        {u"Call BroWn now", u"BROWN", 0, 5},  // a capital pattern in mixed case
        {u"Call BroWn now", u"BROWN", 5, 5},
        {u"Call BroWn now", u"BROWN", 6, -1},  // the start lies past it
        {u"brown", u"brown", 0, 0},
        {u"abcabc", u"ABC", 1, 3},
        {u"abc", u"abcd", 0, -1},
        {u"abc", u"", 0, -1},  // an empty pattern finds nothing
        {u"", u"a", 0, -1},
        {nullptr, u"a", 0, -1},
        {u"abc", nullptr, 0, -1},
        {u"abc", u"b", 9, -1},  // a start beyond the text
        {u"abc", u"b", -1, -1},
        {u"M\u00fcller", u"\u00fcLLER", 0, 1},
        // Letters of every script fold; the offsets count characters.
        {u"L\u00f3pez, Sof\u00eda", u"L\u00d3", 0, 0},
        {u"Jos\u00e9 L\u00f3pez", u"L\u00d3PEZ", 0, 5},
        {u"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", u"\u041f\u0415\u0422", 0, 5},
        {u"\u0418\u0432\u0430\u043d", u"\u0421\u0412", 0, -1},                         // Cyrillic letters are not alike
        {u"\u039d\u03af\u03ba\u03bf\u03c2", u"\u039d\u038a\u039a\u039f\u03a3", 0, 0},  // the final sigma
        {u"ab\u4e2d", u"\u4e00", 0, -1},                                               // two Chinese letters
        {u"ab\u4e2d\u6587", u"\u4e2d\u6587", 0, 2},
        {u"\u05d3\u05d5\u05d3", u"\u05d5\u05d3", 0, 1},  // Hebrew
        {u"Lily \U0001F338 Rose", u"\U0001F338 r", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << S(c.text).size() << " chars from " << c.start);
        EXPECT_EQ(c.found, s.FindNoCase(c.text, c.pattern, c.start));
    }
}

TEST_F(StringsExtrasTest, CompareNoCaseFoldsEveryScript)
{
    struct Case {
        const WCHAR* a;
        const WCHAR* b;
        int sign;
    } cases[] = {
        {u"L\u00f3pez", u"L\u00d3PEZ", 0},
        {u"\u0416\u0435\u043d\u044f", u"\u0436\u0415\u041d\u042f", 0},
        {u"\u03a3\u03bf\u03c6\u03af\u03b1", u"\u03c3\u039f\u03a6\u038a\u0391", 0},
        {u"\u0430", u"\u0411", -1},  // а before Б
        {u"\u4e00", u"\u4e2d", -1},
        {u"abc", u"ABD", -1},
        {u"\u00e9", u"E", 1},  // é after every ASCII letter
    };
    for (const Case& c : cases) {
        const int r = s.CompareNoCase(c.a, c.b);
        // The result is reduced to its sign before the check, so the test does not depend on how
        // large a nonzero answer is.
        EXPECT_EQ(c.sign, r < 0 ? -1 : r > 0 ? 1 : 0) << S(c.a).size();
    }
}

TEST_F(StringsExtrasTest, SubStringCopiesARangeWithinTheText)
{
    // A range is accepted if start plus count stays within the length: in "abcde" 2+3 is 5 and
    // fits, while 3+3 is 6 and is refused. Start 5 with count 0 is still valid and gives an empty
    // text, not null.
    struct Case {
        const WCHAR* text;
        int start;
        int count;
        const WCHAR* result;  // null: refused
    } cases[] = {
        {u"abcde", 2, 3, u"cde"},   {u"abcde", 3, 3, nullptr},  {u"abcde", 0, 0, u""},    {u"abcde", 5, 0, u""},
        {u"abcde", -1, 2, nullptr}, {u"abcde", 1, -2, nullptr}, {nullptr, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << "+" << c.count);
        WCHAR* part = s.SubString(c.text, c.start, c.count);
        if (!c.result) {
            EXPECT_EQ(nullptr, part);
            continue;
        }
        ASSERT_NE(nullptr, part);
        EXPECT_EQ(S(c.result), S(part));
        // The part belongs to the caller, who gives it back through Free; even the empty result is
        // a real text that must be freed.
        EXPECT_EQ(1, s.Free(&part));
    }
}

TEST_F(StringsExtrasTest, AppendCharAndSetModule)
{
    // Four elements hold three characters and the terminator, so both appends below fit with one
    // place to spare.
    WCHAR text[4] = u"";
    EXPECT_EQ(1, s.AppendChar(text, u'a'));
    EXPECT_EQ(u"a", S(text));
    EXPECT_EQ(1, s.AppendChar(text, u'b'));
    EXPECT_EQ(u"ab", S(text));
    EXPECT_EQ(0, s.AppendChar(nullptr, u'c'));

    EXPECT_EQ(S_OK, s.SetModule(module));
    EXPECT_EQ(E_INVALIDARG, s.SetModule(nullptr));
}
