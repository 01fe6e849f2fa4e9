// Image buttons: faces in every state and style, labels, pen handling and the posted message.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "QorBitmap.h"
#include "QorDraw.h"
#include "QorImageButton.h"
#include "QorWindow.h"
#include "skin_screen_test.h"
#include "golden.h"

namespace {

using skinscreen::As565;

const COLORREF kBack = RGB(0x18, 0x28, 0x48);
// WM_USER is 1024, so this lies in the range left to an application's own messages.
const UINT kMessage = 1224;

// An owner screen that forwards the pen to one button, draws it, and counts the button's
// messages.
class CButtonOwner : public CQorWindow {
public:
    CQorImageButton button;
    // Counts across pen steps; the test sets it back to 0 before each case.
    int received = 0;

    // The pen handlers turn the button's nonzero answer into 1 and its zero into -1.
    LRESULT OnLButtonDown(HWND, const Position* p) override { return button.OnLButtonDown(At(p)) ? 1 : -1; }
    LRESULT OnLButtonUp(HWND, const Position* p) override { return button.OnLButtonUp(At(p)) ? 1 : -1; }
    LRESULT OnMouseMove(HWND, const Position* p) override { return button.OnMouseMove(At(p)) ? 1 : -1; }
    // OnDraw fills the whole client area itself, so there is nothing to erase beforehand.
    LRESULT OnEraseBkgnd(HWND, WPARAM, LPARAM) override { return 1; }
    LRESULT OnUserMessage(HWND, UINT msg, WPARAM, LPARAM) override
    {
        if (msg == kMessage) ++received;
        return 1;
    }
    LRESULT OnDraw(HWND, HDC dc, const RECT* client) override
    {
        // The backdrop has to come first, because the button leaves the corners around its face
        // unpainted.
        QorFillRect(dc, *client, kBack);
        button.Draw(nullptr, dc, nullptr, nullptr, nullptr);
        return 1;
    }

private:
    static POINT At(const Position* p) { return POINT{LONG(p->x), LONG(p->y)}; }
};

class QorImageButtonTest : public skinscreen::SkinScreenTest {
protected:
    void Canvas(int w, int h)
    {
        canvas_.Destroy();
        ASSERT_EQ(S_OK, canvas_.CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 16));
        canvas_.FillRect(RECT{0, 0, w, h}, kBack);
    }
    // A button as every Dialrules screen makes it.
    static void Dialrules(CQorImageButton& b, int toggle = 0)
    {
        // The toggle flag goes in with the face colours, so it is set before Create.
        b.SetFaceColours(RGB(195, 195, 195), RGB(92, 93, 92), RGB(18, 19, 18), RGB(138, 140, 138), 0, 0, toggle);
        b.SetTextColours(RGB(255, 255, 255), RGB(0, 0, 0), 0);
    }
    // The messages the button posted to the window.
    int Posted(WPARAM* parameter = nullptr)
    {
        int n = 0;
        MSG msg;
        // The filter takes kMessage alone, and PM_REMOVE empties the queue of it, so each call
        // counts what was posted since the last one. With several messages, the parameter of the
        // last is kept.
        while (PeekMessageW(&msg, window_, kMessage, kMessage, PM_REMOVE)) {
            ++n;
            if (parameter) *parameter = msg.wParam;
        }
        return n;
    }
    // The height follows the icon size: a 32-pixel icon gives 32 * 3 / 7 = 13. Call it after
    // StartDevice, so that the metrics belong to the device under test. The caller deletes the
    // font.
    static HFONT Font()
    {
        return QorCreateFont(GetSystemMetrics(SM_CXICON) * 3 / 7, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
    }

    CQorBitmap canvas_;
};

}  // namespace

