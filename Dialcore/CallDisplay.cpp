#include "CallDisplay.h"

#include "ZoneTable.h"

namespace {

void CopyBounded(WCHAR* dst, UINT chars, const WCHAR* src)
{
    if (!dst || chars == 0) return;
    UINT i = 0;
    for (; src && src[i] && i + 1 < chars; ++i) dst[i] = src[i];
    dst[i] = 0;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT MakeRect(int left, int top, int right, int bottom)
{
    RECT r = {left, top, right, bottom};
    return r;
}

}  // namespace

int FormatNanpNumber(WCHAR* text, UINT chars, WCHAR (&area)[4])
{
    area[0] = 0;
    if (!text || chars == 0) return 0;
    int n = CZoneTable::StripNonDigits(text);
    const WCHAR* ten = nullptr;
    if (n == 10)
        ten = text;
    else if (n == 11 && text[0] == u'1')
        ten = text + 1;
    if (!ten || chars < 18) return 0;
    WCHAR digits[11];
    for (int i = 0; i < 10; ++i) digits[i] = ten[i];
    digits[10] = 0;
    swprintf(text, chars, u"+1 (%.3s) %.3s-%.4s", digits, digits + 3, digits + 6);
    for (int i = 0; i < 3; ++i) area[i] = digits[i];
    area[3] = 0;
    return 1;
}

void FormatLocalTime(CZoneTable* zones, WCHAR* text, UINT chars)
{
    SYSTEMTIME t = {};
    zones->LocalTime(&t);
    swprintf(text, chars, u"Local Time: %.2i:%.2i", (int)t.wHour, (int)t.wMinute);
}

int LookupCallerPlace(CZoneTable* zones, WCHAR* number, UINT numberChars, WCHAR* place, UINT placeChars,
                      WCHAR* localTime, UINT timeChars)
{
    if (!zones || !number) return 0;
    zones->Select(-1, ZONE_KIND_COUNTRY);  // drops an earlier caller's place
    WCHAR digits[LOOKUP_DIGIT_CHARS];
    CopyBounded(digits, LOOKUP_DIGIT_CHARS, number);
    int n = CZoneTable::StripNonDigits(digits);
    if (n < 7) return 0;

    bool found = false;
    if (n == 10 || (n == 11 && digits[0] == u'1')) {
        WCHAR area[4];
        WCHAR formatted[CALLER_NUMBER_CHARS];
        CopyBounded(formatted, CALLER_NUMBER_CHARS, digits);
        if (FormatNanpNumber(formatted, CALLER_NUMBER_CHARS, area) && zones->Select(_wtoi(area), ZONE_KIND_AREA)) {
            CopyBounded(number, numberChars, formatted);
            found = true;
        } else {
            CopyBounded(number, numberChars, digits);
        }
    }
    if (!found) {
        int code = 0, kind = 0;
        if (zones->MatchNumber(digits, &code, &kind)) found = zones->Select(code, kind) != 0;
    }
    ZoneEntry* entry = found ? zones->Selected() : nullptr;
    if (!entry) return 0;
    const WCHAR* name = (entry->region && entry->region[0]) ? entry->region : entry->country;
    CopyBounded(place, placeChars, name ? name : u"");
    if (localTime) FormatLocalTime(zones, localTime, timeChars);
    return 1;
}

void FormatDuration(DWORD seconds, WCHAR* text, UINT chars)
{
    if (seconds < 3600)
        swprintf(text, chars, u"%.2i:%.2i", (int)(seconds / 60), (int)(seconds % 60));
    else
        swprintf(text, chars, u"%.2i:%.2i:%.2i", (int)(seconds / 3600), (int)(seconds / 60 % 60), (int)(seconds % 60));
}

int ClampLevel(int level) { return level < 0 ? 0 : (level > 9 ? 9 : level); }

int BatteryLevelFromPercent(int percent) { return ClampLevel(percent / 10); }

int SignalLevelFromRaw(DWORD raw) { return raw >= 90 ? 9 : (int)(raw / 10); }

void ComputeInCallLayout(int W, int H, int s, int L, int hs, BOOL portrait, InCallLayout* o)
{
    const int m = 2 * (s / 4);
    o->statusBar = MakeRect(0, 0, W, hs);
    o->picture = MakeRect(m, hs + m / 2, m + 6 * s, hs + m / 2 + 9 * s);
    const int column = o->picture.right + m;
    o->stateLine = MakeRect(column, hs + m, W - m, hs + m + s);
    o->durationLine = MakeRect(column, o->stateLine.bottom, W - m, o->stateLine.bottom + s);
    o->namePanel = MakeRect(column, o->durationLine.bottom + m, W - m, o->durationLine.top + 9 * s / 2);
    const int nameMiddle = (o->namePanel.top + o->namePanel.bottom) / 2;
    o->name = MakeRect(o->namePanel.left, o->namePanel.top, o->namePanel.right, nameMiddle);
    o->number = MakeRect(o->namePanel.left, nameMiddle, o->namePanel.right, o->namePanel.bottom);
    if (portrait) {
        int left = o->namePanel.left + (Width(o->namePanel) - 3 * L) / 2;
        int top = o->namePanel.bottom + m;
        o->globe = MakeRect(left, top, left + 3 * L, top + 3 * L);
        o->locationPanel = MakeRect(column, o->globe.bottom + m, W - m, o->globe.bottom + m + 2 * s);
    } else {
        int top = o->namePanel.bottom + m / 2;
        o->globe = MakeRect(W - m - 3 * L, top, W - m, top + 3 * L);
        o->locationPanel = MakeRect(m, o->picture.bottom + m, o->globe.left - m, o->picture.bottom + m + 2 * s);
    }
    const int placeMiddle = (o->locationPanel.top + o->locationPanel.bottom) / 2;
    o->place = MakeRect(o->locationPanel.left, o->locationPanel.top, o->locationPanel.right, placeMiddle);
    o->localTime = MakeRect(o->locationPanel.left, placeMiddle, o->locationPanel.right, o->locationPanel.bottom);
    const int keyBottom = H - m;
    const int keyTop = keyBottom - 2 * s;
    o->answerKey = MakeRect(m, keyTop, W / 2 - m, keyBottom);
    o->ignoreKey = MakeRect(W / 2 + m, keyTop, W - m, keyBottom);
    int trackTop = keyTop;
    if (trackTop < o->locationPanel.bottom + s / 4) trackTop = o->locationPanel.bottom + s / 4;
    if (trackTop > keyBottom - 1) trackTop = keyBottom - 1;  // keeps a track on a very short screen
    o->track = MakeRect(m, trackTop, W - m, keyBottom);
}

int KnobMaxOffset(const RECT& track)
{
    int max = Width(track) - 2 * Height(track);
    return max > 0 ? max : 0;
}

RECT KnobRect(const RECT& track, int offset)
{
    int left = track.left + offset;
    return MakeRect(left, track.top, left + 2 * Height(track), track.bottom);
}

BOOL KnobUnlocks(const RECT& track, int offset, int s) { return KnobRect(track, offset).right > track.right - s / 4; }

float SlideBackDuration(int offset, const RECT& track)
{
    int half = Width(track) / 2;
    if (half <= 0) return 100.0f;
    return 100.0f + 400.0f * (float)offset / (float)half;
}
