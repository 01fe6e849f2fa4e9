#include "home_screen.h"

#include <algorithm>

#include "plat/process.h"
#include "powerstatus.h"
#include "snapi.h"

namespace home {

using namespace plat::screens;

const Entry kEntries[4] = {{u"Contacts", u"\\windows\\kuvocontacts.exe", u"-f"},
                           {u"Dialcore", u"\\windows\\Dialcore.exe", u""},
                           {u"Dialrules", u"\\windows\\Dialrules.exe", u""},
                           {u"Zonefinder", u"\\windows\\Zonefinder.exe", u""}};

namespace {

constexpr UINT kChanged = WM_APP + 1;

DWORD ReadDword(HKEY root, LPCWSTR path, LPCWSTR name, DWORD fallback)
{
    DWORD v = fallback;
    if (FAILED(RegistryGetDWORD(root, path, name, &v))) return fallback;
    return v;
}

std::u16string ReadText(HKEY root, LPCWSTR path, LPCWSTR name)
{
    WCHAR buf[128] = {};
    if (FAILED(RegistryGetString(root, path, name, buf, 128))) return u"";
    return buf;
}

// The plug-in's entries, through the library as any program reaches them.
using HeightFn = int (*)();
using PaintFn = void (*)(HDC, const RECT*);

template <typename Fn>
Fn PluginEntry(HMODULE lib, const char16_t* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddressW(lib, name)));
}

int PluginHeight(const std::u16string& dll)
{
    HMODULE lib = LoadLibraryW(dll.c_str());
    if (!lib) return 0;
    HeightFn height = PluginEntry<HeightFn>(lib, u"TodayItemHeight");
    int h = height ? std::max(0, std::min(height(), 400)) : 0;
    FreeLibrary(lib);
    return h;
}

void PaintPlugin(const std::u16string& dll, HDC dc, const RECT& r)
{
    HMODULE lib = LoadLibraryW(dll.c_str());
    if (!lib) return;
    if (PaintFn paint = PluginEntry<PaintFn>(lib, u"PaintTodayItem")) paint(dc, &r);
    FreeLibrary(lib);
}

std::vector<std::u16string> PhoneLines()
{
    DWORD status = ReadDword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, 0);
    std::u16string op = ReadText(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEOPERATORNAME_VALUE);
    std::u16string state = status & SN_PHONERADIOOFF_BITMASK       ? u"Phone off"
                           : status & SN_PHONEINCOMINGCALL_BITMASK ? u"Incoming call"
                           : status & SN_PHONECALLCALLING_BITMASK  ? u"Calling..."
                           : status & SN_PHONECALLTALKING_BITMASK  ? u"Call in progress"
                           : op.empty()                            ? u"No service"
                                                                   : op;
    std::vector<std::u16string> lines = {state};
    DWORD missed = ReadDword(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 0);
    lines.push_back(missed ? Format(u"%u missed call%s", unsigned(missed), missed == 1 ? u"" : u"s")
                           : u"No missed calls");
    return lines;
}

std::u16string MessagingLine()
{
    DWORD unread = ReadDword(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, 0);
    return unread ? Format(u"%u unread text message%s", unsigned(unread), unread == 1 ? u"" : u"s")
                  : u"No unread text messages";
}

}  // namespace

HomeScreen::HomeScreen() : Screen(u"DesktopExplorerWindow", u"Desktop") {}

HomeScreen::~HomeScreen()
{
    for (HREGNOTIFY h : watches_) RegistryCloseNotification(h);
}

void HomeScreen::Watch(HKEY root, const std::u16string& path, const char16_t* name)
{
    HREGNOTIFY h = nullptr;
    if (SUCCEEDED(RegistryNotifyWindow(root, path.c_str(), name, hwnd(), kChanged, 0, nullptr, &h)))
        watches_.push_back(h);
}

