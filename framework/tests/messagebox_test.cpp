// The full-screen message box, run modally over a skinned screen: its pictures at both
// resolutions, its answers to soft keys, keys and taps, and the screen below afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../Dialrules/DialrulesSkin.h"
#include "QorColorScheme.h"
#include "QorMessageBox.h"
#include "QorSkinPainter.h"
#include "SkinDemo.h"
#include "modal_steps.h"
#include "skin_screen_test.h"

namespace {

const WCHAR* const kOffer =
    u"Dorvane is not currently set to handle ringtone playback.  Would you like to set Dorvane to handle "
    u"ringtones right now?";

// A message box that counts its paints.
class CTestMessageBox : public CQorMessageBox {
public:
    int paints = 0;
    LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client) override
    {
        ++paints;
        return CQorMessageBox::OnDraw(hwnd, dc, client);
    }
};

// What the user does once the box shows: a key (vk) or a tap.
struct Input {
    UINT vk;
    int x, y;
};

class QorMessageBoxTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override { QorSetSkinProgram(&DialrulesSkin); }
    void TearDown() override
    {
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
    void Start(const char* screen)
    {
        StartDevice(screen);
        painter_.Reset();
        buffer_.Destroy();
        ASSERT_EQ(S_OK, painter_.SetWindow(GetDesktopWindow(), module_));
        ASSERT_EQ(S_OK, painter_.Build());
        below_ = std::make_unique<CSkinDemoWnd>(u"Skin Demo");
        ASSERT_EQ(1, below_->SetSkin(&buffer_, &painter_, 1, 1));
        ASSERT_EQ(1, below_->Create(u"Skin Demo", nullptr, module_, u"SkinDemoClass", 0, 0, 100, 100, 0, WS_VISIBLE));
        Pump();
        ASSERT_GT(below_->paints, 0);
        int w = 0, h = 0;
        before_ = Screen(&w, &h);
    }
    void Finish()
    {
        if (below_) below_->Destroy();
        below_.reset();
        Pump();
    }

    // Shows the box over the screen below; once it is shown, painted and in front, `shown` runs
    // (for pictures) and the inputs follow one per tick of the screen below's timer, each
    // handled before the next. The last input must close the box. Answers Show's result.
    INT_PTR Run(CTestMessageBox& box, const WCHAR* text, const WCHAR* title, int yesNo, std::vector<Input> inputs,
                std::function<void()> shown = nullptr)
    {
        EXPECT_EQ(1, box.SetSkin(&buffer_, &painter_, 1, 1));
        box.paints = 0;
        std::vector<modalsteps::Step> steps{modalsteps::StepShown([&] { return box.GetHwnd(); }), [&] {
                                                EXPECT_GT(box.paints, 0);
                                                // Messages from WM_USER up are swallowed.
                                                EXPECT_EQ(1, SendMessageW(box.GetHwnd(), WM_USER + 7, 0, 0));
                                                if (shown) shown();
                                            }};
        for (const Input& in : inputs)
            steps.push_back([in] {
                if (in.vk)
                    plat::InjectKeyPress(in.vk);
                else
                    plat::InjectTap(in.x, in.y);
            });
        // A box that does not close on the last input is closed so that the test can go on.
        modalsteps::StepRunner runner(std::move(steps), [&] { PostMessageW(box.GetHwnd(), WM_KEYUP, VK_F1, 0); });
        below_->onTimer = [&] { runner.Tick(); };
        SetTimer(below_->GetHwnd(), 5, 40, nullptr);
        const INT_PTR result = box.Show(text, title, below_->GetHwnd(), module_, yesNo);
        KillTimer(below_->GetHwnd(), 5);
        below_->onTimer = nullptr;
        EXPECT_TRUE(runner.AllRan());
        EXPECT_EQ(nullptr, box.GetHwnd());
        return result;
    }
    // The screen below is in front again and shows what it showed before the box.
    void ExpectScreenBelowBack()
    {
        Pump();
        EXPECT_EQ(below_->GetHwnd(), GetForegroundWindow());
        int w = 0, h = 0;
        EXPECT_TRUE(before_ == Screen(&w, &h));
    }

    CQorSkinPainter painter_;
    CQorBitmap buffer_;
    std::unique_ptr<CSkinDemoWnd> below_;
    std::vector<uint8_t> before_;
};

}  // namespace