TEST_F(QorImageButtonTest, GoldenStatesAtBothResolutions)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        StartDevice(screen);
        const int k = std::string(screen) == "vga" ? 2 : 1;
        Canvas(240 * k, 40 * k);
        HFONT font = Font();
        CQorImageButton normal, pressed, disabled, shadowed, twoLabels;
        for (CQorImageButton* b : {&normal, &pressed, &disabled, &shadowed, &twoLabels}) Dialrules(*b);
        shadowed.SetTextColours(RGB(255, 255, 255), RGB(0, 0, 0), 1);
        ASSERT_EQ(S_OK, normal.Create(4 * k, 4 * k, 48 * k, 36 * k, u"+ New", window_, kMessage, 0, 9, nullptr));
        ASSERT_EQ(S_OK, pressed.Create(52 * k, 4 * k, 96 * k, 36 * k, u"Remove", window_, kMessage, 0, 9, nullptr));
        ASSERT_EQ(S_OK, disabled.Create(100 * k, 4 * k, 144 * k, 36 * k, u"Edit", window_, kMessage, 0, 9, nullptr));
        ASSERT_EQ(S_OK, shadowed.Create(148 * k, 4 * k, 188 * k, 36 * k, u"7", window_, kMessage, 0, 9, nullptr));
        ASSERT_EQ(S_OK, twoLabels.Create(192 * k, 4 * k, 236 * k, 36 * k, u"5", window_, kMessage, 0, 9, nullptr));
        const POINT in{60 * k, 20 * k};
        // The press is never released, so the button is still held down when it is drawn.
        ASSERT_EQ(1, pressed.OnLButtonDown(in));
        disabled.m_disabled = 1;
        HFONT small = QorCreateFont(GetSystemMetrics(SM_CXSMICON) / 2, FW_NORMAL, TRUE, u"Tahoma", 0, 0, FALSE);
        HDC dc = canvas_.GetDC();
        for (CQorImageButton* b : {&normal, &pressed, &disabled, &shadowed})
            ASSERT_EQ(S_OK, b->Draw(font, dc, nullptr, nullptr, nullptr));
        // The only button drawn with a second label, which has a smaller font of its own.
        ASSERT_EQ(S_OK, twoLabels.Draw(font, dc, nullptr, u"JKL", small));
        EXPECT_TRUE(
            plat::testing::MatchesGolden(dc, "framework/tests/golden/image_button_" + std::string(screen) + ".png"));

        // The glass face: border, light top row, dark lower half; pressed the other way round.
        const RECT& n = normal.Rect();
        const int mx = (n.left + n.right) / 2;
        // Samples lie next to the left edge or on the outermost rows, away from the label in the
        // middle, so the text cannot change them.
        EXPECT_EQ(As565(RGB(18, 19, 18)), canvas_.GetPixel(n.left, n.top + 5));
        EXPECT_EQ(As565(RGB(18, 19, 18)), canvas_.GetPixel(mx, n.bottom - 1));
        EXPECT_EQ(As565(RGB(195, 195, 195)), canvas_.GetPixel(n.left + 2, n.top + 1));
        EXPECT_EQ(As565(RGB(92, 93, 92)), canvas_.GetPixel(n.left + 2, n.bottom - 2));
        const RECT& p = pressed.Rect();
        EXPECT_EQ(As565(RGB(195, 195, 195)), canvas_.GetPixel(p.left + 2, p.bottom - 2));
        EXPECT_EQ(As565(RGB(18, 19, 18)), canvas_.GetPixel(p.left + 2, p.bottom - 1));
        // Disabled: greyed towards RGB(200, 200, 200), the corners around the face untouched.
        const RECT& d = disabled.Rect();
        const COLORREF grey = canvas_.GetPixel(d.left + 2, d.bottom - 2);
        // The unpressed face is about 92 here. Passing 150 means more than half of the way to 200
        // (58 of 108 steps), and staying below 200 means the face is not simply painted over.
        EXPECT_GT(GetRValue(grey), 150);
        EXPECT_LT(GetRValue(grey), 200);
        DeleteObject(font);
        DeleteObject(small);
        // The next round starts another device, so this one is stopped first, after the fonts made
        // for it are deleted.
        StopServer();
    }
}

