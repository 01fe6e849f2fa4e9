// The imaging factory and its images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imaging.h"
#include "picture.h"
#include "plat/com_classes.h"
#include "plat/com_object.h"
#include "plat/surface.h"

namespace plat {

namespace {

using imaging::Picture;

constexpr double kDpi = 96.0;

class Image final : public ComObject<IImage> {
public:
    explicit Image(std::shared_ptr<const Picture> pic) : pic_(std::move(pic)) {}

    STDMETHODIMP GetPhysicalDimension(SIZE* size) override
    {
        if (!size) return E_INVALIDARG;
        size->cx = LONG(std::lround(pic_->width * 2540.0 / kDpi));
        size->cy = LONG(std::lround(pic_->height * 2540.0 / kDpi));
        return S_OK;
    }

    STDMETHODIMP GetImageInfo(ImageInfo* info) override
    {
        if (!info) return E_INVALIDARG;
        std::memset(info, 0, sizeof *info);
        info->RawDataFormat = pic_->kind == imaging::Kind::Png ? ImageFormatPNG : ImageFormatJPEG;
        if (pic_->has_alpha)
            info->PixelFormat = PixelFormat32bppARGB;
        else if (pic_->indexed)
            info->PixelFormat = PixelFormat8bppIndexed;
        else
            info->PixelFormat = PixelFormat24bppRGB;
        info->Width = UINT(pic_->width);
        info->Height = UINT(pic_->height);
        info->TileWidth = UINT(pic_->width);
        info->TileHeight = 1;
        info->Xdpi = kDpi;
        info->Ydpi = kDpi;
        info->Flags = ImageFlagsReadOnly | ImageFlagsHasRealPixelSize |
                      (pic_->gray ? ImageFlagsColorSpaceGRAY : ImageFlagsColorSpaceRGB) |
                      (pic_->has_alpha ? ImageFlagsHasAlpha : 0);
        return S_OK;
    }

    STDMETHODIMP Draw(HDC hdc, const RECT* dst, const RECT* src) override
    {
        if (!hdc || !dst) return E_INVALIDARG;
        const int64_t dw = int64_t(dst->right) - dst->left;
        const int64_t dh = int64_t(dst->bottom) - dst->top;
        if (dw <= 0 || dh <= 0) return E_INVALIDARG;
        imaging::SourceRect from{0, 0, double(pic_->width), double(pic_->height)};
        if (src) {
            // Source rectangles are in 0.01 mm.
            const double k = kDpi / 2540.0;
            from = {src->left * k, src->top * k, src->right * k, src->bottom * k};
            from.left = std::clamp(from.left, 0.0, double(pic_->width));
            from.right = std::clamp(from.right, 0.0, double(pic_->width));
            from.top = std::clamp(from.top, 0.0, double(pic_->height));
            from.bottom = std::clamp(from.bottom, 0.0, double(pic_->height));
            if (from.right <= from.left || from.bottom <= from.top) return E_INVALIDARG;
        }
        DCPixels px;
        if (!LockDCPixels(hdc, &px)) return E_INVALIDARG;
        // Only the destination pixels that can land on the surface are computed.
        const int64_t sl = int64_t(dst->left) + px.origin.x;
        const int64_t st = int64_t(dst->top) + px.origin.y;
        const int64_t vl = std::max<int64_t>(sl, 0), vt = std::max<int64_t>(st, 0);
        const int64_t vr = std::min<int64_t>(sl + dw, px.surface.width);
        const int64_t vb = std::min<int64_t>(st + dh, px.surface.height);
        HRESULT hr = S_OK;
        if (vl < vr && vt < vb && dw <= INT32_MAX && dh <= INT32_MAX) {
            std::vector<uint8_t> rgba;
            try {
                imaging::Resample(*pic_, from, int(dw), int(dh), int(vl - sl), int(vt - st), int(vr - sl), int(vb - st),
                                  &rgba);
                imaging::Composite(px.surface, px.clip, int(vl), int(vt), rgba.data(), int(vr - vl), int(vb - vt));
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
        }
        UnlockDCPixels(hdc);
        return hr;
    }

    STDMETHODIMP GetThumbnail(UINT w, UINT h, IImage** thumb) override
    {
        if (!thumb) return E_INVALIDARG;
        *thumb = nullptr;
        if (w == 0 || h == 0) return E_INVALIDARG;
        if (!imaging::SizeAllowed(w, h)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        try {
            auto pic = std::make_shared<Picture>();
            pic->kind = pic_->kind;
            pic->width = int(w);
            pic->height = int(h);
            pic->has_alpha = pic_->has_alpha;
            pic->gray = pic_->gray;
            imaging::Resample(*pic_, {0, 0, double(pic_->width), double(pic_->height)}, int(w), int(h), 0, 0, int(w),
                              int(h), &pic->rgba);
            *thumb = new Image(std::move(pic));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    std::shared_ptr<const Picture> pic_;
};

HRESULT MakeImage(const uint8_t* data, size_t size, IImage** image)
{
    std::shared_ptr<Picture> pic;
    try {
        pic = std::make_shared<Picture>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = imaging::Decode(data, size, pic.get());
    if (FAILED(hr)) return hr;
    *image = new (std::nothrow) Image(std::move(pic));
    return *image ? S_OK : E_OUTOFMEMORY;
}

class ImagingFactory final : public ComObject<IImagingFactory> {
public:
    STDMETHODIMP CreateImageFromStream(IStream* stream, IImage** image) override
    {
        if (!stream || !image) return E_INVALIDARG;
        *image = nullptr;
        // The picture is read from the stream's current position to its end.
        std::vector<uint8_t> data;
        try {
            uint8_t chunk[64 * 1024];
            for (;;) {
                ULONG got = 0;
                HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
                if (FAILED(hr)) return hr;
                if (data.size() + got > imaging::kMaxEncodedBytes) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
                // A short read need not be the end (a stream may hand out its bytes in
                // pieces): only a read that brings nothing is.
                if (got == 0) break;
                data.insert(data.end(), chunk, chunk + got);
            }
            return MakeImage(data.data(), data.size(), image);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHODIMP CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposal,
                                       IImage** image) override
    {
        if (!image) return E_INVALIDARG;
        *image = nullptr;
        if (!buffer || size == 0) return E_INVALIDARG;
        if (disposal != BufferDisposalFlagNone && disposal != BufferDisposalFlagCoTaskMemFree) return E_NOTIMPL;
        // Pictures are decoded at once, so the buffer is not needed afterwards.
        HRESULT hr = MakeImage(static_cast<const uint8_t*>(buffer), size, image);
        if (SUCCEEDED(hr) && disposal == BufferDisposalFlagCoTaskMemFree) CoTaskMemFree(const_cast<void*>(buffer));
        return hr;
    }
};

}  // namespace

HRESULT CreateImagingFactory(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    return HandOut(new (std::nothrow) ImagingFactory, riid, ppv);
}

}  // namespace plat
