/*
 * Cuts a skin bitmap into nine pieces and composes them into one cached frame of the requested
 * size. Cut, directly or through LoadGif, must succeed before SetSize or Build, and the frame must
 * be composed before Draw. Changing the skin discards the composed frame, while asking for the
 * same size again reuses it. Pieces are copies, so the source can be released after cutting.
 */
#include "QorFrameImage.h"

#include <algorithm>

#include "QorBitmapLoad.h"
#include "QorDraw.h"

namespace {

// Copies a piece's pixels to (x, y) of the frame, and its alpha when it has a plane.
void Put(CQorBitmap& dst, CQorBitmap& piece, int x, int y, int w, int h)
{
    // The width and height may be smaller than the piece, which is how the last repeat of an edge
    // gets clipped.
    BitBlt(dst.m_hDC, x, y, w, h, piece.m_hDC, 0, 0, SRCCOPY);
    if (piece.m_pAlpha) QorMergeAlpha(&dst, x, y, w, h, &piece, 0, 0, FALSE);
}

// The mask drops the top byte, so only the colour channels decide.
bool NonBlack(CQorBitmap* b, int x, int y) { return (b->GetPixel(x, y) & 0xFFFFFF) != 0; }

}  // namespace

CQorFrameImage::CQorFrameImage() = default;

CQorFrameImage::~CQorFrameImage() { Clear(); }

void CQorFrameImage::Clear()
{
    for (CQorBitmap* b : {&m_image, &m_topLeft, &m_top, &m_topRight, &m_right, &m_bottomRight, &m_bottom, &m_bottomLeft,
                          &m_left, &m_center})
        b->Destroy();
}

HRESULT CQorFrameImage::LoadGif(HWND window, HINSTANCE module, UINT id, BOOL markers)
{
    // Everything goes first, so a failed load leaves no centre piece and Build then refuses to run
    // instead of showing the previous skin.
    Clear();
    CQorBitmap source;
    HRESULT hr = QorBitmapLoadGif(&source, id, window, module, TRUE);
    if (FAILED(hr)) return hr;
    return Cut(&source, markers);
}

HRESULT CQorFrameImage::FindMarkers(CQorBitmap* source, int* left, int* top, int* right, int* bottom)
{
    if (!source || source->IsEmpty() || !left || !top || !right || !bottom) return E_INVALIDARG;
    const int W = source->Width(), H = source->Height();
    if (W <= 0 || H <= 0) return E_INVALIDARG;
    int l = 0, t = 0, r = 0, b = 0;
    // Each scan stops at the first black pixel. In a row 20 wide, non-black pixels at 1 to 4 give
    // l = 4 and those at 17 to 19 give r = 3, leaving 20 - 4 - 3 - 2 = 11 columns for the middle.
    // The outputs are written only after all checks pass.
    for (int x = 1; x < W && NonBlack(source, x, 0); ++x) ++l;
    for (int y = 1; y < H && NonBlack(source, 0, y); ++y) ++t;
    for (int x = W - 1; x > 0 && NonBlack(source, x, 0); --x) ++r;
    for (int y = H - 1; y > 0 && NonBlack(source, 0, y); --y) ++b;
    if (l == 0 || t == 0 || r == 0 || b == 0) return E_INVALIDARG;
    // Runs that meet or cross each other leave no edge between the corners.
    if (W - l - r - 2 < 1 || H - t - b - 2 < 1) return E_INVALIDARG;
    *left = l, *top = t, *right = r, *bottom = b;
    return S_OK;
}

