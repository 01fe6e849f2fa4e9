// Pixel rules of the GDI: colour conversion, copies, gradients, lines, shapes, objects.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "plat/device.h"
#include "plat/surface.h"
#include "golden.h"
#include "temp_device.h"

namespace {

using Dib = plat::testing::TestDib;

// Draws through GDI calls into small in-memory bitmaps and compares the stored words or the
// colours read back with values worked out by hand or by a plain per-pixel formula. The fixture
// sets up a temporary device before a test body runs. Most drawing goes through a Dib, which pairs
// a bitmap with a DC and gives access to its raw rows, so a test can draw by handle and check
// memory directly. Pens and brushes a test selects are swapped out again before they are deleted.
class Gdi : public ::testing::Test {
protected:
    plat::testing::TempDevice device;
};

// A COLORREF holds red in its low byte. Conversion drops the low three bits of red and blue and
// the low two of green: RGB(86, 52, 18) gives 86 >> 3 = 10, 52 >> 2 = 13 and 18 >> 3 = 2. Rounding
// would break the (7, 3, 7) case, which must come out as zero.
TEST_F(Gdi, ColorrefBecomes565ByTruncation)
{
    struct Case {
        COLORREF c;
        uint16_t expected;
    } cases[] = {
        {0xF800F8, 0xF81F},  // the colour key
        {0xFF00FF, 0xF81F},  // the frame box's key lands on the same word
        {RGB(255, 255, 255), 0xFFFF},
        {RGB(7, 3, 7), 0x0000},  // below one step of every channel
        {RGB(86, 52, 18), (10 << 11) | (13 << 5) | 2},
        {RGB(0, 4, 0), 1 << 5},
    };
    Dib d(4, 1, 16);
    for (const Case& k : cases) {
        d.Fill(k.c);
        EXPECT_EQ(d.word(0, 0), k.expected) << std::hex << k.c;
        // The last column is checked as well, so a fill that stops short of the row's end is
        // caught.
        EXPECT_EQ(d.word(3, 0), k.expected) << std::hex << k.c;
    }
}

// Going back to eight bits shifts left and leaves the low bits zero, so white reads as 31 << 3 =
// 248 and 63 << 2 = 252 rather than 255.
TEST_F(Gdi, From565ByShifting)
{
    Dib d(1, 1, 16);
    uint16_t all = 0xFFFF;
    memcpy(d.row(0), &all, 2);
    EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(248, 252, 248));
    // A copy into 24 bits expands the same way.
    Dib t(1, 1, 24);
    ASSERT_TRUE(BitBlt(t.dc, 0, 0, 1, 1, d.dc, 0, 0, SRCCOPY));
    // Rows of 24 bits store blue, green, red in that order.
    EXPECT_EQ(t.row(0)[0], 248);
    EXPECT_EQ(t.row(0)[1], 252);
    EXPECT_EQ(t.row(0)[2], 248);
    // And back to 16 bits unchanged.
    Dib back(1, 1, 16);
    // The trip back loses nothing because the bits cut off are the zeros added before: 248 >> 3 is
    // 31 and 252 >> 2 is 63.
    ASSERT_TRUE(BitBlt(back.dc, 0, 0, 1, 1, t.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(back.word(0, 0), 0xFFFF);
}

TEST_F(Gdi, DibSectionLayout)
{
    // A row is padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and get a
    // stride of 12, while seven 32-bit pixels fill their 28 exactly.
    struct Case {
        int w, h, bpp, stride;
    } cases[] = {{3, 2, 24, 12}, {1, 1, 16, 4}, {5, 3, 16, 12}, {7, 2, 32, 28}};
    for (const Case& k : cases) {
        Dib d(k.w, k.h, k.bpp);
        ASSERT_NE(d.bmp, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(d.bmp, sizeof bm, &bm), (int)sizeof bm);
        EXPECT_EQ(bm.bmWidth, k.w);
        EXPECT_EQ(bm.bmHeight, k.h);
        EXPECT_EQ(bm.bmWidthBytes, k.stride) << k.w << "x" << k.bpp;
        EXPECT_EQ(bm.bmBitsPixel, k.bpp);
        EXPECT_EQ(bm.bmPlanes, 1);
        EXPECT_EQ(bm.bmBits, d.bits);
        // Bottom-up: image row 0 is the last memory row.
        SetPixel(d.dc, 0, 0, RGB(255, 255, 255));
        EXPECT_NE(d.bits[(size_t)(k.h - 1) * k.stride], 0);
        // With more than one row, the first memory byte belongs to the bottom image row and must
        // still be zero. With a single row, both offsets are the same byte, so it is compared with
        // itself.
        EXPECT_EQ(d.bits[0], k.h == 1 ? d.bits[0] : 0);
    }
}

TEST_F(Gdi, DibSectionRefusesBadHeaders)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    // The cases are an empty side, a negative width, an unsupported depth, 16 bits without
    // BI_BITFIELDS, and a size of 40000000000 bytes, which does not fit 32 bits. A negative height
    // is absent because it is not an error but the mark of a top-down bitmap.
    struct Case {
        LONG w, h;
        WORD bpp;
    } cases[] = {{0, 5, 24}, {5, 0, 24}, {-3, 5, 24}, {5, 5, 8}, {5, 5, 16}, {100000, 100000, 32}};
    for (const Case& k : cases) {
        bi.bmiHeader.biWidth = k.w;
        bi.bmiHeader.biHeight = k.h;
        bi.bmiHeader.biBitCount = k.bpp;
        // Starting from a non-null pointer shows that a refused call clears the output itself.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << k.w << "x" << k.h;
        EXPECT_EQ(bits, nullptr);
    }
}

TEST_F(Gdi, SixteenBitHeaderIsReadNoFurtherThanItsMasks)
{
    // Exactly a header and three masks on the heap: reading a colour table would overrun it.
    size_t size = sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD);
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 3;
    h.biHeight = 3;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    h.biClrUsed = 3;
    h.biClrImportant = 3;
    DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    // The block is raw bytes, so header and masks are copied in one after the other, the masks
    // directly behind the header's 40 bytes.
    memcpy(block.get(), &h, sizeof h);
    memcpy(block.get() + sizeof h, masks, sizeof masks);
    void* bits = nullptr;
    HBITMAP b =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block.get()), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(bits, nullptr);
    DeleteObject(b);
    // Other masks are not RGB565 and are refused.
    masks[0] = 0x7C00;
    memcpy(block.get() + sizeof h, masks, sizeof masks);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block.get()), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr);
}

