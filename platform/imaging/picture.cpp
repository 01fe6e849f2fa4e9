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

}  // namespace

bool SizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

namespace {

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

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool SourceAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSourceSide && height <= kMaxSourceSide &&
           width * height <= kMaxSourcePixels;
}

// Every chunk is complete up to the end chunk (or up to the end of the data, after picture
// data); checksums are left to the decoder.
bool PngWhole(const uint8_t* data, size_t size)
{
    size_t at = 8;
    bool pixels = false;
    while (at < size) {
        if (size - at < 12) return false;
        const uint32_t len = Be32(data + at);
        if (len > 0x7FFFFFFFu || size - at - 12 < len) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return pixels;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) pixels = true;
        at += 12 + size_t(len);
    }
    return pixels;
}

// Sums of f x f blocks of straight RGBA pixels, weighed by alpha, for `band` block rows at a
// time; a block becomes the alpha-weighted mean colour and the mean alpha of its pixels. With
// f at most 256 the sums fit 32 bits.
class BlockSums {
public:
    static constexpr int kMaxFactor = 256;

    // Throws std::bad_alloc.
    void Init(int w, int h, int f, int band)
    {
        w_ = w, h_ = h, f_ = f, band_ = band;
        ow_ = (w + f - 1) / f;
        sums_.assign(size_t(ow_) * band * 4, 0);
    }
    // n pixels of source row y, at columns x0, x0 + dx, ...
    void Add(int y, int x0, int dx, const uint8_t* px, int n)
    {
        uint32_t* base = sums_.data() + size_t((y / f_) % band_) * ow_ * 4;
        int bx = x0 / f_, rem = x0 % f_;
        for (int i = 0; i < n; ++i, px += 4) {
            uint32_t* s = base + size_t(bx) * 4;
            const uint32_t a = px[3];
            s[0] += px[0] * a;
            s[1] += px[1] * a;
            s[2] += px[2] * a;
            s[3] += a;
            rem += dx;
            while (rem >= f_) rem -= f_, ++bx;
        }
    }
    // Writes block row `by` (ow pixels) and clears its sums.
    void Emit(int by, uint8_t* out)
    {
        uint32_t* s = sums_.data() + size_t(by % band_) * ow_ * 4;
        const int bh = std::min(f_, h_ - by * f_);
        for (int bx = 0; bx < ow_; ++bx, s += 4, out += 4) {
            const uint64_t n = uint64_t(std::min(f_, w_ - bx * f_)) * bh;
            const uint64_t sa = s[3];
            if (sa == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
            } else {
                for (int c = 0; c < 3; ++c) out[c] = uint8_t((s[c] + sa / 2) / sa);
                out[3] = uint8_t((sa + n / 2) / n);
            }
            s[0] = s[1] = s[2] = s[3] = 0;
        }
    }

private:
    int w_ = 0, h_ = 0, f_ = 1, band_ = 1, ow_ = 0;
    std::vector<uint32_t> sums_;
};

// Memory a PNG decode uses besides the picture; freed on every way out.
struct PngWork {
    std::vector<png_bytep> rows;  // whole decode: the picture's rows
    std::vector<uint8_t> row;     // reduced decode: one row of one pass
    BlockSums sums;
};

// Sets up libpng's transformations to straight 8-bit RGBA and fills the header.
void PngSetUp(png_structp png, png_infop info, Header* h)
{
    png_read_info(png, info);
    h->kind = Kind::Png;
    h->width = int(png_get_image_width(png, info));
    h->height = int(png_get_image_height(png, info));
    const int type = png_get_color_type(png, info);
    h->has_alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    h->indexed = type == PNG_COLOR_TYPE_PALETTE && !h->has_alpha;
    h->gray = !(type & PNG_COLOR_MASK_COLOR);
    h->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!h->has_alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
}

