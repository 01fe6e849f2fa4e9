// How Dialcore's full-screen screens, the in-call window and the post-call screen, stand on the
// display: top-most windows of the whole screen's size, made hidden, that cover the task bar
// and the input panel's button whenever they come to the front, and lay themselves out only
// while their client area is the whole screen.
#pragma once

#include <windows.h>
#include <aygshell.h>

class CQorWindow;

// Full screen without the task bar and the input panel's button.
constexpr DWORD kFullScreen = SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON;

// Makes `window` a top-most window over the whole screen, titled `title`, of class
// `windowClass`, hidden until a call needs it. True when it was made or exists already.
bool CreateFullScreenWindow(CQorWindow* window, const WCHAR* title, const WCHAR* windowClass, HINSTANCE module);
// Makes `window` full screen and sizes it to the whole display.
void CoverScreen(HWND window, BOOL repaint = TRUE);
// True when the client area of `window` is exactly the screen.
bool ClientCoversScreen(HWND window);
// Invalidates `rect` of `window` (when there is a window).
void RepaintRect(HWND window, const RECT& rect);
// Invalidates `rect` and paints it at once (slides and drags).
void RepaintRectNow(HWND window, const RECT& rect);
// The test keys both screens know: 'Q' ends the program, 'R' repaints `window`. True when
// `key` is one of them.
bool HandleTestKey(HWND window, WPARAM key);