// Copies the prepared faces straight from each button, without Draw or a label, so the golden
// picture shows only the face of each style.
TEST_F(QorImageButtonTest, GoldenFacesOfEveryStyle)
{
    StartDevice("qvga");
    Canvas(200, 12 * 22);
    for (int style = 0; style < 12; ++style) {
        SCOPED_TRACE(style);
        CQorImageButton b;
        b.SetFaceColours(RGB(230, 240, 250), RGB(40, 90, 170), RGB(10, 20, 40), RGB(250, 190, 40), 0, 0, 0);
        ASSERT_EQ(S_OK, b.Create(0, 0, 96, 20, u"x", window_, kMessage, 0, style, nullptr));
        // The faces bitmap holds two faces side by side, each as wide as the button: 2 * 96 = 192.
        ASSERT_EQ(192, b.Faces().Width());
        // Rows are 22 apart for faces 20 high, which leaves two rows of backdrop between styles.
        // Style 3 starts at 3 * 22 + 1 = 67.
        BitBlt(canvas_.GetDC(), 4, style * 22 + 1, 192, 20, b.Faces().GetDC(), 0, 0, SRCCOPY);
    }
    EXPECT_TRUE(plat::testing::MatchesGolden(canvas_.GetDC(), "framework/tests/golden/image_button_styles.png"));
}

TEST_F(QorImageButtonTest, PushButtonPostsWhenReleasedInside)
{
    StartDevice("qvga");
    CQorImageButton b;
    Dialrules(b);
    ASSERT_EQ(S_OK, b.Create(10, 10, 60, 40, u"Clear", window_, kMessage, 77, 9, nullptr));
    // One pen event, with the handler's return value, the pressed state after it, and the number
    // of messages posted by this step alone.
    struct Step {
        const char* what;
        char pen;  // d(own), m(ove), u(p)
        POINT at;
        LRESULT result;
        int pressedAfter, posted;
    };
    // The rectangle is 10..60 by 10..40 with right and bottom exclusive: (10, 10) and (59, 39) are
    // the outermost pixels inside, (60, 40) and (9, 20) lie just outside. A move returns 1 when it
    // releases the button and 0 when nothing changes. Once dragged out, a later release inside
    // posts nothing.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"press and release inside",
         {{"down", 'd', {20, 20}, 1, 1, 0}, {"move inside", 'm', {50, 30}, 0, 1, 0}, {"up", 'u', {59, 39}, 1, 0, 1}}},
        {"drag out before release",
         {{"down", 'd', {20, 20}, 1, 1, 0},
          {"move out", 'm', {70, 20}, 1, 0, 0},
          {"up outside", 'u', {70, 20}, 0, 0, 0},
          {"up again", 'u', {20, 20}, 0, 0, 0}}},
        {"release outside without moving", {{"down", 'd', {10, 10}, 1, 1, 0}, {"up", 'u', {60, 40}, 0, 0, 0}}},
        {"press outside, release inside", {{"down", 'd', {9, 20}, 0, 0, 0}, {"up", 'u', {20, 20}, 0, 0, 0}}},
    };
    // One button runs through all the cases, so each sequence has to end with it released and the
    // queue empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.what);
            const LRESULT r = s.pen == 'd'   ? b.OnLButtonDown(s.at)
                              : s.pen == 'm' ? b.OnMouseMove(s.at)
                                             : b.OnLButtonUp(s.at);
            EXPECT_EQ(s.result, r);
            EXPECT_EQ(s.pressedAfter, b.IsPressed());
            WPARAM parameter = 0;
            EXPECT_EQ(s.posted, Posted(&parameter));
            // Posted leaves the parameter untouched when there is no message, so it is compared
            // only after a post.
            if (s.posted) {
                EXPECT_EQ(WPARAM(77), parameter);
            }
        }
    }
    // A disabled button ignores the pen.
    b.m_disabled = 1;
    EXPECT_EQ(0, b.OnLButtonDown(POINT{20, 20}));
    EXPECT_EQ(0, b.IsPressed());
    EXPECT_EQ(0, b.OnLButtonUp(POINT{20, 20}));
    EXPECT_EQ(0, Posted());
}

