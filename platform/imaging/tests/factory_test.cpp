/*
 * Drives the imaging factory through its COM interfaces and judges pictures by the bytes they
 * leave in bitmaps and on the screen. The fixture brings up COM and one factory per test. A test
 * encodes a picture in memory, makes an IImage of it from a buffer or a stream, then asks for its
 * info, a thumbnail or a drawing into a Dib whose bytes it reads back. Images and streams are raw
 * pointers whose reference the test gives back before the fixture releases the factory and closes
 * COM. Failures are checked by their exact HRESULT.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "golden.h"
#include "imaging.h"
#include "plat/com_object.h"
#include "plat/server.h"
#include "temp_device.h"
#include "test_pictures.h"
#include "windows.h"

using imaging_test::EncodeJpeg;
using imaging_test::EncodePng;

namespace {

class ImagingFactoryTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
    // TearDown has to cope with a null factory_.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                         reinterpret_cast<void**>(&factory_)));
    }
    void TearDown() override
    {
        // The factory goes before CoUninitialize, since an interface pointer must not be used once
        // COM is shut down on its last thread.
        if (factory_) factory_->Release();
        CoUninitialize();
    }

    // Makes an image and hands its one reference to the caller. EXPECT is used because ASSERT
    // needs a function returning void, so a failure comes back as a null pointer and callers check
    // for it before going on. Callers often pass a temporary vector, which is destroyed before the
    // image is drawn, so an image must not depend on the caller's bytes after creation.
    IImage* FromBuffer(const std::vector<uint8_t>& data)
    {
        IImage* img = nullptr;
        EXPECT_EQ(S_OK, factory_->CreateImageFromBuffer(data.data(), UINT(data.size()), BufferDisposalFlagNone, &img));
        return img;
    }

    // As a member it is built before SetUp runs and destroyed after TearDown, so it surrounds the
    // whole life of COM and the factory.
    plat::testing::TempDevice device_;
    IImagingFactory* factory_ = nullptr;
};

// A memory DC with a DIB section of the given depth, filled with one byte value.
struct Dib : plat::testing::TestDib {
    Dib(int w, int h, int depth, uint8_t fill) : TestDib(w, h, depth)
    {
        // Fills whole rows, padding and the fourth byte of 32-bit pixels included. The memset is
        // skipped when the bitmap could not be made.
        if (bits) std::memset(bits, fill, size_t(stride) * height);
    }
    // Bytes of pixel (x, y), image row 0 at the top (rows are stored bottom-up).
    const uint8_t* At(int x, int y) const { return row(y) + x * (bpp / 8); }
};

// A stream that hands out its bytes at most `piece` at a time, as a stream over a file or a
// socket may.
class TrickleStream final : public plat::ComObject<IStream> {
public:
    TrickleStream(std::vector<uint8_t> bytes, ULONG piece) : bytes_(std::move(bytes)), piece_(piece) {}
    // Copies the smallest of what is asked, the piece size and what is left, so 250 bytes in
    // pieces of 100 come as 100, 100, 50 and then 0. The result is S_OK even at the end, so a
    // caller learns of the end from the count alone.
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override
    {
        // pos_ grows by n and n never exceeds what is left, so the unsigned subtraction cannot
        // wrap.
        const ULONG n = ULONG(std::min<size_t>({size_t(cb), size_t(piece_), bytes_.size() - pos_}));
        std::memcpy(pv, bytes_.data() + pos_, n);
        pos_ += n;
        // IStream lets a caller pass null when it does not want the count.
        if (read) *read = n;
        return S_OK;
    }
    // From here on everything but Read fails, so a reader cannot ask for the size with Stat or
    // rewind with Seek. Creating an image has to work with Read alone.
    STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    ULONG piece_;
};

// RGBA squares of 2 x 2 pixels, the bright ones opaque and the dark ones with an alpha that
// changes from pixel to pixel. Pixel (2, 0) has 1 + 0 = 1, odd, so it is dark: {30, 20, 0, 40}. In
// wide pictures the products wrap at 256, which just adds variety.
std::vector<uint8_t> Checker(int w, int h)
{
    std::vector<uint8_t> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool on = ((x / 2) + (y / 2)) % 2 == 0;
            v.insert(v.end(), {uint8_t(on ? 220 : 30), uint8_t(x * 10), uint8_t(y * 10),
                               uint8_t(on ? 255 : (x * 20 + y) & 0xFF)});
        }
    return v;
}

}  // namespace

TEST_F(ImagingFactoryTest, InfoReportsSizeFormatAndAlpha)
{
    IImage* png = FromBuffer(EncodePng(12, 7, Checker(12, 7)));
    ASSERT_NE(nullptr, png);
    ImageInfo info;
    ASSERT_EQ(S_OK, png->GetImageInfo(&info));
    EXPECT_EQ(12u, info.Width);
    EXPECT_EQ(7u, info.Height);
    EXPECT_TRUE(info.PixelFormat & PixelFormatAlpha);
    EXPECT_EQ(ImageFormatPNG, info.RawDataFormat);
    EXPECT_TRUE(info.Flags & ImageFlagsHasAlpha);
    EXPECT_EQ(E_INVALIDARG, png->GetImageInfo(nullptr));
    // A count of zero shows that the test held the last reference, so neither creation nor
    // GetImageInfo kept an extra one.
    EXPECT_EQ(0u, png->Release());

    // The JPEG encoder takes three samples per pixel, where the PNG encoder takes four.
    IImage* jpg = FromBuffer(EncodeJpeg(16, 8, std::vector<uint8_t>(16 * 8 * 3, 77)));
    ASSERT_NE(nullptr, jpg);
    ASSERT_EQ(S_OK, jpg->GetImageInfo(&info));
    EXPECT_EQ(16u, info.Width);
    EXPECT_EQ(8u, info.Height);
    EXPECT_FALSE(info.PixelFormat & PixelFormatAlpha);
    EXPECT_EQ(ImageFormatJPEG, info.RawDataFormat);
    jpg->Release();
}

// Blending gives colour * a + background * (255 - a), over 255. Between a white and a black
// background the colour term cancels and 255 - a remains, whatever the colour. The white term
// divides by 255 without remainder, so rounding hits both results alike and the difference is
// exact: alpha 127 gives 128.
TEST_F(ImagingFactoryTest, DrawOnBlackAndWhiteDiffersByInverseAlpha)
{
    std::vector<uint8_t> rgba;
    const uint8_t alphas[] = {0, 1, 127, 128, 254, 255};
    for (uint8_t a : alphas) rgba.insert(rgba.end(), {250, 128, 3, a});
    IImage* img = FromBuffer(EncodePng(6, 1, rgba));
    ASSERT_NE(nullptr, img);
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        // For 32 bits the white fill also sets the fourth byte; the comparison below looks at the
        // three colour bytes and leaves that one out.
        Dib black(6, 1, bpp, 0), white(6, 1, bpp, 255);
        RECT r{0, 0, 6, 1};
        ASSERT_EQ(S_OK, img->Draw(black.dc, &r, nullptr));
        ASSERT_EQ(S_OK, img->Draw(white.dc, &r, nullptr));
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(255 - alphas[x], white.At(x, 0)[c] - black.At(x, 0)[c]) << "x " << x << " c " << c;
        EXPECT_EQ(3, black.At(5, 0)[0]);  // opaque: blue byte is the colour's blue
        // Pixels lie in memory as blue, green, red, so index 2 is the red sample.
        EXPECT_EQ(250, black.At(5, 0)[2]);
    }
    img->Release();
}

TEST_F(ImagingFactoryTest, DrawScalesClipsAndPlaces)
{
    // A 2 x 2 opaque picture drawn into a 4 x 4 rectangle at (1, 1) of a 6 x 6 bitmap.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    IImage* img = FromBuffer(EncodePng(2, 2, rgba));
    ASSERT_NE(nullptr, img);
    Dib d(6, 6, 16, 0);
    // The clip's bottom edge is exclusive, so rows 4 and 5 are shut out. The rectangle drawn below
    // covers rows 1 to 4 and loses its last row to the clip.
    IntersectClipRect(d.dc, 0, 0, 6, 4);
    RECT r{1, 1, 5, 5};
    ASSERT_EQ(S_OK, img->Draw(d.dc, &r, nullptr));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool red = x >= 1 && x < 5 && y >= 1 && y < 4;
            uint16_t w;
            std::memcpy(&w, d.At(x, y), 2);
            // Pure red in 5-6-5 is 31 << 11, which is 0xF800.
            EXPECT_EQ(red ? 0xF800 : 0, w) << x << "," << y;
        }
    // A source rectangle (in 0.01 mm at 96 dpi) picks a part of the picture: its right column,
    // green, stretched over the whole destination.
    std::vector<uint8_t> two = {255, 0, 0, 255, 0, 255, 0, 255};
    IImage* pair = FromBuffer(EncodePng(2, 1, two));
    ASSERT_NE(nullptr, pair);
    Dib part(4, 1, 24, 0);
    RECT all{0, 0, 4, 1};
    const LONG px = 2540 / 96;  // one pixel
    // An inch is 2540 units, so a pixel is 26.46 units and px is cut to 26. The left edge 27 lies
    // at pixel 1.02, just inside the green column; without the + 1 it would be at 0.98 and let red
    // in. The right edge 53 is at pixel 2.003, a trace past the picture, and is still accepted.
    RECT right{px + 1, 0, 2 * px + 1, px};
    ASSERT_EQ(S_OK, pair->Draw(part.dc, &all, &right));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(255, part.At(x, 0)[1]) << x;
        EXPECT_EQ(0, part.At(x, 0)[2]) << x;
    }
    // Starts about 378 pixels to the right, so it shares nothing with a picture two pixels wide.
    // That is an error and not an empty drawing.
    RECT outside{10000, 0, 20000, 100};
    EXPECT_EQ(E_INVALIDARG, pair->Draw(part.dc, &all, &outside));
    pair->Release();

    // Right and bottom lie before left and top; an inverted rectangle is refused, not mirrored.
    RECT bad{3, 3, 1, 1};
    EXPECT_EQ(E_INVALIDARG, img->Draw(d.dc, &bad, nullptr));
    EXPECT_EQ(E_INVALIDARG, img->Draw(nullptr, &r, nullptr));
    EXPECT_EQ(E_INVALIDARG, img->Draw(d.dc, nullptr, nullptr));
    // A destination far larger than any picture is fine: only the visible part is computed.
    RECT huge{-1000000, -1000000, 1000000, 1000000};
    EXPECT_EQ(S_OK, img->Draw(d.dc, &huge, nullptr));
    img->Release();
}

TEST_F(ImagingFactoryTest, ThumbnailAndStream)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) rgb.insert(rgb.end(), {uint8_t(x < 320 ? 240 : 10), 100, 50});
    auto jpg = EncodeJpeg(640, 480, rgb, 92);
    IStream* stream = nullptr;
    // With a null handle the stream allocates its own memory, and TRUE makes it free that memory
    // on its last Release.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, stream->Write(jpg.data(), ULONG(jpg.size()), nullptr));
    LARGE_INTEGER zero{};
    // Write leaves the position at the end. Without going back to the start the factory would find
    // no bytes to read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    IImage* img = nullptr;
    ASSERT_EQ(S_OK, factory_->CreateImageFromStream(stream, &img));
    // The test drops its reference before the picture is used, so the image must manage without
    // it.
    stream->Release();
    IImage* thumb = nullptr;
    ASSERT_EQ(S_OK, img->GetThumbnail(64, 48, &thumb));
    ImageInfo info;
    thumb->GetImageInfo(&info);
    EXPECT_EQ(64u, info.Width);
    EXPECT_EQ(48u, info.Height);
    Dib d(64, 48, 24, 0);
    RECT r{0, 0, 64, 48};
    ASSERT_EQ(S_OK, thumb->Draw(d.dc, &r, nullptr));
    // The colour changes at column 320 of 640, which is column 32 of the thumbnail. Columns 10 and
    // 54 are far from that edge, and the tolerance of 6 takes in JPEG loss and scaling.
    EXPECT_NEAR(240, d.At(10, 20)[2], 6);
    EXPECT_NEAR(10, d.At(54, 20)[2], 6);
    EXPECT_NEAR(50, d.At(54, 20)[0], 6);
    thumb->Release();
    thumb = nullptr;
    EXPECT_EQ(E_INVALIDARG, img->GetThumbnail(0, 10, &thumb));
    // Each side is positive here, so this is not a bad argument but a size beyond what is
    // supported, and it has its own error code.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), img->GetThumbnail(100000, 100000, &thumb));
    EXPECT_EQ(nullptr, thumb);
    img->Release();
}

TEST_F(ImagingFactoryTest, BadInputFailsWithoutAnImage)
{
    auto png = EncodePng(20, 20, Checker(20, 20));
    // Starting from a pointer that is not null makes the null check below meaningful: the call
    // itself must clear the output when it fails.
    IImage* img = reinterpret_cast<IImage*>(1);
    EXPECT_EQ(E_INVALIDARG, factory_->CreateImageFromBuffer(png.data(), 0, BufferDisposalFlagNone, &img));
    EXPECT_EQ(nullptr, img);
    EXPECT_EQ(E_INVALIDARG, factory_->CreateImageFromBuffer(nullptr, 10, BufferDisposalFlagNone, &img));
    // Half a PNG is refused at creation, before anyone asks for pixels. Damage inside complete
    // chunks shows up later, when the picture is drawn.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA),
              factory_->CreateImageFromBuffer(png.data(), UINT(png.size() / 2), BufferDisposalFlagNone, &img));
    EXPECT_EQ(nullptr, img);
    EXPECT_EQ(E_INVALIDARG,
              factory_->CreateImageFromBuffer(png.data(), UINT(png.size()), BufferDisposalFlagNone, nullptr));

    // An empty stream and a stream holding half a JPEG.
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    // Nothing can be read from the new stream, and that counts as a bad argument, just as a buffer
    // of size 0 does.
    EXPECT_EQ(E_INVALIDARG, factory_->CreateImageFromStream(s, &img));
    auto jpg = EncodeJpeg(32, 32, std::vector<uint8_t>(32 * 32 * 3, 9));
    // This starts at position 0, because the attempt on the empty stream had nothing to move past.
    s->Write(jpg.data(), ULONG(jpg.size() / 2), nullptr);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), factory_->CreateImageFromStream(s, &img));
    EXPECT_EQ(nullptr, img);
    s->Release();
    EXPECT_EQ(E_INVALIDARG, factory_->CreateImageFromStream(nullptr, &img));

    // A stream that gives its bytes in small pieces is read to its end.
    auto whole = EncodeJpeg(64, 48, std::vector<uint8_t>(64 * 48 * 3, 200));
    auto* trickle = new TrickleStream(whole, 100);
    // One Read gives 100 bytes at most. A factory that took the first short read for the end would
    // hold a cut-off JPEG and fail with invalid data, as above.
    ASSERT_EQ(S_OK, factory_->CreateImageFromStream(trickle, &img));
    trickle->Release();
    ImageInfo info;
    ASSERT_EQ(S_OK, img->GetImageInfo(&info));
    EXPECT_EQ(64u, info.Width);
    EXPECT_EQ(48u, info.Height);
    img->Release();
    img = nullptr;

    // The task-memory disposal flag hands the buffer over once the picture is decoded.
    void* owned = CoTaskMemAlloc(png.size());
    std::memcpy(owned, png.data(), png.size());
    // With this flag the buffer changes owner, so the test does not free it; doing so would free
    // it twice. It also has to come from CoTaskMemAlloc, to match the way it will be freed.
    ASSERT_EQ(S_OK, factory_->CreateImageFromBuffer(owned, UINT(png.size()), BufferDisposalFlagCoTaskMemFree, &img));
    img->Release();
}

TEST_F(ImagingFactoryTest, DrawsOnTheScreenOnlyWhereTheWindowIsVisible)
{
    std::string error;
    // The server is started before any window exists and stopped after the last one is gone.
    ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ImagingTestWindow";
    ASSERT_NE(0, RegisterClassW(&wc));
    // Covers screen columns 10 to 69 and rows 20 to 59. The second window starts at column 40 and
    // is created later, so it lies on top and hides columns 40 to 69 of this one.
    HWND below = CreateWindowExW(0, u"ImagingTestWindow", u"Below", WS_VISIBLE, 10, 20, 60, 40, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND above = CreateWindowExW(0, u"ImagingTestWindow", u"Above", WS_VISIBLE, 40, 20, 60, 40, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, below);
    ASSERT_NE(nullptr, above);
    HDC top = GetDC(above);
    RECT all{0, 0, 60, 40};
    // Gives the hidden part a known colour, so that a drawing leaking through the upper window
    // would show.
    FillRect(top, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(above, top);

    // Opaque green over the whole lower window: it lands left of the upper window only.
    std::vector<uint8_t> green;
    for (int i = 0; i < 4; ++i) green.insert(green.end(), {0, 255, 0, 255});
    IImage* img = FromBuffer(EncodePng(2, 2, green));
    ASSERT_NE(nullptr, img);
    HDC dc = GetDC(below);
    ASSERT_NE(nullptr, dc);
    ASSERT_EQ(S_OK, img->Draw(dc, &all, nullptr));
    ReleaseDC(below, dc);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    // Green 255 reads back as 252 because a 5-6-5 screen keeps six bits of it: 255 >> 2 is 63, and
    // 63 << 2 is 252. The pixels tested are corners of the visible part, then of the covered part,
    // then neighbours just outside the lower window.
    EXPECT_EQ(RGB(0, 252, 0), GetPixel(screen, 10, 20));
    EXPECT_EQ(RGB(0, 252, 0), GetPixel(screen, 39, 59));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(screen, 40, 20));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(screen, 69, 59));
    EXPECT_NE(RGB(0, 252, 0), GetPixel(screen, 9, 20));
    EXPECT_NE(RGB(0, 252, 0), GetPixel(screen, 10, 60));
    ReleaseDC(nullptr, screen);
    img->Release();
    // Both windows go before the class, since a class with living windows cannot be unregistered.
    DestroyWindow(above);
    DestroyWindow(below);
    UnregisterClassW(u"ImagingTestWindow", nullptr);
    plat::StopInProcessServer();
}

TEST_F(ImagingFactoryTest, PicturesLargerThanTheBoundsAreDrawnReduced)
{
    // 9000 x 150: beyond the decoded bounds at full size, red left of the middle, blue right.
    const int W = 9000, H = 150;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            rgb.insert(rgb.end(), {uint8_t(x < W / 2 ? 230 : 20), 60, uint8_t(x < W / 2 ? 10 : 240)});
    std::vector<uint8_t> rgba;
    // The PNG encoder wants four samples per pixel even when it writes plain colour, so an opaque
    // alpha is added.
    for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    for (const auto& data : {EncodeJpeg(W, H, rgb, 95), EncodePng(W, H, rgba, "rgb")}) {
        IImage* img = FromBuffer(data);
        ASSERT_NE(nullptr, img);
        ImageInfo info;
        ASSERT_EQ(S_OK, img->GetImageInfo(&info));
        // The info gives the size of the stored picture, although it can be decoded only reduced.
        EXPECT_EQ(UINT(W), info.Width);
        EXPECT_EQ(UINT(H), info.Height);
        IImage* thumb = nullptr;
        // Both sides shrink by 75: 9000 to 120 and 150 to 2. Column 10 then comes from around
        // column 750, in the red half, and column 110 from around 8250, in the blue one.
        ASSERT_EQ(S_OK, img->GetThumbnail(120, 2, &thumb));
        Dib d(120, 2, 24, 0);
        RECT r{0, 0, 120, 2};
        ASSERT_EQ(S_OK, thumb->Draw(d.dc, &r, nullptr));
        EXPECT_NEAR(230, d.At(10, 1)[2], 6);
        EXPECT_NEAR(240, d.At(110, 1)[0], 6);
        thumb->Release();
        // Drawn straight into a small rectangle too; at full size it is refused.
        Dib direct(120, 2, 24, 0);
        ASSERT_EQ(S_OK, img->Draw(direct.dc, &r, nullptr));
        EXPECT_NEAR(230, direct.At(10, 0)[2], 6);
        EXPECT_NEAR(240, direct.At(110, 0)[0], 6);
        Dib big(64, 64, 24, 0);
        RECT full{0, 0, W, H};
        // A destination of the picture's own size needs the unreduced pixels, which are beyond the
        // bounds, even though the bitmap would show just 64 x 64 of them. A huge destination alone
        // is no obstacle, as the 2 x 2 picture drawn into two million pixels a side shows.
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), img->Draw(big.dc, &full, nullptr));
        img->Release();
    }
}

TEST_F(ImagingFactoryTest, DamageFoundWhenDrawingFailsTheDraw)
{
    // Complete chunks with garbled picture data: the image is made, its pixels are not.
    auto png = EncodePng(300, 200, Checker(300, 200));
    // Flipping bits keeps the file's length and chunk layout, so the check made at creation finds
    // nothing wrong. The damage comes out when the data is decompressed or its checksum compared.
    for (size_t i = png.size() / 2; i < png.size() / 2 + 32; ++i) png[i] ^= 0x5A;
    IImage* img = FromBuffer(png);
    ASSERT_NE(nullptr, img);
    ImageInfo info;
    ASSERT_EQ(S_OK, img->GetImageInfo(&info));
    EXPECT_EQ(300u, info.Width);
    // The fill is neither black nor a likely result, so any pixel drawn before the failure would
    // stand out.
    Dib d(30, 20, 24, 0x33);
    RECT r{0, 0, 30, 20};
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), img->Draw(d.dc, &r, nullptr));
    // A failed drawing leaves the bitmap as it was; no good rows from above the damage appear.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(0x33, d.At(x, y)[0]);
    IImage* thumb = reinterpret_cast<IImage*>(1);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), img->GetThumbnail(30, 20, &thumb));
    EXPECT_EQ(nullptr, thumb);
    img->Release();
}

TEST_F(ImagingFactoryTest, RowsOfALargePictureDrawnApartMatchTheWholeDrawing)
{
    // 700 x 200 with alpha: large enough that a drawing showing some of its rows reads those
    // alone. Drawn at its size and enlarged, band by band in every order, onto 24 and 16 bits.
    const int W = 700, H = 200;
    const auto png = EncodePng(W, H, Checker(W, H));
    struct Case {
        const char* name;
        int scale, depth, band;
        // The picture rows at which the bands start, in drawing order. PNG data can be
        // decompressed only forwards, so a start above the previous band, or the same one twice,
        // asks for rows that were already passed.
        std::vector<int> tops;
    };
    const std::vector<Case> cases = {
        {"down the picture", 1, 24, 16, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192}},
        {"up the picture", 1, 24, 25, {175, 150, 125, 100, 75, 50, 25, 0}},
        {"overlapping and again", 1, 16, 20, {0, 10, 10, 5, 190, 3, 100, 95}},
        {"enlarged", 2, 24, 30, {0, 30, 370, 200, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = W * c.scale, h = H * c.scale;
        IImage* img = FromBuffer(png);
        ASSERT_NE(nullptr, img);
        Dib whole(w, h, c.depth, 0);
        const RECT all{0, 0, w, h};
        {
            // The reference comes from a second image, so that img meets its first band without
            // having drawn anything before.
            IImage* other = FromBuffer(png);
            ASSERT_NE(nullptr, other);
            ASSERT_EQ(S_OK, other->Draw(whole.dc, &all, nullptr));
            other->Release();
        }
        // Leaves the padding at the end of a row out of the comparison: 700 pixels are 2100 bytes
        // at 24 bits and 1400 at 16.
        const int bytes = w * c.depth / 8;
        for (int top : c.tops) {
            SCOPED_TRACE(top);
            Dib band(w, c.band, c.depth, 0);
            // Shifts the whole picture up by top, so that band row y shows picture row top + y.
            // With top 370 and a height of 400 the rectangle runs from -370 to 30.
            const RECT placed{0, -top, w, h - top};
            ASSERT_EQ(S_OK, img->Draw(band.dc, &placed, nullptr));
            // A band may reach past the picture: one of 16 rows starting at 192 has 8 rows left to
            // compare out of 200.
            for (int y = 0; y < c.band && top + y < h; ++y)
                ASSERT_EQ(0, std::memcmp(band.At(0, y), whole.At(0, top + y), size_t(bytes))) << "row " << top + y;
        }
        // Then the whole picture at once, as before.
        Dib again(w, h, c.depth, 0);
        // After the bands the image must still give every row, including those above the last band
        // drawn.
        ASSERT_EQ(S_OK, img->Draw(again.dc, &all, nullptr));
        for (int y = 0; y < h; ++y) ASSERT_EQ(0, std::memcmp(again.At(0, y), whole.At(0, y), size_t(bytes)));
        img->Release();
    }
}
