// The suite's Today plug-in, "\windows\kuvophonetoday.dll", built into the device: a home
// screen item with the phone profile, missed calls and unread messages, and its options
// screen. Its entries (found by name through GetProcAddressW):
//   "LaunchOptions"(HWND owner) -> BOOL: the options screen, modal; TRUE when saved.
//   "TodayItemHeight"() -> int: the height of the item at the screen's resolution.
//   "PaintTodayItem"(HDC dc, const RECT* area): draws the item into the area.
// The options are HKCU "SOFTWARE\Quillmark\Dorvane\Today" "Items": bits kShowProfile,
// kShowMissedCalls and kShowUnread (all of them when the value is missing).
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace today_plugin {

constexpr DWORD kShowProfile = 1;
constexpr DWORD kShowMissedCalls = 2;
constexpr DWORD kShowUnread = 4;
constexpr DWORD kAllItems = kShowProfile | kShowMissedCalls | kShowUnread;

DWORD ReadOptions();
bool WriteOptions(DWORD items);

// The lines the item shows now, by the options.
std::vector<std::u16string> ItemLines();

BOOL LaunchOptions(HWND owner);
int TodayItemHeight();
void PaintTodayItem(HDC dc, const RECT* area);

}  // namespace today_plugin
