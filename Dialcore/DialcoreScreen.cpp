/*
 * Loads the pictures the full-screen screens share, draws their status bar and knob slider, and
 * reads the battery, signal and operator values shown in the bar. The loaders pass over a picture
 * that is there already, so they can be run before every draw, as the two slider functions do.
 * Pictures, fonts and the back buffer belong to the caller, and nothing is kept here between
 * calls. Drawing goes into the buffer handed in, and an icon strip that is still empty is left
 * out.
 */
#include "DialcoreScreen.h"

#include <powerstatus.h>
#include <snapi.h>

#include <vector>

#include "CallDisplay.h"
#include "QorBitmapLoad.h"
#include "QorBitmapTransform.h"
#include "QorDraw.h"
#include "QorUtils.h"
#include "StateNotifications.h"
#include "resource.h"

HRESULT LoadFrame(CQorFrameImage* frame, HWND window, HINSTANCE module, UINT low, UINT high)
{
    // Either the whole image or the centre piece being there counts as loaded, so a frame that
    // holds just one of the two is not read again.
    if (!frame->Image()->IsEmpty() || !frame->m_center.IsEmpty()) return S_OK;
    return frame->LoadGif(window, module, IsHighRes() ? high : low, FALSE);
}

HRESULT LoadStrip(CQorBitmap* bitmap, HWND window, HINSTANCE module, UINT low, UINT high)
{
    if (!bitmap->IsEmpty()) return S_OK;
    return QorBitmapLoadGif(bitmap, IsHighRes() ? high : low, window, module, TRUE);
}

void LoadStatusBarImages(CQorBitmap* statusIcons, CQorBitmap* signalStrip, CQorBitmap* batteryStrip, HWND window,
                         HINSTANCE module)
{
    LoadStrip(batteryStrip, window, module, IDG_LEVEL_STRIP, IDG_LEVEL_STRIP_HI);
    // Mirrored only straight after a fresh load: a second flip would turn the strip back, so a
    // filled strip is passed over and a failed load is not flipped.
    if (signalStrip->IsEmpty() &&
        SUCCEEDED(LoadStrip(signalStrip, window, module, IDG_LEVEL_STRIP, IDG_LEVEL_STRIP_HI)))
        QorBitmapFlipHorizontal(signalStrip);
    LoadStrip(statusIcons, window, module, IDG_STATUS_ICONS, IDG_STATUS_ICONS_HI);
}

HRESULT LoadDefaultPicture(CQorBitmap* picture, int width, int height, HWND window, HINSTANCE module)
{
    if (!picture->IsEmpty()) return S_OK;
    return QorBitmapLoadGifScaled(picture, IsHighRes() ? IDG_DEFAULT_PICTURE_HI : IDG_DEFAULT_PICTURE, window, module,
                                  width, height);
}

HFONT MakeFont(int height) { return QorCreateFont(height, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE); }

void DeleteFonts(std::initializer_list<HFONT*> fonts)
{
    for (HFONT* font : fonts) QorDeleteObject(font);
}

void DrawSliderTrack(CQorBitmap* buffer, CQorFrameImage* frame, const RECT& track, HWND window, HINSTANCE module)
{
    LoadFrame(frame, window, module, IDG_TRACK, IDG_TRACK_HI);
    frame->SetSize(RectWidth(track), RectHeight(track));
    frame->Draw(buffer, track.left, track.top, 1);
}

void DrawSliderKnob(CQorBitmap* buffer, CQorFrameImage* frame, const RECT& knob, CQorBitmap* icons, int cell,
                    HWND window, HINSTANCE module)
{
    LoadFrame(frame, window, module, IDG_KNOB, IDG_KNOB_HI);
    frame->SetSize(RectWidth(knob), RectHeight(knob));
    frame->Draw(buffer, knob.left, knob.top, 1);
    if (icons->IsEmpty()) return;
    // The icons are square cells side by side, as wide as the strip is high: in a strip 16 high,
    // cell 3 starts at x 48.
    const int a = icons->Height();
    QorDrawImage(buffer, knob.left + (RectWidth(knob) - a) / 2, knob.top + (RectHeight(knob) - a) / 2, a, a, icons,
                 cell * a, 0, 1, 255);
}