// Samples are taken as they are stored (no gamma or colour-space conversion), 16-bit samples
// rounded to 8 bits, every format expanded to RGBA. A reduced decode reads the rows one at a
// time (an interlaced picture pass by pass) into block sums. With `out` null only the header
// is read. Kept free of C++ objects with destructors between setjmp and the jumps.
HRESULT DecodePng(const uint8_t* data, size_t size, Reduction r, Header* header, Picture* out)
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
    PngWork* volatile work = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete work;
        png_destroy_read_struct(&png, &info, nullptr);
        return hr;
    }
    png_set_read_fn(png, &src, PngRead);
    png_set_user_limits(png, kMaxSourceSide, kMaxSourceSide);
    PngSetUp(png, info, header);
    const int w = header->width, h = header->height;
    const int f = r.den;
    const int ow = (w + f - 1) / f, oh = (h + f - 1) / f;
    if (!SourceAllowed(w, h) || (out && !SizeAllowed(ow, oh))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kTooLarge;
    }
    if (!out) {
        png_destroy_read_struct(&png, &info, nullptr);
        return S_OK;
    }
    if (f == 1) png_set_interlace_handling(png);
    const int passes = header->interlaced ? 7 : 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kCorrupt;
    }
    hr = E_OUTOFMEMORY;
    work = new (std::nothrow) PngWork();
    if (!work || !Allocate(&out->rgba, size_t(ow) * oh * 4)) {
        delete work;
        png_destroy_read_struct(&png, &info, nullptr);
        return E_OUTOFMEMORY;
    }
    try {
        if (f == 1) {
            work->rows.resize(size_t(h));
            for (int y = 0; y < h; ++y) work->rows[size_t(y)] = out->rgba.data() + size_t(y) * w * 4;
        } else {
            work->row.resize(size_t(w) * 4);
            work->sums.Init(w, h, f, header->interlaced ? oh : 1);
        }
    } catch (const std::bad_alloc&) {
        delete work;
        png_destroy_read_struct(&png, &info, nullptr);
        return E_OUTOFMEMORY;
    }
    hr = kCorrupt;
    if (f == 1) {
        png_read_image(png, work->rows.data());
    } else {
        uint8_t* row = work->row.data();
        for (int pass = 0; pass < passes; ++pass) {
            // libpng hands out the rows of the passes that have pixels, in order.
            const int cols = header->interlaced ? int(PNG_PASS_COLS(png_uint_32(w), pass)) : w;
            const int rows = header->interlaced ? int(PNG_PASS_ROWS(png_uint_32(h), pass)) : h;
            if (cols == 0 || rows == 0) continue;
            const int x0 = header->interlaced ? int(PNG_PASS_START_COL(pass)) : 0;
            const int dx = header->interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
            for (int j = 0; j < rows; ++j) {
                png_read_row(png, row, nullptr);
                const int y = header->interlaced ? int(PNG_ROW_FROM_PASS_ROW(png_uint_32(j), pass)) : j;
                work->sums.Add(y, x0, dx, row, cols);
                if (!header->interlaced && ((y + 1) % f == 0 || y + 1 == h))
                    work->sums.Emit(y / f, out->rgba.data() + size_t(y / f) * ow * 4);
            }
        }
        if (header->interlaced)
            for (int by = 0; by < oh; ++by) work->sums.Emit(by, out->rgba.data() + size_t(by) * ow * 4);
    }
    // The rest of the file (end chunk) is not needed.
    delete work;
    png_destroy_read_struct(&png, &info, nullptr);
    out->width = ow;
    out->height = oh;
    out->scale = 1.0 / f;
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

// Working memory libjpeg may take (a progressive picture keeps all its coefficients); beyond
// it the decode fails.
constexpr long kJpegMemory = 320L << 20;

// The end-of-image marker follows the picture's first scan. Entropy-coded data never holds
// 0xFF 0xD9, so a picture cut anywhere after its header lacks it.
bool JpegWhole(const uint8_t* data, size_t size, size_t from)
{
    for (size_t at = from; at + 1 < size;) {
        const void* ff = std::memchr(data + at, 0xFF, size - at - 1);
        if (!ff) return false;
        at = size_t(static_cast<const uint8_t*>(ff) - data);
        if (data[at + 1] == 0xD9) return true;
        ++at;
    }
    return false;
}