TEST_F(Gdi, CompatibleBitmapHasDisplayDepthAndNoBits)
{
    for (const char* depth : {"16", "24", "32"}) {
        // The depth is set before the DC and the bitmap are created, so both are made for the
        // display depth under test.
        ASSERT_TRUE(plat::SetDeviceSetting("depth", depth));
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP b = CreateCompatibleBitmap(dc, 10, 4);
        ASSERT_NE(b, nullptr);
        BITMAP bm{};
        GetObjectW(b, sizeof bm, &bm);
        EXPECT_EQ(bm.bmBits, nullptr);
        EXPECT_EQ(bm.bmBitsPixel, atoi(depth));
        EXPECT_EQ(bm.bmWidthBytes % 4, 0);
        HGDIOBJ old = SelectObject(dc, b);
        // SetPixel returns the colour really stored, so at 16 bits full red comes back as 248.
        COLORREF red = atoi(depth) == 16 ? RGB(248, 0, 0) : RGB(255, 0, 0);
        EXPECT_EQ(SetPixel(dc, 2, 3, RGB(255, 0, 0)), red);
        EXPECT_EQ(GetPixel(dc, 2, 3), red);
        // Column 10 is the first one outside a bitmap 10 pixels wide.
        EXPECT_EQ(GetPixel(dc, 10, 0), CLR_INVALID);
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm));
        EXPECT_EQ(dm.dmBitsPerPel, (DWORD)atoi(depth));
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), atoi(depth));
        // The bitmap is selected out first, so that deleting it releases it while no DC still
        // holds it.
        SelectObject(dc, old);
        DeleteObject(b);
        DeleteDC(dc);
    }
    // An unknown depth is accepted as a setting, but the display then reports 16 bits.
    ASSERT_TRUE(plat::SetDeviceSetting("depth", "bogus"));
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm));
    EXPECT_EQ(dm.dmBitsPerPel, 16u);
    EXPECT_EQ(dm.dmPelsWidth, 240u);
    // A caller's structure too small for the fields must be refused instead of being written past
    // its stated size.
    dm.dmSize = 8;
    EXPECT_FALSE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm));
}

