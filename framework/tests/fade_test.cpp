// The cross-fade: what each frame shows, the exact last frame, and refused arguments.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "QorFade.h"
#include "QorSlide.h"
#include "golden.h"

namespace {

using plat::testing::TestDib;

// A cross-fade between two plain images is run onto a test screen while a callback notes each step
// and what the screen then shows. Since each image has a single colour, one sampled pixel stands
// for the whole frame and can be compared with a blend worked out in the test. A replaced
// animation clock makes the number of frames independent of the machine's speed. Further tests
// check the final image at 24 bits and that unusable arguments are refused before anything is
// drawn.
const COLORREF kOld = RGB(0xF8, 0x10, 0x40), kNew = RGB(0x08, 0xF0, 0xA0);

struct Images {
    // Both images get the same depth, as the fade refuses a pair whose depths differ.
    Images(int bpp = 16)
    {
        oldImage.CreateSized(nullptr, 8, 6, FALSE, TRUE, FALSE, bpp);
        newImage.CreateSized(nullptr, 8, 6, FALSE, TRUE, FALSE, bpp);
        oldImage.FillRect(RECT{0, 0, 8, 6}, kOld);
        newImage.FillRect(RECT{0, 0, 8, 6}, kNew);
    }
    CQorBitmap oldImage, newImage;
};

// The 565 word of a colour and the blend of two words at step n of 32, channel by channel.
WORD Word(COLORREF c) { return WORD(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3)); }
// Each channel is weighted on its own so that no carry runs into its neighbour. Red 31 to 1 at
// step 8 gives (8 * 1 + 24 * 31) >> 5 = 23. Step 0 returns the old word exactly and step 32 the
// new one.
WORD Blend(WORD o, WORD v, int n)
{
    const int m = 32 - n;
    return WORD((((n * (v >> 11) + m * (o >> 11)) >> 5) << 11) |
                (((n * ((v >> 5) & 63) + m * ((o >> 5) & 63)) >> 5) << 5) | ((n * (v & 31) + m * (o & 31)) >> 5));
}

// Passed through the callback's context pointer. The screen is only borrowed and must outlive the
// fade.
struct Watch {
    TestDib* screen;
    std::vector<int> steps;
    std::vector<WORD> shown;  // what the screen showed when each step began
};

void Record(CQorBitmap*, const RECT&, void* context, int step, int steps)
{
    auto* w = static_cast<Watch*>(context);
    EXPECT_EQ(QOR_FADE_STEPS, steps);
    w->steps.push_back(step);
    // The point (3, 2) lies inside the destination used below. It is read before this step's frame
    // appears, so it still shows the previous frame.
    w->shown.push_back(w->screen->word(3, 2));
}

// An animation clock that moves 10 ms on at each look, however long the machine takes between
// two frames.
DWORD g_fakeNow = 0;
DWORD SteadyClock() { return g_fakeNow += 10; }
// The destructor puts the normal clock back even when a failed ASSERT leaves the test early, so
// later tests do not run on the false time.
struct SteadyAnimationClock {
    SteadyAnimationClock() { QorSetAnimationClock(SteadyClock); }
    ~SteadyAnimationClock() { QorSetAnimationClock(nullptr); }
};

