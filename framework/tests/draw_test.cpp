// Drawing helpers: DC helpers, text shortening, gradients, blends, alpha merging, tiling; goldens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QorBitmap.h"
#include "QorDraw.h"
#include "golden.h"
#include "temp_device.h"

namespace {

// These tests call the drawing functions on small in-memory bitmaps and judge them by what can be
// read back: pixels, alpha values, the DC's selected objects and the returned codes. Make gives a
// bitmap of known size, depth and colour, and SamePixels compares a result with one drawn in a
// plainer way. Expected colours are worked out by hand per depth, because 16-bit pixels keep only
// 5, 6 and 5 bits per channel. The golden tests at the end draw whole scenes and compare them with
// stored images. Each test owns the fonts it creates and deletes them once no DC holds them.
class QorDrawTest : public ::testing::Test {
protected:
    plat::testing::TempDevice device;

    // Returns void because the gtest ASSERT macros need that. A failed assertion leaves only Make,
    // not the test that called it. The fill gives every pixel a known colour before a test draws.
    static void Make(CQorBitmap& b, int w, int h, int bpp, COLORREF fill = RGB(0, 0, 0))
    {
        ASSERT_EQ(b.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, bpp), S_OK);
        b.FillRect(RECT{0, 0, w, h}, fill);
    }
    // The loops take their bounds from a alone, so both bitmaps must have the same size. The first
    // differing pixel ends the comparison.
    static bool SamePixels(const CQorBitmap& a, const CQorBitmap& b)
    {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
        return true;
    }
    // The caller owns the returned font and must delete it.
    static HFONT Font(int h = 14, int weight = FW_BOLD)
    {
        return QorCreateFont(h, weight, TRUE, u"Tahoma", 0, 0, FALSE);
    }
};

TEST_F(QorDrawTest, RectsIntersect)
{
    // Right and bottom edges do not belong to a rectangle: 0..10 and 10..20 share only the
    // coordinate 10, so they do not intersect.
    struct Case {
        RECT a, b;
        int expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, 1},  {{0, 0, 10, 10}, {10, 0, 20, 10}, 0},  // shared edge
        {{0, 0, 10, 10}, {0, 10, 10, 20}, 0}, {{0, 0, 10, 10}, {2, 2, 3, 3}, 1},    {{0, 0, 10, 10}, {-5, -5, 0, 0}, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(QorRectsIntersect(k.a, k.b), k.expected);
        // The same pair in the other order must give the same answer.
        EXPECT_EQ(QorRectsIntersect(k.b, k.a), k.expected);
    }
}

TEST_F(QorDrawTest, FillRectWithTheKeyGivesTheKeyWord)
{
    CQorBitmap b;
    Make(b, 2, 2, 16);
    ASSERT_EQ(QorFillRect(b.GetDC(), RECT{0, 0, 2, 2}, QOR_COLORKEY), S_OK);
    // The raw word is read instead of a COLORREF to pin the exact stored value: 0xF81F is red 31,
    // green 0, blue 31 in 5-6-5 bits. Taking row 1 also shows that the fill reached the last row.
    WORD w;
    memcpy(&w, b.Row(1), 2);
    EXPECT_EQ(w, 0xF81F);
}

TEST_F(QorDrawTest, ShorteningFitsOrEndsInDots)
{
    HFONT f = Font();
    CQorBitmap probe;
    Make(probe, 1, 1, 16);
    // Widths are measured with the same font the drawing uses; otherwise the boxes below would not
    // sit exactly on the limit where a text still fits.
    SelectObject(probe.GetDC(), f);
    auto width = [&](const char16_t* s) {
        SIZE sz;
        int n = 0;
        while (s[n]) ++n;
        GetTextExtentPoint32W(probe.GetDC(), s, n, &sz);
        return (int)sz.cx;
    };
    // The boxes are exactly as wide as the text expected in them, so these cases test the limit
    // itself. "Alexander" has nine letters: dropping four leaves "Alexa...", and the next narrower
    // result drops one more for "Alex...".
    struct Case {
        const char16_t* text;
        int box;                // rectangle width
        const char16_t* shown;  // what must appear
    } cases[] = {
        {u"Alexander", width(u"Alexander"), u"Alexander"},  // fits: unchanged
        {u"Alexander", width(u"Alexa..."), u"Alexa..."},    // one pass: the last four become "..."
        {u"Alexander", width(u"Alex..."), u"Alex..."},
        {u"Alexander", 1, u"..."},  // stops at "..."
        {u"Wm", 1, u"..."},         // too short to shorten in place
        {u"W", 1, u"..."},
    };
    // Puts a stock font back into the probe's DC, so that f is no longer selected anywhere when it
    // is deleted at the end.
    SelectObject(probe.GetDC(), GetStockObject(SYSTEM_FONT));
    for (const Case& k : cases) {
        // Both bitmaps are drawn with the same font, colour and alignment. Only got uses
        // QOR_DT_SHORTEN, while want receives the finished text, so any difference comes from the
        // shortening.
        CQorBitmap got, want;
        Make(got, 120, 20, 16);
        Make(want, 120, 20, 16);
        RECT r{0, 0, k.box, 20};
        // Unclipped, so that a "..." wider than its rectangle still shows.
        ASSERT_EQ(QorDrawText(got.GetDC(), k.text, &r, DT_VCENTER | DT_NOCLIP | QOR_DT_SHORTEN, f, RGB(255, 255, 255),
                              TRANSPARENT),
                  S_OK);
        // A second rectangle with the same values keeps the reference independent of anything the
        // first call did to r.
        RECT r2{0, 0, k.box, 20};
        QorDrawText(want.GetDC(), k.shown, &r2, DT_VCENTER | DT_NOCLIP, f, RGB(255, 255, 255), TRANSPARENT);
        EXPECT_TRUE(SamePixels(got, want)) << std::string(k.text, k.text + 1) << " in " << k.box;
        // Something was drawn at all (two blank bitmaps would compare equal).
        bool ink = false;
        for (int y = 0; y < 20 && !ink; ++y)
            for (int x = 0; x < 120 && !ink; ++x) ink = got.GetPixel(x, y) != 0;
        EXPECT_TRUE(ink) << std::string(k.text, k.text + 1) << " in " << k.box;
    }
    DeleteObject(f);
}

