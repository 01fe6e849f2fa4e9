// Pieces shared by Dialcore's full-screen screens: their status bar (operator in the middle,
// signal on the left, battery on the right, each level one of the ten frames of its strip), text
// copies, the loading of their pictures and fonts, their sizes and the knob slide.
#pragma once

#include <windows.h>
#include <aygshell.h>
#include <strsafe.h>

#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorSlide.h"

// Sizes the screens lay themselves out by.
inline int SmallIcon() { return GetSystemMetrics(SM_CXSMICON); }
inline int Icon() { return GetSystemMetrics(SM_CXICON); }
inline int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
inline int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }
inline int RectWidth(const RECT& r) { return r.right - r.left; }
inline int RectHeight(const RECT& r) { return r.bottom - r.top; }

// Full screen without the task bar and the input panel's button.
constexpr DWORD kFullScreen = SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON;
// Makes `window` full screen and sizes it to the whole display.
void CoverScreen(HWND window);

// The platform's bounded copy (StringCchCopyW) into a whole array: at most N - 1 characters of
// `src` (null: empty), terminated.
template <UINT N>
void CopyText(WCHAR (&dst)[N], const WCHAR* src)
{
    StringCchCopyW(dst, N, src);
}

// Load the low- or high-resolution picture unless one is loaded already.
HRESULT LoadFrame(CQorFrameImage* frame, HWND window, HINSTANCE module, UINT low, UINT high);
HRESULT LoadStrip(CQorBitmap* bitmap, HWND window, HINSTANCE module, UINT low, UINT high);
// The status bar's pictures, each unless loaded already: the signal strip is the level strip
// mirrored.
void LoadStatusBarImages(CQorBitmap* statusIcons, CQorBitmap* signalStrip, CQorBitmap* batteryStrip, HWND window,
                         HINSTANCE module);
// Tahoma bold with ClearType, `height` pixels.
HFONT MakeFont(int height);

// Draws the bar into `buffer` when `dirty` meets it (with the grey line below it).
void DrawStatusBar(CQorBitmap* buffer, const RECT& bar, const RECT& dirty, const WCHAR* operatorName, HFONT font,
                   CQorBitmap* statusIcons, CQorBitmap* signalStrip, CQorBitmap* batteryStrip, int signalLevel,
                   int batteryLevel);

// The current levels and operator name; a failed reading leaves the value as it was.
void ReadBatteryLevel(int* level);
void ReadSignalLevel(int* level);
// An empty name when none can be read. `chars` with the terminator.
void ReadOperatorName(WCHAR* name, UINT chars);

// Slides a knob `distance` pixels from `*offset` in `direction` (+1 right, -1 left) over
// `duration` milliseconds, calling `redraw` after every move; returns once the whole distance
// is covered. Nothing moves for a distance of zero or less.
template <typename Redraw>
void SlideKnob(int* offset, int distance, int direction, float duration, Redraw redraw)
{
    if (distance <= 0) return;
    const DWORD start = GetTickCount();
    const int from = *offset;
    int done = 0;
    while (done < distance) {
        int p = QorAnimationProgress(&start, distance, duration);
        if (p > distance) p = distance;
        if (p != done) {
            done = p;
            *offset = from + direction * done;
            redraw();
        }
        if (done < distance) Sleep(10);
    }
}
