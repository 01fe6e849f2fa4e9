// Slide transitions between the picture a DC shows and a new image, and the clock of the
// framework's timed animations.
#pragma once

#include <windows.h>

#include "QorBitmap.h"

// The picture the DC shows slides to the right while `image` enters from the left (or, for
// the left slide, the other way round). The speed is measured from the animation clock as the
// slide goes, so slow devices drop frames; it ends after about half of `duration` (in ms).
// Blocks without dispatching messages. 0; E_INVALIDARG for a null DC, an image without DC or
// a duration not above 0. `frames`, when given, receives the number of frames drawn.
HRESULT QorSlideTransitionRight(HDC dc, CQorBitmap* image, double duration, int* frames = nullptr);
HRESULT QorSlideTransitionLeft(HDC dc, CQorBitmap* image, double duration, int* frames = nullptr);

// How far an animation of `duration` ms that started at *start has come, from 0 to `total`:
// total when the duration is 0 or less.
int QorAnimationProgress(const DWORD* start, int total, double duration);

// The clock the slides and QorAnimationProgress read: the tick count unless another is set
// (tests give a clock of their own to make an animation's timing exact); nullptr puts the tick
// count back.
using QorAnimationClock = DWORD (*)();
void QorSetAnimationClock(QorAnimationClock clock);
// The animation clock's time now, in ms: what an animation's start and its pauses are measured in.
DWORD QorAnimationNow();
