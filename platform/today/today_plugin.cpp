/*
 * Provides the Today item and its options screen as a library built into the device. A static
 * object registers Lookup, which maps entry names to functions here. The options live in the
 * registry as a bit mask: OptionsScreen writes it, and ItemLines reads it to choose the lines.
 * TodayItemHeight and PaintTodayItem both build on ItemLines, so each call reflects the registry
 * at that moment and nothing is cached.
 */
#include "today_plugin.h"

#include "plat/process.h"
#include "plat/screens.h"
#include "plat/today.h"
#include "regext.h"
#include "snapi.h"

namespace today_plugin {

namespace {

using namespace plat::screens;

const char16_t kOptionsKey[] = u"SOFTWARE\\Quillmark\\Dorvane\\Today";
const char16_t kSuiteKey[] = u"SOFTWARE\\Quillmark\\Dorvane";

// A missing or unreadable value gives the fallback, so callers need no error path of their own.
DWORD ReadDword(HKEY root, LPCWSTR path, LPCWSTR name, DWORD fallback)
{
    DWORD v = fallback;
    if (FAILED(RegistryGetDWORD(root, path, name, &v))) return fallback;
    return v;
}

std::u16string ProfileLine()
{
    static const char16_t* const kNames[] = {u"Normal", u"Loud",          u"Airplane",       u"Vibrate",
                                             u"Silent", u"Silent 1 hour", u"Silent 2 hours", u"Silent 3 hours"};
    // The stored number indexes kNames, so it is checked against the table's eight entries;
    // anything larger shows as Normal.
    DWORD p = ReadDword(HKEY_CURRENT_USER, kSuiteKey, u"PhoneProfile", 0);
    std::u16string line = u"Profile: " + std::u16string(p < 8 ? kNames[p] : kNames[0]);
    if (p >= 5 && p <= 7) {
        // A timed silence: until the end it stored (local time).
        HKEY key = nullptr;
        SYSTEMTIME end{};
        DWORD size = sizeof(end), type = 0;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSuiteKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            // The value is used only if it is binary, exactly one SYSTEMTIME long and holds a
            // possible time of day. Otherwise the line keeps the plain name, such as "Silent 2
            // hours". An end at 9 hours 5 minutes reads "9:05".
            if (RegQueryValueExW(key, u"EndSilent", nullptr, &type, reinterpret_cast<BYTE*>(&end), &size) ==
                    ERROR_SUCCESS &&
                type == REG_BINARY && size == sizeof(end) && end.wHour < 24 && end.wMinute < 60)
                line = u"Profile: Silent until " + Format(u"%d:%02d", int(end.wHour), int(end.wMinute));
            RegCloseKey(key);
        }
    }
    return line;
}

std::u16string Count(DWORD n, const char16_t* one, const char16_t* many)
{
    // Only exactly 1 takes the singular, so zero reads "0 missed calls".
    return Format(u"%u %s", unsigned(n), n == 1 ? one : many);
}

// The options screen: one check row per line of the item.
class OptionsScreen : public CheckListScreen {
public:
    // The ticks are read from the registry when the screen is constructed. Rows is static because
    // it runs before the base class exists.
    OptionsScreen() : CheckListScreen(u"DorvaneTodayOptions", u"Dorvane Today", Rows(ReadOptions()), Metrics::Get().row)
    {
    }

protected:
    void PaintHeading(HDC dc, const RECT& h) override
    {
        const Metrics& m = metrics();
        Text(dc, u"Show on the Today screen:", {h.left + m.unit * 2, h.top, h.right - m.unit * 2, h.bottom},
             Font(m.body_font), kDimText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    // Rebuilds the mask from the option bit each ticked row carries, so the order of the rows does
    // not matter. With the first and third ticked the result is 1 | 4 = 5.
    void Keep(const std::vector<List::Item>& rows) override
    {
        DWORD items = 0;
        for (const auto& it : rows)
            if (it.check == 1) items |= DWORD(it.data);
        WriteOptions(items);
    }

private:
    // The last field of each row is its option bit, which Keep reads back; a new option needs a
    // row here and a bit in kAllItems.
    static std::vector<List::Item> Rows(DWORD items)
    {
        return {{u"Phone profile", u"", items & kShowProfile ? 1 : 0, kShowProfile},
                {u"Missed calls", u"", items & kShowMissedCalls ? 1 : 0, kShowMissedCalls},
                {u"Unread messages", u"", items & kShowUnread ? 1 : 0, kShowUnread}};
    }
};

FARPROC Lookup(const char* name, unsigned ordinal)
{
    // Entries are found by name only; a request by ordinal, which has no name, finds nothing.
    if (!name) return nullptr;
    std::string n = name;
    if (n == "LaunchOptions") return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&LaunchOptions));
    if (n == "TodayItemHeight") return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&TodayItemHeight));
    if (n == "PaintTodayItem") return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&PaintTodayItem));
    return nullptr;
}

