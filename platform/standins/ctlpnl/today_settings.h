// The device's settings program "ctlpnl.exe": started with "cplmain.cpl,13,1" (the Today
// settings, their Items tab) it shows the items of the home screen with check boxes; Done
// keeps the choice, Cancel leaves them as they were. Other settings are not on this device.
#pragma once

#include <string>
#include <vector>

#include "plat/screens.h"
#include "plat/today.h"

namespace ctlpnl {

struct Applet {
    std::u16string file;  // "cplmain.cpl"
    int index = -1;       // 13: the Today settings
    int tab = 0;
};
// "FILE,INDEX[,TAB]"; false for anything else.
bool ParseApplet(const std::u16string& command_line, Applet* out);
// The Today settings, the only ones this device has.
bool IsTodaySettings(const Applet& a);

class TodaySettingsScreen : public plat::screens::CheckListScreen {
public:
    TodaySettingsScreen();

protected:
    void PaintHeading(HDC dc, const RECT& heading) override;
    void Keep(const std::vector<plat::screens::List::Item>& rows) override;

private:
    std::vector<plat::today::Item> items_;
};

// What is shown for settings the device does not have.
class MissingSettingsScreen : public plat::screens::Screen {
public:
    explicit MissingSettingsScreen(std::u16string command_line);

protected:
    void PaintContent(HDC dc, const RECT& content) override;
    void OnSoftKey(bool left) override;
    bool OnKeyDown(UINT vk) override;

private:
    std::u16string line_;
};

}  // namespace ctlpnl