TEST_F(Gdi, BitBltClipsSourceAndLeavesUncoveredPixels)
{
    Dib src(4, 4, 16), dst(6, 6, 16);
    src.Fill(RGB(255, 0, 0));
    dst.Fill(RGB(0, 0, 255));
    // Source rectangle from (-2, -1): the first two columns and the first row have no source.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 6, 6, src.dc, -2, -1, SRCCOPY));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Destination (x, y) reads source (x - 2, y - 1), which exists for x from 2 to 5 and y
            // from 1 to 4. Everything else must keep the blue fill.
            bool covered = x >= 2 && y >= 1 && x < 6 && y < 5;
            EXPECT_EQ(GetPixel(dst.dc, x, y), covered ? RGB(248, 0, 0) : RGB(0, 0, 248)) << x << "," << y;
        }
    // A destination partly outside the bitmap is cut, nothing is written past it.
    ASSERT_TRUE(BitBlt(dst.dc, 4, -2, 4, 4, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dst.dc, 5, 1), RGB(248, 0, 0));
    // This pixel lies left of the second copy and is still red from the first one.
    EXPECT_EQ(GetPixel(dst.dc, 3, 1), RGB(248, 0, 0));
    // A missing source DC and a raster operation other than SRCCOPY both fail.
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, SRCPAINT));
}

TEST_F(Gdi, BitBltBetweenDepths)
{
    Dib s24(2, 1, 24);
    SetPixel(s24.dc, 0, 0, RGB(86, 52, 18));
    SetPixel(s24.dc, 1, 0, RGB(255, 255, 255));
    Dib d16(2, 1, 16), d32(2, 1, 32);
    ASSERT_TRUE(BitBlt(d16.dc, 0, 0, 2, 1, s24.dc, 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(d32.dc, 0, 0, 2, 1, s24.dc, 0, 0, SRCCOPY));
    // The 24-bit source holds the full colour, so truncation happens on this copy, while the
    // 32-bit copy below keeps 86, 52 and 18 unchanged.
    EXPECT_EQ(d16.word(0, 0), (10 << 11) | (13 << 5) | 2);
    EXPECT_EQ(d16.word(1, 0), 0xFFFF);
    EXPECT_EQ(GetPixel(d32.dc, 0, 0), RGB(86, 52, 18));
    // The fourth byte of a 32-bit pixel carries no colour and is written as zero.
    EXPECT_EQ(d32.row(0)[3], 0);
}

TEST_F(Gdi, BitBltWithinOneBitmapOverlapping)
{
    Dib d(1, 6, 24);
    for (int y = 0; y < 6; ++y) SetPixel(d.dc, 0, y, RGB(y * 10, 0, 0));
    ASSERT_TRUE(BitBlt(d.dc, 0, 2, 1, 4, d.dc, 0, 0, SRCCOPY));  // down by two rows
    // Rows 2 to 5 receive the old rows 0 to 3. Copying from the top without care for the overlap
    // would read row 2 after it was overwritten and end in 0, 10 instead of 20, 30.
    int expected[] = {0, 10, 0, 10, 20, 30};
    for (int y = 0; y < 6; ++y) EXPECT_EQ(GetRValue(GetPixel(d.dc, 0, y)), expected[y]) << y;
}

// Every pixel of a 16-bit bitmap, image row by row.
std::vector<uint16_t> Words(const Dib& d)
{
    // Pixel (x, y) lands at index y * width + x whether the bitmap is bottom-up or top-down,
    // because word takes image coordinates. The comparisons below index by that rule.
    std::vector<uint16_t> all;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) all.push_back(d.word(x, y));
    return all;
}

