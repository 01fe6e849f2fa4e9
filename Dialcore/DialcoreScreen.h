// Pieces shared by Dialcore's full-screen screens: their status bar (operator in the middle,
// signal on the left, battery on the right, each level one of the ten frames of its strip), text
// copies, the loading of their pictures and fonts, their sizes, and the knob slider's drawing
// and slide.
#pragma once

#include <windows.h>
#include <strsafe.h>

#include <initializer_list>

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
// The default caller picture scaled to width x height, unless loaded already.
HRESULT LoadDefaultPicture(CQorBitmap* picture, int width, int height, HWND window, HINSTANCE module);
// Tahoma bold with ClearType, `height` pixels.
HFONT MakeFont(int height);
// Deletes each font there is and clears its handle.
void DeleteFonts(std::initializer_list<HFONT*> fonts);

// The knob slider: its track frame (images 159 / 160, loaded on first use) sized to `track` and
// drawn there; its knob frame (157 / 158, loaded on first use) sized to `knob` and drawn there,
// with the square icon `cell` of `icons` centred in it.
void DrawSliderTrack(CQorBitmap* buffer, CQorFrameImage* frame, const RECT& track, HWND window, HINSTANCE module);
void DrawSliderKnob(CQorBitmap* buffer, CQorFrameImage* frame, const RECT& knob, CQorBitmap* icons, int cell,
                    HWND window, HINSTANCE module);

// Draws the bar into `buffer` when `dirty` meets it (with the grey line below it).
void DrawStatusBar(CQorBitmap* buffer, const RECT& bar, const RECT& dirty, const WCHAR* operatorName, HFONT font,
                   CQorBitmap* statusIcons, CQorBitmap* signalStrip, CQorBitmap* batteryStrip, int signalLevel,
                   int batteryLevel);

// The current levels and operator name; a failed reading leaves the value as it was.
void ReadBatteryLevel(int* level);
void ReadSignalLevel(int* level);
// An empty name when none can be read. `chars` with the terminator.
void ReadOperatorName(WCHAR* name, UINT chars);
// A text value of the phone's state (HKLM "System\State\Phone"): false when it cannot be read.
// A text longer than `chars` - 1 is cut to fit.
bool ReadPhoneText(const WCHAR* value, WCHAR* text, UINT chars);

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
