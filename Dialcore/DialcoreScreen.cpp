#include "DialcoreScreen.h"

#include <powerstatus.h>

#include "CallDisplay.h"
#include "QorBitmapLoad.h"
#include "QorBitmapTransform.h"
#include "QorDraw.h"
#include "QorUtils.h"
#include "StateNotifications.h"
#include "resource.h"

HRESULT LoadFrame(CQorFrameImage* frame, HWND window, HINSTANCE module, UINT low, UINT high)
{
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
    if (signalStrip->IsEmpty() &&
        SUCCEEDED(LoadStrip(signalStrip, window, module, IDG_LEVEL_STRIP, IDG_LEVEL_STRIP_HI)))
        QorBitmapFlipHorizontal(signalStrip);
    LoadStrip(statusIcons, window, module, IDG_STATUS_ICONS, IDG_STATUS_ICONS_HI);
}

void CoverScreen(HWND window)
{
    SHFullScreen(window, kFullScreen);
    MoveWindow(window, 0, 0, ScreenWidth(), ScreenHeight(), TRUE);
}

HFONT MakeFont(int height) { return QorCreateFont(height, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE); }

void DrawStatusBar(CQorBitmap* buffer, const RECT& bar, const RECT& dirty, const WCHAR* operatorName, HFONT font,
                   CQorBitmap* statusIcons, CQorBitmap* signalStrip, CQorBitmap* batteryStrip, int signalLevel,
                   int batteryLevel)
{
    RECT line = bar;
    line.bottom += 1;
    if (!QorRectsIntersect(dirty, line)) return;
    HDC dc = buffer->GetDC();
    QorFillRect(dc, line, 0x818181);
    QorFillRect(dc, bar, RGB(0, 0, 0));
    RECT text = bar;
    QorDrawText(dc, operatorName, &text, DT_CENTER | DT_VCENTER | DT_NOPREFIX, font, RGB(255, 255, 255), TRANSPARENT);
    const int hs = bar.bottom - bar.top, W = bar.right - bar.left;
    if (!statusIcons->IsEmpty()) {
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
