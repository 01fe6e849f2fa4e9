// Dialcore's hidden main window: the receiver of the suite's state notifications, owner of the
// back buffer and skin painter its screens share, and of the in-call window.
#pragma once

#include <windows.h>

#include "CheekGuardWnd.h"
#include "QorBitmap.h"
#include "QorSkinPainter.h"
#include "QorWindow.h"

// The notifications passed on to the in-call window.
#define DIALCORE_FIRST_FORWARDED 1524
#define DIALCORE_LAST_FORWARDED 1622

class CDialcoreWnd : public CQorWindow {
public:
    CDialcoreWnd();
    ~CDialcoreWnd() override;

    CCheekGuardWnd& InCallWindow() { return m_inCall; }

    LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnEraseBkgnd(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnUserMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMessage3FF(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

private:
    CCheekGuardWnd m_inCall;
    CQorSkinPainter m_painter;
    CQorBitmap m_backBuffer;
};

// The program: one copy per device. Answers the exit code.
int DialcoreRun(HINSTANCE instance);