TEST_F(QorMessageBoxTest, GoldenOkAndYesNoAtBothResolutions)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        Start(screen);
        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        CTestMessageBox box;
        EXPECT_EQ(
            1, Run(box, u"Phone options saved.\r\nThey apply from the next call.", u"About", 0, {{VK_F1, 0, 0}}, [&] {
                EXPECT_TRUE(
                    ScreenMatchesGolden("framework/tests/golden/message_box_ok_" + std::string(screen) + ".png"));
            }));
        ExpectScreenBelowBack();

        // The offer wraps at word boundaries inside the text rectangle, centred on each line.
        EXPECT_EQ(IDYES, Run(box, kOffer, u"Handle Ringtones", 1, {{VK_F1, 0, 0}}, [&] {
                      EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/message_box_yes_no_" +
                                                      std::string(screen) + ".png"));
                      const RECT t = box.TextRect();
                      EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), t.left);
                      EXPECT_EQ(W - GetSystemMetrics(SM_CXSMICON), t.right);
                      EXPECT_EQ(GetSystemMetrics(SM_CXICON), t.top);
                      EXPECT_EQ(H - GetSystemMetrics(SM_CXICON), t.bottom);
                      int w = 0, h = 0;
                      const std::vector<uint8_t> rgb = Screen(&w, &h);
                      int top = h, bottom = -1, leftmost = w, rightmost = -1;
                      for (int y = t.top; y < t.bottom; ++y)
                          for (int x = 0; x < w; ++x) {
                              const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                              if (p[0] >= 0xF8 && p[1] >= 0xFC && p[2] >= 0xF8) {
                                  top = std::min(top, y);
                                  bottom = std::max(bottom, y);
                                  leftmost = std::min(leftmost, x);
                                  rightmost = std::max(rightmost, x);
                              }
                          }
                      const int line = GetSystemMetrics(SM_CXICON) / 2;
                      EXPECT_GT(bottom - top, 2 * line);  // three lines or more
                      EXPECT_GE(leftmost, t.left);
                      EXPECT_LT(rightmost, t.right);
                      // Centred: as much room on the left as on the right, within a few pixels.
                      EXPECT_NEAR(leftmost - t.left, t.right - 1 - rightmost, 6);
                  }));
        ExpectScreenBelowBack();
        Finish();
    }
}

TEST_F(QorMessageBoxTest, AnswersToKeysAndTaps)
{
    Start("qvga");
    const Input left{0, 30, 310}, right{0, 200, 310}, content{0, 120, 150};
    struct Case {
        const char* what;
        int yesNo;
        std::vector<Input> inputs;
        INT_PTR answer;
    } cases[] = {
        {"yes-no: left soft key", 1, {{VK_F1, 0, 0}}, IDYES},
        {"yes-no: right soft key", 1, {{VK_F2, 0, 0}}, IDNO},
        {"yes-no: escape", 1, {{VK_ESCAPE, 0, 0}}, IDNO},
        {"yes-no: tap on the left half of the bar", 1, {left}, IDYES},
        {"yes-no: tap on the right half of the bar", 1, {right}, IDNO},
        {"yes-no: other keys and taps do nothing", 1, {{VK_F3, 0, 0}, {VK_RETURN, 0, 0}, content, right}, IDNO},
        {"ok: left soft key", 0, {{VK_F1, 0, 0}}, 1},
        {"ok: right soft key", 0, {{VK_F2, 0, 0}}, 1},
        {"ok: escape", 0, {{VK_ESCAPE, 0, 0}}, 1},
        {"ok: tap on the right half does nothing", 0, {right, content, left}, 1},
    };
    CTestMessageBox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, Run(box, u"Delete the call history?", u"Call History", c.yesNo, c.inputs));
        ExpectScreenBelowBack();
    }
    Finish();
}

TEST_F(QorMessageBoxTest, ShownAgainWithoutTitleShowsNone)
{
    Start("qvga");
    CTestMessageBox first, again;
    std::vector<uint8_t> fresh, reused;
    auto shot = [&](std::vector<uint8_t>* into) {
        return [this, into] {
            int w = 0, h = 0;
            *into = Screen(&w, &h);
        };
    };
    EXPECT_EQ(1, Run(first, u"Copied to the clipboard.", nullptr, 0, {{VK_F1, 0, 0}}, shot(&fresh)));
    EXPECT_EQ(IDNO, Run(again, u"Delete this contact?", u"Contacts", 1, {{VK_F2, 0, 0}}));
    EXPECT_EQ(1, Run(again, u"Copied to the clipboard.", nullptr, 0, {{VK_F1, 0, 0}}, shot(&reused)));
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == reused);
    Finish();
}

TEST_F(QorMessageBoxTest, NothingShowsWithoutTextOrSkin)
{
    Start("qvga");
    CTestMessageBox box;
    EXPECT_EQ(0, box.Show(u"No skin lent", u"Title", below_->GetHwnd(), module_, 0));
    ASSERT_EQ(1, box.SetSkin(&buffer_, &painter_, 1, 1));
    EXPECT_EQ(0, box.Show(nullptr, u"Title", below_->GetHwnd(), module_, 1));
    EXPECT_EQ(0, box.Show(u"No module", u"Title", below_->GetHwnd(), nullptr, 1));
    EXPECT_EQ(0, box.paints);
    EXPECT_EQ(nullptr, box.GetHwnd());
    Finish();
}