// Gives every pixel of a 16-bit bitmap a value of its own, from `seed` on.
void Number(const Dib& d, uint16_t seed)
{
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // An 8x6 bitmap seeded with 0x1000 runs up to 0x102F and one seeded with 0x8000 up to
            // 0x802F, so the ranges never meet and a wrong word shows which bitmap and pixel it
            // came from.
            const uint16_t v = uint16_t(seed + y * d.width + x);
            std::memcpy(d.row(y) + x * 2, &v, 2);
        }
}

TEST_F(Gdi, BitBltOfWholeRowsMatchesPixelByPixelCopy)
{
    // The cases vary what could let a copy treat rows as whole blocks: both orientations, cuts at
    // either end, overlap in both directions and row padding, since seven 16-bit pixels take 14
    // bytes of a 16-byte stride. The last case starts at column 1, so its rows are not whole.
    struct Case {
        const char* what;
        int width;
        bool src_top_down, dst_top_down, same;
        int dx, dy, cx, cy, sx, sy;
    } cases[] = {
        {"whole surface, bottom-up", 8, false, false, false, 0, 0, 8, 6, 0, 0},
        {"middle rows", 8, false, false, false, 0, 2, 8, 3, 0, 1},
        {"cut above the destination", 8, false, false, false, 0, -2, 8, 6, 0, 0},
        {"cut below by the source", 8, false, false, false, 0, 3, 8, 6, 0, 0},
        {"both top-down", 8, true, true, false, 0, 1, 8, 4, 0, 2},
        {"top-down into bottom-up", 8, true, false, false, 0, 0, 8, 6, 0, 0},
        {"one surface, down", 8, false, false, true, 0, 2, 8, 4, 0, 0},
        {"one surface, up", 8, false, false, true, 0, 0, 8, 4, 0, 2},
        {"one top-down surface, down", 8, true, true, true, 0, 1, 8, 5, 0, 0},
        {"padded rows", 7, false, false, false, 0, 1, 7, 4, 0, 0},
        {"not from the first column", 8, false, false, false, 1, 0, 7, 6, 0, 0},
    };
    constexpr int kHeight = 6;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Dib dst(k.width, kHeight, 16, k.dst_top_down);
        std::unique_ptr<Dib> other;
        if (!k.same) other = std::make_unique<Dib>(k.width, kHeight, 16, k.src_top_down);
        // For the single-surface cases source and destination are the same object, which makes the
        // copy overlap itself.
        const Dib& src = k.same ? dst : *other;
        ASSERT_NE(dst.bmp, nullptr);
        ASSERT_NE(src.bmp, nullptr);
        Number(dst, 0x1000);
        if (!k.same) Number(src, 0x8000);
        // Both snapshots are taken before the copy. An overlapping copy changes its own source, so
        // comparing with the live bitmap would hide an error.
        const std::vector<uint16_t> before = Words(dst), from = Words(src);
        ASSERT_TRUE(BitBlt(dst.dc, k.dx, k.dy, k.cx, k.cy, src.dc, k.sx, k.sy, SRCCOPY));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < k.width; ++x) {
                // This maps a destination pixel back to its source: in the middle rows case, (0,
                // 2) comes from (0, 1).
                const int fx = x - k.dx + k.sx, fy = y - k.dy + k.sy;
                // A pixel changes only if it lies in the destination rectangle and its source
                // pixel exists; otherwise it must keep its earlier word.
                const bool covered = x >= k.dx && x < k.dx + k.cx && y >= k.dy && y < k.dy + k.cy && fx >= 0 &&
                                     fx < k.width && fy >= 0 && fy < kHeight;
                const uint16_t want = covered ? from[size_t(fy * k.width + fx)] : before[size_t(y * k.width + x)];
                ASSERT_EQ(want, dst.word(x, y)) << "at " << x << "," << y;
            }
    }
}

