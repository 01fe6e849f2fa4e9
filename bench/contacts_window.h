// The main window of Contacts in the benchmark's process: a temporary device at QVGA or VGA with
// the device server, whatever the benchmark stores on it before the window starts, and the
// window made as the program makes it, on the tab asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

#include "ContactsSkin.h"
#include "ContactsWnd.h"
#include "HardwareKeys.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "screen_fixture.h"
#include "temp_device.h"
#include "wait.h"

namespace bench {

class ContactsWindow {
public:
    ContactsWindow() = default;
    ContactsWindow(const ContactsWindow&) = delete;
    ContactsWindow& operator=(const ContactsWindow&) = delete;
    ~ContactsWindow()
    {
        Close();
        QorSetSkinProgram(nullptr);
        if (running_) plat::StopInProcessServer();
    }

    // The device (VGA when `vga` is set) and its server, before anything is stored on it.
    bool StartServer(int64_t vga, std::string* error)
    {
        running_ = bench_screen::StartServer(device, vga, error);
        return running_;
    }

    // The window on `view`, painted, with what its start posted handled.
    bool Open(int view, std::string* error)
    {
        if (!Show(view, error)) return false;
        plat::testing::PumpMessages();
        return true;
    }

    // The window on `view` made and painted, as the program's start shows it; nothing it posted
    // is handled yet.
    bool Show(int view, std::string* error)
    {
        QorSetSkinProgram(&ContactsSkin);
        window = std::make_unique<CContactsWnd>(view);
        if (!window->Create(CONTACTS_TITLE, nullptr, GetModuleHandleW(nullptr), CONTACTS_CLASS, 0, 0,
                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, WS_VISIBLE)) {
            *error = "the window could not be made";
            return false;
        }
        UpdateWindow(hwnd());
        return true;
    }

    // The window gone and the store's session ended, as at the program's end; Open makes both
    // again.
    void Close()
    {
        window.reset();
        CHardwareKeys::Destroy();
        CPoomContacts::Release();
        QorScrollListReleaseShared();
    }

    HWND hwnd() const { return window->GetHwnd(); }

    // The whole window invalidated and painted.
    void Paint()
    {
        InvalidateRect(hwnd(), nullptr, FALSE);
        UpdateWindow(hwnd());
    }

    // A pen message at `p`, handled at once.
    void Pen(UINT msg, POINT p)
    {
        SendMessageW(hwnd(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }

    // A tap at `p`, then what it caused and its paint.
    void Tap(POINT p)
    {
        Pen(WM_LBUTTONDOWN, p);
        Pen(WM_LBUTTONUP, p);
        plat::testing::PumpMessages();
        UpdateWindow(hwnd());
    }

    plat::testing::TempDevice device;
    std::unique_ptr<CContactsWnd> window;

private:
    bool running_ = false;
};

}  // namespace bench
