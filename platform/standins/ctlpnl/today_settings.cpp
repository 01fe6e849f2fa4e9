#include "today_settings.h"

namespace ctlpnl {

using namespace plat::screens;

bool ParseApplet(const std::u16string& command_line, Applet* out)
{
    std::u16string s;
    for (char16_t c : command_line)
        if (c != u' ' && c != u'\t' && c != u'"') s.push_back(c);
    size_t a = s.find(u',');
    if (a == std::u16string::npos || a == 0) return false;
    Applet r;
    r.file = s.substr(0, a);
    size_t b = s.find(u',', a + 1);
    std::u16string index = s.substr(a + 1, b == std::u16string::npos ? std::u16string::npos : b - a - 1);
    std::u16string tab = b == std::u16string::npos ? u"0" : s.substr(b + 1);
    auto number = [](const std::u16string& t, int* v) {
        if (t.empty() || t.size() > 4) return false;
        int n = 0;
        for (char16_t c : t) {
            if (c < u'0' || c > u'9') return false;
            n = n * 10 + (c - u'0');
        }
        *v = n;
        return true;
    };
    if (!number(index, &r.index) || !number(tab, &r.tab)) return false;
    *out = r;
    return true;
}

bool IsTodaySettings(const Applet& a) { return _wcsicmp(a.file.c_str(), u"cplmain.cpl") == 0 && a.index == 13; }

namespace {

std::vector<List::Item> Rows(const std::vector<plat::today::Item>& items)
{
    std::vector<List::Item> rows;
    for (size_t i = 0; i < items.size(); ++i)
        rows.push_back({items[i].label, u"", items[i].enabled ? 1 : 0, intptr_t(i)});
    return rows;
}

}  // namespace

TodaySettingsScreen::TodaySettingsScreen()
    : CheckListScreen(u"TodaySettingsWindow", u"Today", Rows(plat::today::ReadItems()), Metrics::Get().row * 3 / 2),
      items_(plat::today::ReadItems())
{
}

void TodaySettingsScreen::PaintHeading(HDC dc, const RECT& h)
{
    const Metrics& m = metrics();
    RECT tab{h.left, h.top, h.right, h.top + m.row * 3 / 4};
    Fill(dc, tab, RGB(236, 240, 246));
    Text(dc, u"Items", {tab.left + m.unit * 2, tab.top, tab.right, tab.bottom}, Font(m.small_font, true), kTitleBack,
         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    RECT note{h.left + m.unit * 2, tab.bottom, h.right - m.unit * 2, h.bottom};
    Text(dc, u"Show on the Today screen:", note, Font(m.small_font), kDimText,
         DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void TodaySettingsScreen::Keep(const std::vector<List::Item>& rows)
{
    for (const auto& row : rows) {
        const auto& item = items_[size_t(row.data)];
        if (item.enabled != (row.check == 1)) plat::today::SetItemEnabled(item.name, row.check == 1);
    }
}

MissingSettingsScreen::MissingSettingsScreen(std::u16string command_line)
    : Screen(u"TodaySettingsWindow", u"Settings"), line_(std::move(command_line))
{
    SetSoftKeys(u"", u"Close");
}

void MissingSettingsScreen::PaintContent(HDC dc, const RECT& c)
{
    const Metrics& m = metrics();
    std::u16string shown = line_.size() > 60 ? line_.substr(0, 57) + u"..." : line_;
    std::u16string text = u"These settings are not on this device";
    text += shown.empty() ? u"." : u":\n" + shown;
    Text(dc, text, {c.left + m.unit * 3, c.top + m.row, c.right - m.unit * 3, c.bottom}, Font(m.body_font), kText,
         DT_CENTER | DT_WORDBREAK);
}

void MissingSettingsScreen::OnSoftKey(bool left)
{
    if (!left) Close(IDCANCEL);
}

bool MissingSettingsScreen::OnKeyDown(UINT vk)
{
    if (vk == VK_ESCAPE || vk == VK_RETURN) Close(IDCANCEL);
    return true;
}

}  // namespace ctlpnl
