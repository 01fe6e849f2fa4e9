/*
 * Runs scripted steps against a modal details page. Start prepares the device, sample contacts and
 * a visible window below, and must come before Run. Run opens the page over that window, whose
 * timer keeps ticking the steps while ShowModal has not returned.
 */
#include "details_page_test.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "QorScrollList.h"
#include "pim_device.h"

namespace detailstest {

LRESULT CBelowWnd::OnTimer(HWND, WPARAM, LPARAM)
{
    if (onTimer) onTimer();
    return 1;
}

DetailsPageTest::DetailsPageTest(const QorSkinProgram* skin, const WCHAR* belowTitle, const WCHAR* belowClass)
    : skin_(skin), belowTitle_(belowTitle), belowClass_(belowClass)
{
}

void DetailsPageTest::SetUp() { QorSetSkinProgram(skin_); }

void DetailsPageTest::TearDown()
{
    Release();
    QorSetSkinProgram(nullptr);
    SkinScreenTest::TearDown();
}

void DetailsPageTest::Release()
{
    below_.reset();
    QorDetailsReleaseShared();
    QorScrollListReleaseShared();
    ReleasePages();
}

void DetailsPageTest::Start(const char* screen)
{
    Release();
    ASSERT_NO_FATAL_FAILURE(StartDevice(screen));
    std::string error;
    ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    buffer_.Destroy();
    below_ = std::make_unique<CBelowWnd>();
    ASSERT_EQ(1, below_->SetSkin(&buffer_, &painter_, 0, 1));
    ASSERT_EQ(1, below_->Create(belowTitle_, nullptr, module_, belowClass_, 0, 0, 100, 100, 0, WS_VISIBLE));
    Pump();
}

INT_PTR DetailsPageTest::Run(CQorDetailsWnd& page, std::vector<modalsteps::Step> steps)
{
    // Goes in front of the caller's steps, so that they follow the check for the page's window.
    steps.insert(steps.begin(), modalsteps::StepShown([&] { return page.GetHwnd(); }));
    modalsteps::StepRunner runner(std::move(steps), [&] { page.CloseScreen(99); });
    below_->onTimer = [&] { runner.Tick(); };
    EXPECT_EQ(1, page.SetSkin(&buffer_, &painter_, 1, 1));
    BeforeOpen();
    SetTimer(below_->GetHwnd(), 5, 80, nullptr);
    const INT_PTR result = page.ShowModal(below_->GetHwnd(), module_, 1);
    KillTimer(below_->GetHwnd(), 5);
    // The callback refers to the local runner, so the timer is stopped and the callback emptied
    // before Run returns; below_ outlives this call and can serve another Run.
    below_->onTimer = nullptr;
    EXPECT_TRUE(runner.AllRan());
    return result;
}

}  // namespace detailstest
