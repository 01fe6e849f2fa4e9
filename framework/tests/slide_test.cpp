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

// A clock that moves on by a fixed step at each reading, as a machine drawing one frame per step.
class SteppingClock {
public:
    // Starts shortly before the counter wraps: a wrap in the middle of a slide counts forward.
    explicit SteppingClock(DWORD step, DWORD start = 0xFFFFFF00u)
    {
        now_ = start;
        step_ = step;
        QorSetAnimationClock(&Read);
    }
    ~SteppingClock() { QorSetAnimationClock(nullptr); }
    static DWORD Now() { return now_; }

private:
    static DWORD Read() { return now_ += step_; }
    static inline DWORD now_ = 0, step_ = 0;
};

TEST_F(QorSlideTest, EndsAfterAboutHalfTheDurationShowingTheNewImage)
{
    // The position advances twice per frame by a step measured from the clock, so a slide takes
    // about half the duration however long a frame takes: slow machines draw fewer frames.
    const double duration = 900.0;
    struct Case {
        bool right;
        DWORD frameMs;
    } cases[] = {{true, 1}, {false, 1}, {true, 16}, {false, 40}, {true, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.right ? "right, " : "left, ") + std::to_string(c.frameMs) + " ms a frame");
        CQorBitmap screen, next;
        Solid(screen, 240, 320, RGB(200, 40, 40));
        Bands(next, 240, 320);
        int frames = -1;
        HRESULT hr;
        DWORD elapsed;
        {
            SteppingClock clock(c.frameMs);
            const DWORD before = SteppingClock::Now();
            hr = c.right ? QorSlideTransitionRight(screen.m_hDC, &next, duration, &frames)
                         : QorSlideTransitionLeft(screen.m_hDC, &next, duration, &frames);
            elapsed = SteppingClock::Now() - before;
        }
        ASSERT_EQ(S_OK, hr);
        // Never before half the duration, and at most a few frames after it: the step follows
        // the clock one frame late.
        EXPECT_GE(elapsed, DWORD(duration / 2));
        EXPECT_LE(elapsed, DWORD(duration / 2) + 5 * c.frameMs);
        EXPECT_EQ(frames, int(elapsed / c.frameMs) - 1) << "one reading of the clock per frame and one at the start";
        EXPECT_GE(frames, 3);
        for (int y = 0; y < 320; y += 53)
            for (int x = 0; x < 240; ++x) ASSERT_EQ(next.GetPixel(x, y), screen.GetPixel(x, y)) << x << "," << y;
    }
}

// A millisecond clock read by frames of uneven length, most far shorter than a tick and now and
// then a slow one, as a fast machine draws them.
class UnevenClock {
public:
    UnevenClock() { QorSetAnimationClock(&Read); }
    ~UnevenClock() { QorSetAnimationClock(nullptr); }
    static DWORD Now() { return DWORD(micros_ / 1000); }

private:
    static DWORD Read()
    {
        static const unsigned kFrameMicros[] = {10, 10, 20, 10, 1500, 10, 10, 300, 10, 10, 3000, 10, 20, 10};
        micros_ += kFrameMicros[next_++ % std::size(kFrameMicros)];
        return Now();
    }
    static inline unsigned long long micros_ = 0;
    static inline size_t next_ = 0;
};

TEST_F(QorSlideTest, FramesFasterThanTheTickNeverEndItEarly)
{
    // A step measured over a slow frame must not carry the many fast ones after it past the clock.
    CQorBitmap screen, next;
    Solid(screen, 240, 320, RGB(200, 40, 40));
    Bands(next, 240, 320);
    UnevenClock clock;
    const DWORD before = UnevenClock::Now();
    ASSERT_EQ(S_OK, QorSlideTransitionLeft(screen.m_hDC, &next, 300.0));
    const DWORD elapsed = UnevenClock::Now() - before;
    EXPECT_GE(elapsed, 150u);
    EXPECT_LE(elapsed, 160u);
    EXPECT_EQ(next.GetPixel(120, 100), screen.GetPixel(120, 100));
}

TEST_F(QorSlideTest, FollowsTheTickCountWithoutAClockOfItsOwn)
{
    // Without a clock set, the slide follows the tick count: it takes at least about half of
    // its duration (how much longer depends on the machine).
    CQorBitmap screen, next;
    Solid(screen, 240, 320, RGB(200, 40, 40));
    Bands(next, 240, 320);
    const DWORD before = GetTickCount();
    ASSERT_EQ(S_OK, QorSlideTransitionLeft(screen.m_hDC, &next, 300.0));
    EXPECT_GE(GetTickCount() - before, 120u);
    EXPECT_EQ(next.GetPixel(120, 100), screen.GetPixel(120, 100));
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
    SteppingClock clock(0, 0x40000000u);  // a clock that stands still
    const DWORD now = SteppingClock::Now();
    EXPECT_EQ(100, QorAnimationProgress(&now, 100, 0.0));
    EXPECT_EQ(100, QorAnimationProgress(&now, 100, -1.0));
    EXPECT_EQ(0, QorAnimationProgress(&now, 100, 900.0));
    const DWORD long_ago = now - 100000;
    EXPECT_EQ(100, QorAnimationProgress(&long_ago, 100, 900.0));
    const DWORD half = now - 450;
    EXPECT_EQ(50, QorAnimationProgress(&half, 100, 900.0));
    const DWORD nearly = now - 899;
    EXPECT_EQ(99, QorAnimationProgress(&nearly, 100, 900.0));
    // A start just after the clock reads as one long ago (the tick difference is taken as
    // unsigned, so that a start just before a wrap of the counter still counts forward).
    const DWORD future = now + 5;
    EXPECT_EQ(1000, QorAnimationProgress(&future, 1000, 900.0));
    const DWORD before_wrap = 0xFFFFFFF0u;
    SteppingClock wrapped(0, 0x0000000Eu);  // 30 ms later, after the wrap
    EXPECT_EQ(33, QorAnimationProgress(&before_wrap, 1000, 900.0));
}
