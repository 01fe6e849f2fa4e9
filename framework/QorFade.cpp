/*
 * Blends two equal-depth images in an off-screen frame buffer and blits each mix to the DC until
 * the last step is near, then copies the new image over the top. The transition checks its input
 * before touching the DC and paces itself by measuring how far the animation clock moves per
 * frame. The full-screen entry point first captures the screen, then hands that snapshot to the
 * same loop as the old image.
 */
#include "QorFade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QorSlide.h"

namespace {

// Equal edges pass, so an empty rectangle is valid input; it skips the blending and leaves just
// the closing copy.
bool Ordered(const RECT& r) { return r.right >= r.left && r.bottom >= r.top; }

bool Inside(const RECT& r, const CQorBitmap* image)
{
    return r.left >= 0 && r.top >= 0 && r.right <= image->Width() && r.bottom <= image->Height();
}

bool Usable(const CQorBitmap* image)
{
    return image && image->m_hDC && image->Bits() &&
           (image->Depth() == 16 || image->Depth() == 24 || image->Depth() == 32);
}

// One frame: every pixel of the frame buffer from the two images at weight n of 32.
void Blend(CQorBitmap* frame, int w, int h, const CQorBitmap* oldImage, const RECT& oldRect, const CQorBitmap* newImage,
           const RECT& newRect, int n)
{
    // The weights n and m add up to 32, so the shift by 5 divides by their sum and no channel can
    // overflow. With n = 8, a new value of 200 and an old one of 100 give (1600 + 2400) >> 5 =
    // 125.
    const int m = QOR_FADE_STEPS - n;
    if (frame->Depth() == 16) {
        for (int y = 0; y < h; ++y) {
            BYTE* f = frame->Row(y);
            const BYTE* o = oldImage->Row(oldRect.top + y) + size_t(oldRect.left) * 2;
            const BYTE* v = newImage->Row(newRect.top + y) + size_t(newRect.left) * 2;
            for (int x = 0; x < w; ++x) {
                WORD ow, nw;
                memcpy(&ow, o + x * 2, 2);
                memcpy(&nw, v + x * 2, 2);
                // The 5-6-5 channels are mixed apart, because weighting the whole word would carry
                // bits from one channel into the next.
                const int r = (n * (nw >> 11) + m * (ow >> 11)) >> 5;
                const int g = (n * ((nw >> 5) & 0x3F) + m * ((ow >> 5) & 0x3F)) >> 5;
                const int b = (n * (nw & 0x1F) + m * (ow & 0x1F)) >> 5;
                const WORD out = WORD((r << 11) | (g << 5) | b);
                memcpy(f + x * 2, &out, 2);
            }
        }
        return;
    }
    const int bytes = frame->Depth() / 8;
    for (int y = 0; y < h; ++y) {
        BYTE* f = frame->Row(y);
        const BYTE* o = oldImage->Row(oldRect.top + y) + size_t(oldRect.left) * bytes;
        const BYTE* v = newImage->Row(newRect.top + y) + size_t(newRect.left) * bytes;
        for (int i = 0; i < w * bytes; ++i) f[i] = BYTE((n * v[i] + m * o[i]) >> 5);
    }
}

}  // namespace

HRESULT QorFadeTransition(HDC dc, const RECT& destination, CQorBitmap* oldImage, const RECT& oldRect,
                          CQorBitmap* newImage, const RECT& newRect, double duration, QorFadeStepProc callback,
                          void* context)
{
    if (!dc || !Usable(oldImage) || !Usable(newImage) || oldImage->Depth() != newImage->Depth()) return E_INVALIDARG;
    // Written as a negated comparison so that NaN is rejected too.
    if (!(duration > 0) || !std::isfinite(duration)) return E_INVALIDARG;
    if (!Ordered(destination) || !Ordered(oldRect) || !Ordered(newRect)) return E_INVALIDARG;
    if (!Inside(oldRect, oldImage) || !Inside(newRect, newImage)) return E_INVALIDARG;

    int w = destination.right - destination.left, h = destination.bottom - destination.top;
    // Blend does no clipping of its own, so the size is cut here to the smallest of the three
    // rectangles.
    w = std::min({w, int(oldRect.right - oldRect.left), int(newRect.right - newRect.left)});
    h = std::min({h, int(oldRect.bottom - oldRect.top), int(newRect.bottom - newRect.top)});
    if (w > 0 && h > 0) {
        CQorBitmap frame;
        // The buffer takes the images' depth because Blend reads the pixel format from the frame
        // alone and applies it to all three bitmaps.
        HRESULT hr = frame.CreateSized(dc, w, h, FALSE, TRUE, FALSE, newImage->Depth());
        if (FAILED(hr)) return hr;

        const DWORD t0 = QorAnimationNow();
        double p = 0.0, s = 0.0, r = 0.0;
        int k = 0, n = 0;
        do {
            p += s;
            n = int(p);
            if (n > p && n > 0)
                --n;
            else if (n > QOR_FADE_STEPS)
                break;
            // Runs before Blend, so whatever it redraws in the new image already shows in this
            // frame.
            if (callback) callback(newImage, newRect, context, n, QOR_FADE_STEPS);
            Blend(&frame, w, h, oldImage, oldRect, newImage, newRect, n);
            BitBlt(dc, destination.left, destination.top, w, h, frame.m_hDC, 0, 0, SRCCOPY);
            // The step follows the clock whenever the tick moves on; the position advances twice
            // per frame.
            const double e = double(DWORD(QorAnimationNow() - t0));
            p += s;
            const double target = e / duration * QOR_FADE_STEPS;
            // The first nonzero target is just a baseline: s stays 0, and the fade stays at step
            // 0, until the clock moves again.
            if (r == 0.0 && target != 0.0) r = target;
            ++k;
            if (r != target) {
                // Spreads the clock's advance over the k frames it took. If the target rises by
                // 1.6 in 4 frames, s becomes 0.4 and each later frame moves p by 0.8.
                s = (target - r) / k;
                r = target;
                k = 0;
            }
        } while (n + 1 < QOR_FADE_STEPS);
    }
    BitBlt(dc, destination.left, destination.top, destination.right - destination.left,
           destination.bottom - destination.top, newImage->m_hDC, newRect.left, newRect.top, SRCCOPY);
    return S_OK;
}

HRESULT QorFadeFromScreen(HDC dc, CQorBitmap* newImage, double duration, QorFadeStepProc callback, void* context)
{
    if (!dc) return E_INVALIDARG;
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    CQorBitmap snapshot;
    // The snapshot must match the new image's depth or QorFadeTransition refuses the pair. A
    // missing image gets 0 here and is rejected there.
    const int depth = newImage && newImage->Bits() ? newImage->Depth() : 0;
    HRESULT hr = snapshot.Create(dc, screen, TRUE, TRUE, FALSE, depth);
    if (FAILED(hr)) return hr;
    return QorFadeTransition(dc, screen, &snapshot, screen, newImage, screen, duration, callback, context);
}
