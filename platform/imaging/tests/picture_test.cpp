/*
 * Tests the picture layer on plain memory, without COM: decoding PNG and JPEG to RGBA, whole,
 * reduced or row by row, then scaling with Resample and blending onto a surface with Composite.
 * Inputs are built here, some chunk by chunk so that headers can lie or data can be damaged. The
 * whole decode serves as the reference: reduced pictures must come close to it and rows must equal
 * it. Samples are not premultiplied between the steps, and a failed decode must leave its result
 * empty.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../picture.h"
#include "test_pictures.h"
#include "winerror.h"

using namespace plat::imaging;
using imaging_test::EncodeJpeg;
using imaging_test::EncodePalettePng;
using imaging_test::EncodePng;

namespace {

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> v;
    for (int i = 0; i < w * h; ++i) v.insert(v.end(), {r, g, b, a});
    return v;
}

// A PNG consisting of a signature and an IHDR chunk claiming w x h, with a valid checksum.
std::vector<uint8_t> PngHeaderOnly(uint32_t w, uint32_t h)
{
    // The signature is followed by the big-endian length 13 and the chunk type. The checksum below
    // starts at offset 12, past signature and length.
    std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    auto be32 = [&](uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
    };
    be32(w);
    be32(h);
    // Eight bits per sample, colour type 6 (RGBA), and the standard compression and filter methods
    // without interlacing.
    v.insert(v.end(), {8, 6, 0, 0, 0});
    // The checksum covers the 4 bytes of the type and the 13 of the data. It has to be right, or a
    // decoder would report damage before it ever looked at the claimed size.
    be32(uint32_t(crc32(0, v.data() + 12, 17)));
    return v;
}

// A JPEG whose frame header is patched to claim w x h.
std::vector<uint8_t> JpegClaiming(uint16_t w, uint16_t h)
{
    std::vector<uint8_t> v = EncodeJpeg(16, 16, std::vector<uint8_t>(16 * 16 * 3, 128));
    // Begins after the two-byte start marker and stops while all the bytes patched below are still
    // inside the vector.
    for (size_t i = 2; i + 9 < v.size(); ++i) {
        // FF C0 opens a baseline frame header. Two bytes of length and one of sample depth follow,
        // so the height is at offset 5 and the width at offset 7, high byte first.
        if (v[i] == 0xFF && v[i + 1] == 0xC0) {
            v[i + 5] = uint8_t(h >> 8), v[i + 6] = uint8_t(h);
            v[i + 7] = uint8_t(w >> 8), v[i + 8] = uint8_t(w);
            return v;
        }
    }
    // Marks the test as failed without leaving it, since a fatal ASSERT cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "no frame header";
    return v;
}

// A PNG written chunk by chunk: IHDR of the given depth and colour type, extra chunks, the
// filtered rows (filter byte 0 is added), IEND.
std::vector<uint8_t> RawPng(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, const std::vector<uint8_t>& pixels,
                            const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra = {})
{
    std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends length, type, data and checksum. The length counts the data alone, while the
    // checksum runs over type and data, which is why start is taken after the length is written.
    auto chunk = [&](const std::string& name, const std::vector<uint8_t>& body) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(body.size() >> s));
        const size_t start = v.size();
        v.insert(v.end(), name.begin(), name.end());
        v.insert(v.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, v.data() + start, uInt(v.size() - start)));
        for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(crc >> s));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t x : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(x >> s));
    ihdr.insert(ihdr.end(), {depth, type, 0, 0, 0});
    chunk("IHDR", ihdr);
    // Gamma and transparency chunks have to stand before the picture data, so the extra ones go in
    // here.
    for (auto& [name, body] : extra) chunk(name, body);
    // The row length comes from the data, not from depth and type, so pixels must hold h whole
    // rows and h must not be 0. Rows of less than a byte per pixel are passed already packed.
    const size_t row = pixels.size() / h;
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
    }
    // n goes in as the room available and comes out as the length used, and z is then cut to it.
    // Left over bytes would become part of the chunk.
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    chunk("IDAT", z);
    chunk("IEND", {});
    return v;
}

}  // namespace

// The gamma chunk holds 45000, meaning 0.45. A decoder that applied it would shift the middle
// values, such as the stored 64.
TEST(PictureDecode, SamplesAreTakenAsStored)
{
    // 16-bit samples are rounded to 8 bits; a gamma chunk changes nothing.
    auto p16 = RawPng(2, 1, 16, 6,
                      {0x80, 0x80, 0x40, 0x40, 0xC0, 0xC0, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
                      {{"gAMA", {0, 0, 0xAF, 0xC8}}});
    Picture p;
    ASSERT_EQ(S_OK, Decode(p16.data(), p16.size(), &p));
    EXPECT_TRUE(p.has_alpha);
    // A 16-bit sample with two equal bytes is 257 times that byte, so 0x4040 comes to exactly 64.
    EXPECT_EQ((std::vector<uint8_t>{128, 64, 192, 255, 128, 128, 128, 128}), p.rgba);
    // Grey with a transparent grey value: alpha 0 there, opaque elsewhere.
    auto grey = RawPng(3, 1, 8, 0, {10, 200, 10}, {{"tRNS", {0, 10}}});
    ASSERT_EQ(S_OK, Decode(grey.data(), grey.size(), &p));
    EXPECT_TRUE(p.has_alpha);
    EXPECT_EQ((std::vector<uint8_t>{10, 10, 10, 0, 200, 200, 200, 255, 10, 10, 10, 0}), p.rgba);
    // Two-bit grey is widened.
    auto g2 = RawPng(4, 1, 2, 0, {0x1B});  // 0, 1, 2, 3
    ASSERT_EQ(S_OK, Decode(g2.data(), g2.size(), &p));
    // The byte 0x1B holds the samples 0, 1, 2 and 3 from its high bits down. Each is multiplied by
    // 85, so that the largest, 3, reaches 255.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}), p.rgba);
}

TEST(PictureDecode, PngKeepsEveryAlphaAndColourExactly)
{
    // One pixel per case: alpha values at the edges of the range with assorted colours.
    const std::vector<std::array<uint8_t, 4>> cases = {
        {0, 0, 0, 0},         {255, 255, 255, 0}, {200, 100, 50, 1},   {10, 20, 30, 127},
        {255, 255, 255, 128}, {1, 2, 3, 254},     {119, 175, 57, 255}, {0, 0, 0, 255},
    };
    std::vector<uint8_t> rgba;
    for (auto& c : cases) rgba.insert(rgba.end(), c.begin(), c.end());
    Picture p;
    auto png = EncodePng(int(cases.size()), 1, rgba);
    ASSERT_EQ(S_OK, Decode(png.data(), png.size(), &p));
    EXPECT_EQ(int(cases.size()), p.width);
    EXPECT_EQ(1, p.height);
    EXPECT_TRUE(p.has_alpha);
    // Colour must survive even under alpha 0 and 1. Had the decoder premultiplied, {200, 100, 50,
    // 1} would have shrunk to values of 0 and 1 and could not be recovered.
    EXPECT_EQ(rgba, p.rgba);
}

TEST(PictureDecode, ReportsAlphaForEveryKindOfTransparency)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        // What the picture should report. A palette with transparency counts as alpha and not as
        // indexed, grey stays grey when it has alpha, and a JPEG encoded from three equal samples
        // does not count as grey.
        bool alpha, indexed, gray;
    };
    // Red, green and blue are equal so that the same pixels serve the grey formats too. The rgb
    // and gray variants must come out opaque although the alpha given is 100.
    auto px = Solid(2, 2, 90, 90, 90, 100);
    const std::vector<Case> cases = {
        {"rgba", EncodePng(2, 2, px, "rgba"), true, false, false},
        {"rgb", EncodePng(2, 2, px, "rgb"), false, false, false},
        {"gray", EncodePng(2, 2, px, "gray"), false, false, true},
        {"gray+alpha", EncodePng(2, 2, px, "graya"), true, false, true},
        {"palette", EncodePalettePng(2, 2, {0, 1, 1, 0}, {255, 0, 0, 0, 0, 255}, {}), false, true, false},
        {"palette+tRNS", EncodePalettePng(2, 2, {0, 1, 1, 0}, {255, 0, 0, 0, 0, 255}, {0}), true, false, false},
        {"jpeg", EncodeJpeg(2, 2, std::vector<uint8_t>(12, 90)), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_EQ(S_OK, Decode(c.data.data(), c.data.size(), &p));
        EXPECT_EQ(c.alpha, p.has_alpha);
        EXPECT_EQ(c.indexed, p.indexed);
        EXPECT_EQ(c.gray, p.gray);
    }
    Picture p;
    // The transparency list is shorter than the palette: entry 0 gets alpha 0, and entry 1, which
    // is not listed, is opaque.
    auto pal = EncodePalettePng(2, 1, {0, 1}, {255, 0, 0, 0, 0, 255}, {0});
    ASSERT_EQ(S_OK, Decode(pal.data(), pal.size(), &p));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 255, 255}), p.rgba);
}

TEST(PictureDecode, JpegOfContactPictureSize)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            rgb.insert(rgb.end(), {uint8_t(x < 320 ? 200 : 20), 80, uint8_t(y < 240 ? 30 : 220)});
    auto jpg = EncodeJpeg(640, 480, rgb, 95);
    Picture p;
    ASSERT_EQ(S_OK, Decode(jpg.data(), jpg.size(), &p));
    // These are fatal because the pixel offsets below are worked out for a row of 640 and would
    // read elsewhere at another size.
    ASSERT_EQ(640, p.width);
    ASSERT_EQ(480, p.height);
    EXPECT_FALSE(p.has_alpha);
    EXPECT_EQ(Kind::Jpeg, p.kind);
    // Away from the edges the colours survive compression closely; alpha is opaque.
    const uint8_t* q = &p.rgba[(100 * 640 + 100) * 4];
    EXPECT_NEAR(200, q[0], 6);
    EXPECT_NEAR(80, q[1], 6);
    EXPECT_NEAR(30, q[2], 6);
    EXPECT_EQ(255, q[3]);
    // Row 400, column 500: the right half, where red is 20, and the lower half, where blue is 220.
    q = &p.rgba[(400 * 640 + 500) * 4];
    EXPECT_NEAR(20, q[0], 6);
    EXPECT_NEAR(220, q[2], 6);
}

TEST(PictureDecode, BadDataFailsCleanly)
{
    auto png = EncodePng(40, 40, Solid(40, 40, 1, 2, 3, 200));
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    auto jpg = EncodeJpeg(64, 64, rgb);
    auto bad_crc = png;
    // The 13 data bytes of IHDR end at offset 28, so offset 30 is in the chunk's checksum. The
    // size and format fields are intact, and nothing but the checksum gives the damage away.
    bad_crc[30] ^= 0x40;  // inside IHDR
    const HRESULT corrupt = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    const HRESULT too_large = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        HRESULT expected;
    };
    // The claimed size is judged before the missing data: a bare header of 10 x 10 is corrupt,
    // while the same header with a huge size is too large. 9000 x 1 breaks the limit on a side,
    // and 4097 x 4097 the limit on the number of pixels.
    const std::vector<Case> cases = {
        {"zero bytes", {}, E_INVALIDARG},
        {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
        {"png signature only", {png.begin(), png.begin() + 8}, corrupt},
        {"truncated png", {png.begin(), png.begin() + png.size() / 2}, corrupt},
        {"png with damaged header", bad_crc, corrupt},
        {"png claiming 100000 x 100000", PngHeaderOnly(100000, 100000), too_large},
        {"png claiming 9000 x 1", PngHeaderOnly(9000, 1), too_large},
        {"png claiming 4097 x 4097", PngHeaderOnly(4097, 4097), too_large},
        {"png header without data", PngHeaderOnly(10, 10), corrupt},
        {"jpeg start only", {jpg.begin(), jpg.begin() + 3}, corrupt},
        {"truncated jpeg", {jpg.begin(), jpg.begin() + jpg.size() / 2}, corrupt},
        {"jpeg claiming 60000 x 60000", JpegClaiming(60000, 60000), too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        // A leftover value that a failing decode has to wipe out.
        p.width = 7;
        // An empty vector is passed as a null pointer; the last check of this test passes a valid
        // pointer with size 0. Both are bad arguments.
        HRESULT hr = Decode(c.data.empty() ? nullptr : c.data.data(), c.data.size(), &p);
        EXPECT_EQ(c.expected, hr) << std::hex << hr;
        if (FAILED(hr)) {
            EXPECT_EQ(0, p.width);
            EXPECT_TRUE(p.rgba.empty());
        }
    }
    Picture p;
    uint8_t one = 0;
    EXPECT_EQ(E_INVALIDARG, Decode(&one, 0, &p));
}

// Two limits work together: a side of at most 8192, and a pixel count that 4096 x 4096 = 16777216
// still meets. 8192 x 8192 passes the first and fails the second, and 8193 x 1 does the reverse.
TEST(PictureDecode, SizeBounds)
{
    EXPECT_TRUE(SizeAllowed(4096, 4096));
    EXPECT_TRUE(SizeAllowed(8192, 200));
    EXPECT_TRUE(SizeAllowed(1, 1));
    EXPECT_FALSE(SizeAllowed(0, 10));
    EXPECT_FALSE(SizeAllowed(8193, 1));
    EXPECT_FALSE(SizeAllowed(8192, 8192));
    EXPECT_FALSE(SizeAllowed(100000, 100000));
}

namespace {

// A surface over its own memory, laid out bottom-up like a DIB or top-down. s.bits points into
// mem, so a copy of this struct would still draw into the memory of the one it was copied from.
struct TestSurface {
    std::vector<uint8_t> mem;
    plat::Surface s;
    TestSurface(int w, int h, int bpp, uint8_t fill, bool bottom_up = true)
    {
        // Rows are padded to a multiple of 4 bytes: 3 pixels of 16 bits take 6 bytes and get 8.
        int stride = ((w * bpp / 8) + 3) & ~3;
        mem.assign(size_t(stride) * h, fill);
        s.width = w;
        s.height = h;
        s.bpp = bpp;
        if (bottom_up) {
            s.stride = -stride;
            // The top row of the image is the last one in memory. bits points at it and the
            // negative stride steps back through memory, so drawing code can treat both layouts
            // alike.
            s.bits = mem.data() + size_t(stride) * (h - 1);
        } else {
            s.stride = stride;
            s.bits = mem.data();
        }
    }
    // Row y is bits + y * stride whatever the sign of the stride. The offset is computed as a
    // signed value because it is negative for bottom-up surfaces.
    const uint8_t* At(int x, int y) const { return s.bits + ptrdiff_t(y) * s.stride + x * (s.bpp / 8); }
    uint16_t Word(int x, int y) const { return *reinterpret_cast<const uint16_t*>(At(x, y)); }
};

}  // namespace

TEST(PictureComposite, BlackAndWhiteDifferByInverseAlpha)
{
    std::vector<uint8_t> rgba;
    // One pixel for each alpha from 0 to 255, with colours that vary from pixel to pixel, so that
    // a rounding slip at a single alpha is caught.
    for (int a = 0; a < 256; ++a)
        rgba.insert(rgba.end(), {uint8_t(a * 37), uint8_t(255 - a), uint8_t(a ^ 0x5A), uint8_t(a)});
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        TestSurface black(256, 1, bpp, 0), white(256, 1, bpp, 255);
        Composite(black.s, {RECT{0, 0, 256, 1}}, 0, 0, rgba.data(), 256, 1);
        Composite(white.s, {RECT{0, 0, 256, 1}}, 0, 0, rgba.data(), 256, 1);
        for (int a = 0; a < 256; ++a) {
            const uint8_t* k = black.At(a, 0);
            const uint8_t* w = white.At(a, 0);
            // ASSERT stops at the first wrong alpha instead of listing hundreds of them.
            for (int c = 0; c < 3; ++c) ASSERT_EQ(255 - a, w[c] - k[c]) << "alpha " << a << " channel " << c;
            // Blue, green, red in memory; the colour scaled by alpha, rounded.
            EXPECT_EQ((rgba[a * 4 + 2] * a + 127) / 255, k[0]);
            // At alpha 128 the red sample is 128 * 37 modulo 256 = 128, and (128 * 128 + 127) /
            // 255 gives 64.
            EXPECT_EQ((rgba[a * 4] * a + 127) / 255, k[2]);
        }
    }
}

TEST(PictureComposite, Rgb565WidensByShiftingAndNarrowsByTruncation)
{
    TestSurface s(3, 1, 16, 0);
    uint16_t* p = reinterpret_cast<uint16_t*>(s.s.bits);
    p[0] = 0xFFFF;  // white, widened to 248,252,248
    p[1] = 0xFFFF;
    p[2] = 0x1234;
    // Half-transparent black, opaque white and fully transparent grey. The later call without clip
    // rectangles passes src + 4, the white pixel, which would turn p[0] white if it were drawn.
    const uint8_t src[] = {0, 0, 0, 128, 255, 255, 255, 255, 9, 9, 9, 0};
    Composite(s.s, {RECT{0, 0, 3, 1}}, 0, 0, src, 3, 1);
    // No clip rectangle: nothing to draw on.
    Composite(s.s, {}, 0, 0, src + 4, 1, 1);
    // Black at alpha 128 over 248: (248 * 127 + 127) / 255 = 124 -> 15 of 31; 252 -> 125 -> 31 of 63.
    EXPECT_EQ((15 << 11) | (31 << 5) | 15, p[0]);
    EXPECT_EQ(0xFFFF, p[1]);
    // Alpha 0 must keep the word bit for bit. Widening by a shift and narrowing by truncation undo
    // each other, so going through 8 bits does no harm.
    EXPECT_EQ(0x1234, p[2]);
}

TEST(PictureComposite, StaysInsideClipAndSurface)
{
    TestSurface s(10, 10, 24, 0, /*bottom_up=*/false);
    auto src = Solid(8, 8, 255, 255, 255, 255);
    // Overlapping clip rectangles: a translucent pixel must not be blended twice.
    auto half = Solid(8, 8, 255, 255, 255, 128);
    // The picture starts at (5, 5) and the second clip rectangle ends before 6, so a single pixel
    // is left. The first rectangle does not reach the picture at all.
    Composite(s.s, {RECT{0, 0, 4, 4}, RECT{2, 2, 6, 6}}, 5, 5, src.data(), 8, 8);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 5 && y >= 5 && x < 6 && y < 6;
            EXPECT_EQ(inside ? 255 : 0, s.At(x, y)[0]) << x << "," << y;
        }
    TestSurface t(4, 4, 24, 0, false);
    // At (-2, -2) the picture covers the whole 4 x 4 surface and its first two rows and columns
    // fall outside. The clip rectangles overlap in the middle, and corners (3, 0) and (0, 3)
    // belong to neither.
    Composite(t.s, {RECT{0, 0, 3, 3}, RECT{1, 1, 4, 4}}, -2, -2, half.data(), 8, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inside = (x < 3 && y < 3) || (x >= 1 && y >= 1);
            // White at alpha 128 over black gives 128. Blended a second time where the rectangles
            // overlap, it would be 192.
            EXPECT_EQ(inside ? 128 : 0, t.At(x, y)[1]) << x << "," << y;
        }
}

