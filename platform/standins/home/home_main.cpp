// home: the device's home screen. One per device: a second start ends at once.
#include <windows.h>

#include "home_screen.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    if (FindWindowW(u"DesktopExplorerWindow", nullptr)) return 0;
    home::HomeScreen screen;
    if (!screen.Create()) return 1;
    screen.Run();
    return 0;
}
