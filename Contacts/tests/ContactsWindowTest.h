// Shared set-up of the tests that run the main window inside the test process: a temporary
// device of a chosen screen and orientation with its own device server, the window made as the
// program makes it, and messages sent, posted and pumped.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ContactsSkin.h"
#include "ContactsWnd.h"
#include "HardwareKeys.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "wait.h"
#include "device_test.h"

namespace contactstest {

class ContactsWindowTest : public plat::testing::DeviceTest {
protected:
    ContactsWindowTest() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}
    void TearDown() override
    {
        Stop();
        DeviceTest::TearDown();
    }

    // A device of that screen ("qvga", "vga") and orientation, and the window on the first view.
    void Start(const char* screen = "qvga", const char* orientation = "portrait", int view = VIEW_FAVORITES)
    {
        Stop();
        ASSERT_NO_FATAL_FAILURE(StartDevice({.screen = screen, .orientation = orientation}));
        QorSetSkinProgram(&ContactsSkin);
        window_ = std::make_unique<CContactsWnd>(view);
        ASSERT_EQ(1, window_->Create(CONTACTS_TITLE, nullptr, GetModuleHandleW(nullptr), CONTACTS_CLASS, 0, 0,
                                     GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, WS_VISIBLE));
        hwnd_ = window_->GetHwnd();
        Pump();
    }
    void Stop()
    {
        if (!ServerStarted()) return;
        window_.reset();
        CHardwareKeys::Destroy();
        CPoomContacts::Release();
        QorScrollListReleaseShared();
        QorColorScheme = 0;
        QorSetSkinProgram(nullptr);
        StopDevice();
    }

    // Dispatches this thread's messages until the window is input-idle, after a round trip to the
    // server: what the server sent before (input, repaint requests, activation) has arrived.
    void Pump()
    {
        plat::ListWindows();
        if (!hwnd_ || !plat::testing::WaitIdle(hwnd_)) plat::testing::PumpMessages();
    }
    // The UWM_SHOWVIEW messages waiting for the window, taken out unhandled.
    std::vector<WPARAM> TakeShowViews()
    {
        std::vector<WPARAM> views;
        MSG msg;
        while (PeekMessageW(&msg, hwnd_, UWM_SHOWVIEW, UWM_SHOWVIEW, PM_REMOVE)) views.push_back(msg.wParam);
        return views;
    }
    void Pen(UINT msg, int x, int y)
    {
        SendMessageW(hwnd_, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Tap(POINT p)
    {
        Pen(WM_LBUTTONDOWN, p.x, p.y);
        Pen(WM_LBUTTONUP, p.x, p.y);
    }
    void Key(UINT vk)
    {
        SendMessageW(hwnd_, WM_KEYDOWN, vk, 1);
        SendMessageW(hwnd_, WM_KEYUP, vk, LPARAM(0xC0000001));
    }
    // The middle of tab i.
    POINT TabCentre(int i)
    {
        const RECT& r = window_->TabBar().TabRect(i);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Makes the view current as the window's own message does, and lets everything settle.
    void ShowView(int view)
    {
        PostMessageW(hwnd_, UWM_SHOWVIEW, WPARAM(view), 0);
        Pump();
    }

    std::unique_ptr<CContactsWnd> window_;
    HWND hwnd_ = nullptr;
};

// The window opened on History, on a device whose clock reads 12:34:05 UTC.
class HistoryWindowTest : public ContactsWindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(plat::testing::SetUtcClock(12, 34, 5)); }
    void Open(const char* screen = "qvga")
    {
        Start(screen, "portrait", VIEW_HISTORY);
        view_ = CHistoryView::Instance();
        ASSERT_NE(view_, nullptr);
    }

    CHistoryView* view_ = nullptr;
};

}  // namespace contactstest
