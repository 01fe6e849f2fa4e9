/*
 * Builds new images out of a bitmap's pixel and alpha rows: a fading reflection, a left-right
 * mirror and a resized copy. The reflection and the mirror copy raw pixels at the source's own
 * depth, 16 or 24 bits. Resizing works on a 24-bit copy, picks area averaging or bilinear
 * interpolation by the two size ratios, puts the colour key and the alpha plane back, and converts
 * to the final depth last. Results go into a bitmap other than the one being read, because
 * creating a bitmap discards what it held.
 */
#include "QorBitmapTransform.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Null is accepted and fails the test; so does a bitmap that has a DC but no DIB bits to address
// directly.
bool HasPixels(const CQorBitmap* b) { return b && b->m_hDC && b->m_pBits && b->Width() > 0 && b->Height() > 0; }

// Gives 3 for every depth but 16, so callers must rule out 32 bits first.
int PixelBytes(const CQorBitmap* b) { return b->Depth() == 16 ? 2 : 3; }

// Area average of a 24-bit source into a smaller 24-bit destination, with integer weights in
// thousandths; rows run in memory order (from the bottom of the image upwards).
void AreaAverage(const CQorBitmap& src, CQorBitmap& dst, float sx, float sy)
{
    const int W = src.Width(), H = src.Height();
    const int W2 = dst.Width(), H2 = dst.Height();
    // The total weight of one destination pixel. Shrinking 5x5 to 2x2 gives ratios of 2.5 and G =
    // 6250: four whole pixels at 1000, four halves at 500 and one quarter at 250.
    const int64_t G = std::max<int64_t>(1, int64_t(sy * sx * 1000.0f));
    std::vector<int64_t> a((size_t(W2) + 1) * 3, 0), b((size_t(W2) + 1) * 3, 0);
    int64_t* cur = a.data();
    int64_t* next = b.data();
    auto put = [&](int row, int col, const int64_t* acc) {
        if (row < 0 || row >= H2 || col < 0 || col >= W2) return;
        BYTE* p = dst.m_pBits + size_t(row) * dst.Stride() + size_t(col) * 3;
        for (int c = 0; c < 3; ++c) p[c] = BYTE(std::clamp<int64_t>(acc[size_t(col) * 3 + c] / G, 0, 255));
    };
    // Columns beyond the last one (rounding) fold into the spare accumulator slot.
    auto slot = [&](int col) { return size_t(std::min(col, W2)) * 3; };

    // The bound is the index from which a source row no longer fits wholly in the current
    // destination row. With sy = 2.5 it is 1.5: rows 0 and 1 count in full, row 2 is shared.
    // Columns use xbound in the same way.
    float ybound = sy - 1.0f;
    int drow = 0;
    for (int i = 0; i < H; ++i) {
        const BYTE* s = src.m_pBits + size_t(i) * src.Stride();
        float xbound = sx - 1.0f;
        int col = 0;
        if (float(i) < ybound) {
            for (int j = 0; j < W; ++j, s += 3) {
                if (float(j) < xbound) {
                    for (int c = 0; c < 3; ++c) cur[slot(col) + c] += 1000 * int64_t(s[c]);
                } else {
                    const int64_t u = int64_t((float(j) - xbound) * 1000.0f);
                    for (int c = 0; c < 3; ++c) {
                        cur[slot(col) + c] += (1000 - u) * s[c];
                        cur[slot(col + 1) + c] += u * s[c];
                    }
                    xbound += sx;
                    ++col;
                }
            }
            continue;
        }
        // The share of this row, in thousandths, that belongs to the next destination row: row 2
        // against 1.5 gives 500.
        const int64_t t = int64_t((float(i) - ybound) * 1000.0f);
        for (int j = 0; j < W; ++j, s += 3) {
            if (float(j) < xbound) {
                for (int c = 0; c < 3; ++c) {
                    cur[slot(col) + c] += (1000 - t) * s[c];
                    next[slot(col) + c] += t * s[c];
                }
            } else {
                const int64_t v = int64_t((float(j) - xbound) * 1000.0f);
                for (int c = 0; c < 3; ++c) {
                    const int64_t value = s[c];
                    // A pixel on both bounds is split four ways. The product of two weights in
                    // thousandths is divided by 1000 to stay on the scale of G.
                    cur[slot(col) + c] += (1000 - t) * (1000 - v) * value / 1000;
                    next[slot(col) + c] += value * (1000 - v) * t / 1000;
                    cur[slot(col + 1) + c] += (1000 - t) * v * value / 1000;
                    // Assigned, not added: after a swap this slot still holds the sum of a
                    // finished row, and this is its first use for the new one.
                    next[slot(col + 1) + c] = t * v * value / 1000;
                }
                // Both bounds are reached here, so this column's sum is complete and can be
                // written.
                put(drow, col, cur);
                xbound += sx;
                ++col;
            }
        }
        // Float rounding can leave the last column short of its bound; its sum is written here
        // instead.
        if (col < W2) put(drow, W2 - 1, cur);
        std::swap(cur, next);
        // Slot 0 has no column before it whose split would overwrite the old sum, so it is cleared
        // by hand.
        next[0] = next[1] = next[2] = 0;
        ++drow;
        ybound += sy;
    }
    // The same rounding can keep the last row from reaching its bound, leaving its sums unwritten
    // in cur.
    if (drow < H2)
        for (int col = 0; col < W2; ++col) put(drow, col, cur);
}