TEST(PictureResample, SameSizeIsExactAndShrinkingAverages)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i), uint8_t(i * 17)});
    Picture p;
    p.width = 4, p.height = 4, p.has_alpha = true, p.rgba = rgba;
    std::vector<uint8_t> out;
    // The arguments are the source rectangle in the picture, the full destination size, then the
    // part of the destination wanted as left, top, right and bottom, the last two exclusive. out
    // is sized for that part.
    Resample(p, {0, 0, 4, 4}, 4, 4, 0, 0, 4, 4, &out);
    EXPECT_EQ(rgba, out);
    Resample(p, {0, 0, 4, 4}, 4, 4, 1, 2, 3, 4, &out);
    ASSERT_EQ(2u * 2 * 4, out.size());
    // The wanted part begins at column 1 of row 2, so its first row is two pixels, 8 bytes, from
    // there.
    EXPECT_EQ(0, std::memcmp(out.data(), &rgba[(2 * 4 + 1) * 4], 8));

    // Opaque red and fully transparent green average to half-transparent red, no green fringe.
    Picture q;
    q.width = 2, q.height = 2, q.has_alpha = true;
    q.rgba = {255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0};
    Resample(q, {0, 0, 2, 2}, 1, 1, 0, 0, 1, 1, &out);
    // Colours are weighted by their alpha. Alpha averages to 510 / 4 = 127.5, rounded to 128, and
    // the transparent green has weight 0, so red stays 255. A plain average would give a murky mix
    // of red and green.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 128}), out);
}

