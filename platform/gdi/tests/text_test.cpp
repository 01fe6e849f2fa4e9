// Text: fonts through FreeType, DrawTextW layout, extents, rotated text, right-to-left and shaped
// text; golden images.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golden.h"
#include "plat/text.h"
#include "temp_device.h"

namespace {

struct Canvas : plat::testing::TestDib {
    Canvas(int w, int h, int depth = 16) : TestDib(w, h, depth) { Fill(RGB(0, 0, 0)); }
    // Bounding box of pixels that differ from the background colour.
    RECT Ink(COLORREF bg = RGB(0, 0, 0)) const
    {
        RECT r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (GetPixel(dc, x, y) != bg) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

HFONT MakeFont(int height, int weight, int escapement = 0, BYTE quality = CLEARTYPE_QUALITY,
               const char16_t* face = u"Tahoma")
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = quality;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

class Text : public ::testing::Test {
protected:
    plat::testing::TempDevice device;
};

// Draws `text` with `font` selected, white on black, transparent.
int Draw(Canvas& c, HFONT font, const char16_t* text, RECT r, UINT format, COLORREF color = RGB(255, 255, 255))
{
    HGDIOBJ old = SelectObject(c.dc, font);
    SetTextColor(c.dc, color);
    SetBkMode(c.dc, TRANSPARENT);
    int h = DrawTextW(c.dc, text, -1, &r, format);
    SelectObject(c.dc, old);
    return h;
}

TEST_F(Text, MetricsFollowTheCellHeight)
{
    Canvas c(10, 10);
    for (int h : {13, 14, 26, 28}) {
        for (int w : {FW_NORMAL, FW_BOLD}) {
            HFONT f = MakeFont(h, w);
            HGDIOBJ old = SelectObject(c.dc, f);
            TEXTMETRICW tm{};
            ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
            EXPECT_EQ(tm.tmHeight, h);
            EXPECT_EQ(tm.tmAscent + tm.tmDescent, h);
            EXPECT_EQ(tm.tmWeight, w);
            SIZE s{};
            ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"Hello", 5, &s));
            EXPECT_EQ(s.cy, h);
            EXPECT_GT(s.cx, h);
            SelectObject(c.dc, old);
            DeleteObject(f);
        }
    }
    // A negative height is the em height: the cell is taller.
    HFONT f = MakeFont(-14, FW_NORMAL);
    HGDIOBJ old = SelectObject(c.dc, f);
    TEXTMETRICW tm{};
    GetTextMetricsW(c.dc, &tm);
    EXPECT_GT(tm.tmHeight, 14);
    SelectObject(c.dc, old);
    DeleteObject(f);
}

TEST_F(Text, BoldIsWiderThanRegular)
{
    Canvas c(10, 10);
    HFONT regular = MakeFont(14, FW_NORMAL), bold = MakeFont(14, FW_BOLD);
    SIZE a, b;
    SelectObject(c.dc, regular);
    GetTextExtentPoint32W(c.dc, u"Dialcore", 8, &a);
    SelectObject(c.dc, bold);
    GetTextExtentPoint32W(c.dc, u"Dialcore", 8, &b);
    EXPECT_GT(b.cx, a.cx);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(regular);
    DeleteObject(bold);
}

TEST_F(Text, ExtentExReportsFitAndPartialWidths)
{
    Canvas c(10, 10);
    HFONT f = MakeFont(14, FW_NORMAL);
    SelectObject(c.dc, f);
    const char16_t* s = u"abcdef";
    int dx[6] = {};
    int fit = -1;
    SIZE whole;
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, s, 6, 1 << 20, &fit, dx, &whole));
    EXPECT_EQ(fit, 6);
    EXPECT_EQ(dx[5], whole.cx);
    for (int i = 1; i < 6; ++i) EXPECT_GT(dx[i], dx[i - 1]);
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, s, 6, dx[2], &fit, nullptr, &whole));
    EXPECT_EQ(fit, 3);
    // A surrogate pair counts as one character spread over two units.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, u'b', 0};
    int pdx[4] = {};
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, pair, 4, 1 << 20, &fit, pdx, &whole));
    EXPECT_EQ(pdx[1], pdx[2]);
    EXPECT_FALSE(GetTextExtentExPointW(nullptr, s, 6, 0, nullptr, nullptr, &whole));
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST_F(Text, VerticalCentringWithAndWithoutSingleLine)
{
    HFONT f = MakeFont(14, FW_BOLD);
    RECT r{0, 0, 120, 40};
    Canvas a(120, 40), b(120, 40), top(120, 40);
    Draw(a, f, u"Centred", r, DT_CENTER | DT_VCENTER);
    Draw(b, f, u"Centred", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Draw(top, f, u"Centred", r, DT_CENTER);
    RECT ia = a.Ink(), ib = b.Ink(), it = top.Ink();
    EXPECT_EQ(ia.top, ib.top);
    EXPECT_EQ(ia.left, ib.left);
    EXPECT_EQ(ia.top - it.top, (40 - 14) / 2);
    // Two lines are not centred: they start at the top.
    Canvas two(120, 40);
    Draw(two, f, u"Centred\nTwo", r, DT_CENTER | DT_VCENTER);
    EXPECT_EQ(two.Ink().top, it.top);
    // DT_BOTTOM puts a single line on the bottom edge.
    Canvas bottom(120, 40);
    Draw(bottom, f, u"Centred", r, DT_CENTER | DT_BOTTOM);
    EXPECT_EQ(bottom.Ink().top - it.top, 40 - 14);
    DeleteObject(f);
}

TEST_F(Text, HorizontalAlignment)
{
    HFONT f = MakeFont(14, FW_NORMAL);
    RECT r{10, 0, 110, 20};
    Canvas left(120, 20), right(120, 20), centre(120, 20);
    Draw(left, f, u"Ab", r, 0);
    Draw(right, f, u"Ab", r, DT_RIGHT);
    Draw(centre, f, u"Ab", r, DT_CENTER);
    SIZE s;
    SelectObject(left.dc, f);
    GetTextExtentPoint32W(left.dc, u"Ab", 2, &s);
    SelectObject(left.dc, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(right.Ink().left - left.Ink().left, 100 - s.cx);
    EXPECT_EQ(centre.Ink().left - left.Ink().left, (100 - s.cx) / 2);
    DeleteObject(f);
}

TEST_F(Text, CalcRectMeasuresWrappedText)
{
    Canvas c(10, 10);
    HFONT f = MakeFont(14, FW_NORMAL);
    SelectObject(c.dc, f);
    RECT one{0, 0, 1000, 14};
    EXPECT_EQ(DrawTextW(c.dc, u"short text", -1, &one, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX), 14);
    EXPECT_EQ(one.bottom, 14);
    EXPECT_LT(one.right, 1000);
    RECT narrow{0, 0, 60, 14};
    int h = DrawTextW(c.dc, u"a much longer text that wraps", -1, &narrow, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(h % 14, 0);
    EXPECT_GE(h, 3 * 14);
    EXPECT_EQ(narrow.bottom, h);
    EXPECT_LE(narrow.right, 60);
    RECT lines{0, 0, 1000, 0};
    EXPECT_EQ(DrawTextW(c.dc, u"a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * 14);
    EXPECT_EQ(DrawTextW(c.dc, u"a\r\nb\nc", -1, &lines, DT_CALCRECT | DT_SINGLELINE), 14);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST_F(Text, PrefixesAndEllipsis)
{
    Canvas c(10, 10);
    HFONT f = MakeFont(14, FW_NORMAL);
    SelectObject(c.dc, f);
    RECT a{0, 0, 1000, 20}, b{0, 0, 1000, 20};
    DrawTextW(c.dc, u"Tom && Jerry", -1, &a, DT_CALCRECT);
    DrawTextW(c.dc, u"Tom & Jerry", -1, &b, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(a.right, b.right);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    // An end ellipsis keeps the text inside the rectangle.
    Canvas e(60, 20);
    Draw(e, f, u"A name far too long for the box", RECT{0, 0, 60, 20}, DT_END_ELLIPSIS);
    RECT ink = e.Ink();
    EXPECT_LE(ink.right, 60);
    EXPECT_GT(ink.right, 40);
    DeleteObject(f);
}

// The pixels of one character drawn alone, white on black.
std::vector<COLORREF> Picture(HFONT font, const char16_t* text)
{
    Canvas c(40, 30);
    Draw(c, font, text, RECT{2, 2, 40, 30}, DT_NOPREFIX);
    std::vector<COLORREF> out;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) out.push_back(GetPixel(c.dc, x, y));
    return out;
}

// Characters that Tahoma and DejaVu Sans lack (Chinese, Japanese, Korean, emoji beyond DejaVu's)
// are drawn from the faces of last resort: each is a glyph of its own, not the missing-glyph box,
// in regular and bold. A name in several scripts is measured as it is drawn: the extent is the
// calculated rectangle's width, the ink ends at it, and an end ellipsis keeps it inside a narrow
// box.
TEST_F(Text, CharactersTheInterfaceFacesLackHaveGlyphsMeasuredAsDrawn)
{
    const char16_t* const samples[] = {u"\u738B", u"\u7530", u"\u3055",     u"\u30AB",
                                       u"\uC9C0", u"\uBBFC", u"\U0001F338", u"\U0001F3B8"};
    for (int weight : {FW_NORMAL, FW_BOLD}) {
        SCOPED_TRACE(weight);
        HFONT f = MakeFont(16, weight);
        const std::vector<COLORREF> box = Picture(f, u"\u0378");  // assigned to nothing
        std::vector<std::vector<COLORREF>> seen;
        for (const char16_t* s : samples) {
            SCOPED_TRACE(plat::WideToUtf8(s));
            const std::vector<COLORREF> p = Picture(f, s);
            EXPECT_NE(p, box) << "drawn as the missing-glyph box";
            for (const auto& other : seen) EXPECT_NE(p, other) << "the same picture as another character";
            seen.push_back(p);
            // A full-width character is about as wide as the font is high.
            Canvas c(10, 10);
            HGDIOBJ old = SelectObject(c.dc, f);
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32W(c.dc, s, int(std::char_traits<char16_t>::length(s)), &size));
            SelectObject(c.dc, old);
            EXPECT_GE(size.cx, 11);
            EXPECT_LE(size.cx, 24);
        }
        DeleteObject(f);
    }
    // A bold fallback glyph is heavier than the regular one.
    HFONT regular = MakeFont(16, FW_NORMAL), bold = MakeFont(16, FW_BOLD);
    auto ink = [](const std::vector<COLORREF>& p) {
        long sum = 0;
        for (COLORREF c : p) sum += GetGValue(c);
        return sum;
    };
    EXPECT_GT(ink(Picture(bold, u"\u738B")), ink(Picture(regular, u"\u738B")));
    DeleteObject(regular);
    DeleteObject(bold);

    const char16_t* const names[] = {u"\u738B\u5C0F\u660E Wang", u"\u7530\u4E2D \u3055\u304F\u3089",
                                     u"\uAE40\uC9C0\uBBFC", u"Lily \U0001F338", u"\u0395\u03BB\u03AD\u03BD\u03B7"};
    HFONT f = MakeFont(16, FW_NORMAL);
    for (const char16_t* name : names) {
        SCOPED_TRACE(plat::WideToUtf8(name));
        const int n = int(std::char_traits<char16_t>::length(name));
        Canvas c(200, 30);
        HGDIOBJ old = SelectObject(c.dc, f);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(c.dc, name, n, &size));
        RECT calc{0, 0, 200, 30};
        DrawTextW(c.dc, name, n, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_EQ(calc.right, size.cx);
        SelectObject(c.dc, old);
        Draw(c, f, name, RECT{0, 0, 200, 30}, DT_SINGLELINE | DT_NOPREFIX);
        const RECT drawn = c.Ink();
        EXPECT_LE(drawn.right, size.cx + 1);
        EXPECT_GE(drawn.right, size.cx - 4);

        Canvas e(40, 30);
        Draw(e, f, name, RECT{0, 0, 40, 30}, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        EXPECT_LE(e.Ink().right, 40);
    }
    DeleteObject(f);
}

TEST_F(Text, OpaqueBackgroundFillsTheCell)
{
    Canvas c(60, 20);
    HFONT f = MakeFont(14, FW_NORMAL);
    SelectObject(c.dc, f);
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(0, 0, 255));
    SetTextColor(c.dc, RGB(255, 255, 255));
    ASSERT_TRUE(ExtTextOutW(c.dc, 2, 3, 0, nullptr, u"ii", 2, nullptr));
    SIZE s;
    GetTextExtentPoint32W(c.dc, u"ii", 2, &s);
    EXPECT_EQ(GetPixel(c.dc, 2, 3), RGB(0, 0, 248));
    EXPECT_EQ(GetPixel(c.dc, 2 + s.cx - 1, 3 + 13), RGB(0, 0, 248));
    EXPECT_EQ(GetPixel(c.dc, 2 + s.cx, 3), RGB(0, 0, 0));
    // ETO_OPAQUE fills the given rectangle whatever the mode.
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{40, 0, 50, 5};
    ASSERT_TRUE(ExtTextOutW(c.dc, 40, 0, ETO_OPAQUE, &r, u"", 0, nullptr));
    EXPECT_EQ(GetPixel(c.dc, 49, 4), RGB(0, 0, 248));
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST_F(Text, RotatedTextRunsAlongItsEscapement)
{
    HFONT up = MakeFont(14, FW_BOLD, 900), down = MakeFont(14, FW_BOLD, 2700);
    Canvas a(40, 120), b(40, 120);
    SelectObject(a.dc, up);
    SetTextColor(a.dc, RGB(255, 255, 255));
    SetBkMode(a.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(a.dc, 10, 110, 0, nullptr, u"Personal", 8, nullptr));
    RECT ia = a.Ink();
    EXPECT_GE(ia.left, 10);
    EXPECT_LE(ia.right, 10 + 14);
    EXPECT_LE(ia.bottom, 110);
    EXPECT_GT(ia.bottom - ia.top, 40);
    SelectObject(b.dc, down);
    SetTextColor(b.dc, RGB(255, 255, 255));
    SetBkMode(b.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(b.dc, 30, 10, 0, nullptr, u"Personal", 8, nullptr));
    RECT ib = b.Ink();
    EXPECT_LE(ib.right, 30);
    EXPECT_GE(ib.left, 30 - 14);
    EXPECT_GE(ib.top, 10);
    EXPECT_EQ(ib.bottom - ib.top, ia.bottom - ia.top);
    // Other angles turn too: 45 degrees climbs up and to the right.
    HFONT diagonal = MakeFont(14, FW_BOLD, 450);
    Canvas g(100, 100);
    SelectObject(g.dc, diagonal);
    SetTextColor(g.dc, RGB(255, 255, 255));
    SetBkMode(g.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(g.dc, 10, 80, 0, nullptr, u"Personal", 8, nullptr));
    RECT ig = g.Ink();
    EXPECT_GE(ig.left, 9);
    EXPECT_LT(ig.top, 50);
    EXPECT_GT(ig.right, 50);
    EXPECT_LE(ig.bottom, 80 + 12);
    SelectObject(g.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(diagonal);
    SelectObject(a.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(b.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(up);
    DeleteObject(down);
}

TEST_F(Text, RenderingIsRepeatable)
{
    HFONT f = MakeFont(13, FW_NORMAL);
    Canvas a(100, 20, 24), b(100, 20, 24);
    Draw(a, f, u"0123456789 abc", RECT{0, 0, 100, 20}, DT_VCENTER);
    Draw(b, f, u"0123456789 abc", RECT{0, 0, 100, 20}, DT_VCENTER);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(GetPixel(a.dc, x, y), GetPixel(b.dc, x, y));
    DeleteObject(f);
}

TEST_F(Text, FontsOfOneFileDrawAlikeWhicheverAreDeleted)
{
    // Fonts of one face file share what they read of it: deleting some leaves the others, and
    // those made later, drawing as before.
    auto drawn = [](HFONT f) {
        Canvas c(120, 24, 24);
        Draw(c, f, u"Ava Brown 0155", RECT{0, 0, 120, 24}, DT_VCENTER);
        std::vector<COLORREF> px;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x) px.push_back(GetPixel(c.dc, x, y));
        return px;
    };
    HFONT first = MakeFont(14, FW_BOLD), same = MakeFont(14, FW_BOLD), larger = MakeFont(20, FW_BOLD);
    const std::vector<COLORREF> want = drawn(first), wantLarger = drawn(larger);
    EXPECT_EQ(want, drawn(same));
    DeleteObject(first);
    DeleteObject(larger);
    EXPECT_EQ(want, drawn(same));
    HFONT again = MakeFont(14, FW_BOLD), largerAgain = MakeFont(20, FW_BOLD);
    DeleteObject(same);
    EXPECT_EQ(want, drawn(again));
    EXPECT_EQ(wantLarger, drawn(largerAgain));
    DeleteObject(again);
    DeleteObject(largerAgain);
}

TEST_F(Text, StrangeInputStaysInsideItsRectangle)
{
    Canvas c(120, 40);
    HFONT f = MakeFont(14, FW_NORMAL);
    // A very long caller name, control characters and a lone surrogate.
    std::u16string name(5000, u'W');
    name += u"\t\x01\xD800x";
    RECT r{10, 10, 110, 30};
    Draw(c, f, name.c_str(), r, DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    RECT ink = c.Ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 110);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 30);
    // Without an ellipsis the text is clipped to the rectangle unless DT_NOCLIP says otherwise.
    Canvas clipped(120, 40), unclipped(120, 40);
    Draw(clipped, f, name.c_str(), r, DT_SINGLELINE);
    Draw(unclipped, f, name.c_str(), r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_LE(clipped.Ink().right, 110);
    EXPECT_GT(unclipped.Ink().right, 110);
    DeleteObject(f);
    // Unknown faces fall back to DejaVu Sans; absurd sizes are bounded.
    for (HFONT odd : {MakeFont(14, FW_NORMAL, 0, CLEARTYPE_QUALITY, u"No Such Face"), MakeFont(0, 0),
                      MakeFont(100000, FW_BOLD), MakeFont(-3, FW_NORMAL)}) {
        ASSERT_NE(odd, nullptr);
        Canvas k(40, 20);
        HGDIOBJ old = SelectObject(k.dc, odd);
        TEXTMETRICW tm{};
        EXPECT_TRUE(GetTextMetricsW(k.dc, &tm));
        EXPECT_GT(tm.tmHeight, 0);
        EXPECT_TRUE(ExtTextOutW(k.dc, 0, 0, ETO_CLIPPED, nullptr, u"Ag", 2, nullptr));
        SelectObject(k.dc, old);
        DeleteObject(odd);
    }
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST_F(Text, ExtTextOutClipsToItsRectangle)
{
    Canvas c(60, 20);
    HFONT f = MakeFont(14, FW_BOLD);
    SelectObject(c.dc, f);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 12, 20};
    ASSERT_TRUE(ExtTextOutW(c.dc, 2, 2, ETO_CLIPPED, &r, u"WWWW", 4, nullptr));
    EXPECT_LE(c.Ink().right, 12);
    // Explicit advances place each character.
    Canvas d(60, 20);
    SelectObject(d.dc, f);
    SetTextColor(d.dc, RGB(255, 255, 255));
    SetBkMode(d.dc, TRANSPARENT);
    INT dx[2] = {30, 0};
    ASSERT_TRUE(ExtTextOutW(d.dc, 0, 0, 0, nullptr, u"ll", 2, dx));
    RECT ink = d.Ink();
    EXPECT_GE(ink.right, 30);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// ---- Right-to-left and shaped text --------------------------------------------------------------

// Every pixel of a canvas.
std::vector<COLORREF> Pixels(const Canvas& c)
{
    std::vector<COLORREF> out;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) out.push_back(GetPixel(c.dc, x, y));
    return out;
}

int Extent(HFONT f, const std::u16string& s)
{
    Canvas c(4, 4);
    HGDIOBJ old = SelectObject(c.dc, f);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(c.dc, s.c_str(), int(s.size()), &size));
    SelectObject(c.dc, old);
    return size.cx;
}

void Out(Canvas& c, HFONT f, int x, const std::u16string& s, int y = 2)
{
    HGDIOBJ old = SelectObject(c.dc, f);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    ExtTextOutW(c.dc, x, y, 0, nullptr, s.c_str(), UINT(s.size()), nullptr);
    SelectObject(c.dc, old);
}

const std::u16string kDavid = u"\u05D3\u05D5\u05D3";               // Hebrew, three letters
const std::u16string kCohen = u"\u05DB\u05D4\u05DF";               // Hebrew
const std::u16string kAli = u"\u0639\u0644\u064A";                 // Arabic, three letters that join
const std::u16string kFatima = u"\u0641\u0627\u0637\u0645\u0629";  // Arabic

// Hebrew is drawn from right to left: the first letter stands rightmost, as if the letters were
// drawn one by one from the right. Arabic letters join: the word is narrower than its letters
// drawn apart. The faces have both scripts, in both weights.
TEST_F(Text, RightToLeftTextIsDrawnFromTheRightAndArabicJoins)
{
    for (int weight : {FW_NORMAL, FW_BOLD}) {
        HFONT w = MakeFont(16, weight);
        const std::vector<COLORREF> box = Picture(w, u"\u0378");
        for (const char16_t* letter : {u"\u05D0", u"\u05E9", u"\u0639", u"\u0647"})
            EXPECT_NE(box, Picture(w, letter)) << int(letter[0]) << " is the missing-glyph box";
        DeleteObject(w);
    }
    HFONT f = MakeFont(16, FW_NORMAL);
    const std::u16string word = u"\u05D0\u05D1\u05D2";  // alef, bet, gimel
    Canvas whole(80, 24), apart(80, 24);
    Out(whole, f, 4, word);
    int x = 4;
    for (int i = int(word.size()) - 1; i >= 0; --i) {
        const std::u16string letter(1, word[size_t(i)]);
        Out(apart, f, x, letter);
        x += Extent(f, letter);
    }
    EXPECT_EQ(Pixels(apart), Pixels(whole));
    EXPECT_EQ(x - 4, Extent(f, word));

    int letters = 0;
    for (char16_t c : kAli) letters += Extent(f, std::u16string(1, c));
    EXPECT_LT(Extent(f, kAli), letters - 2);
    DeleteObject(f);

    // The dots under a final yeh reach below the cell: they are drawn, not cut off.
    for (int height : {13, 14, 26, 28}) {
        SCOPED_TRACE(height);
        HFONT b = MakeFont(height, FW_BOLD);
        Canvas c(120, 60);
        Draw(c, b, kAli.c_str(), RECT{0, 0, 120, 60}, DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_GT(c.Ink().bottom, height);
        DeleteObject(b);
    }
}

// What GetTextExtentPoint32W measures is what DT_CALCRECT measures and what is drawn: an opaque
// background covers exactly the measured cell, and the ink stays inside it, in both directions.
TEST_F(Text, NamesInEveryDirectionAreDrawnAsWideAsMeasured)
{
    const std::u16string names[] = {
        kDavid + u" " + kCohen, kFatima + u" " + kAli, kFatima + u" Haddad", u"Yael " + kCohen + u" (2)", u"Ann Lee",
    };
    for (int weight : {FW_NORMAL, FW_BOLD}) {
        HFONT f = MakeFont(14, weight);
        for (const std::u16string& name : names) {
            SCOPED_TRACE(plat::WideToUtf8(name.c_str()));
            const int w = Extent(f, name);
            Canvas c(200, 20);
            HGDIOBJ old = SelectObject(c.dc, f);
            RECT calc{0, 0, 200, 20};
            DrawTextW(c.dc, name.c_str(), int(name.size()), &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            EXPECT_EQ(w, calc.right);
            SetBkMode(c.dc, OPAQUE);
            SetBkColor(c.dc, RGB(0, 0, 255));
            SetTextColor(c.dc, RGB(255, 255, 255));
            ASSERT_TRUE(ExtTextOutW(c.dc, 10, 0, 0, nullptr, name.c_str(), UINT(name.size()), nullptr));
            SelectObject(c.dc, old);
            int covered = 0;
            for (int x = 0; x < c.width; ++x) covered += GetPixel(c.dc, x, 0) != RGB(0, 0, 0);
            EXPECT_EQ(w, covered);
            const RECT ink = c.Ink();
            EXPECT_GE(ink.left, 10 - 1);
            EXPECT_LE(ink.right, 10 + w + 1);
        }
        DeleteObject(f);
    }
}

// The end ellipsis keeps the start of the text and puts "..." after its logical end: at the
// left of a right-to-left line, at the right of a left-to-right one.
TEST_F(Text, EllipsisFollowsTheLogicalEnd)
{
    HFONT f = MakeFont(14, FW_NORMAL);
    const std::u16string rtl = kDavid + u" " + kCohen + u" " + kDavid;
    const std::u16string ltr = u"Ann Lee " + kCohen;
    const int box = 40;
    for (const std::u16string& text : {rtl, ltr}) {
        SCOPED_TRACE(plat::WideToUtf8(text.c_str()));
        ASSERT_GT(Extent(f, text), box);
        Canvas cut(box, 20);
        Draw(cut, f, text.c_str(), RECT{0, 0, box, 20}, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The picture is that of a start of the text with "..." appended, drawn whole.
        size_t kept = 0;
        for (size_t k = 1; k < text.size() && !kept; ++k) {
            Canvas candidate(box, 20);
            const std::u16string shown = text.substr(0, k) + u"...";
            Draw(candidate, f, shown.c_str(), RECT{0, 0, box, 20}, DT_SINGLELINE | DT_NOPREFIX);
            if (Pixels(candidate) == Pixels(cut)) kept = k;
        }
        ASSERT_GT(kept, 0u) << "not a start of the text and \"...\"";
        EXPECT_LE(Extent(f, text.substr(0, kept) + u"..."), box);
        EXPECT_GT(Extent(f, text.substr(0, kept + 1) + u"..."), box);
        // The dots stand where they are drawn alone.
        const int dots = Extent(f, u"...");
        const int at = text == rtl ? 0 : Extent(f, text.substr(0, kept));
        Canvas alone(box, 20);
        Out(alone, f, at, u"...", 0);
        for (int y = 0; y < 20; ++y)
            for (int x = at; x < at + dots; ++x)
                ASSERT_EQ(GetPixel(alone.dc, x, y), GetPixel(cut.dc, x, y)) << x << "," << y;
    }
    DeleteObject(f);
}

// Wrapping breaks a right-to-left paragraph at its logical word order: each line holds the next
// words, and runs from the right on its own.
TEST_F(Text, WrappedRightToLeftLinesHoldTheWordsInOrder)
{
    HFONT f = MakeFont(14, FW_NORMAL);
    const std::u16string first = kDavid + u" " + kCohen, second = kFatima + u" " + kAli;
    const int width = std::max(Extent(f, first), Extent(f, second)) + 2;
    ASSERT_GT(Extent(f, first + u" " + kFatima), width);
    Canvas wrapped(width, 60), apart(width, 60);
    Draw(wrapped, f, (first + u" " + second).c_str(), RECT{0, 0, width, 60}, DT_WORDBREAK | DT_NOPREFIX | DT_RIGHT);
    Draw(apart, f, first.c_str(), RECT{0, 0, width, 60}, DT_NOPREFIX | DT_RIGHT);
    Draw(apart, f, second.c_str(), RECT{0, 14, width, 60}, DT_NOPREFIX | DT_RIGHT);
    EXPECT_EQ(Pixels(apart), Pixels(wrapped));
    DeleteObject(f);
}

// Names and texts in both directions: alignment as given, the end ellipsis at the logical end,
// a wrapped right-to-left paragraph, pointed Hebrew and turned Arabic.
TEST_F(Text, GoldenRightToLeftAndShaped)
{
    Canvas c(240, 200);
    HFONT bold = MakeFont(14, FW_BOLD), regular = MakeFont(13, FW_NORMAL), up = MakeFont(14, FW_BOLD, 900);
    RECT rows[6];
    for (int i = 0; i < 6; ++i) {
        rows[i] = RECT{24, 4 + i * 20, 236, 22 + i * 20};
        c.Fill(RGB(40, 40, 90), rows[i]);
    }
    const std::u16string names = kDavid + u" " + kCohen;
    Draw(c, bold, names.c_str(), rows[0], DT_VCENTER | DT_NOPREFIX);
    Draw(c, bold, names.c_str(), rows[0], DT_RIGHT | DT_VCENTER | DT_NOPREFIX, RGB(255, 255, 0));
    Draw(c, bold, (kFatima + u" " + kAli).c_str(), rows[1], DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    Draw(c, regular, (kFatima + u" Haddad (" + kAli + u") 2").c_str(), rows[2], DT_VCENTER | DT_NOPREFIX);
    Draw(c, regular, (u"Omar " + kFatima + u", Beirut").c_str(), rows[3], DT_VCENTER | DT_NOPREFIX);
    std::u16string longName = kAli;
    for (int i = 0; i < 5; ++i) longName += u" " + kFatima + u" " + kAli;
    Draw(c, regular, longName.c_str(), rows[4], DT_RIGHT | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX,
         RGB(0xEE, 0xEE, 0xEE));
    Draw(c, bold, u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05E2\u05D5\u05B9\u05DC\u05B8\u05DD", rows[5],
         DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    Draw(c, regular, (kDavid + u" " + kCohen + u" " + kDavid + u" " + kCohen + u" 10:30 " + kDavid).c_str(),
         RECT{24, 126, 120, 196}, DT_WORDBREAK | DT_RIGHT | DT_NOPREFIX);
    SelectObject(c.dc, up);
    SetTextColor(c.dc, RGB(255, 255, 255));
    ExtTextOutW(c.dc, 4, 196, 0, nullptr, kFatima.c_str(), UINT(kFatima.size()), nullptr);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(plat::testing::MatchesGolden(c.dc, "platform/gdi/tests/golden/text_bidi.png"));
    for (HFONT f : {bold, regular, up}) DeleteObject(f);
}

// ---- Golden images ------------------------------------------------------------------------------

void DrawSamples(Canvas& c, const int* heights, int n)
{
    int y = 2;
    for (int i = 0; i < n; ++i) {
        for (int weight : {FW_NORMAL, FW_BOLD}) {
            HFONT f = MakeFont(heights[i], weight);
            std::u16string line = (weight == FW_BOLD ? u"Bold " : u"Regular ") + std::u16string(u"Tahoma ") +
                                  std::u16string(1, u'0' + heights[i] / 10) +
                                  std::u16string(1, u'0' + heights[i] % 10) + u": +1 (206) 555-0142 Ringala";
            Draw(c, f, line.c_str(), RECT{4, y, c.width - 4, y + heights[i]}, DT_NOPREFIX);
            y += heights[i] + 2;
            DeleteObject(f);
        }
    }
}

// The suite's font sizes at each resolution: at QVGA the title and list font (I*4/9), the
// second line and strip fonts (I*13/32, I*3/7) and I/2; at VGA the same for I = 64.
struct TahomaCase {
    const char* name;
    int width, height;
    std::vector<int> heights;
    friend void PrintTo(const TahomaCase& t, std::ostream* os) { *os << t.name; }
};

class GoldenTahoma : public Text, public ::testing::WithParamInterface<TahomaCase> {};

TEST_P(GoldenTahoma, SamplesOfEachSize)
{
    const TahomaCase& t = GetParam();
    Canvas c(t.width, t.height);
    DrawSamples(c, t.heights.data(), int(t.heights.size()));
    EXPECT_TRUE(plat::testing::MatchesGolden(c.dc, std::string("platform/gdi/tests/golden/tahoma_") + t.name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, GoldenTahoma,
                         ::testing::Values(TahomaCase{"qvga", 240, 100, {13, 14, 16}},
                                           TahomaCase{"vga", 480, 240, {26, 27, 28, 32}}),
                         [](const ::testing::TestParamInfo<TahomaCase>& info) { return std::string(info.param.name); });

TEST_F(Text, GoldenAlignedAndRotated)
{
    Canvas c(240, 160);
    HFONT bold = MakeFont(14, FW_BOLD), regular = MakeFont(13, FW_NORMAL);
    HFONT up = MakeFont(14, FW_BOLD, 900), down = MakeFont(14, FW_BOLD, 2700);
    HFONT mono = MakeFont(14, FW_NORMAL, 0, DEFAULT_QUALITY);
    RECT boxes[] = {{40, 4, 236, 30}, {40, 34, 236, 60}, {40, 64, 236, 90}, {40, 94, 236, 120}};
    for (const RECT& r : boxes) c.Fill(RGB(40, 40, 90), r);
    Draw(c, bold, u"Incoming call", boxes[0], DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    Draw(c, regular, u"Mobile", boxes[1], DT_RIGHT | DT_VCENTER, RGB(0xEE, 0xEE, 0xEE));
    Draw(c, regular, u"Seattle, Washington, United States of America", boxes[2], DT_VCENTER | DT_END_ELLIPSIS,
         RGB(255, 255, 0));
    Draw(c, mono, u"Not antialiased", boxes[3], DT_CENTER | DT_VCENTER);
    // Turned strip titles, as the favourites strip draws them.
    SelectObject(c.dc, up);
    SetTextColor(c.dc, RGB(255, 255, 255));
    ExtTextOutW(c.dc, 4, 156, 0, nullptr, u"Personal", 8, nullptr);
    SelectObject(c.dc, down);
    ExtTextOutW(c.dc, 36, 4, 0, nullptr, u"Business", 8, nullptr);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    Draw(c, bold, u"A two-line text\nwrapped at the break", RECT{40, 124, 236, 156}, DT_CENTER);
    EXPECT_TRUE(plat::testing::MatchesGolden(c.dc, "platform/gdi/tests/golden/text_layout.png"));
    for (HFONT f : {bold, regular, up, down, mono}) DeleteObject(f);
}

}  // namespace
