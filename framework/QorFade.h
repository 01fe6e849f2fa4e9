// Cross-fade transitions: from one image (or what the screen shows) to a new image, driven by the
// animation clock over 32 steps.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

#define QOR_FADE_STEPS 32

// Called before each frame is composed with the current step (0 to QOR_FADE_STEPS) and the step
// count; it may redraw parts of the new image as the fade goes on.
typedef void (*QorFadeStepProc)(CQorBitmap* image, const RECT& rect, void* context, int step, int steps);

// Cross-fades on the DC inside `destination` from `oldRect` of `oldImage` to `newRect` of
// `newImage`, per channel (n * new + (32 - n) * old) / 32. The step is measured from the animation
// clock as the fade goes, and the position advances twice per frame, so the fade ends after about
// half of `duration` ms. The last frame is an exact copy of the new image. Blocks without
// dispatching messages. 0; E_INVALIDARG for a null DC, images without DC or DIB bits, images of
// different depths or of a depth other than 16, 24 and 32, a duration not above 0 (or endless),
// an inverted rectangle, or an image rectangle outside its image; the frame buffer's creation
// failure. Only the part of the destination that both image rectangles cover is faded.
HRESULT QorFadeTransition(HDC dc, const RECT& destination, CQorBitmap* oldImage, const RECT& oldRect,
                          CQorBitmap* newImage, const RECT& newRect, double duration, QorFadeStepProc callback,
                          void* context);
// QorFadeTransition over the whole screen, from a snapshot of what the DC shows to the new image
// (as large as the screen).
HRESULT QorFadeFromScreen(HDC dc, CQorBitmap* newImage, double duration, QorFadeStepProc callback, void* context);