void DrawStatusBar(CQorBitmap* buffer, const RECT& bar, const RECT& dirty, const WCHAR* operatorName, HFONT font,
                   CQorBitmap* statusIcons, CQorBitmap* signalStrip, CQorBitmap* batteryStrip, int signalLevel,
                   int batteryLevel)
{
    RECT line = bar;
    line.bottom += 1;
    if (!QorRectsIntersect(dirty, line)) return;
    HDC dc = buffer->GetDC();
    QorFillRect(dc, line, 0x818181);
    // Painted over the grey rectangle, which is one pixel taller, so that a single grey row stays
    // visible below the bar.
    QorFillRect(dc, bar, RGB(0, 0, 0));
    RECT text = bar;
    QorDrawText(dc, operatorName, &text, DT_CENTER | DT_VCENTER | DT_NOPREFIX, font, RGB(255, 255, 255), TRANSPARENT);
    const int hs = bar.bottom - bar.top, W = bar.right - bar.left;
    if (!statusIcons->IsEmpty()) {
        // Each end of the bar is a square of the bar's height with one half of the icon strip
        // centred in it; the signal stands right of the left square, the battery left of the right
        // one.
        const int half = statusIcons->Width() / 2, h = statusIcons->Height();
        const int y = (hs - h) / 2;
        QorDrawImage(buffer, (hs - half) / 2, y, half, h, statusIcons, 0, 0, 1, 255);
        QorDrawImage(buffer, W - hs + (hs - half) / 2, y, half, h, statusIcons, half, 0, 1, 255);
    }
    if (!signalStrip->IsEmpty()) {
        const int fw = signalStrip->Width() / 10, h = signalStrip->Height();
        QorDrawImage(buffer, hs, (hs - h) / 2, fw, h, signalStrip, ClampLevel(signalLevel) * fw, 0, 1, 255);
    }
    if (!batteryStrip->IsEmpty()) {
        // Frames run the other way from the mirrored signal strip: level 9 takes frame 0 and level
        // 0 frame 9.
        const int fw = batteryStrip->Width() / 10, h = batteryStrip->Height();
        QorDrawImage(buffer, W - hs - fw, (hs - h) / 2, fw, h, batteryStrip, (9 - ClampLevel(batteryLevel)) * fw, 0, 1,
                     255);
    }
}

void ReadBatteryLevel(int* level)
{
    SYSTEM_POWER_STATUS_EX2 status = {};
    status.BatteryFlag = 255;
    status.BatteryLifePercent = 10;
    if (GetSystemPowerStatusEx2(&status, sizeof(status), TRUE))
        *level = BatteryLevelFromPercent(status.BatteryLifePercent);
}

void ReadSignalLevel(int* level)
{
    DWORD raw = 0;
    if (GetSignalStrength(&raw)) *level = SignalLevelFromRaw(raw);
}

void ReadOperatorName(WCHAR* name, UINT chars)
{
    if (!name || !chars) return;
    name[0] = 0;
    if (!GetOperatorName(name, chars)) name[0] = 0;
}

bool ReadPhoneText(const WCHAR* value, WCHAR* text, UINT chars)
{
    if (!text || !chars) return false;
    text[0] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(SN_PHONE_ROOT, SN_PHONE_PATH, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, bytes = 0;
    LONG rc = RegQueryValueExW(key, value, nullptr, &type, nullptr, &bytes);
    std::vector<BYTE> data;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The extra character keeps the buffer non-empty for a value of zero bytes, since a null
        // buffer would ask for the size only.
        data.resize(bytes + sizeof(WCHAR));
        rc = RegQueryValueExW(key, value, nullptr, &type, data.data(), &bytes);
    }
    RegCloseKey(key);
    // A value that is no text skips the second query and fails here by its type; one that grew
    // between the two queries fails by its result.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // The text ends at its first terminator or with the data.
    const WCHAR* stored = reinterpret_cast<const WCHAR*>(data.data());
    const size_t length = bytes / sizeof(WCHAR);
    size_t n = 0;
    while (n < length && stored[n] && n + 1 < chars) {
        text[n] = stored[n];
        ++n;
    }
    // A text cut between the two halves of a character loses the first half too.
    if (n > 0 && n < length && stored[n] && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text[n] = 0;
    return true;
}