// A toggle button acts on the press: each one flips the state and posts at once. Release and
// movement return 0 and post nothing.
TEST_F(QorImageButtonTest, ToggleButtonPostsOnThePressAndAlternates)
{
    StartDevice("qvga");
    Canvas(60, 40);
    CQorImageButton b;
    Dialrules(b, 1);
    ASSERT_EQ(S_OK, b.Create(0, 0, 50, 30, u"> Play", window_, kMessage, 0, 9, nullptr));
    HDC dc = canvas_.GetDC();
    // Three presses give the states 1, 0, 1, which is press % 2, so switching on, off and on again
    // are all covered.
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        EXPECT_EQ(1, b.OnLButtonDown(POINT{25, 15}));
        EXPECT_EQ(1, Posted());
        EXPECT_EQ(press % 2, b.IsPressed());
        EXPECT_EQ(0, b.OnLButtonUp(POINT{25, 15}));
        // The pen is far outside here. A push button would drop its pressed state; the toggle has
        // to keep it, as the pixel below confirms.
        EXPECT_EQ(0, b.OnMouseMove(POINT{90, 90}));
        EXPECT_EQ(0, Posted());
        ASSERT_EQ(S_OK, b.Draw(nullptr, dc, nullptr, nullptr, nullptr));
        // The lower half shows the pressed face's light colour while pressed.
        EXPECT_EQ(As565(press % 2 ? RGB(195, 195, 195) : RGB(92, 93, 92)), canvas_.GetPixel(2, 27));
    }
}

TEST_F(QorImageButtonTest, SharedFacesWithOwnLabelAndPlace)
{
    StartDevice("qvga");
    Canvas(120, 40);
    CQorImageButton owner, digit;
    Dialrules(owner);
    Dialrules(digit);
    ASSERT_EQ(S_OK, owner.Create(0, 0, 30, 30, u"1", window_, kMessage, 0, 9, nullptr));
    ASSERT_EQ(S_OK, digit.Create(60, 5, 90, 35, u"2", window_, kMessage + 1, 0, 9, &owner));
    // A button created with another's faces makes none of its own; Draw takes them from the owner,
    // which must therefore still exist.
    EXPECT_TRUE(digit.Faces().IsEmpty());
    ASSERT_EQ(S_OK, digit.Draw(nullptr, canvas_.GetDC(), nullptr, nullptr, nullptr));
    // These are the border and the dark lower half at the digit's own place: (62, 33) is two
    // columns from its left edge and two rows above its exclusive bottom.
    EXPECT_EQ(As565(RGB(18, 19, 18)), canvas_.GetPixel(60, 20));
    EXPECT_EQ(As565(RGB(92, 93, 92)), canvas_.GetPixel(62, 33));
    EXPECT_EQ(As565(kBack), canvas_.GetPixel(2, 20));  // nothing at the owner's place
    // The label is its own: some text pixels in white inside its rectangle.
    int white = 0;
    // The face colours are all darker greys, so white can only come from the label. The threshold
    // is low because the exact count depends on the font.
    for (int y = 5; y < 35; ++y)
        for (int x = 60; x < 90; ++x) white += canvas_.GetPixel(x, y) == As565(RGB(255, 255, 255));
    EXPECT_GT(white, 5);
}

