/*
 * Turns raw call and device values into what can be drawn: texts, levels from 0 to 9, and
 * rectangles. The functions keep no state, so equal inputs give equal results. The track that
 * ComputeInCallLayout produces is the one measure the knob functions need: its height sets the
 * knob's width, and the width left over sets how far it travels.
 */
#include "CallDisplay.h"

#include "DialcoreScreen.h"

void FormatDuration(DWORD seconds, WCHAR* text, UINT chars)
{
    // 3599 seconds give "59:59" and 3600 give "01:00:00"; hours above 99 simply take more digits.
    if (seconds < 3600)
        swprintf(text, chars, u"%.2i:%.2i", (int)(seconds / 60), (int)(seconds % 60));
    else
        swprintf(text, chars, u"%.2i:%.2i:%.2i", (int)(seconds / 3600), (int)(seconds / 60 % 60), (int)(seconds % 60));
}

int ClampLevel(int level) { return level < 0 ? 0 : (level > 9 ? 9 : level); }

// The division drops the remainder: 87 gives 8, while 100 gives 10 and is clamped to 9.
int BatteryLevelFromPercent(int percent) { return ClampLevel(percent / 10); }

int SignalLevelFromRaw(DWORD raw) { return raw >= 90 ? 9 : (int)(raw / 10); }

void ComputeInCallLayout(int W, int H, int s, int L, int hs, BOOL portrait, InCallLayout* o)
{
    // Halving s / 4 before doubling keeps the margin even, so m / 2 below is exact: s = 18 gives
    // 8.
    const int m = 2 * (s / 4);
    SetRect(&o->statusBar, 0, 0, W, hs);
    SetRect(&o->picture, m, hs + m / 2, m + 6 * s, hs + m / 2 + 9 * s);
    const int column = o->picture.right + m;
    SetRect(&o->stateLine, column, hs + m, W - m, hs + m + s);
    SetRect(&o->durationLine, column, o->stateLine.bottom, W - m, o->stateLine.bottom + s);
    // The bottom is measured from the top of the duration line, not from the panel's own top: with
    // s = 16, hs = 13 and m = 8 the panel runs from 61 to 109.
    SetRect(&o->namePanel, column, o->durationLine.bottom + m, W - m, o->durationLine.top + 9 * s / 2);
    const int nameMiddle = (o->namePanel.top + o->namePanel.bottom) / 2;
    SetRect(&o->name, o->namePanel.left, o->namePanel.top, o->namePanel.right, nameMiddle);
    SetRect(&o->number, o->namePanel.left, nameMiddle, o->namePanel.right, o->namePanel.bottom);
    if (portrait) {
        int left = o->namePanel.left + (RectWidth(o->namePanel) - 3 * L) / 2;
        int top = o->namePanel.bottom + m;
        SetRect(&o->globe, left, top, left + 3 * L, top + 3 * L);
        SetRect(&o->locationPanel, column, o->globe.bottom + m, W - m, o->globe.bottom + m + 2 * s);
    } else {
        int top = o->namePanel.bottom + m / 2;
        SetRect(&o->globe, W - m - 3 * L, top, W - m, top + 3 * L);
        SetRect(&o->locationPanel, m, o->picture.bottom + m, o->globe.left - m, o->picture.bottom + m + 2 * s);
    }
    const int placeMiddle = (o->locationPanel.top + o->locationPanel.bottom) / 2;
    SetRect(&o->place, o->locationPanel.left, o->locationPanel.top, o->locationPanel.right, placeMiddle);
    SetRect(&o->localTime, o->locationPanel.left, placeMiddle, o->locationPanel.right, o->locationPanel.bottom);
    const int keyBottom = H - m;
    const int keyTop = keyBottom - 2 * s;
    SetRect(&o->answerKey, m, keyTop, W / 2 - m, keyBottom);
    SetRect(&o->ignoreKey, W / 2 + m, keyTop, W - m, keyBottom);
    int trackTop = keyTop;
    // The track starts lower when the location panel reaches down to it: for 320 x 240 in
    // landscape with s = 16, L = 32 and hs = 13, the panel ends at 201, so the top moves from 200
    // to 205.
    if (trackTop < o->locationPanel.bottom + s / 4) trackTop = o->locationPanel.bottom + s / 4;
    if (trackTop > keyBottom - 1) trackTop = keyBottom - 1;  // keeps a track on a very short screen
    SetRect(&o->track, m, trackTop, W - m, keyBottom);
}

int KnobMaxOffset(const RECT& track)
{
    // A track of 224 x 32 leaves 224 - 64 = 160; one too short for the knob gives 0.
    int max = RectWidth(track) - 2 * RectHeight(track);
    return max > 0 ? max : 0;
}

RECT KnobRect(const RECT& track, int offset)
{
    int left = track.left + offset;
    return RECT{left, track.top, left + 2 * RectHeight(track), track.bottom};
}

int ClampKnobOffset(int offset, const RECT& track)
{
    const int max = KnobMaxOffset(track);
    return offset < 0 ? 0 : offset > max ? max : offset;
}

// With a track from 8 to 232, 32 high, and s = 16, the knob's edge must pass 228, so offsets from
// 157 unlock.
bool KnobUnlocks(const RECT& track, int offset, int s) { return KnobRect(track, offset).right > track.right - s / 4; }

float SlideBackDuration(int offset, const RECT& track)
{
    int half = RectWidth(track) / 2;
    // Guards the division below against a track less than two pixels wide.
    if (half <= 0) return 100.0f;
    return 100.0f + 400.0f * (float)offset / (float)half;
}