// Bilinear interpolation in image coordinates (row 0 at the top).
void Bilinear(const CQorBitmap& src, CQorBitmap& dst, float sx, float sy)
{
    const int W = src.Width(), H = src.Height();
    for (int i = 0; i < dst.Height(); ++i) {
        const float fy = float(i) * sy;
        // Positions start at the top-left corner. Enlarging 2 rows to 4 samples 0, 0.5, 1 and 1.5;
        // the last has no row below it, so y1 repeats the edge row.
        const int y0 = std::min(int(fy), H - 1);
        const int y1 = std::min(y0 + 1, H - 1);
        const float wy = fy - float(y0);
        const BYTE* r0 = src.Row(y0);
        const BYTE* r1 = src.Row(y1);
        BYTE* d = dst.Row(i);
        for (int j = 0; j < dst.Width(); ++j, d += 3) {
            const float fx = float(j) * sx;
            const int x0 = std::min(int(fx), W - 1);
            const int x1 = std::min(x0 + 1, W - 1);
            const float wx = fx - float(x0);
            for (int c = 0; c < 3; ++c) {
                const float A = r0[x0 * 3 + c], B = r0[x1 * 3 + c], C = r1[x0 * 3 + c], D = r1[x1 * 3 + c];
                const float v = (1 - wx) * (A * (1 - wy) + C * wy) + wx * (B * (1 - wy) + D * wy);
                d[c] = BYTE(std::clamp(int(v), 0, 255));
            }
        }
    }
}

}  // namespace

HRESULT QorBitmapCreateReflection(CQorBitmap* bitmap, CQorBitmap* source)
{
    // A bitmap cannot become its own reflection: making it would destroy the source first.
    if (!bitmap || bitmap == source || !HasPixels(source) || (source->Depth() != 16 && source->Depth() != 24))
        return E_INVALIDARG;
    const int W = source->Width(), H = source->Height();
    const int h = H / 3;
    const int depth = source->Depth();
    HRESULT hr = bitmap->CreateSized(source->m_hDC, W, h, FALSE, TRUE, FALSE, depth);
    if (FAILED(hr)) return hr;
    hr = bitmap->CreateAlpha(TRUE);
    if (FAILED(hr)) return hr;
    const size_t rowBytes = size_t(W) * PixelBytes(source);
    for (int y = 0; y < h; ++y) {
        const int from = H - 2 - y;
        std::memcpy(bitmap->Row(y), source->Row(from), rowBytes);
        // Integer fade, reaching 0 in the last row: a source 9 rows high gives h = 3 and alphas
        // 73, 36 and 0. Existing source alpha is scaled by it.
        const int f = ((h - 1 - y) * 110) / h;
        BYTE* alpha = bitmap->AlphaRow(y);
        if (!source->m_pAlpha) {
            std::memset(alpha, f, size_t(W));
        } else {
            const BYTE* sa = source->AlphaRow(from);
            for (int x = 0; x < W; ++x) alpha[x] = BYTE(sa[x] * f / 255);
        }
    }
    return S_OK;
}