TEST_F(Gdi, GradientIsLinearTruncatedWithoutDithering)
{
    Dib d(3, 256, 24);
    // Vertex channels are 16 bits wide with the 8-bit colour in the high byte. The second vertex
    // is exclusive, so its colour is approached but not reached: at y = 128 red is 0x7F80 >> 8 =
    // 127, and at y = 255 it is 254, not 255.
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {3, 256, 0xFF00, 0x8000, 0, 0}};
    GRADIENT_RECT r{0, 1};
    ASSERT_TRUE(GradientFill(d.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
    for (int y : {0, 1, 128, 255}) {
        COLORREF c = GetPixel(d.dc, 0, y);
        EXPECT_EQ(GetRValue(c), (0xFF00 * y / 256) >> 8) << y;
        EXPECT_EQ(GetGValue(c), (0x8000 * y / 256) >> 8) << y;
        // A vertical gradient must not vary along a row; dithering would make the columns differ.
        EXPECT_EQ(GetPixel(d.dc, 2, y), c);
    }
    // In 16 bits each row is one truncated colour, the same in every column.
    Dib h(64, 2, 16);
    TRIVERTEX hv[2] = {{0, 0, 0, 0, 0, 0}, {64, 2, 0xFF00, 0xFF00, 0xFF00, 0}};
    ASSERT_TRUE(GradientFill(h.dc, hv, 2, &r, 1, GRADIENT_FILL_RECT_H));
    for (int x = 0; x < 64; ++x) {
        // The channel is first cut to eight bits and then to its 565 width. At x = 32 it is 127,
        // giving 15 for red and blue and 31 for green.
        int c = (0xFF00 * x / 64) >> 8;
        uint16_t w = (uint16_t)(((c >> 3) << 11) | ((c >> 2) << 5) | (c >> 3));
        EXPECT_EQ(h.word(x, 0), w) << x;
        EXPECT_EQ(h.word(x, 1), w) << x;
    }
    // Vertices given right to left keep their colours at their own sides.
    TRIVERTEX rv[2] = {{64, 0, 0xFF00, 0xFF00, 0xFF00, 0}, {0, 2, 0, 0, 0, 0}};
    ASSERT_TRUE(GradientFill(h.dc, rv, 2, &r, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(h.word(0, 0), 0);
    EXPECT_FALSE(GradientFill(h.dc, rv, 2, &r, 1, GRADIENT_FILL_TRIANGLE));
    // Index 5 lies beyond the two vertices passed, so the call must fail before reading it.
    GRADIENT_RECT bad{0, 5};
    EXPECT_FALSE(GradientFill(h.dc, rv, 2, &bad, 1, GRADIENT_FILL_RECT_H));
}

TEST_F(Gdi, LinesOmitTheirEndPoint)
{
    // The expected count is the larger of the two coordinate distances: (0, 7) to (7, 0) lights
    // seven pixels, and a segment from a point to itself lights none. Both directions are covered
    // because the end point is left out whichever way the line runs.
    struct Case {
        POINT a, b;
        int pixels;
    } cases[] = {
        {{1, 1}, {6, 1}, 5}, {{1, 1}, {1, 6}, 5}, {{6, 6}, {1, 1}, 5}, {{2, 2}, {2, 2}, 0}, {{0, 7}, {7, 0}, 7},
    };
    for (const Case& k : cases) {
        Dib d(8, 8, 16);
        d.Fill(RGB(0, 0, 0));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(d.dc, pen);
        POINT pts[2] = {k.a, k.b};
        ASSERT_TRUE(Polyline(d.dc, pts, 2));
        int lit = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) lit += d.word(x, y) == 0xFFFF;
        EXPECT_EQ(lit, k.pixels) << k.a.x << "," << k.a.y << " to " << k.b.x << "," << k.b.y;
        EXPECT_EQ(d.word(k.b.x, k.b.y), 0) << "end point drawn";
        // A zero-length segment has no start pixel to check, since its start is also the omitted
        // end.
        if (k.pixels) {
            EXPECT_EQ(d.word(k.a.x, k.a.y), 0xFFFF);
        }
        SelectObject(d.dc, old);
        DeleteObject(pen);
    }
}

TEST_F(Gdi, WidePensAreCentredOnTheirPath)
{
    Dib d(12, 9, 16);
    d.Fill(RGB(0, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(d.dc, pen);
    POINT pts[2] = {{2, 4}, {9, 4}};
    ASSERT_TRUE(Polyline(d.dc, pts, 2));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            // A pen of width 3 has radius 1.5. Its corner offset (1, 1) has a squared distance of
            // 2, below 2.25, so the stamp is a full 3x3 square. With the end point stamped too,
            // columns 2 to 9 widen to 1 to 10 and row 4 to rows 3 to 5.
            bool inside = y >= 3 && y <= 5 && x >= 1 && x <= 10;
            EXPECT_EQ(d.word(x, y), inside ? 0xFFFF : 0) << x << "," << y;
        }
    // A pen far wider than the bitmap covers it, visiting only the visible part of its disc.
    HPEN huge = CreatePen(PS_SOLID, 2000001, RGB(0, 0, 255));
    SelectObject(d.dc, huge);
    POINT dot[2] = {{6, 4}, {7, 4}};
    ASSERT_TRUE(Polyline(d.dc, dot, 2));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(d.word(x, y), 0x001F) << x << "," << y;
    // A long segment wholly outside the bitmap draws nothing.
    d.Fill(RGB(0, 0, 0));
    SelectObject(d.dc, pen);
    // Grown by the pen, the segment reaches row -48 at most, still above the bitmap, so it is
    // rejected before its two billion steps are walked.
    POINT away[2] = {{-1000000000, -50}, {1000000000, -50}};
    ASSERT_TRUE(Polyline(d.dc, away, 2));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(d.word(x, y), 0) << x << "," << y;
    SelectObject(d.dc, old);
    DeleteObject(huge);
    DeleteObject(pen);
}

TEST_F(Gdi, MoveToLineToFollowsTheCurrentPosition)
{
    Dib d(8, 8, 16);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(d.dc, pen);
    POINT prev;
    MoveToEx(d.dc, 1, 1, &prev);
    // The first line lights columns 1 to 3 and moves the position to (4, 1), where the second
    // begins. That is why the shared corner is lit although the first line leaves it out.
    LineTo(d.dc, 4, 1);
    LineTo(d.dc, 4, 4);
    EXPECT_EQ(d.word(3, 1), 0xFFFF);
    EXPECT_EQ(d.word(4, 1), 0xFFFF);  // start of the second segment
    EXPECT_EQ(d.word(4, 3), 0xFFFF);
    EXPECT_EQ(d.word(4, 4), 0);
    SelectObject(d.dc, old);
    DeleteObject(pen);
}

TEST_F(Gdi, RectangleWithAndWithoutPen)
{
    Dib d(8, 8, 16);
    d.Fill(RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ ob = SelectObject(d.dc, red);
    HGDIOBJ op = SelectObject(d.dc, GetStockObject(WHITE_PEN));
    // The box covers pixels 1 to 4 on both axes: 1 and 4 are outline, 2 and 3 are brush, and 5 is
    // outside.
    ASSERT_TRUE(Rectangle(d.dc, 1, 1, 5, 5));
    EXPECT_EQ(d.word(1, 1), 0xFFFF);
    EXPECT_EQ(d.word(4, 4), 0xFFFF);
    EXPECT_EQ(d.word(5, 5), 0);
    EXPECT_EQ(d.word(2, 2), 0xF800);
    // Without a pen the filled figure ends one pixel earlier at the right and the bottom.
    d.Fill(RGB(0, 0, 0));
    SelectObject(d.dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Rectangle(d.dc, 1, 1, 5, 5));
    EXPECT_EQ(d.word(1, 1), 0xF800);
    EXPECT_EQ(d.word(3, 3), 0xF800);
    EXPECT_EQ(d.word(4, 4), 0);
    // Boxes reaching beyond the bitmap keep their outline where it really is; a huge one only
    // costs its visible part.
    SelectObject(d.dc, GetStockObject(WHITE_PEN));
    d.Fill(RGB(0, 0, 0));
    // The left and top edges fall at -2, outside the bitmap, so pixel (0, 0) is interior and must
    // show the brush, not a second outline along the visible border.
    ASSERT_TRUE(Rectangle(d.dc, -2, -2, 4, 4));
    EXPECT_EQ(d.word(0, 0), 0xF800);
    EXPECT_EQ(d.word(3, 0), 0xFFFF);
    EXPECT_EQ(d.word(3, 3), 0xFFFF);
    EXPECT_EQ(d.word(4, 4), 0);
    // The rounded corners and the outline are about a hundred million pixels away, so every
    // visible pixel is brush.
    ASSERT_TRUE(RoundRect(d.dc, -100000000, -100000000, 100000000, 100000000, 40, 40));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(d.word(x, y), 0xF800) << x << "," << y;
    SelectObject(d.dc, GetStockObject(NULL_PEN));
    // Neither pen nor brush: nothing.
    d.Fill(RGB(0, 0, 0));
    SelectObject(d.dc, GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(RoundRect(d.dc, 0, 0, 8, 8, 4, 4));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(d.word(x, y), 0);
    SelectObject(d.dc, op);
    SelectObject(d.dc, ob);
    DeleteObject(red);
}

TEST_F(Gdi, EllipseStaysInsideItsBox)
{
    Dib d(11, 11, 16);
    d.Fill(RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ ob = SelectObject(d.dc, red);
    HGDIOBJ op = SelectObject(d.dc, GetStockObject(WHITE_PEN));
    // The box is nine pixels wide, with radius 4.5 and its centre at pixel 5. In row 1 the span
    // runs from column 3 to 7, which contains (5, 1) but leaves the corner (1, 1) untouched.
    ASSERT_TRUE(Ellipse(d.dc, 1, 1, 10, 10));
    EXPECT_EQ(d.word(5, 5), 0xF800);  // filled centre
    EXPECT_EQ(d.word(5, 1), 0xFFFF);  // outline at the top middle
    EXPECT_EQ(d.word(1, 5), 0xFFFF);
    EXPECT_EQ(d.word(9, 5), 0xFFFF);
    EXPECT_EQ(d.word(1, 1), 0);  // corners stay
    EXPECT_EQ(d.word(9, 9), 0);
    EXPECT_EQ(d.word(10, 5), 0);
    SelectObject(d.dc, op);
    SelectObject(d.dc, ob);
    DeleteObject(red);
}

TEST_F(Gdi, TransparentImageSkipsTheKeyInTheSourceFormat)
{
    Dib src(2, 1, 16), dst(2, 1, 16);
    SetPixel(src.dc, 0, 0, 0xFF00FF);  // same 565 word as 0xF800F8
    SetPixel(src.dc, 1, 0, RGB(0, 255, 0));
    dst.Fill(RGB(0, 0, 255));
    // The key 0xF800F8 and the stored 0xFF00FF both become the word 0xF81F. Comparing in the
    // source format makes them match, while comparing the unconverted colours would not.
    ASSERT_TRUE(TransparentImage(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, 0xF800F8));
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 248));
    EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(0, 252, 0));
    // The source may be the bitmap itself; a doubled size repeats each pixel.
    Dib wide(4, 1, 24);
    // The two source pixels stretch over four columns, so columns 0 and 1 repeat the first and 2
    // and 3 the second. The key RGB(1, 1, 1) becomes zero in 565, which neither pixel holds.
    ASSERT_TRUE(TransparentImage(wide.dc, 0, 0, 4, 1, src.bmp, 0, 0, 2, 1, RGB(1, 1, 1)));
    EXPECT_EQ(GetPixel(wide.dc, 1, 0), RGB(248, 0, 248));
    EXPECT_EQ(GetPixel(wide.dc, 2, 0), RGB(0, 252, 0));
}

TEST_F(Gdi, ObjectsSelectAndDelete)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ first = SelectObject(dc, b);
    // A new memory DC starts with the stock white brush, and SelectObject returns the object it
    // replaces.
    EXPECT_EQ(first, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, first), b);
    EXPECT_EQ(GetObjectType(b), (DWORD)OBJ_BRUSH);
    EXPECT_TRUE(DeleteObject(b));
    // The first delete ends the handle, so a second one must fail.
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_EQ(GetObjectType(dc), (DWORD)OBJ_MEMDC);
    // A selected bitmap that is deleted stays usable until it is selected out.
    Dib d(2, 2, 16);
    HDC other = CreateCompatibleDC(nullptr);
    // The bitmap is already selected into its own Dib's DC.
    EXPECT_EQ(SelectObject(other, d.bmp), nullptr);  // one DC at a time
    DeleteDC(other);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    // Deleting a stock object reports success but leaves the object in place, as the next check
    // confirms.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_NE(GetObjectType(GetStockObject(BLACK_PEN)), 0u);
    LOGPEN lp{};
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(9, 8, 7));
    EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), (int)sizeof lp);
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(9, 8, 7));
    DeleteObject(pen);
    // A dashed style is refused rather than drawn as a solid line.
    EXPECT_EQ(CreatePen(PS_DASH, 1, 0), nullptr);
}

