// Window tests: a temporary device with its own in-process device server, and a window
// procedure that records what it receives.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "plat/server.h"
#include "device_test.h"
#include "wait.h"

namespace usertest {

struct Received {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Received>& Log()
{
    static std::vector<Received> log;
    return log;
}

// Answers of the recording procedure, per message (otherwise DefWindowProcW).
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& Hook()
{
    static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> hook;
    return hook;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Log().push_back({hwnd, msg, wParam, lParam});
    LRESULT r = 0;
    if (Hook() && Hook()(hwnd, msg, wParam, lParam, &r)) return r;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline std::vector<UINT> MessagesOf(HWND hwnd)
{
    std::vector<UINT> v;
    for (auto& r : Log())
        if (r.hwnd == hwnd) v.push_back(r.msg);
    return v;
}

inline int Count(HWND hwnd, UINT msg)
{
    int n = 0;
    for (auto& r : Log())
        if (r.hwnd == hwnd && r.msg == msg) ++n;
    return n;
}

using plat::testing::PumpUntil;

// Dispatches everything that is queued now (and paints).
inline void Pump() { plat::testing::PumpMessages(); }

// Dispatches everything, after a round trip to the server: what the server sent before it
// (repaint requests, input) has arrived by then.
inline void Settle()
{
    plat::ListWindows();
    Pump();
}

class WindowTest : public plat::testing::DeviceTest {
protected:
    void SetUp() override
    {
        Log().clear();
        Hook() = nullptr;
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = u"TestWindow";
        atom_ = RegisterClassW(&wc);
        ASSERT_NE(atom_, 0);
    }
    void TearDown() override
    {
        Hook() = nullptr;
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        UnregisterClassW(u"TestWindow", nullptr);
        Hook() = nullptr;
        DeviceTest::TearDown();
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
    HWND Make(const char16_t* title, DWORD style = WS_VISIBLE, RECT r = {0, 0, 240, 320}, DWORD ex = 0,
              HWND owner = nullptr)
    {
        HWND h = CreateWindowExW(ex, u"TestWindow", title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 owner, nullptr, nullptr, nullptr);
        if (h) made_.push_back(h);
        return h;
    }

    ATOM atom_ = 0;
    std::vector<HWND> made_;
};

}  // namespace usertest
