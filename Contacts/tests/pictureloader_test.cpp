// The picture loader: pictures made on its worker and announced to the window, the request
// throttle, requests that arrive while the worker is busy, the fade and stopping.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "ContactsAccess.h"
#include "PictureLoader.h"
#include "PoomContacts.h"
#include "QorBitmap.h"
#include "plat/server.h"
#include "device_test.h"
#include "test_contacts.h"
#include "test_pictures.h"
#include "wait.h"

namespace {

using plat::testing::PumpUntil;

class PictureLoaderTest : public plat::testing::DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"PictureLoaderTest";
        ASSERT_NE(0, RegisterClassW(&wc));
        window = CreateWindowExW(0, u"PictureLoaderTest", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(nullptr, window);
        Ready() = 0;
        Timers() = 0;
        store = CPoomContacts::Instance();
        ASSERT_NE(nullptr, store);
        CreateDirectoryW(u"\\My Documents", nullptr);
        CreateDirectoryW(u"\\My Documents\\My Pictures", nullptr);
    }
    void TearDown() override
    {
        loader.reset();
        CPoomContacts::Release();
        DestroyWindow(window);
        UnregisterClassW(u"PictureLoaderTest", nullptr);
        DeviceTest::TearDown();
    }
    static int& Ready()
    {
        static int n = 0;
        return n;
    }
    static int& Timers()
    {
        static int n = 0;
        return n;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == UWM_PICTURE_READY) ++Ready();
        if (msg == WM_TIMER && wParam == IDT_PICTURE_REQUEST) {
            KillTimer(hwnd, IDT_PICTURE_REQUEST);
            ++Timers();
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    // A contact whose picture is a w x h picture of one colour (none for w 0).
    LONG Contact(const std::u16string& first, int w = 0, int h = 0, COLORREF colour = RGB(200, 40, 40))
    {
        LONG oid = maker.Add(first, u"Test", u"");
        if (w > 0) SetPicture(oid, w, h, colour);
        return oid;
    }
    void SetPicture(LONG oid, int w, int h, COLORREF colour)
    {
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = GetRValue(colour);
            rgb[i + 1] = GetGValue(colour);
            rgb[i + 2] = GetBValue(colour);
        }
        std::vector<uint8_t> jpeg = imaging_test::EncodeJpeg(w, h, rgb, 95);
        const std::string name = "p" + std::to_string(oid) + ".jpg";
        {
            std::ofstream out(device_.fs("My Documents/My Pictures/" + name), std::ios::binary);
            out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        }
        std::u16string path = u"\\My Documents\\My Pictures\\" + std::u16string(name.begin(), name.end());
        ASSERT_EQ(S_OK, store->SetPictureFromFile(oid, path.c_str()));
    }
    void Start()
    {
        loader = std::make_unique<CPictureLoader>();
        ASSERT_EQ(1, loader->Start(P, P, window, GetModuleHandleW(nullptr)));
    }
    // Asks as the contact list does: again whenever the throttle's timer fires.
    bool Serve(LONG oid)
    {
        loader->Request(oid);
        int timers = Timers();
        return PumpUntil([&] {
            if (Timers() != timers) {
                timers = Timers();
                loader->Request(oid);
            }
            return loader->HasPicture(oid) == 1;
        });
    }
    // The pixel of the cached picture, drawn on black.
    COLORREF CachedPixel(LONG oid, int x, int y)
    {
        CQorBitmap target;
        EXPECT_EQ(S_OK, target.CreateSized(nullptr, P, P, FALSE, TRUE, FALSE, -1));
        target.FillRect(RECT{0, 0, P, P}, RGB(0, 0, 0));
        loader->DrawCached(&target, oid, 0, 0);
        return target.GetPixel(x, y);
    }

    plat::testing::ContactMaker maker;
    HWND window = nullptr;
    CPoomContacts* store = nullptr;
    std::unique_ptr<CPictureLoader> loader;
    const int P = 40;
};

bool Near(COLORREF a, COLORREF b)
{
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(GetRValue(a), GetRValue(b)) < 24 && d(GetGValue(a), GetGValue(b)) < 24 &&
           d(GetBValue(a), GetBValue(b)) < 24;
}

TEST_F(PictureLoaderTest, PicturesAreCoveredMaskedAndAnnounced)
{
    // A wide picture covers the box: its middle fills it, the rounded corners stay clear.
    LONG wide = Contact(u"Wide", 160, 40, RGB(40, 60, 200));
    Start();
    ASSERT_TRUE(Serve(wide));
    EXPECT_TRUE(PumpUntil([&] { return Ready() == 1; }));
    EXPECT_TRUE(Near(RGB(40, 60, 200), CachedPixel(wide, P / 2, P / 2)));
    EXPECT_EQ(RGB(0, 0, 0), CachedPixel(wide, 0, 0));
    EXPECT_EQ(RGB(0, 0, 0), CachedPixel(wide, P - 1, P - 1));
    EXPECT_EQ(0, loader->HasPicture(wide + 1));
}

TEST_F(PictureLoaderTest, CameraPhotosAreShownInTheList)
{
    // 19 megapixels: more than a picture may be decoded at, far more than the box needs.
    LONG photo = Contact(u"Photo", 5000, 3750, RGB(30, 160, 220));
    Start();
    ASSERT_TRUE(Serve(photo));
    EXPECT_TRUE(PumpUntil([&] { return Ready() == 1; }));
    EXPECT_TRUE(Near(RGB(30, 160, 220), CachedPixel(photo, P / 2, P / 2)));
    EXPECT_EQ(RGB(0, 0, 0), CachedPixel(photo, 0, 0));
}

