// The display's facts: depth and size from the device settings, EnumDisplaySettingsW,
// GetDeviceCaps.
#include <cstddef>
#include <string>

#include "gdi_internal.h"
#include "plat/device.h"

namespace plat::gdi {

int DisplayDepth()
{
    std::string v = plat::GetDeviceSetting("depth", "16");
    if (v == "24") return 24;
    if (v == "32") return 32;
    return 16;
}

void ScreenSize(int* width, int* height)
{
    bool vga = plat::GetDeviceSetting("screen", "qvga") == "vga";
    *width = vga ? 480 : 240;
    *height = vga ? 640 : 320;
}

}  // namespace plat::gdi

using namespace plat::gdi;
using plat::Surface;

BOOL WINAPI EnumDisplaySettingsW(LPCWSTR lpszDeviceName, DWORD iModeNum, DEVMODEW* lpDevMode)
{
    // One display with one mode.
    if (!lpDevMode || (lpszDeviceName && lpszDeviceName[0]) ||
        (iModeNum != ENUM_CURRENT_SETTINGS && iModeNum != ENUM_REGISTRY_SETTINGS && iModeNum != 0)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpDevMode->dmSize < offsetof(DEVMODEW, dmDisplayFrequency) + sizeof(DWORD)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int w, h;
    ScreenSize(&w, &h);
    lpDevMode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_DISPLAYFLAGS;
    lpDevMode->dmBitsPerPel = (DWORD)DisplayDepth();
    lpDevMode->dmPelsWidth = (DWORD)w;
    lpDevMode->dmPelsHeight = (DWORD)h;
    lpDevMode->dmDisplayFlags = 0;
    lpDevMode->dmDisplayFrequency = 60;
    return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index)
{
    DC* dc = hdc ? LookupDC(hdc) : nullptr;
    if (hdc && !dc) {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    int w, h;
    ScreenSize(&w, &h);
    bool vga = w >= 480;
    int depth = dc && dc->surface_dc ? dc->surface.bpp : DisplayDepth();
    if (dc && dc->surface_dc) {
        w = dc->surface.width;
        h = dc->surface.height;
    }
    int dpi = vga ? 192 : 96;
    switch (index) {
    case DRIVERVERSION: return 0x0500;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return w;
    case VERTRES: return h;
    case HORZSIZE: return w * 254 / (dpi * 10);
    case VERTSIZE: return h * 254 / (dpi * 10);
    case BITSPIXEL: return depth;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV;
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    default: return 0;
    }
}