// The shortened text as a pass-by-pass shortening gives it: the longest start, at most four
// characters short of the whole, that fits with "..." after it; "..." alone when none does.
// Starts are tried from the shortest, as their widths only grow, so that a long text costs the
// reference no more than the part that fits.
std::u16string ReferenceShortening(HDC dc, const std::u16string& text, int box)
{
    // Measures in whatever font is selected in dc, so the caller must select the drawing font
    // first.
    auto width = [&](const std::u16string& s) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &sz);
        return int(sz.cx);
    };
    if (width(text) <= box) return text;
    // Negative for texts under four characters: "Wm" gives -2, the loop never runs, keep stays 0
    // and the result is "..." alone. A nine-letter text may keep at most five.
    const int most = int(text.size()) - 4;
    int keep = 0;
    while (keep + 1 <= most && width(text.substr(0, size_t(keep) + 1) + u"...") <= box) ++keep;
    return text.substr(0, size_t(keep)) + u"...";
}

TEST_F(QorDrawTest, ShorteningOfLongTextsKeepsTheLongestStartThatFits)
{
    HFONT f = Font(13, FW_NORMAL);
    CQorBitmap probe;
    Make(probe, 1, 1, 16);
    HGDIOBJ old = SelectObject(probe.GetDC(), f);
    // The ampersand is why both drawings pass DT_NOPREFIX: without it DrawText would treat the
    // character as a prefix mark, and the drawn width would no longer match the one
    // GetTextExtentPoint32W measures.
    std::u16string mixed = u"Wilhelmina Quintessa-Ramirez & Ill";
    std::u16string huge;
    for (int i = 0; huge.size() < 100000; ++i) huge += u"Bartholomew Montgomery-Fitzwilliam ";
    // The repeated piece has 35 characters, so the loop stops at 2858 pieces, or 100,030
    // characters; the cut brings the text to exactly 100,000.
    huge.resize(100000);
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<int> boxes;
    } cases[] = {
        {"every width of a name", mixed, {}},
        {"a name of 100,000 characters", huge, {0, 1, 9, 40, 150, 233, 470}},
    };
    // Fills the list left empty above with 0, 3, 6 and so on up to 198, which takes the name
    // through many shortened lengths.
    for (int w = 0; w <= 200; w += 3) cases[0].boxes.push_back(w);
    for (const Case& k : cases) {
        for (int box : k.boxes) {
            SCOPED_TRACE(std::string(k.what) + " in " + std::to_string(box));
            // The probe's DC still holds f here, so the reference measures with the font that both
            // drawings use.
            const std::u16string shown = ReferenceShortening(probe.GetDC(), k.text, box);
            CQorBitmap got, want;
            // 480 pixels are wider than the largest box of 470, so a text that fits its box is not
            // cut by the bitmap's edge.
            Make(got, 480, 18, 16);
            Make(want, 480, 18, 16);
            RECT r{0, 0, box, 18};
            ASSERT_EQ(
                QorDrawText(got.GetDC(), k.text.c_str(), &r, DT_VCENTER | DT_NOCLIP | DT_NOPREFIX | QOR_DT_SHORTEN, f,
                            RGB(255, 255, 255), TRANSPARENT),
                S_OK);
            RECT r2{0, 0, box, 18};
            QorDrawText(want.GetDC(), shown.c_str(), &r2, DT_VCENTER | DT_NOCLIP | DT_NOPREFIX, f, RGB(255, 255, 255),
                        TRANSPARENT);
            EXPECT_TRUE(SamePixels(got, want)) << "expected " << shown.size() << " characters";
        }
    }
    // The old font goes back before f is deleted, as a font should not be deleted while a DC has
    // it selected.
    SelectObject(probe.GetDC(), old);
    DeleteObject(f);
}

