// The text helper: null handling, cuts and joins, searches, trimming, conversion, formatting.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "QorStrings.h"

namespace {

// Checks the text helper against fixed inputs, with a new CQorStrings and a 64-character buffer
// for each test. The buffer starts as "unchanged", which lets a test show that a refused call
// wrote nothing. Calls report in different ways, by HRESULT, by 1 or 0, by an index or -1, or by a
// pointer or null, so each expectation also fixes the style of its method. Several tests carry the
// buffer's text from one step to the next, so the order of their lines matters.
class Strings : public ::testing::Test {
protected:
    CQorStrings s;
    WCHAR buf[64] = u"unchanged";
};

TEST_F(Strings, InstanceLivesUntilReleased)
{
    CQorStrings* a = CQorStrings::Instance();
    ASSERT_NE(a, nullptr);
    // A second call hands out the same object and does not make another.
    EXPECT_EQ(CQorStrings::Instance(), a);
    CQorStrings::ReleaseInstance();
    CQorStrings::ReleaseInstance();  // nothing left: harmless
    // Only a non-null answer is asked for, because a new object may well land at the address of
    // the old one.
    EXPECT_NE(CQorStrings::Instance(), nullptr);
    // Releases the object made by the line above, so it does not live on into later tests.
    CQorStrings::ReleaseInstance();
}

TEST_F(Strings, NullArgumentsGiveTheirNullResults)
{
    EXPECT_EQ(s.Length(nullptr), 0u);
    EXPECT_EQ(s.IsEmpty(nullptr), 1);
    EXPECT_EQ(s.IsEmpty(u""), 1);
    EXPECT_EQ(s.IsEmpty(u" "), 0);
    EXPECT_EQ(s.Copy(nullptr, u"x"), E_INVALIDARG);
    EXPECT_EQ(s.Copy(buf, nullptr), E_INVALIDARG);
    EXPECT_EQ(s.Clear(nullptr), E_INVALIDARG);
    EXPECT_EQ(s.Append(nullptr, u"x"), 0);
    EXPECT_EQ(s.Compare(nullptr, u"a"), -1);
    // A null text gives -1 on either side, so swapping the arguments does not turn the sign round
    // as it would for two real texts.
    EXPECT_EQ(s.CompareNoCase(u"a", nullptr), -1);
    // The same -1 is also the value of the text "-1", so a caller cannot tell the two apart by the
    // answer alone.
    EXPECT_EQ(s.ToInt(nullptr), -1);
    EXPECT_EQ(s.Find(nullptr, u"a"), -1);
    EXPECT_EQ(s.IndexOf(u"a", nullptr), -1);
    EXPECT_EQ(s.Tokenize(buf, nullptr), nullptr);
    EXPECT_EQ(s.Mid(buf, nullptr, 0, 1), E_INVALIDARG);
    EXPECT_EQ(s.Left(buf, nullptr, 1), 0);
    EXPECT_EQ(s.Right(nullptr, u"abc", 1), 0);
    s.Delete(0, 1, nullptr);
    EXPECT_EQ(s.Insert(nullptr, u"x", 0), E_INVALIDARG);
    EXPECT_EQ(s.Insert(buf, u"x", -1), E_INVALIDARG);
    EXPECT_EQ(s.Format(buf, nullptr), E_INVALIDARG);
    EXPECT_EQ(s.Duplicate(nullptr), nullptr);
    WCHAR* none = nullptr;
    EXPECT_EQ(s.Free(&none), 0);
    // Free is used for wide and narrow texts alike, and a bare nullptr would not say which is
    // meant, hence the cast.
    EXPECT_EQ(s.Free(static_cast<WCHAR**>(nullptr)), 0);
    EXPECT_EQ(s.NarrowToWide(nullptr, "x"), E_INVALIDARG);
    EXPECT_EQ(s.WideToNarrow(nullptr, u"x"), E_INVALIDARG);
    EXPECT_EQ(s.FindNarrow(nullptr, "a", 0), -1);
    EXPECT_EQ(s.TokenizeNarrow(nullptr, nullptr), nullptr);
    // Several of the refused calls above were given buf as their destination; none of them may
    // have touched it.
    EXPECT_EQ(std::u16string(buf), u"unchanged");
}

TEST_F(Strings, MidLeftRight)
{
    // 2+2 is 4, past the three characters of "abc". Mid refuses such a range and does not shorten
    // it.
    EXPECT_EQ(s.Mid(buf, u"abc", 2, 2), E_INVALIDARG);
    EXPECT_EQ(std::u16string(buf), u"unchanged");  // untouched when the range is bad
    EXPECT_EQ(s.Mid(buf, u"abc", 1, 2), S_OK);
    EXPECT_EQ(std::u16string(buf), u"bc");
    EXPECT_EQ(s.Mid(buf, u"abc", -1, 1), E_INVALIDARG);
    // A start equal to the length is allowed as long as nothing is to be copied; the result is
    // then empty.
    EXPECT_EQ(s.Mid(buf, u"abc", 3, 0), S_OK);
    EXPECT_EQ(std::u16string(buf), u"");

    // Destination and source may be one buffer.
    s.Copy(buf, u"Ringtone");
    EXPECT_EQ(s.Mid(buf, buf, 4, 4), S_OK);
    EXPECT_EQ(std::u16string(buf), u"tone");

    // Left and Right fit the count to the text where Mid would refuse: -1 is taken as 0, and 5 on
    // "abc" gives the whole text. Both still answer 1.
    struct Case {
        int count;
        const char16_t* left;
        const char16_t* right;
    } cases[] = {{-1, u"", u""}, {0, u"", u""}, {2, u"ab", u"bc"}, {3, u"abc", u"abc"}, {5, u"abc", u"abc"}};
    for (const auto& c : cases) {
        EXPECT_EQ(s.Left(buf, u"abc", c.count), 1);
        EXPECT_EQ(std::u16string(buf), c.left) << c.count;
        EXPECT_EQ(s.Right(buf, u"abc", c.count), 1);
        EXPECT_EQ(std::u16string(buf), c.right) << c.count;
    }
}

TEST_F(Strings, DeleteAndInsert)
{
    // A negative start is taken as 0 with the count kept, so -3 with 2 removes "ab" from "abcdef".
    // A count past the end removes the rest, and a start at or past the end removes nothing.
    struct DeleteCase {
        const char16_t* text;
        int start, count;
        const char16_t* want;
    } deletes[] = {
        {u"abcdef", 1, 10, u"a"},     {u"abcdef", -3, 2, u"cdef"},  {u"abcdef", 2, 2, u"abef"},
        {u"abcdef", 0, 0, u"abcdef"}, {u"abcdef", 6, 1, u"abcdef"}, {u"abcdef", 9, 1, u"abcdef"},
    };
    for (const auto& c : deletes) {
        // Delete works in place, so each case needs its text copied in afresh.
        s.Copy(buf, c.text);
        s.Delete(c.start, c.count, buf);
        EXPECT_EQ(std::u16string(buf), c.want) << c.start << "," << c.count;
    }

    // A position past the end appends, so 99 gives the same text as 3. A negative one is refused,
    // as the null tests show.
    struct InsertCase {
        int position;
        const char16_t* want;
    } inserts[] = {{0, u"XYabc"}, {1, u"aXYbc"}, {2, u"abXYc"}, {3, u"abcXY"}, {99, u"abcXY"}};
    for (const auto& c : inserts) {
        s.Copy(buf, u"abc");
        EXPECT_EQ(s.Insert(buf, u"XY", c.position), S_OK);
        EXPECT_EQ(std::u16string(buf), c.want) << c.position;
    }
}

TEST_F(Strings, Searches)
{
    EXPECT_EQ(s.Find(u"abcabc", u"ca"), 2);
    EXPECT_EQ(s.FindFrom(u"xabxab", u"ab", 2), 4);  // occurs at 1 and 4
    EXPECT_EQ(s.FindFrom(u"abc", u"c", 3), -1);
    EXPECT_EQ(s.FindFrom(u"abc", u"c", 4), -1);
    EXPECT_EQ(s.FindFrom(u"abc", u"c", -1), -1);
    EXPECT_EQ(s.Find(u"abc", u"zz"), -1);

    // IndexOf answers the last place, not the first: the backslashes stand at 0 and 8.
    EXPECT_EQ(s.IndexOf(u"\\Windows\\ring.wav", u"\\"), 8);
    EXPECT_EQ(s.IndexOf(u"\\Windows\\ring.wav", u"."), 13);
    // Characters outside the code page still count as one each.
    EXPECT_EQ(s.IndexOf(u"\\\u4e2d\u6587\\\u266b.wav", u"."), 5);
    // The last 'a' of "abca" is at 3 and no 'b' follows it, so the "ab" at 0 is not found.
    EXPECT_EQ(s.IndexOfNarrow("abca", "ab"), -1);  // only the last place of the first byte
    EXPECT_EQ(s.IndexOfNarrow("xxab", "ab"), 2);
    // The start itself is searched: the letters stand at 2 and 3, and starting from 3 finds the
    // second.
    EXPECT_EQ(s.FindNarrow("hello", "l", 3), 3);
    EXPECT_EQ(s.FindNarrow("hello", "l", 6), -1);

    EXPECT_LT(s.Compare(u"abc", u"abd"), 0);
    EXPECT_EQ(s.CompareNoCase(u"Ring", u"rING"), 0);
    // Leading blanks are skipped and reading stops at the first character that is no digit. A text
    // without digits gives 0, unlike the -1 for null.
    EXPECT_EQ(s.ToInt(u"  -12x"), -12);
    EXPECT_EQ(s.ToInt(u"x"), 0);
}

TEST_F(Strings, Trimming)
{
    s.Copy(buf, u"   \t ");
    EXPECT_EQ(s.Trim(buf), E_INVALIDARG);  // emptied, then the second step sees nothing
    EXPECT_EQ(std::u16string(buf), u"");
    s.Copy(buf, u" a b ");
    EXPECT_EQ(s.Trim(buf), S_OK);
    EXPECT_EQ(std::u16string(buf), u"a b");
    // Line breaks count as blanks too. Each side is trimmed on its own here, so the first check
    // still sees the leading break.
    s.Copy(buf, u"\r\nline\r\n");
    EXPECT_EQ(s.TrimRight(buf), S_OK);
    EXPECT_EQ(std::u16string(buf), u"\r\nline");
    EXPECT_EQ(s.TrimLeft(buf), S_OK);
    EXPECT_EQ(std::u16string(buf), u"line");
    // After the trim, buf holds "line", so buf + 4 points at its terminator.
    EXPECT_EQ(s.TrimLeft(buf + 4), E_INVALIDARG);  // the empty text
}

TEST_F(Strings, TokenizeConvertDuplicate)
{
    WCHAR line[] = u"201,NJ,Newark";
    EXPECT_EQ(std::u16string(s.Tokenize(line, u",")), u"201");
    // Null means to go on behind the last token, so the helper remembers its place between calls
    // and the text is passed only once.
    EXPECT_EQ(std::u16string(s.Tokenize(nullptr, u",")), u"NJ");
    EXPECT_EQ(std::u16string(s.Tokenize(nullptr, u",")), u"Newark");
    EXPECT_EQ(s.Tokenize(nullptr, u","), nullptr);

    char csv[] = "a;b";
    EXPECT_STREQ(s.TokenizeNarrow(csv, ";"), "a");
    EXPECT_STREQ(s.TokenizeNarrow(nullptr, ";"), "b");

    // Conversions terminate at the converted count, which is never an error count.
    char narrow[16];
    // The sharp letter pairs show the code page at work: U+00FC becomes the single byte FC, while
    // the Chinese character has no place in it and becomes a question mark.
    EXPECT_EQ(s.WideToNarrow(narrow, u"Z\u00fcrich \u4e2d"), S_OK);
    EXPECT_STREQ(narrow, "Z\xfcrich ?");
    EXPECT_EQ(s.NarrowToWide(buf, "\x80 5"), S_OK);
    EXPECT_EQ(std::u16string(buf), u"\u20ac 5");

    WCHAR* copy = s.Duplicate(u"Kuvo");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"Kuvo");
    EXPECT_EQ(s.Free(&copy), 1);
    // Free also clears the caller's pointer, so a second Free on it would find null and answer 0.
    EXPECT_EQ(copy, nullptr);
    char* ncopy = s.DuplicateNarrow("x");
    EXPECT_STREQ(ncopy, "x");
    EXPECT_EQ(s.Free(&ncopy), 1);

    // This appends to the text that the conversion from narrow left in buf, so that step must come
    // first.
    EXPECT_EQ(s.Append(buf, u"!"), 1);
    EXPECT_EQ(std::u16string(buf), u"\u20ac 5!");
    EXPECT_EQ(s.LengthNarrow("abc"), 3u);
}

TEST_F(Strings, Format)
{
    // The precision .2 pads with zeros, which makes 9 and 5 into "09:05".
    EXPECT_EQ(s.Format(buf, u"%.2i:%.2i", 9, 5), S_OK);
    EXPECT_EQ(std::u16string(buf), u"09:05");
    // On an array the text is cut to fit and the failure answered.
    WCHAR small[6];
    EXPECT_EQ(s.Format(small, u"%s", u"too long for it"), E_INVALIDARG);
    // Five characters and the terminator fill the six elements, so the cut text is still properly
    // ended.
    EXPECT_EQ(std::u16string(small), u"too l");
    // Through a pointer the caller sized the buffer.
    WCHAR* p = buf;
    EXPECT_EQ(s.Format(p, u"-service \"SMS\" -to \"%s\"", u"555"), S_OK);
    EXPECT_EQ(std::u16string(buf), u"-service \"SMS\" -to \"555\"");
}

}  // namespace