TEST(PictureResample, EnlargingInterpolatesAndOnlyComputesTheAskedPart)
{
    Picture p;
    p.width = 2, p.height = 1;
    p.rgba = {0, 0, 0, 255, 200, 100, 40, 255};
    std::vector<uint8_t> out;
    // Destination pixel x has its centre at (x + 0.5) * 2 / 4 - 0.5 in the source: -0.25, 0.25,
    // 0.75 and 1.25. The outer two are held to the edge pixels, and the inner two give 200 * 0.25
    // = 50 and 200 * 0.75 = 150.
    Resample(p, {0, 0, 2, 1}, 4, 1, 0, 0, 4, 1, &out);
    ASSERT_EQ(16u, out.size());
    EXPECT_EQ(0, out[0]);   // edge pixels keep the edge colour
    EXPECT_EQ(50, out[4]);  // a quarter of the way
    EXPECT_EQ(150, out[8]);
    EXPECT_EQ(200, out[12]);
    // A huge destination of which only two pixels are wanted.
    Resample(p, {0, 0, 2, 1}, 2000000, 1000000, 1999998, 5, 2000000, 6, &out);
    // Memory follows the part asked for, two pixels of 4 bytes. The whole destination would take 8
    // million million bytes.
    ASSERT_EQ(8u, out.size());
    EXPECT_EQ(200, out[4]);
}

