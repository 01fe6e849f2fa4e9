// Slide transitions and the animation clock.
#include "QorSlide.h"

#include <algorithm>
#include <cmath>

#include "QorDraw.h"
#include "SkinTest.h"

namespace {

class QorSlideTest : public skintest::SkinTest {
protected:
    void Solid(CQorBitmap& b, int w, int h, COLORREF c)
    {
        ASSERT_EQ(S_OK, b.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 16));
        QorFillRect(b.m_hDC, RECT{0, 0, w, h}, c);
    }
};

// A new screen image with a different colour in every column band, so a misplaced column shows.
void Bands(CQorBitmap& b, int w, int h)
{
    ASSERT_EQ(S_OK, b.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 16));
    for (int x = 0; x < w; x += 8)
        QorFillRect(b.m_hDC, RECT{x, 0, x + 8, h}, RGB((x * 3) & 0xF8, 128, 255 - (x & 0xF8)));
}

}  // namespace

TEST_F(QorSlideTest, EndsAfterAboutHalfTheDurationShowingTheNewImage)
{
    // The position advances twice per frame by a step measured from the clock, so a slide
    // takes about half the duration. A stall of the machine in the middle of a slide makes the
    // next steps large, so single runs are bounded loosely and the middle one of three closely.
    const double duration = 900.0;
    std::vector<DWORD> times;
    for (bool right : {true, false, true}) {
        SCOPED_TRACE(right ? "right" : "left");
        CQorBitmap screen, next;
        Solid(screen, 240, 320, RGB(200, 40, 40));
        Bands(next, 240, 320);
        int frames = -1;
        const DWORD before = GetTickCount();
        const HRESULT hr = right ? QorSlideTransitionRight(screen.m_hDC, &next, duration, &frames)
                                 : QorSlideTransitionLeft(screen.m_hDC, &next, duration, &frames);
        const DWORD elapsed = GetTickCount() - before;
        ASSERT_EQ(S_OK, hr);
        EXPECT_GE(elapsed, DWORD(duration * 0.2)) << frames << " frames";
        EXPECT_LE(elapsed, DWORD(duration * 2)) << frames << " frames";
        EXPECT_GE(frames, 3);
        RecordProperty(right ? "frames_right" : "frames_left", frames);
        times.push_back(elapsed);
        for (int y = 0; y < 320; y += 53)
            for (int x = 0; x < 240; ++x) ASSERT_EQ(next.GetPixel(x, y), screen.GetPixel(x, y)) << x << "," << y;
    }
    std::sort(times.begin(), times.end());
    EXPECT_GE(times[1], DWORD(duration * 0.4));
    EXPECT_LE(times[1], DWORD(duration));
}

TEST_F(QorSlideTest, RefusesWithoutDrawing)
{
    CQorBitmap screen, next, empty;
    Solid(screen, 16, 16, RGB(10, 20, 30));
    Solid(next, 16, 16, RGB(255, 255, 255));
    int frames = 7;
    EXPECT_EQ(E_INVALIDARG, QorSlideTransitionRight(screen.m_hDC, &next, 0.0, &frames));
    EXPECT_EQ(0, frames);
    EXPECT_EQ(E_INVALIDARG, QorSlideTransitionLeft(screen.m_hDC, &next, -5.0));
    EXPECT_EQ(E_INVALIDARG, QorSlideTransitionLeft(screen.m_hDC, &next, HUGE_VAL));
    EXPECT_EQ(E_INVALIDARG, QorSlideTransitionRight(screen.m_hDC, &next, NAN));
    EXPECT_EQ(E_INVALIDARG, QorSlideTransitionLeft(nullptr, &next, 900.0));
    EXPECT_EQ(E_INVALIDARG, QorSlideTransitionRight(screen.m_hDC, &empty, 900.0));
    EXPECT_EQ(RGB(8, 20, 24), screen.GetPixel(8, 8));
}

TEST_F(QorSlideTest, SlidesWhatTheScreenShows)
{
    HWND w =
        CreateWindowExW(0, u"SkinTestWindow", u"Slide", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    HDC dc = GetDC(w);
    ASSERT_NE(nullptr, dc);
    QorFillRect(dc, RECT{0, 0, 240, 320}, RGB(0, 0, 255));
    CQorBitmap next;
    Bands(next, 240, 320);
    int frames = 0;
    ASSERT_EQ(S_OK, QorSlideTransitionLeft(dc, &next, 300.0, &frames));
    EXPECT_GE(frames, 1);
    for (int x = 0; x < 240; x += 7) EXPECT_EQ(next.GetPixel(x, 100), GetPixel(dc, x, 100)) << x;
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST_F(QorSlideTest, AnimationProgressNeverPassesTheTotal)
{
    const DWORD now = GetTickCount();
    EXPECT_EQ(100, QorAnimationProgress(&now, 100, 0.0));
    EXPECT_EQ(100, QorAnimationProgress(&now, 100, -1.0));
    const DWORD long_ago = now - 100000;
    EXPECT_EQ(100, QorAnimationProgress(&long_ago, 100, 900.0));
    const DWORD half = now - 450;
    const int p = QorAnimationProgress(&half, 100, 900.0);
    EXPECT_GE(p, 50);
    EXPECT_LE(p, 100);
    // Started a moment ago: a small part only (the tick difference is taken as unsigned, so
    // a start tick just before a wrap of the counter still counts forward).
    const DWORD start = GetTickCount();
    EXPECT_LT(QorAnimationProgress(&start, 1000, 1000000.0), 10);
    const DWORD future = GetTickCount() + 5;
    EXPECT_EQ(1000, QorAnimationProgress(&future, 1000, 900.0));
}
