// The imaging factory and its images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "imaging.h"
#include "picture.h"
#include "plat/com_classes.h"
#include "plat/com_object.h"
#include "plat/surface.h"

namespace plat {

namespace {

using imaging::Header;
using imaging::Picture;
using imaging::Reduction;

constexpr double kDpi = 96.0;

// The stored picture of an image made from data: decoded when drawn, at the smallest size that
// the drawing needs.
struct Encoded {
    std::vector<uint8_t> bytes;
    Header header;
};

class Image final : public ComObject<IImage> {
public:
    // An image of pixels already decoded (a thumbnail).
    explicit Image(std::shared_ptr<const Picture> pic) : decoded_(std::move(pic))
    {
        header_.kind = decoded_->kind;
        header_.width = decoded_->width;
        header_.height = decoded_->height;
        header_.has_alpha = decoded_->has_alpha;
        header_.indexed = decoded_->indexed;
        header_.gray = decoded_->gray;
    }
    explicit Image(std::shared_ptr<const Encoded> enc) : header_(enc->header), encoded_(std::move(enc)) {}

    STDMETHODIMP GetPhysicalDimension(SIZE* size) override
    {
        if (!size) return E_INVALIDARG;
        size->cx = LONG(std::lround(header_.width * 2540.0 / kDpi));
        size->cy = LONG(std::lround(header_.height * 2540.0 / kDpi));
        return S_OK;
    }

    STDMETHODIMP GetImageInfo(ImageInfo* info) override
    {
        if (!info) return E_INVALIDARG;
        std::memset(info, 0, sizeof *info);
        info->RawDataFormat = header_.kind == imaging::Kind::Png ? ImageFormatPNG : ImageFormatJPEG;
        if (header_.has_alpha)
            info->PixelFormat = PixelFormat32bppARGB;
        else if (header_.indexed)
            info->PixelFormat = PixelFormat8bppIndexed;
        else
            info->PixelFormat = PixelFormat24bppRGB;
        info->Width = UINT(header_.width);
        info->Height = UINT(header_.height);
        info->TileWidth = UINT(header_.width);
        info->TileHeight = 1;
        info->Xdpi = kDpi;
        info->Ydpi = kDpi;
        info->Flags = ImageFlagsReadOnly | ImageFlagsHasRealPixelSize |
                      (header_.gray ? ImageFlagsColorSpaceGRAY : ImageFlagsColorSpaceRGB) |
                      (header_.has_alpha ? ImageFlagsHasAlpha : 0);
        return S_OK;
    }