namespace {

// A PNG written by libpng: colour type `type` (8-bit samples, `channels` per pixel in
// `samples`), optionally Adam7-interlaced, with a palette and transparency where given.
std::vector<uint8_t> WritePng(int w, int h, int type, bool interlaced, const std::vector<uint8_t>& samples,
                              const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& trns = {})
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the write structure is freed on this path as
    // well as at the end.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "png write";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Every block libpng writes is appended to out, which the callback gets back through the io
    // pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // Takes whole triples; the palette stays empty, and no chunk is written, when none is given.
    for (size_t i = 0; i + 2 < palette.size(); i += 3) pal.push_back({palette[i], palette[i + 1], palette[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    png_write_info(png, info);
    // The row length is taken from the data, so samples must hold h equal rows. The channel count
    // is never passed and has to agree with type.
    const size_t stride = samples.size() / size_t(h);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    // libpng's row pointers are not const, but writing an image only reads through them.
    for (int y = 0; y < h; ++y) rows[size_t(y)] = const_cast<uint8_t*>(samples.data()) + size_t(y) * stride;
    // This call makes all the Adam7 passes itself when the picture is interlaced, so the rows are
    // given just once.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Detail at several scales: gradients, fine stripes (a reduction that samples instead of
// averaging shows them), a disc.
uint8_t Pattern(int x, int y, int c)
{
    const int stripes = ((x / 3) + (y / 2)) % 2 ? 60 : 0;
    const int disc = (x - 700) * (x - 700) + (y - 400) * (y - 400) < 250 * 250 ? 90 : 0;
    // Pixel (700, 400) lies on a stripe, since 233 + 200 is odd, and in the disc. Red is 70 + 60 =
    // 130, green 54 + 90 = 144 and blue 33 + 60 = 93.
    const int v = c == 0 ? x * 160 / 1600 + stripes : c == 1 ? y * 150 / 1100 + disc : (x + y) % 97 + stripes;
    return uint8_t(std::min(v, 255));
}

// Pattern colours for one to four channels, with alpha in the last one when there are two or four.
// Alpha climbs from 0 at column 200 to 255 at column 800, and the last 4 of every 40 rows are
// fully transparent.
std::vector<uint8_t> Samples(int w, int h, int channels)
{
    std::vector<uint8_t> v(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &v[(size_t(y) * w + x) * channels];
            // With two channels this also writes a colour into the second sample, which the alpha
            // below then replaces.
            for (int c = 0; c < std::min(channels, 3); ++c) p[c] = Pattern(x, y, c);
            // Alpha with soft edges, fully transparent and opaque areas.
            if (channels == 4 || channels == 2)
                p[channels - 1] = uint8_t(std::clamp((x - 200) * 255 / 600, 0, 255) * (y % 40 < 36 ? 1 : 0));
        }
    return v;
}

struct Diff {
    // The mean is taken over every sample, alpha included, and max is the worst single one, both
    // in steps of 0 to 255.
    double mean = 0;
    int max = 0;
};

// Differences of premultiplied colour and of alpha between two RGBA pictures of one size.
Diff Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Diff d;
    double sum = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        for (int c = 0; c < 4; ++c) {
            // Colours are compared as they would show, multiplied by alpha. What lies under alpha
            // 0 cannot be seen, so two pixels with different hidden colours count as equal.
            const int va = c == 3 ? a[i + 3] : a[i + c] * a[i + 3] / 255;
            const int vb = c == 3 ? b[i + 3] : b[i + c] * b[i + 3] / 255;
            sum += std::abs(va - vb);
            d.max = std::max(d.max, std::abs(va - vb));
        }
    // Needs pictures that are not empty and of one size; a sets the length and b is read along
    // with it.
    d.mean = sum / double(a.size());
    return d;
}

}  // namespace

TEST(PictureReduced, LargePicturesMatchTheFullDecodeScaled)
{
    // Odd sizes above the whole-decode limit; boxes that divide nothing evenly.
    const int W = 1531, H = 1023;
    std::vector<uint8_t> rgb = Samples(W, H, 3);
    std::vector<uint8_t> gray(size_t(W) * H);
    // Takes the green sample, which carries the disc and the slow vertical gradient but no
    // stripes.
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = rgb[i * 3 + 1];
    std::vector<uint8_t> indices(size_t(W) * H), palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(rgb[i * 3] ^ rgb[i * 3 + 2]);
    std::vector<uint8_t> trns(256);
    // The first 16 entries are fully transparent; the others go from 247 at entry 16 down to 128
    // at entry 255.
    for (int i = 0; i < 256; ++i) trns[size_t(i)] = uint8_t(i < 16 ? 0 : 255 - i / 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        // The largest differences allowed, as Compare measures them. JPEG gets twice the room for
        // a single sample, but no more on average.
        double mean;
        int max;
    };
    // The pattern's fine stripes and sharp edges are the worst case; photographs differ less.
    const std::vector<Case> cases = {
        {"baseline jpeg", EncodeJpeg(W, H, rgb, 90), 1.0, 24},
        {"progressive jpeg", EncodeJpeg(W, H, rgb, 90, true), 1.0, 24},
        {"rgba png", WritePng(W, H, PNG_COLOR_TYPE_RGBA, false, Samples(W, H, 4)), 1.0, 12},
        {"interlaced rgba png", WritePng(W, H, PNG_COLOR_TYPE_RGBA, true, Samples(W, H, 4)), 1.0, 12},
        {"rgb png", WritePng(W, H, PNG_COLOR_TYPE_RGB, false, rgb), 1.0, 12},
        {"grey png", WritePng(W, H, PNG_COLOR_TYPE_GRAY, false, gray), 1.0, 12},
        {"interlaced grey alpha png", WritePng(W, H, PNG_COLOR_TYPE_GRAY_ALPHA, true, Samples(W, H, 2)), 1.0, 12},
        {"palette png with transparency", WritePng(W, H, PNG_COLOR_TYPE_PALETTE, false, indices, palette, trns), 1.0,
         12},
        {"interlaced palette png", WritePng(W, H, PNG_COLOR_TYPE_PALETTE, true, indices, palette), 1.0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Header header;
        ASSERT_EQ(S_OK, ReadHeader(c.data.data(), c.data.size(), &header));
        EXPECT_EQ(W, header.width);
        EXPECT_EQ(H, header.height);
        Picture full;
        ASSERT_EQ(S_OK, Decode(c.data.data(), c.data.size(), &full));
        // The three boxes lead to different reductions for the PNG pictures, and each is small
        // enough to be reached by one.
        for (auto [tw, th] : {std::pair{53, 37}, std::pair{97, 61}, std::pair{150, 100}}) {
            SCOPED_TRACE(std::to_string(tw) + " x " + std::to_string(th));
            const Reduction r = Covering(header, tw, th);
            Picture reduced;
            ASSERT_EQ(S_OK, DecodeReduced(c.data.data(), c.data.size(), r, &reduced));
            // Reduced, yet still covering the box.
            EXPECT_LT(reduced.width, W);
            EXPECT_LT(reduced.height, H);
            EXPECT_GE(reduced.width, tw);
            EXPECT_GE(reduced.height, th);
            EXPECT_EQ(full.has_alpha, reduced.has_alpha);
            EXPECT_EQ(full.gray, reduced.gray);
            std::vector<uint8_t> want, got;
            // The reference: the whole picture scaled down to the box in one step.
            Resample(full, {0, 0, double(W), double(H)}, tw, th, 0, 0, tw, th, &want);
            const double s = reduced.scale;
            // The source rectangle uses the exact scaled size and not the reduced picture's width.
            // At one sixth, 1531 columns are 255.17 reduced ones, kept in 256. Taking 256 would
            // stretch the picture slightly and shift its detail against the reference.
            Resample(reduced, {0, 0, W * s, H * s}, tw, th, 0, 0, tw, th, &got);
            const Diff d = Compare(want, got);
            EXPECT_LE(d.mean, c.mean);
            EXPECT_LE(d.max, c.max);
        }
    }
}

TEST(PictureReduced, SmallPicturesAndSmallReductionsDecodeWhole)
{
    Header jpeg{Kind::Jpeg, 4000, 3000};
    Header png{Kind::Png, 4000, 3000};
    // A JPEG is reduced in eighths, and the smallest that still covers the box is wanted. One
    // eighth of 4000 is 500, enough for a width of 53 but not for 501, which needs two eighths.
    struct Case {
        Header header;
        int w, h;
        Reduction want;
    } cases[] = {
        {jpeg, 53, 40, {1, 8}},                             // 500 x 375
        {jpeg, 501, 40, {2, 8}},                            // 1000 x 750
        {jpeg, 3600, 10, {1, 1}},                           // 7/8 is too small, so the whole picture
        {jpeg, 8000, 8000, {1, 1}},                         // never enlarged
        {png, 53, 40, {1, 18}},                             // four times the box: 223 x 167
        {Header{Kind::Png, 60000, 2000}, 10, 1, {1, 256}},  // block sums are bounded
        {png, 1001, 1, {1, 1}},
        {Header{Kind::Jpeg, 1024, 1024}, 10, 10, {1, 1}},  // up to a megapixel: whole
        {Header{Kind::Png, 1025, 1024}, 10, 10, {1, 25}},
    };
    // A PNG is reduced by a whole divisor that leaves about four times the box. For 4000 x 3000
    // and a box of 53 x 40 that is 4000 / 212 = 18.9 and 3000 / 160 = 18.75, so 18. Where four
    // times the box is wider than the picture, as for 1001, the divisor is 1, and it never passes
    // 256.
    for (const Case& c : cases) {
        const Reduction r = Covering(c.header, c.w, c.h);
        EXPECT_EQ(c.want.num, r.num) << c.header.width << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.want.den, r.den) << c.header.width << " " << c.w << "x" << c.h;
    }
}

TEST(PictureReduced, BoundsApplyToTheDecodedSize)
{
    // Sides beyond the decoded bounds: refused whole, decoded reduced.
    const int W = 9000, H = 130;
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    // A single flat colour, so reduction cannot change it and the small tolerance below is for
    // JPEG loss.
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 40, rgb[i + 2] = 90;
    for (const auto& data : {EncodeJpeg(W, H, rgb, 95), WritePng(W, H, PNG_COLOR_TYPE_RGB, false, rgb)}) {
        Header header;
        ASSERT_EQ(S_OK, ReadHeader(data.data(), data.size(), &header));
        EXPECT_EQ(W, header.width);
        Picture p;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), Decode(data.data(), data.size(), &p));
        // The height decides as well as the width: the reduced picture must still have 4 rows out
        // of 130.
        const Reduction r = Covering(header, 300, 4);
        ASSERT_EQ(S_OK, DecodeReduced(data.data(), data.size(), r, &p));
        EXPECT_TRUE(SizeAllowed(p.width, p.height));
        EXPECT_GE(p.width, 300);
        // The middle pixel, using the reduced picture's own width as the row length.
        const uint8_t* q = &p.rgba[(size_t(p.height / 2) * p.width + p.width / 2) * 4];
        EXPECT_NEAR(200, q[0], 3);
        EXPECT_NEAR(40, q[1], 3);
        EXPECT_NEAR(90, q[2], 3);
        EXPECT_EQ(255, q[3]);
    }
    // A reduction still bounded: 60000 x 60000 is beyond what is read at all.
    Header header;
    auto huge = PngHeaderOnly(60000, 60000);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), ReadHeader(huge.data(), huge.size(), &header));
    // A refused header is reset, as a failed decode resets its picture.
    EXPECT_EQ(0, header.width);
}