TEST_F(QorDrawTest, DrawTextRestoresTheDCAndKeepsTheColourForTheKey)
{
    CQorBitmap b;
    // At 24 bits pure green reads back as RGB(0, 255, 0). At 16 bits it would come back with green
    // 252 and the search below would find nothing.
    Make(b, 60, 20, 24);
    HDC dc = b.GetDC();
    HFONT f = Font();
    // QOR_COLORKEY as the text colour means "keep the DC's own colour", so the text must come out
    // in this green.
    SetTextColor(dc, RGB(0, 255, 0));
    // OPAQUE differs from the TRANSPARENT passed to the call, so a background mode that was not
    // put back would show.
    SetBkMode(dc, OPAQUE);
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    RECT r{0, 0, 60, 20};
    ASSERT_EQ(QorDrawText(dc, u"Hi", &r, 0, f, QOR_COLORKEY, TRANSPARENT), S_OK);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 255, 0));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    bool green = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) green |= b.GetPixel(x, y) == RGB(0, 255, 0);
    EXPECT_TRUE(green);
    // The right edge 5 lies left of the left edge 10. Such a rectangle is refused, as are a null
    // DC and a null text.
    RECT inverted{10, 0, 5, 20};
    EXPECT_EQ(QorDrawText(dc, u"Hi", &inverted, 0, f, 0, TRANSPARENT), E_INVALIDARG);
    EXPECT_EQ(QorDrawText(nullptr, u"Hi", &r, 0, f, 0, TRANSPARENT), E_INVALIDARG);
    EXPECT_EQ(QorDrawText(dc, nullptr, &r, 0, f, 0, TRANSPARENT), E_INVALIDARG);
    DeleteObject(f);
}

TEST_F(QorDrawTest, ShadowTextLeavesTheRectangleInPlace)
{
    CQorBitmap b;
    Make(b, 60, 20, 16);
    HFONT f = Font();
    RECT r{2, 2, 50, 18};
    ASSERT_EQ(QorDrawShadowText(b.GetDC(), u"I", &r, DT_CENTER | DT_VCENTER, f, RGB(255, 255, 255), RGB(255, 0, 0),
                                TRANSPARENT),
              S_OK);
    // One horizontal and one vertical edge are enough to notice a rectangle left shifted by the
    // shadow's offset in either direction.
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 18);
    // The shadow shows right of and below the text.
    bool red = false;
    // Red 255 is stored as 31 in five bits and reads back as 31 * 8 = 248.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) red |= b.GetPixel(x, y) == RGB(248, 0, 0);
    EXPECT_TRUE(red);
    // A failing first drawing also gives the rectangle back.
    RECT bad{10, 2, 9, 18};
    EXPECT_EQ(QorDrawShadowText(b.GetDC(), u"I", &bad, 0, f, 0, 0, TRANSPARENT), E_INVALIDARG);
    EXPECT_EQ(bad.left, 10);
    EXPECT_EQ(bad.top, 2);
    DeleteObject(f);
}

TEST_F(QorDrawTest, RoundRectNoColourAndObjectsRestored)
{
    CQorBitmap b, blank;
    Make(b, 20, 20, 16, RGB(10, 20, 30));
    // An untouched twin serves as the reference because RGB(10, 20, 30) does not survive 16 bits:
    // it reads back as RGB(8, 20, 24).
    Make(blank, 20, 20, 16, RGB(10, 20, 30));
    HDC dc = b.GetDC();
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH);
    // Success is answered with 1 here, not S_OK, although a null DC gives an HRESULT error. With
    // neither fill nor edge colour the call still succeeds and changes no pixel.
    EXPECT_EQ(QorRoundRect(dc, RECT{0, 0, 20, 20}, QOR_NOCOLOR, QOR_NOCOLOR, 6, 6), 1);
    EXPECT_TRUE(SamePixels(b, blank));
    EXPECT_EQ(QorRoundRect(dc, RECT{0, 0, 20, 20}, RGB(255, 255, 0), RGB(0, 0, 0), 6, 6), 1);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    // The first colour fills and the second draws the edge. Yellow reads back as 248 and 252 after
    // the loss of the low bits, while the black edge is exact.
    EXPECT_EQ(b.GetPixel(10, 10), RGB(248, 252, 0));
    EXPECT_EQ(b.GetPixel(10, 0), RGB(0, 0, 0));
    EXPECT_EQ(b.GetPixel(0, 0), blank.GetPixel(0, 0));  // outside the corner
    EXPECT_EQ(QorRoundRect(nullptr, RECT{0, 0, 1, 1}, 0, 0, 1, 1), E_INVALIDARG);
}