HRESULT QorBitmapFlipHorizontal(CQorBitmap* bitmap)
{
    if (!HasPixels(bitmap) || (bitmap->Depth() != 16 && bitmap->Depth() != 24)) return E_INVALIDARG;
    const int W = bitmap->Width(), H = bitmap->Height();
    const int bytes = PixelBytes(bitmap);
    // Built aside, so a failure up to the end of the copying leaves the caller's bitmap unchanged.
    CQorBitmap mirrored;
    HRESULT hr = mirrored.CreateSized(bitmap->m_hDC, W, H, FALSE, TRUE, FALSE, bitmap->Depth());
    if (FAILED(hr)) return hr;
    if (bitmap->m_pAlpha) {
        hr = mirrored.CreateAlpha(TRUE);
        if (FAILED(hr)) return hr;
    }
    for (int y = 0; y < H; ++y) {
        const BYTE* s = bitmap->Row(y);
        BYTE* d = mirrored.Row(y);
        for (int x = 0; x < W; ++x) std::memcpy(d + size_t(W - 1 - x) * bytes, s + size_t(x) * bytes, size_t(bytes));
        if (bitmap->m_pAlpha) {
            const BYTE* sa = bitmap->AlphaRow(y);
            BYTE* da = mirrored.AlphaRow(y);
            for (int x = 0; x < W; ++x) da[W - 1 - x] = sa[x];
        }
    }
    bitmap->Destroy();
    return mirrored.MoveTo(*bitmap);
}

HRESULT QorBitmapScale(CQorBitmap* source, CQorBitmap* dest, int width, int height, BOOL useKey, COLORREF key)
{
    // dest must differ from source, whose pixels and alpha are still read after dest has been
    // created.
    if (!source || !dest || source->IsEmpty() || source->Width() <= 0 || source->Height() <= 0 || width <= 0 ||
        height <= 0 || dest == source)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    // This changes the caller's source: a display-compatible bitmap stays a DIB afterwards.
    if (!source->m_pBits && FAILED(hr = source->EnsureDib())) return hr;
    const int W = source->Width(), H = source->Height();

    CQorBitmap work;
    // Both resamplers step 3 bytes per pixel, hence 24 bits whatever the source depth.
    hr = work.CreateSized(source->m_hDC, W, H, TRUE, TRUE, FALSE, 24);
    if (FAILED(hr)) return hr;
    if (useKey) {
        // COLORREF holds red in its low byte, while DIB pixels are stored blue, green, red.
        // Blackening the key in the copy keeps its colour from bleeding into neighbours; source
        // keeps its key pixels for the test below.
        const BYTE kb = BYTE(key >> 16), kg = BYTE(key >> 8), kr = BYTE(key);
        for (int y = 0; y < H; ++y) {
            BYTE* p = work.Row(y);
            for (int x = 0; x < W; ++x, p += 3)
                if (p[0] == kb && p[1] == kg && p[2] == kr) p[0] = p[1] = p[2] = 0;
        }
    }
    hr = dest->CreateSized(source->m_hDC, width, height, FALSE, TRUE, FALSE, 24);
    if (FAILED(hr)) return hr;

    const float sx = float(W) / float(width);
    const float sy = float(H) / float(height);
    // Averaging needs both ratios above 1, as it splits a source pixel between at most two
    // destination pixels per axis. If just one side shrinks, interpolation is used.
    if (width < W && height < H)
        AreaAverage(work, *dest, sx, sy);
    else
        Bilinear(work, *dest, sx, sy);

    if (useKey) {
        // The nearest source pixel, rounded, is kept inside the source: rounding past the last
        // column or row would otherwise make that edge transparent when enlarging.
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j) {
                const int x = std::min(int(float(j) * sx + 0.5f), W - 1);
                const int y = std::min(int(float(i) * sy + 0.5f), H - 1);
                if (source->GetPixel(x, y) == QOR_COLORKEY) dest->SetPixel(j, i, QOR_COLORKEY);
            }
    }
    if (source->m_pAlpha) {
        hr = dest->CreateAlpha(TRUE);
        if (FAILED(hr)) return hr;
        for (int i = 0; i < height; ++i) {
            BYTE* da = dest->AlphaRow(i);
            // Alpha positions are truncated, whereas the key test rounds: at ratio 0.5,
            // destination row 1 takes alpha from source row 0 but its key from row 1.
            const int y = int(std::min(float(i) * sy, float(H - 1)));
            const BYTE* sa = source->AlphaRow(y);
            for (int j = 0; j < width; ++j) da[j] = sa[int(std::min(float(j) * sx, float(W - 1)))];
        }
    }
    // Comes last because the steps above write 24-bit pixels. A 32-bit source also ends as 24
    // bits.
    return dest->ConvertDepth(source->Depth() == 16 ? 16 : 24);
}

HRESULT CQorBitmap::CreateReflection(CQorBitmap& source) { return QorBitmapCreateReflection(this, &source); }

HRESULT CQorBitmap::FlipHorizontal() { return QorBitmapFlipHorizontal(this); }

HRESULT CQorBitmap::Scale(CQorBitmap& dest, int width, int height, BOOL useKey, COLORREF key)
{
    return QorBitmapScale(this, &dest, width, height, useKey, key);
}