TEST(PictureReduced, DamagedDataFailsCleanly)
{
    const int W = 1200, H = 900;
    const auto png = WritePng(W, H, PNG_COLOR_TYPE_RGB, false, Samples(W, H, 3));
    // The last argument asks for a progressive JPEG, whose scans each cover the whole picture, so
    // a cut leaves an image that is complete in area but lacks detail.
    const auto jpg = EncodeJpeg(W, H, Samples(W, H, 3), 90, true);
    // A JPEG carrying an embedded picture (as EXIF thumbnails are) before its own frame: the
    // embedded end marker does not make a cut-off picture whole.
    auto with_thumb = std::vector<uint8_t>(jpg.begin(), jpg.begin() + 2);
    const auto thumb = EncodeJpeg(16, 16, std::vector<uint8_t>(16 * 16 * 3, 50));
    // The segment length counts its own two bytes, hence the + 2, and stands high byte first. The
    // embedded picture has to stay below 64 KB to fit.
    with_thumb.insert(with_thumb.end(), {0xFF, 0xE1, uint8_t((thumb.size() + 2) >> 8), uint8_t(thumb.size() + 2)});
    with_thumb.insert(with_thumb.end(), thumb.begin(), thumb.end());
    with_thumb.insert(with_thumb.end(), jpg.begin() + 2, jpg.end());
    // Picture data garbled inside complete chunks: found when decoding.
    auto garbled = png;
    for (size_t i = png.size() / 2; i < png.size() / 2 + 64; ++i) garbled[i] ^= 0x5A;
    const HRESULT corrupt = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        // What ReadHeader and DecodeReduced should return. They differ where the chunks are
        // complete but their contents are damaged, which only decompressing can find.
        HRESULT header, decode;
    };
    // The last 12 bytes of a PNG are its empty end chunk: length, type and checksum. Losing them
    // is forgiven since all the pixels are there. The last 2 bytes of a JPEG are its end marker,
    // and losing those is not forgiven.
    const std::vector<Case> cases = {
        {"whole png", png, S_OK, S_OK},
        {"whole jpeg with embedded picture", with_thumb, S_OK, S_OK},
        {"png cut in its data", {png.begin(), png.begin() + png.size() * 2 / 3}, corrupt, corrupt},
        {"png without its end chunk", {png.begin(), png.end() - 12}, S_OK, S_OK},
        {"png garbled", garbled, S_OK, corrupt},
        {"progressive jpeg cut", {jpg.begin(), jpg.begin() + jpg.size() * 2 / 3}, corrupt, corrupt},
        {"jpeg with embedded picture cut",
         {with_thumb.begin(), with_thumb.begin() + with_thumb.size() / 2},
         corrupt,
         corrupt},
        {"jpeg cut before its end marker", {jpg.begin(), jpg.end() - 2}, corrupt, corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Header header;
        EXPECT_EQ(c.header, ReadHeader(c.data.data(), c.data.size(), &header));
        Picture p;
        p.width = 7;
        // The same reduction is used for both formats; damage must be found even though most of
        // the detail is thrown away.
        const HRESULT hr = DecodeReduced(c.data.data(), c.data.size(), {1, 8}, &p);
        EXPECT_EQ(c.decode, hr) << std::hex << hr;
        if (FAILED(hr)) {
            EXPECT_EQ(0, p.width);
            EXPECT_TRUE(p.rgba.empty());
        }
    }
}