void HomeScreen::OnCreated()
{
    list_.SetRowHeight(metrics().row);
    Watch(SN_TIME_ROOT, SN_TIME_PATH, SN_TIME_VALUE);
    for (const char16_t* v : {SN_PHONESTATUS_VALUE, SN_PHONESIGNALSTRENGTH_VALUE, SN_PHONEOPERATORNAME_VALUE})
        Watch(SN_PHONE_ROOT, SN_PHONE_PATH, v);
    Watch(SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH, SN_POWERBATTERYSTATE_VALUE);
    Watch(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE);
    Watch(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE);
    for (int key : {plat::today::kLeftSoftKey, plat::today::kRightSoftKey}) {
        Watch(HKEY_CURRENT_USER, plat::today::SoftKeyPath(key), nullptr);
        Watch(HKEY_CURRENT_USER, plat::today::SoftKeyPath(key), u"Open");
    }
    for (const auto& it : plat::today::ReadItems()) {
        Watch(HKEY_LOCAL_MACHINE, plat::today::ItemsPath() + u"\\" + it.name, u"Enabled");
        Watch(HKEY_LOCAL_MACHINE, plat::today::ItemsPath() + u"\\" + it.name, u"Order");
    }
    // What the suite's item shows.
    Watch(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane\\Today", u"Items");
    Watch(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"PhoneProfile");
    Watch(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"EndSilent");
    Refresh();
}

void HomeScreen::Refresh()
{
    SetSoftKeys(plat::today::ReadSoftKey(plat::today::kLeftSoftKey).label,
                plat::today::ReadSoftKey(plat::today::kRightSoftKey).label);
    items_ = plat::today::ReadItems();
    shown_.clear();
    std::vector<List::Item> rows;
    for (int i = 0; i < int(std::size(kEntries)); ++i) {
        if (plat::FindDeviceProgram(kEntries[i].program).empty()) continue;
        shown_.push_back(i);
        rows.push_back({kEntries[i].label, u"", -1, i});
    }
    int selected = list_.selected();
    list_.SetItems(std::move(rows));
    list_.Select(selected < 0 ? 0 : selected, ListArea());
    Invalidate();
}

bool HomeScreen::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result)
{
    if (msg == kChanged) {
        Refresh();
        *result = 0;
        return true;
    }
    if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) {
        // Programs may have come or gone while others were in front.
        Refresh();
        return false;
    }
    if (msg == WM_CLOSE) {
        // The home screen stays; it ends only with its device (WM_QUIT).
        *result = 0;
        return true;
    }
    return false;
}