// The data is checked whole; with `out` null only the header is read. Kept free of C++
// objects with destructors between setjmp and the jumps.
HRESULT DecodeJpeg(const uint8_t* data, size_t size, Reduction r, Header* header, Picture* out)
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
    cinfo.mem->max_memory_to_use = kJpegMemory;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    header->kind = Kind::Jpeg;
    header->width = int(std::min<JDIMENSION>(cinfo.image_width, INT32_MAX));
    header->height = int(std::min<JDIMENSION>(cinfo.image_height, INT32_MAX));
    header->has_alpha = false;
    header->indexed = false;
    header->gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    header->interlaced = jpeg_has_multiple_scans(&cinfo) != 0;
    if (!SourceAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return kTooLarge;
    }
    if (!JpegWhole(data, size, size - cinfo.src->bytes_in_buffer)) {
        jpeg_destroy_decompress(&cinfo);
        return kCorrupt;
    }
    if (!out) {
        jpeg_destroy_decompress(&cinfo);
        return S_OK;
    }
    cinfo.out_color_space = JCS_EXT_RGBA;
    if (r.den == 8) {
        cinfo.scale_num = unsigned(r.num);
        cinfo.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (!SizeAllowed(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return kTooLarge;
    }
    hr = E_OUTOFMEMORY;
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width);
    const int h = int(cinfo.output_height);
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
    out->width = w;
    out->height = h;
    out->scale = r.den == 8 ? r.num / 8.0 : 1.0;
    return S_OK;
}

enum class Format {
    None,
    Png,
    Jpeg
};

Format FormatOf(const uint8_t* data, size_t size)
{
    static const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, kPngSig, 8) == 0) return Format::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
    return Format::None;
}

// Reads the header (out null) or decodes.
HRESULT Run(const uint8_t* data, size_t size, Reduction r, Header* header, Picture* out)
{
    if (!data || size == 0) return E_INVALIDARG;
    switch (FormatOf(data, size)) {
    case Format::Png:
        // The header's size is checked before the decoder sees it.
        if (r.num != 1 || r.den < 1 || r.den > BlockSums::kMaxFactor) return E_INVALIDARG;
        if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
            const int64_t w = Be32(data + 16), h = Be32(data + 20);
            if (!SourceAllowed(w, h) || (out && !SizeAllowed((w + r.den - 1) / r.den, (h + r.den - 1) / r.den)))
                return kTooLarge;
        }
        if (!PngWhole(data, size)) return kCorrupt;
        return DecodePng(data, size, r, header, out);
    case Format::Jpeg:
        if (!(r == Reduction{}) && !(r.den == 8 && r.num >= 1 && r.num <= 8)) return E_INVALIDARG;
        return DecodeJpeg(data, size, r, header, out);
    case Format::None: break;
    }
    return kBadFormat;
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

// A PNG being read row by row: libpng's state and the data it reads.
struct RowReader::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource src{};
    Header header;
    int next = 0;
    std::vector<uint8_t> dropped;  // a row read and not kept
};

RowReader::RowReader() = default;

RowReader::~RowReader() { Close(); }

bool RowReader::Reads(const Header& header) { return header.kind == Kind::Png && !header.interlaced; }

void RowReader::Close()
{
    if (state_) png_destroy_read_struct(&state_->png, &state_->info, nullptr);
    state_.reset();
}

int RowReader::NextRow() const { return state_ ? state_->next : -1; }

// Kept free of C++ objects with destructors between setjmp and the jumps.
HRESULT RowReader::Open(const uint8_t* data, size_t size)
{
    Close();
    if (!data || size == 0) return E_INVALIDARG;
    Header checked;
    HRESULT hr = Run(data, size, Reduction{}, &checked, nullptr);
    if (FAILED(hr)) return hr;
    if (!Reads(checked)) return E_INVALIDARG;
    if (!SizeAllowed(checked.width, checked.height)) return kTooLarge;
    auto* s = new (std::nothrow) State();
    if (!s) return E_OUTOFMEMORY;
    state_.reset(s);
    try {
        s->dropped.resize(size_t(checked.width) * 4);
    } catch (const std::bad_alloc&) {
        Close();
        return E_OUTOFMEMORY;
    }
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (s->png) s->info = png_create_info_struct(s->png);
    if (!s->info) {
        Close();
        return E_OUTOFMEMORY;
    }
    s->src = PngSource{data, size, 0};
    if (setjmp(png_jmpbuf(s->png))) {
        Close();
        return kCorrupt;
    }
    png_set_read_fn(s->png, &s->src, PngRead);
    png_set_user_limits(s->png, kMaxSourceSide, kMaxSourceSide);
    PngSetUp(s->png, s->info, &s->header);
    png_read_update_info(s->png, s->info);
    if (s->header.width != checked.width || s->header.height != checked.height ||
        png_get_rowbytes(s->png, s->info) != size_t(checked.width) * 4) {
        Close();
        return kCorrupt;
    }
    return S_OK;
}

