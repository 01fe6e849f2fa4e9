// The home screen's registry settings: soft keys, shell entries and items.
#include <algorithm>

#include "plat/today.h"
#include "regext.h"
#include "shell_internal.h"
#include "windows.h"

namespace plat::today {

// These names are also the registry subkeys of the items, so changing one loses the settings
// stored under it.
const char16_t kDateItem[] = u"Date";
const char16_t kPhoneItem[] = u"Phone";
const char16_t kMessagingItem[] = u"Messaging";
const char16_t kPluginItem[] = u"Dorvane";
const char16_t kPluginLibrary[] = u"\\windows\\kuvophonetoday.dll";

namespace {

// This path and kShellEntries end in a backslash and take a name directly; kItems does not, so its
// users add one.
const char16_t kKeys[] = u"Software\\Microsoft\\Today\\Keys\\";
const char16_t kItems[] = u"Software\\Microsoft\\Today\\Items";
const char16_t kShellEntries[] = u"Software\\Microsoft\\Shell\\Rai\\";
constexpr size_t kMaxText = 260;

// The built-in values of an item. The registry can override only enabled and order; an empty dll
// means that no DLL value is written.
struct KnownItem {
    const char16_t* name;
    const char16_t* label;
    bool enabled;
    DWORD order;
    const char16_t* dll;
};
const KnownItem kKnown[] = {{kDateItem, u"Date", true, 0, u""},
                            {kPhoneItem, u"Phone", true, 1, u""},
                            {kMessagingItem, u"Messaging", true, 2, u""},
                            {kPluginItem, u"Dorvane Today", false, 3, kPluginLibrary}};

// A missing value, one of the wrong type and one over kMaxText characters all come back empty, so
// callers cannot tell them apart. A null name reads the key's default value.
std::u16string ReadText(HKEY root, const std::u16string& path, LPCWSTR name)
{
    WCHAR buf[kMaxText + 1] = {};
    if (FAILED(RegistryGetString(root, path.c_str(), name, buf, kMaxText + 1))) return u"";
    return buf;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

// The subkeys are the decimal key codes of F1 and F2. Any key other than the left one gets the
// right one's path.
std::u16string SoftKeyPath(int key) { return kKeys + std::u16string(key == kLeftSoftKey ? u"112" : u"113"); }

SoftKey ReadSoftKey(int key)
{
    std::u16string path = SoftKeyPath(key);
    return {ReadText(HKEY_CURRENT_USER, path, nullptr), ReadText(HKEY_CURRENT_USER, path, u"Open")};
}

// Splits a command into program and arguments: "\windows\tmail.exe" -service "SMS" gives
// \windows\tmail.exe and -service "SMS". The outputs are written only once the split has
// succeeded, so a false return leaves them as they were.
bool ResolveCommand(const std::u16string& open, std::u16string* program, std::u16string* args)
{
    std::u16string line = Trim(open);
    if (!line.empty() && line[0] == u':') {
        // A shell entry: its command, taken as it stands (an entry naming another is not followed).
        if (line.find_first_of(u"\\ \t") != std::u16string::npos) return false;
        // The colon stays on, as it is part of the entry's key name.
        line = Trim(ReadText(HKEY_LOCAL_MACHINE, kShellEntries + line, u"1"));
        if (line.empty() || line[0] == u':') return false;
    }
    if (line.empty()) return false;
    size_t end;
    if (line[0] == u'"') {
        // The search starts after the opening quote. A missing closing quote or an empty pair is
        // refused.
        end = line.find(u'"', 1);
        if (end == std::u16string::npos || end == 1) return false;
        *program = line.substr(1, end - 1);
        ++end;
    } else {
        end = 0;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        *program = line.substr(0, end);
    }
    *args = Trim(line.substr(end));
    return !program->empty();
}

std::u16string ItemsPath() { return kItems; }

// Goes through the built-in table, so other subkeys in the registry are ignored and the library
// path never comes from there.
std::vector<Item> ReadItems()
{
    std::vector<Item> items;
    for (const KnownItem& k : kKnown) {
        std::u16string path = std::u16string(kItems) + u"\\" + k.name;
        Item it{k.name, k.label, k.enabled, k.order, k.dll};
        DWORD v = 0;
        if (SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, path.c_str(), u"Enabled", &v))) it.enabled = v != 0;
        // An order of 1000 or more is ignored and the built-in one stays.
        if (SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, path.c_str(), u"Order", &v)) && v < 1000) it.order = v;
        items.push_back(it);
    }
    // Items with equal order keep their table order: Messaging set to 0 comes after Date, also 0,
    // and before Phone at 1.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
    return items;
}

bool SetItemEnabled(const std::u16string& name, bool enabled)
{
    bool known = false;
    // The name must match exactly, including case; an unknown one is refused before any key is
    // written.
    for (const KnownItem& k : kKnown) known = known || name == k.name;
    if (!known) return false;
    std::u16string path = std::u16string(kItems) + u"\\" + name;
    return plat::shell::WriteDword(HKEY_LOCAL_MACHINE, path.c_str(), u"Enabled", enabled ? 1 : 0, false) ==
           ERROR_SUCCESS;
}

// Stops at the first failed write and leaves the earlier ones in place. error may be null.
bool EnsureDefaults(std::string* error)
{
    using plat::shell::WriteDword;
    using plat::shell::WriteText;
    // A null name stands for the default value, where ReadSoftKey finds the label. The right key
    // goes through the shell entry written last, which ResolveCommand turns into
    // \windows\poutlook.exe with the argument contacts.
    struct Text {
        HKEY root;
        std::u16string path;
        const char16_t* name;
        const char16_t* value;
    } texts[] = {
        {HKEY_CURRENT_USER, SoftKeyPath(kLeftSoftKey), nullptr, u"Text"},
        {HKEY_CURRENT_USER, SoftKeyPath(kLeftSoftKey), u"Open", u"\"\\windows\\tmail.exe\" -service \"SMS\""},
        {HKEY_CURRENT_USER, SoftKeyPath(kRightSoftKey), nullptr, u"Contacts"},
        {HKEY_CURRENT_USER, SoftKeyPath(kRightSoftKey), u"Open", u":MSCONTACTS"},
        {HKEY_LOCAL_MACHINE, std::u16string(kShellEntries) + u":MSCONTACTS", u"1",
         u"\"\\windows\\poutlook.exe\" contacts"},
    };
    for (const Text& t : texts)
        if (WriteText(t.root, t.path.c_str(), t.name, t.value, true) != ERROR_SUCCESS) {
            if (error) *error = "cannot write the home screen's soft keys";
            return false;
        }
    for (const KnownItem& k : kKnown) {
        std::u16string path = std::u16string(kItems) + u"\\" + k.name;
        bool ok = WriteDword(HKEY_LOCAL_MACHINE, path.c_str(), u"Enabled", k.enabled ? 1 : 0, true) == ERROR_SUCCESS &&
                  WriteDword(HKEY_LOCAL_MACHINE, path.c_str(), u"Order", k.order, true) == ERROR_SUCCESS &&
                  (!*k.dll || WriteText(HKEY_LOCAL_MACHINE, path.c_str(), u"DLL", k.dll, true) == ERROR_SUCCESS);
        if (!ok) {
            if (error) *error = "cannot write the home screen's items";
            return false;
        }
    }
    return true;
}

}  // namespace plat::today
