// What the in-call screen shows, computed apart from the window: the caller's number in its
// North American form, the caller's place and local time, the duration, the status levels,
// the layout of the screen and the cheek guard's geometry.
#pragma once

#include <windows.h>

#include "CallerPlace.h"

// Sizes of the caller texts, in characters with the terminator.
#define CALLER_NAME_CHARS 256
#define CALLER_NUMBER_CHARS 64
#define CALLER_NUMBER_TYPE_CHARS 8
#define CALLER_PLACE_CHARS 256
#define CALLER_TIME_CHARS 64
#define OPERATOR_CHARS 64

// "mm:ss" below one hour, "hh:mm:ss" from then on.
void FormatDuration(DWORD seconds, WCHAR* text, UINT chars);

// Levels 0 to 9 of the status bar from the battery percentage (255 unknown gives 9) and the
// raw signal strength.
int BatteryLevelFromPercent(int percent);
int SignalLevelFromRaw(DWORD raw);
int ClampLevel(int level);

// The rectangles of the in-call screen for a client of width x height.
struct InCallLayout {
    RECT statusBar;
    RECT picture;
    RECT stateLine;
    RECT durationLine;
    RECT namePanel;
    RECT name;
    RECT number;
    RECT globe;
    RECT locationPanel;
    RECT place;
    RECT localTime;
    RECT answerKey;
    RECT ignoreKey;
    RECT track;
};

// smallIcon = SM_CXSMICON, icon = SM_CXICON, statusHeight = 26 on a high-resolution screen
// and 13 otherwise; portrait when the screen is taller than wide.
void ComputeInCallLayout(int width, int height, int smallIcon, int icon, int statusHeight, BOOL portrait,
                         InCallLayout* layout);

// Cheek-guard slider: the knob is twice the track's height wide and travels from 0 to the
// track's width less that.
int KnobMaxOffset(const RECT& track);
RECT KnobRect(const RECT& track, int offset);
// `offset` kept between 0 and the track's maximum offset.
int ClampKnobOffset(int offset, const RECT& track);
// Unlocked when the knob's right edge lies strictly beyond the track's right edge less s/4.
bool KnobUnlocks(const RECT& track, int offset, int smallIcon);
// Milliseconds the knob takes to slide back from `offset`: 100 + 400 x offset / (width / 2).
float SlideBackDuration(int offset, const RECT& track);
