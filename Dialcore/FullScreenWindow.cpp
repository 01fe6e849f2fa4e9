/*
 * Creates the full-screen windows, keeps them over the whole display and repaints parts of them;
 * the screen size is asked for anew at each use, so a rotated display is followed.
 */
#include "FullScreenWindow.h"

#include "DialcoreScreen.h"
#include "QorWindow.h"

bool CreateFullScreenWindow(CQorWindow* window, const WCHAR* title, const WCHAR* windowClass, HINSTANCE module)
{
    // A second call makes no second window and leaves title and class as they are.
    if (window->GetHwnd()) return true;
    const int W = ScreenWidth(), H = ScreenHeight();
    // Made hidden: a window made visible and hidden at once would still show for a moment.
    return window->Create(title, nullptr, module, windowClass, 0, 0, W, H, WS_EX_TOPMOST, 0) != 0;
}

void CoverScreen(HWND window, BOOL repaint)
{
    SHFullScreen(window, kFullScreen);
    MoveWindow(window, 0, 0, ScreenWidth(), ScreenHeight(), repaint);
}

bool ClientCoversScreen(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are its width and height.
    return client.right == ScreenWidth() && client.bottom == ScreenHeight();
}

void RepaintRect(HWND window, const RECT& rect)
{
    if (window) InvalidateRect(window, &rect, FALSE);
}

void RepaintRectNow(HWND window, const RECT& rect)
{
    if (!window) return;
    InvalidateRect(window, &rect, FALSE);
    UpdateWindow(window);
}

bool HandleTestKey(HWND window, WPARAM key)
{
    switch (key) {
    case 'Q':
    case 'q': PostQuitMessage(0); return true;
    case 'R':
    case 'r': InvalidateRect(window, nullptr, FALSE); return true;
    default: return false;
    }
}
