// The device's home screen (the Today screen): the clock and date, the phone's status, the
// unread messages, the suite's Today item when it is switched on, a list that starts the
// suite's programs, and the two soft keys that programs register in the registry. It follows
// every change of those values as it happens.
#pragma once

#include <string>
#include <vector>

#include "plat/screens.h"
#include "plat/today.h"
#include "regext.h"

namespace home {

// A program of the list: shown when the device has it.
struct Entry {
    const char16_t* label;
    const char16_t* program;  // its device path
    const char16_t* args;
};
extern const Entry kEntries[4];

class HomeScreen : public plat::screens::Screen {
public:
    HomeScreen();
    ~HomeScreen() override;

    // Starts the program of a soft key (true) or of a list row; false with the user told why
    // when it cannot be started.
    bool StartSoftKey(bool left);
    bool StartEntry(int row);

protected:
    void OnCreated() override;
    void PaintTitle(HDC dc, const RECT& bar) override;
    void PaintContent(HDC dc, const RECT& content) override;
    void OnSoftKey(bool left) override;
    bool OnKeyDown(UINT vk) override;
    void OnPenDown(POINT p) override;
    void OnPenMove(POINT p) override;
    void OnPenUp(POINT p) override;
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

private:
    void Refresh();
    void Watch(HKEY root, const std::u16string& path, const char16_t* name);
    RECT ListArea() const;
    int ItemsHeight(HDC dc) const;
    void PaintItems(HDC dc, RECT r) const;
    bool Start(const std::u16string& program, const std::u16string& args, const std::u16string& what);

    std::vector<HREGNOTIFY> watches_;
    std::vector<plat::today::Item> items_;
    std::vector<int> shown_;  // kEntries present on the device, in list order
    plat::screens::List list_;
    int list_top_ = 0;
};

}  // namespace home