TEST_F(QorImageButtonTest, ArgumentErrors)
{
    StartDevice("qvga");
    CQorImageButton b;
    EXPECT_EQ(E_INVALIDARG, b.SetText(u""));
    EXPECT_EQ(E_INVALIDARG, b.SetText(nullptr));
    EXPECT_EQ(E_INVALIDARG, b.Create(0, 0, 10, 10, u"x", nullptr, kMessage, 0, 9, nullptr));
    EXPECT_EQ(E_INVALIDARG, b.Draw(nullptr, nullptr, nullptr, nullptr, nullptr));
    // Only failure is required here, not a particular code, unlike the checks above.
    EXPECT_TRUE(FAILED(b.Create(10, 10, 10, 20, u"x", window_, kMessage, 0, 9, nullptr)));  // no width
    // Created again at another place: the old faces go, new ones are made.
    ASSERT_EQ(S_OK, b.Create(0, 0, 10, 10, u"x", window_, kMessage, 0, 9, nullptr));
    ASSERT_EQ(S_OK, b.Create(0, 0, 30, 12, u"y", window_, kMessage, 0, 9, nullptr));
    // Two faces of the new width, 2 * 30; faces kept from the first Create would give 20.
    EXPECT_EQ(60, b.Faces().Width());
    EXPECT_EQ(12, b.Faces().Height());
}

// Sends pen input through the window instead of calling the button: the injected event reaches the
// owner's handlers, the button posts to the owner's window, and OnUserMessage counts it. The look
// is read from the screen.
TEST_F(QorImageButtonTest, OwnerScreenGetsTheNumberOfAPressReleasedInside)
{
    StartDevice("qvga");
    CButtonOwner owner;
    ASSERT_EQ(1, owner.Create(u"Owner", nullptr, module_, u"ButtonOwnerClass", 0, 0, 240, 320, 0, WS_VISIBLE));
    Dialrules(owner.button);
    // The window has to exist first, because Create refuses a null handle.
    ASSERT_EQ(S_OK, owner.button.Create(40, 100, 140, 140, u"+ New", owner.GetHwnd(), kMessage, 0, 9, nullptr));
    // The button was set up after the window was made, so a repaint is requested to bring it onto
    // the screen.
    InvalidateRect(owner.GetHwnd(), nullptr, FALSE);
    Pump();
    // The mask keeps 5, 6 and 5 bits: 0x5C5C5C becomes 0x585C58. The light colour 195 is 0xC3,
    // which turns into 0xC0 in all three channels.
    const uint32_t up = 0x5C5C5C & 0xF8FCF8, down = 0xC0C0C0;  // the lower half, as the display shows it
    // Samples two columns from the left edge, in the dark half and away from the label. EXPECT is
    // used because ASSERT cannot stand in a lambda that returns a value.
    auto lower = [] {
        uint32_t rgb = 0;
        EXPECT_TRUE(plat::ReadScreenPixel(42, 137, &rgb));
        return rgb;
    };
    EXPECT_EQ(up, lower());

    // The button covers x from 40 up to 140, so 150 and 20 miss it on either side. The tap moves
    // slightly between down and up but stays inside, and must still count.
    struct Case {
        const char* what;
        std::vector<std::pair<plat::PenAction, POINT>> pen;
        uint32_t heldLook;  // the lower half after the first step
        int messages;
    } cases[] = {
        {"tap inside", {{plat::PenAction::Down, {60, 120}}, {plat::PenAction::Up, {62, 121}}}, down, 1},
        {"drag out and release",
         {{plat::PenAction::Down, {60, 120}}, {plat::PenAction::Move, {150, 120}}, {plat::PenAction::Up, {150, 120}}},
         down,
         0},
        {"press outside, release inside",
         {{plat::PenAction::Down, {20, 120}}, {plat::PenAction::Up, {60, 120}}},
         up,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.received = 0;
        for (size_t i = 0; i < c.pen.size(); ++i) {
            ASSERT_TRUE(plat::InjectPen(c.pen[i].first, c.pen[i].second.x, c.pen[i].second.y));
            // Pumping after each step lets the owner handle the pen, receive what the button
            // posted and repaint before anything is checked.
            Pump();
            // Only the first step is compared with heldLook; the look after the whole sequence is
            // checked below.
            if (i == 0) {
                EXPECT_EQ(c.heldLook, lower());
            }
        }
        EXPECT_EQ(c.messages, owner.received);
        EXPECT_EQ(up, lower());  // back to the normal face
    }
    owner.Destroy();
}