TEST_F(QorDrawTest, LinesPensAndFonts)
{
    CQorBitmap b;
    Make(b, 10, 10, 24);
    EXPECT_EQ(QorDrawLine(b.GetDC(), 1, 5, 8, 5, RGB(255, 255, 255), 1), S_OK);
    // The end point is not part of the line: from 1 to 8 the pixels 1 to 7 are set and 8 stays
    // black.
    EXPECT_EQ(b.GetPixel(1, 5), RGB(255, 255, 255));
    EXPECT_EQ(b.GetPixel(7, 5), RGB(255, 255, 255));
    EXPECT_EQ(b.GetPixel(8, 5), RGB(0, 0, 0));
    EXPECT_EQ(QorDrawLine(b.GetDC(), 1, 1, 8, 1, RGB(255, 255, 255), -1), S_OK);  // no pen, nothing drawn
    EXPECT_EQ(b.GetPixel(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(QorDrawLine(nullptr, 0, 0, 1, 1, 0, 1), E_INVALIDARG);
    EXPECT_EQ(QorCreatePen(0, PS_SOLID, -1), nullptr);

    EXPECT_EQ(QorCreateFont(-1, 400, TRUE, u"Tahoma", 0, 0, FALSE), nullptr);
    EXPECT_EQ(QorCreateFont(14, -1, TRUE, u"Tahoma", 0, 0, FALSE), nullptr);
    EXPECT_EQ(QorCreateFont(14, 400, TRUE, nullptr, 0, 0, FALSE), nullptr);
    // LOGFONTW has room for 32 characters including the closing zero, so a name of 40 must be cut
    // to 31.
    std::u16string longName(40, u'x');
    HFONT f = QorCreateFont(14, 700, TRUE, longName.c_str(), 270, 3, TRUE);
    ASSERT_NE(f, nullptr);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(f, sizeof lf, &lf), (int)sizeof lf);
    EXPECT_EQ(lf.lfHeight, 14);
    EXPECT_EQ(lf.lfWidth, 3);
    EXPECT_EQ(lf.lfWeight, 700);
    // The angle is passed in degrees and stored in tenths of a degree, hence 270 becomes 2700.
    // Escapement and orientation must agree.
    EXPECT_EQ(lf.lfEscapement, 2700);
    EXPECT_EQ(lf.lfOrientation, 2700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(31, u'x'));
    // Takes the address of the handle so that it can clear it. The second call then meets a null
    // handle and still answers 1, which makes deleting twice harmless.
    EXPECT_EQ(QorDeleteObject(&f), 1);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(QorDeleteObject(&f), 1);
    HFONT plain = QorCreateFont(13, 400, FALSE, u"Tahoma", 0, 0, FALSE);
    GetObjectW(plain, sizeof lf, &lf);
    // With the third argument FALSE the quality stays 0, the default, instead of the ClearType
    // value seen above.
    EXPECT_EQ(lf.lfQuality, 0);
    QorDeleteObject(&plain);
}

TEST_F(QorDrawTest, GradientDirectionsOfBothPaths)
{
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    for (int bpp : {16, 24}) {
        // The last argument of the fill picks the path: TRUE writes the bitmap's own pixels, FALSE
        // goes through the platform. v and h take the first path, p the second.
        CQorBitmap v, h, p;
        Make(v, 4, 10, bpp);
        Make(h, 10, 4, bpp);
        Make(p, 10, 4, bpp);
        ASSERT_EQ(QorGradientFillV(&v, RECT{0, 0, 4, 10}, black, white, TRUE), S_OK);
        ASSERT_EQ(QorGradientFillH(&h, RECT{0, 0, 10, 4}, black, white, TRUE), S_OK);
        ASSERT_EQ(QorGradientFillH(&p, RECT{0, 0, 10, 4}, black, white, FALSE), S_OK);
        // Own pixels, vertical: second colour at the bottom, f = trunc((1 - i/n) * 255) from there.
        for (int y = 0; y < 10; ++y) {
            // The bottom row has i = 0, so f = 255 and c = 65025 >> 8 = 254, not quite white. The
            // top row has i = 9, so f = 25 and c = 24: the first colour is never fully reached.
            int f = (int)((1.0f - (float)(9 - y) / 10.0f) * 255.0f);
            int c = (f * 255) >> 8;
            // A 16-bit pixel loses the low three bits of red and blue and the low two of green:
            // 254 reads back as 248, 252, 248.
            COLORREF expected = bpp == 24 ? RGB(c, c, c) : RGB(c & 0xF8, c & 0xFC, c & 0xF8);
            EXPECT_EQ(v.GetPixel(0, y), expected) << bpp << " row " << y;
            EXPECT_EQ(v.GetPixel(3, y), expected) << bpp << " row " << y;
        }
        // Both pixels are the first step of their gradient, so they must match. Horizontally this
        // path runs opposite to the platform's, which starts with the first colour at the left.
        EXPECT_EQ(h.GetPixel(0, 0), v.GetPixel(0, 9));  // own pixels, horizontal: white at the left
        EXPECT_LT(GetRValue(h.GetPixel(9, 3)), 32);
        EXPECT_EQ(p.GetPixel(0, 2), RGB(0, 0, 0));  // platform path: black at the left
        // Only a loose bound, since the exact steps of the platform's gradient are not fixed by
        // this test.
        EXPECT_GT(GetRValue(p.GetPixel(9, 2)), 200);
    }
    // A rectangle reaching outside the bitmap is drawn only where the bitmap is.
    CQorBitmap small;
    Make(small, 4, 4, 24);
    EXPECT_EQ(QorGradientFillV(&small, RECT{-8, -8, 12, 12}, black, white, TRUE), S_OK);
    EXPECT_EQ(QorGradientFillH(&small, RECT{-8, -8, 12, 12}, black, white, TRUE), S_OK);
    CQorBitmap empty;
    EXPECT_EQ(QorGradientFillV(&empty, RECT{0, 0, 1, 1}, 0, 0, TRUE), E_INVALIDARG);
    // A bitmap created with these arguments has a DC but is refused by the path that writes pixels
    // directly; the platform path accepts it.
    CQorBitmap compatible;
    ASSERT_EQ(compatible.CreateSized(nullptr, 2, 2, FALSE, FALSE, FALSE, -1), S_OK);
    EXPECT_EQ(QorGradientFillV(&compatible, RECT{0, 0, 2, 2}, 0, 0, TRUE), E_INVALIDARG);
    EXPECT_EQ(QorGradientFillV(&compatible, RECT{0, 0, 2, 2}, 0, 0, FALSE), S_OK);
}

TEST_F(QorDrawTest, AlphaBlendFormulas)
{
    // 24 bits: (a * s + (255 - a) * d) >> 8 per byte.
    CQorBitmap d24, s24;
    Make(d24, 2, 1, 24, RGB(20, 40, 60));
    Make(s24, 2, 1, 24, RGB(200, 100, 250));
    s24.CreateAlpha(FALSE);
    // Only the left pixel gets alpha 128; the right one keeps the 255 that CreateAlpha gave it.
    // Red at the left becomes (128 * 200 + 127 * 20) >> 8 = 28140 >> 8 = 109.
    s24.SetAlpha(0, 0, 128);
    ASSERT_EQ(QorAlphaBlend(&d24, 0, 0, 2, 1, &s24, 0, 0, 255), S_OK);
    EXPECT_EQ(d24.GetPixel(0, 0),
              RGB((128 * 200 + 127 * 20) >> 8, (128 * 100 + 127 * 40) >> 8, (128 * 250 + 127 * 60) >> 8));
    // Copying has to be a case of its own: the formula would give (255 * 200) >> 8 = 199 instead
    // of 200.
    EXPECT_EQ(d24.GetPixel(1, 0), RGB(200, 100, 250));  // alpha 255 copies
    // Global alpha 0 leaves the destination alone.
    CQorBitmap keep;
    Make(keep, 2, 1, 24, RGB(20, 40, 60));
    ASSERT_EQ(QorAlphaBlend(&keep, 0, 0, 2, 1, &s24, 0, 0, 0), S_OK);
    // Alpha 0 is a separate case for the same reason, as the formula would darken 20 to (255 * 20)
    // >> 8 = 19.
    EXPECT_EQ(keep.GetPixel(1, 0), RGB(20, 40, 60));
    // 16 bits: per channel ((a*s) >> k) + (((255-a)*d) >> k), then >> 5 or >> 6.
    CQorBitmap d16, s16;
    Make(d16, 1, 1, 16, RGB(0, 0, 0));
    Make(s16, 1, 1, 16, RGB(255, 255, 255));
    s16.CreateAlpha(FALSE);
    s16.SetAlpha(0, 0, 200);
    ASSERT_EQ(QorAlphaBlend(&d16, 0, 0, 1, 1, &s16, 0, 0, 128), S_OK);
    // Pixel alpha and global alpha are multiplied first: 200 * 128 / 255 = 100. White is 31, 63,
    // 31 in 16 bits and the destination is black, so its term drops out: r = (3100 >> 3) >> 5 = 12
    // and g = (6300 >> 2) >> 6 = 24.
    int a = 200 * 128 / 255;
    int r = ((a * 31) >> 3) >> 5, g = ((a * 63) >> 2) >> 6;
    WORD w;
    memcpy(&w, d16.Row(0), 2);
    EXPECT_EQ(w >> 11, r);
    EXPECT_EQ((w >> 5) & 0x3F, g);
    EXPECT_EQ(w & 0x1F, r);
    // Different depths or a missing plane are refused without drawing.
    EXPECT_EQ(QorAlphaBlend(&d16, 0, 0, 1, 1, &s24, 0, 0, 255), E_INVALIDARG);
    EXPECT_EQ(QorDrawImage(&d16, 0, 0, 1, 1, &s24, 0, 0, 1, 255), E_INVALIDARG);
    memcpy(&w, d16.Row(0), 2);
    EXPECT_EQ(w >> 11, r);
    // As a source, d24 fails because it has no alpha plane.
    EXPECT_EQ(QorAlphaBlend(&d24, 0, 0, 1, 1, &d24, 0, 0, 255), E_INVALIDARG);
}

TEST_F(QorDrawTest, DrawImageClipsNegativeOrigins)
{
    CQorBitmap src, dst;
    Make(src, 10, 1, 24);
    // Each column carries its own number in the red channel, so a pixel in the result tells which
    // source column it came from.
    for (int x = 0; x < 10; ++x) src.SetPixel(x, 0, RGB(x * 20, 0, 0));
    Make(dst, 10, 1, 24, RGB(0, 0, 255));
    // Five columns fall off the left side. The source start must move by the same five, so columns
    // 5 to 9 land at 0 to 4 and the rest of the destination stays blue.
    ASSERT_EQ(QorDrawImage(&dst, -5, 0, 10, 1, &src, 0, 0, 0, 255), S_OK);
    EXPECT_EQ(dst.GetPixel(0, 0), RGB(100, 0, 0));  // the sixth column
    EXPECT_EQ(dst.GetPixel(4, 0), RGB(180, 0, 0));
    EXPECT_EQ(dst.GetPixel(5, 0), RGB(0, 0, 255));
    // The blending path clips the same way.
    src.CreateAlpha(FALSE);
    CQorBitmap blended;
    Make(blended, 10, 1, 24, RGB(0, 0, 255));
    ASSERT_EQ(QorDrawImage(&blended, -5, 0, 10, 1, &src, 0, 0, 1, 255), S_OK);
    EXPECT_EQ(blended.GetPixel(0, 0), RGB(100, 0, 0));
    EXPECT_EQ(blended.GetPixel(5, 0), RGB(0, 0, 255));
    EXPECT_EQ(QorDrawImage(&blended, 0, 0, 1, 1, nullptr, 0, 0, 0, 255), E_INVALIDARG);
}

TEST_F(QorDrawTest, DrawImageModesAndAlpha)
{
    CQorBitmap src;
    Make(src, 2, 1, 24, RGB(255, 0, 0));
    src.CreateAlpha(FALSE);
    src.SetAlpha(0, 0, 0);
    src.SetAlpha(1, 0, 100);
    // The table shows two independent choices: odd modes blend where even ones copy, and modes 2
    // and 3 change the destination's alpha where 0 and 1 leave it. Mode 3 takes the larger value,
    // so 50 against 0 stays 50 and 50 against 100 becomes 100.
    struct Case {
        int mode;
        COLORREF left;  // pixel under alpha 0
        BYTE alpha0, alpha1;
    } cases[] = {
        {0, RGB(255, 0, 0), 50, 50},   // copy, own alpha kept
        {1, RGB(0, 0, 255), 50, 50},   // blend, alpha kept
        {2, RGB(255, 0, 0), 0, 100},   // copy, source alpha taken
        {3, RGB(0, 0, 255), 50, 100},  // blend, larger alpha kept
    };
    for (const Case& k : cases) {
        // A new destination for each mode, since every call changes its pixels or its alpha.
        CQorBitmap dst;
        Make(dst, 2, 1, 24, RGB(0, 0, 255));
        dst.CreateAlpha(FALSE);
        dst.FillAlphaRect(RECT{0, 0, 2, 1}, 50);
        ASSERT_EQ(QorDrawImage(&dst, 0, 0, 2, 1, &src, 0, 0, k.mode, 255), S_OK);
        EXPECT_EQ(dst.GetPixel(0, 0), k.left) << k.mode;
        EXPECT_EQ(dst.GetAlpha(0, 0), k.alpha0) << k.mode;
        EXPECT_EQ(dst.GetAlpha(1, 0), k.alpha1) << k.mode;
    }
}

TEST_F(QorDrawTest, FailedCopyIsNeverAnsweredAsSuccess)
{
    CQorBitmap src, dst;
    Make(src, 2, 2, 16);
    // A DC with nothing selected: the copy fails without leaving an error code.
    dst.m_hDC = CreateCompatibleDC(nullptr);
    // The size is set by hand because no bitmap was created; with an empty area the call might
    // have nothing to copy and no failure to report.
    dst.m_bm.bmWidth = dst.m_bm.bmHeight = 2;
    // With the last error at 0, HRESULT_FROM_WIN32 would yield S_OK. The function must therefore
    // answer a failure even when the system names no reason.
    SetLastError(0);
    HRESULT hr = QorDrawImage(&dst, 0, 0, 2, 2, &src, 0, 0, 0, 255);
    EXPECT_TRUE(FAILED(hr));
    // When an error code is present it is passed on: ERROR_INVALID_HANDLE is 6, which as an
    // HRESULT is 0x80070006.
    SetLastError(ERROR_INVALID_HANDLE);
    EXPECT_EQ(QorTileImage(&dst, RECT{0, 0, 2, 2}, &src, FALSE), (HRESULT)0x80070006);
}

TEST_F(QorDrawTest, MergeAlpha)
{
    CQorBitmap noplane, dst, src;
    Make(noplane, 3, 1, 16);
    Make(dst, 3, 1, 16);
    Make(src, 3, 1, 16);
    // A source without a plane has nothing to merge: the call succeeds and does not create a plane
    // in the destination either.
    EXPECT_EQ(QorMergeAlpha(&dst, 0, 0, 3, 1, &noplane, 0, 0, FALSE), S_OK);
    EXPECT_EQ(dst.Alpha(), nullptr);
    src.CreateAlpha(FALSE);
    src.SetAlpha(0, 0, 10);
    src.SetAlpha(1, 0, 200);
    // A destination without a plane gets one of alpha 0 first.
    ASSERT_EQ(QorMergeAlpha(&dst, 0, 0, 2, 1, &src, 0, 0, FALSE), S_OK);
    EXPECT_EQ(dst.GetAlpha(0, 0), 10);
    EXPECT_EQ(dst.GetAlpha(1, 0), 200);
    // Column 2 lies outside the merged width of 2, so it still shows the 0 of the newly made
    // plane.
    EXPECT_EQ(dst.GetAlpha(2, 0), 0);
    dst.SetAlpha(0, 0, 50);
    dst.SetAlpha(1, 0, 50);
    // TRUE keeps the larger value per pixel: 50 against 10 stays 50, 50 against 200 becomes 200,
    // and column 2 takes the source's untouched 255.
    ASSERT_EQ(QorMergeAlphaRect(&dst, 0, 0, 3, 1, &src, 0, 0, TRUE), S_OK);
    EXPECT_EQ(dst.GetAlpha(0, 0), 50);
    EXPECT_EQ(dst.GetAlpha(1, 0), 200);
    EXPECT_EQ(dst.GetAlpha(2, 0), 255);
    // Rectangles past either bitmap are cut.
    EXPECT_EQ(QorMergeAlpha(&dst, -2, 0, 10, 5, &src, 0, 0, FALSE), S_OK);
    EXPECT_EQ(dst.GetAlpha(0, 0), 255);  // source column 2
}

TEST_F(QorDrawTest, TileLaysWholeTilesThenTheRest)
{
    CQorBitmap src, dst, abs;
    Make(src, 10, 2, 24);
    // Red encodes the source column and green the source row, so each tiled pixel can be traced
    // back to its origin.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 2; ++y) src.SetPixel(x, y, RGB(x * 10, y * 100, 0));
    src.CreateAlpha(FALSE);
    src.SetAlpha(3, 1, 42);
    Make(dst, 25, 3, 24);
    // 25 columns are two whole tiles of 10 and a rest of 5; 3 rows are one tile of 2 and a rest of
    // 1. Pixel (24, 2) is thus source column 4, row 0, and the alpha at (13, 1) comes from column
    // 3, row 1.
    ASSERT_EQ(QorTileImage(&dst, RECT{0, 0, 25, 3}, &src, FALSE), S_OK);
    for (int x = 0; x < 25; ++x) EXPECT_EQ(dst.GetPixel(x, 0), RGB((x % 10) * 10, 0, 0)) << x;
    EXPECT_EQ(dst.GetPixel(24, 2), RGB(40, 0, 0));  // third row starts the source again
    EXPECT_EQ(dst.GetAlpha(13, 1), 42);
    // Relative placement draws at the rectangle's own coordinates, absolute at its place; the
    // source offset follows the rectangle's coordinates either way.
    Make(abs, 30, 3, 24, RGB(0, 0, 255));
    // The rectangle starts at x = 5, so the tile starts at source column 5 with red 50, and x = 10
    // begins the next tile at column 0.
    ASSERT_EQ(QorTileImage(&abs, RECT{5, 0, 15, 1}, &src, TRUE), S_OK);
    EXPECT_EQ(abs.GetPixel(4, 0), RGB(0, 0, 255));
    EXPECT_EQ(abs.GetPixel(5, 0), RGB(50, 0, 0));
    EXPECT_EQ(abs.GetPixel(10, 0), RGB(0, 0, 0));
    // Now the same strip is drawn from x = 0 but still begins with source column 5. Pixel 0 was
    // blue until this call.
    ASSERT_EQ(QorTileImage(&abs, RECT{5, 0, 15, 1}, &src, FALSE), S_OK);
    EXPECT_EQ(abs.GetPixel(0, 0), RGB(50, 0, 0));
}

// ---- Golden images ------------------------------------------------------------------------------

void Gradients(CQorBitmap& b)
{
    const COLORREF a = RGB(0x20, 0x60, 0x10), z = RGB(0xE0, 0xF0, 0x90);
    QorGradientFillV(&b, RECT{0, 0, 60, 100}, a, z, FALSE);
    QorGradientFillV(&b, RECT{60, 0, 120, 100}, a, z, TRUE);
    QorGradientFillH(&b, RECT{120, 0, 240, 50}, RGB(0, 0, 0), RGB(255, 255, 255), FALSE);
    QorGradientFillH(&b, RECT{120, 50, 240, 100}, RGB(0, 0, 0), RGB(255, 255, 255), TRUE);
}

TEST_F(QorDrawTest, GoldenGradients)
{
    for (int bpp : {16, 24}) {
        CQorBitmap b;
        Make(b, 240, 100, bpp);
        Gradients(b);
        EXPECT_TRUE(plat::testing::MatchesGolden(b.GetDC(),
                                                 "framework/tests/golden/gradients_" + std::to_string(bpp) + ".png"));
    }
}

TEST_F(QorDrawTest, GoldenRoundRects)
{
    CQorBitmap b;
    Make(b, 240, 80, 16, RGB(0x32, 0x32, 0x32));
    QorRoundRect(b.GetDC(), RECT{4, 4, 60, 36}, RGB(0, 255, 255), RGB(0, 0, 0), 8, 8);
    QorRoundRect(b.GetDC(), RECT{64, 4, 120, 36}, RGB(255, 255, 0), QOR_NOCOLOR, 11, 11);
    QorRoundRect(b.GetDC(), RECT{124, 4, 180, 36}, QOR_NOCOLOR, RGB(255, 255, 255), 7, 7);
    // A corner size of 0 gives square corners.
    QorRoundRect(b.GetDC(), RECT{184, 4, 236, 36}, RGB(200, 60, 60), RGB(255, 255, 255), 0, 0);
    // The corner size equals the height of 36, so both ends become half circles.
    QorRoundRect(b.GetDC(), RECT{4, 40, 236, 76}, RGB(40, 90, 160), RGB(200, 200, 200), 36, 36);
    QorDrawLine(b.GetDC(), 10, 58, 230, 58, RGB(255, 255, 255), 1);
    QorDrawLine(b.GetDC(), 10, 66, 230, 70, RGB(255, 128, 0), 3);
    EXPECT_TRUE(plat::testing::MatchesGolden(b.GetDC(), "framework/tests/golden/round_rects.png"));
}

TEST_F(QorDrawTest, GoldenAlphaBlends)
{
    for (int bpp : {16, 24}) {
        CQorBitmap dst, src;
        Make(dst, 240, 80, bpp);
        // White stripes on black make it visible how much of the background comes through at each
        // alpha.
        for (int x = 0; x < 240; x += 20) dst.FillRect(RECT{x, 0, x + 10, 80}, RGB(255, 255, 255));
        Make(src, 100, 60, bpp);
        QorGradientFillV(&src, RECT{0, 0, 100, 60}, RGB(255, 0, 0), RGB(0, 0, 255), FALSE);
        src.CreateAlpha(TRUE);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                int dx = x - 50, dy = y - 30;
                // Alpha falls off with the squared distance from the centre (50, 30): 255 in the
                // middle, 255 - 63 = 192 at a distance of 15, and 0 from 30 outwards. The test for
                // 900 keeps the difference from going below 0 in the corners.
                int d2 = dx * dx + dy * dy;
                src.SetAlpha(x, y, (BYTE)(d2 >= 900 ? 0 : 255 - d2 * 255 / 900));
            }
        QorDrawImage(&dst, 10, 10, 100, 60, &src, 0, 0, 1, 255);
        // The same disc at about half strength, which multiplies the global alpha into each
        // pixel's own.
        QorDrawImage(&dst, 130, 10, 100, 60, &src, 0, 0, 1, 128);
        EXPECT_TRUE(plat::testing::MatchesGolden(dst.GetDC(),
                                                 "framework/tests/golden/alpha_blend_" + std::to_string(bpp) + ".png"));
    }
}

