// Line layout: the visual order of mixed-direction text, shaping, and one width for measuring
// and drawing.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font_face.h"
#include "plat/text.h"
#include "text_layout.h"

namespace {

using plat::gdi::Char;
using plat::gdi::FontFace;
using plat::gdi::LayOut;
using plat::gdi::LineLayout;
using plat::gdi::TextLine;

std::shared_ptr<FontFace> Tahoma(int height, int weight = FW_NORMAL)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    const char16_t name[] = u"Tahoma";
    for (int i = 0; name[i]; ++i) lf.lfFaceName[i] = name[i];
    return FontFace::Open(lf);
}

TextLine Line(const std::u16string& s)
{
    std::vector<Char> chars;
    for (char16_t c : s) chars.push_back(Char{c, 1, false});
    return plat::gdi::MakeLine(std::move(chars));
}

struct OrderCase {
    const char* what;
    std::u16string text;
    bool rtl;
    std::vector<size_t> visual;  // logical indices, left to right
};

TEST(TextLayout, MixedTextRunsInTheOrderOfItsDirections)
{
    auto f = Tahoma(14);
    ASSERT_TRUE(f);
    const OrderCase cases[] = {
        {"Latin", u"Ann Lee", false, {0, 1, 2, 3, 4, 5, 6}},
        // A Hebrew word and a number in a left-to-right paragraph: the word reads from the right,
        // the number keeps its own order and stands to the word's left.
        {"Hebrew in Latin", u"abc \u05D0\u05D1\u05D2 123", false, {0, 1, 2, 3, 8, 9, 10, 7, 6, 5, 4}},
        // An Arabic name first: the paragraph runs right to left, the Latin name stands at its
        // left end in its own order.
        {"Latin in Arabic", u"\u0645\u062D\u0645\u062F Ali", true, {5, 6, 7, 4, 3, 2, 1, 0}},
        {"Hebrew alone", u"\u05D3\u05D5\u05D3 \u05DB\u05D4\u05DF", true, {6, 5, 4, 3, 2, 1, 0}},
        // Only the first strong character decides: a Latin start keeps the paragraph left to
        // right even when most of it is Hebrew.
        {"Latin first", u"A \u05D0\u05D1", false, {0, 1, 3, 2}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TextLine line = Line(c.text);
        EXPECT_EQ(c.rtl, line.rtl);
        const LineLayout laid = LayOut(f.get(), line);
        std::vector<size_t> clusters;
        for (const auto& g : laid.glyphs)
            if (clusters.empty() || clusters.back() != g.cluster) clusters.push_back(g.cluster);
        EXPECT_EQ(c.visual, clusters);
        // Glyphs advance from left to right.
        for (size_t i = 1; i < laid.glyphs.size(); ++i) EXPECT_GE(laid.glyphs[i].pen, laid.glyphs[i - 1].pen);
    }
}

TEST(TextLayout, ArabicLettersJoinAndTheWordIsMeasuredAsShaped)
{
    auto f = Tahoma(14);
    ASSERT_TRUE(f);
    const std::u16string word = u"\u0639\u0644\u064A";  // "Ali"
    const LineLayout joined = LayOut(f.get(), Line(word));
    ASSERT_EQ(3u, joined.glyphs.size());
    int isolated_width = 0;
    for (char16_t c : word) {
        const LineLayout alone = LayOut(f.get(), Line(std::u16string(1, c)));
        ASSERT_EQ(1u, alone.glyphs.size());
        isolated_width += alone.width;
        // Inside the word each letter takes its joining form, not its isolated one.
        for (const auto& g : joined.glyphs) {
            if (word[g.cluster] != c) continue;
            EXPECT_NE(alone.glyphs[0].glyph, g.glyph) << "isolated form of " << int(c);
        }
    }
    EXPECT_LT(joined.width, isolated_width);
    EXPECT_EQ(joined.width, plat::gdi::LineWidth(f.get(), Line(word)));
}

TEST(TextLayout, WidthsAgreeForEveryKindOfName)
{
    auto f = Tahoma(14, FW_BOLD);
    ASSERT_TRUE(f);
    const std::u16string names[] = {
        u"Ann Lee",
        u"\u05D3\u05D5\u05D3 \u05DB\u05D4\u05DF",                                               // Hebrew
        u"\u0645\u062D\u0645\u062F \u0639\u0644\u064A",                                         // Arabic
        u"\u0641\u0627\u0637\u0645\u0629 Haddad (\u0627\u0644\u0642\u0627\u0647\u0631\u0629)",  // mixed
        u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD",                                          // pointed Hebrew
    };
    for (const std::u16string& name : names) {
        SCOPED_TRACE(plat::WideToUtf8(name.c_str()));
        const TextLine line = Line(name);
        const LineLayout laid = LayOut(f.get(), line);
        const plat::gdi::CharMetrics m = plat::gdi::MeasureChars(f.get(), line);
        int sum = 0;
        for (int a : m.advance) sum += a;
        EXPECT_EQ(laid.width, sum);
        EXPECT_EQ(laid.width, plat::gdi::LineWidth(f.get(), line));
        EXPECT_TRUE(m.starts[0]);
        int pens = 0;
        for (const auto& g : laid.glyphs) pens += g.advance;
        EXPECT_EQ(laid.width, pens);
    }
    // Points stay on their letter: the marks of a pointed word add no width of their own.
    const LineLayout bare = LayOut(f.get(), Line(u"\u05E9\u05DC\u05D5\u05DD"));
    const LineLayout pointed = LayOut(f.get(), Line(u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD"));
    EXPECT_EQ(bare.width, pointed.width);
}

}  // namespace
