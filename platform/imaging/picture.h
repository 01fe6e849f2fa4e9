// Decoded pictures: PNG and JPEG decoding, resampling and compositing onto raw pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "plat/surface.h"
#include "windef.h"

namespace plat::imaging {

// Largest decoded picture: each side at most kMaxSide pixels and at most kMaxPixels pixels in
// all (64 MB of RGBA). A decode that would be larger fails before any pixel memory is
// allocated.
constexpr int kMaxSide = 8192;
constexpr int64_t kMaxPixels = 4096 * 4096;
// Largest picture read: larger ones are only decoded reduced to within the bounds above.
constexpr int kMaxSourceSide = 65535;
constexpr int64_t kMaxSourcePixels = int64_t(1) << 27;
// Pictures of up to this many pixels are always decoded whole, so their pixels are exactly
// those of the full decode whatever size they are drawn at.
constexpr int64_t kWholeDecodePixels = 1 << 20;
// Largest encoded picture read from a stream.
constexpr size_t kMaxEncodedBytes = 64u << 20;
// Pictures of more than this many pixels that a drawing reads only some rows of, at their full
// size, are read row by row (RowReader), keeping those rows alone.
constexpr int64_t kRowWindowPixels = 1 << 16;

enum class Kind {
    Png,
    Jpeg
};

// What the data says of the picture before its pixels are read.
struct Header {
    Kind kind = Kind::Png;
    int width = 0;
    int height = 0;
    bool has_alpha = false;  // alpha channel or transparency chunk
    bool indexed = false;    // palette image without transparency
    bool gray = false;
    bool interlaced = false;  // PNG interlaced or progressive JPEG
};

// A decode reduced while reading: each side becomes ceil(side * num / den) pixels. JPEG
// reduces by num / 8 (num 1 to 8), PNG by 1 / den (whole blocks averaged); 1 / 1 is the full
// picture.
struct Reduction {
    int num = 1;
    int den = 1;
    bool operator==(const Reduction& o) const { return num == o.num && den == o.den; }
};

// Straight (not premultiplied) 8-bit RGBA, top row first, width * 4 bytes per row.
struct Picture {
    Kind kind = Kind::Png;
    int width = 0;
    int height = 0;
    bool has_alpha = false;  // alpha channel or transparency chunk
    bool indexed = false;    // palette image without transparency
    bool gray = false;
    std::vector<uint8_t> rgba;
    // Decoded pixels per pixel of the picture as stored (below 1 when reduced while reading).
    double scale = 1.0;
    // rgba holds rows first_row to first_row + Rows() - 1 of the `height` rows: all of them for
    // a decode, some for rows read by a RowReader.
    int first_row = 0;
    int Rows() const { return width > 0 ? int(rgba.size() / (size_t(width) * 4)) : 0; }
};

bool SizeAllowed(int64_t width, int64_t height);

// Reads the picture's header and checks that the data is whole (PNG chunks complete, a JPEG's
// end marker present) without decoding pixels. S_OK; E_INVALIDARG for no data;
// HRESULT_FROM_WIN32(ERROR_BAD_FORMAT) for data of no known format;
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for corrupt or truncated data;
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for a picture beyond kMaxSourceSide or
// kMaxSourcePixels.
HRESULT ReadHeader(const uint8_t* data, size_t size, Header* out);

// The reduction that decodes the picture smallest while each side still covers min_w x min_h
// (JPEG) or four times that (PNG), never enlarged; none for pictures of up to kWholeDecodePixels.
Reduction Covering(const Header& header, int min_w, int min_h);

// Decodes PNG or JPEG data at its full size. Results as ReadHeader, and
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for a picture larger than the decoded bounds;
// E_OUTOFMEMORY.
HRESULT Decode(const uint8_t* data, size_t size, Picture* out);

// Decodes PNG or JPEG data reduced while reading, never holding the full-size picture; the
// decoded size must be within the bounds. `r` must be one Covering can give for the kind.
HRESULT DecodeReduced(const uint8_t* data, size_t size, Reduction r, Picture* out);

// Reads a picture's rows in order at its full size, each row as Decode gives it, so that part of
// a large picture is drawn without decoding it whole. The data must stay in place while it reads.
class RowReader {
public:
    RowReader();
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Whether pictures of this header read row by row: PNG without interlacing.
    static bool Reads(const Header& header);
    // Starts at the first row. Results as Decode; E_INVALIDARG for a picture Reads refuses.
    HRESULT Open(const uint8_t* data, size_t size);
    // The row the next Read gives; -1 when not open.
    int NextRow() const;
    // The next `count` rows into `out`, width x 4 bytes each (null drops them). A failure
    // closes the reader; so does reading past the last row (E_INVALIDARG).
    HRESULT Read(int count, uint8_t* out);
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Resamples the part `src` of a picture (source pixels, fractions allowed) to a picture of
// dst_w x dst_h, but computes only destination columns [x0, x1) and rows [y0, y1); `out`
// receives (x1 - x0) x (y1 - y0) RGBA pixels. Shrinking averages the covered area, enlarging
// interpolates linearly; both weigh colours by alpha so transparent pixels do not bleed. Rows
// the picture does not hold (first_row) count as transparent.
struct SourceRect {
    double left, top, right, bottom;
};
void Resample(const Picture& pic, SourceRect src, int dst_w, int dst_h, int x0, int y0, int x1, int y1,
              std::vector<uint8_t>* out);
// The rows [*first, *end) of a picture `height` rows high that Resample reads for destination
// rows [y0, y1) of dst_h made from source rows top to bottom.
void SourceRows(int height, double top, double bottom, int dst_h, int y0, int y1, int* first, int* end);

// Composites RGBA pixels (w x h, top row first) over a surface with the top-left at surface
// position (x, y), limited to the surface and to the union of `clip` (none: nothing is
// drawn). Per channel out = (C * a + B * (255 - a) + 127) / 255, so a picture drawn on black
// and on white differs by exactly 255 - a. RGB565 destinations are widened by shifting and
// narrowed by truncation.
void Composite(const Surface& s, const std::vector<RECT>& clip, int x, int y, const uint8_t* rgba, int w, int h);

}  // namespace plat::imaging