HRESULT RowReader::Read(int count, uint8_t* out)
{
    if (!state_ || count < 0) return E_INVALIDARG;
    State* s = state_.get();
    if (count > s->header.height - s->next) {
        Close();
        return E_INVALIDARG;
    }
    const size_t row_bytes = size_t(s->header.width) * 4;
    if (setjmp(png_jmpbuf(s->png))) {
        Close();
        return kCorrupt;
    }
    for (int i = 0; i < count; ++i, ++s->next)
        png_read_row(s->png, out ? out + size_t(i) * row_bytes : s->dropped.data(), nullptr);
    return S_OK;
}

HRESULT ReadHeader(const uint8_t* data, size_t size, Header* out)
{
    if (!out) return E_INVALIDARG;
    *out = Header{};
    HRESULT hr = Run(data, size, Reduction{}, out, nullptr);
    if (FAILED(hr)) *out = Header{};
    return hr;
}

Reduction Covering(const Header& header, int min_w, int min_h)
{
    const int64_t w = header.width, h = header.height;
    min_w = std::max(min_w, 1);
    min_h = std::max(min_h, 1);
    if (w <= 0 || h <= 0 || w * h <= kWholeDecodePixels) return {};
    if (header.kind == Kind::Jpeg) {
        for (int m = 1; m < 8; ++m)
            if ((w * m + 7) / 8 >= min_w && (h * m + 7) / 8 >= min_h) return {m, 8};
        return {};
    }
    // Blocks are averaged whole, so a block straddles the edge of a drawn pixel and smears
    // sharp edges by up to a block: at four times the box that is at most a quarter pixel.
    const int64_t f = std::min<int64_t>({w / (4 * int64_t(min_w)), h / (4 * int64_t(min_h)), BlockSums::kMaxFactor});
    if (f <= 1) return {};
    return {1, int(f)};
}

HRESULT DecodeReduced(const uint8_t* data, size_t size, Reduction r, Picture* out)
{
    if (!out) return E_INVALIDARG;
    *out = Picture{};
    Header header;
    HRESULT hr = Run(data, size, r, &header, out);
    if (FAILED(hr)) {
        *out = Picture{};
        return hr;
    }
    out->kind = header.kind;
    out->has_alpha = header.has_alpha;
    out->indexed = header.indexed;
    out->gray = header.gray;
    return S_OK;
}

HRESULT Decode(const uint8_t* data, size_t size, Picture* out) { return DecodeReduced(data, size, Reduction{}, out); }

void Resample(const Picture& pic, SourceRect src, int dst_w, int dst_h, int x0, int y0, int x1, int y1,
              std::vector<uint8_t>* out)
{
    const int ow = std::max(0, x1 - x0);
    const int oh = std::max(0, y1 - y0);
    out->assign(size_t(ow) * oh * 4, 0);
    if (ow == 0 || oh == 0 || pic.width == 0 || pic.height == 0) return;

    // The rows the picture holds.
    const int held = pic.Rows();
    auto row_at = [&](int row) -> const uint8_t* {
        row -= pic.first_row;
        return row >= 0 && row < held ? pic.rgba.data() + size_t(row) * pic.width * 4 : nullptr;
    };

    // The whole picture at its own size: a plain copy.
    if (dst_w == pic.width && dst_h == pic.height && src.left == 0 && src.top == 0 && src.right == pic.width &&
        src.bottom == pic.height) {
        for (int y = 0; y < oh; ++y)
            if (const uint8_t* s = row_at(y0 + y))
                std::memcpy(out->data() + size_t(y) * ow * 4, s + size_t(x0) * 4, size_t(ow) * 4);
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
            const uint8_t* s = row_at(ty.first + int(k));
            if (!s) continue;
            s += size_t(cx0) * 4;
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

void SourceRows(int height, double top, double bottom, int dst_h, int y0, int y1, int* first, int* end)
{
    *first = height;
    *end = 0;
    for (int j = std::max(0, y0); j < std::min(y1, dst_h); ++j) {
        const Tap t = MakeTap(top, bottom, dst_h, j, height);
        *first = std::min(*first, t.first);
        *end = std::max(*end, t.first + int(t.w.size()));
    }
    if (*end <= *first) *first = *end = 0;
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
