// ctlpnl: the device's settings program; of its settings this device has the Today settings.
#include <windows.h>

#include "today_settings.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR command_line, int)
{
    std::u16string line = command_line ? command_line : u"";
    ctlpnl::Applet applet;
    if (ctlpnl::ParseApplet(line, &applet) && ctlpnl::IsTodaySettings(applet)) {
        ctlpnl::TodaySettingsScreen screen;
        if (!screen.Create()) return 1;
        return screen.Run() == IDOK ? 0 : 1;
    }
    ctlpnl::MissingSettingsScreen screen(line);
    if (!screen.Create()) return 1;
    screen.Run();
    return 2;
}