// Registers the library with the kernel before main() runs.
struct Registration {
    // The constructor runs during static initialization, so the library can be found without any
    // call from the program.
    Registration() { plat::RegisterBuiltinLibrary(plat::today::kPluginLibrary, Lookup); }
} g_registration;

}  // namespace

// A missing value means all items, while a stored 0 stays 0 and means none. Masking drops unknown
// bits on reading as well as on writing.
DWORD ReadOptions() { return ReadDword(HKEY_CURRENT_USER, kOptionsKey, u"Items", kAllItems) & kAllItems; }

bool WriteOptions(DWORD items)
{
    return SUCCEEDED(RegistrySetDWORD(HKEY_CURRENT_USER, kOptionsKey, u"Items", items & kAllItems));
}

std::vector<std::u16string> ItemLines()
{
    DWORD items = ReadOptions();
    std::vector<std::u16string> lines;
    if (items & kShowProfile) lines.push_back(ProfileLine());
    if (items & kShowMissedCalls)
        lines.push_back(
            Count(ReadDword(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 0),
                  u"missed call", u"missed calls"));
    if (items & kShowUnread)
        lines.push_back(
            Count(ReadDword(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, 0),
                  u"unread message", u"unread messages"));
    // The list is never empty, so an item with everything switched off still has a line to show.
    if (lines.empty()) lines.push_back(u"No items chosen");
    return lines;
}

BOOL LaunchOptions(HWND owner)
{
    OptionsScreen screen;
    if (!screen.Create(owner)) return FALSE;
    // TRUE only when the screen ends with IDOK; any other result, or a screen that cannot be
    // created, gives FALSE.
    return screen.Run() == IDOK;
}

int TodayItemHeight()
{
    Metrics m = Metrics::Get();
    // Must match the layout in PaintTodayItem: a unit of margin above the heading and one below
    // the last line. With row 40, body_font 16 and unit 2, three lines take 30 + 3 * 18 + 4 = 88.
    return m.row * 3 / 4 + int(ItemLines().size()) * (m.body_font + m.unit) + m.unit * 2;
}

void PaintTodayItem(HDC dc, const RECT* area)
{
    if (!dc || !area) return;
    Metrics m = Metrics::Get();
    RECT r = *area;
    Fill(dc, r, RGB(236, 242, 250));
    Fill(dc, {r.left, r.top, r.left + m.unit, r.bottom}, kSelectBack);
    // The heading starts one unit down and is three quarters of a row high, the same share that
    // TodayItemHeight counts.
    RECT head{r.left + m.unit * 3, r.top + m.unit, r.right - m.unit * 2, r.top + m.unit + m.row * 3 / 4};
    Text(dc, u"Dorvane", head, Font(m.body_font, true), kTitleBack, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    int y = head.bottom;
    for (const std::u16string& line : ItemLines()) {
        // Each line takes body_font + unit, and the next starts at its bottom edge. Text too wide
        // for the area ends in an ellipsis.
        RECT l{head.left, y, head.right, y + m.body_font + m.unit};
        Text(dc, line, l, Font(m.body_font), kText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        y = l.bottom;
    }
}

}  // namespace today_plugin

// Referenced by the link options of plat_today so that the registration above is always linked.
extern "C" {
// C linkage keeps the symbol's name unmangled, so the link options can name it. A linker takes an
// object from a static library only when something refers to it, and without that g_registration
// would not run.
int dorvane_today_plugin_linked = 1;
}
