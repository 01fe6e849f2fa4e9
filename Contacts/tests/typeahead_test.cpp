// The type-ahead's text: what of the keys it keeps, in every script, and its limit.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TypeAheadText.h"

namespace {

// Types each code unit of `keys` in turn; the text afterwards.
std::u16string Typed(CTypeAheadText& t, const std::u16string& keys)
{
    for (char16_t c : keys) t.Type(c);
    return t.Text();
}

TEST(TypeAheadText, KeepsTheLettersAndBlanksOfEveryScriptUpperCased)
{
    struct Case {
        const char16_t* keys;
        const char16_t* text;
        int characters;
    } cases[] = {
        {u"jo h", u"JO H", 4},
        {u"l\u00f3pez", u"L\u00d3PEZ", 5},
        {u"\u03bd\u03af\u03ba\u03bf\u03c2", u"\u039d\u038a\u039a\u039f\u03a3", 5},  // νίκος
        {u"\u0436\u0435\u043d\u044f", u"\u0416\u0415\u041d\u042f", 4},              // женя
        {u"\u05d3\u05d5\u05d3", u"\u05d3\u05d5\u05d3", 3},                          // Hebrew has no case
        {u"\u738b\u5c0f\u660e", u"\u738b\u5c0f\u660e", 3},                          // 王小明
        {u"\u3055\u304f\u3089", u"\u3055\u304f\u3089", 3},                          // さくら
        {u"\u0915\u094d\u0937", u"\u0915\u094d\u0937", 3},                          // क्ष: the virama is kept
        {u"\U00020BB7\u7530", u"\U00020BB7\u7530", 2},  // 𠮷田: one character of two units
        // Digits, punctuation, symbols and emoji are not letters.
        {u"a1-b.\u2603\U0001F43E", u"AB", 2},
        // A lone second half of a pair, and a first half followed by something else, are dropped.
        {u"\xDF38x\xD83Cy", u"XY", 2},
    };
    for (const Case& c : cases) {
        CTypeAheadText t;
        EXPECT_EQ(std::u16string(c.text), Typed(t, c.keys)) << std::u16string(c.keys).size() << " units";
        EXPECT_EQ(c.characters, t.Characters());
    }
}

TEST(TypeAheadText, BackspaceTakesTheLastCharacterAndTheSeventhEndsTheTyping)
{
    CTypeAheadText t;
    EXPECT_EQ(u"A\U00020BB7", Typed(t, u"a\U00020BB7"));
    EXPECT_TRUE(t.Type(8));  // the whole pair goes
    EXPECT_EQ(u"A", std::u16string(t.Text()));
    EXPECT_TRUE(t.Type(8));
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(t.Type(8));  // nothing to take

    // Seven characters, one of them outside the basic plane: every further key is refused, a
    // backspace too, until the text is cleared.
    EXPECT_EQ(u"ABC\U00020BB7DEF", Typed(t, u"abc\U00020BB7def"));
    EXPECT_EQ(TYPEAHEAD_CHARS, t.Characters());
    EXPECT_FALSE(t.Type(u'g'));
    EXPECT_FALSE(t.Type(8));
    EXPECT_EQ(u"ABC\U00020BB7DEF", std::u16string(t.Text()));
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(u"G", Typed(t, u"g"));
}

TEST(TypeAheadText, TheLettersOfTheSupplementaryPlanesAreTakenNotItsSymbols)
{
    for (UINT32 letter : {0x10400u, 0x1E900u, 0x20BB7u, 0x2A6D6u, 0x30000u})
        EXPECT_TRUE(CTypeAheadText::IsSupplementaryLetter(letter)) << std::hex << letter;
    for (UINT32 symbol : {0x1D11Eu, 0x1F338u, 0x1F43Eu, 0x1FA70u, 0xE0041u, 0xF0000u})
        EXPECT_FALSE(CTypeAheadText::IsSupplementaryLetter(symbol)) << std::hex << symbol;
}

}  // namespace