TEST_F(Gdi, DeletedSelectedBitmapLivesUntilReleased)
{
    // The Dib is on the heap so the test decides when its destructor runs, after it has released
    // the handles itself.
    auto* d = new Dib(2, 2, 24);
    EXPECT_TRUE(DeleteObject(d->bmp));
    // The bitmap is still selected, so drawing works after its handle was deleted.
    EXPECT_EQ(SetPixel(d->dc, 1, 1, RGB(5, 6, 7)), RGB(5, 6, 7));
    // Putting the old bitmap back ends the last use of the deleted one.
    SelectObject(d->dc, d->old);
    DeleteDC(d->dc);
    // The handles are gone by now, so the fields are cleared before the destructor can see them.
    d->dc = nullptr;
    d->bmp = nullptr;
    d->old = nullptr;
    delete d;
}

TEST_F(Gdi, ClipRectanglesAndSurfaceDCs)
{
    std::vector<uint8_t> pixels(10 * 2 * 10, 0);
    plat::Surface s{pixels.data(), 10, 10, 20, 16};
    // The window's client area starts at (2, 3) and only its left half is visible.
    HDC dc = plat::CreateSurfaceDC(s, POINT{2, 3}, {RECT{2, 3, 6, 10}});
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(plat::IsSurfaceDC(dc));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 7);
    // The rectangle is larger than the surface, so the clip alone decides what is painted: columns
    // 2 to 5 and rows 3 to 9.
    RECT all{-5, -5, 20, 20};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    auto word = [&](int x, int y) {
        uint16_t w;
        memcpy(&w, &pixels[y * 20 + x * 2], 2);
        return w;
    };
    EXPECT_EQ(word(2, 3), 0xFFFF);
    EXPECT_EQ(word(5, 9), 0xFFFF);
    EXPECT_EQ(word(6, 3), 0);
    EXPECT_EQ(word(1, 3), 0);
    EXPECT_EQ(word(2, 2), 0);
    // IntersectClipRect narrows further, in logical coordinates.
    EXPECT_EQ(IntersectClipRect(dc, 1, 1, 2, 2), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 2);
    plat::DCPixels px;
    // Locked pixels are described in surface coordinates again, without a copy: the logical left
    // edge 1 plus the origin's 2 gives 3.
    ASSERT_TRUE(plat::LockDCPixels(dc, &px));
    EXPECT_EQ(px.surface.bits, pixels.data());
    EXPECT_EQ(px.origin.x, 2);
    ASSERT_EQ(px.clip.size(), 1u);
    EXPECT_EQ(px.clip[0].left, 3);
    plat::UnlockDCPixels(dc);
    // A region of only empty rectangles hides everything.
    plat::SetSurfaceDCClip(dc, {RECT{0, 0, 0, 0}});
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
    // Bitmaps cannot be selected into a surface DC.
    Dib d(1, 1, 16);
    HBITMAP compatible = CreateCompatibleBitmap(dc, 1, 1);
    EXPECT_EQ(SelectObject(dc, compatible), nullptr);
    DeleteObject(compatible);
    // A surface DC is a BitBlt source, read at its origin.
    plat::SetSurfaceDCClip(dc, {});
    // Logical (0, 0) is surface pixel (2, 3), which the fill above turned white.
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(d.word(0, 0), 0xFFFF);
    EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