TEST(PictureRows, ReadInPiecesTheRowsOfTheWholeDecode)
{
    const int W = 301, H = 97;
    std::vector<uint8_t> rgb = Samples(W, H, 3);
    std::vector<uint8_t> indices(size_t(W) * H), palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(rgb[i * 3] ^ rgb[i * 3 + 2]);
    std::vector<uint8_t> trns(256);
    for (int i = 0; i < 256; ++i) trns[size_t(i)] = uint8_t(255 - i);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const std::vector<Case> cases = {
        {"rgba", WritePng(W, H, PNG_COLOR_TYPE_RGBA, false, Samples(W, H, 4))},
        {"rgb", WritePng(W, H, PNG_COLOR_TYPE_RGB, false, rgb)},
        {"grey alpha", WritePng(W, H, PNG_COLOR_TYPE_GRAY_ALPHA, false, Samples(W, H, 2))},
        {"palette with transparency", WritePng(W, H, PNG_COLOR_TYPE_PALETTE, false, indices, palette, trns)},
    };
    // Rows come out as four bytes per pixel, whatever the file stores.
    const size_t row = size_t(W) * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture whole;
        ASSERT_EQ(S_OK, Decode(c.data.data(), c.data.size(), &whole));
        RowReader reader;
        // NextRow is -1 while no picture is open, which keeps it apart from row 0.
        EXPECT_EQ(-1, reader.NextRow());
        ASSERT_EQ(S_OK, reader.Open(c.data.data(), c.data.size()));
        // Pieces of every size, some dropped, up to the last row.
        std::vector<uint8_t> rows;
        int y = 0;
        // Each piece is followed by three dropped rows. Pieces of 23 rows and drops of 15 bring y
        // to 38, which leaves 59 of the 97 rows for the last read. A piece of 0 rows is allowed
        // and must not move the reader.
        for (int piece : {1, 0, 7, 13, 2}) {
            // The filler makes rows that were reported as read but never written differ from the
            // reference.
            rows.assign(size_t(piece) * row, 0xCD);
            ASSERT_EQ(S_OK, reader.Read(piece, rows.data()));
            EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.rgba.begin() + y * row)) << "from row " << y;
            y += piece;
            // A null destination passes over rows without storing them. They still count for
            // NextRow.
            ASSERT_EQ(S_OK, reader.Read(3, nullptr));
            y += 3;
            EXPECT_EQ(y, reader.NextRow());
        }
        rows.assign(size_t(H - y) * row, 0);
        ASSERT_EQ(S_OK, reader.Read(H - y, rows.data()));
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.rgba.end() - rows.size()));
        // Nothing beyond the last row; the reader is closed then.
        EXPECT_EQ(E_INVALIDARG, reader.Read(1, rows.data()));
        // After the refused read the reader is closed, so it has to be opened again before further
        // use.
        EXPECT_EQ(-1, reader.NextRow());
        // Opened again, it starts at the top.
        ASSERT_EQ(S_OK, reader.Open(c.data.data(), c.data.size()));
        rows.assign(row, 0);
        ASSERT_EQ(S_OK, reader.Read(1, rows.data()));
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.rgba.begin()));
    }
}