HRESULT CQorFrameImage::Cut(CQorBitmap* source, BOOL markers)
{
    if (!source || source->IsEmpty()) return E_INVALIDARG;
    // New pieces: the frame composed from the old ones is gone, so SetSize builds again.
    m_image.Destroy();
    const int W = source->Width(), H = source->Height();
    RECT rects[9];
    if (!markers) {
        // Without markers the middle row and column serve as the repeatable parts. An 11 x 11
        // source gives d = f = 5: four 5 x 5 corners, edges one pixel thick along their repeat
        // direction, and a 1 x 1 centre. With an even width such as 12, d is still 5 and column 6
        // goes unused.
        const int d = (W - 1) / 2, f = (H - 1) / 2;
        const RECT plain[9] = {
            {0, 0, d, f},         {d, 0, d + 1, f}, {W - d, 0, W, f}, {W - d, f, W, f + 1}, {W - d, H - f, W, H},
            {d, H - f, d + 1, H}, {0, H - f, d, H}, {0, f, d, f + 1}, {d, f, d + 1, f + 1},
        };
        std::copy(plain, plain + 9, rects);
    } else {
        int L, T, R, B;
        HRESULT hr = FindMarkers(source, &L, &T, &R, &B);
        if (FAILED(hr)) return hr;
        // Every piece stays one pixel inside the source, so the marker row and column never reach
        // the frame. With W = 20, L = 4 and R = 3, the columns split into 1 to 4, 5 to 15 and 16
        // to 18.
        const RECT marked[9] = {
            {1, 1, L + 1, T + 1},
            {L + 1, 1, W - R - 1, T + 1},
            {W - R - 1, 1, W - 1, T + 1},
            {W - R - 1, T + 1, W - 1, H - B - 1},
            {W - R - 1, H - B - 1, W - 1, H - 1},
            {L + 1, H - B - 1, W - R - 1, H - 1},
            {1, H - B - 1, L + 1, H - 1},
            {1, T + 1, L + 1, H - B - 1},
            {L + 1, T + 1, W - R - 1, H - B - 1},
        };
        std::copy(marked, marked + 9, rects);
    }
    // This order must match both rectangle tables: clockwise from the top-left corner, with the
    // centre last.
    CQorBitmap* pieces[9] = {&m_topLeft, &m_top,        &m_topRight, &m_right, &m_bottomRight,
                             &m_bottom,  &m_bottomLeft, &m_left,     &m_center};
    for (int k = 0; k < 9; ++k) {
        const RECT& r = rects[k];
        const int w = r.right - r.left, h = r.bottom - r.top;
        HRESULT hr = pieces[k]->CreateSized(source->m_hDC, w, h, FALSE, TRUE, FALSE, -1);
        if (FAILED(hr)) return hr;
        // Mode 2 carries the source's alpha along with the colours, which Build later relies on.
        hr = QorDrawImage(pieces[k], 0, 0, w, h, source, r.left, r.top, 2, 255);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CQorFrameImage::Build(int width, int height)
{
    if (m_center.IsEmpty()) return E_INVALIDARG;
    HRESULT hr = m_image.CreateSized(m_center.m_hDC, width, height, FALSE, TRUE, FALSE, -1);
    if (FAILED(hr)) return hr;
    // The alpha plane has to exist before any painting, so that the pieces' alpha has somewhere to
    // go. The centre piece alone decides whether the frame gets one.
    if (m_center.m_pAlpha && FAILED(hr = m_image.CreateAlpha(TRUE))) return hr;
    const RECT whole{0, 0, width, height};

    // A single-pixel centre, as the cut without markers produces, is filled as a flat colour
    // instead of being tiled pixel by pixel.
    if (m_center.Width() == 1 && m_center.Height() == 1) {
        m_image.FillRect(whole, m_center.GetPixel(0, 0));
        if (m_center.m_pAlpha) m_image.FillAlphaRect(whole, m_center.GetAlpha(0, 0));
    } else {
        QorTileImage(&m_image, whole, &m_center, TRUE);
    }
    // Layers go from back to front: the edges run the full length over the centre, and the corners
    // come last to cover the edges' ends.
    if (!m_top.IsEmpty()) QorTileImage(&m_image, RECT{0, 0, width, m_top.Height()}, &m_top, TRUE);
    if (!m_bottom.IsEmpty()) {
        const int bw = m_bottom.Width(), bh = m_bottom.Height();
        // Placed from the bottom up by the piece's height, with the last copy clipped: a width of
        // 50 and pieces of 11 end with a copy at x = 44 that is 6 wide.
        for (int x = 0; x < width; x += bw) Put(m_image, m_bottom, x, height - bh, std::min(bw, width - x), bh);
    }
    if (!m_left.IsEmpty()) QorTileImage(&m_image, RECT{0, 0, m_left.Width(), height}, &m_left, TRUE);
    if (!m_right.IsEmpty()) {
        const int rw = m_right.Width(), rh = m_right.Height();
        for (int y = 0; y < height; y += rh) Put(m_image, m_right, width - rw, y, rw, std::min(rh, height - y));
    }
    if (!m_topLeft.IsEmpty()) Put(m_image, m_topLeft, 0, 0, m_topLeft.Width(), m_topLeft.Height());
    if (!m_topRight.IsEmpty())
        Put(m_image, m_topRight, width - m_topRight.Width(), 0, m_topRight.Width(), m_topRight.Height());
    if (!m_bottomRight.IsEmpty())
        Put(m_image, m_bottomRight, width - m_bottomRight.Width(), height - m_bottomRight.Height(),
            m_bottomRight.Width(), m_bottomRight.Height());
    if (!m_bottomLeft.IsEmpty())
        Put(m_image, m_bottomLeft, 0, height - m_bottomLeft.Height(), m_bottomLeft.Width(), m_bottomLeft.Height());
    return S_OK;
}

HRESULT CQorFrameImage::SetSize(int width, int height)
{
    // Checking the size alone is enough, because Cut and Clear destroy the composed image whenever
    // the pieces change.
    if (!m_image.IsEmpty() && m_image.Width() == width && m_image.Height() == height) return S_OK;
    m_image.Destroy();
    return Build(width, height);
}

HRESULT CQorFrameImage::Draw(CQorBitmap* dest, int x, int y, int mode)
{
    // Uses the size of the last composed frame, so SetSize or Build has to come first.
    return QorDrawImage(dest, x, y, m_image.Width(), m_image.Height(), &m_image, 0, 0, mode, 255);
}
