// Tests of a program's details pages in one process: a device of a chosen screen with the sample
// contacts and its server, the program's skin, a screen below the pages that runs the test's
// steps on its timer, and a page run modally over it as the program opens it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "QorBitmap.h"
#include "QorColorScheme.h"
#include "QorDetailsWnd.h"
#include "QorSkinPainter.h"
#include "QorSkinWnd.h"
#include "modal_steps.h"
#include "skin_screen_test.h"

namespace detailstest {

// The screen a page opens over: it runs the test's steps on its timer.
class CBelowWnd : public CQorSkinWnd {
public:
    std::function<void()> onTimer;
    LRESULT OnTimer(HWND, WPARAM, LPARAM) override;
};

class DetailsPageTest : public skinscreen::SkinScreenTest {
protected:
    // The program's skin, and the title and class of the screen below its pages.
    DetailsPageTest(const QorSkinProgram* skin, const WCHAR* belowTitle, const WCHAR* belowClass);

    void SetUp() override;
    void TearDown() override;

    // What the program's pages keep between screens besides the framework's shared parts (a
    // store session, say), released before the device stops and before each new start.
    virtual void ReleasePages() {}
    // What the program does just before it opens a page (loading the pages' shared pictures, say).
    virtual void BeforeOpen() {}

    // A fresh device of that screen ("qvga", "vga") with the sample contacts, and the screen below.
    void Start(const char* screen);
    // Opens `page` over the screen below and, once it has slid in and painted, runs `steps` one
    // per timer tick; the last one closes it. The page's result.
    INT_PTR Run(CQorDetailsWnd& page, std::vector<modalsteps::Step> steps);

    std::unique_ptr<CBelowWnd> below_;
    CQorSkinPainter painter_;  // never given a window, as the programs' pages use it
    CQorBitmap buffer_;

private:
    void Release();

    const QorSkinProgram* skin_;
    const WCHAR* belowTitle_;
    const WCHAR* belowClass_;
};

}  // namespace detailstest
