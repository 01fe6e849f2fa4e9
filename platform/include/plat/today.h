// Platform-internal: the home screen's settings in the registry, shared by the home screen, the
// Today settings and the device's defaults.
//   HKCU "Software\Microsoft\Today\Keys\112" and "...\113": the left and right soft keys; the
//     key's default value is the label, "Open" the command (a program, quoted when its path
//     has blanks, and its arguments; or ":NAME" for the shell entry of that name).
//   HKLM "Software\Microsoft\Shell\Rai\:NAME" "1": the command of a shell entry.
//   HKLM "Software\Microsoft\Today\Items\NAME": "Enabled" and "Order" DWORDs, and "DLL" for an
//     item that a library draws.
#pragma once

#include <string>
#include <vector>

#include "../windef.h"

namespace plat::today {

constexpr int kLeftSoftKey = 112;   // VK_F1
constexpr int kRightSoftKey = 113;  // VK_F2

struct SoftKey {
    std::u16string label;
    std::u16string open;
};
// The registered soft key; empty texts when nothing is registered.
SoftKey ReadSoftKey(int key);
std::u16string SoftKeyPath(int key);

// The program and its arguments of a command; a ":NAME" command goes through its shell entry
// (one step). False for an empty or unusable command.
bool ResolveCommand(const std::u16string& open, std::u16string* program, std::u16string* args);

struct Item {
    std::u16string name;   // the registry key
    std::u16string label;  // as the settings show it
    bool enabled = false;
    DWORD order = 0;
    std::u16string dll;  // empty for the home screen's own items
};
// The items, by order; the built-in ones whose keys are missing count with their defaults.
std::vector<Item> ReadItems();
bool SetItemEnabled(const std::u16string& name, bool enabled);
std::u16string ItemsPath();

// Names of the home screen's own items and of the suite's plug-in item.
extern const char16_t kDateItem[];
extern const char16_t kPhoneItem[];
extern const char16_t kMessagingItem[];
extern const char16_t kPluginItem[];
extern const char16_t kPluginLibrary[];  // "\windows\kuvophonetoday.dll"

// Writes the soft keys, the contacts shell entry and the items of a new device; values that
// exist are left alone.
bool EnsureDefaults(std::string* error);

}  // namespace plat::today