TEST_F(QorDrawTest, GoldenText)
{
    CQorBitmap b;
    Make(b, 240, 120, 16, RGB(0x20, 0x40, 0x20));
    HFONT title = Font(14, FW_BOLD), second = Font(13, FW_NORMAL);
    HDC dc = b.GetDC();
    RECT r1{4, 4, 236, 24};
    QorDrawShadowText(dc, u"Call Details", &r1, DT_CENTER | DT_VCENTER, title, RGB(255, 255, 255), RGB(0, 0, 0),
                      TRANSPARENT);
    RECT r2{4, 28, 120, 48};
    QorDrawText(dc, u"Christopher Wellington", &r2, DT_VCENTER | QOR_DT_SHORTEN, title, RGB(255, 255, 255),
                TRANSPARENT);
    RECT r3{120, 28, 236, 48};
    QorDrawText(dc, u"Mobile", &r3, DT_RIGHT | DT_VCENTER | QOR_DT_SHORTEN, second, RGB(0xA7, 0xA7, 0xA7), TRANSPARENT);
    RECT r4{4, 52, 236, 72};
    QorDrawShadowText(dc, u"Ringtone: a sound whose name is rather long.wav", &r4,
                      DT_CENTER | DT_VCENTER | QOR_DT_SHORTEN, second, RGB(255, 255, 255), RGB(0, 0, 0), TRANSPARENT);
    // This rectangle is tall enough for two lines. The line break in the text starts the second
    // one, and DT_NOPREFIX keeps the ampersand visible.
    RECT r5{4, 76, 236, 116};
    QorDrawText(dc, u"Quillmark & Co.\nSecond line", &r5, DT_CENTER | DT_NOPREFIX, second, RGB(255, 255, 0),
                TRANSPARENT);
    EXPECT_TRUE(plat::testing::MatchesGolden(dc, "framework/tests/golden/text.png"));
    DeleteObject(title);
    DeleteObject(second);
}

}  // namespace