TEST(QorFade, EachFrameBlendsByItsStepAndTheLastIsTheNewImage)
{
    SteadyAnimationClock clock;
    Images images;
    TestDib screen(20, 12);
    screen.Fill(RGB(0, 0, 0));
    Watch watch{&screen, {}, {}};
    const RECT area{0, 0, 8, 6};
    ASSERT_EQ(S_OK, QorFadeTransition(screen.dc, RECT{2, 1, 10, 7}, &images.oldImage, area, &images.newImage, area,
                                      150.0, Record, &watch));
    // Fatal on failure, because front and back below need entries and the loop needs at least one
    // pair to compare.
    ASSERT_GE(watch.steps.size(), 2u);
    EXPECT_EQ(0, watch.steps.front());
    // Starts at 1 because the first sample was taken before any frame was drawn. Steps may repeat
    // but must not go back.
    for (size_t i = 1; i < watch.steps.size(); ++i) {
        EXPECT_GE(watch.steps[i], watch.steps[i - 1]);
        // Each frame showed the blend of the step before it, at the destination's offset.
        EXPECT_EQ(Blend(Word(kOld), Word(kNew), watch.steps[i - 1]), watch.shown[i]) << "frame " << i;
    }
    // The callback never gets step 32; the finished image appears on the screen without a call of
    // its own.
    EXPECT_LT(watch.steps.back(), QOR_FADE_STEPS);
    for (int y = 1; y < 7; ++y)
        for (int x = 2; x < 10; ++x) ASSERT_EQ(Word(kNew), screen.word(x, y));
    EXPECT_EQ(0, screen.word(1, 1));  // outside the destination
    EXPECT_EQ(0, screen.word(10, 6));
}

TEST(QorFade, WithoutCallbackTheNewImageIsUntouchedAt24Bits)
{
    Images images(24);
    TestDib screen(8, 6, 24);
    const RECT area{0, 0, 8, 6};
    ASSERT_EQ(S_OK, QorFadeTransition(screen.dc, area, &images.oldImage, area, &images.newImage, area, 60.0, nullptr,
                                      nullptr));
    EXPECT_EQ(kNew, images.newImage.GetPixel(4, 4));
    // The last pixel of the last row. The 24-bit bytes lie in the order blue, green, red, hence
    // the reversed indices.
    const uint8_t* p = screen.row(5) + 7 * 3;
    EXPECT_EQ(RGB(p[2], p[1], p[0]), kNew);
}

TEST(QorFade, RefusesUnusableArgumentsBeforeDrawing)
{
    Images images;
    TestDib screen(8, 6);
    screen.Fill(RGB(0, 0, 0));
    // Never created, so it has no DC.
    CQorBitmap empty, wide;
    wide.CreateSized(nullptr, 8, 6, FALSE, TRUE, FALSE, 24);
    const RECT area{0, 0, 8, 6};
    // Each case spoils one argument of an otherwise usable call, so the refusal can only come from
    // that argument.
    struct Case {
        const char* what;
        HDC dc;
        RECT destination, oldRect, newRect;
        CQorBitmap *oldImage, *newImage;
        double duration;
    } cases[] = {
        {"duration 0", screen.dc, area, area, area, &images.oldImage, &images.newImage, 0.0},
        {"negative duration", screen.dc, area, area, area, &images.oldImage, &images.newImage, -5.0},
        {"right before left", screen.dc, RECT{5, 0, 2, 6}, area, area, &images.oldImage, &images.newImage, 50.0},
        {"bottom above top", screen.dc, area, RECT{0, 4, 8, 2}, area, &images.oldImage, &images.newImage, 50.0},
        {"rectangle outside the image", screen.dc, area, area, RECT{0, 0, 9, 6}, &images.oldImage, &images.newImage,
         50.0},
        {"no DC", nullptr, area, area, area, &images.oldImage, &images.newImage, 50.0},
        {"image without DC", screen.dc, area, area, area, &empty, &images.newImage, 50.0},
        {"depths differ", screen.dc, area, area, area, &images.oldImage, &wide, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(E_INVALIDARG, QorFadeTransition(c.dc, c.destination, c.oldImage, c.oldRect, c.newImage, c.newRect,
                                                  c.duration, nullptr, nullptr));
        // The screen was filled with black, so any frame drawn before the refusal would leave a
        // word other than 0.
        EXPECT_EQ(0, screen.word(3, 3));  // nothing drawn
    }
    EXPECT_EQ(E_INVALIDARG, QorFadeFromScreen(nullptr, &images.newImage, 50.0, nullptr, nullptr));
}

}  // namespace