TEST(PictureRows, OnlyPngWithoutInterlacingAndDamageFailsTheRead)
{
    const int W = 400, H = 300;
    const auto png = WritePng(W, H, PNG_COLOR_TYPE_RGB, false, Samples(W, H, 3));
    auto garbled = png;
    // The damage sits at three quarters of the file, so that there are good rows to read before
    // it.
    for (size_t i = png.size() * 3 / 4; i < png.size() * 3 / 4 + 64; ++i) garbled[i] ^= 0x5A;
    RowReader reader;
    // Pictures that are only decoded whole.
    const std::vector<uint8_t> interlaced = WritePng(W, H, PNG_COLOR_TYPE_RGB, true, Samples(W, H, 3));
    const std::vector<uint8_t> jpeg = EncodeJpeg(W, H, Samples(W, H, 3));
    for (const auto* data : {&interlaced, &jpeg}) {
        Header header;
        ASSERT_EQ(S_OK, ReadHeader(data->data(), data->size(), &header));
        // Reads answers from the header alone, and Open must agree with it. Interlaced PNG stores
        // its rows spread over several passes, so they cannot be handed out one after the other.
        EXPECT_FALSE(RowReader::Reads(header));
        EXPECT_EQ(E_INVALIDARG, reader.Open(data->data(), data->size()));
    }
    Header header;
    ASSERT_EQ(S_OK, ReadHeader(png.data(), png.size(), &header));
    EXPECT_TRUE(RowReader::Reads(header));
    // Data the header check refuses, as a decode refuses it.
    const std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
    // A reader must not start on a cut-off file and fail halfway; Open itself reports it, with the
    // same code a decode gives.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), reader.Open(cut.data(), cut.size()));
    EXPECT_EQ(E_INVALIDARG, reader.Open(nullptr, 0));
    // Garbled picture data: the rows before the damage read, the damage fails the read.
    ASSERT_EQ(S_OK, reader.Open(garbled.data(), garbled.size()));
    std::vector<uint8_t> rows(size_t(W) * 4 * 10);
    HRESULT hr = S_OK;
    // Counts the rows of successful reads. The loop ends on any failure, and running past row 300
    // would end it too, but with E_INVALIDARG, so the code checked below proves that the damage
    // was what stopped it.
    int read = 0;
    while (SUCCEEDED(hr = reader.Read(10, rows.data()))) read += 10;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), hr);
    EXPECT_GT(read, 0);
    EXPECT_LT(read, H);
    // A failed read closes the reader as well; rows after the damage cannot be had.
    EXPECT_EQ(-1, reader.NextRow());
}

