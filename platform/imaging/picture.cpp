#include "picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <algorithm>
#include <new>

#include <png.h>
// windef.h has its own INT32; libjpeg then leaves it alone.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>

#include "winerror.h"

namespace plat::imaging {

namespace {

const HRESULT kBadFormat = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
const HRESULT kCorrupt = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
const HRESULT kTooLarge = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

bool Allocate(std::vector<uint8_t>* v, size_t n)
{
    try {
        v->assign(n, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->at) png_error(png, "truncated");
    std::memcpy(out, src->data + src->at, n);
    src->at += n;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarning(png_structp, png_const_charp) {}

// Samples are taken as they are stored (no gamma or colour-space conversion), 16-bit samples
// rounded to 8 bits, every format expanded to RGBA. Kept free of C++ objects with destructors
// between setjmp and the jumps.
HRESULT DecodePng(const uint8_t* data, size_t size, Picture* out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return E_OUTOFMEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    PngSource src{data, size, 0};
    HRESULT volatile hr = kCorrupt;
    std::vector<png_bytep>* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete rows;
        png_destroy_read_struct(&png, &info, nullptr);
        return hr;
    }
    png_set_read_fn(png, &src, PngRead);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (!SizeAllowed(w, h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kTooLarge;
    }
    const int type = png_get_color_type(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kCorrupt;
    }
    hr = E_OUTOFMEMORY;
    if (!Allocate(&out->rgba, size_t(w) * h * 4)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return E_OUTOFMEMORY;
    }
    rows = new (std::nothrow) std::vector<png_bytep>();
    if (!rows) {
        png_destroy_read_struct(&png, &info, nullptr);
        return E_OUTOFMEMORY;
    }
    try {
        rows->resize(h);
    } catch (const std::bad_alloc&) {
        delete rows;
        png_destroy_read_struct(&png, &info, nullptr);
        return E_OUTOFMEMORY;
    }
    for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = out->rgba.data() + size_t(y) * w * 4;
    hr = kCorrupt;
    png_read_image(png, rows->data());
    // The rest of the file (end chunk) is not needed.
    delete rows;
    png_destroy_read_struct(&png, &info, nullptr);
    out->kind = Kind::Png;
    out->width = int(w);
    out->height = int(h);
    out->has_alpha = alpha;
    out->indexed = type == PNG_COLOR_TYPE_PALETTE && !alpha;
    out->gray = !(type & PNG_COLOR_MASK_COLOR);
    return S_OK;
}

// libjpeg reports errors through a callback that must not return; it jumps back here.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool truncated;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegMessage(j_common_ptr cinfo, int level)
{
    // Warnings (level -1) are dropped, except the one that means the data ended early.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
}

// Kept free of C++ objects with destructors between setjmp and the jumps.
HRESULT DecodeJpegInto(const uint8_t* data, size_t size, Picture* out)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegMessage;
    err.truncated = false;
    HRESULT volatile hr = kCorrupt;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return hr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!SizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return kTooLarge;
    }
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width);
    const int h = int(cinfo.output_height);
    hr = E_OUTOFMEMORY;
    if (!Allocate(&out->rgba, size_t(w) * h * 4)) {
        jpeg_destroy_decompress(&cinfo);
        return E_OUTOFMEMORY;
    }
    hr = kCorrupt;
    while (cinfo.output_scanline < cinfo.output_height && !err.truncated) {
        JSAMPROW row = out->rgba.data() + size_t(cinfo.output_scanline) * w * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    if (err.truncated || cinfo.output_scanline < cinfo.output_height) {
        jpeg_destroy_decompress(&cinfo);
        return kCorrupt;
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->kind = Kind::Jpeg;
    out->width = w;
    out->height = h;
    out->has_alpha = false;
    out->indexed = false;
    out->gray = gray;
    return S_OK;
}

// Weights of the source pixels that make one destination pixel along one axis.
struct Tap {
    int first = 0;
    std::vector<float> w;
};

// Destination pixel i of n covering source span [s0, s1) of a picture `len` pixels long.
Tap MakeTap(double s0, double s1, int n, int i, int len)
{
    Tap t;
    const double scale = (s1 - s0) / n;
    if (scale > 1.0) {
        double a = s0 + i * scale;
        double b = a + scale;
        a = std::clamp(a, 0.0, double(len));
        b = std::clamp(b, 0.0, double(len));
        int first = int(std::floor(a));
        int last = std::min(len - 1, int(std::ceil(b)) - 1);
        if (last < first) {
            first = last = std::clamp(first, 0, len - 1);
            t.first = first;
            t.w.push_back(1.0f);
            return t;
        }
        t.first = first;
        for (int k = first; k <= last; ++k) {
            double cover = std::min(b, double(k + 1)) - std::max(a, double(k));
            t.w.push_back(float(std::max(cover, 0.0)));
        }
        return t;
    }
    const double c = s0 + (i + 0.5) * scale - 0.5;
    const int lo = std::clamp(int(std::floor(s0)), 0, len - 1);
    const int hi = std::clamp(int(std::ceil(s1)) - 1, lo, len - 1);
    int k0 = int(std::floor(c));
    double f = c - k0;
    int k1 = k0 + 1;
    k0 = std::clamp(k0, lo, hi);
    k1 = std::clamp(k1, lo, hi);
    if (k0 == k1 || f <= 0.0) {
        t.first = k0;
        t.w.push_back(1.0f);
    } else {
        t.first = k0;
        t.w.push_back(float(1.0 - f));
        t.w.push_back(float(f));
    }
    return t;
}

}  // namespace

bool SizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

HRESULT Decode(const uint8_t* data, size_t size, Picture* out)
{
    if (!out) return E_INVALIDARG;
    *out = Picture{};
    if (!data || size == 0) return E_INVALIDARG;
    static const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    HRESULT hr = kBadFormat;
    if (size >= 8 && std::memcmp(data, kPngSig, 8) == 0) {
        // The header's size is checked before the decoder sees it.
        if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
            auto be32 = [&](size_t at) {
                return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
                       data[at + 3];
            };
            if (!SizeAllowed(be32(16), be32(20))) return kTooLarge;
        }
        hr = DecodePng(data, size, out);
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        hr = DecodeJpegInto(data, size, out);
    }
    if (FAILED(hr)) *out = Picture{};
    return hr;
}

void Resample(const Picture& pic, SourceRect src, int dst_w, int dst_h, int x0, int y0, int x1, int y1,
              std::vector<uint8_t>* out)
{
    const int ow = std::max(0, x1 - x0);
    const int oh = std::max(0, y1 - y0);
    out->assign(size_t(ow) * oh * 4, 0);
    if (ow == 0 || oh == 0 || pic.width == 0 || pic.height == 0) return;

    // The whole picture at its own size: a plain copy.
    if (dst_w == pic.width && dst_h == pic.height && src.left == 0 && src.top == 0 && src.right == pic.width &&
        src.bottom == pic.height) {
        for (int y = 0; y < oh; ++y)
            std::memcpy(out->data() + size_t(y) * ow * 4, pic.rgba.data() + (size_t(y0 + y) * pic.width + x0) * 4,
                        size_t(ow) * 4);
        return;
    }

    std::vector<Tap> xt(ow), yt(oh);
    int cx0 = pic.width, cx1 = 0;
    for (int i = 0; i < ow; ++i) {
        xt[i] = MakeTap(src.left, src.right, dst_w, x0 + i, pic.width);
        cx0 = std::min(cx0, xt[i].first);
        cx1 = std::max(cx1, xt[i].first + int(xt[i].w.size()));
    }
    for (int j = 0; j < oh; ++j) yt[j] = MakeTap(src.top, src.bottom, dst_h, y0 + j, pic.height);

    // Premultiplied colour and alpha of the source columns [cx0, cx1) for one destination row.
    std::vector<float> row(size_t(cx1 - cx0) * 4);
    for (int j = 0; j < oh; ++j) {
        std::fill(row.begin(), row.end(), 0.0f);
        const Tap& ty = yt[j];
        for (size_t k = 0; k < ty.w.size(); ++k) {
            const float wy = ty.w[k];
            const uint8_t* s = pic.rgba.data() + (size_t(ty.first + int(k)) * pic.width + cx0) * 4;
            float* r = row.data();
            for (int x = cx0; x < cx1; ++x, s += 4, r += 4) {
                const float a = s[3] * wy;
                r[0] += s[0] * a;
                r[1] += s[1] * a;
                r[2] += s[2] * a;
                r[3] += a;
            }
        }
        float ysum = 0;
        for (float w : ty.w) ysum += w;
        uint8_t* d = out->data() + size_t(j) * ow * 4;
        for (int i = 0; i < ow; ++i, d += 4) {
            const Tap& tx = xt[i];
            float acc[4] = {0, 0, 0, 0};
            float xsum = 0;
            for (size_t k = 0; k < tx.w.size(); ++k) {
                const float* r = row.data() + size_t(tx.first + int(k) - cx0) * 4;
                const float wx = tx.w[k];
                xsum += wx;
                for (int c = 0; c < 4; ++c) acc[c] += r[c] * wx;
            }
            const float total = xsum * ysum;
            if (acc[3] <= 0.0f || total <= 0.0f) {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::clamp(acc[c] / acc[3] + 0.5f, 0.0f, 255.0f));
            d[3] = uint8_t(std::clamp(acc[3] / total + 0.5f, 0.0f, 255.0f));
        }
    }
}

namespace {

inline uint8_t Mix(unsigned c, unsigned b, unsigned a) { return uint8_t((c * a + b * (255 - a) + 127) / 255); }

void CompositeSpan(const Surface& s, int sx, int sy, const uint8_t* src, int n)
{
    uint8_t* row = s.bits + ptrdiff_t(sy) * s.stride;
    for (int i = 0; i < n; ++i, src += 4) {
        const unsigned a = src[3];
        if (a == 0) continue;
        const int x = sx + i;
        if (s.bpp == 16) {
            uint16_t* p = reinterpret_cast<uint16_t*>(row) + x;
            unsigned r, g, b;
            if (a == 255) {
                r = src[0], g = src[1], b = src[2];
            } else {
                const unsigned w = *p;
                r = Mix(src[0], (w >> 11) << 3, a);
                g = Mix(src[1], ((w >> 5) & 0x3F) << 2, a);
                b = Mix(src[2], (w & 0x1F) << 3, a);
            }
            *p = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        } else {
            uint8_t* p = row + ptrdiff_t(x) * (s.bpp / 8);
            if (a == 255) {
                p[0] = src[2], p[1] = src[1], p[2] = src[0];
            } else {
                p[0] = Mix(src[2], p[0], a);
                p[1] = Mix(src[1], p[1], a);
                p[2] = Mix(src[0], p[2], a);
            }
        }
    }
}

}  // namespace

void Composite(const Surface& s, const std::vector<RECT>& clip, int x, int y, const uint8_t* rgba, int w, int h)
{
    if (!s.bits || (s.bpp != 16 && s.bpp != 24 && s.bpp != 32) || w <= 0 || h <= 0) return;
    const std::vector<RECT>& areas = clip;
    const int top = std::max(0, y);
    const int bottom = std::min(s.height, y + h);
    // Clip rectangles may overlap: each row is drawn once over the union of its spans.
    std::vector<std::pair<int, int>> spans;
    for (int yy = top; yy < bottom; ++yy) {
        spans.clear();
        for (const RECT& c : areas) {
            if (yy < c.top || yy >= c.bottom) continue;
            const int l = std::max({int(c.left), 0, x});
            const int r = std::min({int(c.right), s.width, x + w});
            if (l < r) spans.emplace_back(l, r);
        }
        std::sort(spans.begin(), spans.end());
        int done = INT32_MIN;
        for (auto [l, r] : spans) {
            l = std::max(l, done);
            if (l >= r) continue;
            CompositeSpan(s, l, yy, rgba + (size_t(yy - y) * w + (l - x)) * 4, r - l);
            done = r;
        }
    }
}

}  // namespace plat::imaging
