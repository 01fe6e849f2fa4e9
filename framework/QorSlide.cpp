#include "QorSlide.h"

#include <algorithm>
#include <cmath>

namespace {

QorAnimationClock g_clock = nullptr;

DWORD Now() { return g_clock ? g_clock() : GetTickCount(); }

HRESULT Slide(HDC dc, CQorBitmap* image, double duration, bool toRight, int* frames)
{
    if (frames) *frames = 0;
    // An endless duration would never move the picture: refused like a duration of 0.
    if (!dc || !image || !image->m_hDC || !(duration > 0) || !std::isfinite(duration)) return E_INVALIDARG;
    const int W = image->Width(), H = image->Height();
    CQorBitmap old, frame;
    HRESULT hr = old.CreateSized(dc, W, H, TRUE, TRUE, FALSE, -1);
    if (FAILED(hr)) return hr;
    hr = frame.CreateSized(dc, W, H, FALSE, TRUE, FALSE, -1);
    if (FAILED(hr)) return hr;

    const DWORD t0 = Now();
    double p = 0.0, s = 0.0, r = 0.0;
    int n = 0;
    int drawn = 0;
    if (W >= 1) {
        int i;
        do {
            p += s;
            i = int(p);
            if (i > p && i > 0) --i;
            i = std::clamp(i, 0, W);
            // The one column between the two parts keeps what the frame buffer held.
            if (toRight) {
                if (i < W) BitBlt(frame.m_hDC, i, 0, W - i, H, old.m_hDC, 0, 0, SRCCOPY);
                if (i > 0) BitBlt(frame.m_hDC, 0, 0, i - 1, H, image->m_hDC, W - i + 1, 0, SRCCOPY);
            } else {
                if (i < W) BitBlt(frame.m_hDC, 0, 0, W - i, H, old.m_hDC, i, 0, SRCCOPY);
                if (i > 0) BitBlt(frame.m_hDC, W - i + 1, 0, i - 1, H, image->m_hDC, 0, 0, SRCCOPY);
            }
            BitBlt(dc, 0, 0, W, H, frame.m_hDC, 0, 0, SRCCOPY);
            ++drawn;
            // The step follows the clock whenever the tick moves on; the position advances twice
            // per frame.
            const double e = double(DWORD(Now() - t0));
            p += s;
            const double target = double(W) / duration * e;
            if (r == 0.0 && target != 0.0) r = target;
            ++n;
            if (r != target) {
                s = (target - r) / n;
                r = target;
                n = 0;
            }
            // Frames faster than the tick would carry a step measured over slower ones past the
            // clock: the position never runs ahead of twice the clock's.
            p = std::min(p, 2.0 * target);
        } while (i + 1 < W);
    }
    BitBlt(dc, 0, 0, W, H, image->m_hDC, 0, 0, SRCCOPY);
    if (frames) *frames = drawn;
    return S_OK;
}

}  // namespace

HRESULT QorSlideTransitionRight(HDC dc, CQorBitmap* image, double duration, int* frames)
{
    return Slide(dc, image, duration, true, frames);
}

HRESULT QorSlideTransitionLeft(HDC dc, CQorBitmap* image, double duration, int* frames)
{
    return Slide(dc, image, duration, false, frames);
}

int QorAnimationProgress(const DWORD* start, int total, double duration)
{
    if (duration <= 0 || !start) return total;
    const double elapsed = double(DWORD(Now() - *start));
    const double done = elapsed / duration * double(total);
    if (done >= double(total)) return total;
    return int(done);
}

void QorSetAnimationClock(QorAnimationClock clock) { g_clock = clock; }

DWORD QorAnimationNow() { return Now(); }