TEST_F(PictureLoaderTest, EveryRequestIsServedEvenWhileTheWorkerIsBusy)
{
    // The first picture is large enough to keep the worker busy when the second request comes.
    LONG big = Contact(u"Big", 3000, 3000, RGB(200, 40, 40));
    LONG small = Contact(u"Small", 50, 50, RGB(40, 200, 40));
    LONG none = Contact(u"None");
    Start();
    loader->Request(big);
    plat::testing::AdvanceTickClock(PICTURE_REQUEST_INTERVAL + 50);  // the throttle lets the next one through
    loader->Request(small);
    // Asked once and never again: it still comes.
    ASSERT_TRUE(PumpUntil([&] { return loader->HasPicture(small) == 1; }));
    EXPECT_TRUE(Near(RGB(40, 200, 40), CachedPixel(small, P / 2, P / 2)));

    // A contact without a picture announces nothing; the one asked for after it is served.
    ASSERT_TRUE(PumpUntil([&] { return Ready() >= 1; }));
    plat::testing::PumpMessages();
    const int ready = Ready();
    plat::testing::AdvanceTickClock(PICTURE_REQUEST_INTERVAL + 50);
    loader->Request(none);
    ASSERT_TRUE(Serve(big));
    EXPECT_TRUE(PumpUntil([&] { return Ready() >= ready + 1; }));
    plat::testing::PumpMessages();
    EXPECT_EQ(ready + 1, Ready());
    EXPECT_EQ(0, loader->HasPicture(none));
}

TEST_F(PictureLoaderTest, RequestsInsideTheIntervalWaitForTheTimer)
{
    LONG a = Contact(u"A", 40, 40), b = Contact(u"B", 40, 40, RGB(40, 200, 40)), c = Contact(u"C", 40, 40);
    Start();
    loader->Request(a);
    loader->Request(b);
    loader->Request(c);
    // Only the selection at the timer's end is fetched after the first.
    ASSERT_TRUE(Serve(b));
    EXPECT_GE(Timers(), 1);
    EXPECT_EQ(0, loader->HasPicture(c));
}

TEST_F(PictureLoaderTest, AChangedPictureIsReadAgainAfterForget)
{
    LONG oid = Contact(u"Ann", 40, 40, RGB(200, 40, 40));
    Start();
    ASSERT_TRUE(Serve(oid));
    SetPicture(oid, 40, 40, RGB(40, 40, 200));
    loader->Request(oid);  // the same contact again: nothing new
    loader->Forget(oid);
    EXPECT_EQ(0, loader->HasPicture(oid));
    ASSERT_TRUE(Serve(oid));
    EXPECT_TRUE(Near(RGB(40, 40, 200), CachedPixel(oid, P / 2, P / 2)));
}

TEST_F(PictureLoaderTest, TheFadeEndsOnTheCachedPictureOrAtTheFirstInput)
{
    LONG oid = Contact(u"Ann", 40, 40, RGB(200, 40, 40));
    Start();
    CQorBitmap screen;
    ASSERT_EQ(S_OK, screen.CreateSized(nullptr, 100, 100, FALSE, TRUE, FALSE, 24));
    screen.FillRect(RECT{0, 0, 100, 100}, RGB(255, 255, 255));
    EXPECT_EQ(E_INVALIDARG, loader->FadeIn(oid, screen.m_hDC, 10, 10, 100));
    ASSERT_TRUE(Serve(oid));
    // A fade that has run its time ends on the picture itself.
    EXPECT_EQ(S_OK, loader->FadeIn(oid, screen.m_hDC, 10, 10, 0));
    EXPECT_TRUE(Near(RGB(200, 40, 40), screen.GetPixel(10 + P / 2, 10 + P / 2)));
    EXPECT_EQ(RGB(255, 255, 255), screen.GetPixel(5, 5));

    // A key waiting ends a fade that would otherwise take ten minutes.
    PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(S_OK, loader->FadeIn(oid, screen.m_hDC, 50, 50, 600000));

    // So does a quit posted to the window, which still reaches the program's loop afterwards.
    PostMessageW(window, WM_QUIT, 7, 0);
    EXPECT_EQ(S_OK, loader->FadeIn(oid, screen.m_hDC, 50, 50, 600000));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_QUIT), msg.message);
    EXPECT_EQ(WPARAM(7), msg.wParam);
}

TEST_F(PictureLoaderTest, StoppingWaitsForTheWorkerAndEmptiesTheCache)
{
    LONG small = Contact(u"Small", 40, 40);
    LONG big = Contact(u"Big", 3000, 3000);
    Start();
    ASSERT_TRUE(Serve(small));
    plat::testing::AdvanceTickClock(PICTURE_REQUEST_INTERVAL + 50);
    loader->Request(big);
    loader->Stop();  // while it decodes, most likely: it finishes and ends
    EXPECT_EQ(0, loader->IsRunning());
    EXPECT_EQ(0, loader->HasPicture(small));
    // It starts again and serves requests.
    ASSERT_EQ(1, loader->Start(P, P, window, GetModuleHandleW(nullptr)));
    ASSERT_TRUE(Serve(small));
}

}  // namespace
