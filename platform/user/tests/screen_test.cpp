// What the screen shows: windows drawing into the shared framebuffer, clipped to what of them
// is visible, and repainting only what is uncovered.
#include <map>

#include "window_fixture.h"
#include "golden.h"

using namespace usertest;

TEST_F(WindowTest, OverlappingWindowsRepaintOnlyWhatIsUncovered)
{
    std::map<HWND, int> paints;
    std::map<HWND, std::vector<COLORREF>> colours;
    Hook() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        auto& c = colours[h];
        COLORREF colour = c[std::min<size_t>(size_t(paints[h]++), c.size() - 1)];
        HBRUSH b = CreateSolidBrush(colour);
        RECT all;
        GetClientRect(h, &all);
        FillRect(dc, &all, b);  // the paint DC keeps this to the update region
        DeleteObject(b);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    HWND back = Make(u"back", 0, {0, 0, 240, 320});
    HWND middle = Make(u"middle", 0, {40, 60, 200, 200});
    HWND top = Make(u"top", 0, {150, 150, 230, 230}, WS_EX_TOPMOST);
    colours[back] = {RGB(0, 0, 255), RGB(0, 255, 0)};
    colours[middle] = {RGB(255, 0, 0)};
    colours[top] = {RGB(255, 255, 0)};
    for (HWND h : {back, middle, top}) ShowWindow(h, SW_SHOWNA);
    ASSERT_TRUE(PumpUntil([&] { return paints[back] == 1 && paints[middle] == 1 && paints[top] == 1; }));
    ShowWindow(middle, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return paints[back] == 2; }));
    Pump();
    EXPECT_EQ(paints[top], 1);  // never uncovered
    HDC screen = GetDC(nullptr);
    EXPECT_TRUE(plat::testing::MatchesGolden(screen, "platform/user/tests/golden/uncovered_repaint.png"));
    ReleaseDC(nullptr, screen);
    uint32_t px;
    ASSERT_TRUE(plat::ReadScreenPixel(100, 100, &px));
    EXPECT_EQ(px, 0x00FC00u);  // where the hidden window was
    ASSERT_TRUE(plat::ReadScreenPixel(10, 10, &px));
    EXPECT_EQ(px, 0x0000F8u);  // never covered: the first paint stays
}