    STDMETHODIMP Draw(HDC hdc, const RECT* dst, const RECT* src) override
    {
        if (!hdc || !dst) return E_INVALIDARG;
        const int64_t dw = int64_t(dst->right) - dst->left;
        const int64_t dh = int64_t(dst->bottom) - dst->top;
        if (dw <= 0 || dh <= 0) return E_INVALIDARG;
        const double W = header_.width, H = header_.height;
        imaging::SourceRect from{0, 0, W, H};
        if (src) {
            // Source rectangles are in 0.01 mm.
            const double k = kDpi / 2540.0;
            from = {src->left * k, src->top * k, src->right * k, src->bottom * k};
            from.left = std::clamp(from.left, 0.0, W);
            from.right = std::clamp(from.right, 0.0, W);
            from.top = std::clamp(from.top, 0.0, H);
            from.bottom = std::clamp(from.bottom, 0.0, H);
            if (from.right <= from.left || from.bottom <= from.top) return E_INVALIDARG;
        }
        // The decode must give the drawn part at least the destination's pixels.
        const double need_w = std::ceil(std::min(W, W * double(dw) / (from.right - from.left)));
        const double need_h = std::ceil(std::min(H, H * double(dh) / (from.bottom - from.top)));
        // Decoded before the DC's pixels are locked, so that nothing waits on the decode: a part
        // of a large picture at its full size by its rows alone.
        std::shared_ptr<const Picture> pic;
        int first = 0, end = 0;
        HRESULT hr = RowsDrawn(hdc, *dst, from, int(need_w), int(need_h), &first, &end)
                         ? Rows(first, end, &pic)
                         : Pixels(int(need_w), int(need_h), &pic);
        if (FAILED(hr)) return hr;
        const double s = pic->scale;
        from = {from.left * s, from.top * s, from.right * s, from.bottom * s};
        DCPixels px;
        if (!LockDCPixels(hdc, &px)) return E_INVALIDARG;
        // Only the destination pixels that can land on the surface are computed.
        const int64_t sl = int64_t(dst->left) + px.origin.x;
        const int64_t st = int64_t(dst->top) + px.origin.y;
        const int64_t vl = std::max<int64_t>(sl, 0), vt = std::max<int64_t>(st, 0);
        const int64_t vr = std::min<int64_t>(sl + dw, px.surface.width);
        const int64_t vb = std::min<int64_t>(st + dh, px.surface.height);
        if (vl < vr && vt < vb && dw <= INT32_MAX && dh <= INT32_MAX) {
            std::vector<uint8_t> rgba;
            try {
                imaging::Resample(*pic, from, int(dw), int(dh), int(vl - sl), int(vt - st), int(vr - sl), int(vb - st),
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
        std::shared_ptr<const Picture> from;
        HRESULT hr = Pixels(int(w), int(h), &from);
        if (FAILED(hr)) return hr;
        try {
            auto pic = std::make_shared<Picture>();
            pic->kind = from->kind;
            pic->width = int(w);
            pic->height = int(h);
            pic->has_alpha = from->has_alpha;
            pic->gray = from->gray;
            const double s = from->scale;
            imaging::Resample(*from, {0, 0, header_.width * s, header_.height * s}, int(w), int(h), 0, 0, int(w),
                              int(h), &pic->rgba);
            *thumb = new Image(std::move(pic));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    // Whether a drawing of the source part `from` into `dst` on `hdc` reads only the rows
    // [*first, *end) of a picture large enough to read them alone, at its full size.
    bool RowsDrawn(HDC hdc, const RECT& dst, const imaging::SourceRect& from, int need_w, int need_h, int* first,
                   int* end)
    {
        if (!encoded_ || !imaging::RowReader::Reads(header_) ||
            int64_t(header_.width) * header_.height <= imaging::kRowWindowPixels ||
            !(imaging::Covering(header_, need_w, need_h) == Reduction{}))
            return false;
        DCPixels px;
        if (!LockDCPixels(hdc, &px)) return false;
        UnlockDCPixels(hdc);
        const int64_t dh = int64_t(dst.bottom) - dst.top;
        const int64_t st = int64_t(dst.top) + px.origin.y;
        const int64_t vt = std::max<int64_t>(st, 0), vb = std::min<int64_t>(st + dh, px.surface.height);
        if (vt >= vb || dh > INT32_MAX) return false;
        imaging::SourceRows(header_.height, from.top, from.bottom, int(dh), int(vt - st), int(vb - st), first, end);
        return *first < *end && (*first > 0 || *end < header_.height);
    }

    // Rows [first, end) of the picture at its full size: from its decode when there is one,
    // else read by the row reader, which goes on from the rows read last (and starts again for
    // rows above them).
    HRESULT Rows(int first, int end, std::shared_ptr<const Picture>* out)
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (decoded_ && reduction_ == Reduction{}) {
            *out = decoded_;
            return S_OK;
        }
        const int held_from = rows_ ? rows_->first_row : 0, held_end = rows_ ? held_from + rows_->Rows() : 0;
        if (rows_ && held_from <= first && end <= held_end) {
            *out = rows_;
            return S_OK;
        }
        const size_t row_bytes = size_t(header_.width) * 4;
        std::shared_ptr<Picture> pic;
        try {
            pic = std::make_shared<Picture>();
            pic->rgba.resize(size_t(end - first) * row_bytes);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        pic->kind = header_.kind;
        pic->width = header_.width;
        pic->height = header_.height;
        pic->has_alpha = header_.has_alpha;
        pic->indexed = header_.indexed;
        pic->gray = header_.gray;
        pic->first_row = first;
        int row = first;
        if (rows_ && held_from <= first && first < held_end && reader_.NextRow() == held_end) {
            const int kept = std::min(end, held_end) - first;
            std::memcpy(pic->rgba.data(), rows_->rgba.data() + size_t(first - held_from) * row_bytes,
                        size_t(kept) * row_bytes);
            row += kept;
        }
        rows_.reset();
        HRESULT hr = S_OK;
        if (row < end && (reader_.NextRow() < 0 || reader_.NextRow() > row))
            hr = reader_.Open(encoded_->bytes.data(), encoded_->bytes.size());
        if (SUCCEEDED(hr) && row < end) hr = reader_.Read(row - reader_.NextRow(), nullptr);
        if (SUCCEEDED(hr) && row < end)
            hr = reader_.Read(end - row, pic->rgba.data() + size_t(row - first) * row_bytes);
        if (FAILED(hr)) return hr;
        rows_ = pic;
        *out = std::move(pic);
        return S_OK;
    }

    // The pixels to draw from, covering min_w x min_h where the picture is that large: the
    // last decode when it was made for the same reduction, else a new one.
    HRESULT Pixels(int min_w, int min_h, std::shared_ptr<const Picture>* out)
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!encoded_) {
            *out = decoded_;
            return S_OK;
        }
        const Reduction r = imaging::Covering(header_, min_w, min_h);
        if (!decoded_ || !(reduction_ == r)) {
            // Rows read alone are not needed beside a decode.
            rows_.reset();
            reader_.Close();
            decoded_.reset();
            std::shared_ptr<Picture> pic;
            try {
                pic = std::make_shared<Picture>();
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            const HRESULT hr = imaging::DecodeReduced(encoded_->bytes.data(), encoded_->bytes.size(), r, pic.get());
            if (FAILED(hr)) return hr;
            decoded_ = std::move(pic);
            reduction_ = r;
        }
        *out = decoded_;
        return S_OK;
    }

    Header header_;
    std::shared_ptr<const Encoded> encoded_;  // null for a thumbnail
    std::mutex mu_;
    std::shared_ptr<const Picture> decoded_;
    Reduction reduction_;
    imaging::RowReader reader_;
    std::shared_ptr<const Picture> rows_;  // the rows read last by reader_
};

// Checks the data's header and that it is whole; the pixels are decoded when drawn.
HRESULT MakeImage(std::vector<uint8_t> data, IImage** image)
{
    Header header;
    HRESULT hr = imaging::ReadHeader(data.data(), data.size(), &header);
    if (FAILED(hr)) return hr;
    std::shared_ptr<Encoded> enc;
    try {
        enc = std::make_shared<Encoded>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    enc->bytes = std::move(data);
    enc->header = header;
    *image = new (std::nothrow) Image(std::move(enc));
    return *image ? S_OK : E_OUTOFMEMORY;
}

HRESULT MakeImage(const uint8_t* data, size_t size, IImage** image)
{
    if (!data || size == 0) return E_INVALIDARG;
    try {
        return MakeImage(std::vector<uint8_t>(data, data + size), image);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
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
            return MakeImage(std::move(data), image);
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
        // The image keeps a copy of the data, so the buffer is not needed afterwards.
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