TEST(PictureRows, SourceRowsAreTheRowsResampleReads)
{
    // A picture whose rows are told apart by their colour, held as rows 40 to 69 only.
    const int W = 3, H = 100;
    Picture window;
    window.width = W;
    window.height = H;
    window.has_alpha = true;
    // width and height describe the full picture while rgba holds 30 of its rows. Row y is found
    // at (y - first_row) * width * 4, so row 40 sits at offset 0.
    window.first_row = 40;
    for (int y = 40; y < 70; ++y)
        for (int x = 0; x < W; ++x) window.rgba.insert(window.rgba.end(), {uint8_t(y), uint8_t(x), 7, 255});
    // Copied for its size and alpha flag; the rows are then replaced by all 100, from row 0.
    Picture whole = window;
    whole.first_row = 0;
    whole.rgba.clear();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) whole.rgba.insert(whole.rgba.end(), {uint8_t(y), uint8_t(x), 7, 255});
    struct Case {
        const char* name;
        SourceRect src;
        // dst_h is the height the source is scaled to, and y0 to y1, the end exclusive, are the
        // destination rows wanted.
        int dst_h, y0, y1;
    };
    // Each case needs source rows inside 40 to 69. In the shrunk one a destination row spans 100 /
    // 37 = 2.7 source rows, so rows 16 to 23 reach from about 43.2 to 64.9.
    const Case cases[] = {
        {"same size", {0, 0, W, H}, H, 45, 60},
        {"shrunk", {0, 0, W, H}, 37, 16, 24},
        {"enlarged", {0, 0, W, H}, 333, 150, 220},
        {"part", {0, 41.5, W, 68.25}, 50, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int first = -1, end = -1;
        SourceRows(H, c.src.top, c.src.bottom, c.dst_h, c.y0, c.y1, &first, &end);
        // The rows are given as a half-open range, so end may be 70. A range reaching outside the
        // window would have Resample look for rows the window does not hold.
        EXPECT_LE(40, first);
        EXPECT_GE(70, end);
        EXPECT_LT(first, end);
        // What the rows give is what the whole picture gives.
        std::vector<uint8_t> want, got;
        Resample(whole, c.src, W, c.dst_h, 0, c.y0, W, c.y1, &want);
        Resample(window, c.src, W, c.dst_h, 0, c.y0, W, c.y1, &got);
        // Equal output shows that Resample reads no row beyond those SourceRows names and takes
        // first_row into account when it looks them up.
        EXPECT_EQ(want, got);
    }
    int first = -1, end = -1;
    // No destination rows are wanted, so no source rows are needed and the range comes back empty.
    SourceRows(H, 0, H, H, 10, 10, &first, &end);
    EXPECT_EQ(first, end);
}