void HomeScreen::PaintTitle(HDC dc, const RECT& bar)
{
    const Metrics& m = metrics();
    DWORD status = ReadDword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, 0);
    bool radio_off = status & SN_PHONERADIOOFF_BITMASK;
    std::u16string op = radio_off ? u"Phone off" : ReadText(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEOPERATORNAME_VALUE);
    // Battery: an outline filled by the charge.
    DWORD battery = ReadDword(SN_POWERBATTERYSTATE_ROOT, SN_POWERBATTERYSTATE_PATH, SN_POWERBATTERYSTATE_VALUE, 0);
    unsigned percent = (battery >> 16) & 0xFFFF;
    int bw = m.icon * 5 / 8, bh = m.bar / 2;
    RECT b{bar.right - m.unit * 2 - bw, (bar.top + bar.bottom - bh) / 2, bar.right - m.unit * 2,
           (bar.top + bar.bottom + bh) / 2};
    Frame(dc, b, kBarText);
    Fill(dc, {b.right, b.top + bh / 4, b.right + std::max(1, m.unit / 2), b.bottom - bh / 4}, kBarText);
    if (percent <= 100) {
        int inner = (bw - 4) * int(percent) / 100;
        COLORREF fill = percent < 15 ? RGB(230, 60, 50) : RGB(120, 220, 120);
        if (inner > 0) Fill(dc, {b.left + 2, b.top + 2, b.left + 2 + inner, b.bottom - 2}, fill);
    }
    // Signal: four bars of rising height.
    DWORD signal = radio_off ? 0 : ReadDword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESIGNALSTRENGTH_VALUE, 0);
    int bars = signal == 0 ? 0 : signal < 25 ? 1 : signal < 50 ? 2 : signal < 75 ? 3 : 4;
    int step = std::max(2, m.unit), gap = std::max(1, m.unit / 2);
    int x = b.left - m.unit * 3 - 4 * step - 3 * gap;
    for (int i = 0; i < 4; ++i) {
        int h = bh * (i + 1) / 4 + 2;
        RECT s{x + i * (step + gap), b.bottom - h, x + i * (step + gap) + step, b.bottom};
        if (i < bars)
            Fill(dc, s, kBarText);
        else
            Frame(dc, s, RGB(120, 140, 170));
    }
    RECT t{bar.left + m.unit * 2, bar.top, x - m.unit * 2, bar.bottom};
    Text(dc, op, t, Font(m.title_font, true), kBarText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

int HomeScreen::ItemsHeight(HDC dc) const
{
    const Metrics& m = metrics();
    int line = m.body_font + m.unit;
    int h = 0;
    for (const auto& it : items_) {
        if (!it.enabled) continue;
        if (it.name == plat::today::kDateItem)
            h += m.icon * 5 / 4 + line + m.unit * 3;
        else if (it.name == plat::today::kPhoneItem)
            h += 2 * line + m.unit * 2;
        else if (it.name == plat::today::kMessagingItem)
            h += line + m.unit * 2;
        else if (!it.dll.empty())
            h += PluginHeight(it.dll);
    }
    return h;
}

void HomeScreen::PaintItems(HDC dc, RECT r) const
{
    const Metrics& m = metrics();
    int line = m.body_font + m.unit;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    for (const auto& it : items_) {
        if (!it.enabled) continue;
        if (it.name == plat::today::kDateItem) {
            WCHAR time[64] = {}, date[128] = {};
            GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, time, 64);
            GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, date, 128);
            RECT t{r.left, r.top + m.unit, r.right, r.top + m.unit + m.icon * 5 / 4};
            Text(dc, time, t, Font(m.icon * 5 / 4, true), kTitleBack, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            RECT d{r.left, t.bottom, r.right, t.bottom + line};
            Text(dc, date, d, Font(m.body_font), kDimText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            r.top = d.bottom + m.unit * 2;
        } else if (it.name == plat::today::kPhoneItem || it.name == plat::today::kMessagingItem) {
            std::vector<std::u16string> lines =
                it.name == plat::today::kPhoneItem ? PhoneLines() : std::vector<std::u16string>{MessagingLine()};
            int h = int(lines.size()) * line + m.unit * 2;
            Fill(dc, {r.left, r.top, r.right, r.top + 1}, kRule);
            RECT label{r.left + m.unit * 2, r.top + m.unit, r.left + m.icon * 9 / 4 + m.unit * 2,
                       r.top + m.unit + line};
            Text(dc, it.label, label, Font(m.small_font, true), kDimText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            int y = r.top + m.unit;
            for (const auto& l : lines) {
                RECT lr{label.right, y, r.right - m.unit * 2, y + line};
                Text(dc, l, lr, Font(m.body_font), kText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
                y += line;
            }
            r.top += h;
        } else if (!it.dll.empty()) {
            int h = PluginHeight(it.dll);
            if (h > 0) PaintPlugin(it.dll, dc, {r.left, r.top, r.right, r.top + h});
            r.top += h;
        }
    }
}

RECT HomeScreen::ListArea() const
{
    RECT c = Content();
    c.top = std::min(int(c.bottom), list_top_);
    return c;
}

void HomeScreen::PaintContent(HDC dc, const RECT& c)
{
    const Metrics& m = metrics();
    int items = ItemsHeight(dc);
    RECT head{c.left, c.top + items, c.right, c.top + items + m.row * 3 / 4};
    Fill(dc, head, RGB(236, 240, 246));
    RECT label{head.left + m.unit * 2, head.top, head.right, head.bottom};
    Text(dc, u"Programs", label, Font(m.small_font, true), kDimText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    list_top_ = head.bottom;
    PaintItems(dc, {c.left, c.top, c.right, c.top + items});
    RECT area = ListArea();
    if (shown_.empty())
        Text(dc, u"No programs", {area.left, area.top, area.right, area.top + m.row}, Font(m.body_font), kDimText,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    else
        list_.Paint(dc, area, m);
}

bool HomeScreen::Start(const std::u16string& program, const std::u16string& args, const std::u16string& what)
{
    std::u16string line = args;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(program.c_str(), line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, nullptr, &pi)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return true;
    }
    MessageBoxW(hwnd(), (u"Cannot open " + what + u": the program is not on this device.").c_str(), u"Today",
                MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool HomeScreen::StartSoftKey(bool left)
{
    // What the key starts is read now: a change made a moment ago may not have been seen yet.
    plat::today::SoftKey key = plat::today::ReadSoftKey(left ? plat::today::kLeftSoftKey : plat::today::kRightSoftKey);
    if (key.label.empty() && key.open.empty()) return false;
    std::u16string program, args;
    if (!plat::today::ResolveCommand(key.open, &program, &args)) {
        MessageBoxW(hwnd(), (u"Nothing is set up for " + (key.label.empty() ? u"this key" : key.label) + u".").c_str(),
                    u"Today", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return Start(program, args, key.label.empty() ? program : key.label);
}

bool HomeScreen::StartEntry(int row)
{
    if (row < 0 || row >= int(shown_.size())) return false;
    const Entry& e = kEntries[shown_[size_t(row)]];
    return Start(e.program, e.args, e.label);
}

void HomeScreen::OnSoftKey(bool left) { StartSoftKey(left); }

bool HomeScreen::OnKeyDown(UINT vk)
{
    if (vk == VK_RETURN) return StartEntry(list_.selected());
    if (list_.Key(vk, ListArea())) {
        Invalidate();
        return true;
    }
    return false;
}

void HomeScreen::OnPenDown(POINT p) { list_.PenDown(p, ListArea()); }

void HomeScreen::OnPenMove(POINT p)
{
    list_.PenMove(p, ListArea());
    Invalidate();
}

void HomeScreen::OnPenUp(POINT p)
{
    if (list_.PenUp(p, ListArea())) {
        Invalidate();
        StartEntry(list_.selected());
    }
}

}  // namespace home
